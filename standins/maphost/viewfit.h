// Choosing the zoom level that shows a map rectangle whole.
#pragma once

#include <QRectF>
#include <QSize>

namespace ViewFit {

// The closest zoom level of MapView at which the rectangle (x latitude, y longitude,
// degrees) fits into a viewport of that size; MapView::minimumZoom when none does.
int zoomToFit(const QRectF &bounds, const QSize &viewport);

} // namespace ViewFit
