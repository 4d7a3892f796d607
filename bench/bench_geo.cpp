// Cost of the geo library's conversions, which the sector and marker paths call per point.
#include "geo/geoconfig.h"
#include "host/qkolvar.h"

#include <benchmark/benchmark.h>

namespace {

// Times one point's conversion in each direction and the stroking of a whole lane; each benchmark
// sets the central meridian before its first conversion, so none relies on another having run.
const QPointF junction(47.37, 8.54);

void BM_GeoToXY(benchmark::State &state)
{
    setGeoCentralMeridian(8.54);
    QPointF p = junction;
    for (auto _ : state) {
        benchmark::DoNotOptimize(geoToXY(p));
        // A slightly different input each pass, so no result can simply be reused.
        p.rx() += 1e-9;
    }
}
BENCHMARK(BM_GeoToXY);

void BM_XyToGeo(benchmark::State &state)
{
    setGeoCentralMeridian(8.54);
    QPointF xy = geoToXY(junction);
    for (auto _ : state) {
        benchmark::DoNotOptimize(xyToGeo(xy));
        xy.rx() += 1e-3;
    }
}
BENCHMARK(BM_XyToGeo);

void BM_StrokeLane(benchmark::State &state)
{
    setGeoCentralMeridian(8.54);
    const QPointF c = geoToXY(junction);
    GeoPolyline lane(true);
    // The second coordinate climbs from 0 to 4.8 over seven points, then drops back, so longer
    // lanes bend.
    for (int i = 0; i < state.range(0); ++i)
        lane.append(c + QPointF(i * 5.0, (i % 7) * 0.8));
    for (auto _ : state)
        benchmark::DoNotOptimize(lane.stroke(3.5).geo());
    // Counts points, not lanes, making the 4 and 64 point rates comparable.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StrokeLane)->Arg(4)->Arg(64);

} // namespace

BENCHMARK_MAIN();
