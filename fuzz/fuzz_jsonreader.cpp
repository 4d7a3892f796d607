// Differential target: maphost's JSON reader against QJsonDocument. The input is
// taken as UTF-8 and wrapped in brackets (QJsonDocument reads only objects and
// arrays at the top level). What the reader accepts QJsonDocument accepts too,
// with the same values; what QJsonDocument accepts the reader reads in
// QJsonDocument's strict writing. Texts with duplicate member names are left
// out: there the two legitimately differ (the reader keeps the last,
// QJsonDocument the first), and Qt 5.15's QJsonDocument leaks on some of them.

#include "jsonreader.h"

#include <QJsonDocument>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVector>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Whether some object of the text may have two members of one name. Only the
// raw names are compared: a name with an escape in an object of several members
// counts as a possible duplicate, since escapes can spell one name two ways.
bool mayHaveDuplicateNames(const QString &text)
{
    struct Scope
    {
        bool isObject;
        bool expectName;
        QSet<QStringView> names;
        bool escapedName;
    };
    QVector<Scope> scopes;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('"')) {
            const int start = ++i;
            bool escaped = false;
            while (i < text.size() && text.at(i) != QLatin1Char('"')) {
                if (text.at(i) == QLatin1Char('\\')) {
                    escaped = true;
                    ++i;
                }
                ++i;
            }
            if (scopes.isEmpty() || !scopes.last().isObject || !scopes.last().expectName)
                continue;
            Scope &scope = scopes.last();
            scope.expectName = false;
            const QStringView name = QStringView(text).mid(start, qMin(i, text.size()) - start);
            if (scope.names.contains(name))
                return true;
            scope.escapedName = scope.escapedName || escaped;
            scope.names.insert(name);
            if (scope.escapedName && scope.names.size() > 1)
                return true;
        } else if (c == QLatin1Char('{') || c == QLatin1Char('[')) {
            scopes.append({c == QLatin1Char('{'), c == QLatin1Char('{'), {}, false});
        } else if ((c == QLatin1Char('}') || c == QLatin1Char(']')) && !scopes.isEmpty()) {
            scopes.removeLast();
        } else if (c == QLatin1Char(',') && !scopes.isEmpty() && scopes.last().isObject) {
            scopes.last().expectName = true;
        }
    }
    return false;
}

bool isNumber(const QVariant &value)
{
    switch (value.userType()) {
    case QMetaType::Double:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

// Equal as JSON values: numbers by their double value, whatever type holds them.
bool sameValue(const QVariant &a, const QVariant &b)
{
    if (isNumber(a) && isNumber(b))
        return a.toDouble() == b.toDouble();
    if (a.userType() != b.userType())
        return false;
    switch (a.userType()) {
    case QMetaType::QVariantMap: {
        const QVariantMap ma = a.toMap();
        const QVariantMap mb = b.toMap();
        if (ma.size() != mb.size())
            return false;
        for (auto ia = ma.cbegin(), ib = mb.cbegin(); ia != ma.cend(); ++ia, ++ib) {
            if (ia.key() != ib.key() || !sameValue(ia.value(), ib.value()))
                return false;
        }
        return true;
    }
    case QMetaType::QVariantList: {
        const QVariantList la = a.toList();
        const QVariantList lb = b.toList();
        if (la.size() != lb.size())
            return false;
        for (int i = 0; i < la.size(); ++i) {
            if (!sameValue(la.at(i), lb.at(i)))
                return false;
        }
        return true;
    }
    case QMetaType::Nullptr:
        return true;
    default:
        return a == b;
    }
}

[[noreturn]] void fail(const char *what, const QString &text)
{
    fprintf(stderr, "fuzz_jsonreader: %s for %s\n", what, qPrintable(text.left(400)));
    abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Both readers get the same text: invalid UTF-8 is replaced first.
    const QString text = QLatin1Char('[') +
        QString::fromUtf8(reinterpret_cast<const char *>(data), int(size)) + QLatin1Char(']');
    if (mayHaveDuplicateNames(text))
        return 0;

    QVariant read;
    const bool readerAccepts = JsonReader::parse(text, &read);
    // Read into what the inputs before left, the value is the same.
    static JsonReader spentReader;
    static QVariant spent;
    if (spentReader.readInto(text, &spent) != readerAccepts || (readerAccepts && !sameValue(spent, read)))
        fail("reading into a spent value gives another value", text);
    QJsonParseError qtError;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &qtError);
    const bool qtAccepts = qtError.error == QJsonParseError::NoError;

    // The reader is never laxer than QJsonDocument.
    if (readerAccepts && !qtAccepts)
        fail("only the reader accepts", text);
    if (!qtAccepts)
        return 0;
    if (readerAccepts && !sameValue(read, document.toVariant()))
        fail("the readers differ", text);

    // QJsonDocument is laxer than the grammar (RFC 8259) in places (".5", "0.",
    // unknown escapes, raw control characters), so where only it accepts, the
    // reader is judged on the same values in QJsonDocument's own strict writing.
    const QByteArray strict = document.toJson(QJsonDocument::Compact);
    QVariant again;
    QString error;
    if (!JsonReader::parse(QString::fromUtf8(strict), &again, &error)) {
        // QJsonDocument nests deeper than the reader allows.
        if (error.startsWith(QLatin1String("nesting too deep")))
            return 0;
        fail("the reader refuses QJsonDocument's strict writing", QString::fromUtf8(strict));
    }
    if (!sameValue(again, QJsonDocument::fromJson(strict).toVariant()))
        fail("the readers differ on QJsonDocument's strict writing", QString::fromUtf8(strict));
    return 0;
}
