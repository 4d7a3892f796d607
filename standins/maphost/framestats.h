// Frames painted per second and the share of one CPU that the GUI thread used,
// over a measuring window; also the least and most object markers on the map.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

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
    int minMarkers() const { return m_minMarkers; }
    int maxMarkers() const { return m_maxMarkers; }
    QString summary() const;

private:
    void sampleMarkers();

    MapHost *m_host;
    QElapsedTimer m_wall;
    qint64 m_cpuStartNs = 0;
    qint64 m_paintStartNs = 0;
    int m_frames = 0;
    int m_minMarkers = 0;
    int m_maxMarkers = 0;
    QTimer m_sampler;
};
