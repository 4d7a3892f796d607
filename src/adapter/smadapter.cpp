#include "smadapter.h"

#include "adapter/variantnumbers.h"
#include "base/log.h"
#include "geometry/sectorgeometry.h"
#include "host/hostapi.h"

#include <QTimerEvent>
#include <QVector>
#include <QtNumeric>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>

using VariantNumbers::toFiniteDouble;
using VariantNumbers::toInt;

namespace {

const QStringList &sensorEvents()
{
    static const QStringList events {QStringLiteral("sensorChanged")};
    return events;
}

const QStringList &objectEvents()
{
    static const QStringList events {QStringLiteral("objects"), QStringLiteral("pvr")};
    return events;
}

// At namespace scope rather than a function's static: read for every absent field,
// it needs no initialisation guard.
const QVariant noValue;

// Looks a key up without copying the value; absent keys give an invalid variant.
const QVariant &valueOf(const QVariantMap &map, const QString &key)
{
    const auto it = map.constFind(key);
    return it == map.cend() ? noValue : it.value();
}

// A list, or empty for anything else: Qt 6 would read a string or byte array
// as the list of its characters.
QVariantList listOf(const QVariant &value)
{
    const int type = value.userType();
    if (type == QMetaType::QString || type == QMetaType::QByteArray)
        return {};
    return value.toList();
}

// The expiry timer's period, and how many whole seconds an object lives unreported.
constexpr int expiryIntervalMsec = 1000;
constexpr qint64 objectLifetimeSeconds = 3;
constexpr qint64 msecsPerSecond = 1000;
// The shortest time between two sensor list requests.
constexpr qint64 sensorsListIntervalMsec = 1000;

// Pvr values left out of a record: no object id, and no zone, lane or line.
constexpr int absentObjectId = 0;
constexpr int absentDetectorPart = -1;

// Objects expire on a monotonic clock, so that a change of the system time
// neither drops live objects nor keeps stale ones.
qint64 monotonicMsecs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Changed unless both are NaN or they are fuzzily equal.
bool realChanged(double stored, double value)
{
    if (qIsNaN(stored) && qIsNaN(value))
        return false;
    return !qFuzzyCompare(stored, value);
}

// Stores a value that differs from the stored one; true when it did.
template<typename T, typename Differs = std::not_equal_to<T>>
bool replaceIfChanged(T *stored, const T &value, Differs differs = {})
{
    if (!differs(*stored, value))
        return false;
    *stored = value;
    return true;
}

// As above for a reported value, which is ignored when it did not convert.
template<typename T, typename Differs = std::not_equal_to<T>>
bool replaceIfChanged(T *stored, const std::optional<T> &value, Differs differs = {})
{
    return value && replaceIfChanged(stored, *value, differs);
}

// Angles and sweeps are reported as integers.
std::optional<qreal> wholeDegreesOf(const QVariant &value)
{
    bool ok = false;
    const int number = toInt(value, &ok);
    return ok ? std::optional<qreal>(number) : std::nullopt;
}

// Non-finite geometry is ignored like an absent value: it would spoil the sector and the bound.
std::optional<double> finiteRealOf(const QVariant &value)
{
    bool ok = false;
    const double number = toFiniteDouble(value, &ok);
    return ok ? std::optional<double>(number) : std::nullopt;
}

std::optional<QPointF> positionOf(const QVariantMap &changes)
{
    const std::optional<double> lat = finiteRealOf(valueOf(changes, QStringLiteral("lat")));
    if (!lat)
        return std::nullopt;
    const std::optional<double> lon = finiteRealOf(valueOf(changes, QStringLiteral("lon")));
    return lon ? std::optional<QPointF>(QPointF(*lat, *lon)) : std::nullopt;
}

// NaN stands for "no azimuth"; an infinity is not a direction.
std::optional<double> azimuthOf(const QVariant &value)
{
    bool ok = false;
    const double azimuth = value.toDouble(&ok);
    return ok && !qIsInf(azimuth) ? std::optional<double>(azimuth) : std::nullopt;
}

// Objects are announced in the order of their ids.
QList<int> sortedIds(const QHash<int, SmObject> &objects)
{
    QList<int> ids = objects.keys();
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Whether a key of the same length as name spells it. A comparison of fixed size,
// inlined: the library's comparison with a Latin-1 string costs more than the rest
// of an object's walk.
template<int N>
bool keyIs(const QString &key, const char16_t (&name)[N])
{
    static_assert(sizeof(QChar) == sizeof(char16_t), "QString holds UTF-16");
    return std::memcmp(key.constData(), name, (N - 1) * sizeof(char16_t)) == 0;
}

// The values of an object map, found in one pass over it rather than by six
// look-ups; the keys differ in length, but for "x" and "y".
struct ObjectFields
{
    explicit ObjectFields(const QVariantMap &data)
    {
        for (auto it = data.cbegin(); it != data.cend(); ++it) {
            const QString &key = it.key();
            switch (key.size()) {
            case 1:
                if (keyIs(key, u"x"))
                    x = &it.value();
                else if (keyIs(key, u"y"))
                    y = &it.value();
                break;
            case 2:
                if (keyIs(key, u"id"))
                    id = &it.value();
                break;
            case 5:
                if (keyIs(key, u"speed"))
                    speed = &it.value();
                break;
            case 6:
                if (keyIs(key, u"length"))
                    length = &it.value();
                break;
            case 7:
                if (keyIs(key, u"heading"))
                    heading = &it.value();
                break;
            default:
                break;
            }
        }
    }

    const QVariant *id = &noValue;
    const QVariant *x = &noValue;
    const QVariant *y = &noValue;
    const QVariant *heading = &noValue;
    const QVariant *length = &noValue;
    const QVariant *speed = &noValue;
};

} // namespace

SmAdapter::SmAdapter(QObject *rpc, QObject *parent) : QObject(parent), m_rpc(rpc)
{
    if (!rpc)
        return;
    connect(rpc, Host::Rpc::connectedSignal(), this, SLOT(on_rpcConnected(bool)));
    connect(rpc, Host::Rpc::notificationSignal(), this, SLOT(on_rpcNotification(QString, QVariant)));
    m_category = logCategory(rpc->objectName());
    if (isConnected())
        on_rpcConnected(true);
}

SmAdapter::~SmAdapter()
{
    RADAR_LOG_INFO(m_category, tr("Destroy"));
    stop();
    clearSensors(false);
}

bool SmAdapter::isConnected()
{
    if (!m_rpc)
        return false;
    bool connected = false;
    if (!Host::Rpc::isConnected(m_rpc, &connected)) {
        RADAR_LOG_ERROR(m_category, tr("Metacall error for method 'isConnected'"));
        return false;
    }
    return connected;
}

QObject *SmAdapter::postCommand(const QString &method, const QVariant &params)
{
    QObject *reply = nullptr;
    if (!m_rpc || !Host::Rpc::postCommand(m_rpc, method, params, &reply)) {
        RADAR_LOG_ERROR(m_category, tr("Metacall error for method 'postCommand'"));
        return nullptr;
    }
    return reply;
}

void SmAdapter::subscribe(const QStringList &events)
{
    if (!m_rpc || !Host::Rpc::subscribe(m_rpc, events)) {
        RADAR_LOG_ERROR(m_category, tr("Metacall error for method 'subscribe'"));
    }
}

void SmAdapter::unsubscribe(const QStringList &events)
{
    if (!m_rpc || !Host::Rpc::unsubscribe(m_rpc, events)) {
        RADAR_LOG_ERROR(m_category, tr("Metacall error for method 'unsubscribe'"));
    }
}

void SmAdapter::on_rpcConnected(bool conn)
{
    if (conn) {
        RADAR_LOG_INFO(m_category, tr("RPC object connected"));
        if (!m_events.contains(sensorEvents().first()))
            m_events.append(sensorEvents().first());
        requestSensorsList();
        subscribe(sensorEvents());
        return;
    }

    RADAR_LOG_INFO(m_category, tr("RPC object disconnected"));
    m_events.removeOne(sensorEvents().first());
    // An answer to a request of the lost connection must not hold back the next one.
    m_openSensorsListReply = nullptr;
    m_sensorsListWanted = false;
    m_sensorsListSent = false;
    m_sensorsListTimer.stop();
    stop();
    // A client serves one connection; the host hands in a new one for the next.
    if (m_rpc)
        m_rpc->deleteLater();
}

void SmAdapter::start()
{
    if (m_started)
        return;
    RADAR_LOG_INFO(m_category, tr("Starting events listening"));
    for (const QString &event : objectEvents()) {
        if (!m_events.contains(event))
            m_events.append(event);
    }
    if (isConnected()) {
        requestSensorsList();
        subscribe(m_events);
    }
    m_started = true;

    // Slots may change, remove or add records, or stop this adapter, while it
    // announces them: each sensor is announced as it is now, one that has gone not
    // at all, and nothing more once the adapter is stopped. Its objects follow it:
    // they were kept while the adapter was stopped, and one that stands still is
    // not reported as changed again.
    const QStringList serials = m_sensors.keys();
    for (const QString &serial : serials) {
        const auto it = m_sensors.constFind(serial);
        if (!m_started)
            return;
        if (it == m_sensors.cend())
            continue;
        emitSensorChanged(serial, it->geometry);
        if (!announceObjects(serial))
            return;
    }
}

// False once the adapter has been stopped meanwhile.
bool SmAdapter::announceObjects(const QString &serial)
{
    const auto sensor = m_sensors.constFind(serial);
    if (sensor == m_sensors.cend())
        return m_started;
    const QList<int> ids = sortedIds(sensor->objects);
    for (int id : ids) {
        if (!m_started)
            return false;
        const auto s = m_sensors.constFind(serial);
        if (s == m_sensors.cend())
            return true;
        const auto o = s->objects.constFind(id);
        if (o != s->objects.cend())
            emit objectChanged(serial, id, o->pos, o->heading, o->speed, o->length);
    }
    return m_started;
}

void SmAdapter::stop()
{
    if (!m_started)
        return;
    m_started = false;
    RADAR_LOG_INFO(m_category, tr("Stopping events listening"));
    for (const QString &event : objectEvents())
        m_events.removeOne(event);
    if (isConnected())
        unsubscribe(objectEvents());
    clearSensors(true);
    if (m_timerId != 0) {
        killTimer(m_timerId);
        m_timerId = 0;
    }
}

void SmAdapter::requestSensorsList()
{
    m_sensorsListWanted = true;
    sendSensorsListWhenDue();
}

// Each answer holds every sensor: a service that announces sensor after sensor
// is asked once a second at most, however many ask meanwhile.
void SmAdapter::sendSensorsListWhenDue()
{
    if (!m_sensorsListWanted || m_openSensorsListReply || m_sensorsListTimer.isActive())
        return;
    const qint64 now = monotonicMsecs();
    const qint64 since = now - m_sensorsListSentAt;
    if (m_sensorsListSent && since < sensorsListIntervalMsec) {
        m_sensorsListTimer.start(int(sensorsListIntervalMsec - since), Qt::PreciseTimer, this);
        return;
    }
    sendSensorsList();
}

void SmAdapter::sendSensorsList()
{
    m_sensorsListWanted = false;
    m_sensorsListSentAt = monotonicMsecs();
    m_sensorsListSent = true;
    QObject *reply = postCommand(QStringLiteral("sensorsList"), QVariant());
    if (!reply)
        return;
    m_openSensorsListReply = reply;
    connect(reply, Host::Reply::finishedSignal(), this, SLOT(on_sensListRespFinished()));
    connect(reply, &QObject::destroyed, this, &SmAdapter::sensorsListReplyDestroyed);
}

// A host may drop a reply that never finished: the request is sent again.
void SmAdapter::sensorsListReplyDestroyed(QObject *reply)
{
    if (reply != m_openSensorsListReply)
        return;
    m_openSensorsListReply = nullptr;
    // The client itself is going, and with it this adapter.
    if (!m_rpc)
        return;
    m_sensorsListWanted = true;
    sendSensorsListWhenDue();
}

void SmAdapter::clearSensors(bool keepSensors)
{
    // The records change first and are announced from a snapshot, so that
    // slots connected to the signals see a consistent adapter.
    const QMap<QString, SmSensor> sensors = m_sensors;
    // The records are detached from the copy or gone.
    ++m_sensorRecordsChanged;
    if (keepSensors) {
        for (SmSensor &s : m_sensors)
            s.objects.clear();
    } else {
        m_sensors.clear();
        m_sectorBounds.clear();
        m_sensorsWithoutPosition = 0;
    }
    for (auto it = sensors.cbegin(); it != sensors.cend(); ++it) {
        for (int id : sortedIds(it.value().objects))
            emit objectDestroyed(it.key(), id);
        emit sensorDisconnected(it.key());
    }
}

void SmAdapter::on_rpcNotification(QString event_name, QVariant params)
{
    if (m_started)
        startExpiryTimer();

    const QVariantMap map = params.toMap();
    if (event_name == QLatin1String("sensorChanged"))
        updateSensor(valueOf(map, QStringLiteral("changes")).toMap());
    else if (event_name == QLatin1String("objects"))
        updateObjects(map);
    else if (event_name == QLatin1String("pvr"))
        emitPvr(map);
}

void SmAdapter::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_sensorsListTimer.timerId()) {
        m_sensorsListTimer.stop();
        if (m_sensorsListWanted && !m_openSensorsListReply)
            sendSensorsList();
        return;
    }
    if (event->timerId() == m_timerId && m_timerId != 0)
        expireObjects();
}

bool SmAdapter::acceptsSerial(const QString &serial, const char *source)
{
    if (serial.size() <= maxSerialLength)
        return true;
    RADAR_LOG_LIMITED(m_messageFaults, QtWarningMsg, m_category,
        tr("Serial too long in %1 (%2 characters)").arg(QLatin1String(source)).arg(serial.size()));
    return false;
}

// A service may not make records pile up. One line each time the adapter
// begins to refuse them.
bool SmAdapter::acceptsNewSensor(const QString &serial, bool hasPosition)
{
    if (m_sensors.size() >= maxSensors) {
        if (!m_refusingSensors) {
            RADAR_LOG_WARNING(m_category,
                tr("Sensor %1 refused: a connection holds at most %2 sensors").arg(serial).arg(maxSensors));
        }
        m_refusingSensors = true;
        return false;
    }
    m_refusingSensors = false;
    return hasPosition || acceptsSensorWithoutPosition(serial);
}

// Records without a position wait for the sensor list.
bool SmAdapter::acceptsSensorWithoutPosition(const QString &serial)
{
    const int waiting = m_sensorsWithoutPosition;
    if (waiting < maxSensorsWithoutPosition) {
        m_refusingSensorsWithoutPosition = false;
        return true;
    }
    if (!m_refusingSensorsWithoutPosition) {
        RADAR_LOG_WARNING(m_category,
            tr("Sensor %1 refused: %2 sensors are waiting for a position").arg(serial).arg(waiting));
    }
    m_refusingSensorsWithoutPosition = true;
    return false;
}

void SmAdapter::updateSensor(const QVariantMap &changes)
{
    const QString serial = valueOf(changes, QStringLiteral("serial")).toString();
    if (serial.isEmpty()) {
        RADAR_LOG_LIMITED(m_messageFaults, QtWarningMsg, m_category, tr("Empty serial in sensor"));
        return;
    }
    if (!acceptsSerial(serial, "sensor"))
        return;

    const QVariant &connected = valueOf(changes, QStringLiteral("connected"));
    if (connected.isValid() && !connected.toBool()) {
        const auto gone = m_sensors.find(serial);
        if (gone != m_sensors.end()) {
            // The sector item takes the sensor's object markers with it.
            removeSensor(gone);
            if (m_started)
                emit sensorDisconnected(serial);
        }
        RADAR_LOG_INFO(m_category, tr("Sensor %1 disconnected").arg(serial));
        return;
    }

    // A new record is filled in aside and kept only if the adapter takes it.
    auto it = m_sensors.find(serial);
    const bool isNew = it == m_sensors.end();
    bool changed = isNew;
    SmSensor created;
    SensorGeometry &g = isNew ? created.geometry : it->geometry;
    const bool hadPosition = g.hasPosition();
    changed |= replaceIfChanged(&g.angle, wholeDegreesOf(valueOf(changes, QStringLiteral("angle"))));
    changed |= replaceIfChanged(&g.sweep, wholeDegreesOf(valueOf(changes, QStringLiteral("sweep"))));
    changed |= replaceIfChanged(&g.radius, finiteRealOf(valueOf(changes, QStringLiteral("radius"))));
    changed |= replaceIfChanged(&g.pos, positionOf(changes));
    changed |=
        replaceIfChanged(&g.azimuth, azimuthOf(valueOf(changes, QStringLiteral("azimuth"))), realChanged);

    if (!changed)
        return;
    if (isNew) {
        if (!acceptsNewSensor(serial, created.hasPosition()))
            return;
        it = m_sensors.insert(serial, created);
        it->boundPlace = m_sectorBounds.acquire();
        if (!created.hasPosition())
            ++m_sensorsWithoutPosition;
    } else if (!hadPosition && it->hasPosition()) {
        --m_sensorsWithoutPosition;
    }
    SmSensor &record = it.value();
    if (!record.hasPosition() || qIsNaN(record.geometry.radius))
        requestSensorsList();
    else
        updateSectorBound(&record);

    // The slots of boundChanged may have changed or removed the record: it is
    // announced as it is now, or not at all.
    const auto current = m_sensors.constFind(serial);
    if (m_started && current != m_sensors.cend())
        emitSensorChanged(serial, current->geometry);
}

// The record's angle holds whole degrees, which the signal carries as an int.
void SmAdapter::emitSensorChanged(const QString &serial, const SensorGeometry &g)
{
    emit sensorChanged(serial, g.pos, int(g.angle), g.radius, g.sweep, g.azimuth);
}

void SmAdapter::updateSectorBound(SmSensor *sensor)
{
    sensor->bound = SectorGeometry::boundOf(sensor->geometry);
    m_sectorBounds.set(sensor->boundPlace, sensor->bound);

    const QRectF united = m_sectorBounds.united();
    if (united != m_bound) {
        m_bound = united;
        emit boundChanged();
    }
}

// The bound keeps covering a removed sector until the next sector computation.
void SmAdapter::removeSensor(QMap<QString, SmSensor>::iterator record)
{
    m_sectorBounds.release(record->boundPlace);
    if (!record->hasPosition())
        --m_sensorsWithoutPosition;
    m_sensors.erase(record);
    ++m_sensorRecordsChanged;
}

void SmAdapter::updateObjects(const QVariantMap &params)
{
    const QVariantMap data = valueOf(params, QStringLiteral("event_data")).toMap();
    const QString serial = valueOf(data, QStringLiteral("sensor")).toString();
    if (!acceptsSerial(serial, "objects"))
        return;
    auto sensor = m_sensors.find(serial);
    if (sensor == m_sensors.end())
        return;
    const QVariantList objects = listOf(valueOf(data, QStringLiteral("obj_data")));
    // Every object of a batch arrived at the same moment.
    const qint64 now = monotonicMsecs();
    int refused = 0;
    quint64 recordsSeen = m_sensorRecordsChanged;
    for (const QVariant &object : objects) {
        // A slot of objectChanged may have removed the sensor: looked up again then.
        if (Q_UNLIKELY(recordsSeen != m_sensorRecordsChanged)) {
            recordsSeen = m_sensorRecordsChanged;
            sensor = m_sensors.find(serial);
            if (sensor == m_sensors.end())
                break;
        }
        // Read in place: a copy of the map would cost two atomic counts per object.
        const bool isMap = VariantNumbers::typeOf(object) == QMetaType::QVariantMap;
        const QVariantMap converted = isMap ? QVariantMap() : object.toMap();
        const QVariantMap &fields =
            isMap ? *static_cast<const QVariantMap *>(VariantNumbers::dataOf(object)) : converted;
        if (!updateObject(serial, &sensor.value(), fields, now))
            ++refused;
    }
    if (refused > 0) {
        RADAR_LOG_LIMITED(m_refusedObjects, QtWarningMsg, m_category,
            tr("%1 new objects from %2 refused: a sensor holds at most %3")
                .arg(refused)
                .arg(serial)
                .arg(maxObjectsPerSensor));
    }
}

bool SmAdapter::updateObject(const QString &serial, SmSensor *sensor, const QVariantMap &data, qint64 now)
{
    const ObjectFields fields(data);
    bool ok = false;
    const int id = toInt(*fields.id, &ok);
    if (!ok) {
        RADAR_LOG_LIMITED(
            m_objectFaults, QtCriticalMsg, m_category, tr("invalid object id from %1").arg(serial));
        return true;
    }

    bool changed = false;
    auto it = sensor->objects.find(id);
    if (it == sensor->objects.end()) {
        if (sensor->objects.size() >= maxObjectsPerSensor)
            return false;
        it = sensor->objects.insert(id, SmObject());
        changed = true;
        // Objects reported while stopped must expire too.
        startExpiryTimer();
    }
    SmObject &o = it.value();
    // Refreshed before the values are checked: a valid id keeps its object alive.
    o.time = now;

    // Values are stored as they are read: one that does not convert ends the
    // report, and what was stored before it stays.
    double x = 0;
    double y = 0;
    if (!readObjectReal(*fields.x, QT_TR_NOOP("invalid object 'x' from %1"), serial, &x) ||
        !readObjectReal(*fields.y, QT_TR_NOOP("invalid object 'y' from %1"), serial, &y))
        return true;
    changed |= replaceIfChanged(&o.pos, QPointF(x, y));

    if (!updateObjectReal(
            *fields.heading, QT_TR_NOOP("invalid object 'heading' from %1"), serial, &o.heading, &changed) ||
        !updateObjectReal(
            *fields.length, QT_TR_NOOP("invalid object 'length' from %1"), serial, &o.length, &changed) ||
        !updateObjectReal(
            *fields.speed, QT_TR_NOOP("invalid object 'speed' from %1"), serial, &o.speed, &changed))
        return true;

    if (changed)
        emit objectChanged(serial, id, o.pos, o.heading, o.speed, o.length);
    return true;
}

// Inlined by force: these run for every value of every object in every report.
Q_ALWAYS_INLINE bool SmAdapter::readObjectReal(
    const QVariant &value, const char *invalidText, const QString &serial, double *real)
{
    bool ok = false;
    *real = toFiniteDouble(value, &ok);
    if (Q_UNLIKELY(!ok))
        logInvalidObjectValue(invalidText, serial);
    return ok;
}

// A fuzzily different value replaces the stored one.
Q_ALWAYS_INLINE bool SmAdapter::updateObjectReal(
    const QVariant &value, const char *invalidText, const QString &serial, double *stored, bool *changed)
{
    double real = 0;
    if (!readObjectReal(value, invalidText, serial, &real))
        return false;
    if (!qFuzzyCompare(real, *stored)) {
        *stored = real;
        *changed = true;
    }
    return true;
}

// Out of line, so that the text's temporaries do not weigh on every value read.
void SmAdapter::logInvalidObjectValue(const char *invalidText, const QString &serial)
{
    RADAR_LOG_LIMITED(m_objectFaults, QtCriticalMsg, m_category, tr(invalidText).arg(serial));
}

void SmAdapter::emitPvr(const QVariantMap &params)
{
    // Present numbers that do not convert give 0; absent ones the defaults.
    const auto number = [&params](const QString &key, int absent) {
        const auto it = params.constFind(key);
        if (it == params.cend())
            return absent;
        bool ok = false;
        return toInt(it.value(), &ok);
    };
    const QString serial = valueOf(params, QStringLiteral("sens_id")).toString();
    if (!acceptsSerial(serial, "pvr"))
        return;
    emit pvr(serial, number(QStringLiteral("obj_id"), absentObjectId),
        number(QStringLiteral("zone"), absentDetectorPart),
        number(QStringLiteral("lane"), absentDetectorPart),
        number(QStringLiteral("line"), absentDetectorPart));
}

void SmAdapter::expireObjects()
{
    const qint64 now = monotonicMsecs();
    // Objects older than their lifetime in whole seconds; removed first, then announced.
    QVector<QPair<QString, int>> expired;
    bool hasObjects = false;
    for (auto s = m_sensors.begin(); s != m_sensors.end(); ++s) {
        QHash<int, SmObject> &objects = s.value().objects;
        for (auto o = objects.begin(); o != objects.end();) {
            if ((now - o.value().time) / msecsPerSecond > objectLifetimeSeconds) {
                expired.append(qMakePair(s.key(), o.key()));
                o = objects.erase(o);
            } else {
                ++o;
            }
        }
        hasObjects = hasObjects || !objects.isEmpty();
    }
    // A stopped adapter keeps its timer only while objects remain to expire.

    if (!m_started && !hasObjects) {
        killTimer(m_timerId);
        m_timerId = 0;
    }
    // In the order of the sensors' serials and their objects' ids.
    std::sort(expired.begin(), expired.end());
    for (const auto &key : qAsConst(expired))
        emit objectDestroyed(key.first, key.second);
}

void SmAdapter::startExpiryTimer()
{
    if (m_timerId == 0)
        m_timerId = startTimer(expiryIntervalMsec, Qt::CoarseTimer);
}

void SmAdapter::on_sensListRespFinished()
{
    QObject *reply = sender();
    if (!reply)
        return;
    const bool listed = applySensorsList(reply);
    if (reply != m_openSensorsListReply)
        return;
    m_openSensorsListReply = nullptr;
    // A list answers what was wanted meanwhile, unless sensors still wait for a
    // position; anything else asks again.
    if (!listed)
        m_sensorsListWanted = true;
    else if (m_sensorsWithoutPosition == 0)
        m_sensorsListWanted = false;
    sendSensorsListWhenDue();
}

bool SmAdapter::applySensorsList(QObject *reply)
{
    QVariantMap answer;
    if (!Host::Reply::answer(reply, &answer)) {
        // A host fault, which asking again would not mend.
        RADAR_LOG_ERROR(m_category, tr("Metacall error for method JsonRpcResponse::answer"));
        return true;
    }
    const QVariant &result = valueOf(answer, QStringLiteral("result"));
    const int type = result.userType();
    if (type != QMetaType::QVariantList && type != QMetaType::QStringList) {
        RADAR_LOG_WARNING(m_category, tr("The sensor list answer holds no list"));
        return false;
    }
    const QVariantList sensors = result.toList();
    for (const QVariant &sensor : sensors)
        updateSensor(sensor.toMap());
    return true;
}

void SmAdapter::on_sensorEdited(QString sens_serial, QVariantMap props)
{
    QVariantMap params;
    params.insert(QStringLiteral("serial"), sens_serial);
    params.insert(QStringLiteral("props"), props);
    // The service reports the new state as a sensor change; the reply is not read.
    postCommand(QStringLiteral("changeSensor"), QVariant(params));
}
