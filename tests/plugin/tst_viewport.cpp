/*
 * Drives the plug-in through a Harness with a view, a scene and a layer, and watches when the
 * adapters start and stop. Scrolling, layer visibility, a moved sensor bound or a suitable zoom
 * ask for an evaluation, which runs after a quiet delay; a zoom below the minimum stops the
 * adapters at once instead. Most tests let earlier evaluations finish before they trigger their
 * own case, so that a start can be put down to one request. The last ones change the view or the
 * layer support and check where sector items go.
 */
#include "pluginharness.h"

#include <QGraphicsWidget>
#include <QScrollBar>

#include <functional>

using namespace Fixture;

// A scene whose layers have no addItem() and no visibleChanged(bool).
class BareLayerScene : public QGraphicsScene
{
    Q_OBJECT

public:
    // Callable by name through the meta-object. The layer's name is ignored, and the scene owns
    // the layer once it is added.
    Q_INVOKABLE QGraphicsObject *addLayer(QString)
    {
        // A QGraphicsWidget is a ready-made QGraphicsObject; its visibleChanged() signal carries
        // no bool, which is the gap this scene is meant to have.
        auto *layer = new QGraphicsWidget;
        addItem(layer);
        return layer;
    }
};

// View binding and the debounced start and stop of the adapters.
class ViewportTest : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void evaluationFollowsLastRequest_data();
    void evaluationFollowsLastRequest();
    void everyRequestPushesEvaluationBack();
    void streamOfRequestsWaitsNoLongerThanItsLongestWait();
    void requestsBelowMinimumArmNothing();
    void zoomingOutStopsEveryAdapterAtOnce();
    void minVisibleZoomAppliesBothWays();
    void layerVisibilityStopsAndStarts();
    void nullBoundIsNeverStarted();
    void onlyBoundChangesOfReportsAsk();
    void pauseHoldsEvaluationUntilResume();
    void setViewWithBoundViewOrNull();
    void rebindingKeepsEarlierItems();
    void layerFailures_data();
    void layerFailures();
    void layerWithoutAddItemFallsBackToScene();
};

// The level is set without a Harness object and so does not begin anew with each one. 2 is also
// the plug-in's default for an empty store.
void ViewportTest::init()
{
    RadarLog::setLevel(2);
}

// One value for each kind of request. Q_DECLARE_METATYPE has to precede the first use as a data
// column, which is why the enum stands outside the class.
enum Trigger { Scroll, LayerShown, BoundMoved, ZoomIn, MinimumLowered };
Q_DECLARE_METATYPE(Trigger)

void ViewportTest::evaluationFollowsLastRequest_data()
{
    QTest::addColumn<Trigger>("trigger");
    QTest::newRow("scrolling onto the sensor") << Scroll;
    QTest::newRow("layer shown") << LayerShown;
    QTest::newRow("bound moved on screen") << BoundMoved;
    QTest::newRow("zoom reaches the minimum") << ZoomIn;
    QTest::newRow("minimum lowered to the zoom") << MinimumLowered;
}

// Each kind of request starts an on-screen adapter no earlier than the debounce delay after it.
void ViewportTest::evaluationFollowsLastRequest()
{
    QFETCH(Trigger, trigger);
    Harness h;
    // The minimum is 16. The two zoom cases start one below it, so that either raising the zoom to
    // 16 or lowering the minimum to 15 closes the gap.
    h.bind(trigger == ZoomIn || trigger == MinimumLowered ? 15 : 16);
    if (trigger == LayerShown)
        h.layer()->hide();
    // Each trigger needs one obstacle at first: here the view looks away from the sensor, while
    // for BoundMoved the sensor is reported away from the view.
    if (trigger == Scroll)
        h.view->centerOn(siteB());
    JsonRpcObject *client = h.addClient();
    h.reportSensor(client, QStringLiteral("S1"), trigger == BoundMoved ? siteB() : siteA());
    QVERIFY(h.waitForEvaluation()); // whatever the setup armed has run
    // Shows that the obstacle alone held the adapter back, so the start measured below belongs to
    // the trigger.
    QVERIFY(!Harness::isStarted(client));

    switch (trigger) {
    case Scroll:
        h.view->centerOn(siteA());
        break;
    case LayerShown:
        h.layer()->show();
        break;
    case BoundMoved:
        h.reportSensor(client, QStringLiteral("S1"), siteA());
        break;
    case ZoomIn:
        h.emitZoom(16);
        break;
    case MinimumLowered:
        h.plugin->setMinVisibleZoom(15);
        break;
    }
    // The clock starts right after the trigger, so the lower limit proves that the start was
    // delayed and the upper one that it was not forgotten.
    const qint64 started = Harness::msecsUntil([client] { return Harness::isStarted(client); });
    QVERIFY2(started >= h.plugin->intervals().evaluationDelayMsec && started <= h.latestEvaluationMsec(),
        qPrintable(QString::number(started)));
    // A single request must not lead to a second start.
    QCOMPARE(Harness::starts(client), 1);
    QTRY_VERIFY(h.sector(QStringLiteral("S1")));
}

// With the host's intervals: 500 ms of quiet, so requests 300 ms apart keep pushing it back.
void ViewportTest::everyRequestPushesEvaluationBack()
{
    // Default intervals are passed explicitly, because the times in this test are worked out from
    // 500 ms.
    Harness h {RadarPlugin::Intervals()};
    QCOMPARE(h.plugin->intervals().evaluationDelayMsec, 500);
    QCOMPARE(h.plugin->intervals().pollMsec, 500);
    h.bind();
    h.view->centerOn(siteB());
    JsonRpcObject *client = h.addClient();
    h.reportSensor(client, QStringLiteral("S1"), siteA());
    QVERIFY(h.waitForEvaluation());

    h.view->centerOn(siteA());
    // Requests fall at about 0, 300, 600 and 900 ms. Without the push-back an evaluation would be
    // due from 500 ms on, and the check at 600 or 900 ms could find the adapter started.
    for (int i = 0; i < 3; ++i) {
        QTest::qWait(300);
        QVERIFY(!Harness::isStarted(client));
        h.view->horizontalScrollBar()->setValue(h.view->horizontalScrollBar()->value() + 1);
    }
    const qint64 started = Harness::msecsUntil([client] { return Harness::isStarted(client); });
    // Timed from the last request at about 900 ms, so the start comes at 1400 ms or later after
    // the first. The quiet delay decides here, as the longest wait of 2000 ms is not yet over.
    QVERIFY2(started >= 500 && started <= h.latestEvaluationMsec(), qPrintable(QString::number(started)));
}

// With the host's intervals: requests 100 ms apart never leave 500 ms of quiet, yet
// each turn of the view is evaluated within the longest wait of its first request.
void ViewportTest::streamOfRequestsWaitsNoLongerThanItsLongestWait()
{
    Harness h {RadarPlugin::Intervals()};
    const int longest = h.plugin->intervals().longestWaitMsec;
    QCOMPARE(longest, 2000);
    h.bind();
    h.view->centerOn(siteB());
    JsonRpcObject *client = h.addClient();
    h.reportSensor(client, QStringLiteral("S1"), siteA());
    QVERIFY(h.waitForEvaluation());

    // Scrolls one step every 100 ms until done() holds and returns the time this took. After 5000
    // ms it gives up with -1, which fails the lower limit of the caller.
    const auto streamUntil = [&h](const std::function<bool()> &done) {
        QElapsedTimer sinceFirst;
        sinceFirst.start();
        while (!done() && sinceFirst.elapsed() < 5000) {
            QTest::qWait(100);
            h.view->horizontalScrollBar()->setValue(h.view->horizontalScrollBar()->value() + 1);
        }
        return done() ? sinceFirst.elapsed() : -1;
    };
    // Allows one poll interval plus five per cent and 2 ms: 2000 + 525 + 2 = 2527. The
    // multiplication comes first, since 105 / 100 alone is 1 in integers.
    const qint64 latest = longest + h.plugin->intervals().pollMsec * 105 / 100 + 2;

    // This is the first request of the series; the clock in streamUntil() starts right after it.
    h.view->centerOn(siteA());
    const qint64 started = streamUntil([client] { return Harness::isStarted(client); });
    QVERIFY2(started >= longest && started <= latest, qPrintable(QString::number(started)));
    h.view->centerOn(siteB());
    // A sensor that leaves the screen is stopped by the same delayed evaluation, so the same
    // limits apply as for the start.
    const qint64 stopped = streamUntil([client] { return !Harness::isStarted(client); });
    QVERIFY2(stopped >= longest && stopped <= latest, qPrintable(QString::number(stopped)));
}

// Tries a moved bound, a scroll step and a layer hidden and shown again at zoom 15, one below the
// minimum.
void ViewportTest::requestsBelowMinimumArmNothing()
{
    Harness h;
    h.bind(15);
    JsonRpcObject *client = h.addClient();
    h.reportSensor(client, QStringLiteral("S1"), siteB());
    h.reportSensor(client, QStringLiteral("S1"), siteA());
    h.view->horizontalScrollBar()->setValue(h.view->horizontalScrollBar()->value() + 1);
    h.layer()->hide();
    h.layer()->show();
    QVERIFY(!h.plugin->isEvaluationPending());
    // The flag says that nothing is pending now; waiting a whole window also shows that nothing
    // starts later.
    QTest::qWait(h.evaluationWindow());
    QCOMPARE(Harness::starts(client), 0);
    QVERIFY(h.sectors().isEmpty());
}

void ViewportTest::zoomingOutStopsEveryAdapterAtOnce()
{
    Harness h;
    h.bind(17);
    JsonRpcObject *first = h.addClient(QStringLiteral("rpc1"));
    JsonRpcObject *second = h.addClient(QStringLiteral("rpc2"));
    h.reportSensor(first, QStringLiteral("S1"), siteA());
    // The small offset keeps the second sensor near the first, so that one view shows both.
    QVERIFY(h.showSensor(second, QStringLiteral("S2"), siteA() + QPointF(0.0005, 0)));
    QVERIFY(Harness::isStarted(first));
    QCOMPARE(h.sectors().size(), 2);

    // No event loop runs between this and the checks below, so the stops must happen within the
    // signal itself.
    h.emitZoom(15);
    QVERIFY(!Harness::isStarted(first));
    QVERIFY(!Harness::isStarted(second));
    QVERIFY(h.sectors().isEmpty());

    // The evaluation armed by the sensors' last reports was dropped with them.
    QVERIFY(!h.plugin->isEvaluationPending());
    QTest::qWait(h.evaluationWindow());
    // Still the one start from before the zoom: had an evaluation been left over, it could have
    // started the adapter again.
    QCOMPARE(Harness::starts(first), 1);

    QElapsedTimer sinceZoom;
    // Started before the signal, so the measured time covers the whole delay.
    sinceZoom.start();
    h.emitZoom(16); // the minimum itself is close enough
    QTRY_VERIFY_WITH_TIMEOUT(Harness::isStarted(first) && Harness::isStarted(second), 5000);
    QVERIFY(sinceZoom.elapsed() >= h.plugin->intervals().evaluationDelayMsec);
    QCOMPARE(h.sectors().size(), 2);
}

void ViewportTest::minVisibleZoomAppliesBothWays()
{
    Harness h;
    // Set before a view is bound, to show that the minimum also holds for a view that comes later.
    // The view then has zoom 15, below 18.
    h.plugin->setMinVisibleZoom(18);
    h.bind(15);
    JsonRpcObject *client = h.addClient();
    h.reportSensor(client, QStringLiteral("S1"), siteA());
    QVERIFY(!h.plugin->isEvaluationPending());
    QTest::qWait(h.evaluationWindow());
    QCOMPARE(Harness::starts(client), 0);

    // 15 is now above the minimum. The start still takes the delayed way, hence the wait.
    h.plugin->setMinVisibleZoom(12);
    QTRY_VERIFY_WITH_TIMEOUT(Harness::isStarted(client), 5000);

    h.plugin->setMinVisibleZoom(18);
    // Raising the minimum above the zoom acts like zooming out: the adapter has stopped by the
    // time the setter returns.
    QVERIFY(!Harness::isStarted(client));
    QVERIFY(h.sectors().isEmpty());
}

void ViewportTest::layerVisibilityStopsAndStarts()
{
    Harness h;
    h.bind();
    JsonRpcObject *client = h.addClient();
    QVERIFY(h.showSensor(client, QStringLiteral("S1")));

    // Hiding the layer only asks for an evaluation, unlike zooming out, so the adapter runs on
    // until that evaluation.
    h.layer()->hide();
    QVERIFY(Harness::isStarted(client)); // not before the next evaluation
    QTRY_VERIFY_WITH_TIMEOUT(!Harness::isStarted(client), 5000);
    QVERIFY(h.sectors().isEmpty());

    h.layer()->show();
    QTRY_VERIFY_WITH_TIMEOUT(Harness::isStarted(client), 5000);
    QTRY_VERIFY(h.sector(QStringLiteral("S1")));
}

void ViewportTest::nullBoundIsNeverStarted()
{
    Harness h;
    h.bind();
    JsonRpcObject *positionless = h.addClient(QStringLiteral("rpc1"));
    // The report has a serial but no position, so this sensor has no place that could be on
    // screen.
    h.reportSensor(positionless, QVariantMap {{"serial", "S0"}});
    JsonRpcObject *client = h.addClient(QStringLiteral("rpc2"));
    QVERIFY(h.showSensor(client, QStringLiteral("S1")));
    // Asks for one more evaluation with both sensors known, so that the missing start below comes
    // from the missing bound and not from a lack of evaluations.
    h.view->horizontalScrollBar()->setValue(h.view->horizontalScrollBar()->value() + 1);
    QVERIFY(h.plugin->isEvaluationPending());
    QVERIFY(h.waitForEvaluation());
    QCOMPARE(Harness::starts(positionless), 0);
    QVERIFY(Harness::isStarted(client));
}

// The sensors a start announces again, and a report that leaves the bound where it
// was, arm no evaluation; a report that moves the bound does.
void ViewportTest::onlyBoundChangesOfReportsAsk()
{
    Harness h;
    h.bind();
    JsonRpcObject *client = h.addClient();
    QVERIFY(h.showSensor(client, QStringLiteral("S1")));
    // A second sensor on the same adapter; its new bound asks for an evaluation, which has to
    // finish before the quiet part of the test.
    h.reportSensor(client, QStringLiteral("S2"), siteA() + QPointF(0.0005, 0));
    QVERIFY(h.waitForEvaluation());

    h.layer()->hide();
    QTRY_VERIFY_WITH_TIMEOUT(!Harness::isStarted(client), 5000);
    h.layer()->show();
    // Hiding and showing the layer restarts the adapter. The start announces both sensors again at
    // their old places.
    QTRY_VERIFY_WITH_TIMEOUT(Harness::isStarted(client), 5000);
    QCOMPARE(h.sectors().size(), 2);
    QVERIFY(!h.plugin->isEvaluationPending());

    // The position stays the same and only the azimuth changes to 30. The sector must take the new
    // angle without an evaluation.
    QVariantMap turned = Payload::sensor(QStringLiteral("S1"), siteA());
    turned.insert(QStringLiteral("azimuth"), 30);
    h.reportSensor(client, turned);
    QCOMPARE(h.sector(QStringLiteral("S1"))->azimuth(), 30.0);
    QVERIFY(!h.plugin->isEvaluationPending());

    // The place moves by 0.0005, and the request is pending as soon as the report returns.
    h.reportSensor(client, QStringLiteral("S1"), siteA() - QPointF(0.0005, 0));
    QVERIFY(h.plugin->isEvaluationPending());
}

void ViewportTest::pauseHoldsEvaluationUntilResume()
{
    Harness h;
    h.bind();
    h.view->centerOn(siteB());
    JsonRpcObject *client = h.addClient();
    h.reportSensor(client, QStringLiteral("S1"), siteA());
    QVERIFY(h.waitForEvaluation());

    // Comes before the scroll, so the request is made while the plug-in is paused.
    h.plugin->pause();
    h.view->centerOn(siteA());
    QTest::qWait(h.evaluationWindow());
    QCOMPARE(Harness::starts(client), 0);
    QVERIFY(h.plugin->isEvaluationPending()); // held, not dropped

    h.plugin->resume();
    // No new request is made after resume(); the one held since the scroll has to start the
    // adapter.
    QTRY_VERIFY_WITH_TIMEOUT(Harness::isStarted(client), 5000);
}

void ViewportTest::setViewWithBoundViewOrNull()
{
    Harness h;
    h.bind();
    // Binding the same view again must neither ask the scene for a second layer nor connect to the
    // zoom signal twice, which would handle each zoom change two times.
    h.plugin->setView(h.view);
    QCOMPARE(h.scene->requestedLayers(), QStringList {QStringLiteral("Radars")});
    QCOMPARE(h.view->zoomChangedReceivers(), 1);

    // Set up before the call, so that the message is caught.
    LogCapture log;
    h.plugin->setView(nullptr);
    QCOMPARE(log.lines(QtCriticalMsg), QStringList {QStringLiteral("RadarPlugin: null 'view' object")});

    // The old binding still works: scrolling requests, the timer evaluates, zooming out stops.
    JsonRpcObject *client = h.addClient();
    QVERIFY(h.showSensor(client, QStringLiteral("S1")));
    // 14 is below the minimum of 16, so the stop is immediate.
    h.emitZoom(14);
    QVERIFY(!Harness::isStarted(client));
}

void ViewportTest::rebindingKeepsEarlierItems()
{
    Harness h;
    h.bind();
    JsonRpcObject *client = h.addClient();
    QVERIFY(h.showSensor(client, QStringLiteral("S1")));
    HostLayer *firstLayer = h.layer();

    // The scene is declared before its view, so the view is destroyed first.
    HostScene otherScene;
    HostView otherView(&otherScene);
    otherView.resize(400, 300);
    otherView.show();
    otherView.centerOn(siteA());
    h.plugin->setView(&otherView);
    QCOMPARE(otherScene.requestedLayers(), QStringList {QStringLiteral("Radars")});
    // The old view must be disconnected, or its zoom would go on steering the adapters alongside
    // the new one.
    QCOMPARE(h.view->zoomChangedReceivers(), 0);
    // S1 stays in the layer it was created in; rebinding does not move existing items.
    QCOMPARE(h.sector(QStringLiteral("S1"))->parentItem(), firstLayer);

    h.reportSensor(client, QStringLiteral("S2"), siteA() + QPointF(0.0005, 0));
    // The harness looks for sectors in its own first layer, so null here means that S2 was not put
    // there.
    QCOMPARE(h.sector(QStringLiteral("S2")), nullptr);
    // Exactly one child: S2 was added to the new layer and S1 was not copied over.
    QVERIFY(otherScene.layer(QStringLiteral("Radars"))->childItems().size() == 1);

    // The new view's zoom drives the adapters now.
    emit otherView.zoomChanged(12);
    QVERIFY(!Harness::isStarted(client));
}

// Two ways to end up without a layer: the scene has addLayer() but returns null, or it is a plain
// QGraphicsScene that has no such method.
void ViewportTest::layerFailures_data()
{
    QTest::addColumn<bool>("refuses");
    QTest::addColumn<bool>("plainScene");
    QTest::newRow("addLayer answers null") << true << false;
    QTest::newRow("scene without addLayer") << false << true;
}

// Without a layer the binding goes on as if the layer were shown; items go into no scene.
void ViewportTest::layerFailures()
{
    QFETCH(bool, refuses);
    QFETCH(bool, plainScene);
    Harness h;
    HostScene hostScene;
    hostScene.setRefusesLayers(refuses);
    // The rectangle runs from -90 to 90 in x and from -180 to 180 in y, which gives the plain
    // scene room for the sites.
    QGraphicsScene bareScene(QRectF(-90, -180, 180, 360));
    QGraphicsScene *scene = plainScene ? &bareScene : static_cast<QGraphicsScene *>(&hostScene);
    // The scene is exchanged before bind(), because binding is what asks it for the layer.
    h.view->setScene(scene);
    h.view->centerOn(siteA());

    LogCapture log;
    h.bind();
    QCOMPARE(log.lines(QtWarningMsg, QStringLiteral("RadarPlugin")),
        QStringList {QStringLiteral("RadarPlugin: Adding layer 'Radars' failed")});

    JsonRpcObject *client = h.addClient();
    h.reportSensor(client, QStringLiteral("S1"), siteA());
    // Looks through the scene's items, nested ones included. An item that is no QGraphicsObject
    // gives null in the cast and so does not count as a sector.
    const auto noSectorInScene = [scene] {
        const QList<QGraphicsItem *> items = scene->items();
        return std::none_of(items.cbegin(), items.cend(),
            [](QGraphicsItem *item) { return qobject_cast<RadarItem *>(item->toGraphicsObject()); });
    };
    QTRY_VERIFY_WITH_TIMEOUT(Harness::isStarted(client), 5000);
    QVERIFY(noSectorInScene());
    // From here on the object report, the visibility switch and the disconnection each reach a
    // sensor whose sector is in no scene; none of them may put it into one.
    h.reportObjects(client, QStringLiteral("S1"), {Payload::object(1, 0, 20)});
    h.plugin->setSectorsVisible(true);
    QVERIFY(noSectorInScene());
    h.reportSensor(client, QVariantMap {{"serial", "S1"}, {"connected", false}});
    QVERIFY(noSectorInScene());
}

void ViewportTest::layerWithoutAddItemFallsBackToScene()
{
    Harness h;
    BareLayerScene scene;
    // Set by hand because the scene starts without sites of its own, and the view needs an area in
    // which it can centre on one.
    scene.setSceneRect(-90, -180, 180, 360);
    h.view->setScene(&scene);
    h.view->centerOn(siteA());
    LogCapture log;
    h.bind();
    JsonRpcObject *client = h.addClient();
    h.reportSensor(client, QStringLiteral("S1"), siteA());
    QTRY_VERIFY_WITH_TIMEOUT(Harness::isStarted(client), 5000);

    // Expects exactly one warning: the layer itself was obtained, and only adding the item to it
    // failed.
    QCOMPARE(log.lines(QtWarningMsg, QStringLiteral("RadarPlugin")),
        QStringList {QStringLiteral("RadarPlugin: Error add sensor item to layer")});
    RadarItem *item = nullptr;
    const QList<QGraphicsItem *> items = scene.items();
    for (QGraphicsItem *candidate : items) {
        // Items that are not sectors, such as the layer itself, give null here and are passed
        // over.
        if (auto *sector = qobject_cast<RadarItem *>(candidate->toGraphicsObject()))
            item = sector;
    }
    QVERIFY(item);
    // The sector stands at the top level of the scene instead of under the layer.
    QCOMPARE(item->parentItem(), nullptr);
    QCOMPARE(item->scene(), &scene);
}

QTEST_MAIN(ViewportTest)
#include "tst_viewport.moc"
