#include "items/palette.h"
#include "items/radaritem.h"
#include "items/smobjectitem.h"
#include "mapfixture.h"

#include <QGraphicsScene>
#include <QtTest>

#include <limits>
#include <memory>

using namespace MapFixture;

namespace {

const qreal NaN = std::numeric_limits<qreal>::quiet_NaN();

// The metric end of the sector's axis line: the last point of its outline.
QPointF axisEnd(const RadarItem &item)
{
    const QPainterPath path = item.shape();
    const QPainterPath::Element end = path.elementAt(path.elementCount() - 1);
    return metricOf(&item, QPointF(end.x, end.y));
}

// The item's outline in the metric plane, relative to the sensor's centre. Hit tests
// are done there: QPainterPath::contains approximates curves below a size of 0.001
// units as lines, and a whole sector is smaller than that in degrees.
QPainterPath metricOutline(const RadarItem &item)
{
    QPainterPath path = item.shape();
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPointF m = metricOf(&item, QPointF(path.elementAt(i).x, path.elementAt(i).y)) - item.center();
        path.setElementPositionAt(i, m.x(), m.y());
    }
    return path;
}

} // namespace

class RadarItemTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { useTestProjection(); }

    void palette();
    void sectorShape_data();
    void sectorShape();
    void zeroSweepIsALine();
    void storedValuesAndToolTip_data();
    void storedValuesAndToolTip();
    void unchangedGeometryIsKept_data();
    void unchangedGeometryIsKept();
    void invalidNumbersStoreZero();
    void nothingDrawnWhereTheMapHasNoCoordinates_data();
    void nothingDrawnWhereTheMapHasNoCoordinates();
    void paintsTranslucentFillAndOpaqueMarkers();
    void suppressedSector();
    void markersFollowTheSector();
    void markersFollowItemVisibility();
    void sceneIndexFollowsTheBounds_data();
    void sceneIndexFollowsTheBounds();
    void markerBoundsFromTheLastBatch_data();
    void markerBoundsFromTheLastBatch();
};

void RadarItemTest::palette()
{
    const char *expected[SectorPalette::size] = {
        "#800000",
        "#9a6324",
        "#808000",
        "#469990",
        "#000075",
        "#e6194b",
        "#f58231",
        "#ffe119",
        "#bfef45",
        "#3cb44b",
        "#42d4f4",
        "#4363d8",
        "#911eb4",
        "#f032e6",
        "#a9a9a9",
        "#fabed4",
        "#ffd8b1",
        "#fffac8",
        "#aaffc3",
        "#dcbeff",
    };
    for (int i = 0; i < SectorPalette::size; ++i) {
        QCOMPARE(SectorPalette::colorAt(i).name(), QString::fromLatin1(expected[i]));
        QCOMPARE(SectorPalette::colorAt(i).alpha(), 255);
    }

    // Items created one after another take the colours in table order and wrap after
    // the 20th; deleting items gives no colour back.
    std::unique_ptr<RadarItem> first(new RadarItem("P0", {sensorPos(), 0, 0, 50, 40}));
    int start = -1;
    for (int i = 0; i < SectorPalette::size; ++i) {
        if (SectorPalette::colorAt(i) == first->color())
            start = i;
    }
    QVERIFY(start >= 0);
    first.reset();
    for (int i = 1; i <= SectorPalette::size; ++i) {
        RadarItem item(QStringLiteral("P%1").arg(i), {sensorPos(), 0, 0, 50, 40});
        QCOMPARE(item.color(), SectorPalette::colorAt(start + i));
        QCOMPARE(item.color().alpha(), 255);
    }
}

void RadarItemTest::sectorShape_data()
{
    QTest::addColumn<qreal>("angle");
    QTest::addColumn<qreal>("sweep");
    QTest::addColumn<QPointF>("tip"); // axis end relative to the centre, metres, for radius 100

    QTest::newRow("angle 0 points north") << 0.0 << 60.0 << QPointF(0, 100);
    QTest::newRow("angle 90 points east") << 90.0 << 60.0 << QPointF(100, 0);
    QTest::newRow("angle 180 points south") << 180.0 << 30.0 << QPointF(0, -100);
    QTest::newRow("angle -45 points north-west") << -45.0 << 90.0 << QPointF(-70.710678, 70.710678);
    QTest::newRow("wide sector at 250") << 250.0 << 200.0 << 100 * direction(250);
}

void RadarItemTest::sectorShape()
{
    QFETCH(qreal, angle);
    QFETCH(qreal, sweep);
    QFETCH(QPointF, tip);
    const qreal radius = 100;

    RadarItem item("S1", {sensorPos(), angle, 0, radius, sweep});
    QCOMPARE(item.pos(), sensorPos());
    const QPointF c = item.center();
    QVERIFY(distance(c, geoToXY(sensorPos())) < 1e-6);
    QVERIFY2(distance(axisEnd(item) - c, tip) < 1e-3,
        qPrintable(QString::number(distance(axisEnd(item) - c, tip))));

    // Symmetric about the axis: points just inside either edge are in the shape,
    // points just outside either edge or beyond the rim are not.
    const QPainterPath outline = metricOutline(item);
    for (qreal side : {-1.0, 1.0}) {
        for (qreal inset : {1.0, sweep / 4}) {
            const QPointF in = 0.95 * radius * direction(angle + side * (sweep / 2 - inset));
            QVERIFY2(outline.contains(in), qPrintable(QString("side %1 inset %2").arg(side).arg(inset)));
        }
        QVERIFY(!outline.contains(0.9 * radius * direction(angle + side * (sweep / 2 + 2))));
    }
    QVERIFY(!outline.contains(1.03 * radius * direction(angle)));
    QVERIFY(outline.contains(0.97 * radius * direction(angle)));
    QCOMPARE(item.boundingRect(), item.shape().controlPointRect());
}

void RadarItemTest::zeroSweepIsALine()
{
    RadarItem item("S1", {sensorPos(), 30, 0, 80, 0});
    const QPainterPath path = metricOutline(item);
    QVERIFY(path.elementCount() >= 2);
    const QPointF axis = direction(30);
    qreal farthest = 0;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPointF v = path.elementAt(i);
        // On the axis line; Qt puts arc ends on its Bezier circle, within 0.03 % of the radius.
        QVERIFY(std::abs(v.x() * axis.y() - v.y() * axis.x()) < 80 * 3e-4);
        QVERIFY(v.x() * axis.x() + v.y() * axis.y() > -1e-3); // not behind the centre
        farthest = std::max(farthest, std::hypot(v.x(), v.y()));
    }
    QVERIFY(std::abs(farthest - 80) < 80 * 3e-4);
}

void RadarItemTest::storedValuesAndToolTip_data()
{
    QTest::addColumn<qreal>("angle");
    QTest::addColumn<qreal>("azimuth");
    QTest::addColumn<qreal>("radius");
    QTest::addColumn<qreal>("sweep");
    QTest::addColumn<int>("storedAngle");
    QTest::addColumn<int>("storedRadius");
    QTest::addColumn<int>("storedSweep");
    QTest::addColumn<QString>("toolTip");

    QTest::newRow("fractions truncated, drawn exact")
        << 30.7 << 0.0 << 99.9 << 45.5 << 30 << 99 << 45 << "S1\nangle=30.7\nazimuth=0\nradius=99.9";
    QTest::newRow("negative angle truncated toward zero")
        << -0.5 << 12.25 << 100.0 << 60.0 << 0 << 100 << 60 << "S1\nangle=-0.5\nazimuth=12.25\nradius=100";
    QTest::newRow("negative whole-part kept")
        << -45.9 << -3.0 << 150.2 << 20.0 << -45 << 150 << 20 << "S1\nangle=-45.9\nazimuth=-3\nradius=150.2";
    QTest::newRow("azimuth NaN shows nan")
        << 90.0 << NaN << 250.0 << 30.0 << 90 << 250 << 30 << "S1\nangle=90\nazimuth=nan\nradius=250";
    QTest::newRow("six significant digits")
        << 1.0 / 3 << 123.456789 << 1234567.0 << 10.0 << 0 << 1234567 << 10
        << "S1\nangle=0.333333\nazimuth=123.457\nradius=1.23457e+06";
}

void RadarItemTest::storedValuesAndToolTip()
{
    QFETCH(qreal, angle);
    QFETCH(qreal, azimuth);
    QFETCH(qreal, radius);
    QFETCH(qreal, sweep);

    RadarItem item("S1", {sensorPos(), 0, 0, 10, 10});
    item.updateSector({sensorPos(), angle, azimuth, radius, sweep});
    QTEST(item.angle(), "storedAngle");
    QTEST(item.radius(), "storedRadius");
    QTEST(item.sweep(), "storedSweep");
    QTEST(item.toolTip(), "toolTip");
    if (std::isnan(azimuth))
        QVERIFY(std::isnan(item.azimuth()));
    else
        QCOMPARE(item.azimuth(), azimuth);
    // Drawn from the exact values.
    const QPointF tip = axisEnd(item) - item.center();
    QVERIFY(std::abs(std::hypot(tip.x(), tip.y()) - radius) < 1e-3 * std::max<qreal>(1, radius / 1000));
    QVERIFY(angleDistance(compassAngle(tip), angle) < 1e-5);
}

void RadarItemTest::unchangedGeometryIsKept_data()
{
    QTest::addColumn<QPointF>("pos");
    QTest::addColumn<qreal>("angle");
    QTest::addColumn<qreal>("azimuth");
    QTest::addColumn<qreal>("radius");
    QTest::addColumn<qreal>("sweep");
    QTest::addColumn<bool>("rebuilt");

    const QPointF p = sensorPos();
    QTest::newRow("identical") << p << 10.0 << 5.0 << 100.0 << 60.0 << false;
    QTest::newRow("position within fuzz")
        << p + QPointF(p.x() * 1e-14, 0) << 10.0 << 5.0 << 100.0 << 60.0 << false;
    QTest::newRow("position moved") << p + QPointF(1e-6, 0) << 10.0 << 5.0 << 100.0 << 60.0 << true;
    QTest::newRow("angle") << p << 11.0 << 5.0 << 100.0 << 60.0 << true;
    QTest::newRow("azimuth") << p << 10.0 << 6.0 << 100.0 << 60.0 << true;
    QTest::newRow("azimuth NaN never equal") << p << 10.0 << NaN << 100.0 << 60.0 << true;
    QTest::newRow("radius") << p << 10.0 << 5.0 << 101.0 << 60.0 << true;
    QTest::newRow("sweep") << p << 10.0 << 5.0 << 100.0 << 61.0 << true;
    QTest::newRow("fraction compared with stored integer") << p << 10.5 << 5.0 << 100.0 << 60.0 << true;
}

void RadarItemTest::unchangedGeometryIsKept()
{
    QFETCH(QPointF, pos);
    QFETCH(qreal, angle);
    QFETCH(qreal, azimuth);
    QFETCH(qreal, radius);
    QFETCH(qreal, sweep);
    QFETCH(bool, rebuilt);

    // Bring the item to the state of the row, then repeat the same call: a rebuild
    // writes the tool tip again, which shows on the probe text.
    RadarItem item("S1", {sensorPos(), 10, 5, 100, 60});
    item.updateSector({pos, angle, azimuth, radius, sweep});
    if (pos != sensorPos() || angle != 10 || radius != 100 || sweep != 60 || !(azimuth == 5))
        item.updateSector({sensorPos(), 10, 5, 100, 60});
    item.setToolTip("probe");
    item.updateSector({pos, angle, azimuth, radius, sweep});
    QCOMPARE(item.toolTip() != QLatin1String("probe"), rebuilt);
    if (!rebuilt)
        return;
    // Once applied, repeating the call is a no-op unless the values cannot compare equal.
    item.setToolTip("probe");
    item.updateSector({pos, angle, azimuth, radius, sweep});
    const bool repeatsRebuild = std::isnan(azimuth) || angle != qreal(int(angle));
    QCOMPARE(item.toolTip() != QLatin1String("probe"), repeatsRebuild);
}

void RadarItemTest::invalidNumbersStoreZero()
{
    // A sensor report with missing numbers must not make the stored integers undefined.
    RadarItem item("S1", {sensorPos(), 10, 0, 100, 60});
    item.updateSector({sensorPos(), NaN, 0, std::numeric_limits<qreal>::infinity(), 1e300});
    QCOMPARE(item.angle(), 0);
    QCOMPARE(item.radius(), std::numeric_limits<int>::max());
    QCOMPARE(item.sweep(), std::numeric_limits<int>::max());
}

void RadarItemTest::nothingDrawnWhereTheMapHasNoCoordinates_data()
{
    QTest::addColumn<QPointF>("pos");
    QTest::addColumn<qreal>("radius");
    QTest::addColumn<QPointF>("object");
    QTest::addColumn<bool>("sectorDrawn");
    QTest::addColumn<bool>("markerMade");

    const QPointF near(0, 40);
    QTest::newRow("sensor past the pole") << QPointF(94, longitude) << 100.0 << near << false << false;
    QTest::newRow("radius larger than the map") << sensorPos() << 1e9 << near << false << true;
    QTest::newRow("object beyond the map") << sensorPos() << 100.0 << QPointF(0, 1e9) << true << false;
    QTest::newRow("all on the map") << sensorPos() << 100.0 << near << true << true;
}

// Geometry that the metric plane cannot take back to map coordinates must not
// reach the scene as NaN: the sector draws nothing, the object gets no marker.
void RadarItemTest::nothingDrawnWhereTheMapHasNoCoordinates()
{
    QFETCH(QPointF, pos);
    QFETCH(qreal, radius);
    QFETCH(QPointF, object);
    QFETCH(bool, sectorDrawn);
    QFETCH(bool, markerMade);

    const auto isFinite = [](const QRectF &r) {
        return qIsFinite(r.x()) && qIsFinite(r.y()) && qIsFinite(r.width()) && qIsFinite(r.height());
    };
    QGraphicsScene scene;
    auto *item = new RadarItem("S1", {pos, 30, 0, radius, 60});
    scene.addItem(item);
    item->updateObjectMarker(1, object, 0, 10, 4.5);

    QVERIFY(isFinite(item->boundingRect()));
    QCOMPARE(!item->shape().isEmpty(), sectorDrawn);
    QCOMPARE(item->objectMarkerCount(), markerMade ? 1 : 0);
    for (const QGraphicsItem *child : item->childItems())
        QVERIFY(isFinite(child->sceneBoundingRect()));

    // A report without a position leaves the sector where it is.
    const QPointF before = item->pos();
    item->updateSector({QPointF(NaN, NaN), 40, 0, radius, 60});
    QCOMPARE(item->pos(), before);
    QCOMPARE(item->angle(), 40);
    QVERIFY(isFinite(item->boundingRect()));

    // A sector moved past the pole takes its markers off the map.
    item->updateObjectMarker(2, QPointF(0, 20), 0, 10, 4.5);
    item->updateSector({QPointF(95, longitude), 30, 0, radius, 60});
    QCOMPARE(item->objectMarkerCount(), 0);
    QVERIFY(item->shape().isEmpty());
    QVERIFY(isFinite(item->boundingRect()));
}

void RadarItemTest::paintsTranslucentFillAndOpaqueMarkers()
{
    MapView map;
    auto *item = new RadarItem("S1", {sensorPos(), 0, 0, 50, 90});
    map.scene.addItem(item);
    item->updateObjectMarker(1, QPointF(30, 0), 0, 0, 6);
    QVERIFY(map.show());

    const QImage image = map.view.viewport()->grab().toImage();
    const QColor sector = item->color();
    const QColor background = map.view.backgroundBrush().style() == Qt::NoBrush
        ? map.view.palette().color(QPalette::Base)
        : map.view.backgroundBrush().color();
    // The sector at opacity 0.2 over the background.
    const QColor blended = image.pixelColor(map.pixelOfMetric(item->center() + QPointF(8, 15)));
    QVERIFY(std::abs(blended.red() - (0.8 * background.red() + 0.2 * sector.red())) <= 3);
    QVERIFY(std::abs(blended.green() - (0.8 * background.green() + 0.2 * sector.green())) <= 3);
    QVERIFY(std::abs(blended.blue() - (0.8 * background.blue() + 0.2 * sector.blue())) <= 3);
    // The marker box at its own place, 30 m along the axis, fully opaque.
    QCOMPARE(image.pixelColor(map.pixelOfMetric(item->center() + QPointF(0, 30))), sector);
}

void RadarItemTest::suppressedSector()
{
    MapView map;
    auto *item = new RadarItem("S1", {sensorPos(), 0, 0, 60, 90});
    map.scene.addItem(item);
    item->updateObjectMarker(1, QPointF(20, 0), 0, 5, 4.5);
    QVERIFY(map.show());
    const QPoint inside = map.pixelOfMetric(item->center() + QPointF(10, 40));

    const QColor background = map.view.viewport()->grab().toImage().pixelColor(
        map.pixelOfMetric(item->center() + QPointF(-30, -30)));

    // Neither drawn nor clickable; what the item still covers is its markers.
    item->setSectorVisible(false);
    QVERIFY(!item->isSectorVisible());
    QVERIFY(item->shape().isEmpty());
    QCOMPARE(
        item->boundingRect(), item->objectMarker(1)->mapRectToParent(item->objectMarker(1)->boundingRect()));
    QTRY_COMPARE(map.view.viewport()->grab().toImage().pixelColor(inside), background);
    map.click(inside);
    QVERIFY(!item->isSelected());

    // The markers keep showing and moving.
    SmObjectItem *marker = item->objectMarker(1);
    QVERIFY(marker->isVisible());
    const QPointF before = marker->pos();
    item->updateObjectMarker(1, QPointF(30, 0), 0, 5, 4.5);
    QVERIFY(marker->pos() != before);
    QVERIFY(marker->isVisible());

    item->setSectorVisible(true);
    QVERIFY(item->boundingRect().contains(item->shape().controlPointRect()));
    QVERIFY(map.view.viewport()->grab().toImage().pixelColor(inside) != background);
    map.click(inside);
    QVERIFY(item->isSelected());
}

void RadarItemTest::markersFollowTheSector()
{
    RadarItem item("S1", {sensorPos(), 0, 0, 100, 60});
    item.updateObjectMarker(1, QPointF(20, 5), 0, 10, 4.5);
    const SmObjectItem *marker = item.objectMarker(1);
    const auto markerOffset = [&] { return metricOf(marker, QPointF()) - item.center(); };
    // The frame's x axis along the sector's axis (north), y to its left (west).
    QVERIFY(distance(markerOffset(), QPointF(-5, 20)) < 1e-3);

    // Angle 90: x axis east, y axis north.
    item.updateSector({sensorPos(), 90, 0, 100, 60});
    QVERIFY(distance(markerOffset(), QPointF(20, 5)) < 1e-3);

    const QPointF moved = xyToGeo(geoToXY(sensorPos()) + QPointF(-150, 70));
    item.updateSector({moved, 90, 0, 100, 60});
    QVERIFY(distance(item.center(), geoToXY(sensorPos()) + QPointF(-150, 70)) < 1e-3);
    QVERIFY(distance(markerOffset(), QPointF(20, 5)) < 1e-3);
    QCOMPARE(marker->trackPos(), QPointF(20, 5));

    // The frame turns by the azimuth as well: x axis south, y axis east.
    item.updateSector({moved, 90, 90, 100, 60});
    QVERIFY(distance(markerOffset(), QPointF(5, -20)) < 1e-3);
}

void RadarItemTest::markersFollowItemVisibility()
{
    QGraphicsScene scene;
    auto *item = new RadarItem("S1", {sensorPos(), 0, 0, 100, 60});
    scene.addItem(item);
    item->updateObjectMarker(1, QPointF(20, 0), 0, 10, 4.5);
    item->updateObjectMarker(2, QPointF(40, 0), 0, 10, 4.5);
    item->setVisible(false);
    QVERIFY(!item->objectMarker(1)->isVisible());
    QVERIFY(!item->objectMarker(2)->isVisible());
    item->setVisible(true);
    QVERIFY(item->objectMarker(1)->isVisible());
    QVERIFY(item->objectMarker(2)->isVisible());
    item->setSectorVisible(false);
    QVERIFY(item->objectMarker(1)->isVisible());
}

void RadarItemTest::sceneIndexFollowsTheBounds_data()
{
    QTest::addColumn<int>("userSwitch");
    QTest::newRow("editing starts") << 0;
    QTest::newRow("captions switched on") << 1;
    QTest::newRow("sector suppressed") << 2;
}

void RadarItemTest::sceneIndexFollowsTheBounds()
{
    QFETCH(int, userSwitch);
    // A marker kilometres beside its sector: the sector's bounds, which cover it, reach
    // into other parts of the scene's index than its outline.
    QGraphicsScene scene(latitude - 0.1, longitude - 0.1, 0.2, 0.2);
    auto *item = new RadarItem("S1", {sensorPos(), 0, 0, 100, 60});
    item->setEditable(true);
    scene.addItem(item);
    item->updateObjectMarker(1, QPointF(0, 5000), 0, 10, 4.5);
    const QRectF markerArea = item->objectMarker(1)->sceneBoundingRect();
    QVERIFY(scene.sceneRect().contains(markerArea));
    QVERIFY(scene.items(markerArea, Qt::IntersectsItemBoundingRect).contains(item));

    if (userSwitch == 0)
        item->setEditing(true);
    else if (userSwitch == 1)
        item->setCaptionsVisible(true);
    else
        item->setSectorVisible(false);
    QVERIFY(scene.items(markerArea, Qt::IntersectsItemBoundingRect).contains(item));

    // Back in its sector: the bounds shrink with the first change after the event loop
    // ran, and the index must not keep the sector where they were. Once it is removed, a
    // lookup there would still find it (and, were it deleted, follow a dangling pointer).
    item->updateObjectMarker(1, QPointF(50, 0), 0, 10, 4.5);
    QCoreApplication::processEvents();
    item->updateObjectMarker(1, QPointF(51, 0), 0, 10, 4.5);
    QCOMPARE(scene.items(markerArea, Qt::IntersectsItemBoundingRect), QList<QGraphicsItem *> {});
    scene.removeItem(item);
    const std::unique_ptr<RadarItem> removed(item);
    QVERIFY(scene.items().isEmpty());
    QCOMPARE(scene.items(markerArea, Qt::IntersectsItemBoundingRect), QList<QGraphicsItem *> {});
}

void RadarItemTest::markerBoundsFromTheLastBatch_data()
{
    QTest::addColumn<int>("alsoInBatch");
    QTest::addColumn<bool>("walked");

    QTest::newRow("every marker moved once") << 0 << false;
    QTest::newRow("one marker stayed") << 1 << true;
    QTest::newRow("one marker moved twice") << 2 << true;
    QTest::newRow("one marker went") << 3 << true;
    QTest::newRow("sector turned") << 4 << true;
}

// Where every marker changed once in a batch, the next batch takes their extent from
// the areas they took then, without a walk over them; in any case the bounds cover
// every marker and none of the places they left before the last batch.
void RadarItemTest::markerBoundsFromTheLastBatch()
{
    QFETCH(int, alsoInBatch);
    QFETCH(bool, walked);

    // Markers beyond the sector's rim, where they widen its bounds.
    RadarItem item("S1", {sensorPos(), 0, 0, 100, 60});
    const auto place = [&](qreal x, int markers) {
        for (int id = 1; id <= markers; ++id)
            item.updateObjectMarker(id, QPointF(x + 10 * id, 0), 0, 10, 4.5);
    };
    const auto areas = [&] {
        QRectF united;
        for (int id = 1; id <= 3; ++id) {
            if (const SmObjectItem *marker = item.objectMarker(id))
                united |= marker->boundingRect().translated(marker->pos());
        }
        return united;
    };
    place(400, 3);
    QCoreApplication::processEvents();

    place(150, alsoInBatch == 1 ? 2 : 3);
    if (alsoInBatch == 2)
        item.updateObjectMarker(1, QPointF(145, 0), 0, 10, 4.5);
    else if (alsoInBatch == 3)
        item.removeObjectMarker(3);
    else if (alsoInBatch == 4)
        item.updateSector({sensorPos(), 5, 0, 100, 60});
    QCoreApplication::processEvents();
    const QRectF lastBatch = areas();

    const int walks = item.markerWalks();
    item.updateObjectMarker(1, QPointF(172, 0), 0, 10, 4.5);
    QCOMPARE(item.markerWalks(), walks + (walked ? 1 : 0));
    const SmObjectItem *moved = item.objectMarker(1);
    const QRectF allowed =
        item.geometry().outlineRect() | lastBatch | moved->boundingRect().translated(moved->pos());
    QCOMPARE(item.boundingRect() | allowed, allowed);
    QCOMPARE(item.boundingRect() | areas(), item.boundingRect());
}

QTEST_MAIN(RadarItemTest)
#include "tst_radaritem.moc"
