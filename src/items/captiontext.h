// Writes an object caption's numbers as QString::arg() does, without its parsing of the
// pattern and its allocations: a caption's text is made anew at every paint of a moving
// object.
#pragma once

#include <QString>

namespace CaptionText {

// Appends value as QString::arg(int) writes it.
void appendInteger(QString *text, int value);
// Appends value as QString::arg(double) writes it (%g, six significant digits) where that
// is sure without Qt's own conversion: zero and magnitudes from 1e-4 to below 1e6 that do
// not lie next to a rounding tie. False, appending nothing, for every other value.
bool appendNumber(QString *text, double value);

} // namespace CaptionText
