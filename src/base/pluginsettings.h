// The plug-in's persisted settings: four integers in the group "RadarPlugin" of
// the host application's settings store. The root object reads them when it is
// created; the settings dialog writes them. A default-constructed value holds
// the defaults, which the rest of the plug-in takes from here.
#pragma once

struct PluginSettings
{
    int logLevel = 2;
    int minZoom = 16;
    bool showSectors = false;
    bool showObjectsCaption = false;

    // Keys absent from the store keep the values already held.
    void read();
    void write() const;
};
