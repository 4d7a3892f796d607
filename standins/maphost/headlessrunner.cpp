/*
 * Runs the host for a set time and turns the outcome into an exit code. While the deadline runs, a
 * second timer polls for the first markers and then restarts the statistics, which leaves the
 * start-up out of the measurement. At the deadline, finish checks connections, sensors and
 * screenshot in that order, and the first failure decides the code.
 */
#include "headlessrunner.h"

#include "framestats.h"
#include "maphost.h"
#include "rpcconnector.h"

#include <QDir>
#include <QFileInfo>
#include <QPixmap>
#include <QWidget>

#include <cstdio>

HeadlessRunner::HeadlessRunner(MapHost *host, QWidget *window, FrameStats *stats, QObject *parent)
    : QObject(parent), m_host(host), m_window(window), m_stats(stats)
{
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, &HeadlessRunner::finish);
    m_watch.setInterval(100);
    connect(&m_watch, &QTimer::timeout, this, &HeadlessRunner::watch);
}

void HeadlessRunner::start(double seconds, const QString &screenshotFile)
{
    m_screenshotFile = screenshotFile;
    // The 86400 seconds that HostOptions accepts at most make 86400000 ms, which fits an int.
    m_deadline.start(int(seconds * 1000.0));
    m_watch.start();
}

void HeadlessRunner::watch()
{
    // The flag makes this happen once: markers that vanish and come back do not open a new window.
    if (!m_objectsSeen && m_host->markerCount() > 0) {
        m_objectsSeen = true;
        if (m_stats)
            m_stats->restart();
    }
}

void HeadlessRunner::finish()
{
    m_watch.stop();
    int code = Success;
    const auto connectors = m_host->connectors();
    // One connector without a client is enough for NoConnection, even if others have theirs.
    for (const RpcConnector *connector : connectors) {
        // Why was said when it happened.
        if (connector->clientsConnected() == 0)
            code = NoConnection;
    }
    if (code == Success && !m_host->anySectorShown()) {
        std::fprintf(stderr, "maphost: no sensor appeared on the map\n");
        code = NoSensors;
    }
    // The screenshot is taken after a failure too; without a window it is skipped and the code
    // stays as it is.
    if (m_window) {
        const QPixmap shot = m_window->grab();
        const QString folder = QFileInfo(m_screenshotFile).absolutePath();
        if (QDir().mkpath(folder) && shot.save(m_screenshotFile, "PNG")) {
            std::printf("Screenshot: %s\n", qPrintable(QFileInfo(m_screenshotFile).absoluteFilePath()));
        } else {
            std::fprintf(stderr, "maphost: cannot write the screenshot %s\n", qPrintable(m_screenshotFile));
            code = code == Success ? NoScreenshot : code;
        }
    }
    if (m_stats)
        std::printf("%s\n", qPrintable(m_stats->summary()));
    // Output to a pipe or file is buffered, so it is flushed before finished lets a receiver end
    // the process.
    std::fflush(stdout);
    emit finished(code);
}
