// The host's objects and how they are wired to the plug-in: map scene and
// view, the traffic network, the service connections, and the plug-in itself.
#pragma once

#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QUrl>

class MapLayer;
class MapScene;
class MapView;
class NetworkPlugin;
class PluginHost;
class RpcConnector;
class TsDataLoader;
struct NetworkData;

class MapHost : public QObject
{
    Q_OBJECT

public:
    explicit MapHost(QObject *parent = nullptr);
    ~MapHost() override;

    MapScene *scene() const { return m_scene; }
    // Unparented until a window takes it.
    MapView *view() const;
    NetworkPlugin *network() const { return m_network; }
    PluginHost *plugin() const { return m_plugin; }
    TsDataLoader *tsDataLoader() const { return m_tsData; }
    QList<RpcConnector *> connectors() const { return m_connectors; }

    // Draws the network and centres the map on it. The geo library's central
    // meridian must have been set already (before the plug-in was loaded).
    void showNetwork(const NetworkData &data);
    // Where "home" centres the map: the network's centre, or a given place.
    QPointF home() const { return m_home; }
    void setHome(const QPointF &latLon);
    void goHome();
    // Loads the plug-in, applies the host's defaults and binds it to the view,
    // the network and the connected clients.
    bool loadPlugin(const QStringList &candidateFiles);
    void addService(const QUrl &url);

    // The layer that the plug-in asked for; null before.
    MapLayer *pluginLayer() const;
    // Sector items on the map now, and whether any was ever added.
    int sectorCount() const;
    bool anySectorShown() const;
    // Object markers on the map now: the children of the sector items.
    int markerCount() const;
    bool editAllowed() const { return m_editAllowed; }
    void setEditAllowed(bool allow);

    // Deletes the plug-in's root object and the clients before the view goes.
    void shutdown();

signals:
    void pluginLayerAdded(MapLayer *layer);
    void connectionsChanged();

private:
    void onLayerAdded(MapLayer *layer);

    MapScene *m_scene;
    QPointer<MapView> m_view;
    NetworkPlugin *m_network;
    PluginHost *m_plugin;
    TsDataLoader *m_tsData;
    QList<RpcConnector *> m_connectors;
    QPointer<MapLayer> m_pluginLayer;
    bool m_bindingView = false;
    bool m_editAllowed = true;
    QPointF m_home;
};
