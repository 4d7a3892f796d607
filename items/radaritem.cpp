#include "radaritem.h"

#include "host/qkolvar.h"
#include "items/palette.h"
#include "items/smobjectitem.h"

#include <QBrush>
#include <QCursor>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPen>
#include <QStyleOptionGraphicsItem>
#include <QTimerEvent>
#include <QVector>
#include <QtMath>

#include <cmath>
#include <limits>

namespace {

// Truncation toward zero that stays defined for NaN and out-of-range values.
int truncated(qreal value)
{
    if (std::isnan(value))
        return 0;
    if (value >= qreal(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= qreal(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(value);
}

// The end of a line of the given length from the origin in the given direction
// (degrees from +Y towards +X) in the metric plane.
QPointF axisOffset(qreal angle, qreal length)
{
    const qreal a = qDegreesToRadians(90 - angle);
    return {length * std::cos(a), length * std::sin(a)};
}

} // namespace

RadarItem::RadarItem(const QString &serial, const QPointF &pos, qreal angle, qreal azimuth, qreal radius,
    qreal sweep, QGraphicsItem *parent)
    : QGraphicsObject(parent), m_color(SectorPalette::takeNext()), m_serial(serial)
{
    updateSector(pos, angle, azimuth, radius, sweep);
    setCursor(Qt::ArrowCursor);
    setOpacity(0.2);
    setFlag(ItemIsSelectable);
    // The exposed area, to draw only the held markers in it.
    setFlag(ItemUsesExtendedStyleOption);
    updateMarkerHolding();
}

RadarItem::~RadarItem()
{
    if (m_pulseTimerId)
        killTimer(m_pulseTimerId);
    m_pulseTimerId = 0;
    m_pulses.clear();
    const auto markers = m_objects;
    m_objects.clear();
    qDeleteAll(markers);
}

void RadarItem::updateSector(
    const QPointF &reportedPos, qreal angle, qreal azimuth, qreal radius, qreal sweep)
{
    // A report without a position (NaN, as from a second client that has none yet
    // for the same sensor) leaves the item where it is.
    const QPointF pos =
        std::isfinite(reportedPos.x()) && std::isfinite(reportedPos.y()) ? reportedPos : this->pos();
    if (pos == this->pos() && angle == qreal(m_angle) && radius == qreal(m_radius) &&
        sweep == qreal(m_sweep) && azimuth == m_azimuth)
        return;

    m_angle = truncated(angle);
    m_radius = truncated(radius);
    m_sweep = truncated(sweep);
    m_azimuth = azimuth;

    prepareGeometryChange();
    setPos(pos);
    m_center = geoToXY(pos);

    // Built in the metric plane from the exact arguments, then converted point by point.
    const QPointF c = m_center;
    QPainterPath path;
    path.moveTo(c);
    path.arcTo(
        QRectF(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius), angle - 90 - sweep * 0.5, sweep);
    path.closeSubpath();
    path.moveTo(c);
    path.lineTo(c + axisOffset(angle, radius));
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element element = path.elementAt(i);
        const QPointF geo = xyToGeo(QPointF(element.x, element.y));
        // Past a pole, or with a radius larger than the map, the sector has no
        // map coordinates and is not drawn.
        if (!std::isfinite(geo.x()) || !std::isfinite(geo.y())) {
            path = QPainterPath();
            break;
        }
        path.setElementPositionAt(i, geo.x(), geo.y());
    }
    path.translate(-pos.x(), -pos.y());
    m_path = path;
    m_rect = m_path.controlPointRect();

    setToolTip(m_serial + QLatin1Char('\n') +
        tr("angle=%1\nazimuth=%2\nradius=%3").arg(angle).arg(azimuth).arg(radius));

    m_frame = SensorFrame(m_center, m_angle, m_azimuth);
    QVector<int> unplaced;
    for (SmObjectItem *marker : qAsConst(m_objects)) {
        if (!marker->setSensorFrame(m_frame))
            unplaced.append(marker->id());
    }
    for (int id : qAsConst(unplaced))
        removeObjectMarker(id);
    if (holdsMarkers())
        m_markerBounds = markerExtent();
}

void RadarItem::setSectorVisible(bool visible)
{
    if (visible == m_sectorVisible)
        return;
    if (!visible && scene())
        scene()->update(sceneBoundingRect());
    // The bounding rectangle changes with the switch; the scene's index must learn of it.
    prepareGeometryChange();
    m_sectorVisible = visible;
    // A suppressed sector keeps its contents flag while it holds markers: the scene
    // hands an item without contents none of its children's updates.
    setFlag(ItemHasNoContents, !visible && !holdsMarkers());
}

QRectF RadarItem::boundingRect() const
{
    const QRectF sector = m_sectorVisible ? m_rect : QRectF();
    return holdsMarkers() ? sector.united(m_markerBounds) : sector;
}

QPainterPath RadarItem::shape() const
{
    return m_sectorVisible ? m_path : QPainterPath();
}

void RadarItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    if (m_sectorVisible)
        paintSector(painter);
    if (holdsMarkers())
        paintMarkers(painter, option->exposedRect);
}

void RadarItem::paintSector(QPainter *painter)
{
    const QPen previous = painter->pen();
    QPen pen = previous;
    if (isSelected()) {
        pen.setCosmetic(true);
        pen.setColor(Qt::black);
        pen.setWidth(2);
    } else {
        pen.setStyle(Qt::NoPen);
    }
    painter->setPen(pen);
    painter->setBrush(QBrush(m_color, Qt::SolidPattern));
    painter->drawPath(m_path);
    // The markers copy the painter's pen: a view that does not save the painter's state
    // around each item (QGraphicsView::DontSavePainterState) must hand them the view's
    // pen, not this item's.
    painter->setPen(previous);
}

void RadarItem::paintMarkers(QPainter *painter, const QRectF &exposed)
{
    // Opaque inside the translucent sector, as markers that ignore their parent's opacity.
    const qreal opacity = painter->opacity();
    painter->setOpacity(1);
    SmObjectItem::useCosmeticPen(painter);
    // Two device pixels around the exposed area, for antialiased edges.
    const QRectF margin = painter->worldTransform().inverted().mapRect(QRectF(0, 0, 2, 2));
    const QRectF area = exposed.adjusted(-margin.width(), -margin.height(), margin.width(), margin.height());
    QVector<QLineF> tinyStrokes;
    const QList<QGraphicsItem *> children = childItems(); // in stacking order
    for (const QGraphicsItem *child : children) {
        if (child->type() != SmObjectItem::Type || !child->isVisible())
            continue;
        const auto *marker = static_cast<const SmObjectItem *>(child);
        const QPointF at = marker->pos();
        if (area.intersects(marker->boundingRect().translated(at)))
            marker->draw(painter, at, &tinyStrokes);
    }
    painter->drawLines(tinyStrokes);
    painter->setOpacity(opacity);
}

QVariant RadarItem::itemChange(GraphicsItemChange change, const QVariant &value)
{
    if (change == ItemSelectedHasChanged && !value.toBool()) {
        setEditing(false);
    } else if (change == ItemVisibleHasChanged) {
        const bool visible = value.toBool();
        for (SmObjectItem *marker : qAsConst(m_objects))
            marker->setVisible(visible);
    }
    return QGraphicsObject::itemChange(change, value);
}

// Editing

void RadarItem::setEditable(bool editable)
{
    m_editable = editable;
}

void RadarItem::setEditing(bool on)
{
    const bool want = m_editable && on;
    if ((m_tipHandle != nullptr) == want)
        return;

    if (want) {
        m_editStart = {m_angle, m_radius, m_sweep, m_azimuth};
        m_editStartPos = pos();
        m_tipHandle = createHandle(m_center + axisOffset(m_angle, m_radius));
        setFiltersChildEvents(true);
        m_originHandle = createHandle(m_center);
        setZValue(zValue() + 1);
        updateMarkerHolding();
        return;
    }

    setFiltersChildEvents(false);
    delete m_tipHandle;
    delete m_originHandle;
    m_tipHandle = nullptr;
    m_originHandle = nullptr;
    setZValue(zValue() - 1);
    updateMarkerHolding();
    if (!m_editable)
        return;

    QVariantMap props;
    if (pos() != m_editStartPos)
        props.insert(QStringLiteral("lat_lon"),
            QStringLiteral("%1 %2").arg(pos().x(), 0, 'f', 8).arg(pos().y(), 0, 'f', 8));
    if (m_angle != m_editStart.angle)
        props.insert(QStringLiteral("angle"), m_angle);
    if (m_radius != m_editStart.radius)
        props.insert(QStringLiteral("radius"), m_radius);
    if (!props.isEmpty())
        emit sensorEdited(m_serial, props);
}

QGraphicsRectItem *RadarItem::createHandle(const QPointF &metricCenter)
{
    QRectF square(
        metricCenter.x() - handleSize / 2, metricCenter.y() - handleSize / 2, handleSize, handleSize);
    xyToGeo(&square);
    auto *handle = new QGraphicsRectItem(square.translated(-pos()), this);
    handle->setFlags(ItemIsMovable | ItemSendsGeometryChanges);
    QPen pen(Qt::NoPen);
    pen.setCosmetic(true);
    handle->setPen(pen);
    handle->setBrush(QBrush(Qt::red, Qt::SolidPattern));
    handle->setCursor(Qt::CrossCursor);
    return handle;
}

void RadarItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *)
{
    setEditing(true);
}

bool RadarItem::sceneEventFilter(QGraphicsItem *watched, QEvent *event)
{
    if (event->type() != QEvent::GraphicsSceneMouseMove)
        return false;
    const auto *mouse = static_cast<QGraphicsSceneMouseEvent *>(event);

    if (watched == m_tipHandle) {
        // Where the handle's centre is once the handle has followed the mouse: a movable
        // item keeps the point where the left button went down under the mouse.
        const QPointF grip =
            mouse->buttons() & Qt::LeftButton ? mouse->buttonDownPos(Qt::LeftButton) : mouse->pos();
        const QPointF tip = mouse->scenePos() + (m_tipHandle->rect().center() - grip);
        const QPointF d = geoToXY(tip) - m_center;
        updateSector(pos(), 90 - qRadiansToDegrees(std::atan2(d.y(), d.x())), m_azimuth,
            std::hypot(d.x(), d.y()), m_sweep);
        return false;
    }
    if (watched == m_originHandle) {
        // The handle stays put in the item; the whole item follows the mouse instead.
        m_originHandle->setPos(0, 0);
        updateSector(mouse->scenePos(), m_angle, m_azimuth, m_radius, m_sweep);
        return true;
    }
    return false;
}

// Object markers

void RadarItem::updateObjectMarker(int id, const QPointF &pos, qreal heading, qreal speed, qreal length)
{
    SmObjectItem *marker = m_objects.value(id);
    if (!marker) {
        marker = new SmObjectItem(id, m_color, this);
        marker->setFlag(ItemHasNoContents, holdsMarkers());
        marker->setCaptionVisible(m_captionsVisible);
        m_objects.insert(id, marker);
    }
    // An object where the map has no coordinates has no marker.
    if (!marker->setTrack(m_frame, pos, heading, speed, length, markerWidth)) {
        removeObjectMarker(id);
        return;
    }
    if (holdsMarkers())
        markerMoved(marker);
}

void RadarItem::removeObjectMarker(int id)
{
    SmObjectItem *marker = m_objects.take(id);
    if (!marker)
        return;
    marker->clearPulseColor();
    m_pulses.remove(marker);
    stopPulseTimerIfIdle();
    // A held marker has no contents of its own: the scene would repaint nothing for it.
    if (holdsMarkers())
        update(markerArea(marker));
    delete marker;
}

void RadarItem::pulseObjectMarker(int id, const QColor &color, int msec)
{
    SmObjectItem *marker = m_objects.value(id);
    if (!marker)
        return;
    const auto running = m_pulses.find(marker);
    if (running != m_pulses.end()) {
        // A highlight during a running one only prolongs it.
        running->timer.restart();
        return;
    }
    marker->setPulseColor(color);
    ObjectPulse &pulse = m_pulses[marker];
    pulse.duration = msec;
    pulse.timer.start();
    if (!m_pulseTimerId)
        m_pulseTimerId = startTimer(100, Qt::CoarseTimer);
}

bool RadarItem::isPulsing(int id) const
{
    return m_pulses.contains(m_objects.value(id));
}

void RadarItem::setCaptionsVisible(bool visible)
{
    if (visible == m_captionsVisible)
        return;
    m_captionsVisible = visible;
    for (SmObjectItem *marker : qAsConst(m_objects))
        marker->setCaptionVisible(visible);
    updateMarkerHolding();
}

void RadarItem::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_pulseTimerId)
        return;
    for (auto it = m_pulses.begin(); it != m_pulses.end();) {
        if (it->timer.elapsed() > it->duration) {
            it.key()->clearPulseColor();
            it = m_pulses.erase(it);
        } else {
            ++it;
        }
    }
    stopPulseTimerIfIdle();
}

void RadarItem::stopPulseTimerIfIdle()
{
    if (m_pulseTimerId && m_pulses.isEmpty()) {
        killTimer(m_pulseTimerId);
        m_pulseTimerId = 0;
    }
}

// Marker holding. A caption keeps its size in pixels, so no bounds in map coordinates
// can promise to cover it, and the handles must be found by the mouse wherever they
// are: with captions on or while editing, each child is handled on its own.

void RadarItem::updateMarkerHolding()
{
    if (holdsMarkers() == bool(flags() & ItemContainsChildrenInShape))
        return;
    // A suppressed sector loses its contents with the markers: the scene would then not
    // repaint where it drew them.
    if (!holdsMarkers() && scene() && !m_markerBounds.isEmpty())
        scene()->update(mapRectToScene(m_markerBounds));
    prepareGeometryChange();
    m_markerBounds = holdsMarkers() ? markerExtent() : QRectF();
    setFlag(ItemContainsChildrenInShape, holdsMarkers());
    setFlag(ItemHasNoContents, !m_sectorVisible && !holdsMarkers());
    for (SmObjectItem *marker : qAsConst(m_objects))
        marker->setFlag(ItemHasNoContents, holdsMarkers());
}

void RadarItem::markerMoved(const SmObjectItem *marker)
{
    if (!m_moveBatchOpen) {
        // The first move since the event loop last ran: the bounds shrink back to the
        // markers, and the scene repaints the area last painted and the new one, which
        // then covers every move of the batch.
        m_moveBatchOpen = true;
        QMetaObject::invokeMethod(
            this, [this] { m_moveBatchOpen = false; }, Qt::QueuedConnection);
        prepareGeometryChange();
        m_markerBounds = markerExtent();
        return;
    }
    const QRectF area = markerArea(marker);
    if (!m_markerBounds.contains(area)) {
        prepareGeometryChange();
        m_markerBounds |= area;
    }
}

QRectF RadarItem::markerArea(const SmObjectItem *marker)
{
    return marker->boundingRect().translated(marker->pos());
}

QRectF RadarItem::markerExtent() const
{
    QRectF extent;
    for (const SmObjectItem *marker : m_objects)
        extent |= markerArea(marker);
    return extent;
}
