/*
 * Joins two sources into one row per sensor: the registry's list, copied when it reports a change,
 * and the sector items on the map, polled by a timer. reloadSensors() writes the sensor part of
 * the rows and ends in refresh(), which finds each row's sector by serial and fills in colour and
 * object count. data() answers from these rows and the filter alone, so a repaint does not look at
 * the map's items.
 */
#include "sensortablemodel.h"

#include "maplayer.h"
#include "sectorprobe.h"

#include <QGraphicsObject>
#include <QPalette>

SensorTableModel::SensorTableModel(SensorRegistry *registry, QObject *parent)
    : QAbstractTableModel(parent), m_registry(registry)
{
    connect(registry, &SensorRegistry::sensorsChanged, this, &SensorTableModel::reloadSensors);
    m_refreshTimer.setInterval(refreshMs);
    connect(&m_refreshTimer, &QTimer::timeout, this, &SensorTableModel::refresh);
    m_refreshTimer.start();
    // The registry may hold sensors already, and its signal tells only of later changes.
    reloadSensors();
}

void SensorTableModel::setLayer(MapLayer *layer)
{
    m_layer = layer;
    // The cached colours belong to the items of the previous layer.
    m_colors.clear();
    refresh();
}

void SensorTableModel::setFilter(const QString &serial)
{
    if (serial == m_filter)
        return;
    m_filter = serial;
    // The filter affects nothing but the text colour, so only that role is announced; an empty
    // table has no first and last cell to name.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, 0), index(m_rows.size() - 1, ColumnCount - 1), {Qt::ForegroundRole});
}

int SensorTableModel::rowCount(const QModelIndex &parent) const
{
    // A row has no children. Without this check a tree view would find the whole table again
    // beneath each row.
    return parent.isValid() ? 0 : m_rows.size();
}

int SensorTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString SensorTableModel::stateText(SensorRegistry::State state) const
{
    switch (state) {
    case SensorRegistry::Connected:
        return tr("connected");
    case SensorRegistry::Disconnected:
        return tr("disconnected");
    case SensorRegistry::ServiceLost:
        return tr("service lost");
    }
    return QString();
}

QVariant SensorTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return QVariant();
    const Row &row = m_rows.at(index.row());
    const SensorRegistry::Sensor &sensor = row.sensor;
    // Either reason is enough: with the filter "A7", a connected "B2" is greyed, and so is "A7"
    // itself once it is disconnected.
    const bool dimmed =
        sensor.state != SensorRegistry::Connected || (!m_filter.isEmpty() && m_filter != sensor.serial);
    // Answered ahead of the columns, as a row is greyed as a whole; an invalid value leaves the
    // view its normal text colour.
    if (role == Qt::ForegroundRole)
        return dimmed ? QVariant(QPalette().brush(QPalette::Disabled, QPalette::Text)) : QVariant();

    switch (index.column()) {
    case SensorColumn:
        if (role == Qt::DisplayRole)
            return sensor.serial;
        // A transparent swatch keeps the serials aligned.
        if (role == Qt::DecorationRole)
            return row.color.isValid() ? row.color : QColor(Qt::transparent);
        // The whole serial too, since the panel may elide it.
        if (role == Qt::ToolTipRole) {
            if (!sensor.hasPosition())
                return sensor.serial + QLatin1Char('\n') + tr("Position not reported yet");
            // The serial stays outside the arg() chain, so that a "%1" within it is not taken for
            // a placeholder.
            return sensor.serial + QLatin1Char('\n') +
                tr("%1, %2, radius %3 m")
                    .arg(sensor.position.x(), 0, 'f', 6)
                    .arg(sensor.position.y(), 0, 'f', 6)
                    .arg(sensor.radius);
        }
        break;
    case ServiceColumn:
        if (role == Qt::DisplayRole)
            return sensor.service.authority();
        if (role == Qt::ToolTipRole)
            return sensor.service.toString();
        break;
    case StateColumn:
        if (role == Qt::DisplayRole)
            return stateText(sensor.state);
        break;
    case ObjectsColumn:
        // A sector without objects shows 0, whereas -1, no sector, leaves the cell blank and lets
        // the tooltip say why.
        if (role == Qt::DisplayRole)
            return row.objects >= 0 ? QVariant(row.objects) : QVariant();
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        if (role == Qt::ToolTipRole && row.objects < 0)
            return tr("Not on the map");
        break;
    default:
        break;
    }
    return QVariant();
}

QVariant SensorTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case SensorColumn:
        return tr("Sensor");
    case ServiceColumn:
        return tr("Service");
    case StateColumn:
        return tr("State");
    case ObjectsColumn:
        return tr("Objects");
    default:
        return QVariant();
    }
}

void SensorTableModel::reloadSensors()
{
    const QVector<SensorRegistry::Sensor> sensors = m_registry->sensors();
    // Rows are compared by place, which works because the registry returns its sensors in a fixed
    // order. A sensor added or removed changes the size or shifts a serial or service.
    bool sameRows = sensors.size() == m_rows.size();
    for (int i = 0; sameRows && i < sensors.size(); ++i)
        sameRows = sensors.at(i).serial == m_rows.at(i).sensor.serial &&
            sensors.at(i).service == m_rows.at(i).sensor.service;
    if (sameRows) {
        // Updating in place keeps the view's selection and scroll position as well as the colours
        // and counts, which a reset would drop.
        for (int i = 0; i < sensors.size(); ++i)
            m_rows[i].sensor = sensors.at(i);
        if (!m_rows.isEmpty())
            emit dataChanged(index(0, 0), index(m_rows.size() - 1, ColumnCount - 1));
    } else {
        beginResetModel();
        m_rows.clear();
        // New rows start out as sensors without a sector until refresh() below looks for one.
        for (const SensorRegistry::Sensor &sensor : sensors)
            m_rows.append({sensor, QColor(), -1});
        endResetModel();
    }
    refresh();
}

QColor SensorTableModel::sectorColor(QGraphicsItem *sector)
{
    QGraphicsObject *object = sector->toGraphicsObject();
    // The key is a bare address, which a new item may receive after the old one is deleted. The
    // guarded pointer is null by then, so the stale entry does not match and the colour is read
    // afresh.
    const auto cached = m_colors.constFind(sector);
    if (cached != m_colors.constEnd() && object && cached->item == object)
        return cached->color;
    const QColor color = SectorProbe::colorOf(sector);
    // An item that is no QGraphicsObject cannot be guarded, and an invalid colour may still become
    // valid, so both are asked again at the next refresh.
    if (object && color.isValid())
        m_colors.insert(sector, {object, color});
    return color;
}

void SensorTableModel::refresh()
{
    // Collecting the sectors once spares a search through the layer for every row. Of two items
    // with the same serial, the later one in childItems() is used.
    QHash<QString, QGraphicsItem *> sectors;
    if (m_layer) {
        const auto items = m_layer->childItems();
        for (QGraphicsItem *item : items)
            sectors.insert(SectorProbe::serialOf(item), item);
    }
    // Drops the entries of deleted items, so the cache does not grow as sectors come and go.
    // erase() already returns the next entry, hence no increment in that case.
    for (auto it = m_colors.begin(); it != m_colors.end();) {
        if (it->item)
            ++it;
        else
            it = m_colors.erase(it);
    }
    for (int i = 0; i < m_rows.size(); ++i) {
        Row &row = m_rows[i];
        QGraphicsItem *sector = sectors.value(row.sensor.serial);
        const QColor color = sector ? sectorColor(sector) : QColor();
        const int objects = sector ? SectorProbe::markerCountOf(sector) : -1;
        // Unchanged rows stay silent; otherwise the view would repaint the whole table at every
        // timer tick.
        if (color == row.color && objects == row.objects)
            continue;
        row.color = color;
        row.objects = objects;
        emit dataChanged(index(i, SensorColumn), index(i, ObjectsColumn));
    }
}
