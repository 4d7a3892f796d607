// What the plug-in requires of the host's objects, in one place: the class
// names it checks, the signals it connects to and the methods it invokes by
// name, with the argument and result types under which they are passed.
// Every invoke returns whether the call could be made.
#pragma once

#include <QColor>
#include <QMetaObject>
#include <QObject>
#include <QStringList>
#include <QVariant>

class QGraphicsItem;
class QGraphicsObject;

namespace Host {

// The host's JSON-RPC client.
namespace Rpc {
constexpr char className[] = "JsonRpcObject";
inline const char *connectedSignal()
{
    return SIGNAL(connected(bool));
}
inline const char *notificationSignal()
{
    return SIGNAL(notification(QString, QVariant));
}

inline bool isConnected(QObject *rpc, bool *connected)
{
    return QMetaObject::invokeMethod(rpc, "isConnected", Q_RETURN_ARG(bool, *connected));
}
inline bool postCommand(QObject *rpc, const QString &method, const QVariant &params, QObject **reply)
{
    return QMetaObject::invokeMethod(
        rpc, "postCommand", Q_RETURN_ARG(QObject *, *reply), Q_ARG(QString, method), Q_ARG(QVariant, params));
}
inline bool subscribe(QObject *rpc, const QStringList &events)
{
    return QMetaObject::invokeMethod(rpc, "subscribe", Q_ARG(QStringList, events));
}
inline bool unsubscribe(QObject *rpc, const QStringList &events)
{
    return QMetaObject::invokeMethod(rpc, "unsubscribe", Q_ARG(QStringList, events));
}
} // namespace Rpc

// A reply of the JSON-RPC client (class JsonRpcResponse).
namespace Reply {
constexpr char className[] = "JsonRpcResponse";
inline const char *finishedSignal()
{
    return SIGNAL(finished());
}

inline bool answer(QObject *reply, QVariantMap *result)
{
    return QMetaObject::invokeMethod(reply, "answer", Q_RETURN_ARG(QVariantMap, *result));
}
} // namespace Reply

// The host's map view (a QGraphicsView) and its scene.
namespace View {
inline const char *zoomChangedSignal()
{
    return SIGNAL(zoomChanged(int));
}
} // namespace View

namespace Scene {
inline bool addLayer(QObject *scene, const QString &name, QGraphicsObject **layer)
{
    return QMetaObject::invokeMethod(
        scene, "addLayer", Q_RETURN_ARG(QGraphicsObject *, *layer), Q_ARG(QString, name));
}
} // namespace Scene

// A map layer made by the scene (a QGraphicsObject).
namespace Layer {
inline const char *visibleChangedSignal()
{
    return SIGNAL(visibleChanged(bool));
}

inline bool addItem(QObject *layer, QGraphicsItem *item)
{
    return QMetaObject::invokeMethod(layer, "addItem", Q_ARG(QGraphicsItem *, item));
}
} // namespace Layer

// The host's traffic network plug-in.
namespace Network {
inline const char *networksUnloadedSignal()
{
    return SIGNAL(networksUnloaded());
}

inline bool findItemByName(QObject *network, const QString &name, QGraphicsItem **item)
{
    return QMetaObject::invokeMethod(
        network, "findItemByName", Q_RETURN_ARG(QGraphicsItem *, *item), Q_ARG(QString, name));
}
inline bool pulseItem(QObject *network, QGraphicsItem *item, const QColor &color, int msec)
{
    return QMetaObject::invokeMethod(
        network, "pulseItem", Q_ARG(QGraphicsItem *, item), Q_ARG(QColor, color), Q_ARG(int, msec));
}
} // namespace Network

} // namespace Host
