// Chooses the geo library's central meridian from the first sensor list that a
// service answers, when nothing else gave one, before the plug-in converts
// anything: newly connected clients are held back from the plug-in until then.
#pragma once

#include "hostnotice.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

class JsonRpcObject;
class SensorRegistry;

class SensorMeridian : public QObject
{
    Q_OBJECT

public:
    // A service that has not answered its sensor list by then is given up on.
    static constexpr int listWaitMs = 5000;

    explicit SensorMeridian(SensorRegistry *registry, QObject *parent = nullptr);

    // Until the first list is read, clients are held.
    void start();
    bool isPending() const { return m_pending; }
    bool holds(const QObject *client) const;
    // Takes a newly connected client whose sensor list the registry has asked for. False when no
    // choice is pending: the client may go to the plug-in at once.
    bool hold(JsonRpcObject *client);
    void setListWaitMs(int ms) { m_listWait.setInterval(ms); }

signals:
    // The meridian is set, or stays where it was, with a line saying which.
    void decided(const HostNotice &description);
    // A held client, still connected, for the plug-in.
    void released(JsonRpcObject *client);

private:
    void onList(const QUrl &service, bool answered);
    void decide(bool chosen, double longitude, const HostNotice &description);

    SensorRegistry *m_registry;
    QList<QPointer<JsonRpcObject>> m_held;
    QTimer m_listWait;
    bool m_pending = false;
};
