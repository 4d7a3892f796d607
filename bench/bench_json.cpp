// maphost's JSON reader against QJsonDocument, in the same run, on the text of
// "objects" notifications of 1 to 2,048 objects: the time from a WebSocket text
// message to the QVariant map that a client hands to the plug-in, read anew or into
// the tree of a spent notification.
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

// A connection's reader fills the tree of a handed-back notification with the next one's values.
void BM_JsonReaderIntoSpent(benchmark::State &state)
{
    const int objects = int(state.range(0));
    const QString texts[] = {objectsNotificationText(objects, 0), objectsNotificationText(objects, 1)};
    JsonReader reader;
    QVariant value;
    if (!reader.readInto(texts[1], &value) || !reader.readInto(texts[0], &value) ||
        value != readWithQJsonDocument(texts[0])) {
        state.SkipWithError("reading into a spent value gave another value");
        return;
    }
    int next = 1;
    for (auto _ : state) {
        reader.readInto(texts[next], &value);
        benchmark::DoNotOptimize(value.constData());
        next ^= 1;
    }
    state.SetItemsProcessed(state.iterations() * objects);
    state.SetBytesProcessed(state.iterations() * texts[0].toUtf8().size());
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
BENCHMARK(BM_JsonReaderIntoSpent)->Apply(sizesAndRange);
BENCHMARK(BM_QJsonDocument)->Apply(sizesAndRange);

BENCHMARK_MAIN();
