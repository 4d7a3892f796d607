// A simulated sensor: its live geometry, the lanes it sees and its zones and lines in the metric plane.
#pragma once

#include "scenario.h"

#include <QLineF>
#include <QRectF>
#include <QString>
#include <QVariantMap>
#include <QVector>

struct SensorLane
{
    int networkLane = -1;
    double from = 0; // the stretch of the network lane it covers, metres along that lane
    double to = 0;
    QVector<QPointF> points; // metric plane
    double width = 3.5;
};

struct SensorZone
{
    int id = 0;
    QString name;
    double width = 3.0;
    QVector<QPointF> points; // metric polyline
    QVector<QPointF> outline; // the stroked band, metric plane
    QRectF bounds;
    int networkLane = -1; // the only lane whose vehicles can enter it, or -1 for any

    bool contains(const QPointF &p) const;
    // Whether a vehicle front moving from one point to the other enters the zone.
    bool entered(const QPointF &from, const QPointF &to) const;
};

struct SensorLine
{
    int lane = 0;
    int line = 0;
    QLineF segment; // metric plane
    QRectF bounds;
    int networkLane = -1;

    bool crossed(const QPointF &from, const QPointF &to) const;
};

class SimSensor
{
public:
    // The sensor's position is kept as map coordinates (latitude, longitude), as it is reported;
    // its metric centre is always geoToXY of that, as a receiver computes it.
    SimSensor(const ScenarioSensor &setup, const QPointF &geoPosition);

    QString serial() const { return m_serial; }
    QPointF geoPosition() const { return m_geo; }
    QPointF centre() const { return m_centre; }
    int angle() const { return m_angle; }
    int sweep() const { return m_sweep; }
    double radius() const { return m_radius; }
    double azimuth() const { return m_azimuth; }
    QPointF tsOrigin() const { return m_tsOrigin; }
    bool isConnected() const { return m_connected; }
    bool sees(const QPointF &metric) const;

    void setGeoPosition(const QPointF &geo);
    void setAngle(int angle);
    void setRadius(double radius) { m_radius = radius; }
    void setConnected(bool connected) { m_connected = connected; }

    // "serial", "connected", "angle", "sweep", "radius", "lat", "lon" and, when it has one, "azimuth".
    QVariantMap sensorMap() const;

    QVector<SensorLane> lanes; // the lanes it is configured for; kept as they are when the sensor is moved
    QVector<int> watchedLanes; // network lanes that pass through the sector as it is now
    QVector<SensorZone> zones;
    QVector<SensorLine> lines;

    void addZone(
        int id, const QString &name, double width, const QVector<QPointF> &metricPoints, int networkLane);
    void addLine(int lane, int line, const QPointF &a, const QPointF &b, int networkLane);

private:
    QString m_serial;
    QPointF m_geo;
    QPointF m_centre;
    int m_angle;
    int m_sweep;
    double m_radius;
    double m_azimuth;
    QPointF m_tsOrigin;
    bool m_connected = true;
};
