// A north-up map view for the item tests: scene x = latitude, y = longitude,
// screen right = east, screen up = north, a fixed number of pixels per metre
// at the test location, and helpers between metres, map points and pixels.
#pragma once

#include "geo/geoconfig.h"
#include "host/qkolvar.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QtMath>
#include <QtTest>

#include <cmath>

namespace MapFixture {

// The test location and the central meridian of the metric plane next to it.
constexpr double latitude = 47.37;
constexpr double longitude = 8.54;

inline void useTestProjection()
{
    setGeoCentralMeridian(longitude);
}

inline QPointF sensorPos()
{
    return {latitude, longitude};
}

// The metric direction of a sector angle (degrees from +Y towards +X).
inline QPointF direction(qreal angle)
{
    const qreal a = qDegreesToRadians(angle);
    return {std::sin(a), std::cos(a)};
}

// The compass angle of a metric vector, in (-180, 180].
inline qreal compassAngle(const QPointF &v)
{
    return qRadiansToDegrees(std::atan2(v.x(), v.y()));
}

inline qreal distance(const QPointF &a, const QPointF &b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

// The metric point of a point given in an item's coordinates.
inline QPointF metricOf(const QGraphicsItem *item, const QPointF &local)
{
    return geoToXY(item->mapToScene(local));
}

// A point of the metric plane in an item's coordinates.
inline QPointF localOf(const QGraphicsItem *item, const QPointF &metric)
{
    return item->mapFromScene(xyToGeo(metric));
}

// Angle difference folded into [0, 180].
inline qreal angleDistance(qreal a, qreal b)
{
    const qreal d = std::fmod(std::abs(a - b), 360.0);
    return d > 180 ? 360 - d : d;
}

class MapView
{
public:
    explicit MapView(qreal pixelsPerMetre = 5)
    {
        const QPointF c = geoToXY(sensorPos());
        const QPointF g = xyToGeo(c);
        const qreal degLatPerMetre = xyToGeo(c + QPointF(0, 1)).x() - g.x();
        const qreal degLonPerMetre = xyToGeo(c + QPointF(1, 0)).y() - g.y();
        scene.setSceneRect(latitude - 0.05, longitude - 0.05, 0.1, 0.1);
        view.setScene(&scene);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setTransform(
            QTransform(0, -pixelsPerMetre / degLatPerMetre, pixelsPerMetre / degLonPerMetre, 0, 0, 0));
        view.resize(800, 600);
        view.centerOn(sensorPos());
    }

    bool show()
    {
        view.show();
        view.centerOn(sensorPos());
        return QTest::qWaitForWindowExposed(&view);
    }

    QWidget *viewport() const { return view.viewport(); }
    QPoint pixelOfMetric(const QPointF &metric) const { return view.mapFromScene(xyToGeo(metric)); }
    QPoint pixelOfScene(const QPointF &scenePoint) const { return view.mapFromScene(scenePoint); }

    void press(const QPoint &p) { QTest::mousePress(viewport(), Qt::LeftButton, Qt::NoModifier, p); }
    void release(const QPoint &p) { QTest::mouseRelease(viewport(), Qt::LeftButton, Qt::NoModifier, p); }
    void click(const QPoint &p) { QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier, p); }
    // A move with the left button held, as a drag delivers it.
    void dragTo(const QPoint &p)
    {
        QMouseEvent move(
            QEvent::MouseMove, p, viewport()->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport(), &move);
    }
    // Press, release, double-click and release, as a real double-click arrives.
    void doubleClick(const QPoint &p)
    {
        click(p);
        QTest::mouseDClick(viewport(), Qt::LeftButton, Qt::NoModifier, p);
        release(p);
    }
    // A drag in several steps from one point to another.
    void drag(const QPoint &from, const QPoint &to, int steps = 4)
    {
        press(from);
        for (int i = 1; i <= steps; ++i)
            dragTo(from + (to - from) * i / steps);
        release(to);
    }

    QGraphicsScene scene;
    QGraphicsView view;
};

} // namespace MapFixture
