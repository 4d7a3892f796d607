// The relay between its clients and an upstream service that fails them.
#include "rpctestclient.h"

#include "relaylink.h"
#include "relayserver.h"
#include "virtualclock.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QWebSocketServer>

// Puts a RelayServer between a test client and an upstream that fails in one of four ways, and
// checks what the client is told. Each row picks the upstream by name; the test builds it, points
// the relay at its port and connects. The same reason must show up in the relay's warning and in
// the close frame the client gets.
class tst_Relay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void upstreamFailureClosesTheClientWithItsReason_data();
    void upstreamFailureClosesTheClientWithItsReason();
};

void tst_Relay::initTestCase()
{
    // The upstream connection's timeout passes on the virtual clock; a twentieth of each wait
    // passes in real time, for the kernel's timers of the loopback connections.
    VirtualClock::freeze();
    VirtualClock::setRealShare(50);
}

void tst_Relay::upstreamFailureClosesTheClientWithItsReason_data()
{
    QTest::addColumn<QString>("upstream");
    QTest::addColumn<int>("closeCode");
    QTest::addColumn<QString>("reason");
    // The reasons are regular expressions, since the port differs from run to run.
    QTest::newRow("refused") << "refused" << int(QWebSocketProtocol::CloseCodeBadOperation)
                             << "the upstream service ws://127.0.0.1:\\d+ cannot be reached: .+";
    QTest::newRow("never answers") << "silent" << int(QWebSocketProtocol::CloseCodeBadOperation)
                                   << "the upstream service ws://127.0.0.1:\\d+ did not answer within 10 s";
    QTest::newRow("closes with a reason") << "closes" << int(QWebSocketProtocol::CloseCodeBadOperation)
                                          << "the upstream service closed: maintenance";
    QTest::newRow("message over the bound") << "too large" << int(QWebSocketProtocol::CloseCodeTooMuchData)
                                            << "the upstream service sent a message over 1024 KiB";
}

void tst_Relay::upstreamFailureClosesTheClientWithItsReason()
{
    QFETCH(QString, upstream);
    QFETCH(int, closeCode);
    QFETCH(QString, reason);

    QWebSocketServer service(QStringLiteral("upstream"), QWebSocketServer::NonSecureMode);
    // The kernel takes the connection; nobody answers the WebSocket handshake.
    QTcpServer silent;
    quint16 port = 0;
    if (upstream == QLatin1String("silent")) {
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        port = silent.serverPort();
    } else if (upstream == QLatin1String("refused")) {
        // Listening and then leaving the scope frees the port again, so a connection to it is
        // refused.
        QTcpServer gone;
        QVERIFY(gone.listen(QHostAddress::LocalHost));
        port = gone.serverPort();
    } else {
        QVERIFY(service.listen(QHostAddress::LocalHost));
        port = service.serverPort();
        connect(&service, &QWebSocketServer::newConnection, &service, [&service, upstream] {
            QWebSocket *socket = service.nextPendingConnection();
            // Ties the socket's life to the server, which would otherwise leave it to the caller.
            socket->setParent(&service);
            if (upstream == QLatin1String("closes"))
                socket->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("maintenance"));
            else
                socket->sendTextMessage(QString(RelayLink::maxUpstreamMessage + 1, QLatin1Char('x')));
        });
    }
    RelayServer relay(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port)), nullptr);
    QString error;
    QVERIFY2(relay.listen(QHostAddress::LocalHost, 0, &error), qPrintable(error));

    // Said when it happens, not at the end of the run.
    QTest::ignoreMessage(QtWarningMsg,
        QRegularExpression(QStringLiteral("^radarsim: connection 1 \\(127\\.0\\.0\\.1:\\d+\\) closed: ") +
            reason + QLatin1Char('$')));
    RpcTestClient client;
    // Set up before the connection opens, so no early message escapes it.
    QSignalSpy received(&client.socket, &QWebSocket::textMessageReceived);
    client.socket.open(QUrl(relay.url()));
    // Waits longer than the relay's own timeout, so the silent upstream can run into it.
    QTRY_COMPARE_WITH_TIMEOUT(client.socket.closeCode(), QWebSocketProtocol::CloseCode(closeCode),
        RelayLink::upstreamTimeoutMs + 5000);
    // Only the start is anchored here, so more text may follow, whereas the warning must end with
    // the reason.
    QVERIFY2(QRegularExpression(QLatin1Char('^') + reason).match(client.socket.closeReason()).hasMatch(),
        qPrintable(client.socket.closeReason()));
    QTRY_COMPARE_WITH_TIMEOUT(client.socket.state(), QAbstractSocket::UnconnectedState, 10000);
    // The client gets the close alone; not even the oversized message is passed on in part.
    QCOMPARE(received.count(), 0);
}

QTEST_GUILESS_MAIN(tst_Relay)
#include "tst_relay.moc"
