#include "radarplugin.h"

#include "base/log.h"
#include "sensortsloader.h"

#include "adapter/smadapter.h"
#include "host/hostapi.h"
#include "items/radaritem.h"
#include "ui/settingsdialog.h"

#include "radarversion.h"

#include <QScrollBar>
#include <QStringBuilder>
#include <QTimerEvent>
#include <QtNumeric>

#include <utility>

namespace {

constexpr Qt::GlobalColor pulseColor = Qt::green;

const QString &category()
{
    return logCategory(QStringLiteral("RadarPlugin"));
}

const QLatin1String detectorNamePrefix("smsens");

QString detectorPrefix(const QString &serial)
{
    return detectorNamePrefix + serial;
}

// Formed for each per-vehicle record, so built in one allocation.
QString detectorName(const QString &serial, int zone, int lane, int line)
{
    if (zone != -1)
        return detectorNamePrefix % serial % QLatin1Char('z') % QString::number(zone, 10);
    return detectorNamePrefix % serial % QLatin1Char('l') % QString::number(lane, 10) % QLatin1Char('l') %
        QString::number(line, 10);
}

} // namespace

RadarPlugin::RadarPlugin(QObject *parent) : QObject(parent)
{
    m_debounce.invalidate();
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
    m_minVisibleZoom = settings.minZoom;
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
    for (RadarItem *item : qAsConst(m_sensorItems)) {
        if (item)
            item->setSectorVisible(visible);
    }
}

void RadarPlugin::setShowCaptions(bool show)
{
    if (show == m_showCaptions)
        return;
    m_showCaptions = show;
    for (RadarItem *item : qAsConst(m_sensorItems)) {
        if (item)
            item->setCaptionsVisible(show);
    }
}

void RadarPlugin::setMinVisibleZoom(int zoom)
{
    if (zoom == m_minVisibleZoom)
        return;
    m_minVisibleZoom = zoom;
    applyZoom();
}

void RadarPlugin::setView(QGraphicsView *view)
{
    if (view == m_view)
        return;
    if (!view) {
        RADAR_LOG_ERROR(category(), tr("null 'view' object"));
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
        RADAR_LOG_WARNING(category(), tr("Adding layer '%1' failed").arg(layerName));
    if (m_layer)
        connect(m_layer, Host::Layer::visibleChangedSignal(), this, SLOT(on_layerVisibleChanged(bool)));

    connect(view, Host::View::zoomChangedSignal(), this, SLOT(on_viewZoomChanged(int)));
    connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, &RadarPlugin::on_viewMoved);
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, &RadarPlugin::on_viewMoved);
    m_pollTimerId = startTimer(m_intervals.pollMsec, Qt::CoarseTimer);
}

void RadarPlugin::addSensorsObject(QObject *radar_rpc)
{
    if (m_adapters.contains(radar_rpc))
        return;
    RADAR_LOG_INFO(category(), tr("Add new sensors object"));
    if (!radar_rpc) {
        RADAR_LOG_ERROR(category(), tr("null object for rpc"));
        return;
    }
    if (!radar_rpc->inherits(Host::Rpc::className)) {
        RADAR_LOG_ERROR(category(),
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
        requestEvaluation();
}

void RadarPlugin::setKolvarPlugin(QObject *kolvar_plugin)
{
    if (kolvar_plugin == m_kolvarPlugin)
        return;
    if (m_kolvarPlugin) {
        disconnect(
            m_kolvarPlugin, Host::Network::networksUnloadedSignal(), this, SLOT(on_networksUnloaded()));
    }
    m_kolvarPlugin = kolvar_plugin;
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
}

void RadarPlugin::resume()
{
    m_paused = false;
}

void RadarPlugin::allowEditSensors(bool allow)
{
    if (allow == m_editAllowed)
        return;
    m_editAllowed = allow;
    for (RadarItem *item : qAsConst(m_sensorItems)) {
        if (item)
            item->setEditable(allow);
    }
}

void RadarPlugin::timerEvent(QTimerEvent *event)
{
    if (m_paused || event->timerId() != m_pollTimerId)
        return;
    if (m_debounce.isValid() && m_debounce.elapsed() >= m_intervals.evaluationDelayMsec) {
        evaluateViewport();
        // Sensors announced by the adapters just started must not arm another evaluation.
        m_debounce.invalidate();
    }
}

void RadarPlugin::on_layerVisibleChanged(bool)
{
    requestEvaluation();
}

void RadarPlugin::on_viewZoomChanged(int zoom)
{
    if (zoom == m_zoom)
        return;
    m_zoom = zoom;
    applyZoom();
}

void RadarPlugin::on_viewMoved(int)
{
    requestEvaluation();
}

void RadarPlugin::on_rpcObjectDestroyed(QObject *object)
{
    // The adapter's destructor reports its sensors as disconnected, which removes their items.
    delete m_adapters.take(object);
}

void RadarPlugin::on_sensorBoundChanged()
{
    requestEvaluation();
}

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
        requestEvaluation();
        return;
    }
    if (!sensor.hasPosition()) {
        qDebug("No sensor position");
        return;
    }

    auto *item = new RadarItem(serial, sensor);
    item->setEditable(m_editAllowed);
    item->setCaptionsVisible(m_showCaptions);
    // An item is tied to the adapter that first reported its sensor: the edit goes
    // back to the service the sensor came from, even if another one reports it later.
    if (auto *adapter = qobject_cast<SmAdapter *>(sender()))
        connect(item, &RadarItem::sensorEdited, adapter, &SmAdapter::on_sensorEdited);
    m_sensorItems.insert(serial, item);
    if (!m_sensorsFilter.isEmpty() && m_sensorsFilter != serial)
        item->setVisible(false);
    if (m_layer && !Host::Layer::addItem(m_layer, item)) {
        RADAR_LOG_WARNING(category(), QStringLiteral("Error add sensor item to layer"));
        if (m_scene)
            m_scene->addItem(item);
    }
    item->setSectorVisible(m_sectorsVisible);
    requestEvaluation();
}

void RadarPlugin::on_sensorDisconnected(QString serial)
{
    delete m_sensorItems.take(serial).data();

    m_unknownDetectors.removeStartingWith(detectorPrefix(serial));
}

// The signal's angle is the object's heading.
void RadarPlugin::on_objectChanged(
    QString sensor, int id, QPointF pos, qreal heading, qreal speed, qreal length)
{
    if (m_paused)
        return;
    if (RadarItem *item = m_sensorItems.value(sensor))
        item->updateObjectMarker(id, pos, heading, speed, length);
}

void RadarPlugin::on_objectDestroyed(QString sensor, int id)
{
    if (m_paused)
        return;
    if (RadarItem *item = m_sensorItems.value(sensor))
        item->removeObjectMarker(id);
}

void RadarPlugin::on_pvr(QString sens_id, int obj_id, int zone, int lane, int line)
{
    if (m_paused)
        return;
    const QString name = detectorName(sens_id, zone, lane, line);
    if (!m_kolvarPlugin || m_unknownDetectors.contains(name))
        return;

    QGraphicsItem *detector = m_detectorItems.value(name);
    if (!detector) {
        if (!Host::Network::findItemByName(m_kolvarPlugin, name, &detector)) {
            RADAR_LOG_ERROR(category(), tr("Error 'findItemByName' metacall"));
            rememberUnknownDetector(name, sens_id);
            return;
        }
        if (!detector) {
            rememberUnknownDetector(name, sens_id);
            RADAR_LOG_INFO(category(), tr("Unknown detector %1").arg(name));
            return;
        }
        m_detectorItems.insert(name, detector);
    }

    RADAR_LOG_INFO(category(), tr("Pulse detector %1 from object %2").arg(name).arg(obj_id));
    if (!Host::Network::pulseItem(m_kolvarPlugin, detector, pulseColor, m_intervals.pulseMsec)) {
        RADAR_LOG_ERROR(category(), tr("Error 'pulseItem' metacall"));
        return;
    }
    if (RadarItem *item = m_sensorItems.value(sens_id))
        item->pulseObjectMarker(obj_id, pulseColor, m_intervals.pulseMsec);
}

// Only names of sensors that the reporting adapter holds are kept: a sensor's
// names are forgotten when it goes, which a never-listed sensor never does.
void RadarPlugin::rememberUnknownDetector(const QString &name, const QString &serial)
{
    const auto *adapter = qobject_cast<const SmAdapter *>(sender());
    if (adapter && adapter->hasSensor(serial))
        m_unknownDetectors.insert(name);
}

void RadarPlugin::on_networksUnloaded()
{
    m_detectorItems.clear();
}

void RadarPlugin::requestEvaluation()
{
    if (m_zoom >= m_minVisibleZoom)
        m_debounce.restart();
}

void RadarPlugin::applyZoom()
{
    if (m_zoom >= m_minVisibleZoom) {
        m_debounce.restart();
        return;
    }
    for (const QPointer<SmAdapter> &adapter : adapterList()) {
        if (adapter)
            adapter->stop();
    }
    m_debounce.invalidate();
}

// A snapshot in ascending client address order: start() and stop() report
// synchronously into this object, which may change the register meanwhile.
QList<QPointer<SmAdapter>> RadarPlugin::adapterList() const
{
    QList<QPointer<SmAdapter>> list;
    list.reserve(m_adapters.size());
    for (SmAdapter *adapter : m_adapters)
        list.append(adapter);
    return list;
}

void RadarPlugin::evaluateViewport()
{
    if (!m_view || !m_scene || m_adapters.isEmpty())
        return;
    const QRectF visible = m_view->mapToScene(m_view->rect()).boundingRect();
    const bool layerShown = !m_layer || m_layer->isVisible();
    for (const QPointer<SmAdapter> &adapter : adapterList()) {
        if (!adapter)
            continue;
        const QRectF bound = adapter->bound();
        if (layerShown && !bound.isNull() && visible.contains(bound.center()))
            adapter->start();
        else
            adapter->stop();
    }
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
    if (m_pollTimerId != 0) {
        killTimer(m_pollTimerId);
        m_pollTimerId = 0;
    }
    m_detectorItems.clear();
    m_unknownDetectors.clear();
    m_debounce.invalidate();
}
