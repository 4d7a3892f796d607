// maphost: loads the radar plug-in into a map window and connects it to radar
// data services; or, headless, runs offscreen for a while and writes a screenshot.
#include "framestats.h"
#include "headlessrunner.h"
#include "hostoptions.h"
#include "hosttranslations.h"
#include "mainwindow.h"
#include "maphost.h"
#include "mapview.h"
#include "networkfile.h"
#include "pluginhost.h"
#include "tsdataloader.h"

#include "geo/geoconfig.h"

#include <QApplication>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>

#include <cmath>
#include <cstdio>

namespace {

enum ExitCode { PluginNotLoaded = 1, BadArguments = 2 };

QtMessageHandler defaultHandler = nullptr;

// The offscreen platform warns about window features it does not have; the
// headless run does not need them.
void quietOffscreenHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && message.contains(QLatin1String("does not support propagateSizeHints")))
        return;
    defaultHandler(type, context, message);
}

} // namespace

int main(int argc, char *argv[])
{
    // Arguments first, so that help and errors need no display.
    HostOptions options;
    {
        QCoreApplication parsing(argc, argv);
        QString message;
        switch (HostOptions::parse(parsing.arguments(), &options, &message)) {
        case HostOptions::Help:
            std::printf("%s", qPrintable(message));
            return 0;
        case HostOptions::Error:
            std::fprintf(stderr, "maphost: %s\n", qPrintable(message.simplified()));
            return BadArguments;
        case HostOptions::Run:
            break;
        }
    }
    // The platform is chosen when the application object is made.
    if (options.isHeadless()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        defaultHandler = qInstallMessageHandler(quietOffscreenHandler);
    }
    // QGuiApplication takes some options of the command line as its own, among
    // them -plugin (also spelt --plugin), which it would try to load as a Qt
    // plug-in; maphost's options are parsed already, so it gets none.
    int qtArgc = 1;
    char *qtArgv[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);
    QCoreApplication::setOrganizationName(QStringLiteral("RadarMap"));
    QCoreApplication::setApplicationName(QStringLiteral("maphost"));

    // Before any window exists and before the plug-in's root object is made:
    // both set their texts while they are built.
    const QLocale locale = options.language.isEmpty() ? QLocale::system() : QLocale(options.language);
    QLocale::setDefault(locale);
    HostTranslations translations;
    translations.install(locale);
    if (!options.language.isEmpty() && !translations.hasHostCatalogue() &&
        locale.language() != QLocale::English)
        std::fprintf(stderr, "maphost: no translation of maphost into %s; its texts stay English\n",
            qPrintable(locale.name()));
    if (translations.hasHostCatalogue() && !translations.hasQtCatalogue())
        std::fprintf(stderr, "maphost: Qt's catalogue for %s is not in %s; Qt's own texts stay English\n",
            qPrintable(locale.name()), qPrintable(HostTranslations::qtCatalogueDirectory()));

    // The metric plane must be fixed before the plug-in converts anything.
    NetworkData network;
    const bool hasNetwork = !options.networkFile.isEmpty();
    if (hasNetwork) {
        QString error;
        if (!NetworkData::read(options.networkFile, &network, &error)) {
            std::fprintf(stderr, "maphost: %s\n", qPrintable(error));
            return BadArguments;
        }
        setGeoCentralMeridian(network.centralMeridian);
        const double convergence = network.gridConvergenceAtCenter();
        if (!network.hasCentralMeridian && std::abs(convergence) >= 0.5)
            std::fprintf(stderr,
                "maphost: %s gives no \"centralMeridian\"; with 0 grid north is %.1f degrees off "
                "true north at the map's centre, and sensor angles with it\n",
                qPrintable(options.networkFile), convergence);
    } else if (options.hasCenter) {
        setGeoCentralMeridian(options.center.y());
    }

    MapHost host;
    host.view()->setViewUpdates(options.viewUpdates);
    host.view()->setZoom(options.zoom);
    MainWindow window(&host);
    if (hasNetwork)
        host.showNetwork(network);
    if (options.hasCenter) {
        host.setHome(options.center, options.zoom);
        host.goHome();
    }

    const bool pluginLoaded = host.loadPlugin(PluginHost::candidateFiles(options.pluginFile));
    if (!pluginLoaded) {
        const QString error = host.plugin()->errorString();
        std::fprintf(stderr, "maphost: cannot load the plug-in: %s\n", qPrintable(error));
        if (options.isHeadless())
            return PluginNotLoaded;
        QMessageBox::warning(
            &window, MainWindow::tr("maphost"), MainWindow::tr("Cannot load the plug-in:\n%1").arg(error));
    } else if (translations.hasHostCatalogue() && !host.plugin()->isTranslated()) {
        std::fprintf(stderr,
            "maphost: the plug-in has no catalogue for %s beside it; its texts stay English\n",
            qPrintable(locale.name()));
    }
    for (const QUrl &url : qAsConst(options.urls))
        host.addService(url);
    if (!options.tsDataFiles.isEmpty())
        host.tsDataLoader()->add(options.tsDataFiles);
    else if (hasNetwork)
        host.tsDataLoader()->add(TsDataLoader::filesIn(QFileInfo(options.networkFile).absolutePath()));

    FrameStats *stats = options.stats ? new FrameStats(&host, &host) : nullptr;
    window.show();
    // Keep the map where it was put once the window has its final size.
    if (hasNetwork || options.hasCenter)
        host.view()->setMapCenter(host.home());
    else
        host.fitViewOnFirstList(options.hasZoom);

    int code = 0;
    if (options.isHeadless()) {
        HeadlessRunner runner(&host, &window, stats);
        QObject::connect(&runner, &HeadlessRunner::finished, &app, &QCoreApplication::exit);
        runner.start(options.headlessSeconds, options.screenshotFile);
        code = app.exec();
    } else {
        code = app.exec();
        if (stats)
            std::printf("%s\n", qPrintable(stats->summary()));
    }
    return code;
}
