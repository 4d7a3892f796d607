/*
 * Turns a record's serial, zone, lane and line into a detector name, resolves it to a graphics
 * item and asks the host to flash that item. pulse() drives this: a name that failed before stops
 * it early, and lookUp() asks the host when the item isn't cached. Its result also decides whether
 * RadarPlugin flashes the object's marker.
 */
#include "detectorpulser.h"

#include "base/log.h"
#include "host/hostapi.h"

#include <QStringBuilder>

namespace {

const QLatin1String detectorNamePrefix("smsens");

QString detectorPrefix(const QString &serial)
{
    return detectorNamePrefix + serial;
}

} // namespace

// Formed for each per-vehicle record, so built in one allocation.
QString DetectorPulser::detectorName(const QString &serial, int zone, int lane, int line)
{
    if (zone != -1)
        return detectorNamePrefix % serial % QLatin1Char('z') % QString::number(zone, 10);
    return detectorNamePrefix % serial % QLatin1Char('l') % QString::number(lane, 10) % QLatin1Char('l') %
        QString::number(line, 10);
}

bool DetectorPulser::pulse(const QString &serial, int objectId, int zone, int lane, int line)
{
    const QString name = detectorName(serial, zone, lane, line);
    if (!m_network || m_unknown.contains(name))
        return false;
    QGraphicsItem *detector = lookUp(name);
    if (!detector)
        return false;

    RADAR_LOG_INFO(pluginCategory(), tr("Pulse detector %1 from object %2").arg(name).arg(objectId));
    if (!Host::Network::pulseItem(m_network, detector, color, m_pulseMsec)) {
        RADAR_LOG_ERROR(pluginCategory(), tr("Error 'pulseItem' metacall"));
        return false;
    }
    return true;
}

QGraphicsItem *DetectorPulser::lookUp(const QString &name)
{
    // Null items are never inserted, so null here means not cached.
    if (QGraphicsItem *cached = m_items.value(name))
        return cached;
    QGraphicsItem *detector = nullptr;
    if (!Host::Network::findItemByName(m_network, name, &detector)) {
        RADAR_LOG_ERROR(pluginCategory(), tr("Error 'findItemByName' metacall"));
        // A failed call counts as unknown too, so later records don't repeat the call and its
        // error.
        m_unknown.insert(name);
        return nullptr;
    }
    if (!detector) {
        m_unknown.insert(name);
        RADAR_LOG_INFO(pluginCategory(), tr("Unknown detector %1").arg(name));
        return nullptr;
    }
    m_items.insert(name, detector);
    return detector;
}

void DetectorPulser::forgetSensor(const QString &serial)
{
    // Items already found stay cached; they go in forgetItems() or clear().
    m_unknown.removeStartingWith(detectorPrefix(serial));
}

void DetectorPulser::clear()
{
    m_items.clear();
    m_unknown.clear();
}
