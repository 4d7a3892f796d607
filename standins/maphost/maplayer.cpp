/*
 * Keeps items on the map as children of one non-painting parent, counting each addition and
 * signalling additions and visibility changes.
 */
#include "maplayer.h"

MapLayer::MapLayer(const QString &name, QGraphicsItem *parent) : QGraphicsObject(parent), m_name(name)
{
    setFlag(ItemHasNoContents);
    setObjectName(name);
}

QRectF MapLayer::boundingRect() const
{
    return QRectF();
}

void MapLayer::paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *) { }

void MapLayer::addItem(QGraphicsItem *item)
{
    // Refuses null and the layer itself, which cannot be its own parent; neither is counted or
    // announced.
    if (!item || item == this)
        return;
    item->setParentItem(this);
    ++m_itemsAdded;
    emit itemAdded(item);
}

QVariant MapLayer::itemChange(GraphicsItemChange change, const QVariant &value)
{
    if (change == ItemVisibleHasChanged)
        emit visibleChanged(value.toBool());
    return QGraphicsObject::itemChange(change, value);
}
