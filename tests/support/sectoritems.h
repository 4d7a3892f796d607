// The sector items of a scene, for the tests and the fuzz targets.
#pragma once

#include "items/radaritem.h"

#include <QGraphicsScene>
#include <QList>

// Every sector item of the scene, wherever it was put, in the scene's ascending order.
inline QList<RadarItem *> sectorItems(const QGraphicsScene *scene)
{
    QList<RadarItem *> found;
    if (!scene)
        return found;
    const QList<QGraphicsItem *> all = scene->items(Qt::AscendingOrder);
    for (QGraphicsItem *item : all) {
        if (auto *sector = qobject_cast<RadarItem *>(item->toGraphicsObject()))
            found.append(sector);
    }
    return found;
}
