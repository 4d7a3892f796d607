#include "pluginharness.h"

#include <QScrollBar>

using namespace Fixture;

// The host deletes its objects whenever it likes; the root object must never
// touch one that is gone, and must take its own items with it.
class LifetimesTest : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void hostDeletesObject_data();
    void hostDeletesObject();
    void rootObjectRemovesItsSectors();
    void deletedSectorIsMadeAgain();
};

void LifetimesTest::init()
{
    RadarLog::setLevel(3);
}

enum Deleted { View, Scene, Layer, Client, Network, Sector };
Q_DECLARE_METATYPE(Deleted)

void LifetimesTest::hostDeletesObject_data()
{
    QTest::addColumn<Deleted>("deleted");
    QTest::newRow("view") << View;
    QTest::newRow("scene") << Scene;
    QTest::newRow("layer") << Layer;
    QTest::newRow("client") << Client;
    QTest::newRow("network plug-in") << Network;
    QTest::newRow("sector item") << Sector;
}

// Deletion while sensors, markers and highlights are shown, then more of everything.
void LifetimesTest::hostDeletesObject()
{
    QFETCH(Deleted, deleted);
    Harness h;
    h.network->addDetector(QStringLiteral("smsensS1z3"));
    h.bind();
    h.plugin->setKolvarPlugin(h.network);
    JsonRpcObject *client = h.addClient();
    QVERIFY(h.showSensor(client, QStringLiteral("S1")));
    h.reportSensor(client, QStringLiteral("S2"), siteA() + QPointF(0.0005, 0));
    h.reportObjects(client, QStringLiteral("S1"), {Payload::object(1, 0, 20), Payload::object(2, 3, 40)});
    h.reportPvr(client, Payload::pvr(QStringLiteral("S1"), 1, 3));
    QVERIFY(h.sector(QStringLiteral("S1"))->isPulsing(1));

    switch (deleted) {
    case View:
        delete h.view;
        break;
    case Scene:
        delete h.scene;
        break;
    case Layer:
        delete h.layer();
        break;
    case Client:
        delete client;
        break;
    case Network:
        delete h.network; // its detectors with it, after announcing the unloading
        break;
    case Sector:
        delete h.sector(QStringLiteral("S1"));
        break;
    }
    if (deleted == Client) {
        QVERIFY(h.sectors().isEmpty());
        client = h.addClient(QStringLiteral("rpc2"));
    }

    h.reportSensor(client, QStringLiteral("S1"), siteA(), 20);
    h.reportSensor(client, QStringLiteral("S3"), siteA() + QPointF(0.001, 0));
    h.reportObjects(client, QStringLiteral("S1"), {Payload::object(1, 0, 25), Payload::object(3, 0, 60)});
    h.reportPvr(client, Payload::pvr(QStringLiteral("S1"), 1, 3));
    h.reportPvr(client, Payload::pvr(QStringLiteral("S1"), 3, 3));
    h.plugin->setSectorsVisible(true);
    h.plugin->setShowCaptions(true);
    h.plugin->allowEditSensors(true);
    h.plugin->setSensorsFilter(QStringLiteral("S2"));
    h.plugin->setSensorsFilter(QString());
    if (h.view) {
        h.view->horizontalScrollBar()->setValue(h.view->horizontalScrollBar()->value() + 1);
        h.emitZoom(17);
    }
    // Timers fire after the deletion: an evaluation, marker highlights ending.
    QTRY_VERIFY_WITH_TIMEOUT(!h.plugin->isEvaluationPending() && !h.anyPulsing(), 5000);
    h.reportSensor(client, QVariantMap {{"serial", "S2"}, {"connected", false}});
    h.plugin->setMinVisibleZoom(20);
    h.plugin->setMinVisibleZoom(16);

    // A new view binds as the first one did.
    HostScene scene;
    HostView view(&scene);
    view.resize(400, 300);
    view.show();
    view.centerOn(siteA());
    h.plugin->setView(&view);
    emit view.zoomChanged(16); // the level it knows: no request
    view.horizontalScrollBar()->setValue(view.horizontalScrollBar()->value() + 1);
    QTRY_VERIFY_WITH_TIMEOUT(Harness::isStarted(client), 5000);
    h.reportSensor(client, QStringLiteral("S4"), siteA() + QPointF(0.0015, 0));
    // S2 went for good; S1 and S3 came back with the start, S4 is new.
    QCOMPARE(scene.layer(QStringLiteral("Radars"))->childItems().size(), 3);
    h.plugin.reset();
    QVERIFY(scene.layer(QStringLiteral("Radars"))->childItems().isEmpty());
}

void LifetimesTest::rootObjectRemovesItsSectors()
{
    Harness h;
    h.bind();
    JsonRpcObject *client = h.addClient();
    QVERIFY(h.showSensor(client, QStringLiteral("S1")));
    h.reportSensor(client, QStringLiteral("S2"), siteA() + QPointF(0.0005, 0));
    h.reportObjects(client, QStringLiteral("S1"), {Payload::object(1, 0, 20)});
    h.plugin->allowEditSensors(true);
    h.sector(QStringLiteral("S1"))->setEditing(true);
    const int hostItems = 1; // the layer
    const int evaluationWindow = h.evaluationWindow();

    client->clearCalls();
    h.plugin.reset();
    QCOMPARE(h.scene->items().size(), hostItems);
    // The adapter went with the root object and unsubscribed on its way out.
    QCOMPARE(client->traffic(), QStringList {QStringLiteral("unsubscribe(objects,pvr)")});

    // The host's objects outlive it and stay usable; nothing of the root object answers them.
    client->notify(
        QStringLiteral("sensorChanged"), Payload::sensorChanged(Payload::sensor("S1", siteA(), 10)));
    h.view->horizontalScrollBar()->setValue(h.view->horizontalScrollBar()->value() + 1);
    emit h.view->zoomChanged(12);
    h.layer()->hide();
    h.layer()->show();
    QTest::qWait(evaluationWindow);
    QCOMPARE(h.scene->items().size(), hostItems);
    QCOMPARE(client->traffic(), QStringList {QStringLiteral("unsubscribe(objects,pvr)")});
}

// A sector item deleted by the host leaves no dangling entry: the next report makes a new one.
void LifetimesTest::deletedSectorIsMadeAgain()
{
    Harness h;
    h.bind();
    JsonRpcObject *client = h.addClient();
    QVERIFY(h.showSensor(client, QStringLiteral("S1")));
    delete h.sector(QStringLiteral("S1"));
    h.reportSensor(client, QStringLiteral("S1"), siteA(), 40);
    RadarItem *item = h.sector(QStringLiteral("S1"));
    QVERIFY(item);
    QCOMPARE(item->angle(), 40);
    QCOMPARE(item->parentItem(), h.layer());
}

QTEST_MAIN(LifetimesTest)
#include "tst_lifetimes.moc"
