// The installed tree, used from a copy of it in another directory, as a user who
// unpacks it elsewhere would: the programs find the geo library, maphost finds the
// installed plug-in and shows the installed simulator's sensors, and the catalogues
// lie where a host loads them from.
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

#include "radarversion.h"

namespace {

constexpr int processTimeoutMs = 60000;

// A path of the installed tree (absolute, as configured, under the prefix) inside the copy at root.
QString inCopy(const QString &root, const char *installedPath)
{
    return root + QString::fromUtf8(installedPath).mid(int(qstrlen(INSTALL_PREFIX)));
}

} // namespace

class InstallTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void geoLibraryIsVersioned();
    void runpathsAreRelative_data();
    void runpathsAreRelative();
    void versions_data();
    void versions();
    void maphostShowsSensorsInGerman();
    void maphostNeedsNoBuildTree();
    void germanCatalogueBesideThePlugin();

private:
    QString program(const char *name) const;
    QString pluginDir() const;
    // Runs an installed program to its end; its exit code, or -1 when it did not finish.
    int run(const QString &file, const QStringList &arguments, QByteArray *out = nullptr,
        QByteArray *err = nullptr) const;
    bool startSimulator(QProcess *sim, QUrl *url) const;
    QProcessEnvironment environment() const;

    QTemporaryDir m_unpacked;
    QTemporaryDir m_work;
    QString m_prefix;
};

QString InstallTest::program(const char *name) const
{
    return QDir(inCopy(m_prefix, INSTALL_BINDIR))
        .filePath(QLatin1String(name) + QLatin1String(PROGRAM_SUFFIX));
}

QString InstallTest::pluginDir() const
{
    return inCopy(m_prefix, INSTALL_PLUGIN_DIR);
}

QProcessEnvironment InstallTest::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("LD_LIBRARY_PATH"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The programs' settings stay out of the user's.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_work.filePath(QStringLiteral("config")));
    return env;
}

int InstallTest::run(
    const QString &file, const QStringList &arguments, QByteArray *out, QByteArray *err) const
{
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(file, arguments);
    if (!process.waitForFinished(processTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    if (out)
        *out = process.readAllStandardOutput();
    if (err)
        *err = process.readAllStandardError();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

void InstallTest::initTestCase()
{
    QVERIFY(m_unpacked.isValid());
    QVERIFY(m_work.isValid());
    const QString staged = QStringLiteral(STAGE_DIR INSTALL_PREFIX);
    QVERIFY2(QFileInfo(staged).isDir(), qPrintable(staged));
    // Another directory than the one installed to, links kept as they are.
    m_prefix = m_unpacked.filePath(QStringLiteral("unpacked"));
    QCOMPARE(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), staged, m_prefix}), 0);
}

void InstallTest::geoLibraryIsVersioned()
{
    const QDir libDir(inCopy(m_prefix, INSTALL_LIBDIR));
    const QString soname = QStringLiteral("lib" GEO_NAME ".so.1");
    const QFileInfo devLink(libDir.filePath(QStringLiteral("lib" GEO_NAME ".so")));
    QVERIFY(devLink.isSymLink());
    QCOMPARE(devLink.canonicalFilePath(), QFileInfo(libDir.filePath(soname)).canonicalFilePath());
    QByteArray out;
    QCOMPARE(run(QStringLiteral("readelf"), {QStringLiteral("-d"), devLink.canonicalFilePath()}, &out), 0);
    QVERIFY2(out.contains("Library soname: [" + soname.toLatin1() + ']'), out.constData());
}

void InstallTest::runpathsAreRelative_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("maphost") << QStringLiteral(INSTALL_BINDIR "/maphost" PROGRAM_SUFFIX);
    QTest::newRow("radarsim") << QStringLiteral(INSTALL_BINDIR "/radarsim" PROGRAM_SUFFIX);
    QTest::newRow("plug-in") << QStringLiteral(INSTALL_PLUGIN_DIR "/" PLUGIN_FILE_NAME);
}

void InstallTest::runpathsAreRelative()
{
    QFETCH(QString, file);
    QByteArray out;
    QCOMPARE(
        run(QStringLiteral("readelf"), {QStringLiteral("-d"), inCopy(m_prefix, qPrintable(file))}, &out), 0);
    const QRegularExpression entry(QStringLiteral("\\((?:RUNPATH|RPATH)\\).*\\[(.*)\\]"));
    QStringList paths;
    for (auto it = entry.globalMatch(QString::fromLocal8Bit(out)); it.hasNext();)
        paths += it.next().captured(1).split(QLatin1Char(':'));
    QVERIFY2(
        !paths.isEmpty(), "no RUNPATH: the geo library would be looked up only in the system's directories");
    for (const QString &path : qAsConst(paths)) {
        QVERIFY2(path.startsWith(QLatin1String("$ORIGIN")), qPrintable(path));
        QVERIFY2(!path.contains(QLatin1String(BUILD_DIR)), qPrintable(path));
    }
}

void InstallTest::versions_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("maphost") << QStringLiteral("maphost");
    QTest::newRow("radarsim") << QStringLiteral("radarsim");
    QTest::newRow("radarcheck") << QStringLiteral("radarcheck");
}

void InstallTest::versions()
{
    QFETCH(QString, name);
    QByteArray out;
    QCOMPARE(run(program(qPrintable(name)), {QStringLiteral("--version")}, &out), 0);
    QCOMPARE(QString::fromLocal8Bit(out).trimmed(), name + QLatin1Char(' ') + QLatin1String(RADAR_VERSION));
}

bool InstallTest::startSimulator(QProcess *sim, QUrl *url) const
{
    sim->setProcessEnvironment(environment());
    sim->start(program("radarsim"),
        {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--out"), m_work.path()});
    if (!sim->waitForStarted(processTimeoutMs))
        return false;
    while (!sim->canReadLine()) {
        if (!sim->waitForReadyRead(processTimeoutMs))
            return false;
    }
    *url = QUrl(QString::fromLatin1(sim->readLine()).trimmed());
    return url->isValid() && url->port() > 0;
}

void InstallTest::maphostShowsSensorsInGerman()
{
    QProcess sim;
    QUrl url;
    QVERIFY2(startSimulator(&sim, &url), sim.readAllStandardError().constData());
    // One of its TS data files, for a sensor it does not have, so that the plug-in logs a warning.
    const QStringList written = QDir(m_work.path()).entryList({QStringLiteral("*.xml")});
    QVERIFY(!written.isEmpty());
    QFile source(m_work.filePath(written.constFirst()));
    QVERIFY(source.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(source.readAll());
    text.replace(
        QRegularExpression(QStringLiteral("SerialNumber=\"[^\"]*\"")), QStringLiteral("SerialNumber=\"Z9\""));
    QFile ghost(m_work.filePath(QStringLiteral("ghost.xml.in")));
    QVERIFY(ghost.open(QIODevice::WriteOnly));
    ghost.write(text.toUtf8());
    ghost.close();

    // Without --plugin; maphost exits non-zero when the plug-in fails to load or no sensor appears.
    const QString screenshot = m_work.filePath(QStringLiteral("map.png"));
    QByteArray err;
    const int code = run(program("maphost"),
        {QStringLiteral("--url"), url.toString(), QStringLiteral("--network"),
            m_work.filePath(QStringLiteral("network.json")), QStringLiteral("--ts-data"), ghost.fileName(),
            QStringLiteral("--lang"), QStringLiteral("de"), QStringLiteral("--headless"), QStringLiteral("3"),
            QStringLiteral("--screenshot"), screenshot},
        nullptr, &err);
    sim.terminate();
    QVERIFY(sim.waitForFinished(processTimeoutMs));
    QVERIFY2(code == 0, err.constData());
    QVERIFY(QFileInfo(screenshot).size() > 0);
    // maphost found the plug-in's German catalogue beside the installed module.
    QVERIFY2(err.contains("RadarPlugin: Kein Radar Z9"), err.constData());
}

void InstallTest::maphostNeedsNoBuildTree()
{
    // With the copy's plug-in moved away, nothing else is found: the one loaded above was the copy's.
    const QString module = QDir(pluginDir()).filePath(QStringLiteral(PLUGIN_FILE_NAME));
    const QString aside = module + QStringLiteral(".aside");
    QVERIFY(QFile::rename(module, aside));
    QByteArray err;
    const int code = run(program("maphost"),
        {QStringLiteral("--url"), QStringLiteral("ws://127.0.0.1:1"), QStringLiteral("--headless"),
            QStringLiteral("1"), QStringLiteral("--screenshot"), m_work.filePath(QStringLiteral("none.png"))},
        nullptr, &err);
    QVERIFY(QFile::rename(aside, module));
    QCOMPARE(code, 1);
    QVERIFY2(err.contains("cannot load the plug-in"), err.constData());
    QVERIFY2(!err.contains(BUILD_DIR), err.constData());
}

void InstallTest::germanCatalogueBesideThePlugin()
{
    // Hosts load the catalogue for their locale from the plug-in's directory.
    QTranslator translator;
    QVERIFY(translator.load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("radarplugin"),
        QStringLiteral("_"), pluginDir()));
    QCOMPARE(translator.translate("RadarPlugin", "Radars"), QStringLiteral("Radare"));
}

QTEST_GUILESS_MAIN(InstallTest)
#include "tst_install.moc"
