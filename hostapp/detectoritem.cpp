/*
 * Draws a detector as an unfilled outline with its name as tool tip, and fills it with a colour
 * while it flashes. An invalid m_flashColor stands for no flash, which lets repeated calls return
 * without touching the brush.
 */
#include "detectoritem.h"

#include <QPainterPath>
#include <QPen>

namespace {

QPen outlinePen()
{
    QPen pen(QColor(0x2b, 0x4a, 0x8a), 1.5);
    // A cosmetic pen keeps its width in pixels at every zoom level.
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

void DetectorItem::setFlashColor(const QColor &color)
{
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
