// Cost of decoding and signalling an "objects" notification in a started
// adapter, per object, next to maphost's own cost of reading the same
// notification's text into variants; prints the ratio of their medians at the
// end. The cost of a sensor report against the number of sensors held. And the
// cost of a "pvr" whose detector the network does not know, from the client's
// notification through the adapter to the root object.
#include "adapter/smadapter.h"
#include "base/log.h"
#include "bench/jsonparse.h"
#include "jsonrpcobject.h"
#include "plugin/radarplugin.h"

#include <QCoreApplication>
#include <QGraphicsRectItem>
#include <QHash>
#include <QMap>
#include <QPointF>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace {

const QString serial = QStringLiteral("S1");

QVariant paramsOf(const QString &text)
{
    QVariant message;
    JsonReader::parse(text, &message);
    return message.toMap().value(QStringLiteral("params"));
}

// Receives the object signals as the root object does.
class Receiver : public QObject
{
    Q_OBJECT
public:
    long long changes = 0;

public slots:
    void on_objectChanged(QString sensor, int id, QPointF pos, qreal angle, qreal speed, qreal length)
    {
        benchmark::DoNotOptimize(sensor);
        benchmark::DoNotOptimize(id + pos.x() + angle + speed + length);
        ++changes;
    }
};

void BM_HostJsonParse(benchmark::State &state)
{
    const int objects = int(state.range(0));
    benchmarkJsonReader(state, objectsNotificationText(objects, 0));
    state.SetItemsProcessed(state.iterations() * objects);
}

// changed = 1: every object moves in every notification; 0: every notification repeats the last.
void BM_AdapterObjects(benchmark::State &state)
{
    const int objects = int(state.range(0));
    const bool changed = state.range(1) != 0;
    RadarLog::setLevel(0);

    JsonRpcObject rpc;
    rpc.setConnected(true, false);
    SmAdapter adapter(&rpc, nullptr);
    Receiver receiver;
    QObject::connect(&adapter, &SmAdapter::objectChanged, &receiver, &Receiver::on_objectChanged);
    adapter.start();
    rpc.notify(QStringLiteral("sensorChanged"),
        QVariantMap {{QStringLiteral("changes"),
            QVariantMap {{QStringLiteral("serial"), serial}, {QStringLiteral("lat"), 47.37},
                {QStringLiteral("lon"), 8.54}, {QStringLiteral("angle"), 30}}}});

    const QVariant batches[2] = {
        paramsOf(objectsNotificationText(objects, 0)), paramsOf(objectsNotificationText(objects, 0.25))};
    const QString event = QStringLiteral("objects");
    rpc.notify(event, batches[1]);
    receiver.changes = 0;

    long long n = 0;
    for (auto _ : state)
        rpc.notify(event, batches[changed ? (n++ & 1) : 1]);

    const long long expected = changed ? state.iterations() * objects : 0;
    if (receiver.changes != expected)
        state.SkipWithError("the adapter did not announce the expected changes");
    state.SetItemsProcessed(state.iterations() * objects);
}

BENCHMARK(BM_HostJsonParse)->Arg(64)->Arg(256);
BENCHMARK(BM_AdapterObjects)->ArgNames({"objects", "changed"})->ArgsProduct({{64, 256}, {1, 0}});

QVariantMap sensorMapAt(int index, int angle)
{
    // A grid of sensors 0.01 degrees apart, about a kilometre.
    return QVariantMap {{QStringLiteral("changes"),
        QVariantMap {{QStringLiteral("serial"), QStringLiteral("S%1").arg(index)},
            {QStringLiteral("lat"), 47.0 + (index % 100) * 0.01},
            {QStringLiteral("lon"), 8.0 + (index / 100) * 0.01}, {QStringLiteral("angle"), angle},
            {QStringLiteral("radius"), 250.0}}}};
}

// A connection holds sensors sensors; each iteration one of them, in turn, turns
// by a degree and back, which moves its sector and the adapter's bound. The
// 10-sensor case is the floor: the cost of a report may not grow from there
// with the sensors held.
void BM_AdapterSensorReport(benchmark::State &state)
{
    const int sensors = int(state.range(0));
    RadarLog::setLevel(0);

    JsonRpcObject rpc;
    rpc.setConnected(true, false);
    SmAdapter adapter(&rpc, nullptr);
    adapter.start();
    const QString event = QStringLiteral("sensorChanged");
    std::vector<QVariant> reports[2];
    for (int i = 0; i < sensors; ++i) {
        reports[0].emplace_back(sensorMapAt(i, (i * 37) % 360));
        reports[1].emplace_back(sensorMapAt(i, (i * 37) % 360 + 1));
        rpc.notify(event, reports[0].back());
    }
    long long announced = 0;
    QObject::connect(&adapter, &SmAdapter::sensorChanged, [&announced] { ++announced; });

    long long n = 0;
    for (auto _ : state) {
        rpc.notify(event, reports[(n / sensors + 1) % 2][n % sensors]);
        ++n;
    }
    if (announced != n)
        state.SkipWithError("a report was not announced as a change");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AdapterSensorReport)->ArgName("sensors")->Arg(10)->Arg(1000)->Arg(10000);

// A network plug-in with detectors of other sensors only, found in a hash as the host's are.
class Network : public QObject
{
    Q_OBJECT
public:
    Network()
    {
        for (int i = 0; i < 1000; ++i)
            m_detectors.insert(QStringLiteral("smsensOther%1z1").arg(i), &m_detector);
    }

    Q_INVOKABLE QGraphicsItem *findItemByName(QString name)
    {
        ++lookups;
        return m_detectors.value(name);
    }
    Q_INVOKABLE void pulseItem(QGraphicsItem *, QColor, int) { }

    long long lookups = 0;

signals:
    void networksUnloaded();

private:
    QGraphicsRectItem m_detector;
    QHash<QString, QGraphicsItem *> m_detectors;
};

// A listed sensor has reported names distinct zones, none of which the network
// knows; then each iteration is one more "pvr". new = 0: for the latest zone
// again, whose name is held; new = 1: for a zone never seen, asked once.
void BM_PvrUnknownDetector(benchmark::State &state)
{
    const int names = int(state.range(0));
    const bool fresh = state.range(1) != 0;
    RadarLog::setLevel(0);

    RadarPlugin plugin;
    Network network;
    plugin.setKolvarPlugin(&network);
    JsonRpcObject rpc;
    rpc.setConnected(true, false);
    plugin.addSensorsObject(&rpc);
    rpc.notify(QStringLiteral("sensorChanged"),
        QVariantMap {{QStringLiteral("changes"),
            QVariantMap {{QStringLiteral("serial"), serial}, {QStringLiteral("lat"), 47.37},
                {QStringLiteral("lon"), 8.54}}}});

    const QString event = QStringLiteral("pvr");
    const QString zoneKey = QStringLiteral("zone");
    QVariantMap params {{QStringLiteral("sens_id"), serial}, {QStringLiteral("obj_id"), 7},
        {QStringLiteral("lane"), -1}, {QStringLiteral("line"), -1}, {zoneKey, 0}};
    for (int zone = 0; zone < names; ++zone) {
        params[zoneKey] = zone;
        rpc.notify(event, params);
    }
    const long long lookupsBefore = network.lookups;

    int zone = names - 1;
    for (auto _ : state) {
        if (fresh)
            ++zone;
        params[zoneKey] = zone;
        rpc.notify(event, params);
    }

    const long long expected = fresh ? state.iterations() : 0;
    if (network.lookups - lookupsBefore != expected)
        state.SkipWithError("the network was not asked exactly for the names not held");
    state.SetItemsProcessed(state.iterations());
}

// 10 names: the floor, a set far from its bound; 100,000: ten times the names it holds.
BENCHMARK(BM_PvrUnknownDetector)
    ->ArgNames({"names", "new"})
    ->ArgsProduct({{10, 100000}, {0, 1}})
    ->Unit(benchmark::kNanosecond);

// Prints, after the usual table, ns per object for every batch size, as the
// median of the repetitions with their range, and the ratio of the medians to
// the JSON cost of the same batch size.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            const std::string name = run.run_name.str();
            if (run.error_occurred || run.iterations == 0 || objectCount(name) <= 0)
                continue;
            // With --benchmark_report_aggregates_only only the aggregates come.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type != Run::RT_Iteration && !median)
                continue;
            if (m_samples.find(name) == m_samples.end())
                m_names.push_back(name);
            Samples &samples = m_samples[name];
            const double ns = run.GetAdjustedRealTime() * unitToNs(run.time_unit);
            if (median)
                samples.reportedMedian = ns;
            else
                samples.repetitions.push_back(ns);
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        QMap<int, double> jsonPerObject;
        for (const std::string &name : m_names) {
            if (name.rfind("BM_HostJsonParse", 0) == 0)
                jsonPerObject[objectCount(name)] = m_samples[name].median() / objectCount(name);
        }
        std::printf("\n%-40s %12s %21s %12s\n", "per object (median of repetitions)", "ns/object", "range",
            "/ JSON cost");
        for (const std::string &name : m_names) {
            const Samples &samples = m_samples[name];
            const int objects = objectCount(name);
            const double perObject = samples.median() / objects;
            const double json = jsonPerObject.value(objects);
            std::printf("%-40s %12.1f ", name.c_str(), perObject);
            if (samples.repetitions.empty()) {
                std::printf("%21s", "");
            } else {
                const auto [low, high] =
                    std::minmax_element(samples.repetitions.cbegin(), samples.repetitions.cend());
                std::printf("%10.1f - %8.1f", *low / objects, *high / objects);
            }
            std::printf(" %12.3f\n", json > 0 ? perObject / json : 0.0);
        }
    }

private:
    // Per-iteration ns of each repetition, or only their median as the library reported it.
    struct Samples
    {
        std::vector<double> repetitions;
        double reportedMedian = 0;

        double median() const
        {
            if (repetitions.empty())
                return reportedMedian;
            std::vector<double> sorted = repetitions;
            std::sort(sorted.begin(), sorted.end());
            const size_t n = sorted.size();
            return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
        }
    };

    static double unitToNs(benchmark::TimeUnit unit)
    {
        switch (unit) {
        case benchmark::kSecond:
            return 1e9;
        case benchmark::kMillisecond:
            return 1e6;
        case benchmark::kMicrosecond:
            return 1e3;
        default:
            return 1;
        }
    }
    // The batch size of an object benchmark: the first argument after its name; 0 for others.
    static int objectCount(const std::string &name)
    {
        if (name.rfind("BM_HostJsonParse/", 0) != 0 && name.rfind("BM_AdapterObjects/", 0) != 0)
            return 0;
        std::string arg = name.substr(name.find('/') + 1);
        const auto colon = arg.find(':');
        if (colon != std::string::npos && colon < arg.find('/'))
            arg = arg.substr(colon + 1);
        return std::atoi(arg.c_str());
    }

    // By benchmark name, in the order first run.
    std::vector<std::string> m_names;
    std::map<std::string, Samples> m_samples;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

#include "bench_adapter.moc"
