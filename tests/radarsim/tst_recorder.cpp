// The relay's recording of a conversation, and the replay's reading of it.
#include "recorder.h"
#include "recording.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace {

// A recording of one connection with one line after its opening (line 3); empty when it cannot be written.
QString writeRecording(const QTemporaryDir &dir, const QByteArray &line)
{
    const QString fileName = dir.filePath(QStringLiteral("recording.jsonl"));
    QFile file(fileName);
    // An invalid temporary directory is treated like a file that cannot be opened, so callers have
    // one thing to check: an empty name.
    if (!dir.isValid() || !file.open(QIODevice::WriteOnly))
        return {};
    file.write(R"({"recording":"radarsim","version":1})"
               "\n"
               R"({"t":0,"conn":1,"event":"open"})"
               "\n" +
        line + '\n');
    // The file is closed as the function returns, which puts its content on disk before the caller
    // loads it by name.
    return fileName;
}

} // namespace

class tst_Recorder : public QObject
{
    Q_OBJECT

private slots:
    void messagesAreKeptAsObjectsOrText_data();
    void messagesAreKeptAsObjectsOrText();
    void recordingStopsBeforeItsBound();
    void loaderChecksTimes_data();
    void loaderChecksTimes();
    void loaderReadsLinesAsTheServiceReader_data();
    void loaderReadsLinesAsTheServiceReader();
};

void tst_Recorder::messagesAreKeptAsObjectsOrText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("key"); // "msg" for a JSON object, "text" for anything else
    QTest::addColumn<QString>("kept");

    // The kept text has its members in another order because QJsonObject sorts them by name: id,
    // jsonrpc, method.
    QTest::newRow("request") << R"({"jsonrpc":"2.0","id":1,"method":"sensorsList"})"
                             << "msg"
                             << R"({"id":1,"jsonrpc":"2.0","method":"sensorsList"})";
    // QJsonDocument::fromJson leaks the earlier member here; the sanitizer pass detects leaks.
    QTest::newRow("duplicate names") << R"({"":[{}],"":""})"
                                     << "msg"
                                     << R"({"":""})";
    // An array is valid JSON but not an object, so a batch is kept as text, character for
    // character.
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
        // The inner scope destroys the recorder before the file is read, so nothing can still wait
        // in a buffer.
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
    // No connection was opened on the recorder, hence no line for one between the header and the
    // message.
    QCOMPARE(lines.size(), 3); // header, message, and the empty rest after the last newline
    const QJsonObject line = QJsonDocument::fromJson(lines[1]).object();
    QCOMPARE(line.value(QLatin1String("from")).toString(), QStringLiteral("client"));
    const QJsonValue value = line.value(key);
    // A message kept under the wrong key fails here too: the value is then missing, toString()
    // gives an empty text, and no row expects that.
    const QString actual = value.isObject()
        ? QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact))
        : value.toString();
    QCOMPARE(actual, kept);
}

// Fills a recording past its limit and checks that it ends on a whole line, just below the limit,
// and can be loaded again.
void tst_Recorder::recordingStopsBeforeItsBound()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fileName = dir.filePath(QStringLiteral("recording.jsonl"));
    constexpr qint64 maxBytes = 4096;
    const QString message =
        QStringLiteral(R"({"jsonrpc":"2.0","method":"objects","params":{"event_data":{"sensor":"A7"}}})");
    Recorder recorder;
    // The limit is set before open(), so it covers the header as well.
    recorder.setMaxBytes(maxBytes);
    QString error;
    QVERIFY2(recorder.open(fileName, QUrl(QStringLiteral("ws://127.0.0.1:1")), &error), qPrintable(error));
    recorder.connectionOpened(1, QStringLiteral("127.0.0.1:2"));
    // An announced message that never comes fails the test, so this also checks that the user is
    // told.
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression(QStringLiteral("^radarsim: the recording .* is full")));
    // One message has 76 characters, so 200 of them need over 15000 bytes, far more than the 4096
    // allowed.
    for (int i = 0; i < 200; ++i)
        recorder.message(1, Recorder::Service, message);
    // Closing the connection would add another line; on a full recording the call must be harmless
    // and leave the size alone.
    recorder.connectionClosed(1);
    QVERIFY(recorder.isFull());
    QVERIFY(!recorder.isOpen());
    const qint64 size = QFileInfo(fileName).size();
    // The lower limit shows that recording went on while there was room: fewer than 200 bytes,
    // less than two messages with their wrapping, may stay unused.
    QVERIFY2(size <= maxBytes && size > maxBytes - 200, qPrintable(QString::number(size)));
    // Whole lines only: the replay loads what was recorded.
    Recording recording;
    QVERIFY2(Recording::load(fileName, &recording, &error), qPrintable(error));
    // Messages that no longer fitted are not counted, so the count equals what the loader finds.
    QCOMPARE(qint64(recording.timeline.size()), recorder.messageCount());
    QVERIFY(recorder.messageCount() > 10 && recorder.messageCount() < 200);
}

void tst_Recorder::loaderChecksTimes_data()
{
    QTest::addColumn<QByteArray>("time");
    QTest::addColumn<bool>("loaded");
    QTest::newRow("zero") << QByteArray("0") << true;
    QTest::newRow("a fraction") << QByteArray("12.5") << true;
    // This is 2^53 - 1. Up to here a double tells each integer from the next, which it no longer
    // does from 2^53 on.
    QTest::newRow("the largest") << QByteArray("9007199254740991") << true;
    QTest::newRow("2^53") << QByteArray("9007199254740992") << false;
    QTest::newRow("far beyond any integer") << QByteArray("1e300") << false;
    QTest::newRow("negative") << QByteArray("-1") << false;
    QTest::newRow("text") << QByteArray("\"5\"") << false;
}

void tst_Recorder::loaderChecksTimes()
{
    QFETCH(QByteArray, time);
    QFETCH(bool, loaded);
    QTemporaryDir dir;
    // The time is pasted in as raw text, so a row can also give a quoted one.
    const QString fileName = writeRecording(dir,
        R"({"t":)" + time +
            R"(,"conn":1,"from":"service","msg":{"jsonrpc":"2.0","method":"pvr","params":{}}})");
    QVERIFY(!fileName.isEmpty());
    Recording recording;
    QString error;
    QCOMPARE(Recording::load(fileName, &recording, &error), loaded);
    if (loaded) {
        QCOMPARE(recording.timeline.size(), 1);
        // Fractions are cut off, not rounded: 12.5 is loaded as 12 ms.
        QCOMPARE(double(recording.timeline.first().ms), std::floor(time.toDouble()));
    } else {
        QVERIFY2(error.contains(QLatin1String(":3: \"t\"")), qPrintable(error));
    }
}

// Lines are read as radarsim reads a client's messages: of duplicate members the last
// counts, with the earlier freed, and nesting beyond the reader's depth is no line.
void tst_Recorder::loaderReadsLinesAsTheServiceReader_data()
{
    QTest::addColumn<QByteArray>("params");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QString>("kept");
    // The text closes the first params object and opens a second one, so the line reads
    // "params":{"a":[1]},"params":{"b":{"c":2}}.
    QTest::newRow("duplicate container members")
        << QByteArray(R"({"a":[1]},"params":{"b":{"c":2}})") << true << R"({"b":{"c":2}})";
    // The line and its msg object add two levels to the 250 arrays, 252 in all. The kept text is
    // empty, as only the loading is checked.
    QTest::newRow("nested as deep as the reader takes")
        << QByteArray(250, '[') + QByteArray(250, ']') << true << QString();
    QTest::newRow("nested deeper") << QByteArray(300, '[') + QByteArray(300, ']') << false << QString();
}

void tst_Recorder::loaderReadsLinesAsTheServiceReader()
{
    QFETCH(QByteArray, params);
    QFETCH(bool, loaded);
    QFETCH(QString, kept);
    QTemporaryDir dir;
    const QString fileName = writeRecording(dir,
        R"({"t":5,"conn":1,"from":"service","msg":{"jsonrpc":"2.0","method":"pvr","params":)" + params +
            "}}");
    QVERIFY(!fileName.isEmpty());
    Recording recording;
    QString error;
    QCOMPARE(Recording::load(fileName, &recording, &error), loaded);
    if (!loaded) {
        // The whole line is refused, not just the member nested too deep.
        QVERIFY2(error.contains(QLatin1String(":3: not a line")), qPrintable(error));
        return;
    }
    QCOMPARE(recording.timeline.size(), 1);
    if (!kept.isEmpty())
        QVERIFY2(recording.timeline.first().message.contains(kept),
            qPrintable(recording.timeline.first().message));
}

QTEST_GUILESS_MAIN(tst_Recorder)
#include "tst_recorder.moc"
