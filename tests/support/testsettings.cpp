/*
 * Redirects both INI scopes; call it first, since setPath() leaves existing QSettings objects
 * unchanged.
 */
#include "testsettings.h"

#include <QSettings>
#include <QString>

void useTestSettings(const QString &dir)
{
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir);
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, dir + QLatin1String("/system"));
}
