// Converts a point there and back and strokes a line with the installed headers alone.
#include <geoconfig.h>
#include <qkolvar.h>

#include <cmath>
#include <cstdio>

int main()
{
    setGeoCentralMeridian(16.4);
    const QPointF geo(48.2, 16.37);
    const QPointF back = xyToGeo(geoToXY(geo));
    GeoPolyline line(true);
    line.append(QPointF(0, 0));
    line.append(QPointF(100, 0));
    const GeoShape band = line.stroke(4.0);
    const bool ok = std::abs(back.x() - geo.x()) < 1e-9 && std::abs(back.y() - geo.y()) < 1e-9 &&
        band.size() >= 4 && geoCentralMeridian() == 16.4;
    std::printf("round trip %.12f %.12f, band of %d points: %s\n", back.x(), back.y(), int(band.size()),
        ok ? "ok" : "wrong");
    return ok ? 0 : 1;
}
