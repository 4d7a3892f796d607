// One radar data connection: follows a host JSON-RPC client, keeps the state of
// its sensors and their objects, and reports it as signals while started.
#pragma once

#include "adapter/rectunion.h"
#include "adapter/smsensor.h"
#include "base/log.h"

#include <QBasicTimer>
#include <QMap>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

class SmAdapter : public QObject
{
    Q_OBJECT

public:
    // rpc is the host's client; it is not owned, but is scheduled for deletion
    // once it reports a lost connection.
    SmAdapter(QObject *rpc, QObject *parent);
    ~SmAdapter() override;

    Q_INVOKABLE void start();
    Q_INVOKABLE void stop();

    // Bounds on what a service can make the adapter hold. Longer serials, and
    // so longer detector names, are refused as invalid input.
    static constexpr int maxSerialLength = 256;
    // A traffic radar tracks a few hundred objects; tracks lost and found again
    // under new ids stay until they expire, so a sensor may hold several times that.
    static constexpr int maxObjectsPerSensor = 2048;
    // Records that wait for the sensor list to give their position.
    static constexpr int maxSensorsWithoutPosition = 1000;
    // A city's radar network has a few hundred sensors; one service may serve
    // several such networks, but not more.
    static constexpr int maxSensors = 10000;

    bool isConnected();
    // Union of the sensors' sector rectangles in map coordinates; null while none is known.
    QRectF bound() const { return m_bound; }

signals:
    void boundChanged();
    void sensorChanged(QString serial, QPointF pos, int angle, qreal radius, qreal sweep, qreal azimuth);
    void sensorDisconnected(QString serial);
    // Emitted for every object of every report, so its arguments go by reference; the
    // normalized signature, by which connections are made, is the same.
    void objectChanged(
        const QString &sensor, int id, const QPointF &pos, qreal angle, qreal speed, qreal length);
    void objectDestroyed(QString sensor, int id);
    void pvr(QString sens_id, int obj_id, int zone, int lane, int line);

public slots:
    void on_sensorEdited(QString sens_serial, QVariantMap props);

private slots:
    void on_rpcConnected(bool conn);
    void on_rpcNotification(QString event_name, QVariant params);
    void on_sensListRespFinished();

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    QObject *postCommand(const QString &method, const QVariant &params);
    void subscribe(const QStringList &events);
    void unsubscribe(const QStringList &events);

    void requestSensorsList();
    void sendSensorsListWhenDue();
    void sendSensorsList();
    void sensorsListReplyDestroyed(QObject *reply);
    // False when the service's answer holds no list.
    bool applySensorsList(QObject *reply);
    void clearSensors(bool keepSensors);

    void updateSensor(const QVariantMap &changes);
    void emitSensorChanged(const QString &serial, const SensorGeometry &geometry);
    bool announceObjects(const QString &serial);
    void updateSectorBound(SmSensor *sensor);
    void updateObjects(const QVariantMap &params);
    bool acceptsSerial(const QString &serial, const char *source);
    bool acceptsNewSensor(const QString &serial, bool hasPosition);
    bool acceptsSensorWithoutPosition(const QString &serial);
    void removeSensor(QMap<QString, SmSensor>::iterator record);
    // False when the object is new and its sensor holds as many as it may.
    bool updateObject(const QString &serial, SmSensor *sensor, const QVariantMap &data, qint64 now);
    // Reads a finite real of an object report; false, with the error logged, when there is none.
    bool readObjectReal(const QVariant &value, const char *invalidText, const QString &serial, double *real);
    // As readObjectReal, storing a value that differs and setting *changed then.
    bool updateObjectReal(
        const QVariant &value, const char *invalidText, const QString &serial, double *stored, bool *changed);
    Q_DECL_COLD_FUNCTION void logInvalidObjectValue(const char *invalidText, const QString &serial);
    void emitPvr(const QVariantMap &params);
    void expireObjects();
    void startExpiryTimer();

    QPointer<QObject> m_rpc;
    int m_timerId = 0;
    bool m_started = false;
    QMap<QString, SmSensor> m_sensors;
    // Counts removals of records and detaches of the map, which end what was found in it.
    quint64 m_sensorRecordsChanged = 0;
    QStringList m_events;
    QString m_category;
    QRectF m_bound;
    // The records' sector rectangles, of which m_bound is the union.
    RectUnion m_sectorBounds;
    int m_sensorsWithoutPosition = 0;
    // At most one sensor list request is open, and one is sent a second at
    // most; those wanted meanwhile are sent as one when it is due. The open
    // reply is only compared with, never used: its destruction clears it.
    QObject *m_openSensorsListReply = nullptr;
    bool m_sensorsListWanted = false;
    qint64 m_sensorsListSentAt = 0;
    bool m_sensorsListSent = false;
    QBasicTimer m_sensorsListTimer;
    bool m_refusingSensorsWithoutPosition = false;
    bool m_refusingSensors = false;
    // What a service repeats in every message is said a few times per window.
    RadarLog::RepeatLimit m_messageFaults;
    RadarLog::RepeatLimit m_objectFaults;
    RadarLog::RepeatLimit m_refusedObjects;
};
