// The manual pages against the built programs: every option that --help lists has an
// entry in the page's OPTIONS section and every exit status that --help gives one in its
// EXIT STATUS section, and the page lists nothing the program no longer has.
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QtTest>

namespace {

// Limit for each wait on a child process, both the programs' --help and groff.
constexpr int processTimeoutMs = 60000;

// Returns what the program prints on standard output. The error string is written only on failure,
// so callers start with an empty one and test it before using the result.
QString helpText(const QString &program, QString *error)
{
    QProcess process;
    process.start(program, {QStringLiteral("--help")});
    // waitForFinished() is false both when the program cannot be started and when it runs out of
    // time; in the latter case the QProcess destructor kills it on return.
    if (!process.waitForFinished(processTimeoutMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        *error = QStringLiteral("%1 --help failed: %2").arg(program, process.errorString());
        return {};
    }
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// The option names of --help's "Options:" list: "-h", "--help", "--url", ...
QSet<QString> helpOptions(const QString &help)
{
    QSet<QString> names;
    // An option line is indented by exactly two spaces; deeper indented continuation lines do not
    // match. "  -u, --url <url>  Server" captures "-u, --url", as a name ends at a space, comma or
    // angle bracket, and the loop splits that into two names.
    static const QRegularExpression line(
        QStringLiteral("^  (-[^ ,<]+(?:, -[^ ,<]+)*)"), QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(help); it.hasNext();) {
        for (const QString &name : it.next().captured(1).split(QStringLiteral(", ")))
            names.insert(name);
    }
    return names;
}

// The codes of --help's "Exit status: 0 ..., 1 ..., ..." paragraph.
QSet<QString> helpExitStatuses(const QString &help)
{
    const int start = help.indexOf(QLatin1String("Exit status:"));
    if (start < 0)
        return {};
    int end = help.indexOf(QLatin1String("\n\n"), start);
    // The paragraph ends at the first blank line, or with the text if none follows. simplified()
    // joins wrapped lines with single spaces, without which a code at the start of a line would be
    // missed.
    const QString paragraph = help.mid(start, end < 0 ? -1 : end - start).simplified();
    QSet<QString> codes;
    // A code stands right after the heading or a comma and is followed by a space: "Exit status: 0
    // done, 1 failed, 2 usage" gives 0, 1 and 2. A number placed like that inside an explanation
    // would count as a code, too.
    static const QRegularExpression code(QStringLiteral("(?:^Exit status:|,) (\\d+) "));
    for (auto it = code.globalMatch(paragraph); it.hasNext();)
        codes.insert(it.next().captured(1));
    return codes;
}

// A roff line as text: font changes and macro names dropped, escaped hyphens plain.
QString plainRoff(QString line)
{
    static const QRegularExpression font(QStringLiteral("\\\\f[BIRP]"));
    static const QRegularExpression macro(QStringLiteral("^\\.(?:B|I|BR|BI|IR|RB|IB|RI)\\s+"));
    // The macro is recognised only at the start of the line, and its quotes go last: .BR \-h ", "
    // \-\-help becomes "-h ,  --help". The spacing differs from the formatted page, which
    // pageOptions() tolerates.
    line.replace(font, QString()).replace(macro, QString());
    line.replace(QLatin1String("\\-"), QLatin1String("-")).remove(QLatin1Char('"'));
    return line;
}

// The tag lines (the line after each .TP) of one section of a page.
QStringList sectionTags(const QString &page, const QString &section)
{
    QStringList tags;
    bool inSection = false;
    bool tagNext = false;
    for (const QString &line : page.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String(".SH"))) {
            // Going through plainRoff() lets a quoted heading such as .SH "EXIT STATUS" match as
            // well. Each heading also clears a pending tag, so none is carried into the next
            // section.
            inSection = plainRoff(line.mid(3)).trimmed() == section;
            tagNext = false;
        } else if (inSection && line.startsWith(QLatin1String(".TP"))) {
            tagNext = true;
        } else if (tagNext) {
            tags.append(plainRoff(line));
            tagNext = false;
        }
    }
    return tags;
}

QSet<QString> pageOptions(const QString &page)
{
    QSet<QString> names;
    // A name must start the tag or follow a space, comma or opening bracket, so a hyphen inside a
    // word does not begin an option.
    static const QRegularExpression option(QStringLiteral("(?:^|[ ,\\[])(--?[A-Za-z0-9][A-Za-z0-9-]*)"));
    for (const QString &tag : sectionTags(page, QStringLiteral("OPTIONS"))) {
        for (auto it = option.globalMatch(tag); it.hasNext();)
            names.insert(it.next().captured(1));
    }
    return names;
}

QSet<QString> pageExitStatuses(const QString &page)
{
    QSet<QString> codes;
    // The whole tag is taken as one code, so each status needs its own .TP entry.
    for (const QString &tag : sectionTags(page, QStringLiteral("EXIT STATUS")))
        codes.insert(tag.trimmed());
    return codes;
}

QString listed(const QSet<QString> &set)
{
    // The order of a QSet is unspecified; sorting keeps the failure messages the same from run to
    // run.
    QStringList list = set.values();
    list.sort();
    return list.join(QLatin1Char(' '));
}

// What differs between what --help gives and what the page's section documents; empty when nothing.
QString mismatch(const QSet<QString> &help, const QSet<QString> &page, const QString &what)
{
    QStringList problems;
    if (!(help - page).isEmpty())
        problems += QStringLiteral("%1 of --help missing from the page: %2").arg(what, listed(help - page));
    if (!(page - help).isEmpty())
        problems +=
            QStringLiteral("%1 in the page that --help does not give: %2").arg(what, listed(page - help));
    return problems.join(QStringLiteral("; "));
}

} // namespace

// Each test runs once per program, with the rows that programs() supplies.
class ManPagesTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls the slot named after a test plus _data before that test to fill its table.
    void optionsMatchHelp_data() { programs(); }
    void optionsMatchHelp();
    void exitStatusesMatchHelp_data() { programs(); }
    void exitStatusesMatchHelp();
    void pageFormatsCleanly_data() { programs(); }
    void pageFormatsCleanly();

private:
    // Kept out of the slots section, as Qt Test would otherwise run it as a test of its own.
    static void programs();
    static QString page(const QString &name);
};

void ManPagesTest::programs()
{
    // The column names and types must match the QFETCH lines of the tests.
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("name");
    QTest::newRow("maphost") << QStringLiteral(MAPHOST_FILE) << QStringLiteral("maphost");
    QTest::newRow("radarsim") << QStringLiteral(RADARSIM_FILE) << QStringLiteral("radarsim");
    QTest::newRow("radarcheck") << QStringLiteral(RADARCHECK_FILE) << QStringLiteral("radarcheck");
}

QString ManPagesTest::page(const QString &name)
{
    // Only %1 is a placeholder, the rest is the suffix: "maphost" gives maphost.1. A page that
    // cannot be read comes back empty.
    QFile file(QStringLiteral(MAN_DIR "/%1.1").arg(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

void ManPagesTest::optionsMatchHelp()
{
    QFETCH(QString, program);
    QFETCH(QString, name);
    QString error;
    const QSet<QString> help = helpOptions(helpText(program, &error));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Each program lists --help itself, so its absence means the list was not recognised. Without
    // this check a changed help format would be reported as options the program no longer has.
    QVERIFY2(help.contains(QStringLiteral("--help")), "no option list in --help");
    const QString text = page(name);
    QVERIFY2(!text.isEmpty(), qPrintable(name + QStringLiteral(".1 is missing or empty")));
    const QString problems = mismatch(help, pageOptions(text), QStringLiteral("options"));
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
}

void ManPagesTest::exitStatusesMatchHelp()
{
    QFETCH(QString, program);
    QFETCH(QString, name);
    QString error;
    const QSet<QString> help = helpExitStatuses(helpText(program, &error));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Success and status 2 are required of every program, which also catches a paragraph that
    // could not be parsed.
    QVERIFY2(help.contains(QStringLiteral("0")) && help.contains(QStringLiteral("2")),
        qPrintable(QStringLiteral("--help gives no exit statuses 0 and 2: ") + listed(help)));
    // A missing page gives an empty set here, so all codes of --help are then reported as missing
    // from it.
    const QString problems = mismatch(help, pageExitStatuses(page(name)), QStringLiteral("exit statuses"));
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
}

void ManPagesTest::pageFormatsCleanly()
{
    QFETCH(QString, name);
    const QString groff = QStandardPaths::findExecutable(QStringLiteral("groff"));
    // A missing groff fails the test instead of skipping it, so the check cannot drop out
    // unnoticed.
    QVERIFY2(!groff.isEmpty(), "groff is not installed (scripts/install-deps.sh installs groff-base)");
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Fixes the locale, so the result does not depend on the settings of the machine.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    process.setProcessEnvironment(env);
    // All warnings, output discarded: what lintian's check of manual pages reports.
    process.start(groff,
        {QStringLiteral("-man"), QStringLiteral("-ww"), QStringLiteral("-z"), QStringLiteral("-Tutf8"),
            QStringLiteral(MAN_DIR "/%1.1").arg(name)});
    QVERIFY(process.waitForFinished(processTimeoutMs));
    const QByteArray warnings = process.readAllStandardError();
    // Compared before the exit code, since groff can warn and still exit with 0, and so that a
    // failure shows groff's own text.
    QVERIFY2(warnings.isEmpty(), warnings.constData());
    QCOMPARE(process.exitCode(), 0);
}

// Child processes need only a core application, so no display is required.
QTEST_GUILESS_MAIN(ManPagesTest)
#include "tst_manpages.moc"
