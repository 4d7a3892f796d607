#include "radarplugin.h"

#include "base/log.h"
#include "sensortsloader.h"

#include "adapter/smadapter.h"
#include "host/hostapi.h"
#include "items/radaritem.h"
#include "ui/settingsdialog.h"

#include "radarversion.h"

#include <QScrollBar>

#include <utility>

RadarPlugin::RadarPlugin(QObject *parent) : QObject(parent)
{
    readSettings();
}

RadarPlugin::~RadarPlugin()
{
    unbindView();
    // The sector items are painted by this library's code, which the host may unload next.
    const auto items = std::exchange(m_sensorItems, {});
    for (const QPointer<RadarItem> &item : items)
        delete item.data();
}

void RadarPlugin::readSettings()
{
    PluginSettings settings;
    settings.logLevel = RadarLog::level();
    settings.read();
    RadarLog::setLevel(settings.logLevel);
    m_activation.setMinVisibleZoom(settings.minZoom);
    m_sectorsVisible = settings.showSectors;
    m_showCaptions = settings.showObjectsCaption;
}

int RadarPlugin::loggingLevel() const
{
    return RadarLog::level();
}

void RadarPlugin::setLoggingLevel(int level)
{
    RadarLog::setLevel(level);
}

QString RadarPlugin::moduleVersion() const
{
    return QStringLiteral(RADAR_VERSION);
}

void RadarPlugin::setSectorsVisible(bool visible)
{
    if (visible == m_sectorsVisible)
        return;
    m_sectorsVisible = visible;
    setOnEverySector(&RadarItem::setSectorVisible, visible);
}

void RadarPlugin::setShowCaptions(bool show)
{
    if (show == m_showCaptions)
        return;
    m_showCaptions = show;
    setOnEverySector(&RadarItem::setCaptionsVisible, show);
}

// In ascending serial order, on every sector item that still exists.
void RadarPlugin::setOnEverySector(void (RadarItem::*set)(bool), bool value)
{
    for (RadarItem *item : qAsConst(m_sensorItems)) {
        if (item)
            (item->*set)(value);
    }
}

void RadarPlugin::setMinVisibleZoom(int zoom)
{
    m_activation.setMinVisibleZoom(zoom);
}

void RadarPlugin::setIntervalsForTesting(const Intervals &intervals)
{
    m_intervals = intervals;
    ViewportActivation::Delays delays = m_activation.delays();
    delays.pollMsec = intervals.pollMsec;
    delays.quietMsec = intervals.evaluationDelayMsec;
    delays.longestWaitMsec = intervals.longestWaitMsec;
    m_activation.setDelays(delays);
    m_pulser.setPulseMsec(intervals.pulseMsec);
}

void RadarPlugin::setView(QGraphicsView *view)
{
    if (view == m_view)
        return;
    if (!view) {
        RADAR_LOG_ERROR(pluginCategory(), tr("null 'view' object"));
        return;
    }
    unbindView();
    m_view = view;
    m_scene = view->scene();

    const QString layerName = tr("Radars");
    QGraphicsObject *layer = m_layer;
    const bool added = Host::Scene::addLayer(m_scene, layerName, &layer);
    m_layer = layer;
    if (!added || !m_layer)
        RADAR_LOG_WARNING(pluginCategory(), tr("Adding layer '%1' failed").arg(layerName));
    if (m_layer)
        connect(m_layer, Host::Layer::visibleChangedSignal(), this, SLOT(on_layerVisibleChanged(bool)));

    connect(view, Host::View::zoomChangedSignal(), this, SLOT(on_viewZoomChanged(int)));
    connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, &RadarPlugin::on_viewMoved);
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, &RadarPlugin::on_viewMoved);
    m_activation.bind(m_view, m_scene, m_layer);
    applyViewScale();
}

// Captions keep their size in pixels: how far they reach on the map follows the view's scale.
void RadarPlugin::applyViewScale()
{
    if (!m_view)
        return;
    const QTransform transform = m_view->transform();
    for (RadarItem *item : qAsConst(m_sensorItems)) {
        if (item)
            item->setViewTransform(transform);
    }
}

void RadarPlugin::addSensorsObject(QObject *radar_rpc)
{
    if (m_adapters.contains(radar_rpc))
        return;
    RADAR_LOG_INFO(pluginCategory(), tr("Add new sensors object"));
    if (!radar_rpc) {
        RADAR_LOG_ERROR(pluginCategory(), tr("null object for rpc"));
        return;
    }
    if (!radar_rpc->inherits(Host::Rpc::className)) {
        RADAR_LOG_ERROR(pluginCategory(),
            tr("Invalid RPC object type %1. Must be %2")
                .arg(QLatin1String(radar_rpc->metaObject()->className()),
                    QLatin1String(Host::Rpc::className)));
        return;
    }

    auto *adapter = new SmAdapter(radar_rpc, this);
    connect(radar_rpc, &QObject::destroyed, this, &RadarPlugin::on_rpcObjectDestroyed);
    connect(adapter, &SmAdapter::boundChanged, this, &RadarPlugin::on_sensorBoundChanged);
    connect(adapter, &SmAdapter::sensorChanged, this, &RadarPlugin::on_sensorChanged);
    connect(adapter, &SmAdapter::sensorDisconnected, this, &RadarPlugin::on_sensorDisconnected);
    connect(adapter, &SmAdapter::objectChanged, this, &RadarPlugin::on_objectChanged);
    connect(adapter, &SmAdapter::objectDestroyed, this, &RadarPlugin::on_objectDestroyed);
    connect(adapter, &SmAdapter::pvr, this, &RadarPlugin::on_pvr);
    m_adapters.insert(radar_rpc, adapter);
    if (adapter->isConnected())
        m_activation.requestEvaluation();
}

void RadarPlugin::setKolvarPlugin(QObject *kolvar_plugin)
{
    QObject *previous = m_pulser.network();
    if (kolvar_plugin == previous)
        return;
    if (previous)
        disconnect(previous, Host::Network::networksUnloadedSignal(), this, SLOT(on_networksUnloaded()));
    m_pulser.setNetwork(kolvar_plugin);
    if (kolvar_plugin)
        connect(kolvar_plugin, Host::Network::networksUnloadedSignal(), this, SLOT(on_networksUnloaded()));
}

void RadarPlugin::showSettingsDialog(QWidget *parent)
{
    // The parent may delete the dialog during its modal loop.
    QPointer<SettingsDialog> dialog = new SettingsDialog(this, parent);
    dialog->exec();
    delete dialog.data();
}

void RadarPlugin::setSensorsFilter(QString filter)
{
    if (filter == m_sensorsFilter)
        return;
    m_sensorsFilter = filter;
    // With the sectors hidden, the filter applies only to items made from now on.
    if (!m_sectorsVisible)
        return;
    for (auto it = m_sensorItems.cbegin(); it != m_sensorItems.cend(); ++it) {
        if (it.value())
            it.value()->setVisible(filter.isEmpty() || it.key() == filter);
    }
}

bool RadarPlugin::loadSensorTsData(QString ts_file_name)
{
    return SensorTsLoader(m_sensorItems, m_sensorTsItems, m_scene).load(ts_file_name);
}

void RadarPlugin::clearSensorTsData(QString sensor_id)
{
    SensorTsLoader(m_sensorItems, m_sensorTsItems, m_scene).clear(sensor_id);
}

void RadarPlugin::pause()
{
    m_paused = true;
    m_activation.setPaused(true);
}

void RadarPlugin::resume()
{
    m_paused = false;
    m_activation.setPaused(false);
}

void RadarPlugin::allowEditSensors(bool allow)
{
    if (allow == m_editAllowed)
        return;
    m_editAllowed = allow;
    setOnEverySector(&RadarItem::setEditable, allow);
}

void RadarPlugin::on_layerVisibleChanged(bool)
{
    m_activation.requestEvaluation();
}

void RadarPlugin::on_viewZoomChanged(int zoom)
{
    applyViewScale();
    m_activation.setZoom(zoom);
}

void RadarPlugin::on_viewMoved(int)
{
    m_activation.requestEvaluation();
}

void RadarPlugin::on_rpcObjectDestroyed(QObject *object)
{
    // The adapter's destructor reports its sensors as disconnected, which removes their items.
    delete m_adapters.take(object);
}

void RadarPlugin::on_sensorBoundChanged()
{
    m_activation.requestEvaluation();
}

// A report asks for no evaluation: one that moves the adapter's bound asks through
// boundChanged, and the announcements of a start change nothing an evaluation reads.
void RadarPlugin::on_sensorChanged(
    QString serial, QPointF pos, int angle, qreal radius, qreal sweep, qreal azimuth)
{
    if (m_paused)
        return;
    SensorGeometry sensor;
    sensor.pos = pos;
    sensor.angle = angle;
    sensor.azimuth = azimuth;
    sensor.radius = radius;
    sensor.sweep = sweep;
    if (RadarItem *item = m_sensorItems.value(serial)) {
        item->updateSector(sensor);
        return;
    }
    // Said for every such report, so only at the information level.
    if (!sensor.hasPosition()) {
        RADAR_LOG_INFO(pluginCategory(), QStringLiteral("No sensor position"));
        return;
    }

    auto *item = new RadarItem(serial, sensor);
    item->setEditable(m_editAllowed);
    item->setCaptionsVisible(m_showCaptions);
    item->setMarkerBudget(m_markerBudget);
    if (m_view)
        item->setViewTransform(m_view->transform());
    // An item is tied to the adapter that first reported its sensor: the edit goes
    // back to the service the sensor came from, even if another one reports it later.
    if (auto *adapter = qobject_cast<SmAdapter *>(sender()))
        connect(item, &RadarItem::sensorEdited, adapter, &SmAdapter::on_sensorEdited);
    m_sensorItems.insert(serial, item);
    if (!m_sensorsFilter.isEmpty() && m_sensorsFilter != serial)
        item->setVisible(false);
    if (m_layer && !Host::Layer::addItem(m_layer, item)) {
        RADAR_LOG_WARNING(pluginCategory(), QStringLiteral("Error add sensor item to layer"));
        if (m_scene)
            m_scene->addItem(item);
    }
    item->setSectorVisible(m_sectorsVisible);
}

void RadarPlugin::on_sensorDisconnected(QString serial)
{
    delete m_sensorItems.take(serial).data();

    m_pulser.forgetSensor(serial);
}

// The signal's angle is the object's heading.
void RadarPlugin::on_objectChanged(
    const QString &sensor, int id, const QPointF &pos, qreal heading, qreal speed, qreal length)
{
    if (m_paused)
        return;
    RadarItem *item = sensorItem(sensor);
    if (item && !item->updateObjectMarker(id, pos, heading, speed, length))
        refuseObject();
}

// A batch reports the objects of one sensor: the item found last is tried first. An
// item that lives is the one registered under its serial, which gets another item
// only once the first is gone.
RadarItem *RadarPlugin::sensorItem(const QString &serial)
{
    // The adapter hands every object of a batch the same string: its data is compared first.
    if (m_lastSensorItem &&
        (serial.constData() == m_lastSensorSerial.constData() || serial == m_lastSensorSerial))
        return m_lastSensorItem;
    RadarItem *item = m_sensorItems.value(serial);
    m_lastSensorSerial = serial;
    m_lastSensorItem = item;
    return item;
}

void RadarPlugin::refuseObject()
{
    if (m_refusedObjects++ > 0)
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            RADAR_LOG_LIMITED(m_refusalLog, QtWarningMsg, pluginCategory(),
                tr("%1 new objects refused: the map shows at most %2 object markers")
                    .arg(m_refusedObjects)
                    .arg(m_markerBudget->limit()));
            m_refusedObjects = 0;
        },
        Qt::QueuedConnection);
}

void RadarPlugin::on_objectDestroyed(QString sensor, int id)
{
    if (m_paused)
        return;
    if (RadarItem *item = sensorItem(sensor))
        item->removeObjectMarker(id);
}

void RadarPlugin::on_pvr(QString sens_id, int obj_id, int zone, int lane, int line)
{
    if (m_paused)
        return;
    if (!m_pulser.pulse(sens_id, obj_id, zone, lane, line))
        return;
    if (RadarItem *item = m_sensorItems.value(sens_id))
        item->pulseObjectMarker(obj_id, DetectorPulser::color, m_pulser.pulseMsec());
}

void RadarPlugin::on_networksUnloaded()
{
    m_pulser.forgetItems();
}

// The previous layer and scroll bars stay connected; harmless, since a signal from
// a previous view only asks for an evaluation, which looks at the bound view.
void RadarPlugin::unbindView()
{
    if (m_view) {
        QObject::disconnect(m_view, nullptr, this, nullptr);
        m_view = nullptr;
    }
    m_scene = nullptr;
    m_activation.unbind();
    m_pulser.clear();
}
