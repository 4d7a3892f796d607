// Starts the adapters whose sensors are on screen and stops the others: after
// the view has been quiet for a while, at once for every adapter when the map
// is zoomed out below the minimum.
#pragma once

#include <QElapsedTimer>
#include <QGraphicsObject>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMap>
#include <QObject>
#include <QPointer>

class SmAdapter;

class ViewportActivation : public QObject
{
    Q_OBJECT

public:
    struct Delays
    {
        int pollMsec = 500; // tick of the timer that evaluates
        int quietMsec = 500; // quiet time after the last request before an evaluation
        // The first unanswered request waits no longer than this, so that a stream of
        // requests (a sensor flapping, a bound that keeps moving) cannot hold the
        // evaluation off; a scroll or a burst of reports shorter than it still waits for quiet.
        int longestWaitMsec = 2000;
    };

    // Reads the register of adapters, keyed by client, that its owner keeps.
    explicit ViewportActivation(const QMap<QObject *, SmAdapter *> &adapters, QObject *parent = nullptr);

    void setDelays(const Delays &delays) { m_delays = delays; }
    const Delays &delays() const { return m_delays; }

    // Evaluates against this view, its scene and layer (a null layer counts as shown) until unbind().
    void bind(QGraphicsView *view, QGraphicsScene *scene, QGraphicsObject *layer);
    // Stops the timer and cancels a pending evaluation.
    void unbind();

    // While paused nothing is evaluated; requests wait.
    void setPaused(bool paused) { m_paused = paused; }

    int minVisibleZoom() const { return m_minVisibleZoom; }
    void setMinVisibleZoom(int zoom);
    void setZoom(int zoom);
    // Arms the evaluation when the zoom is at least the minimum.
    void requestEvaluation();
    bool isEvaluationPending() const { return m_lastRequest.isValid(); }

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    // Stops every adapter at once when the zoom is below the minimum, else arms the evaluation.
    void applyZoom();
    void cancel();
    void evaluate();
    QList<QPointer<SmAdapter>> adapterList() const;

    const QMap<QObject *, SmAdapter *> &m_adapters;
    QPointer<QGraphicsView> m_view;
    QPointer<QGraphicsScene> m_scene;
    QPointer<QGraphicsObject> m_layer;
    Delays m_delays;
    int m_pollTimerId = 0;
    // Since the last and since the first request that no evaluation has answered yet.
    QElapsedTimer m_lastRequest;
    QElapsedTimer m_firstRequest;
    int m_zoom = -1;
    int m_minVisibleZoom;
    bool m_paused = false;
};
