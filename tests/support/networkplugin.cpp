/*
 * Keeps detector rectangles by name and records lookups and pulses in call order for a test to
 * compare.
 */
#include "networkplugin.h"

#include <QGraphicsRectItem>
#include <QGraphicsScene>

NetworkPlugin::NetworkPlugin(QObject *parent) : QObject(parent) { }

NetworkPlugin::~NetworkPlugin()
{
    if (!m_detectors.isEmpty())
        unloadNetworks();
}

QGraphicsItem *NetworkPlugin::addDetector(const QString &name, QGraphicsScene *scene)
{
    // A name used again gets a new item; deleting the old one also takes it out of its scene.
    delete m_detectors.take(name);
    auto *item = new QGraphicsRectItem(QRectF(0, 0, 1e-5, 1e-5));
    item->setData(0, name);
    if (scene)
        scene->addItem(item);
    m_detectors.insert(name, item);
    return item;
}

void NetworkPlugin::unloadNetworks()
{
    emit networksUnloaded();
    qDeleteAll(m_detectors);
    m_detectors.clear();
}

void NetworkPlugin::clearCalls()
{
    m_lookups.clear();
    m_pulses.clear();
}

QGraphicsItem *NetworkPlugin::findItemByName(QString name)
{
    // Recorded before the search, so a name that yields null is listed too.
    m_lookups.append(name);
    return m_detectors.value(name);
}

void NetworkPlugin::pulseItem(QGraphicsItem *item, QColor color, int msec)
{
    m_pulses.append({item, color, msec});
}
