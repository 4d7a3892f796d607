// Test double of the host's map view: north up, east right, zoom levels as web
// maps use them (level z shows 256 * 2^z pixels per 360 degrees).
#pragma once

#include <QGraphicsView>

class HostView : public QGraphicsView
{
    Q_OBJECT

public:
    explicit HostView(QGraphicsScene *scene = nullptr, QWidget *parent = nullptr);

    int zoom() const { return m_zoom; }
    // Scales the view to the level, then emits zoomChanged() when the level changed.
    void setZoom(int zoom);

    static qreal pixelsPerDegree(int zoom);
    int zoomChangedReceivers() const { return receivers(SIGNAL(zoomChanged(int))); }

signals:
    void zoomChanged(int zoom);

private:
    int m_zoom = 0;
};
