// radarcheck run against radarsim: a sound service passes every rule, and each
// deliberate fault of the service is caught by the rule it breaks, and by no other.
#include "simprocess.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTcpServer>
#include <QTest>

namespace {

struct CheckRun
{
    int exitCode = -1;
    QString output;
    QString errors;
};

CheckRun runCheck(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(RADARCHECK_FILE), arguments);
    CheckRun run;
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.output = QString::fromUtf8(process.readAllStandardOutput());
    run.errors = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// The rules of a report with the given verdict.
QSet<QString> rulesWith(const QString &report, const QString &verdict)
{
    QSet<QString> rules;
    const QRegularExpression line(
        QStringLiteral("^%1  (\\S+)").arg(verdict), QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(report); it.hasNext();)
        rules.insert(it.next().captured(1));
    return rules;
}

// Short windows keep the suite fast; radarsim sends objects every 50 ms. A fault's answers are awaited
// briefly, since some never come; the sound service gets the default time for its answers.
const QStringList quick {QStringLiteral("--window"), QStringLiteral("0.5"),
    QStringLiteral("--answer-timeout"), QStringLiteral("1")};
const QStringList sound {QStringLiteral("--window"), QStringLiteral("0.6")};

} // namespace

class tst_RadarCheck : public QObject
{
    Q_OBJECT

private slots:
    void soundServicePassesEveryRule();
    void faultIsCaughtByItsRule_data();
    void faultIsCaughtByItsRule();
    void wrongArgumentsExitWithOneLine_data();
    void wrongArgumentsExitWithOneLine();
    void unreachableServiceExits3();
};

void tst_RadarCheck::soundServicePassesEveryRule()
{
    SimProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    const int angle = sim.sensor(QStringLiteral("A7")).value(QStringLiteral("angle")).toInt();
    const CheckRun run =
        runCheck(QStringList {sim.url().toString(), QStringLiteral("--edit"), QStringLiteral("A7")} + sound);
    QVERIFY2(run.exitCode == 0, qPrintable(run.output + run.errors));
    QVERIFY2(run.output.contains(QLatin1String("\nverdict: PASS")), qPrintable(run.output));
    QCOMPARE(rulesWith(run.output, QStringLiteral("FAIL")), QSet<QString>());
    // Checked for real, not skipped for want of data.
    const QSet<QString> passed = rulesWith(run.output, QStringLiteral("PASS"));
    for (const char *rule :
        {"envelope", "sensors-list", "subscribe-answers", "only-subscribed", "none-after-unsubscribe",
            "objects-shape", "sensor-changed-shape", "objects-in-sector", "edit-round-trip"})
        QVERIFY2(passed.contains(QLatin1String(rule)), rule);
    // The edit was put back.
    QTRY_COMPARE_WITH_TIMEOUT(
        sim.sensor(QStringLiteral("A7")).value(QStringLiteral("angle")).toInt(), angle, 10000);
}

void tst_RadarCheck::faultIsCaughtByItsRule_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("rule");
    QTest::newRow("objects before subscribing")
        << "objects-before-subscribe" << QStringList() << "only-subscribed";
    QTest::newRow("objects after unsubscribing")
        << "objects-after-unsubscribe" << QStringList() << "none-after-unsubscribe";
    QTest::newRow("strings for numbers") << "strings-for-numbers" << QStringList() << "objects-shape";
    // Swapped coordinates are still places on earth: only an edit coming back shows them.
    QTest::newRow("latitude and longitude swapped")
        << "swapped-lat-lon" << QStringList {"--edit", "A7"} << "edit-round-trip";
    QTest::newRow("no answer to subscribe") << "no-subscribe-answer" << QStringList() << "subscribe-answers";
}

void tst_RadarCheck::faultIsCaughtByItsRule()
{
    QFETCH(QString, fault);
    QFETCH(QStringList, options);
    QFETCH(QString, rule);
    SimProcess sim;
    QVERIFY2(sim.start({QStringLiteral("--fault"), fault}), qPrintable(sim.error()));
    const CheckRun run = runCheck(QStringList {sim.url().toString()} + options + quick);
    QVERIFY2(run.exitCode == 1, qPrintable(run.output + run.errors));
    QCOMPARE(rulesWith(run.output, QStringLiteral("FAIL")), QSet<QString> {rule});
    QVERIFY(run.output.contains(QLatin1String("\nverdict: FAIL (1 of ")));
}

void tst_RadarCheck::wrongArgumentsExitWithOneLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no URL") << QStringList();
    QTest::newRow("two URLs") << QStringList {"ws://127.0.0.1:1", "ws://127.0.0.1:2"};
    QTest::newRow("not a WebSocket URL") << QStringList {"http://127.0.0.1:47800"};
    QTest::newRow("unknown option") << QStringList {"ws://127.0.0.1:1", "--bogus"};
    QTest::newRow("window of no time") << QStringList {"ws://127.0.0.1:1", "--window", "0"};
    QTest::newRow("edit without serial") << QStringList {"ws://127.0.0.1:1", "--edit"};
}

void tst_RadarCheck::wrongArgumentsExitWithOneLine()
{
    QFETCH(QStringList, arguments);
    const CheckRun run = runCheck(arguments);
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.output, QString());
    QVERIFY2(run.errors.startsWith(QLatin1String("radarcheck: ")) && run.errors.count(QLatin1Char('\n')) == 1,
        qPrintable(run.errors));
}

void tst_RadarCheck::unreachableServiceExits3()
{
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    const CheckRun run = runCheck({QStringLiteral("ws://127.0.0.1:%1").arg(port)});
    QCOMPARE(run.exitCode, 3);
    QVERIFY2(run.errors.startsWith(QLatin1String("radarcheck: cannot connect")), qPrintable(run.errors));
}

QTEST_GUILESS_MAIN(tst_RadarCheck)
#include "tst_radarcheck.moc"
