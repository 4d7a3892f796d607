// A recording made by the relay, read back as the timeline of one connection:
// what the service sent it, with the times relative to the connection's opening.
#pragma once

#include <QJsonArray>
#include <QString>
#include <QVector>

struct Recording
{
    // A larger file is refused: the whole timeline is held in memory.
    static constexpr qint64 maxFileBytes = 256 * 1024 * 1024;

    struct Entry
    {
        qint64 ms = 0; // since the connection opened
        QString event; // the notification's method; empty for a sensor list answer
        QString message; // the notification as it was sent
        QJsonArray sensors; // the "result" of a sensorsList answer
    };

    int connection = 0; // the recorded connection the timeline comes from
    QVector<Entry> timeline;
    QJsonArray firstSensors; // the first sensor list answered, empty if none

    // Reads the first connection that received anything. False with a one-line *error.
    static bool load(const QString &fileName, Recording *recording, QString *error);
};
