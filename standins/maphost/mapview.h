// The map view: north up, east right, on web-map zoom levels. The scene holds
// latitude in x and longitude in y, so the view transform swaps the axes.
// By default the view paints whole frames, one at most per display refresh.
// Heavy frames are spaced so that painting takes what the rest of the GUI
// thread's work leaves: that work's share is the thread's CPU time outside
// painting over about the last second, or between the last two frames when
// that is more (rising data count at once). Painting may have the busy budget
// less that share (the rest is headroom for input), and never less than a
// third, so that heavy data and heavy frames share the thread as they did
// before the budget.
// Frames are asked
// for by the data path, by the view's own changes and by user input; while such
// requests keep coming, and for a while after, a slow tick asks too, for what
// changes on its own (expiry, flashes); without requests the view stays idle.
// Alternatively the view keeps Qt's own update mode, as a host does that changes nothing.
#pragma once

#include <QElapsedTimer>
#include <QGraphicsView>
#include <QTimer>

class MapView : public QGraphicsView
{
    Q_OBJECT

public:
    static constexpr int minimumZoom = 2;
    static constexpr int maximumZoom = 21;
    // The slow tick, and how long it runs after the last request: past the
    // expiry of objects that stopped being reported.
    static constexpr int refreshTickMs = 100;
    static constexpr int idleAfterMs = 5000;
    // The least wait from a request to its frame.
    static constexpr int gatherMs = 4;
    // The share of the GUI thread that painting and the rest of its work may
    // keep busy together, and the least share painting gets.
    static constexpr double busyBudget = 0.8;
    // How long the measure of the rest of the thread's work remembers it.
    static constexpr double shareMemoryNs = 1e9;
    static constexpr double leastPaintShare = 1.0 / 3.0;

    enum ViewUpdates { PacedFrames, QtUpdates };

    explicit MapView(QGraphicsScene *scene, QWidget *parent = nullptr);

    int zoom() const { return m_zoom; }
    // Map coordinates (latitude, longitude) of the viewport's centre.
    QPointF mapCenter() const;
    void setMapCenter(const QPointF &latLon);
    // Metres on the ground per screen pixel at the latitude of the map's centre.
    double metresPerPixel() const;
    // Screen pixels per degree of longitude at a zoom level.
    static double pixelsPerDegree(int zoom);

    ViewUpdates viewUpdates() const { return m_viewUpdates; }
    void setViewUpdates(ViewUpdates updates);

    // For tests: a faster tick and a shorter run after the last request.
    void setRefreshTick(int tickMs, int idleAfterMs);
    bool isTicking() const { return m_refreshTicker.isActive(); }

    int framesPainted() const { return m_framesPainted; }
    // Antialiasing is dropped while frames take long to paint.
    bool isAntialiased() const { return renderHints().testFlag(QPainter::Antialiasing); }
    // Wall time spent painting frames so far.
    qint64 paintNanoseconds() const { return m_paintNs; }
    // The share of the GUI thread's time that its work outside painting took
    // over the last frames, and the time from one paced frame to the next.
    double otherWorkShare() const;
    qint64 framePeriodMs() const;

public slots:
    void setZoom(int zoom);
    void zoomIn();
    void zoomOut();
    // Emits zoomChanged() with the current level, for a newly bound listener.
    void announceZoom();
    void requestFrame();
    // Paints the requested frame now if it is due: called between slices of data, since
    // the frame timer waits behind a stream of posted events.
    void paintIfDue();

signals:
    void zoomChanged(int zoom);
    void cursorMoved(const QPointF &latLon);
    void framePainted();

protected:
    // CPU time of the calling thread so far; tests give the view costs of their own.
    virtual qint64 threadCpuNs() const;
    void drawBackground(QPainter *painter, const QRectF &rect) override;
    void drawForeground(QPainter *painter, const QRectF &rect) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void showEvent(QShowEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void scheduleFrame();
    qint64 frameWaitMs() const;
    void onRefreshTick();
    void zoomAround(int zoom, const QPoint &viewportPos);
    void adaptQuality(qint64 paintNs);
    void measureOtherWork(qint64 cpuNs, qint64 wallNs);
    void applyTransform(const QPointF &anchor, const QPoint &viewportPos);
    double gridStepMetres(double minPixels) const;

    int m_zoom = 17;
    double m_referenceLatitude = 0.0;
    int m_wheelAngle = 0;
    int m_framesPainted = 0;
    qint64 m_paintNs = 0;
    int m_slowFrames = 0;
    int m_fastFrames = 0;
    ViewUpdates m_viewUpdates = PacedFrames;
    bool m_framePending = false;
    int m_frameIntervalMs = 17;
    QElapsedTimer m_sinceFrameStart;
    QElapsedTimer m_sincePending;
    // CPU time at the start of the last frame and spent painting it; -1 before the first.
    qint64 m_frameStartCpuNs = -1;
    qint64 m_lastPaintCpuNs = 0;
    qint64 m_lastPaintCostNs = 0;
    // Decaying sums of the work outside painting and of the wall time it was measured over.
    struct WorkShare
    {
        double workNs = 0.0;
        double wallNs = 0.0;
        void add(qint64 work, qint64 wall, double memoryNs);
        double share() const;
    };
    WorkShare m_recentShare;
    // The share between the last two frames: rising data count at once.
    double m_lastShare = 0.0;
    QTimer m_frameTimer;
    QElapsedTimer m_sinceRequest;
    QTimer m_refreshTicker;
    int m_idleAfterMs = idleAfterMs;
};
