/*
 * Tests editing a radar sector with the mouse on a shown map. init() builds a map and a sector for
 * each test row, and cleanup() deletes both through the map. The tests begin an edit, mostly by
 * double-clicking the sector, then drag one of its two handles or set new values directly, and end
 * the edit, usually by clicking beside the sector so that it loses its selection. A spy on
 * sensorEdited shows what is reported: at most one signal at the end, holding just the properties
 * whose stored values changed.
 */
#include "items/radaritem.h"
#include "items/smobjectitem.h"
#include "mapfixture.h"

#include <QBrush>
#include <QGraphicsRectItem>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

using namespace MapFixture;

namespace {

// Maps through the handle's own position and its parent's, so the result follows a drag of either.
// It is in scene coordinates, which geoToXY() turns into metres.
QPointF handleCenter(const QGraphicsRectItem *handle)
{
    return handle->mapToScene(handle->rect().center());
}

// The metric offset of the sector's axis end from its centre.
QPointF axisTip(const RadarItem *item)
{
    const QPainterPath &path = item->geometry().outline();
    // Relies on the outline finishing with the axis line: its last element is taken as the axis
    // end. Another piece appended to the outline would break the drag tests.
    const QPainterPath::Element end = path.elementAt(path.elementCount() - 1);
    return metricOf(item, QPointF(end.x, end.y)) - item->center();
}

} // namespace

class SectorEditingTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { useTestProjection(); }
    void init();
    void cleanup();

    void doubleClickShowsHandles_data();
    void doubleClickShowsHandles();
    void editWithoutChangeReportsNothing();
    void dragTip_data();
    void dragTip();
    void dragOrigin();
    void reportedProps_data();
    void reportedProps();
    void notEditableWhenEnded_data();
    void notEditableWhenEnded();
    void deletedWhileEditingReportsNothing();
    void reportOffTheMapWhileEditingKeepsBoundsFinite();
    void suppressedSectorCannotBeEdited();

private:
    // Double-clicks the sector and checks that editing began.
    bool beginEdit();
    // 60 m east and 50 m north is about 78 m from the centre, beyond the sector's starting radius
    // of 50 m, so a click there misses it and clears the selection. Measured from the current
    // centre, it still works after a move.
    QPoint emptySpot() const { return m_map->pixelOfMetric(m_item->center() + QPointF(60, 50)); }

    MapView *m_map = nullptr;
    RadarItem *m_item = nullptr;
};

void SectorEditingTest::init()
{
    m_map = new MapView(5);
    m_item = new RadarItem("S1", {sensorPos(), 0, 0, 50, 60});
    m_item->setEditable(true);
    m_map->scene.addItem(m_item);
    QVERIFY(m_map->show());
}

void SectorEditingTest::cleanup()
{
    delete m_map; // the scene deletes the item
    m_map = nullptr;
    m_item = nullptr;
}

bool SectorEditingTest::beginEdit()
{
    // 30 m north and 5 m east is inside the 50 m sector, which points north, yet clear of the 8 m
    // handles around (0, 0) and (0, 50), so the sector itself gets the double-click.
    m_map->doubleClick(m_map->pixelOfMetric(m_item->center() + QPointF(5, 30)));
    return m_item->isEditing() && m_item->isSelected();
}

void SectorEditingTest::doubleClickShowsHandles_data()
{
    QTest::addColumn<bool>("editable");
    QTest::newRow("editable") << true;
    QTest::newRow("not editable") << false;
}

void SectorEditingTest::doubleClickShowsHandles()
{
    QFETCH(bool, editable);
    m_item->setEditable(editable);
    m_map->doubleClick(m_map->pixelOfMetric(m_item->center() + QPointF(5, 30)));
    QVERIFY(m_item->isSelected());
    QCOMPARE(m_item->isEditing(), editable);
    QCOMPARE(m_item->originHandle() != nullptr, editable);
    QCOMPARE(m_item->zValue(), editable ? 1.0 : 0.0);
    if (!editable)
        return;

    const QGraphicsRectItem *tip = m_item->tipHandle();
    const QGraphicsRectItem *origin = m_item->originHandle();
    QCOMPARE(tip->parentItem(), m_item);
    QCOMPARE(origin->parentItem(), m_item);
    QVERIFY(distance(geoToXY(handleCenter(tip)) - m_item->center(), QPointF(0, 50)) < 1e-3);
    QVERIFY(distance(geoToXY(handleCenter(origin)), m_item->center()) < 1e-3);
    // Squares of 8 m, filled red without outline, movable.
    for (const QGraphicsRectItem *handle : {tip, origin}) {
        const QRectF r = handle->mapRectToScene(handle->rect());
        // The corners are projected to metres first, as the scene is in degrees. Either difference
        // may be negative, depending on how the axes run, hence the inner abs.
        const QPointF side = geoToXY(r.bottomRight()) - geoToXY(r.topLeft());
        QVERIFY(std::abs(std::abs(side.x()) - RadarItem::handleSize) < 0.01);
        QVERIFY(std::abs(std::abs(side.y()) - RadarItem::handleSize) < 0.01);
        QCOMPARE(handle->brush().color(), QColor(Qt::red));
        QCOMPARE(handle->pen().style(), Qt::NoPen);
        QVERIFY(handle->flags() & QGraphicsItem::ItemIsMovable);
    }

    // A second double-click keeps the edit as it is.
    m_map->doubleClick(m_map->pixelOfMetric(m_item->center() + QPointF(5, 30)));
    QCOMPARE(m_item->tipHandle(), tip);
    QCOMPARE(m_item->zValue(), 1.0);
}

void SectorEditingTest::editWithoutChangeReportsNothing()
{
    QSignalSpy edited(m_item, &RadarItem::sensorEdited);
    QVERIFY(beginEdit());
    m_map->click(emptySpot());
    QVERIFY(!m_item->isSelected());
    QVERIFY(!m_item->isEditing());
    QVERIFY(!m_item->originHandle());
    QCOMPARE(m_item->zValue(), 0.0);
    QCOMPARE(edited.count(), 0);
}

void SectorEditingTest::dragTip_data()
{
    QTest::addColumn<QPointF>("target"); // metres from the centre
    // The drawn values keep their fractions and show in the tool tip; the stored ones are cut to
    // whole numbers. For the target (10, 10.4) the angle from north is atan(10 / 10.4) = 43.8767
    // degrees, stored as 43, and the radius is sqrt(100 + 108.16) = 14.4277 m, stored as 14.
    QTest::addColumn<qreal>("drawnAngle");
    QTest::addColumn<qreal>("drawnRadius");
    QTest::addColumn<int>("storedAngle");
    QTest::addColumn<int>("storedRadius");

    // Whole pixels and a projection that is not exactly linear put the drawn angle within
    // 1e-4 degrees of -45, on either side: -1 in the stored angle means -45 or -44.
    QTest::newRow("north-west, on a whole degree") << QPointF(-10, 10) << -45.0 << 14.1421 << -1 << 14;
    QTest::newRow("negative angle truncated toward zero")
        << QPointF(-10.4, 10) << -46.1233 << 14.4277 << -46 << 14;
    QTest::newRow("north-east") << QPointF(10, 10.4) << 43.8767 << 14.4277 << 43 << 14;
    QTest::newRow("south") << QPointF(0.4, -30) << 179.236 << 30.0027 << 179 << 30;
    // Angles are not brought into 0..360: the values match 90 - atan2(y, x) in degrees. Here
    // atan2(-20.4, -20) is -134.433, which gives 224.433, while (-10, 10) gives 90 - 135 = -45.
    QTest::newRow("south-west beyond 180") << QPointF(-20, -20.4) << 224.433 << 28.5685 << 224 << 28;
}

void SectorEditingTest::dragTip()
{
    QFETCH(QPointF, target);
    QFETCH(qreal, drawnAngle);
    QFETCH(qreal, drawnRadius);
    QFETCH(int, storedAngle);
    QFETCH(int, storedRadius);

    m_item->updateObjectMarker(1, QPointF(20, 0), 0, 5, 4.5);
    QSignalSpy edited(m_item, &RadarItem::sensorEdited);
    QVERIFY(beginEdit());
    const QGraphicsRectItem *tip = m_item->tipHandle();
    // Grab the handle off its centre; 5 px per metre makes whole pixels whole fifths of a metre.
    const QPoint grab = m_map->pixelOfScene(handleCenter(tip)) + QPoint(2, -1);
    const QPointF move = target - QPointF(0, 50);
    // Pixel rows grow downwards, so north is negated. For the target (10, 10.4) the move is (10,
    // -39.6) m, which is 50 px right and 198 px down.
    const QPoint drop = grab + QPoint(qRound(move.x() * 5), qRound(-move.y() * 5));
    // Taken before the drag: the handle must keep this distance from the mouse instead of jumping
    // its centre to it.
    const QPointF gripOffset = handleCenter(tip) - m_map->view.mapToScene(grab);
    m_map->drag(grab, drop);

    // The handle stayed under the mouse and the axis ends at its centre.
    QVERIFY(distance(handleCenter(tip), m_map->view.mapToScene(drop) + gripOffset) < 1e-12);
    QVERIFY(distance(axisTip(m_item), geoToXY(handleCenter(tip)) - m_item->center()) < 1e-3);
    QVERIFY(distance(axisTip(m_item), target) < 1e-3);
    QVERIFY(
        std::abs(m_item->toolTip().section("angle=", 1).section('\n', 0, 0).toDouble() - drawnAngle) < 1e-3);
    QVERIFY(std::abs(m_item->toolTip().section("radius=", 1).toDouble() - drawnRadius) < 1e-3);
    if (storedAngle == -1)
        QVERIFY(m_item->angle() == -45 || m_item->angle() == -44);
    else
        QCOMPARE(m_item->angle(), storedAngle);
    QCOMPARE(m_item->radius(), storedRadius);
    QCOMPARE(m_item->pos(), sensorPos());
    // The marker turned with the sector: 20 m along the stored axis.
    const QPointF marker = metricOf(m_item->objectMarker(1), QPointF()) - m_item->center();
    QVERIFY(distance(marker, 20 * direction(m_item->angle())) < 1e-3);
    QCOMPARE(edited.count(), 0);

    m_map->click(emptySpot());
    QCOMPARE(edited.count(), 1);
    QCOMPARE(edited.at(0).at(0).toString(), QStringLiteral("S1"));
    // No lat_lon entry: dragging the tip leaves the position alone. The angle is taken from the
    // item because one row allows two values.
    const QVariantMap expected {{"angle", m_item->angle()}, {"radius", storedRadius}};
    QCOMPARE(edited.at(0).at(1).toMap(), expected);
}

void SectorEditingTest::dragOrigin()
{
    m_item->updateObjectMarker(1, QPointF(20, 5), 30, 5, 4.5);
    const QPointF markerBefore = metricOf(m_item->objectMarker(1), QPointF()) - m_item->center();
    QSignalSpy edited(m_item, &RadarItem::sensorEdited);
    QVERIFY(beginEdit());
    const QGraphicsRectItem *origin = m_item->originHandle();
    // Grabbed one pixel off the centre: the sensor goes to the mouse itself, so unlike with the
    // tip this offset is not kept.
    const QPoint grab = m_map->pixelOfScene(handleCenter(origin)) + QPoint(1, 1);
    const QPoint drop = grab + QPoint(30, -20);
    m_map->drag(grab, drop);

    // The sensor's position is where the mouse is; the handle itself did not move in the item.
    QCOMPARE(m_item->pos(), m_map->view.mapToScene(drop));
    QCOMPARE(origin->pos(), QPointF());
    QCOMPARE(m_item->angle(), 0);
    QCOMPARE(m_item->radius(), 50);
    QVERIFY(distance(axisTip(m_item), QPointF(0, 50)) < 1e-3);
    // The tip handle and the marker came along, keeping their metric places.
    QVERIFY(distance(geoToXY(handleCenter(m_item->tipHandle())) - m_item->center(), QPointF(0, 50)) < 0.01);
    const QPointF markerAfter = metricOf(m_item->objectMarker(1), QPointF()) - m_item->center();
    QVERIFY(distance(markerAfter, markerBefore) < 1e-3);

    m_map->click(emptySpot());
    QCOMPARE(edited.count(), 1);
    const QVariantMap props = edited.at(0).at(1).toMap();
    QCOMPARE(props.keys(), QStringList {"lat_lon"});
    const QString latLon = props.value("lat_lon").toString();
    // Eight decimals each, latitude first. The pattern takes no minus sign, so it fits positive
    // coordinates only; reportedProps() has a negative longitude.
    QVERIFY2(
        QRegularExpression("^\\d+\\.\\d{8} \\d+\\.\\d{8}$").match(latLon).hasMatch(), qPrintable(latLon));
    // 5e-9 is half a unit of the eighth decimal, the most that rounding can change.
    QVERIFY(std::abs(latLon.section(' ', 0, 0).toDouble() - m_item->pos().x()) < 5e-9);
    QVERIFY(std::abs(latLon.section(' ', 1, 1).toDouble() - m_item->pos().y()) < 5e-9);
}

void SectorEditingTest::reportedProps_data()
{
    QTest::addColumn<QPointF>("pos");
    QTest::addColumn<qreal>("angle");
    QTest::addColumn<qreal>("radius");
    QTest::addColumn<QVariantMap>("props"); // empty: no signal

    const QPointF p = sensorPos();
    QTest::newRow("moved") << QPointF(47.25, -8.5) << 0.0 << 50.0
                           << QVariantMap {{"lat_lon", QStringLiteral("47.25000000 -8.50000000")}};
    QTest::newRow("turned") << p << 30.7 << 50.0 << QVariantMap {{"angle", 30}};
    QTest::newRow("resized") << p << 0.0 << 99.9 << QVariantMap {{"radius", 99}};
    QTest::newRow("all") << QPointF(47.5, 8.125) << -12.0 << 20.0
                         << QVariantMap {{"lat_lon", QStringLiteral("47.50000000 8.12500000")},
                                {"angle", -12}, {"radius", 20}};
    // 0.9 is cut to 0 and 50.7 to 50, the starting values, so the edit counts as unchanged.
    QTest::newRow("fractions truncating to the start") << p << 0.9 << 50.7 << QVariantMap();
    // One part in 1e14 still changes the double, so this row fails if positions are compared
    // exactly.
    QTest::newRow("position within fuzz") << p + QPointF(p.x() * 1e-14, 0) << 0.0 << 50.0 << QVariantMap();
}

void SectorEditingTest::reportedProps()
{
    QFETCH(QPointF, pos);
    QFETCH(qreal, angle);
    QFETCH(qreal, radius);
    QFETCH(QVariantMap, props);

    QSignalSpy edited(m_item, &RadarItem::sensorEdited);
    // Selected first, because the edit is ended below by deselecting, which has no effect on an
    // item that is not selected.
    m_item->setSelected(true);
    m_item->setEditing(true);
    QVERIFY(m_item->isEditing());
    // Sets values that whole-pixel drags could not hit exactly. The report must compare them with
    // those the edit began with.
    m_item->updateSector({pos, angle, 0, radius, 60});
    m_item->setSelected(false);
    QVERIFY(!m_item->isEditing());
    QCOMPARE(edited.count(), props.isEmpty() ? 0 : 1);
    if (!props.isEmpty())
        QCOMPARE(edited.at(0).at(1).toMap(), props);
}

void SectorEditingTest::notEditableWhenEnded_data()
{
    QTest::addColumn<bool>("byDoubleClick");
    QTest::newRow("deselected") << false;
    QTest::newRow("double-clicked") << true;
}

void SectorEditingTest::notEditableWhenEnded()
{
    QFETCH(bool, byDoubleClick);
    QSignalSpy edited(m_item, &RadarItem::sensorEdited);
    QVERIFY(beginEdit());
    const QPoint grab = m_map->pixelOfScene(handleCenter(m_item->originHandle()));
    m_map->drag(grab, grab + QPoint(40, 0));
    const QPointF dragged = m_item->pos();
    QVERIFY(dragged != sensorPos());

    // Withdrawing the permission in the middle of an edit drops the report but not the change: the
    // dragged position stays, and both ways of ending remove the handles.
    m_item->setEditable(false);
    QVERIFY(m_item->isEditing()); // the handles stay until the edit ends
    if (byDoubleClick)
        m_map->doubleClick(m_map->pixelOfMetric(m_item->center() + QPointF(5, 30)));
    else
        m_map->click(emptySpot());
    QVERIFY(!m_item->isEditing());
    QVERIFY(!m_item->tipHandle());
    QCOMPARE(m_item->zValue(), 0.0);
    QCOMPARE(edited.count(), 0);
    QCOMPARE(m_item->pos(), dragged);
}

void SectorEditingTest::deletedWhileEditingReportsNothing()
{
    QSignalSpy edited(m_item, &RadarItem::sensorEdited);
    QVERIFY(beginEdit());
    // Changes the angle to 10 and the radius to 60, so that a report would be due if deleting the
    // item counted as a normal end of the edit.
    m_item->updateSector({QPointF(47.3, 8.5), 10, 0, 60, 60});
    // An item leaves its scene when destroyed, so cleanup() does not delete it a second time.
    delete m_item;
    m_item = nullptr;
    QCOMPARE(edited.count(), 0);
}

// A latitude of 470 has no metric point: the handles' rectangles are NaN.
void SectorEditingTest::reportOffTheMapWhileEditingKeepsBoundsFinite()
{
    QVERIFY(beginEdit());
    m_item->updateSector({QPointF(470, 8.5), 0, 0, 50, 60});
    const QRectF bounds = m_item->boundingRect();
    QVERIFY2(qIsFinite(bounds.x()) && qIsFinite(bounds.y()) && qIsFinite(bounds.width()) &&
            qIsFinite(bounds.height()),
        "a NaN or infinite bounding rectangle");
}

void SectorEditingTest::suppressedSectorCannotBeEdited()
{
    m_item->setSectorVisible(false);
    m_map->doubleClick(m_map->pixelOfMetric(m_item->center() + QPointF(5, 30)));
    // Unlike a sector that is just not editable, a hidden one is not even selected.
    QVERIFY(!m_item->isSelected());
    QVERIFY(!m_item->isEditing());
}

QTEST_MAIN(SectorEditingTest)
#include "tst_sectorediting.moc"
