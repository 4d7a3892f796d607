/*
 * Hands out sector colours in table order, starting over from the first after the twentieth.
 */
#include "palette.h"

namespace SectorPalette {

namespace {
constexpr QRgb table[size] = {
    0x800000,
    0x9a6324,
    0x808000,
    0x469990,
    0x000075,
    0xe6194b,
    0xf58231,
    0xffe119,
    0xbfef45,
    0x3cb44b,
    0x42d4f4,
    0x4363d8,
    0x911eb4,
    0xf032e6,
    0xa9a9a9,
    0xfabed4,
    0xffd8b1,
    0xfffac8,
    0xaaffc3,
    0xdcbeff,
};
int nextIndex = 0;
} // namespace

QColor colorAt(int index)
{
    // The remainder of a negative index is negative: -1 stays -1, and adding size makes it 19, the
    // last entry.
    const int i = ((index % size) + size) % size;
    return QColor::fromRgb(table[i] | 0xff000000u);
}

QColor takeNext()
{
    const QColor color = colorAt(nextIndex);
    nextIndex = (nextIndex + 1) % size;
    return color;
}

} // namespace SectorPalette
