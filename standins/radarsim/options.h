// The simulator's command line.
#pragma once

#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVector>

struct ScheduledDisconnect
{
    QString serial;
    double at = 0; // seconds after start
    double duration = -1; // seconds until it reconnects; negative: stays disconnected
};

struct Options
{
    enum Result { Run, Help, Error };
    // What radarsim serves: its own simulation, a relayed service, or a recording.
    enum Mode { Simulate, Relay, Replay };

    static constexpr quint16 defaultPort = 47800;

    quint16 port = defaultPort;
    QHostAddress listen = QHostAddress::LocalHost;
    QString scenarioFile;
    QString outDir;
    bool load = false;
    int loadSensors = 0;
    int loadVehicles = 0;
    int loadCycleMs = 0;
    QVector<ScheduledDisconnect> disconnects;
    QStringList faults;
    QUrl upstream;
    QString recordFile;
    QString replayFile;
    double speed = 1.0;
    bool loop = false;

    Mode mode() const;

    // arguments[0] is the program. On Help, message holds the help text; on Error, one line.
    static Result parse(const QStringList &arguments, Options *options, QString *message);
};
