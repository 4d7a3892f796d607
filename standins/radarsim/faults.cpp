/*
 * Keeps a set of fault bits and answers from it what a new connection receives unasked, which
 * unsubscriptions take effect, which methods get an answer and how an outgoing message is altered.
 * Messages come in as finished compact JSON text. Rewriting first changes values through a parsed
 * document and only then splices raw text in, because a QJsonObject cannot hold the same key
 * twice. Without a matching fault, text and lists pass through unchanged.
 */
#include "faults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QStringList objectEvents {QStringLiteral("objects"), QStringLiteral("pvr")};

// Converts only the direct members; numbers inside nested objects or arrays stay numbers. Twelve
// significant digits are kept, so 0.1 becomes "0.1", while 1234567890123 becomes
// "1.23456789012e+12".
QJsonObject withNumbersAsText(const QJsonObject &object)
{
    QJsonObject result;
    for (auto it = object.begin(); it != object.end(); ++it)
        result.insert(it.key(), it->isDouble() ? QJsonValue(QString::number(it->toDouble(), 'g', 12)) : *it);
    return result;
}

QJsonObject withLatLonSwapped(QJsonObject sensor)
{
    const QJsonValue lat = sensor.value(QLatin1String("lat"));
    const QJsonValue lon = sensor.value(QLatin1String("lon"));
    // A map of changes may carry just one of the two; it is then left as it is.
    if (!lat.isUndefined() && !lon.isUndefined()) {
        sensor.insert(QStringLiteral("lat"), lon);
        sensor.insert(QStringLiteral("lon"), lat);
    }
    return sensor;
}

} // namespace

const QStringList &Faults::names()
{
    // The position of a name is its bit in Kind: "strings-for-numbers" at index 2 gives 1 << 2 =
    // 0x4. Reordering one list without the other selects the wrong faults.
    static const QStringList kinds {QStringLiteral("objects-before-subscribe"),
        QStringLiteral("objects-after-unsubscribe"), QStringLiteral("strings-for-numbers"),
        QStringLiteral("swapped-lat-lon"), QStringLiteral("no-subscribe-answer"),
        QStringLiteral("deep-nesting"), QStringLiteral("duplicate-members")};
    return kinds;
}

Faults::Faults(const QStringList &kinds)
{
    for (const QString &kind : kinds) {
        // An unknown name gives -1 and is ignored, and a repeated name sets the same bit again.
        const int index = names().indexOf(kind);
        if (index >= 0)
            m_kinds |= 1 << index;
    }
}

QStringList Faults::initialSubscriptions() const
{
    return has(ObjectsBeforeSubscribe) ? objectEvents : QStringList();
}

QStringList Faults::honouredUnsubscribe(const QStringList &events) const
{
    if (!has(ObjectsAfterUnsubscribe))
        return events;
    QStringList honoured;
    for (const QString &event : events) {
        if (!objectEvents.contains(event))
            honoured.append(event);
    }
    return honoured;
}

bool Faults::answers(const QString &method) const
{
    return !(has(NoSubscribeAnswer) && method == QLatin1String("subscribe"));
}

QString Faults::rewrite(const QString &message) const
{
    const QString text = rewriteValues(message);
    if (!has(DeepNesting) && !has(DuplicateMembers))
        return text;
    // Members put in front of the params of the compact text.
    const QString params = QStringLiteral("\"params\":{");
    // Relies on compact text, without a space after the colon, and on params being an object.
    const int at = text.indexOf(params);
    // Notifications only: responses have no method.
    if (at < 0 || !text.contains(QLatin1String("\"method\":")))
        return text;
    QString rewritten = text;
    if (has(DeepNesting) && text.contains(QLatin1String("\"method\":\"objects\""))) {
        constexpr int depth = 300;
        // The members go right behind the opening brace, hence the comma at their end.
        rewritten.insert(at + params.size(),
            QStringLiteral("\"trace\":") + QString(depth, QLatin1Char('[')) +
                QString(depth, QLatin1Char(']')) + QLatin1Char(','));
    }
    // The insertion above lies behind this position, so the offset still points at the real
    // params, which end up second.
    if (has(DuplicateMembers))
        rewritten.insert(at, QStringLiteral("\"params\":{\"stale\":[{\"serial\":\"\"}]},"));
    return rewritten;
}

QString Faults::rewriteValues(const QString &message) const
{
    // Skips the parsing, so the message also keeps its exact text.
    if (!has(StringsForNumbers) && !has(SwappedLatLon))
        return message;
    QJsonObject root = QJsonDocument::fromJson(message.toUtf8()).object();
    const QString method = root.value(QLatin1String("method")).toString();
    QJsonObject params = root.value(QLatin1String("params")).toObject();
    if (has(StringsForNumbers) && method == QLatin1String("objects")) {
        // Qt's JSON values are copies, so each changed level has to be inserted into its parent
        // again, from obj_data up to the root.
        QJsonObject data = params.value(QLatin1String("event_data")).toObject();
        QJsonArray objects;
        for (const QJsonValue &object : data.value(QLatin1String("obj_data")).toArray())
            objects.append(withNumbersAsText(object.toObject()));
        data.insert(QStringLiteral("obj_data"), objects);
        params.insert(QStringLiteral("event_data"), data);
        root.insert(QStringLiteral("params"), params);
    }
    if (has(SwappedLatLon) && method == QLatin1String("sensorChanged")) {
        params.insert(
            QStringLiteral("changes"), withLatLonSwapped(params.value(QLatin1String("changes")).toObject()));
        root.insert(QStringLiteral("params"), params);
    }
    // A response names no method, so a list of sensors is recognised by its result being an array.
    if (has(SwappedLatLon) && root.value(QLatin1String("result")).isArray()) {
        QJsonArray sensors;
        for (const QJsonValue &sensor : root.value(QLatin1String("result")).toArray())
            sensors.append(withLatLonSwapped(sensor.toObject()));
        root.insert(QStringLiteral("result"), sensors);
    }
    return QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Compact));
}
