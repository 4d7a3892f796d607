/*
 * Works out one line of advice and announces it when it changes. Zoom, scrolling, sensor and
 * plug-in changes all lead to update(), which compares the new text with the last one, so steady
 * scrolling does not repeat the signal.
 */
#include "visibilityhint.h"

#include "maphost.h"
#include "mapview.h"
#include "pluginhost.h"
#include "sensorregistry.h"

#include <QScrollBar>

VisibilityHint::VisibilityHint(MapHost *host, QObject *parent) : QObject(parent), m_host(host)
{
    MapView *view = host->view();
    connect(view, &MapView::zoomChanged, this, &VisibilityHint::update);
    connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, &VisibilityHint::update);
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, &VisibilityHint::update);
    connect(host->sensors(), &SensorRegistry::sensorsChanged, this, &VisibilityHint::update);
    connect(host->plugin(), &PluginHost::propertiesChanged, this, &VisibilityHint::update);
    // This first text is set before anyone can be connected to textChanged(), so a user of the
    // class has to read text() once.
    update();
}

void VisibilityHint::update()
{
    const QString text = currentText();
    if (text == m_text)
        return;
    m_text = text;
    emit textChanged(text);
}

QString VisibilityHint::currentText() const
{
    // Sensors that are disconnected or have no position yet call for no hint.
    const QVector<SensorRegistry::Sensor> located = m_host->sensors()->locatedSensors();
    if (located.isEmpty())
        return QString();
    const int visibilityZoom = m_host->visibilityZoom();
    MapView *view = m_host->view();
    // Checked before the positions, as moving the map does not help below this zoom.
    if (view->zoom() < visibilityZoom)
        return tr("Zoom in to %1 to see sensors").arg(visibilityZoom);
    const QRectF visible = view->mapToScene(view->viewport()->rect()).boundingRect();
    for (const SensorRegistry::Sensor &sensor : located) {
        // One sensor's own point in view is enough; the extent of its sector is not considered.
        if (visible.contains(sensor.position))
            return QString();
    }
    return tr("No sensor on screen; click one in the sensors panel");
}
