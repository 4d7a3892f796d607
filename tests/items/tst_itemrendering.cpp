// What the sectors and markers look like on screen: a fixture scene against reference
// images, and a live view's pixels after markers move against a fresh drawing.
#include "fuzz/scenecheck.h"
#include "items/palette.h"
#include "items/radaritem.h"
#include "items/smobjectitem.h"
#include "mapfixture.h"
#include "virtualclock.h"

#include <QDir>
#include <QScreen>
#include <QtTest>

#include <cmath>
#include <limits>

using namespace MapFixture;

namespace {

const qreal NaN = std::numeric_limits<qreal>::quiet_NaN();

QPointF mapPoint(const QPointF &metresFromSensor)
{
    return xyToGeo(geoToXY(sensorPos()) + metresFromSensor);
}

// The next sector takes the palette's first colour, whatever the tests before took.
void restartPalette()
{
    while (SectorPalette::takeNext() != SectorPalette::colorAt(SectorPalette::size - 1)) { }
}

// Two overlapping sectors, one with an azimuth and one without, with cars and a lorry,
// captions on one of them, one marker highlighted and one reported beside its sector.
struct FixtureScene
{
    explicit FixtureScene(QGraphicsScene *scene)
    {
        restartPalette();
        west = new RadarItem("A100", {mapPoint(QPointF(-70, -10)), 70, 10, 120, 50});
        south = new RadarItem("B200", {mapPoint(QPointF(10, -80)), 5, NaN, 110, 40});
        scene->addItem(west);
        scene->addItem(south);
        west->setCaptionsVisible(true);
        for (int i = 0; i < 4; ++i) {
            west->updateObjectMarker(
                i + 1, QPointF(25 + 22 * i, (i % 2) * 3.5 - 2), (i % 3) * 4 - 4, 12 + i, i == 2 ? 12 : 4.5);
        }
        for (int i = 0; i < 3; ++i)
            south->updateObjectMarker(11 + i, QPointF(30 + 25 * i, 2 - i * 3), i * 5, 9 - 6 * i, 4.5);
        south->updateObjectMarker(20, QPointF(40, 45), 90, 3, 4.5);
        south->pulseObjectMarker(12, Qt::green, 600000);
    }

    RadarItem *west;
    RadarItem *south;
};

bool isEdge(const QImage &image, int x, int y)
{
    const QRgb centre = image.pixel(x, y);
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const int nx = qBound(0, x + dx, image.width() - 1);
            const int ny = qBound(0, y + dy, image.height() - 1);
            if (image.pixel(nx, ny) != centre)
                return true;
        }
    }
    return false;
}

int channelDistance(QRgb a, QRgb b)
{
    return qMax(qMax(std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b))),
        qMax(std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))));
}

// Empty when the images agree: equal pixels, except a few slightly different ones
// where the expected image has an edge (antialiasing may round there differently).
QString imageDifference(const QImage &actual, const QImage &expected)
{
    if (actual.size() != expected.size())
        return QStringLiteral("size %1x%2, expected %3x%4")
            .arg(actual.width())
            .arg(actual.height())
            .arg(expected.width())
            .arg(expected.height());
    const QImage a = actual.convertToFormat(QImage::Format_ARGB32);
    const QImage e = expected.convertToFormat(QImage::Format_ARGB32);
    int edgeDifferences = 0;
    for (int y = 0; y < e.height(); ++y) {
        for (int x = 0; x < e.width(); ++x) {
            const int d = channelDistance(a.pixel(x, y), e.pixel(x, y));
            if (d == 0)
                continue;
            if (d > 64 || !isEdge(e, x, y))
                return QStringLiteral("pixel (%1, %2) is %3, expected %4")
                    .arg(x)
                    .arg(y)
                    .arg(QColor(a.pixel(x, y)).name(QColor::HexArgb),
                        QColor(e.pixel(x, y)).name(QColor::HexArgb));
            ++edgeDifferences;
        }
    }
    const int allowed = e.width() * e.height() / 1000;
    if (edgeDifferences > allowed)
        return QStringLiteral("%1 edge pixels differ, at most %2 may").arg(edgeDifferences).arg(allowed);
    return {};
}

// What the view last put on the screen: its window's backing store, not a new drawing.
QImage shownPixels(const QGraphicsView &view)
{
    const QPoint origin = view.viewport()->mapTo(view.window(), QPoint());
    const QPixmap grabbed = view.screen()->grabWindow(
        view.window()->winId(), origin.x(), origin.y(), view.viewport()->width(), view.viewport()->height());
    return grabbed.toImage();
}

// Counts the paint events of a viewport, so that a test can wait for the next frame.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget *viewport) { viewport->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        count += event->type() == QEvent::Paint;
        return false;
    }
};

// Waits for the frame after paint number `before` and compares what it put on the
// screen with a new drawing of the whole scene.
void compareNextFrame(const QGraphicsView &view, const PaintCounter &paints, int before, const char *step)
{
    QTRY_VERIFY2(paints.count > before, step);
    QCoreApplication::processEvents();
    const QImage shown = shownPixels(view);
    const QString difference = imageDifference(shown, view.viewport()->grab().toImage());
    if (!difference.isEmpty())
        shown.save(QDir::temp().filePath(QStringLiteral("stale.png")));
    QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(step), difference)));
}

// Runs the event loop until nothing more is posted: the scene's deferred updates, then
// the repaint they ask for. No timer is waited on. True when the view painted.
bool paintNextFrame(const PaintCounter &paints)
{
    const int before = paints.count;
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
    return paints.count > before;
}

// What the view put on the screen against a new drawing of the whole scene.
QString staleDifference(const QGraphicsView &view)
{
    const QImage shown = shownPixels(view);
    const QString difference = imageDifference(shown, view.viewport()->grab().toImage());
    if (!difference.isEmpty())
        shown.save(QDir::temp().filePath(QStringLiteral("stale.png")));
    return difference;
}

enum class Change { MarkerMoves, MarkerRemoved, SensorMoves, SectorDeleted };
enum class UserSwitch { CaptionsOn, CaptionsOff, EditStarts, EditEnds };

#define QVERIFY_FRAME(before, step)                                                                          \
    do {                                                                                                     \
        compareNextFrame(map.view, paints, before, step);                                                    \
        if (QTest::currentTestFailed())                                                                      \
            return;                                                                                          \
    } while (false)

} // namespace

class ItemRenderingTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        useTestProjection();
        VirtualClock::freeze();
    }

    void matchesReference_data();
    void matchesReference();
    void markersLeaveNoStalePixels_data();
    void markersLeaveNoStalePixels();
    void nothingStaleWhenSwitchedInTheSamePass_data();
    void nothingStaleWhenSwitchedInTheSamePass();
    void markersAreDrawnByTheirSectorAlone_data();
    void markersAreDrawnByTheirSectorAlone();
    void oneRepaintRequestUntilThePaint();
    void regionRepaintsDrawTheSamePixels_data();
    void regionRepaintsDrawTheSamePixels();
};

Q_DECLARE_METATYPE(Change)
Q_DECLARE_METATYPE(UserSwitch)

void ItemRenderingTest::matchesReference_data()
{
    QTest::addColumn<bool>("antialiased");
    QTest::addColumn<qreal>("pixelsPerMetre");
    QTest::addColumn<QString>("reference");

    QTest::newRow("default hints") << false << 3.0 << "sectors-and-markers.png";
    QTest::newRow("antialiased") << true << 3.0 << "sectors-and-markers-antialiased.png";
    QTest::newRow("zoomed out") << true << 0.4 << "sectors-and-markers-zoomed-out.png";
}

void ItemRenderingTest::matchesReference()
{
    QFETCH(bool, antialiased);
    QFETCH(qreal, pixelsPerMetre);
    QFETCH(QString, reference);

    MapView map(pixelsPerMetre);
    map.view.setRenderHint(QPainter::Antialiasing, antialiased);
    FixtureScene fixture(&map.scene);
    QVERIFY(map.show());
    const QImage image = map.view.viewport()->grab().toImage();

    const QString path = QDir(QStringLiteral(RADAR_REFERENCE_IMAGES)).filePath(reference);
    if (qEnvironmentVariableIsSet("RADAR_WRITE_REFERENCE_IMAGES")) {
        QVERIFY(image.save(path));
        QSKIP("reference image written");
    }
    const QImage expected(path);
    QVERIFY2(!expected.isNull(), qPrintable(path));
    const QString difference = imageDifference(image, expected);
    if (!difference.isEmpty())
        image.save(QDir::temp().filePath(reference));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void ItemRenderingTest::markersLeaveNoStalePixels_data()
{
    QTest::addColumn<QGraphicsView::ViewportUpdateMode>("updateMode");
    QTest::addColumn<bool>("sectorVisible");
    QTest::addColumn<bool>("captions");

    QTest::newRow("minimal updates") << QGraphicsView::MinimalViewportUpdate << true << false;
    QTest::newRow("bounding rect updates") << QGraphicsView::BoundingRectViewportUpdate << true << false;
    QTest::newRow("smart updates") << QGraphicsView::SmartViewportUpdate << true << false;
    QTest::newRow("sector suppressed") << QGraphicsView::MinimalViewportUpdate << false << false;
    QTest::newRow("captions") << QGraphicsView::MinimalViewportUpdate << true << true;
}

void ItemRenderingTest::markersLeaveNoStalePixels()
{
    QFETCH(QGraphicsView::ViewportUpdateMode, updateMode);
    QFETCH(bool, sectorVisible);
    QFETCH(bool, captions);

    MapView map(3);
    map.view.setViewportUpdateMode(updateMode);
    FixtureScene fixture(&map.scene);
    RadarItem *sector = fixture.south;
    sector->setSectorVisible(sectorVisible);
    sector->setCaptionsVisible(captions);
    PaintCounter paints(map.viewport());
    QVERIFY(map.show());
    QTRY_VERIFY(paints.count > 0);

    // Out of the sector: beside it, behind the sensor and beyond its rim.
    int before = paints.count;
    sector->updateObjectMarker(11, QPointF(30, 70), 0, 9, 4.5);
    sector->updateObjectMarker(12, QPointF(-25, 0), 180, 3, 12);
    sector->updateObjectMarker(13, QPointF(150, -10), 10, 6, 4.5);
    sector->updateObjectMarker(20, QPointF(60, -50), 270, 3, 4.5);
    QVERIFY_FRAME(before, "moved out");

    // Back in, one at a time over several frames.
    before = paints.count;
    sector->updateObjectMarker(11, QPointF(30, 2), 0, 9, 4.5);
    QVERIFY_FRAME(before, "first back");
    before = paints.count;
    sector->updateObjectMarker(12, QPointF(55, -1), 5, 3, 12);
    sector->updateObjectMarker(13, QPointF(80, -4), 10, 6, 4.5);
    sector->updateObjectMarker(20, QPointF(40, 5), 90, 3, 4.5);
    QVERIFY_FRAME(before, "all back");

    // Gone, and the sector turned with the markers left.
    before = paints.count;
    sector->removeObjectMarker(13);
    sector->updateSector({sector->pos(), 40, NaN, 110, 40});
    QVERIFY_FRAME(before, "removed and turned");

    // A highlight's start and end repaint its marker.
    before = paints.count;
    sector->pulseObjectMarker(11, Qt::green, 500);
    QVERIFY_FRAME(before, "highlighted");
    before = paints.count;
    QTRY_VERIFY(!sector->isPulsing(11));
    QVERIFY_FRAME(before, "highlight ended");

    // The sector hands its markers to the scene and takes them back: captions switched,
    // editing begun and ended, with moves in between.
    before = paints.count;
    sector->setCaptionsVisible(!captions);
    sector->updateObjectMarker(11, QPointF(35, 2), 0, 9, 4.5);
    QVERIFY_FRAME(before, "captions switched");
    before = paints.count;
    sector->setCaptionsVisible(captions);
    sector->updateObjectMarker(11, QPointF(40, 2), 0, 9, 4.5);
    QVERIFY_FRAME(before, "captions switched back");
    before = paints.count;
    sector->setEditable(true);
    sector->setEditing(true);
    sector->updateObjectMarker(12, QPointF(60, -1), 5, 3, 12);
    QVERIFY_FRAME(before, "editing");
    before = paints.count;
    sector->setEditing(false);
    sector->updateObjectMarker(12, QPointF(65, -1), 5, 3, 12);
    QVERIFY_FRAME(before, "editing ended");
}

void ItemRenderingTest::nothingStaleWhenSwitchedInTheSamePass_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<UserSwitch>("userSwitch");
    QTest::addColumn<bool>("switchFirst");

    const std::pair<Change, const char *> changes[] = {
        {Change::MarkerMoves, "a marker moves"},
        {Change::MarkerRemoved, "a marker goes"},
        {Change::SensorMoves, "the sensor moves"},
        {Change::SectorDeleted, "the sector goes"},
    };
    const std::pair<UserSwitch, const char *> switches[] = {
        {UserSwitch::CaptionsOn, "captions on"},
        {UserSwitch::CaptionsOff, "captions off"},
        {UserSwitch::EditStarts, "edit starts"},
        {UserSwitch::EditEnds, "edit ends"},
    };
    for (const auto &change : changes) {
        for (const auto &userSwitch : switches) {
            QTest::addRow("%s, then %s", change.second, userSwitch.second)
                << change.first << userSwitch.first << false;
            QTest::addRow("%s, then %s", userSwitch.second, change.second)
                << change.first << userSwitch.first << true;
        }
    }
}

// Markers change and the user switches captions or editing in the same pass of the
// event loop, before the view repaints: what the view shows must be the scene.
void ItemRenderingTest::nothingStaleWhenSwitchedInTheSamePass()
{
    QFETCH(Change, change);
    QFETCH(UserSwitch, userSwitch);
    QFETCH(bool, switchFirst);

    MapView map(3);
    map.view.setViewportUpdateMode(QGraphicsView::BoundingRectViewportUpdate);
    map.view.setRenderHint(QPainter::Antialiasing);
    FixtureScene fixture(&map.scene);
    QPointer<RadarItem> south = fixture.south;
    const QList<RadarItem *> sectors {fixture.west, fixture.south};
    for (RadarItem *sector : sectors) {
        sector->setEditable(true);
        sector->setCaptionsVisible(userSwitch == UserSwitch::CaptionsOff);
        sector->setEditing(userSwitch == UserSwitch::EditEnds);
    }
    // Captions show from each marker's next report.
    for (int id : {11, 12, 13, 20})
        south->updateObjectMarker(id, south->objectMarker(id)->trackPos(), south->objectMarker(id)->heading(),
            south->objectMarker(id)->speed(), south->objectMarker(id)->length());
    PaintCounter paints(map.viewport());
    QVERIFY(map.show());
    paintNextFrame(paints);

    const auto applySwitch = [&] {
        for (RadarItem *sector : sectors) {
            if (sector == fixture.south && !south)
                continue;
            switch (userSwitch) {
            case UserSwitch::CaptionsOn:
                sector->setCaptionsVisible(true);
                break;
            case UserSwitch::CaptionsOff:
                sector->setCaptionsVisible(false);
                break;
            case UserSwitch::EditStarts:
                sector->setEditing(true);
                break;
            case UserSwitch::EditEnds:
                sector->setEditing(false);
                break;
            }
        }
    };
    const auto applyChange = [&] {
        switch (change) {
        case Change::MarkerMoves:
            south->updateObjectMarker(12, QPointF(85, 25), 40, 3, 12);
            break;
        case Change::MarkerRemoved:
            south->removeObjectMarker(12);
            break;
        case Change::SensorMoves:
            south->updateSector({mapPoint(QPointF(30, -60)), 25, NaN, 110, 40});
            break;
        case Change::SectorDeleted:
            delete south.data();
            break;
        }
    };
    if (switchFirst) {
        applySwitch();
        applyChange();
    } else {
        applyChange();
        applySwitch();
    }
    QVERIFY(paintNextFrame(paints));
    QString difference = staleDifference(map.view);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));

    // A later report of another object does not leave the old place behind either.
    fixture.west->updateObjectMarker(1, QPointF(30, -1), 0, 12, 4.5);
    QVERIFY(paintNextFrame(paints));
    difference = staleDifference(map.view);
    QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("a report later: %1").arg(difference)));
}

void ItemRenderingTest::markersAreDrawnByTheirSectorAlone_data()
{
    QTest::addColumn<bool>("captions");
    QTest::addColumn<bool>("editing");
    QTest::addColumn<bool>("sectorVisible");

    QTest::newRow("plain") << false << false << true;
    QTest::newRow("captions") << true << false << true;
    QTest::newRow("editing") << false << true << true;
    QTest::newRow("captions and editing") << true << true << true;
    QTest::newRow("sector suppressed") << false << false << false;
    QTest::newRow("sector suppressed, captions") << true << false << false;
}

// In every state a marker is drawn by its sector item, which covers it, and stays out
// of the scene's index; a marker drawn on its own as well costs twice per frame.
void ItemRenderingTest::markersAreDrawnByTheirSectorAlone()
{
    QFETCH(bool, captions);
    QFETCH(bool, editing);
    QFETCH(bool, sectorVisible);

    MapView map(3);
    FixtureScene fixture(&map.scene);
    for (RadarItem *sector : {fixture.west, fixture.south}) {
        sector->setEditable(true);
        sector->setCaptionsVisible(captions);
        sector->setEditing(editing);
        sector->setSectorVisible(sectorVisible);
        // Markers made before and after the switches, moved and placed again.
        sector->updateObjectMarker(30, QPointF(60, 4), 10, 8, 4.5);
        sector->updateObjectMarker(11, QPointF(35, 1), 0, 9, 4.5);
        sector->updateObjectMarker(1, QPointF(200, 60), 0, 9, 4.5);
        sector->updateSector({sector->pos(), qreal(sector->angle() + 10), sector->azimuth(), 120, 50});
    }
    QVERIFY(map.show());
    const char *fault = SceneCheck::sceneFault(&map.scene);
    QVERIFY2(!fault, fault);
}

// Markers that change together ask for one repaint of their sector; one that changes
// after the view painted, before the event loop ran on, asks again and is drawn.
void ItemRenderingTest::oneRepaintRequestUntilThePaint()
{
    MapView map(3);
    FixtureScene fixture(&map.scene);
    RadarItem *sector = fixture.south;
    PaintCounter paints(map.viewport());
    QVERIFY(map.show());
    QTRY_VERIFY(paints.count > 0);

    const int before = sector->markerRepaintRequests();
    sector->updateObjectMarker(11, QPointF(32, 2), 0, 9, 4.5);
    sector->updateObjectMarker(12, QPointF(57, -1), 5, 3, 12);
    sector->updateObjectMarker(13, QPointF(82, -4), 10, 6, 4.5);
    sector->removeObjectMarker(20);
    QCOMPARE(sector->markerRepaintRequests(), before + 1);

    // The scene hands its dirty items to the view and the view paints, while the
    // sector's batch is still open.
    QCoreApplication::sendPostedEvents(&map.scene, QEvent::MetaCall);
    const int painted = paints.count;
    map.viewport()->repaint();
    QCOMPARE(paints.count, painted + 1);
    sector->updateObjectMarker(11, QPointF(45, 6), 0, 9, 4.5);
    QCOMPARE(sector->markerRepaintRequests(), before + 2);
    QVERIFY(paintNextFrame(paints));
    const QString difference = staleDifference(map.view);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

enum class Region { WholeView, CutThroughTheSector, SectorInTwoRectangles };
Q_DECLARE_METATYPE(Region)

void ItemRenderingTest::regionRepaintsDrawTheSamePixels_data()
{
    QTest::addColumn<bool>("antialiased");
    QTest::addColumn<qreal>("pixelsPerMetre");
    QTest::addColumn<Region>("region");

    for (const bool antialiased : {false, true}) {
        const char *hints = antialiased ? "antialiased" : "default hints";
        QTest::addRow("boxes, whole view, %s", hints) << antialiased << 3.0 << Region::WholeView;
        QTest::addRow("boxes, cut region, %s", hints) << antialiased << 3.0 << Region::CutThroughTheSector;
        QTest::addRow("strokes, whole view, %s", hints) << antialiased << 0.4 << Region::WholeView;
        QTest::addRow("strokes, cut region, %s", hints) << antialiased << 0.4 << Region::CutThroughTheSector;
    }
    QTest::newRow("sector across two rectangles") << true << 3.0 << Region::SectorInTwoRectangles;
}

// The view repaints the whole viewport, or a region of several rectangles one of which cuts
// through a sector and its markers. What it shows must be, pixel for pixel, what it showed
// after a repaint that took every sector's plain way: a region with a gap of one pixel in each
// sector's area, at a corner where nothing is drawn. A sector that lies in one rectangle of
// the region is drawn clipped to it.
void ItemRenderingTest::regionRepaintsDrawTheSamePixels()
{
    QFETCH(bool, antialiased);
    QFETCH(qreal, pixelsPerMetre);
    QFETCH(Region, region);

    MapView map(pixelsPerMetre);
    map.view.setRenderHint(QPainter::Antialiasing, antialiased);
    FixtureScene fixture(&map.scene);
    RadarItem *sector = fixture.south;
    PaintCounter paints(map.viewport());
    QVERIFY(map.show());
    QTRY_VERIFY(paints.count > 0);

    QRegion plain = map.viewport()->rect();
    for (const RadarItem *item : {fixture.west, fixture.south})
        plain -=
            QRect(map.view.mapFromScene(item->sceneBoundingRect()).boundingRect().topLeft(), QSize(1, 1));
    const int westBefore = fixture.west->oneRectanglePaints();
    const int southBefore = sector->oneRectanglePaints();
    map.viewport()->repaint(plain);
    QCOMPARE(fixture.west->oneRectanglePaints(), westBefore);
    QCOMPARE(sector->oneRectanglePaints(), southBefore);
    const QImage expected = shownPixels(map.view).convertToFormat(QImage::Format_RGB32);

    const QRect bounds = map.view.mapFromScene(sector->sceneBoundingRect()).boundingRect();
    QRegion repainted = map.viewport()->rect();
    if (region != Region::WholeView) {
        // The left part of the sector, through the markers along its axis, and a corner of
        // the view away from it.
        repainted =
            QRect(bounds.left() - 8, bounds.top() - 8, bounds.width() / 2 + 8, bounds.height() * 3 / 4);
        if (region == Region::SectorInTwoRectangles)
            repainted +=
                QRect(bounds.center().x(), bounds.top() + 20, bounds.width() / 2 + 8, bounds.height());
        repainted += QRect(0, 0, 6, 6);
        QVERIFY(!bounds.adjusted(-2, -2, 2, 2).intersects(QRect(0, 0, 6, 6)));
    }
    const int clippedBefore = sector->oneRectanglePaints();
    map.viewport()->repaint(repainted);
    QCOMPARE(sector->oneRectanglePaints() > clippedBefore, region != Region::SectorInTwoRectangles);

    const QImage shown = shownPixels(map.view).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shown.size(), expected.size());
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            if (shown.pixel(x, y) != expected.pixel(x, y)) {
                shown.save(QDir::temp().filePath(QStringLiteral("region.png")));
                QFAIL(qPrintable(
                    QStringLiteral("pixel (%1, %2) is %3, expected %4")
                        .arg(x)
                        .arg(y)
                        .arg(QColor(shown.pixel(x, y)).name(), QColor(expected.pixel(x, y)).name())));
            }
        }
    }
}

QTEST_MAIN(ItemRenderingTest)
#include "tst_itemrendering.moc"
