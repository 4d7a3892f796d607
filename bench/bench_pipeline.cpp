// Cost of the object path, from an "objects" notification at a client double
// through the adapter and the root object to the markers, with the event
// processing of one frame, against maphost's JSON read of the same notification.
// The view is bound but not shown, so that the frame holds the scene's deferred
// updates and index work but no painting, which the host's view policy decides;
// the Painted rows add the repaint of a shown view with default settings.
#include "bench/guibenchmarkmain.h"
#include "bench/jsonparse.h"
#include "geo/geoconfig.h"
#include "hostscene.h"
#include "hostview.h"
#include "jsonrpcobject.h"
#include "payloads.h"
#include "plugin/radarplugin.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QtMath>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

const QPointF centre(47.37, 8.54);
// Background sensors on a ring around the measured one, so that the adapter's bound
// is centred on screen while only the measured sensor is in view.
constexpr int ringSensors = 39;
constexpr int totalMarkers = 10000;

QVariantMap objectsParams(const QString &serial, int count, double shift)
{
    QVariantList objects;
    objects.reserve(count);
    for (int i = 0; i < count; ++i)
        objects.append(Payload::object(i, (i % 4) * 3.5 - 5, 10 + i * 0.3 + shift, 3.0, 4.5, 12.0));
    return Payload::objects(serial, objects);
}

QVariantMap sensorChanged(const QString &serial, const QPointF &pos)
{
    return Payload::sensorChanged(Payload::sensor(serial, pos, 0, 200));
}

// A host view on a scene of 10,000 markers; the sensor "M" carries `measured` of them.
class Pipeline
{
public:
    Pipeline(int measured, bool shown) : m_measured(measured)
    {
        setGeoCentralMeridian(centre.y());
        m_view.resize(800, 600);
        if (shown)
            m_view.show();
        m_view.centerOn(centre);
        m_plugin.setView(&m_view);
        emit m_view.zoomChanged(17);
        m_client.setObjectName(QStringLiteral("bench"));
        m_client.setConnected(true, false);
        m_plugin.addSensorsObject(&m_client);

        m_client.notify(QStringLiteral("sensorChanged"), sensorChanged(QStringLiteral("M"), centre));
        for (int i = 0; i < ringSensors; ++i) {
            const qreal a = 2 * M_PI * i / ringSensors;
            const QPointF pos = centre + QPointF(0.03 * qCos(a), 0.04 * qSin(a));
            m_client.notify(
                QStringLiteral("sensorChanged"), sensorChanged(QStringLiteral("R%1").arg(i), pos));
        }
        // The debounced evaluation starts the adapter; its sensors become sector items.
        QElapsedTimer wait;
        wait.start();
        while (m_client.traffic().count(QStringLiteral("subscribe(sensorChanged,objects,pvr)")) == 0 &&
            wait.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        refreshBackground();
        m_client.notify(QStringLiteral("objects"), objectsParams(QStringLiteral("M"), measured, 0));
        settle();
    }

    bool isStarted() const
    {
        return m_client.traffic().contains(QStringLiteral("subscribe(sensorChanged,objects,pvr)"));
    }
    int markerCount() const { return m_scene.items().size() - 1 - (ringSensors + 1); }
    JsonRpcObject &client() { return m_client; }

    // The adapter drops objects not reported for three seconds: keeps the background alive.
    void refreshBackground()
    {
        const int perSensor = (totalMarkers - m_measured) / ringSensors;
        for (int i = 0; i < ringSensors; ++i) {
            const int count = i < (totalMarkers - m_measured) % ringSensors ? perSensor + 1 : perSensor;
            m_client.notify(QStringLiteral("objects"), objectsParams(QStringLiteral("R%1").arg(i), count, 0));
        }
        m_lastRefresh.start();
    }
    bool backgroundIsAging() const { return m_lastRefresh.elapsed() > 1000; }

    // One frame: the scene's deferred updates, the index and the repaint they post.
    static void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

private:
    int m_measured;
    HostScene m_scene;
    HostView m_view {&m_scene};
    JsonRpcObject m_client;
    RadarPlugin m_plugin;
    QElapsedTimer m_lastRefresh;
};

void setCounters(benchmark::State &state, int objects)
{
    state.SetItemsProcessed(state.iterations() * objects);
    // Seconds per object.
    state.counters["per_object"] = benchmark::Counter(
        double(state.iterations()) * objects, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void runPipeline(benchmark::State &state, bool changing, bool shown = false)
{
    const int count = int(state.range(0));
    Pipeline pipeline(count, shown);
    if (!pipeline.isStarted() || pipeline.markerCount() != totalMarkers) {
        state.SkipWithError("set-up failed: adapter not started or markers missing");
        return;
    }
    const QVariant params[2] = {objectsParams(QStringLiteral("M"), count, changing ? 0.5 : 0),
        objectsParams(QStringLiteral("M"), count, 0)};
    int n = 0;
    for (auto _ : state) {
        pipeline.client().notify(QStringLiteral("objects"), params[n++ & 1]);
        Pipeline::settle();
        if (pipeline.backgroundIsAging()) {
            state.PauseTiming();
            pipeline.refreshBackground();
            Pipeline::settle();
            state.ResumeTiming();
        }
    }
    setCounters(state, count);
    state.counters["markers"] = pipeline.markerCount();
}

void BM_PipelineChanged(benchmark::State &state)
{
    runPipeline(state, true);
}
BENCHMARK(BM_PipelineChanged)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);

void BM_PipelineUnchanged(benchmark::State &state)
{
    runPipeline(state, false);
}
BENCHMARK(BM_PipelineUnchanged)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);

void BM_PipelineChangedPainted(benchmark::State &state)
{
    runPipeline(state, true, true);
}
BENCHMARK(BM_PipelineChangedPainted)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);

// What maphost spends on the same notification before the plug-in sees it:
// its JSON reader, from the WebSocket's text message to the variant map.
void BM_HostJsonParse(benchmark::State &state)
{
    const int count = int(state.range(0));
    const QVariantMap message {{"jsonrpc", "2.0"}, {"method", "objects"},
        {"params", objectsParams(QStringLiteral("M"), count, 0.5)}};
    benchmarkJsonReader(
        state, QString::fromUtf8(QJsonDocument::fromVariant(message).toJson(QJsonDocument::Compact)));
    setCounters(state, count);
}
BENCHMARK(BM_HostJsonParse)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    return runBenchmarksInGuiApplication(argc, argv);
}
