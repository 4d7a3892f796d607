// Feeds the input as a script of JSON-RPC traffic into a started adapter wired
// into a root object with a bound view, then paints the view, so that sector
// items, object markers and detector pulses all see the data.
//
// One message per line, "<name> <JSON text>":
//   sensorChanged|objects|pvr|<other> <params>  a notification with the parsed params
//   sensorsList <answer>                        the answer to the latest sensorsList request
//   drop                                        the latest sensorsList reply is deleted unanswered
//   repeat <n> <line>                           the line n times (12,000 in all), "$N" standing
//                                               for 0 to n - 1: more sensors than a connection holds
//   connected <0|1>                             the client's connection state changes
//   start | stop                                the adapter is started or stopped (these three
//                                               4 times in all per input)
//   wait <ms>                                   time passes (at most 10 s), timers run
// After every line (every 64th and the last while it holds over 1,000 items) the
// scene is checked: no sector item of a sensor that is gone, one per serial,
// markers under their sector item, nothing NaN or infinite.

#include "fuzzapp.h"
#include "scenecheck.h"
#include "virtualclock.h"

#include "hostlayer.h"
#include "hostscene.h"
#include "hostview.h"
#include "jsonrpcobject.h"
#include "networkplugin.h"

#include "adapter/smadapter.h"
#include "plugin/radarplugin.h"

#include <QImage>
#include <QJsonDocument>
#include <QPainter>
#include <QPointer>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// The view shows about 650 x 700 m around this point at zoom 16.
const QPointF site(47.0, 8.0);

QVariant parseParams(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).toVariant();
}

bool parseState(const QByteArray &text)
{
    const QByteArray state = text.trimmed();
    return !(state.isEmpty() || state == "0" || state == "false");
}

// Repeated lines an input may run in all: room for more sensors than a connection holds.
constexpr int maxRepeats = 12000;
int repeatsLeft = 0;
// Starts, stops and connection changes an input may make: with 10,000 sensors held each
// announces or withdraws all of them.
constexpr int maxStateChanges = 4;
int stateChangesLeft = 0;
constexpr int maxWaitMsec = 10000;
constexpr int waitSliceMsec = 500;

void wait(int msecs)
{
    for (int passed = 0; passed < msecs; passed += waitSliceMsec) {
        VirtualClock::advance(qMin(waitSliceMsec, msecs - passed));
        QCoreApplication::processEvents();
    }
}

void runLine(const QByteArray &line, JsonRpcObject *client, SmAdapter *adapter)
{
    const int space = line.indexOf(' ');
    const QByteArray name = space < 0 ? line : line.left(space);
    const QByteArray rest = space < 0 ? QByteArray() : line.mid(space + 1);

    if (name == "repeat") {
        const int next = rest.indexOf(' ');
        const int count = next < 0 ? 0 : qBound(0, rest.left(next).toInt(), repeatsLeft);
        repeatsLeft -= count;
        const QByteArray repeated = rest.mid(next + 1);
        // Not nested: a repeated repeat would multiply.
        if (repeated.startsWith("repeat"))
            return;
        for (int i = 0; i < count && client; ++i)
            runLine(QByteArray(repeated).replace("$N", QByteArray::number(i)), client, adapter);
    } else if (name == "wait") {
        wait(qBound(0, rest.trimmed().toInt(), maxWaitMsec));
    } else if (name == "drop") {
        const QList<JsonRpcResponse *> replies = client->replies(QStringLiteral("sensorsList"));
        if (!replies.isEmpty())
            delete replies.last();
    } else if (name == "sensorsList") {
        const QList<JsonRpcResponse *> replies = client->replies(QStringLiteral("sensorsList"));
        if (replies.isEmpty())
            return;
        JsonRpcResponse *reply = replies.last();
        reply->setAnswer(parseParams(rest).toMap());
        emit reply->finished();
    } else if ((name == "connected" || name == "start" || name == "stop") && stateChangesLeft-- <= 0) {
        return;
    } else if (name == "connected") {
        client->setConnected(parseState(rest));
    } else if (name == "start") {
        if (adapter)
            adapter->start();
    } else if (name == "stop") {
        if (adapter)
            adapter->stop();
    } else {
        client->notify(QString::fromUtf8(name), parseParams(rest));
    }
}

void check(const SceneCheck::AnnouncedSensors &announced, const QGraphicsScene *scene, const QByteArray &line)
{
    if (const char *fault = announced.sceneFault(scene)) {
        fprintf(stderr, "fuzz_notifications: %s (after \"%.200s\")\n", fault, line.constData());
        abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("QT_NO_GLIB", "1");
    FuzzApp::init();
    VirtualClock::freeze();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Everything is made afresh for each input, so that a finding reproduces alone.
    auto *scene = new HostScene;
    auto *view = new HostView(scene);
    view->resize(400, 300);
    view->centerOn(site);
    auto *network = new NetworkPlugin;
    network->addDetector(QStringLiteral("smsensAB12z1"), scene);
    network->addDetector(QStringLiteral("smsensAB12l0l1"), scene);
    auto *plugin = new RadarPlugin;
    plugin->setLoggingLevel(3);
    plugin->setView(view);
    emit view->zoomChanged(16);
    plugin->setKolvarPlugin(network);
    plugin->setSectorsVisible(true);
    plugin->setShowCaptions(true);
    plugin->allowEditSensors(true);

    QPointer<JsonRpcObject> client = new JsonRpcObject;
    client->setObjectName(QStringLiteral("rpc"));
    client->setConnected(true, false);
    plugin->addSensorsObject(client);
    // Started at once rather than after the viewport debounce.
    QPointer<SmAdapter> adapter = plugin->findChild<SmAdapter *>();
    if (!adapter) {
        fprintf(stderr, "fuzz_notifications: the root object made no adapter\n");
        abort();
    }
    SceneCheck::AnnouncedSensors announced;
    announced.watch(adapter);
    adapter->start();

    const QList<QByteArray> lines =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size)).split('\n');
    repeatsLeft = maxRepeats;
    stateChangesLeft = maxStateChanges;
    int lineNumber = 0;
    for (const QByteArray &line : lines) {
        if (!client)
            break;
        runLine(line, client, adapter);
        // A client that lost its connection is deleted later; let it go now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (SceneCheck::isDue(scene, ++lineNumber, lines.size()))
            check(announced, scene, line);
    }

    QImage image(200, 150, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        view->render(&painter);
    }

    delete plugin;
    delete client.data();
    delete network;
    delete view;
    delete scene;
    FuzzApp::finishInput();
    return 0;
}
