// maphost's and radarsim's JSON reader.
#include "jsonreader.h"

#include <QJsonDocument>
#include <QtTest>

#include <cstdlib>
#include <cstring>

// Checks the reader against independent results: QJsonDocument for whole values, strtod() for
// single numbers, and a fresh read where a value is read into again. The static parse() and
// parseObject() make a single read; a JsonReader object also gives the texts of the last
// document's direct children.
class JsonReaderTest : public QObject
{
    Q_OBJECT

private slots:
    void readsAsDocumentDoes_data();
    void readsAsDocumentDoes();
    void decimalsReadExactly_data();
    void decimalsReadExactly();
    void rejects_data();
    void rejects();
    void duplicateMembersKeepTheLast();
    void objectsInQtTypes_data();
    void objectsInQtTypes();
    void repeatedNamesShareOneString();
    void readsIntoSpentValues_data();
    void readsIntoSpentValues();
    void spentValueIsFilledAgain();
    void sharedPartsOfSpentValueAreLeftAlone_data();
    void sharedPartsOfSpentValueAreLeftAlone();
    void childTextsAsWritten_data();
    void childTextsAsWritten();
    void childTextsOfTheLastReadOnly();
};

void JsonReaderTest::readsAsDocumentDoes_data()
{
    QTest::addColumn<QString>("json");
    QTest::newRow("notification")
        << R"({"jsonrpc":"2.0","method":"objects","params":{"event_data":{"sensor":"A7",)"
           R"("obj_data":[{"id":3,"x":12.5,"y":-3,"heading":90,"length":4.5,"speed":13.9}]}}})";
    // 123456789012345678 is above 2^53, where a double no longer holds every whole number, and
    // 1.7976931348623157e308 is the largest finite double.
    QTest::newRow("numbers")
        << "[0, -0, 7, -12, 3.25, 1e3, -2.5E-3, 123456789012345678, 1.7976931348623157e308]";
    QTest::newRow("escapes") << R"(["a\"b\\c\/d", "\b\f\n\r\t", "\u00e9\u20ac", "\ud83d\ude00", ""])";
    QTest::newRow("literals") << "[true, false, null]";
    QTest::newRow("empty containers") << R"({"a": {}, "b": [], "c": [[]]})";
    QTest::newRow("white space") << " \n\t{ \"k\" :\r [ 1 , 2 ] } \n";
    QTest::newRow("duplicate key") << R"({"k": 1, "k": 2})";
    // The third object names x twice, so 6 replaces 5 before y is read, and the fourth lacks x
    // altogether.
    QTest::newRow("names in changing order")
        << R"([{"x":1,"y":2},{"y":3,"x":4},{"x":5,"x":6,"y":7},{"y":8}])";
    QTest::newRow("repeated names, escaped and not")
        << R"([{"id": 1, "x": 2}, {"x": 3, "i\u0064": 4}, {"id": 5, "\u0078y": 6, "xy": 7}])";
}

void JsonReaderTest::readsAsDocumentDoes()
{
    QFETCH(QString, json);
    QVariant value;
    QString error;
    QVERIFY2(JsonReader::parse(json, &value, &error), qPrintable(error));
    QCOMPARE(value, QJsonDocument::fromJson(json.toUtf8()).toVariant());
}

void JsonReaderTest::decimalsReadExactly_data()
{
    QTest::addColumn<QString>("number");
    // Some of these show rounding errors easily: the 18 digits of 12345678901234567.5, taken as a
    // whole number, exceed 2^53, and 0.30000000000000004 is the double next to 0.3.
    for (const char *number :
        {"0.1", "-0.0", "12.345", "47.3", "8.54", "-359.99", "0.000000000000001", "99999999999999.9",
            "1234567890.12345", "0.30000000000000004", "9.999999999999999", "12345678901234567.5", "2.5e-3"})
        QTest::newRow(number) << QString::fromLatin1(number);
}

void JsonReaderTest::decimalsReadExactly()
{
    // The nearest double to the decimal, to the last bit and sign.
    QFETCH(QString, number);
    QVariant value;
    QVERIFY(JsonReader::parse(QLatin1Char('[') + number + QLatin1Char(']'), &value));
    const double read = value.toList().value(0).toDouble();
    const double expected = std::strtod(number.toLatin1().constData(), nullptr);
    // Compares bits, since == takes -0.0 and 0.0 as equal.
    QCOMPARE(std::memcmp(&read, &expected, sizeof read), 0);
}

void JsonReaderTest::rejects_data()
{
    QTest::addColumn<QString>("json");
    QTest::newRow("empty") << "";
    QTest::newRow("unterminated object") << R"({"a": 1)";
    QTest::newRow("trailing comma") << "[1, 2,]";
    QTest::newRow("member without name") << "{1: 2}";
    QTest::newRow("leading zero") << "[01]";
    QTest::newRow("bare fraction") << "[.5]";
    QTest::newRow("no fraction digits") << "[1.]";
    QTest::newRow("lone minus") << "[-]";
    // Beyond the range of a double: the reader must fail and not give infinity.
    QTest::newRow("out of range") << "[1e999]";
    QTest::newRow("unterminated string") << R"(["abc)";
    QTest::newRow("bad escape") << R"(["\x41"])";
    QTest::newRow("short unicode escape") << R"(["\u12"])";
    // JSON allows control characters in a string only in escaped form; here the character 1 stands
    // raw between the quotes.
    QTest::newRow("control character") << QStringLiteral("[\"a\x01\"]");
    QTest::newRow("bad literal") << "[tru]";
    QTest::newRow("two values") << "[1] [2]";
    // The brackets balance, so the depth of maxDepth + 1 is the one reason to reject this.
    QTest::newRow("too deep") << QString(JsonReader::maxDepth + 1, QLatin1Char('[')) +
            QString(JsonReader::maxDepth + 1, QLatin1Char(']'));
}

void JsonReaderTest::rejects()
{
    QFETCH(QString, json);
    // A recognisable value set beforehand: a failed parse must not touch the caller's variant.
    QVariant value(42);
    QString error;
    QVERIFY(!JsonReader::parse(json, &value, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(value, QVariant(42));
}

void JsonReaderTest::duplicateMembersKeepTheLast()
{
    // Qt 5's QJsonDocument::fromJson leaks the earlier value when it is a container; under
    // LeakSanitizer this test shows that the reader frees it.
    QVariant value;
    // A repeated member replaces the earlier one whole, even where the kind differs: the list
    // under the empty name gives way to a string, and the second k does not take over a from the
    // first.
    QVERIFY(JsonReader::parse(QStringLiteral(R"({"":[{}],"":"", "k":{"a":[1]}, "k":{"b":2}})"), &value));
    const QVariantMap expected {{QString(), QString()}, {QStringLiteral("k"), QVariantMap {{"b", 2.0}}}};
    QCOMPARE(value.toMap(), expected);
}

// The readers written against Qt's JSON types see what QJsonDocument would give them.
void JsonReaderTest::objectsInQtTypes_data()
{
    // "expected" is the same object without repeated members where Qt's own parser
    // would read them: it leaks the container of a repeated member.
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("isObject");
    QTest::addColumn<QString>("expected");
    const QString message = R"({"jsonrpc":"2.0","id":7,"result":[{"serial":"A7","lat":47.3}],"n":null})";
    QTest::newRow("message") << message << true << message;
    const QString nested = R"({"a":{"b":[[1,true],{"c":""}]}})";
    QTest::newRow("nested") << nested << true << nested;
    QTest::newRow("duplicate container member")
        << R"({"k":{"a":[1]},"k":{"b":2}})" << true << R"({"k":{"b":2}})";
    QTest::newRow("array") << "[1]" << false << QString();
    QTest::newRow("string") << R"("{}")" << false << QString();
    QTest::newRow("not JSON") << "{" << false << QString();
    // The object around the arrays counts as a level, so with maxDepth arrays inside it the text
    // is one level too deep.
    QTest::newRow("too deep") << QStringLiteral("{\"a\":") + QString(JsonReader::maxDepth, QLatin1Char('[')) +
            QString(JsonReader::maxDepth, QLatin1Char(']')) + QLatin1Char('}')
                              << false << QString();
}

void JsonReaderTest::objectsInQtTypes()
{
    QFETCH(QString, json);
    QFETCH(bool, isObject);
    QFETCH(QString, expected);
    // Filled beforehand to show both outcomes: success replaces the content, so "kept" is gone,
    // and failure leaves it as it was.
    QJsonObject object {{QStringLiteral("kept"), 1}};
    QString error;
    QCOMPARE(JsonReader::parseObject(json, &object, &error), isObject);
    if (isObject)
        QCOMPARE(object, QJsonDocument::fromJson(expected.toUtf8()).object());
    else
        QVERIFY(!error.isEmpty() && object.contains(QStringLiteral("kept")));
}

void JsonReaderTest::repeatedNamesShareOneString()
{
    // The objects of an array name the same members: one allocation per name, not per member.
    QVariant value;
    QVERIFY(JsonReader::parse(R"([{"speed": 1}, {"speed": 2}, {"spe\u0065d": 3}])", &value));
    const QVariantList objects = value.toList();
    QCOMPARE(objects.size(), 3);
    const QString first = objects.at(0).toMap().firstKey();
    // Equal data pointers mean that both keys share one buffer. The copies made by toList() and
    // toMap() do not disturb this, as Qt's containers and strings are implicitly shared.
    QCOMPARE(objects.at(1).toMap().firstKey().constData(), first.constData());
    // A name written with escapes is read as it means, in a string of its own.
    QCOMPARE(objects.at(2).toMap().value("speed").toInt(), 3);
}

namespace {

// Gives a map or list as text, with members in sorted order. Being text, it also serves as a
// snapshot that later writes into a shared container cannot change.
QByteArray jsonOf(const QVariant &value)
{
    return QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact);
}

QVariant read(const QString &json)
{
    QVariant value;
    JsonReader::parse(json, &value);
    return value;
}

} // namespace

void JsonReaderTest::readsIntoSpentValues_data()
{
    // The value that the variant holds beforehand; nothing of it may show once json is read over
    // it.
    QTest::addColumn<QString>("spent");
    QTest::addColumn<QString>("json");
    const QString objects =
        R"({"method":"objects","params":{"sensor":"A7","obj_data":[{"id":3,"x":1.5,"y":-3},)"
        R"({"id":4,"x":2,"y":7.25}]}})";
    QTest::newRow("same shape") << objects
                                << R"({"method":"objects","params":{"sensor":"B1","obj_data":[{"id":5,"x":9,)"
                                   R"("y":0.5},{"id":6,"x":-1,"y":2}]}})";
    // a and d must go, f is new, and b stays a map but loses c and gains e.
    QTest::newRow("members dropped and added") << R"({"a":1,"b":{"c":2},"d":[3]})"
                                               << R"({"b":{"e":4},"f":5})";
    QTest::newRow("fewer elements") << objects << R"({"method":"objects","params":{"obj_data":[{"id":1}]}})";
    QTest::newRow("more elements") << R"([[1],[2]])"
                                   << R"([[3,4],[5],[6,[7]],{}])";
    QTest::newRow("emptied") << objects << R"({"method":"objects","params":{"obj_data":[],"sensor":{}}})";
    // Every member changes its kind, so no old container or scalar fits the value that takes its
    // place.
    QTest::newRow("types swapped") << R"({"a":{"x":1},"b":[1,2],"c":"s","d":null})"
                                   << R"({"a":[1],"b":{"x":[2]},"c":{"t":true},"d":"n"})";
    // The second k must not be merged into what the first has just written: the result is
    // {"j":[2],"k":{"b":6}}, without a.
    QTest::newRow("duplicate members") << R"({"k":{"a":1,"b":2},"j":3})"
                                       << R"({"k":{"a":5},"k":{"b":6},"j":1,"j":[2]})";
    // The old map has 18 members, a to r. Only b and r are named again, so the other 16 have to
    // go, and z is added.
    QTest::newRow("more members than are read into")
        << R"({"a":1,"b":2,"c":3,"d":4,"e":5,"f":6,"g":7,"h":8,"i":9,"j":10,"k":11,"l":12,"m":13,"n":14,"o":15,)"
           R"("p":16,"q":17,"r":18})"
        << R"({"b":0,"r":{"a":1},"z":2})";
    QTest::newRow("scalar over a tree") << objects << "12.5";
    QTest::newRow("tree over a scalar") << "true" << objects;
}

void JsonReaderTest::readsIntoSpentValues()
{
    QFETCH(QString, spent);
    QFETCH(QString, json);
    JsonReader reader;
    QVariant value = read(spent);
    QVERIFY2(reader.readInto(json, &value), qPrintable(reader.errorString()));
    QCOMPARE(jsonOf(value), jsonOf(read(json)));
    // The reader's own state reads as after a fresh read.
    QCOMPARE(reader.memberText(QStringLiteral("method")).isNull(), !json.contains(QLatin1String("method")));
}

void JsonReaderTest::spentValueIsFilledAgain()
{
    // A notification's objects are read into the maps and lists of a spent one: same nodes, new numbers.
    auto objects = [](int first) {
        // Twenty objects of one shape whose numbers depend on first: for first = 100 and i = 3 the
        // item is {"id":103,"x":3.5,"y":-103}.
        QStringList items;
        for (int i = 0; i < 20; ++i)
            items.append(QStringLiteral(R"({"id":%1,"x":%2.5,"y":-%1})").arg(first + i).arg(i));
        return QStringLiteral(R"({"params":{"obj_data":[%1]}})").arg(items.join(QLatin1Char(',')));
    };
    auto nodesOf = [](const QVariant &value) {
        QVector<const void *> nodes;
        const QVariantList list = value.toMap().value("params").toMap().value("obj_data").toList();
        for (const QVariant &object : list) {
            const QVariantMap map = object.toMap();
            // The address of the variant inside the map node. The map is const, so the lookup does
            // not detach and copy the nodes, and the address is that of the node in value itself.
            nodes.append(&*map.constFind(QStringLiteral("x")));
        }
        return nodes;
    };
    JsonReader reader;
    QVariant value;
    QVERIFY(reader.readInto(objects(100), &value));
    // Bare addresses and not copies of the maps: a copy would share their data, and the reader
    // must leave shared data alone, so those nodes could not be filled again.
    const QVector<const void *> before = nodesOf(value);
    QVERIFY(reader.readInto(objects(500), &value));
    QCOMPARE(nodesOf(value), before);
    QCOMPARE(jsonOf(value), jsonOf(read(objects(500))));
}

void JsonReaderTest::sharedPartsOfSpentValueAreLeftAlone_data()
{
    QTest::addColumn<QString>("path"); // member names down to the part that someone else holds
    QTest::addColumn<bool>("asVariant"); // held as the variant, else as the map or list in it
    QTest::newRow("whole value") << "" << true;
    QTest::newRow("whole map") << "" << false;
    QTest::newRow("nested variant") << "params" << true;
    QTest::newRow("nested map") << "params" << false;
    QTest::newRow("list variant") << "params/obj_data" << true;
    QTest::newRow("list") << "params/obj_data" << false;
}

void JsonReaderTest::sharedPartsOfSpentValueAreLeftAlone()
{
    // What a receiver kept of a message must not change when the message is read into again.
    QFETCH(QString, path);
    QFETCH(bool, asVariant);
    const QString first = R"({"params":{"obj_data":[{"id":1,"x":2}],"sensor":"A"}})";
    const QString second = R"({"params":{"obj_data":[{"id":7,"x":8},{"id":9}],"sensor":"B"}})";
    QVariant value = read(first);
    // Walking down by copies keeps part sharing its data with value, as a receiver's copy would.
    // An empty path stays at the whole value.
    QVariant part = value;
    for (const QString &name : path.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        part = part.toMap().value(name);
    const QByteArray held = jsonOf(part);
    QVariantMap heldMap;
    QVariantList heldList;
    // Holds just the inner map or list and lets go of the variant. One of the two stays empty,
    // since the part is either a map or a list, and the last check picks the other.
    if (!asVariant) {
        heldMap = part.toMap();
        heldList = part.toList();
        part.clear();
    }
    JsonReader reader;
    QVERIFY(reader.readInto(second, &value));
    QCOMPARE(jsonOf(value), jsonOf(read(second)));
    if (asVariant)
        QCOMPARE(jsonOf(part), held);
    else
        QCOMPARE(jsonOf(heldMap.isEmpty() ? QVariant(heldList) : QVariant(heldMap)), held);
}

void JsonReaderTest::childTextsAsWritten_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("name"); // a member name, or "#N" for element N
    QTest::addColumn<QString>("text"); // null when there is no such child

    const QString object =
        QStringLiteral(R"( { "id" : 9007199254740993 , "s":"a\u0041",)"
                       R"( "o": {"id": 1, "l": [ 1, 2 ]}, "": -0.50e+1, "d": 1, "d": null } )");
    // 9007199254740993 is 2^53 + 1, which a double would round to 9007199254740992; the text keeps
    // the last digit.
    QTest::newRow("large integer") << object << "id"
                                   << "9007199254740993";
    QTest::newRow("string with escape") << object << "s"
                                        << R"("a\u0041")";
    QTest::newRow("nested object") << object << "o"
                                   << R"({"id": 1, "l": [ 1, 2 ]})";
    QTest::newRow("empty name") << object << ""
                                << "-0.50e+1";
    QTest::newRow("last of duplicates") << object << "d"
                                        << "null";
    // l belongs to o, and only direct children of the document are found.
    QTest::newRow("nested member") << object << "l" << QString();
    QTest::newRow("absent member") << object << "x" << QString();
    QTest::newRow("element of an object") << object << "#0" << QString();

    // The last element is a string holding a bracket, which must not be taken for the end of the
    // array.
    const QString array = QStringLiteral(R"([ 1.0 ,{"id":"x"},[],"]" ])");
    QTest::newRow("first element") << array << "#0"
                                   << "1.0";
    QTest::newRow("object element") << array << "#1"
                                    << R"({"id":"x"})";
    QTest::newRow("empty array element") << array << "#2"
                                         << "[]";
    QTest::newRow("string element") << array << "#3"
                                    << R"("]")";
    QTest::newRow("past the end") << array << "#4" << QString();
    QTest::newRow("member of an array") << array << "id" << QString();
    QTest::newRow("scalar") << "12"
                            << "#0" << QString();
}

void JsonReaderTest::childTextsAsWritten()
{
    QFETCH(QString, json);
    QFETCH(QString, name);
    QFETCH(QString, text);

    JsonReader reader;
    QVariant value;
    QVERIFY2(reader.read(json, &value), qPrintable(reader.errorString()));
    const QString child =
        name.startsWith(QLatin1Char('#')) ? reader.elementText(name.mid(1).toInt()) : reader.memberText(name);
    QCOMPARE(child, text);
    // A null and an empty QString compare equal, so the missing child needs a check of its own.
    QCOMPARE(child.isNull(), text.isNull());
}

void JsonReaderTest::childTextsOfTheLastReadOnly()
{
    JsonReader reader;
    QVariant value;
    QVERIFY(reader.read(QStringLiteral(R"({"id": 1})"), &value));
    // Fails after x was read in full and id was named without a value. Neither x nor the id of the
    // read before may be answered afterwards.
    QVERIFY(!reader.read(QStringLiteral(R"({"x": 2, "id")"), &value));
    QVERIFY(reader.memberText(QStringLiteral("id")).isNull());
    QVERIFY(reader.memberText(QStringLiteral("x")).isNull());
    QVERIFY(reader.read(QStringLiteral(R"(["a"])"), &value));
    QCOMPARE(reader.elementText(0), QStringLiteral(R"("a")"));
    QVERIFY(reader.memberText(QStringLiteral("id")).isNull());
}

QTEST_GUILESS_MAIN(JsonReaderTest)
#include "tst_jsonreader.moc"
