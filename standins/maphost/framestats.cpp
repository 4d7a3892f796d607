#include "framestats.h"

#include "maphost.h"
#include "mapview.h"

#include <time.h>

namespace {

qint64 threadCpuNs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

} // namespace

FrameStats::FrameStats(MapHost *host, QObject *parent) : QObject(parent), m_host(host)
{
    connect(host->view(), &MapView::framePainted, this, [this] { ++m_frames; });
    m_sampler.setInterval(250);
    connect(&m_sampler, &QTimer::timeout, this, &FrameStats::sampleMarkers);
    restart();
}

void FrameStats::restart()
{
    m_frames = 0;
    m_wall.start();
    m_cpuStartNs = threadCpuNs();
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
    return wallNs > 0.0 ? (threadCpuNs() - m_cpuStartNs) / wallNs : 0.0;
}

double FrameStats::paintShare() const
{
    const double wallNs = double(m_wall.nsecsElapsed());
    return wallNs > 0.0 ? (m_host->view()->paintNanoseconds() - m_paintStartNs) / wallNs : 0.0;
}

void FrameStats::sampleMarkers()
{
    const int markers = m_host->markerCount();
    m_minMarkers = qMin(m_minMarkers, markers);
    m_maxMarkers = qMax(m_maxMarkers, markers);
}

QString FrameStats::summary() const
{
    return QStringLiteral("frames: %1 in %2 s, %3 fps, GUI thread busy %4 % (painting %5 %), markers on the "
                          "map %6 to %7, antialiasing %8")
        .arg(m_frames)
        .arg(seconds(), 0, 'f', 1)
        .arg(framesPerSecond(), 0, 'f', 1)
        .arg(100.0 * guiThreadShare(), 0, 'f', 1)
        .arg(100.0 * paintShare(), 0, 'f', 1)
        .arg(m_minMarkers)
        .arg(m_maxMarkers)
        .arg(m_host->view()->isAntialiased() ? QStringLiteral("on") : QStringLiteral("off"));
}
