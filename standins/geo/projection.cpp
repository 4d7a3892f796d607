/*
 * Converts points between degrees and plane metres through one shared PROJ object, which the free
 * functions at the end wrap. A new central meridian rebuilds that object, so plane coordinates
 * computed before the change do not match those computed after it. A point that PROJ cannot
 * convert comes back as two NaNs.
 */
#include "projection.h"

#include "geoconfig.h"

#include <proj.h>

#include <cmath>
#include <limits>

Projection &Projection::instance()
{
    static Projection projection;
    return projection;
}

Projection::Projection() : m_context(proj_context_create())
{
    // PROJ logs failed conversions to stderr, which belongs to the host; callers
    // learn of them from the NaN results.
    proj_log_level(m_context, PJ_LOG_NONE);
    create();
}

Projection::~Projection()
{
    proj_destroy(m_transform);
    proj_context_destroy(m_context);
}

void Projection::create()
{
    proj_destroy(m_transform);
    // Seventeen significant digits carry the double over unchanged, and QByteArray::number()
    // writes a decimal point in every locale.
    const QByteArray definition =
        "+proj=tmerc +lat_0=0 +lon_0=" + QByteArray::number(m_centralMeridian, 'g', 17) +
        " +k=1 +x_0=0 +y_0=0 +ellps=WGS84 +units=m +no_defs";
    m_transform = proj_create(m_context, definition.constData());
}

void Projection::setCentralMeridian(double longitude)
{
    // NaN and infinity leave the current meridian and transformation in use.
    if (longitude == m_centralMeridian || !std::isfinite(longitude))
        return;
    m_centralMeridian = longitude;
    create();
}

QPointF Projection::forward(const QPointF &geo) const
{
    PJ_COORD c;
    // PROJ takes longitude first and in radians, while geo holds latitude in x.
    c.lpzt = {proj_torad(geo.y()), proj_torad(geo.x()), 0.0, 0.0};
    c = proj_trans(m_transform, PJ_FWD, c);
    if (c.xy.x == HUGE_VAL)
        return {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};
    return {c.xy.x, c.xy.y};
}

QPointF Projection::inverse(const QPointF &xy) const
{
    PJ_COORD c;
    c.xyzt = {xy.x(), xy.y(), 0.0, 0.0};
    c = proj_trans(m_transform, PJ_INV, c);
    if (c.lp.lam == HUGE_VAL)
        return {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};
    return {proj_todeg(c.lp.phi), proj_todeg(c.lp.lam)};
}

QPointF geoToXY(const QPointF &geo)
{
    return Projection::instance().forward(geo);
}

QPointF xyToGeo(const QPointF &xy)
{
    return Projection::instance().inverse(xy);
}

void xyToGeo(QRectF *rect)
{
    if (!rect)
        return;
    // The result is centred on the converted centre and grows evenly to the farthest corner:
    // corners 0.9 degrees below and 1.1 above it in latitude give halfX 1.1 and a width of 2.2.
    const QPointF centre = xyToGeo(rect->center());
    double halfX = 0.0; // half extent in latitude
    double halfY = 0.0; // half extent in longitude
    const QPointF corners[] = {rect->topLeft(), rect->topRight(), rect->bottomLeft(), rect->bottomRight()};
    for (const QPointF &corner : corners) {
        const QPointF g = xyToGeo(corner);
        halfX = std::max(halfX, std::abs(g.x() - centre.x()));
        halfY = std::max(halfY, std::abs(g.y() - centre.y()));
    }
    *rect = QRectF(centre.x() - halfX, centre.y() - halfY, 2 * halfX, 2 * halfY);
}

void setGeoCentralMeridian(double longitude)
{
    Projection::instance().setCentralMeridian(longitude);
}

double geoCentralMeridian()
{
    return Projection::instance().centralMeridian();
}
