#include "radaritem.h"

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

#include <cmath>

namespace {

constexpr qreal sectorOpacity = 0.2;
// Period of the check for highlights that have run their time.
constexpr int pulseTickMsec = 100;

} // namespace

RadarItem::RadarItem(const QString &serial, const SensorGeometry &sensor, QGraphicsItem *parent)
    : QGraphicsObject(parent), m_color(SectorPalette::takeNext()), m_serial(serial)
{
    updateSector(sensor);
    setCursor(Qt::ArrowCursor);
    setOpacity(sectorOpacity);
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

void RadarItem::updateSector(const SensorGeometry &reported)
{
    // A report without a position (NaN, as from a second client that has none yet
    // for the same sensor) leaves the item where it is.
    SensorGeometry sensor = reported;
    if (!std::isfinite(sensor.pos.x()) || !std::isfinite(sensor.pos.y()))
        sensor.pos = pos();
    if (sensor.pos == pos() && sensor.angle == qreal(m_geometry.angle()) &&
        sensor.radius == qreal(m_geometry.radius()) && sensor.sweep == qreal(m_geometry.sweep()) &&
        sensor.azimuth == m_geometry.azimuth())
        return;

    prepareGeometryChange();
    setPos(sensor.pos);
    m_geometry = SectorGeometry(sensor);

    setToolTip(m_serial + QLatin1Char('\n') +
        tr("angle=%1\nazimuth=%2\nradius=%3").arg(sensor.angle).arg(sensor.azimuth).arg(sensor.radius));

    QVector<int> unplaced;
    for (SmObjectItem *marker : qAsConst(m_objects)) {
        if (!marker->setSensorFrame(m_geometry.markerFrame()))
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
    // The marker bounds are empty unless the markers are held. The rectangle must not
    // follow holdsMarkers() itself: that switches before updateMarkerHolding() tells the
    // scene's index, which would then look for the item under the wrong rectangle and keep
    // it, after its deletion, where its markers had been.
    const QRectF sector = m_sectorVisible ? m_geometry.outlineRect() : QRectF();
    return sector.united(m_markerBounds);
}

QPainterPath RadarItem::shape() const
{
    return m_sectorVisible ? m_geometry.outline() : QPainterPath();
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
    painter->drawPath(m_geometry.outline());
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
        m_editStartPos = pos();
        m_editStartAngle = m_geometry.angle();
        m_editStartRadius = m_geometry.radius();
        m_tipHandle = createHandle(m_geometry.metricTip());
        setFiltersChildEvents(true);
        m_originHandle = createHandle(m_geometry.metricCenter());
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
    if (m_geometry.angle() != m_editStartAngle)
        props.insert(QStringLiteral("angle"), m_geometry.angle());
    if (m_geometry.radius() != m_editStartRadius)
        props.insert(QStringLiteral("radius"), m_geometry.radius());
    if (!props.isEmpty())
        emit sensorEdited(m_serial, props);
}

QGraphicsRectItem *RadarItem::createHandle(const QPointF &metricCenter)
{
    auto *handle = new QGraphicsRectItem(m_geometry.squareAround(metricCenter, handleSize), this);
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
        const QPointF d = m_geometry.metricOffset(tip);
        SensorGeometry turned = m_geometry.truncatedSensor();
        turned.pos = pos();
        turned.angle = SectorGeometry::directionOf(d);
        turned.radius = std::hypot(d.x(), d.y());
        updateSector(turned);
        return false;
    }
    if (watched == m_originHandle) {
        // The handle stays put in the item; the whole item follows the mouse instead.
        m_originHandle->setPos(0, 0);
        SensorGeometry moved = m_geometry.truncatedSensor();
        moved.pos = mouse->scenePos();
        updateSector(moved);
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
    if (!marker->setTrack(m_geometry.markerFrame(), pos, heading, speed, length, markerWidth)) {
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
        m_pulseTimerId = startTimer(pulseTickMsec, Qt::CoarseTimer);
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
