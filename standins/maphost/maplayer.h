// A map layer: an invisible item that holds the items put on the map through it
// as its children, so that the layer shows, hides and stacks them together.
#pragma once

#include <QGraphicsObject>

class MapLayer : public QGraphicsObject
{
    Q_OBJECT

public:
    explicit MapLayer(const QString &name, QGraphicsItem *parent = nullptr);

    QString name() const { return m_name; }
    // How many items were ever added, including those deleted since.
    int itemsAdded() const { return m_itemsAdded; }

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    Q_INVOKABLE void addItem(QGraphicsItem *item);

signals:
    void visibleChanged(bool visible);
    void itemAdded(QGraphicsItem *item);

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;

private:
    QString m_name;
    int m_itemsAdded = 0;
};
