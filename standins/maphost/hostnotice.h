// Something the operator is told: in the user's language on the status bar, and
// in English on standard error, as maphost's other log lines are.
#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>

struct HostNotice
{
    QString text;
    QString logLine;

    // source is marked for lupdate with QT_TRANSLATE_NOOP in that context; the arguments
    // replace %1, %2, ... in one pass, in both languages.
    static HostNotice make(const char *context, const char *source, const QStringList &arguments);
};

Q_DECLARE_METATYPE(HostNotice)
