// Holds the plug-in's conversation with a radar data service and judges what the
// service sends against the rules of Report:
//   listen:  sensorsList, subscribe ["sensorChanged"], then a quiet window;
//   start:   sensorsList, subscribe ["sensorChanged", "objects", "pvr"], then a window;
//   stop:    unsubscribe ["objects", "pvr"], then a window;
//   edit:    only when asked, changeSensor and back again.
// Every wait is bounded, so a run ends in a known time whatever the service does.
#pragma once

#include "report.h"
#include "rules.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QUrl>
#include <QWebSocket>

#include <functional>

class Checker : public QObject
{
    Q_OBJECT

public:
    struct Settings
    {
        QUrl url;
        QString editSerial; // empty: read-only
        int windowMs = 2000;
        int answerTimeoutMs = 5000;
    };

    // Time a service may take to act on an unsubscribe after answering it.
    static constexpr int unsubscribeGraceMs = 250;

    explicit Checker(const Settings &settings, QObject *parent = nullptr);

    // False with *error when no connection could be made; otherwise the report is complete.
    bool run(Report *report, QString *error);

private:
    enum Subscription { NotSubscribed, Subscribed, Unsubscribing, Unsubscribed };

    void onMessage(const QString &text);
    void onResponse(const QJsonObject &message);
    void onNotification(const QString &method, const QJsonValue &params);
    // False for a notification that came before it was subscribed.
    bool checkSubscription(const QString &method);

    qint64 send(const QString &method, const QJsonValue &params = QJsonValue(QJsonValue::Undefined));
    // Runs the event loop until done() holds or the time is up; returns done().
    bool waitFor(const std::function<bool()> &done, int timeoutMs);
    void wait(int ms);
    // The result of an answered request, or undefined after a failure of the rule.
    QJsonValue resultOf(qint64 id, Report::Rule rule);
    void checkSensorsList(qint64 id);
    void edit();
    bool sensorIs(const QString &serial, double lat, double lon, int angle) const;
    void skipUnseen();

    Settings m_settings;
    QWebSocket m_socket;
    Report *m_report = nullptr;
    qint64 m_nextId = 1;
    QHash<qint64, QString> m_requests; // id to method
    QHash<qint64, QJsonObject> m_answers;
    Subscription m_subscription = NotSubscribed;
    Rules::Sensors m_sensors;
    int m_objects = 0;
    int m_pvrs = 0;
    int m_sensorChanges = 0;
    bool m_closing = false;
};
