// What the host can tell of a sector item that a plug-in put into its layer,
// using only what every graphics item offers: the serial is the first line of
// its tool tip, its colour is what it paints, its markers are its children.
#pragma once

#include <QColor>
#include <QString>

class QGraphicsItem;

namespace SectorProbe {

QString serialOf(const QGraphicsItem *sector);
// The colour that covers most of the sector when it is painted alone, opaque;
// invalid when it paints nothing (sectors switched off).
QColor colorOf(QGraphicsItem *sector);
// Child items other than the rectangles of edit handles.
int markerCountOf(const QGraphicsItem *sector);
// Whether the sector shows edit handles.
bool isEdited(const QGraphicsItem *sector);

} // namespace SectorProbe
