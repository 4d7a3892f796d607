// Cost of TS data files of realistic size (thousands of lanes, a few megabytes):
// the whole load, the guarded parse against a bare DOM parse, and clearing the
// outlines from a scene crowded with other items.
#include "bench/guibenchmarkmain.h"
#include "geo/geoconfig.h"
#include "host/qkolvar.h"
#include "items/radaritem.h"
#include "plugin/sensortsloader.h"

#include <QApplication>
#include <QDomDocument>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QTemporaryFile>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

const QPointF site(47.37, 8.54);
const QString serial = QStringLiteral("AB12");

// Lanes of 20 points written with decimal commas, and a zone for every fourth lane.
QByteArray tsFile(int lanes)
{
    QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TsData>\n <DeviceList>\n"
        "  <Sensor SerialNumber=\"ab12\"><Position><LocalCoord X=\"0\" Y=\"0\"/></Position></Sensor>\n"
        " </DeviceList>\n <Lanes>\n";
    for (int lane = 0; lane < lanes; ++lane) {
        xml += "  <Lane Width=\"3,5 m\">\n";
        for (int i = 0; i < 20; ++i) {
            xml += "   <LocalCoord X=\"" + QByteArray::number(i * 12.5, 'f', 3).replace('.', ',') +
                "\" Y=\"" + QByteArray::number(lane * 0.25 + i * 0.01, 'f', 3).replace('.', ',') + "\"/>\n";
        }
        xml += "  </Lane>\n";
    }
    xml += " </Lanes>\n <ZoneList>\n";
    for (int zone = 0; zone < lanes / 4; ++zone) {
        xml += "  <Zone ID=\"" + QByteArray::number(zone) + "\" Name=\"Zone " + QByteArray::number(zone) +
            "\" Width=\"1\"><LocalCoord X=\"100\" Y=\"" + QByteArray::number(zone) +
            "\"/><LocalCoord X=\"100\" Y=\"" + QByteArray::number(zone + 0.5) + "\"/></Zone>\n";
    }
    xml += " </ZoneList>\n</TsData>\n";
    return xml;
}

// A scene with one sector item and, optionally, many unrelated items.
struct Map
{
    explicit Map(int otherItems = 0)
    {
        setGeoCentralMeridian(site.y());
        auto *sector = new RadarItem(serial, {site, 30, 0, 250, 60});
        scene.addItem(sector);
        sensors.insert(serial, sector);
        for (int i = 0; i < otherItems; ++i)
            scene.addRect(site.x() + (i % 100) * 1e-5, site.y() + (i / 100) * 1e-5, 1e-6, 1e-6);
    }

    QGraphicsScene scene;
    SensorTsLoader::SensorItems sensors;
    SensorTsLoader::OutlineItems outlines;
    SensorTsLoader loader {sensors, outlines, &scene};
};

std::unique_ptr<QTemporaryFile> writeTsFile(int lanes, qint64 *size)
{
    auto file = std::make_unique<QTemporaryFile>();
    const QByteArray xml = tsFile(lanes);
    if (!file->open() || file->write(xml) != xml.size())
        return nullptr;
    file->close();
    *size = xml.size();
    return file;
}

// Each load after the first also deletes the outlines of the one before.
void BM_LoadTsFile(benchmark::State &state)
{
    const int lanes = int(state.range(0));
    qint64 size = 0;
    const auto file = writeTsFile(lanes, &size);
    Map map;
    for (auto _ : state) {
        if (!map.loader.load(file->fileName()))
            state.SkipWithError("load failed");
    }
    state.counters["file_MB"] = double(size) / (1024 * 1024);
    state.counters["outlines"] = double(map.outlines.size());
}
BENCHMARK(BM_LoadTsFile)->Arg(500)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_ParseGuarded(benchmark::State &state)
{
    const QByteArray xml = tsFile(int(state.range(0)));
    for (auto _ : state) {
        QDomDocument doc;
        if (!SensorTsLoader::parseDocument(xml, &doc))
            state.SkipWithError("parse failed");
    }
    state.SetBytesProcessed(state.iterations() * xml.size());
}
BENCHMARK(BM_ParseGuarded)->Arg(2000)->Unit(benchmark::kMillisecond);

// The DOM reader alone, without the scan for entity declarations and depth.
void BM_ParseBare(benchmark::State &state)
{
    const QByteArray xml = tsFile(int(state.range(0)));
    for (auto _ : state) {
        QDomDocument doc;
        if (!doc.setContent(xml))
            state.SkipWithError("parse failed");
    }
    state.SetBytesProcessed(state.iterations() * xml.size());
}
BENCHMARK(BM_ParseBare)->Arg(2000)->Unit(benchmark::kMillisecond);

// Clearing 2500 outlines from a scene that holds the given number of other items.
void BM_ClearInBusyScene(benchmark::State &state)
{
    qint64 size = 0;
    const auto file = writeTsFile(2000, &size);
    Map map(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        if (!map.loader.load(file->fileName()))
            state.SkipWithError("load failed");
        state.ResumeTiming();
        map.loader.clear(serial);
    }
}
BENCHMARK(BM_ClearInBusyScene)->Arg(0)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return runBenchmarksInGuiApplication(argc, argv);
}
