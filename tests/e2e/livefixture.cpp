/*
 * Starts and tears down a simulator process and an in-process map host, and answers questions
 * about both. useOwnSettings comes first, then startSimulator, which reads the network file the
 * simulator wrote, then startHost, which shows that network and connects to the simulator's URL.
 * The statistics helpers find the host's connection among the simulator's by the local port of the
 * host's client.
 */
#include "livefixture.h"

#include "jsonrpcobject.h"
#include "maplayer.h"
#include "mapview.h"
#include "pluginhost.h"
#include "rpcconnector.h"

#include "geo/geoconfig.h"

#include <QCoreApplication>
#include <QGraphicsItem>
#include <QSettings>
#include <QtTest>

bool LiveFixture::useOwnSettings()
{
    if (!m_settingsDir.isValid())
        return false;
    QCoreApplication::setOrganizationName(QStringLiteral("RadarMapTests"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settingsDir.path());
    return true;
}

bool LiveFixture::startSimulator(QString *error)
{
    // Wipes whatever store is current, so useOwnSettings must have redirected it before.
    QSettings().clear();
    m_sim = std::make_unique<SimProcess>();
    if (!m_sim->start()) {
        *error = m_sim->error();
        return false;
    }
    if (!NetworkData::read(m_sim->networkFile(), &m_network, error))
        return false;
    setGeoCentralMeridian(m_network.centralMeridian);
    return true;
}

void LiveFixture::stopAll()
{
    // The host goes first, while the simulator it is connected to still runs. Resetting an empty
    // pointer does nothing, so this also works after a failed start.
    m_host.reset();
    m_sim.reset();
}

bool LiveFixture::startHost(int zoom)
{
    m_host = std::make_unique<MapHost>();
    MapView *view = m_host->view();
    view->resize(1000, 700);
    view->show();
    if (!QTest::qWaitForWindowExposed(view))
        return false;
    view->setZoom(zoom);
    m_host->showNetwork(m_network);
    if (!m_host->loadPlugin({QStringLiteral(RADAR_PLUGIN_FILE)})) {
        qWarning("%s", qPrintable(m_host->plugin()->errorString()));
        return false;
    }
    m_host->addService(m_sim->url());
    return true;
}

JsonRpcObject *LiveFixture::hostClient() const
{
    // value(0) gives null for an empty list, on which constFirst must not be called.
    return m_host->connectors().value(0) ? m_host->connectors().constFirst()->client() : nullptr;
}

QVariantMap LiveFixture::hostStats()
{
    JsonRpcObject *client = hostClient();
    return client ? m_sim->connectionStats(client->localPort()) : QVariantMap();
}

bool LiveFixture::objectsSubscribed()
{
    return hostStats()
        .value(QStringLiteral("subscriptions"))
        .toStringList()
        .contains(QStringLiteral("objects"));
}

qint64 LiveFixture::objectsSent()
{
    // -1 means that there is no count, as opposed to a count of 0.
    return hostStats()
        .value(QStringLiteral("sent"))
        .toMap()
        .value(QStringLiteral("objects"), -1)
        .toLongLong();
}

QGraphicsItem *LiveFixture::sector(const QString &serial) const
{
    MapLayer *layer = m_host->pluginLayer();
    if (!layer)
        return nullptr;
    const auto sectors = layer->childItems();
    for (QGraphicsItem *item : sectors) {
        if (serialOf(item) == serial)
            return item;
    }
    return nullptr;
}
