// maphost: loads the radar plug-in into a map window and connects it to radar
// data services; or, headless, runs offscreen for a while and writes a screenshot.
#include "hostoptions.h"
#include "hostsession.h"

#include <QApplication>

#include <cstdio>

namespace {

QtMessageHandler defaultHandler = nullptr;

// The offscreen platform warns about window features it does not have; the
// headless run does not need them.
void quietOffscreenHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && message.contains(QLatin1String("does not support propagateSizeHints")))
        return;
    defaultHandler(type, context, message);
}

// Arguments first, so that help and errors need no display: -1 to run, else the exit code.
int parseArguments(int argc, char *argv[], HostOptions *options)
{
    QCoreApplication parsing(argc, argv);
    QString message;
    switch (HostOptions::parse(parsing.arguments(), options, &message)) {
    case HostOptions::Help:
        std::printf("%s", qPrintable(message));
        return HostSession::Success;
    case HostOptions::Error:
        std::fprintf(stderr, "maphost: %s\n", qPrintable(message.simplified()));
        return HostSession::BadArguments;
    case HostOptions::Run:
        break;
    }
    return -1;
}

} // namespace

int main(int argc, char *argv[])
{
    HostOptions options;
    const int parsed = parseArguments(argc, argv, &options);
    if (parsed >= 0)
        return parsed;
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

    HostSession session(options);
    const int code = session.setUp();
    return code != HostSession::Success ? code : session.run();
}
