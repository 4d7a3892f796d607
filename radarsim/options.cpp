/*
 * Turns the command line into an Options value or a one-line error. One pass over the arguments
 * matches each name and fetches its value through a shared lambda; the compound values of --load
 * and --disconnect go to helpers, which only return false and leave the message to their caller.
 * Combinations are judged after the pass, so --load and --scenario conflict in either order.
 */
#include "options.h"

#include <QRegularExpression>

namespace {

// The pattern wants digits after the plus sign, so S1@10+ is refused. S1@10+5.5 gives at 10 and
// duration 5.5, S1@10 gives duration -1, and S1@10+0 gives 0, which still asks for a reconnect. *d
// is filled before the range check, so it counts only when the result is true.
bool parseDisconnect(const QString &text, ScheduledDisconnect *d)
{
    static const QRegularExpression pattern(
        QStringLiteral("^([A-Za-z0-9_-]+)@(\\d+(?:\\.\\d+)?)(?:\\+(\\d+(?:\\.\\d+)?))?$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return false;
    d->serial = m.captured(1);
    d->at = m.captured(2).toDouble();
    d->duration = m.capturedLength(3) > 0 ? m.captured(3).toDouble() : -1;
    return d->at <= 86400 && d->duration <= 86400;
}

bool parseLoad(const QString &text, Options *o)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 3)
        return false;
    bool ok[3];
    o->loadSensors = parts[0].trimmed().toInt(&ok[0]);
    o->loadVehicles = parts[1].trimmed().toInt(&ok[1]);
    o->loadCycleMs = parts[2].trimmed().toInt(&ok[2]);
    // The ok flags matter beside the ranges: toInt gives 0 for text that is no number, and 0 is a
    // valid count of vehicles, so 10,abc,100 would otherwise pass.
    return ok[0] && ok[1] && ok[2] && o->loadSensors >= 1 && o->loadSensors <= 1000 && o->loadVehicles >= 0 &&
        o->loadVehicles <= 200000 && o->loadCycleMs >= 5 && o->loadCycleMs <= 10000;
}

} // namespace

QString Options::helpText()
{
    // The defaults are plain text here and must be kept equal to the initialisers of port and
    // listen in Options.
    return QStringLiteral(
        "Usage: radarsim [--port N] [--scenario FILE] [--out DIR] [--load SENSORS,VEHICLES,CYCLE_MS]\n"
        "                [--listen ADDRESS] [--disconnect SERIAL@SECONDS[+DURATION]]...\n"
        "A simulated radar data service: JSON-RPC 2.0 over WebSocket with sensors, lanes, zones and "
        "traffic.\n"
        "The first line printed is the URL it serves; it runs until SIGINT or SIGTERM and then prints\n"
        "what it sent to each connection.\n"
        "\n"
        "  --port N           port to listen on (default 47800; 0 takes any free port)\n"
        "  --listen ADDRESS   address to bind (default 127.0.0.1)\n"
        "  --scenario FILE    JSON scenario to run instead of the built-in junction\n"
        "  --out DIR          write the sensors' TS data files, network.json and scenario.json to DIR\n"
        "  --load S,V,C       load mode: S sensors, V vehicles kept on the roads, a cycle of C ms\n"
        "  --disconnect SERIAL@SECONDS[+DURATION]\n"
        "                     disconnect a sensor SECONDS after start, reconnect it DURATION later\n"
        "  --help             show this text\n");
}

bool Options::parse(const QStringList &args, Options *o, QString *error)
{
    *o = Options();
    // Takes what follows the equals sign, or else the next argument; i is a reference, so ++i
    // makes the loop skip the value just used. On false the error is already set, and callers
    // simply return.
    auto value = [&](int &i, QString *out) {
        const QString arg = args[i];
        const int eq = arg.indexOf(QLatin1Char('='));
        if (eq > 0) {
            *out = arg.mid(eq + 1);
            return true;
        }
        if (i + 1 >= args.size()) {
            *error = QStringLiteral("%1 needs a value").arg(arg);
            return false;
        }
        *out = args[++i];
        return true;
    };
    for (int i = 1; i < args.size(); ++i) {
        const QString arg = args[i];
        const QString name = arg.section(QLatin1Char('='), 0, 0);
        QString v;
        if (name == QLatin1String("--help") || name == QLatin1String("-h")) {
            o->help = true;
        } else if (name == QLatin1String("--port")) {
            if (!value(i, &v))
                return false;
            bool ok = false;
            const uint port = v.toUInt(&ok);
            // Compared as a uint before narrowing: 65536 cast to quint16 would become port 0,
            // which takes any free port.
            if (!ok || port > 65535) {
                *error = QStringLiteral("--port needs a number from 0 to 65535, not \"%1\"").arg(v);
                return false;
            }
            o->port = quint16(port);
        } else if (name == QLatin1String("--listen")) {
            if (!value(i, &v))
                return false;
            // setAddress reads only literal addresses, so a host name such as localhost is refused
            // rather than looked up.
            if (!o->listen.setAddress(v)) {
                *error = QStringLiteral("--listen needs an IP address, not \"%1\"").arg(v);
                return false;
            }
        } else if (name == QLatin1String("--scenario")) {
            if (!value(i, &o->scenarioFile))
                return false;
        } else if (name == QLatin1String("--out")) {
            if (!value(i, &o->outDir))
                return false;
        } else if (name == QLatin1String("--load")) {
            if (!value(i, &v))
                return false;
            if (!parseLoad(v, o)) {
                *error = QStringLiteral(
                    "--load needs SENSORS,VEHICLES,CYCLE_MS (1-1000, 0-200000, 5-10000), not \"%1\"")
                             .arg(v);
                return false;
            }
            o->load = true;
        } else if (name == QLatin1String("--disconnect")) {
            if (!value(i, &v))
                return false;
            ScheduledDisconnect d;
            if (!parseDisconnect(v, &d)) {
                *error = QStringLiteral("--disconnect needs SERIAL@SECONDS[+DURATION], not \"%1\"").arg(v);
                return false;
            }
            // Each use adds an entry; whether the serial exists is left to the caller, which has
            // the sensors.
            o->disconnects.append(d);
        } else {
            *error = QStringLiteral("unknown argument \"%1\" (see --help)").arg(arg);
            return false;
        }
    }
    if (o->load && !o->scenarioFile.isEmpty()) {
        *error = QStringLiteral("--load and --scenario cannot be combined");
        return false;
    }
    return true;
}
