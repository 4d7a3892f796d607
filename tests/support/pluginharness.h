// Shared fixture of the root object's tests: a shown host view on a host scene,
// JSON-RPC client doubles, a network plug-in double and the root object, with
// helpers that speak the radar service's notifications. It runs on the virtual
// clock (targets link radarvirtualclock): the root object's timers take no real time.
#pragma once

#include "hostlayer.h"
#include "hostscene.h"
#include "hostview.h"
#include "jsonrpcobject.h"
#include "logcapture.h"
#include "networkplugin.h"
#include "payloads.h"
#include "sectoritems.h"
#include "virtualclock.h"

#include "base/log.h"
#include "items/radaritem.h"
#include "items/smobjectitem.h"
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

// The root object's timers, shorter than the host's so that a test's waits take few
// steps of the clock; tests of the timing itself use the host's.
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

class Harness
{
    // First, so that the root object's timers start on the virtual clock.
    struct FrozenClock
    {
        FrozenClock() { VirtualClock::freeze(); }
    } m_clock;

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
        client->notify(QStringLiteral("sensorChanged"), Payload::sensorChanged(sensor));
    }
    static void reportSensor(JsonRpcObject *client, const QString &serial, const QPointF &pos, int angle = 0)
    {
        reportSensor(client, Payload::sensor(serial, pos, angle));
    }
    static void reportObjects(JsonRpcObject *client, const QString &serial, const QVariantList &objects)
    {
        client->notify(QStringLiteral("objects"), Payload::objects(serial, objects));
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
    QList<RadarItem *> sectors() const { return sectorItems(scene); }
    RadarItem *sector(const QString &serial) const
    {
        const QList<RadarItem *> all = sectors();
        for (RadarItem *item : all) {
            if (item->serial() == serial)
                return item;
        }
        return nullptr;
    }

    // Milliseconds until `done` holds, checked after every one; -1 if not within `timeout`.
    template<typename Predicate>
    static qint64 msecsUntil(Predicate done, int timeout = 5000)
    {
        QElapsedTimer elapsed;
        elapsed.start();
        while (!done()) {
            if (elapsed.elapsed() >= timeout)
                return -1;
            QTest::qWait(1);
        }
        return elapsed.elapsed();
    }

    // The pending evaluation has run (or none was pending).
    bool waitForEvaluation() const
    {
        return QTest::qWaitFor([this] { return !plugin->isEvaluationPending(); }, 5000);
    }
    // The latest an evaluation follows its last request: the quiet time, then the next poll
    // tick, which may come 5 % late, and a millisecond of the check.
    int latestEvaluationMsec() const
    {
        return plugin->intervals().evaluationDelayMsec + plugin->intervals().pollMsec * 105 / 100 + 2;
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
