/*
 * Listens on a loopback port, gathers the bytes of each connection until a request is complete,
 * records it and picks a reply. An exact script comes first, then a handler, then a prefix script,
 * and 404 is left for the rest. The reply goes out from a timer, after which the connection closes
 * unless the reply stalls. It all runs on Qt signals, so the event loop must turn for anything to
 * be answered. The derived fakes add only their routes and body builders.
 */
#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for the fakes of outside services:
// replies are scripted per method and path (status, body, a delay, or a body
// cut short by closing the connection), and every request is recorded.

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>
#include <memory>

namespace tavrin::test {

// Built by position in the fakes, as in FakeReply{404, body, delayMs}, so the order of the fields
// matters; new ones belong at the end.
struct FakeReply {
    int status = 200;
    QByteArray body;
    int delayMs = 0;
    // Sends only this many body bytes (with the full Content-Length), then closes.
    int truncateTo = -1;
    QByteArray contentType = "application/json";
    QList<QPair<QByteArray, QByteArray>> headers{}; // more headers ("Location" of a redirect)
    // No Content-Length: the body ends when the connection closes.
    bool unsized = false;
    // After what it sends, the connection stays open and nothing more comes.
    bool stall = false;
};

struct RecordedRequest {
    QByteArray method;
    QByteArray path;
    QByteArray query; // after "?", as sent
    QMap<QByteArray, QByteArray> headers; // lower-case names
    QByteArray body;
};

class FakeHttpServer {
public:
    FakeHttpServer()
    {
        // Port 0 lets the system choose a free port, which is why addresses must come from base()
        // or port().
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                serve(socket);
        });
    }

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    quint16 port() const { return m_server.serverPort(); }

    // Replies in order for "METHOD /path"; the last one repeats.
    void script(const QByteArray& method, const QByteArray& path, QList<FakeReply> replies)
    {
        // Replaces an earlier script for the same key. An empty list still counts as a script: it
        // hides the handler and answers 404.
        m_scripts[method + ' ' + path] = std::move(replies);
    }
    // Replies for every path under a prefix that has no script of its own.
    void scriptUnder(const QByteArray& method, const QByteArray& prefix, QList<FakeReply> replies)
    {
        m_prefixScripts.append({method + ' ' + prefix, std::move(replies)});
    }
    void unscript(const QByteArray& method, const QByteArray& path) { m_scripts.remove(method + ' ' + path); }
    // Replies made from the request for "METHOD /path", after any script.
    using Handler = std::function<FakeReply(const RecordedRequest&)>;
    void handle(const QByteArray& method, const QByteArray& path, Handler handler)
    {
        m_handlers[method + ' ' + path] = std::move(handler);
    }
    const QList<RecordedRequest>& requests() const { return m_requests; }
    // Compares the path alone, so requests with different methods or queries are counted together.
    int count(const QByteArray& path) const
    {
        int n = 0;
        for (const auto& r : m_requests)
            n += r.path == path;
        return n;
    }
    // Forgets the recorded requests only; scripts stay at the reply they had reached.
    void clear() { m_requests.clear(); }

private:
    void serve(QTcpSocket* socket)
    {
        // A request may arrive over several readyRead signals, so the bytes are kept here between
        // them, shared with the lambda for as long as it is connected.
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            RecordedRequest request;
            const QList<QByteArray> lines = buffer->left(end).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            const QByteArray target = first.value(1);
            request.path = target.split('?').value(0);
            if (const qsizetype mark = target.indexOf('?'); mark >= 0)
                request.query = target.mid(mark + 1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0)
                    request.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
            }
            const qsizetype length = request.headers.value("content-length", "0").toLongLong();
            // The 4 is the blank line's "\r\n\r\n". With end at 120 and a length of 10, the
            // request is complete at 134 bytes; until then nothing is recorded and the next signal
            // parses again from the start.
            if (buffer->size() < end + 4 + length)
                return;
            request.body = buffer->mid(end + 4, length);
            // Emptied so that a later signal can't record the same request twice.
            buffer->clear();
            m_requests.append(request);
            const QByteArray key = request.method + ' ' + request.path;
            const FakeReply reply = !m_scripts.contains(key) && m_handlers.contains(key) ? m_handlers[key](request) : next(key);
            QPointer<QTcpSocket> guard(socket);
            // The reply is copied into the timer, so changing the scripts during the delay doesn't
            // affect it. With the socket as context, the timer is dropped if the socket is
            // destroyed first.
            QTimer::singleShot(reply.delayMs, socket, [guard, reply] {
                if (guard)
                    write(guard, reply);
            });
        });
    }

    FakeReply next(const QByteArray& key)
    {
        auto it = m_scripts.find(key);
        QList<FakeReply>* replies = it == m_scripts.end() ? nullptr : &*it;
        // The first matching prefix in order of adding wins, so add the narrower ones first. Paths
        // under one prefix draw from the same list of replies.
        for (auto& [prefix, list] : m_prefixScripts) {
            if (!replies && key.startsWith(prefix))
                replies = &list;
        }
        if (!replies || replies->isEmpty())
            return FakeReply{404, R"({"error":{"code":"not_found"}})"};
        // Consumes the list down to its last entry: replies of 503 and 200 answer 503, 200, 200
        // and so on.
        return replies->size() > 1 ? replies->takeFirst() : replies->first();
    }

    static void write(QTcpSocket* socket, const FakeReply& reply)
    {
        QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " Status\r\n";
        if (!reply.body.isEmpty())
            out += "Content-Type: " + reply.contentType + "\r\n";
        for (const auto& [name, value] : reply.headers)
            out += name + ": " + value + "\r\n";
        // States the size of the whole body even when it is cut: a 100-byte body with truncateTo
        // 40 announces 100 and sends 40, so the client sees the transfer break off.
        if (!reply.unsized)
            out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
        out += "Connection: close\r\n\r\n";
        out += reply.truncateTo >= 0 ? reply.body.left(reply.truncateTo) : reply.body;
        socket->write(out);
        // Closes only after the pending bytes are written, so the reply isn't lost.
        if (!reply.stall)
            socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QByteArray, QList<FakeReply>> m_scripts;
    QHash<QByteArray, Handler> m_handlers;
    QList<QPair<QByteArray, QList<FakeReply>>> m_prefixScripts;
    QList<RecordedRequest> m_requests;
};

// The shared-account service at "/v1/p/<project>".
class FakeAccountService : public FakeHttpServer {
public:
    explicit FakeAccountService(QString project = QStringLiteral("tv1")) : m_project(std::move(project)) {}

    QString project() const { return m_project; }
    QByteArray route(const char* path) const { return "/v1/p/" + m_project.toUtf8() + path; }
    void on(const QByteArray& method, const char* path, QList<FakeReply> replies)
    {
        script(method, route(path), std::move(replies));
    }
    int calls(const char* path) const { return count(route(path)); }

    // A session reply for the account, with the given tokens.
    static QByteArray session(const char* id, const char* email, const char* name, const char* access,
                              const char* refresh, double expiresIn = 3600)
    {
        // A null name becomes a bare JSON null rather than a quoted string. The texts are inserted
        // without escaping, so they must not contain quotes or backslashes.
        QByteArray n = name ? QByteArray("\"") + name + "\"" : QByteArray("null");
        return QByteArray(R"({"user":{"id":")") + id + R"(","email":")" + email + R"(","name":)" + n
            + R"(},"access_token":")" + access + R"(","refresh_token":")" + refresh + R"(","expires_in":)"
            + QByteArray::number(expiresIn) + "}";
    }
    static QByteArray error(const char* code) { return QByteArray(R"({"error":{"code":")") + code + R"("}})"; }

private:
    QString m_project;
};

// Google's token endpoint at "/token".
class FakeGoogleToken : public FakeHttpServer {
public:
    void reply(QList<FakeReply> replies) { script("POST", "/token", std::move(replies)); }
    QString endpoint() const { return base() + QStringLiteral("/token"); }
};

} // namespace tavrin::test
