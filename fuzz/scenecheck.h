// What must hold of the plug-in's items in a host's scene whatever a service
// sends: markers only under the sector item that holds them, and no NaN or
// infinity in any item's position or geometry.
#pragma once

#include "items/radaritem.h"
#include "items/smobjectitem.h"

#include <QGraphicsScene>
#include <QPainterPath>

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
