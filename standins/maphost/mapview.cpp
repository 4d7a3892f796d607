#include "mapview.h"

#include "threadcputime.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWheelEvent>
#include <QtMath>

#include <cmath>

namespace {

// Ground length of one degree on the WGS84 ellipsoid at a latitude.
double metresPerDegreeLatitude(double latitude)
{
    const double phi = qDegreesToRadians(latitude);
    return 111132.92 - 559.82 * std::cos(2 * phi) + 1.175 * std::cos(4 * phi);
}

double metresPerDegreeLongitude(double latitude)
{
    const double phi = qDegreesToRadians(latitude);
    return 111412.84 * std::cos(phi) - 93.5 * std::cos(3 * phi);
}

// The smallest of 1, 2, 5 times a power of ten that is at least the given value.
double niceLength(double atLeast)
{
    double power = std::pow(10.0, std::floor(std::log10(atLeast)));
    for (double factor : {1.0, 2.0, 5.0, 10.0}) {
        if (factor * power >= atLeast)
            return factor * power;
    }
    return 10.0 * power;
}

QString lengthText(double metres)
{
    if (metres >= 1000.0)
        return QStringLiteral("%1 km").arg(metres / 1000.0);
    return QStringLiteral("%1 m").arg(metres);
}

// Asks its view for a frame on user input anywhere in the application.
class InputWatcher : public QObject
{
public:
    explicit InputWatcher(MapView *view) : QObject(view), m_view(view) { }

    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::HoverEnter:
        case QEvent::HoverLeave:
            m_view->requestFrame();
            break;
        default:
            break;
        }
        return false;
    }

private:
    MapView *m_view;
};

} // namespace

MapView::MapView(QGraphicsScene *scene, QWidget *parent) : QGraphicsView(scene, parent)
{
    setRenderHint(QPainter::Antialiasing);
    // Items schedule no repaints of their own, and nothing listens to the scene's
    // changes (a listener makes the scene collect every moved item's old and new
    // place): requestFrame() paces whole frames.
    setViewportUpdateMode(NoViewportUpdate);
    // Every item sets the pen and brush it paints with, so the painter's state need not
    // be saved and restored around each of thousands of markers.
    setOptimizationFlag(DontSavePainterState);
    setCacheMode(CacheBackground);
    setDragMode(ScrollHandDrag);
    setTransformationAnchor(NoAnchor);
    setResizeAnchor(AnchorViewCenter);
    m_frameTimer.setSingleShot(true);
    m_frameTimer.setTimerType(Qt::PreciseTimer);
    // A due frame is painted at once, not posted behind the data waiting to be handed on.
    connect(&m_frameTimer, &QTimer::timeout, viewport(), qOverload<>(&QWidget::repaint));
    m_refreshTicker.setInterval(refreshTickMs);
    connect(&m_refreshTicker, &QTimer::timeout, this, &MapView::onRefreshTick);
    // User input anywhere (menus and dialogs included) may change what the map shows.
    QCoreApplication::instance()->installEventFilter(new InputWatcher(this));
    m_sinceFrameStart.start();
    m_sinceRequest.start();
    applyTransform(QPointF(), viewport()->rect().center());
}

double MapView::pixelsPerDegree(int zoom)
{
    return 256.0 * std::ldexp(1.0, zoom) / 360.0;
}

QPointF MapView::mapCenter() const
{
    return mapToScene(viewport()->rect().center());
}

void MapView::setMapCenter(const QPointF &latLon)
{
    m_referenceLatitude = latLon.x();
    applyTransform(latLon, viewport()->rect().center());
}

double MapView::metresPerPixel() const
{
    return metresPerDegreeLongitude(m_referenceLatitude) / pixelsPerDegree(m_zoom);
}

void MapView::setZoom(int zoom)
{
    zoomAround(zoom, viewport()->rect().center());
}

void MapView::zoomIn()
{
    setZoom(m_zoom + 1);
}

void MapView::zoomOut()
{
    setZoom(m_zoom - 1);
}

void MapView::announceZoom()
{
    emit zoomChanged(m_zoom);
}

void MapView::setViewUpdates(ViewUpdates updates)
{
    if (updates == m_viewUpdates)
        return;
    m_viewUpdates = updates;
    m_frameTimer.stop();
    m_refreshTicker.stop();
    m_framePending = false;
    setViewportUpdateMode(updates == QtUpdates ? MinimalViewportUpdate : NoViewportUpdate);
    viewport()->update();
}

void MapView::setRefreshTick(int tickMs, int idleAfterMs)
{
    m_refreshTicker.setInterval(tickMs);
    m_idleAfterMs = idleAfterMs;
}

void MapView::requestFrame()
{
    // Qt schedules its own repaints of what changed, scrolls and transforms included.
    if (m_viewUpdates == QtUpdates)
        return;
    m_sinceRequest.restart();
    if (!m_refreshTicker.isActive())
        m_refreshTicker.start();
    scheduleFrame();
}

void MapView::onRefreshTick()
{
    if (m_sinceRequest.elapsed() > m_idleAfterMs)
        m_refreshTicker.stop();
    else if (m_sinceFrameStart.elapsed() >= m_refreshTicker.interval())
        scheduleFrame(); // only when no other request has made a frame since the last tick
}

void MapView::scheduleFrame()
{
    if (m_framePending)
        return;
    m_framePending = true;
    m_sincePending.start();
    m_frameTimer.start(int(frameWaitMs()));
}

qint64 MapView::frameWaitMs() const
{
    // A frame waits a little after the request, so that the rest of a burst of messages
    // arriving over a few milliseconds is in it too.
    return qMax(gatherMs - m_sincePending.elapsed(), framePeriodMs() - m_sinceFrameStart.elapsed());
}

double MapView::otherWorkShare() const
{
    return qMax(m_recentShare.share(), m_lastShare);
}

qint64 MapView::framePeriodMs() const
{
    // Until the measure spans about its memory, painting gets no more than the least share.
    const bool measured = m_recentShare.wallNs >= shareMemoryNs / 2;
    const double paintShare =
        measured ? qBound(leastPaintShare, busyBudget - otherWorkShare(), 1.0) : leastPaintShare;
    const qint64 periodMs = qint64(std::ceil(m_lastPaintCostNs / paintShare / 1e6));
    return qMax<qint64>(m_frameIntervalMs, periodMs);
}

void MapView::measureOtherWork(qint64 cpuNs, qint64 wallNs)
{
    // From one frame's start to the next, the thread painted the first frame and
    // did everything else.
    const qint64 otherNs = qMax<qint64>(0, cpuNs - m_lastPaintCpuNs);
    m_recentShare.add(otherNs, wallNs, shareMemoryNs);
    m_lastShare = wallNs > 0 ? qMin(1.0, double(otherNs) / wallNs) : 0.0;
}

void MapView::WorkShare::add(qint64 work, qint64 wall, double memoryNs)
{
    // The sums forget with the wall time.
    const double keep = std::exp(-double(wall) / memoryNs);
    workNs = keep * workNs + work;
    wallNs = keep * wallNs + wall;
}

double MapView::WorkShare::share() const
{
    return wallNs > 0.0 ? qMin(1.0, workNs / wallNs) : 0.0;
}

qint64 MapView::threadCpuNs() const
{
    return threadCpuNanoseconds();
}

void MapView::paintIfDue()
{
    if (m_framePending && frameWaitMs() <= 0)
        viewport()->repaint();
}

void MapView::zoomAround(int zoom, const QPoint &viewportPos)
{
    zoom = qBound(minimumZoom, zoom, maximumZoom);
    if (zoom == m_zoom)
        return;
    const QPointF anchor = mapToScene(viewportPos);
    m_referenceLatitude = mapCenter().x();
    m_zoom = zoom;
    applyTransform(anchor, viewportPos);
    emit zoomChanged(m_zoom);
}

void MapView::applyTransform(const QPointF &anchor, const QPoint &viewportPos)
{
    // Screen right is +longitude (scene y), screen up is +latitude (scene x);
    // latitude is stretched as a Mercator map is at the reference latitude.
    const double lonScale = pixelsPerDegree(m_zoom);
    const double latScale = lonScale / std::cos(qDegreesToRadians(qBound(-85.0, m_referenceLatitude, 85.0)));
    setTransform(QTransform(0.0, -latScale, lonScale, 0.0, 0.0, 0.0));
    // Put the anchor back under viewportPos.
    const QTransform inverse = transform().inverted();
    const QPointF toCenter =
        inverse.map(QPointF(viewport()->rect().center() - viewportPos)) - inverse.map(QPointF());
    centerOn(anchor + toCenter);
    requestFrame();
}

double MapView::gridStepMetres(double minPixels) const
{
    return niceLength(minPixels * metresPerPixel());
}

void MapView::drawBackground(QPainter *painter, const QRectF &rect)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->fillRect(rect, QColor(0xf2, 0xef, 0xe9));

    const double step = gridStepMetres(90.0);
    const double latStep = step / metresPerDegreeLatitude(m_referenceLatitude);
    const double lonStep = step / metresPerDegreeLongitude(m_referenceLatitude);
    QPen pen(QColor(0xd9, 0xd4, 0xca), 0);
    pen.setCosmetic(true);
    painter->setPen(pen);
    QVector<QLineF> lines;
    const int maxLines = 1000;
    for (double lat = std::ceil(rect.left() / latStep) * latStep;
         lat <= rect.right() && lines.size() < maxLines; lat += latStep)
        lines.append(QLineF(lat, rect.top(), lat, rect.bottom()));
    for (double lon = std::ceil(rect.top() / lonStep) * lonStep;
         lon <= rect.bottom() && lines.size() < 2 * maxLines; lon += lonStep)
        lines.append(QLineF(rect.left(), lon, rect.right(), lon));
    painter->drawLines(lines);
    painter->restore();
}

void MapView::drawForeground(QPainter *painter, const QRectF &)
{
    // Scale bar in the bottom left corner, in screen pixels.
    const double metres = gridStepMetres(80.0);
    const double pixels = metres / metresPerPixel();
    painter->save();
    painter->resetTransform();
    painter->setRenderHint(QPainter::Antialiasing, false);
    const QFontMetrics metrics(font());
    const QString text = lengthText(metres);
    const int margin = 10;
    const QRect box(margin, viewport()->height() - margin - metrics.height() - 14,
        int(pixels) + 16 + metrics.horizontalAdvance(text), metrics.height() + 14);
    painter->fillRect(box, QColor(255, 255, 255, 200));
    const int barY = box.bottom() - 6;
    const int barX = box.left() + 6;
    painter->setPen(QPen(Qt::black, 2));
    painter->drawLine(barX, barY, barX + int(pixels), barY);
    painter->drawLine(barX, barY - 5, barX, barY);
    painter->drawLine(barX + int(pixels), barY - 5, barX + int(pixels), barY);
    painter->drawText(barX + int(pixels) + 6, barY, text);
    painter->restore();
}

void MapView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
    case Qt::Key_PageUp:
        zoomIn();
        break;
    case Qt::Key_Minus:
    case Qt::Key_PageDown:
        zoomOut();
        break;
    default:
        QGraphicsView::keyPressEvent(event);
        return;
    }
    event->accept();
}

void MapView::mouseMoveEvent(QMouseEvent *event)
{
    QGraphicsView::mouseMoveEvent(event);
    emit cursorMoved(mapToScene(event->pos()));
}

void MapView::paintEvent(QPaintEvent *event)
{
    m_framePending = false;
    m_frameTimer.stop();
    const qint64 startCpuNs = threadCpuNs();
    if (m_frameStartCpuNs >= 0)
        measureOtherWork(startCpuNs - m_frameStartCpuNs, m_sinceFrameStart.nsecsElapsed());
    m_frameStartCpuNs = startCpuNs;
    m_sinceFrameStart.restart();
    QElapsedTimer painting;
    painting.start();
    QGraphicsView::paintEvent(event);
    const qint64 paintNs = painting.nsecsElapsed();
    m_paintNs += paintNs;
    m_lastPaintCpuNs = threadCpuNs() - startCpuNs;
    // A paint's cost is its wall time, unless the thread's clock says more (as a test's may).
    m_lastPaintCostNs = qMax(paintNs, m_lastPaintCpuNs);
    adaptQuality(paintNs);
    ++m_framesPainted;
    emit framePainted();
}

void MapView::adaptQuality(qint64 paintNs)
{
    // Antialiasing costs most of the painting of many small items: it goes when
    // frames take a third of the frame interval, and comes back when they are
    // quick enough for it again. Several frames in a row decide, not one.
    const qint64 slowNs = m_frameIntervalMs * 1000000LL / 3;
    const qint64 fastNs = slowNs / 4;
    const int framesToDecide = 5;
    if (isAntialiased()) {
        m_slowFrames = paintNs > slowNs ? m_slowFrames + 1 : 0;
        if (m_slowFrames >= framesToDecide) {
            setRenderHint(QPainter::Antialiasing, false);
            m_slowFrames = 0;
            m_fastFrames = 0;
        }
    } else {
        m_fastFrames = paintNs < fastNs ? m_fastFrames + 1 : 0;
        if (m_fastFrames >= 6 * framesToDecide) {
            setRenderHint(QPainter::Antialiasing, true);
            m_fastFrames = 0;
            m_slowFrames = 0;
            if (m_viewUpdates == QtUpdates)
                viewport()->update();
            else
                requestFrame();
        }
    }
}

void MapView::resizeEvent(QResizeEvent *event)
{
    QGraphicsView::resizeEvent(event);
    requestFrame();
}

void MapView::scrollContentsBy(int dx, int dy)
{
    QGraphicsView::scrollContentsBy(dx, dy);
    requestFrame();
}

void MapView::showEvent(QShowEvent *event)
{
    QGraphicsView::showEvent(event);
    m_framePending = false;
    if (QScreen *screen = this->screen()) {
        const double rate = screen->refreshRate();
        if (rate >= 1.0)
            m_frameIntervalMs = qMax(1, int(std::ceil(1000.0 / rate)));
    }
    requestFrame();
}

void MapView::wheelEvent(QWheelEvent *event)
{
    m_wheelAngle += event->angleDelta().y();
    const int steps = m_wheelAngle / 120;
    if (steps != 0) {
        m_wheelAngle -= steps * 120;
        zoomAround(m_zoom + steps, event->position().toPoint());
    }
    event->accept();
}
