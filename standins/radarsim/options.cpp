/*
 * Turns the command line into an Options value, or into a text to print with the reason to stop.
 * Values are checked in steps: syntax first, then help and version, then each value with its
 * range, and last the combinations that make no sense together. Results collect in a local object
 * that is copied out only on success, so the caller's options stay untouched otherwise. What
 * depends on the scenario, such as whether a serial exists, is left to the simulation.
 */
#include "options.h"

#include "faults.h"

#include "radarversion.h"

#include <QCommandLineParser>
#include <QRegularExpression>

namespace {

// Splits for example "r1@10+2.5" into serial r1, at 10 and duration 2.5. The pattern has no room
// for signs or exponents, so neither time can be negative.
bool parseDisconnect(const QString &text, ScheduledDisconnect *d)
{
    static const QRegularExpression pattern(
        QStringLiteral("^([A-Za-z0-9_-]+)@(\\d+(?:\\.\\d+)?)(?:\\+(\\d+(?:\\.\\d+)?))?$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return false;
    d->serial = m.captured(1);
    d->at = m.captured(2).toDouble();
    // Without the "+" part the third group is empty, and -1 marks a sensor that stays
    // disconnected.
    d->duration = m.capturedLength(3) > 0 ? m.captured(3).toDouble() : -1;
    // At most one day each, which also keeps the times within an int once they are turned into
    // milliseconds. The -1 passes.
    return d->at <= 86400 && d->duration <= 86400;
}

// Takes for example "10,500,100": 10 sensors, 500 vehicles, a cycle of 100 ms; spaces around the
// numbers are allowed. The fields are written before they are checked, so after false the Options
// must be thrown away, as parse() does.
bool parseLoad(const QString &text, Options *o)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 3)
        return false;
    bool ok[3];
    o->loadSensors = parts[0].trimmed().toInt(&ok[0]);
    o->loadVehicles = parts[1].trimmed().toInt(&ok[1]);
    o->loadCycleMs = parts[2].trimmed().toInt(&ok[2]);
    // toInt() gives 0 on failure, and 0 is a valid number of vehicles, so the ok flags are needed
    // besides the ranges.
    return ok[0] && ok[1] && ok[2] && o->loadSensors >= 1 && o->loadSensors <= 1000 && o->loadVehicles >= 0 &&
        o->loadVehicles <= 200000 && o->loadCycleMs >= 5 && o->loadCycleMs <= 10000;
}

bool isServiceUrl(const QUrl &url)
{
    return url.isValid() && (url.scheme() == QLatin1String("ws") || url.scheme() == QLatin1String("wss")) &&
        !url.host().isEmpty();
}

// The options that only a simulation uses, by name, for the errors of the other modes.
QString simulationOptionSet(const QCommandLineParser &parser)
{
    // The names must match the long names given to the parser in parse(). The first one set in
    // this order is reported, even if its value is empty.
    for (const char *name : {"scenario", "out", "load", "disconnect", "fault"}) {
        if (parser.isSet(QLatin1String(name)))
            return QStringLiteral("--") + QLatin1String(name);
    }
    return {};
}

} // namespace

// The mode follows from which fields are filled. The replay file is asked first, but parse()
// refuses it together with an upstream, so the order never decides there.
Options::Mode Options::mode() const
{
    if (!replayFile.isEmpty())
        return Replay;
    return upstream.isEmpty() ? Simulate : Relay;
}

Options::Result Options::parse(const QStringList &arguments, Options *options, QString *message)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A simulated radar data service: JSON-RPC 2.0 over WebSocket with sensors, lanes, zones and "
        "traffic.\n"
        "The first line printed is the URL it serves; it runs until SIGINT or SIGTERM and then prints\n"
        "what it sent to each connection. It can also relay another service and record the conversation,\n"
        "or serve such a recording.\n"
        "Exit status: 0 stopped by SIGINT or SIGTERM, 1 it could not listen or write its files,\n"
        "2 wrong arguments, or a scenario or recording that cannot be read."));
    // Help and version are ordinary options here, so that their text goes back through message and
    // main() decides about printing and exit status.
    const QCommandLineOption help(
        {QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help."));
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("Show the version."));
    // The last argument names the value and thereby makes the option take one; options without it,
    // such as loop, are plain switches.
    const QCommandLineOption port(QStringLiteral("port"),
        QStringLiteral("Port to listen on (default %1; 0 takes any free port).").arg(defaultPort),
        QStringLiteral("N"));
    const QCommandLineOption listen(QStringLiteral("listen"),
        QStringLiteral("Address to bind (default 127.0.0.1)."), QStringLiteral("ADDRESS"));
    const QCommandLineOption scenario(QStringLiteral("scenario"),
        QStringLiteral("JSON scenario to run instead of the built-in junction."), QStringLiteral("FILE"));
    const QCommandLineOption out(QStringLiteral("out"),
        QStringLiteral("Write the sensors' TS data files, network.json and scenario.json to DIR."),
        QStringLiteral("DIR"));
    const QCommandLineOption load(QStringLiteral("load"),
        QStringLiteral("Load mode: S sensors, V vehicles kept on the roads, a cycle of C ms."),
        QStringLiteral("S,V,C"));
    const QCommandLineOption disconnect(QStringLiteral("disconnect"),
        QStringLiteral("Disconnect a sensor SECONDS after start, reconnect it DURATION later (repeatable)."),
        QStringLiteral("SERIAL@SECONDS[+DURATION]"));
    const QCommandLineOption fault(QStringLiteral("fault"),
        QStringLiteral("Break the protocol on purpose, for checkers and tests (repeatable): %1.")
            .arg(Faults::names().join(QLatin1String(", "))),
        QStringLiteral("KIND"));
    const QCommandLineOption upstream(QStringLiteral("upstream"),
        QStringLiteral("Relay this service to every client instead of simulating; each client gets its own "
                       "upstream connection."),
        QStringLiteral("URL"));
    const QCommandLineOption record(QStringLiteral("record"),
        QStringLiteral("With --upstream: write every relayed message with its time to FILE (JSON lines)."),
        QStringLiteral("FILE"));
    const QCommandLineOption replay(QStringLiteral("replay"),
        QStringLiteral("Serve a recording made with --record, with its timing, to every client."),
        QStringLiteral("FILE"));
    const QCommandLineOption speed(QStringLiteral("speed"),
        QStringLiteral("With --replay: play F times as fast (default 1)."), QStringLiteral("F"));
    const QCommandLineOption loop(QStringLiteral("loop"),
        QStringLiteral("With --replay: start the recording again each time it ends, for each client."));
    parser.addOptions({help, version, port, listen, scenario, out, load, disconnect, fault, upstream, record,
        replay, speed, loop});

    // parse() reports an error to the caller, where process() would print it and end the program
    // itself.
    if (!parser.parse(arguments)) {
        *message = parser.errorText();
        return Error;
    }
    // Comes before the values are checked, so help is shown even beside a bad port. An unknown
    // option has already failed above. The pattern is not multiline, so only the very start of the
    // text can match.
    if (parser.isSet(help)) {
        // The program as people type it, not the path it was started by.
        *message = parser.helpText().replace(
            QRegularExpression(QStringLiteral("^Usage: \\S+")), QStringLiteral("Usage: radarsim"));
        return Help;
    }
    // Returned as Help because the caller does the same with it: print the text and exit with 0.
    if (parser.isSet(version)) {
        *message = QStringLiteral("radarsim %1\n").arg(QLatin1String(RADAR_VERSION));
        return Help;
    }
    // No mode takes plain arguments; refusing them catches a value whose option was forgotten.
    if (!parser.positionalArguments().isEmpty()) {
        *message = QStringLiteral("unexpected argument \"%1\" (see --help)")
                       .arg(parser.positionalArguments().constFirst());
        return Error;
    }

    Options o;
    // Sets the message and returns Error in one expression, so each check below can end with a
    // single return.
    auto fail = [message](const QString &text) {
        *message = text;
        return Error;
    };
    if (parser.isSet(port)) {
        bool ok = false;
        // toUInt() refuses a minus sign and text that is not a number. The range is tested before
        // narrowing, since 65536 as a quint16 would turn into 0, which means any free port.
        const uint value = parser.value(port).toUInt(&ok);
        if (!ok || value > 65535)
            return fail(
                QStringLiteral("--port needs a number from 0 to 65535, not \"%1\"").arg(parser.value(port)));
        o.port = quint16(value);
    }
    // setAddress() reads numeric IPv4 and IPv6 addresses and looks up no names, so "localhost" is
    // refused.
    if (parser.isSet(listen) && !o.listen.setAddress(parser.value(listen)))
        return fail(QStringLiteral("--listen needs an IP address, not \"%1\"").arg(parser.value(listen)));
    // value() gives the last one when an option is repeated, and an empty string when it is
    // missing, which counts as not given from here on.
    o.scenarioFile = parser.value(scenario);
    o.outDir = parser.value(out);
    if (parser.isSet(load)) {
        if (!parseLoad(parser.value(load), &o))
            return fail(QStringLiteral(
                "--load needs SENSORS,VEHICLES,CYCLE_MS (1-1000, 0-200000, 5-10000), not \"%1\"")
                            .arg(parser.value(load)));
        o.load = true;
    }
    if (o.load && !o.scenarioFile.isEmpty())
        return fail(QStringLiteral("--load and --scenario cannot be combined"));
    // values() returns every occurrence, so the option can be repeated. Only the form is checked
    // here; simulate() checks the serials.
    for (const QString &text : parser.values(disconnect)) {
        ScheduledDisconnect d;
        if (!parseDisconnect(text, &d))
            return fail(QStringLiteral("--disconnect needs SERIAL@SECONDS[+DURATION], not \"%1\"").arg(text));
        o.disconnects.append(d);
    }
    // Unknown kinds have to be caught here, because the Faults constructor drops them without a
    // word.
    for (const QString &kind : parser.values(fault)) {
        if (!Faults::names().contains(kind))
            return fail(QStringLiteral("--fault needs one of %1, not \"%2\"")
                            .arg(Faults::names().join(QLatin1String(", ")), kind));
        o.faults.append(kind);
    }

    if (parser.isSet(upstream)) {
        // Strict mode makes a malformed URL invalid, where the tolerant default would try to
        // correct it.
        o.upstream = QUrl(parser.value(upstream), QUrl::StrictMode);
        if (!isServiceUrl(o.upstream))
            return fail(
                QStringLiteral("--upstream needs ws://HOST:PORT, not \"%1\"").arg(parser.value(upstream)));
    }
    o.recordFile = parser.value(record);
    if (!o.recordFile.isEmpty() && o.upstream.isEmpty())
        return fail(QStringLiteral("--record needs --upstream URL"));
    o.replayFile = parser.value(replay);
    if (!o.replayFile.isEmpty() && !o.upstream.isEmpty())
        return fail(QStringLiteral("--replay and --upstream cannot be combined"));
    if (parser.isSet(speed)) {
        bool ok = false;
        o.speed = parser.value(speed).toDouble(&ok);
        if (!ok || !(o.speed >= 0.01 && o.speed <= 1000))
            return fail(QStringLiteral("--speed needs a factor from 0.01 to 1000, not \"%1\"")
                            .arg(parser.value(speed)));
        if (o.replayFile.isEmpty())
            return fail(QStringLiteral("--speed is only for --replay"));
    }
    o.loop = parser.isSet(loop);
    if (o.loop && o.replayFile.isEmpty())
        return fail(QStringLiteral("--loop is only for --replay"));
    // Has to follow the upstream and replay values, as mode() is derived from them. For "--replay
    // FILE --load 1,0,100" the error says that --load is not for use with --replay.
    const QString simulationOnly = simulationOptionSet(parser);
    if (o.mode() != Simulate && !simulationOnly.isEmpty())
        return fail(QStringLiteral("%1 is only for a simulation, not with --%2")
                        .arg(simulationOnly,
                            o.mode() == Replay ? QStringLiteral("replay") : QStringLiteral("upstream")));
    *options = o;
    return Run;
}
