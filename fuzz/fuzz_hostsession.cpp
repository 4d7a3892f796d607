// Plays the input as a session of a host with the plug-in loaded, one host
// action per line, and after every action checks what must always hold:
//   - no sector item of a sensor that is gone (every sector item's serial was
//     announced by a live adapter and not withdrawn since), one item per serial;
//   - object markers only under their sector item, registered there under their id;
//   - no NaN or infinity in the position or geometry of any item in the scene.
// A violation aborts with a line that says which, so that the fuzzer reports it.
//
// The host's objects are the doubles of tests/support; what a service sends is
// read by maphost's own JSON reader, so the plug-in sees maphost's value types
// (numbers as double, the last of duplicate keys), or with "i" lines integer types.
// Time is virtual: "wait" moves the monotonic clock on and runs the due timers.
//
// Lines (unknown or malformed lines do nothing):
//   n1|n2 <event> <JSON>     notification from client 1 or 2 (params as read from the JSON)
//   i1|i2 <event> <JSON>     the same, integral numbers as int, uint, qlonglong or qulonglong
//   list1|list2 <JSON>       answer to the client's oldest unanswered sensorsList request
//   conn1|conn2 <0|1>        the client's connection state changes
//   new1|new2                a connected client in that slot, when the previous one is gone
//   del <client1|client2|layer|scene|view|network|plugin>   the host deletes that object
//   zoom <z> | rawzoom <z>   the view zooms to z | reports z without scaling
//   pan <dx> <dy>            the view scrolls by pixels
//   wait <ms>                time passes (at most 10 s a line), events are processed
//   layer <0|1>              the host hides or shows the plug-in's layer
//   pause | resume | filter [serial] | sectors <0|1> | captions <0|1> | edit <0|1> | minzoom <z>
//   unload | load            the network plug-in unloads or loads its detectors
//   dclick <k>               double-click on the k-th sector item (by serial) along its axis
//   drag <tip|origin> <dx> <dy>   drag a handle of the sector being edited by pixels
//   click <x> <y>            left click at a pixel of the view
//   paint                    the view is rendered
//   nest <k> <line>          the line runs inside the k-th adapter signal from now on

#include "fuzzapp.h"
#include "scenecheck.h"
#include "sectoritems.h"
#include "virtualclock.h"

#include "hostlayer.h"
#include "hostscene.h"
#include "hostview.h"
#include "jsonreader.h"
#include "jsonrpcobject.h"
#include "networkplugin.h"

#include "adapter/smadapter.h"
#include "host/qkolvar.h"
#include "items/radaritem.h"
#include "items/smobjectitem.h"
#include "plugin/radarplugin.h"

#include <QGraphicsRectItem>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QSet>
#include <QtMath>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

// The view shows about 650 x 700 m around this point at zoom 16.
const QPointF site(47.0, 8.0);
const char *const detectorNames[] = {"smsensAB12z1", "smsensAB12l0l1", "smsensCD34z2", "smsensAB12z-1"};

bool tracing = false;

constexpr int maxLines = 1000;
constexpr int maxWaitMsec = 10000;
// Time passes in steps no longer than the shortest timer period but one, so that
// the timers tick about as often as in real time.
constexpr int waitSliceMsec = 500;
constexpr int maxPixels = 4000;

[[noreturn]] void fail(const char *what, const QByteArray &step)
{
    fprintf(stderr, "fuzz_hostsession: %s (after \"%.200s\")\n", what, step.constData());
    abort();
}

int toInt(const QByteArray &text, int low, int high)
{
    bool ok = false;
    const qlonglong value = text.trimmed().toLongLong(&ok);
    return ok ? int(qBound<qlonglong>(low, value, high)) : 0;
}

bool toBool(const QByteArray &text)
{
    const QByteArray state = text.trimmed();
    return !(state.isEmpty() || state == "0" || state == "false");
}

// Integral numbers as the integer type that holds them, as other hosts' readers give them.
QVariant withIntegers(const QVariant &value)
{
    switch (value.userType()) {
    case QMetaType::Double: {
        const double d = value.toDouble();
        if (!std::isfinite(d) || std::trunc(d) != d)
            return value;
        if (d >= -2147483648.0 && d < 2147483648.0)
            return int(d);
        if (d >= 0 && d < 4294967296.0)
            return uint(d);
        if (d >= -9223372036854775808.0 && d < 9223372036854775808.0)
            return qlonglong(d);
        if (d >= 0 && d < 18446744073709551616.0)
            return qulonglong(d);
        return value;
    }
    case QMetaType::QVariantMap: {
        QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            it.value() = withIntegers(it.value());
        return map;
    }
    case QMetaType::QVariantList: {
        QVariantList list = value.toList();
        for (QVariant &item : list)
            item = withIntegers(item);
        return list;
    }
    default:
        return value;
    }
}

// Splits "word rest" at the first space.
QPair<QByteArray, QByteArray> splitWord(const QByteArray &text)
{
    const int space = text.indexOf(' ');
    if (space < 0)
        return {text, QByteArray()};
    return {text.left(space), text.mid(space + 1)};
}

class Session
{
public:
    Session()
    {
        view->resize(400, 300);
        view->centerOn(site);
        for (const char *name : detectorNames)
            network->addDetector(QLatin1String(name));
        plugin->setLoggingLevel(3);
        plugin->setView(view);
        emit view->zoomChanged(view->zoom());
        plugin->setKolvarPlugin(network);
        plugin->setSectorsVisible(true);
        for (int slot = 0; slot < 2; ++slot)
            addClient(slot);
    }

    ~Session()
    {
        // The host deletes the root object first, then its own objects.
        delete plugin.data();
        check("deleting the root object");
        for (const QPointer<JsonRpcObject> &client : clients)
            delete client.data();
        delete network.data();
        delete view.data();
        delete scene.data();
        FuzzApp::finishInput();
    }

    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    void runLine(const QByteArray &line, bool nested);
    void check(const QByteArray &step) const;
    // One line of what the scene and the clients hold, for writing seeds.
    void trace(const QByteArray &step) const;

private:
    void addClient(int slot);
    void watchAdapters();
    void onAdapterSignal();
    void notify(int slot, const QByteArray &rest, bool integers);
    void answerSensorsList(int slot, const QByteArray &json);
    void deleteObject(const QByteArray &what);
    void wait(int msecs);
    void pan(int dx, int dy);
    void paint();

    QList<RadarItem *> sectorItems() const;
    RadarItem *editedSector() const;
    QPoint viewPoint(const QPointF &scenePos) const;
    void sendMouse(QEvent::Type type, const QPoint &at, Qt::MouseButtons buttons);
    void doubleClickSector(int index);
    void dragHandle(const QByteArray &which, int dx, int dy);
    void click(int x, int y);

    QPointer<HostScene> scene = new HostScene;
    QPointer<HostView> view = new HostView(scene);
    QPointer<NetworkPlugin> network = new NetworkPlugin;
    QPointer<RadarPlugin> plugin = new RadarPlugin;
    QPointer<JsonRpcObject> clients[2];
    int answered[2] = {0, 0};

    SceneCheck::AnnouncedSensors announced;
    QSet<SmAdapter *> watched;

    int signalCount = 0;
    int nestAt = -1;
    QByteArray nestedLine;
};

void Session::addClient(int slot)
{
    if (clients[slot] || !plugin)
        return;
    auto *client = new JsonRpcObject;
    client->setObjectName(slot == 0 ? QStringLiteral("rpc1") : QStringLiteral("rpc2"));
    client->setConnected(true, false);
    clients[slot] = client;
    answered[slot] = 0;
    plugin->addSensorsObject(client);
    watchAdapters();
}

void Session::watchAdapters()
{
    if (!plugin)
        return;
    const QList<SmAdapter *> adapters =
        plugin->findChildren<SmAdapter *>(QString(), Qt::FindDirectChildrenOnly);
    for (SmAdapter *adapter : adapters) {
        if (watched.contains(adapter))
            continue;
        watched.insert(adapter);
        // Connected after the root object's own connections, so these run after its slots;
        // what was announced is noted before a nested line runs.
        announced.watch(adapter);
        QObject::connect(adapter, &SmAdapter::sensorChanged, adapter, [this] { onAdapterSignal(); });
        QObject::connect(adapter, &SmAdapter::sensorDisconnected, adapter, [this] { onAdapterSignal(); });
        QObject::connect(adapter, &SmAdapter::objectChanged, adapter, [this] { onAdapterSignal(); });
        QObject::connect(adapter, &SmAdapter::objectDestroyed, adapter, [this] { onAdapterSignal(); });
        QObject::connect(adapter, &SmAdapter::pvr, adapter, [this] { onAdapterSignal(); });
        QObject::connect(adapter, &SmAdapter::boundChanged, adapter, [this] { onAdapterSignal(); });
        QObject::connect(adapter, &QObject::destroyed, [this, adapter] { watched.remove(adapter); });
    }
}

void Session::onAdapterSignal()
{
    if (++signalCount != nestAt)
        return;
    nestAt = -1;
    runLine(std::exchange(nestedLine, QByteArray()), true);
}

void Session::notify(int slot, const QByteArray &rest, bool integers)
{
    if (!clients[slot])
        return;
    const auto [event, json] = splitWord(rest);
    // maphost drops a message it cannot read.
    QVariant params;
    if (!JsonReader::parse(QString::fromUtf8(json), &params))
        return;
    clients[slot]->notify(QString::fromUtf8(event), integers ? withIntegers(params) : params);
}

void Session::answerSensorsList(int slot, const QByteArray &json)
{
    if (!clients[slot])
        return;
    const QList<JsonRpcResponse *> replies = clients[slot]->replies(QStringLiteral("sensorsList"));
    if (replies.isEmpty())
        return;
    QVariant answer;
    if (!JsonReader::parse(QString::fromUtf8(json), &answer))
        return;
    JsonRpcResponse *reply = replies.value(answered[slot], replies.last());
    ++answered[slot];
    reply->setAnswer(answer.toMap());
    emit reply->finished();
}

void Session::deleteObject(const QByteArray &what)
{
    if (what == "client1")
        delete clients[0].data();
    else if (what == "client2")
        delete clients[1].data();
    else if (what == "layer" && scene)
        delete scene->layer(QStringLiteral("Radars"));
    else if (what == "scene")
        delete scene.data();
    else if (what == "view")
        delete view.data();
    else if (what == "network")
        delete network.data();
    else if (what == "plugin")
        delete plugin.data();
}

void Session::wait(int msecs)
{
    for (int passed = 0;;) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (passed >= msecs)
            break;
        const int step = qMin(waitSliceMsec, msecs - passed);
        VirtualClock::advance(step);
        passed += step;
    }
}

void Session::pan(int dx, int dy)
{
    if (!view)
        return;
    view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->value() + dx);
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->value() + dy);
}

void Session::paint()
{
    if (!view)
        return;
    QImage image(200, 150, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    view->render(&painter);
}

QList<RadarItem *> Session::sectorItems() const
{
    QList<RadarItem *> sectors = ::sectorItems(scene);
    std::sort(sectors.begin(), sectors.end(),
        [](const RadarItem *a, const RadarItem *b) { return a->serial() < b->serial(); });
    return sectors;
}

RadarItem *Session::editedSector() const
{
    const QList<RadarItem *> sectors = sectorItems();
    for (RadarItem *sector : sectors) {
        if (sector->isEditing())
            return sector;
    }
    return nullptr;
}

QPoint Session::viewPoint(const QPointF &scenePos) const
{
    return view->mapFromScene(scenePos);
}

void Session::sendMouse(QEvent::Type type, const QPoint &at, Qt::MouseButtons buttons)
{
    if (!view)
        return;
    QWidget *viewport = view->viewport();
    QMouseEvent event(type, at, viewport->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &event);
}

void Session::doubleClickSector(int index)
{
    const QList<RadarItem *> sectors = sectorItems();
    if (sectors.isEmpty() || !view)
        return;
    const RadarItem *sector = sectors.at(index % sectors.size());
    // Half way along the sector's axis, in the metric plane from +Y towards +X.
    const qreal a = qDegreesToRadians(90.0 - sector->angle());
    const qreal half = sector->radius() / 2.0;
    const QPoint at = viewPoint(xyToGeo(sector->center() + QPointF(half * std::cos(a), half * std::sin(a))));
    sendMouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
    sendMouse(QEvent::MouseButtonRelease, at, Qt::NoButton);
    sendMouse(QEvent::MouseButtonDblClick, at, Qt::LeftButton);
    sendMouse(QEvent::MouseButtonRelease, at, Qt::NoButton);
}

void Session::dragHandle(const QByteArray &which, int dx, int dy)
{
    const RadarItem *sector = editedSector();
    if (!sector || !view)
        return;
    const QGraphicsRectItem *handle = which == "tip" ? sector->tipHandle() : sector->originHandle();
    if (!handle)
        return;
    const QPoint from = viewPoint(handle->sceneBoundingRect().center());
    const QPoint to = from + QPoint(dx, dy);
    sendMouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
    sendMouse(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
    sendMouse(QEvent::MouseMove, to, Qt::LeftButton);
    sendMouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
}

void Session::click(int x, int y)
{
    sendMouse(QEvent::MouseButtonPress, QPoint(x, y), Qt::LeftButton);
    sendMouse(QEvent::MouseButtonRelease, QPoint(x, y), Qt::NoButton);
}

void Session::runLine(const QByteArray &line, bool nested)
{
    const auto [verb, rest] = splitWord(line);
    const auto [first, second] = splitWord(rest);

    if (verb.size() == 2 && (verb[0] == 'n' || verb[0] == 'i') && (verb[1] == '1' || verb[1] == '2')) {
        notify(verb[1] - '1', rest, verb[0] == 'i');
    } else if (verb == "list1" || verb == "list2") {
        answerSensorsList(verb.back() - '1', rest);
    } else if (verb == "conn1" || verb == "conn2") {
        if (JsonRpcObject *client = clients[verb.back() - '1'])
            client->setConnected(toBool(rest));
    } else if (verb == "new1" || verb == "new2") {
        addClient(verb.back() - '1');
    } else if (verb == "del") {
        // The host deletes neither its clients nor the root object from inside their signals.
        const QByteArray what = rest.trimmed();
        if (!nested || !(what.startsWith("client") || what == "plugin"))
            deleteObject(what);
    } else if (verb == "zoom") {
        if (view)
            view->setZoom(toInt(rest, 0, 22));
    } else if (verb == "rawzoom") {
        if (view)
            emit view->zoomChanged(
                toInt(rest, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    } else if (verb == "pan") {
        pan(toInt(first, -maxPixels, maxPixels), toInt(second, -maxPixels, maxPixels));
    } else if (verb == "wait") {
        if (!nested)
            wait(toInt(rest, 0, maxWaitMsec));
    } else if (verb == "layer") {
        if (HostLayer *layer = scene ? scene->layer(QStringLiteral("Radars")) : nullptr)
            layer->setVisible(toBool(rest));
    } else if (verb == "unload") {
        if (network)
            network->unloadNetworks();
    } else if (verb == "load") {
        if (network) {
            for (const char *name : detectorNames)
                network->addDetector(QLatin1String(name));
        }
    } else if (verb == "dclick") {
        doubleClickSector(toInt(rest, 0, 1000));
    } else if (verb == "drag") {
        const auto [dx, dy] = splitWord(second);
        dragHandle(first, toInt(dx, -maxPixels, maxPixels), toInt(dy, -maxPixels, maxPixels));
    } else if (verb == "click") {
        click(toInt(first, -10, 410), toInt(second, -10, 310));
    } else if (verb == "paint") {
        paint();
    } else if (verb == "nest") {
        if (!nested) {
            nestAt = signalCount + qMax(1, toInt(first, 1, 1000));
            nestedLine = second;
        }
    } else if (plugin) {
        if (verb == "pause")
            plugin->pause();
        else if (verb == "resume")
            plugin->resume();
        else if (verb == "filter")
            plugin->setSensorsFilter(QString::fromUtf8(rest));
        else if (verb == "sectors")
            plugin->setSectorsVisible(toBool(rest));
        else if (verb == "captions")
            plugin->setShowCaptions(toBool(rest));
        else if (verb == "edit")
            plugin->allowEditSensors(toBool(rest));
        else if (verb == "minzoom")
            plugin->setMinVisibleZoom(toInt(rest, -100, 100));
    }
    // A root object that gained an adapter meanwhile gets it watched.
    watchAdapters();
}

void Session::check(const QByteArray &step) const
{
    if (!scene)
        return;
    if (const char *fault = announced.sceneFault(scene))
        fail(fault, step);
}

void Session::trace(const QByteArray &step) const
{
    int markers = 0;
    int pulsing = 0;
    QStringList sectors;
    const QList<RadarItem *> items = sectorItems();
    for (const RadarItem *sector : items) {
        markers += sector->objectMarkerCount();
        pulsing += sector->isPulseTimerActive() ? 1 : 0;
        sectors.append(sector->serial() + (sector->isEditing() ? QStringLiteral("*") : QString()));
    }
    QStringList traffic;
    for (const QPointer<JsonRpcObject> &client : clients)
        traffic.append(client ? client->traffic().join(QLatin1Char(' ')) : QStringLiteral("-"));
    fprintf(stderr, "%-40.40s | sectors %s | markers %d | pulsing %d | pulses %d | %s\n", step.constData(),
        qPrintable(sectors.join(QLatin1Char(','))), markers, pulsing, network ? network->pulses().size() : -1,
        qPrintable(traffic.join(QStringLiteral(" || "))));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Qt's own event dispatcher, whose timers run on the virtual clock alone.
    qputenv("QT_NO_GLIB", "1");
    FuzzApp::init();
    VirtualClock::freeze();
    tracing = qEnvironmentVariableIsSet("FUZZ_SESSION_TRACE");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Everything is made afresh for each input, so that a finding reproduces alone.
    Session session;
    session.check("setting up");
    const QList<QByteArray> lines = FuzzApp::inputLines(data, size, maxLines);
    for (const QByteArray &line : lines) {
        session.runLine(line, false);
        // A client that lost its connection is deleted later; the host's event loop lets it go.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        session.check(line);
        if (tracing)
            session.trace(line);
    }
    return 0;
}
