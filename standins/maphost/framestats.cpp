/*
 * Measures frame rate, CPU use, message latency and marker counts over a window that restart
 * opens. A handled message leaves its arrival time in m_waiting, and the next painted frame turns
 * all waiting times into latencies in the histogram and empties the list. CPU and paint time are
 * running totals, so restart keeps their start values and the share methods divide the growth
 * since then by the wall time.
 */
#include "framestats.h"

#include "jsonrpcconnection.h"
#include "maphost.h"
#include "mapview.h"
#include "threadcputime.h"

#include <cmath>

void LatencyHistogram::add(qint64 nanoseconds)
{
    // Fractions are cut off: 16700000 ns goes to bucket 16. Negative values go to bucket 0 and
    // anything above 10000 ms to the last bucket, which keeps the index within the vector.
    const qint64 ms = qBound(qint64(0), nanoseconds / 1000000, qint64(maxMs));
    ++m_buckets[size_t(ms)];
    ++m_count;
}

void LatencyHistogram::clear()
{
    std::fill(m_buckets.begin(), m_buckets.end(), 0);
    m_count = 0;
}

int LatencyHistogram::percentileMs(double share) const
{
    if (m_count == 0)
        return -1;
    // The rank of the latency looked for, at least 1. With latencies of 3, 3, 8, 20 and 12000 ms,
    // a share of 0.5 needs ceil(2.5) = 3 and gives 8; a share of 0.9 needs 5 and gives 10000, the
    // bound.
    const qint64 needed = qMax<qint64>(1, qint64(std::ceil(share * double(m_count))));
    qint64 seen = 0;
    for (int ms = 0; ms <= maxMs; ++ms) {
        seen += m_buckets[size_t(ms)];
        if (seen >= needed)
            return ms;
    }
    return maxMs;
}

FrameStats::FrameStats(MapHost *host, QObject *parent) : QObject(parent), m_host(host)
{
    connect(host->view(), &MapView::framePainted, this, &FrameStats::onFramePainted);
    connect(host, &MapHost::messageHandled, this, &FrameStats::onMessageHandled);
    connect(host, &MapHost::messagesShed, this, [this](int count) { m_shed += count; });
    m_sampler.setInterval(250);
    connect(&m_sampler, &QTimer::timeout, this, &FrameStats::sampleMarkers);
    restart();
}

void FrameStats::restart()
{
    m_frames = 0;
    m_shed = 0;
    // Messages handled before the window opened must not be timed by its first frame.
    m_waiting.clear();
    m_unmeasured = 0;
    m_latency.clear();
    m_wall.start();
    // Later readings subtract this one, so they must be taken on the same thread.
    m_cpuStartNs = threadCpuNanoseconds();
    m_paintStartNs = m_host->view()->paintNanoseconds();
    m_minMarkers = m_maxMarkers = m_host->markerCount();
    m_sampler.start();
}

double FrameStats::seconds() const
{
    return m_wall.nsecsElapsed() / 1e9;
}

double FrameStats::framesPerSecond() const
{
    const double elapsed = seconds();
    return elapsed > 0.0 ? m_frames / elapsed : 0.0;
}

double FrameStats::guiThreadShare() const
{
    const double wallNs = double(m_wall.nsecsElapsed());
    return wallNs > 0.0 ? (threadCpuNanoseconds() - m_cpuStartNs) / wallNs : 0.0;
}

double FrameStats::paintShare() const
{
    const double wallNs = double(m_wall.nsecsElapsed());
    return wallNs > 0.0 ? (m_host->view()->paintNanoseconds() - m_paintStartNs) / wallNs : 0.0;
}

void FrameStats::onMessageHandled(qint64 arrivalNs)
{
    // The bound keeps the list from growing without end while no frame is painted; summary reports
    // the excess as not timed.
    if (m_waiting.size() < size_t(maxWaiting))
        m_waiting.push_back(arrivalNs);
    else
        ++m_unmeasured;
}

void FrameStats::onFramePainted()
{
    ++m_frames;
    const qint64 now = steadyClockNs();
    // Arrivals at 100 ms and 108 ms with a frame ending at 116 ms give 16 ms and 8 ms. The arrival
    // times must come from the same clock as now.
    for (const qint64 arrival : m_waiting)
        m_latency.add(now - arrival);
    m_waiting.clear();
}

void FrameStats::sampleMarkers()
{
    // Sampled on a timer, so a peak or dip between two samples goes unnoticed.
    const int markers = m_host->markerCount();
    m_minMarkers = qMin(m_minMarkers, markers);
    m_maxMarkers = qMax(m_maxMarkers, markers);
}

QString FrameStats::summary() const
{
    const QString latency = m_latency.count() == 0
        ? QStringLiteral("no message shown")
        : QStringLiteral("arrival to end of frame p50 %1 ms, p90 %2 ms, p99 %3 ms over %4 messages")
              .arg(m_latency.percentileMs(0.5))
              .arg(m_latency.percentileMs(0.9))
              .arg(m_latency.percentileMs(0.99))
              .arg(m_latency.count());
    // Each arg fills the lowest-numbered marker left, so the calls must keep the order of the
    // numbers.
    return QStringLiteral(
        "frames: %1 in %2 s, %3 fps, GUI thread busy %4 % (painting %5 %), markers on the map "
        "%6 to %7, antialiasing %8; %9%10, messages shed %11")
        .arg(m_frames)
        .arg(seconds(), 0, 'f', 1)
        .arg(framesPerSecond(), 0, 'f', 1)
        .arg(100.0 * guiThreadShare(), 0, 'f', 1)
        .arg(100.0 * paintShare(), 0, 'f', 1)
        .arg(m_minMarkers)
        .arg(m_maxMarkers)
        .arg(m_host->view()->isAntialiased() ? QStringLiteral("on") : QStringLiteral("off"))
        .arg(latency)
        .arg(m_unmeasured > 0 ? QStringLiteral(" (%1 more not timed)").arg(m_unmeasured) : QString())
        .arg(m_shed);
}
