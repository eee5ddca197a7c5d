#pragma once

#include "platform/base/async.h"
#include "platform/net/http_server_limits.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QTcpServer;

namespace tavrin::mcp {

class McpServer;

// Limits on one connection; the sign-in listeners share them.
using McpHttpLimits = net::HttpServerLimits;

// POST /mcp on 127.0.0.1 with the bearer token; the body goes to McpServer.
class McpHttpServer : public QObject {
    Q_OBJECT

public:
    static constexpr quint16 kPreferredPort = 47815;

    // A token that is not 64 lower-case hex characters makes every request
    // fail the bearer check.
    McpHttpServer(std::shared_ptr<McpServer> server, QString token, quint16 preferredPort = kPreferredPort,
                  McpHttpLimits limits = {}, QObject* parent = nullptr);
    ~McpHttpServer() override;

    // Binds 127.0.0.1 on the preferred port, or on a free one when it is
    // taken. Does nothing while listening. Throws BadState when no bind works.
    Task<void> start();
    // Drops the listener and every open connection; requests in flight are
    // abandoned. Does nothing while stopped.
    Task<void> stop();
    bool isListening() const;
    // "http://127.0.0.1:<port>/mcp" while listening.
    std::optional<QString> url() const;

    int openConnections() const;

private:
    class _Connection;
    friend class _Connection;

    void _accept();
    void _forget(_Connection* connection);
    void _dropConnections();

    std::shared_ptr<McpServer> _server;
    QString _token;
    bool _tokenUsable = false;
    quint16 _preferredPort;
    McpHttpLimits _limits;
    QTcpServer* _listener = nullptr;
    std::vector<_Connection*> _connections;
    bool _starved = false; // at the cap with clients waiting
};

} // namespace tavrin::mcp
