/*
 * Joins the scene, view, plug-in and service connections into one map. The client of each new
 * connection is watched by the sensor registry and edit tracker and then given to the plug-in,
 * unless the meridian object holds it back; in that case it follows on release. Changes of the
 * sensors drive a pending fit of the view, done once per request. Messages, layers and plug-in
 * changes ask the view for a frame. The plug-in has to be released while the view still exists.
 */
#include "maphost.h"

#include "edittracker.h"
#include "jsonrpcobject.h"
#include "maplayer.h"
#include "mapscene.h"
#include "mapview.h"
#include "networkfile.h"
#include "networkplugin.h"
#include "pluginhost.h"
#include "rpcconnector.h"
#include "sectorprobe.h"
#include "sensormeridian.h"
#include "sensorregistry.h"
#include "tsdataloader.h"
#include "viewfit.h"

#include "geo/geoconfig.h"

#include <QSettings>

// C++ initialises members in the order the class declares them, whatever this list says. The
// declarations must therefore keep m_scene before m_view and m_network, m_view before m_edits and
// m_homeZoom, m_plugin before m_tsData, and m_sensors before m_meridian. The view is made without
// a parent, so that a window can take it.
MapHost::MapHost(QObject *parent)
    : QObject(parent)
    , m_scene(new MapScene(this))
    , m_view(new MapView(m_scene))
    , m_network(new NetworkPlugin(m_scene, this))
    , m_plugin(new PluginHost(this))
    , m_tsData(new TsDataLoader(m_plugin, this))
    , m_sensors(new SensorRegistry(this))
    , m_meridian(new SensorMeridian(m_sensors, this))
    , m_edits(new EditTracker(m_view, this))
    , m_homeZoom(m_view->zoom())
{
    connect(m_scene, &MapScene::layerAdded, this, &MapHost::onLayerAdded);
    connect(m_meridian, &SensorMeridian::decided, this, [this](const HostNotice &description) {
        m_meridianOrigin = description.text;
        emit notice(description);
    });
    connect(m_meridian, &SensorMeridian::released, this,
        [this](JsonRpcObject *client) { m_plugin->addSensorsObject(client); });
    connect(m_sensors, &SensorRegistry::sensorsChanged, this, &MapHost::fitIfPending);
    // What changes the map without a change of the view or user input asks for a frame.
    connect(m_plugin, &PluginHost::propertiesChanged, m_view, &MapView::requestFrame);
    connect(m_tsData, &TsDataLoader::fileLoaded, m_view, &MapView::requestFrame);
}

// A view placed in a window has a parent that deletes it; one never placed, or taken out again, is
// deleted here.
MapHost::~MapHost()
{
    shutdown();
    if (m_view && !m_view->parent())
        delete m_view.data();
}

MapView *MapHost::view() const
{
    return m_view;
}

MapLayer *MapHost::pluginLayer() const
{
    return m_pluginLayer;
}

// The plug-in was given clients of these connections, so it is released before the connectors go.
// The emptied list lets the destructor call this again after the window has.
void MapHost::shutdown()
{
    m_plugin->release();
    qDeleteAll(m_connectors);
    m_connectors.clear();
}

void MapHost::fixCentralMeridian(double longitude, const QString &origin)
{
    setGeoCentralMeridian(longitude);
    const HostNotice said =
        HostNotice::make("MapHost", QT_TRANSLATE_NOOP("MapHost", "Central meridian %1° from %2"),
            {QString::number(longitude, 'f', 3), origin});
    m_meridianOrigin = said.text;
    emit notice(said);
}

void MapHost::takeCentralMeridianFromFirstList()
{
    m_meridian->start();
}

void MapHost::showNetwork(const NetworkData &data)
{
    m_network->load(data);
    setHome(data.center, m_view->zoom());
    goHome();
}

void MapHost::setHome(const QPointF &latLon, int zoom)
{
    m_home = latLon;
    m_homeZoom = zoom;
}

void MapHost::goHome()
{
    m_view->setZoom(m_homeZoom);
    m_view->setMapCenter(m_home);
}

// Uses the default when the plug-in's property is missing or is not a number.
int MapHost::visibilityZoom() const
{
    bool ok = false;
    const int zoom = m_plugin->pluginProperty("minVisibleZoom").toInt(&ok);
    return ok ? zoom : defaultVisibilityZoom;
}

// Fits at once if sensors are located already; otherwise the request waits for sensorsChanged.
void MapHost::fitViewOnFirstList(bool keepZoom)
{
    m_fitPending = true;
    m_fitKeepsZoom = keepZoom;
    fitIfPending();
}

// The request stays pending while no sensor has a position. Once met it is cleared, so later
// sensor lists do not move a view the user has since changed.
void MapHost::fitIfPending()
{
    if (!m_fitPending)
        return;
    const QRectF bounds = m_sensors->locatedBounds();
    if (bounds.isNull())
        return;
    m_fitPending = false;
    if (!m_fitKeepsZoom) {
        const int fitting = ViewFit::zoomToFit(bounds, m_view->viewport()->size());
        // Seeing sectors goes before seeing every sensor: if zoom 9 would fit them all but sectors
        // show from 12, the view takes 12.
        m_view->setZoom(qMax(fitting, visibilityZoom()));
    }
    setHome(bounds.center(), m_view->zoom());
    goHome();
    emit viewFitted(m_sensors->locatedSensors().size());
}

// Zooms in when sectors would not show, but never out, so a closer zoom chosen by the user is
// kept.
void MapHost::showPlace(const QPointF &latLon)
{
    if (m_view->zoom() < visibilityZoom())
        m_view->setZoom(visibilityZoom());
    m_view->setMapCenter(latLon);
}

bool MapHost::loadPlugin(const QStringList &candidateFiles)
{
    if (!m_plugin->load(candidateFiles))
        return false;
    // Sectors are shown unless the user's stored settings say otherwise.
    if (!QSettings().contains(QStringLiteral("RadarPlugin/showSectors")))
        m_plugin->setPluginProperty("sectorsVisible", true);
    m_plugin->allowEditSensors(m_editAllowed);
    // The flag lets onLayerAdded() recognise the layer that the plug-in adds during setView();
    // layers added at other times are not taken for it.
    m_bindingView = true;
    m_plugin->setView(m_view);
    m_bindingView = false;
    // The plug-in learns the zoom level only from zoomChanged().
    m_view->announceZoom();
    m_plugin->setKolvarPlugin(m_network);
    // Services may have been added before the plug-in was loaded. Clients still held for the
    // meridian are skipped here, as they arrive through released.
    for (RpcConnector *connector : qAsConst(m_connectors)) {
        JsonRpcObject *client = connector->client();
        if (client && !m_meridian->holds(client))
            m_plugin->addSensorsObject(client);
    }
    return true;
}

// The connector is started only after its signals are connected, so that no early result is
// missed. The URL's text is captured by value, as the notices come long after this call returns.
void MapHost::addService(const QUrl &url)
{
    auto *connector = new RpcConnector(url, this);
    m_connectors.append(connector);
    const QString name = url.toString();
    connect(connector, &RpcConnector::clientConnected, this, &MapHost::onClientConnected);
    connect(connector, &RpcConnector::connectionChanged, this, &MapHost::connectionsChanged);
    connect(connector, &RpcConnector::failed, this, &MapHost::connectionsChanged);
    connect(connector, &RpcConnector::failed, this, [this, name](const QString &reason) {
        emit notice(HostNotice::make(
            "MapHost", QT_TRANSLATE_NOOP("MapHost", "Cannot connect to %1: %2"), {name, reason}));
    });
    connect(connector, &RpcConnector::lost, this, [this, name](const QString &reason) {
        emit notice(HostNotice::make("MapHost",
            QT_TRANSLATE_NOOP("MapHost", "Connection to %1 lost: %2; connecting again"), {name, reason}));
    });
    connect(connector, &RpcConnector::restored, this, [this, name] {
        emit notice(
            HostNotice::make("MapHost", QT_TRANSLATE_NOOP("MapHost", "Connected to %1 again"), {name}));
    });
    connector->start();
    emit connectionsChanged();
}

void MapHost::setEditAllowed(bool allow)
{
    m_editAllowed = allow;
    m_plugin->allowEditSensors(allow);
}

int MapHost::sectorCount() const
{
    return m_pluginLayer ? m_pluginLayer->childItems().size() : 0;
}

bool MapHost::anySectorShown() const
{
    return m_pluginLayer && m_pluginLayer->itemsAdded() > 0;
}

int MapHost::markerCount() const
{
    if (!m_pluginLayer)
        return 0;
    int count = 0;
    const auto sectors = m_pluginLayer->childItems();
    for (const QGraphicsItem *sector : sectors)
        count += SectorProbe::markerCountOf(sector);
    return count;
}

// Paints are offered between slices of messages too, so that the map keeps moving while a backlog
// is handed on. The registry and tracker get the client before the plug-in does.
void MapHost::onClientConnected(JsonRpcObject *client)
{
    connect(client, &JsonRpcObject::messageHandled, m_view, &MapView::requestFrame);
    connect(client, &JsonRpcObject::sliceHandedOn, m_view, &MapView::paintIfDue);
    connect(client, &JsonRpcObject::messageHandled, this, &MapHost::messageHandled);
    connect(client, &JsonRpcObject::shed, this, &MapHost::messagesShed);
    m_sensors->watch(client);
    m_edits->watch(client);
    if (!m_meridian->hold(client))
        m_plugin->addSensorsObject(client);
}

void MapHost::onLayerAdded(MapLayer *layer)
{
    connect(layer, &MapLayer::visibleChanged, m_view, &MapView::requestFrame);
    // Only the first layer added while the view is being bound counts as the plug-in's; the sector
    // and marker counts rest on it.
    if (m_bindingView && !m_pluginLayer) {
        m_pluginLayer = layer;
        m_tsData->watch(layer);
        emit pluginLayerAdded(layer);
    }
}
