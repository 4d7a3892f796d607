// Writes an object caption's text as QString::arg() writes its numbers, without its
// parsing of the pattern and its allocations: a caption's text is made anew at every
// paint of a moving object.
#pragma once

#include <QString>

namespace CaptionText {

// Writes value as QString::arg(int) does, at most 11 characters; returns the end.
char *writeInteger(char *out, int value);
// Writes value as QString::arg(double) does (%g, six significant digits), at most 12
// characters, where that is sure without Qt's own conversion: zero and magnitudes from
// 1e-4 to below 1e6 that do not lie next to a rounding tie. Returns the end, or null,
// having written nothing certain, for every other value.
char *writeNumber(char *out, double value);
// The caption of an object: its id, then x, y, heading, speed and length, on two lines
// separated by '\n'. A number that writeNumber() is not sure of is written by
// QString::arg(). The text's storage is reused.
void write(QString *text, int id, const double (&numbers)[5]);

} // namespace CaptionText
