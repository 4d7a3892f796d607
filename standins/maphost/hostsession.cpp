/*
 * Builds one run from the parsed options, then hands control to Qt's event loop. setUp() does the
 * ordered work, each step relying on those before it: texts, network file, host and window,
 * meridian, plug-in, data sources and last the position of the map. It ends early for an
 * unreadable network file and, when headless, for a plug-in that does not load. run() needs a
 * setUp() that succeeded, because it uses the host and the window made there. Problems are printed
 * to stderr, one line each.
 */
#include "hostsession.h"

#include "framestats.h"
#include "headlessrunner.h"
#include "mainwindow.h"
#include "maphost.h"
#include "mapview.h"
#include "pluginhost.h"
#include "tsdataloader.h"

#include <QApplication>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>

#include <cmath>
#include <cstdio>

namespace {

void printError(const QString &text)
{
    std::fprintf(stderr, "maphost: %s\n", qPrintable(text));
}

// A notice as a log line: "maphost: cannot connect to ...".
void printNotice(const HostNotice &notice)
{
    // left(1) and mid(1) both accept an empty text, so an empty notice prints just the prefix.
    printError(notice.logLine.left(1).toLower() + notice.logLine.mid(1));
}

} // namespace

HostSession::HostSession(const HostOptions &options) : m_options(options) { }

HostSession::~HostSession()
{
    // The window's end releases the plug-in before the host's objects go.
    m_window.reset();
    // Reset explicitly so that the order does not hang on the order in which the members are
    // declared.
    m_host.reset();
}

int HostSession::setUp()
{
    // Before any window exists and before the plug-in's root object is made:
    // both set their texts while they are built.
    installTranslations();
    // Read before the host is made, so a bad file ends the run with no window to take down.
    // Without a file this passes and m_network keeps its defaults.
    if (!readNetwork())
        return BadArguments;

    m_host = std::make_unique<MapHost>();
    // Connected before the steps below, so that notices they raise are printed too. The host is
    // also the context object, which ends the connection with it.
    QObject::connect(m_host.get(), &MapHost::notice, m_host.get(), &printNotice);
    m_host->view()->setViewUpdates(m_options.viewUpdates);
    m_host->view()->setZoom(m_options.zoom);
    m_window = std::make_unique<MainWindow>(m_host.get());
    // The metric plane must be fixed before anything is converted.
    fixCentralMeridian();
    if (!m_options.networkFile.isEmpty())
        m_host->showNetwork(m_network);
    // The centre becomes the home position, which placeMap() reads back through home() once the
    // window is shown.
    if (m_options.hasCenter) {
        m_host->setHome(m_options.center, m_options.zoom);
        m_host->goHome();
    }
    // loadPlugin() stands first in the condition so that it runs in both modes. With a window the
    // run goes on without the plug-in, after the warning.
    if (!loadPlugin() && m_options.isHeadless())
        return PluginNotLoaded;

    for (const QUrl &url : qAsConst(m_options.urls))
        m_host->addService(url);
    // Files named in the options replace the search; the network file's folder is looked through
    // only when none are named. For /maps/town.json that folder is /maps.
    if (!m_options.tsDataFiles.isEmpty())
        m_host->tsDataLoader()->add(m_options.tsDataFiles);
    else if (!m_options.networkFile.isEmpty())
        m_host->tsDataLoader()->add(TsDataLoader::filesIn(QFileInfo(m_options.networkFile).absolutePath()));
    if (m_options.stats)
        m_stats = new FrameStats(m_host.get(), m_host.get());
    m_window->show();
    placeMap();
    return Success;
}

int HostSession::run()
{
    if (m_options.isHeadless()) {
        // The runner can live on the stack because exec() returns only when the loop has ended.
        // The value that finished carries becomes exec()'s result, and so the exit code.
        HeadlessRunner runner(m_host.get(), m_window.get(), m_stats);
        QObject::connect(&runner, &HeadlessRunner::finished, qApp, &QCoreApplication::exit);
        runner.start(m_options.headlessSeconds, m_options.screenshotFile);
        return QApplication::exec();
    }
    const int code = QApplication::exec();
    // The host still exists here, as it goes only in the destructor. A headless run hands the
    // statistics to the runner instead.
    if (m_stats)
        std::printf("%s\n", qPrintable(m_stats->summary()));
    return code;
}

void HostSession::installTranslations()
{
    const QLocale locale = m_options.language.isEmpty() ? QLocale::system() : QLocale(m_options.language);
    // From here on a default-constructed QLocale is this one; loadPlugin() names it that way in
    // its message.
    QLocale::setDefault(locale);
    m_translations.install(locale);
    // Reported only for a language that was asked for. The built-in texts are English, so English
    // needs no catalogue, and an untranslated system language passes silently.
    if (!m_options.language.isEmpty() && !m_translations.hasHostCatalogue() &&
        locale.language() != QLocale::English)
        printError(
            QStringLiteral("no translation of maphost into %1; its texts stay English").arg(locale.name()));
    // Matters only once the host's own texts are translated; otherwise both stay English and
    // nothing is mixed.
    if (m_translations.hasHostCatalogue() && !m_translations.hasQtCatalogue())
        printError(QStringLiteral("Qt's catalogue for %1 is not in %2; Qt's own texts stay English")
                       .arg(locale.name(), HostTranslations::qtCatalogueDirectory()));
}

bool HostSession::readNetwork()
{
    if (m_options.networkFile.isEmpty())
        return true;
    QString error;
    if (NetworkData::read(m_options.networkFile, &m_network, &error))
        return true;
    printError(error);
    return false;
}

// The option first, then the network file's, then the centre given; else the
// first sensor list's.
void HostSession::fixCentralMeridian()
{
    const QString networkName = QFileInfo(m_options.networkFile).fileName();
    if (m_options.hasCentralMeridian) {
        m_host->fixCentralMeridian(m_options.centralMeridian, QStringLiteral("--central-meridian"));
    } else if (m_network.hasCentralMeridian) {
        m_host->fixCentralMeridian(m_network.centralMeridian, networkName);
    } else if (!m_options.networkFile.isEmpty()) {
        // Neither the option nor the file gives a meridian, so none is fixed here. This branch
        // comes before the one for the centre, so a given centre does not decide the meridian of a
        // network. The sign of the convergence does not matter: 0.4 stays silent, -1.2 is
        // reported.
        const double convergence = m_network.gridConvergenceAtCenter();
        if (std::abs(convergence) >= 0.5)
            printError(QStringLiteral("%1 gives no \"centralMeridian\"; with 0 grid north is %2 degrees off "
                                      "true north at the map's centre, and sensor angles with it")
                           .arg(m_options.networkFile)
                           .arg(convergence, 0, 'f', 1));
    } else if (m_options.hasCenter) {
        // The centre's y is its longitude, the coordinate that names a meridian.
        m_host->fixCentralMeridian(m_options.center.y(), QStringLiteral("--center"));
    } else {
        m_host->takeCentralMeridianFromFirstList();
    }
}

bool HostSession::loadPlugin()
{
    PluginHost *plugin = m_host->plugin();
    if (!m_host->loadPlugin(PluginHost::candidateFiles(m_options.pluginFile))) {
        printError(QStringLiteral("cannot load the plug-in: %1").arg(plugin->errorString()));
        // The message box blocks until it is answered, which nobody would do in a headless run.
        if (!m_options.isHeadless())
            QMessageBox::warning(m_window.get(), MainWindow::tr("maphost"),
                MainWindow::tr("Cannot load the plug-in:\n%1").arg(plugin->errorString()));
        return false;
    }
    if (m_translations.hasHostCatalogue() && !plugin->isTranslated())
        printError(QStringLiteral("the plug-in has no catalogue for %1 beside it; its texts stay English")
                       .arg(QLocale().name()));
    return true;
}

// Once the window has its final size: where the map was put, or fitted to the sensors later.
void HostSession::placeMap()
{
    // With neither a network nor a centre there is no place to show yet, so the view waits for the
    // first list. hasZoom tells the host whether the zoom was given or is just the default.
    if (!m_options.networkFile.isEmpty() || m_options.hasCenter)
        m_host->view()->setMapCenter(m_host->home());
    else
        m_host->fitViewOnFirstList(m_options.hasZoom);
}
