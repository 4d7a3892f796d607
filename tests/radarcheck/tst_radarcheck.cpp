// radarcheck run against radarsim: a sound service passes every rule, and each
// deliberate fault of the service is caught by the rule it breaks, and by no other.
#include "simprocess.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTcpServer>
#include <QTest>

#include <map>
#include <memory>

namespace {

struct CheckRun
{
    int exitCode = -1;
    QString output;
    QString errors;
};

CheckRun finishCheck(QProcess &process)
{
    CheckRun run;
    // A run may have ended already, while an earlier test turned the event loop.
    if (process.state() != QProcess::NotRunning)
        process.waitForFinished(60000);
    if (process.state() != QProcess::NotRunning || process.error() == QProcess::FailedToStart ||
        process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.output = QString::fromUtf8(process.readAllStandardOutput());
    run.errors = QString::fromUtf8(process.readAllStandardError());
    return run;
}

CheckRun runCheck(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(RADARCHECK_FILE), arguments);
    return finishCheck(process);
}

// radarcheck against a radarsim of its own with one deliberate fault, started at once and awaited later.
struct FaultRun
{
    FaultRun(const QString &fault, const QStringList &options)
    {
        if (!sim.start({QStringLiteral("--fault"), fault}))
            return;
        check.start(QStringLiteral(RADARCHECK_FILE), QStringList {sim.url().toString()} + options);
    }

    SimProcess sim;
    QProcess check;
};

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

struct Fault
{
    const char *row;
    QString fault;
    QStringList options;
    QString rule;
};

const QList<Fault> &faults()
{
    static const QList<Fault> all {
        {"objects before subscribing", "objects-before-subscribe", {}, "only-subscribed"},
        {"objects after unsubscribing", "objects-after-unsubscribe", {}, "none-after-unsubscribe"},
        {"strings for numbers", "strings-for-numbers", {}, "objects-shape"},
        // Swapped coordinates are still places on earth: only an edit coming back shows them.
        {"latitude and longitude swapped", "swapped-lat-lon", {"--edit", "A7"}, "edit-round-trip"},
        {"no answer to subscribe", "no-subscribe-answer", {}, "subscribe-answers"},
        // Deeper than the hosts' JSON reader takes.
        {"nesting too deep", "deep-nesting", {}, "envelope"},
    };
    return all;
}

} // namespace

class tst_RadarCheck : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void soundServicePassesEveryRule();
    void faultIsCaughtByItsRule_data();
    void faultIsCaughtByItsRule();
    void duplicateMembersPassEveryRule();
    void wrongArgumentsExitWithOneLine_data();
    void wrongArgumentsExitWithOneLine();
    void unreachableServiceExits3();

private:
    // Each run spends seconds waiting on its service: they all start with the suite and go side by side.
    std::map<QString, std::unique_ptr<FaultRun>> m_faultRuns;
};

void tst_RadarCheck::initTestCase()
{
    for (const Fault &fault : faults())
        m_faultRuns[fault.fault] = std::make_unique<FaultRun>(fault.fault, fault.options + quick);
}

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
    QTest::addColumn<QString>("rule");
    for (const Fault &fault : faults())
        QTest::newRow(fault.row) << fault.fault << fault.rule;
}

void tst_RadarCheck::faultIsCaughtByItsRule()
{
    QFETCH(QString, fault);
    QFETCH(QString, rule);
    FaultRun &faultRun = *m_faultRuns.at(fault);
    QVERIFY2(faultRun.sim.isRunning(), qPrintable(faultRun.sim.error()));
    const CheckRun run = finishCheck(faultRun.check);
    QVERIFY2(run.exitCode == 1, qPrintable(run.output + run.errors));
    QCOMPARE(rulesWith(run.output, QStringLiteral("FAIL")), QSet<QString> {rule});
    QVERIFY(run.output.contains(QLatin1String("\nverdict: FAIL (1 of ")));
}

// Duplicate member names are legal JSON, of which the last counts; reading them frees the earlier.
void tst_RadarCheck::duplicateMembersPassEveryRule()
{
    SimProcess sim;
    QVERIFY2(
        sim.start({QStringLiteral("--fault"), QStringLiteral("duplicate-members")}), qPrintable(sim.error()));
    const CheckRun run = runCheck(QStringList {sim.url().toString()} + sound);
    QVERIFY2(run.exitCode == 0, qPrintable(run.output + run.errors));
    QCOMPARE(rulesWith(run.output, QStringLiteral("FAIL")), QSet<QString>());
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
