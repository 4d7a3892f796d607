#include "radaritem.h"

#include "items/captionlayout.h"
#include "items/palette.h"
#include "items/smobjectitem.h"

#include <QBrush>
#include <QCursor>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPen>
#include <QStyleOptionGraphicsItem>
#include <QTimerEvent>
#include <QVector>
#include <QtNumeric>

#include <algorithm>
#include <cmath>

namespace {

// The handles of a sector off the map (past a pole) have no map rectangle: a NaN one
// would spoil the scene's index.
void uniteFinite(QRectF *bounds, const QRectF &rect)
{
    if (qIsFinite(rect.x()) && qIsFinite(rect.y()) && qIsFinite(rect.width()) && qIsFinite(rect.height()))
        *bounds |= rect;
}

constexpr qreal sectorOpacity = 0.2;
// Period of the check for highlights that have run their time.
constexpr int pulseTickMsec = 100;

// QRectF::contains() refuses rectangles without width or height, as a marker's may be.
bool covers(const QRectF &outer, const QRectF &inner)
{
    return inner.isNull() ||
        (inner.left() >= outer.left() && inner.right() <= outer.right() && inner.top() >= outer.top() &&
            inner.bottom() <= outer.bottom());
}

// As QRectF::intersects() for rectangles without negative width or height, inline: asked
// for every marker in every paint.
bool intersects(const QRectF &a, const QRectF &b)
{
    return a.left() != a.right() && a.top() != a.bottom() && b.left() != b.right() && b.top() != b.bottom() &&
        a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() && b.top() < a.bottom();
}

} // namespace

RadarItem::RadarItem(const QString &serial, const SensorGeometry &sensor, QGraphicsItem *parent)
    : QGraphicsObject(parent), m_color(SectorPalette::takeNext()), m_serial(serial)
{
    updateSector(sensor);
    setCursor(Qt::ArrowCursor);
    setOpacity(sectorOpacity);
    setFlag(ItemIsSelectable);
    // The exposed area, to draw only the markers in it.
    setFlag(ItemUsesExtendedStyleOption);
    // Keeps the markers and handles out of the scene's index: they are found through
    // this item, whose bounding rectangle and shape cover them.
    setFlag(ItemContainsChildrenInShape);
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
    if (m_markerBudget)
        m_markerBudget->release(markers.size());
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
    // The markers moved without changes of their own.
    m_batchExtentValid = false;
    m_markerBounds = markerExtent();
    updateBounds();
}

void RadarItem::setSectorVisible(bool visible)
{
    if (visible == m_sectorVisible)
        return;
    m_sectorVisible = visible;
    // A suppressed sector keeps its contents: it still draws its markers, and the scene
    // hands an item without contents none of its children's updates.
    m_markerBounds = markerExtent();
    updateBounds();
    update();
}

// Only updateBounds() changes the rectangle, after telling the scene's index: an index
// that looks for the item under another rectangle keeps it, after its deletion, where
// it had been.
QRectF RadarItem::boundingRect() const
{
    return m_bounds;
}

QPainterPath RadarItem::shape() const
{
    QPainterPath shape = m_sectorVisible ? m_geometry.outline() : QPainterPath();
    // The handles are found by the mouse through this item.
    if (m_tipHandle) {
        shape.addRect(m_tipHandle->mapRectToParent(m_tipHandle->rect()));
        shape.addRect(m_originHandle->mapRectToParent(m_originHandle->rect()));
    }
    return shape;
}

void RadarItem::updateBounds()
{
    QRectF bounds = m_sectorVisible ? m_geometry.outlineRect() : QRectF();
    if (!m_objects.isEmpty()) {
        bounds |= m_markerBounds;
        if (m_captionsVisible)
            bounds |= captionReach(m_markerBounds);
    }
    if (isEditing()) {
        // The tip handle follows the mouse to the end of the axis line, which the outline
        // covers; it stands at most its own size beside the axis of whole degrees.
        const QRectF handle = m_geometry.squareAround(m_geometry.metricCenter(), 2 * handleSize);
        const qreal dx = handle.width() / 2;
        const qreal dy = handle.height() / 2;
        uniteFinite(&bounds, m_geometry.outlineRect().adjusted(-dx, -dy, dx, dy));
        uniteFinite(&bounds, m_geometry.squareAround(m_geometry.metricTip(), 2 * handleSize));
    }
    if (bounds == m_bounds)
        return;
    prepareGeometryChange();
    m_bounds = bounds;
}

QRectF RadarItem::captionReach(const QRectF &markers) const
{
    // Each caption hangs from its marker's origin, which lies inside the marker's box.
    return QRectF(markers.topLeft() + m_captionSpan.topLeft(), markers.size() + m_captionSpan.size());
}

void RadarItem::setViewTransform(const QTransform &viewTransform)
{
    const QTransform scale(
        viewTransform.m11(), viewTransform.m12(), viewTransform.m21(), viewTransform.m22(), 0, 0);
    if (m_viewScaleKnown && scale == m_viewScale)
        return;
    m_viewScaleKnown = true;
    m_viewScale = scale;
    bool invertible = false;
    const QTransform toItem = scale.inverted(&invertible);
    m_captionSpan = invertible ? toItem.mapRect(CaptionStyle::current().area) : QRectF();
    updateBounds();
}

void RadarItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    // Changes from now on are not drawn by this paint.
    m_repaintRequested = false;
    if (m_sectorVisible)
        paintSector(painter);
    if (!m_objects.isEmpty())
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
    const bool clipped = clipToOneRectangle(painter);
    QVector<QLineF> tinyStrokes;
    const QList<QGraphicsItem *> children = childItems(); // in stacking order
    for (const QGraphicsItem *child : children) {
        // Markers are shown and hidden with their sector, which is shown while it paints.
        if (child->type() != SmObjectItem::Type)
            continue;
        const auto *marker = static_cast<const SmObjectItem *>(child);
        const QPointF at = marker->placement();
        if (intersects(area, marker->SmObjectItem::boundingRect().translated(at)))
            marker->draw(painter, at, &tinyStrokes);
    }
    painter->drawLines(tinyStrokes);
    if (clipped)
        painter->restore();
    if (m_captionsVisible)
        paintCaptions(painter, area);
    painter->setOpacity(opacity);
}

// Qt's raster engine writes the pixels of a stroke in place only while the painter clips to
// a rectangle of its own; against the paint event's region or the device alone it clips every
// span and blends every stroke by itself, and a region of several rectangles, as Qt's default
// viewport updates give, costs more still. Where the region holds this item's area as one
// rectangle, clipping the painter to it leaves the pixels as they are: the markers draw nothing
// outside the item's bounds and their antialiased edges. On success the painter's state is
// saved, to be restored by the caller.
bool RadarItem::clipToOneRectangle(QPainter *painter)
{
    QPaintEngine *engine = painter->paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || painter->hasClipping() ||
        painter->pen().widthF() > 1)
        return false;
    QRegion region = engine->systemClip();
    if (region.isEmpty()) {
        const QPaintDevice *device = engine->paintDevice();
        region = QRect(0, 0, device->width(), device->height());
    }
    // Two device pixels around the bounds, as the view repaints around every item.
    const QRect covered = painter->deviceTransform().mapRect(m_bounds).toAlignedRect().adjusted(-2, -2, 2, 2);
    // The region's rectangles come in bands from top to bottom: those that meet the
    // covered area, cut to it, are one rectangle when they stack without a gap.
    QRect part;
    for (const QRect &rect : region) {
        if (rect.top() > covered.bottom())
            break;
        // The piece of the rectangle in the covered area, without a library call per rectangle.
        const QRect piece(QPoint(std::max(rect.left(), covered.left()), std::max(rect.top(), covered.top())),
            QPoint(std::min(rect.right(), covered.right()), std::min(rect.bottom(), covered.bottom())));
        if (piece.isEmpty())
            continue;
        if (part.isNull())
            part = piece;
        else if (piece.left() == part.left() && piece.right() == part.right() &&
            piece.top() == part.bottom() + 1)
            part.setBottom(piece.bottom());
        else
            return false;
    }
    if (part.isNull())
        return false;
    const QTransform world = painter->worldTransform();
    painter->save();
    painter->resetTransform();
    // What is left between the painter and its engine is the widget's offset in its
    // window, in whole pixels; a scale (a high-resolution screen) would round the clip.
    const QTransform offset = painter->deviceTransform();
    if (offset.type() > QTransform::TxTranslate) {
        painter->restore();
        return false;
    }
    painter->translate(-offset.dx(), -offset.dy());
    painter->setClipRect(part);
    painter->setWorldTransform(world);
    ++m_oneRectanglePaints;
    return true;
}

void RadarItem::paintCaptions(QPainter *painter, const QRectF &exposed)
{
    const QTransform toDevice = painter->worldTransform();
    const QTransform scale(toDevice.m11(), toDevice.m12(), toDevice.m21(), toDevice.m22(), 0, 0);
    if (!m_viewScaleKnown) {
        // No view told its scale: cover the captions at this one from the next frame on.
        if (!m_viewScaleQueued) {
            m_viewScaleQueued = true;
            QMetaObject::invokeMethod(
                this,
                [this, scale] {
                    m_viewScaleQueued = false;
                    setViewTransform(scale);
                    update();
                },
                Qt::QueuedConnection);
        }
    }
    const CaptionStyle &style = CaptionStyle::current();
    painter->save();
    // Captions keep their size in pixels.
    const CaptionLayout::Canvas canvas = style.layout->setUp(painter);
    QRectF drawable = canvas.fromFormer.mapRect(exposed);
    if (canvas.fromTable)
        drawable &= canvas.toDevice.inverted().mapRect(canvas.drawable);
    painter->setPen(style.color);
    QString text;
    text.reserve(96);
    const QList<QGraphicsItem *> children = childItems(); // in stacking order
    for (const QGraphicsItem *child : children) {
        // As for the boxes: shown with the sector, placed where setTrack() put them.
        if (child->type() != SmObjectItem::Type)
            continue;
        const auto *marker = static_cast<const SmObjectItem *>(child);
        if (marker->hasCaption())
            marker->drawCaption(
                painter, canvas.fromFormer.map(marker->placement()), style, canvas, drawable, &text);
    }
    painter->restore();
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
        updateBounds();
        return;
    }

    setFiltersChildEvents(false);
    delete m_tipHandle;
    delete m_originHandle;
    m_tipHandle = nullptr;
    m_originHandle = nullptr;
    setZValue(zValue() - 1);
    updateBounds();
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

bool RadarItem::updateObjectMarker(int id, const QPointF &pos, qreal heading, qreal speed, qreal length)
{
    SmObjectItem *marker = m_objects.value(id);
    if (!marker) {
        if (m_markerBudget && !m_markerBudget->take())
            return false;
        marker = new SmObjectItem(id, m_color, this);
        marker->setCaptionVisible(m_captionsVisible);
        m_objects.insert(id, marker);
    }
    // An object where the map has no coordinates has no marker.
    if (!marker->setTrack(m_geometry.markerFrame(), pos, heading, speed, length, markerWidth)) {
        removeObjectMarker(id);
        return true;
    }
    markerChanged(marker);
    return true;
}

void RadarItem::setMarkerBudget(std::shared_ptr<MarkerBudget> budget)
{
    if (m_markerBudget)
        m_markerBudget->release(m_objects.size());
    m_markerBudget = std::move(budget);
    // Markers made before are counted, even beyond the limit: they are shown already.
    if (m_markerBudget)
        m_markerBudget->release(-m_objects.size());
}

void RadarItem::removeObjectMarker(int id)
{
    SmObjectItem *marker = m_objects.take(id);
    if (!marker)
        return;
    if (marker->changeBatch() == m_batch) {
        --m_markersChangedInBatch;
        m_batchExtentValid = false;
    }
    if (m_markerBudget)
        m_markerBudget->release();
    marker->clearPulseColor();
    m_pulses.remove(marker);
    stopPulseTimerIfIdle();
    delete marker;
    markerRemoved();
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
    m_markerBounds = markerExtent();
    updateBounds();
    update();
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

// Repaints. The first change since the event loop last ran shrinks the bounds back to
// the markers as they are now, and the scene then repaints what the item covered when
// last painted and what it covers at the repaint; later changes of the same batch only
// grow the bounds where a marker leaves them.
//
// A change asks for a repaint of the whole item only when none is outstanding: once
// asked, the scene keeps the item marked until it processes its dirty items and has the
// view repaint all the item covers, and that repaint draws every change made before it.
// So a request is outstanding from the ask to the next paint, or to the batch's end
// (when the item was out of view and not painted).

void RadarItem::markerChanged(SmObjectItem *marker)
{
    const bool taken = beginChangeBatch();
    const QRectF area = markerArea(marker);
    if (marker->changeBatch() == m_batch) {
        // The batch's areas then hold one the marker has left.
        m_batchExtentValid = false;
    } else {
        marker->setChangeBatch(m_batch);
        ++m_markersChangedInBatch;
        m_batchExtent.add(area);
    }
    if (!taken && !covers(m_markerBounds, area)) {
        m_markerBounds |= area;
        updateBounds();
    }
    requestRepaint();
}

void RadarItem::markerRemoved()
{
    beginChangeBatch();
    requestRepaint();
}

void RadarItem::requestRepaint()
{
    if (m_repaintRequested)
        return;
    m_repaintRequested = true;
    ++m_repaintRequests;
    update();
}

bool RadarItem::beginChangeBatch()
{
    if (m_changeBatchOpen)
        return false;
    m_changeBatchOpen = true;
    m_repaintRequested = false;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_changeBatchOpen = false;
            m_repaintRequested = false;
        },
        Qt::QueuedConnection);
    // Where every marker changed once in the last batch and none went, the areas they
    // took then are the extent now.
    const bool lastBatchCoversAll = m_batchExtentValid && m_markersChangedInBatch == m_objects.size();
    const QRectF lastExtent = m_batchExtent.rect();
    ++m_batch;
    m_markersChangedInBatch = 0;
    m_batchExtent = Extent();
    m_batchExtentValid = true;
    // Within the shown sector's outline (and without captions, whose reach follows the
    // markers) the marker bounds do not widen the item's: they need not shrink there.
    if (m_sectorVisible && !m_captionsVisible && covers(m_geometry.outlineRect(), m_markerBounds))
        return false;
    if (lastBatchCoversAll) {
        m_markerBounds = lastExtent;
        updateBounds();
        return false;
    }
    m_markerBounds = markerExtent();
    ++m_markerWalks;
    updateBounds();
    return true;
}

QRectF RadarItem::markerArea(const SmObjectItem *marker)
{
    return marker->SmObjectItem::boundingRect().translated(marker->placement());
}

void RadarItem::Extent::add(const QRectF &area)
{
    // A union leaves out rectangles without width and height.
    if (area.isNull())
        return;
    left = std::min(left, area.left());
    top = std::min(top, area.top());
    right = std::max(right, area.right());
    bottom = std::max(bottom, area.bottom());
}

QRectF RadarItem::Extent::rect() const
{
    return left <= right ? QRectF(QPointF(left, top), QPointF(right, bottom)) : QRectF();
}

// As the union of the markers' areas, without a call per marker.
QRectF RadarItem::markerExtent() const
{
    Extent extent;
    for (const SmObjectItem *marker : m_objects)
        extent.add(markerArea(marker));
    return extent.rect();
}
