#include "captiontext.h"

#include <cmath>

namespace CaptionText {

char *writeInteger(char *out, int value)
{
    char digits[10];
    int count = 0;
    // Through an unsigned magnitude: -INT_MIN does not fit an int.
    unsigned magnitude = value < 0 ? 0u - unsigned(value) : unsigned(value);
    do {
        digits[count++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0)
        *out++ = '-';
    while (count > 0)
        *out++ = digits[--count];
    return out;
}

char *writeNumber(char *out, double value)
{
    if (value == 0 && !std::signbit(value)) {
        *out++ = '0';
        return out;
    }
    const double magnitude = std::abs(value);
    // Powers of ten that a double holds exactly, and the decades at which %g starts.
    static constexpr double powers[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
    static constexpr double decades[] = {1e-4, 1e-3, 1e-2, 1e-1, 1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6};
    // Beyond these %g writes an exponent; NaN fails both tests.
    if (!(magnitude >= decades[0] && magnitude < decades[10]))
        return nullptr;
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
        return nullptr;
    long significand = long(whole) + (fraction > 0.5 ? 1 : 0);
    if (significand >= 1000000) {
        // Rounded up into the next decade.
        significand /= 10;
        if (++exponent > 5)
            return nullptr;
    } else if (significand < 100000) {
        // A decade's bound that the double lies just below.
        return nullptr;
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
        *out++ = '-';
    if (exponent < 0) {
        *out++ = '0';
        *out++ = '.';
        for (int i = exponent + 1; i < 0; ++i)
            *out++ = '0';
        for (int i = 0; i <= last; ++i)
            *out++ = digits[i];
        return out;
    }
    for (int i = 0; i <= exponent; ++i)
        *out++ = digits[i];
    if (last > exponent) {
        *out++ = '.';
        for (int i = exponent + 1; i <= last; ++i)
            *out++ = digits[i];
    }
    return out;
}

void write(QString *text, int id, const double (&numbers)[5])
{
    static const char *const labels[] = {",x=", ",y=", ",angle=", "\nspeed=", " m/s,length=", " m"};
    const auto append = [](char *out, const char *label) {
        while (*label)
            *out++ = *label++;
        return out;
    };
    char buffer[128];
    char *end = writeInteger(append(buffer, "id="), id);
    for (int i = 0; end && i < 5; ++i)
        end = writeNumber(append(end, labels[i]), numbers[i]);
    if (end) {
        end = append(end, labels[5]);
        const int length = int(end - buffer);
        text->resize(length);
        QChar *characters = text->data();
        for (int i = 0; i < length; ++i)
            characters[i] = QLatin1Char(buffer[i]);
        return;
    }
    text->clear();
    text->append(QLatin1String(buffer, int(writeInteger(append(buffer, "id="), id) - buffer)));
    for (int i = 0; i < 5; ++i) {
        text->append(QLatin1String(labels[i]));
        char *number = writeNumber(buffer, numbers[i]);
        if (number)
            text->append(QLatin1String(buffer, int(number - buffer)));
        else
            text->append(QStringLiteral("%1").arg(numbers[i]));
    }
    text->append(QLatin1String(labels[5]));
}

} // namespace CaptionText
