/*
 * Keeps a list of files and offers each to the plug-in until it is accepted or time runs out. New
 * files and items added to the watched layer lead to scheduleAttempt(), which leaves a single
 * tryNow() to the event loop. The time limit is checked only when an attempt runs, so gaveUp() may
 * come well after it has passed.
 */
#include "tsdataloader.h"

#include "maplayer.h"
#include "pluginhost.h"

#include <QDir>
#include <QTimer>

#include <utility>

TsDataLoader::TsDataLoader(PluginHost *plugin, QObject *parent) : QObject(parent), m_plugin(plugin) { }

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
    // The time starts anew for all pending files, older ones included.
    m_since.start();
    // Sectors that are on the map already will not announce themselves again.
    if (m_layer && !m_layer->childItems().isEmpty())
        scheduleAttempt();
}

void TsDataLoader::watch(MapLayer *layer)
{
    m_layer = layer;
    connect(layer, &MapLayer::itemAdded, this, &TsDataLoader::scheduleAttempt);
}

void TsDataLoader::scheduleAttempt()
{
    // Not inside the plug-in's own call that added the item.
    if (m_pending.isEmpty() || m_attemptScheduled)
        return;
    m_attemptScheduled = true;
    QTimer::singleShot(0, this, &TsDataLoader::tryNow);
}

void TsDataLoader::tryNow()
{
    // Cleared first, so that an item added during this attempt can schedule another.
    m_attemptScheduled = false;
    if (m_pending.isEmpty())
        return;
    if (m_since.elapsed() > giveUpMs) {
        // The list is emptied before the signal goes out, so a slot may add files again.
        emit gaveUp(std::exchange(m_pending, {}));
        return;
    }
    // Loops over a copy, since accepted files leave m_pending on the way.
    for (const QString &file : QStringList(m_pending)) {
        if (m_plugin->loadSensorTsData(file)) {
            m_pending.removeOne(file);
            m_loaded.append(file);
            emit fileLoaded(file);
        }
    }
}
