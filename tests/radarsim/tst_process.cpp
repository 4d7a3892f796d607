// The radarsim executable: its command line, its first line, the files it writes and its exit.
#include "rpctestclient.h"

#include <QDir>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

// Runs the built radarsim executable as a child process and judges it from outside, by its output,
// its exit code and the files it leaves. Data functions feed argument lists or signals to the
// tests of the same name. Tests that need a running service go through start(), which hands back
// the WebSocket URL the process prints first; a client, or a second process that wants the same
// port, then works from that URL. The exit codes tell the outcomes apart: 0 after help or a
// signal, 1 when the port cannot be had, 2 for arguments or input files that are refused.
class tst_Process : public QObject
{
    Q_OBJECT

private slots:
    void wrongArgumentsExitWithOneLine_data();
    void wrongArgumentsExitWithOneLine();
    void help();
    void servesUntilSignalled_data();
    void servesUntilSignalled();
    void busyPortFails();

private:
    // Starts the simulator and returns the URL of its first line, or an empty string.
    static QString start(QProcess *process, const QStringList &args);
};

// Waits for three things at once: a whole line, the end of the process, and 20 s to pass. The
// first line doubles as the sign that the service is ready, so callers connect only once they have
// it, and they must check the result before they use it.
QString tst_Process::start(QProcess *process, const QStringList &args)
{
    process->start(QStringLiteral(RADARSIM_EXECUTABLE), args);
    if (!process->waitForStarted(10000))
        return {};
    QElapsedTimer clock;
    clock.start();
    // Slices of 200 ms let the loop notice an early exit or the deadline. waitForReadyRead() may
    // also return with half a line, which canReadLine() tells from a full one.
    while (!process->canReadLine() && clock.elapsed() < 20000 && process->state() == QProcess::Running)
        process->waitForReadyRead(200);
    return QString::fromUtf8(process->readLine()).trimmed();
}

void tst_Process::wrongArgumentsExitWithOneLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("unknown option") << QStringList {"--bogus"};
    QTest::newRow("positional argument") << QStringList {"scenario.json"};
    QTest::newRow("port out of range") << QStringList {"--port", "70000"};
    QTest::newRow("port without value") << QStringList {"--port"};
    QTest::newRow("listen on a name") << QStringList {"--listen", "not-an-address"};
    QTest::newRow("load with two numbers") << QStringList {"--load", "4,2000"};
    // The third number is the cycle, which must be above zero; the row before leaves it out
    // altogether.
    QTest::newRow("load with a zero cycle") << QStringList {"--load", "4,2000,0"};
    // The load is complete with its three numbers, so it is the pair of options that is refused.
    QTest::newRow("load and scenario") << QStringList {"--load", "2,10,50", "--scenario", "x.json"};
    QTest::newRow("disconnect without time") << QStringList {"--disconnect", "A7"};
    // With port 0 the system picks a free port, so the row cannot end on a port that is already in
    // use.
    QTest::newRow("disconnect of an unknown sensor") << QStringList {"--port", "0", "--disconnect", "Q9@1"};
    QTest::newRow("missing scenario file") << QStringList {"--scenario", "/nonexistent/scenario.json"};
    QTest::newRow("unknown fault") << QStringList {"--fault", "slow"};
    QTest::newRow("upstream not a WebSocket URL") << QStringList {"--upstream", "http://127.0.0.1:1"};
    QTest::newRow("record without upstream") << QStringList {"--record", "out.jsonl"};
    QTest::newRow("speed without replay") << QStringList {"--speed", "2"};
    QTest::newRow("loop without replay") << QStringList {"--loop"};
    QTest::newRow("replay at no speed") << QStringList {"--replay", "x.jsonl", "--speed", "0"};
    QTest::newRow("replay and upstream")
        << QStringList {"--replay", "x.jsonl", "--upstream", "ws://127.0.0.1:1"};
    QTest::newRow("relay with a scenario")
        << QStringList {"--upstream", "ws://127.0.0.1:1", "--scenario", "x.json"};
    QTest::newRow("replay of a missing file")
        << QStringList {"--port", "0", "--replay", "/nonexistent/x.jsonl"};
    // The executable serves as a file that exists and can be opened but holds no recording lines.
    QTest::newRow("replay of a file that is no recording")
        << QStringList {"--port", "0", "--replay", QStringLiteral(RADARSIM_EXECUTABLE)};
}

// Whatever the argument, the end must be the same: exit code 2, nothing on standard output, one
// line on standard error. The wait also fails a process that accepts the arguments and goes on
// serving.
void tst_Process::wrongArgumentsExitWithOneLine()
{
    QFETCH(QStringList, args);
    QProcess process;
    process.start(QStringLiteral(RADARSIM_EXECUTABLE), args);
    QVERIFY(process.waitForFinished(20000));
    // The exit code has a meaning only after a normal exit, so a crash is ruled out first.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 2);
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
    const QByteArray error = process.readAllStandardError();
    // Counting the newlines as well as testing the last character rules out a second line after
    // the message.
    QVERIFY2(
        error.startsWith("radarsim: ") && error.endsWith('\n') && error.count('\n') == 1, error.constData());
}

void tst_Process::help()
{
    QProcess process;
    process.start(QStringLiteral(RADARSIM_EXECUTABLE), {"--help"});
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitCode(), 0);
    const QByteArray out = process.readAllStandardOutput();
    QVERIFY(out.startsWith("Usage: radarsim"));
    for (const char *option : {"--port", "--scenario", "--out", "--load", "--listen", "--disconnect",
             "--fault", "--upstream", "--record", "--replay", "--speed"})
        QVERIFY2(out.contains(option), option);
}

void tst_Process::servesUntilSignalled_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void tst_Process::servesUntilSignalled()
{
    QFETCH(int, signalNumber);
    QTemporaryDir out;
    QVERIFY(out.isValid());
    QProcess process;
    const QString url = start(&process, {"--port", "0", "--out", out.path(), "--disconnect", "A7@0.5+0.5"});
    QVERIFY2(QRegularExpression("^ws://127\\.0\\.0\\.1:\\d+$").match(url).hasMatch(), qPrintable(url));
    // The directory is listed as soon as the URL is known, so the files must be there before the
    // first line is printed. Sorting by name fixes the order for the comparison.
    const QStringList files = QDir(out.path()).entryList(QDir::Files, QDir::Name);
    QCOMPARE(files, (QStringList {"A7.xml", "B12.xml", "C3.xml", "D5.xml", "network.json", "scenario.json"}));

    RpcTestClient client;
    QVERIFY(client.open(QUrl(url)));
    client.call("subscribe", QJsonArray {"sensorChanged", "objects"});
    // Four sensors report once a cycle, so 40 notifications take at least ten cycles.
    QVERIFY(client.waitForNotifications("objects", 40, 20000));
    // The schedule takes A7 away and brings it back.
    QVERIFY(client.waitForNotifications("sensorChanged", 2, 20000));
    const QList<QJsonObject> changes = client.notificationsOf("sensorChanged");
    const QJsonObject gone = changes[0].value("params").toObject().value("changes").toObject();
    QCOMPARE(gone.value("serial").toString(), QStringLiteral("A7"));
    QCOMPARE(gone.value("connected"), QJsonValue(false));
    QCOMPARE(changes[1].value("params").toObject().value("changes").toObject().value("connected"),
        QJsonValue(true));

    ::kill(pid_t(process.processId()), signalNumber);
    QVERIFY(process.waitForFinished(20000));
    // A normal exit shows that the process handled the signal; QProcess reports death by a signal
    // as a crash.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    // start() has already taken the URL line, so this is what the process printed after it.
    const QString report = QString::fromUtf8(process.readAllStandardOutput());
    const QRegularExpressionMatch m =
        QRegularExpression("connection 1 127\\.0\\.0\\.1:\\d+: sent sensorChanged=2 objects=(\\d+) pvr=0")
            .match(report);
    QVERIFY2(m.hasMatch(), qPrintable(report));
    // Cycles go on until the signal arrives, so the service may have sent more objects than the
    // client has counted, but not fewer.
    QVERIFY(m.captured(1).toInt() >= client.notificationCount("objects"));
}

void tst_Process::busyPortFails()
{
    QProcess first;
    const QString url = start(&first, {"--port", "0"});
    QVERIFY(!url.isEmpty());
    QProcess second;
    second.start(QStringLiteral(RADARSIM_EXECUTABLE), {"--port", url.section(':', -1)});
    QVERIFY(second.waitForFinished(20000));
    QCOMPARE(second.exitCode(), 1);
    QVERIFY(second.readAllStandardError().startsWith("radarsim: cannot listen"));
    // On Unix this sends SIGTERM, so the first process must still end in order after the other one
    // failed.
    first.terminate();
    QVERIFY(first.waitForFinished(20000));
    QCOMPARE(first.exitCode(), 0);
}

// Provides a QCoreApplication, which the processes and sockets here need, without asking for a
// display.
QTEST_GUILESS_MAIN(tst_Process)
#include "tst_process.moc"
