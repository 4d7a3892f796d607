/*
 * Turns zoom changes and evaluation requests into start() and stop() calls on the registered
 * adapters. A request only sets two clocks; the poll timer, which runs between bind() and
 * unbind(), compares them with the delays and evaluates once for a whole burst. A zoom below the
 * minimum bypasses the timer.
 */
#include "viewportactivation.h"

#include "adapter/smadapter.h"
#include "base/pluginsettings.h"

#include <QTimerEvent>

ViewportActivation::ViewportActivation(const QMap<QObject *, SmAdapter *> &adapters, QObject *parent)
    : QObject(parent), m_adapters(adapters), m_minVisibleZoom(PluginSettings().minZoom)
{
    cancel();
}

void ViewportActivation::bind(QGraphicsView *view, QGraphicsScene *scene, QGraphicsObject *layer)
{
    // Ends the earlier timer and drops a request made for the previous view.
    unbind();
    m_view = view;
    m_scene = scene;
    m_layer = layer;
    m_pollTimerId = startTimer(m_delays.pollMsec, Qt::CoarseTimer);
}

void ViewportActivation::unbind()
{
    m_view = nullptr;
    m_scene = nullptr;
    if (m_pollTimerId != 0) {
        killTimer(m_pollTimerId);
        m_pollTimerId = 0;
    }
    cancel();
}

void ViewportActivation::setMinVisibleZoom(int zoom)
{
    if (zoom == m_minVisibleZoom)
        return;
    m_minVisibleZoom = zoom;
    applyZoom();
}

void ViewportActivation::setZoom(int zoom)
{
    if (zoom == m_zoom)
        return;
    m_zoom = zoom;
    applyZoom();
}

void ViewportActivation::requestEvaluation()
{
    if (m_zoom < m_minVisibleZoom)
        return;
    // Only the first request of a burst starts this clock, while each one restarts the other. With
    // the default delays, requests every 300 ms are thus answered at the first tick from 2000 ms
    // on.
    if (!m_firstRequest.isValid())
        m_firstRequest.start();
    m_lastRequest.restart();
}

void ViewportActivation::applyZoom()
{
    if (m_zoom >= m_minVisibleZoom) {
        requestEvaluation();
        return;
    }
    for (const QPointer<SmAdapter> &adapter : adapterList()) {
        if (adapter)
            adapter->stop();
    }
    cancel();
}

void ViewportActivation::cancel()
{
    m_lastRequest.invalidate();
    m_firstRequest.invalidate();
}

void ViewportActivation::timerEvent(QTimerEvent *event)
{
    // The clocks run on during a pause, so a waiting request can be answered at the first tick
    // after it.
    if (m_paused || event->timerId() != m_pollTimerId || !isEvaluationPending())
        return;
    if (m_lastRequest.elapsed() >= m_delays.quietMsec ||
        m_firstRequest.elapsed() >= m_delays.longestWaitMsec) {
        // Answered before the adapters run, so that a request made meanwhile stands.
        cancel();
        evaluate();
    }
}

// A snapshot in ascending client address order: start() and stop() report
// synchronously into the owner, which may change the register meanwhile.
QList<QPointer<SmAdapter>> ViewportActivation::adapterList() const
{
    QList<QPointer<SmAdapter>> list;
    list.reserve(m_adapters.size());
    for (SmAdapter *adapter : m_adapters)
        list.append(adapter);
    return list;
}

void ViewportActivation::evaluate()
{
    if (!m_view || !m_scene || m_adapters.isEmpty())
        return;
    const QRectF visible = m_view->mapToScene(m_view->rect()).boundingRect();
    const bool layerShown = !m_layer || m_layer->isVisible();
    for (const QPointer<SmAdapter> &adapter : adapterList()) {
        if (!adapter)
            continue;
        const QRectF bound = adapter->bound();
        // The centre decides: a sensor that only reaches into the view with its edge is stopped,
        // as is one with a null bound.
        if (layerShown && !bound.isNull() && visible.contains(bound.center()))
            adapter->start();
        else
            adapter->stop();
    }
}
