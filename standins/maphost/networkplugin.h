// The host's traffic network: draws the roads and detectors of a network file
// into layers of their own, finds detectors by name and flashes them.
#pragma once

#include <QColor>
#include <QDeadlineTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>

class DetectorItem;
class MapLayer;
class MapScene;
class QGraphicsItem;
struct NetworkData;

class NetworkPlugin : public QObject
{
    Q_OBJECT

public:
    // Longest flash that pulseItem() accepts.
    static constexpr int maxPulseMs = 60000;

    explicit NetworkPlugin(MapScene *scene, QObject *parent = nullptr);
    ~NetworkPlugin() override;

    // Replaces what is loaded.
    void load(const NetworkData &data);
    void unload();
    bool isLoaded() const { return !m_detectors.isEmpty() || !m_roads.isEmpty(); }

    DetectorItem *detector(const QString &name) const { return m_detectors.value(name); }
    QStringList detectorNames() const { return m_detectors.keys(); }
    MapLayer *roadsLayer() const { return m_roadsLayer; }
    MapLayer *detectorsLayer() const { return m_detectorsLayer; }

    Q_INVOKABLE QGraphicsItem *findItemByName(QString name);
    // Fills the detector with the colour for msec milliseconds; a new pulse replaces a running one.
    Q_INVOKABLE void pulseItem(QGraphicsItem *item, QColor color, int msec);

signals:
    // Emitted before the items that findItemByName() returned are deleted.
    void networksUnloaded();
    void detectorPulsed(const QString &name, const QColor &color);

private:
    void endDuePulses();
    void makeLayers();

    QPointer<MapScene> m_scene;
    QPointer<MapLayer> m_roadsLayer;
    QPointer<MapLayer> m_detectorsLayer;
    QHash<QString, DetectorItem *> m_detectors;
    QHash<const QGraphicsItem *, DetectorItem *> m_byItem;
    QList<QGraphicsItem *> m_roads;
    QHash<DetectorItem *, QDeadlineTimer> m_pulses;
    QTimer m_pulseTimer;
};
