#include "logcapture.h"
#include "plugin/log.h"

#include <QtTest>

class LogTest : public QObject
{
    Q_OBJECT

private slots:
    void helpersWriteCategoryAndText_data();
    void helpersWriteCategoryAndText();
    void levelFilters_data();
    void levelFilters();
    void categoryRegisterKeepsOneStringPerName();
};

void LogTest::helpersWriteCategoryAndText_data()
{
    QTest::addColumn<int>("helper");
    QTest::addColumn<int>("type");

    QTest::newRow("error") << 0 << int(QtCriticalMsg);
    QTest::newRow("warning") << 1 << int(QtWarningMsg);
    QTest::newRow("info") << 2 << int(QtInfoMsg);
}

void LogTest::helpersWriteCategoryAndText()
{
    QFETCH(int, helper);
    QFETCH(int, type);

    const QString category = QStringLiteral("ws://radar:1");
    const QString text = QStringLiteral("Sensor %1 disconnected, 50% done").arg(QStringLiteral("Ä7"));
    LogCapture log;
    if (helper == 0)
        logError(category, text);
    else if (helper == 1)
        logWarning(category, text);
    else
        logInfo(category, text);

    QCOMPARE(log.messages().size(), 1);
    const LogCapture::Message &message = log.messages().constFirst();
    QCOMPARE(int(message.type), type);
    QCOMPARE(message.text, QStringLiteral("ws://radar:1: Sensor Ä7 disconnected, 50% done"));
    QVERIFY(!message.hasContext);
}

void LogTest::levelFilters_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("errors");
    QTest::addColumn<bool>("warnings");
    QTest::addColumn<bool>("info");

    QTest::newRow("negative") << -1 << false << false << false;
    QTest::newRow("0 logs nothing") << 0 << false << false << false;
    QTest::newRow("1 errors") << 1 << true << false << false;
    QTest::newRow("2 warnings") << 2 << true << true << false;
    QTest::newRow("3 everything") << 3 << true << true << true;
    QTest::newRow("7 like 3") << 7 << true << true << true;
}

void LogTest::levelFilters()
{
    QFETCH(int, level);
    QFETCH(bool, errors);
    QFETCH(bool, warnings);
    QFETCH(bool, info);

    QCOMPARE(RadarLog::level(), 2); // the level the library starts with
    RadarLog::setLevel(level);
    QCOMPARE(RadarLog::level(), level);
    QCOMPARE(RadarLog::errorsEnabled(), errors);
    QCOMPARE(RadarLog::warningsEnabled(), warnings);
    QCOMPARE(RadarLog::infoEnabled(), info);
    RadarLog::setLevel(2);
}

void LogTest::categoryRegisterKeepsOneStringPerName()
{
    const QString &first = logCategory(QStringLiteral("rpc-a"));
    const QString *address = &first;
    for (int i = 0; i < 1000; ++i)
        logCategory(QStringLiteral("filler-%1").arg(i));
    const QString &again = logCategory(QString(QStringLiteral("rpc-") + QLatin1Char('a')));
    QCOMPARE(&again, address);
    QCOMPARE(again, QStringLiteral("rpc-a"));
    QVERIFY(&logCategory(QStringLiteral("rpc-b")) != address);
}

QTEST_GUILESS_MAIN(LogTest)
#include "tst_log.moc"
