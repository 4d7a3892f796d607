// The map item of one radar sensor: a translucent pie sector in the sensor's
// palette colour with a line along its axis, the parent of the markers of the
// objects the sensor tracks and, while the user edits it, of two handles.
#pragma once

#include "geometry/sectorgeometry.h"
#include "items/markerbudget.h"
#include "items/objectpulse.h"

#include <QColor>
#include <QGraphicsObject>
#include <QHash>
#include <QMap>
#include <QPainterPath>
#include <QTransform>
#include <QVariantMap>
#include <QtNumeric>

#include <memory>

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
    // False when the object has no marker and the budget has none left for it.
    bool updateObjectMarker(int id, const QPointF &pos, qreal heading, qreal speed, qreal length);
    void removeObjectMarker(int id);
    void pulseObjectMarker(int id, const QColor &color, int msec);
    void setCaptionsVisible(bool visible);
    // Markers are taken from the budget as they are made and given back as they go.
    void setMarkerBudget(std::shared_ptr<MarkerBudget> budget);
    // The bound view's transform: captions keep their size in pixels, so how far they
    // reach on the map depends on it. Until it is given, the first paint tells it.
    void setViewTransform(const QTransform &viewTransform);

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
    // How often a marker's change asked the scene to repaint the item: once until the
    // item is painted or the event loop runs, however many markers change meanwhile.
    int markerRepaintRequests() const { return m_repaintRequests; }
    // How often a batch of changes took the markers' extent from a walk over them all:
    // not where every marker changed once in the batch before, nor within the shown
    // sector's outline.
    int markerWalks() const { return m_markerWalks; }
    // How often the markers were drawn with the painter clipped to the one rectangle of the
    // paint event's region (or the device) that holds the item.
    int oneRectanglePaints() const { return m_oneRectanglePaints; }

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
    // This item draws its markers and their captions in every state: they stay child
    // items for their geometry and state, but have no contents and no entry in the
    // scene's index. Its bounding rectangle covers them, captions and handles included,
    // and it is repainted once per batch of changes instead of once per marker.
    void paintSector(QPainter *painter);
    void paintMarkers(QPainter *painter, const QRectF &exposed);
    void paintCaptions(QPainter *painter, const QRectF &exposed);
    bool clipToOneRectangle(QPainter *painter);
    // After every change of what a marker draws, also a new marker.
    void markerChanged(SmObjectItem *marker);
    void markerRemoved();
    void requestRepaint();
    // Opens a batch with the first change since the event loop ran. True when the marker
    // bounds were taken anew from every marker then: they cover this one too.
    bool beginChangeBatch();
    void updateBounds();
    static QRectF markerArea(const SmObjectItem *marker);
    QRectF markerExtent() const;
    QRectF captionReach(const QRectF &markers) const;

    // Outline, bound and marker frame, rebuilt with every geometry change.
    SectorGeometry m_geometry;
    QColor m_color;
    QGraphicsRectItem *m_tipHandle = nullptr;
    QGraphicsRectItem *m_originHandle = nullptr;
    QString m_serial;
    // Looked up for every report of an object; the markers are drawn in stacking order.
    QHash<int, SmObjectItem *> m_objects;
    std::shared_ptr<MarkerBudget> m_markerBudget;
    QMap<SmObjectItem *, ObjectPulse> m_pulses;
    int m_pulseTimerId = 0;
    bool m_captionsVisible = false;
    bool m_editable = false;
    bool m_sectorVisible = true;
    // What an edit reports when it ends: the values that differ from these.
    QPointF m_editStartPos;
    int m_editStartAngle = 0;
    int m_editStartRadius = 0;
    // Covers every marker's box; shrinks back to them once per batch of changes where it
    // widens the item's bounds.
    QRectF m_markerBounds;
    bool m_changeBatchOpen = false;
    // The union of marker areas, without the library's call per rectangle.
    struct Extent
    {
        qreal left = qInf();
        qreal top = qInf();
        qreal right = -qInf();
        qreal bottom = -qInf();
        void add(const QRectF &area);
        QRectF rect() const;
    };
    // The latest batch and the areas its changes gave: when every marker changed once in
    // it, they are the markers' extent at the next batch, without a walk over them.
    // Markers count once per batch (their changeBatch()).
    quint32 m_batch = 1;
    int m_markersChangedInBatch = 0;
    Extent m_batchExtent;
    bool m_batchExtentValid = false;
    bool m_repaintRequested = false;
    int m_repaintRequests = 0;
    int m_markerWalks = 0;
    int m_oneRectanglePaints = 0;
    // What boundingRect() returns, changed only through updateBounds().
    QRectF m_bounds;
    // The linear part of the view's transform, and its inverse applied to the caption area.
    QTransform m_viewScale;
    QRectF m_captionSpan;
    bool m_viewScaleKnown = false;
    bool m_viewScaleQueued = false;
};
