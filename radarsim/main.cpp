/*
 * Runs the simulated radar service as a command-line process. The options choose a scenario, the
 * scenario builds the simulation, and the RPC server is handed that same simulation before the
 * event loop starts. Failures before the loop end the process: bad arguments, an unusable scenario
 * or an unknown sensor with status 2, failed output or listening with 1. After the loop the
 * simulation is stopped and the cycle and connection totals are printed.
 */
#include "options.h"
#include "outputwriter.h"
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

void printLine(FILE *stream, const QString &text)
{
    std::fprintf(stream, "%s\n", text.toLocal8Bit().constData());
    // A redirected standard output is block-buffered: without the flush, a program waiting for the
    // URL line could see nothing until the buffer filled or the process ended.
    std::fflush(stream);
}

} // namespace

int main(int argc, char *argv[])
{
    // A reader that closes our standard output must not end the service through SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("radarsim"));

    Options options;
    QString error;
    if (!Options::parse(QCoreApplication::arguments(), &options, &error)) {
        printLine(stderr, QStringLiteral("radarsim: ") + error);
        return 2;
    }
    // Reached only when the whole command line parsed, so --help beside a wrong argument reports
    // that argument instead.
    if (options.help) {
        std::fputs(Options::helpText().toLocal8Bit().constData(), stdout);
        return 0;
    }

    Scenario scenario = Scenario::builtIn();
    if (options.load) {
        scenario = Scenario::loadTest(options.loadSensors, options.loadVehicles, options.loadCycleMs);
    } else if (!options.scenarioFile.isEmpty()) {
        QFile file(options.scenarioFile);
        if (!file.open(QIODevice::ReadOnly)) {
            printLine(stderr,
                QStringLiteral("radarsim: cannot read the scenario %1: %2")
                    .arg(options.scenarioFile, file.errorString()));
            return 2;
        }
        if (!Scenario::fromJson(file.readAll(), &scenario, &error)) {
            printLine(stderr, QStringLiteral("radarsim: scenario %1: %2").arg(options.scenarioFile, error));
            return 2;
        }
    }

    Simulation simulation(scenario);
    // Checked before anything is written or bound, so a mistyped serial leaves no output behind.
    for (const ScheduledDisconnect &d : qAsConst(options.disconnects)) {
        if (!simulation.sensor(d.serial)) {
            printLine(stderr,
                QStringLiteral("radarsim: --disconnect names the unknown sensor \"%1\"").arg(d.serial));
            return 2;
        }
    }
    if (!options.outDir.isEmpty() && !OutputWriter::writeAll(simulation, options.outDir, &error)) {
        printLine(stderr, QStringLiteral("radarsim: ") + error);
        return 1;
    }

    RpcServer server(&simulation);
    if (!server.listen(options.listen, options.port, &error)) {
        printLine(stderr,
            QStringLiteral("radarsim: cannot listen on %1 port %2: %3")
                .arg(options.listen.toString())
                .arg(options.port)
                .arg(error));
        return 1;
    }

    SignalWatcher signalWatcher;
    if (!signalWatcher.isValid())
        printLine(stderr, QStringLiteral("radarsim: cannot watch for SIGINT and SIGTERM"));
    QObject::connect(&signalWatcher, &SignalWatcher::terminationRequested, &app, [&app] { app.quit(); });

    for (const ScheduledDisconnect &d : qAsConst(options.disconnects)) {
        QTimer::singleShot(int(d.at * 1000), &simulation,
            [&simulation, d] { simulation.setSensorConnected(d.serial, false); });
        if (d.duration >= 0) {
            QTimer::singleShot(int((d.at + d.duration) * 1000), &simulation,
                [&simulation, d] { simulation.setSensorConnected(d.serial, true); });
        }
    }

    printLine(stdout, server.url());
    simulation.start();
    const int status = app.exec();
    simulation.stop();

    // A run that ended before its first cycle prints 0 as the average instead of dividing by zero.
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
