// radarsim as a child process on a free loopback port, and a client of its own
// for asking it what it saw (stats, sensorsList) while the host under test runs.
#pragma once

#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>
#include <QVariantMap>

class JsonRpcObject;

class SimProcess
{
public:
    SimProcess();
    ~SimProcess();

    // port 0 takes a free one. False (with the reason in error()) when it did not come up.
    bool start(const QStringList &extraArguments = {}, quint16 port = 0);
    // Starts it with exactly these arguments (a relay or a replay writes no files).
    bool launch(const QStringList &arguments);
    // SIGTERM; true when it exited with code 0.
    bool stop();
    bool isRunning() const { return m_process.state() == QProcess::Running; }
    QString error() const { return m_error; }

    QUrl url() const { return m_url; }
    quint16 port() const { return quint16(m_url.port()); }
    // Where it wrote the TS data files and network.json.
    QString outDir() const { return m_out.path(); }
    QString networkFile() const;

    // One request on the test's own connection; the "result" of the answer, or an invalid
    // variant when none came within the time.
    QVariant call(const QString &method, const QVariant &params = QVariant(), int timeoutMs = 5000);
    // This connection's entry in "stats" for the peer port given (the host's client), or empty.
    QVariantMap connectionStats(quint16 peerPort);
    qint64 cycles();
    // The sensor map of "sensorsList" for a serial, or empty.
    QVariantMap sensor(const QString &serial);

private:
    bool ensureClient();

    QProcess m_process;
    QTemporaryDir m_out;
    QUrl m_url;
    QString m_error;
    QPointer<JsonRpcObject> m_client;
};
