/*
 * Builds one message twice from the same arguments, once from the translated pattern and once from
 * the English source.
 */
#include "hostnotice.h"

#include <QCoreApplication>

namespace {

QString filled(const QString &pattern, const QStringList &arguments)
{
    switch (arguments.size()) {
    case 0:
        return pattern;
    case 1:
        return pattern.arg(arguments.at(0));
    case 2:
        return pattern.arg(arguments.at(0), arguments.at(1));
    // Only the first three arguments are used, which is why make asserts that there are no more.
    default:
        return pattern.arg(arguments.at(0), arguments.at(1), arguments.at(2));
    }
}

} // namespace

HostNotice HostNotice::make(const char *context, const char *source, const QStringList &arguments)
{
    Q_ASSERT(arguments.size() <= 3);
    return {filled(QCoreApplication::translate(context, source), arguments),
        filled(QString::fromUtf8(source), arguments)};
}
