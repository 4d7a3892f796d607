// One run of maphost from its options: the translations, the central meridian,
// the network, the host objects and the window, the plug-in and the services;
// then the event loop, with a window or headless.
#pragma once

#include "hostoptions.h"
#include "hosttranslations.h"
#include "networkfile.h"

#include <QString>

#include <memory>

class FrameStats;
class MainWindow;
class MapHost;

class HostSession
{
public:
    enum ExitCode { Success = 0, PluginNotLoaded = 1, BadArguments = 2 };

    explicit HostSession(const HostOptions &options);
    ~HostSession();

    // Success, or the exit code of a run that cannot start (its reason printed).
    int setUp();
    // The event loop's exit code.
    int run();

    // Null before setUp().
    MapHost *host() const { return m_host.get(); }
    MainWindow *window() const { return m_window.get(); }

private:
    void installTranslations();
    bool readNetwork();
    void fixCentralMeridian();
    bool loadPlugin();
    void placeMap();

    HostOptions m_options;
    HostTranslations m_translations;
    NetworkData m_network;
    std::unique_ptr<MapHost> m_host;
    std::unique_ptr<MainWindow> m_window;
    FrameStats *m_stats = nullptr;
};
