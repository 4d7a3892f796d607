/*
 * Draws a polygon outline with a tooltip and fills it while a flash is on. The validity of
 * m_flashColor is the flash state: setFlashColor and clearFlash change it together with the brush,
 * and paint reads it to decide whether a tiny outline is drawn at all.
 */
#include "detectoritem.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QStyleOptionGraphicsItem>

namespace {

QPen outlinePen()
{
    QPen pen(QColor(0x2b, 0x4a, 0x8a), 1.0);
    pen.setCosmetic(true);
    return pen;
}

} // namespace

DetectorItem::DetectorItem(const QString &name, const QPolygonF &outline, QGraphicsItem *parent)
    : QGraphicsPolygonItem(outline, parent), m_name(name)
{
    setPen(outlinePen());
    setBrush(Qt::NoBrush);
    setToolTip(name);
}

QRectF DetectorItem::boundingRect() const
{
    return polygon().boundingRect();
}

QPainterPath DetectorItem::shape() const
{
    QPainterPath path;
    path.addPolygon(polygon());
    path.closeSubpath();
    return path;
}

void DetectorItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget)
{
    // A detector a few pixels across is only worth drawing while it flashes.
    const QRectF bounds = boundingRect();
    // An outline 20 units across at a scale of 0.1 covers 2 pixels, below the 4 required, so it is
    // skipped unless it flashes.
    const double pixels = qMax(bounds.width(), bounds.height()) *
        QStyleOptionGraphicsItem::levelOfDetailFromTransform(painter->worldTransform());
    if (pixels < minimumPixels && !m_flashColor.isValid())
        return;
    QGraphicsPolygonItem::paint(painter, option, widget);
}

void DetectorItem::setFlashColor(const QColor &color)
{
    // setBrush schedules a repaint, which an unchanged colour does not need.
    if (color == m_flashColor)
        return;
    m_flashColor = color;
    setBrush(QBrush(color));
}

void DetectorItem::clearFlash()
{
    if (!m_flashColor.isValid())
        return;
    m_flashColor = QColor();
    setBrush(Qt::NoBrush);
}
