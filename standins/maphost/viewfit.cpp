#include "viewfit.h"

#include "mapview.h"

#include <QtMath>

#include <cmath>

namespace ViewFit {

int zoomToFit(const QRectF &bounds, const QSize &viewport)
{
    // The view stretches latitude by 1/cos(latitude) at its centre, as a Mercator map does.
    const double stretch = 1.0 / std::cos(qDegreesToRadians(qBound(-85.0, bounds.center().x(), 85.0)));
    for (int zoom = MapView::maximumZoom; zoom > MapView::minimumZoom; --zoom) {
        const double pixelsPerDegree = MapView::pixelsPerDegree(zoom);
        if (bounds.height() * pixelsPerDegree <= viewport.width() &&
            bounds.width() * pixelsPerDegree * stretch <= viewport.height())
            return zoom;
    }
    return MapView::minimumZoom;
}

} // namespace ViewFit
