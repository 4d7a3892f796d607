#include "livefixture.h"

#include <QImage>
#include <QProcess>
#include <QtTest>

// maphost run offscreen for a few seconds, as the demo script runs it without a display.
class HeadlessTest : public LiveFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void headlessRun_data();
    void headlessRun();
};

void HeadlessTest::initTestCase()
{
    QVERIFY(useOwnSettings());
}

void HeadlessTest::init()
{
    QString error;
    QVERIFY2(startSimulator(&error), qPrintable(error));
}

void HeadlessTest::cleanup()
{
    stopAll();
}

void HeadlessTest::headlessRun_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("live") << "live" << 0;
    QTest::newRow("live, without a network: fitted to the sensors") << "no network" << 0;
    QTest::newRow("no plug-in") << "no plug-in" << 1;
    QTest::newRow("wrong argument") << "wrong argument" << 2;
    QTest::newRow("no service") << "no service" << 5;
}

void HeadlessTest::headlessRun()
{
    QFETCH(QString, how);
    QFETCH(int, exitCode);
    QTemporaryDir dir;
    // A folder that does not exist yet.
    const QString screenshot = dir.filePath(QStringLiteral("shots/today/shot.png"));
    QStringList arguments {"--headless", "4", "--screenshot", screenshot};
    if (how != QLatin1String("no network"))
        arguments << "--network" << m_sim->networkFile();
    if (how == QLatin1String("no service")) {
        arguments << "--url" << QStringLiteral("ws://127.0.0.1:%1").arg(m_sim->port());
        QVERIFY(m_sim->stop());
    } else {
        arguments << "--url" << m_sim->url().toString();
    }
    if (how == QLatin1String("no plug-in"))
        arguments << "--plugin" << dir.filePath(QStringLiteral("missing.so"));
    else
        arguments << "--plugin" << QStringLiteral(RADAR_PLUGIN_FILE);
    if (how == QLatin1String("wrong argument"))
        arguments << "--zoom"
                  << "99";

    QProcess host;
    host.start(QStringLiteral(MAPHOST_FILE), arguments);
    QVERIFY(host.waitForFinished(60000));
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
                         .arg(m_sim->port())) &&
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
