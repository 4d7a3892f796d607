// A timed offscreen run: after the given time it writes a screenshot of the
// window, making its folder if need be, and finishes with an exit code (0, or
// NoSensors, NoScreenshot, or NoConnection when a service was never connected).
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

class FrameStats;
class MapHost;
class QWidget;

class HeadlessRunner : public QObject
{
    Q_OBJECT

public:
    enum ExitCode { Success = 0, NoSensors = 3, NoScreenshot = 4, NoConnection = 5 };

    // stats may be null; when given it is restarted as soon as objects show.
    HeadlessRunner(MapHost *host, QWidget *window, FrameStats *stats, QObject *parent = nullptr);

    void start(double seconds, const QString &screenshotFile);

signals:
    void finished(int exitCode);

private:
    void watch();
    void finish();

    MapHost *m_host;
    QPointer<QWidget> m_window;
    FrameStats *m_stats;
    QString m_screenshotFile;
    QTimer m_deadline;
    QTimer m_watch;
    bool m_objectsSeen = false;
};
