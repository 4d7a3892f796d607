// Test double of the host's map scene: the whole globe in map coordinates
// (x = latitude, y = longitude), with named layers.
#pragma once

#include <QGraphicsObject>
#include <QGraphicsScene>
#include <QStringList>

class HostLayer;

class HostScene : public QGraphicsScene
{
    Q_OBJECT

public:
    explicit HostScene(QObject *parent = nullptr);

    // Every name asked for, in call order; refused requests included.
    QStringList requestedLayers() const { return m_requestedLayers; }
    // The first layer made under the name, or null.
    HostLayer *layer(const QString &name) const;
    // While set, addLayer() answers null.
    void setRefusesLayers(bool refuse) { m_refusesLayers = refuse; }

    Q_INVOKABLE QGraphicsObject *addLayer(QString name);

private:
    QStringList m_requestedLayers;
    bool m_refusesLayers = false;
};
