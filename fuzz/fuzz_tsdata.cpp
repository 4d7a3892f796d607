// Loads the input as a TS data file through the root object, whose view shows
// three sector items (AB12 at angle 0, R90 at angle 90, CD34), loads it again,
// then clears the outlines. Aborts when an item of the scene is NaN or infinite,
// when the second load leaves another number of outlines than the first (a reload
// replaces them), or when an outline stays in the scene after the clearing (one
// the register forgot).

#include "fuzzapp.h"
#include "scenecheck.h"

#include "hostscene.h"
#include "hostview.h"
#include "jsonrpcobject.h"

#include "adapter/smadapter.h"
#include "plugin/radarplugin.h"
#include "plugin/tsoutlineitem.h"

#include "items/radaritem.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

struct Setup
{
    Setup()
    {
        view->resize(400, 300);
        view->centerOn(site);
        plugin->setLoggingLevel(3);
        plugin->setView(view);
        emit view->zoomChanged(16);
        client->setObjectName(QStringLiteral("rpc"));
        client->setConnected(true, false);
        plugin->addSensorsObject(client);
        if (auto *adapter = plugin->findChild<SmAdapter *>())
            adapter->start();
        report(QStringLiteral("AB12"), site, 0);
        report(QStringLiteral("R90"), site + QPointF(0.002, 0), 90);
        report(QStringLiteral("CD34"), site + QPointF(-0.001, 0.001), 45);
        fileName = dir.filePath(QStringLiteral("input.xml"));
    }

    int sectorCount() const
    {
        int count = 0;
        const QList<QGraphicsItem *> items = scene->items();
        for (QGraphicsItem *item : items)
            count += qobject_cast<RadarItem *>(item->toGraphicsObject()) ? 1 : 0;
        return count;
    }

    void report(const QString &serial, const QPointF &pos, int angle)
    {
        client->notify(QStringLiteral("sensorChanged"),
            QVariantMap {{"changes",
                QVariantMap {{"serial", serial}, {"lat", pos.x()}, {"lon", pos.y()}, {"angle", angle},
                    {"radius", 100}, {"sweep", 60}}}});
    }

    const QPointF site {47.0, 8.0};
    HostScene *scene = new HostScene;
    HostView *view = new HostView(scene);
    JsonRpcObject *client = new JsonRpcObject;
    RadarPlugin *plugin = new RadarPlugin;
    QTemporaryDir dir;
    QString fileName;
};

Setup *setup = nullptr;

int outlineCount()
{
    int count = 0;
    const QList<QGraphicsItem *> items = setup->scene->items();
    for (const QGraphicsItem *item : items)
        count += dynamic_cast<const TsOutlineItem *>(item) ? 1 : 0;
    return count;
}

[[noreturn]] void fail(const char *what)
{
    fprintf(stderr, "fuzz_tsdata: %s\n", what);
    abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzApp::init();
    setup = new Setup;
    // Without the sector items every load fails before it reads the outlines.
    if (setup->sectorCount() != 3 || !setup->dir.isValid()) {
        fprintf(stderr, "fuzz_tsdata: the sector items were not made\n");
        abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    {
        QFile file(setup->fileName);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            abort();
        if (file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
            abort();
    }
    setup->plugin->loadSensorTsData(setup->fileName);
    if (const char *fault = SceneCheck::sceneFault(setup->scene))
        fail(fault);
    const int loaded = outlineCount();
    setup->plugin->loadSensorTsData(setup->fileName);
    if (outlineCount() != loaded)
        fail("a reload did not replace the outlines of the first load");
    setup->plugin->clearSensorTsData();
    if (outlineCount() != 0)
        fail("an outline left in the scene after every outline was cleared");
    FuzzApp::finishInput();
    return 0;
}
