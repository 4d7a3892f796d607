#include "networkplugin.h"

#include "detectoritem.h"
#include "maplayer.h"
#include "mapscene.h"
#include "networkfile.h"

#include "host/qkolvar.h"

#include <QBrush>
#include <QGraphicsPathItem>
#include <QGraphicsPolygonItem>
#include <QPainterPath>
#include <QPen>

namespace {

// A road's dashed centre line: drawn with a cosmetic pen, so its extent in map
// coordinates is the path's own, and it takes no clicks.
class RoadMarkingItem : public QGraphicsPathItem
{
public:
    RoadMarkingItem(const QPainterPath &path, QGraphicsItem *parent) : QGraphicsPathItem(path, parent) { }

    QRectF boundingRect() const override { return path().controlPointRect(); }
    QPainterPath shape() const override { return QPainterPath(); }
};

QGraphicsItem *makeRoad(const NetworkRoad &road)
{
    GeoPolyline line(true);
    for (const QPointF &point : road.points)
        line.append(geoToXY(point));
    const GeoShape outline = line.stroke(road.width).geo();
    auto *band = new QGraphicsPolygonItem(QPolygonF(outline));
    band->setPen(Qt::NoPen);
    band->setBrush(QColor(0xc9, 0xc6, 0xc0));
    band->setToolTip(road.name);

    // Dashed centre line on top of the band.
    QPainterPath centre;
    centre.addPolygon(QPolygonF(road.points));
    auto *marking = new RoadMarkingItem(centre, band);
    QPen pen(Qt::white, 1.5, Qt::DashLine);
    pen.setCosmetic(true);
    marking->setPen(pen);
    return band;
}

} // namespace

NetworkPlugin::NetworkPlugin(MapScene *scene, QObject *parent) : QObject(parent), m_scene(scene)
{
    m_pulseTimer.setInterval(50);
    connect(&m_pulseTimer, &QTimer::timeout, this, &NetworkPlugin::endDuePulses);
}

NetworkPlugin::~NetworkPlugin()
{
    unload();
}

void NetworkPlugin::makeLayers()
{
    if (!m_scene)
        return;
    // Roads lie below the configuration outlines that plug-ins add to the scene
    // (stacking value 0), detectors above them, so that a flash shows.
    if (!m_roadsLayer) {
        m_roadsLayer = static_cast<MapLayer *>(m_scene->addLayer(tr("Roads")));
        m_roadsLayer->setZValue(-1.0);
    }
    if (!m_detectorsLayer) {
        m_detectorsLayer = static_cast<MapLayer *>(m_scene->addLayer(tr("Detectors")));
        m_detectorsLayer->setZValue(0.5);
    }
}

void NetworkPlugin::load(const NetworkData &data)
{
    unload();
    makeLayers();
    if (!m_roadsLayer || !m_detectorsLayer)
        return;
    for (const NetworkRoad &road : data.roads) {
        QGraphicsItem *item = makeRoad(road);
        m_roadsLayer->addItem(item);
        m_roads.append(item);
    }
    for (const NetworkDetector &detector : data.detectors) {
        if (m_detectors.contains(detector.name))
            continue;
        auto *item = new DetectorItem(detector.name, QPolygonF(detector.outline));
        m_detectorsLayer->addItem(item);
        m_detectors.insert(detector.name, item);
        m_byItem.insert(item, item);
    }
}

void NetworkPlugin::unload()
{
    if (!isLoaded())
        return;
    emit networksUnloaded();
    m_pulses.clear();
    m_pulseTimer.stop();
    m_byItem.clear();
    // Items of a layer that is gone went with it.
    if (m_detectorsLayer)
        qDeleteAll(m_detectors);
    m_detectors.clear();
    if (m_roadsLayer)
        qDeleteAll(m_roads);
    m_roads.clear();
}

QGraphicsItem *NetworkPlugin::findItemByName(QString name)
{
    return m_detectors.value(name);
}

void NetworkPlugin::pulseItem(QGraphicsItem *item, QColor color, int msec)
{
    // Only our own detectors: the pointer is never used before it is found among them.
    DetectorItem *detector = m_byItem.value(item);
    if (!detector || !color.isValid() || msec <= 0)
        return;
    detector->setFlashColor(color);
    m_pulses.insert(detector, QDeadlineTimer(qMin(msec, maxPulseMs)));
    if (!m_pulseTimer.isActive())
        m_pulseTimer.start();
    emit detectorPulsed(detector->name(), color);
}

void NetworkPlugin::endDuePulses()
{
    for (auto it = m_pulses.begin(); it != m_pulses.end();) {
        if (it.value().hasExpired()) {
            it.key()->clearFlash();
            it = m_pulses.erase(it);
        } else {
            ++it;
        }
    }
    if (m_pulses.isEmpty())
        m_pulseTimer.stop();
}
