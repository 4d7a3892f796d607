/*
 * Checks how the root object turns TS data files into lane and zone polygons on the map. A load
 * looks for a sector by the serials in the file, and the tests read its effect back from the scene
 * and the log: item counts, fill colours, boxes in metres and warnings. One harness, made in
 * initTestCase(), is shared, and init() clears its outlines before every test row. The two tests
 * that take away the scene or the view build a harness of their own, so that the shared one stays
 * usable.
 */
#include "pluginharness.h"

#include "host/qkolvar.h"
#include "plugin/sensortsloader.h"

#include <QFile>
#include <QGraphicsPolygonItem>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <memory>

using namespace Fixture;

namespace {

const QString ab12 = QStringLiteral("AB12");
const QString r90 = QStringLiteral("R90");

QString fixture(const QString &name)
{
    // TSDATA_FIXTURES is a string literal from the build, joined with the slash at compile time.
    return QStringLiteral(TSDATA_FIXTURES "/") + name;
}

// The boxes compared are in metres, so this allows less than a millimetre for the rounding of the
// way to geographic coordinates and back.
bool near(qreal a, qreal b)
{
    return qAbs(a - b) < 1e-3;
}

QString describe(const QRectF &r)
{
    return QStringLiteral("(%1, %2) to (%3, %4)").arg(r.left()).arg(r.top()).arg(r.right()).arg(r.bottom());
}

} // namespace

// TS data files loaded through the root object, with sector items that the
// adapters made from the service's reports: AB12 at angle 0, R90 at angle 90,
// and one registered under the lower-case serial cd34.
class TsDataTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void failures_data();
    void failures();
    void outlineItems();
    void placement_data();
    void placement();
    void sensorChoice_data();
    void sensorChoice();
    void lowerCaseSectorIsNeverMatched();
    void reloadReplacesAndOtherSensorAdds();
    void clearBySerialAndAll();
    void outlinesDeletedByHostThenClearAndReload();
    void sceneDeletedWhileRegistered();
    void loadWithoutScene();

private:
    // Binds the view and shows the three sensors.
    static std::unique_ptr<Harness> makeHarness();
    static QList<QGraphicsPolygonItem *> outlines(const Harness &h);
    QList<QGraphicsPolygonItem *> outlines() const { return outlines(*m_h); }
    int countFilled(Qt::GlobalColor color) const;
    bool hasBaseline() const;
    // The outline's bounding box in the metric plane, relative to the sector's metric position.
    QRectF metricBox(const QGraphicsPolygonItem *outline, const QString &serial) const;
    QString writeFile(const QString &name, const QByteArray &content);
    QString laneFile(
        const QString &serial, const QString &position, const QString &points, const QString &width);

    QTemporaryDir m_dir;
    QTemporaryDir m_settingsDir;
    std::unique_ptr<Harness> m_h;
    // Goes on counting across rows and tests, so that laneFile() gives every file a name of its
    // own.
    int m_generated = 0;
};

// Qt Test runs this before the first data function, so the files written here exist when
// failures_data() names them in its rows.
void TsDataTest::initTestCase()
{
    QVERIFY(m_dir.isValid() && m_settingsDir.isValid());
    QCoreApplication::setOrganizationName(QStringLiteral("RadarPluginTests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_tsdata"));
    // Has to come before makeHarness() creates the root object, because setPath() does not reach
    // QSettings objects that exist already.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settingsDir.path());
    m_h = makeHarness();
    QVERIFY(m_h);

    // A well-formed file that would load, padded past the size limit.
    QFile lanes(fixture(QStringLiteral("lanes_only.xml")));
    QVERIFY(lanes.open(QIODevice::ReadOnly));
    QByteArray padded = lanes.readAll();
    // Brings the file to exactly maxFileSize + 1 bytes. Spaces after the root element are allowed
    // in XML, so the size is the only reason to refuse it.
    padded.append(QByteArray(int(SensorTsLoader::maxFileSize) + 1 - padded.size(), ' '));
    writeFile(QStringLiteral("oversized.xml"), padded);

    // The same file with a Latin-1 zone name, still declared UTF-8.
    QFile zones(fixture(QStringLiteral("lanes_and_zones.xml")));
    QVERIFY(zones.open(QIODevice::ReadOnly));
    QByteArray latin1 = zones.readAll();
    // Without a name to replace, the file would stay valid UTF-8 and the row would test nothing.
    QVERIFY(latin1.contains("Name=\""));
    // The byte 0xFC cannot occur in UTF-8, so the decoder has to stop there.
    writeFile(QStringLiteral("latin1.xml"), latin1.replace("Name=\"", "Name=\"Z\xfcrich "));

    QByteArray noise;
    // Computed rather than random, so that every run loads the same bytes: 13, then (7919 + 13) %
    // 251 = 151, and so on, all from 0 to 250.
    for (int i = 0; i < 4096; ++i)
        noise.append(char((i * 7919 + 13) % 251));
    writeFile(QStringLiteral("noise.bin"), noise);
}

// Runs before every data row. The level is set again because sensorChoice() changes it and the
// expected warnings need at least level 2.
void TsDataTest::init()
{
    RadarLog::setLevel(2);
    m_h->plugin->clearSensorTsData();
    QCOMPARE(outlines().size(), 0);
}

void TsDataTest::cleanupTestCase()
{
    m_h.reset();
}

// Gives null when a sector does not appear in time, which callers turn into a failure with
// QVERIFY. The first sensor is awaited alone, since showSensor() also waits for the adapter to
// start.
std::unique_ptr<Harness> TsDataTest::makeHarness()
{
    auto h = std::make_unique<Harness>();
    h->bind();
    JsonRpcObject *client = h->addClient();
    if (!h->showSensor(client, ab12))
        return nullptr;
    // The offsets are in degrees, latitude first: 0.002 is about 222 m to the north, still inside
    // the view around site A.
    Harness::reportSensor(client, r90, siteA() + QPointF(0.002, 0), 90);
    Harness::reportSensor(client, QStringLiteral("cd34"), siteA() + QPointF(-0.001, 0.001));
    if (!QTest::qWaitFor([&] { return h->sector(r90) && h->sector(QStringLiteral("cd34")); }, 5000))
        return nullptr;
    return h;
}

// Finds the outlines by their kind, without asking the root object, so that items it has lost
// track of are counted too. The ascending stacking order is what outlineItems() relies on to tell
// lanes from zones.
QList<QGraphicsPolygonItem *> TsDataTest::outlines(const Harness &h)
{
    QList<QGraphicsPolygonItem *> found;
    // The harness holds the scene in a QPointer, which turns null when a test deletes the scene.
    if (!h.scene)
        return found;
    const QList<QGraphicsItem *> items = h.scene->items(Qt::AscendingOrder);
    for (QGraphicsItem *item : items) {
        auto *polygon = qgraphicsitem_cast<QGraphicsPolygonItem *>(item);
        // The cast gives null for items of other types; a polygon with a parent is part of another
        // item and no outline.
        if (polygon && !polygon->parentItem())
            found.append(polygon);
    }
    return found;
}

// The fill tells the kinds apart: green for lanes, yellow for zones.
int TsDataTest::countFilled(Qt::GlobalColor color) const
{
    int count = 0;
    for (const QGraphicsPolygonItem *item : outlines()) {
        if (item->brush().color() == QColor(color))
            ++count;
    }
    return count;
}

// Recognises the outlines of baseline.xml by the tool tip of their zone, made of its number and
// name.
bool TsDataTest::hasBaseline() const
{
    for (const QGraphicsPolygonItem *item : outlines()) {
        if (item->toolTip() == QLatin1String("0 (Baseline)"))
            return true;
    }
    return false;
}

// Converts every corner to metres and subtracts the sector's own converted position, so the box
// does not depend on where the sensor stands. The serial must be that of a sector on the map, in
// the exact case, because the result of sector() is used unchecked. In the returned rectangle
// bottom() is the largest y.
QRectF TsDataTest::metricBox(const QGraphicsPolygonItem *outline, const QString &serial) const
{
    const QPointF centre = geoToXY(m_h->sector(serial)->pos());
    QPolygonF metric;
    for (const QPointF &p : outline->polygon())
        metric.append(geoToXY(p) - centre);
    return metric.boundingRect();
}

// A failed write only logs a warning, and the path is returned in either case.
QString TsDataTest::writeFile(const QString &name, const QByteArray &content)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        qWarning("cannot write %s", qPrintable(path));
    return path;
}

// Position and points are XML fragments inserted as they are; an empty position leaves the sensor
// without a Position element.
QString TsDataTest::laneFile(
    const QString &serial, const QString &position, const QString &points, const QString &width)
{
    // The width fills %3 and the points %4, the reverse of the parameter order. The arguments go
    // into one arg() call, so a percent sign inside a value is not taken for a placeholder.
    const QString xml =
        QStringLiteral("<TsData><DeviceList><Sensor SerialNumber=\"%1\">%2</Sensor></DeviceList>"
                       "<Lanes><Lane Width=\"%3\">%4</Lane></Lanes></TsData>")
            .arg(serial, position, width, points);
    return writeFile(QStringLiteral("generated%1.xml").arg(++m_generated), xml.toUtf8());
}

// Each row is loaded over the outlines of an earlier load of AB12 (one lane and
// the zone "0 (Baseline)"); a failure after the match has already deleted them.
// warnings are patterns of the lines logged, each with its file in place of %1.
void TsDataTest::failures_data()
{
    // The lanes and zones columns count only what the row's own file leaves on the map; failures()
    // adds the baseline's lane and zone when they are kept.
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("result");
    QTest::addColumn<bool>("baselineKept");
    QTest::addColumn<int>("lanes");
    QTest::addColumn<int>("zones");
    QTest::addColumn<QStringList>("warnings");

    // The reason is a regular expression, so callers escape its parentheses. %1 stays in the text
    // until failures() puts in the file.
    const auto refused = [](const char *reason) {
        return QStringList {QStringLiteral("TS data file %1 refused: ") + QLatin1String(reason)};
    };
    const QStringList none;
    // Leaves the parser's own wording open but insists on the line and column.
    const QString xmlError = QStringLiteral("not well-formed XML: .+ \\(line \\d+, column \\d+\\)");

    QTest::newRow("file cannot be opened")
        << fixture("missing.xml") << false << true << 0 << 0 << refused(".+");
    QTest::newRow("not well-formed: truncated")
        << fixture("not_well_formed.xml") << false << true << 0 << 0
        << QStringList {QStringLiteral("TS data file %1 refused: ") + xmlError};
    QTest::newRow("not well-formed: random bytes")
        << m_dir.filePath("noise.bin") << false << true << 0 << 0
        << QStringList {QStringLiteral("TS data file %1 refused: ") + xmlError};
    QTest::newRow("not well-formed: Latin-1 declared UTF-8")
        << m_dir.filePath("latin1.xml") << false << true << 0 << 0
        << QStringList {QStringLiteral("TS data file %1 refused: ") + xmlError};
    QTest::newRow("no Lanes, zones present")
        << fixture("zones_without_lanes.xml") << false << true << 0 << 0 << refused("it has no lane");
    QTest::newRow("empty Lanes") << fixture("empty_lanes.xml") << false << true << 0 << 0
                                 << refused("it has no lane");
    QTest::newRow("Lanes not below the root")
        << fixture("lanes_below_other_element.xml") << false << true << 0 << 0 << refused("it has no lane");
    // Two lines are expected: one for the serial without a sector, then the refusal of the whole
    // file.
    QTest::newRow("no sensor matches")
        << fixture("no_matching_sensor.xml") << false << true << 0 << 0
        << QStringList {QStringLiteral("No radar \\w+")} + refused("none of its sensors is on the map");
    QTest::newRow("lanes, no ZoneList") << fixture("lanes_only.xml") << true << false << 2 << 0 << none;
    QTest::newRow("lanes and zones") << fixture("lanes_and_zones.xml") << true << false << 2 << 1 << none;
    // A lane without points is expected to be passed over in silence, unlike one with an
    // unreadable point.
    QTest::newRow("lane without points")
        << fixture("lane_without_points.xml") << true << false << 1 << 0 << none;
    // Outlines are drawn as the file is read, and those made before the unreadable value stay: an
    // error in lane 3 leaves two lanes, one in zone 2 leaves the first zone.
    QTest::newRow("third lane point unreadable") << fixture("bad_third_lane_point.xml") << false << false << 2
                                                 << 0 << refused("a point of lane 3 is unreadable");
    QTest::newRow("lane width unreadable") << fixture("bad_lane_width.xml") << false << false << 1 << 0
                                           << refused("the width of lane 2 is unreadable");
    // Text before the number makes a width unreadable, whereas text after it is accepted, as the
    // row "unit after the width" in placement_data() shows.
    QTest::newRow("lane width after a space") << fixture("lane_width_leading_space.xml") << false << false
                                              << 0 << 0 << refused("the width of lane 1 is unreadable");
    QTest::newRow("zone width absent") << fixture("bad_zone_width.xml") << false << false << 1 << 0
                                       << refused("the width of zone 1 is unreadable");
    QTest::newRow("second zone point unreadable") << fixture("bad_zone_point.xml") << false << false << 1 << 1
                                                  << refused("a point of zone 2 is unreadable");
    QTest::newRow("infinite coordinate") << fixture("non_finite_coordinate.xml") << false << false << 0 << 0
                                         << refused("a point of lane 1 is unreadable");
    QTest::newRow("NaN width") << fixture("non_finite_width.xml") << false << false << 0 << 0
                               << refused("the width of lane 1 is unreadable");
    // Lengths beyond the earth's quadrant place nothing on a map: as if unreadable.
    const QString twoPoints = QStringLiteral(R"(<LocalCoord X="0" Y="0"/><LocalCoord X="30" Y="0"/>)");
    // The file names R90, so the outlines of AB12 stay. An unusable sensor position does not fail
    // the load, while an unusable lane point in the next row does.
    QTest::newRow("sensor position beyond the map")
        << laneFile(QStringLiteral("R90"),
               QStringLiteral(R"(<Position><LocalCoord X="5" Y="-6,7e46"/></Position>)"), twoPoints,
               QStringLiteral("3"))
        << true << true << 1 << 0 << none;
    // 1e8 m is about ten times the quadrant of some 1e7 m. The match with AB12 came first, so the
    // baseline is gone although nothing new was drawn.
    QTest::newRow("lane point beyond the map")
        << laneFile(QStringLiteral("AB12"), QString(), QStringLiteral(R"(<LocalCoord X="0" Y="1e8"/>)"),
               QStringLiteral("3"))
        << false << false << 0 << 0 << refused("a point of lane 1 is unreadable");

    // Outside input that must neither exhaust memory nor reach other files.
    QTest::newRow("nested entity expansion") << fixture("entity_expansion.xml") << false << true << 0 << 0
                                             << refused("it declares entities \\(line \\d+\\)");
    QTest::newRow("entity declared") << fixture("entity_declared.xml") << false << true << 0 << 0
                                     << refused("it declares entities \\(line \\d+\\)");
    QTest::newRow("external entity") << fixture("external_entity.xml") << false << true << 0 << 0
                                     << refused("it declares entities \\(line \\d+\\)");
    // Expected to load: only declared entities are refused, not the mere mention of a DTD.
    QTest::newRow("external DTD not fetched")
        << fixture("external_dtd.xml") << true << false << 1 << 0 << none;
    QTest::newRow("nesting too deep") << fixture("deep_nesting.xml") << false << true << 0 << 0
                                      << refused("elements are nested deeper than 256 \\(line \\d+\\)");
    QTest::newRow("larger than the limit") << m_dir.filePath("oversized.xml") << false << true << 0 << 0
                                           << refused("it is larger than 16777216 bytes");
#ifdef Q_OS_UNIX
    // This device never comes to an end, so the limit has to hold for the bytes read and not for a
    // size asked beforehand.
    QTest::newRow("endless device") << QStringLiteral("/dev/zero") << false << true << 0 << 0
                                    << refused("it is larger than 16777216 bytes");
#endif
}

void TsDataTest::failures()
{
    QFETCH(QString, file);
    QFETCH(bool, result);
    QFETCH(bool, baselineKept);
    QFETCH(int, lanes);
    QFETCH(int, zones);
    QFETCH(QStringList, warnings);
    // Loaded before the capture starts, so that its own messages are not counted among the row's.
    QVERIFY(m_h->plugin->loadSensorTsData(fixture("baseline.xml")));
    QVERIFY(hasBaseline());

    LogCapture log;
    QCOMPARE(m_h->plugin->loadSensorTsData(file), result);
    const QStringList logged = log.lines(QtWarningMsg, QStringLiteral("RadarPlugin"));
    // Checked before the loop, which uses the index of a logged line for the list of patterns as
    // well.
    QCOMPARE(logged.size(), warnings.size());
    for (int i = 0; i < logged.size(); ++i) {
        // The path is escaped because its dots would match any character; the rest stays a
        // pattern. The copy is needed since replace() changes the string in place, and anchoring
        // makes the whole line count.
        const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("RadarPlugin: ") +
            QString(warnings.at(i)).replace(QLatin1String("%1"), QRegularExpression::escape(file))));
        QVERIFY2(pattern.match(logged.at(i)).hasMatch(), qPrintable(logged.at(i)));
    }
    QCOMPARE(hasBaseline(), baselineKept);
    // A refused file that keeps the baseline gives 0 + 1 green and 0 + 1 yellow, 2 in all; "lanes
    // and zones" gives 2 green and 1 yellow, 3 in all.
    QCOMPARE(countFilled(Qt::green), lanes + (baselineKept ? 1 : 0));
    QCOMPARE(countFilled(Qt::yellow), zones + (baselineKept ? 1 : 0));
    // The total also catches an outline in some third colour, which the two counts above would
    // miss.
    QCOMPARE(outlines().size(), lanes + zones + (baselineKept ? 2 : 0));
    for (const QGraphicsPolygonItem *item : outlines()) {
        for (const QPointF &p : item->polygon())
            QVERIFY2(qIsFinite(p.x()) && qIsFinite(p.y()), "an outline with a NaN or infinite point");
    }
}

void TsDataTest::outlineItems()
{
    QVERIFY(m_h->plugin->loadSensorTsData(fixture("lanes_and_zones.xml")));
    const QList<QGraphicsPolygonItem *> items = outlines();
    QCOMPARE(items.size(), 3);

    // Ascending stacking order: both lanes below the zone.
    for (int i = 0; i < items.size(); ++i) {
        const QGraphicsPolygonItem *item = items.at(i);
        // With equal z values the item added later lies on top, so the zone comes last.
        const bool zone = i == 2;
        QCOMPARE(item->brush().color(), QColor(zone ? Qt::yellow : Qt::green));
        QCOMPARE(item->brush().style(), Qt::SolidPattern);
        QCOMPARE(item->pen().style(), Qt::NoPen);
        QCOMPARE(item->zValue(), 0.0);
        QCOMPARE(item->parentItem(), nullptr);
        QCOMPARE(item->toolTip(), zone ? QStringLiteral("1 (Entry)") : QString());
        QCOMPARE(item->hasCursor(), zone);
        // A line widened to a strip has at least four corners.
        QVERIFY(item->polygon().size() >= 4);
    }
    QCOMPARE(items.at(2)->cursor().shape(), Qt::ArrowCursor);

    // The zone runs from local (25, 0) to (25, 10), 1 m wide, the sensor sits at local (10.5, 2).
    const QRectF zone = metricBox(items.at(2), ab12);
    // Across: 25 - 10.5 = 14.5, with half the width to each side 14 to 15. Along: 0 - 2 = -2 to 10
    // - 2 = 8.
    QVERIFY2(
        near(zone.left(), 14) && near(zone.right(), 15) && near(zone.top(), -2) && near(zone.bottom(), 8),
        qPrintable(describe(zone)));

    // Outlines are not on the map layer: hiding it leaves them shown.
    m_h->layer()->setVisible(false);
    // Read into a variable first, so that a failed check does not leave the layer hidden for the
    // tests that share this harness.
    const bool shown = items.at(0)->isVisible() && items.at(2)->isVisible();
    m_h->layer()->setVisible(true);
    QVERIFY(shown);
}

// One lane, checked through its outline in the metric plane relative to the sector.
void TsDataTest::placement_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("position");
    QTest::addColumn<QString>("points");
    QTest::addColumn<QString>("width");
    // Given as x, y, width and height: a lane 10 m long and 2 m wide from the sensor is (0, -1,
    // 10, 2).
    QTest::addColumn<QRectF>("box");

    // With the sensor at the local origin, a sector at angle 0 has its outlines at their local
    // coordinates.
    const QString origin = QStringLiteral("<Position><LocalCoord X=\"0\" Y=\"0\"/></Position>");
    const QString along = QStringLiteral("<LocalCoord X=\"0\" Y=\"0\"/><LocalCoord X=\"10\" Y=\"0\"/>");
    // The load finds the sector AB12 for "ab12", and "12,75" reads as 12.75.
    QTest::newRow("decimal comma, lower-case serial")
        << "ab12" << origin << "<LocalCoord X=\"0\" Y=\"0\"/><LocalCoord X=\"12,75\" Y=\"0\"/>"
        << "2" << QRectF(0, -1, 12.75, 2);
    QTest::newRow("unit after the width")
        << "AB12" << origin << along << "3,5 m" << QRectF(0, -1.75, 10, 3.5);
    // The sensor's position is taken off every point: 10.5 - 10.5 = 0 and 20.5 - 10.5 = 10 across,
    // 2 - 2 = 0 along.
    QTest::newRow("sensor position") << "AB12"
                                     << "<Position><LocalCoord X=\"10,5\" Y=\"2\"/></Position>"
                                     << "<LocalCoord X=\"10.5\" Y=\"2\"/><LocalCoord X=\"20.5\" Y=\"2\"/>"
                                     << "2" << QRectF(0, -1, 10, 2);
    QTest::newRow("no Position") << "AB12"
                                 << "" << along << "2" << QRectF(0, -1, 10, 2);
    // An unreadable X drops the whole position. Were the Y of 3 still used, the box would start at
    // -4 instead of -1.
    QTest::newRow("position X unreadable, Y not read")
        << "AB12"
        << "<Position><LocalCoord X=\"east\" Y=\"3\"/></Position>" << along << "2" << QRectF(0, -1, 10, 2);
    // Here X is already read and stays in force while Y counts as 0, so the lane runs from 0 - 5 =
    // -5 to 10 - 5 = 5.
    QTest::newRow("position Y unreadable")
        << "AB12"
        << "<Position><LocalCoord X=\"5\"/></Position>" << along << "2" << QRectF(-5, -1, 10, 2);
    // This row and the next fix the sense of rotation: at 90 degrees local (1, 0) becomes metric
    // (0, 1), and local (0, 1) becomes (-1, 0).
    QTest::newRow("90 degrees, local (1, 0)")
        << "R90" << origin << "<LocalCoord X=\"0\" Y=\"0\"/><LocalCoord X=\"1\" Y=\"0\"/>"
        << "0.2" << QRectF(-0.1, 0, 0.2, 1);
    QTest::newRow("90 degrees, local (0, 1)")
        << "R90" << origin << "<LocalCoord X=\"0\" Y=\"0\"/><LocalCoord X=\"0\" Y=\"1\"/>"
        << "0.2" << QRectF(-1, -0.1, 1, 0.2);
}

void TsDataTest::placement()
{
    QFETCH(QString, serial);
    QFETCH(QString, position);
    QFETCH(QString, points);
    QFETCH(QString, width);
    QFETCH(QRectF, box);

    QVERIFY(m_h->plugin->loadSensorTsData(laneFile(serial, position, points, width)));
    QCOMPARE(outlines().size(), 1);
    // The sectors used here are registered in upper case and sector() compares exactly, so the
    // row's "ab12" has to be raised first.
    const QRectF actual = metricBox(outlines().constFirst(), serial.toUpper());
    QVERIFY2(near(actual.left(), box.left()) && near(actual.right(), box.right()) &&
            near(actual.top(), box.top()) && near(actual.bottom(), box.bottom()),
        qPrintable(describe(actual) + QLatin1String(" instead of ") + describe(box)));
}

void TsDataTest::sensorChoice_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QStringList>("warnings");

    const QStringList one {QStringLiteral("RadarPlugin: No radar XY99")};
    // The level decides only whether the skipped sensor is reported; the load itself has to
    // succeed at all three.
    QTest::newRow("level 1") << 1 << QStringList();
    QTest::newRow("level 2") << 2 << one;
    QTest::newRow("level 3") << 3 << one;
}

// The file lists a sensor without serial, XY99 (no sector item), r90, then AB12:
// the walk stops at the first match.
void TsDataTest::sensorChoice()
{
    QFETCH(int, level);
    QFETCH(QStringList, warnings);
    RadarLog::setLevel(level);

    LogCapture log;
    QVERIFY(m_h->plugin->loadSensorTsData(fixture("two_sensors.xml")));
    QCOMPARE(log.lines(QtWarningMsg, QStringLiteral("RadarPlugin")), warnings);

    // The lane runs 30 m along local x, which the 90 degree sector turns onto metric +Y.
    QCOMPARE(outlines().size(), 1);
    const QRectF box = metricBox(outlines().constFirst(), r90);
    QVERIFY2(near(box.left(), -1.5) && near(box.bottom(), 30), qPrintable(describe(box)));
    // Clearing AB12 must remove nothing, which shows that the outline was registered under R90.
    m_h->plugin->clearSensorTsData(ab12);
    QCOMPARE(outlines().size(), 1);
}

// The warning names CD34, the upper-case form that is looked up, while the sector is registered as
// cd34; the comparison heeds case, so they never meet.
void TsDataTest::lowerCaseSectorIsNeverMatched()
{
    LogCapture log;
    QVERIFY(!m_h->plugin->loadSensorTsData(fixture("lower_case_sector.xml")));
    QCOMPARE(log.lines(QtWarningMsg, QStringLiteral("RadarPlugin")),
        QStringList({QStringLiteral("RadarPlugin: No radar CD34"),
            QStringLiteral("RadarPlugin: TS data file %1 refused: none of its sensors is on the map")
                .arg(fixture("lower_case_sector.xml"))}));
    QCOMPARE(outlines().size(), 0);
}

void TsDataTest::reloadReplacesAndOtherSensorAdds()
{
    QVERIFY(m_h->plugin->loadSensorTsData(fixture("lanes_and_zones.xml")));
    QCOMPARE(outlines().size(), 3);
    // Still three and not six: a load for the same sensor takes the place of its earlier outlines.
    QVERIFY(m_h->plugin->loadSensorTsData(fixture("lanes_and_zones.xml")));
    QCOMPARE(outlines().size(), 3);

    // Besides keeping the expected warning out of the output, this fails the test if the warning
    // does not come.
    QTest::ignoreMessage(QtWarningMsg, "RadarPlugin: No radar XY99");
    QVERIFY(m_h->plugin->loadSensorTsData(fixture("two_sensors.xml")));
    QCOMPARE(outlines().size(), 4);
    QVERIFY(m_h->plugin->loadSensorTsData(fixture("lanes_only.xml")));
    // AB12 now has two lanes and no zone, and the lane of R90 is untouched: 2 + 1 = 3.
    QCOMPARE(countFilled(Qt::green), 3);
    QCOMPARE(countFilled(Qt::yellow), 0);
}

void TsDataTest::clearBySerialAndAll()
{
    QVERIFY(m_h->plugin->loadSensorTsData(fixture("lanes_and_zones.xml")));
    QTest::ignoreMessage(QtWarningMsg, "RadarPlugin: No radar XY99");
    QVERIFY(m_h->plugin->loadSensorTsData(fixture("two_sensors.xml")));
    QCOMPARE(outlines().size(), 4);

    // Clearing takes the serial exactly as given, unlike loading, which raises it to upper case.
    // An unknown serial does nothing.
    m_h->plugin->clearSensorTsData(QStringLiteral("ab12"));
    m_h->plugin->clearSensorTsData(QStringLiteral("XY99"));
    QCOMPARE(outlines().size(), 4);
    m_h->plugin->clearSensorTsData(ab12);
    QCOMPARE(outlines().size(), 1);
    // Only the lane of R90 reaches 30 m along y, so this tells whose outline is left.
    QVERIFY(metricBox(outlines().constFirst(), r90).bottom() > 29);

    // As the host calls it: the clone without an argument.
    QVERIFY(QMetaObject::invokeMethod(m_h->plugin.get(), "clearSensorTsData"));
    QCOMPARE(outlines().size(), 0);
}

// The host deletes the outline items itself; new outlines often get the freed
// addresses, and must not be taken for the old ones.
void TsDataTest::outlinesDeletedByHostThenClearAndReload()
{
    QVERIFY(m_h->plugin->loadSensorTsData(fixture("lanes_and_zones.xml")));
    // The root object is not told, so its register still lists the three items when the next load
    // comes.
    qDeleteAll(outlines());
    QString lanes;
    // Four new outlines after three freed ones make it likely that old addresses are used again.
    // The lanes lie at y = 0, 4, 8 and 12.
    for (int i = 0; i < 4; ++i) {
        lanes += QStringLiteral(
            "<Lane Width=\"1\"><LocalCoord X=\"0\" Y=\"%1\"/><LocalCoord X=\"30\" Y=\"%1\"/></Lane>")
                     .arg(i * 4);
    }
    const QString r90File = writeFile(QStringLiteral("r90.xml"),
        QStringLiteral(
            "<TsData><DeviceList><Sensor SerialNumber=\"R90\"/></DeviceList><Lanes>%1</Lanes></TsData>")
            .arg(lanes)
            .toUtf8());
    QVERIFY(m_h->plugin->loadSensorTsData(r90File));
    QCOMPARE(outlines().size(), 4);

    // Had the register kept bare addresses, this call could delete outlines that now belong to
    // R90.
    m_h->plugin->clearSensorTsData(ab12);
    QCOMPARE(outlines().size(), 4);
    QVERIFY(m_h->plugin->loadSensorTsData(fixture("lanes_and_zones.xml")));
    // The four lanes of R90 and the three outlines of AB12; clearing R90 then leaves the three,
    // among them the only zone.
    QCOMPARE(outlines().size(), 7);
    m_h->plugin->clearSensorTsData(r90);
    QCOMPARE(outlines().size(), 3);
    QCOMPARE(countFilled(Qt::yellow), 1);
}

// Uses its own harness because it destroys the scene, which the shared one needs for the other
// tests.
void TsDataTest::sceneDeletedWhileRegistered()
{
    std::unique_ptr<Harness> h = makeHarness();
    QVERIFY(h);
    QVERIFY(h->plugin->loadSensorTsData(fixture("lanes_and_zones.xml")));
    QTest::ignoreMessage(QtWarningMsg, "RadarPlugin: No radar XY99");
    QVERIFY(h->plugin->loadSensorTsData(fixture("two_sensors.xml")));
    QCOMPARE(outlines(*h).size(), 4);

    // The scene deletes its items with it, outlines included, so both calls to clear below find
    // entries whose items are gone.
    delete h->scene;
    h->plugin->clearSensorTsData(ab12);
    h->plugin->clearSensorTsData();
    {
        // The sector item went with the scene.
        LogCapture log;
        QVERIFY(!h->plugin->loadSensorTsData(fixture("lanes_only.xml")));
        QCOMPARE(log.lines(QtWarningMsg, QStringLiteral("RadarPlugin")),
            QStringList({QStringLiteral("RadarPlugin: No radar AB12"),
                QStringLiteral("RadarPlugin: TS data file %1 refused: none of its sensors is on the map")
                    .arg(fixture("lanes_only.xml"))}));
    }

    // A new scene: the sensor appears in it again and its outlines with it.
    h->scene = new HostScene;
    // The old view belonged to the deleted scene. The new one gets the size and centre of the
    // harness constructor, and bind() hands it to the root object.
    delete h->view;
    h->view = new HostView(h->scene);
    h->view->resize(400, 300);
    h->view->show();
    h->view->centerOn(siteA());
    h->bind();
    // The client outlived the scene as a child of clientOwner, and makeHarness() does not hand it
    // out.
    auto *client = h->clientOwner->findChild<JsonRpcObject *>();
    QVERIFY(client);
    // Turned a little, so that the adapter reports a change.
    Harness::reportSensor(client, ab12, siteA(), 5);
    QTRY_VERIFY_WITH_TIMEOUT(h->sector(ab12), 5000);
    QVERIFY(h->plugin->loadSensorTsData(fixture("lanes_and_zones.xml")));
    QCOMPARE(outlines(*h).size(), 3);
    h->plugin->clearSensorTsData();
    QCOMPARE(outlines(*h).size(), 0);
}

// Decision: a matched sensor without a scene to draw in fails the load with a
// warning and leaves the register as it was.
void TsDataTest::loadWithoutScene()
{
    std::unique_ptr<Harness> h = makeHarness();
    QVERIFY(h);
    QVERIFY(h->plugin->loadSensorTsData(fixture("lanes_only.xml")));
    QCOMPARE(outlines(*h).size(), 2);

    HostView sceneless;
    LogCapture log;
    h->plugin->setView(&sceneless);
    // Drops whatever the change of view logged, so that only the lines of the load are compared.
    log.clear();
    QVERIFY(!h->plugin->loadSensorTsData(fixture("lanes_and_zones.xml")));
    QCOMPARE(log.lines(QtWarningMsg, QStringLiteral("RadarPlugin")),
        QStringList {QStringLiteral("RadarPlugin: No map view for the outlines of radar AB12")});
    // The first load's two lanes are still in the harness's scene: the load gave up before
    // deleting the old outlines, unlike one that fails at an unreadable point.
    QCOMPARE(outlines(*h).size(), 2);
}

// The test class is declared in this source file, so the code that moc generates for it has to be
// included below.
QTEST_MAIN(TsDataTest)
#include "tst_tsdata.moc"
