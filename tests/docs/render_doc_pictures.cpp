// Renders the pictures of the integration guide and the protocol description:
// docs/coordinates.png (one sector in scene coordinates, on screen and in the metric
// plane) and docs/tsdata.png (a TS data file's local plane and where it lands).
// Run by scripts/docs-pictures.sh: render_doc_pictures DOCS_DIR. It prints the figures the texts quote.
#include "geo/geoconfig.h"
#include "host/qkolvar.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <cmath>
#include <cstdio>
#include <functional>

namespace {

const QPointF sensorPos(47.37041, 8.54199); // lat, lon
constexpr int sensorAngle = 256;
constexpr int sensorSweep = 40;
constexpr double sensorRadius = 200;
constexpr int panelSize = 420;

// Compass direction (degrees from +Y towards +X) as a unit vector of the metric plane.
QPointF compass(double degrees)
{
    return QPointF(std::sin(qDegreesToRadians(degrees)), std::cos(qDegreesToRadians(degrees)));
}

// The sector's outline in the metric plane: centre, then the arc.
QVector<QPointF> metricSector(const QPointF &centre, int angle)
{
    QVector<QPointF> points {centre};
    for (int i = 0; i <= 40; ++i)
        points.append(centre + sensorRadius * compass(angle - sensorSweep / 2.0 + sensorSweep * i / 40.0));
    return points;
}

// A vector turned counter-clockwise (from +X towards +Y).
QPointF turned(const QPointF &v, double degrees)
{
    const double a = qDegreesToRadians(degrees);
    return QPointF(v.x() * std::cos(a) - v.y() * std::sin(a), v.x() * std::sin(a) + v.y() * std::cos(a));
}

// The local plane of a TS data file put onto the metric plane, as the plug-in places it.
QPointF localToMetric(const QPointF &local, const QPointF &centre, int angle)
{
    return centre + turned(local, angle);
}

void arrow(QPainter *p, const QPointF &from, const QPointF &to, const QString &label)
{
    p->drawLine(from, to);
    const QPointF d = (to - from) / std::hypot(to.x() - from.x(), to.y() - from.y());
    const QPointF n(-d.y(), d.x());
    p->drawPolygon(QPolygonF(QVector<QPointF> {to, to - 9 * d + 4 * n, to - 9 * d - 4 * n}));
    p->drawText(to + 8 * d + QPointF(d.x() < -0.5 ? -70 : 0, d.y() > 0.5 ? 12 : 4), label);
}

void panelTitle(QPainter *p, int panel, const QString &title, const QString &subtitle)
{
    p->save();
    p->translate(panel * panelSize, 0);
    p->setPen(QColor(0xcc, 0xcc, 0xcc));
    p->setBrush(Qt::NoBrush);
    p->drawRect(QRect(0, 0, panelSize - 1, panelSize - 1));
    p->setPen(Qt::black);
    QFont bold = p->font();
    bold.setBold(true);
    p->setFont(bold);
    p->drawText(QRect(10, 8, panelSize - 20, 20), title);
    p->setFont(QFont());
    p->drawText(QRect(10, 28, panelSize - 20, 60), Qt::TextWordWrap, subtitle);
    p->restore();
}

void drawSector(QPainter *p, const QPolygonF &sector)
{
    p->setPen(QPen(QColor(0, 90, 200), 1.5));
    p->setBrush(QColor(0, 120, 255, 70));
    p->drawPolygon(sector);
    p->setBrush(Qt::black);
    p->drawEllipse(sector.first(), 3, 3);
}

void renderCoordinates(const QString &file)
{
    setGeoCentralMeridian(sensorPos.y());
    const QPointF centre = geoToXY(sensorPos);
    QVector<QPointF> map;
    for (const QPointF &m : metricSector(centre, sensorAngle))
        map.append(xyToGeo(m));

    QImage image(3 * panelSize, panelSize + 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF sceneMid(240, 330);
    const QPointF mid(290, 230);
    const double metresPerDegLat = 111132.0;
    const double metresPerDegLon = 111320.0 * std::cos(qDegreesToRadians(sensorPos.x()));
    const double pixelsPerMetre = 0.65;

    // The scene as it is, without a view transform: x (latitude) right, y (longitude) down.
    panelTitle(&p, 0, QStringLiteral("Scene: map coordinates"),
        QStringLiteral("x = latitude, y = longitude (degrees), as the items are placed"));
    // The outline in map coordinates, as seen through a mapping of (lat, lon) offsets in metres to the panel.
    auto mapped = [&](const QPointF &panelCentre, const std::function<QPointF(double, double)> &toPanel) {
        QPolygonF outline;
        for (const QPointF &g : map)
            outline.append(panelCentre +
                toPanel(
                    (g.x() - sensorPos.x()) * metresPerDegLat, (g.y() - sensorPos.y()) * metresPerDegLon) *
                    pixelsPerMetre);
        return outline;
    };
    // Degrees drawn to the same scale on both axes, as an untransformed view shows them.
    drawSector(&p, mapped(sceneMid, [&](double north, double east) {
        return QPointF(north, east * metresPerDegLat / metresPerDegLon);
    }));
    p.setPen(Qt::black);
    p.setBrush(Qt::black);
    arrow(&p, QPointF(40, 90), QPointF(130, 90), QStringLiteral("+x latitude"));
    arrow(&p, QPointF(40, 90), QPointF(40, 180), QStringLiteral("+y longitude"));

    // The view: the transform swaps the axes, north up, east right.
    p.translate(panelSize, 0);
    panelTitle(&p, 0, QStringLiteral("View: north up"),
        QStringLiteral("QTransform(0, -latScale, lonScale, 0, 0, 0), latScale = lonScale / cos(latitude)"));
    drawSector(&p, mapped(mid, [](double north, double east) { return QPointF(east, -north); }));
    p.setPen(Qt::black);
    p.setBrush(Qt::black);
    arrow(&p, QPointF(40, 180), QPointF(40, 90), QStringLiteral("N (+x)"));
    arrow(&p, QPointF(40, 180), QPointF(130, 180), QStringLiteral("E (+y)"));

    // The metric plane: X east, Y grid north, angles from +Y towards +X.
    p.translate(panelSize, 0);
    panelTitle(&p, 0, QStringLiteral("Metric plane: metres"),
        QStringLiteral("X east, Y grid north; angle %1 is measured from +Y towards +X").arg(sensorAngle));
    QPolygonF plane;
    for (const QPointF &m : metricSector(centre, sensorAngle))
        plane.append(mid + QPointF(m.x() - centre.x(), -(m.y() - centre.y())) * pixelsPerMetre);
    drawSector(&p, plane);
    p.setPen(QPen(Qt::darkGray, 1, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    const double arcRadius = 45;
    p.drawLine(mid, mid + QPointF(0, -sensorRadius * pixelsPerMetre));
    p.drawArc(QRectF(mid - QPointF(arcRadius, arcRadius), QSizeF(2 * arcRadius, 2 * arcRadius)), 90 * 16,
        -sensorAngle * 16);
    p.setPen(Qt::black);
    p.drawText(mid + QPointF(arcRadius + 4, -4), QStringLiteral("%1\u00b0").arg(sensorAngle));
    p.setBrush(Qt::black);
    arrow(&p, QPointF(40, 180), QPointF(40, 90), QStringLiteral("+Y"));
    arrow(&p, QPointF(40, 180), QPointF(130, 180), QStringLiteral("+X"));

    p.resetTransform();
    p.setPen(Qt::black);
    p.drawText(QRect(10, panelSize + 6, 3 * panelSize - 20, 30), Qt::AlignLeft | Qt::AlignVCenter,
        QStringLiteral(
            "Sensor at lat %1, lon %2, angle %3, sweep %4, radius %5 m; central meridian at the sensor.")
            .arg(sensorPos.x())
            .arg(sensorPos.y())
            .arg(sensorAngle)
            .arg(sensorSweep)
            .arg(sensorRadius));
    p.end();
    image.save(file);
}

void renderTsData(const QString &file)
{
    constexpr int angle = 30;
    setGeoCentralMeridian(sensorPos.y());
    const QPointF centre = geoToXY(sensorPos);
    // A lane along the sector's axis, as the file must write it, and one written as if
    // local +Y were the axis.
    const QPointF along = turned(compass(angle), -angle);
    const QPointF laneEnd = 150 * along;
    const QPointF ghostEnd(0, 150);
    const QPointF zoneFrom = 60 * along;
    const QPointF zoneTo = 66 * along;

    QImage image(2 * panelSize, panelSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF origin(110, panelSize - 110);
    const double scale = 1.6;
    auto local = [&](const QPointF &q) { return origin + QPointF(q.x(), -q.y()) * scale; };

    panelTitle(&p, 0, QStringLiteral("TS data file: the local plane"),
        QStringLiteral("Sensor LocalCoord at (0, 0). Green: the lane to (%1, %2); red: a lane to (0, 150)")
            .arg(laneEnd.x(), 0, 'f', 1)
            .arg(laneEnd.y(), 0, 'f', 1));
    p.setPen(QPen(QColor(0, 170, 0), 3.5 * scale, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(local(QPointF()), local(laneEnd));
    p.setPen(QPen(QColor(230, 200, 0), 3.5 * scale, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(local(zoneFrom), local(zoneTo));
    p.setPen(QPen(Qt::red, 1.5, Qt::DashLine));
    p.drawLine(local(QPointF()), local(ghostEnd));
    p.setPen(Qt::black);
    p.setBrush(Qt::black);
    p.drawEllipse(local(QPointF()), 3, 3);
    arrow(&p, local(QPointF()), local(QPointF(60, 0)), QStringLiteral("+X"));
    arrow(&p, local(QPointF()), local(QPointF(0, 60)), QStringLiteral("+Y"));

    p.translate(panelSize, 0);
    panelTitle(&p, 0, QStringLiteral("On the map: angle %1").arg(angle),
        QStringLiteral(
            "The local plane is turned counter-clockwise by the angle; the sector's axis clockwise from "
            "north."));
    const QPointF mid(panelSize / 2.0, panelSize - 70);
    const double mapScale = 1.1;
    auto plane = [&](const QPointF &m) {
        return mid + QPointF(m.x() - centre.x(), -(m.y() - centre.y())) * mapScale;
    };
    QPolygonF sector;
    for (const QPointF &m : metricSector(centre, angle))
        sector.append(plane(m));
    drawSector(&p, sector);
    p.setPen(QPen(QColor(0, 170, 0), 3.5 * mapScale, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(plane(localToMetric(QPointF(), centre, angle)), plane(localToMetric(laneEnd, centre, angle)));
    p.setPen(QPen(QColor(230, 200, 0), 3.5 * mapScale, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(plane(localToMetric(zoneFrom, centre, angle)), plane(localToMetric(zoneTo, centre, angle)));
    p.setPen(QPen(Qt::red, 1.5, Qt::DashLine));
    p.drawLine(plane(centre), plane(localToMetric(ghostEnd, centre, angle)));
    p.setPen(Qt::black);
    p.setBrush(Qt::black);
    arrow(&p, QPointF(40, 180), QPointF(40, 100), QStringLiteral("N"));
    p.end();
    image.save(file);

    std::printf("local lane end (%.1f, %.1f) -> metric offset (%.1f, %.1f); local (0, 150) -> (%.1f, %.1f)\n",
        laneEnd.x(), laneEnd.y(), (localToMetric(laneEnd, centre, angle) - centre).x(),
        (localToMetric(laneEnd, centre, angle) - centre).y(),
        (localToMetric(ghostEnd, centre, angle) - centre).x(),
        (localToMetric(ghostEnd, centre, angle) - centre).y());
}

// How far grid north stands from true north at the sensor for a central meridian.
void printConvergence(double meridian)
{
    setGeoCentralMeridian(meridian);
    const QPointF north = geoToXY(sensorPos + QPointF(0.001, 0)) - geoToXY(sensorPos);
    std::printf("central meridian %.2f: true north at the sensor points %.2f degrees from +Y towards +X\n",
        meridian, qRadiansToDegrees(std::atan2(north.x(), north.y())));
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs");
    renderCoordinates(dir + QStringLiteral("/coordinates.png"));
    renderTsData(dir + QStringLiteral("/tsdata.png"));
    printConvergence(sensorPos.y());
    printConvergence(0);
    return 0;
}
