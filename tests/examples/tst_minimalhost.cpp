// The example host, headless against radarsim: the plug-in shows every sensor and
// their vehicles through the example's own view, scene, layer and client.
#include "networkfile.h"
#include "simprocess.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTest>

// Both tests run the example as a separate process and judge it only by its exit code, its output
// and what the simulator counted.
class tst_MinimalHost : public QObject
{
    Q_OBJECT

private slots:
    void showsSensorsAndVehicles_data();
    void showsSensorsAndVehicles();
    void refusesWrongArguments();
};

void tst_MinimalHost::showsSensorsAndVehicles_data()
{
    QTest::addColumn<QStringList>("simArguments");
    QTest::newRow("sound service") << QStringList();
    // Legal JSON, of which the last member counts; the earlier is freed.
    QTest::newRow("duplicate members") << QStringList {"--fault", "duplicate-members"};
}

// Takes the expected number of sensors from the simulator itself, lets the example run to its end,
// then compares the summary it printed with that number.
void tst_MinimalHost::showsSensorsAndVehicles()
{
    QFETCH(QStringList, simArguments);
    SimProcess sim;
    QVERIFY2(sim.start(simArguments), qPrintable(sim.error()));
    NetworkData network;
    QString error;
    QVERIFY2(NetworkData::read(sim.networkFile(), &network, &error), qPrintable(error));
    const int sensors = sim.call(QStringLiteral("sensorsList")).toList().size();
    QVERIFY(sensors > 0);

    QProcess host;
    // The arguments go in the order latitude, longitude, URL, so the centre's x is its latitude.
    // Seven decimals of a degree keep it to about a centimetre.
    host.start(QStringLiteral(MINIMALHOST_FILE),
        {QStringLiteral("--check"), QStringLiteral("60"), QString::number(network.center.x(), 'f', 7),
            QString::number(network.center.y(), 'f', 7), sim.url().toString()});
    QVERIFY(host.waitForFinished(90000));
    const QString output = QString::fromUtf8(host.readAllStandardOutput());
    QVERIFY2(host.exitCode() == 0, qPrintable(output + host.readAllStandardError()));
    // The multiline option lets ^ and $ match at each line, so the summary is found among other
    // output.
    const QRegularExpressionMatch shown = QRegularExpression(
        QStringLiteral("^sectors: (\\d+), objects: (\\d+)$"), QRegularExpression::MultilineOption)
                                              .match(output);
    QVERIFY2(shown.hasMatch(), qPrintable(output));
    QCOMPARE(shown.captured(1).toInt(), sensors);
    QVERIFY(shown.captured(2).toInt() > 0);
    // The example's client subscribed to objects as the plug-in asked.
    const QVariantList connections =
        sim.call(QStringLiteral("stats")).toMap().value(QStringLiteral("connections")).toList();
    // One connection that was sent objects is enough. A connection without such an entry yields an
    // invalid variant, which converts to 0 and leaves the flag as it was.
    bool objectsSent = false;
    for (const QVariant &connection : connections)
        objectsSent |= connection.toMap()
                           .value(QStringLiteral("sent"))
                           .toMap()
                           .value(QStringLiteral("objects"))
                           .toInt() > 0;
    QVERIFY(objectsSent);
}

// Passes a word where a latitude belongs and leaves out the URL; the example must end by itself
// with code 2 and its usage message.
void tst_MinimalHost::refusesWrongArguments()
{
    QProcess host;
    host.start(QStringLiteral(MINIMALHOST_FILE), {QStringLiteral("north"), QStringLiteral("8.5")});
    QVERIFY(host.waitForFinished(30000));
    QCOMPARE(host.exitCode(), 2);
    QVERIFY(host.readAllStandardError().contains("minimalhost: expected LAT LON URL"));
}

// No GUI application is needed here, since the example's window system connection belongs to its
// own process.
QTEST_GUILESS_MAIN(tst_MinimalHost)
#include "tst_minimalhost.moc"
