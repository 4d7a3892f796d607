// The host's geo projection library (qt5qkolvar): conversions between map
// coordinates (x = latitude, y = longitude, degrees) and the metric plane
// (metres), and outlines of bands along polylines.
#pragma once

#include <QPointF>
#include <QRectF>
#include <QVector>

#if defined(QKOLVAR_LIBRARY)
#define QKOLVAR_EXPORT Q_DECL_EXPORT
#else
#define QKOLVAR_EXPORT Q_DECL_IMPORT
#endif

// Map coordinates to the metric plane.
QKOLVAR_EXPORT QPointF geoToXY(const QPointF &geo);
// The metric plane to map coordinates.
QKOLVAR_EXPORT QPointF xyToGeo(const QPointF &xy);
// A metric rectangle converted in place; its centre becomes the map point of the metric centre.
QKOLVAR_EXPORT void xyToGeo(QRectF *rect);

// A closed outline, a polygon given by its vertices.
class QKOLVAR_EXPORT GeoShape : public QVector<QPointF>
{
public:
    explicit GeoShape(bool metric = true);
    ~GeoShape();

    bool isMetric() const { return m_metric; }
    // The same outline in map coordinates.
    GeoShape geo() const;

private:
    bool m_metric;
};

// A polyline whose points are in the metric plane (metric = true) or in map coordinates.
class QKOLVAR_EXPORT GeoPolyline : public QVector<QPointF>
{
public:
    explicit GeoPolyline(bool metric = true);
    ~GeoPolyline();

    bool isMetric() const { return m_metric; }
    // Outline of the band of the given width (metres) along the polyline: flat ends,
    // one simple polygon; empty for fewer than two distinct points or a width <= 0.
    GeoShape stroke(double width) const;

private:
    bool m_metric;
};
