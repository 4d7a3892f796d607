/*
 * Starts the program in one of three modes, simulation, relay or replay, and turns the outcome
 * into an exit status. Each mode prepares its data first and reports what is wrong with it, then
 * hands its server to a common routine that listens, prints the URL and runs the event loop until
 * a signal ends it. Statistics are printed after that, and only if the server could listen.
 * Objects a server refers to are declared before it, so that they outlive it.
 */
#include "faults.h"
#include "options.h"
#include "outputwriter.h"
#include "recorder.h"
#include "recording.h"
#include "relayserver.h"
#include "replayserver.h"
#include "rpcserver.h"
#include "scenario.h"
#include "signalwatcher.h"
#include "simulation.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <csignal>
#include <cstdio>

namespace {

enum ExitCode { Failed = 1, BadArguments = 2 };

// Flushes each line because stdout is block-buffered when it goes to a pipe: a program waiting
// there for the URL would otherwise not see it while the service runs.
void printLine(FILE *stream, const QString &text)
{
    std::fprintf(stream, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stream);
}

// Prints the URL, serves until SIGINT or SIGTERM and returns the event loop's status.
template<typename Server>
int serve(Server *server, const Options &options)
{
    QString error;
    // Server needs no common base class, just listen() and url() with these signatures.
    if (!server->listen(options.listen, options.port, &error)) {
        printLine(stderr,
            QStringLiteral("radarsim: cannot listen on %1 port %2: %3")
                .arg(options.listen.toString())
                .arg(options.port)
                .arg(error));
        return Failed;
    }
    // Set up before the URL is printed, so a caller that reads the URL and sends a signal at once
    // still gets an orderly end.
    SignalWatcher signalWatcher;
    if (!signalWatcher.isValid())
        printLine(stderr, QStringLiteral("radarsim: cannot watch for SIGINT and SIGTERM"));
    QObject::connect(&signalWatcher, &SignalWatcher::terminationRequested, qApp, &QCoreApplication::quit);
    printLine(stdout, server->url());
    // quit() makes exec() return 0, which callers can tell from Failed (1) when they decide
    // whether to print a summary.
    return QCoreApplication::exec();
}

// Load mode comes before a scenario file, and with neither the built-in scenario stays in place.
// Prints its own error before returning false.
bool loadScenario(const Options &options, Scenario *scenario)
{
    *scenario = Scenario::builtIn();
    if (options.load) {
        *scenario = Scenario::loadTest(options.loadSensors, options.loadVehicles, options.loadCycleMs);
        return true;
    }
    if (options.scenarioFile.isEmpty())
        return true;
    QFile file(options.scenarioFile);
    if (!file.open(QIODevice::ReadOnly)) {
        printLine(stderr,
            QStringLiteral("radarsim: cannot read the scenario %1: %2")
                .arg(options.scenarioFile, file.errorString()));
        return false;
    }
    QString error;
    if (!Scenario::fromJson(file.readAll(), scenario, &error)) {
        printLine(stderr, QStringLiteral("radarsim: scenario %1: %2").arg(options.scenarioFile, error));
        return false;
    }
    return true;
}

int simulate(const Options &options)
{
    Scenario scenario;
    if (!loadScenario(options, &scenario))
        return BadArguments;
    Simulation simulation(scenario);
    // Serials can be checked only now that the scenario's sensors exist. This is done before files
    // are written or timers set.
    for (const ScheduledDisconnect &d : qAsConst(options.disconnects)) {
        if (!simulation.sensor(d.serial)) {
            printLine(stderr,
                QStringLiteral("radarsim: --disconnect names the unknown sensor \"%1\"").arg(d.serial));
            return BadArguments;
        }
    }
    QString error;
    // Written before listening, so the files are complete by the time the URL appears, and they
    // remain even if listening fails.
    if (!options.outDir.isEmpty() && !OutputWriter::writeAll(simulation, options.outDir, &error)) {
        printLine(stderr, QStringLiteral("radarsim: ") + error);
        return Failed;
    }
    for (const ScheduledDisconnect &d : qAsConst(options.disconnects)) {
        // The time counts from here, but the timer can fire only once serve() runs the event loop.
        // Options limits both values to 86400 s, so even their sum of 172800000 ms fits an int.
        // The lambda copies d, as it runs long after this iteration.
        QTimer::singleShot(int(d.at * 1000), &simulation,
            [&simulation, d] { simulation.setSensorConnected(d.serial, false); });
        // A negative duration stands for no reconnection; 0 still reconnects.
        if (d.duration >= 0) {
            QTimer::singleShot(int((d.at + d.duration) * 1000), &simulation,
                [&simulation, d] { simulation.setSensorConnected(d.serial, true); });
        }
    }

    RpcServer server(&simulation);
    server.setFaults(Faults(options.faults));
    simulation.start();
    const int status = serve(&server, options);
    // Also reached when listening failed, since the simulation was started before.
    simulation.stop();
    if (status == Failed)
        return status;

    // The average is guarded against division by zero, for a run that ends before its first cycle.
    printLine(stdout,
        QStringLiteral("radarsim: %1 cycles of %2 ms, %3 us per cycle on average, %4 us at most")
            .arg(simulation.cycles())
            .arg(scenario.cycleMs)
            .arg(simulation.cycles() ? simulation.busyMicroseconds() / simulation.cycles() : 0)
            .arg(simulation.slowestCycleMicroseconds()));
    const QString summary = server.summary();
    printLine(stdout, summary.isEmpty() ? QStringLiteral("radarsim: no connections") : summary);
    return status;
}

int relay(const Options &options)
{
    Recorder recorder;
    QString error;
    // The recording is opened before the server listens, so a file that cannot be written ends the
    // program before any client connects. Without a file name the recorder is handed over
    // unopened.
    if (!options.recordFile.isEmpty() && !recorder.open(options.recordFile, options.upstream, &error)) {
        printLine(stderr, QStringLiteral("radarsim: ") + error);
        return Failed;
    }
    RelayServer server(options.upstream, &recorder);
    const int status = serve(&server, options);
    if (status != Failed)
        printLine(stdout, server.summary());
    return status;
}

int replay(const Options &options)
{
    Recording recording;
    QString error;
    // An unreadable recording counts as a wrong argument (2), unlike a failure to listen (1).
    if (!Recording::load(options.replayFile, &recording, &error)) {
        printLine(stderr, QStringLiteral("radarsim: ") + error);
        return BadArguments;
    }
    ReplayServer server(recording, options.speed, options.loop);
    const int status = serve(&server, options);
    if (status != Failed)
        printLine(stdout, server.summary());
    return status;
}

} // namespace

int main(int argc, char *argv[])
{
    // A reader that closes our standard output must not end the service through SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("radarsim"));

    Options options;
    QString message;
    switch (Options::parse(QCoreApplication::arguments(), &options, &message)) {
    // Covers the version too. The text brings its own line end, so printLine would add a second
    // one.
    case Options::Help:
        std::fputs(message.toLocal8Bit().constData(), stdout);
        return 0;
    case Options::Error:
        // simplified() folds line breaks and runs of spaces, which keeps the error on one line.
        printLine(stderr, QStringLiteral("radarsim: ") + message.simplified());
        return BadArguments;
    case Options::Run:
        break;
    }
    switch (options.mode()) {
    case Options::Relay:
        return relay(options);
    case Options::Replay:
        return replay(options);
    case Options::Simulate:
        break;
    }
    return simulate(options);
}
