/*
 * Drives RadarItem and its SmObjectItem markers through their public calls and checks geometry,
 * caption text, painted pixels and highlights. Most geometry checks place a marker with
 * updateObjectMarker(), then turn its outline back into metres around the sensor, so that expected
 * values are plain lengths and compass angles. Paint checks render into an image or grab a MapView
 * and count or compare pixels. The projection is set up once, before any test runs, and the tests
 * build their own sectors; the caption layout's draw counters belong to the current CaptionStyle,
 * so they are compared with an earlier reading and not with zero.
 */
#include "items/captionlayout.h"
#include "items/captiontext.h"
#include "items/radaritem.h"
#include "items/smobjectitem.h"
#include "mapfixture.h"
#include "virtualclock.h"

#include <QAbstractEventDispatcher>
#include <QPainter>
#include <QSignalSpy>
#include <QStyleOptionGraphicsItem>
#include <QtTest>

#include <limits>
#include <random>

using namespace MapFixture;

namespace {

// Serves both as a sensor azimuth, where the sensorFrame rows expect the same result as for 0, and
// as a value that a caption number may hold.
const qreal NaN = std::numeric_limits<qreal>::quiet_NaN();

// A marker's outline point as the metric vector it stands for (it is converted at the sensor's centre).
QPointF outlineMetric(const RadarItem &sector, const QPointF &local)
{
    // The local point is added to the sector's own position, not to the marker's, so every outline
    // is measured at the same place wherever its object stands. The result is a vector from the
    // marker's origin: (0, 0) is the object's centre.
    return geoToXY(sector.pos() + local) - sector.center();
}

// The marker's position relative to the sensor's centre, metres.
QPointF markerOffset(const RadarItem &sector, const SmObjectItem *marker)
{
    // A marker is a child item of its sector, so its pos() is relative to the sector. The sum is
    // its map position, which is converted before the centre is subtracted, because the
    // subtraction has to happen in metres.
    return geoToXY(sector.pos() + marker->pos()) - sector.center();
}

// The text CaptionText::writeNumber() writes for value; null where it is not sure of it.
QString writtenNumber(double value)
{
    // The text is not terminated: its length comes from the returned end pointer. The longest form
    // without an exponent, such as -0.000123457, takes 12 characters and fits the 16. A null
    // QString stands for "not written" and is told apart from an empty text by isNull().
    char buffer[16];
    const char *end = CaptionText::writeNumber(buffer, value);
    return end ? QString::fromLatin1(buffer, int(end - buffer)) : QString();
}

// Divides by the vector's length, so v must not be zero. speedLine() therefore compares directions
// only when the speed is not 0.
QPointF unit(const QPointF &v)
{
    return v / std::hypot(v.x(), v.y());
}

} // namespace

// QtTest runs the private slots in the order of their declaration and calls a slot named like the
// test plus _data first, to fill the rows that QFETCH reads by column name. The class has no
// fields, so nothing passes from one test to the next through the object itself.
class ObjectMarkersTest : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this once, ahead of all tests. The projection has to be in place before any
    // sector is built or any position converted, since the tests go back and forth between map
    // coordinates and metres.
    void initTestCase()
    {
        useTestProjection();
        VirtualClock::freeze();
    }

    void box_data();
    void box();
    void speedLine_data();
    void speedLine();
    void sensorFrame_data();
    void sensorFrame();
    void outlineKeptWhileOnlyThePositionChanges_data();
    void outlineKeptWhileOnlyThePositionChanges();
    void captionText_data();
    void captionText();
    void captionNumbersWrittenAsArgWritesThem_data();
    void captionNumbersWrittenAsArgWritesThem();
    void captionNumbersOfEveryMagnitude();
    void captionsSwitch();
    void captionsDrawnFromTheGlyphTable();
    void captionsCutByTheExposedArea_data();
    void captionsCutByTheExposedArea();
    void markersById();
    void outlineUsesThePaintersPen();
    void tinyMarkerStillShows();
    void outlineSurvivesViewWithoutSavedPainterState();
    void pulseColorRepaintsOnlyOnChange();
    void highlightFillsTheBox();
    void highlightEnds();
    void secondHighlightProlongs();
    void highlightOfUnknownObject();
    void removingHighlightedMarkers();
    void sectorDeletedDuringHighlight();
};

// The box is as long as the object and 3 m wide, but never wider than long: a length of 2 gives 2
// x 2, a length of 16.5 gives 16.5 x 3.
void ObjectMarkersTest::box_data()
{
    QTest::addColumn<qreal>("length");
    QTest::addColumn<qreal>("boxLength");
    QTest::addColumn<qreal>("boxWidth");

    QTest::newRow("car") << 4.5 << 4.5 << 3.0;
    QTest::newRow("shorter than wide") << 2.0 << 2.0 << 2.0;
    QTest::newRow("as long as wide") << 3.0 << 3.0 << 3.0;
    QTest::newRow("lorry") << 16.5 << 16.5 << 3.0;
}

void ObjectMarkersTest::box()
{
    QFETCH(qreal, length);
    QFETCH(qreal, boxLength);
    QFETCH(qreal, boxWidth);

    // The sensor is turned by 20 degrees and the object by a further 15, so the box lies askew to
    // both map axes and its sides can only be measured as distances between corners, not read off
    // the coordinates.
    RadarItem sector("S1", {sensorPos(), 20, 0, 100, 60});
    sector.updateObjectMarker(1, QPointF(30, 2), 15, 10, length);
    const SmObjectItem *marker = sector.objectMarker(1);
    // width() stays 3 in every row, even where the box is drawn narrower because the object is
    // shorter than that.
    QCOMPARE(marker->width(), 3.0);
    const QPolygonF box = marker->box();
    QCOMPARE(box.size(), 4);
    QPointF corners[4];
    for (int i = 0; i < 4; ++i)
        corners[i] = outlineMetric(sector, box.at(i));
    // The corners run along one long side, across the front, and back along the other side. Three
    // sides alone would also fit a skewed shape; the diagonal makes the angle at corner 1 a right
    // one. For the lorry it is hypot(16.5, 3), about 16.77 m.
    QVERIFY(std::abs(distance(corners[0], corners[1]) - boxLength) < 1e-3);
    QVERIFY(std::abs(distance(corners[1], corners[2]) - boxWidth) < 1e-3);
    QVERIFY(std::abs(distance(corners[2], corners[3]) - boxLength) < 1e-3);
    QVERIFY(std::abs(distance(corners[0], corners[2]) - std::hypot(boxLength, boxWidth)) < 1e-3);
    // Centred on the marker's origin.
    QVERIFY(distance((corners[0] + corners[2]) / 2, QPointF()) < 1e-3);
    // The bounding rectangle holds the whole outline.
    for (const QPointF &p : box)
        QVERIFY(marker->boundingRect().adjusted(-1e-12, -1e-12, 1e-12, 1e-12).contains(p));
}

// The line's length in metres equals the absolute speed in m/s, the way covered in one second:
// 13.9 gives a line of 13.9 m and -5 one of 5 m, still ahead of the front.
void ObjectMarkersTest::speedLine_data()
{
    QTest::addColumn<qreal>("speed");
    QTest::newRow("forward") << 13.9;
    QTest::newRow("negative speed still points forward") << -5.0;
    QTest::newRow("standing") << 0.0;
}

void ObjectMarkersTest::speedLine()
{
    QFETCH(qreal, speed);
    RadarItem sector("S1", {sensorPos(), 0, 0, 100, 60});
    sector.updateObjectMarker(1, QPointF(30, 0), 40, speed, 4.5);
    const SmObjectItem *marker = sector.objectMarker(1);
    const QPolygonF box = marker->box();
    // Corner 0 is at the back and corner 1 at the front of the same side, so their difference
    // gives the object's forward direction. Corners 1 and 2 span the front edge, from whose middle
    // the line starts.
    const QPointF back = outlineMetric(sector, box.at(0));
    const QPointF frontLeft = outlineMetric(sector, box.at(1));
    const QPointF frontRight = outlineMetric(sector, box.at(2));
    const QLineF line = marker->speedLine();
    const QPointF start = outlineMetric(sector, line.p1());
    const QPointF end = outlineMetric(sector, line.p2());

    QVERIFY(distance(start, (frontLeft + frontRight) / 2) < 1e-3);
    // At speed 0 the line shrinks to a point. It has no direction then, which is why the next
    // check is skipped for that row.
    QVERIFY(std::abs(distance(start, end) - std::abs(speed)) < 1e-3);
    if (speed != 0)
        QVERIFY(distance(unit(end - start), unit(frontLeft - back)) < 1e-4);
    // QGraphicsView repaints an item by its bounding rectangle, so a line that stuck out of it
    // would be cut or leave traces when the marker moves. The tiny margin only absorbs rounding.
    QVERIFY(marker->boundingRect().adjusted(-1e-12, -1e-12, 1e-12, 1e-12).contains(line.p2()));
}

// The sensor's x axis points at the compass angle sensorAngle + azimuth, with NaN counting as 0,
// and its y axis 90 degrees to the left of that. The front points at sensorAngle + azimuth -
// heading. In the last row the x axis is at 45 - 15 = 30 degrees, so 10 m along it is (10 sin 30,
// 10 cos 30) = (5, 8.66), and the front is at 30 + 30 = 60.
void ObjectMarkersTest::sensorFrame_data()
{
    QTest::addColumn<qreal>("sensorAngle");
    QTest::addColumn<qreal>("azimuth");
    QTest::addColumn<QPointF>("pos");
    QTest::addColumn<qreal>("heading");
    QTest::addColumn<QPointF>("offset"); // metres from the sensor's centre
    QTest::addColumn<qreal>("forward"); // compass angle of the box's front

    QTest::newRow("angle 90, azimuth NaN: x axis east")
        << 90.0 << NaN << QPointF(10, 0) << 0.0 << QPointF(10, 0) << 90.0;
    QTest::newRow("angle 90, azimuth 0 as NaN")
        << 90.0 << 0.0 << QPointF(10, 0) << 0.0 << QPointF(10, 0) << 90.0;
    QTest::newRow("angle 90, azimuth 90: x axis south")
        << 90.0 << 90.0 << QPointF(10, 0) << 0.0 << QPointF(0, -10) << 180.0;
    QTest::newRow("angle 0: y axis west, heading turns the same way")
        << 0.0 << NaN << QPointF(0, 10) << 90.0 << QPointF(-10, 0) << -90.0;
    // The y axis points at 30 - 90 = -60 degrees, so 4 m along it is (4 sin -60, 4 cos -60) =
    // (-3.46, 2).
    QTest::newRow("angle 30") << 30.0 << NaN << QPointF(0, 4) << 0.0 << QPointF(-3.4641016, 2) << 30.0;
    QTest::newRow("negative azimuth and heading")
        << 45.0 << -15.0 << QPointF(10, 0) << -30.0 << QPointF(5, 8.6602540) << 60.0;
}

void ObjectMarkersTest::sensorFrame()
{
    QFETCH(qreal, sensorAngle);
    QFETCH(qreal, azimuth);
    QFETCH(QPointF, pos);
    QFETCH(qreal, heading);
    QFETCH(QPointF, offset);
    QFETCH(qreal, forward);

    RadarItem sector("S1", {sensorPos(), sensorAngle, azimuth, 100, 60});
    sector.updateObjectMarker(1, pos, heading, 5, 4.5);
    const SmObjectItem *marker = sector.objectMarker(1);
    QVERIFY2(distance(markerOffset(sector, marker), offset) < 1e-3,
        qPrintable(
            QString("%1 %2").arg(markerOffset(sector, marker).x()).arg(markerOffset(sector, marker).y())));
    const QPolygonF box = marker->box();
    // From corner 0 to corner 1 runs a long side, back to front. angleDistance() compares the
    // angles because the same direction may come out with another value, such as -90 and 270.
    const QPointF front = outlineMetric(sector, box.at(1)) - outlineMetric(sector, box.at(0));
    QVERIFY(angleDistance(compassAngle(front), forward) < 1e-3);
}

// Each row is a second report that follows the same first one. Heading, speed, length, or the
// sensor's angle or place changes the outline; the object's position alone does not. Speed counts
// because the speed line is part of what is built.
void ObjectMarkersTest::outlineKeptWhileOnlyThePositionChanges_data()
{
    QTest::addColumn<qreal>("sensorAngle");
    QTest::addColumn<QPointF>("sensorShift"); // metres
    QTest::addColumn<QPointF>("pos");
    QTest::addColumn<qreal>("heading");
    QTest::addColumn<qreal>("speed");
    QTest::addColumn<qreal>("length");
    QTest::addColumn<bool>("rebuilt");

    // The first report: sensor angle 30, object at (40, 2), heading 5, speed 10, length 4.5.
    QTest::newRow("same report") << 30.0 << QPointF() << QPointF(40, 2) << 5.0 << 10.0 << 4.5 << false;
    QTest::newRow("moved") << 30.0 << QPointF() << QPointF(47.5, -1.25) << 5.0 << 10.0 << 4.5 << false;
    QTest::newRow("turned") << 30.0 << QPointF() << QPointF(47.5, 2) << 5.5 << 10.0 << 4.5 << true;
    QTest::newRow("faster") << 30.0 << QPointF() << QPointF(47.5, 2) << 5.0 << 11.0 << 4.5 << true;
    QTest::newRow("longer") << 30.0 << QPointF() << QPointF(40, 2) << 5.0 << 10.0 << 16.5 << true;
    QTest::newRow("sector turned") << 75.0 << QPointF() << QPointF(40, 2) << 5.0 << 10.0 << 4.5 << true;
    QTest::newRow("sector moved") << 30.0 << QPointF(300, -200) << QPointF(40, 2) << 5.0 << 10.0 << 4.5
                                  << true;
}

// An outline does not depend on where its object is: it is kept while the object only
// moves, and then equals the one made for the object's new place from scratch.
void ObjectMarkersTest::outlineKeptWhileOnlyThePositionChanges()
{
    QFETCH(qreal, sensorAngle);
    QFETCH(QPointF, sensorShift);
    QFETCH(QPointF, pos);
    QFETCH(qreal, heading);
    QFETCH(qreal, speed);
    QFETCH(qreal, length);
    QFETCH(bool, rebuilt);

    RadarItem sector("S1", {sensorPos(), 30, 10, 250, 80});
    sector.updateObjectMarker(1, QPointF(40, 2), 5, 10, 4.5);
    const SmObjectItem *marker = sector.objectMarker(1);
    // Read after the first report, so that only builds caused by the second one are counted.
    const int builds = marker->outlineBuilds();
    // Without a shift the position is taken as it is. A round trip through metres could change its
    // last digits, and the sector would then seem to have moved in the rows that expect the
    // outline to be kept.
    const QPointF at = sensorShift.isNull() ? sensorPos() : xyToGeo(geoToXY(sensorPos()) + sensorShift);
    const SensorGeometry moved {at, sensorAngle, 10, 250, 80};
    // The sector changes first, so the marker's report already meets the new geometry. Both calls
    // together may cost one build at most: a changed sector must not have the outline built once
    // for itself and again for the report.
    sector.updateSector(moved);
    sector.updateObjectMarker(1, pos, heading, speed, length);
    QCOMPARE(marker->outlineBuilds(), builds + (rebuilt ? 1 : 0));

    // A sector that has never known the first report gives the reference: whatever the kept
    // outline carries over from the old place would show as a difference here.
    RadarItem fresh("S2", moved);
    fresh.updateObjectMarker(1, pos, heading, speed, length);
    const SmObjectItem *expected = fresh.objectMarker(1);
    QCOMPARE(marker->pos(), expected->pos());
    // placement() has to follow the position also when the outline is kept, where no build would
    // refresh it.
    QCOMPARE(marker->placement(), marker->pos());
    QCOMPARE(marker->box(), expected->box());
    QCOMPARE(marker->speedLine(), expected->speedLine());
    QCOMPARE(marker->boundingRect(), expected->boundingRect());
}

void ObjectMarkersTest::captionText_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QPointF>("pos");
    QTest::addColumn<qreal>("heading");
    QTest::addColumn<qreal>("speed");
    QTest::addColumn<qreal>("length");
    QTest::addColumn<QString>("text");

    QTest::newRow("car") << 7 << QPointF(12.5, -3) << 90.0 << 13.9 << 4.5
                         << "id=7,x=12.5,y=-3,angle=90\nspeed=13.9 m/s,length=4.5 m";
    // Numbers are shown with six significant digits, as QString::arg() writes a double by default:
    // 1/3 becomes 0.333333, and 1234567.8, which needs a seventh digit before the point, turns to
    // 1.23457e+06.
    QTest::newRow("six significant digits") << 123456 << QPointF(1.0 / 3, 1234567.8) << -0.25 << 0.0 << 18.75
                                            << "id=123456,x=0.333333,y=1.23457e+06,angle=-0.25\n"
                                               "speed=0 m/s,length=18.75 m";
}

void ObjectMarkersTest::captionText()
{
    QFETCH(int, id);
    QFETCH(QPointF, pos);
    QFETCH(qreal, heading);
    QFETCH(qreal, speed);
    QFETCH(qreal, length);

    RadarItem sector("S1", {sensorPos(), 0, 0, 100, 60});
    // Switched on before the marker exists, so that its first update already builds the caption.
    sector.setCaptionsVisible(true);
    sector.updateObjectMarker(id, pos, heading, speed, length);
    const SmObjectItem *marker = sector.objectMarker(id);
    QVERIFY(marker->hasCaption());
    QTEST(marker->captionText(), "text");
}

// The rows mark out where writeNumber() gives a text: zero, and values from 1e-4 up to those that
// still round below 1e+06, unless they lie at or next to a rounding tie. Elsewhere it returns null
// and the caption falls back to QString::arg().
void ObjectMarkersTest::captionNumbersWrittenAsArgWritesThem_data()
{
    QTest::addColumn<double>("value");
    // Whether it is written without Qt's own conversion.
    QTest::addColumn<bool>("written");

    QTest::newRow("zero") << 0.0 << true;
    // arg() keeps the sign and writes "-0", so a negative zero must not be taken for the plain
    // zero above.
    QTest::newRow("negative zero") << -0.0 << false;
    QTest::newRow("integral") << 42.0 << true;
    QTest::newRow("negative") << -3.0 << true;
    QTest::newRow("fraction") << 12.5 << true;
    QTest::newRow("six significant digits") << 1.0 / 3 << true;
    QTest::newRow("rounded up") << 0.1 + 0.2 << true;
    QTest::newRow("trailing zeros") << 10.5 << true;
    // Rounding to six digits carries through all the nines and gives "10": the number of digits
    // before the point changes only after rounding.
    QTest::newRow("rounded into the next decade") << 9.9999996 << true;
    QTest::newRow("rounded to a decade of zeros") << 99999.96 << true;
    QTest::newRow("smallest without exponent") << 1e-4 << true;
    // Rounds to 0.0001, which could be written, but the value itself is below 1e-4 and is refused,
    // like the next row.
    QTest::newRow("rounded up to 1e-4") << 0.000099999996 << false;
    QTest::newRow("below 1e-4") << 0.000099999 << false;
    QTest::newRow("largest without exponent") << 999999.4 << true;
    // Six digits turn this into 1e+06, which needs an exponent, while 999999.4 rounds down to
    // 999999 and is written.
    QTest::newRow("rounded up to 1e+06") << 999999.5 << false;
    QTest::newRow("1e+06") << 1e6 << false;
    // Exactly between 100000 and 100001, so the result hangs on the tie rule. In the next two rows
    // the seventh and last digit is a 5 as well, but the double only comes close to that decimal,
    // and its last bits decide which way it rounds.
    QTest::newRow("tie") << 100000.5 << false;
    QTest::newRow("next to a tie") << 1234.565 << false;
    QTest::newRow("next to a tie, negative") << -2.000005 << false;
    QTest::newRow("tiny") << 1e-300 << false;
    QTest::newRow("denormal") << 4.9e-324 << false;
    QTest::newRow("huge") << -1.7e308 << false;
    QTest::newRow("NaN") << NaN << false;
    QTest::newRow("infinity") << -std::numeric_limits<double>::infinity() << false;
}

// A caption's numbers are written by the plug-in where that is sure, by QString::arg()
// elsewhere: the text is that of the pattern with arg() either way.
void ObjectMarkersTest::captionNumbersWrittenAsArgWritesThem()
{
    QFETCH(double, value);
    QFETCH(bool, written);

    const QString text = writtenNumber(value);
    QCOMPARE(!text.isNull(), written);
    if (written)
        QCOMPARE(text, QStringLiteral("%1").arg(value));

    // In each field of a caption; a position only where the map has coordinates for it.
    const bool placeable = std::abs(value) < 1e6;
    // One id for each field under test, so the extremes of int pass through the caption's id as
    // well.
    const int ids[] = {0, -1, 7, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()};
    for (int field = 0; field < 5; ++field) {
        // Fields 0 and 1 are the object's x and y. NaN and infinity fail the comparison with 1e6
        // too, so they count as not placeable.
        if (field < 2 && !placeable)
            continue;
        // Ordinary values for x, y, heading, speed and length; just the field under test is
        // replaced, so a mismatch points to that field.
        qreal numbers[5] = {12.5, -3, 90, 13.9, 4.5};
        numbers[field] = value;
        RadarItem sector("S1", {sensorPos(), 0, 0, 100, 60});
        sector.setCaptionsVisible(true);
        const int id = ids[field];
        sector.updateObjectMarker(id, QPointF(numbers[0], numbers[1]), numbers[2], numbers[3], numbers[4]);
        const SmObjectItem *marker = sector.objectMarker(id);
        // An outline of numbers beyond the metric plane is not placed.
        if (!marker) {
            // A missing marker is accepted only for a value out of range. For an ordinary one it
            // means a lost report and fails the test.
            QVERIFY(!placeable);
            continue;
        }
        QVERIFY(marker->hasCaption());
        // The expected text goes through arg() for every field, so it holds both for numbers
        // written directly and for those that fell back.
        QCOMPARE(marker->captionText(),
            QStringLiteral("id=%1,x=%2,y=%3,angle=%4\nspeed=%5 m/s,length=%6 m")
                .arg(id)
                .arg(numbers[0])
                .arg(numbers[1])
                .arg(numbers[2])
                .arg(numbers[3])
                .arg(numbers[4]));
    }
}

// Numbers of every magnitude a caption may show, and those next to rounding ties.
void ObjectMarkersTest::captionNumbersOfEveryMagnitude()
{
    // The seed is fixed, so a failure comes back on the next run with the same values.
    std::mt19937_64 random(19);
    std::uniform_real_distribution<double> mantissa(1, 10);
    std::uniform_int_distribution<int> decade(-6, 7);
    std::uniform_int_distribution<int> digits(1, 999999);
    int written = 0;
    for (int i = 0; i < 200000; ++i) {
        // Each third of the values comes from another source. This one spreads over 1e-6 to 1e8,
        // beyond both ends of the range that is written. In the next, digits 123456 and decade 2
        // give 123456.5 / 10000 = 12.34565, a tie after six digits. The last divides a whole
        // number by 1 to 1000000.
        double value = mantissa(random) * std::pow(10.0, decade(random));
        if (i % 3 == 1) // a tie at the seventh digit, as near as a double comes
            value = (digits(random) + 0.5) * std::pow(10.0, decade(random) - 6);
        else if (i % 3 == 2) // few digits, as most positions, speeds and lengths have
            value = digits(random) / std::pow(10.0, i % 7);
        // 2 and 3 share no factor, so each of the three kinds gets both signs.
        if (i % 2)
            value = -value;
        // A refused value is no error here, since the caption then uses arg(). Only a text that
        // differs from Qt's is.
        const QString text = writtenNumber(value);
        if (text.isNull())
            continue;
        ++written;
        if (text != QString::number(value, 'g', 6) || text != QStringLiteral("%1").arg(value))
            QFAIL(qPrintable(QStringLiteral("%1 written as %2").arg(value, 0, 'g', 17).arg(text)));
    }
    // Most of them take the plug-in's own way.
    QVERIFY2(written > 100000, qPrintable(QString::number(written)));
}

// captionVisible() tells whether captions are switched on, hasCaption() whether the marker has a
// text built. The two differ between switching on and the marker's next update, and agree again as
// soon as captions are switched off.
void ObjectMarkersTest::captionsSwitch()
{
    RadarItem sector("S1", {sensorPos(), 0, 0, 100, 60});
    sector.updateObjectMarker(1, QPointF(10, 0), 0, 5, 4.5);
    sector.updateObjectMarker(2, QPointF(20, 0), 0, 5, 4.5);

    // Switched on: a caption shows only with the marker's next update...
    sector.setCaptionsVisible(true);
    QVERIFY(sector.objectMarker(1)->captionVisible());
    QVERIFY(!sector.objectMarker(1)->hasCaption());
    QVERIFY(!sector.objectMarker(2)->hasCaption());
    sector.updateObjectMarker(1, QPointF(11, 0), 0, 5, 4.5);
    QVERIFY(sector.objectMarker(1)->hasCaption());
    QVERIFY(sector.objectMarker(1)->captionText().startsWith("id=1,x=11,y=0,"));
    QVERIFY(!sector.objectMarker(2)->hasCaption());
    // ...or of its sensor, and a new marker has it at once.
    sector.updateObjectMarker(3, QPointF(30, 0), 0, 5, 4.5);
    QVERIFY(sector.objectMarker(3)->hasCaption());
    // Turning the sector updates all of its markers, so marker 2 gets its caption without a report
    // of its own.
    sector.updateSector({sensorPos(), 10, 0, 100, 60});
    QVERIFY(sector.objectMarker(2)->hasCaption());

    // Switched off: all captions go at once.
    sector.setCaptionsVisible(false);
    for (int id : {1, 2, 3}) {
        QVERIFY(!sector.objectMarker(id)->hasCaption());
        QVERIFY(!sector.objectMarker(id)->captionVisible());
    }
    // Captions are no child items of the marker, so none may be left hanging on it.
    QCOMPARE(sector.objectMarker(1)->childItems().size(), 0);
}

// Captions come from the glyph table, changed or not, and nothing is kept for them; only
// a painter that does not draw in device pixels has them laid out by QStaticText.
void ObjectMarkersTest::captionsDrawnFromTheGlyphTable()
{
    RadarItem sector("S1", {sensorPos(), 0, 0, 100, 60});
    sector.setCaptionsVisible(true);
    for (int id = 1; id <= 3; ++id)
        sector.updateObjectMarker(id, QPointF(20 * id, 0), 0, 5, 4.5);
    // Calls the sector's paint() directly, without a scene or view. The image grows with the ratio
    // while the painter still works in logical pixels, so the same 400 x 400 area is drawn at each
    // ratio.
    const auto paint = [&](qreal devicePixelRatio) {
        QImage image(qRound(400 * devicePixelRatio), qRound(400 * devicePixelRatio),
            QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(devicePixelRatio);
        QPainter painter(&image);
        painter.translate(200, 200);
        painter.scale(1e5, 1e5);
        QStyleOptionGraphicsItem option;
        option.exposedRect = sector.boundingRect();
        sector.paint(&painter, &option, nullptr);
    };
    const CaptionLayout &layout = *CaptionStyle::current().layout;
    // The layout is the current style's and not this sector's, so other tests may have counted on
    // it already. Only the difference matters.
    const int before = layout.staticTextDraws();
    paint(1);
    // Moves marker 1, which changes its text. The second paint thus mixes one changed caption with
    // two unchanged ones.
    sector.updateObjectMarker(1, QPointF(21, 0), 0, 5, 4.5);
    paint(1);
    QCOMPARE(layout.staticTextDraws(), before);
    // Scaled screens too, by any ratio.
    paint(2);
    paint(1.5);
    paint(1.1);
    QCOMPARE(layout.staticTextDraws(), before);
}

// The rows make either line of the caption the longer one, as the caption's end has to be judged
// by the longer of the two. The smallest int and the long negative numbers stretch the first line.
void ObjectMarkersTest::captionsCutByTheExposedArea_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QPointF>("pos");
    QTest::addColumn<qreal>("heading");
    QTest::addColumn<qreal>("speed");
    QTest::addColumn<int>("devicePixelRatio");

    QTest::newRow("second line longer") << 7 << QPointF(12.5, -3) << 90.0 << 13.9 << 1;
    QTest::newRow("first line longer")
        << std::numeric_limits<int>::min() << QPointF(-123.457, -0.00123457) << -179.999 << 0.0 << 1;
    QTest::newRow("device pixel ratio 2")
        << std::numeric_limits<int>::min() << QPointF(-123.457, -0.00123457) << -179.999 << 0.0 << 2;
}

// A caption cut by an edge of the exposed area shows there as in a paint of everything,
// wherever the edge meets it; a caption whose text ends before the area is not even
// written, although the widest caption would reach it.
void ObjectMarkersTest::captionsCutByTheExposedArea()
{
    QFETCH(int, id);
    QFETCH(QPointF, pos);
    QFETCH(qreal, heading);
    QFETCH(qreal, speed);
    QFETCH(int, devicePixelRatio);

    RadarItem sector("S1", {sensorPos(), 0, 0, 400, 60});
    // Hides the sector's own area, so that the images hold nothing but the marker and its caption.
    sector.setSectorVisible(false);
    sector.updateObjectMarker(id, pos, heading, speed, 4.5);
    const auto paint = [&](const QPointF &shift, const QRectF &exposedPixels) {
        QImage image(800 * devicePixelRatio, 300 * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(devicePixelRatio);
        image.fill(Qt::white);
        QPainter painter(&image);
        // The clip and the exposed rectangle describe the same area: the clip cuts the pixels, the
        // exposed rectangle tells the item what it may leave out. Whatever is wrongly left out is
        // missing inside the clip.
        painter.setClipRect(exposedPixels);
        const QTransform toDevice =
            QTransform::fromTranslate(200 + shift.x(), 150 + shift.y()).scale(1e5, 1e5);
        painter.setTransform(toDevice);
        // The sector has to know the transform of this very paint, since the caption's size is
        // fixed in pixels and its extent on the map follows from the scale.
        sector.setViewTransform(toDevice);
        QStyleOptionGraphicsItem option;
        // exposedRect is in item coordinates, so the pixel area is mapped back through the inverse
        // transform.
        option.exposedRect = toDevice.inverted().mapRect(exposedPixels);
        sector.paint(&painter, &option, nullptr);
        return image;
    };
    const QRectF all(0, 0, 800, 300);
    // The caption's pixels: what captions add to the marker.
    const QImage marker = paint(QPointF(), all);
    sector.setCaptionsVisible(true);
    sector.updateObjectMarker(id, pos, heading, speed, 4.5);
    const QImage captioned = paint(QPointF(), all);
    QRect devicePixels;
    for (int y = 0; y < captioned.height(); ++y) {
        for (int x = 0; x < captioned.width(); ++x) {
            if (captioned.pixel(x, y) != marker.pixel(x, y))
                devicePixels |= QRect(x, y, 1, 1);
        }
    }
    // Back from device to logical pixels, rounded outwards so that no caption pixel is left
    // outside at ratio 2.
    const QRect caption = QRectF(
        QPointF(devicePixels.topLeft()) / devicePixelRatio, QSizeF(devicePixels.size()) / devicePixelRatio)
                              .toAlignedRect();
    // Makes sure that a real caption was found; with an empty rectangle the areas below would test
    // nothing.
    QVERIFY(caption.width() > 100);
    const auto inDevicePixels = [&](const QRect &area) {
        return QRect(area.topLeft() * devicePixelRatio, area.size() * devicePixelRatio);
    };

    // Areas whose edge stands 3 pixels inside the caption: beyond its end, before its
    // start, above and below it; the caption is moved across that edge diagonally.
    const QRect areas[] = {
        QRect(caption.right() - 3, caption.top(), 40, caption.height()),
        QRect(caption.left() - 37, caption.top(), 40, caption.height()),
        QRect(caption.left(), caption.top() - 37, caption.width(), 40),
        QRect(caption.left(), caption.bottom() - 3, caption.width(), 40),
    };
    // 65 positions in quarter pixels, so the caption meets the edge at fractions of a pixel too.
    // For the first area the caption ends about 5 pixels short of the edge at -8 and reaches about
    // 11 pixels past it at 8.
    for (qreal shift = -8; shift <= 8; shift += 0.25) {
        const QImage everything = paint(QPointF(shift, shift), all);
        for (const QRect &area : areas) {
            // Only the exposed area is compared: outside it the clip leaves the image white, while
            // the full paint shows the rest of the marker there.
            if (paint(QPointF(shift, shift), area).copy(inDevicePixels(area)) !=
                everything.copy(inDevicePixels(area)))
                QFAIL(qPrintable(QStringLiteral("caption moved by %1 px lost at the edge of (%2, %3 %4x%5)")
                                     .arg(shift)
                                     .arg(area.x())
                                     .arg(area.y())
                                     .arg(area.width())
                                     .arg(area.height())));
        }
    }

    const CaptionStyle &style = CaptionStyle::current();
    const QRect beyond(caption.right() + 8, caption.top(), 40, caption.height());
    // Precondition of the next check: the widest caption the style allows for would still reach
    // past this area. Nothing but the real text's extent can therefore rule the caption out.
    QVERIFY(caption.left() + style.area.right() > beyond.right());
    const int before = style.layout->draws();
    paint(QPointF(), beyond);
    QCOMPARE(style.layout->draws(), before);
    // Of a caption cut by the area, only the glyphs that can show are handed to Qt.
    const qint64 glyphs = style.layout->glyphsDrawn();
    // This full paint gives the number of glyphs in the whole caption, the measure for the cut one
    // below.
    paint(QPointF(), all);
    const qint64 whole = style.layout->glyphsDrawn() - glyphs;
    paint(QPointF(), areas[0]);
    // One draw for the full paint and one for the cut one; the paint beyond the caption added
    // none.
    QCOMPARE(style.layout->draws(), before + 2);
    const qint64 cut = style.layout->glyphsDrawn() - glyphs - whole;
    // The area covers just the last few pixel columns of the caption, so well under a quarter of
    // its glyphs can show, but at least one must.
    QVERIFY2(cut > 0 && cut < whole / 4, qPrintable(QStringLiteral("%1 of %2").arg(cut).arg(whole)));
}

// An id stands for one marker item: a further report moves the existing item instead of making a
// new one, so pointers to it stay valid until it is removed.
void ObjectMarkersTest::markersById()
{
    RadarItem sector("S1", {sensorPos(), 0, 0, 100, 60});
    sector.updateObjectMarker(4, QPointF(10, 0), 0, 5, 4.5);
    SmObjectItem *first = sector.objectMarker(4);
    QVERIFY(first);
    QCOMPARE(first->parentItem(), &sector);
    QCOMPARE(first->color(), sector.color());
    QVERIFY(first->flags() & QGraphicsItem::ItemIgnoresParentOpacity);
    const QPointF before = first->pos();

    sector.updateObjectMarker(4, QPointF(12, 1), 10, 6, 5);
    QCOMPARE(sector.objectMarkerCount(), 1);
    QCOMPARE(sector.objectMarker(4), first);
    QVERIFY(first->pos() != before);
    QCOMPARE(first->trackPos(), QPointF(12, 1));

    sector.updateObjectMarker(9, QPointF(30, 0), 0, 5, 4.5);
    QCOMPARE(sector.objectMarkerCount(), 2);
    QCOMPARE(sector.objectMarker(9)->color(), sector.color());

    // No marker has this id; removing it must leave the others alone.
    sector.removeObjectMarker(5);
    QCOMPARE(sector.objectMarkerCount(), 2);
    sector.removeObjectMarker(4);
    QCOMPARE(sector.objectMarkerCount(), 1);
    QVERIFY(!sector.objectMarker(4));
    // The removed marker must be gone from the item tree as well, not just from the lookup by id.
    QCOMPARE(sector.childItems().size(), 1);
}

void ObjectMarkersTest::outlineUsesThePaintersPen()
{
    // The marker outlines with the painter's pen made one pixel wide, whatever pen the
    // painter brings, also when it changes between two paints.
    QGraphicsScene scene;
    auto *sector = new RadarItem("S1", {sensorPos(), 0, 0, 100, 60});
    scene.addItem(sector);
    // Speed 0 leaves no visible speed line, so the counted outline pixels are those of the box.
    sector->updateObjectMarker(1, QPointF(30, 0), 0, 0, 20);
    sector->setSectorVisible(false);
    const SmObjectItem *marker = sector->objectMarker(1);
    // A margin around the marker keeps the outline clear of the image's edge, where part of it
    // could be cut off.
    const QRectF source = marker->sceneBoundingRect().adjusted(-1e-4, -1e-4, 1e-4, 1e-4);

    // Blue comes back after green, so a pen kept from an earlier paint would show up as the wrong
    // colour and an outline count of 0.
    for (const QColor &penColor : {QColor(Qt::blue), QColor(Qt::green), QColor(Qt::blue)}) {
        QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setPen(QPen(penColor, 1));
        scene.render(&painter, QRectF(0, 0, 200, 200), source, Qt::IgnoreAspectRatio);
        // The painter has to let go of the image before its pixels are read.
        painter.end();
        int outline = 0;
        int fill = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                outline += c == penColor;
                fill += c == sector->color();
            }
        }
        // A thin outline around a large fill.
        QVERIFY2(outline > 150 && outline < 600, qPrintable(QString::number(outline)));
        QVERIFY2(fill > 5 * outline, qPrintable(QString::number(fill)));
    }
}

void ObjectMarkersTest::outlineSurvivesViewWithoutSavedPainterState()
{
    // Without a save and restore of the painter around each item, the marker gets the
    // pen its sector leaves behind; the sector's own no-pen must not reach it.
    MapView map(5);
    map.view.setOptimizationFlag(QGraphicsView::DontSavePainterState);
    auto *sector = new RadarItem("S1", {sensorPos(), 0, 0, 100, 60});
    map.scene.addItem(sector);
    sector->updateObjectMarker(1, QPointF(30, 0), 0, 10, 20);
    QVERIFY(map.show());
    const QImage image = map.view.viewport()->grab().toImage();
    const QPoint at = map.pixelOfMetric(sector->center() + QPointF(0, 30));
    int outline = 0;
    // The marker points north, so it reaches from 50 pixels below its centre to 100 above, speed
    // line included, and fits the searched window.
    for (int y = at.y() - 120; y <= at.y() + 120; ++y) {
        for (int x = at.x() - 40; x <= at.x() + 40; ++x)
            outline += image.pixelColor(x, y) == QColor(Qt::black);
    }
    // box outline (2 x 100 + 2 x 15 pixels) and a 50 pixel speed line
    QVERIFY2(outline > 200, qPrintable(QString::number(outline)));
}

void ObjectMarkersTest::tinyMarkerStillShows()
{
    // At a fifth of a pixel per metre a car is under a pixel long: it still shows as a
    // short dark stroke along its heading, its speed line included.
    MapView map(0.2);
    auto *sector = new RadarItem("S1", {sensorPos(), 0, 0, 150, 60});
    map.scene.addItem(sector);
    sector->setSectorVisible(false);
    sector->updateObjectMarker(1, QPointF(100, 0), 0, 25, 4.5);
    QVERIFY(map.show());
    const QImage image = map.view.viewport()->grab().toImage();
    // Taken from a corner away from the marker, as the reference for what counts as painted.
    const QColor background = image.pixelColor(5, 5);
    const QPoint at = map.pixelOfMetric(sector->center() + QPointF(0, 100));
    int dark = 0;
    int top = at.y();
    for (int y = at.y() - 10; y <= at.y() + 10; ++y) {
        for (int x = at.x() - 10; x <= at.x() + 10; ++x) {
            if (image.pixelColor(x, y) != background && image.pixelColor(x, y).lightness() < 100) {
                ++dark;
                top = std::min(top, y);
            }
        }
    }
    QVERIFY2(dark >= 3 && dark <= 12, qPrintable(QString::number(dark)));
    // From the object's centre to the end of its speed line it is 2.25 + 25 = 27.25 m, or 5.45
    // pixels. Asking for 4 leaves room for rounding and for faint end pixels.
    QVERIFY2(at.y() - top >= 4, qPrintable(QString::number(at.y() - top))); // 25 m ahead, northward
}

void ObjectMarkersTest::pulseColorRepaintsOnlyOnChange()
{
    QGraphicsScene scene;
    auto *sector = new RadarItem("S1", {sensorPos(), 0, 0, 100, 60});
    scene.addItem(sector);
    sector->updateObjectMarker(1, QPointF(10, 0), 0, 5, 4.5);
    SmObjectItem *marker = sector->objectMarker(1);
    QSignalSpy changed(&scene, &QGraphicsScene::changed);
    // The repaint caused by adding the items has to arrive and be cleared first, or it would be
    // taken for the first colour change.
    QTRY_VERIFY(!changed.isEmpty());
    QTest::qWait(20);
    changed.clear();

    const auto repainted = [&] {
        // The scene emits changed() from a queued call, so events must run before the spy is read.
        // The second round delivers what the first one posted.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        const bool any = !changed.isEmpty();
        changed.clear();
        return any;
    };
    marker->setPulseColor(Qt::green);
    QVERIFY(repainted());
    marker->setPulseColor(Qt::green);
    QVERIFY(!repainted());
    marker->clearPulseColor();
    QVERIFY(repainted());
    QVERIFY(!marker->pulseColor().isValid());
    marker->clearPulseColor();
    // Clearing asks for a repaint even when no colour is set, unlike setting the colour that is
    // already there.
    QVERIFY(repainted());
}

void ObjectMarkersTest::highlightFillsTheBox()
{
    MapView map;
    auto *sector = new RadarItem("S1", {sensorPos(), 0, 0, 50, 60});
    map.scene.addItem(sector);
    sector->updateObjectMarker(1, QPointF(30, 0), 0, 0, 6);
    QVERIFY(map.show());
    const QPoint boxCentre = map.pixelOfMetric(sector->center() + QPointF(0, 30));

    // Long enough that the highlight cannot run out during the test: the plain colour at the end
    // can only come from replacing the marker.
    sector->pulseObjectMarker(1, Qt::green, 60000);
    QCOMPARE(sector->objectMarker(1)->pulseColor(), QColor(Qt::green));
    QCOMPARE(map.view.viewport()->grab().toImage().pixelColor(boxCentre), QColor(Qt::green));
    // The highlight goes with the removed marker; a new one under the same id shows the sector's
    // colour.
    sector->removeObjectMarker(1);
    sector->updateObjectMarker(1, QPointF(30, 0), 0, 0, 6);
    QCOMPARE(map.view.viewport()->grab().toImage().pixelColor(boxCentre), sector->color());
}

void ObjectMarkersTest::highlightEnds()
{
    RadarItem sector("S1", {sensorPos(), 0, 0, 100, 60});
    sector.updateObjectMarker(1, QPointF(10, 0), 0, 5, 4.5);
    const SmObjectItem *marker = sector.objectMarker(1);

    sector.pulseObjectMarker(1, Qt::green, 1000);
    QVERIFY(sector.isPulsing(1));
    QVERIFY(sector.isPulseTimerActive());
    QCOMPARE(marker->pulseColor(), QColor(Qt::green));

    // It lasts its length and ends at the next tick of the item's 100 ms timer.
    QTest::qWait(999);
    QCOMPARE(marker->pulseColor(), QColor(Qt::green));
    // The timer ticks every 100 ms, so the end may come up to one tick late; 150 leaves some
    // slack.
    QTRY_VERIFY_WITH_TIMEOUT(!marker->pulseColor().isValid(), 150);
    QVERIFY(!sector.isPulsing(1));
    QVERIFY(!sector.isPulseTimerActive());
}

void ObjectMarkersTest::secondHighlightProlongs()
{
    RadarItem sector("S1", {sensorPos(), 0, 0, 100, 60});
    sector.updateObjectMarker(1, QPointF(10, 0), 0, 5, 4.5);
    const SmObjectItem *marker = sector.objectMarker(1);

    // In time from here: the second call comes at 600 and starts the 1000 ms anew, so the end is
    // due at 1600. Still red at 1599 rules out an end at 1000, from the first call alone, and at
    // 900, from the second call's 300 ms.
    sector.pulseObjectMarker(1, Qt::red, 1000);
    QTest::qWait(600);
    QVERIFY(marker->pulseColor().isValid());
    sector.pulseObjectMarker(1, Qt::blue, 300);
    // The colour of the running highlight stays; the second call does not bring its own.
    QCOMPARE(marker->pulseColor(), QColor(Qt::red));

    // The first length counts again from the second call; the second length is ignored.
    QTest::qWait(999);
    QCOMPARE(marker->pulseColor(), QColor(Qt::red));
    QTRY_VERIFY_WITH_TIMEOUT(!marker->pulseColor().isValid(), 150);
}

void ObjectMarkersTest::highlightOfUnknownObject()
{
    RadarItem sector("S1", {sensorPos(), 0, 0, 100, 60});
    sector.updateObjectMarker(1, QPointF(10, 0), 0, 5, 4.5);
    sector.pulseObjectMarker(2, Qt::green, 1000);
    // A highlight without a marker must not start the timer, which would tick with nothing to end.
    QVERIFY(!sector.isPulseTimerActive());
    QVERIFY(!sector.objectMarker(1)->pulseColor().isValid());
}

void ObjectMarkersTest::removingHighlightedMarkers()
{
    RadarItem sector("S1", {sensorPos(), 0, 0, 100, 60});
    sector.updateObjectMarker(1, QPointF(10, 0), 0, 5, 4.5);
    sector.updateObjectMarker(2, QPointF(20, 0), 0, 5, 4.5);
    sector.pulseObjectMarker(1, Qt::green, 200);
    sector.pulseObjectMarker(2, Qt::green, 200);

    // Both highlights share one timer, so removing one marker must not stop it while the other
    // still needs it.
    sector.removeObjectMarker(1);
    QVERIFY(!sector.isPulsing(1));
    QVERIFY(sector.isPulsing(2));
    QVERIFY(sector.isPulseTimerActive());
    // A new marker under the old id starts plain.
    sector.updateObjectMarker(1, QPointF(10, 0), 0, 5, 4.5);
    QVERIFY(!sector.isPulsing(1));
    QVERIFY(!sector.objectMarker(1)->pulseColor().isValid());
    // The timer goes on for the other marker and ends with it.
    QTRY_VERIFY_WITH_TIMEOUT(!sector.isPulsing(2), 5000);
    // The timer stops with the last highlight, whether that runs out, as here, or its marker is
    // removed, as below.
    QVERIFY(!sector.isPulseTimerActive());

    sector.pulseObjectMarker(2, Qt::green, 60000);
    QVERIFY(sector.isPulseTimerActive());
    sector.removeObjectMarker(2);
    QVERIFY(!sector.isPulseTimerActive());
}

void ObjectMarkersTest::sectorDeletedDuringHighlight()
{
    QGraphicsScene scene;
    // Made with new because the test deletes it itself; deleting an item takes it and its children
    // out of the scene.
    auto *sector = new RadarItem("S1", {sensorPos(), 0, 0, 100, 60});
    scene.addItem(sector);
    sector->setCaptionsVisible(true);
    for (int id = 1; id <= 3; ++id) {
        sector->updateObjectMarker(id, QPointF(10 * id, 0), 0, 5, 4.5);
        sector->pulseObjectMarker(id, Qt::green, 100);
    }
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    // Asked for while the sector still exists. The list is a copy, so the timer's id stays usable
    // after the sector is gone.
    const QList<QAbstractEventDispatcher::TimerInfo> timers = dispatcher->registeredTimers(sector);
    QCOMPARE(timers.size(), 1); // the highlights' tick

    delete sector;
    QVERIFY(scene.items().isEmpty());
    // Past the highlights' end: a tick that reached the deleted item would touch freed memory.
    QTest::qWait(300);
    // Qt returns -1 for a timer that is not registered, so the sector's timer has ended with it.
    QCOMPARE(dispatcher->remainingTime(timers.first().timerId), -1);
}

// Q_OBJECT is used in a .cpp file, so the code moc makes for it has to be included here, after the
// class is defined.
QTEST_MAIN(ObjectMarkersTest)
#include "tst_objectmarkers.moc"
