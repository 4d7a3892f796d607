// The sensor frame's local expansion of the projection against the projection itself.
#include "geo/geoconfig.h"
#include "geometry/sensorframe.h"
#include "host/qkolvar.h"

#include <QtMath>
#include <QtTest>

#include <cmath>

class SensorFrameTest : public QObject
{
    Q_OBJECT

private slots:
    // The central meridian is global state that every row sets, so it is set to 0 at the end.
    void cleanupTestCase() { setGeoCentralMeridian(0); }
    void localMapMatchesProjection_data();
    void localMapMatchesProjection();
};

void SensorFrameTest::localMapMatchesProjection_data()
{
    QTest::addColumn<QPointF>("sensor");
    QTest::addColumn<double>("centralMeridian");
    QTest::addColumn<qreal>("angle");
    QTest::addColumn<qreal>("azimuth");

    QTest::newRow("mid latitude, on the central meridian") << QPointF(47.37, 8.54) << 8.54 << 30.0 << 0.0;
    QTest::newRow("mid latitude, 3 degrees off it") << QPointF(47.37, 11.54) << 8.54 << 200.0 << 15.0;
    // The NaN azimuth must not reach the mapped points: the last check would then fail, as NaN <
    // 1e-6 is false.
    QTest::newRow("equator") << QPointF(0.1, 2.0) << 0.0 << 90.0 << qQNaN();
    QTest::newRow("far north, 3 degrees off") << QPointF(69.6, 21.0) << 18.0 << 315.0 << -40.0;
}

void SensorFrameTest::localMapMatchesProjection()
{
    QFETCH(QPointF, sensor);
    QFETCH(double, centralMeridian);
    QFETCH(qreal, angle);
    QFETCH(qreal, azimuth);

    // Comes before geoToXY() so that the centre and the frame use this row's meridian.
    setGeoCentralMeridian(centralMeridian);
    const QPointF centre = geoToXY(sensor);
    const SensorFrame frame(centre, angle, azimuth);
    // Largest distance on the ground between the local map's point and the projected
    // one, within a sensor's usual radius and within the whole local range.
    const auto worstError = [&](qreal radius) {
        qreal worst = 0;
        // Eight rings: for 250 m the first is at 31.25 m and the last at 250 m itself. With 72
        // directions, 5 degrees apart, that makes 576 points.
        for (qreal r = radius / 8; r <= radius; r += radius / 8) {
            for (int step = 0; step < 72; ++step) {
                const qreal a = qDegreesToRadians(step * 5.0);
                const QPointF p(r * std::cos(a), r * std::sin(a));
                // toMap() gives a geographic point, which the projection turns back into metres;
                // toMetric() gets there directly. The difference is the error of the local
                // expansion.
                const QPointF error = geoToXY(frame.toMap(p)) - frame.toMetric(p);
                worst = std::max(worst, std::hypot(error.x(), error.y()));
            }
        }
        return worst;
    };
    const qreal atUsualRadius = worstError(250);
    const qreal atLocalRange = worstError(SensorFrame::localRange);
    qInfo("largest error %.3g mm within 250 m, %.3g mm within %g m", atUsualRadius * 1e3, atLocalRange * 1e3,
        SensorFrame::localRange);
    // Up to 5 mm is accepted across the whole local range, against 1e-6 m for the point beyond it.
    QVERIFY(atLocalRange <= 0.005);
    // Beyond the local range the projection itself places the point.
    const QPointF far(SensorFrame::localRange * 1.5, 0);
    QVERIFY(std::hypot(geoToXY(frame.toMap(far)).x() - frame.toMetric(far).x(),
                geoToXY(frame.toMap(far)).y() - frame.toMetric(far).y()) < 1e-6);
}

QTEST_MAIN(SensorFrameTest)
#include "tst_sensorframe.moc"
