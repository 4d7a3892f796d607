/*
 * Checks the logging helpers, the level filter, the logging macros and the register of category
 * strings, by capturing messages and comparing their type and text. The level is state shared by
 * the whole process, so test functions that change it set it back to 2, the value the filter test
 * expects to find at the start of each row. Data-driven functions take their cases from the
 * matching _data function.
 */
#include "base/log.h"
#include "logcapture.h"

#include <QtTest>

class LogTest : public QObject
{
    Q_OBJECT

private slots:
    void helpersWriteCategoryAndText_data();
    void helpersWriteCategoryAndText();
    void levelFilters_data();
    void levelFilters();
    void macrosBuildTextOnlyWhenLogging_data();
    void macrosBuildTextOnlyWhenLogging();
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

// The level is still 2 here, yet the info row expects its message: the helpers write regardless of
// level, and filtering is left to the macros. The per cent sign would be mangled if the text were
// used as a printf format, and the Ä would show a wrong encoding.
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

    // Checked first because constFirst() needs a non-empty list; a failed QCOMPARE leaves the
    // function.
    QCOMPARE(log.messages().size(), 1);
    const LogCapture::Message &message = log.messages().constFirst();
    QCOMPARE(int(message.type), type);
    QCOMPARE(message.text, QStringLiteral("ws://radar:1: Sensor Ä7 disconnected, 50% done"));
    QVERIFY(!message.hasContext);
}

// Levels are cumulative: 2 lets errors and warnings through but not info. The rows at -1 and 7 go
// beyond the range on both sides.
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
    // The level is kept as given, not clamped: 7 reads back as 7 although it filters like 3.
    QCOMPARE(RadarLog::level(), level);
    QCOMPARE(RadarLog::errorsEnabled(), errors);
    QCOMPARE(RadarLog::warningsEnabled(), warnings);
    QCOMPARE(RadarLog::infoEnabled(), info);
    RadarLog::setLevel(2);
}

// Macros 0 to 3 are error, warning, info and limited warning, each tried just below its threshold
// and at it.
void LogTest::macrosBuildTextOnlyWhenLogging_data()
{
    QTest::addColumn<int>("macro");
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("logged");

    QTest::newRow("error at 0") << 0 << 0 << false;
    QTest::newRow("error at 1") << 0 << 1 << true;
    QTest::newRow("warning at 1") << 1 << 1 << false;
    QTest::newRow("warning at 2") << 1 << 2 << true;
    QTest::newRow("info at 2") << 2 << 2 << false;
    QTest::newRow("info at 3") << 2 << 3 << true;
    QTest::newRow("limited warning at 1") << 3 << 1 << false;
    QTest::newRow("limited warning at 2") << 3 << 2 << true;
}

void LogTest::macrosBuildTextOnlyWhenLogging()
{
    QFETCH(int, macro);
    QFETCH(int, level);
    QFETCH(bool, logged);

    int built = 0;
    // Counts its calls, which shows whether a macro evaluated its text argument.
    const auto text = [&built] {
        ++built;
        return QStringLiteral("Sensor %1 disconnected").arg(QStringLiteral("S1"));
    };
    const QString category = QStringLiteral("rpc-a");
    // A new limit for each row, so messages of earlier rows cannot count against this one.
    RadarLog::RepeatLimit limit;
    RadarLog::setLevel(level);
    LogCapture log;
    // Unbraced branches: each macro must stay one statement.
    if (macro == 0)
        RADAR_LOG_ERROR(category, text());
    else if (macro == 1)
        RADAR_LOG_WARNING(category, text());
    else if (macro == 2)
        RADAR_LOG_INFO(category, text());
    else
        RADAR_LOG_LIMITED(limit, QtWarningMsg, category, text());
    // Restored before the comparisons, so that a failing one cannot leave a changed level to later
    // tests.
    RadarLog::setLevel(2);

    // One call when logging also proves that the macro does not evaluate its argument twice.
    QCOMPARE(built, logged ? 1 : 0);
    QCOMPARE(log.messages().size(), logged ? 1 : 0);
    if (logged)
        QCOMPARE(log.messages().constFirst().text, QStringLiteral("rpc-a: Sensor S1 disconnected"));
}

void LogTest::categoryRegisterKeepsOneStringPerName()
{
    const QString &first = logCategory(QStringLiteral("rpc-a"));
    const QString *address = &first;
    // A thousand more names make the register grow; the first string must keep its address, or
    // references handed out earlier would dangle.
    for (int i = 0; i < 1000; ++i)
        logCategory(QStringLiteral("filler-%1").arg(i));
    // Joined at run time, so the string has its own storage and can be found only by its content.
    const QString &again = logCategory(QString(QStringLiteral("rpc-") + QLatin1Char('a')));
    QCOMPARE(&again, address);
    QCOMPARE(again, QStringLiteral("rpc-a"));
    QVERIFY(&logCategory(QStringLiteral("rpc-b")) != address);
}

// Creates a QCoreApplication only, so the test needs no display.
QTEST_GUILESS_MAIN(LogTest)
#include "tst_log.moc"
