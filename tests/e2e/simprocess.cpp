/*
 * Runs the simulator as a child process and queries it over a JSON-RPC connection separate from
 * the host's. start builds the arguments, and launch waits for the first line of standard output,
 * which carries the URL that later calls connect to. The client is made on the first call and
 * replaced once its connection is lost. Waiting for an answer runs a local event loop, so a host
 * living in the same process keeps working meanwhile.
 */
#include "simprocess.h"

#include "jsonrpcobject.h"
#include "jsonrpcresponse.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QSignalSpy>

namespace {

constexpr int startTimeoutMs = 20000;

} // namespace

SimProcess::SimProcess()
{
    m_process.setProgram(QStringLiteral(RADARSIM_FILE));
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
}

SimProcess::~SimProcess()
{
    // The QPointer turns null when its object is deleted, and deleting null does nothing, so this
    // needs no check.
    delete m_client.data();
    if (isRunning()) {
        m_process.terminate();
        // Takes about 7 s at worst: five for an orderly exit, then a kill and two more to collect
        // the process.
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(2000);
    }
}

QString SimProcess::networkFile() const
{
    return QDir(m_out.path()).filePath(QStringLiteral("network.json"));
}

bool SimProcess::start(const QStringList &extraArguments, quint16 port)
{
    return launch(
        QStringList {QStringLiteral("--port"), QString::number(port), QStringLiteral("--out"), m_out.path()} +
        extraArguments);
}

bool SimProcess::launch(const QStringList &arguments)
{
    delete m_client.data();
    m_process.setArguments(arguments);
    m_process.start();
    if (!m_process.waitForStarted(startTimeoutMs)) {
        m_error = m_process.errorString();
        return false;
    }
    // One deadline spans all the reads, so a partial line does not restart the 20 s. Each wait is
    // at least 1 ms, as the remaining time may have run down to 0.
    const QDeadlineTimer deadline(startTimeoutMs);
    while (!m_process.canReadLine()) {
        if (deadline.hasExpired() ||
            !m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())))) {
            m_error = QStringLiteral("no URL on standard output: %1")
                          .arg(QString::fromLocal8Bit(m_process.readAllStandardError()));
            return false;
        }
    }
    m_url = QUrl(QString::fromLatin1(m_process.readLine()).trimmed());
    // port() is -1 for a URL that names no port.
    if (!m_url.isValid() || m_url.port() <= 0) {
        m_error = QStringLiteral("unexpected first line: %1").arg(m_url.toString());
        return false;
    }
    return true;
}

bool SimProcess::stop()
{
    delete m_client.data();
    m_process.terminate();
    return m_process.waitForFinished(10000) && m_process.exitStatus() == QProcess::NormalExit &&
        m_process.exitCode() == 0;
}

bool SimProcess::ensureClient()
{
    if (m_client && m_client->isConnected())
        return true;
    delete m_client.data();
    m_client = new JsonRpcObject(m_url);
    // The spy has to exist before open() so that the signal cannot be missed.
    QSignalSpy connected(m_client.data(), &JsonRpcObject::connected);
    m_client->open();
    return connected.wait(5000) && m_client->isConnected();
}

QVariant SimProcess::call(const QString &method, const QVariant &params, int timeoutMs)
{
    if (!ensureClient())
        return QVariant();
    auto *reply = qobject_cast<JsonRpcResponse *>(m_client->postCommand(method, params));
    if (!reply)
        return QVariant();
    QSignalSpy finished(reply, &JsonRpcResponse::finished);
    if (!finished.wait(timeoutMs))
        return QVariant();
    return reply->answer().value(QStringLiteral("result"));
}

QVariantMap SimProcess::connectionStats(quint16 peerPort)
{
    const QVariantList connections =
        call(QStringLiteral("stats")).toMap().value(QStringLiteral("connections")).toList();
    // The colon keeps port 4321 from matching a peer on port 54321.
    const QString suffix = QStringLiteral(":%1").arg(peerPort);
    for (const QVariant &entry : connections) {
        const QVariantMap connection = entry.toMap();
        // Closed entries are passed over, since a port number can be used again by a later
        // connection.
        if (connection.value(QStringLiteral("open")).toBool() &&
            connection.value(QStringLiteral("peer")).toString().endsWith(suffix))
            return connection;
    }
    return {};
}

qint64 SimProcess::cycles()
{
    return call(QStringLiteral("stats")).toMap().value(QStringLiteral("cycles"), -1).toLongLong();
}

QVariantMap SimProcess::sensor(const QString &serial)
{
    const QVariantList sensors = call(QStringLiteral("sensorsList")).toList();
    for (const QVariant &entry : sensors) {
        const QVariantMap map = entry.toMap();
        if (map.value(QStringLiteral("serial")).toString() == serial)
            return map;
    }
    return {};
}
