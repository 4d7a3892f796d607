// Numeric conversions of values received from the network.
#pragma once

#include <QVariant>

#include <cmath>

namespace VariantNumbers {

// As QVariant::toInt(), but a value outside int's range (or a non-finite real)
// does not convert instead of wrapping around.
int toInt(const QVariant &value, bool *ok);

// As QVariant::toDouble() for any other type, but NaN and infinities do not convert.
double otherToFiniteDouble(const QVariant &value, bool *ok);

// As QVariant::toDouble(), but NaN and infinities do not convert. Inline for the
// type that parsed JSON gives most: it is read for every value of every object.
inline double toFiniteDouble(const QVariant &value, bool *ok)
{
    if (value.userType() != QMetaType::Double)
        return otherToFiniteDouble(value, ok);
    const double d = *static_cast<const double *>(value.constData());
    *ok = std::isfinite(d);
    return *ok ? d : 0;
}

} // namespace VariantNumbers
