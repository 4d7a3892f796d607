// Record and replay: radarsim relays and records a simulated service while the
// host watches, then serves the recording; the host shows the same sensors and
// objects. A small hand-made recording checks timing, subscriptions and the
// sensor list of a replay.
#include "livefixture.h"
#include "simprocess.h"

#include "jsonrpcobject.h"
#include "jsonrpcresponse.h"
#include "maphost.h"
#include "maplayer.h"
#include "mapview.h"
#include "networkfile.h"
#include "pluginhost.h"
#include "rpcconnector.h"

#include "geo/geoconfig.h"

#include <QElapsedTimer>
#include <QGraphicsItem>
#include <QSet>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// How long the host watches once markers show, in the recording and in the replay.
constexpr int watchMs = 1500;

// What a host showed and received over one run.
struct Seen
{
    QSet<QString> sectors; // serials of the sector items
    QSet<QString> sensorsWithMarkers;
    QSet<QString> objects; // "SERIAL/ID" of every object notified
};

void sample(const MapHost &host, Seen *seen)
{
    if (!host.pluginLayer())
        return;
    for (const QGraphicsItem *sector : host.pluginLayer()->childItems()) {
        seen->sectors.insert(serialOf(sector));
        if (!sector->childItems().isEmpty())
            seen->sensorsWithMarkers.insert(serialOf(sector));
    }
}

void collectObjects(JsonRpcObject *client, Seen *seen)
{
    QObject::connect(
        client, &JsonRpcObject::notification, client, [seen](const QString &event, const QVariant &params) {
            if (event != QLatin1String("objects"))
                return;
            const QVariantMap data = params.toMap().value(QStringLiteral("event_data")).toMap();
            for (const QVariant &object : data.value(QStringLiteral("obj_data")).toList())
                seen->objects.insert(
                    QStringLiteral("%1/%2").arg(data.value(QStringLiteral("sensor")).toString(),
                        object.toMap().value(QStringLiteral("id")).toString()));
        });
}

QByteArray line(const QByteArray &json)
{
    return json + '\n';
}

} // namespace

class ReplayTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void replayShowsWhatWasRecorded();
    void replayFollowsTimingAndSubscriptions();

private:
    // A host on the network's map at zoom 17, connected to url, watched until markers have shown
    // for watchMs.
    bool watch(const QUrl &url, Seen *seen);

    QTemporaryDir m_dir;
    NetworkData m_network;
};

void ReplayTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QCoreApplication::setOrganizationName(QStringLiteral("RadarMapTests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_replay"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
    QSettings().clear();
}

bool ReplayTest::watch(const QUrl &url, Seen *seen)
{
    MapHost host;
    MapView *view = host.view();
    view->resize(1000, 700);
    view->show();
    if (!QTest::qWaitForWindowExposed(view))
        return false;
    view->setZoom(17);
    host.showNetwork(m_network);
    if (!host.loadPlugin({QStringLiteral(RADAR_PLUGIN_FILE)}))
        return false;
    host.addService(url);
    QObject::connect(host.connectors().constFirst(), &RpcConnector::clientConnected, &host,
        [seen](JsonRpcObject *client) { collectObjects(client, seen); });
    if (!QTest::qWaitFor([&] { return host.markerCount() > 0; }, appearMs))
        return false;
    QElapsedTimer watched;
    watched.start();
    while (watched.elapsed() < watchMs) {
        sample(host, seen);
        QTest::qWait(100);
    }
    host.shutdown();
    return true;
}

void ReplayTest::replayShowsWhatWasRecorded()
{
    SimProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    QString error;
    QVERIFY2(NetworkData::read(sim.networkFile(), &m_network, &error), qPrintable(error));
    setGeoCentralMeridian(m_network.centralMeridian);

    const QString recording = m_dir.filePath(QStringLiteral("recorded.jsonl"));
    Seen recorded;
    {
        SimProcess relay;
        QVERIFY2(relay.launch({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--upstream"),
                     sim.url().toString(), QStringLiteral("--record"), recording}),
            qPrintable(relay.error()));
        QVERIFY(watch(relay.url(), &recorded));
        QVERIFY(relay.stop());
    }
    QVERIFY(!recorded.sensorsWithMarkers.isEmpty());

    SimProcess replay;
    QVERIFY2(
        replay.launch({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--replay"), recording}),
        qPrintable(replay.error()));
    Seen replayed;
    QVERIFY(watch(replay.url(), &replayed));

    QCOMPARE(replayed.sectors, recorded.sectors);
    QCOMPARE(replayed.sensorsWithMarkers, recorded.sensorsWithMarkers);
    // The replay may start objects a little later or earlier, but shows no object that was not recorded,
    // and most of those that were.
    QVERIFY(!replayed.objects.isEmpty());
    const QSet<QString> unrecorded = QSet<QString>(replayed.objects).subtract(recorded.objects);
    QVERIFY2(unrecorded.isEmpty(), qPrintable(QStringList(unrecorded.values()).join(QLatin1Char(' '))));
    const int common = QSet<QString>(replayed.objects).intersect(recorded.objects).size();
    QVERIFY2(2 * common >= recorded.objects.size(),
        qPrintable(
            QStringLiteral("%1 of %2 recorded objects replayed").arg(common).arg(recorded.objects.size())));
}

void ReplayTest::replayFollowsTimingAndSubscriptions()
{
    const QString fileName = m_dir.filePath(QStringLiteral("handmade.jsonl"));
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(line(R"({"recording":"radarsim","version":1,"upstream":"ws://127.0.0.1:1"})"));
    file.write(line(R"({"t":100,"conn":1,"event":"open","peer":"127.0.0.1:2"})"));
    file.write(
        line(R"({"t":110,"conn":1,"from":"client","msg":{"jsonrpc":"2.0","id":1,"method":"sensorsList"}})"));
    file.write(line(R"({"t":120,"conn":1,"from":"service","msg":{"jsonrpc":"2.0","id":1,"result":[)"
                    R"({"serial":"Q1","lat":47.0,"lon":8.0,"angle":10,"sweep":40,"radius":200}]}})"));
    for (int i = 1; i <= 3; ++i) {
        file.write(
            line(QStringLiteral(R"({"t":%1,"conn":1,"from":"service","msg":{"jsonrpc":"2.0","method":)"
                                R"("objects","params":{"event_data":{"sensor":"Q1","obj_data":[{"id":%2,)"
                                R"("x":10,"y":0,"heading":0,"length":4,"speed":10}]}}}})")
                     .arg(1100 + 100 * i)
                     .arg(i)
                     .toUtf8()));
    }
    file.write(line(R"({"t":1300,"conn":1,"from":"service","msg":{"jsonrpc":"2.0","method":"pvr",)"
                    R"("params":{"sens_id":"Q1","obj_id":1,"zone":2}}})"));
    file.write(line(R"({"t":1350,"conn":1,"from":"service","msg":{"jsonrpc":"2.0","method":"sensorChanged",)"
                    R"("params":{"changes":{"serial":"Q1","angle":30}}}})"));
    file.close();

    constexpr double speed = 2;
    SimProcess replay;
    QVERIFY2(replay.launch({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--replay"),
                 fileName, QStringLiteral("--speed"), QString::number(speed)}),
        qPrintable(replay.error()));
    JsonRpcObject client(replay.url());
    QSignalSpy notifications(&client, &JsonRpcObject::notification);
    QElapsedTimer sinceOpen;
    client.open();
    sinceOpen.start();
    QTRY_VERIFY(client.isConnected());
    client.subscribe({QStringLiteral("objects"), QStringLiteral("sensorChanged")});

    // The angle of the one sensor as sensorsList gives it now, or an invalid variant.
    auto listedAngle = [&client] {
        auto *list =
            qobject_cast<JsonRpcResponse *>(client.postCommand(QStringLiteral("sensorsList"), QVariant()));
        if (!list || !QTest::qWaitFor([list] { return list->isFinished(); }, 5000))
            return QVariant();
        return list->answer()
            .value(QStringLiteral("result"))
            .toList()
            .value(0)
            .toMap()
            .value(QStringLiteral("angle"));
    };
    QCOMPARE(listedAngle(), QVariant(10));

    // Three objects and the sensor change in their order; no pvr, which was not subscribed.
    QTRY_COMPARE_WITH_TIMEOUT(notifications.size(), 4, 10000);
    // The last one is due 1250 ms after the opening at double speed; allow for timer slack below.
    QVERIFY2(
        sinceOpen.elapsed() >= (1350 - 100) / speed * 0.8, qPrintable(QString::number(sinceOpen.elapsed())));
    QStringList events;
    for (const QList<QVariant> &n : qAsConst(notifications))
        events.append(n.at(0).toString());
    QCOMPARE(events, (QStringList {"objects", "objects", "sensorChanged", "objects"}));
    QCOMPARE(notifications.at(3)
                 .at(1)
                 .toMap()
                 .value("event_data")
                 .toMap()
                 .value("obj_data")
                 .toList()
                 .value(0)
                 .toMap()
                 .value("id"),
        QVariant(3));

    // The sensor list follows the recorded changes.
    QCOMPARE(listedAngle(), QVariant(30));
}

QTEST_MAIN(ReplayTest)
#include "tst_replay.moc"
