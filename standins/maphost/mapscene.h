// The map scene, in map coordinates: x = latitude, y = longitude (degrees).
#pragma once

#include <QGraphicsObject>
#include <QGraphicsScene>
#include <QList>

class MapLayer;

class MapScene : public QGraphicsScene
{
    Q_OBJECT

public:
    explicit MapScene(QObject *parent = nullptr);
    ~MapScene() override;

    // The layer of that name, made on the first request; layers made later stack above.
    Q_INVOKABLE QGraphicsObject *addLayer(QString name);

    QList<MapLayer *> layers() const;
    MapLayer *layer(const QString &name) const;

signals:
    void layerAdded(MapLayer *layer);

private:
    QList<MapLayer *> m_layers;
};
