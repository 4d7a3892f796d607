/*
 * Reads a sector's serial, colour, markers and edit state from outside, through the generic
 * graphics item interface. The colour comes from painting the item into a small image and counting
 * pixels; the two child tests split the children by type, so a child counts either as a marker or
 * as an edit handle.
 */
#include "sectorprobe.h"

#include <QGraphicsRectItem>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include <algorithm>

namespace SectorProbe {

QString serialOf(const QGraphicsItem *sector)
{
    return sector->toolTip().section(QLatin1Char('\n'), 0, 0);
}

QColor colorOf(QGraphicsItem *sector)
{
    constexpr int side = 16;
    const QRectF rect = sector->boundingRect();
    // An empty rectangle would also make the scale factors below divide by zero.
    if (rect.isEmpty() || sector->flags().testFlag(QGraphicsItem::ItemHasNoContents))
        return QColor();
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.scale(side / rect.width(), side / rect.height());
        // Points are translated first and then scaled: with a 200 by 100 rectangle at (-100, -50),
        // the corner (100, 50) lands on (16, 16).
        painter.translate(-rect.topLeft());
        QStyleOptionGraphicsItem option;
        option.exposedRect = rect;
        sector->paint(&painter, &option, nullptr);
    }
    // Without antialiasing the fill is one colour; outlines and axis lines take fewer pixels.
    QHash<QRgb, int> counts;
    for (int y = 0; y < side; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < side; ++x) {
            // Untouched and translucent pixels are left out, so a sector painted without opaque
            // pixels gives an invalid colour.
            if (qAlpha(line[x]) == 255)
                ++counts[line[x]];
        }
    }
    QRgb best = 0;
    int bestCount = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > bestCount) {
            best = it.key();
            bestCount = it.value();
        }
    }
    return bestCount > 0 ? QColor::fromRgb(best) : QColor();
}

int markerCountOf(const QGraphicsItem *sector)
{
    int count = 0;
    const auto children = sector->childItems();
    // Five children of which four are plain rectangles give a count of 1.
    for (const QGraphicsItem *child : children)
        count += child->type() != QGraphicsRectItem::Type;
    return count;
}

bool isEdited(const QGraphicsItem *sector)
{
    const auto children = sector->childItems();
    return std::any_of(children.cbegin(), children.cend(),
        [](const QGraphicsItem *child) { return child->type() == QGraphicsRectItem::Type; });
}

} // namespace SectorProbe
