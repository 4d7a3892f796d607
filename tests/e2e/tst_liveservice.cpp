/*
 * Runs the plug-in in a host against a simulator and checks that the sectors on show and the
 * notifications sent keep pace with the viewport, with a restart of the service and with one
 * sensor going away. init() starts a simulator before each test or data row and cleanup() calls
 * stopAll() after it. Each test starts its own host at zoom 17 and waits for sectors before it
 * disturbs anything. Changes reach the host asynchronously, so the tests poll for them for up to
 * appearMs.
 */
#include "livefixture.h"

#include "jsonrpcobject.h"
#include "maplayer.h"
#include "mapview.h"
#include "rpcconnector.h"

#include <QPointer>
#include <QScrollBar>
#include <QtTest>

// The traffic between plug-in and service follows the viewport, the service and its sensors.
class LiveServiceTest : public LiveFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void trafficFollowsViewport_data();
    void trafficFollowsViewport();
    void serviceRestartBringsSensorsBack();
    void sensorDisconnectionRemovesItsSector();
};

void LiveServiceTest::initTestCase()
{
    QVERIFY(useOwnSettings());
}

void LiveServiceTest::init()
{
    QString error;
    QVERIFY2(startSimulator(&error), qPrintable(error));
}

void LiveServiceTest::cleanup()
{
    stopAll();
}

void LiveServiceTest::trafficFollowsViewport_data()
{
    QTest::addColumn<bool>("scroll");
    QTest::newRow("zoom out below 16 and back") << false;
    QTest::newRow("scroll away and back") << true;
}

void LiveServiceTest::trafficFollowsViewport()
{
    QFETCH(bool, scroll);
    QVERIFY(startHost(17));
    // All three must hold before the view moves; otherwise the later checks for no sectors and no
    // subscription could pass without any traffic having begun.
    QTRY_VERIFY_WITH_TIMEOUT(m_host->sectorCount() > 0 && objectsSubscribed() && objectsSent() > 0, appearMs);

    MapView *view = m_host->view();
    if (scroll) {
        // Through the scroll bars, as a user drags them: 3000 pixels is over 2 km here.
        view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->value() + 3000);
    } else {
        view->setZoom(15);
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_host->sectorCount(), 0, appearMs);
    QTRY_VERIFY_WITH_TIMEOUT(!objectsSubscribed(), appearMs);
    // No more objects while the simulator runs on for a second.
    const qint64 sent = objectsSent();
    // Twenty more cycles show that the simulator kept running, so an unchanged count of objects
    // cannot come from a stalled simulator.
    const qint64 cycles = m_sim->cycles();
    QTRY_VERIFY_WITH_TIMEOUT(m_sim->cycles() >= cycles + 20, appearMs);
    QCOMPARE(objectsSent(), sent);

    if (scroll)
        m_host->goHome();
    else
        view->setZoom(17);
    QTRY_VERIFY_WITH_TIMEOUT(m_host->sectorCount() > 0, appearMs);
    // Compared with the count taken while nothing was in view, so only objects sent after the
    // return satisfy it.
    QTRY_VERIFY_WITH_TIMEOUT(objectsSent() > sent, appearMs);
}

void LiveServiceTest::serviceRestartBringsSensorsBack()
{
    QVERIFY(startHost(17));
    QTRY_VERIFY_WITH_TIMEOUT(m_host->sectorCount() > 0, appearMs);
    const int sectors = m_host->sectorCount();
    RpcConnector *connector = m_host->connectors().constFirst();
    // A QPointer turns null when its object is destroyed, which lets the test see the deletion
    // without touching a dangling pointer.
    const QPointer<JsonRpcObject> firstClient = connector->client();
    QVERIFY(firstClient);

    // Read before the stop and given to start() below: nothing tells the host of a new address, so
    // the service must come back on the same port.
    const quint16 port = m_sim->port();
    QVERIFY(m_sim->stop());
    QTRY_COMPARE_WITH_TIMEOUT(m_host->sectorCount(), 0, appearMs);
    // The plug-in deletes the spent client.
    QTRY_VERIFY_WITH_TIMEOUT(firstClient.isNull(), appearMs);

    QVERIFY2(m_sim->start({}, port), qPrintable(m_sim->error()));
    QTRY_COMPARE_WITH_TIMEOUT(m_host->sectorCount(), sectors, appearMs);
    // One connection before the restart and one after it; a needless third would fail here.
    QCOMPARE(connector->clientsConnected(), 2);
    QVERIFY(connector->client());
}

void LiveServiceTest::sensorDisconnectionRemovesItsSector()
{
    QVERIFY(startHost(17));
    const int sensors = m_sim->call(QStringLiteral("sensorsList")).toList().size();
    // With two sensors the count falls from 2 to 1, which differs from the 0 that losing the whole
    // service would give.
    QVERIFY(sensors >= 2);
    QTRY_COMPARE_WITH_TIMEOUT(m_host->sectorCount(), sensors, appearMs);
    const QString serial = serialOf(m_host->pluginLayer()->childItems().constLast());
    QVERIFY(
        m_sim->call("setSensorConnected", QVariantMap {{"serial", serial}, {"connected", false}}).toBool());
    QTRY_VERIFY_WITH_TIMEOUT(!sector(serial), appearMs);
    QCOMPARE(m_host->sectorCount(), sensors - 1);
    QVERIFY(
        m_sim->call("setSensorConnected", QVariantMap {{"serial", serial}, {"connected", true}}).toBool());
    QTRY_VERIFY_WITH_TIMEOUT(sector(serial), appearMs);
    QCOMPARE(m_host->sectorCount(), sensors);
}

QTEST_MAIN(LiveServiceTest)
#include "tst_liveservice.moc"
