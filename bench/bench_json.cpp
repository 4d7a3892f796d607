// maphost's JSON reader against QJsonDocument, in the same run, on the text of
// "objects" notifications of 1 to 2,048 objects: the time from a WebSocket text
// message to the QVariant map that a client hands to the plug-in.
#include "jsonparse.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

// Both readers give the same values for the text measured.
bool readersAgree(const QString &text)
{
    QVariant value;
    return JsonReader::parse(text, &value) && value == readWithQJsonDocument(text);
}

void BM_JsonReader(benchmark::State &state)
{
    const int objects = int(state.range(0));
    const QString text = objectsNotificationText(objects, 0);
    if (!readersAgree(text)) {
        state.SkipWithError("the readers disagree on the notification");
        return;
    }
    benchmarkJsonReader(state, text);
    state.SetItemsProcessed(state.iterations() * objects);
    state.SetBytesProcessed(state.iterations() * text.toUtf8().size());
}

void BM_QJsonDocument(benchmark::State &state)
{
    const int objects = int(state.range(0));
    const QString text = objectsNotificationText(objects, 0);
    benchmarkQJsonDocument(state, text);
    state.SetItemsProcessed(state.iterations() * objects);
    state.SetBytesProcessed(state.iterations() * text.toUtf8().size());
}

} // namespace

// With --benchmark_repetitions, the range of the repetitions beside the median.
void sizesAndRange(benchmark::internal::Benchmark *b)
{
    b->Arg(1)->Arg(64)->Arg(500)->Arg(2048)->Unit(benchmark::kMicrosecond);
    b->ComputeStatistics(
        "min", [](const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); });
    b->ComputeStatistics(
        "max", [](const std::vector<double> &v) { return *std::max_element(v.begin(), v.end()); });
}

BENCHMARK(BM_JsonReader)->Apply(sizesAndRange);
BENCHMARK(BM_QJsonDocument)->Apply(sizesAndRange);

BENCHMARK_MAIN();
