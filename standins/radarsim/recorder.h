// Writes a relayed conversation as JSON lines: a header line, then one line per
// connection event and per message, each with its time since the recording began.
#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QUrl>

class Recorder
{
public:
    enum Sender { Client, Service };

    static constexpr int formatVersion = 1;

    // Creates or truncates the file and writes the header.
    bool open(const QString &fileName, const QUrl &upstream, QString *error);
    bool isOpen() const { return m_file.isOpen(); }
    qint64 messageCount() const { return m_messages; }
    QString fileName() const { return m_file.fileName(); }

    void connectionOpened(int connection, const QString &peer);
    void connectionClosed(int connection);
    void message(int connection, Sender sender, const QString &text);

private:
    void writeLine(const QJsonObject &line);

    QFile m_file;
    QElapsedTimer m_clock;
    qint64 m_messages = 0;
};
