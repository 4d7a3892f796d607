/*
 * Converts a variant by its stored type, so that a number that does not fit yields 0 and a false
 * ok instead of wrapping. Integers are compared in 64 bits before they are narrowed.
 */
#include "variantnumbers.h"

#include <QVariant>
#include <QtNumeric>

#include <cmath>
#include <limits>

namespace VariantNumbers {

int toInt(const QVariant &value, bool *ok)
{
    constexpr qlonglong intMin = std::numeric_limits<int>::min();
    constexpr qlonglong intMax = std::numeric_limits<int>::max();

    switch (typeOf(value)) {
    case QMetaType::Int:
        *ok = true;
        return *static_cast<const int *>(dataOf(value));
    case QMetaType::LongLong: {
        const qlonglong l = *static_cast<const qlonglong *>(dataOf(value));
        *ok = l >= intMin && l <= intMax;
        return *ok ? int(l) : 0;
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        // NaN fails both comparisons, hence the negated test. 2147483647.5 passes it but rounds to
        // 2147483648, which the check after rounding refuses.
        const double d = value.toDouble();
        // Rounded as Qt rounds, but only where the rounding cannot overflow.
        if (!(d > double(intMin) - 1 && d < double(intMax) + 1)) {
            *ok = false;
            return 0;
        }
        const qint64 rounded = qRound64(d);
        *ok = rounded >= intMin && rounded <= intMax;
        return *ok ? int(rounded) : 0;
    }
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        // Compared as unsigned: as a signed number, 18446744073709551615 would become -1 and pass
        // for an int.
        const qulonglong u = value.toULongLong(ok);
        *ok = *ok && u <= qulonglong(intMax);
        return *ok ? int(u) : 0;
    }
    default: {
        const qlonglong l = value.toLongLong(ok);
        *ok = *ok && l >= intMin && l <= intMax;
        return *ok ? int(l) : 0;
    }
    }
}

double otherToFiniteDouble(const QVariant &value, bool *ok)
{
    double d = 0;
    if (typeOf(value) == QMetaType::LongLong) {
        d = double(*static_cast<const qlonglong *>(dataOf(value)));
        *ok = true;
    } else {
        d = value.toDouble(ok);
    }
    // Qt converts the string "nan" successfully, so ok alone does not prove a finite number.
    if (*ok && !std::isfinite(d)) {
        *ok = false;
        return 0;
    }
    return d;
}

} // namespace VariantNumbers
