// Test double of a host map layer: an item without contents that holds the
// items added to it as children and reports its visibility with its state.
#pragma once

#include <QGraphicsObject>

class HostLayer : public QGraphicsObject
{
    Q_OBJECT

public:
    explicit HostLayer(const QString &name, QGraphicsItem *parent = nullptr);

    QString name() const { return m_name; }
    int addItemCalls() const { return m_addItemCalls; }

    QRectF boundingRect() const override { return QRectF(); }
    void paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *) override { }

    Q_INVOKABLE void addItem(QGraphicsItem *item);

signals:
    void visibleChanged(bool visible);

private:
    QString m_name;
    int m_addItemCalls = 0;
};
