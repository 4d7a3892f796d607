// What the host learns of the radar sensors from its own service connections:
// the sensor list it asks every newly connected client for, and the sensor
// notifications the client passes on. A sensor stays listed after it or its
// service has gone, marked so, until the service lists it again.
#pragma once

#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>
#include <QVector>

#include <cmath>
#include <limits>

class JsonRpcObject;

class SensorRegistry : public QObject
{
    Q_OBJECT

public:
    // More sensors than this from all services together are not listed.
    static constexpr int maxSensors = 10000;
    // A longer serial is not listed: the panel lays out every serial's text.
    static constexpr int maxSerialLength = 256;
    static constexpr double defaultRadius = 200.0;
    static constexpr int defaultSweep = 45;
    // sensorsChanged() comes at most this often: a change after a quiet spell at
    // once, those that follow it together at the end of the interval.
    static constexpr int changeIntervalMs = 100;

    enum State { Connected, Disconnected, ServiceLost };

    struct Sensor
    {
        QString serial;
        QUrl service;
        State state = Connected;
        QPointF position {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};
        double radius = defaultRadius;
        // Direction of the sector's axis (degrees from north towards east) and its opening.
        int angle = 0;
        int sweep = defaultSweep;

        bool hasPosition() const { return !std::isnan(position.x()); }
        // Whether its sector can be on the map: connected, with a known position.
        bool isLocated() const { return state == Connected && hasPosition(); }
    };

    explicit SensorRegistry(QObject *parent = nullptr);

    // Asks the connected client for its sensor list and follows its sensor
    // notifications until the connection is lost.
    void watch(JsonRpcObject *client);
    // Applies one sensor map as a service reports it, or a list of them.
    void apply(const QUrl &service, const QVariantMap &sensorMap);
    void applyList(const QUrl &service, const QVariantList &sensorMaps);
    void setServiceLost(const QUrl &service);

    // In order of service and serial.
    QVector<Sensor> sensors() const;
    int count() const { return m_sensors.size(); }
    QVector<Sensor> locatedSensors() const;
    // The map rectangle that a sensor's sector covers.
    static QRectF sectorBounds(const Sensor &sensor);
    // The union of the located sensors' sector rectangles; null when there are none.
    QRectF locatedBounds() const;

signals:
    // The registry reads the new state at once; this says so at most every changeIntervalMs.
    void sensorsChanged();
    // A service answered the sensor list request; the list is applied already, and
    // sensorsChanged() follows if it changed anything.
    void listReceived(const QUrl &service);
    // The sensor list request got no list: an error, another answer, or the connection went.
    void listRefused(const QUrl &service);

private:
    using Key = QPair<QString, QString>; // service, serial

    bool applyOne(const QUrl &service, const QVariantMap &sensorMap);
    bool applyAll(const QUrl &service, const QVariantList &sensorMaps);
    void reportChange();
    void onChangeInterval();
    void onListFinished(const QUrl &service, QObject *reply);

    QMap<Key, Sensor> m_sensors;
    bool m_overflowReported = false;
    // Services that sent a serial over the bound, each reported once.
    QSet<QString> m_longSerialServices;
    QTimer m_changeInterval;
    bool m_changeWaiting = false;
};
