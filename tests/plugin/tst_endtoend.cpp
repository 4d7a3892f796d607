/*
 * Loads the built plug-in and follows one sensor from its first report to its disconnection,
 * checking what appears in the host's scene. Calls go in by name through the meta-object, and data
 * arrives as client notifications; results are read back from the layer's child items, the
 * client's traffic and the network double's recorded lookups and pulses. The steps build on each
 * other: the view is bound before the sensor is reported, and the sector must exist before objects
 * and records refer to it.
 */
#include "hostlayer.h"
#include "hostscene.h"
#include "hostview.h"
#include "jsonrpcobject.h"
#include "networkplugin.h"
#include "payloads.h"
#include "testsettings.h"
#include "virtualclock.h"

#include <QGraphicsObject>
#include <QPluginLoader>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// The whole path as a host drives it: the plug-in file loaded with QPluginLoader,
// reached only through its meta-object, fed by a client and a network plug-in.
class EndToEndTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sensorsObjectsAndRecordsReachTheScene();

private:
    QTemporaryDir m_settingsDir;
};

// Runs once before the test function, so the frozen clock, application names and settings path are
// in place when the plug-in loads.
void EndToEndTest::initTestCase()
{
    VirtualClock::freeze();
    QVERIFY(m_settingsDir.isValid());
    QCoreApplication::setOrganizationName(QStringLiteral("RadarPluginTests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_endtoend"));
    useTestSettings(m_settingsDir.path());
}

// Finds sectors among the layer's direct children by exact class name, since the test does not
// include the item's type and cannot cast to it. Items that are not QGraphicsObjects give null and
// are skipped.
static QList<QGraphicsObject *> sectorItems(const HostLayer *layer)
{
    QList<QGraphicsObject *> found;
    const QList<QGraphicsItem *> children = layer->childItems();
    for (QGraphicsItem *child : children) {
        QGraphicsObject *object = child->toGraphicsObject();
        if (object && qstrcmp(object->metaObject()->className(), "RadarItem") == 0)
            found.append(object);
    }
    return found;
}

void EndToEndTest::sensorsObjectsAndRecordsReachTheScene()
{
    QPluginLoader loader(QStringLiteral(RADAR_PLUGIN_FILE));
    // The QPointer turns null when the object is deleted, which the last check relies on.
    QPointer<QObject> plugin = loader.instance();
    QVERIFY2(plugin, qPrintable(loader.errorString()));

    HostScene scene;
    HostView view(&scene);
    view.resize(400, 300);
    view.show();
    const QPointF site(47.0, 8.0);
    view.centerOn(site);
    NetworkPlugin network;
    QGraphicsItem *detector = network.addDetector(QStringLiteral("smsensE1z2"));
    JsonRpcObject client;
    client.setObjectName(QStringLiteral("rpc"));
    client.setConnected(true, false);

    // setProperty() returns true only for a declared property; an unknown name would become a
    // dynamic property and return false.
    QVERIFY(plugin->setProperty("sectorsVisible", true));
    // invokeMethod() returns false if no method matches the name and argument types, so the type
    // spelled in Q_ARG must be the declared parameter type, not HostView.
    QVERIFY(QMetaObject::invokeMethod(plugin, "setView", Q_ARG(QGraphicsView *, &view)));
    QVERIFY(QMetaObject::invokeMethod(plugin, "setKolvarPlugin", Q_ARG(QObject *, &network)));
    QVERIFY(QMetaObject::invokeMethod(plugin, "addSensorsObject", Q_ARG(QObject *, &client)));
    HostLayer *layer = scene.layer(QStringLiteral("Radars"));
    QVERIFY(layer);
    emit view.zoomChanged(17);

    QVariantMap sensor = Payload::sensor(QStringLiteral("E1"), site, 90, 150, 40);
    sensor.insert(QStringLiteral("azimuth"), 5);
    client.notify(QStringLiteral("sensorChanged"), Payload::sensorChanged(sensor));
    QVERIFY(sectorItems(layer).isEmpty()); // not before the debounced evaluation
    // The evaluation runs from a timer, so this spins the event loop until the sector appears, for
    // 5 seconds at most.
    QTRY_COMPARE_WITH_TIMEOUT(sectorItems(layer).size(), 1, 5000);
    QGraphicsObject *sector = sectorItems(layer).first();
    QVERIFY(sector->toolTip().startsWith(QStringLiteral("E1\n")));
    QCOMPARE(sector->pos(), site);
    QVERIFY(client.traffic().contains(QStringLiteral("subscribe(sensorChanged,objects,pvr)")));

    client.notify(QStringLiteral("objects"),
        Payload::objects(
            QStringLiteral("E1"), {Payload::object(1, 0, 30, 0, 4, 9), Payload::object(2, 3, 60, 5, 12, 7)}));
    QCOMPARE(sector->childItems().size(), 2);
    // Each marker at its own place: 30 m apart along a sector pointing east is about 0.0004 degrees.
    const QList<QGraphicsItem *> markers = sector->childItems();
    // A degree of longitude at latitude 47 is about 76 km, so 30 m is about 0.0004; the limit of
    // 0.0001 leaves room for rounding but still fails if the markers coincide.
    QVERIFY(qAbs(markers.at(0)->pos().y() - markers.at(1)->pos().y()) > 1e-4);

    client.notify(QStringLiteral("pvr"), QVariantMap {{"sens_id", "E1"}, {"obj_id", 1}, {"zone", 2}});
    // Serial E1 and zone 2 of the record make up the detector's name, and exactly one lookup is
    // allowed.
    QCOMPARE(network.lookups(), QStringList {QStringLiteral("smsensE1z2")});
    QCOMPARE(network.pulses().size(), 1);
    QCOMPARE(network.pulses().first().item, detector);
    QCOMPARE(network.pulses().first().color, QColor(Qt::green));
    QCOMPARE(network.pulses().first().msec, 1000);

    // Takes the sector off the layer within the call, without waiting for an evaluation; the
    // sector and marker pointers are not used afterwards.
    client.notify(QStringLiteral("sensorChanged"),
        Payload::sensorChanged(
            {{QStringLiteral("serial"), QStringLiteral("E1")}, {QStringLiteral("connected"), false}}));
    QVERIFY(sectorItems(layer).isEmpty());
    QVERIFY(layer->childItems().isEmpty());

    QVERIFY(loader.unload()); // deletes the root object
    QVERIFY(plugin.isNull());
}

QTEST_MAIN(EndToEndTest)
#include "tst_endtoend.moc"
