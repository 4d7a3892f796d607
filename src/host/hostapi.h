// What the plug-in requires of the host's objects, in one place: the class
// names it checks, the signals it connects to and the methods it invokes by
// name, with the argument and result types under which they are passed.
// Every invoke returns whether the call could be made.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QMetaMethod>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>

class QGraphicsItem;
class QGraphicsObject;

namespace Host {

// A host method called at traffic rate: looked up once for the object it is
// called on, instead of by name on every call as QMetaObject::invokeMethod does.
class FrequentMethod
{
public:
    explicit FrequentMethod(const char *signature) : m_signature(QMetaObject::normalizedSignature(signature))
    { }

    // Invalid when the object has no method of that signature.
    QMetaMethod of(QObject *object)
    {
        if (object != m_object) {
            m_object = object;
            const QMetaObject *meta = object->metaObject();
            m_method = meta->method(meta->indexOfMethod(m_signature.constData()));
        }
        return m_method;
    }

private:
    QByteArray m_signature;
    QPointer<QObject> m_object;
    QMetaMethod m_method;
};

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

// Called for each per-vehicle record. The result's type is named as moc
// records it, so that the call need not normalize the name each time.
inline bool findItemByName(QObject *network, const QString &name, QGraphicsItem **item)
{
    static FrequentMethod method("findItemByName(QString)");
    const QMetaMethod m = method.of(network);
    return m.isValid() &&
        m.invoke(network, QReturnArgument<QGraphicsItem *>("QGraphicsItem*", *item), Q_ARG(QString, name));
}
inline bool pulseItem(QObject *network, QGraphicsItem *item, const QColor &color, int msec)
{
    static FrequentMethod method("pulseItem(QGraphicsItem*,QColor,int)");
    const QMetaMethod m = method.of(network);
    return m.isValid() &&
        m.invoke(network, Q_ARG(QGraphicsItem *, item), Q_ARG(QColor, color), Q_ARG(int, msec));
}
} // namespace Network

} // namespace Host
