#include "pluginsettings.h"

#include "base/log.h"

#include <QSettings>

#include <limits>

namespace {

const char group[] = "RadarPlugin";
// Each key holds an integer; the switches 0 or 1.
const char logLevelKey[] = "logLevel";
const char minZoomKey[] = "minZoom";
const char showSectorsKey[] = "showSectors";
const char showObjectsCaptionKey[] = "showObjectsCaption";

// Zoom levels of web maps; no map zooms beyond, so a value outside is a fault.
constexpr int zoomMinimum = 0;
constexpr int zoomMaximum = 30;
// At most this much of a stored value is quoted in a log line.
constexpr int quotedLength = 40;

} // namespace

// A stored value that is no integer, or lies outside [minimum, maximum], leaves the
// value held, with a warning.
void PluginSettings::readInt(const QSettings &settings, const char *key, int *value, int minimum, int maximum)
{
    const QVariant stored = settings.value(QLatin1String(key));
    if (!stored.isValid())
        return;
    bool ok = false;
    const qlonglong number = stored.toLongLong(&ok);
    if (ok && number >= minimum && number <= maximum) {
        *value = int(number);
        return;
    }
    const QString quoted = stored.toString().left(quotedLength);
    if (!ok) {
        RADAR_LOG_WARNING(pluginCategory(),
            tr("Setting '%1' is not a whole number ('%2'); %3 is used")
                .arg(QLatin1String(key), quoted)
                .arg(*value));
    } else {
        RADAR_LOG_WARNING(pluginCategory(),
            tr("Setting '%1' is outside %2 to %3 (%4); %5 is used")
                .arg(QLatin1String(key))
                .arg(minimum)
                .arg(maximum)
                .arg(quoted)
                .arg(*value));
    }
}

void PluginSettings::read()
{
    QSettings settings;
    settings.beginGroup(QLatin1String(group));
    // A level beyond 3 logs like 3, and any non-zero switch is on: any integer will do for those.
    constexpr int anyMinimum = std::numeric_limits<int>::min();
    constexpr int anyMaximum = std::numeric_limits<int>::max();
    readInt(settings, logLevelKey, &logLevel, anyMinimum, anyMaximum);
    readInt(settings, minZoomKey, &minZoom, zoomMinimum, zoomMaximum);
    int sectors = showSectors;
    readInt(settings, showSectorsKey, &sectors, anyMinimum, anyMaximum);
    showSectors = sectors != 0;
    int captions = showObjectsCaption;
    readInt(settings, showObjectsCaptionKey, &captions, anyMinimum, anyMaximum);
    showObjectsCaption = captions != 0;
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
