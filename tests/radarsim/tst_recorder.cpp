// The relay's recording of a conversation.
#include "recorder.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

class tst_Recorder : public QObject
{
    Q_OBJECT

private slots:
    void messagesAreKeptAsObjectsOrText_data();
    void messagesAreKeptAsObjectsOrText();
};

void tst_Recorder::messagesAreKeptAsObjectsOrText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("key"); // "msg" for a JSON object, "text" for anything else
    QTest::addColumn<QString>("kept");

    QTest::newRow("request") << R"({"jsonrpc":"2.0","id":1,"method":"sensorsList"})"
                             << "msg"
                             << R"({"id":1,"jsonrpc":"2.0","method":"sensorsList"})";
    // QJsonDocument::fromJson leaks the earlier member here; the sanitizer pass detects leaks.
    QTest::newRow("duplicate names") << R"({"":[{}],"":""})"
                                     << "msg"
                                     << R"({"":""})";
    QTest::newRow("batch") << R"([{"jsonrpc":"2.0","id":1,"method":"stats"}])"
                           << "text"
                           << R"([{"jsonrpc":"2.0","id":1,"method":"stats"}])";
    QTest::newRow("not JSON") << R"({"a")"
                              << "text"
                              << R"({"a")";
}

void tst_Recorder::messagesAreKeptAsObjectsOrText()
{
    QFETCH(QString, message);
    QFETCH(QString, key);
    QFETCH(QString, kept);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fileName = dir.filePath(QStringLiteral("recording.jsonl"));
    {
        Recorder recorder;
        QString error;
        QVERIFY2(
            recorder.open(fileName, QUrl(QStringLiteral("ws://127.0.0.1:1")), &error), qPrintable(error));
        recorder.message(1, Recorder::Client, message);
        QCOMPARE(recorder.messageCount(), 1);
    }
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    QCOMPARE(lines.size(), 3); // header, message, and the empty rest after the last newline
    const QJsonObject line = QJsonDocument::fromJson(lines[1]).object();
    QCOMPARE(line.value(QLatin1String("from")).toString(), QStringLiteral("client"));
    const QJsonValue value = line.value(key);
    const QString actual = value.isObject()
        ? QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact))
        : value.toString();
    QCOMPARE(actual, kept);
}

QTEST_GUILESS_MAIN(tst_Recorder)
#include "tst_recorder.moc"
