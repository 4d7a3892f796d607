#include "mapscene.h"

#include "maplayer.h"

MapScene::MapScene(QObject *parent) : QGraphicsScene(parent)
{
    // Markers move every cycle: an index would be rebuilt all the time.
    setItemIndexMethod(NoIndex);
    // The whole world, so that scroll bars reach any place.
    setSceneRect(QRectF(-85.0, -180.0, 170.0, 360.0));
}

MapScene::~MapScene()
{
    // Items go while the layer list that their destruction updates still exists.
    clear();
}

QGraphicsObject *MapScene::addLayer(QString name)
{
    if (MapLayer *existing = layer(name))
        return existing;
    auto *created = new MapLayer(name);
    created->setZValue(m_layers.size() + 1);
    addItem(created);
    m_layers.append(created);
    connect(created, &QObject::destroyed, this, [this, created] { m_layers.removeOne(created); });
    emit layerAdded(created);
    return created;
}

QList<MapLayer *> MapScene::layers() const
{
    return m_layers;
}

MapLayer *MapScene::layer(const QString &name) const
{
    for (MapLayer *layer : m_layers) {
        if (layer->name() == name)
            return layer;
    }
    return nullptr;
}
