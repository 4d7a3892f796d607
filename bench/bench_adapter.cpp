// Cost of decoding and signalling an "objects" notification in a started
// adapter, per object, next to maphost's own cost of reading the same
// notification's text into variants. Prints the ratio of the two at the end.
#include "adapter/smadapter.h"
#include "bench/jsonparse.h"
#include "jsonrpcobject.h"
#include "plugin/log.h"

#include <QCoreApplication>
#include <QMap>
#include <QPointF>

#include <benchmark/benchmark.h>

#include <cstdio>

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

// Prints, after the usual table, ns per object and the ratio to the JSON cost of the same batch size.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration || run.iterations == 0)
                continue;
            const double perIteration = run.GetAdjustedRealTime() * unitToNs(run.time_unit);
            m_results.push_back({run.benchmark_name(), perIteration});
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        QMap<int, double> jsonPerObject;
        for (const Result &r : m_results) {
            const int objects = objectCount(r.name);
            if (r.name.rfind("BM_HostJsonParse", 0) == 0 && objects > 0)
                jsonPerObject[objects] = r.nsPerIteration / objects;
        }
        std::printf("\n%-48s %12s %12s\n", "per object", "ns/object", "/ JSON cost");
        for (const Result &r : m_results) {
            const int objects = objectCount(r.name);
            if (objects <= 0)
                continue;
            const double perObject = r.nsPerIteration / objects;
            const double json = jsonPerObject.value(objects);
            std::printf(
                "%-48s %12.1f %12.3f\n", r.name.c_str(), perObject, json > 0 ? perObject / json : 0.0);
        }
    }

private:
    struct Result
    {
        std::string name;
        double nsPerIteration;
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
    // The batch size: the first argument after the benchmark's name.
    static int objectCount(const std::string &name)
    {
        const auto slash = name.find('/');
        if (slash == std::string::npos)
            return 0;
        std::string arg = name.substr(slash + 1);
        const auto colon = arg.find(':');
        if (colon != std::string::npos && colon < arg.find('/'))
            arg = arg.substr(colon + 1);
        return std::atoi(arg.c_str());
    }

    std::vector<Result> m_results;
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
