/*
 * Builds the URL from the server's address and port; unbracketed, an IPv6 address's colons would
 * blur into the port's.
 */
#include "serverurl.h"

#include <QWebSocketServer>

QString serverUrl(const QWebSocketServer &server)
{
    const QHostAddress address = server.serverAddress();
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
        ? QStringLiteral("[%1]").arg(address.toString())
        : address.toString();
    return QStringLiteral("ws://%1:%2").arg(host).arg(server.serverPort());
}
