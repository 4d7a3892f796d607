// Numeric conversions of values received from the network.
#pragma once

#include <QVariant>

#include <cmath>

namespace VariantNumbers {

// A variant's type and the address of its value, as QVariant::userType() and
// QVariant::constData() give them, inline: on Qt 5 both are calls into the library, and
// they are made for every value of every object.
inline int typeOf(const QVariant &value)
{
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    return int(value.data_ptr().type);
#else
    return value.userType();
#endif
}

inline const void *dataOf(const QVariant &value)
{
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    const QVariant::Private &d = value.data_ptr();
    return d.is_shared ? d.data.shared->ptr : static_cast<const void *>(&d.data);
#else
    return value.constData();
#endif
}

// As QVariant::toInt(), but a value outside int's range (or a non-finite real)
// does not convert instead of wrapping around.
int toInt(const QVariant &value, bool *ok);

// As QVariant::toDouble() for any other type, but NaN and infinities do not convert.
double otherToFiniteDouble(const QVariant &value, bool *ok);

// As QVariant::toDouble(), but NaN and infinities do not convert. Inline for the
// type that parsed JSON gives most: it is read for every value of every object.
inline double toFiniteDouble(const QVariant &value, bool *ok)
{
    if (typeOf(value) != QMetaType::Double)
        return otherToFiniteDouble(value, ok);
    const double d = *static_cast<const double *>(dataOf(value));
    *ok = std::isfinite(d);
    return *ok ? d : 0;
}

} // namespace VariantNumbers
