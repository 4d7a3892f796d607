#pragma once

#include <QString>

class QWebSocketServer;

// The ws:// URL a listening server is reached at, an IPv6 address in brackets.
QString serverUrl(const QWebSocketServer &server);
