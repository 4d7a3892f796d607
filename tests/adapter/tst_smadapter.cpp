/*
 * Drives an SmAdapter through a scripted JSON-RPC client and checks the signals it emits, the
 * requests it sends and the lines it logs. For each test init() creates the client, makeAdapter()
 * attaches an adapter and a signal log, the notify helpers feed in reports, and the results are
 * compared as lists of short texts. Time stands still except in waits and explicit advances, so
 * request intervals and expiry can be tested exactly. Several tests send further reports, or stop
 * the adapter, from inside a slot, to pin down what is announced when state changes halfway
 * through. Most tests with a _data function keep one case per row there, input and expectation
 * side by side.
 */
#include "adapter/smadapter.h"
#include "base/log.h"
#include "host/qkolvar.h"
#include "jsonrpcobject.h"
#include "logcapture.h"
#include "payloads.h"
#include "virtualclock.h"

#include <QPointer>
#include <QtMath>
#include <QtTest>

#include <memory>
#include <utility>

namespace {

// Given to the client as its object name in init(); the adapter logs under that name, so log lines
// are looked up by it.
const QString category = QStringLiteral("rpc-test");

// Builds a line in the form in which LogCapture::typedLines() returns it, for example "info
// rpc-test: Destroy".
QString logLine(const char *type, const QString &text)
{
    return QLatin1String(type) + QLatin1Char(' ') + category + QLatin1String(": ") + text;
}

// The adapter's signals in order, as short text.
class SignalLog : public QObject
{
    Q_OBJECT
public:
    // Hears what is emitted after it is created, so signals from the adapter's constructor are not
    // in the list. The connections have this object as context and end with it.
    explicit SignalLog(SmAdapter *adapter)
    {
        connect(adapter, &SmAdapter::boundChanged, this,
            [this] { lines.append(QStringLiteral("boundChanged")); });
        // The slot takes the serial only, as Qt lets a slot leave out trailing arguments. Tests
        // that need the position or the other values use a QSignalSpy.
        connect(adapter, &SmAdapter::sensorChanged, this,
            [this](QString serial) { lines.append(QStringLiteral("sensorChanged ") + serial); });
        connect(adapter, &SmAdapter::sensorDisconnected, this,
            [this](QString serial) { lines.append(QStringLiteral("sensorDisconnected ") + serial); });
        connect(adapter, &SmAdapter::objectChanged, this, [this](QString serial, int id) {
            lines.append(QStringLiteral("objectChanged %1 %2").arg(serial).arg(id));
        });
        connect(adapter, &SmAdapter::objectDestroyed, this, [this](QString serial, int id) {
            lines.append(QStringLiteral("objectDestroyed %1 %2").arg(serial).arg(id));
        });
        connect(
            adapter, &SmAdapter::pvr, this, [this](QString serial, int obj, int zone, int lane, int line) {
                lines.append(
                    QStringLiteral("pvr %1 %2 %3 %4 %5").arg(serial).arg(obj).arg(zone).arg(lane).arg(line));
            });
    }

    // Tests clear this after their setup, so that the comparison covers just the step under test.
    QStringList lines;
};

// A complete sensor with radius 200, sweep 45 and azimuth 0. Because it has a position, reporting
// it gives a sector and needs no sensor list request.
QVariantMap sensor(const QString &serial, double lat, double lon, int angle = 0)
{
    QVariantMap map = Payload::sensor(serial, QPointF(lat, lon), angle, 200.0, 45);
    map.insert(QStringLiteral("azimuth"), 0.0);
    return map;
}

// Works on its own copy, so the caller's map stays as it was and calls can be nested to change
// several keys.
QVariantMap with(QVariantMap map, const QString &key, const QVariant &value)
{
    map.insert(key, value);
    return map;
}

// The id is a QVariant so that tests can also pass text, reals, NaN and values outside the int
// range. Note that length comes before speed here, the other way round than in objectChanged.
QVariantMap object(
    const QVariant &id, double x, double y, double heading = 90, double length = 4.5, double speed = 13)
{
    return Payload::object(id, x, y, heading, length, speed);
}

// A sensor list request is due a second after the last; a wait this long lets it go.
constexpr int listInterval = 1100;

// Short names for the values that reports must not be able to smuggle into a record.
const double infinity = qInf();
const double notANumber = qQNaN();

// A host client that has isConnected, subscribe and postCommand but no unsubscribe,
// and whose replies cannot be asked for their answer.
class PartialRpc : public QObject
{
    Q_OBJECT
public:
    // These are invokable because the adapter calls its client by method name; a name that is
    // missing shows up as a logged metacall error, which metacallFailures() checks.
    Q_INVOKABLE bool isConnected() { return true; }
    Q_INVOKABLE void subscribe(QStringList) { }
    Q_INVOKABLE QObject *postCommand(QString, QVariant);
    // Lets the test finish the latest reply by hand; it turns null by itself when the reply is
    // deleted.
    QPointer<QObject> lastReply;
};

// Has the finished() signal the adapter waits for but no answer method, so that reading the answer
// is what fails.
class ReplyWithoutAnswer : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void finished();
};

// Defined here because it needs the complete ReplyWithoutAnswer. The reply is a child of the
// client and is deleted with it.
QObject *PartialRpc::postCommand(QString, QVariant)
{
    lastReply = new ReplyWithoutAnswer(this);
    return lastReply;
}

} // namespace

// Lets sensorSignals_data() use a list of maps as a column.
Q_DECLARE_METATYPE(QList<QVariantMap>)

class SmAdapterTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void metaObject();
    void subscriptionTraffic_data();
    void subscriptionTraffic();
    void disconnectWhileStarted();

    void sensorSignals_data();
    void sensorSignals();
    void sensorMapConversion_data();
    void sensorMapConversion();
    void startAnnouncesSensorsInSerialOrder();
    void startAnnouncesWhatSlotsLeave_data();
    void startAnnouncesWhatSlotsLeave();
    void updateAnnouncesWhatBoundSlotsLeave_data();
    void updateAnnouncesWhatBoundSlotsLeave();
    void sectorBound_data();
    void sectorBound();
    void boundOverTwoSensors();
    void boundOverManySensors();

    void objectChangeDetection_data();
    void objectChangeDetection();
    void objectChangedCarriesValues();
    void objectNumbersOfEveryType_data();
    void objectNumbersOfEveryType();
    void objectsReportFollowsWhatSlotsLeave_data();
    void objectsReportFollowsWhatSlotsLeave();
    void failedValueKeepsEarlierValues();
    void objectExpiry();
    void pvr_data();
    void pvr();

    void sensorListAnswer();
    void sensorWithoutPositionAsksForList();
    void sensorEditPostsChangeSensor();

    void destructionAnnouncesObjectsBeforeSensors_data();
    void destructionAnnouncesObjectsBeforeSensors();
    void metacallFailures();
    void badInput_data();
    void badInput();
    void repeatedFaultsAreLimited_data();
    void repeatedFaultsAreLimited();
    void serviceCannotMakeAdapterHoldMore_data();
    void serviceCannotMakeAdapterHoldMore();

private:
    SmAdapter *makeAdapter(bool connected, bool started);
    // Wraps the map the way the service's "sensorChanged" event carries it and delivers it to the
    // adapter at once.
    void notifySensor(const QVariantMap &sensorMap)
    {
        m_rpc->notify(QStringLiteral("sensorChanged"), Payload::sensorChanged(sensorMap));
    }
    // The same for an "objects" event: one report of one sensor with any number of objects.
    void notifyObjects(const QString &serial, const QVariantList &objects)
    {
        m_rpc->notify(QStringLiteral("objects"), Payload::objects(serial, objects));
    }
    // The record of a sensor as start() announces it: (pos, angle, radius, sweep, azimuth).
    QVariantList announced(const QString &serial);
    QRectF boundOfOnly(const QVariantMap &sensorMap);
    // Answers every open sensor list request with result, also those sent on an answer
    // once they are due, and lets the next request be due.
    void answerSensorsLists(const QVariantList &result = {});

    // A guarded pointer, since the client is deleted from the event loop after a disconnection;
    // cleanup() then deletes null, which does nothing.
    QPointer<JsonRpcObject> m_rpc;
    std::unique_ptr<SmAdapter> m_adapter;
    std::unique_ptr<SignalLog> m_signals;
};

// Timers, waits and the adapter's clock run on a clock that only waits move on.
void SmAdapterTest::initTestCase()
{
    VirtualClock::freeze();
}

void SmAdapterTest::init()
{
    // Info lines are part of what several tests expect, so the log level is raised for each test;
    // cleanup() sets it to 2.
    RadarLog::setLevel(3);
    m_rpc = new JsonRpcObject;
    m_rpc->setObjectName(category);
}

void SmAdapterTest::cleanup()
{
    // The signal log goes first, so the adapter's farewell signals are not recorded, and the
    // client goes last because the adapter still uses it while it is destroyed.
    m_signals.reset();
    m_adapter.reset();
    delete m_rpc;
    RadarLog::setLevel(2);
}

SmAdapter *SmAdapterTest::makeAdapter(bool connected, bool started)
{
    // The second argument sets the state without emitting a signal. A connected client is
    // therefore found by the adapter's constructor, not by its slot for connection changes.
    m_rpc->setConnected(connected, false);
    m_adapter = std::make_unique<SmAdapter>(m_rpc, nullptr);
    // Created between construction and start(), so that what start() announces is recorded.
    m_signals = std::make_unique<SignalLog>(m_adapter.get());
    if (started)
        m_adapter->start();
    return m_adapter.get();
}

QVariantList SmAdapterTest::announced(const QString &serial)
{
    // Restarting makes the adapter announce every sensor it holds, which is how the tests read a
    // record through public signals. It also ends the objects held and sends subscription traffic,
    // so compare those before calling this. The result is empty when there is no record with this
    // serial.
    QSignalSpy spy(m_adapter.get(), &SmAdapter::sensorChanged);
    m_adapter->stop();
    m_adapter->start();
    for (const QVariantList &args : qAsConst(spy)) {
        if (args.at(0).toString() == serial)
            return args.mid(1);
    }
    return {};
}

QRectF SmAdapterTest::boundOfOnly(const QVariantMap &sensorMap)
{
    // A client and an adapter of their own, so the bound comes from this sensor alone and the
    // test's adapter is not touched. The adapter is not started: bounds are kept also while it is
    // stopped.
    JsonRpcObject rpc;
    SmAdapter adapter(&rpc, nullptr);
    rpc.notify(QStringLiteral("sensorChanged"), Payload::sensorChanged(sensorMap));
    return adapter.bound();
}

void SmAdapterTest::answerSensorsLists(const QVariantList &result)
{
    // An answer may want another request, which goes once it is due.
    for (bool answered = true; answered;) {
        // Repeats until a round finds no open request. A request held back because the last was
        // less than a second ago goes out during the wait and is answered in the next round.
        answered = false;
        const QList<JsonRpcResponse *> replies = m_rpc->replies(QStringLiteral("sensorsList"));
        for (JsonRpcResponse *reply : replies) {
            // Replies answered in earlier rounds are still in the list.
            if (reply->answerCalls() > 0)
                continue;
            reply->finishLater({{QStringLiteral("result"), result}});
            // Waits until the adapter has read the answer. A failure here returns from this
            // helper, not from the calling test.
            QTRY_COMPARE(reply->answerCalls(), 1);
            answered = true;
        }
        // Longer than the request interval on the virtual clock. The wait of the last round is
        // what lets the next request go out without delay in the calling test.
        QTest::qWait(listInterval);
    }
}

// Pins the adapter's whole invokable interface, with access, kind, parameter names and order,
// because others connect to it by text: a renamed slot would still compile and fail only when it
// is connected.
void SmAdapterTest::metaObject()
{
    const QMetaObject &mo = SmAdapter::staticMetaObject;
    QCOMPARE(mo.className(), "SmAdapter");
    QStringList methods;
    // Starts after the methods inherited from QObject.
    for (int i = mo.methodOffset(); i < mo.methodCount(); ++i) {
        const QMetaMethod m = mo.method(i);
        // Indexed by QMetaMethod's MethodType and Access values, so the order of the texts must
        // stay that of the enums.
        static const char *const kinds[] = {"method", "signal", "slot", "constructor"};
        static const char *const access[] = {"private", "protected", "public"};
        QStringList params;
        for (int p = 0; p < m.parameterCount(); ++p)
            params.append(QString::fromLatin1(m.parameterTypes().at(p) + ' ' + m.parameterNames().at(p)));
        methods.append(QStringLiteral("%1 %2 %3(%4)")
                           .arg(QLatin1String(access[m.access()]), QLatin1String(kinds[m.methodType()]),
                               QLatin1String(m.name()), params.join(QLatin1String(", "))));
    }
    // qreal is recorded under the name of the type it stands for.
    const QString real = QString::fromLatin1(QMetaType::fromType<qreal>().name());
    // Signals come first, then slots, then invokable methods, each in order of declaration, since
    // that is how moc records them. Moving a declaration within its group therefore needs a change
    // here too.
    const QStringList expected {
        QStringLiteral("public signal boundChanged()"),
        QStringLiteral("public signal sensorChanged(QString serial, QPointF pos, int angle, %1 radius, "
                       "%1 sweep, %1 azimuth)")
            .arg(real),
        QStringLiteral("public signal sensorDisconnected(QString serial)"),
        QStringLiteral("public signal objectChanged(QString sensor, int id, QPointF pos, %1 angle, "
                       "%1 speed, %1 length)")
            .arg(real),
        QStringLiteral("public signal objectDestroyed(QString sensor, int id)"),
        QStringLiteral("public signal pvr(QString sens_id, int obj_id, int zone, int lane, int line)"),
        QStringLiteral("public slot on_sensorEdited(QString sens_serial, QVariantMap props)"),
        QStringLiteral("private slot on_rpcConnected(bool conn)"),
        QStringLiteral("private slot on_rpcNotification(QString event_name, QVariant params)"),
        QStringLiteral("private slot on_sensListRespFinished()"),
        QStringLiteral("public method start()"),
        QStringLiteral("public method stop()"),
    };
    QCOMPARE(methods, expected);
    // The root object and the host connect by these normalized signatures.
    QVERIFY(mo.indexOfSlot("on_rpcNotification(QString,QVariant)") >= 0);
    QVERIFY(mo.indexOfSignal("sensorChanged(QString,QPointF,int,qreal,qreal,qreal)") >= 0);
}

// Each row is a list of words that the test plays in turn, and the complete client traffic that
// must result, in order. Traffic caused by the constructor is included.
void SmAdapterTest::subscriptionTraffic_data()
{
    QTest::addColumn<bool>("connectedAtStart");
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QStringList>("expected");

    // The texts name the events as well, so their order within one subscribe call is fixed too.
    const QString list = QStringLiteral("postCommand(sensorsList)");
    const QString subSensors = QStringLiteral("subscribe(sensorChanged)");
    const QString subAll = QStringLiteral("subscribe(sensorChanged,objects,pvr)");
    const QString unsubObjects = QStringLiteral("unsubscribe(objects,pvr)");

    QTest::newRow("idle: start and stop send nothing")
        << false << QStringList {"start", "stop"} << QStringList {};
    // With the client connected already, construction alone asks for the list and subscribes to
    // sensor changes; objects and pvr are wanted from start() on.
    QTest::newRow("constructed connected") << true << QStringList {} << QStringList {list, subSensors};
    // "answer" answers the open sensor list request; while one is open, no other is sent.
    QTest::newRow("connect, start, stop") << false << QStringList {"connect", "answer", "start", "stop"}
                                          << QStringList {list, subSensors, list, subAll, unsubObjects};
    // The request made on connection is still open at start(), so start() only subscribes.
    // Answering it later causes no further traffic here.
    QTest::newRow("start while the list is asked for")
        << false << QStringList {"connect", "start", "answer"} << QStringList {list, subSensors, subAll};
    // The second start and the second stop must leave no trace in the traffic.
    QTest::newRow("start and stop are idempotent")
        << true << QStringList {"answer", "start", "start", "stop", "stop"}
        << QStringList {list, subSensors, list, subAll, unsubObjects};
    // stop() withdraws objects and pvr but keeps sensorChanged, and the next start() names all
    // three again, each one time. Both starts ask for a list because the earlier request has been
    // answered by then.
    QTest::newRow("restart subscribes each event once")
        << true << QStringList {"answer", "start", "answer", "stop", "start"}
        << QStringList {list, subSensors, list, subAll, unsubObjects, list, subAll};
    // The second connection subscribes again but asks for no second list, as the first request is
    // still open.
    QTest::newRow("two connections in a row")
        << false << QStringList {"connect", "connect", "answer", "start"}
        << QStringList {list, subSensors, subSensors, list, subAll};
    QTest::newRow("started while idle, then connected")
        << false << QStringList {"start", "connect", "stop"} << QStringList {list, subSensors, unsubObjects};
    QTest::newRow("disconnect while started sends no unsubscribe")
        << true << QStringList {"start", "disconnect"} << QStringList {list, subSensors, subAll};
    // "online" makes isConnected() true without a signal: the wanted events show in the next start().
    // The request of the lost connection does not hold back the next one.
    QTest::newRow("disconnect forgets sensorChanged")
        << true << QStringList {"start", "disconnect", "online", "start"}
        << QStringList {list, subSensors, subAll, list, QStringLiteral("subscribe(objects,pvr)")};
}

void SmAdapterTest::subscriptionTraffic()
{
    QFETCH(bool, connectedAtStart);
    QFETCH(QStringList, actions);
    QFETCH(QStringList, expected);

    // Not started here: "start" is one of the actions, so a row decides when it happens, if at
    // all.
    SmAdapter *adapter = makeAdapter(connectedAtStart, false);
    for (const QString &action : qAsConst(actions)) {
        if (action == QLatin1String("connect"))
            m_rpc->setConnected(true);
        else if (action == QLatin1String("online"))
            m_rpc->setConnected(true, false);
        else if (action == QLatin1String("disconnect"))
            m_rpc->setConnected(false);
        else if (action == QLatin1String("start"))
            adapter->start();
        else if (action == QLatin1String("stop"))
            adapter->stop();
        else if (action == QLatin1String("answer"))
            answerSensorsLists();
    }
    QCOMPARE(m_rpc->traffic(), expected);
    // The sensor list is requested without parameters, which arrives as an invalid QVariant. No
    // action in this test posts any other command.
    for (const JsonRpcObject::Call &call : m_rpc->calls(QStringLiteral("postCommand")))
        QVERIFY(!call.args.at(1).isValid());
}

// A lost connection must end everything shown as live, yet keep the sensor records for a later
// start. The sensors and objects are reported in reverse order, so the expected lists also prove
// sorting by serial and id.
void SmAdapterTest::disconnectWhileStarted()
{
    makeAdapter(true, true);
    notifySensor(sensor(QStringLiteral("S2"), 48.0, 0.4));
    notifySensor(sensor(QStringLiteral("S1"), 48.0, 0.3));
    notifyObjects(QStringLiteral("S1"), {object(2, 1, 1), object(1, 2, 2)});
    m_signals->lines.clear();
    LogCapture log;

    // Emits the connection signal, so the adapter reacts inside this call and the comparisons can
    // follow directly.
    m_rpc->setConnected(false);
    QCOMPARE(m_signals->lines,
        QStringList({"objectDestroyed S1 1", "objectDestroyed S1 2", "sensorDisconnected S1",
            "sensorDisconnected S2"}));
    QCOMPARE(log.typedLines(category),
        QStringList(
            {logLine("info", "RPC object disconnected"), logLine("info", "Stopping events listening")}));

    // The records stay: a new start announces them again.
    m_signals->lines.clear();
    // No object is announced this time: the objects ended with the disconnection, only the sensors
    // were kept.
    m_adapter->start();
    QCOMPARE(m_signals->lines, QStringList({"sensorChanged S1", "sensorChanged S2"}));

    // The client serves one connection and is deleted from the event loop.
    QVERIFY(m_rpc);
    // Checked right before as still alive, because the deletion is deferred: a client deleted at
    // once would vanish while its own signal is being delivered.
    QTRY_VERIFY(!m_rpc);
}

// Rows hold the reports that set up the state, then the one under test and what it causes: signals
// in order, the number of sensor list requests and the log lines.
void SmAdapterTest::sensorSignals_data()
{
    QTest::addColumn<bool>("started");
    QTest::addColumn<QList<QVariantMap>>("before");
    QTest::addColumn<QVariantMap>("map");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("listRequests");
    QTest::addColumn<QStringList>("logs");

    const QVariantMap s1 = sensor(QStringLiteral("S1"), 48.0, 0.3);
    const QVariantMap bare {{QStringLiteral("serial"), QStringLiteral("S1")}};
    // What the service sends for a sensor that went away: the serial and "connected": false, with
    // no geometry.
    const QVariantMap gone = with(bare, QStringLiteral("connected"), false);
    const QStringList none;
    const QStringList goneLog {logLine("info", "Sensor S1 disconnected")};
    const QStringList emptySerialLog {logLine("warning", "Empty serial in sensor")};

    // The bound is announced before the sensor, and a known position needs no list request.
    QTest::newRow("new, position known, started")
        << true << QList<QVariantMap> {} << s1 << QStringList {"boundChanged", "sensorChanged S1"} << 0
        << none;
    // While stopped the adapter still stores the sensor and updates the bound, but does not
    // announce the sensor itself.
    QTest::newRow("new, position known, stopped")
        << false << QList<QVariantMap> {} << s1 << QStringList {"boundChanged"} << 0 << none;
    // Without a position there is no sector, hence no boundChanged; instead the adapter asks for
    // the list, which may contain the position.
    QTest::newRow("new, no position, started")
        << true << QList<QVariantMap> {} << bare << QStringList {"sensorChanged S1"} << 1 << none;
    QTest::newRow("new, no position, stopped") << false << QList<QVariantMap> {} << bare << none << 1 << none;
    // The earlier request has been answered by then, so another change to a sensor still without a
    // position asks again.
    QTest::newRow("changed, position still unknown")
        << true << QList<QVariantMap> {bare} << with(bare, QStringLiteral("angle"), 10)
        << QStringList {"sensorChanged S1"} << 1 << none;
    QTest::newRow("same map again, started") << true << QList<QVariantMap> {s1} << s1 << none << 0 << none;
    QTest::newRow("same map again, stopped") << false << QList<QVariantMap> {s1} << s1 << none << 0 << none;
    // A relative difference of 1e-14 is a different double but lies within qFuzzyCompare's
    // tolerance of about 1e-12, so it must not count as a move.
    QTest::newRow("position within fuzzy comparison")
        << true << QList<QVariantMap> {s1} << with(s1, QStringLiteral("lat"), 48.0 * (1 + 1e-14)) << none << 0
        << none;
    // The azimuth is not part of the sector's shape, so the sensor is announced and the bound is
    // not.
    QTest::newRow("azimuth alone") << true << QList<QVariantMap> {s1}
                                   << with(s1, QStringLiteral("azimuth"), 12.0)
                                   << QStringList {"sensorChanged S1"} << 0 << none;
    // The radius compares exactly; the bound it gives is fuzzily the same.
    QTest::newRow("radius compares exactly")
        << true << QList<QVariantMap> {s1} << with(s1, QStringLiteral("radius"), 200.0 * (1 + 1e-14))
        << QStringList {"sensorChanged S1"} << 0 << none;
    QTest::newRow("moved") << true << QList<QVariantMap> {s1} << with(s1, QStringLiteral("lat"), 48.01)
                           << QStringList {"boundChanged", "sensorChanged S1"} << 0 << none;
    // The sector turns, which moves its bound, while the stopped adapter keeps quiet about the
    // sensor.
    QTest::newRow("turned, stopped") << false << QList<QVariantMap> {s1}
                                     << with(s1, QStringLiteral("angle"), 90) << QStringList {"boundChanged"}
                                     << 0 << none;
    // The bound is not announced on removal; boundOverTwoSensors() shows when it shrinks.
    QTest::newRow("gone, record existed, started")
        << true << QList<QVariantMap> {s1} << gone << QStringList {"sensorDisconnected S1"} << 0 << goneLog;
    QTest::newRow("gone, record existed, stopped")
        << false << QList<QVariantMap> {s1} << gone << none << 0 << goneLog;
    // There was no sensor to withdraw, so the log line is the only effect.
    QTest::newRow("gone, never seen") << true << QList<QVariantMap> {} << gone << none << 0 << goneLog;
    // A client may hand over booleans as text; "false" must count like the boolean.
    QTest::newRow("gone, said as text")
        << true << QList<QVariantMap> {s1} << with(bare, QStringLiteral("connected"), QStringLiteral("false"))
        << QStringList {"sensorDisconnected S1"} << 0 << goneLog;
    QTest::newRow("connected true keeps the sensor")
        << true << QList<QVariantMap> {s1} << with(s1, QStringLiteral("connected"), true) << none << 0
        << none;
    // A report that names no sensor is dropped with a warning, whether the serial is empty or
    // missing as in the next row.
    QTest::newRow("empty serial") << true << QList<QVariantMap> {}
                                  << with(s1, QStringLiteral("serial"), QString()) << none << 0
                                  << emptySerialLog;
    QTest::newRow("no serial") << true << QList<QVariantMap> {} << QVariantMap {{QStringLiteral("angle"), 5}}
                               << none << 0 << emptySerialLog;
}

void SmAdapterTest::sensorSignals()
{
    QFETCH(bool, started);
    QFETCH(QList<QVariantMap>, before);
    QFETCH(QVariantMap, map);
    QFETCH(QStringList, expected);
    QFETCH(int, listRequests);
    QFETCH(QStringList, logs);

    makeAdapter(true, started);
    for (const QVariantMap &m : qAsConst(before))
        notifySensor(m);
    // Closes the requests from connection and setup and lets the interval pass. Otherwise an open
    // request would hide the one that the row counts.
    answerSensorsLists();
    m_signals->lines.clear();
    m_rpc->clearCalls();
    const QRectF boundBefore = m_adapter->bound();

    LogCapture log;
    notifySensor(map);
    QCOMPARE(m_signals->lines, expected);
    QCOMPARE(m_rpc->calls(QStringLiteral("postCommand")).size(), listRequests);
    QCOMPARE(log.typedLines(category), logs);
    // Where no boundChanged is expected the bound must really be unchanged. QRectF compares
    // fuzzily, which is what the row with the tiny radius change needs.
    if (!expected.contains(QStringLiteral("boundChanged")))
        QCOMPARE(m_adapter->bound(), boundBefore);
}

// Each row changes one thing in a known record and lists the full record expected afterwards. The
// general rule is that a value that cannot be read leaves the earlier one in place.
void SmAdapterTest::sensorMapConversion_data()
{
    QTest::addColumn<QVariantMap>("change");
    QTest::addColumn<QPointF>("pos");
    QTest::addColumn<int>("angle");
    QTest::addColumn<qreal>("radius");
    QTest::addColumn<qreal>("sweep");
    QTest::addColumn<qreal>("azimuth");

    const QPointF p(48.0, 0.3);
    // Returns the row so that the caller can stream the expected columns. The return type is
    // spelled out because a lambda would otherwise return a copy, and QTestData cannot be copied.
    const auto row = [](const char *name, const QString &key, const QVariant &value) -> QTestData & {
        return QTest::newRow(name) << QVariantMap {
                   {QStringLiteral("serial"), QStringLiteral("S1")}, {key, value}};
    };
    // Base record: angle 10, radius 150, sweep 30, azimuth 5.
    row("nothing new", "angle", 10) << p << 10 << 150.0 << 30.0 << 5.0;
    row("angle as text", "angle", "25") << p << 25 << 150.0 << 30.0 << 5.0;
    // Text that is no number, a number outside the int range (3e9 against about 2.1e9) and a wrong
    // type are all treated as if the key were absent.
    row("angle not a number", "angle", "north") << p << 10 << 150.0 << 30.0 << 5.0;
    row("angle beyond int range", "angle", 3e9) << p << 10 << 150.0 << 30.0 << 5.0;
    row("angle beyond int range as text", "angle", "3000000000") << p << 10 << 150.0 << 30.0 << 5.0;
    // Whole-number fields round rather than cut: 44.6 becomes 45.
    row("sweep as a real is rounded", "sweep", 44.6) << p << 10 << 150.0 << 45.0 << 5.0;
    row("sweep of the wrong type", "sweep", QVariantList {1}) << p << 10 << 150.0 << 30.0 << 5.0;
    row("radius as text", "radius", "120.5") << p << 10 << 120.5 << 30.0 << 5.0;
    row("radius NaN", "radius", notANumber) << p << 10 << 150.0 << 30.0 << 5.0;
    row("radius infinite", "radius", infinity) << p << 10 << 150.0 << 30.0 << 5.0;
    row("radius of the wrong type", "radius", QVariantMap {}) << p << 10 << 150.0 << 30.0 << 5.0;
    // Half a position is no position: one coordinate alone must not be combined with the old other
    // one.
    row("lat without lon", "lat", 49.0) << p << 10 << 150.0 << 30.0 << 5.0;
    row("lon without lat", "lon", 1.0) << p << 10 << 150.0 << 30.0 << 5.0;
    row("azimuth", "azimuth", -7.5) << p << 10 << 150.0 << 30.0 << -7.5;
    // NaN is a legal value for the azimuth only, where it stands for a sensor without one.
    // Infinity is refused as for the radius.
    row("azimuth NaN means none", "azimuth", notANumber) << p << 10 << 150.0 << 30.0 << notANumber;
    row("azimuth infinite", "azimuth", -infinity) << p << 10 << 150.0 << 30.0 << 5.0;

    // Like row, but for reports that carry both coordinates.
    const auto position = [](const char *name, const QVariant &lat, const QVariant &lon) -> QTestData & {
        return QTest::newRow(name) << QVariantMap {{QStringLiteral("serial"), QStringLiteral("S1")},
                   {QStringLiteral("lat"), lat}, {QStringLiteral("lon"), lon}};
    };
    position("position", 48.5, 0.5) << QPointF(48.5, 0.5) << 10 << 150.0 << 30.0 << 5.0;
    position("position as text", "48.5", "0.5") << QPointF(48.5, 0.5) << 10 << 150.0 << 30.0 << 5.0;
    // One bad coordinate discards the other as well, so the earlier position stays complete.
    position("lat NaN", notANumber, 0.5) << p << 10 << 150.0 << 30.0 << 5.0;
    position("lon NaN", 48.5, notANumber) << p << 10 << 150.0 << 30.0 << 5.0;
    position("lat infinite", infinity, 0.5) << p << 10 << 150.0 << 30.0 << 5.0;
    position("lon infinite", 48.5, -infinity) << p << 10 << 150.0 << 30.0 << 5.0;
    position("lon not a number", 48.5, "east") << p << 10 << 150.0 << 30.0 << 5.0;
}

void SmAdapterTest::sensorMapConversion()
{
    QFETCH(QVariantMap, change);
    QFETCH(QPointF, pos);
    QFETCH(int, angle);
    QFETCH(qreal, radius);
    QFETCH(qreal, sweep);
    QFETCH(qreal, azimuth);

    makeAdapter(true, true);
    QVariantMap base = sensor(QStringLiteral("S1"), 48.0, 0.3, 10);
    // Values that differ from the initial 200 and 45 and from each other, so that a reset to
    // defaults or a mix-up of fields shows in the comparison.
    base.insert(QStringLiteral("radius"), 150);
    base.insert(QStringLiteral("sweep"), 30);
    base.insert(QStringLiteral("azimuth"), 5);
    notifySensor(base);
    notifySensor(change);

    // Without the serial the fields are position, angle, radius, sweep and azimuth, at 0 to 4.
    const QVariantList record = announced(QStringLiteral("S1"));
    QCOMPARE(record.size(), 5);
    QCOMPARE(record.at(0).toPointF(), pos);
    QCOMPARE(record.at(1).toInt(), angle);
    QCOMPARE(record.at(2).toDouble(), radius);
    QCOMPARE(record.at(3).toDouble(), sweep);
    // NaN is unequal to itself, so a missing azimuth needs its own check.
    if (qIsNaN(azimuth))
        QVERIFY(qIsNaN(record.at(4).toDouble()));
    else
        QCOMPARE(record.at(4).toDouble(), azimuth);
}

// The sensors arrive as S3, S1, S2 and S2 leaves again; start() must announce S1 and S3, sorted
// and without the one that left.
void SmAdapterTest::startAnnouncesSensorsInSerialOrder()
{
    makeAdapter(true, false);
    notifySensor(sensor(QStringLiteral("S3"), 48.0, 0.3));
    notifySensor({{QStringLiteral("serial"), QStringLiteral("S1")}});
    notifySensor(sensor(QStringLiteral("S2"), 48.0, 0.3));
    notifySensor({{QStringLiteral("serial"), QStringLiteral("S2")}, {QStringLiteral("connected"), false}});

    QSignalSpy spy(m_adapter.get(), &SmAdapter::sensorChanged);
    m_adapter->start();
    QCOMPARE(spy.size(), 2);
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("S1"));
    QCOMPARE(spy.at(1).at(0).toString(), QStringLiteral("S3"));

    // A sensor known only by its serial has the initial values.
    const QVariantList initial = spy.at(0);
    // These indexes are one higher than in a list from announced(), because the serial is still
    // the first argument.
    QVERIFY(qIsNaN(initial.at(1).toPointF().x()) && qIsNaN(initial.at(1).toPointF().y()));
    QCOMPARE(initial.at(2).toInt(), 0);
    QCOMPARE(initial.at(3).toDouble(), 200.0);
    QCOMPARE(initial.at(4).toDouble(), 45.0);
    QVERIFY(qIsNaN(initial.at(5).toDouble()));
}

// The rows say what a slot does while the first of two sensors is being announced, and what may be
// announced after that.
void SmAdapterTest::startAnnouncesWhatSlotsLeave_data()
{
    QTest::addColumn<QVariantMap>("reportDuringFirst");
    QTest::addColumn<bool>("stopDuringFirst");
    QTest::addColumn<QStringList>("expected");

    const QVariantMap none;
    QTest::newRow("nothing changes") << none << false << QStringList {"sensorChanged S1", "sensorChanged S2"};
    QTest::newRow("the next sensor goes")
        << QVariantMap {{QStringLiteral("serial"), QStringLiteral("S2")},
               {QStringLiteral("connected"), false}}
        << false << QStringList {"sensorChanged S1", "sensorDisconnected S2"};
    // S2 appears twice with 90: its report announces it at once, and start() then reaches it and
    // announces its present state. What must not appear is S2 at its old angle.
    QTest::newRow("the next sensor turns")
        << with(sensor(QStringLiteral("S2"), 48.0, 0.3), QStringLiteral("angle"), 90) << false
        << QStringList {"sensorChanged S1", "sensorChanged S2 90", "sensorChanged S2 90"};
    // stop() withdraws both sensors, also S2, which had not been announced yet. After it start()
    // must not go on to S2.
    QTest::newRow("the adapter stops")
        << none << true << QStringList {"sensorChanged S1", "sensorDisconnected S1", "sensorDisconnected S2"};
}

// A slot that removes, changes or stops during start()'s announcements must not
// see a sensor announced after it went, at a state it no longer has, or at all
// once the adapter is stopped: each of those would leave a sector item behind.
void SmAdapterTest::startAnnouncesWhatSlotsLeave()
{
    QFETCH(QVariantMap, reportDuringFirst);
    QFETCH(bool, stopDuringFirst);
    QFETCH(QStringList, expected);

    makeAdapter(true, false);
    notifySensor(sensor(QStringLiteral("S1"), 48.0, 0.3));
    notifySensor(sensor(QStringLiteral("S2"), 48.001, 0.3));
    m_signals->lines.clear();

    QStringList seen;
    // The context of the connections below. Their slots write to locals of this function, so they
    // must be gone before cleanup() destroys the adapter, which emits once more.
    QObject listener; // goes with the test function, before the adapter
    connect(m_adapter.get(), &SmAdapter::sensorChanged, &listener,
        [&](const QString &serial, QPointF, int angle) {
            // The angle is added only when it is not zero, which keeps the expected texts of
            // unturned sensors short.
            seen.append(QStringLiteral("sensorChanged ") + serial +
                (angle ? QStringLiteral(" %1").arg(angle) : QString()));
            // Acts on the first announcement alone. The reports sent from here lead back into this
            // slot, which would otherwise repeat them.
            if (seen.size() > 1)
                return;
            if (!reportDuringFirst.isEmpty())
                notifySensor(reportDuringFirst);
            if (stopDuringFirst)
                m_adapter->stop();
        });
    connect(m_adapter.get(), &SmAdapter::sensorDisconnected, &listener,
        [&](const QString &serial) { seen.append(QStringLiteral("sensorDisconnected ") + serial); });
    m_adapter->start();
    QCOMPARE(seen, expected);
}

// The rows say what a slot of boundChanged does to the sensor whose report is being handled, and
// which announcements may follow.
void SmAdapterTest::updateAnnouncesWhatBoundSlotsLeave_data()
{
    QTest::addColumn<QVariantMap>("reportDuringBound");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("nothing changes") << QVariantMap() << QStringList {"sensorChanged S1 30"};
    QTest::newRow("the sensor goes") << QVariantMap {{QStringLiteral("serial"), QStringLiteral("S1")},
                                            {QStringLiteral("connected"), false}}
                                     << QStringList {"sensorDisconnected S1"};
    // The inner report announces 90, then the outer one continues and announces what the record
    // holds now, 90 again. A line with 30 would mean that it used values from before the slot ran.
    QTest::newRow("the sensor turns again")
        << with(sensor(QStringLiteral("S1"), 48.0, 0.3), QStringLiteral("angle"), 90)
        << QStringList {"sensorChanged S1 90", "sensorChanged S1 90"};
}

// A report updates the sensor's bound before it announces the sensor: a slot of
// boundChanged that has the sensor removed or changed must not see it announced
// afterwards as it was, which would leave a sector item behind or turn it back.
void SmAdapterTest::updateAnnouncesWhatBoundSlotsLeave()
{
    QFETCH(QVariantMap, reportDuringBound);
    QFETCH(QStringList, expected);

    makeAdapter(true, true);
    // Sent before the listener is connected, so that this first boundChanged does not use up the
    // single reaction below.
    notifySensor(sensor(QStringLiteral("S1"), 48.0, 0.3));

    QStringList seen;
    bool reported = false;
    QObject listener; // goes with the test function, before the adapter
    connect(m_adapter.get(), &SmAdapter::boundChanged, &listener, [&] {
        // The report sent from here turns the sector and emits boundChanged again; the flag is set
        // before that, so the slot does not call itself without end.
        if (std::exchange(reported, true) || reportDuringBound.isEmpty())
            return;
        notifySensor(reportDuringBound);
    });
    connect(m_adapter.get(), &SmAdapter::sensorChanged, &listener,
        [&](const QString &serial, QPointF, int angle) {
            seen.append(QStringLiteral("sensorChanged %1 %2").arg(serial).arg(angle));
        });
    connect(m_adapter.get(), &SmAdapter::sensorDisconnected, &listener,
        [&](const QString &serial) { seen.append(QStringLiteral("sensorDisconnected ") + serial); });
    // Turns the sensor from 0 to 30 degrees, which changes the bound and so sets off the slot
    // above.
    notifySensor(with(sensor(QStringLiteral("S1"), 48.0, 0.3), QStringLiteral("angle"), 30));
    QCOMPARE(seen, expected);
}

// The four main directions put the arc's extreme point on each side of the bound in turn; -45 and
// 405 check angles outside 0 to 360.
void SmAdapterTest::sectorBound_data()
{
    QTest::addColumn<int>("angle");
    QTest::newRow("north") << 0;
    QTest::newRow("east") << 90;
    QTest::newRow("south") << 180;
    QTest::newRow("west") << 270;
    QTest::newRow("north-west, negative") << -45;
    QTest::newRow("north-east, beyond a turn") << 405;
}

// Compares the bound with a sector computed independently, point by point, and checks both
// directions: nothing sticks out of the bound, and the bound is not much too large.
void SmAdapterTest::sectorBound()
{
    QFETCH(int, angle);
    const QPointF pos(48.0, 0.3);
    // Geographic points and rectangles here have latitude as x and longitude as y.
    const QRectF bound = boundOfOnly(sensor(QStringLiteral("S1"), pos.x(), pos.y(), angle));
    QVERIFY(!bound.isNull());

    // The sector sampled in the metric plane: its apex and its arc, 0 degrees along +Y
    // (north, growing latitude) and 90 degrees along +X (east, growing longitude).
    const QPointF c = geoToXY(pos);
    QPolygonF samples;
    samples.append(pos);
    // 451 points, a tenth of a degree apart, from 22.5 degrees left of the axis to 22.5 right of
    // it: the sweep of 45 that sensor() sets.
    for (int i = 0; i <= 450; ++i) {
        // A bearing counts clockwise from north, so the sine belongs to x and the cosine to y, the
        // reverse of the usual mathematical angle.
        const qreal bearing = qDegreesToRadians(angle - 22.5 + i * 0.1);
        samples.append(xyToGeo(c + 200 * QPointF(qSin(bearing), qCos(bearing))));
    }
    const QRectF sector = samples.boundingRect();

    // The bound covers the sector and exceeds it by the curves' control points only (under 5 % of the
    // radius).
    const qreal marginLat = xyToGeo(c + QPointF(0, 10)).x() - pos.x();
    const qreal marginLon = xyToGeo(c + QPointF(10, 0)).y() - pos.y();
    // The slack of 1e-9 degrees, about a tenth of a millimetre, absorbs rounding in the
    // projection.
    QVERIFY(bound.adjusted(-1e-9, -1e-9, 1e-9, 1e-9).contains(sector));
    QVERIFY(sector.adjusted(-marginLat, -marginLon, marginLat, marginLon).contains(bound));
}

// Follows the common bound while sensors are added, moved and removed. The expected values are
// unions of the bounds that each sensor has on its own.
void SmAdapterTest::boundOverTwoSensors()
{
    const QVariantMap a = sensor(QStringLiteral("A"), 48.0, 0.3, 0);
    const QVariantMap b = sensor(QStringLiteral("B"), 48.02, 0.35, 90);
    const QVariantMap bFar = with(b, QStringLiteral("lat"), 48.5);
    const QRectF boundA = boundOfOnly(a);
    const QRectF boundB = boundOfOnly(b);
    const QRectF boundBFar = boundOfOnly(bFar);
    // A precondition: if one bound covered the other, the unions below could be right by accident.
    QVERIFY(!boundA.intersects(boundB));

    makeAdapter(true, false);
    notifySensor(a);
    notifySensor(b);
    QCOMPARE(m_signals->lines, QStringList({"boundChanged", "boundChanged"}));
    QCOMPARE(m_adapter->bound(), boundA | boundB);

    m_signals->lines.clear();
    // B moves far north. The bound must take its new sector and let go of the old one.
    notifySensor(bFar);
    QCOMPARE(m_signals->lines, QStringList {"boundChanged"});
    QCOMPARE(m_adapter->bound(), boundA | boundBFar);

    // Removing a sensor leaves the bound as it was; the next sector computation forgets it.
    m_signals->lines.clear();
    notifySensor({{QStringLiteral("serial"), QStringLiteral("A")}, {QStringLiteral("connected"), false}});
    QCOMPARE(m_signals->lines, QStringList {});
    QCOMPARE(m_adapter->bound(), boundA | boundBFar);
    // B returns, which sets off a computation: both the removed A and B's distant sector are gone
    // from the result, leaving B alone.
    notifySensor(b);
    QCOMPARE(m_signals->lines, QStringList {"boundChanged"});
    QCOMPARE(m_adapter->bound(), boundB);

    // Two sensors with the same sector: removing one leaves the other's in the bound.
    notifySensor(with(b, QStringLiteral("serial"), QStringLiteral("C")));
    notifySensor({{QStringLiteral("serial"), QStringLiteral("B")}, {QStringLiteral("connected"), false}});
    m_signals->lines.clear();
    notifySensor(a);
    QCOMPARE(m_signals->lines, QStringList {"boundChanged"});
    QCOMPARE(m_adapter->bound(), boundA | boundB);
}

void SmAdapterTest::boundOverManySensors()
{
    // More sensors than the bound's first allocation holds, in a ring; each one's sector alone.
    QVector<QVariantMap> maps;
    QVector<QRectF> alone;
    for (int i = 0; i < 40; ++i) {
        // 40 sensors, 9 degrees apart, on a ring of 0.05 degrees around one point. R0 is the
        // northernmost and R20 the southernmost.
        const qreal turn = qDegreesToRadians(i * 9.0);
        maps.append(
            sensor(QStringLiteral("R%1").arg(i), 48.0 + 0.05 * qCos(turn), 0.3 + 0.05 * qSin(turn), i));
        alone.append(boundOfOnly(maps.last()));
    }
    // Uniting with the null rectangle gives the other operand, so the loop needs no special first
    // case. It holds alone by reference and sees the later change to entry 20.
    const auto unionOf = [&alone](const QVector<int> &indexes) {
        QRectF united;
        for (int i : indexes)
            united |= alone.at(i);
        return united;
    };
    QVector<int> held;
    makeAdapter(true, false);
    for (int i = 0; i < maps.size(); ++i) {
        // Compared after every sensor, so that a fault while the storage grows is caught at the
        // count where it happens.
        notifySensor(maps.at(i));
        held.append(i);
        QCOMPARE(m_adapter->bound(), unionOf(held));
    }

    // The northernmost goes, the southernmost moves north: the bound shrinks on both sides.
    notifySensor({{QStringLiteral("serial"), QStringLiteral("R0")}, {QStringLiteral("connected"), false}});
    // R0's removal alone leaves the bound as it was; moving R20 triggers the computation, after
    // which both changes show together.
    held.removeOne(0);
    QVariantMap moved = with(maps.at(20), QStringLiteral("lat"), 48.0);
    notifySensor(moved);
    alone[20] = boundOfOnly(moved);
    QCOMPARE(m_adapter->bound(), unionOf(held));
}

// Rows give the objects already reported, the next report of one object, and whether that is
// announced or logged. An announcement is expected when at least one value really changed.
void SmAdapterTest::objectChangeDetection_data()
{
    QTest::addColumn<QVariantList>("before");
    QTest::addColumn<QVariantMap>("map");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("logs");

    const QVariantMap o1 = object(1, 10, 20);
    const QStringList changed {"objectChanged S1 1"};
    const QStringList none;

    QTest::newRow("new object") << QVariantList {} << o1 << changed << none;
    QTest::newRow("same values") << QVariantList {o1} << o1 << none << none;
    // The x of 10 differs by a relative 1e-14, within the tolerance, so nothing is announced.
    QTest::newRow("within fuzzy comparison")
        << QVariantList {o1} << with(o1, QStringLiteral("x"), 10 * (1 + 1e-14)) << none << none;
    QTest::newRow("moved") << QVariantList {o1} << with(o1, QStringLiteral("y"), 21.0) << changed << none;
    // A relative tolerance is nothing at zero, so every step away from zero counts as a change.
    QTest::newRow("from zero") << QVariantList {object(1, 0, 20)} << with(o1, QStringLiteral("x"), 1e-3)
                               << changed << none;
    QTest::newRow("heading") << QVariantList {o1} << with(o1, QStringLiteral("heading"), 91.0) << changed
                             << none;
    QTest::newRow("length") << QVariantList {o1} << with(o1, QStringLiteral("length"), 5.0) << changed
                            << none;
    QTest::newRow("speed") << QVariantList {o1} << with(o1, QStringLiteral("speed"), 0.0) << changed << none;
    // Ids are compared as numbers: the text "1" and the real 1.0 in the next row both mean object
    // 1 and must not create a second one.
    QTest::newRow("id as text is the same object")
        << QVariantList {o1} << with(o1, QStringLiteral("id"), "1") << none << none;
    QTest::newRow("id as a real is the same object") << QVariantList {with(o1, QStringLiteral("id"), "1")}
                                                     << with(o1, QStringLiteral("id"), 1.0) << none << none;
    QTest::newRow("another id") << QVariantList {o1} << with(o1, QStringLiteral("id"), 2)
                                << QStringList {"objectChanged S1 2"} << none;

    // Without an id there is no object to attach values to, so the message names only the sensor.
    QVariantMap noId = o1;
    noId.remove(QStringLiteral("id"));
    QTest::newRow("no id") << QVariantList {} << noId << none
                           << QStringList {logLine("error", "invalid object id from S1")};
    // Each of the five values is required: leaving one out suppresses the announcement and logs
    // which one it was.
    for (const char *key : {"x", "y", "heading", "length", "speed"}) {
        QVariantMap missing = o1;
        missing.remove(QLatin1String(key));
        const QStringList invalid {
            logLine("error", QStringLiteral("invalid object '%1' from S1").arg(QLatin1String(key)))};
        QTest::newRow(qPrintable(QStringLiteral("no %1").arg(QLatin1String(key))))
            << QVariantList {} << missing << none << invalid;
        // A key of the same length that differs in its last letter is another key.
        QString misspelt = QLatin1String(key);
        // Gives keys such as "headinG" or "X" and keeps the right value under them, so that the
        // spelling is the only thing wrong. This catches a lookup that compares lengths or first
        // letters only.
        misspelt.back() = misspelt.back().toUpper();
        missing.insert(misspelt, o1.value(QLatin1String(key)));
        QTest::newRow(qPrintable(QStringLiteral("%1 for %2").arg(misspelt, QLatin1String(key))))
            << QVariantList {} << missing << none << invalid;
    }
}

void SmAdapterTest::objectChangeDetection()
{
    QFETCH(QVariantList, before);
    QFETCH(QVariantMap, map);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, logs);

    makeAdapter(true, true);
    notifySensor(sensor(QStringLiteral("S1"), 48.0, 0.3));
    // Some rows have nothing before; the report is then empty and must have no effect.
    notifyObjects(QStringLiteral("S1"), before);
    m_signals->lines.clear();

    LogCapture log;
    notifyObjects(QStringLiteral("S1"), {map});
    QCOMPARE(m_signals->lines, expected);
    QCOMPARE(log.typedLines(category), logs);
}

// Length 4.2 and speed 13.9 are clearly different, because the signal has speed before length
// while the helper takes length first; a swap would show.
void SmAdapterTest::objectChangedCarriesValues()
{
    makeAdapter(true, true);
    notifySensor(sensor(QStringLiteral("S1"), 48.0, 0.3));
    QSignalSpy spy(m_adapter.get(), &SmAdapter::objectChanged);
    notifyObjects(QStringLiteral("S1"), {object(4, 1.5, -2.5, 270, 4.2, 13.9)});
    QCOMPARE(spy.size(), 1);
    const QVariantList args = spy.at(0);
    QCOMPARE(args.at(0).toString(), QStringLiteral("S1"));
    QCOMPARE(args.at(1).toInt(), 4);
    QCOMPARE(args.at(2).toPointF(), QPointF(1.5, -2.5));
    QCOMPARE(args.at(3).toDouble(), 270.0); // heading
    QCOMPARE(args.at(4).toDouble(), 13.9); // speed
    QCOMPARE(args.at(5).toDouble(), 4.2); // length
}

void SmAdapterTest::objectNumbersOfEveryType_data()
{
    QTest::addColumn<QVariant>("id");
    QTest::addColumn<QVariant>("x");
    QTest::addColumn<int>("expectedId");
    QTest::addColumn<double>("expectedX");

    QTest::newRow("int and double") << QVariant(7) << QVariant(2.5) << 7 << 2.5;
    // Negative ids are valid.
    QTest::newRow("long long") << QVariant(qlonglong(-8)) << QVariant(qlonglong(-3)) << -8 << -3.0;
    QTest::newRow("unsigned") << QVariant(9u) << QVariant(qulonglong(4)) << 9 << 4.0;
    // Values that a float holds exactly, so the comparison as double needs no tolerance.
    QTest::newRow("float") << QVariant(11.0f) << QVariant(1.5f) << 11 << 1.5;
    QTest::newRow("text") << QVariant(QStringLiteral("12")) << QVariant(QStringLiteral("-0.25")) << 12
                          << -0.25;
    // An id with decimals is rounded, 13.4 to 13, and a boolean reads as 1.
    QTest::newRow("real id rounded") << QVariant(13.4) << QVariant(true) << 13 << 1.0;
}

// Whatever number type the client's parser gives, an object's values read as Qt reads them.
void SmAdapterTest::objectNumbersOfEveryType()
{
    QFETCH(QVariant, id);
    QFETCH(QVariant, x);
    QFETCH(int, expectedId);
    QFETCH(double, expectedX);

    makeAdapter(true, true);
    notifySensor(sensor(QStringLiteral("S1"), 48.0, 0.3));
    QSignalSpy spy(m_adapter.get(), &SmAdapter::objectChanged);
    // The zeros given for id and x are placeholders that the two with() calls replace by the row's
    // values.
    notifyObjects(QStringLiteral("S1"),
        {with(with(object(0, 0, -2.5), QStringLiteral("id"), id), QStringLiteral("x"), x)});
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(1).toInt(), expectedId);
    QCOMPARE(spy.at(0).at(2).toPointF(), QPointF(expectedX, -2.5));
}

// "expected" is what the first report of three objects leads to when a slot interferes at the
// first of them. "unstored" is what an identical second report still announces, which shows what
// the records hold.
void SmAdapterTest::objectsReportFollowsWhatSlotsLeave_data()
{
    QTest::addColumn<QVariantList>("reportsDuringFirst");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("unstored");

    const QVariantMap gone {
        {QStringLiteral("serial"), QStringLiteral("S1")}, {QStringLiteral("connected"), false}};
    QTest::newRow("nothing changes") << QVariantList {}
                                     << QStringList {"objectChanged S1 1", "objectChanged S1 2",
                                            "objectChanged S1 3"}
                                     << QStringList {};
    QTest::newRow("another sensor arrives")
        << QVariantList {sensor(QStringLiteral("S2"), 48.001, 0.3)}
        << QStringList {"objectChanged S1 1", "sensorChanged S2", "objectChanged S1 2", "objectChanged S1 3"}
        << QStringList {};
    // Objects 2 and 3 are dropped with the sensor. The second report finds no sensor and says
    // nothing, so nothing is listed as unstored.
    QTest::newRow("the sensor goes") << QVariantList {gone}
                                     << QStringList {"objectChanged S1 1", "sensorDisconnected S1"}
                                     << QStringList {};
    // Object 1 was stored in the record that went, objects 2 and 3 go into the new one. The second
    // report therefore announces just object 1.
    QTest::newRow("the sensor goes and comes back")
        << QVariantList {gone, sensor(QStringLiteral("S1"), 48.0, 0.3)}
        << QStringList {"objectChanged S1 1", "sensorDisconnected S1", "sensorChanged S1",
               "objectChanged S1 2", "objectChanged S1 3"}
        << QStringList {"objectChanged S1 1"};
}

// The sensor of a report is found once for all its objects: a slot of objectChanged
// that removes or replaces it must not have the rest stored in a record that is gone.
void SmAdapterTest::objectsReportFollowsWhatSlotsLeave()
{
    QFETCH(QVariantList, reportsDuringFirst);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, unstored);

    makeAdapter(true, true);
    notifySensor(sensor(QStringLiteral("S1"), 48.0, 0.3));

    QStringList seen;
    QObject listener; // goes with the test function, before the adapter
    connect(m_adapter.get(), &SmAdapter::objectChanged, &listener, [&](const QString &serial, int id) {
        seen.append(QStringLiteral("objectChanged %1 %2").arg(serial).arg(id));
        // Only the first object's announcement triggers the reports, as the slot also runs for the
        // remaining ones.
        if (seen.size() > 1)
            return;
        for (const QVariant &report : qAsConst(reportsDuringFirst))
            notifySensor(report.toMap());
    });
    connect(m_adapter.get(), &SmAdapter::sensorChanged, &listener,
        [&](const QString &serial) { seen.append(QStringLiteral("sensorChanged ") + serial); });
    connect(m_adapter.get(), &SmAdapter::sensorDisconnected, &listener,
        [&](const QString &serial) { seen.append(QStringLiteral("sensorDisconnected ") + serial); });
    notifyObjects(QStringLiteral("S1"), {object(1, 10, 20), object(2, 11, 20), object(3, 12, 20)});
    QCOMPARE(seen, expected);

    // The same report again announces what the first did not store.
    seen.clear();
    // The list of seen lines is empty again, so the slot would act once more on the next
    // announcement; without reports it only records.
    reportsDuringFirst.clear();
    notifyObjects(QStringLiteral("S1"), {object(1, 10, 20), object(2, 11, 20), object(3, 12, 20)});
    QCOMPARE(seen, unstored);
}

// The values of an object are stored one after another, so a bad one in the middle leaves those
// before it changed but unannounced. This test records that behaviour step by step.
void SmAdapterTest::failedValueKeepsEarlierValues()
{
    makeAdapter(true, true);
    notifySensor(sensor(QStringLiteral("S1"), 48.0, 0.3));
    notifyObjects(QStringLiteral("S1"), {object(1, 10, 20)});
    QSignalSpy spy(m_adapter.get(), &SmAdapter::objectChanged);

    LogCapture log;
    // The position is stored before the heading fails; nothing is announced.
    notifyObjects(QStringLiteral("S1"), {with(object(1, 11, 20), QStringLiteral("heading"), "west")});
    QCOMPARE(spy.size(), 0);
    QCOMPARE(log.typedLines(category), QStringList {logLine("error", "invalid object 'heading' from S1")});
    // Valid this time, but x is 11 already and the heading is still 90, so there is no difference
    // to announce.
    notifyObjects(QStringLiteral("S1"), {object(1, 11, 20)});
    QCOMPARE(spy.size(), 0);
    // The changed heading brings the announcement, and with it the position stored two reports
    // earlier.
    notifyObjects(QStringLiteral("S1"), {object(1, 11, 20, 45)});
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(2).toPointF(), QPointF(11, 20));
}

// Three objects show three cases: one reported once, one reported again and again, and one whose
// report was incomplete and which therefore was not announced.
void SmAdapterTest::objectExpiry()
{
    makeAdapter(true, true);
    notifySensor(sensor(QStringLiteral("S1"), 48.0, 0.3));

    // A second, stopped adapter: objects that reach it must expire as well.
    JsonRpcObject stoppedRpc;
    SmAdapter stopped(&stoppedRpc, nullptr);
    SignalLog stoppedSignals(&stopped);
    stoppedRpc.notify(
        QStringLiteral("sensorChanged"), Payload::sensorChanged(sensor(QStringLiteral("S9"), 48.0, 0.3)));
    m_signals->lines.clear();
    stoppedSignals.lines.clear();

    // When each object's end is announced, counted from its last report.
    QElapsedTimer sinceReport;
    // Keyed by serial and id, such as "S1 3", so both adapters can write to it.
    QMap<QString, qint64> destroyedAt;
    const auto stampDestroyed = [&](QString serial, int id) {
        destroyedAt.insert(QStringLiteral("%1 %2").arg(serial).arg(id), sinceReport.elapsed());
    };
    QObject stamping; // gone before the stamps, when the adapters clear their objects
    connect(m_adapter.get(), &SmAdapter::objectDestroyed, &stamping, stampDestroyed);
    connect(&stopped, &SmAdapter::objectDestroyed, &stamping, stampDestroyed);

    sinceReport.start();
    // The missing y stops the announcement, but the object is held from its id on; it must expire
    // like the others and its end is announced.
    QVariantMap withoutY = object(3, 1, 1);
    withoutY.remove(QStringLiteral("y"));
    // Declares the line as expected; QtTest fails the test if it does not come.
    QTest::ignoreMessage(QtCriticalMsg, "rpc-test: invalid object 'y' from S1");
    notifyObjects(QStringLiteral("S1"), {object(1, 1, 1), object(2, 5, 5), withoutY});
    stoppedRpc.notify(QStringLiteral("objects"), Payload::objects(QStringLiteral("S9"), {object(1, 1, 1)}));
    QCOMPARE(m_signals->lines, QStringList({"objectChanged S1 1", "objectChanged S1 2"}));
    QCOMPARE(stoppedSignals.lines, QStringList({"objectChanged S9 1"}));

    // Object 2 is reported again, unchanged, every 250 ms; 1 and 3 never again.
    for (int passed = 0; passed < 6000; passed += 250) {
        // Moves the virtual clock, which is what fires the adapters' expiry timers; 24 rounds make
        // 6 s. Repeated reports keep object 2 alive although its values do not change.
        QTest::qWait(250);
        notifyObjects(QStringLiteral("S1"), {object(2, 5, 5)});
    }
    // Object 2 is missing among the destroyed ones, and its repeated reports announced nothing.
    QCOMPARE(m_signals->lines,
        QStringList(
            {"objectChanged S1 1", "objectChanged S1 2", "objectDestroyed S1 1", "objectDestroyed S1 3"}));
    QCOMPARE(stoppedSignals.lines, QStringList({"objectChanged S9 1", "objectDestroyed S9 1"}));
    // More than three whole seconds unreported: gone at the first tick of the 1 s expiry timer from 4 s
    // on, which may come 5 % early.
    QCOMPARE(destroyedAt.keys(), QStringList({"S1 1", "S1 3", "S9 1"}));
    for (auto at = destroyedAt.cbegin(); at != destroyedAt.cend(); ++at)
        QVERIFY2(at.value() >= 4000 && at.value() <= 5050,
            qPrintable(at.key() + QLatin1Char(' ') + QString::number(at.value())));
}

// The expected text lists object, zone, lane and line after the serial. A missing key and an
// unreadable value lead to different defaults, which the rows tell apart.
void SmAdapterTest::pvr_data()
{
    QTest::addColumn<QVariant>("params");
    QTest::addColumn<QString>("expected");

    // Builds the parameters from key and value pairs and wraps them in a QVariant, the type of the
    // column.
    const auto map = [](std::initializer_list<std::pair<QString, QVariant>> entries) {
        QVariantMap m;
        for (const auto &entry : entries)
            m.insert(entry.first, entry.second);
        return QVariant(m);
    };
    QTest::newRow("all values") << map({{"sens_id", "S1"}, {"obj_id", 7}, {"zone", 2}, {"lane", 1},
                                       {"line", 3}})
                                << "pvr S1 7 2 1 3";
    // Missing keys: 0 for the object and -1, meaning none, for zone, lane and line.
    QTest::newRow("only sens_id") << map({{"sens_id", "S1"}}) << "pvr S1 0 -1 -1 -1";
    // The key is there but is no number, which gives 0 and not the -1 of a missing key. The row
    // with values beyond the int range follows the same rule.
    QTest::newRow("zone not numeric") << map({{"sens_id", "S1"}, {"zone", "east"}}) << "pvr S1 0 0 -1 -1";
    QTest::newRow("numbers as text") << map({{"sens_id", "S1"}, {"obj_id", "12"}, {"lane", "2"}, {"line", 0}})
                                     << "pvr S1 12 -1 2 0";
    QTest::newRow("numbers beyond int range")
        << map({{"sens_id", "S1"}, {"obj_id", 3e9}, {"zone", -infinity}}) << "pvr S1 0 0 -1 -1";
    // A crossing is passed on even for a serial the adapter holds no sensor for.
    QTest::newRow("sensor without record")
        << map({{"sens_id", "S99"}, {"obj_id", 1}}) << "pvr S99 1 -1 -1 -1";
    // Without a map everything is missing, the serial too; hence the two spaces in the expected
    // text.
    QTest::newRow("params not a map") << QVariant(QStringLiteral("S1")) << "pvr  0 -1 -1 -1";
}

void SmAdapterTest::pvr()
{
    QFETCH(QVariant, params);
    QFETCH(QString, expected);

    // Per-vehicle records are passed on also while the adapter is stopped.
    makeAdapter(true, false);
    LogCapture log;
    m_rpc->notify(QStringLiteral("pvr"), params);
    QCOMPARE(m_signals->lines, QStringList {expected});
    QCOMPARE(log.typedLines(category), QStringList {});
}

// Follows one reply through several answers: a normal list, the same again, things that are no
// list, and a list with bad items. Answering the same reply repeatedly saves a new request for
// each step.
void SmAdapterTest::sensorListAnswer()
{
    makeAdapter(true, true);
    // Asked on connection; start() asks for no other while that one is open.
    const QList<JsonRpcResponse *> replies = m_rpc->replies(QStringLiteral("sensorsList"));
    QCOMPARE(replies.size(), 1);
    JsonRpcResponse *reply = replies.at(0);

    const QVariantMap answer {{QStringLiteral("result"),
        QVariantList {sensor(QStringLiteral("S1"), 48.0, 0.3), sensor(QStringLiteral("S2"), 48.1, 0.3)}}};
    reply->finishLater(answer);
    // Each sensor is handled completely, bound then sensor, before the next one.
    QTRY_COMPARE(m_signals->lines,
        QStringList({"boundChanged", "sensorChanged S1", "boundChanged", "sensorChanged S2"}));
    // Both sensors came with a position, so there is no reason to ask again.
    QCOMPARE(m_rpc->replies(QStringLiteral("sensorsList")).size(), 1);

    // The same answer again changes nothing.
    m_signals->lines.clear();
    reply->finishLater(answer);
    // The counter shows that the adapter has read this answer; only then does an empty signal list
    // prove anything.
    QTRY_COMPARE(reply->answerCalls(), 2);
    QCOMPARE(m_signals->lines, QStringList {});

    // Answers that are not lists are dropped.
    reply->finishLater({{QStringLiteral("result"), 5}});
    QTRY_COMPARE(reply->answerCalls(), 3);
    // An answer with an error has no "result" at all and is treated like one of the wrong type.
    reply->finishLater({{QStringLiteral("error"), QVariantMap {{QStringLiteral("code"), 1}}}});
    QTRY_COMPARE(reply->answerCalls(), 4);
    QCOMPARE(m_signals->lines, QStringList {});

    // The list adds and updates only; a bad item spoils nothing else.
    LogCapture log;
    // Three items: S1 is said to be gone, the second has no serial, and S3 is new. The bad one in
    // the middle must not keep S3 from being added.
    reply->finishLater({{QStringLiteral("result"),
        QVariantList {with(sensor(QStringLiteral("S1"), 0, 0), QStringLiteral("connected"), false),
            sensor(QString(), 48.0, 0.3), sensor(QStringLiteral("S3"), 48.0, 0.31)}}});
    QTRY_COMPARE(
        m_signals->lines, QStringList({"sensorDisconnected S1", "boundChanged", "sensorChanged S3"}));
    QCOMPARE(log.typedLines(category),
        QStringList(
            {logLine("info", "Sensor S1 disconnected"), logLine("warning", "Empty serial in sensor")}));
    // S2 was not in the last list and is still held: absence from a list removes nothing.
    QVERIFY(!announced(QStringLiteral("S2")).isEmpty());
}

void SmAdapterTest::sensorWithoutPositionAsksForList()
{
    makeAdapter(true, true);
    // Closes the request made on connection. With it open, the sensor below could not cause a
    // visible one.
    answerSensorsLists();
    m_rpc->clearCalls();
    QSignalSpy spy(m_adapter.get(), &SmAdapter::sensorChanged);

    notifySensor({{QStringLiteral("serial"), QStringLiteral("S1")}, {QStringLiteral("angle"), 30}});
    QCOMPARE(m_rpc->traffic(), QStringList {"postCommand(sensorsList)"});
    // The sensor is announced at once with an unknown position and not held back until the list
    // arrives.
    QCOMPARE(m_signals->lines, QStringList {"sensorChanged S1"});
    QVERIFY(qIsNaN(spy.at(0).at(1).toPointF().x()));

    // The same angle as in the first report, so the position is all that the list adds.
    const QVariantMap s1 = with(sensor(QStringLiteral("S1"), 48.0, 0.3), QStringLiteral("angle"), 30);
    m_rpc->replies(QStringLiteral("sensorsList"))
        .last()
        ->finishLater({{QStringLiteral("result"), QVariantList {s1}}});
    QTRY_COMPARE(m_signals->lines, QStringList({"sensorChanged S1", "boundChanged", "sensorChanged S1"}));
    QCOMPARE(spy.at(1).at(1).toPointF(), QPointF(48.0, 0.3));
    QVERIFY(m_adapter->bound().contains(QPointF(48.0, 0.3)));
    // The traffic still shows the one request: with its position known, the sensor no longer needs
    // the list.
    QCOMPARE(m_rpc->traffic(), QStringList {"postCommand(sensorsList)"});
}

// An edit is a request to the service and nothing more: the adapter passes it on, ignores the
// reply and leaves its record alone until a report comes.
void SmAdapterTest::sensorEditPostsChangeSensor()
{
    makeAdapter(true, true);
    notifySensor(sensor(QStringLiteral("S1"), 48.0, 0.3, 10));
    m_rpc->clearCalls();
    m_signals->lines.clear();

    // Of mixed types on purpose; the comparison below shows that the map is forwarded as it is,
    // with nothing converted.
    const QVariantMap props {{QStringLiteral("lat_lon"), QPointF(48.001, 0.301)},
        {QStringLiteral("angle"), 30}, {QStringLiteral("radius"), 180.0}};
    // Connected by signature, as the root object does for a sector item.
    QVERIFY(QMetaObject::invokeMethod(
        m_adapter.get(), "on_sensorEdited", Q_ARG(QString, QStringLiteral("S1")), Q_ARG(QVariantMap, props)));

    const QList<JsonRpcObject::Call> calls = m_rpc->calls();
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.at(0).method, QStringLiteral("postCommand"));
    QCOMPARE(calls.at(0).args.at(0).toString(), QStringLiteral("changeSensor"));
    const QVariantMap expected {
        {QStringLiteral("serial"), QStringLiteral("S1")}, {QStringLiteral("props"), props}};
    QCOMPARE(calls.at(0).args.at(1).toMap(), expected);
    QCOMPARE(m_signals->lines, QStringList {});

    // The reply is not read, and the record changes only with the service's report.
    m_rpc->replies(QStringLiteral("changeSensor"))
        .at(0)
        ->finishLater({{QStringLiteral("result"),
            QVariantList {with(sensor(QStringLiteral("S1"), 48.0, 0.3), "angle", 99)}}});
    // Delivers the pending answer, so that a count of zero means it was not read and not that it
    // had yet to arrive.
    QCoreApplication::processEvents();
    QCOMPARE(m_rpc->replies(QStringLiteral("changeSensor")).at(0)->answerCalls(), 0);
    QCOMPARE(m_signals->lines, QStringList {});
    // Checked last, since announced() restarts the adapter and adds signals of its own. Index 1 is
    // the angle.
    QCOMPARE(announced(QStringLiteral("S1")).at(1).toInt(), 10);
}

// Whoever shows the objects needs them withdrawn while their sensor still exists, so for each
// sensor its objects go first.
void SmAdapterTest::destructionAnnouncesObjectsBeforeSensors_data()
{
    QTest::addColumn<bool>("started");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("traffic");

    const QStringList all {"objectDestroyed A 2", "objectDestroyed A 5", "sensorDisconnected A",
        "objectDestroyed B 1", "sensorDisconnected B"};
    // A started adapter stops first, then lets its records go.
    QTest::newRow("started") << true << all + QStringList {"sensorDisconnected A", "sensorDisconnected B"}
                             << QStringList {"unsubscribe(objects,pvr)"};
    QTest::newRow("stopped") << false << all << QStringList {};
}

void SmAdapterTest::destructionAnnouncesObjectsBeforeSensors()
{
    QFETCH(bool, started);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, traffic);

    makeAdapter(true, started);
    // B before A and 5 before 2, so that the expected order must come from sorting.
    notifySensor(sensor(QStringLiteral("B"), 48.0, 0.3));
    notifySensor(sensor(QStringLiteral("A"), 48.0, 0.3));
    notifyObjects(QStringLiteral("A"), {object(5, 1, 1), object(2, 1, 1)});
    notifyObjects(QStringLiteral("B"), {object(1, 1, 1)});
    m_signals->lines.clear();
    m_rpc->clearCalls();

    LogCapture log;
    // The signal log is a separate object and outlives the adapter here, so it records what the
    // destructor emits.
    m_adapter.reset();
    QCOMPARE(m_signals->lines, expected);
    QCOMPARE(m_rpc->traffic(), traffic);
    QCOMPARE(log.typedLines(category).value(0), logLine("info", "Destroy"));
}

// Four clients with different defects, each in its own scope: without the needed methods, with
// some of them, without replies, and deleted early. Calls that fail are logged and must not stop
// the adapter.
void SmAdapterTest::metacallFailures()
{
    LogCapture log;
    {
        // An object without any of the client's methods or signals.
        QObject plain;
        plain.setObjectName(QStringLiteral("plain"));
        // The constructor, start() and stop() each try isConnected, which accounts for the three
        // errors in the list. As the client does not count as connected, no subscription is tried;
        // an edit is posted regardless.
        SmAdapter adapter(&plain, nullptr);
        adapter.start();
        adapter.on_sensorEdited(QStringLiteral("S1"), {});
        adapter.stop();
        const QString isConnectedError =
            QStringLiteral("error plain: Metacall error for method 'isConnected'");
        QCOMPARE(log.typedLines(QStringLiteral("plain")),
            QStringList({isConnectedError, "info plain: Starting events listening", isConnectedError,
                "error plain: Metacall error for method 'postCommand'",
                "info plain: Stopping events listening", isConnectedError}));
    }
    {
        PartialRpc partial;
        partial.setObjectName(QStringLiteral("partial"));
        SmAdapter adapter(&partial, nullptr);
        // Shows that the constructor has asked for the list; a null pointer would make the call
        // below meaningless.
        QVERIFY(partial.lastReply);
        adapter.start();
        // Leaves only what the finished reply and stop() write.
        log.clear();
        // Finishes the request made on construction. The adapter then calls an answer method that
        // the reply does not have.
        QMetaObject::invokeMethod(partial.lastReply, "finished");
        adapter.stop();
        QCOMPARE(log.typedLines(QStringLiteral("partial")),
            QStringList({"error partial: Metacall error for method JsonRpcResponse::answer",
                "info partial: Stopping events listening",
                "error partial: Metacall error for method 'unsubscribe'"}));
    }
    {
        // A client that gives no reply: nothing to wait for, nothing to report.
        m_rpc->setPostCommandReturnsNull(true);
        SmAdapter *adapter = makeAdapter(true, true);
        adapter->on_sensorEdited(QStringLiteral("S1"), {});
        // The sensor list of start() goes a second after that of the connection.
        QTest::qWait(listInterval);
        // The list on construction, the edit, and the list for start(). Without a reply object
        // there is no open request that would hold back the last one; only the interval does.
        QCOMPARE(m_rpc->calls(QStringLiteral("postCommand")).size(), 3);
        QVERIFY(m_rpc->replies().isEmpty());
        for (const QString &line : log.typedLines(category))
            QVERIFY2(!line.startsWith(QLatin1String("error")), qPrintable(line));
    }
    {
        // A client that is already gone.
        QPointer<JsonRpcObject> rpc = new JsonRpcObject;
        // Connected without a signal, before the adapter exists.
        rpc->setConnected(true, false);
        SmAdapter adapter(rpc, nullptr);
        adapter.start();
        // Deleted while the adapter is started. The calls below must notice that and do nothing;
        // reaching the end of the scope is the check.
        delete rpc;
        QVERIFY(!adapter.isConnected());
        adapter.on_sensorEdited(QStringLiteral("S1"), {});
        adapter.stop();
    }
}

// Feeds malformed and extreme values into each event. A row names the event, its raw parameters,
// the signals expected at the start, how many there are in all, and the complete log.
void SmAdapterTest::badInput_data()
{
    QTest::addColumn<QString>("event");
    QTest::addColumn<QVariant>("params");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("logs");

    const QStringList none;
    const QStringList emptySerial {logLine("warning", "Empty serial in sensor")};
    const QString badId = logLine("error", "invalid object id from S1");
    // For rows that list all their signals, so the count is the length of the list.
    const auto row = [](const char *name, const char *event, const QVariant &params,
                         const QStringList &expected, const QStringList &logs) {
        QTest::newRow(name) << QString::fromLatin1(event) << params << expected << int(expected.size())
                            << logs;
    };
    // Wraps anything as the object data of S1, including values that Payload::objects() could not
    // express.
    const auto objects = [](const QVariant &objData) {
        return QVariant(QVariantMap {{QStringLiteral("event_data"),
            QVariantMap {
                {QStringLiteral("sensor"), QStringLiteral("S1")}, {QStringLiteral("obj_data"), objData}}}});
    };
    const QVariantMap s1 = sensor(QStringLiteral("S1"), 48.0, 0.3);
    const QVariantMap s2 {{QStringLiteral("serial"), QStringLiteral("S2")}};

    // Parameters that are no map read as an empty one, so the fault appears as a missing serial.
    // The next rows place the wrong type one level deeper each time.
    row("sensorChanged: params a string", "sensorChanged", QStringLiteral("S1"), none, emptySerial);
    row("sensorChanged: params a list", "sensorChanged", QVariantList {s1}, none, emptySerial);
    row("sensorChanged: changes a string", "sensorChanged", QVariantMap {{QStringLiteral("changes"), "S1"}},
        none, emptySerial);
    row("sensorChanged: changes a list", "sensorChanged",
        QVariantMap {{QStringLiteral("changes"), QVariantList {s1}}}, none, emptySerial);
    row("sensorChanged: serial a list", "sensorChanged",
        Payload::sensorChanged(with(s1, QStringLiteral("serial"), QVariantList {"S1"})), none, emptySerial);
    row("sensorChanged: numbers as text", "sensorChanged",
        Payload::sensorChanged(
            with(with(s1, QStringLiteral("angle"), "90"), QStringLiteral("lat"), "48.001")),
        {"boundChanged", "sensorChanged S1"}, none);
    // The angle is refused and all else is as before, so there is neither a signal nor a log line.
    row("sensorChanged: angle beyond int range", "sensorChanged",
        Payload::sensorChanged(with(s1, QStringLiteral("angle"), -3e9)), none, none);
    // S2 is new and its position unusable: it is announced without one and contributes nothing to
    // the bound.
    row("sensorChanged: NaN and infinite position", "sensorChanged",
        Payload::sensorChanged(
            with(with(s2, QStringLiteral("lat"), notANumber), QStringLiteral("lon"), infinity)),
        {"sensorChanged S2"}, none);
    row("sensorChanged: infinite radius", "sensorChanged",
        Payload::sensorChanged(with(s1, QStringLiteral("radius"), -infinity)), none, none);
    // Finite values outside the projection give a sensor without a sector.
    row("sensorChanged: latitude outside the projection", "sensorChanged",
        Payload::sensorChanged(with(with(s2, QStringLiteral("lat"), 1000.0), QStringLiteral("lon"), 0.3)),
        {"sensorChanged S2"}, none);
    // Finite, but far beyond what can be projected. The bound may change; the check in badInput()
    // is that it stays finite.
    row("sensorChanged: huge radius", "sensorChanged",
        Payload::sensorChanged(with(s1, QStringLiteral("radius"), 1e300)),
        {"boundChanged", "sensorChanged S1"}, none);

    // Where the envelope itself is wrong there is no sensor or object to name, and the report is
    // dropped silently.
    row("objects: params a number", "objects", 5, none, none);
    row("objects: event_data a list", "objects",
        QVariantMap {{QStringLiteral("event_data"), QVariantList {}}}, none, none);
    row("objects: obj_data a map", "objects", objects(object(1, 1, 1)), none, none);
    row("objects: obj_data a string", "objects", objects(QStringLiteral("[]")), none, none);
    // Three items of wrong types give three lines: each is reported, and none ends the loop early.
    row("objects: items not maps", "objects", objects(QVariantList {1, QStringLiteral("x"), QVariantList {}}),
        none, {badId, badId, badId});
    row("objects: unknown sensor", "objects", Payload::objects(QStringLiteral("S7"), {object(1, 1, 1)}), none,
        none);
    row("objects: empty serial", "objects", Payload::objects(QString(), {object(1, 1, 1)}), none, none);
    row("objects: id beyond int range", "objects", objects(QVariantList {object(3e9, 1, 1)}), none, {badId});
    row("objects: id beyond int range as text", "objects", objects(QVariantList {object("3000000000", 1, 1)}),
        none, {badId});
    // The low 32 bits of this number are zero, so a plain cast would turn it into the valid id 0.
    row("objects: id as a long beyond int range", "objects",
        objects(QVariantList {object(qlonglong(1) << 40, 1, 1)}), none, {badId});
    row("objects: id NaN", "objects", objects(QVariantList {object(notANumber, 1, 1)}), none, {badId});
    row("objects: id infinite", "objects", objects(QVariantList {object(-infinity, 1, 1)}), none, {badId});
    // An infinity or NaN in a value is treated like a missing value and names the key. Object 2 is
    // new, so nothing is announced for it.
    row("objects: x NaN", "objects", objects(QVariantList {object(2, notANumber, 1)}), none,
        {logLine("error", "invalid object 'x' from S1")});
    row("objects: y infinite", "objects", objects(QVariantList {object(2, 1, infinity)}), none,
        {logLine("error", "invalid object 'y' from S1")});
    row("objects: speed infinite", "objects", objects(QVariantList {object(2, 1, 1, 90, 4, infinity)}), none,
        {logLine("error", "invalid object 'speed' from S1")});
    // The counterpart to the rows above: text that holds proper numbers is accepted in every
    // field.
    row("objects: numbers as text", "objects",
        objects(QVariantList {QVariantMap {
            {"id", "2"}, {"x", "1.5"}, {"y", "-2"}, {"heading", "90"}, {"length", "4"}, {"speed", "10"}}}),
        {"objectChanged S1 2"}, none);

    // Far more objects than one sensor may hold. Of the 100000, 2048 are accepted, one of them
    // held already, and 97952 refused with a single line.
    QVariantList many;
    many.reserve(100000);
    for (int id = 0; id < 100000; ++id)
        many.append(object(id, id * 0.01, 1));
    // Object 1 is held already: it moves, and 2047 new ones join it.
    QTest::newRow("objects: 100000 items")
        << QStringLiteral("objects") << objects(many) << QStringList {"objectChanged S1 0"} << 2048
        << QStringList {logLine("warning", "97952 new objects from S1 refused: a sensor holds at most 2048")};

    row("pvr: params a list", "pvr", QVariantList {1, 2}, {"pvr  0 -1 -1 -1"}, none);
    // The parameters are good ones, so the unknown name is the only reason for ignoring them;
    // likewise in the two rows below.
    row("unknown event", "vehicles", objects(QVariantList {object(2, 1, 1)}), none, none);
    row("event names are case-sensitive", "Objects", objects(QVariantList {object(2, 1, 1)}), none, none);
    row("empty event name", "", objects(QVariantList {object(2, 1, 1)}), none, none);
}

void SmAdapterTest::badInput()
{
    QFETCH(QString, event);
    QFETCH(QVariant, params);
    QFETCH(QStringList, expected);
    QFETCH(int, count);
    QFETCH(QStringList, logs);

    makeAdapter(true, true);
    notifySensor(sensor(QStringLiteral("S1"), 48.0, 0.3));
    // Object 1 is held before each row, so a row can tell an update from a new object.
    notifyObjects(QStringLiteral("S1"), {object(1, 1, 1)});
    m_signals->lines.clear();

    LogCapture log;
    m_rpc->notify(event, params);
    // Count and beginning are compared separately, because the row with 100000 items lists just
    // its first signal.
    QCOMPARE(m_signals->lines.size(), count);
    QCOMPARE(m_signals->lines.mid(0, expected.size()), expected);
    // Nothing else is logged, by the adapter or by Qt on its behalf.
    QCOMPARE(log.typedLines(), logs);

    // Whatever came in, the bound holds no NaN or infinity.
    const QRectF bound = m_adapter->bound();
    QVERIFY(qIsFinite(bound.x()) && qIsFinite(bound.y()) && qIsFinite(bound.width()) &&
        qIsFinite(bound.height()));
}

// Four faults, each packed into a message that can be sent over and over, and the line that one
// such message logs.
void SmAdapterTest::repeatedFaultsAreLimited_data()
{
    QTest::addColumn<QString>("event");
    QTest::addColumn<QVariant>("params");
    QTest::addColumn<QString>("line");

    // One more than a sensor may hold, ids from 0. The first message fills the sensor and each one
    // finds a single object too many, so all log the same text.
    QVariantList tooMany;
    for (int id = 0; id < SmAdapter::maxObjectsPerSensor + 1; ++id)
        tooMany.append(object(id, 1, 1));
    QTest::newRow("empty serial") << QStringLiteral("sensorChanged") << QVariant(Payload::sensorChanged({}))
                                  << logLine("warning", "Empty serial in sensor");
    QTest::newRow("invalid object id")
        << QStringLiteral("objects")
        << QVariant(Payload::objects(QStringLiteral("S1"), {object(notANumber, 1, 1)}))
        << logLine("error", "invalid object id from S1");
    QTest::newRow("invalid object value")
        << QStringLiteral("objects")
        << QVariant(Payload::objects(QStringLiteral("S1"), {object(2, infinity, 1)}))
        << logLine("error", "invalid object 'x' from S1");
    // The objects held stay; each message offers the one that finds no room again.
    QTest::newRow("objects refused") << QStringLiteral("objects")
                                     << QVariant(Payload::objects(QStringLiteral("S1"), tooMany))
                                     << logLine("warning",
                                            "1 new objects from S1 refused: a sensor holds at most 2048");
}

// A service that sends the same fault in every message gets a few lines per window
// from the adapter, and one line that counts the rest.
void SmAdapterTest::repeatedFaultsAreLimited()
{
    QFETCH(QString, event);
    QFETCH(QVariant, params);
    QFETCH(QString, line);

    makeAdapter(true, true);
    notifySensor(sensor(QStringLiteral("S1"), 48.0, 0.3));
    const int burst = RadarLog::RepeatLimit::burst;
    // 15 more than may be logged in one window.
    const int sent = burst + 15;
    LogCapture log;
    for (int i = 0; i < sent; ++i)
        m_rpc->notify(event, params);
    QStringList written;
    for (int i = 0; i < burst; ++i)
        written.append(line);
    // The first lines up to the limit appear unchanged; the other 15 left no trace so far.
    QCOMPARE(log.typedLines(category), written);

    log.clear();
    // Nothing is written when the window merely ends; the next message of the same kind brings out
    // the summary.
    VirtualClock::advance(RadarLog::RepeatLimit::windowMsec);
    m_rpc->notify(event, params);
    // 15 lines were left out. The summary repeats the text of one and counts the others, hence
    // sent - burst - 1 = 14. The line for the new message follows it.
    const QString leftOut = line + QStringLiteral(" (and %1 more like it left out)").arg(sent - burst - 1);
    QCOMPARE(log.typedLines(category), (QStringList {leftOut, line}));

    // A window without anything left out says nothing more.
    log.clear();
    VirtualClock::advance(RadarLog::RepeatLimit::windowMsec);
    // The new window contained one line and suppressed none, so this message logs itself without a
    // summary.
    m_rpc->notify(event, params);
    QCOMPARE(log.typedLines(category), QStringList {line});
}

void SmAdapterTest::serviceCannotMakeAdapterHoldMore_data()
{
    // Each message is [event, params]. The event "answer" answers the open sensor list requests
    // with params as their result, "drop" deletes the latest reply unanswered, "wait" lets
    // params milliseconds pass. A second passes after the last message.
    QTest::addColumn<QVariantList>("messages");
    QTest::addColumn<int>("sensorsHeld");
    QTest::addColumn<int>("objectsHeld");
    QTest::addColumn<int>("listRequests");
    QTest::addColumn<int>("pvrs");
    QTest::addColumn<QStringList>("logs");

    const auto message = [](const char *event, const QVariant &params) {
        return QVariant(QVariantList {QString::fromLatin1(event), params});
    };
    // Sensors N0, N1 and so on, with nothing but a serial. Each one lacks a position and so wants
    // the sensor list.
    const auto bareSensors = [&](int first, int count) {
        QVariantList list;
        for (int i = first; i < first + count; ++i)
            list.append(message("sensorChanged",
                Payload::sensorChanged({{QStringLiteral("serial"), QStringLiteral("N%1").arg(i)}})));
        return list;
    };
    // One report with consecutive ids; x follows from the id, so the same batch sent twice carries
    // the same values.
    const auto batch = [&](const QString &serial, int firstId, int count) {
        QVariantList objects;
        for (int id = firstId; id < firstId + count; ++id)
            objects.append(object(id, id * 0.01, 1));
        return message("objects", Payload::objects(serial, objects));
    };
    const auto refused = [](int count, const QString &serial) {
        return logLine("warning",
            QStringLiteral("%1 new objects from %2 refused: a sensor holds at most 2048")
                .arg(count)
                .arg(serial));
    };
    const auto pvrOf = [&](const QString &serial) {
        return message("pvr", QVariantMap {{QStringLiteral("sens_id"), serial}, {QStringLiteral("zone"), 1}});
    };
    // Exactly as long as allowed. One more character gives the 257 that appear in the expected log
    // lines.
    const QString longest(SmAdapter::maxSerialLength, QLatin1Char('L'));
    const QString tooLong = longest + QLatin1Char('L');
    const QStringList none;

    // Sensor S1, with a position, is held before every sequence, and no list request is open.
    QTest::newRow("sensors without position, never answered")
        << bareSensors(0, 1500) << 1001 << 0 << 1 << 0
        << QStringList {logLine("warning", "Sensor N1000 refused: 1000 sensors are waiting for a position")};
    // 500 reports of one sensor make one record and, as the first request stays open, one request.
    QTest::newRow("one sensor without position, changed again and again") << [&] {
        QVariantList list;
        for (int angle = 0; angle < 500; ++angle)
            list.append(message("sensorChanged",
                Payload::sensorChanged(
                    {{QStringLiteral("serial"), QStringLiteral("N0")}, {QStringLiteral("angle"), angle}})));
        return list;
    }() << 2 << 0 << 1 << 0 << none;
    // The empty answer closes the first request without placing anyone; the ten sensors after it
    // cause the second. Held are S1 and 20 others.
    QTest::newRow("asked again after an answer that leaves sensors without position")
        << bareSensors(0, 10) + QVariantList {message("answer", QVariantList {})} + bareSensors(10, 10) << 21
        << 0 << 2 << 0 << none;
    QTest::newRow("not asked again once the answer gives the positions") << bareSensors(0, 3) +
            QVariantList {message("answer",
                QVariantList {sensor(QStringLiteral("N0"), 48.0, 0.3),
                    sensor(QStringLiteral("N1"), 48.0, 0.3), sensor(QStringLiteral("N2"), 48.0, 0.3)})}
                                                                         << 4 << 0 << 1 << 0 << none;
    // N1000 is refused. The answer then places N0, which frees one of the 1000 waiting places for
    // N2000, while N2001 is refused again. Held are S1, N0 to N999 and N2000. The warning comes a
    // second time because there was room in between.
    QTest::newRow("room again once waiting sensors got their position")
        << bareSensors(0, 1001) +
            QVariantList {message("answer", QVariantList {sensor(QStringLiteral("N0"), 48.0, 0.3)})} +
            bareSensors(2000, 2)
        << 1002 << 0 << 2 << 0
        << QStringList {logLine("warning", "Sensor N1000 refused: 1000 sensors are waiting for a position"),
               logLine("warning", "Sensor N2001 refused: 1000 sensors are waiting for a position")};

    // Sensors with a position, a ten-thousandth of a degree apart, which do not count as waiting
    // and cause no list request.
    const auto placedSensors = [&](int first, int count) {
        QVariantList list;
        for (int i = first; i < first + count; ++i)
            list.append(message("sensorChanged",
                Payload::sensorChanged(sensor(QStringLiteral("N%1").arg(i), 48.0 + i * 1e-4, 0.3))));
        return list;
    };
    const auto sensorsRefused = [](const QString &serial) {
        return logLine("warning",
            QStringLiteral("Sensor %1 refused: a connection holds at most 10000 sensors").arg(serial));
    };
    // S1 counts too, so N9998 takes the last of the 10000 places and N9999 is the first refused.
    QTest::newRow("sensors beyond the bound of a connection")
        << placedSensors(0, 10001) << 10000 << 0 << 0 << 0 << QStringList {sensorsRefused("N9999")};
    // N9999 is refused, N0 leaves and N10000 takes its place, then N10001 is refused. Each time
    // the limit is reached anew it is logged again.
    QTest::newRow("room for a sensor again once one is gone") << placedSensors(0, 10000) +
            QVariantList {message("sensorChanged",
                Payload::sensorChanged({{QStringLiteral("serial"), QStringLiteral("N0")},
                    {QStringLiteral("connected"), false}}))} +
            placedSensors(10000,
                2) << 10000 << 0 << 0 << 0 << QStringList {sensorsRefused("N9999"), sensorsRefused("N10001")};
    // S1 and 9998 others leave one place, which N20000 takes. The limit of the connection applies
    // here long before that of the waiting sensors.
    QTest::newRow("the sensor bound counts sensors without position") << placedSensors(0, 9998) +
            bareSensors(20000, 2) << 10000 << 0 << 1 << 0 << QStringList {sensorsRefused("N20001")};

    // Ten rounds in which new sensors arrive and any open request is answered at once with an
    // empty list. All of this falls within one interval, so only the first request and one delayed
    // one go out.
    const QVariantList answeredAtOnce = [&] {
        QVariantList list;
        for (int round = 0; round < 10; ++round)
            list += bareSensors(round * 5, 5) + QVariantList {message("answer", QVariantList {})};
        return list;
    }();
    QTest::newRow("sensor list asked once a second, however many sensors want it")
        << answeredAtOnce << 51 << 0 << 2 << 0 << none;
    // A reply deleted without an answer must not count as open for ever, or the list would not be
    // requested again.
    QTest::newRow("sensor list asked again after its reply was dropped unanswered")
        << bareSensors(0, 1) + QVariantList {message("drop", 0)} << 2 << 0 << 2 << 0 << none;
    QTest::newRow("sensor list asked again after an answer that is not a list")
        << bareSensors(0, 1) + QVariantList {message("answer", 5)} << 2 << 0 << 2 << 0
        << QStringList {logLine("warning", "The sensor list answer holds no list")};
    // The long wait lets the second request out, which is answered badly as well. After 300 ms no
    // third is open yet, so the last "answer" finds nothing to do; the third goes during the final
    // wait.
    QTest::newRow("sensor list asked again after a bad answer, once a second")
        << bareSensors(0, 1) +
            QVariantList {message("answer", 5), message("wait", listInterval), message("answer", 5),
                message("wait", 300), message("answer", 5)}
        << 2 << 0 << 3 << 0
        << QStringList {logLine("warning", "The sensor list answer holds no list"),
               logLine("warning", "The sensor list answer holds no list")};

    // 5000 offered less the 2048 that fit leaves 2952 refused.
    QTest::newRow("objects: one batch beyond the bound")
        << QVariantList {batch(QStringLiteral("S1"), 0, 5000)} << 1 << 2048 << 0 << 0
        << QStringList {refused(2952, QStringLiteral("S1"))};
    // The first batch loses 952 of 3000. The second consists of new ids throughout and is refused
    // whole, with one line of its own.
    QTest::newRow("objects: one line per batch")
        << QVariantList {batch(QStringLiteral("S1"), 0, 3000), batch(QStringLiteral("S1"), 3000, 3000)} << 1
        << 2048 << 0 << 0
        << QStringList {refused(952, QStringLiteral("S1")), refused(3000, QStringLiteral("S1"))};
    // The limit concerns new objects: a full sensor accepts reports of those it holds without a
    // warning.
    QTest::newRow("objects: held ones still update at the bound")
        << QVariantList {batch(QStringLiteral("S1"), 0, 2048), batch(QStringLiteral("S1"), 0, 2048)} << 1
        << 2048 << 0 << 0 << none;
    // Both sensors fill up to 2048 independently, 4096 in all, and each refuses its one extra
    // object.
    QTest::newRow("objects: the bound is per sensor")
        << QVariantList {message("sensorChanged",
                             Payload::sensorChanged(sensor(QStringLiteral("S2"), 48.0, 0.31))),
               batch(QStringLiteral("S1"), 0, 2049), batch(QStringLiteral("S2"), 0, 2049)}
        << 2 << 4096 << 0 << 0
        << QStringList {refused(1, QStringLiteral("S1")), refused(1, QStringLiteral("S2"))};

    // The longest serial has to pass through all three events, not just the first.
    QTest::newRow("serial of the longest length")
        << QVariantList {message("sensorChanged", Payload::sensorChanged(sensor(longest, 48.0, 0.3))),
               batch(longest, 0, 2), pvrOf(longest)}
        << 2 << 2 << 0 << 1 << none;
    QTest::newRow("serial too long in a sensor map")
        << QVariantList {message("sensorChanged", Payload::sensorChanged(sensor(tooLong, 48.0, 0.3)))} << 1
        << 0 << 0 << 0 << QStringList {logLine("warning", "Serial too long in sensor (257 characters)")};
    // The overlong sensor in the answer is skipped. N0 still has no position, but the answered
    // request is not repeated unless a report asks for the list again.
    QTest::newRow("serial too long in a sensor list")
        << QVariantList {message("sensorChanged",
                             Payload::sensorChanged({{QStringLiteral("serial"), QStringLiteral("N0")}})),
               message("answer", QVariantList {sensor(tooLong, 48.0, 0.3)})}
        << 2 << 0 << 1 << 0 << QStringList {logLine("warning", "Serial too long in sensor (257 characters)")};
    // The length is checked before the request to remove is looked at, so there is no line about a
    // disconnected sensor.
    QTest::newRow("serial too long, said to be gone")
        << QVariantList {message("sensorChanged",
               Payload::sensorChanged(
                   {{QStringLiteral("serial"), tooLong}, {QStringLiteral("connected"), false}}))}
        << 1 << 0 << 0 << 0 << QStringList {logLine("warning", "Serial too long in sensor (257 characters)")};
    QTest::newRow("serial too long in objects")
        << QVariantList {batch(tooLong, 0, 2)} << 1 << 0 << 0 << 0
        << QStringList {logLine("warning", "Serial too long in objects (257 characters)")};
    // The crossing is dropped and not passed on with a shortened serial: no pvr signal is
    // expected.
    QTest::newRow("serial too long in pvr")
        << QVariantList {pvrOf(tooLong)} << 1 << 0 << 0 << 0
        << QStringList {logLine("warning", "Serial too long in pvr (257 characters)")};
}

void SmAdapterTest::serviceCannotMakeAdapterHoldMore()
{
    QFETCH(QVariantList, messages);
    QFETCH(int, sensorsHeld);
    QFETCH(int, objectsHeld);
    QFETCH(int, listRequests);
    QFETCH(int, pvrs);
    QFETCH(QStringList, logs);

    makeAdapter(true, true);
    notifySensor(sensor(QStringLiteral("S1"), 48.0, 0.3));
    // Closes the initial request and lets the interval pass, so that the first request a row
    // causes goes out immediately.
    answerSensorsLists();
    m_rpc->clearCalls();
    QSignalSpy pvrSpy(m_adapter.get(), &SmAdapter::pvr);

    {
        // The capture ends with this block, before the restart below logs lines of its own.
        LogCapture log;
        for (const QVariant &m : qAsConst(messages)) {
            const QString event = m.toList().at(0).toString();
            const QVariant params = m.toList().at(1);
            const QList<JsonRpcResponse *> replies = m_rpc->replies(QStringLiteral("sensorsList"));
            if (event == QLatin1String("answer")) {
                QVERIFY(!replies.isEmpty());
                for (JsonRpcResponse *reply : replies) {
                    // Replies that were answered earlier are still in the list; an "answer" may
                    // find no open one at all.
                    if (reply->answerCalls() > 0)
                        continue;
                    reply->finishLater({{QStringLiteral("result"), params}});
                    // The next message is sent only after the adapter has processed the answer, as
                    // the rows depend on that order.
                    QTRY_COMPARE(reply->answerCalls(), 1);
                }
            } else if (event == QLatin1String("drop")) {
                QVERIFY(!replies.isEmpty());
                delete replies.last();
            } else if (event == QLatin1String("wait")) {
                QTest::qWait(params.toInt());
            } else {
                m_rpc->notify(event, params);
            }
        }
        // What is wanted goes once it is due.
        QTest::qWait(listInterval);
        QStringList problems;
        // Info lines are normal running, such as the one for a sensor that is gone; the rows list
        // only warnings and errors.
        for (const QString &line : log.typedLines(category)) {
            if (!line.startsWith(QLatin1String("info ")))
                problems.append(line);
        }
        QCOMPARE(problems, logs);
    }
    QCOMPARE(m_rpc->calls(QStringLiteral("postCommand")).size(), listRequests);
    QCOMPARE(pvrSpy.size(), pvrs);

    // Stopping announces every object held; starting again, every sensor held.
    QSignalSpy destroyed(m_adapter.get(), &SmAdapter::objectDestroyed);
    // Counts records through public signals, so the adapter needs no access for tests. The spy is
    // created just before, which leaves out objects that ended earlier.
    m_adapter->stop();
    QCOMPARE(destroyed.size(), objectsHeld);
    QSignalSpy announcedSensors(m_adapter.get(), &SmAdapter::sensorChanged);
    m_adapter->start();
    QCOMPARE(announcedSensors.size(), sensorsHeld);
}

// Runs with a QCoreApplication, which provides the event loop the waits need without requiring a
// display.
QTEST_GUILESS_MAIN(SmAdapterTest)
#include "tst_smadapter.moc"
