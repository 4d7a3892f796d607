// The map window: the view, with menus and a tool bar for everything a user
// of the radar plug-in does, and a status bar with zoom level, cursor position
// and the state of the service connections.
#pragma once

#include <QMainWindow>

class MapHost;
class MapLayer;
class QAction;
class QLabel;
class QLineEdit;
class QMenu;

class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(MapHost *host, QWidget *parent = nullptr);
    ~MainWindow() override;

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
    void applyFilter();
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
    QAction *m_centerOnNetwork = nullptr;
    QAction *m_settings = nullptr;
    QAction *m_showSectors = nullptr;
    QAction *m_showCaptions = nullptr;
    QAction *m_allowEdit = nullptr;
    QAction *m_filter = nullptr;
    QAction *m_pause = nullptr;
    QAction *m_addService = nullptr;
    QAction *m_about = nullptr;
    QMenu *m_layersMenu = nullptr;
    QLineEdit *m_filterEdit = nullptr;
    QLabel *m_zoomLabel = nullptr;
    QLabel *m_cursorLabel = nullptr;
    QLabel *m_connectionLabel = nullptr;
};
