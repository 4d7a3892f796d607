/*
 * Speaks JSON-RPC to one service on behalf of the GUI thread: numbers the requests, matches the
 * answers to them and turns everything else into signals. open() sets up a worker thread and an
 * inbox shared with it; calls to the connection are queued into that thread, and the worker queues
 * drainInbox() back. drainInbox() works in time slices and passes events to handle(), which keeps
 * the connected and closed state and settles the waiting replies. Receivers may delete this object
 * or start a nested event loop while an event is handled, and the order of steps allows for both.
 */
#include "jsonrpcobject.h"

#include "jsonrpcresponse.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QTimer>

#include <cmath>
#include <utility>

namespace { } // namespace

JsonRpcObject::JsonRpcObject(const QUrl &url, QObject *parent) : QObject(parent), m_url(url)
{
    setObjectName(url.toString());
}

JsonRpcObject::~JsonRpcObject()
{
    // The connection is deleted in its own thread as that thread finishes.
    if (m_thread) {
        // Waiting makes sure that the worker no longer uses this object as its client when the
        // members go.
        m_thread->quit();
        m_thread->wait();
    }
}

void JsonRpcObject::open()
{
    if (m_opened)
        return;
    m_opened = true;
    m_inbox = std::make_shared<RpcInbox>();
    m_thread = new QThread(this);
    m_thread->setObjectName(QStringLiteral("rpc %1").arg(m_url.authority()));
    // Made without a parent, because an object that has one cannot be moved to another thread.
    m_connection = new JsonRpcConnection(m_url, m_keepAlive, m_inbox, this);
    m_connection->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_connection, &QObject::deleteLater);
    m_thread->start();
    JsonRpcConnection *connection = m_connection;
    QMetaObject::invokeMethod(
        connection, [connection] { connection->open(); }, Qt::QueuedConnection);
}

void JsonRpcObject::close()
{
    // Only asks for the close. The end itself arrives later through the inbox, like any other
    // loss.
    if (JsonRpcConnection *connection = m_connection)
        QMetaObject::invokeMethod(
            connection, [connection] { connection->close(); }, Qt::QueuedConnection);
}

quint16 JsonRpcObject::localPort() const
{
    return m_connection ? m_connection->localPort() : 0;
}

int JsonRpcObject::treesReused() const
{
    return m_connection ? m_connection->treesReused() : 0;
}

// False from open() until the Connected event is handled, and again after a loss.
bool JsonRpcObject::isConnected() const
{
    return m_connected && !m_closed;
}

QObject *JsonRpcObject::postCommand(QString method, QVariant params)
{
    // A number is used up even when the request fails for want of a connection, so no two replies
    // share one.
    const qint64 id = m_nextId++;
    auto *reply = new JsonRpcResponse(id, this);
    if (!isConnected()) {
        // Finish later, so that the caller can connect to the reply first.
        QTimer::singleShot(
            0, reply, [reply] { reply->fail(notConnectedError, QStringLiteral("not connected")); });
        return reply;
    }
    QJsonObject request {{QStringLiteral("jsonrpc"), QStringLiteral("2.0")}, {QStringLiteral("id"), id},
        {QStringLiteral("method"), method}};
    // An invalid value leaves "params" out altogether instead of sending null.
    if (params.isValid())
        request.insert(QStringLiteral("params"), QJsonValue::fromVariant(params));
    m_pending.insert(id, reply);
    // A request the connection cannot send any more fails when its loss is handed on.
    const QString text = QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact));
    JsonRpcConnection *connection = m_connection;
    QMetaObject::invokeMethod(
        connection, [connection, text] { connection->send(text); }, Qt::QueuedConnection);
    emit commandPosted(method, params, reply);
    return reply;
}

void JsonRpcObject::subscribe(QStringList events)
{
    postCommand(QStringLiteral("subscribe"), QJsonArray::fromStringList(events).toVariantList());
}

void JsonRpcObject::unsubscribe(QStringList events)
{
    postCommand(QStringLiteral("unsubscribe"), QJsonArray::fromStringList(events).toVariantList());
}

void JsonRpcObject::drainInbox()
{
    m_drainPosted = false;
    // A slot called from handle() may delete this object; the guard tells, and nothing of it is
    // touched afterwards.
    const QPointer<JsonRpcObject> self(this);
    int shedNow = 0;
    QElapsedTimer slice;
    slice.start();
    // What arrives while these are handed on joins them, so that a burst makes one frame.
    // A receiver may run a nested event loop that drains too: both take from the front.
    while (slice.elapsed() < handOnSliceMs) {
        if (m_taken.empty()) {
            std::deque<RpcEvent> fresh = m_inbox->takeAll();
            for (RpcEvent &event : fresh)
                m_taken.push_back(std::move(event));
            if (m_taken.empty())
                break;
        }
        // Taken off the queue before it is handled, so that a nested drain goes on with the next
        // event and does not repeat this one.
        RpcEvent event = std::move(m_taken.front());
        m_taken.pop_front();
        // Shrinks the backlog whether the event is then handled or shed, so the worker can admit
        // more.
        m_inbox->handled(event);
        // The age is measured against the newest arrival, not the present time. The limit is
        // turned from milliseconds into nanoseconds in 64 bits; in 32 bits the product would
        // overflow from 2148 ms on.
        if (event.sheddable &&
            m_inbox->newestArrivalNs() - event.arrivalNs > qint64(maxObjectsWaitMs) * 1000000) {
            ++shedNow;
        } else {
            handle(event);
            if (!self)
                return;
        }
        // Shed messages are handed back as well, since their trees serve as spares just the same.
        // Connection events hold no tree.
        if (event.kind == RpcEvent::Message)
            m_recycled.push_back(std::move(event));
    }
    // The worker wakes the client for what arrives from now on; what is taken already needs a reminder.
    if (!m_taken.empty() && !m_drainPosted) {
        m_drainPosted = true;
        QMetaObject::invokeMethod(this, &JsonRpcObject::drainInbox, Qt::QueuedConnection);
    }
    m_inbox->recycle(std::move(m_recycled));
    // recycle() may have moved the vector away; clear() puts it into a known state for the next
    // slice.
    m_recycled.clear();
    // Adds what the worker refused on arrival to what grew too old in the queue here.
    shedNow += m_inbox->takeShed();
    if (shedNow > 0)
        reportShed(shedNow);
    emit sliceHandedOn();
}

void JsonRpcObject::reportShed(int count)
{
    m_shed += count;
    m_shedSinceLog += count;
    // The log is limited to one line per interval, with the counts summed up; the signal below
    // goes out each time.
    if (!m_sinceShedLog.isValid() || m_sinceShedLog.elapsed() >= shedLogIntervalMs) {
        qWarning("maphost: %s: the map is behind; %d object notifications shed (%d in all)",
            qPrintable(m_url.toString()), m_shedSinceLog, m_shed);
        m_shedSinceLog = 0;
        m_sinceShedLog.start();
    }
    emit shed(count);
}

void JsonRpcObject::handle(const RpcEvent &event)
{
    switch (event.kind) {
    case RpcEvent::Connected:
        m_connected = true;
        emit connected(true);
        return;
    case RpcEvent::Lost:
    case RpcEvent::Failed:
        if (m_closed)
            return;
        // Set before the replies fail: a receiver that posts a new command at once then gets "not
        // connected", and its reply does not join the pending ones.
        m_closed = true;
        m_errorString = event.reason;
        failPending(connectionLostError, QStringLiteral("connection lost"));
        if (event.kind == RpcEvent::Lost)
            emit connected(false);
        else
            emit failed(event.reason);
        return;
    case RpcEvent::Message:
        if (m_closed)
            return;
        handleMessage(event.message);
        emit messageHandled(event.arrivalNs);
        return;
    }
}

void JsonRpcObject::handleMessage(const QVariantMap &object)
{
    const auto id = object.constFind(QStringLiteral("id"));
    // An id of null counts as none, so a method that comes with one is passed on as a
    // notification.
    const bool hasId = id != object.constEnd() && id->userType() != QMetaType::Nullptr;
    const QVariant method = object.value(QStringLiteral("method"));
    if (method.userType() == QMetaType::QString) {
        // Requests from the server are not served; notifications are passed on.
        if (!hasId)
            emit notification(method.toString(), object.value(QStringLiteral("params")));
        return;
    }
    if (!hasId || id->userType() != QMetaType::Double ||
        (!object.contains(QStringLiteral("result")) && !object.contains(QStringLiteral("error"))))
        return;
    // Only the whole numbers this client has sent can match; any other number
    // (a fraction, or one beyond every id, even beyond qint64) matches none.
    const double number = id->toDouble();
    // With m_nextId at 5, an id of 4 passes, while 0, 2.5 and 5 are ignored. The negated test also
    // turns NaN away. The range is checked before the cast, because converting a double beyond
    // qint64 is undefined.
    if (!(number >= 1 && number < double(m_nextId)) || number != std::floor(number))
        return;
    // take() removes the entry, so a second answer with the same id finds nothing. The pointer is
    // also null if the reply has been deleted meanwhile.
    const QPointer<JsonRpcResponse> reply = m_pending.take(qint64(number));
    if (reply)
        reply->finish(object);
}

void JsonRpcObject::failPending(int code, const QString &message)
{
    // Emptied first, so that receivers can post commands or end up here again without changing the
    // map being walked.
    const auto pending = std::exchange(m_pending, {});
    for (const QPointer<JsonRpcResponse> &reply : pending) {
        // Checked one by one, as the receiver of an earlier failure may have deleted a later
        // reply.
        if (reply)
            reply->fail(code, message);
    }
}
