// Frames painted per second and the share of one CPU that the GUI thread used,
// over a measuring window; the latency from a message's arrival to the end of
// the frame after its handling; messages shed; the least and most object
// markers on the map.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <vector>

// Latencies in whole milliseconds, up to a bound that takes the longer ones.
class LatencyHistogram
{
public:
    static constexpr int maxMs = 10000;

    void add(qint64 nanoseconds);
    void clear();
    qint64 count() const { return m_count; }
    // The least whole milliseconds that a share (0 to 1) of the latencies do not exceed; -1 when empty.
    int percentileMs(double share) const;

private:
    std::vector<qint64> m_buckets = std::vector<qint64>(maxMs + 1);
    qint64 m_count = 0;
};

class MapHost;

class FrameStats : public QObject
{
    Q_OBJECT

public:
    explicit FrameStats(MapHost *host, QObject *parent = nullptr);

    // Starts a new window; call on the GUI thread.
    void restart();
    int frames() const { return m_frames; }
    double seconds() const;
    double framesPerSecond() const;
    // CPU time of the GUI thread over wall time, 0 to 1.
    double guiThreadShare() const;
    // Painting's share of wall time, 0 to 1.
    double paintShare() const;
    const LatencyHistogram &latency() const { return m_latency; }
    int messagesShed() const { return m_shed; }
    int minMarkers() const { return m_minMarkers; }
    int maxMarkers() const { return m_maxMarkers; }
    QString summary() const;

    // Messages handled and not shown in a frame yet are timed from this many on only by their count.
    static constexpr int maxWaiting = 100000;

private:
    void sampleMarkers();
    void onMessageHandled(qint64 arrivalNs);
    void onFramePainted();

    MapHost *m_host;
    QElapsedTimer m_wall;
    qint64 m_cpuStartNs = 0;
    qint64 m_paintStartNs = 0;
    int m_frames = 0;
    int m_minMarkers = 0;
    int m_maxMarkers = 0;
    int m_shed = 0;
    std::vector<qint64> m_waiting;
    qint64 m_unmeasured = 0;
    LatencyHistogram m_latency;
    QTimer m_sampler;
};
