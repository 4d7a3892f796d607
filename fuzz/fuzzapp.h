// Process set-up shared by the fuzz targets: one offscreen QApplication,
// settings kept out of the user's profile, and Qt's messages discarded so
// that every log path runs without flooding the output.
#pragma once

#include "base/log.h"

#include <QApplication>
#include <QByteArray>
#include <QList>
#include <QSettings>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace FuzzApp {

inline void discardMessage(QtMsgType, const QMessageLogContext &, const QString &) { }

inline void init()
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("LC_ALL", "C.UTF-8");
    // QApplication keeps references to its arguments for its whole life.
    static int argc = 1;
    static char name[] = "radarfuzz";
    static char *argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    static QTemporaryDir settingsDir;
    QCoreApplication::setOrganizationName(QStringLiteral("RadarPluginFuzz"));
    QCoreApplication::setApplicationName(QStringLiteral("radarfuzz"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    qInstallMessageHandler(&discardMessage);
}

// What a host's event loop would do after an input's work: delete what was deleted
// later, then deliver everything still posted (a scene's deferred polish and index
// updates, for one). Qt truncates its list of posted events only in a pass over all
// of them; without one, that list, and every later sendPostedEvents, would grow with
// each input the process runs.
inline void finishInput()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::sendPostedEvents();
}

// The input's lines, at most max of them.
inline QList<QByteArray> inputLines(const uint8_t *data, size_t size, int max)
{
    QList<QByteArray> lines =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size)).split('\n');
    if (lines.size() > max)
        lines.erase(lines.begin() + max, lines.end());
    return lines;
}

} // namespace FuzzApp
