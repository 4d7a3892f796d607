#include "host/qkolvar.h"

#include <polyclipping/clipper.hpp>

#include <cmath>

namespace {

// Clipper works on integers: metric points are scaled to 0.1 mm, relative to
// the first point so that northings of millions of metres keep their precision.
constexpr double clipperScale = 1e4;
constexpr double miterLimit = 2.0;
// Beyond these (metres) a band is no map feature; Clipper's integers would overflow.
constexpr double maximumExtent = 1e7;
constexpr double maximumWidth = 1e5;

} // namespace

GeoShape::GeoShape(bool metric) : m_metric(metric) { }

GeoShape::~GeoShape() = default;

GeoShape GeoShape::geo() const
{
    if (!m_metric)
        return *this;
    GeoShape shape(false);
    shape.reserve(size());
    for (const QPointF &p : *this)
        shape.append(xyToGeo(p));
    return shape;
}

GeoPolyline::GeoPolyline(bool metric) : m_metric(metric) { }

GeoPolyline::~GeoPolyline() = default;

GeoShape GeoPolyline::stroke(double width) const
{
    GeoShape shape(m_metric);
    if (size() < 2 || !(width > 0.0) || !(width <= maximumWidth))
        return shape;

    const QPointF origin = first();
    ClipperLib::Path line;
    line.reserve(size());
    for (const QPointF &p : *this) {
        if (!(std::abs(p.x() - origin.x()) <= maximumExtent && std::abs(p.y() - origin.y()) <= maximumExtent))
            return shape; // also NaN and infinities
        const ClipperLib::IntPoint q(std::llround((p.x() - origin.x()) * clipperScale),
            std::llround((p.y() - origin.y()) * clipperScale));
        if (line.empty() || line.back() != q)
            line.push_back(q);
    }
    if (line.size() < 2)
        return shape;

    ClipperLib::Paths solution;
    try {
        ClipperLib::ClipperOffset offset(miterLimit);
        offset.AddPath(line, ClipperLib::jtMiter, ClipperLib::etOpenButt);
        offset.Execute(solution, width * 0.5 * clipperScale);
    } catch (const ClipperLib::clipperException &) {
        return shape; // nothing may be thrown into the caller
    }

    // A polyline that folds back on itself can leave holes; the outline is the outer ring.
    const ClipperLib::Path *outer = nullptr;
    double outerArea = 0.0;
    for (const ClipperLib::Path &ring : solution) {
        const double area = std::abs(ClipperLib::Area(ring));
        if (area > outerArea) {
            outerArea = area;
            outer = &ring;
        }
    }
    if (!outer)
        return shape;
    shape.reserve(int(outer->size()));
    for (const ClipperLib::IntPoint &q : *outer)
        shape.append(
            QPointF(origin.x() + double(q.X) / clipperScale, origin.y() + double(q.Y) / clipperScale));
    return shape;
}
