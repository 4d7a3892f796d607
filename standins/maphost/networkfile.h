// The traffic network file: roads and detectors in map coordinates, where the
// map is centred and the geo library's central meridian.
//   {"centralMeridian": deg, "center": [lat, lon],
//    "roads": [{"name", "width" (m), "points": [[lat, lon], ...]}],
//    "detectors": [{"name", "outline": [[lat, lon], ...]}]}
#pragma once

#include <QPointF>
#include <QString>
#include <QVector>

struct NetworkRoad
{
    QString name;
    double width = 0.0;
    QVector<QPointF> points;
};

struct NetworkDetector
{
    QString name;
    QVector<QPointF> outline;
};

struct NetworkData
{
    double centralMeridian = 0.0;
    bool hasCentralMeridian = false;
    QPointF center;
    QVector<NetworkRoad> roads;
    QVector<NetworkDetector> detectors;

    // Degrees between grid north of the metric plane and true north at the centre:
    // what sensor angles are off when the central meridian is far from the map.
    double gridConvergenceAtCenter() const;

    // Bounds on what a network file can make maphost hold and draw; a city's
    // network has a few thousand roads and a detector per zone of each sensor.
    static constexpr qint64 maxFileBytes = 16 * 1024 * 1024;
    static constexpr int maxRoads = 10000;
    static constexpr int maxDetectors = 100000;
    static constexpr int maxPoints = 10000;

    // False with a one-line reason in error when the text is not a network file.
    static bool parse(const QByteArray &json, NetworkData *data, QString *error);
    static bool read(const QString &fileName, NetworkData *data, QString *error);
};
