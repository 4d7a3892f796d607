// radarcheck: checks that a radar data service holds the conversation the map
// plug-in holds with it, rule by rule, and exits 0 only when every rule holds.
#include "checker.h"
#include "report.h"

#include "radarversion.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRegularExpression>

#include <cstdio>

namespace {

// These values serve twice: parse returns them to main, where Conforms means that help or version
// text is ready to print, and main returns them as the process's exit status.
enum ExitCode { Conforms = 0, RulesBroken = 1, BadArguments = 2, NoConnection = 3 };

// Reads seconds and stores whole milliseconds, so "0.25" gives 250. On failure *ms keeps its old
// value.
bool seconds(const QString &text, int *ms)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !(value >= 0.1 && value <= 120))
        return false;
    *ms = int(value * 1000);
    return true;
}

// Exit code on error or help; -1 to run.
int parse(const QStringList &arguments, Checker::Settings *settings, QString *message)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Checks a radar data service against the conversation the map plug-in holds with it.\n"
        "Read-only unless --edit is given. Exit status: 0 every rule holds, 1 a rule is broken,\n"
        "2 wrong arguments, 3 no connection."));
    parser.addPositionalArgument(QStringLiteral("url"), QStringLiteral("The service, ws://HOST:PORT."));
    const QCommandLineOption help(
        {QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help."));
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("Show the version."));
    const QCommandLineOption edit(QStringLiteral("edit"),
        QStringLiteral("Also move and turn this sensor a little with changeSensor, expect it back as "
                       "sensorChanged, and put it back."),
        QStringLiteral("SERIAL"));
    const QCommandLineOption window(QStringLiteral("window"),
        QStringLiteral("How long each step of the conversation listens (default 2)."),
        QStringLiteral("SECONDS"));
    const QCommandLineOption answerTimeout(QStringLiteral("answer-timeout"),
        QStringLiteral("How long an answer may take (default 5)."), QStringLiteral("SECONDS"));
    parser.addOptions({help, version, edit, window, answerTimeout});
    // parse, unlike process, returns instead of ending the program, so main decides on the stream
    // and the exit status.
    if (!parser.parse(arguments)) {
        *message = parser.errorText();
        return BadArguments;
    }
    // Help and version come before the URL is looked at, so they work without one. The help text
    // opens with the path the program was started by, which is replaced by the plain name.
    if (parser.isSet(help)) {
        *message = parser.helpText().replace(
            QRegularExpression(QStringLiteral("^Usage: \\S+")), QStringLiteral("Usage: radarcheck"));
        return Conforms;
    }
    if (parser.isSet(version)) {
        *message = QStringLiteral("radarcheck %1\n").arg(QLatin1String(RADAR_VERSION));
        return Conforms;
    }
    if (parser.positionalArguments().size() != 1) {
        *message = QStringLiteral("expected one service URL, ws://HOST:PORT (see --help)");
        return BadArguments;
    }
    // StrictMode makes a malformed URL invalid instead of letting QUrl repair it.
    settings->url = QUrl(parser.positionalArguments().constFirst(), QUrl::StrictMode);
    if (!settings->url.isValid() ||
        (settings->url.scheme() != QLatin1String("ws") && settings->url.scheme() != QLatin1String("wss")) ||
        settings->url.host().isEmpty()) {
        *message = QStringLiteral("invalid service URL \"%1\": expected ws://HOST:PORT")
                       .arg(parser.positionalArguments().constFirst());
        return BadArguments;
    }
    // An option that was not given has an empty value, which leaves the run read-only.
    settings->editSerial = parser.value(edit);
    // Without the option the default in Settings stays in force; the same holds for the answer
    // timeout below.
    if (parser.isSet(window) && !seconds(parser.value(window), &settings->windowMs)) {
        *message =
            QStringLiteral("--window needs seconds from 0.1 to 120, not \"%1\"").arg(parser.value(window));
        return BadArguments;
    }
    if (parser.isSet(answerTimeout) && !seconds(parser.value(answerTimeout), &settings->answerTimeoutMs)) {
        *message = QStringLiteral("--answer-timeout needs seconds from 0.1 to 120, not \"%1\"")
                       .arg(parser.value(answerTimeout));
        return BadArguments;
    }
    return -1;
}

} // namespace

int main(int argc, char *argv[])
{
    // The application object must exist before arguments() is read and before the Checker runs an
    // event loop.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("radarcheck"));
    Checker::Settings settings;
    QString message;
    const int code = parse(QCoreApplication::arguments(), &settings, &message);
    if (code == Conforms) {
        std::fputs(qPrintable(message), stdout);
        return code;
    }
    if (code == BadArguments) {
        // simplified() folds line breaks and runs of spaces, so the error takes one line.
        std::fprintf(stderr, "radarcheck: %s\n", qPrintable(message.simplified()));
        return code;
    }

    std::printf("radarcheck %s%s\n", qPrintable(settings.url.toString()),
        settings.editSerial.isEmpty() ? " (read-only)"
                                      : qPrintable(QStringLiteral(" (editing %1)").arg(settings.editSerial)));
    // Flushed now because the run can last many seconds, and piped output would otherwise show
    // nothing until the end.
    std::fflush(stdout);
    Checker checker(settings);
    Report report;
    QString error;
    // False means only that no connection was made. A service that breaks rules still gives true
    // and is judged by the report.
    if (!checker.run(&report, &error)) {
        std::fprintf(stderr, "radarcheck: cannot connect to %s: %s\n", qPrintable(settings.url.toString()),
            qPrintable(error));
        return NoConnection;
    }
    std::printf("%s\n", qPrintable(report.text()));
    // Skipped rules do not count as broken, so a read-only run can still exit 0.
    return report.passed() ? Conforms : RulesBroken;
}
