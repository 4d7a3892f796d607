// The map item of one radar sensor: a translucent pie sector in the sensor's
// palette colour with a line along its axis, the parent of the markers of the
// objects the sensor tracks and, while the user edits it, of two handles.
#pragma once

#include "geometry/sectorgeometry.h"
#include "items/objectpulse.h"

#include <QColor>
#include <QGraphicsObject>
#include <QMap>
#include <QPainterPath>
#include <QVariantMap>

class QGraphicsRectItem;
class SmObjectItem;

class RadarItem : public QGraphicsObject
{
    Q_OBJECT

public:
    // Side of a handle square, metres.
    static constexpr qreal handleSize = 8;
    // Width of every object marker's box, metres.
    static constexpr qreal markerWidth = 3;

    RadarItem(const QString &serial, const SensorGeometry &sensor, QGraphicsItem *parent = nullptr);
    ~RadarItem() override;

    // Moves the item to the sensor's position and rebuilds the sector; an identical geometry
    // changes nothing, and a NaN position keeps the item where it is.
    void updateSector(const SensorGeometry &sensor);
    void setSectorVisible(bool visible);

    void setEditable(bool editable);
    void setEditing(bool on);

    // pos is the object's position in the sensor frame (metres), heading degrees, speed m/s, length metres.
    void updateObjectMarker(int id, const QPointF &pos, qreal heading, qreal speed, qreal length);
    void removeObjectMarker(int id);
    void pulseObjectMarker(int id, const QColor &color, int msec);
    void setCaptionsVisible(bool visible);

    QString serial() const { return m_serial; }
    int angle() const { return m_geometry.angle(); }
    int radius() const { return m_geometry.radius(); }
    int sweep() const { return m_geometry.sweep(); }
    qreal azimuth() const { return m_geometry.azimuth(); }
    QPointF center() const { return m_geometry.metricCenter(); }
    const SectorGeometry &geometry() const { return m_geometry; }
    QColor color() const { return m_color; }
    bool isSectorVisible() const { return m_sectorVisible; }
    bool isEditable() const { return m_editable; }
    bool isEditing() const { return m_tipHandle != nullptr; }
    bool captionsVisible() const { return m_captionsVisible; }
    const QGraphicsRectItem *tipHandle() const { return m_tipHandle; }
    const QGraphicsRectItem *originHandle() const { return m_originHandle; }
    SmObjectItem *objectMarker(int id) const { return m_objects.value(id); }
    int objectMarkerCount() const { return m_objects.size(); }
    bool isPulsing(int id) const;
    bool isPulseTimerActive() const { return m_pulseTimerId != 0; }

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

signals:
    void sensorEdited(QString sens_serial, QVariantMap props);

protected:
    void timerEvent(QTimerEvent *event) override;
    bool sceneEventFilter(QGraphicsItem *watched, QEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;

private:
    QGraphicsRectItem *createHandle(const QPointF &metricCenter);
    void stopPulseTimerIfIdle();
    // While the sector is not edited and no marker has a caption, the markers are part
    // of this item for the scene: they stay child items for their geometry, but this item
    // draws them, is repainted once per batch of moves instead of once per marker, and
    // they have no entry in the scene's index.
    bool holdsMarkers() const { return !m_captionsVisible && !isEditing(); }
    void updateMarkerHolding();
    void paintSector(QPainter *painter);
    void paintMarkers(QPainter *painter, const QRectF &exposed);
    void markerMoved(const SmObjectItem *marker);
    static QRectF markerArea(const SmObjectItem *marker);
    QRectF markerExtent() const;

    // Outline, bound and marker frame, rebuilt with every geometry change.
    SectorGeometry m_geometry;
    QColor m_color;
    QGraphicsRectItem *m_tipHandle = nullptr;
    QGraphicsRectItem *m_originHandle = nullptr;
    QString m_serial;
    QMap<int, SmObjectItem *> m_objects;
    QMap<SmObjectItem *, ObjectPulse> m_pulses;
    int m_pulseTimerId = 0;
    bool m_captionsVisible = false;
    bool m_editable = false;
    bool m_sectorVisible = true;
    // What an edit reports when it ends: the values that differ from these.
    QPointF m_editStartPos;
    int m_editStartAngle = 0;
    int m_editStartRadius = 0;
    // Covers every marker while the item holds them.
    QRectF m_markerBounds;
    bool m_moveBatchOpen = false;
};
