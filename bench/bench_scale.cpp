// City-scale costs as a map application sees them: a shown 1920x1080 view with Qt's
// default settings, shown before any sensor arrives, 40 sensors whose objects all move
// every cycle. Beside each figure, in the same run, its floor: as many bare
// QGraphicsRectItem children under 40 parents, moved with setPos, in an identical view.
//
// Range 0 of the cycle benchmarks is the view's update mode (0 minimal, the default;
// 1 bounding rectangle; 2 none, as a host that paces its own frames), range 1 the
// number of objects on screen. The caption and editing rows switch on what a user can:
// captions on every marker, editing of one sector or all.
#include "bench/guibenchmarkmain.h"
#include "geo/geoconfig.h"
#include "geometry/sensorframe.h"
#include "host/qkolvar.h"
#include "hostscene.h"
#include "hostview.h"
#include "items/captionlayout.h"
#include "items/radaritem.h"
#include "items/smobjectitem.h"
#include "jsonrpcobject.h"
#include "plugin/radarplugin.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsRectItem>
#include <QPainter>
#include <QStaticText>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

const QPointF mapCentre(47.37, 8.54);
constexpr int sensorColumns = 8;
constexpr int sensorRows = 5;
constexpr int sensorCount = sensorColumns * sensorRows;
constexpr qreal sensorSpacing = 600; // metres
constexpr qreal sensorRadius = 250;
constexpr qreal sensorSweep = 80;
// Zoom levels: every sensor in view, and about 1.25 pixels per metre.
constexpr int allInViewZoom = 15;
constexpr int closeZoom = 17;
// Each cycle moves every object by this much along the sensor's x axis, and back the next.
constexpr qreal cycleStep = 0.5;

const QGraphicsView::ViewportUpdateMode updateModes[] = {
    QGraphicsView::MinimalViewportUpdate,
    QGraphicsView::BoundingRectViewportUpdate,
    QGraphicsView::NoViewportUpdate,
};

struct Sensor
{
    QString serial;
    QPointF pos; // map coordinates
    qreal angle;
};

Sensor sensorAt(int index)
{
    const QPointF offset((index % sensorColumns - (sensorColumns - 1) / 2.0) * sensorSpacing,
        (index / sensorColumns - (sensorRows - 1) / 2.0) * sensorSpacing);
    return {
        QStringLiteral("S%1").arg(index), xyToGeo(geoToXY(mapCentre) + offset), qreal((index * 37) % 360)};
}

struct Track
{
    QPointF pos; // sensor frame, metres
    qreal heading;
    qreal speed;
    qreal length;
};

// Vehicles in nine lanes along the sensor's axis, inside its sector.
Track trackAt(int id, qreal shift)
{
    return {QPointF(20 + std::fmod(id * 7.37, 210.0) + shift, (id % 9 - 4) * 3.5), qreal(id % 5 - 2),
        qreal(10 + id % 7), id % 10 ? 4.5 : 16.5};
}

int objectsOfSensor(int sensor, int objects)
{
    return objects / sensorCount + (sensor < objects % sensorCount ? 1 : 0);
}

// What a host may change of Qt's defaults.
struct ViewSettings
{
    QGraphicsView::ViewportUpdateMode updateMode = QGraphicsView::MinimalViewportUpdate;
    QGraphicsScene::ItemIndexMethod index = QGraphicsScene::BspTreeIndex;
    bool dontSavePainterState = false;
};

// A shown host view on a scene of its own, painted once before anything arrives.
class ShownMap
{
public:
    explicit ShownMap(const ViewSettings &settings)
    {
        setGeoCentralMeridian(mapCentre.y());
        scene.setItemIndexMethod(settings.index);
        view.setViewportUpdateMode(settings.updateMode);
        view.setOptimizationFlag(QGraphicsView::DontSavePainterState, settings.dontSavePainterState);
        view.resize(1920, 1080);
        view.setZoom(allInViewZoom);
        view.show();
        view.centerOn(mapCentre);
        view.viewport()->installEventFilter(&paints);
        settle();
    }

    void zoomTo(int zoom)
    {
        view.setZoom(zoom);
        view.centerOn(mapCentre);
        settle();
    }
    // One pass of the event loop: the scene's deferred work, then the repaint it posts.
    static void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    int paintCount() const { return paints.count; }

    HostScene scene;
    HostView view {&scene};

private:
    class PaintCounter : public QObject
    {
    public:
        int count = 0;

    protected:
        bool eventFilter(QObject *, QEvent *event) override
        {
            count += event->type() == QEvent::Paint;
            return false;
        }
    };
    PaintCounter paints;
};

QVariantMap sensorChange(const Sensor &sensor)
{
    return {{"changes",
        QVariantMap {{"serial", sensor.serial}, {"lat", sensor.pos.x()}, {"lon", sensor.pos.y()},
            {"angle", sensor.angle}, {"radius", sensorRadius}, {"sweep", sensorSweep}}}};
}

QVariant objectsReport(const QString &serial, int count, qreal shift)
{
    QVariantList objects;
    objects.reserve(count);
    for (int id = 0; id < count; ++id) {
        const Track t = trackAt(id, shift);
        objects.append(QVariantMap {{"id", id}, {"x", t.pos.x()}, {"y", t.pos.y()}, {"heading", t.heading},
            {"speed", t.speed}, {"length", t.length}});
    }
    return QVariantMap {{"event_data", QVariantMap {{"sensor", serial}, {"obj_data", objects}}}};
}

// What the user has switched on.
struct UserSwitches
{
    bool captions = false;
    int editedSectors = 0;
};

// The plug-in in a shown host view, fed by one radar data service with 40 sensors.
class PluginMap : public ShownMap
{
public:
    PluginMap(const ViewSettings &settings, int objects, const UserSwitches &switches = UserSwitches())
        : ShownMap(settings), m_objects(objects)
    {
        m_plugin.setShowCaptions(switches.captions);
        m_plugin.allowEditSensors(switches.editedSectors > 0);
        for (int s = 0; s < sensorCount; ++s) {
            const QString serial = sensorAt(s).serial;
            for (int phase = 0; phase < 2; ++phase)
                m_reports[phase].push_back(
                    objectsReport(serial, objectsOfSensor(s, objects), phase * cycleStep));
        }
        m_plugin.setView(&view);
        emit view.zoomChanged(closeZoom);
        m_client.setConnected(true, false);
        m_plugin.addSensorsObject(&m_client);
        for (int s = 0; s < sensorCount; ++s)
            m_client.notify(QStringLiteral("sensorChanged"), sensorChange(sensorAt(s)));
        // The debounced viewport evaluation starts the adapter.
        QElapsedTimer wait;
        wait.start();
        while (!isStarted() && wait.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        const QVector<RadarItem *> all = sectors();
        for (int s = 0; s < switches.editedSectors && s < all.size(); ++s)
            all[s]->setEditing(true);
        settle();
    }

    int editingCount() const
    {
        int editing = 0;
        for (const RadarItem *item : sectors())
            editing += item->isEditing();
        return editing;
    }

    bool isStarted() const
    {
        return m_client.traffic().contains(QStringLiteral("subscribe(sensorChanged,objects,pvr)"));
    }
    // Markers on the scene.
    int markerCount() const
    {
        int markers = 0;
        for (const RadarItem *item : sectors())
            markers += item->objectMarkerCount();
        return markers;
    }
    int clippedSectorPaints() const
    {
        int clipped = 0;
        for (const RadarItem *item : sectors())
            clipped += item->oneRectanglePaints();
        return clipped;
    }
    QVector<RadarItem *> sectors() const
    {
        QVector<RadarItem *> found;
        for (QGraphicsItem *item : scene.items()) {
            if (auto *sector = qobject_cast<RadarItem *>(item->toGraphicsObject()))
                found.append(sector);
        }
        return found;
    }

    // One sensor reports its geometry, turned by the given angle; then one pass of the event loop.
    void reportSensor(int index, qreal turn)
    {
        Sensor sensor = sensorAt(index);
        sensor.angle += turn;
        m_client.notify(QStringLiteral("sensorChanged"), sensorChange(sensor));
        settle();
    }
    RadarItem *sector(int index) const
    {
        const QString serial = sensorAt(index).serial;
        for (QGraphicsItem *item : scene.items()) {
            auto *sector = qobject_cast<RadarItem *>(item->toGraphicsObject());
            if (sector && sector->serial() == serial)
                return sector;
        }
        return nullptr;
    }

    // Every sensor reports all its objects, moved; then one pass of the event loop.
    void cycle()
    {
        for (const QVariant &report : m_reports[m_phase])
            m_client.notify(QStringLiteral("objects"), report);
        m_phase ^= 1;
        settle();
    }

private:
    int m_objects;
    JsonRpcObject m_client;
    RadarPlugin m_plugin;
    std::vector<QVariant> m_reports[2];
    int m_phase = 0;
};

// The floor: 40 parents shaped and coloured like sectors, each with its share of
// marker-sized rectangles, placed where the markers would be.
class FloorMap : public ShownMap
{
public:
    FloorMap(const ViewSettings &settings, int objects) : ShownMap(settings)
    {
        const qreal nan = std::numeric_limits<qreal>::quiet_NaN();
        for (int s = 0; s < sensorCount; ++s) {
            const Sensor sensor = sensorAt(s);
            const QPointF centre = geoToXY(sensor.pos);
            QRectF square(centre - QPointF(sensorRadius, sensorRadius), QSizeF(2, 2) * sensorRadius);
            xyToGeo(&square);
            auto *parent = new QGraphicsRectItem(square.translated(-sensor.pos));
            parent->setPos(sensor.pos);
            parent->setPen(Qt::NoPen);
            parent->setBrush(Qt::darkRed);
            parent->setOpacity(0.2);
            scene.addItem(parent);
            const SensorFrame frame(centre, sensor.angle, nan);
            for (int id = 0; id < objectsOfSensor(s, objects); ++id) {
                const Track t = trackAt(id, 0);
                QRectF box(centre - QPointF(t.length, 3) / 2, QSizeF(t.length, 3));
                xyToGeo(&box);
                auto *rect = new QGraphicsRectItem(box.translated(-sensor.pos), parent);
                rect->setPen(QPen(Qt::black, 0));
                rect->setBrush(Qt::darkRed);
                rect->setFlag(QGraphicsItem::ItemIgnoresParentOpacity);
                for (int phase = 0; phase < 2; ++phase)
                    m_positions[phase].push_back(
                        xyToGeo(frame.toMetric(trackAt(id, phase * cycleStep).pos)) - sensor.pos);
                m_rects.push_back(rect);
            }
        }
        cycle();
    }

    void cycle()
    {
        const std::vector<QPointF> &positions = m_positions[m_phase];
        for (size_t i = 0; i < m_rects.size(); ++i)
            m_rects[i]->setPos(positions[i]);
        m_phase ^= 1;
        settle();
    }
    int rectCount() const { return int(m_rects.size()); }

private:
    std::vector<QGraphicsRectItem *> m_rects;
    std::vector<QPointF> m_positions[2];
    int m_phase = 0;
};

void setCycleCounters(benchmark::State &state, const ShownMap &map, int paintsBefore, int objects)
{
    state.counters["paints_per_cycle"] = double(map.paintCount() - paintsBefore) / double(state.iterations());
    state.counters["per_object"] = benchmark::Counter(
        double(state.iterations()) * objects, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

ViewSettings withUpdateMode(int mode)
{
    ViewSettings settings;
    settings.updateMode = updateModes[mode];
    return settings;
}

template<class Map>
void runCycles(benchmark::State &state, Map &map, int objects)
{
    const int paintsBefore = map.paintCount();
    for (auto _ : state)
        map.cycle();
    setCycleCounters(state, map, paintsBefore, objects);
}

void BM_Cycle(benchmark::State &state)
{
    const int objects = int(state.range(1));
    PluginMap map(withUpdateMode(int(state.range(0))), objects);
    map.cycle();
    if (!map.isStarted() || map.markerCount() != objects) {
        state.SkipWithError("set-up failed: adapter not started or markers missing");
        return;
    }
    const int clippedBefore = map.clippedSectorPaints();
    runCycles(state, map, objects);
    // Sectors drawn clipped to one rectangle of the paint region, not against all of it.
    state.counters["clipped_sectors_per_cycle"] =
        double(map.clippedSectorPaints() - clippedBefore) / double(state.iterations());
}

void BM_FloorCycle(benchmark::State &state)
{
    const int objects = int(state.range(1));
    FloorMap map(withUpdateMode(int(state.range(0))), objects);
    runCycles(state, map, objects);
}

void cycleArguments(benchmark::internal::Benchmark *benchmark)
{
    for (int mode : {0, 1, 2}) {
        for (int objects : {1000, 2560, 10240, 40960})
            benchmark->Args({mode, objects});
    }
    benchmark->ArgNames({"mode", "objects"})->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_Cycle)->Apply(cycleArguments);
// Fixed numbers of cycles, for counting instructions: a run of 25 cycles and one of 5
// differ by 20 cycles alone, the set-up left out.
[[maybe_unused]] const bool cycleCountedRegistered = [] {
    for (int cycles : {5, 25}) {
        benchmark::RegisterBenchmark("BM_CycleCounted", BM_Cycle)
            ->ArgNames({"mode", "objects"})
            ->ArgsProduct({{0, 2}, {10240}})
            ->Iterations(cycles)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();
BENCHMARK(BM_FloorCycle)->Apply(cycleArguments);

// The same with Qt's default update mode but no scene index.
ViewSettings withoutIndex()
{
    ViewSettings settings;
    settings.index = QGraphicsScene::NoIndex;
    return settings;
}

void BM_CycleWithoutIndex(benchmark::State &state)
{
    const int objects = int(state.range(0));
    PluginMap map(withoutIndex(), objects);
    map.cycle();
    runCycles(state, map, objects);
}

void BM_FloorCycleWithoutIndex(benchmark::State &state)
{
    const int objects = int(state.range(0));
    FloorMap map(withoutIndex(), objects);
    runCycles(state, map, objects);
}
// Captions on, Qt's default view settings; range 0: 0 every sensor in view, 1 zoomed to
// about 1.25 pixels per metre; range 1 the number of objects.
void BM_CaptionCycle(benchmark::State &state)
{
    const int objects = int(state.range(1));
    UserSwitches switches;
    switches.captions = true;
    PluginMap map(ViewSettings(), objects, switches);
    map.zoomTo(state.range(0) ? closeZoom : allInViewZoom);
    map.cycle();
    if (!map.isStarted() || map.markerCount() != objects) {
        state.SkipWithError("set-up failed: adapter not started or markers missing");
        return;
    }
    const CaptionLayout &layout = *CaptionStyle::current().layout;
    const int drawn = layout.draws();
    const qint64 glyphs = layout.glyphsDrawn();
    const int laidOutByStaticText = layout.staticTextDraws();
    runCycles(state, map, objects);
    state.counters["captions_per_cycle"] = double(layout.draws() - drawn) / double(state.iterations());
    state.counters["glyphs_per_cycle"] = double(layout.glyphsDrawn() - glyphs) / double(state.iterations());
    // The glyph table serves every caption here; QStaticText would be the slow path.
    if (layout.staticTextDraws() != laidOutByStaticText)
        state.SkipWithError("captions were laid out by QStaticText");
}

// The same without captions, at the same zoom: what the captions are measured against.
void BM_CaptionsOffCycle(benchmark::State &state)
{
    const int objects = int(state.range(1));
    PluginMap map(ViewSettings(), objects);
    map.zoomTo(state.range(0) ? closeZoom : allInViewZoom);
    map.cycle();
    runCycles(state, map, objects);
}

void captionArguments(benchmark::internal::Benchmark *benchmark)
{
    benchmark->Args({0, 2560})->Args({0, 10240})->Args({1, 10240});
    benchmark->ArgNames({"zoomed", "objects"})->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_CaptionCycle)->Apply(captionArguments);
BENCHMARK(BM_CaptionsOffCycle)->Apply(captionArguments);

// The caption texts of every cycle, with the line separator that QStaticText takes, and
// their places on screen; range 0 is the zoom, range 1 the number of objects.
struct CaptionTexts
{
    CaptionTexts(benchmark::State &state, const ShownMap &map)
    {
        const qreal nan = std::numeric_limits<qreal>::quiet_NaN();
        for (int s = 0; s < sensorCount; ++s) {
            const Sensor sensor = sensorAt(s);
            const SensorFrame frame(geoToXY(sensor.pos), sensor.angle, nan);
            for (int id = 0; id < objectsOfSensor(s, int(state.range(1))); ++id) {
                for (int phase = 0; phase < 2; ++phase) {
                    const Track t = trackAt(id, phase * cycleStep);
                    texts[phase].push_back(
                        QStringLiteral("id=%1,x=%2,y=%3,angle=%4%5speed=%6 m/s,length=%7 m")
                            .arg(id)
                            .arg(t.pos.x())
                            .arg(t.pos.y())
                            .arg(t.heading)
                            .arg(QChar(QChar::LineSeparator))
                            .arg(t.speed)
                            .arg(t.length));
                    places[phase].push_back(map.view.mapFromScene(xyToGeo(frame.toMetric(t.pos))));
                }
            }
        }
    }

    std::vector<QString> texts[2];
    std::vector<QPointF> places[2];
};

// The floors of captions whose text changes with every report: the same caption texts,
// in the application's font and the view's render hints, drawn once per cycle into an
// image of the view's size at the markers' places on screen; laid out in each cycle (the
// caption floor) or beforehand (the glyph floor: what drawing the glyphs costs alone).
// Captions are drawn where their corner is on screen, or, with cutByEdges, wherever their
// text reaches the screen, as the view's edges cut them.
void runCaptionFloor(benchmark::State &state, bool laidOutBeforehand, bool cutByEdges = false)
{
    ShownMap map {ViewSettings()};
    map.zoomTo(state.range(0) ? closeZoom : allInViewZoom);
    const CaptionTexts captions(state, map);
    // As the view's backing store, of its screen's device pixel ratio.
    const qreal devicePixelRatio = map.view.viewport()->devicePixelRatioF();
    QImage image(map.view.viewport()->size() * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    std::vector<QStaticText> layouts[2];
    for (int phase = 0; phase < 2; ++phase) {
        layouts[phase].resize(captions.texts[phase].size());
        for (size_t i = 0; laidOutBeforehand && i < layouts[phase].size(); ++i) {
            layouts[phase][i].setText(captions.texts[phase][i]);
            layouts[phase][i].prepare(QTransform::fromScale(devicePixelRatio, devicePixelRatio), QFont());
        }
    }
    int phase = 0;
    int drawn = 0;
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHints(map.view.renderHints());
        painter.setFont(QFont());
        const QRectF screen(map.view.viewport()->rect());
        for (size_t i = 0; i < captions.texts[phase].size(); ++i) {
            QStaticText &layout = layouts[laidOutBeforehand ? phase : 0][i];
            if (!laidOutBeforehand)
                layout.setText(captions.texts[phase][i]);
            const QPointF at = captions.places[phase][i];
            if (cutByEdges ? !screen.intersects(QRectF(at, layout.size())) : !screen.contains(at))
                continue;
            painter.drawStaticText(at, layout);
            ++drawn;
        }
        phase ^= 1;
    }
    state.counters["drawn_per_cycle"] = double(drawn) / double(state.iterations());
}

void BM_CaptionFloor(benchmark::State &state)
{
    runCaptionFloor(state, false);
}
BENCHMARK(BM_CaptionFloor)->Apply(captionArguments);

void BM_CaptionGlyphFloor(benchmark::State &state)
{
    runCaptionFloor(state, true);
}
BENCHMARK(BM_CaptionGlyphFloor)->Apply(captionArguments);

void BM_CaptionGlyphFloorWithEdges(benchmark::State &state)
{
    runCaptionFloor(state, true, true);
}
BENCHMARK(BM_CaptionGlyphFloorWithEdges)->Apply(captionArguments);

// Range 0 sectors being edited, range 1 the number of objects; Qt's default view settings.
void BM_EditCycle(benchmark::State &state)
{
    const int edited = int(state.range(0));
    const int objects = int(state.range(1));
    UserSwitches switches;
    switches.editedSectors = edited;
    PluginMap map(ViewSettings(), objects, switches);
    map.cycle();
    if (!map.isStarted() || map.markerCount() != objects || map.editingCount() != edited) {
        state.SkipWithError("set-up failed: adapter not started, markers missing or sectors not edited");
        return;
    }
    runCycles(state, map, objects);
}
BENCHMARK(BM_EditCycle)
    ->ArgNames({"edited", "objects"})
    ->ArgsProduct({{0, 1, 40}, {10240}})
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_CycleWithoutIndex)->Arg(2560)->Arg(10240)->ArgName("objects")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorCycleWithoutIndex)
    ->Arg(2560)
    ->Arg(10240)
    ->ArgName("objects")
    ->Unit(benchmark::kMillisecond);

// One repaint through the paint event, range 0: 0 every sensor in view, 1 zoomed to
// about 1.25 pixels per metre; range 1 the number of objects; range 2, where given,
// whether the view leaves the painter's state unsaved around each item.
template<class Map>
void repaint(benchmark::State &state, Map &map)
{
    map.zoomTo(state.range(0) ? closeZoom : allInViewZoom);
    const int paintsBefore = map.paintCount();
    for (auto _ : state)
        map.view.viewport()->repaint();
    if (map.paintCount() - paintsBefore != int(state.iterations()))
        state.SkipWithError("a repaint did not paint");
}

ViewSettings repaintSettings(const benchmark::State &state)
{
    ViewSettings settings;
    settings.dontSavePainterState = state.range(2) != 0;
    return settings;
}

void BM_Repaint(benchmark::State &state)
{
    PluginMap map(repaintSettings(state), int(state.range(1)));
    map.cycle();
    repaint(state, map);
}

void BM_FloorRepaint(benchmark::State &state)
{
    FloorMap map(repaintSettings(state), int(state.range(1)));
    repaint(state, map);
}

void repaintArguments(benchmark::internal::Benchmark *benchmark)
{
    for (int zoomed : {0, 1}) {
        for (int objects : {2560, 10240, 40960})
            benchmark->Args({zoomed, objects, 0});
        benchmark->Args({zoomed, 10240, 1});
    }
    benchmark->ArgNames({"zoomed", "objects", "unsaved_state"})->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_Repaint)->Apply(repaintArguments);
BENCHMARK(BM_FloorRepaint)->Apply(repaintArguments);

// A sensor report through the adapter (record, bound) to its sector item (outline,
// marker frame, every marker re-placed) and the repaint; range 0: 1 the sensor turns
// by a degree and back in turns, 0 it repeats its last report (the floor: the same
// path without a change); range 1 the objects on screen.
void BM_SensorReport(benchmark::State &state)
{
    const bool turns = state.range(0) != 0;
    const int objects = int(state.range(1));
    PluginMap map(ViewSettings(), objects);
    map.cycle();
    if (!map.isStarted() || map.markerCount() != objects) {
        state.SkipWithError("set-up failed: adapter not started or markers missing");
        return;
    }
    int n = 0;
    for (auto _ : state) {
        const int index = n % sensorCount;
        map.reportSensor(index, turns && (n / sensorCount) % 2 == 0 ? 1 : 0);
        ++n;
    }
    const int last = (n - 1) % sensorCount;
    const int expectedAngle = int(sensorAt(last).angle) + (turns && ((n - 1) / sensorCount) % 2 == 0 ? 1 : 0);
    const RadarItem *sector = map.sector(last);
    if (!sector || sector->angle() != expectedAngle)
        state.SkipWithError("the sector did not follow its sensor's reports");
}
BENCHMARK(BM_SensorReport)
    ->ArgNames({"turns", "objects"})
    ->ArgsProduct({{1, 0}, {0, 10240}})
    ->Unit(benchmark::kMicrosecond);

size_t heapInUse()
{
    return mallinfo2().uordblks;
}

// Heap per tracked object: adapter record, marker and whatever painting keeps, after
// the objects have been reported, moved and painted a few times.
// Range 0 the objects, range 1 whether captions are on.
void BM_HeapPerObject(benchmark::State &state)
{
    const int objects = int(state.range(0));
    UserSwitches switches;
    switches.captions = state.range(1) != 0;
    for (auto _ : state) {
        // The reports are built before the first measurement: they are the host's.
        const auto map = std::make_unique<PluginMap>(ViewSettings(), objects, switches);
        const size_t before = heapInUse();
        for (int i = 0; i < 4; ++i)
            map->cycle();
        const size_t after = heapInUse();
        state.counters["bytes_per_object"] = (double(after) - double(before)) / objects;
        if (map->markerCount() != objects)
            state.SkipWithError("markers missing");
    }
}
BENCHMARK(BM_HeapPerObject)
    ->ArgNames({"objects", "captions"})
    ->ArgsProduct({{2560, 10240}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return runBenchmarksInGuiApplication(argc, argv);
}
