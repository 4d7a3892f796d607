// The plug-in's persisted settings: four integers in the group "RadarPlugin" of
// the host application's settings store. The root object reads them when it is
// created; the settings dialog writes them. A default-constructed value holds
// the defaults, which the rest of the plug-in takes from here.
#pragma once

#include <QCoreApplication>

class QSettings;

struct PluginSettings
{
    // Its log lines are the root object's, which reads the settings.
    Q_DECLARE_TR_FUNCTIONS(RadarPlugin)

public:
    int logLevel = 2;
    int minZoom = 16;
    bool showSectors = false;
    bool showObjectsCaption = false;

    // Keys absent from the store keep the values already held, and so do values that
    // are no integer or out of range, with a warning.
    void read();
    void write() const;

private:
    static void readInt(const QSettings &settings, const char *key, int *value, int minimum, int maximum);
};
