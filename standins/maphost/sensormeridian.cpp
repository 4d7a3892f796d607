/*
 * Holds new clients back until the central meridian is settled, then passes them on. After
 * start(), hold() collects clients, and either a list from one of their services or the timeout
 * leads to decide(), which sets or keeps the meridian, announces the outcome and releases the
 * clients. The registry must have stored a list before it signals it, because onList() reads the
 * sensors from there.
 */
#include "sensormeridian.h"

#include "jsonrpcobject.h"
#include "sensorregistry.h"

#include "geo/geoconfig.h"

#include <algorithm>
#include <utility>

SensorMeridian::SensorMeridian(SensorRegistry *registry, QObject *parent)
    : QObject(parent), m_registry(registry)
{
    m_listWait.setSingleShot(true);
    m_listWait.setInterval(listWaitMs);
    connect(&m_listWait, &QTimer::timeout, this, [this] {
        decide(false, 0.0,
            HostNotice::make("SensorMeridian",
                QT_TRANSLATE_NOOP(
                    "SensorMeridian", "No sensor list within %1 s; the central meridian stays at %2°"),
                {QString::number(m_listWait.interval() / 1000.0), QString::number(geoCentralMeridian())}));
    });
    connect(registry, &SensorRegistry::listReceived, this,
        [this](const QUrl &service) { onList(service, true); });
    connect(registry, &SensorRegistry::listRefused, this,
        [this](const QUrl &service) { onList(service, false); });
}

void SensorMeridian::start()
{
    m_pending = true;
}

bool SensorMeridian::holds(const QObject *client) const
{
    // Clients deleted while held leave null pointers behind, which match nothing, not even a null
    // argument.
    return std::any_of(m_held.cbegin(), m_held.cend(),
        [client](const QPointer<JsonRpcObject> &held) { return held && held == client; });
}

bool SensorMeridian::hold(JsonRpcObject *client)
{
    if (!m_pending)
        return false;
    m_held.append(client);
    // The wait runs from the first held client; later ones do not extend it.
    if (!m_listWait.isActive())
        m_listWait.start();
    return true;
}

void SensorMeridian::onList(const QUrl &service, bool answered)
{
    // A list counts only if its service belongs to a client still held, so lists from elsewhere
    // cannot settle the choice.
    const bool fromHeldClient = std::any_of(m_held.cbegin(), m_held.cend(),
        [&service](const QPointer<JsonRpcObject> &held) { return held && held->url() == service; });
    if (!m_pending || !fromHeldClient)
        return;
    // A service that gave no list may give one on its next connection; the wait bounds it.
    if (!answered)
        return;
    double west = 0.0;
    double east = 0.0;
    bool located = false;
    const QVector<SensorRegistry::Sensor> sensors = m_registry->sensors();
    for (const SensorRegistry::Sensor &sensor : sensors) {
        if (sensor.service != service || !sensor.hasPosition())
            continue;
        // Positions are (latitude, longitude), so y() is the longitude. The first position sets
        // both ends; starting from 0 would wrongly stretch the range to the zero meridian.
        west = located ? std::min(west, sensor.position.y()) : sensor.position.y();
        east = located ? std::max(east, sensor.position.y()) : sensor.position.y();
        located = true;
    }
    if (!located) {
        decide(false, 0.0,
            HostNotice::make("SensorMeridian",
                QT_TRANSLATE_NOOP("SensorMeridian",
                    "The first sensor list, from %1, gives no position; the central meridian stays at %2°"),
                {service.toString(), QString::number(geoCentralMeridian())}));
        return;
    }
    // The middle of the range, not the mean of the sensors: longitudes 13.0, 13.1 and 13.6 give
    // 13.3.
    const double longitude = (west + east) / 2.0;
    decide(true, longitude,
        HostNotice::make("SensorMeridian",
            QT_TRANSLATE_NOOP("SensorMeridian", "Central meridian %1° from the sensor list of %2"),
            {QString::number(longitude, 'f', 3), service.toString()}));
}

void SensorMeridian::decide(bool chosen, double longitude, const HostNotice &description)
{
    // Cleared before any signal, so that a client offered to hold() from a slot is turned away and
    // can go straight to the plug-in.
    m_pending = false;
    m_listWait.stop();
    if (chosen)
        setGeoCentralMeridian(longitude);
    emit decided(description);
    // The list is emptied before the loop, so holds() is already false for a client when
    // released() reports it. The meridian is set by then, and clients that lost their connection
    // meanwhile are dropped.
    const auto held = std::exchange(m_held, {});
    for (const QPointer<JsonRpcObject> &client : held) {
        if (client && client->isConnected())
            emit released(client);
    }
}
