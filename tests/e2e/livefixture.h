// Shared fixture of the end-to-end tests: radarsim on a free loopback port, and
// maphost's objects with the real plug-in file, checked through what the scene
// shows and what the simulator counts.
#pragma once

#include "simprocess.h"

#include "maphost.h"
#include "networkfile.h"
#include "sectorprobe.h"

#include <QObject>
#include <QTemporaryDir>

#include <memory>

class JsonRpcObject;
class QGraphicsItem;

// Generous: the machines are shared, and the plug-in evaluates the viewport
// only after 500 to 1000 ms of quiet.
constexpr int appearMs = 20000;

using SectorProbe::serialOf;

class LiveFixture : public QObject
{
    Q_OBJECT

protected:
    // For initTestCase: settings in a directory of their own.
    bool useOwnSettings();
    // For init and cleanup: a simulator with its network for each test function.
    bool startSimulator(QString *error);
    void stopAll();

    bool startHost(int zoom);
    JsonRpcObject *hostClient() const;
    QVariantMap hostStats();
    bool objectsSubscribed();
    qint64 objectsSent();
    QGraphicsItem *sector(const QString &serial) const;

    QTemporaryDir m_settingsDir;
    std::unique_ptr<SimProcess> m_sim;
    std::unique_ptr<MapHost> m_host;
    NetworkData m_network;
};
