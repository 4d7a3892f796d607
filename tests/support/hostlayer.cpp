/*
 * Makes a layer that adopts added items as children and counts the calls.
 */
#include "hostlayer.h"

HostLayer::HostLayer(const QString &name, QGraphicsItem *parent) : QGraphicsObject(parent), m_name(name)
{
    setFlag(QGraphicsItem::ItemHasNoContents);
    // The inherited signal carries no argument, so the state is added here.
    connect(this, &QGraphicsObject::visibleChanged, this, [this] { emit visibleChanged(isVisible()); });
}

void HostLayer::addItem(QGraphicsItem *item)
{
    ++m_addItemCalls;
    item->setParentItem(this);
}
