#pragma once

// A one-shot HTTP listener on 127.0.0.1 for the browser sign-in returns: each
// connection carries one request (parsed with the same parser and limits as
// the MCP transport) and gets one reply, then closes.

#include "platform/net/http_server_limits.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrlQuery>

#include <functional>
#include <optional>

class QTcpServer;

namespace tavrin::net {

struct LoopbackRequest {
    QByteArray method;
    QString path;   // without the query
    QUrlQuery query;
    QString host;   // of the Host header; empty when missing
    std::optional<int> port; // of the Host header; none when missing
};

struct LoopbackReply {
    int status = 404;
    QByteArray contentType;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
};

class LoopbackHttpServer : public QObject {
    Q_OBJECT

public:
    using Handler = std::function<LoopbackReply(const LoopbackRequest&)>;

    explicit LoopbackHttpServer(Handler handler, HttpServerLimits limits = {}, QObject* parent = nullptr);
    ~LoopbackHttpServer() override;

    // Binds 127.0.0.1 on a port the system picks; false on a socket error.
    bool listen();
    quint16 port() const;
    bool isListening() const;
    // Stops accepting and drops every open connection.
    void close();
    // Called once when the listener fails after it started.
    void setOnError(std::function<void(const QString&)> onError) { m_onError = std::move(onError); }

private:
    class Connection;
    void accept();

    Handler m_handler;
    HttpServerLimits m_limits;
    QTcpServer* m_server = nullptr;
    QObject* m_connections; // parent of the open connections
    std::function<void(const QString&)> m_onError;
};

} // namespace tavrin::net
