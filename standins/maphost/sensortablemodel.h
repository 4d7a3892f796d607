// The sensors as a table for the sensors panel: serial with the colour of its
// sector, service, state and the number of objects its sector shows. Serials,
// services and states come from the sensor registry; colours and object counts
// from the sector items in the plug-in's layer, looked at again twice a second.
#pragma once

#include "sensorregistry.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QVector>

class MapLayer;
class QGraphicsItem;
class QGraphicsObject;

class SensorTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { SensorColumn, ServiceColumn, StateColumn, ObjectsColumn, ColumnCount };
    static constexpr int refreshMs = 500;

    explicit SensorTableModel(SensorRegistry *registry, QObject *parent = nullptr);

    // The layer whose items are the sectors; may be null.
    void setLayer(MapLayer *layer);
    // Rows of sensors other than the filter's serial are drawn greyed; empty: none.
    void setFilter(const QString &serial);
    QString filter() const { return m_filter; }

    SensorRegistry::Sensor sensorAt(int row) const { return m_rows.value(row).sensor; }
    // Invalid while the sensor has no sector on the map.
    QColor colorAt(int row) const { return m_rows.value(row).color; }
    // -1 while the sensor has no sector on the map.
    int objectCountAt(int row) const { return m_rows.value(row, Row()).objects; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

public slots:
    // Reads colours and object counts from the layer's sectors again.
    void refresh();

private:
    struct Row
    {
        SensorRegistry::Sensor sensor;
        QColor color;
        int objects = -1;
    };
    struct CachedColor
    {
        QPointer<QGraphicsObject> item;
        QColor color;
    };

    void reloadSensors();
    QColor sectorColor(QGraphicsItem *sector);
    QString stateText(SensorRegistry::State state) const;

    SensorRegistry *m_registry;
    QPointer<MapLayer> m_layer;
    QVector<Row> m_rows;
    QString m_filter;
    QTimer m_refreshTimer;
    // A sector's colour never changes; painting it once per item is enough.
    QHash<const QGraphicsItem *, CachedColor> m_colors;
};
