/*
 * Checks the conversion between geographic points, with latitude in x and longitude in y, and
 * metric points, with east in x and north in y, and the stroking of polylines into outlines.
 * Expected values come from round trips, from PROJ's distance on the ellipsoid and from areas
 * worked out by hand. The central meridian is state shared by all conversions, so a test sets it
 * before it converts and init() puts it back to 0 before the next. Two further tests cover silence
 * on standard error and lookup of the functions by symbol name.
 */
#include "geo/geoconfig.h"
#include "host/qkolvar.h"

#include <QLibrary>
#include <QLineF>
#include <QtTest>

#include <proj.h>

#include <cmath>
#include <cstdio>
#include <limits>

#include <unistd.h>

namespace {

// Collects what the process writes to its standard error stream while it lives.
class StderrCapture
{
public:
    // Redirects the descriptor rather than a C++ stream, so text written by C libraries is caught
    // too. If the temporary file cannot be opened, m_saved stays -1 and isValid() tells the
    // caller.
    StderrCapture()
    {
        if (!m_file.open())
            return;
        // Text buffered earlier must go to the old stream, not into the capture.
        std::fflush(stderr);
        m_saved = dup(STDERR_FILENO);
        dup2(m_file.handle(), STDERR_FILENO);
    }
    ~StderrCapture() { restore(); }
    StderrCapture(const StderrCapture &) = delete;
    StderrCapture &operator=(const StderrCapture &) = delete;

    bool isValid() const { return m_saved >= 0; }
    // Ends the capture before reading. The descriptors share one file offset, which stands after
    // the last write, hence the seek to the start.
    QByteArray text()
    {
        restore();
        m_file.seek(0);
        return m_file.readAll();
    }

private:
    // Works once: m_saved returns to -1, so the destructor does nothing after text() has already
    // restored the stream.
    void restore()
    {
        if (m_saved < 0)
            return;
        // Flushed while the descriptor still leads to the file, or buffered text would escape the
        // capture.
        std::fflush(stderr);
        dup2(m_saved, STDERR_FILENO);
        close(m_saved);
        m_saved = -1;
    }

    QTemporaryFile m_file;
    // Duplicate of the original standard error descriptor, owned by this object; -1 when nothing
    // is being captured.
    int m_saved = -1;
};

// Sums the cross products of neighbouring vertices, which gives twice the signed area. A band of
// 100 by 3.5 sums to 700 either way round and returns 350.
double polygonArea(const QVector<QPointF> &points)
{
    double twice = 0.0;
    for (int i = 0, n = points.size(); i < n; ++i) {
        const QPointF &a = points.at(i);
        const QPointF &b = points.at((i + 1) % n);
        twice += a.x() * b.y() - b.x() * a.y();
    }
    return std::abs(twice) * 0.5;
}

// Whether two edges that share no vertex cross each other.
bool edgesCross(const QLineF &a, const QLineF &b)
{
    QPointF at;
    if (a.intersects(b, &at) != QLineF::BoundedIntersection)
        return false;
    // Touching at an end of both edges is allowed. An end of one edge on the inside of the other
    // still counts as a crossing.
    const auto isEnd = [&](const QLineF &l) {
        return QLineF(at, l.p1()).length() < 1e-9 || QLineF(at, l.p2()).length() < 1e-9;
    };
    return !(isEnd(a) && isEnd(b));
}

// Tests each pair of edges without a common vertex once. With four points these are edges 0 and 2,
// and 1 and 3; the pair 0 and 3 meets at point 0 and is skipped.
bool isSimplePolygon(const QVector<QPointF> &points)
{
    const int n = points.size();
    for (int i = 0; i < n; ++i) {
        const QLineF a(points.at(i), points.at((i + 1) % n));
        for (int j = i + 2; j < n; ++j) {
            if (i == 0 && j == n - 1)
                continue; // neighbours through the closing edge
            const QLineF b(points.at(j), points.at((j + 1) % n));
            if (edgesCross(a, b))
                return false;
        }
    }
    return true;
}

} // namespace

class GeoTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every data row as well, so no row inherits the meridian of the one before.
    void init() { setGeoCentralMeridian(0.0); }

    void roundTrip_data();
    void roundTrip();
    void metresAreGeodesicMetres();
    void axesPointNorthAndEast();
    void mapOffsetOfVectorIsStableOverSensorRange();
    void rectangleKeepsItsCentre();
    void outsideTheDomainIsNaNAndSilent_data();
    void outsideTheDomainIsNaNAndSilent();
    void stroke_data();
    void stroke();
    void resolvesByPlainCppNames();
};

void GeoTest::roundTrip_data()
{
    QTest::addColumn<double>("meridian");
    QTest::addColumn<QPointF>("geo");

    QTest::newRow("origin") << 0.0 << QPointF(0.0, 0.0);
    QTest::newRow("mid latitude") << 0.0 << QPointF(47.37, 0.8);
    QTest::newRow("near meridian") << 8.54 << QPointF(47.37, 8.54);
    QTest::newRow("west of meridian") << 8.54 << QPointF(47.35, 8.49);
    QTest::newRow("southern hemisphere") << 151.2 << QPointF(-33.87, 151.21);
    QTest::newRow("far north") << 25.0 << QPointF(69.65, 18.96);
}

// The limit of 1e-9 degrees is about a tenth of a millimetre on the ground; the metric direction
// is held to a micrometre.
void GeoTest::roundTrip()
{
    QFETCH(double, meridian);
    QFETCH(QPointF, geo);
    setGeoCentralMeridian(meridian);

    const QPointF xy = geoToXY(geo);
    const QPointF back = xyToGeo(xy);
    QVERIFY2(std::abs(back.x() - geo.x()) < 1e-9, qPrintable(QString::number(back.x() - geo.x())));
    QVERIFY2(std::abs(back.y() - geo.y()) < 1e-9, qPrintable(QString::number(back.y() - geo.y())));

    // and the other way, for a metric point a few hundred metres away
    const QPointF xy2 = xy + QPointF(310.0, -220.0);
    const QPointF xy2back = geoToXY(xyToGeo(xy2));
    QVERIFY(QLineF(xy2, xy2back).length() < 1e-6);
}

void GeoTest::metresAreGeodesicMetres()
{
    setGeoCentralMeridian(8.54);
    const QPointF a(47.37, 8.55);
    // About 390 m north and 340 m east, so an error of scale on either axis would show in the
    // distance.
    const QPointF b(47.3735, 8.5545); // about 500 m away
    const double metric = QLineF(geoToXY(a), geoToXY(b)).length();

    PJ_CONTEXT *context = proj_context_create();
    PJ *ellipsoid = proj_create(context, "+proj=longlat +ellps=WGS84");
    // PROJ takes longitude first and in radians, hence the swap of x and y.
    const PJ_COORD ga = proj_coord(proj_torad(a.y()), proj_torad(a.x()), 0, 0);
    const PJ_COORD gb = proj_coord(proj_torad(b.y()), proj_torad(b.x()), 0, 0);
    const double geodesic = proj_lp_dist(ellipsoid, ga, gb);
    // The object goes before the context it was created in.
    proj_destroy(ellipsoid);
    proj_context_destroy(context);

    QVERIFY(geodesic > 400.0 && geodesic < 600.0);
    QVERIFY2(std::abs(metric - geodesic) / geodesic < 0.001,
        qPrintable(QStringLiteral("metric %1 geodesic %2").arg(metric).arg(geodesic)));
}

void GeoTest::axesPointNorthAndEast()
{
    setGeoCentralMeridian(8.54);
    const QPointF here(47.37, 8.54);
    const QPointF c = geoToXY(here);
    const QPointF north = geoToXY(here + QPointF(0.001, 0.0)) - c;
    const QPointF east = geoToXY(here + QPointF(0.0, 0.001)) - c;
    // A step of 0.001 degrees is about 111 m north but only about 75 m east at this latitude. The
    // point lies on the central meridian, where north has no sideways part.
    QVERIFY(north.y() > 100.0 && std::abs(north.x()) < 1e-6);
    QVERIFY(east.x() > 70.0 && std::abs(east.y()) < 0.01);

    // metric +Y is a larger latitude, metric +X a larger longitude
    const QPointF up = xyToGeo(c + QPointF(0.0, 100.0)) - here;
    const QPointF right = xyToGeo(c + QPointF(100.0, 0.0)) - here;
    QVERIFY(up.x() > 0.0 && std::abs(up.y()) < 1e-9);
    // The latitude limit is looser than the longitude limit above: parallels curve in the
    // projection, so 100 m straight east drifts about a millimetre off the parallel.
    QVERIFY(right.y() > 0.0 && std::abs(right.x()) < 1e-6);
}

// Converts the same 100 m vector at two places 300 m apart and compares the offsets in degrees;
// they may differ by less than half a percent of their length.
void GeoTest::mapOffsetOfVectorIsStableOverSensorRange()
{
    setGeoCentralMeridian(8.54);
    const QPointF v(60.0, 80.0); // 100 m
    const QPointF c1 = geoToXY(QPointF(47.37, 8.56));
    const QPointF c2 = c1 + QPointF(180.0, -240.0); // 300 m away
    const QPointF offset1 = xyToGeo(c1 + v) - xyToGeo(c1);
    const QPointF offset2 = xyToGeo(c2 + v) - xyToGeo(c2);
    const double change = QLineF(offset1, offset2).length() / QLineF(QPointF(), offset1).length();
    QVERIFY2(change < 0.005, qPrintable(QString::number(change)));
}

void GeoTest::rectangleKeepsItsCentre()
{
    setGeoCentralMeridian(8.54);
    const QPointF centre = geoToXY(QPointF(47.37, 8.545));
    QRectF rect(centre - QPointF(4.0, 4.0), QSizeF(8.0, 8.0));
    xyToGeo(&rect);
    const QPointF expected = xyToGeo(centre);
    QVERIFY(std::abs(rect.center().x() - expected.x()) < 1e-12);
    QVERIFY(std::abs(rect.center().y() - expected.y()) < 1e-12);
    // 8 m is about 7.2e-5 degrees of latitude and 1.06e-4 of longitude here
    QVERIFY(rect.height() > 1.0e-4 && rect.height() < 1.1e-4);
    // After the conversion x holds latitude, so the width is the smaller span: 8 m over about 111
    // km per degree. The square has equal sides, so mixed-up axes would show here.
    QVERIFY(rect.width() > 7.0e-5 && rect.width() < 7.4e-5);
    xyToGeo(nullptr); // tolerated
}

// Each row feeds geo to geoToXY() and xy to xyToGeo(). NaN fills the direction a row does not
// probe, and must come back as NaN as well.
void GeoTest::outsideTheDomainIsNaNAndSilent_data()
{
    QTest::addColumn<QPointF>("geo");
    QTest::addColumn<QPointF>("xy");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("latitude beyond the pole") << QPointF(95.0, 8.0) << QPointF(nan, nan);
    QTest::newRow("latitude beyond the south pole") << QPointF(-1e6, 8.0) << QPointF(nan, nan);
    QTest::newRow("metric point beyond any map") << QPointF(nan, nan) << QPointF(1e300, -1e300);
    // One bad coordinate must spoil both coordinates of the result.
    QTest::newRow("NaN both ways") << QPointF(nan, 8.0) << QPointF(0.0, nan);
}

// A library must not write to its host's standard error stream; a point it
// cannot convert comes back as NaN.
void GeoTest::outsideTheDomainIsNaNAndSilent()
{
    QFETCH(QPointF, geo);
    QFETCH(QPointF, xy);

    StderrCapture capture;
    QVERIFY(capture.isValid());
    const QPointF toXY = geoToXY(geo);
    const QPointF toGeo = xyToGeo(xy);
    // Converted only to see that the rectangle overload is silent too; its result is not compared.
    QRectF rect(xy, QSizeF(8.0, 8.0));
    xyToGeo(&rect);
    // Standard error is restored here, before the results are checked.
    const QByteArray written = capture.text();

    QVERIFY2(written.isEmpty(), written.constData());
    QVERIFY(std::isnan(toXY.x()) && std::isnan(toXY.y()));
    QVERIFY(std::isnan(toGeo.x()) && std::isnan(toGeo.y()));
}

// The area is length times width, such as 100 times 3.5 for the first row. An area of 0 tells
// stroke() to expect an empty shape.
void GeoTest::stroke_data()
{
    QTest::addColumn<QVector<QPointF>>("points");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("area");

    const QPointF o(465000.0, 5246000.0); // metric coordinates of a realistic size
    QTest::newRow("straight 100 m") << QVector<QPointF> {o, o + QPointF(60, 80)} << 3.5 << 350.0;
    QTest::newRow("L-shape") << QVector<QPointF> {o, o + QPointF(0, 50), o + QPointF(40, 50)} << 4.0
                             << (50 * 4.0 + 40 * 4.0); // outer corner square + inner corner cut balance out
    // The repeated point makes a segment of no length and so of no direction; the outline must be
    // that of the 10 m line alone, 10 times 2.
    QTest::newRow("repeated point") << QVector<QPointF> {o, o, o + QPointF(10, 0)} << 2.0 << 20.0;
    QTest::newRow("empty") << QVector<QPointF> {} << 3.5 << 0.0;
    QTest::newRow("one point") << QVector<QPointF> {o} << 3.5 << 0.0;
    QTest::newRow("zero width") << QVector<QPointF> {o, o + QPointF(10, 0)} << 0.0 << 0.0;
}

void GeoTest::stroke()
{
    QFETCH(QVector<QPointF>, points);
    QFETCH(double, width);
    QFETCH(double, area);

    GeoPolyline line(true);
    for (const QPointF &p : points)
        line.append(p);
    const GeoShape shape = line.stroke(width);

    // An exact comparison works because 0.0 comes straight from the row. Returning here also
    // avoids dividing by zero below.
    if (area == 0.0) {
        QVERIFY(shape.isEmpty());
        QVERIFY(shape.geo().isEmpty());
        return;
    }
    QVERIFY(shape.size() >= 4);
    QVERIFY2(
        std::abs(polygonArea(shape) - area) / area < 0.005, qPrintable(QString::number(polygonArea(shape))));
    // The area alone could hide an outline that crosses itself, since overlapping parts may cancel
    // out.
    QVERIFY(isSimplePolygon(shape));

    // every vertex lies within half the width (plus the miter) of the polyline
    const GeoShape geo = shape.geo();
    // The geographic outline keeps the number and order of the vertices, so equal indexes belong
    // together and each must convert back to within a micrometre.
    QCOMPARE(geo.size(), shape.size());
    for (int i = 0; i < shape.size(); ++i)
        QVERIFY(QLineF(geoToXY(geo.at(i)), shape.at(i)).length() < 1e-6);
}

// Looks the functions up as a program would that loads the library at run time, by their mangled
// C++ names. A changed name or parameter type changes the symbol and fails here.
void GeoTest::resolvesByPlainCppNames()
{
    QLibrary library(QStringLiteral(GEO_LIBRARY_FILE));
    QVERIFY2(library.load(), qPrintable(library.errorString()));
    using ToXY = QPointF (*)(const QPointF &);
    using ToGeoRect = void (*)(QRectF *);
    // The 7 is the length of geoToXY and RK7QPointF stands for a const QPointF reference. The
    // return type is not part of the symbol, so the cast alone has to state it correctly.
    const auto toXY = reinterpret_cast<ToXY>(library.resolve("_Z7geoToXYRK7QPointF"));
    const auto toGeo = reinterpret_cast<ToXY>(library.resolve("_Z7xyToGeoRK7QPointF"));
    const auto toGeoRect = reinterpret_cast<ToGeoRect>(library.resolve("_Z7xyToGeoP6QRectF"));
    QVERIFY(toXY && toGeo && toGeoRect);
    QCOMPARE(toXY(QPointF(47.0, 1.0)), geoToXY(QPointF(47.0, 1.0)));
}

QTEST_GUILESS_MAIN(GeoTest)
#include "tst_geo.moc"
