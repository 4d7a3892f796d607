/*
 * Turns the command line into a HostOptions value, or into a message with an Error or Help result.
 * Parsing goes in stages: the options are declared, the parser splits the arguments, help and
 * version are answered, and then the values are checked one by one, the first bad one ending the
 * parse. Values are collected in a local copy that reaches the caller only when all checks have
 * passed. Files are only named here, not opened.
 */
#include "hostoptions.h"

#include "mapview.h"

#include "radarversion.h"

#include <QCommandLineParser>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace {

// Takes latitude first and stores it as x, with the longitude as y: "52.5,13.4" gives (52.5,
// 13.4). Decimal commas do not work, as "52,5,13,4" splits into four parts and is refused. *center
// is written only on success.
bool parseCenter(const QString &text, QPointF *center)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 2)
        return false;
    bool latOk = false;
    bool lonOk = false;
    const double lat = parts.at(0).trimmed().toDouble(&latOk);
    const double lon = parts.at(1).trimmed().toDouble(&lonOk);
    if (!latOk || !lonOk || !(std::abs(lat) <= 85.0) || !(std::abs(lon) <= 180.0))
        return false;
    *center = QPointF(lat, lon);
    return true;
}

// A language QLocale knows, optionally with a territory: "de", "fr_CH", "en-GB".
bool isLanguageCode(const QString &code)
{
    static const QRegularExpression form(QStringLiteral("^[a-z]{2,3}([_-][A-Z]{2})?$"));
    // QLocale falls back to the C locale for a language it does not know, so a well-formed but
    // unknown code is caught by the second test.
    return form.match(code).hasMatch() && QLocale(code).language() != QLocale::C;
}

} // namespace

HostOptions::Result HostOptions::parse(const QStringList &arguments, HostOptions *options, QString *message)
{
    QCommandLineParser parser;
    // Statuses 3 to 5 are the values of HeadlessRunner::ExitCode, so a change there has to be
    // repeated in this text.
    parser.setApplicationDescription(QStringLiteral(
        "A map application that loads the radar plug-in and connects it to radar data services.\n"
        "Exit status: 0 success, 1 the plug-in could not be loaded, 2 wrong arguments or a network file\n"
        "that cannot be read, 3 no sensor appeared in a headless run, 4 the headless run could not write\n"
        "its screenshot, 5 the headless run never connected to a service."));
    const QCommandLineOption help(
        {QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help."));
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("Show the version."));
    const QCommandLineOption plugin(
        QStringLiteral("plugin"), QStringLiteral("The plug-in file to load."), QStringLiteral("FILE"));
    // The default is only mentioned in the help text here; it is filled in after the URLs have
    // been read, and only when none was given.
    const QCommandLineOption url(QStringLiteral("url"),
        QStringLiteral("A radar data service to connect to (repeatable; default %1).")
            .arg(QLatin1String(defaultUrl)),
        QStringLiteral("URL"));
    const QCommandLineOption network(QStringLiteral("network"),
        QStringLiteral("The traffic network file; the map is centred on it and "
                       "the *.xml files beside it are loaded as TS data."),
        QStringLiteral("FILE"));
    const QCommandLineOption tsData(QStringLiteral("ts-data"),
        QStringLiteral("A TS data file to load (repeatable)."), QStringLiteral("FILE"));
    // The limits come from the same constants as the check below, so help and check cannot drift
    // apart.
    const QCommandLineOption zoom(QStringLiteral("zoom"),
        QStringLiteral("Zoom level, %1 to %2 (default %3).")
            .arg(MapView::minimumZoom)
            .arg(MapView::maximumZoom)
            .arg(defaultZoom),
        QStringLiteral("Z"));
    const QCommandLineOption center(QStringLiteral("center"),
        QStringLiteral("Map centre (default: the network's centre)."), QStringLiteral("LAT,LON"));
    const QCommandLineOption centralMeridian(QStringLiteral("central-meridian"),
        QStringLiteral("Longitude of the metric plane's central meridian (default: the network file's, else "
                       "the --center longitude, else the middle of the first sensor list's longitudes)."),
        QStringLiteral("DEG"));
    const QCommandLineOption headless(QStringLiteral("headless"),
        QStringLiteral("Run offscreen for that long, write the screenshot, exit."),
        QStringLiteral("SECONDS"));
    const QCommandLineOption screenshot(QStringLiteral("screenshot"),
        QStringLiteral("The PNG file a headless run writes."), QStringLiteral("FILE"));
    const QCommandLineOption stats(QStringLiteral("stats"),
        QStringLiteral("Print on exit frames per second, the GUI thread's CPU share, the latency from a "
                       "message's arrival to the end of its frame (p50, p90, p99) and the messages shed."));
    const QCommandLineOption language(QStringLiteral("lang"),
        QStringLiteral("Language of the texts, such as de or fr (default: the system's)."),
        QStringLiteral("CODE"));
    const QCommandLineOption viewUpdates(QStringLiteral("view-updates"),
        QStringLiteral("How the map repaints: paced (frames at most once per display refresh, the "
                       "default) or qt (Qt's own update mode, as a host that changes nothing)."),
        QStringLiteral("MODE"));
    // An option left out of this list would be refused by the parser as unknown.
    parser.addOptions({help, version, plugin, url, network, tsData, zoom, center, centralMeridian, headless,
        screenshot, stats, language, viewUpdates});

    // parse, unlike process, neither prints nor exits, so the caller decides what to do with the
    // message.
    if (!parser.parse(arguments)) {
        *message = parser.errorText();
        return Error;
    }
    // Answered before any value is checked, so --help works beside a bad --zoom. An unknown option
    // has already failed above.
    if (parser.isSet(help)) {
        *message = parser.helpText();
        return Help;
    }
    // The version takes the same way out as the help: its text in the message and Help as the
    // result.
    if (parser.isSet(version)) {
        *message = QStringLiteral("maphost %1\n").arg(QLatin1String(RADAR_VERSION));
        return Help;
    }
    if (!parser.positionalArguments().isEmpty()) {
        *message = QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().constFirst());
        return Error;
    }

    // Filled in place of *options, so a failure further down leaves the caller's options
    // untouched.
    HostOptions result;
    // value gives an empty string for an option that was not given, and the last value of one
    // given several times.
    result.pluginFile = parser.value(plugin);
    for (const QString &text : parser.values(url)) {
        // Strict mode refuses a malformed URL instead of repairing it.
        const QUrl serviceUrl(text, QUrl::StrictMode);
        // A URL without a scheme fails here although it may be valid: in "localhost:8080" the part
        // before the colon is read as the scheme, which is neither ws nor wss.
        if (!serviceUrl.isValid() ||
            (serviceUrl.scheme() != QLatin1String("ws") && serviceUrl.scheme() != QLatin1String("wss")) ||
            serviceUrl.host().isEmpty()) {
            *message = QStringLiteral("Invalid service URL '%1': expected ws://HOST:PORT.").arg(text);
            return Error;
        }
        result.urls.append(serviceUrl);
    }
    if (result.urls.isEmpty())
        result.urls.append(QUrl(QLatin1String(defaultUrl)));
    result.networkFile = parser.value(network);
    result.tsDataFiles = parser.values(tsData);
    if (parser.isSet(zoom)) {
        bool ok = false;
        result.zoom = parser.value(zoom).toInt(&ok);
        // toInt takes whole numbers only, so "12.5" is refused like any other text that is not a
        // number.
        if (!ok || result.zoom < MapView::minimumZoom || result.zoom > MapView::maximumZoom) {
            *message = QStringLiteral("Invalid zoom '%1': expected %2 to %3.")
                           .arg(parser.value(zoom))
                           .arg(MapView::minimumZoom)
                           .arg(MapView::maximumZoom);
            return Error;
        }
        // Tells a zoom that was asked for from the default, even when both have the same value.
        result.hasZoom = true;
    }
    if (parser.isSet(center)) {
        if (!parseCenter(parser.value(center), &result.center)) {
            *message =
                QStringLiteral("Invalid centre '%1': expected LAT,LON in degrees.").arg(parser.value(center));
            return Error;
        }
        result.hasCenter = true;
    }
    if (parser.isSet(centralMeridian)) {
        bool ok = false;
        result.centralMeridian = parser.value(centralMeridian).toDouble(&ok);
        // Negated for the same reason as in parseCenter: NaN must not pass.
        if (!ok || !(std::abs(result.centralMeridian) <= 180.0)) {
            *message = QStringLiteral("Invalid central meridian '%1': expected a longitude, -180 to 180.")
                           .arg(parser.value(centralMeridian));
            return Error;
        }
        result.hasCentralMeridian = true;
    }
    if (parser.isSet(headless)) {
        bool ok = false;
        result.headlessSeconds = parser.value(headless).toDouble(&ok);
        // The negated test refuses zero, negative numbers and NaN. The upper bound of a day
        // refuses infinity and keeps the time in milliseconds within an int for HeadlessRunner's
        // timer.
        if (!ok || !(result.headlessSeconds > 0.0) || result.headlessSeconds > 86400.0) {
            *message = QStringLiteral("Invalid headless time '%1': expected seconds above 0.")
                           .arg(parser.value(headless));
            return Error;
        }
        // The two options are accepted only together: a headless run has to know where to write
        // its picture, and the branch below refuses a screenshot file without such a run.
        if (!parser.isSet(screenshot)) {
            *message = QStringLiteral("--headless needs --screenshot FILE.");
            return Error;
        }
    } else if (parser.isSet(screenshot)) {
        *message = QStringLiteral("--screenshot is only for a --headless run.");
        return Error;
    }
    if (parser.isSet(viewUpdates)) {
        const QString mode = parser.value(viewUpdates);
        if (mode == QLatin1String("qt")) {
            // Only qt sets the field. paced is accepted without setting anything, so it relies on
            // the value a new HostOptions starts with.
            result.viewUpdates = MapView::QtUpdates;
        } else if (mode != QLatin1String("paced")) {
            *message = QStringLiteral("Invalid view updates '%1': expected qt or paced.").arg(mode);
            return Error;
        }
    }
    result.screenshotFile = parser.value(screenshot);
    result.stats = parser.isSet(stats);
    if (parser.isSet(language)) {
        // Surrounding spaces are dropped before the check and from the stored code, while the
        // error message quotes the argument as it was typed.
        result.language = parser.value(language).trimmed();
        if (!isLanguageCode(result.language)) {
            *message = QStringLiteral("Invalid language '%1': expected a code such as de or fr_CH.")
                           .arg(parser.value(language));
            return Error;
        }
    }
    *options = result;
    return Run;
}
