#include "livefixture.h"

#include <QImage>
#include <QProcess>
#include <QtTest>

#include <map>
#include <memory>

namespace {

struct Case
{
    const char *row;
    QString how;
    int exitCode;
};

const QList<Case> &cases()
{
    static const QList<Case> all {
        {"live", "live", 0},
        {"live, without a network: fitted to the sensors", "no network", 0},
        {"no plug-in", "no plug-in", 1},
        {"wrong argument", "wrong argument", 2},
        {"no service", "no service", 5},
    };
    return all;
}

// One headless run of maphost against a radarsim of its own, started at once and awaited later.
struct HeadlessRun
{
    explicit HeadlessRun(const QString &how);

    SimProcess sim;
    QString error; // why the run could not be started
    QTemporaryDir dir;
    QString screenshot;
    QProcess host;
};

HeadlessRun::HeadlessRun(const QString &how)
{
    if (!sim.start()) {
        error = sim.error();
        return;
    }
    // A folder that does not exist yet.
    screenshot = dir.filePath(QStringLiteral("shots/today/shot.png"));
    QStringList arguments {"--headless", "4", "--screenshot", screenshot};
    if (how != QLatin1String("no network"))
        arguments << "--network" << sim.networkFile();
    if (how == QLatin1String("no service")) {
        arguments << "--url" << QStringLiteral("ws://127.0.0.1:%1").arg(sim.port());
        if (!sim.stop()) {
            error = QStringLiteral("radarsim did not stop");
            return;
        }
    } else {
        arguments << "--url" << sim.url().toString();
    }
    if (how == QLatin1String("no plug-in"))
        arguments << "--plugin" << dir.filePath(QStringLiteral("missing.so"));
    else
        arguments << "--plugin" << QStringLiteral(RADAR_PLUGIN_FILE);
    if (how == QLatin1String("wrong argument"))
        arguments << "--zoom"
                  << "99";
    host.start(QStringLiteral(MAPHOST_FILE), arguments);
}

} // namespace

// maphost run offscreen for a few seconds, as the demo script runs it without a display.
class HeadlessTest : public LiveFixture
{
    Q_OBJECT

private slots:
    void initTestCase();

    void headlessRun_data();
    void headlessRun();

private:
    // Each run takes its seconds: they all start with the suite and go side by side.
    std::map<QString, std::unique_ptr<HeadlessRun>> m_runs;
};

void HeadlessTest::initTestCase()
{
    QVERIFY(useOwnSettings());
    for (const Case &c : cases())
        m_runs[c.how] = std::make_unique<HeadlessRun>(c.how);
}

void HeadlessTest::headlessRun_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("exitCode");
    for (const Case &c : cases())
        QTest::newRow(c.row) << c.how << c.exitCode;
}

void HeadlessTest::headlessRun()
{
    QFETCH(QString, how);
    QFETCH(int, exitCode);
    HeadlessRun &run = *m_runs.at(how);
    QVERIFY2(run.error.isEmpty(), qPrintable(run.error));
    QProcess &host = run.host;
    const QString &screenshot = run.screenshot;
    // A run may have ended already, while an earlier row waited.
    if (host.state() != QProcess::NotRunning)
        QVERIFY(host.waitForFinished(60000));
    QVERIFY(host.error() != QProcess::FailedToStart);
    QCOMPARE(host.exitStatus(), QProcess::NormalExit);
    QCOMPARE(host.exitCode(), exitCode);
    const QString output = QString::fromLocal8Bit(host.readAllStandardOutput());
    const QString errors = QString::fromLocal8Bit(host.readAllStandardError());
    // Qt's application object must not take --plugin for one of its own options.
    QVERIFY2(!errors.contains(QLatin1String("No such plugin")), qPrintable(errors));
    if (exitCode == 1 || exitCode == 2) {
        QVERIFY(!QFile::exists(screenshot));
        QVERIFY2(errors.contains(QLatin1String("maphost: ")), qPrintable(errors));
        if (exitCode == 2)
            QVERIFY2(errors.startsWith(QLatin1String("maphost: ")) && errors.count(QLatin1Char('\n')) == 1,
                qPrintable(errors));
        return;
    }
    QVERIFY2(output.contains(QStringLiteral("Screenshot: %1").arg(screenshot)), qPrintable(output));
    const QImage image(screenshot);
    QCOMPARE(image.size(), QSize(1280, 800));
    if (exitCode == 5) {
        // The reason, not "no sensor appeared", which is what a service without sensors gets.
        QVERIFY2(errors.contains(
                     QStringLiteral("maphost: cannot connect to ws://127.0.0.1:%1: Connection refused\n")
                         .arg(run.sim.port())) &&
                !errors.contains(QLatin1String("no sensor")),
            qPrintable(errors));
        return;
    }
    // Sector colours on the map: some pixels are far from the grey and beige of an empty map.
    int coloured = 0;
    for (int y = 100; y < image.height() - 100; y += 4) {
        for (int x = 0; x < image.width(); x += 4) {
            const QColor c = image.pixelColor(x, y);
            coloured +=
                qMax(qMax(c.red(), c.green()), c.blue()) - qMin(qMin(c.red(), c.green()), c.blue()) > 40;
        }
    }
    QVERIFY2(coloured > 100, qPrintable(QString::number(coloured)));
}

QTEST_MAIN(HeadlessTest)
#include "tst_headless.moc"
