/*
 * Answers HTTP requests on the loopback interface, one per connection, driven by the event loop.
 * accept wraps a socket in a Connection, which feeds arriving bytes to a Beast parser; once the
 * message is whole, serve calls the handler and reply writes the answer and closes. Parse errors
 * and timeouts go through the same reply, where m_done lets only the first answer out. Unanswered
 * connections are children of m_connections, and accept holds their number against the limit.
 */
#include "platform/net/loopback_http_server.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <boost/asio/buffer.hpp>
#include <boost/beast/http.hpp>

namespace tavrin::net {

namespace http = boost::beast::http;

namespace {

// A status not listed, such as the 500 of a throwing handler, goes out with the word "Status";
// clients go by the number.
QByteArray reasonOf(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 408: return "Request Timeout";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    default: return "Status";
    }
}

// "host", "host:port", "[v6]:port".
void readHost(std::string_view value, LoopbackRequest& out)
{
    const QString text = QString::fromUtf8(value.data(), qsizetype(value.size())).trimmed();
    qsizetype colon = text.lastIndexOf(u':');
    // In "[::1]" the last colon lies inside the brackets and starts no port; in "[::1]:8080" it
    // follows them, giving host "[::1]" and port 8080.
    if (text.startsWith(u'[') && colon < text.indexOf(u']'))
        colon = -1;
    out.host = colon < 0 ? text : text.left(colon);
    if (colon >= 0) {
        bool ok = false;
        const int port = text.mid(colon + 1).toInt(&ok);
        // A port that is no number or out of range leaves out.port as it was; the host is kept.
        if (ok && port >= 0 && port <= 65535)
            out.port = port;
    }
}

} // namespace

// One socket from its acceptance until it disconnects, when the object deletes itself and the
// socket with it.
class LoopbackHttpServer::Connection : public QObject {
    Q_OBJECT

public:
    using Parser = http::request_parser<http::string_body>;

    Connection(LoopbackHttpServer* owner, QTcpSocket* socket)
        : QObject(owner->m_connections), m_owner(owner), m_socket(socket), m_timer(new QTimer(this))
    {
        // Taken from the QTcpServer, which would otherwise delete the socket along with itself in
        // close().
        m_socket->setParent(this);
        m_parser.header_limit(std::uint32_t(owner->m_limits.maxHeaderBytes));
        m_parser.body_limit(std::uint64_t(owner->m_limits.maxBodyBytes));
        m_timer->setSingleShot(true);
        // Serves both deadlines, as read() restarts the same timer for the body.
        connect(m_timer, &QTimer::timeout, this, [this] { reply(LoopbackReply{408, {}, {}, {}}); });
        connect(m_socket, &QTcpSocket::readyRead, this, [this] { read(); });
        connect(m_socket, &QTcpSocket::disconnected, this, [this] { deleteLater(); });
        m_timer->start(owner->m_limits.headerTimeoutMs);
        // Bytes may have arrived before readyRead was connected, and no further signal need come
        // for them.
        QTimer::singleShot(0, this, [this] { read(); });
    }

private:
    void read()
    {
        if (m_done)
            return;
        m_buffer += m_socket->readAll();
        // One put may take only part of the buffer, such as the headers without the body, so it is
        // repeated until the message is whole or more bytes are needed.
        while (!m_buffer.isEmpty() && !m_parser.is_done()) {
            boost::system::error_code ec;
            const std::size_t used =
                m_parser.put(boost::asio::buffer(m_buffer.constData(), std::size_t(m_buffer.size())), ec);
            // What the parser did not use stays in front of the next bytes, so a header line split
            // between two reads is joined again.
            m_buffer.remove(0, qsizetype(used));
            if (ec == http::error::need_more)
                break;
            if (ec) {
                const int status = ec == http::error::header_limit ? 431 : ec == http::error::body_limit ? 413 : 400;
                reply(LoopbackReply{status, {}, {}, {}});
                return;
            }
            // No progress and no error: leaving the loop keeps it from spinning on the same bytes.
            if (used == 0)
                break;
        }
        // Done once only, so a body that trickles in cannot push its deadline back with each
        // piece.
        if (m_parser.is_header_done() && !m_bodyTimed) {
            m_bodyTimed = true;
            m_timer->start(m_owner->m_limits.bodyTimeoutMs);
        }
        if (m_parser.is_done())
            serve();
    }

    void serve()
    {
        const auto& message = m_parser.get();
        LoopbackRequest request;
        request.method = QByteArray(message.method_string().data(), qsizetype(message.method_string().size()));
        // "/done?code=1" becomes path "/done" and a query with code = 1.
        const QUrl target(QString::fromUtf8(message.target().data(), qsizetype(message.target().size())));
        request.path = target.path();
        request.query = QUrlQuery(target);
        if (const auto host = message.find(http::field::host); host != message.end())
            readHost(std::string_view(host->value().data(), host->value().size()), request);
        LoopbackReply answer;
        // An exception must not pass through the Qt signal delivery that called read().
        try {
            answer = m_owner->m_handler(request);
        } catch (...) {
            answer = LoopbackReply{500, {}, {}, {}};
        }
        reply(answer);
    }

    void reply(const LoopbackReply& answer)
    {
        if (m_done)
            return;
        // From here on read() returns at once, so later bytes are neither parsed nor answered.
        m_done = true;
        m_timer->stop();
        QByteArray out = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + reasonOf(answer.status) + "\r\n";
        if (!answer.contentType.isEmpty())
            out += "Content-Type: " + answer.contentType + "\r\n";
        for (const auto& [name, value] : answer.headers)
            out += name + ": " + value + "\r\n";
        out += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\nConnection: close\r\n\r\n";
        out += answer.body;
        m_socket->write(out);
        // An answered connection outlives the listener until its reply is
        // out, so that closing after the first return still sends the page.
        setParent(nullptr);
        // Bounds the wait for a peer that does not take the reply. When the socket disconnects
        // sooner, this object goes and the timer's call with it.
        QTimer::singleShot(kLingerMs, this, [this] { m_socket->abort(); });
        // Closes only after the written bytes have gone out, where abort would discard them.
        m_socket->disconnectFromHost();
    }

    static constexpr int kLingerMs = 5000;

    // Not used once m_done is set, because an answered connection may outlive the server.
    LoopbackHttpServer* m_owner;
    QTcpSocket* m_socket;
    QTimer* m_timer;
    Parser m_parser;
    QByteArray m_buffer;
    bool m_bodyTimed = false;
    bool m_done = false;
};

LoopbackHttpServer::LoopbackHttpServer(Handler handler, HttpServerLimits limits, QObject* parent)
    : QObject(parent), m_handler(std::move(handler)), m_limits(limits), m_connections(new QObject(this))
{
}

LoopbackHttpServer::~LoopbackHttpServer() { close(); }

bool LoopbackHttpServer::listen()
{
    if (m_server)
        return true;
    m_server = new QTcpServer(this);
    m_server->setMaxPendingConnections(m_limits.maxConnections);
    // Port 0 lets the system choose a free one, which port() then reports.
    if (!m_server->listen(QHostAddress::LocalHost, 0)) {
        delete m_server;
        // Back to null, so that port() gives 0 and a later listen() can try again.
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QTcpServer::newConnection, this, [this] { accept(); });
    connect(m_server, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError) {
        if (m_onError && m_server)
            m_onError(m_server->errorString());
    });
    return true;
}

quint16 LoopbackHttpServer::port() const { return m_server ? m_server->serverPort() : 0; }

bool LoopbackHttpServer::isListening() const { return m_server && m_server->isListening(); }

void LoopbackHttpServer::close()
{
    if (m_server) {
        m_server->close();
        delete m_server;
        m_server = nullptr;
    }
    qDeleteAll(m_connections->children());
}

void LoopbackHttpServer::accept()
{
    // One newConnection signal may stand for several waiting sockets.
    while (m_server && m_server->hasPendingConnections()) {
        QTcpSocket* socket = m_server->nextPendingConnection();
        // Answered connections have left this parent and no longer count, even while their replies
        // are still going out. At the limit a new socket is dropped without a reply.
        if (m_connections->children().size() >= m_limits.maxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        new Connection(this, socket);
    }
}

} // namespace tavrin::net

#include "loopback_http_server.moc"
