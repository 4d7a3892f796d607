// A detector of the traffic network: its outline, filled while it flashes.
#pragma once

#include <QColor>
#include <QGraphicsPolygonItem>

class DetectorItem : public QGraphicsPolygonItem
{
public:
    // Smaller than this on screen, the outline is left out.
    static constexpr double minimumPixels = 4.0;

    DetectorItem(const QString &name, const QPolygonF &outline, QGraphicsItem *parent = nullptr);

    QString name() const { return m_name; }
    // Invalid while the detector does not flash.
    QColor flashColor() const { return m_flashColor; }
    void setFlashColor(const QColor &color);
    void clearFlash();

    // The outline's pen is cosmetic: it adds nothing in map coordinates.
    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    QString m_name;
    QColor m_flashColor;
};
