/*
 * Builds the host's scene, view, network and plug-in host and binds them together. Loading the
 * plug-in hands it the edit permission, the view, the network and the clients that exist by then;
 * later clients reach it through the connection made in addService(). The layer that the scene
 * adds while the view is being bound is taken for the plug-in's, and sectors and markers are
 * counted from its child items.
 */
#include "maphost.h"

#include "jsonrpcobject.h"
#include "maplayer.h"
#include "mapscene.h"
#include "mapview.h"
#include "networkfile.h"
#include "networkplugin.h"
#include "pluginhost.h"
#include "rpcconnector.h"
#include "tsdataloader.h"

#include <QSettings>

// Members are built in the order the header declares them, and later ones take earlier ones as
// arguments, so m_scene and m_plugin must stay declared before their users.
MapHost::MapHost(QObject *parent)
    : QObject(parent)
    , m_scene(new MapScene(this))
    , m_view(new MapView(m_scene))
    , m_network(new NetworkPlugin(m_scene, this))
    , m_plugin(new PluginHost(this))
    , m_tsData(new TsDataLoader(m_plugin, this))
{
    connect(m_scene, &MapScene::layerAdded, this, &MapHost::onLayerAdded);
}

MapHost::~MapHost()
{
    shutdown();
    // A view with a parent is deleted by that parent; if that has already happened, the QPointer
    // is null.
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

void MapHost::shutdown()
{
    m_plugin->release();
    qDeleteAll(m_connectors);
    // The destructor runs this again after an explicit shutdown; the emptied list keeps the
    // connectors from being deleted twice.
    m_connectors.clear();
}

void MapHost::showNetwork(const NetworkData &data)
{
    m_network->load(data);
    setHome(data.center);
    goHome();
}

void MapHost::setHome(const QPointF &latLon)
{
    m_home = latLon;
}

void MapHost::goHome()
{
    m_view->setMapCenter(m_home);
}

bool MapHost::loadPlugin(const QStringList &candidateFiles)
{
    if (!m_plugin->load(candidateFiles))
        return false;
    // Sectors are shown unless the user's stored settings say otherwise.
    if (!QSettings().contains(QStringLiteral("RadarPlugin/showSectors")))
        m_plugin->setPluginProperty("sectorsVisible", true);
    m_plugin->allowEditSensors(m_editAllowed);
    // onLayerAdded() takes a layer for the plug-in's only while this flag is set.
    m_bindingView = true;
    m_plugin->setView(m_view);
    m_bindingView = false;
    // The plug-in learns the zoom level only from zoomChanged().
    m_view->announceZoom();
    m_plugin->setKolvarPlugin(m_network);
    for (RpcConnector *connector : qAsConst(m_connectors)) {
        if (JsonRpcObject *client = connector->client())
            m_plugin->addSensorsObject(client);
    }
    return true;
}

void MapHost::addService(const QUrl &url)
{
    auto *connector = new RpcConnector(url, this);
    m_connectors.append(connector);
    connect(connector, &RpcConnector::clientConnected, this,
        [this](JsonRpcObject *client) { m_plugin->addSensorsObject(client); });
    connect(connector, &RpcConnector::connectionChanged, this, &MapHost::connectionsChanged);
    // Started only after both connections are made, so that neither signal can be missed.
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
        count += sector->childItems().size();
    return count;
}

void MapHost::onLayerAdded(MapLayer *layer)
{
    // Only the first layer added during the binding is taken; further ones are ignored while it
    // exists.
    if (m_bindingView && !m_pluginLayer) {
        m_pluginLayer = layer;
        m_tsData->watch(layer);
        emit pluginLayerAdded(layer);
    }
}
