// The simulator's JSON-RPC service over real loopback WebSocket connections.
#include "rpctestclient.h"

#include "jsonreader.h"
#include "jsonrpc.h"
#include "rpcserver.h"
#include "rpcsession.h"
#include "scenario.h"
#include "simulation.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTest>

#include <memory>

// Runs an RpcServer and its Simulation inside the test process, with clients connected over
// loopback. init() builds a fresh pair and cleanup() takes it down; the tests call tick()
// themselves, so they know how many cycles have passed. Behaviour seen by a client is checked
// through its socket, while the form of single answers is checked by calling handleMessage() on an
// open session. A connection delivers in order, so an answer proves that whatever was sent before
// it has arrived; several tests send a cheap request just for that.
class tst_RpcServer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void malformedRequestsGetErrors_data();
    void malformedRequestsGetErrors();
    void answersAsTheStandardsExamplesSay_data();
    void answersAsTheStandardsExamplesSay();
    void idsComeBackExactlyAsSent_data();
    void idsComeBackExactlyAsSent();
    void duplicateMembersKeepTheLastAndLeakNothing();
    void notificationRequestIsAppliedButNotAnswered();
    void sensorsListDescribesEverySensor();
    void notificationsOnlyForSubscribedEvents();
    void statsCountWhatEachConnectionWasSent();
    void changeSensorIsAppliedAndBroadcast();
    void sensorDisconnectAndReconnect();
    void stalledClientGetsObjectsDropped();
    void stalledClientIsClosedAtTheBacklogBound_data();
    void stalledClientIsClosedAtTheBacklogBound();
    void oversizedFrameIsRefusedFromItsHeader();

private:
    // Null when the handshake fails, so callers verify the pointer before they use it.
    std::unique_ptr<RpcTestClient> connectClient();
    // A connected client kept until the end of the test, and its session, for handleMessage().
    RpcSession *openSession();
    static QJsonObject sensorMap(const QJsonArray &list, const QString &serial);

    // Declared before the server, which is given a plain pointer to it, so that it is also
    // destroyed after the server.
    std::unique_ptr<Simulation> m_simulation;
    std::unique_ptr<RpcServer> m_server;
    // Filled by openSession(). It keeps the connection open while a test works with the session.
    std::unique_ptr<RpcTestClient> m_sessionClient;
};

// Runs before each test and each data row, so no session, count or sensor change carries over.
// Port 0 lets the system pick a free port, which the clients learn from url().
void tst_RpcServer::init()
{
    Scenario scenario = Scenario::builtIn();
    scenario.warmUp = 60; // vehicles on every approach
    m_simulation = std::make_unique<Simulation>(scenario);
    m_server = std::make_unique<RpcServer>(m_simulation.get());
    QString error;
    QVERIFY2(m_server->listen(QHostAddress::LocalHost, 0, &error), qPrintable(error));
    QVERIFY(m_server->url().startsWith(QLatin1String("ws://127.0.0.1:")));
}

// The reverse of init(): the client leaves first, then the server, and last the simulation that
// the server was built on.
void tst_RpcServer::cleanup()
{
    m_sessionClient.reset();
    m_server.reset();
    m_simulation.reset();
}

std::unique_ptr<RpcTestClient> tst_RpcServer::connectClient()
{
    auto client = std::make_unique<RpcTestClient>();
    if (!client->open(QUrl(m_server->url())))
        return nullptr;
    return client;
}

RpcSession *tst_RpcServer::openSession()
{
    // The server has taken the connection by the time the client has the handshake's answer.
    m_sessionClient = connectClient();
    // The newest session is the last in the list, so it belongs to the client just connected. A
    // failed handshake gives null, as does a server without sessions.
    return m_sessionClient && !m_server->sessions().isEmpty() ? m_server->sessions().last() : nullptr;
}

// An unknown serial gives an empty object, so the caller's comparison of its members is what
// fails.
QJsonObject tst_RpcServer::sensorMap(const QJsonArray &list, const QString &serial)
{
    for (const QJsonValue &v : list) {
        if (v.toObject().value(QLatin1String("serial")).toString() == serial)
            return v.toObject();
    }
    return {};
}

// Each row holds a message, the error code it must get and the id the answer must carry. The id
// comes back where the request has a usable one; it is null when the text is not JSON, when it is
// not an object, or when the id itself is an object.
void tst_RpcServer::malformedRequestsGetErrors_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("code");
    QTest::addColumn<QJsonValue>("id");

    const QJsonValue null(QJsonValue::Null);
    QTest::newRow("not JSON") << "{\"jsonrpc\": \"2.0\", \"id\": 1, \"method\"" << -32700 << null;
    // Valid JSON of the wrong shape is an invalid request, -32600; only text that cannot be parsed
    // gets -32700.
    QTest::newRow("top-level text") << "\"hello\"" << -32600 << null;
    QTest::newRow("top-level number") << "5" << -32600 << null;
    QTest::newRow("no method") << "{\"jsonrpc\":\"2.0\",\"id\":5}" << -32600 << QJsonValue(5);
    QTest::newRow("method not a string")
        << "{\"jsonrpc\":\"2.0\",\"id\":5,\"method\":3}" << -32600 << QJsonValue(5);
    QTest::newRow("wrong version") << "{\"jsonrpc\":\"1.0\",\"id\":\"a\",\"method\":\"sensorsList\"}"
                                   << -32600 << QJsonValue("a");
    QTest::newRow("object id") << "{\"jsonrpc\":\"2.0\",\"id\":{},\"method\":\"sensorsList\"}" << -32600
                               << null;
    QTest::newRow("unknown method") << "{\"jsonrpc\":\"2.0\",\"id\":7,\"method\":\"fly\"}" << -32601
                                    << QJsonValue(7);
    // These methods can be called without params, but params that are given must be an object or
    // an array. Even null is refused, so leaving them out and sending null are not the same.
    QTest::newRow("sensorsList with a number for params")
        << "{\"jsonrpc\":\"2.0\",\"id\":20,\"method\":\"sensorsList\",\"params\":5}" << -32602
        << QJsonValue(20);
    QTest::newRow("sensorsList with null params")
        << "{\"jsonrpc\":\"2.0\",\"id\":21,\"method\":\"sensorsList\",\"params\":null}" << -32602
        << QJsonValue(21);
    QTest::newRow("stats with a text for params")
        << "{\"jsonrpc\":\"2.0\",\"id\":22,\"method\":\"stats\",\"params\":\"x\"}" << -32602
        << QJsonValue(22);
    QTest::newRow("stats with true for params")
        << "{\"jsonrpc\":\"2.0\",\"id\":23,\"method\":\"stats\",\"params\":true}" << -32602 << QJsonValue(23);
    QTest::newRow("subscribe to a text")
        << "{\"jsonrpc\":\"2.0\",\"id\":8,\"method\":\"subscribe\",\"params\":\"objects\"}" << -32602
        << QJsonValue(8);
    QTest::newRow("subscribe to an unknown event")
        << "{\"jsonrpc\":\"2.0\",\"id\":9,\"method\":\"subscribe\",\"params\":[\"objects\",\"weather\"]}"
        << -32602 << QJsonValue(9);
    QTest::newRow("changeSensor without props")
        << "{\"jsonrpc\":\"2.0\",\"id\":10,\"method\":\"changeSensor\",\"params\":{\"serial\":\"A7\"}}"
        << -32602 << QJsonValue(10);
    // The request itself is well formed and only the serial is unknown, so it gets the service's
    // own code -32000 and not -32602.
    QTest::newRow("changeSensor of an unknown sensor")
        << "{\"jsonrpc\":\"2.0\",\"id\":11,\"method\":\"changeSensor\",\"params\":{\"serial\":\"Z9\","
           "\"props\":{}}}"
        << -32000 << QJsonValue(11);
    // Angles are whole degrees: 12.5 is refused, not rounded.
    QTest::newRow("changeSensor with a fractional angle")
        << "{\"jsonrpc\":\"2.0\",\"id\":12,\"method\":\"changeSensor\","
           "\"params\":{\"serial\":\"A7\",\"props\":{\"angle\":12.5}}}"
        << -32602 << QJsonValue(12);
    // A position is one text with two numbers, such as "47.3705 8.5412", so a single number is
    // incomplete.
    QTest::newRow("changeSensor with one coordinate")
        << "{\"jsonrpc\":\"2.0\",\"id\":13,\"method\":\"changeSensor\","
           "\"params\":{\"serial\":\"A7\",\"props\":{\"lat_lon\":\"47.37\"}}}"
        << -32602 << QJsonValue(13);
    // The sweep is listed with each sensor but cannot be set, so a plausible 20 is refused as
    // well.
    QTest::newRow("changeSensor of the sweep")
        << "{\"jsonrpc\":\"2.0\",\"id\":14,\"method\":\"changeSensor\","
           "\"params\":{\"serial\":\"A7\",\"props\":{\"sweep\":20}}}"
        << -32602 << QJsonValue(14);
    QTest::newRow("changeSensor with a zero radius")
        << "{\"jsonrpc\":\"2.0\",\"id\":15,\"method\":\"changeSensor\","
           "\"params\":{\"serial\":\"A7\",\"props\":{\"radius\":0}}}"
        << -32602 << QJsonValue(15);
    QTest::newRow("setSensorConnected with a text")
        << "{\"jsonrpc\":\"2.0\",\"id\":16,\"method\":\"setSensorConnected\","
           "\"params\":{\"serial\":\"A7\",\"connected\":\"no\"}}"
        << -32602 << QJsonValue(16);
}

// Takes the sensor list before and after the bad message. A change that was refused but partly
// applied would show up as a difference.
void tst_RpcServer::malformedRequestsGetErrors()
{
    QFETCH(QString, message);
    QFETCH(int, code);
    QFETCH(QJsonValue, id);

    auto client = connectClient();
    QVERIFY(client);
    const QJsonArray before =
        client->call(QStringLiteral("sensorsList")).value(QLatin1String("result")).toArray();
    // The text goes out as it stands, which a message that is not a valid request needs; call()
    // builds its request from a method name.
    client->sendText(message);
    const QJsonObject response = client->nextResponse();
    QCOMPARE(response.value(QLatin1String("jsonrpc")).toString(), QStringLiteral("2.0"));
    QCOMPARE(response.value(QLatin1String("error")).toObject().value(QLatin1String("code")).toInt(), code);
    QVERIFY(!response.value(QLatin1String("error"))
                 .toObject()
                 .value(QLatin1String("message"))
                 .toString()
                 .isEmpty());
    QCOMPARE(response.value(QLatin1String("id")), id);
    // A response carries a result or an error, not both.
    QVERIFY(!response.contains(QLatin1String("result")));

    // The server goes on serving, and a rejected change changed nothing.
    const QJsonObject after = client->call(QStringLiteral("sensorsList"));
    QCOMPARE(after.value(QLatin1String("result")).toArray(), before);
    // Exactly one: the two sensorsList calls around the bad message are served and do not count as
    // errors.
    QCOMPARE(m_server->stats(0)
                 .value(QLatin1String("connections"))
                 .toArray()
                 .at(0)
                 .toObject()
                 .value(QLatin1String("errors"))
                 .toInt(),
        1);
}

namespace {

// An answer in short, {"id": id, "error": code} or {"id": id, "ok": true}, with "malformed" added
// when it is not a well-formed response; an array of these for a batch.
QJsonValue answerSummary(const QJsonValue &answer)
{
    // Batches are summarised element by element, so a comparison also checks the number and order
    // of the answers.
    if (answer.isArray()) {
        QJsonArray summaries;
        for (const QJsonValue &a : answer.toArray())
            summaries.append(answerSummary(a));
        return summaries;
    }
    const QJsonObject o = answer.toObject();
    QJsonObject summary {{QStringLiteral("id"), o.value(QLatin1String("id"))}};
    const bool hasError = o.contains(QLatin1String("error"));
    if (hasError)
        summary.insert(QStringLiteral("error"), o.value(QLatin1String("error")).toObject().value("code"));
    else
        summary.insert(QStringLiteral("ok"), true);
    // A response has three members: jsonrpc, id, and one of result and error. hasError equals the
    // test for a result when both are present or both are missing. So {"jsonrpc":"2.0","id":1}
    // becomes {"id":1,"ok":true,"malformed":true}, which no expected answer matches.
    if (o.value(QLatin1String("jsonrpc")) != QJsonValue(QStringLiteral("2.0")) || o.size() != 3 ||
        hasError == o.contains(QLatin1String("result")))
        summary.insert(QStringLiteral("malformed"), true);
    return summary;
}

} // namespace

void tst_RpcServer::answersAsTheStandardsExamplesSay_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("answer"); // summarised as by answerSummary; empty for no answer at all

    // The examples of JSON-RPC 2.0; this service has none of their methods.
    QTest::newRow("positional params")
        << R"({"jsonrpc": "2.0", "method": "subtract", "params": [42, 23], "id": 1})"
        << R"({"id":1,"error":-32601})";
    QTest::newRow("named params")
        << R"({"jsonrpc": "2.0", "method": "subtract", "params": {"subtrahend": 23, "minuend": 42}, "id": 3})"
        << R"({"id":3,"error":-32601})";
    // Without an id the request is a notification, so not even an unknown method gets an answer.
    QTest::newRow("notification") << R"({"jsonrpc": "2.0", "method": "update", "params": [1,2,3,4,5]})"
                                  << "";
    QTest::newRow("notification without params") << R"({"jsonrpc": "2.0", "method": "foobar"})"
                                                 << "";
    QTest::newRow("non-existent method") << R"({"jsonrpc": "2.0", "method": "foobar", "id": "1"})"
                                         << R"({"id":"1","error":-32601})";
    QTest::newRow("invalid JSON") << R"({"jsonrpc": "2.0", "method": "foobar, "params": "bar", "baz])"
                                  << R"({"id":null,"error":-32700})";
    // This one has no id either, but it is not a valid request and so cannot pass as a
    // notification: it gets an error with a null id.
    QTest::newRow("invalid request object") << R"({"jsonrpc": "2.0", "method": 1, "params": "bar"})"
                                            << R"({"id":null,"error":-32600})";
    QTest::newRow("batch, invalid JSON")
        << R"([{"jsonrpc": "2.0", "method": "sum", "params": [1,2,4], "id": "1"}, {"jsonrpc": "2.0", "method" ])"
        << R"({"id":null,"error":-32700})";
    // An empty array is answered by a single error object. The row below has one bad element
    // instead, so its error comes inside an array.
    QTest::newRow("empty batch") << "[]"
                                 << R"({"id":null,"error":-32600})";
    QTest::newRow("invalid batch of one") << "[1]"
                                          << R"([{"id":null,"error":-32600}])";
    QTest::newRow("invalid batch") << "[1,2,3]"
                                   << R"([{"id":null,"error":-32600},{"id":null,"error":-32600},)"
                                      R"({"id":null,"error":-32600}])";
    // Six elements give five answers in the order of the requests. The notification leaves no gap,
    // and the object without a method gets an error with a null id.
    QTest::newRow("mixed batch")
        << R"([{"jsonrpc": "2.0", "method": "sum", "params": [1,2,4], "id": "1"},)"
           R"({"jsonrpc": "2.0", "method": "notify_hello", "params": [7]},)"
           R"({"jsonrpc": "2.0", "method": "subtract", "params": [42,23], "id": "2"},)"
           R"({"foo": "boo"},)"
           R"({"jsonrpc": "2.0", "method": "foo.get", "params": {"name": "myself"}, "id": "5"},)"
           R"({"jsonrpc": "2.0", "method": "get_data", "id": "9"}])"
        << R"([{"id":"1","error":-32601},{"id":"2","error":-32601},{"id":null,"error":-32600},)"
           R"({"id":"5","error":-32601},{"id":"9","error":-32601}])";
    // When no element asks for an answer, the reply is empty and not an empty array.
    QTest::newRow("batch of notifications")
        << R"([{"jsonrpc": "2.0", "method": "notify_sum", "params": [1,2,4]},)"
           R"({"jsonrpc": "2.0", "method": "notify_hello", "params": [7]}])"
        << "";
    // And with this service's own methods.
    QTest::newRow("batch of requests and a notification")
        << R"([{"jsonrpc":"2.0","id":1,"method":"sensorsList"},)"
           R"({"jsonrpc":"2.0","method":"subscribe","params":["pvr"]},)"
           R"({"jsonrpc":"2.0","id":2,"method":"subscribe","params":"pvr"},)"
           R"({"jsonrpc":"2.0","id":3,"method":"stats","params":{}}])"
        << R"([{"id":1,"ok":true},{"id":2,"error":-32602},{"id":3,"ok":true}])";
    // A batch is bounded in requests: one past the bound is refused as a whole, unanswered.
    const auto repeated = [](const char *item, int count) {
        // Joins count copies of the item with commas inside brackets, so an item x taken three
        // times gives [x,x,x].
        QStringList items;
        for (int i = 0; i < count; ++i)
            items.append(QLatin1String(item));
        return QLatin1Char('[') + items.join(QLatin1Char(',')) + QLatin1Char(']');
    };
    const char *unknown = R"({"jsonrpc":"2.0","id":1,"method":"x"})";
    // Both rows take the bound from the service's own constant and so follow it when it changes.
    // At the bound each request gets its answer; with one more the whole batch gets a single error
    // object.
    QTest::newRow("batch at the bound") << repeated(unknown, JsonRpc::maxBatchRequests)
                                        << repeated(R"({"id":1,"error":-32601})", JsonRpc::maxBatchRequests);
    QTest::newRow("batch past the bound")
        << repeated(unknown, JsonRpc::maxBatchRequests + 1) << R"({"id":null,"error":-32600})";
}

// Calls handleMessage() directly, so that a missing answer is seen at once as an empty reply, with
// no need to wait for a message that must not come.
void tst_RpcServer::answersAsTheStandardsExamplesSay()
{
    QFETCH(QString, message);
    QFETCH(QString, answer);

    RpcSession *session = openSession();
    QVERIFY(session);
    const QString reply = m_server->handleMessage(session, message);
    if (answer.isEmpty()) {
        QVERIFY2(reply.isEmpty(), qPrintable(reply));
        return;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(reply.toUtf8(), &error);
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(reply));
    // A document holds an array or an object, and answerSummary() needs a value of the same kind.
    // Comparing values and not texts leaves the order of members open.
    const QJsonValue actual =
        document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    const QJsonDocument expected = QJsonDocument::fromJson(answer.toUtf8());
    QCOMPARE(answerSummary(actual),
        expected.isArray() ? QJsonValue(expected.array()) : QJsonValue(expected.object()));
}

// These ids would change if they passed through a number type or were decoded and written again.
// 9007199254740993 is 2^53 + 1, which a double rounds to 9007199254740992, and 1.50E+3 would come
// back as 1500.
void tst_RpcServer::idsComeBackExactlyAsSent_data()
{
    QTest::addColumn<QString>("id");
    QTest::newRow("integer beyond a double's precision") << "9007199254740993";
    QTest::newRow("integer beyond 64 bits") << "123456789012345678901234567890";
    QTest::newRow("negative zero") << "-0";
    QTest::newRow("exponent") << "1.50E+3";
    QTest::newRow("text with escapes") << R"("a\u00e9\"b\/")";
    QTest::newRow("null") << "null";
}

// Sends each id along four paths: a result, an unknown method, refused params and a wrong version.
// Each request goes alone and as a batch of one, since errors and results may be put together in
// different places.
void tst_RpcServer::idsComeBackExactlyAsSent()
{
    QFETCH(QString, id);

    RpcSession *session = openSession();
    QVERIFY(session);
    const QStringList requests {
        QStringLiteral(R"({"jsonrpc":"2.0","id":%1,"method":"stats"})"),
        QStringLiteral(R"({"jsonrpc":"2.0","id":%1,"method":"fly"})"),
        QStringLiteral(R"({"jsonrpc":"2.0","id":%1,"method":"subscribe","params":"pvr"})"),
        QStringLiteral(R"({"jsonrpc":"1.0","id":%1,"method":"stats"})"),
    };
    for (const QString &request : requests) {
        for (const bool batch : {false, true}) {
            const QString message =
                batch ? QLatin1Char('[') + request.arg(id) + QLatin1Char(']') : request.arg(id);
            // JsonReader can give a member's text as it stands in the message. A QJsonDocument
            // keeps only the value, in which -0 or an escaped character no longer shows how it was
            // written.
            JsonReader reader;
            QVariant answer;
            QVERIFY(reader.read(m_server->handleMessage(session, message), &answer));
            if (batch) {
                // The element is read again on its own, so that memberText() below looks at the
                // response and not at the array around it.
                QVERIFY(reader.read(reader.elementText(0), &answer));
                QVERIFY(reader.elementText(1).isNull());
            }
            QVERIFY2(answer.toMap().contains(QStringLiteral("jsonrpc")), qPrintable(message));
            QCOMPARE(reader.memberText(QStringLiteral("id")), id);
        }
    }
}

void tst_RpcServer::duplicateMembersKeepTheLastAndLeakNothing()
{
    // Qt 5's QJsonDocument::fromJson leaks the earlier of two members of the same name when it is a
    // container; the sanitizer pass, which detects leaks, runs this test.
    RpcSession *session = openSession();
    QVERIFY(session);
    // An object without a method is an invalid request, and having no id it is answered with null.
    const QString answer = m_server->handleMessage(session, QStringLiteral(R"({"":[{}],"":""})"));
    QCOMPARE(answerSummary(QJsonDocument::fromJson(answer.toUtf8()).object()),
        QJsonValue(QJsonObject {{"id", QJsonValue::Null}, {"error", -32600}}));
    // Both id and params come twice. If the first ones counted, the array [1] would be refused as
    // an id and the session would get objects; the last ones give id 2 and pvr.
    const QString subscribed = m_server->handleMessage(session,
        QStringLiteral(
            R"({"jsonrpc":"2.0","id":[1],"id":2,"method":"subscribe","params":["objects"],"params":["pvr"]})"));
    QCOMPARE(answerSummary(QJsonDocument::fromJson(subscribed.toUtf8()).object()),
        QJsonValue(QJsonObject {{"id", 2}, {"ok", true}}));
    QVERIFY(session->isSubscribed(QStringLiteral("pvr")));
    QVERIFY(!session->isSubscribed(QStringLiteral("objects")));
}

// Sends requests without an id: one that takes effect and one that fails. Neither may be answered,
// but both must leave their mark in the statistics.
void tst_RpcServer::notificationRequestIsAppliedButNotAnswered()
{
    auto client = connectClient();
    QVERIFY(client);
    client->sendText(
        QStringLiteral("{\"jsonrpc\":\"2.0\",\"method\":\"subscribe\",\"params\":[\"objects\"]}"));
    client->sendText(QStringLiteral("{\"jsonrpc\":\"2.0\",\"method\":\"fly\"}"));
    // The first response to arrive is the one to the stats request: the two notifications got none.
    const QJsonObject stats = client->call(QStringLiteral("stats"));
    // call() numbers its requests from 1, and the texts sent before took no number.
    QCOMPARE(stats.value(QLatin1String("id")).toInt(), 1);
    // An empty object means that nothing more came within 200 ms.
    QCOMPARE(client->nextResponse(200), QJsonObject());
    const QJsonObject me = stats.value(QLatin1String("result"))
                               .toObject()
                               .value(QLatin1String("connections"))
                               .toArray()
                               .at(0)
                               .toObject();
    QCOMPARE(me.value(QLatin1String("subscriptions")).toArray(), QJsonArray {QStringLiteral("objects")});
    // The unknown method counts as an error although the client was not told.
    QCOMPARE(me.value(QLatin1String("errors")).toInt(), 1);

    m_simulation->tick();
    // One tick brings one objects notification for each of the four built-in sensors, so the
    // unanswered subscribe has taken effect.
    QVERIFY(client->waitForNotifications(QStringLiteral("objects"), 4));
}

// Compares the list with the sensors of the simulation, one by one. The equal sizes matter, as the
// loop alone would not notice an extra entry.
void tst_RpcServer::sensorsListDescribesEverySensor()
{
    auto client = connectClient();
    QVERIFY(client);
    const QJsonArray list =
        client->call(QStringLiteral("sensorsList")).value(QLatin1String("result")).toArray();
    QCOMPARE(list.size(), m_simulation->sensors().size());
    for (const SimSensor &sensor : m_simulation->sensors()) {
        const QJsonObject m = sensorMap(list, sensor.serial());
        QCOMPARE(m.value(QLatin1String("connected")), QJsonValue(true));
        QCOMPARE(m.value(QLatin1String("angle")).toDouble(), double(sensor.angle()));
        QCOMPARE(m.value(QLatin1String("sweep")).toDouble(), double(sensor.sweep()));
        QCOMPARE(m.value(QLatin1String("radius")).toDouble(), sensor.radius());
        // Positions travel exactly, so that a receiver's geoToXY gives the simulator's centre.
        QCOMPARE(m.value(QLatin1String("lat")).toDouble(), sensor.geoPosition().x());
        QCOMPARE(m.value(QLatin1String("lon")).toDouble(), sensor.geoPosition().y());
        // A sensor without an azimuth holds NaN. JSON has no such number, so the member is left
        // out and not sent as some substitute.
        QCOMPARE(m.contains(QLatin1String("azimuth")), !std::isnan(sensor.azimuth()));
    }
    // A fixed value, so that at least one azimuth is known to be present and right.
    QCOMPARE(sensorMap(list, QStringLiteral("C3")).value(QLatin1String("azimuth")).toDouble(), 15.0);
}

// Gives two clients subscriptions that do not overlap, so an event sent to the wrong one shows in
// its count. The second half checks that unsubscribe stops the flow.
void tst_RpcServer::notificationsOnlyForSubscribedEvents()
{
    auto objects = connectClient();
    auto sensors = connectClient();
    QVERIFY(objects && sensors);
    QCOMPARE(
        objects
            ->call(QStringLiteral("subscribe"), QJsonArray {QStringLiteral("objects"), QStringLiteral("pvr")})
            .value(QLatin1String("result")),
        QJsonValue(true));
    QCOMPARE(sensors->call(QStringLiteral("subscribe"), QJsonArray {QStringLiteral("sensorChanged")})
                 .value(QLatin1String("result")),
        QJsonValue(true));

    // Long enough for vehicles to enter zones.
    const int cycles = 200;
    for (int i = 0; i < cycles; ++i)
        m_simulation->tick();
    const int sensorCount = m_simulation->sensors().size();
    // Each sensor reports in each cycle: 200 cycles of four sensors make 800 notifications.
    QVERIFY(objects->waitForNotifications(QStringLiteral("objects"), cycles * sensorCount));
    // How many of these come depends on the traffic, so the test asks only that there are some.
    QVERIFY(objects->notificationCount(QStringLiteral("pvr")) > 0);
    QCOMPARE(objects->notificationCount(QStringLiteral("sensorChanged")), 0);
    const QJsonObject pvr =
        objects->notificationsOf(QStringLiteral("pvr")).first().value(QLatin1String("params")).toObject();
    for (const char *key : {"sens_id", "obj_id", "zone", "lane", "line"})
        QVERIFY2(pvr.contains(QLatin1String(key)), key);

    // The stats answer comes after everything sent before it: nothing reached the other client.
    sensors->call(QStringLiteral("stats"));
    QCOMPARE(sensors->notifications.size(), 0);

    QCOMPARE(objects->call(QStringLiteral("unsubscribe"), QJsonArray {QStringLiteral("objects")})
                 .value(QLatin1String("result")),
        QJsonValue(true));
    // The answer to unsubscribe has arrived, and with it the objects sent earlier, so this count
    // is final. It must be the full 800, as the tick that follows may add none.
    const int received = objects->notificationCount(QStringLiteral("objects"));
    QCOMPARE(received, cycles * sensorCount);
    m_simulation->tick();
    // Without this request the count could be read before a wrongly sent notification had arrived.
    objects->call(QStringLiteral("stats"));
    QCOMPARE(objects->notificationCount(QStringLiteral("objects")), received);
}

// Checks the server's counts against what each client received, through a change of sensors and
// past the end of a connection.
void tst_RpcServer::statsCountWhatEachConnectionWasSent()
{
    auto first = connectClient();
    auto second = connectClient();
    QVERIFY(first && second);
    first->call(QStringLiteral("subscribe"), QJsonArray {QStringLiteral("objects"), QStringLiteral("pvr")});
    second->call(QStringLiteral("subscribe"), QJsonArray {QStringLiteral("sensorChanged")});
    for (int i = 0; i < 150; ++i)
        m_simulation->tick();
    // D5 leaves before the last tick, so that tick brings objects from three sensors only.
    second->call(QStringLiteral("setSensorConnected"),
        QJsonObject {{QStringLiteral("serial"), QStringLiteral("D5")}, {QStringLiteral("connected"), false}});
    m_simulation->tick();

    const QJsonObject stats = second->call(QStringLiteral("stats")).value(QLatin1String("result")).toObject();
    first->call(QStringLiteral("sensorsList")); // everything sent to the first client has arrived
    // Connections are numbered from 1 as they arrive, while the list starts at index 0: the second
    // client is connection 2 at index 1.
    QCOMPARE(stats.value(QLatin1String("connection")).toInt(), 2);
    // The 150 ticks and the one after D5 left. The warm-up of the scenario is not counted.
    QCOMPARE(stats.value(QLatin1String("cycles")).toInt(), 151);
    const QJsonArray connections = stats.value(QLatin1String("connections")).toArray();
    QCOMPARE(connections.size(), 2);
    const QList<RpcTestClient *> clients {first.get(), second.get()};
    for (int c = 0; c < 2; ++c) {
        // Events a client did not subscribe to are compared too: both sides must then give 0.
        const QJsonObject sent = connections.at(c).toObject().value(QLatin1String("sent")).toObject();
        for (const QString &event :
            {QStringLiteral("objects"), QStringLiteral("pvr"), QStringLiteral("sensorChanged")})
            QCOMPARE(sent.value(event).toInt(), clients[c]->notificationCount(event));
    }
    // 150 cycles of four sensors and one of three make 603.
    QCOMPARE(first->notificationCount(QStringLiteral("objects")), 150 * 4 + 3);
    QCOMPARE(second->notificationCount(QStringLiteral("sensorChanged")), 1);
    const QJsonObject requests = connections.at(1).toObject().value(QLatin1String("requests")).toObject();
    QCOMPARE(requests.value(QLatin1String("setSensorConnected")).toInt(), 1);
    // The stats request includes itself, as it is counted before its answer is written.
    QCOMPARE(requests.value(QLatin1String("stats")).toInt(), 1);

    // A closed connection stays in the counts.
    first.reset();
    // Destroying the client ends its connection, but the server learns of it only while events are
    // processed, hence the wait. The session stays in the list and only stops being open.
    QTRY_VERIFY_WITH_TIMEOUT(!m_server->sessions().first()->isOpen(), 10000);
    const QJsonArray later = second->call(QStringLiteral("stats"))
                                 .value(QLatin1String("result"))
                                 .toObject()
                                 .value(QLatin1String("connections"))
                                 .toArray();
    QCOMPARE(later.at(0).toObject().value(QLatin1String("open")), QJsonValue(false));
    // The counts must outlive the connection unchanged.
    QCOMPARE(later.at(0).toObject().value(QLatin1String("sent")),
        connections.at(0).toObject().value(QLatin1String("sent")));
}

// One client changes a sensor and another, subscribed one is told. The same values must then show
// in the notification, in the sensor list and in the simulation.
void tst_RpcServer::changeSensorIsAppliedAndBroadcast()
{
    auto editor = connectClient();
    auto watcher = connectClient();
    QVERIFY(editor && watcher);
    watcher->call(QStringLiteral("subscribe"), QJsonArray {QStringLiteral("sensorChanged")});

    // The position is sent as one text but comes back as the two numbers lat and lon.
    const QJsonObject props {{QStringLiteral("lat_lon"), QStringLiteral("47.37050000 8.54120000")},
        {QStringLiteral("angle"), 300}, {QStringLiteral("radius"), 175}};
    const QJsonObject reply = editor->call(QStringLiteral("changeSensor"),
        QJsonObject {{QStringLiteral("serial"), QStringLiteral("B12")}, {QStringLiteral("props"), props}});
    QCOMPARE(reply.value(QLatin1String("result")), QJsonValue(true));

    QVERIFY(watcher->waitForNotifications(QStringLiteral("sensorChanged"), 1));
    const QJsonObject changes = watcher->notificationsOf(QStringLiteral("sensorChanged"))
                                    .first()
                                    .value(QLatin1String("params"))
                                    .toObject()
                                    .value(QLatin1String("changes"))
                                    .toObject();
    QCOMPARE(changes.value(QLatin1String("serial")).toString(), QStringLiteral("B12"));
    QCOMPARE(changes.value(QLatin1String("lat")).toDouble(), 47.3705);
    QCOMPARE(changes.value(QLatin1String("lon")).toDouble(), 8.5412);
    QCOMPARE(changes.value(QLatin1String("angle")).toInt(), 300);
    QCOMPARE(changes.value(QLatin1String("radius")).toInt(), 175);
    // The sweep was not part of the request. Its old value is in the notification because the
    // whole sensor is sent, not just what changed.
    QCOMPARE(changes.value(QLatin1String("sweep")).toInt(), 36);
    QCOMPARE(changes.value(QLatin1String("connected")), QJsonValue(true));
    // Having made the change does not bring the notification; only a subscription does.
    QCOMPARE(editor->notifications.size(), 0);

    const QJsonArray list =
        editor->call(QStringLiteral("sensorsList")).value(QLatin1String("result")).toArray();
    // The list and the notification describe a sensor in the same form, so a client can replace
    // its entry with what it is sent.
    QCOMPARE(sensorMap(list, QStringLiteral("B12")), changes);

    // Angles are kept in [0, 360).
    editor->call(QStringLiteral("changeSensor"),
        QJsonObject {{QStringLiteral("serial"), QStringLiteral("B12")},
            {QStringLiteral("props"), QJsonObject {{QStringLiteral("angle"), -30}}}});
    // A negative angle is accepted and turned into range: -30 + 360 = 330.
    QCOMPARE(m_simulation->sensor(QStringLiteral("B12"))->angle(), 330);
}

// Takes A7 away and brings it back, with a cycle in between, and checks what is announced, what is
// listed and which sensors report.
void tst_RpcServer::sensorDisconnectAndReconnect()
{
    auto client = connectClient();
    QVERIFY(client);
    client->call(
        QStringLiteral("subscribe"), QJsonArray {QStringLiteral("sensorChanged"), QStringLiteral("objects")});
    // Returns the result of the request, which is true even when the sensor already has the wanted
    // state.
    const auto setConnected = [&](bool connected) {
        return client
            ->call(QStringLiteral("setSensorConnected"),
                QJsonObject {{QStringLiteral("serial"), QStringLiteral("A7")},
                    {QStringLiteral("connected"), connected}})
            .value(QLatin1String("result"));
    };
    QCOMPARE(setConnected(false), QJsonValue(true));
    QVERIFY(client->waitForNotifications(QStringLiteral("sensorChanged"), 1));
    const QJsonObject gone = client->notificationsOf(QStringLiteral("sensorChanged"))
                                 .at(0)
                                 .value(QLatin1String("params"))
                                 .toObject()
                                 .value(QLatin1String("changes"))
                                 .toObject();
    // Compared as a whole: a sensor that goes is announced by its serial and state alone, without
    // position or angle.
    QCOMPARE(gone,
        (QJsonObject {
            {QStringLiteral("serial"), QStringLiteral("A7")}, {QStringLiteral("connected"), false}}));

    m_simulation->tick();
    // The answer also makes sure that the objects of the tick have arrived before they are looked
    // through. A7 stays in the list, marked as not connected.
    const QJsonArray list =
        client->call(QStringLiteral("sensorsList")).value(QLatin1String("result")).toArray();
    QCOMPARE(sensorMap(list, QStringLiteral("A7")).value(QLatin1String("connected")), QJsonValue(false));
    QStringList reporting;
    for (const QJsonObject &n : client->notificationsOf(QStringLiteral("objects")))
        reporting << n.value(QLatin1String("params"))
                         .toObject()
                         .value(QLatin1String("event_data"))
                         .toObject()
                         .value(QLatin1String("sensor"))
                         .toString();
    // The sensors report in the order of the scenario, with A7 left out and not replaced by an
    // empty report.
    QCOMPARE(reporting, (QStringList {QStringLiteral("B12"), QStringLiteral("C3"), QStringLiteral("D5")}));

    // Disconnecting twice announces nothing new; reconnecting announces the whole map.
    QCOMPARE(setConnected(false), QJsonValue(true));
    QCOMPARE(setConnected(true), QJsonValue(true));
    QVERIFY(client->waitForNotifications(QStringLiteral("sensorChanged"), 2));
    // By the time this is answered, a third notification from the repeated disconnect would have
    // arrived.
    client->call(QStringLiteral("stats"));
    QCOMPARE(client->notificationCount(QStringLiteral("sensorChanged")), 2);
    const QJsonObject back = client->notificationsOf(QStringLiteral("sensorChanged"))
                                 .at(1)
                                 .value(QLatin1String("params"))
                                 .toObject()
                                 .value(QLatin1String("changes"))
                                 .toObject();
    // Position and angle are sent again, so a client need not remember them from before the sensor
    // went.
    QCOMPARE(back, QJsonObject::fromVariantMap(m_simulation->sensor(QStringLiteral("A7"))->sensorMap()));
    QCOMPARE(back.value(QLatin1String("connected")), QJsonValue(true));
}

// Uses a simulation and a server of its own, as the load scenario is far heavier than the one from
// init(). The client that stalls connects first and the reader second, which fixes their places in
// the list of sessions.
void tst_RpcServer::stalledClientGetsObjectsDropped()
{
    Simulation simulation(Scenario::loadTest(4, 2000, 50));
    RpcServer server(&simulation);
    QString error;
    QVERIFY2(server.listen(QHostAddress::LocalHost, 0, &error), qPrintable(error));

    // A client that subscribes and then never reads.
    RawWebSocketClient stalled;
    QVERIFY(stalled.connectAndUpgrade(server.port()));
    stalled.sendText(R"({"jsonrpc":"2.0","method":"subscribe","params":["objects"]})");
    stalled.stopReading();
    // The subscribe message has no id and so brings no answer to wait for; the session is asked
    // instead. It must be subscribed before the first tick, or the sum of sent and dropped would
    // not come out.
    QTRY_VERIFY_WITH_TIMEOUT(
        !server.sessions().isEmpty() && server.sessions().first()->isSubscribed("objects"), 10000);

    RpcTestClient reader;
    QVERIFY(reader.open(QUrl(server.url())));
    reader.call(QStringLiteral("subscribe"), QJsonArray {QStringLiteral("objects")});

    // About 160 kB per cycle: the kernel's buffers fill, then the server's backlog reaches its limit.
    // The reader keeps up, as a live client does.
    const RpcSession *session = server.sessions().first();
    int cycles = 0;
    // Waiting for the reader after each tick also runs the event loop, in which the server writes
    // to both sockets. The reader must have all of its four notifications before the next tick.
    auto cycle = [&] {
        simulation.tick();
        ++cycles;
        return reader.waitForNotifications(QStringLiteral("objects"), cycles * 4);
    };
    auto sentObjects = [&] { return session->stats().value("sent").toObject().value("objects").toInt(); };
    // How many cycles this takes depends on the kernel's buffers; 3000 only ends a run in which
    // nothing is ever dropped.
    while (session->stats().value("dropped").toInt() == 0 && cycles < 3000)
        QVERIFY(cycle());
    QVERIFY2(session->stats().value("dropped").toInt() > 0, qPrintable(QString::number(cycles)));
    // Twenty more cycles for the socket buffers to finish growing before the counts are compared.
    for (int i = 0; i < 20; ++i)
        QVERIFY(cycle());
    // Once the stalled connection's buffers are full, what comes for it is dropped, not queued;
    // the kernel may still take a few batches as its socket buffers grow.
    const int sent = sentObjects();
    const int dropped = session->stats().value("dropped").toInt();
    for (int i = 0; i < 20; ++i)
        QVERIFY(cycle());
    // Eight notifications are two cycles of four sensors.
    QVERIFY2(sentObjects() - sent <= 8, qPrintable(QString::number(sentObjects() - sent)));
    // Twenty cycles offer 20 * 4 = 80 notifications. If at most 8 were sent, at least 72 were
    // dropped.
    QVERIFY(session->stats().value("dropped").toInt() - dropped >= 80 - 8);
    // Each notification is counted once, as sent or as dropped, so none vanishes unseen.
    QCOMPARE(sentObjects() + session->stats().value("dropped").toInt(), cycles * 4);
    // The reader shares the server and the simulation with the stalled client but must lose
    // nothing.
    QCOMPARE(server.sessions().at(1)->stats().value("dropped").toInt(), 0);
}

// Objects are dropped for a client that does not read. These three kinds are not, so their backlog
// grows until the server closes the connection.
void tst_RpcServer::stalledClientIsClosedAtTheBacklogBound_data()
{
    QTest::addColumn<QString>("kind"); // "answers" or the event the stalled client subscribes to
    QTest::newRow("answers") << "answers";
    QTest::newRow("pvr") << "pvr";
    QTest::newRow("sensorChanged") << "sensorChanged";
}

// Offers a client that does not read more and more data until the server gives it up, then checks
// that the close came near the bound, that it reached the client and that another client noticed
// nothing.
void tst_RpcServer::stalledClientIsClosedAtTheBacklogBound()
{
    QFETCH(QString, kind);

    RawWebSocketClient stalled;
    QVERIFY(stalled.connectAndUpgrade(m_server->port()));
    if (kind != QLatin1String("answers"))
        stalled.sendText(
            QStringLiteral(R"({"jsonrpc":"2.0","method":"subscribe","params":["%1"]})").arg(kind).toUtf8());
    stalled.stopReading();
    QTRY_VERIFY_WITH_TIMEOUT(!m_server->sessions().isEmpty(), 10000);
    // Taken before the other client connects, so this is the stalled one, named connection 1 in
    // the warning below.
    const RpcSession *session = m_server->sessions().first();
    // A subscription can only be seen on the session, as the message carries no id and gets no
    // answer.
    if (kind != QLatin1String("answers"))
        QTRY_VERIFY_WITH_TIMEOUT(session->isSubscribed(kind), 10000);
    auto other = connectClient();
    QVERIFY(other);
    other->call(QStringLiteral("subscribe"), QJsonArray {QStringLiteral("objects")});

    QTest::ignoreMessage(QtWarningMsg,
        QRegularExpression(QStringLiteral(
            "^radarsim: closing connection 1 \\(127\\.0\\.0\\.1:\\d+\\): it has not read the \\d+ bytes")));
    // Pipelined requests whose answers are never taken, or notifications as the simulation sends them,
    // a thousand at a time.
    QByteArray batch("[");
    for (int i = 0; i < 1000; ++i)
        batch.append(i == 0 ? "" : ",").append(R"({"jsonrpc":"2.0","id":1,"method":"sensorsList"})");
    batch.append(']');
    // The length of one answer, which stands for each of the 1000 in a batch when the offered
    // amount is added up.
    const qint64 answerSize =
        JsonRpc::resultMessage(QStringLiteral("1"), QJsonArray::fromVariantList(m_simulation->sensorsList()))
            .size();
    const QString message = kind == QLatin1String("pvr")
        ? JsonRpc::notificationMessage(
              kind, {{"sens_id", "A7"}, {"obj_id", 4711}, {"zone", 2}, {"lane", -1}, {"line", -1}})
        : JsonRpc::notificationMessage(kind,
              {{"changes",
                  QJsonObject::fromVariantMap(m_simulation->sensor(QStringLiteral("A7"))->sensorMap())}});
    // Counts the requests the server has handled, which is known here even though their answers
    // are not read.
    const auto answered = [session] {
        return session->stats().value("requests").toObject().value("sensorsList").toInt();
    };
    qint64 offered = 0;
    // The factor of four only ends a run in which the connection is never closed; the check after
    // the loop is stricter.
    while (session->isOpen() && offered < 4 * RpcSession::backlogLimit) {
        if (kind == QLatin1String("answers")) {
            const int before = answered();
            stalled.sendText(batch);
            // Sending only queues the batch. Waiting until some of it has been handled, or the
            // session is closed, keeps the loop from counting data the server has not yet seen.
            QTRY_VERIFY_WITH_TIMEOUT(!session->isOpen() || answered() > before, 10000);
            offered += 1000 * answerSize;
        } else {
            // Emits the simulation's own signal, so the messages take the path of real
            // notifications without the many cycles needed to produce them.
            for (int i = 0; i < 1000; ++i)
                emit m_simulation->notification(kind, message);
            offered += 1000 * message.size();
            QCoreApplication::processEvents(); // the kernel takes what it can, as it would
        }
    }
    QVERIFY2(!session->isOpen(), qPrintable(QString::number(offered)));
    // Closed at the bound, not long after: the kernel's socket buffers take a few megabytes more.
    QVERIFY2(offered < 2 * RpcSession::backlogLimit, qPrintable(QString::number(offered)));
    // The connection is gone, not just forgotten: reading again, the client finds it closed.
    stalled.setReadBufferSize(0);
    // Reads on each pass of the wait: what has piled up must be taken before the end of the
    // connection shows. The parentheses make the two expressions a single macro argument.
    QTRY_VERIFY_WITH_TIMEOUT(
        (stalled.readAll(), stalled.state() == QAbstractSocket::UnconnectedState), 10000);

    // The other client was not held up and is still served.
    m_simulation->tick();
    QVERIFY(other->waitForNotifications(QStringLiteral("objects"), m_simulation->sensors().size()));
    QVERIFY(!other->call(QStringLiteral("sensorsList")).value(QLatin1String("result")).toArray().isEmpty());
    // Connected second, so it is at index 1; the closed session keeps index 0.
    QVERIFY(m_server->sessions().at(1)->isOpen());
}

void tst_RpcServer::oversizedFrameIsRefusedFromItsHeader()
{
    // A frame that declares 512 MiB: the service must not wait for (and buffer) its payload.
    RawWebSocketClient client;
    QVERIFY(client.connectAndUpgrade(m_server->port()));
    // Sends 4096 bytes behind a header that announces 536870912, so the frame stays incomplete and
    // only its header can cause the refusal.
    client.sendFrame(QByteArray(4096, 'x'), 512 * 1024 * 1024);
    QTRY_VERIFY_WITH_TIMEOUT(client.bytesAvailable() >= 4, 10000);
    // A close frame starts with two bytes of header, followed by the code with its high byte
    // first: 0x03 and 0xF1 give 3 * 256 + 241 = 1009.
    const QByteArray close = client.read(4);
    QCOMPARE(quint8(close[0]), quint8(0x88)); // a close frame
    QCOMPARE(quint16(quint8(close[2]) << 8 | quint8(close[3])), quint16(1009)); // "message too big"
    // The session must end on the server's side as well, without the rest of the payload ever
    // arriving.
    QTRY_VERIFY_WITH_TIMEOUT(!m_server->sessions().first()->isOpen(), 10000);
}

QTEST_GUILESS_MAIN(tst_RpcServer)
#include "tst_rpcserver.moc"
