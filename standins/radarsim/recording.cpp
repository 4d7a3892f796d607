/*
 * Reads a JSON lines recording and rebuilds what one connection received from the service. load
 * checks the header, sorts the lines into a ConnectionLog per connection number and picks the
 * first opened connection whose log has entries. addMessage filters: a client request only leaves
 * its method under its id, so that a later answer can be recognised as a sensor list. Lines are
 * therefore read in file order, a request before its answer.
 */
#include "recording.h"

#include "jsonreader.h"
#include "recorder.h"

#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

#include <algorithm>

namespace {

struct ConnectionLog
{
    // Negative until an "open" line is read; addMessage then counts from 0.
    qint64 openedMs = -1;
    QHash<QString, QString> requestMethods; // request id (as JSON text) to method
    QVector<Recording::Entry> entries;
};

// Recorded times are whole milliseconds that a double holds exactly: from 0 to below 2^53.
bool readTime(const QJsonValue &t, qint64 *ms)
{
    // The bound also keeps the conversion to qint64 within range. A fraction is cut off: 12.9
    // becomes 12.
    constexpr double limit = 9007199254740992.0; // 2^53
    if (!t.isDouble() || !(t.toDouble() >= 0.0 && t.toDouble() < limit))
        return false;
    *ms = qint64(t.toDouble());
    return true;
}

// A bare value is no document for QJsonDocument, hence the array around it. The text keeps types
// apart: the number 1 gives [1] and the string "1" gives ["1"], so they never match each other.
QString idKey(const QJsonValue &id)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray {id}).toJson(QJsonDocument::Compact));
}

// One message of a connection: client requests are remembered for the answers,
// service notifications and sensor list answers enter the timeline.
void addMessage(
    ConnectionLog *log, qint64 ms, const QString &from, const QJsonObject &message, const QString &text)
{
    const QJsonValue id = message.value(QLatin1String("id"));
    if (from == QLatin1String("client")) {
        // A client message without an id expects no answer, so there is nothing to remember.
        if (!id.isUndefined())
            log->requestMethods.insert(idKey(id), message.value(QLatin1String("method")).toString());
        return;
    }
    Recording::Entry entry;
    // A connection opened at 1500 ms and a message at 1740 ms give 240.
    entry.ms = ms - qMax<qint64>(log->openedMs, 0);
    if (id.isUndefined() && message.value(QLatin1String("method")).isString()) {
        entry.event = message.value(QLatin1String("method")).toString();
        entry.message = text;
    } else if (log->requestMethods.value(idKey(id)) == QLatin1String("sensorsList") &&
        message.value(QLatin1String("result")).isArray()) {
        // An id that was never requested yields an empty method and ends in the branch below. The
        // event stays empty here, which is how load finds sensor lists in the timeline.
        entry.sensors = message.value(QLatin1String("result")).toArray();
    } else {
        return;
    }
    log->entries.append(entry);
}

} // namespace

// *recording is changed only once a connection has been chosen, so it keeps its old content when
// this returns false.
bool Recording::load(const QString &fileName, Recording *recording, QString *error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the recording %1: %2").arg(fileName, file.errorString());
        return false;
    }
    if (file.size() > maxFileBytes) {
        *error =
            QStringLiteral("the recording %1 is larger than %2 MiB").arg(fileName).arg(maxFileBytes >> 20);
        return false;
    }
    QJsonObject header;
    JsonReader::parseObject(QString::fromUtf8(file.readLine()), &header);
    // A missing name reads as empty and a missing version as 0, so either one fails the check.
    if (header.value(QLatin1String("recording")).toString() != QLatin1String("radarsim") ||
        header.value(QLatin1String("version")).toInt() != Recorder::formatVersion) {
        *error = QStringLiteral("%1 is not a radarsim recording of version %2")
                     .arg(fileName)
                     .arg(Recorder::formatVersion);
        return false;
    }
    QMap<int, ConnectionLog> logs;
    QVector<int> openingOrder;
    for (int lineNumber = 2; !file.atEnd(); ++lineNumber) {
        const QByteArray line = file.readLine().trimmed();
        if (line.isEmpty())
            continue;
        QJsonObject entry;
        const bool parsed = JsonReader::parseObject(QString::fromUtf8(line), &entry);
        // toInt gives 0 when "conn" is missing or no whole number, so the test for values above 0
        // covers these cases.
        const int connection = entry.value(QLatin1String("conn")).toInt();
        qint64 ms = 0;
        if (!parsed || connection <= 0) {
            *error = QStringLiteral("%1:%2: not a line of a recording").arg(fileName).arg(lineNumber);
            return false;
        }
        if (!readTime(entry.value(QLatin1String("t")), &ms)) {
            *error =
                QStringLiteral("%1:%2: \"t\" is not a time from 0 to 2^53 ms").arg(fileName).arg(lineNumber);
            return false;
        }
        // The log is created at the first mention of a connection, but only an "open" line puts it
        // in openingOrder, from which the choice is made. "close" and "text" lines match neither
        // branch and add nothing.
        ConnectionLog &log = logs[connection];
        if (entry.value(QLatin1String("event")).toString() == QLatin1String("open")) {
            log.openedMs = ms;
            openingOrder.append(connection);
        } else if (entry.value(QLatin1String("msg")).isObject()) {
            const QJsonObject message = entry.value(QLatin1String("msg")).toObject();
            addMessage(&log, ms, entry.value(QLatin1String("from")).toString(), message,
                QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
        }
    }
    for (int connection : qAsConst(openingOrder)) {
        const ConnectionLog &log = logs[connection];
        if (log.entries.isEmpty())
            continue;
        recording->connection = connection;
        // The stable sort keeps entries of the same millisecond in the order they were recorded.
        recording->timeline = log.entries;
        // Lines are written as messages pass; keep the timeline in time order all the same.
        std::stable_sort(recording->timeline.begin(), recording->timeline.end(),
            [](const Entry &a, const Entry &b) { return a.ms < b.ms; });
        // Cleared first, so that a timeline of notifications alone leaves no list from an earlier
        // load.
        recording->firstSensors = {};
        for (const Entry &entry : qAsConst(recording->timeline)) {
            if (entry.event.isEmpty()) {
                recording->firstSensors = entry.sensors;
                break;
            }
        }
        return true;
    }
    *error = QStringLiteral("the recording %1 holds no message of a service").arg(fileName);
    return false;
}
