#include "captiontext.h"

#include <cmath>

namespace CaptionText {

void appendInteger(QString *text, int value)
{
    char digits[12];
    int count = 0;
    // Through an unsigned magnitude: -INT_MIN does not fit an int.
    unsigned magnitude = value < 0 ? 0u - unsigned(value) : unsigned(value);
    do {
        digits[count++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0)
        text->append(QLatin1Char('-'));
    while (count > 0)
        text->append(QLatin1Char(digits[--count]));
}

bool appendNumber(QString *text, double value)
{
    if (value == 0 && !std::signbit(value)) {
        text->append(QLatin1Char('0'));
        return true;
    }
    const double magnitude = std::abs(value);
    // Powers of ten that a double holds exactly, and the decades at which %g starts.
    static constexpr double powers[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
    static constexpr double decades[] = {1e-4, 1e-3, 1e-2, 1e-1, 1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6};
    // Beyond these %g writes an exponent; NaN fails both tests.
    if (!(magnitude >= decades[0] && magnitude < decades[10]))
        return false;
    int exponent = -4;
    while (magnitude >= decades[exponent + 5])
        ++exponent;
    // Six significant digits as an integer. The product is within a 1e-10 of the exact
    // one, so its rounding is the exact value's unless it lies next to a tie, where the
    // exact conversion decides.
    const double scaled = magnitude * powers[5 - exponent];
    const double whole = std::floor(scaled);
    const double fraction = scaled - whole;
    if (std::abs(fraction - 0.5) < 1e-6)
        return false;
    long significand = long(whole) + (fraction > 0.5 ? 1 : 0);
    if (significand >= 1000000) {
        // Rounded up into the next decade.
        significand /= 10;
        if (++exponent > 5)
            return false;
    } else if (significand < 100000) {
        // A decade's bound that the double lies just below.
        return false;
    }
    char digits[6];
    for (int i = 5; i >= 0; --i) {
        digits[i] = char('0' + significand % 10);
        significand /= 10;
    }
    int last = 5;
    while (last > 0 && last > exponent && digits[last] == '0')
        --last;
    if (value < 0)
        text->append(QLatin1Char('-'));
    if (exponent < 0) {
        text->append(QLatin1String("0."));
        for (int i = exponent + 1; i < 0; ++i)
            text->append(QLatin1Char('0'));
        text->append(QLatin1String(digits, last + 1));
        return true;
    }
    text->append(QLatin1String(digits, exponent + 1));
    if (last > exponent) {
        text->append(QLatin1Char('.'));
        text->append(QLatin1String(digits + exponent + 1, last - exponent));
    }
    return true;
}

} // namespace CaptionText
