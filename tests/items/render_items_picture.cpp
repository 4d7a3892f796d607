// Renders the map items as the host shows them, north up, into a PNG for the
// documentation: two overlapping sectors with markers (captions on, one marker
// highlighted) and a third sector being edited with its two handles.
#include "geo/geoconfig.h"
#include "host/qkolvar.h"
#include "items/radaritem.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QPainter>
#include <QtMath>

#include <cmath>
#include <cstdio>

namespace {

const QPointF centre(47.37, 8.54);

QPointF mapPoint(const QPointF &metresFromCentre)
{
    return xyToGeo(geoToXY(centre) + metresFromCentre);
}

// A lane of vehicles along the sensor's axis, spacing metres apart: with captions on,
// far enough apart that no caption meets the next vehicle's caption or speed line.
void addTraffic(RadarItem *sector, int firstId, int count, qreal startX, qreal spacing, qreal y)
{
    for (int i = 0; i < count; ++i) {
        const qreal length = i % 3 == 2 ? 12.0 : 4.5;
        sector->updateObjectMarker(
            firstId + i, QPointF(startX + spacing * i, y), (i % 3) * 4 - 4, 12 + i, length);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString output = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/items.png");
    const int zoom = argc > 2 ? atoi(argv[2]) : 18;
    setGeoCentralMeridian(centre.y());

    QGraphicsScene scene;
    scene.setSceneRect(centre.x() - 0.01, centre.y() - 0.01, 0.02, 0.02);

    // Two sensors looking at the same junction from west and south.
    auto *west = new RadarItem("A100", {mapPoint(QPointF(-140, -10)), 70, 0, 190, 50});
    auto *south = new RadarItem("B200", {mapPoint(QPointF(0, -150)), 5, std::nan(""), 170, 40});
    for (RadarItem *sector : {west, south}) {
        scene.addItem(sector);
        sector->setCaptionsVisible(true);
    }
    addTraffic(west, 1, 3, 40, 60, -4);
    addTraffic(south, 11, 3, 20, 50, 2);
    south->pulseObjectMarker(12, Qt::green, 60000);

    // A third one while the user edits it: selected, raised, with its handles.
    auto *edited = new RadarItem("C300", {mapPoint(QPointF(250, 60)), 250, 0, 120, 70});
    scene.addItem(edited);
    addTraffic(edited, 21, 2, 40, 28, 0);
    edited->setEditable(true);
    edited->setSelected(true);
    edited->setEditing(true);

    QGraphicsView view(&scene);
    view.setFrameShape(QFrame::NoFrame);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setRenderHint(QPainter::Antialiasing);
    view.resize(1400, 900);
    const qreal s = 256 * std::ldexp(1.0, zoom) / 360;
    const qreal k = 1 / std::cos(qDegreesToRadians(centre.x()));
    view.setTransform(QTransform(0, -k * s, s, 0, 0, 0));
    view.show();
    QCoreApplication::processEvents();
    view.centerOn(mapPoint(QPointF(55, -10)));
    QCoreApplication::processEvents();

    QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    view.viewport()->render(&image);
    if (!image.save(output)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(output));
        return 1;
    }
    std::printf("%s\n", qPrintable(output));
    return 0;
}
