// What must hold of the plug-in's items in a host's scene whatever a service
// sends or the user switches: markers only under the sector item that holds
// them, drawn by it alone (no contents of their own, out of the scene's index,
// inside its bounding rectangle), and no NaN or infinity in any item's position
// or geometry.
#pragma once

#include "items/radaritem.h"
#include "items/smobjectitem.h"

#include <QGraphicsScene>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace SceneCheck {

inline bool isFinite(const QPointF &p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

inline bool isFinite(const QRectF &r)
{
    return isFinite(r.topLeft()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

inline bool isFinite(const QPainterPath &path)
{
    for (int i = 0; i < path.elementCount(); ++i) {
        if (!isFinite(QPointF(path.elementAt(i))))
            return false;
    }
    return true;
}

// What is wrong with one item, or null.
inline const char *itemFault(const QGraphicsItem *item)
{
    if (!isFinite(item->pos()) || !isFinite(item->boundingRect()) || !isFinite(item->sceneBoundingRect()))
        return "an item with a NaN or infinite position or bounding rectangle";
    if (auto *sector = qobject_cast<const RadarItem *>(item->toGraphicsObject())) {
        if (!isFinite(sector->shape()))
            return "a sector item with a NaN or infinite outline";
    } else if (auto *marker = dynamic_cast<const SmObjectItem *>(item)) {
        const QGraphicsItem *parent = item->parentItem();
        auto *sector = parent ? qobject_cast<const RadarItem *>(parent->toGraphicsObject()) : nullptr;
        if (!sector || sector->objectMarker(marker->id()) != marker)
            return "an object marker outside its sector item";
        if (!(marker->flags() & QGraphicsItem::ItemHasNoContents))
            return "an object marker with contents of its own, drawn besides its sector item";
        // The scene indexes no descendant of an item that contains its children.
        if (!(sector->flags() & QGraphicsItem::ItemContainsChildrenInShape))
            return "an object marker in the scene's index";
        // Within rounding: rectangles united keep their corners to a few units in the last place.
        const QRectF bound = sector->boundingRect();
        const qreal slack = 1e-9 * std::max(bound.width(), bound.height());
        const QRectF area = marker->mapRectToParent(marker->boundingRect());
        if (!area.isNull() &&
            (area.left() + slack < bound.left() || area.right() - slack > bound.right() ||
                area.top() + slack < bound.top() || area.bottom() - slack > bound.bottom()))
            return "an object marker outside its sector item's bounding rectangle";
        const QPolygonF box = marker->box();
        for (const QPointF &p : box) {
            if (!isFinite(p))
                return "an object marker with a NaN or infinite box";
        }
        const QLineF speed = marker->speedLine();
        if (!isFinite(speed.p1()) || !isFinite(speed.p2()))
            return "an object marker with a NaN or infinite speed line";
    }
    return nullptr;
}

// The first fault among the scene's items, or null.
inline const char *sceneFault(const QGraphicsScene *scene)
{
    const QList<QGraphicsItem *> items = scene->items();
    for (const QGraphicsItem *item : items) {
        if (const char *fault = itemFault(item))
            return fault;
    }
    return nullptr;
}

} // namespace SceneCheck
