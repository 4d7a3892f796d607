// The map objects the radar plug-in works with: a view that reports its zoom
// level, a scene that hands out layers, a layer that takes items, and a network
// plug-in that has no detectors. The plug-in reaches all of them by name.
#pragma once

#include <QGraphicsObject>
#include <QGraphicsScene>
#include <QGraphicsView>

// Scene coordinates are map coordinates: x = latitude, y = longitude, in degrees.
class MapScene : public QGraphicsScene
{
    Q_OBJECT

public:
    // The whole earth, so that the view can be centred anywhere before any item is there.
    MapScene() : QGraphicsScene(-90, -180, 180, 360) { }

    // Called by the plug-in once, from setView, for its "Radars" layer.
    Q_INVOKABLE QGraphicsObject *addLayer(QString name);
};

class MapLayer : public QGraphicsObject
{
    Q_OBJECT

public:
    MapLayer();

    QRectF boundingRect() const override { return {}; }
    void paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *) override { }

    // The plug-in puts each sensor's sector here.
    Q_INVOKABLE void addItem(QGraphicsItem *item) { item->setParentItem(this); }

signals:
    // Connected by signature: it must carry the bool.
    void visibleChanged(bool visible);

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;
};

// North up, east right; zoom level z shows 256 * 2^z pixels per 360 degrees of longitude.
class MapView : public QGraphicsView
{
    Q_OBJECT

public:
    explicit MapView(QGraphicsScene *scene);

    int zoom() const { return m_zoom; }
    void setZoom(int zoom);
    void centreOn(const QPointF &latLon);

signals:
    // The plug-in's only source of the zoom level.
    void zoomChanged(int zoom);

protected:
    void wheelEvent(QWheelEvent *event) override;

private:
    int m_zoom = 0;
    double m_latitude = 0;
};

// The traffic network plug-in; this host has no network, so no detector ever flashes.
class NetworkPlugin : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    Q_INVOKABLE QGraphicsItem *findItemByName(QString name)
    {
        Q_UNUSED(name)
        return nullptr;
    }
    Q_INVOKABLE void pulseItem(QGraphicsItem *item, QColor color, int msec)
    {
        Q_UNUSED(item)
        Q_UNUSED(color)
        Q_UNUSED(msec)
    }

signals:
    void networksUnloaded();
};
