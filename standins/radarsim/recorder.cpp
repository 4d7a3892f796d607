/*
 * Appends a conversation to a file as compact JSON objects, one per line, timed in milliseconds by
 * a clock that open starts. open has to come first; its header line and all later events and
 * messages go through writeLine. That method alone writes and counts bytes, and at the size bound
 * it closes the file, after which further calls write nothing.
 */
#include "recorder.h"

#include "jsonreader.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

bool Recorder::open(const QString &fileName, const QUrl &upstream, QString *error)
{
    m_file.setFileName(fileName);
    m_written = 0;
    m_full = false;
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = QStringLiteral("cannot write the recording %1: %2").arg(fileName, m_file.errorString());
        return false;
    }
    // Later lines count from this moment; the UTC "start" in the header ties them to the calendar.
    m_clock.start();
    writeLine({
        {QStringLiteral("recording"), QStringLiteral("radarsim")},
        {QStringLiteral("version"), formatVersion},
        {QStringLiteral("upstream"), upstream.toString()},
        {QStringLiteral("start"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
    });
    return true;
}

void Recorder::connectionOpened(int connection, const QString &peer)
{
    writeLine({{QStringLiteral("t"), double(m_clock.elapsed())}, {QStringLiteral("conn"), connection},
        {QStringLiteral("event"), QStringLiteral("open")}, {QStringLiteral("peer"), peer}});
}

void Recorder::connectionClosed(int connection)
{
    writeLine({{QStringLiteral("t"), double(m_clock.elapsed())}, {QStringLiteral("conn"), connection},
        {QStringLiteral("event"), QStringLiteral("close")}});
}

void Recorder::message(int connection, Sender sender, const QString &text)
{
    // writeLine checks this as well, but returning here saves parsing messages once the file is
    // closed.
    if (!m_file.isOpen())
        return;
    QJsonObject line {{QStringLiteral("t"), double(m_clock.elapsed())}, {QStringLiteral("conn"), connection},
        {QStringLiteral("from"), sender == Client ? QStringLiteral("client") : QStringLiteral("service")}};
    // A message that is not a JSON object is kept as its text, so that faults can be replayed too. Read
    // with JsonReader: QJsonDocument::fromJson leaks on some duplicate names a client may send.
    QVariant value;
    // An array such as [1] is valid JSON but no object, so it goes under "text", which
    // Recording::load passes over.
    if (JsonReader::parse(text, &value) && value.userType() == QMetaType::QVariantMap)
        line.insert(QStringLiteral("msg"), QJsonObject::fromVariantMap(value.toMap()));
    else
        line.insert(QStringLiteral("text"), text);
    if (writeLine(line))
        ++m_messages;
}

bool Recorder::writeLine(const QJsonObject &line)
{
    if (!m_file.isOpen())
        return false;
    const QByteArray text = QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
    // Tested before writing, so that no line is cut short. With a bound of 100 and 90 bytes
    // written, a line of 10 bytes with its newline still fits, and one of 11 ends the recording.
    if (m_written + text.size() > m_maxBytes) {
        qWarning("radarsim: the recording %s is full: %lld bytes, and the next line would pass %lld; "
                 "recording stops, relaying goes on",
            qPrintable(m_file.fileName()), m_written, m_maxBytes);
        m_file.close();
        // isOpen is false for a file never opened as well; this flag tells the two apart.
        m_full = true;
        return false;
    }
    m_file.write(text);
    m_written += text.size();
    // Flushed per line: a recording must survive the relay being killed.
    m_file.flush();
    return true;
}
