// What must hold of the plug-in's items in a host's scene whatever a service
// sends or the user switches: markers only under the sector item that holds
// them, drawn by it alone (no contents of their own, out of the scene's index,
// inside its bounding rectangle), no NaN or infinity in any item's position or
// geometry, and sector items only of sensors that an adapter has announced and
// not withdrawn since, one per serial.
#pragma once

#include "adapter/smadapter.h"
#include "items/radaritem.h"
#include "items/smobjectitem.h"

#include <QGraphicsScene>
#include <QHash>
#include <QPainterPath>
#include <QSet>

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

// Whether to check the scene after line number line (from 1) of count: after every
// line, but while the scene holds many items (each check looks at all of them)
// after every 64th and the last.
inline bool isDue(const QGraphicsScene *scene, int line, int count)
{
    constexpr int manyItems = 1000;
    constexpr int linesApart = 64;
    return line == count || line % linesApart == 0 || scene->items().size() <= manyItems;
}

// The serials that each adapter has announced with sensorChanged and not yet
// withdrawn with sensorDisconnected.
class AnnouncedSensors
{
public:
    // Watches an adapter, after the root object's own connections, so that these
    // slots run after its slots; an adapter already watched is left as it is.
    void watch(SmAdapter *adapter)
    {
        if (m_announced.contains(adapter))
            return;
        m_announced.insert(adapter, {});
        QObject::connect(adapter, &SmAdapter::sensorChanged, &m_context,
            [this, adapter](const QString &serial) { m_announced[adapter].insert(serial); });
        QObject::connect(adapter, &SmAdapter::sensorDisconnected, &m_context,
            [this, adapter](const QString &serial) { m_announced[adapter].remove(serial); });
        QObject::connect(
            adapter, &QObject::destroyed, &m_context, [this, adapter] { m_announced.remove(adapter); });
    }

    // Every direct child adapter of the root object.
    void watchAll(const QObject *root)
    {
        const QList<SmAdapter *> adapters =
            root->findChildren<SmAdapter *>(QString(), Qt::FindDirectChildrenOnly);
        for (SmAdapter *adapter : adapters)
            watch(adapter);
    }

    // What is wrong with a sector item against what was announced, or null.
    // serials collects the serials seen so far in one pass over the scene.
    const char *sectorFault(const RadarItem *sector, QSet<QString> *serials) const
    {
        bool live = false;
        for (const QSet<QString> &announced : m_announced)
            live = live || announced.contains(sector->serial());
        if (!live)
            return "a sector item of a sensor that is gone";
        if (serials->contains(sector->serial()))
            return "two sector items for one sensor";
        serials->insert(sector->serial());
        return nullptr;
    }

    // The first fault of the scene's items, the sector items against what was announced included.
    const char *sceneFault(const QGraphicsScene *scene) const
    {
        QSet<QString> serials;
        const QList<QGraphicsItem *> items = scene->items();
        for (const QGraphicsItem *item : items) {
            if (const char *fault = itemFault(item))
                return fault;
            if (auto *sector = qobject_cast<const RadarItem *>(item->toGraphicsObject())) {
                if (const char *fault = sectorFault(sector, &serials))
                    return fault;
            }
        }
        return nullptr;
    }

private:
    QHash<const SmAdapter *, QSet<QString>> m_announced;
    // Ends the connections with this object's life.
    QObject m_context;
};

} // namespace SceneCheck
