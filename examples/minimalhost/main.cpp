// minimalhost: the smallest complete host of the radar plug-in. It loads the
// plug-in with QPluginLoader, gives it a map view with a scene that hands out
// layers, a network plug-in and one JSON-RPC client per radar data service,
// and drives it only by name through the meta-object system.
//
//   minimalhost [--plugin FILE] [--check SECONDS] [--verbose] LAT LON URL...
#include "jsonrpcclient.h"
#include "mapobjects.h"

#include "geo/geoconfig.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>
#include <QPluginLoader>
#include <QTimer>
#include <QTranslator>
#include <QUrl>

#include <cstdio>

namespace {

// Keeps one service connected: a client serves one connection, so a lost or failed one is
// replaced by a new client, handed to the plug-in again.
void connectService(QObject *radars, const QUrl &url)
{
    auto *client = new JsonRpcObject(url, QCoreApplication::instance()); // deleted by the plug-in, or at exit
    client->setObjectName(url.toString()); // the plug-in's log category for this connection
    QObject::connect(client, &QObject::destroyed, radars,
        [radars, url] { QTimer::singleShot(1000, radars, [radars, url] { connectService(radars, url); }); });
    // The plug-in deletes a client after connected(false); one that never connected is ours to delete.
    QObject::connect(client, &JsonRpcObject::connected, client, [client](bool up) {
        if (!up)
            QObject::disconnect(client, nullptr, client, nullptr);
    });
    QTimer::singleShot(5000, client, [client] {
        if (!client->isConnected())
            client->deleteLater();
    });
    QMetaObject::invokeMethod(radars, "addSensorsObject", Q_ARG(QObject *, client));
}

// Sector items are the children of the plug-in's layers, object markers the children of a sector.
void countItems(const QGraphicsScene &scene, int *sectors, int *objects)
{
    *sectors = *objects = 0;
    for (const QGraphicsItem *item : scene.items()) {
        if (dynamic_cast<const MapLayer *>(item)) {
            for (const QGraphicsItem *sector : item->childItems()) {
                ++*sectors;
                *objects += sector->childItems().size();
            }
        }
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The plug-in reads its settings from QSettings() when its root object is made.
    QCoreApplication::setOrganizationName(QStringLiteral("RadarMap"));
    QCoreApplication::setApplicationName(QStringLiteral("minimalhost"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The smallest host of the radar plug-in."));
    parser.addHelpOption();
    const QCommandLineOption pluginOption(QStringLiteral("plugin"), QStringLiteral("The plug-in file."),
        QStringLiteral("FILE"), QStringLiteral(MINIMALHOST_PLUGIN));
    const QCommandLineOption check(QStringLiteral("check"),
        QStringLiteral(
            "Quit with 0 as soon as sectors and vehicles show, with 1 if they have not within SECONDS; "
            "print what the map shows."),
        QStringLiteral("SECONDS"));
    const QCommandLineOption verbose(
        QStringLiteral("verbose"), QStringLiteral("Let the plug-in log everything."));
    parser.addOptions({pluginOption, check, verbose});
    parser.addPositionalArgument(QStringLiteral("lat lon"), QStringLiteral("The map centre, in degrees."));
    parser.addPositionalArgument(
        QStringLiteral("url"), QStringLiteral("Radar data services, ws://HOST:PORT."));
    parser.process(app);
    const QStringList args = parser.positionalArguments();
    bool latOk = false;
    bool lonOk = false;
    const QPointF centre(args.value(0).toDouble(&latOk), args.value(1).toDouble(&lonOk));
    if (args.size() < 3 || !latOk || !lonOk) {
        std::fprintf(stderr, "minimalhost: expected LAT LON URL... (see --help)\n");
        return 2;
    }

    // The metric plane of the geo library is a Transverse Mercator projection on a central meridian
    // that the host chooses near its map, before the plug-in converts anything.
    setGeoCentralMeridian(centre.y());

    // The translator goes in before the root object exists, so that texts made on the way are translated.
    const QString pluginFile = parser.value(pluginOption);
    auto *translator = new QTranslator(&app);
    if (translator->load(QLocale(), QStringLiteral("radarplugin"), QStringLiteral("_"),
            QFileInfo(pluginFile).absolutePath()))
        QCoreApplication::installTranslator(translator);
    QPluginLoader loader(pluginFile);
    QObject *radars = loader.instance();
    if (!radars) {
        std::fprintf(stderr, "minimalhost: %s\n", qPrintable(loader.errorString()));
        return 1;
    }

    MapScene scene;
    MapView view(&scene);
    view.resize(1000, 700);
    view.show();

    // The order of calls: the view first (the plug-in asks its scene for a layer), the switches, the
    // network plug-in, the clients, and only then a zoom level, which starts the viewport evaluation.
    QMetaObject::invokeMethod(radars, "setView", Q_ARG(QGraphicsView *, &view));
    radars->setProperty("sectorsVisible", true); // false by default: no sectors unless a host asks
    if (parser.isSet(verbose))
        radars->setProperty("loggingLevel", 3);
    NetworkPlugin network;
    QMetaObject::invokeMethod(radars, "setKolvarPlugin", Q_ARG(QObject *, &network));
    for (const QString &url : args.mid(2))
        connectService(radars, QUrl(url));
    view.setZoom(17);
    view.centreOn(centre);

    QTimer checking;
    if (parser.isSet(check)) {
        QElapsedTimer clock;
        clock.start();
        const qint64 timeoutMs = qint64(parser.value(check).toDouble() * 1000);
        QObject::connect(&checking, &QTimer::timeout, &app, [&, clock, timeoutMs] {
            int sectors = 0;
            int objects = 0;
            countItems(scene, &sectors, &objects);
            const bool shown = sectors > 0 && objects > 0;
            if (shown || clock.elapsed() >= timeoutMs) {
                std::printf("sectors: %d, objects: %d\n", sectors, objects);
                app.exit(shown ? 0 : 1);
            }
        });
        checking.start(200);
    }
    const int status = app.exec();
    // The plug-in's items draw with its code: the root object and the scene go before the library.
    delete radars;
    scene.clear();
    return status;
}
