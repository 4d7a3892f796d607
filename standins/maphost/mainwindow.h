// The map window: the view, with menus and a tool bar for everything a user
// of the radar plug-in does, the sensors panel, and a status bar with a hint
// when no sensor shows, zoom level, cursor position and the state of the
// service connections.
#pragma once

#include <QMainWindow>

class MapHost;
class MapLayer;
class QAction;
class QLabel;
class QMenu;
class SensorsPanel;
class VisibilityHint;

class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // How long a notice of the host stays on the status bar.
    static constexpr int noticeMs = 15000;

    explicit MainWindow(MapHost *host, QWidget *parent = nullptr);
    ~MainWindow() override;

    SensorsPanel *sensorsPanel() const { return m_sensorsPanel; }

private:
    void createActions();
    void createMenus();
    void createToolBar();
    void createStatusBar();
    void syncPluginActions();
    void addLayerAction(MapLayer *layer);
    void updateConnectionLabel();

    void loadNetwork();
    void loadTsData();
    void clearSensorTsData();
    void saveScreenshot();
    void addService();
    void about();

    MapHost *m_host;
    QAction *m_loadNetwork = nullptr;
    QAction *m_unloadNetwork = nullptr;
    QAction *m_loadTsData = nullptr;
    QAction *m_clearTsData = nullptr;
    QAction *m_clearSensorTsData = nullptr;
    QAction *m_saveScreenshot = nullptr;
    QAction *m_quit = nullptr;
    QAction *m_zoomIn = nullptr;
    QAction *m_zoomOut = nullptr;
    QAction *m_goHome = nullptr;
    QAction *m_settings = nullptr;
    QAction *m_showSectors = nullptr;
    QAction *m_showCaptions = nullptr;
    QAction *m_allowEdit = nullptr;
    QAction *m_filter = nullptr;
    QAction *m_pause = nullptr;
    QAction *m_addService = nullptr;
    QAction *m_about = nullptr;
    QMenu *m_layersMenu = nullptr;
    SensorsPanel *m_sensorsPanel = nullptr;
    VisibilityHint *m_hint = nullptr;
    QLabel *m_hintLabel = nullptr;
    QLabel *m_zoomLabel = nullptr;
    QLabel *m_cursorLabel = nullptr;
    QLabel *m_connectionLabel = nullptr;
};
