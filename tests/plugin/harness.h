// Shared fixture of the root object's tests: a shown host view on a host scene,
// JSON-RPC client doubles, a network plug-in double and the root object, with
// helpers that speak the radar service's notifications.
#pragma once

#include "hostlayer.h"
#include "hostscene.h"
#include "hostview.h"
#include "jsonrpcobject.h"
#include "networkplugin.h"

#include "items/radaritem.h"
#include "items/smobjectitem.h"
#include "plugin/log.h"
#include "plugin/radarplugin.h"

#include <QPointer>
#include <QtTest>

#include <memory>

namespace Fixture {

// Two sites about 15 km apart; a 400 x 300 view at zoom 16 shows about 650 x 700 m.
inline QPointF siteA()
{
    return QPointF(47.0, 8.0);
}
inline QPointF siteB()
{
    return QPointF(47.1, 8.2);
}

inline QVariantMap sensorMap(const QString &serial, const QPointF &pos, int angle = 0, double radius = 100)
{
    return {{"serial", serial}, {"lat", pos.x()}, {"lon", pos.y()}, {"angle", angle}, {"radius", radius},
        {"sweep", 60}};
}

inline QVariantMap objectMap(int id, double x, double y, double heading = 0, double speed = 10)
{
    return {{"id", id}, {"x", x}, {"y", y}, {"heading", heading}, {"length", 4.5}, {"speed", speed}};
}

inline QVariantMap pvrMap(const QString &serial, int object, int zone, int lane = -1, int line = -1)
{
    return {{"sens_id", serial}, {"obj_id", object}, {"zone", zone}, {"lane", lane}, {"line", line}};
}

// The root object's timers, short enough to spare the tests real waiting and long
// enough that a loaded machine keeps requests and evaluations in order.
inline RadarPlugin::Intervals shortIntervals()
{
    RadarPlugin::Intervals intervals;
    intervals.pollMsec = 10;
    intervals.evaluationDelayMsec = 50;
    intervals.pulseMsec = 200;
    return intervals;
}

inline QStringList repeated(int count, const QString &line)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines.append(line);
    return lines;
}

} // namespace Fixture

// Collects every message of the process while it lives, instead of printing it.
class LogCapture
{
public:
    LogCapture() : m_previous(qInstallMessageHandler(&LogCapture::handle)) { current() = this; }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        current() = nullptr;
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    // Lines of one type, in order.
    QStringList lines(QtMsgType type) const { return m_lines.value(type); }
    QStringList radarLines(QtMsgType type) const
    {
        return lines(type).filter(QRegularExpression(QStringLiteral("^RadarPlugin: ")));
    }
    void clear() { m_lines.clear(); }

private:
    static LogCapture *&current()
    {
        static LogCapture *capture = nullptr;
        return capture;
    }
    static void handle(QtMsgType type, const QMessageLogContext &, const QString &text)
    {
        if (current())
            current()->m_lines[type].append(text);
    }

    QtMessageHandler m_previous;
    QMap<QtMsgType, QStringList> m_lines;
};

class Harness
{
public:
    explicit Harness(const RadarPlugin::Intervals &intervals = Fixture::shortIntervals())
        : plugin(std::make_unique<RadarPlugin>())
    {
        plugin->setIntervalsForTesting(intervals);
        view->resize(400, 300);
        view->show();
        view->centerOn(Fixture::siteA());
    }
    ~Harness()
    {
        plugin.reset();
        delete clientOwner;
        delete network;
        delete view;
        delete scene;
    }

    HostLayer *layer() const { return scene ? scene->layer(QStringLiteral("Radars")) : nullptr; }

    // Binds the view and reports its zoom level, as the host does once it is set up.
    void bind(int zoom = 16)
    {
        plugin->setView(view);
        emitZoom(zoom);
    }
    void emitZoom(int zoom) { emit view->zoomChanged(zoom); }

    JsonRpcObject *addClient(const QString &name = QStringLiteral("rpc"), bool connected = true)
    {
        auto *client = new JsonRpcObject(clientOwner);
        client->setObjectName(name);
        client->setConnected(connected, false);
        plugin->addSensorsObject(client);
        return client;
    }

    static void reportSensor(JsonRpcObject *client, const QVariantMap &sensor)
    {
        client->notify(QStringLiteral("sensorChanged"), QVariantMap {{"changes", sensor}});
    }
    static void reportSensor(JsonRpcObject *client, const QString &serial, const QPointF &pos, int angle = 0)
    {
        reportSensor(client, Fixture::sensorMap(serial, pos, angle));
    }
    static void reportObjects(JsonRpcObject *client, const QString &serial, const QVariantList &objects)
    {
        client->notify(QStringLiteral("objects"),
            QVariantMap {{"event_data", QVariantMap {{"sensor", serial}, {"obj_data", objects}}}});
    }
    static void reportPvr(JsonRpcObject *client, const QVariantMap &record)
    {
        client->notify(QStringLiteral("pvr"), record);
    }

    // Started adapters subscribe objects and per-vehicle records; stopped ones unsubscribe them.
    static int starts(const JsonRpcObject *client)
    {
        return client->traffic().count(QStringLiteral("subscribe(sensorChanged,objects,pvr)"));
    }
    static int stops(const JsonRpcObject *client)
    {
        return client->traffic().count(QStringLiteral("unsubscribe(objects,pvr)"));
    }
    static bool isStarted(const JsonRpcObject *client) { return starts(client) > stops(client); }

    // Every sector item in the scene, wherever it was put.
    QList<RadarItem *> sectors() const
    {
        QList<RadarItem *> found;
        if (!scene)
            return found;
        const QList<QGraphicsItem *> all = scene->items(Qt::AscendingOrder);
        for (QGraphicsItem *item : all) {
            if (auto *sector = qobject_cast<RadarItem *>(item->toGraphicsObject()))
                found.append(sector);
        }
        return found;
    }
    RadarItem *sector(const QString &serial) const
    {
        const QList<RadarItem *> all = sectors();
        for (RadarItem *item : all) {
            if (item->serial() == serial)
                return item;
        }
        return nullptr;
    }

    // The pending evaluation has run (or none was pending).
    bool waitForEvaluation() const
    {
        return QTest::qWaitFor([this] { return !plugin->isEvaluationPending(); }, 5000);
    }
    // Longer than any request waits for its evaluation: for checks that none comes.
    int evaluationWindow() const
    {
        return plugin->intervals().evaluationDelayMsec + 2 * plugin->intervals().pollMsec + 50;
    }

    bool anyPulsing() const
    {
        const QList<RadarItem *> all = sectors();
        return std::any_of(
            all.cbegin(), all.cend(), [](RadarItem *item) { return item->isPulseTimerActive(); });
    }

    // A bound view at zoom 16 with the client's sensor on screen, its adapter started.
    bool showSensor(JsonRpcObject *client, const QString &serial, const QPointF &pos = Fixture::siteA())
    {
        reportSensor(client, serial, pos);
        return QTest::qWaitFor([&] { return isStarted(client) && sector(serial); }, 5000);
    }

    QPointer<HostScene> scene = new HostScene;
    QPointer<HostView> view = new HostView(scene);
    QPointer<QObject> clientOwner = new QObject;
    QPointer<NetworkPlugin> network = new NetworkPlugin;
    std::unique_ptr<RadarPlugin> plugin;
};
