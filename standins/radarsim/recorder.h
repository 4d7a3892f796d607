// Writes a relayed conversation as JSON lines: a header line, then one line per
// connection event and per message, each with its time since the recording began.
#pragma once

#include "recording.h"

#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QUrl>

class Recorder
{
public:
    enum Sender { Client, Service };

    static constexpr int formatVersion = 1;
    // Recording stops, with a warning, before the file would pass what a replay loads.
    static constexpr qint64 defaultMaxBytes = Recording::maxFileBytes;

    // Creates or truncates the file and writes the header.
    bool open(const QString &fileName, const QUrl &upstream, QString *error);
    bool isOpen() const { return m_file.isOpen(); }
    // Whether recording stopped at the size bound.
    bool isFull() const { return m_full; }
    void setMaxBytes(qint64 bytes) { m_maxBytes = bytes; }
    qint64 messageCount() const { return m_messages; }
    QString fileName() const { return m_file.fileName(); }

    void connectionOpened(int connection, const QString &peer);
    void connectionClosed(int connection);
    void message(int connection, Sender sender, const QString &text);

private:
    // False when nothing was written.
    bool writeLine(const QJsonObject &line);

    QFile m_file;
    QElapsedTimer m_clock;
    qint64 m_messages = 0;
    qint64 m_written = 0;
    qint64 m_maxBytes = defaultMaxBytes;
    bool m_full = false;
};
