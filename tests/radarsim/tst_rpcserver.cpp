// The simulator's JSON-RPC service over real loopback WebSocket connections.
#include "rpctestclient.h"

#include "rpcserver.h"
#include "rpcsession.h"
#include "scenario.h"
#include "simulation.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QTcpSocket>
#include <QTest>

#include <memory>

class tst_RpcServer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void malformedRequestsGetErrors_data();
    void malformedRequestsGetErrors();
    void notificationRequestIsAppliedButNotAnswered();
    void sensorsListDescribesEverySensor();
    void notificationsOnlyForSubscribedEvents();
    void statsCountWhatEachConnectionWasSent();
    void changeSensorIsAppliedAndBroadcast();
    void sensorDisconnectAndReconnect();
    void stalledClientGetsObjectsDropped();

private:
    std::unique_ptr<RpcTestClient> connectClient();
    static QJsonObject sensorMap(const QJsonArray &list, const QString &serial);

    std::unique_ptr<Simulation> m_simulation;
    std::unique_ptr<RpcServer> m_server;
};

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

void tst_RpcServer::cleanup()
{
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

QJsonObject tst_RpcServer::sensorMap(const QJsonArray &list, const QString &serial)
{
    for (const QJsonValue &v : list) {
        if (v.toObject().value(QLatin1String("serial")).toString() == serial)
            return v.toObject();
    }
    return {};
}

void tst_RpcServer::malformedRequestsGetErrors_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("code");
    QTest::addColumn<QJsonValue>("id");

    const QJsonValue null(QJsonValue::Null);
    QTest::newRow("not JSON") << "{\"jsonrpc\": \"2.0\", \"id\": 1, \"method\"" << -32700 << null;
    QTest::newRow("batch") << "[{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"sensorsList\"}]" << -32600 << null;
    QTest::newRow("no method") << "{\"jsonrpc\":\"2.0\",\"id\":5}" << -32600 << QJsonValue(5);
    QTest::newRow("method not a string")
        << "{\"jsonrpc\":\"2.0\",\"id\":5,\"method\":3}" << -32600 << QJsonValue(5);
    QTest::newRow("wrong version") << "{\"jsonrpc\":\"1.0\",\"id\":\"a\",\"method\":\"sensorsList\"}"
                                   << -32600 << QJsonValue("a");
    QTest::newRow("object id") << "{\"jsonrpc\":\"2.0\",\"id\":{},\"method\":\"sensorsList\"}" << -32600
                               << null;
    QTest::newRow("unknown method") << "{\"jsonrpc\":\"2.0\",\"id\":7,\"method\":\"fly\"}" << -32601
                                    << QJsonValue(7);
    QTest::newRow("subscribe to a text")
        << "{\"jsonrpc\":\"2.0\",\"id\":8,\"method\":\"subscribe\",\"params\":\"objects\"}" << -32602
        << QJsonValue(8);
    QTest::newRow("subscribe to an unknown event")
        << "{\"jsonrpc\":\"2.0\",\"id\":9,\"method\":\"subscribe\",\"params\":[\"objects\",\"weather\"]}"
        << -32602 << QJsonValue(9);
    QTest::newRow("changeSensor without props")
        << "{\"jsonrpc\":\"2.0\",\"id\":10,\"method\":\"changeSensor\",\"params\":{\"serial\":\"A7\"}}"
        << -32602 << QJsonValue(10);
    QTest::newRow("changeSensor of an unknown sensor")
        << "{\"jsonrpc\":\"2.0\",\"id\":11,\"method\":\"changeSensor\",\"params\":{\"serial\":\"Z9\","
           "\"props\":{}}}"
        << -32000 << QJsonValue(11);
    QTest::newRow("changeSensor with a fractional angle")
        << "{\"jsonrpc\":\"2.0\",\"id\":12,\"method\":\"changeSensor\","
           "\"params\":{\"serial\":\"A7\",\"props\":{\"angle\":12.5}}}"
        << -32602 << QJsonValue(12);
    QTest::newRow("changeSensor with one coordinate")
        << "{\"jsonrpc\":\"2.0\",\"id\":13,\"method\":\"changeSensor\","
           "\"params\":{\"serial\":\"A7\",\"props\":{\"lat_lon\":\"47.37\"}}}"
        << -32602 << QJsonValue(13);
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

void tst_RpcServer::malformedRequestsGetErrors()
{
    QFETCH(QString, message);
    QFETCH(int, code);
    QFETCH(QJsonValue, id);

    auto client = connectClient();
    QVERIFY(client);
    const QJsonArray before =
        client->call(QStringLiteral("sensorsList")).value(QLatin1String("result")).toArray();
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
    QVERIFY(!response.contains(QLatin1String("result")));

    // The server goes on serving, and a rejected change changed nothing.
    const QJsonObject after = client->call(QStringLiteral("sensorsList"));
    QCOMPARE(after.value(QLatin1String("result")).toArray(), before);
    QCOMPARE(m_server->stats(0)
                 .value(QLatin1String("connections"))
                 .toArray()
                 .at(0)
                 .toObject()
                 .value(QLatin1String("errors"))
                 .toInt(),
        1);
}

void tst_RpcServer::notificationRequestIsAppliedButNotAnswered()
{
    auto client = connectClient();
    QVERIFY(client);
    client->sendText(
        QStringLiteral("{\"jsonrpc\":\"2.0\",\"method\":\"subscribe\",\"params\":[\"objects\"]}"));
    client->sendText(QStringLiteral("{\"jsonrpc\":\"2.0\",\"method\":\"fly\"}"));
    // The first response to arrive is the one to the stats request: the two notifications got none.
    const QJsonObject stats = client->call(QStringLiteral("stats"));
    QCOMPARE(stats.value(QLatin1String("id")).toInt(), 1);
    QCOMPARE(client->nextResponse(200), QJsonObject());
    const QJsonObject me = stats.value(QLatin1String("result"))
                               .toObject()
                               .value(QLatin1String("connections"))
                               .toArray()
                               .at(0)
                               .toObject();
    QCOMPARE(me.value(QLatin1String("subscriptions")).toArray(), QJsonArray {QStringLiteral("objects")});
    QCOMPARE(me.value(QLatin1String("errors")).toInt(), 1);

    m_simulation->tick();
    QVERIFY(client->waitForNotifications(QStringLiteral("objects"), 4));
}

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
        QCOMPARE(m.contains(QLatin1String("azimuth")), !std::isnan(sensor.azimuth()));
    }
    QCOMPARE(sensorMap(list, QStringLiteral("C3")).value(QLatin1String("azimuth")).toDouble(), 15.0);
}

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
    QVERIFY(objects->waitForNotifications(QStringLiteral("objects"), cycles * sensorCount));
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
    const int received = objects->notificationCount(QStringLiteral("objects"));
    QCOMPARE(received, cycles * sensorCount);
    m_simulation->tick();
    objects->call(QStringLiteral("stats"));
    QCOMPARE(objects->notificationCount(QStringLiteral("objects")), received);
}

void tst_RpcServer::statsCountWhatEachConnectionWasSent()
{
    auto first = connectClient();
    auto second = connectClient();
    QVERIFY(first && second);
    first->call(QStringLiteral("subscribe"), QJsonArray {QStringLiteral("objects"), QStringLiteral("pvr")});
    second->call(QStringLiteral("subscribe"), QJsonArray {QStringLiteral("sensorChanged")});
    for (int i = 0; i < 150; ++i)
        m_simulation->tick();
    second->call(QStringLiteral("setSensorConnected"),
        QJsonObject {{QStringLiteral("serial"), QStringLiteral("D5")}, {QStringLiteral("connected"), false}});
    m_simulation->tick();

    const QJsonObject stats = second->call(QStringLiteral("stats")).value(QLatin1String("result")).toObject();
    first->call(QStringLiteral("sensorsList")); // everything sent to the first client has arrived
    QCOMPARE(stats.value(QLatin1String("connection")).toInt(), 2);
    QCOMPARE(stats.value(QLatin1String("cycles")).toInt(), 151);
    const QJsonArray connections = stats.value(QLatin1String("connections")).toArray();
    QCOMPARE(connections.size(), 2);
    const QList<RpcTestClient *> clients {first.get(), second.get()};
    for (int c = 0; c < 2; ++c) {
        const QJsonObject sent = connections.at(c).toObject().value(QLatin1String("sent")).toObject();
        for (const QString &event :
            {QStringLiteral("objects"), QStringLiteral("pvr"), QStringLiteral("sensorChanged")})
            QCOMPARE(sent.value(event).toInt(), clients[c]->notificationCount(event));
    }
    QCOMPARE(first->notificationCount(QStringLiteral("objects")), 150 * 4 + 3);
    QCOMPARE(second->notificationCount(QStringLiteral("sensorChanged")), 1);
    const QJsonObject requests = connections.at(1).toObject().value(QLatin1String("requests")).toObject();
    QCOMPARE(requests.value(QLatin1String("setSensorConnected")).toInt(), 1);
    QCOMPARE(requests.value(QLatin1String("stats")).toInt(), 1);

    // A closed connection stays in the counts.
    first.reset();
    QTRY_VERIFY_WITH_TIMEOUT(!m_server->sessions().first()->isOpen(), 10000);
    const QJsonArray later = second->call(QStringLiteral("stats"))
                                 .value(QLatin1String("result"))
                                 .toObject()
                                 .value(QLatin1String("connections"))
                                 .toArray();
    QCOMPARE(later.at(0).toObject().value(QLatin1String("open")), QJsonValue(false));
    QCOMPARE(later.at(0).toObject().value(QLatin1String("sent")),
        connections.at(0).toObject().value(QLatin1String("sent")));
}

void tst_RpcServer::changeSensorIsAppliedAndBroadcast()
{
    auto editor = connectClient();
    auto watcher = connectClient();
    QVERIFY(editor && watcher);
    watcher->call(QStringLiteral("subscribe"), QJsonArray {QStringLiteral("sensorChanged")});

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
    QCOMPARE(changes.value(QLatin1String("sweep")).toInt(), 36);
    QCOMPARE(changes.value(QLatin1String("connected")), QJsonValue(true));
    QCOMPARE(editor->notifications.size(), 0);

    const QJsonArray list =
        editor->call(QStringLiteral("sensorsList")).value(QLatin1String("result")).toArray();
    QCOMPARE(sensorMap(list, QStringLiteral("B12")), changes);

    // Angles are kept in [0, 360).
    editor->call(QStringLiteral("changeSensor"),
        QJsonObject {{QStringLiteral("serial"), QStringLiteral("B12")},
            {QStringLiteral("props"), QJsonObject {{QStringLiteral("angle"), -30}}}});
    QCOMPARE(m_simulation->sensor(QStringLiteral("B12"))->angle(), 330);
}

void tst_RpcServer::sensorDisconnectAndReconnect()
{
    auto client = connectClient();
    QVERIFY(client);
    client->call(
        QStringLiteral("subscribe"), QJsonArray {QStringLiteral("sensorChanged"), QStringLiteral("objects")});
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
    QCOMPARE(gone,
        (QJsonObject {
            {QStringLiteral("serial"), QStringLiteral("A7")}, {QStringLiteral("connected"), false}}));

    m_simulation->tick();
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
    QCOMPARE(reporting, (QStringList {QStringLiteral("B12"), QStringLiteral("C3"), QStringLiteral("D5")}));

    // Disconnecting twice announces nothing new; reconnecting announces the whole map.
    QCOMPARE(setConnected(false), QJsonValue(true));
    QCOMPARE(setConnected(true), QJsonValue(true));
    QVERIFY(client->waitForNotifications(QStringLiteral("sensorChanged"), 2));
    client->call(QStringLiteral("stats"));
    QCOMPARE(client->notificationCount(QStringLiteral("sensorChanged")), 2);
    const QJsonObject back = client->notificationsOf(QStringLiteral("sensorChanged"))
                                 .at(1)
                                 .value(QLatin1String("params"))
                                 .toObject()
                                 .value(QLatin1String("changes"))
                                 .toObject();
    QCOMPARE(back, QJsonObject::fromVariantMap(m_simulation->sensor(QStringLiteral("A7"))->sensorMap()));
    QCOMPARE(back.value(QLatin1String("connected")), QJsonValue(true));
}

void tst_RpcServer::stalledClientGetsObjectsDropped()
{
    Simulation simulation(Scenario::loadTest(4, 2000, 50));
    RpcServer server(&simulation);
    QString error;
    QVERIFY2(server.listen(QHostAddress::LocalHost, 0, &error), qPrintable(error));

    // A client that subscribes and then never reads: a raw socket with a hand-made handshake.
    QTcpSocket stalled;
    stalled.connectToHost(QHostAddress::LocalHost, server.port());
    QVERIFY(stalled.waitForConnected(10000));
    stalled.write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                  "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    QTRY_VERIFY_WITH_TIMEOUT(stalled.bytesAvailable() > 0 && stalled.peek(1024).contains("\r\n\r\n"), 10000);
    QVERIFY(stalled.readAll().startsWith("HTTP/1.1 101"));
    const QByteArray payload = R"({"jsonrpc":"2.0","method":"subscribe","params":["objects"]})";
    QByteArray frame("\x81");
    frame.append(char(0x80 | payload.size())); // masked, short length
    const QByteArray mask("\x11\x22\x33\x44", 4);
    frame.append(mask);
    for (int i = 0; i < payload.size(); ++i)
        frame.append(char(payload[i] ^ mask[i % 4]));
    QVERIFY(payload.size() < 126);
    stalled.write(frame);
    stalled.setReadBufferSize(1024);
    QTRY_VERIFY_WITH_TIMEOUT(
        !server.sessions().isEmpty() && server.sessions().first()->isSubscribed("objects"), 10000);

    RpcTestClient reader;
    QVERIFY(reader.open(QUrl(server.url())));
    reader.call(QStringLiteral("subscribe"), QJsonArray {QStringLiteral("objects")});

    // About 160 kB per cycle: the kernel's buffers fill, then the server's backlog reaches its limit.
    // The reader keeps up, as a live client does.
    const RpcSession *session = server.sessions().first();
    int cycles = 0;
    auto cycle = [&] {
        simulation.tick();
        ++cycles;
        return reader.waitForNotifications(QStringLiteral("objects"), cycles * 4);
    };
    auto sentObjects = [&] { return session->stats().value("sent").toObject().value("objects").toInt(); };
    while (session->stats().value("dropped").toInt() == 0 && cycles < 3000)
        QVERIFY(cycle());
    QVERIFY2(session->stats().value("dropped").toInt() > 0, qPrintable(QString::number(cycles)));
    for (int i = 0; i < 20; ++i)
        QVERIFY(cycle());
    // Once the stalled connection's buffers are full, what comes for it is dropped, not queued;
    // the kernel may still take a few batches as its socket buffers grow.
    const int sent = sentObjects();
    const int dropped = session->stats().value("dropped").toInt();
    for (int i = 0; i < 20; ++i)
        QVERIFY(cycle());
    QVERIFY2(sentObjects() - sent <= 8, qPrintable(QString::number(sentObjects() - sent)));
    QVERIFY(session->stats().value("dropped").toInt() - dropped >= 80 - 8);
    QCOMPARE(sentObjects() + session->stats().value("dropped").toInt(), cycles * 4);
    QCOMPARE(server.sessions().at(1)->stats().value("dropped").toInt(), 0);
}

QTEST_GUILESS_MAIN(tst_RpcServer)
#include "tst_rpcserver.moc"
