// Tells the operator how a sector edit goes, as any host can see it: it starts
// when a double-click leaves a selected sector with edit handles, it is sent when
// the plug-in posts "changeSensor" through a client, and it comes back when the
// service refuses it or reports the sensor again.
#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

class JsonRpcObject;
class JsonRpcResponse;
class QGraphicsObject;
class QGraphicsScene;
class QGraphicsView;

class EditTracker : public QObject
{
    Q_OBJECT

public:
    // Changes waiting for the service's answer; more are sent untracked.
    static constexpr int maxPending = 100;

    EditTracker(QGraphicsView *view, QObject *parent = nullptr);

    // Follows what is sent through a client, and the service's reports on it.
    void watch(JsonRpcObject *client);
    QString text() const { return m_text; }

signals:
    void textChanged(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void findEditStart();
    void checkEditEnd();
    void onCommandPosted(const QString &method, const QVariant &params, QObject *reply);
    void onReplyFinished(const QString &serial, JsonRpcResponse *reply);
    void onNotification(const QString &event, const QVariant &params);
    void say(const QString &text);

    QGraphicsScene *m_scene;
    QPointer<QGraphicsObject> m_edited;
    QString m_editedSerial;
    bool m_sentSinceEditEnd = false;
    // Serial to the reply of its change, while the service's answer is awaited.
    QHash<QString, QPointer<JsonRpcResponse>> m_pending;
    QString m_text;
};
