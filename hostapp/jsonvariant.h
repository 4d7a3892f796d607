// Reads JSON text straight into QVariant values, as QJsonDocument::toVariant()
// gives them (objects as QVariantMap, arrays as QVariantList, numbers as
// double, null as a nullptr variant), without building a document first: the
// client reads every notification this way, tens of thousands of objects a second.
#pragma once

#include <QString>
#include <QVariant>

namespace JsonVariant {

// Nesting deeper than this is refused, so that hostile input cannot exhaust the stack.
constexpr int maxDepth = 256;

// False, with the reason and offset in error, when the text is not one JSON value.
bool parse(const QString &text, QVariant *value, QString *error = nullptr);

} // namespace JsonVariant
