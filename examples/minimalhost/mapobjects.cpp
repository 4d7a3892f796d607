/*
 * Hands out layers and scales a latitude/longitude scene to pixels; wheel turns and centreOn()
 * both go through setZoom(), which rebuilds the transform and emits zoomChanged() even if the
 * level stays the same.
 */
#include "mapobjects.h"

#include <QWheelEvent>
#include <QtMath>

QGraphicsObject *MapScene::addLayer(QString name)
{
    auto *layer = new MapLayer;
    layer->setObjectName(name);
    addItem(layer);
    return layer;
}

MapLayer::MapLayer()
{
    setFlag(ItemHasNoContents);
}

QVariant MapLayer::itemChange(GraphicsItemChange change, const QVariant &value)
{
    if (change == ItemVisibleHasChanged)
        emit visibleChanged(value.toBool());
    return QGraphicsObject::itemChange(change, value);
}

MapView::MapView(QGraphicsScene *scene) : QGraphicsView(scene)
{
    setDragMode(ScrollHandDrag);
    setRenderHint(QPainter::Antialiasing);
}

void MapView::setZoom(int zoom)
{
    // Taken before the transform changes, to be centred again under the new one.
    const QPointF centre = mapToScene(viewport()->rect().center());
    m_zoom = qBound(1, zoom, 22);
    // Scene x (latitude) runs up the screen, scene y (longitude) to the right; latitude is
    // stretched as on a Mercator map at the centre's latitude.
    const double lonScale = 256.0 * std::pow(2.0, m_zoom) / 360.0;
    // At zoom 1 a degree of longitude is 512 / 360 = 1.42 pixels; at latitude 60 a degree of
    // latitude is twice that.
    const double latScale = lonScale / std::cos(qDegreesToRadians(qBound(-85.0, m_latitude, 85.0)));
    setTransform(QTransform(0.0, -latScale, lonScale, 0.0, 0.0, 0.0));
    centerOn(centre);
    emit zoomChanged(m_zoom);
}

void MapView::centreOn(const QPointF &latLon)
{
    // Set before setZoom(), which scales by it.
    m_latitude = latLon.x();
    setZoom(m_zoom);
    centerOn(latLon);
}

void MapView::wheelEvent(QWheelEvent *event)
{
    setZoom(m_zoom + (event->angleDelta().y() > 0 ? 1 : -1));
}
