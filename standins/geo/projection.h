#pragma once

#include <QPointF>

struct PJconsts;
struct pj_ctx;

// Transverse Mercator (scale factor 1, WGS84) between map coordinates
// (x = latitude, y = longitude) and the metric plane (X easting, Y northing).
// One PROJ transformation object, made once per central meridian.
class Projection
{
public:
    static Projection &instance();

    void setCentralMeridian(double longitude);
    double centralMeridian() const { return m_centralMeridian; }

    QPointF forward(const QPointF &geo) const;
    QPointF inverse(const QPointF &xy) const;

private:
    Projection();
    ~Projection();
    Projection(const Projection &) = delete;
    Projection &operator=(const Projection &) = delete;

    void create();

    pj_ctx *m_context = nullptr;
    PJconsts *m_transform = nullptr;
    double m_centralMeridian = 0.0;
};
