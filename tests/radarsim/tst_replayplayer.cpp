// A replay played to one client on a clock the test moves: its end, and a loop.
#include "rpctestclient.h"

#include "replayplayer.h"
#include "rpcsession.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QWebSocketServer>

namespace {

// Builds an entry as a recording would hold it: the event by name, and the whole notification as
// compact JSON text, ready to be sent.
Recording::Entry notification(qint64 ms, const QString &event, const QJsonObject &params)
{
    Recording::Entry entry;
    entry.ms = ms;
    entry.event = event;
    entry.message = QString::fromUtf8(QJsonDocument(
        QJsonObject {{"jsonrpc", "2.0"}, {"method", event},
            {"params", params}}).toJson(QJsonDocument::Compact));
    return entry;
}

// A sensor, an object of it, then the sensor turned.
Recording recording()
{
    Recording recording;
    recording.connection = 1;
    recording.firstSensors = QJsonArray {QJsonObject {{"serial", "Q1"}, {"angle", 10}}};
    recording.timeline = {
        notification(
            100, "objects", {{"event_data", QJsonObject {{"sensor", "Q1"}, {"obj_data", QJsonArray()}}}}),
        notification(200, "sensorChanged", {{"changes", QJsonObject {{"serial", "Q1"}, {"angle", 30}}}}),
    };
    return recording;
}

} // namespace

// Plays a recording of two entries, at 100 and 200 ms, to a client on a real socket. The player
// asks a function for the time and acts only when play() is called, so the test decides to the
// millisecond what is due.
class tst_ReplayPlayer : public QObject
{
    Q_OBJECT

private slots:
    void endIsToldAndALoopStartsAgain_data();
    void endIsToldAndALoopStartsAgain();
};

void tst_ReplayPlayer::endIsToldAndALoopStartsAgain_data()
{
    QTest::addColumn<bool>("loop");
    QTest::newRow("once") << false;
    QTest::newRow("in a loop") << true;
}

void tst_ReplayPlayer::endIsToldAndALoopStartsAgain()
{
    QFETCH(bool, loop);
    QWebSocketServer server(QStringLiteral("replay"), QWebSocketServer::NonSecureMode);
    QVERIFY(server.listen(QHostAddress::LocalHost));
    RpcTestClient client;
    QVERIFY(client.open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(server.serverPort()))));
    QTRY_VERIFY(server.hasPendingConnections());
    auto *session = new RpcSession(7, server.nextPendingConnection(), &server);
    // Subscribed on the session itself, without a request, so both events of the recording reach
    // the client.
    session->subscribe({QStringLiteral("objects"), QStringLiteral("sensorChanged")});

    const Recording played = recording();
    qint64 now = 5000;
    // The clock function reads the local variable by reference, so raising it moves the player's
    // time. At speed 2.0 the entries fall due after 50 and 100 ms.
    auto *player = new ReplayPlayer(&played, 2.0, loop, session, [&now] { return now; });
    QSignalSpy ends(player, &ReplayPlayer::reachedEnd);
    QSignalSpy finished(player, &ReplayPlayer::finished);
    // Asks for the sensor list as the player answers it now, which follows the changes played so
    // far: 10 at first, 30 after the second entry.
    auto angle = [player] {
        const QJsonObject answer = QJsonDocument::fromJson(
            player->answer(R"({"jsonrpc":"2.0","id":1,"method":"sensorsList"})").toUtf8())
                                       .object();
        return answer.value("result").toArray().at(0).toObject().value("angle").toInt();
    };
    auto status = [player] {
        const QJsonObject answer =
            QJsonDocument::fromJson(player->answer(R"({"jsonrpc":"2.0","id":2,"method":"stats"})").toUtf8())
                .object();
        return answer.value("result").toObject().value("replay").toObject();
    };

    // At double speed the last entry, recorded at 200 ms, is due 100 ms in.
    now += 99;
    player->play();
    // After 99 ms the replay stands at 198 ms of the recording, so the last entry is still to
    // come.
    QCOMPARE(ends.count(), 0);
    QCOMPARE(status().value("atEnd").toBool(), false);
    QTest::ignoreMessage(QtInfoMsg,
        QRegularExpression(
            QStringLiteral("^radarsim: connection 7: the replay has reached its end \\(2 entries\\)") +
            (loop ? QStringLiteral("; it starts again, in a loop$") : QStringLiteral("$"))));
    now += 1;
    player->play();
    QCOMPARE(ends.count(), 1);
    // Both modes report the end of a pass, but only a single replay is finished by it.
    QCOMPARE(finished.count(), loop ? 0 : 1);
    QCOMPARE(player->isFinished(), !loop);
    QCOMPARE(status().value("atEnd").toBool(), true);
    QCOMPARE(status().value("passes").toInt(), 1);
    QCOMPARE(angle(), 30);
    QVERIFY(client.waitForNotifications(QStringLiteral("sensorChanged"), 1));
    // The objects entry was played first, so it has arrived once sensorChanged has.
    QCOMPARE(client.notificationCount(QStringLiteral("objects")), 1);

    // However short the recording, a loop plays it at most once a second.
    now += ReplayPlayer::minPassMs - 101;
    player->play();
    // The clock now stands one millisecond short of minPassMs after the start: 100 + minPassMs -
    // 101. The next step completes it, and a loop begins again.
    QCOMPARE(angle(), 30);
    now += 1;
    player->play();
    QCOMPARE(angle(), loop ? 10 : 30); // the sensor list from the recording's start
    // Another 100 ms at double speed bring the second pass to its end.
    now += 100;
    player->play();
    QCOMPARE(ends.count(), loop ? 2 : 1);
    QCOMPARE(status().value("passes").toInt(), loop ? 2 : 1);
    if (loop)
        QVERIFY(client.waitForNotifications(QStringLiteral("sensorChanged"), 2));
    // What was sent before a last answer has arrived with it.
    session->sendResponse(QStringLiteral(R"({"jsonrpc":"2.0","id":3,"result":true})"));
    QCOMPARE(client.nextResponse().value("id").toInt(), 3);
    QCOMPARE(client.notificationCount(QStringLiteral("objects")), loop ? 2 : 1);
}

QTEST_GUILESS_MAIN(tst_ReplayPlayer)
#include "tst_replayplayer.moc"
