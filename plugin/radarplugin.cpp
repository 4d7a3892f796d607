/*
 * Keeps the plug-in's display switches, minimum zoom and paused flag, and reads the starting
 * values from QSettings on construction. The setters change only the running state and do not
 * write it back, so the stored values apply again to the next object. The logging level is not a
 * member: it lives in RadarLog and is shared by the whole process.
 */
#include "radarplugin.h"

#include "log.h"

#include <QSettings>
#include <QTimerEvent>

namespace {

const char settingsGroup[] = "RadarPlugin";

} // namespace

RadarPlugin::RadarPlugin(QObject *parent) : QObject(parent)
{
    m_debounce.invalidate();
    readSettings();
}

RadarPlugin::~RadarPlugin()
{
    unbindView();
}

void RadarPlugin::readSettings()
{
    // Default-constructed, so the store is the one named by the application's organization and
    // application names; the group keeps the plug-in's keys apart from the host's.
    QSettings settings;
    settings.beginGroup(QLatin1String(settingsGroup));
    // The current level is the fallback, so a missing key changes nothing. Stored text that is not
    // a number becomes 0, which turns even errors off.
    RadarLog::setLevel(settings.value(QStringLiteral("logLevel"), RadarLog::level()).toInt());
    m_minVisibleZoom = settings.value(QStringLiteral("minZoom"), 16).toInt();
    // Read as a number: 0 or a missing key hides the sectors, 1 or 2 shows them, and the text
    // "true" converts to 0.
    m_sectorsVisible = settings.value(QStringLiteral("showSectors"), 0).toInt() != 0;
    m_showCaptions = settings.value(QStringLiteral("showObjectsCaption"), 0).toInt() != 0;
    settings.endGroup();
}

int RadarPlugin::loggingLevel() const
{
    return RadarLog::level();
}

void RadarPlugin::setLoggingLevel(int level)
{
    RadarLog::setLevel(level);
}

QString RadarPlugin::moduleVersion() const
{
    return QStringLiteral("0.1.10");
}

void RadarPlugin::setSectorsVisible(bool visible)
{
    if (visible == m_sectorsVisible)
        return;
    m_sectorsVisible = visible;
}

void RadarPlugin::setShowCaptions(bool show)
{
    if (show == m_showCaptions)
        return;
    m_showCaptions = show;
}

void RadarPlugin::setMinVisibleZoom(int zoom)
{
    if (zoom == m_minVisibleZoom)
        return;
    m_minVisibleZoom = zoom;
}

void RadarPlugin::setView(QGraphicsView *) { }

void RadarPlugin::addSensorsObject(QObject *) { }

void RadarPlugin::setKolvarPlugin(QObject *) { }

void RadarPlugin::showSettingsDialog(QWidget *) { }

void RadarPlugin::setSensorsFilter(QString) { }

bool RadarPlugin::loadSensorTsData(QString)
{
    return false;
}

void RadarPlugin::clearSensorTsData(QString) { }

void RadarPlugin::pause()
{
    m_paused = true;
}

void RadarPlugin::resume()
{
    m_paused = false;
}

void RadarPlugin::allowEditSensors(bool) { }

void RadarPlugin::timerEvent(QTimerEvent *) { }

void RadarPlugin::on_layerVisibleChanged(bool) { }

void RadarPlugin::on_viewZoomChanged(int) { }

void RadarPlugin::on_viewMoved(int) { }

void RadarPlugin::on_rpcObjectDestroyed(QObject *) { }

void RadarPlugin::on_sensorBoundChanged() { }

void RadarPlugin::on_sensorChanged(QString, QPointF, int, qreal, qreal, qreal) { }

void RadarPlugin::on_sensorDisconnected(QString) { }

void RadarPlugin::on_objectChanged(QString, int, QPointF, qreal, qreal, qreal) { }

void RadarPlugin::on_objectDestroyed(QString, int) { }

void RadarPlugin::on_pvr(QString, int, int, int, int) { }

void RadarPlugin::on_networksUnloaded() { }

void RadarPlugin::requestEvaluation() { }

void RadarPlugin::evaluateViewport() { }

void RadarPlugin::unbindView() { }
