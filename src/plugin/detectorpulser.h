// Flashes the host's detector that a per-vehicle record names. Items the network
// plug-in returned are cached until it unloads its networks; names it did not
// supply are remembered, so that each is asked for once.
#pragma once

#include "plugin/unknowndetectors.h"

#include <QColor>
#include <QCoreApplication>
#include <QMap>
#include <QPointer>
#include <QString>

class QGraphicsItem;

class DetectorPulser
{
    // Its texts are the root object's, in whose name it works.
    Q_DECLARE_TR_FUNCTIONS(RadarPlugin)

public:
    static constexpr Qt::GlobalColor color = Qt::green;

    // The flash's length, for the detector and for its object's marker.
    int pulseMsec() const { return m_pulseMsec; }
    void setPulseMsec(int msec) { m_pulseMsec = msec; }

    QObject *network() const { return m_network; }
    void setNetwork(QObject *network) { m_network = network; }

    // Flashes the detector of the record; false when there is none to flash. A name the
    // network plug-in does not supply is remembered, whether or not a client listed its sensor:
    // the names are bounded, and go with their sensor or with the view.
    bool pulse(const QString &serial, int objectId, int zone, int lane, int line);

    // The network plug-in deletes the items it returned.
    void forgetItems() { m_items.clear(); }
    // The sensor went: its detectors may be known next time.
    void forgetSensor(const QString &serial);
    void clear();

    static QString detectorName(const QString &serial, int zone, int lane, int line);

private:
    QGraphicsItem *lookUp(const QString &name);

    QPointer<QObject> m_network;
    QMap<QString, QGraphicsItem *> m_items;
    UnknownDetectors m_unknown;
    int m_pulseMsec = 1000;
};
