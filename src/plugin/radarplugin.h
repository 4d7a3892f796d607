// The plug-in's root object: the one object the host obtains from the library.
// The host reaches it only through its meta-object, by name.
#pragma once

#include "base/log.h"
#include "base/pluginsettings.h"
#include "items/markerbudget.h"
#include "plugin/detectorpulser.h"
#include "plugin/viewportactivation.h"

#include <QGraphicsObject>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMap>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include <memory>

class QGraphicsItem;
class QWidget;
class RadarItem;
class SmAdapter;
class TsOutlineItem;

class RadarPlugin : public QObject
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID RADAR_PLUGIN_IID)
    Q_PROPERTY(int loggingLevel READ loggingLevel WRITE setLoggingLevel)
    Q_PROPERTY(bool sectorsVisible READ sectorsVisible WRITE setSectorsVisible)
    Q_PROPERTY(bool showCaptions READ showCaptions WRITE setShowCaptions)
    Q_PROPERTY(int minVisibleZoom READ minVisibleZoom WRITE setMinVisibleZoom)
    Q_PROPERTY(QString moduleVersion READ moduleVersion)

public:
    explicit RadarPlugin(QObject *parent = nullptr);
    ~RadarPlugin() override;

    int loggingLevel() const;
    void setLoggingLevel(int level);
    bool sectorsVisible() const { return m_sectorsVisible; }
    void setSectorsVisible(bool visible);
    bool showCaptions() const { return m_showCaptions; }
    void setShowCaptions(bool show);
    int minVisibleZoom() const { return m_activation.minVisibleZoom(); }
    void setMinVisibleZoom(int zoom);
    QString moduleVersion() const;

    Q_INVOKABLE void setView(QGraphicsView *);
    Q_INVOKABLE void addSensorsObject(QObject *radar_rpc);
    Q_INVOKABLE void setKolvarPlugin(QObject *kolvar_plugin);
    Q_INVOKABLE void showSettingsDialog(QWidget *parent);
    Q_INVOKABLE void setSensorsFilter(QString filter);
    Q_INVOKABLE bool loadSensorTsData(QString ts_file_name);
    Q_INVOKABLE void clearSensorTsData(QString sensor_id = QString());
    Q_INVOKABLE void pause();
    Q_INVOKABLE void resume();
    Q_INVOKABLE void allowEditSensors(bool allow);

    // The viewport debounce and the detector flash. A host always runs with the
    // defaults; tests and fuzzers shorten them instead of waiting them out.
    struct Intervals
    {
        int pollMsec = 500; // tick of the timer that evaluates the viewport
        int evaluationDelayMsec = 500; // quiet time after a request before an evaluation
        int longestWaitMsec = 2000; // longest time a request waits while requests keep coming
        int pulseMsec = 1000; // flash of a detector and of its object's marker
    };
    const Intervals &intervals() const { return m_intervals; }
    // The poll interval applies from the next setView().
    void setIntervalsForTesting(const Intervals &intervals);
    // True from a request until the evaluation that answers it, or until it is cancelled.
    bool isEvaluationPending() const { return m_activation.isEvaluationPending(); }

    // Object markers on the map at most, across all sensors: a dense city centre in view
    // at the lowest zoom that shows objects, with a margin; beyond it new objects are
    // refused and the markers shown keep moving.
    static constexpr int maxLiveMarkers = 65536;
    int liveMarkerCount() const { return m_markerBudget->live(); }

private slots:
    void on_layerVisibleChanged(bool);
    void on_viewZoomChanged(int);
    void on_viewMoved(int);
    void on_rpcObjectDestroyed(QObject *);
    void on_sensorBoundChanged();
    void on_sensorChanged(QString serial, QPointF pos, int angle, qreal radius, qreal sweep, qreal azimuth);
    void on_sensorDisconnected(QString serial);
    void on_objectChanged(
        const QString &sensor, int id, const QPointF &pos, qreal angle, qreal speed, qreal length);
    void on_objectDestroyed(QString sensor, int id);
    void on_pvr(QString sens_id, int obj_id, int zone, int lane, int line);
    void on_networksUnloaded();

private:
    void readSettings();
    void unbindView();
    void applyViewScale();
    void refuseObject();
    RadarItem *sensorItem(const QString &serial);
    void setOnEverySector(void (RadarItem::*set)(bool), bool value);

    QMap<QObject *, SmAdapter *> m_adapters;
    // The host owns these and may delete them at any time.
    QPointer<QGraphicsView> m_view;
    QPointer<QGraphicsScene> m_scene;
    QPointer<QGraphicsObject> m_layer;
    Intervals m_intervals;
    ViewportActivation m_activation {m_adapters};
    DetectorPulser m_pulser;
    QMultiMap<QString, QPointer<TsOutlineItem>> m_sensorTsItems;
    // Null once the host's scene or layer has deleted the item.
    QMap<QString, QPointer<RadarItem>> m_sensorItems;
    QString m_lastSensorSerial;
    QPointer<RadarItem> m_lastSensorItem;
    std::shared_ptr<MarkerBudget> m_markerBudget = std::make_shared<MarkerBudget>(maxLiveMarkers);
    // New objects refused since the event loop last ran: one warning per batch.
    int m_refusedObjects = 0;
    RadarLog::RepeatLimit m_refusalLog;
    bool m_sectorsVisible = PluginSettings().showSectors;
    bool m_showCaptions = PluginSettings().showObjectsCaption;
    QString m_sensorsFilter;
    bool m_paused = false;
    bool m_editAllowed = false;
};
