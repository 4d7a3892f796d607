/*
 * Builds the map window around a host made beforehand, and ties menus, tool bar and status bar to
 * the host, its view and its plug-in. Each action is made once and then placed in a menu, and some
 * in the tool bar too, so enabling or ticking it shows in both places. Commands go from an action
 * to the host, view or plug-in, some after a file or text dialog. Changes come back as signals
 * that refresh the actions and labels or put a passing message on the status bar.
 */
#include "mainwindow.h"

#include "edittracker.h"
#include "maphost.h"
#include "maplayer.h"
#include "mapscene.h"
#include "mapview.h"
#include "networkfile.h"
#include "networkplugin.h"
#include "pluginhost.h"
#include "rpcconnector.h"
#include "sensorspanel.h"
#include "tsdataloader.h"
#include "visibilityhint.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QToolBar>

// The order of the steps matters. The sensors panel comes before the actions and menus, as the
// filter action connects to it and the View menu takes its toggle action. The menus come before
// the layers, which need m_layersMenu. The host must outlive the window, whose destructor still
// calls it.
MainWindow::MainWindow(MapHost *host, QWidget *parent) : QMainWindow(parent), m_host(host)
{
    setWindowTitle(tr("maphost"));
    // The main window takes ownership of its central widget, so from here on the view is destroyed
    // with the window.
    setCentralWidget(host->view());
    host->view()->setFocus();
    m_sensorsPanel = new SensorsPanel(host, this);
    addDockWidget(Qt::RightDockWidgetArea, m_sensorsPanel);
    resizeDocks({m_sensorsPanel}, {m_sensorsPanel->sizeHint().width()}, Qt::Horizontal);
    createActions();
    createMenus();
    createToolBar();
    createStatusBar();
    // Layers that the scene already has get their menu entries here; later ones come through
    // layerAdded.
    for (MapLayer *layer : host->scene()->layers())
        addLayerAction(layer);
    connect(host->scene(), &MapScene::layerAdded, this, &MainWindow::addLayerAction);
    connect(host->plugin(), &PluginHost::propertiesChanged, this, &MainWindow::syncPluginActions);
    connect(host, &MapHost::connectionsChanged, this, &MainWindow::updateConnectionLabel);
    connect(host->tsDataLoader(), &TsDataLoader::fileLoaded, this, [this](const QString &file) {
        statusBar()->showMessage(tr("Lanes and zones of %1").arg(QFileInfo(file).fileName()), 4000);
    });
    connect(host->tsDataLoader(), &TsDataLoader::gaveUp, this, [this](const QStringList &files) {
        statusBar()->showMessage(
            tr("No sensor on the map for %1").arg(files.join(QStringLiteral(", "))), 10000);
    });
    connect(host, &MapHost::notice, this,
        [this](const HostNotice &notice) { statusBar()->showMessage(notice.text, noticeMs); });
    connect(host->edits(), &EditTracker::textChanged, this,
        [this](const QString &text) { statusBar()->showMessage(text, noticeMs); });
    connect(host, &MapHost::viewFitted, this,
        [this] { statusBar()->showMessage(tr("Map fitted to the sensors"), 10000); });
    // The signals connected above tell of changes only, so the state the host is already in is
    // read once here.
    syncPluginActions();
    updateConnectionLabel();
    resize(1280, 800);
}

// This body runs before the base classes delete the child widgets, so the view is still whole
// while the plug-in lets go of it.
MainWindow::~MainWindow()
{
    // The plug-in holds the view: it goes before the view does.
    m_host->shutdown();
}

// The checkable actions here act on triggered(), not toggled(): setChecked() emits only toggled(),
// so syncPluginActions() can set the ticks without writing the values back to the plug-in.
void MainWindow::createActions()
{
    PluginHost *plugin = m_host->plugin();
    MapView *view = m_host->view();

    m_loadNetwork = new QAction(tr("Load &network..."), this);
    connect(m_loadNetwork, &QAction::triggered, this, &MainWindow::loadNetwork);
    m_unloadNetwork = new QAction(tr("&Unload network"), this);
    connect(m_unloadNetwork, &QAction::triggered, m_host->network(), &NetworkPlugin::unload);
    m_loadTsData = new QAction(tr("Load &TS data..."), this);
    m_loadTsData->setIconText(tr("TS data..."));
    m_loadTsData->setShortcut(QKeySequence::Open);
    connect(m_loadTsData, &QAction::triggered, this, &MainWindow::loadTsData);
    m_clearTsData = new QAction(tr("&Clear all TS data"), this);
    // The lambda drops the checked flag that triggered() carries and calls the plug-in without a
    // serial; clearSensorTsData() of this window passes one.
    connect(m_clearTsData, &QAction::triggered, plugin, [plugin] { plugin->clearSensorTsData(); });
    m_clearSensorTsData = new QAction(tr("Clear TS data of a &sensor..."), this);
    connect(m_clearSensorTsData, &QAction::triggered, this, &MainWindow::clearSensorTsData);
    m_saveScreenshot = new QAction(tr("Save screens&hot..."), this);
    connect(m_saveScreenshot, &QAction::triggered, this, &MainWindow::saveScreenshot);
    m_quit = new QAction(tr("&Quit"), this);
    m_quit->setShortcut(QKeySequence::Quit);
    // Closes the window instead of ending the application directly, so that it goes the same way
    // as the window's own close button.
    connect(m_quit, &QAction::triggered, this, &QWidget::close);

    // Plus shares its key with the equals sign on many keyboards, so taking both lets the user
    // zoom in without Shift.
    m_zoomIn = new QAction(tr("Zoom &in"), this);
    // The map's own keys too, wherever the focus is; a text field takes them for its text first.
    m_zoomIn->setShortcuts(
        {QKeySequence(QKeySequence::ZoomIn), QKeySequence(Qt::Key_Plus), QKeySequence(Qt::Key_Equal)});
    connect(m_zoomIn, &QAction::triggered, view, &MapView::zoomIn);
    m_zoomOut = new QAction(tr("Zoom &out"), this);
    m_zoomOut->setShortcuts({QKeySequence(QKeySequence::ZoomOut), QKeySequence(Qt::Key_Minus)});
    connect(m_zoomOut, &QAction::triggered, view, &MapView::zoomOut);
    m_goHome = new QAction(tr("&Home"), this);
    m_goHome->setShortcut(Qt::Key_Home);
    m_goHome->setToolTip(tr("Back to the first view of the map, at its zoom"));
    connect(m_goHome, &QAction::triggered, m_host, &MapHost::goHome);

    m_settings = new QAction(tr("&Settings..."), this);
    connect(m_settings, &QAction::triggered, this, [this] { m_host->plugin()->showSettingsDialog(this); });
    m_showSectors = new QAction(tr("Show &sectors"), this);
    // Tool bar texts are short, so that the tool bar fits the window in every language.
    m_showSectors->setIconText(tr("Sectors"));
    m_showSectors->setCheckable(true);
    // A checkable action has changed its tick before it signals, so the flag is the new state and
    // can be passed on as it is.
    connect(m_showSectors, &QAction::triggered, plugin,
        [plugin](bool on) { plugin->setPluginProperty("sectorsVisible", on); });
    m_showCaptions = new QAction(tr("Show &captions"), this);
    m_showCaptions->setIconText(tr("Captions"));
    m_showCaptions->setCheckable(true);
    connect(m_showCaptions, &QAction::triggered, plugin,
        [plugin](bool on) { plugin->setPluginProperty("showCaptions", on); });
    m_allowEdit = new QAction(tr("Allow &editing"), this);
    m_allowEdit->setIconText(tr("Editing"));
    m_allowEdit->setCheckable(true);
    m_allowEdit->setToolTip(
        tr("Double-click a sector, drag its handles, click elsewhere to send the change"));
    // Goes through the host, not straight to the plug-in, because the host keeps the flag and
    // applies it again when a plug-in is loaded.
    connect(m_allowEdit, &QAction::triggered, m_host, &MapHost::setEditAllowed);
    m_filter = new QAction(tr("Sensor &filter"), this);
    m_filter->setShortcut(QKeySequence::Find);
    connect(m_filter, &QAction::triggered, m_sensorsPanel, &SensorsPanel::focusFilter);
    m_pause = new QAction(tr("&Pause"), this);
    m_pause->setCheckable(true);
    // One action serves both directions: ticking it pauses the plug-in, clearing the tick resumes
    // it.
    connect(m_pause, &QAction::triggered, plugin, [plugin](bool paused) {
        if (paused)
            plugin->pause();
        else
            plugin->resume();
    });
    m_addService = new QAction(tr("&Add service..."), this);
    connect(m_addService, &QAction::triggered, this, &MainWindow::addService);
    m_about = new QAction(tr("&About"), this);
    connect(m_about, &QAction::triggered, this, &MainWindow::about);
}

// Places the actions made by createActions() and keeps the Layers menu, which starts empty and is
// filled by addLayerAction().
void MainWindow::createMenus()
{
    QMenu *file = menuBar()->addMenu(tr("&File"));
    file->addAction(m_loadNetwork);
    file->addAction(m_unloadNetwork);
    file->addSeparator();
    file->addAction(m_loadTsData);
    file->addAction(m_clearTsData);
    file->addAction(m_clearSensorTsData);
    file->addSeparator();
    file->addAction(m_saveScreenshot);
    file->addSeparator();
    file->addAction(m_quit);

    QMenu *view = menuBar()->addMenu(tr("&View"));
    view->addAction(m_zoomIn);
    view->addAction(m_zoomOut);
    view->addAction(m_goHome);
    view->addSeparator();
    // This action belongs to the dock widget, which keeps its tick in step when the panel is
    // closed by its own button. Qt sets its text to the dock's title again if that title changes
    // later, so a new title would replace the text given here.
    QAction *panel = m_sensorsPanel->toggleViewAction();
    panel->setText(tr("Sensors &panel"));
    view->addAction(panel);
    m_layersMenu = view->addMenu(tr("&Layers"));

    QMenu *radar = menuBar()->addMenu(tr("&Radar"));
    radar->addAction(m_settings);
    radar->addSeparator();
    radar->addAction(m_showSectors);
    radar->addAction(m_showCaptions);
    radar->addAction(m_allowEdit);
    radar->addAction(m_filter);
    radar->addAction(m_pause);
    radar->addSeparator();
    radar->addAction(m_addService);

    menuBar()->addMenu(tr("&Help"))->addAction(m_about);
}

// The object name is what QMainWindow tells tool bars apart by when it saves or restores a window
// layout; it is not shown and must not be translated.
void MainWindow::createToolBar()
{
    QToolBar *bar = addToolBar(tr("Radar"));
    bar->setObjectName(QStringLiteral("radarToolBar"));
    // The actions have no icons, so the buttons show their icon texts. Where none was set, Qt
    // takes the action's text without the ampersand and the dots: "&Settings..." becomes
    // "Settings".
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->setMovable(false);
    bar->addAction(m_zoomOut);
    bar->addAction(m_zoomIn);
    bar->addAction(m_goHome);
    bar->addSeparator();
    bar->addAction(m_showSectors);
    bar->addAction(m_showCaptions);
    bar->addAction(m_allowEdit);
    bar->addAction(m_pause);
    bar->addSeparator();
    bar->addAction(m_loadTsData);
    bar->addAction(m_settings);
}

// The labels are permanent widgets, which stay at the right of the bar; the passing messages of
// showMessage() appear beside them and do not hide them.
void MainWindow::createStatusBar()
{
    m_hint = new VisibilityHint(m_host, this);
    m_hintLabel = new QLabel(m_hint->text(), this);
    connect(m_hint, &VisibilityHint::textChanged, m_hintLabel, &QLabel::setText);
    statusBar()->addPermanentWidget(m_hintLabel);
    m_connectionLabel = new QLabel(this);
    m_zoomLabel = new QLabel(this);
    m_cursorLabel = new QLabel(this);
    // Reserves room for the longest position, so that the labels do not shift as the cursor moves.
    // Latitude -12.5 and longitude -100.25 show as "-12.500000, -100.250000", 23 characters like
    // the sample.
    m_cursorLabel->setMinimumWidth(
        m_cursorLabel->fontMetrics().horizontalAdvance(QStringLiteral("-00.000000, -000.000000")));
    statusBar()->addPermanentWidget(m_connectionLabel);
    statusBar()->addPermanentWidget(m_zoomLabel);
    statusBar()->addPermanentWidget(m_cursorLabel);
    MapView *view = m_host->view();
    // Called once by hand, because zoomChanged reports only later changes and the label would stay
    // empty until the first zoom.
    auto showZoom = [this](int zoom) { m_zoomLabel->setText(tr("Zoom %1").arg(zoom)); };
    showZoom(view->zoom());
    connect(view, &MapView::zoomChanged, this, showZoom);
    // The point carries the latitude in x() and the longitude in y(), the reverse of the usual map
    // axes.
    connect(view, &MapView::cursorMoved, this, [this](const QPointF &latLon) {
        m_cursorLabel->setText(
            QStringLiteral("%1, %2").arg(latLon.x(), 0, 'f', 6).arg(latLon.y(), 0, 'f', 6));
    });
}

// Brings the actions in line with the plug-in, at the start and whenever its properties change,
// which includes changes made elsewhere than in this window.
void MainWindow::syncPluginActions()
{
    PluginHost *plugin = m_host->plugin();
    const bool loaded = plugin->isLoaded();
    // Only actions that need the plug-in are listed. Network, zoom, screenshot and service actions
    // stay enabled without one; a new action that calls the plug-in belongs in this list.
    for (QAction *action : {m_loadTsData, m_clearTsData, m_clearSensorTsData, m_settings, m_showSectors,
             m_showCaptions, m_allowEdit, m_filter, m_pause})
        action->setEnabled(loaded);
    m_showSectors->setChecked(plugin->pluginProperty("sectorsVisible").toBool());
    m_showCaptions->setChecked(plugin->pluginProperty("showCaptions").toBool());
    // Editing is read from the host, which holds the flag, while the two ticks above come from
    // plug-in properties.
    m_allowEdit->setChecked(m_host->editAllowed());
}

// Adds a menu entry tied to the layer in both directions. Unticking it emits toggled(false) and
// hides the layer; if the layer then reports visibleChanged(false), setChecked(false) changes
// nothing and emits nothing, so the round ends there.
void MainWindow::addLayerAction(MapLayer *layer)
{
    auto *action = m_layersMenu->addAction(layer->name());
    action->setCheckable(true);
    action->setChecked(layer->isVisible());
    connect(action, &QAction::toggled, layer, [layer](bool visible) { layer->setVisible(visible); });
    connect(layer, &MapLayer::visibleChanged, action, &QAction::setChecked);
    // The entry goes when its layer does, so the menu keeps no entry for a layer that no longer
    // exists.
    connect(layer, &QObject::destroyed, action, &QObject::deleteLater);
}

// Counts the connected services and lists the others in the tool tip. With three services of which
// one is connected, the label reads "Services 1/3" and the tool tip names the other two, each with
// its last error if it has one.
void MainWindow::updateConnectionLabel()
{
    const auto connectors = m_host->connectors();
    QStringList down;
    int up = 0;
    // The URL and the error are filled in by one arg() call with two arguments, so that a percent
    // sign in the URL, as in "%20", is not taken for a place marker when the error is put in.
    for (const RpcConnector *connector : connectors) {
        if (connector->isConnected())
            ++up;
        else if (connector->lastError().isEmpty())
            down.append(connector->url().toString());
        else
            down.append(tr("%1 (%2)").arg(connector->url().toString(), connector->lastError()));
    }
    m_connectionLabel->setText(tr("Services %1/%2").arg(up).arg(connectors.size()));
    m_connectionLabel->setToolTip(down.isEmpty()
            ? tr("All services connected")
            : tr("Not connected: %1").arg(down.join(QStringLiteral(", "))));
}

void MainWindow::loadNetwork()
{
    // A cancelled dialog returns an empty name.
    const QString file = QFileDialog::getOpenFileName(
        this, tr("Load network"), QString(), tr("Network files (*.json);;All files (*)"));
    if (file.isEmpty())
        return;
    // The file is read into a local object first, so a file that cannot be read leaves the network
    // on the map as it was.
    NetworkData data;
    QString error;
    if (!NetworkData::read(file, &data, &error)) {
        QMessageBox::warning(this, tr("Load network"), error);
        return;
    }
    // Besides drawing the network, this moves the view and its home position to the network's
    // centre.
    m_host->showNetwork(data);
    statusBar()->showMessage(
        tr("Network: %1 roads, %2 detectors").arg(data.roads.size()).arg(data.detectors.size()), 5000);
}

// Tries each file on its own, so a refused one does not stop those after it. If one of three files
// is refused, the other two are loaded and the message names only the refused one.
void MainWindow::loadTsData()
{
    const QStringList files = QFileDialog::getOpenFileNames(
        this, tr("Load TS data"), QString(), tr("TS data files (*.xml);;All files (*)"));
    QStringList refused;
    for (const QString &file : files) {
        if (!m_host->plugin()->loadSensorTsData(file))
            refused.append(QFileInfo(file).fileName());
    }
    // The count passed to tr() fills %n and lets a translation choose the right plural form.
    if (refused.isEmpty())
        statusBar()->showMessage(tr("Loaded %n TS data file(s)", nullptr, files.size()), 5000);
    else
        statusBar()->showMessage(tr("Not loaded (no sensor of the file on the map, or not readable): %1")
                                     .arg(refused.join(QStringLiteral(", "))),
            10000);
}

// The serial is trimmed and put in upper case before it goes to the plug-in: " ab12 " is passed as
// "AB12". Cancelling or entering only blanks clears nothing.
void MainWindow::clearSensorTsData()
{
    bool ok = false;
    const QString serial = QInputDialog::getText(
        this, tr("Clear TS data"), tr("Sensor serial:"), QLineEdit::Normal, QString(), &ok)
                               .trimmed();
    if (ok && !serial.isEmpty())
        m_host->plugin()->clearSensorTsData(serial.toUpper());
}

// Grabs the whole window with menus, panel and status bar, not the map alone. The format is given
// explicitly, so the file is a PNG whatever suffix the user types.
void MainWindow::saveScreenshot()
{
    const QString file = QFileDialog::getSaveFileName(
        this, tr("Save screenshot"), QStringLiteral("maphost.png"), tr("PNG images (*.png)"));
    if (!file.isEmpty() && !grab().save(file, "PNG"))
        QMessageBox::warning(this, tr("Save screenshot"), tr("Cannot write %1").arg(file));
}

void MainWindow::addService()
{
    bool ok = false;
    const QString text = QInputDialog::getText(this, tr("Add service"), tr("Service URL:"), QLineEdit::Normal,
        QStringLiteral("ws://127.0.0.1:"), &ok)
                             .trimmed();
    if (!ok || text.isEmpty())
        return;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("ws") && url.scheme() != QLatin1String("wss"))) {
        QMessageBox::warning(this, tr("Add service"), tr("Not a ws:// URL: %1").arg(text));
        return;
    }
    m_host->addService(url);
    updateConnectionLabel();
}

// Shows the version and file of the plug-in, or why none is loaded, and adds a line on the central
// meridian once the host has a text for it.
void MainWindow::about()
{
    PluginHost *plugin = m_host->plugin();
    const QString text = plugin->isLoaded()
        ? tr("Radar plug-in %1\n%2")
              .arg(plugin->pluginProperty("moduleVersion").toString(), plugin->fileName())
        : tr("No plug-in loaded: %1").arg(plugin->errorString());
    const QString meridian = m_host->centralMeridianOrigin();
    QMessageBox::about(
        this, tr("About maphost"), meridian.isEmpty() ? text : text + QLatin1Char('\n') + meridian);
}
