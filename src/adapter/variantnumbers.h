// Numeric conversions of values received from the network.
#pragma once

class QVariant;

namespace VariantNumbers {

// As QVariant::toInt(), but a value outside int's range (or a non-finite real)
// does not convert instead of wrapping around.
int toInt(const QVariant &value, bool *ok);

// As QVariant::toDouble(), but NaN and infinities do not convert.
double toFiniteDouble(const QVariant &value, bool *ok);

} // namespace VariantNumbers
