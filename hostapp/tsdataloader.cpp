/*
 * Offers queued files to the plug-in on a repeating timer. An accepted file moves from pending to
 * loaded, and those still refused after the time limit are reported together.
 */
#include "tsdataloader.h"

#include "pluginhost.h"

#include <QDir>

#include <utility>

TsDataLoader::TsDataLoader(PluginHost *plugin, QObject *parent) : QObject(parent), m_plugin(plugin)
{
    m_retry.setInterval(retryMs);
    connect(&m_retry, &QTimer::timeout, this, &TsDataLoader::tryNow);
}

QStringList TsDataLoader::filesIn(const QString &directory)
{
    QStringList files;
    const QDir dir(directory);
    for (const QString &name : dir.entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name))
        files.append(dir.filePath(name));
    return files;
}

void TsDataLoader::add(const QStringList &files)
{
    for (const QString &file : files) {
        if (!m_pending.contains(file))
            m_pending.append(file);
    }
    if (m_pending.isEmpty())
        return;
    // Restarts the clock for the whole queue, so older pending files get the full 60 seconds
    // again.
    m_since.start();
    m_retry.start();
}

void TsDataLoader::tryNow()
{
    for (const QString &file : QStringList(m_pending)) {
        if (m_plugin->loadSensorTsData(file)) {
            m_pending.removeOne(file);
            m_loaded.append(file);
            emit fileLoaded(file);
        }
    }
    if (m_pending.isEmpty()) {
        m_retry.stop();
    } else if (m_since.elapsed() > giveUpMs) {
        m_retry.stop();
        // The timer is stopped and the queue emptied before receivers run, so a slot may call
        // add() again.
        emit gaveUp(std::exchange(m_pending, {}));
    }
}
