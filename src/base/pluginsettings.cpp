#include "pluginsettings.h"

#include <QSettings>

namespace {

const char group[] = "RadarPlugin";
// Each key holds an integer; the switches 0 or 1.
const char logLevelKey[] = "logLevel";
const char minZoomKey[] = "minZoom";
const char showSectorsKey[] = "showSectors";
const char showObjectsCaptionKey[] = "showObjectsCaption";

} // namespace

void PluginSettings::read()
{
    QSettings settings;
    settings.beginGroup(QLatin1String(group));
    logLevel = settings.value(QLatin1String(logLevelKey), logLevel).toInt();
    minZoom = settings.value(QLatin1String(minZoomKey), minZoom).toInt();
    showSectors = settings.value(QLatin1String(showSectorsKey), int(showSectors)).toInt() != 0;
    showObjectsCaption =
        settings.value(QLatin1String(showObjectsCaptionKey), int(showObjectsCaption)).toInt() != 0;
}

void PluginSettings::write() const
{
    QSettings settings;
    settings.beginGroup(QLatin1String(group));
    settings.setValue(QLatin1String(logLevelKey), logLevel);
    settings.setValue(QLatin1String(showSectorsKey), showSectors ? 1 : 0);
    settings.setValue(QLatin1String(showObjectsCaptionKey), showObjectsCaption ? 1 : 0);
    settings.setValue(QLatin1String(minZoomKey), minZoom);
}
