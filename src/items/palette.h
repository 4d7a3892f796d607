// The colours that tell sectors apart: a fixed table shared by the whole process.
#pragma once

#include <QColor>

namespace SectorPalette {

constexpr int size = 20;

// The colour at a table index, opaque; the index wraps.
QColor colorAt(int index);
// The colour for the next new sector; advances the process-wide index, which is never reset.
QColor takeNext();

} // namespace SectorPalette
