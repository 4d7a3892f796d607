/*
 * Hands out named layers on request, recording each name before it refuses or creates one.
 */
#include "hostscene.h"

#include "hostlayer.h"

HostScene::HostScene(QObject *parent) : QGraphicsScene(QRectF(-90, -180, 180, 360), parent) { }

QGraphicsObject *HostScene::addLayer(QString name)
{
    m_requestedLayers.append(name);
    if (m_refusesLayers)
        return nullptr;
    auto *layer = new HostLayer(name);
    addItem(layer);
    return layer;
}

HostLayer *HostScene::layer(const QString &name) const
{
    // Among equally named sibling layers, ascending stacking order yields the one added first.
    const QList<QGraphicsItem *> all = items(Qt::AscendingOrder);
    for (QGraphicsItem *item : all) {
        auto *layer = qobject_cast<HostLayer *>(item->toGraphicsObject());
        if (layer && layer->name() == name)
            return layer;
    }
    return nullptr;
}
