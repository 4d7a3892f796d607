// Costs of the map items: a marker update against the cheapest item update in the
// same crowded scene, the frame of a busy map, and the heap a drawn marker keeps.
#include "bench/guibenchmarkmain.h"
#include "geo/geoconfig.h"
#include "host/qkolvar.h"
#include "items/captionlayout.h"
#include "items/radaritem.h"
#include "items/smobjectitem.h"

#include <QApplication>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QStaticText>
#include <QtMath>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

const QPointF mapCentre(47.37, 8.54);
constexpr int gridSide = 10; // sectors per row and column
constexpr qreal sectorSpacing = 600; // metres
constexpr qreal sectorRadius = 250;

struct Track
{
    QPointF pos;
    qreal heading;
    qreal speed;
    qreal length;
};

// A map of sectors on a grid, each with its markers, in one scene.
class BusyMap
{
public:
    BusyMap(int sectors, int markersPerSector)
    {
        setGeoCentralMeridian(mapCentre.y());
        QRandomGenerator random(17);
        const QPointF centre = geoToXY(mapCentre);
        for (int i = 0; i < sectors; ++i) {
            const QPointF offset((i % gridSide - (gridSide - 1) / 2.0) * sectorSpacing,
                (i / gridSide - (gridSide - 1) / 2.0) * sectorSpacing);
            // The sweep is drawn before the angle: the scene the published figures were measured on.
            const qreal sweep = 60 + random.bounded(40);
            const qreal angle = random.bounded(360);
            auto *sector = new RadarItem(
                QStringLiteral("S%1").arg(i), {xyToGeo(centre + offset), angle, 0, sectorRadius, sweep});
            scene.addItem(sector);
            std::vector<Track> tracks;
            for (int id = 0; id < markersPerSector; ++id) {
                const Track t {QPointF(20 + random.bounded(210.0), random.bounded(60.0) - 30),
                    random.bounded(20.0) - 10, 8 + random.bounded(10.0), id % 10 ? 4.5 : 16.5};
                sector->updateObjectMarker(id, t.pos, t.heading, t.speed, t.length);
                tracks.push_back(t);
            }
            this->sectors.push_back(sector);
            this->tracks.push_back(std::move(tracks));
        }
    }

    QGraphicsScene scene;
    std::vector<RadarItem *> sectors;
    std::vector<std::vector<Track>> tracks;
};

// The host's view: north up, east right, zoom levels as web maps use them.
QTransform mapTransform(int zoom, qreal latitude)
{
    const qreal s = 256 * std::ldexp(1.0, zoom) / 360;
    const qreal k = 1 / std::cos(qDegreesToRadians(latitude));
    return QTransform(0, -k * s, s, 0, 0, 0);
}

// The scene of the update benchmarks: 100 sectors, each with 100 markers and, as the
// cheapest possible item to move for comparison, 100 plain rectangles of marker size
// hung under the sector like its markers, so that both pay the same dirty pass. The
// rectangles have no pen: a default pen widens a rectangle's bounding rectangle by
// half a unit, half a degree here, and would put each into every cell of the index.
class UpdateScene : public BusyMap
{
public:
    UpdateScene() : BusyMap(100, 100)
    {
        for (RadarItem *sector : sectors) {
            std::vector<QGraphicsRectItem *> row;
            for (int i = 0; i < 100; ++i) {
                auto *rect = new QGraphicsRectItem(0, 0, 4e-5, 3e-5, sector);
                rect->setPen(Qt::NoPen);
                rect->setBrush(Qt::black);
                rect->setPos(sector->objectMarker(i)->pos());
                row.push_back(rect);
            }
            rects.push_back(std::move(row));
        }
        QCoreApplication::processEvents();
    }

    QGraphicsView view {&scene}; // attached, not shown: the dirty pass works for it, nothing paints
    std::vector<std::vector<QGraphicsRectItem *>> rects;
};

// Range 0 is the number of items updated between two frames' event processing,
// taken sector by sector as object reports arrive.
void BM_UpdateObjectMarker(benchmark::State &state)
{
    UpdateScene map;
    const int batch = int(state.range(0));
    int sector = 0;
    int id = 0;
    qreal step = 0.5;
    for (auto _ : state) {
        for (int n = 0; n < batch; ++n) {
            const Track &t = map.tracks[sector][id];
            map.sectors[sector]->updateObjectMarker(
                id, t.pos + QPointF(step, 0), t.heading, t.speed, t.length);
            if (++id == 100) {
                id = 0;
                if (++sector == 100) {
                    sector = 0;
                    step = step > 0 ? 0 : 0.5;
                }
            }
        }
        QCoreApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_UpdateObjectMarker)->Arg(1)->Arg(100)->Arg(10000);

void BM_RectItemSetPos(benchmark::State &state)
{
    UpdateScene map;
    const int batch = int(state.range(0));
    int sector = 0;
    int id = 0;
    qreal step = 5e-6;
    for (auto _ : state) {
        for (int n = 0; n < batch; ++n) {
            QGraphicsRectItem *rect = map.rects[sector][id];
            rect->setPos(rect->pos() + QPointF(step, 0));
            if (++id == 100) {
                id = 0;
                if (++sector == 100) {
                    sector = 0;
                    step = -step;
                }
            }
        }
        QCoreApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_RectItemSetPos)->Arg(1)->Arg(100)->Arg(10000);

// One frame of 100 sectors with 100 markers each into a 1920x1080 image. Range 0 is
// the zoom level (0: the whole area in view), range 1 antialiasing, range 2 whether the
// view leaves the painter's state unsaved around each item (QGraphicsView::DontSavePainterState).
void BM_Frame(benchmark::State &state)
{
    BusyMap map(100, 100);
    QGraphicsView view(&map.scene);
    view.setFrameShape(QFrame::NoFrame);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.resize(1920, 1080);
    view.setRenderHint(QPainter::Antialiasing, state.range(1) != 0);
    view.setOptimizationFlag(QGraphicsView::DontSavePainterState, state.range(2) != 0);
    const int zoom = int(state.range(0));
    // Zoom 14 holds the whole 6 km grid in 1080 pixels at this latitude.
    view.setTransform(mapTransform(zoom ? zoom : 14, mapCentre.x()));
    view.centerOn(zoom ? map.sectors[45]->pos() : mapCentre);
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    QCoreApplication::processEvents();
    view.viewport()->render(&image);
    for (auto _ : state) {
        view.viewport()->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    int visible = 0;
    const QRectF area = view.mapToScene(view.viewport()->rect()).boundingRect();
    for (QGraphicsItem *item : map.scene.items(area)) {
        if (dynamic_cast<SmObjectItem *>(item))
            ++visible;
    }
    state.counters["markers_in_view"] = visible;
}
BENCHMARK(BM_Frame)
    ->Args({0, 0, 0})
    ->Args({17, 0, 0})
    ->Args({0, 1, 0})
    ->Args({17, 1, 0})
    ->Args({0, 0, 1})
    ->Args({17, 0, 1})
    ->Args({0, 1, 1})
    ->Args({17, 1, 1})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// One caption's text laid out and drawn into a 1920x1080 image, the text changed since
// its last drawing as a moving object's is. Range 0: 0 laid out by QStaticText, 1 by the
// caption layout, 2 QStaticText laid out beforehand and only drawn (the cost of the
// glyphs alone), 3 the caption layout with texts that do not change, as standing
// objects'; range 1 the image's device pixel ratio in percent, as a scaled screen's.
void BM_CaptionText(benchmark::State &state)
{
    constexpr int captions = 1000;
    const int mode = int(state.range(0));
    const qreal devicePixelRatio = qreal(state.range(1)) / 100;
    // QStaticText takes its lines apart at the line separator, the caption layout at '\n'.
    const bool throughLayout = mode == 1 || mode == 3;
    const QChar lineBreak = throughLayout ? QChar(QLatin1Char('\n')) : QChar(QChar::LineSeparator);
    std::vector<QString> texts[2];
    std::vector<QPointF> places;
    for (int i = 0; i < captions; ++i) {
        for (int phase = 0; phase < 2; ++phase) {
            texts[phase].push_back(QStringLiteral("id=%1,x=%2,y=%3,angle=%4%5speed=%6 m/s,length=%7 m")
                                       .arg(i)
                                       .arg(20 + i * 0.1 + phase * 0.5)
                                       .arg((i % 7) - 3.25)
                                       .arg(i % 360)
                                       .arg(lineBreak)
                                       .arg(8.5 + (i % 10))
                                       .arg(4.5));
        }
        places.emplace_back(10.25 + (i % 6) * 315, 5.5 + (i / 6) * 6.4);
    }
    QImage image(qRound(1920 * devicePixelRatio), qRound(1080 * devicePixelRatio),
        QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(QFont());
    CaptionLayout layout(painter.font());
    const CaptionLayout::Canvas canvas = layout.setUp(&painter);
    std::vector<QStaticText> laidOut(captions);
    for (int i = 0; i < captions; ++i) {
        laidOut[i].setTextFormat(Qt::PlainText);
        laidOut[i].setText(texts[0][i]);
        laidOut[i].prepare(painter.deviceTransform(), painter.font());
    }
    QStaticText scratch;
    scratch.setTextFormat(Qt::PlainText);
    int phase = 0;
    for (auto _ : state) {
        for (int i = 0; i < captions; ++i) {
            if (mode == 0) {
                scratch.setText(texts[phase][i]);
                painter.drawStaticText(places[i], scratch);
            } else if (throughLayout) {
                layout.draw(&painter, places[i], texts[mode == 1 ? phase : 0][i], canvas);
            } else {
                painter.drawStaticText(places[i], laidOut[i]);
            }
        }
        phase ^= 1;
    }
    if (throughLayout && layout.staticTextDraws() > 0)
        state.SkipWithError("the caption layout took QStaticText");
    state.SetItemsProcessed(state.iterations() * captions);
}
BENCHMARK(BM_CaptionText)
    ->ArgNames({"mode", "dpr_percent"})
    ->ArgsProduct({{0, 1, 2, 3}, {100, 150, 200, 110}})
    ->Unit(benchmark::kMillisecond);

// What a new caption layout costs before its first caption: the glyph table made and
// checked, and, at a device pixel ratio other than 1 (range 0, in percent), that ratio
// checked too.
void BM_CaptionLayoutSetUp(benchmark::State &state)
{
    const qreal devicePixelRatio = qreal(state.range(0)) / 100;
    QImage image(
        qRound(64 * devicePixelRatio), qRound(64 * devicePixelRatio), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    QPainter painter(&image);
    for (auto _ : state) {
        CaptionLayout layout((QFont()));
        painter.save();
        if (!layout.setUp(&painter).fromTable)
            state.SkipWithError("the glyph table does not serve");
        painter.restore();
    }
}
BENCHMARK(BM_CaptionLayoutSetUp)
    ->ArgName("dpr_percent")
    ->Arg(100)
    ->Arg(150)
    ->Arg(200)
    ->Unit(benchmark::kMillisecond);

size_t heapInUse()
{
    return mallinfo2().uordblks;
}

// Heap kept per marker, without caption: after creation and after being drawn once.
void BM_MarkerHeap(benchmark::State &state)
{
    const int markers = 100 * 100;
    for (auto _ : state) {
        auto image = std::make_unique<QImage>(1920, 1080, QImage::Format_ARGB32_Premultiplied);
        BusyMap empty(100, 0);
        QGraphicsView view(&empty.scene);
        view.setFrameShape(QFrame::NoFrame);
        view.resize(1920, 1080);
        view.setTransform(mapTransform(14, mapCentre.x()));
        view.centerOn(mapCentre);
        QCoreApplication::processEvents();
        view.viewport()->render(image.get());
        QCoreApplication::processEvents();

        const size_t before = heapInUse();
        for (size_t s = 0; s < empty.sectors.size(); ++s) {
            for (int id = 0; id < 100; ++id)
                empty.sectors[s]->updateObjectMarker(id, QPointF(20 + 2 * id, (id % 7) - 3), id, 10, 4.5);
        }
        QCoreApplication::processEvents();
        const size_t created = heapInUse();
        view.viewport()->render(image.get());
        QCoreApplication::processEvents();
        const size_t drawn = heapInUse();
        // A second round of updates and paints: what a live marker keeps.
        for (size_t s = 0; s < empty.sectors.size(); ++s) {
            for (int id = 0; id < 100; ++id)
                empty.sectors[s]->updateObjectMarker(id, QPointF(21 + 2 * id, (id % 7) - 3), id, 10, 4.5);
        }
        QCoreApplication::processEvents();
        view.viewport()->render(image.get());
        QCoreApplication::processEvents();
        const size_t live = heapInUse();

        state.counters["bytes_per_marker_created"] = double(created - before) / markers;
        state.counters["bytes_per_marker_drawn"] = double(drawn - before) / markers;
        state.counters["bytes_per_marker_live"] = double(live - before) / markers;
    }
}
BENCHMARK(BM_MarkerHeap)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return runBenchmarksInGuiApplication(argc, argv);
}
