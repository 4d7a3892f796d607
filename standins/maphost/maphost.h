// The host's objects and how they are wired to the plug-in: map scene and
// view, the traffic network, the service connections, and the plug-in itself.
#pragma once

#include "hostnotice.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QUrl>

class MapLayer;
class MapScene;
class MapView;
class NetworkPlugin;
class EditTracker;
class JsonRpcObject;
class PluginHost;
class RpcConnector;
class SensorMeridian;
class SensorRegistry;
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
    SensorRegistry *sensors() const { return m_sensors; }
    EditTracker *edits() const { return m_edits; }
    QList<RpcConnector *> connectors() const { return m_connectors; }

    // Used while the plug-in's minimum zoom cannot be read.
    static constexpr int defaultVisibilityZoom = 16;

    // Sets the geo library's central meridian before anything is converted, and says where it came from.
    void fixCentralMeridian(double longitude, const QString &origin);
    // Takes the central meridian from the first sensor list a service answers: until then newly
    // connected clients go to the registry only, and to the plug-in once it is set.
    void takeCentralMeridianFromFirstList();
    SensorMeridian *sensorMeridian() const { return m_meridian; }
    // The notice that said where the central meridian came from; empty before.
    QString centralMeridianOrigin() const { return m_meridianOrigin; }

    // Draws the network and centres the map on it at the current zoom, which
    // becomes home. The geo library's central meridian must have been set
    // already (before the plug-in was loaded).
    void showNetwork(const NetworkData &data);
    // Where "home" puts the map: the network, a given place or the sensors, each
    // at the zoom it was shown at.
    QPointF home() const { return m_home; }
    int homeZoom() const { return m_homeZoom; }
    void setHome(const QPointF &latLon, int zoom);
    void goHome();
    // The zoom from which the plug-in shows sensors (its minVisibleZoom).
    int visibilityZoom() const;
    // Once the first sensor list with located sensors arrives, fits the view to
    // their sectors at the visibility zoom or closer (keepZoom: only centres).
    void fitViewOnFirstList(bool keepZoom = false);
    bool isFitPending() const { return m_fitPending; }
    // Centres the map on a place, zooming in to the visibility zoom when below it.
    void showPlace(const QPointF &latLon);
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
    // Something the operator should know, for the status bar and the log: the central meridian
    // and where it came from, a service that cannot be reached or was lost, or is back.
    void notice(const HostNotice &notice);
    void pluginLayerAdded(MapLayer *layer);
    void connectionsChanged();
    void viewFitted(int sensorCount);
    // A message from a service has been handed on (arrival in steady-clock nanoseconds), or some were shed.
    void messageHandled(qint64 arrivalNs);
    void messagesShed(int count);

private:
    void onLayerAdded(MapLayer *layer);
    void onClientConnected(JsonRpcObject *client);
    void fitIfPending();

    MapScene *m_scene;
    QPointer<MapView> m_view;
    NetworkPlugin *m_network;
    PluginHost *m_plugin;
    TsDataLoader *m_tsData;
    SensorRegistry *m_sensors;
    SensorMeridian *m_meridian;
    EditTracker *m_edits;
    QList<RpcConnector *> m_connectors;
    QPointer<MapLayer> m_pluginLayer;
    bool m_bindingView = false;
    bool m_editAllowed = true;
    bool m_fitPending = false;
    bool m_fitKeepsZoom = false;
    QString m_meridianOrigin;
    QPointF m_home;
    int m_homeZoom;
};
