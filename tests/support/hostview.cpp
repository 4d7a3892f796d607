/*
 * Provides a view whose transform follows the zoom level and which signals only real changes of
 * level.
 */
#include "hostview.h"

#include <QtMath>

HostView::HostView(QGraphicsScene *scene, QWidget *parent) : QGraphicsView(scene, parent)
{
    setTransformationAnchor(QGraphicsView::AnchorViewCenter);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setZoom(16);
}

qreal HostView::pixelsPerDegree(int zoom)
{
    return 256.0 * qPow(2.0, zoom) / 360.0;
}

void HostView::setZoom(int zoom)
{
    // Map x is latitude (up), y is longitude (right).
    const qreal s = pixelsPerDegree(zoom);
    // Gives screen x = s * longitude and screen y = -s * latitude; at level 0, s is about 0.71.
    setTransform(QTransform(0, -s, s, 0, 0, 0));
    if (zoom == m_zoom)
        return;
    m_zoom = zoom;
    emit zoomChanged(zoom);
}
