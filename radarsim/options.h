// The simulator's command line.
#pragma once

#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <QVector>

struct ScheduledDisconnect
{
    QString serial;
    double at = 0; // seconds after start
    double duration = -1; // seconds until it reconnects; negative: stays disconnected
};

struct Options
{
    quint16 port = 47800;
    QHostAddress listen = QHostAddress::LocalHost;
    QString scenarioFile;
    QString outDir;
    bool load = false;
    int loadSensors = 0;
    int loadVehicles = 0;
    int loadCycleMs = 0;
    QVector<ScheduledDisconnect> disconnects;
    bool help = false;

    // False with a one-line *error for a wrong argument. args holds the program name first.
    static bool parse(const QStringList &args, Options *options, QString *error);
    static QString helpText();
};
