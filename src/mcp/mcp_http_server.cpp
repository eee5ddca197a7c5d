#include "mcp/mcp_http_server.h"

#include "mcp/mcp_server.h"
#include "platform/base/errors.h"
#include "platform/text/json.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <boost/asio/buffer.hpp>
#include <boost/beast/http.hpp>

#include <sys/socket.h>

#include <algorithm>
#include <limits>
#include <string>
#include <string_view>

namespace tavrin::mcp {

namespace http = boost::beast::http;
using Parser = http::request_parser<http::string_body>;

namespace {

constexpr int kMaxJsonDepth = 128;
constexpr int kLingerMs = 2000;

bool tokenWellFormed(const QString& token)
{
    if (token.size() != 64)
        return false;
    return std::all_of(token.begin(), token.end(), [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
    });
}

// Offset of the first byte that breaks strict UTF-8 (overlong forms,
// surrogates and code points above U+10FFFF included), or -1.
qsizetype invalidUtf8At(std::string_view s)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const size_t n = s.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0)
                lo = 0xA0;
            else if (c == 0xED)
                hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0)
                lo = 0x90;
            else if (c == 0xF4)
                hi = 0x8F;
        } else {
            return qsizetype(i);
        }
        if (i + len > n)
            return qsizetype(i);
        if (p[i + 1] < lo || p[i + 1] > hi)
            return qsizetype(i);
        for (int k = 2; k < len; ++k) {
            if (p[i + k] < 0x80 || p[i + k] > 0xBF)
                return qsizetype(i);
        }
        i += len;
    }
    return -1;
}

// Whether arrays and objects nest deeper than the limit, outside strings.
bool nestedTooDeep(std::string_view s, int limit)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : s) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return true;
        } else if (c == ']' || c == '}') {
            depth = std::max(0, depth - 1);
        }
    }
    return false;
}

const char* reasonOf(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 202: return "Accepted";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    default: return "Internal Server Error";
    }
}

std::string errorBody(const QString& message)
{
    Json out = Json::object();
    out["error"] = json::fromQString(message);
    return json::write(out);
}

std::string parseErrorBody()
{
    Json error = Json::object();
    error["code"] = -32700;
    error["message"] = "Parse error";
    Json out = Json::object();
    out["jsonrpc"] = "2.0";
    out["id"] = nullptr;
    out["error"] = std::move(error);
    return json::write(out);
}

bool originAllowed(const http::request<http::string_body>& req)
{
    const auto it = req.find(http::field::origin);
    if (it == req.end())
        return true;
    const auto raw = it->value();
    const QUrl url(QString::fromUtf8(raw.data(), qsizetype(raw.size())), QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString host = url.host().toLower();
    return host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost") || host == QLatin1String("::1");
}

bool authorised(const http::request<http::string_body>& req, const QString& token, bool tokenUsable)
{
    if (!tokenUsable)
        return false;
    const auto it = req.find(http::field::authorization);
    if (it == req.end())
        return false;
    const auto raw = it->value();
    constexpr std::string_view prefix = "Bearer ";
    if (raw.size() < prefix.size() || std::string_view(raw.data(), prefix.size()) != prefix)
        return false;
    const QString presented = QString::fromUtf8(raw.data() + prefix.size(), qsizetype(raw.size() - prefix.size()));
    if (presented.size() != token.size())
        return false;
    // No early exit: the time depends on the length only.
    char16_t diff = 0;
    for (qsizetype i = 0; i < token.size(); ++i)
        diff |= char16_t(presented[i].unicode() ^ token[i].unicode());
    return diff == 0;
}

} // namespace

// One accepted socket: parses requests one after another and writes one
// reply for each.
class McpHttpServer::_Connection : public QObject {
    Q_OBJECT

public:
    enum class Phase { Idle, Header, Body, Busy, Closing };

    _Connection(McpHttpServer* owner, QTcpSocket* socket)
        : QObject(owner), _owner(owner), _socket(socket), _timer(new QTimer(this))
    {
        _socket->setParent(this);
        const auto& limits = owner->_limits;
        _socket->setReadBufferSize(limits.readBufferBytes > 0 ? limits.readBufferBytes
                                                              : limits.maxHeaderBytes + limits.maxBodyBytes + 64 * 1024);
        _timer->setSingleShot(true);
        connect(_timer, &QTimer::timeout, this, [this] { _timedOut(); });
        connect(_socket, &QTcpSocket::readyRead, this, [this] { _read(); });
        connect(_socket, &QTcpSocket::disconnected, this, [this] { _closed(); });
        connect(_socket, &QTcpSocket::bytesWritten, this, [this] {
            _maybeHalfClose();
            // Reading may have paused for unsent replies; what it holds
            // already is served now, since no new byte may ever come to say so.
            if (_pausedForUnsent && _socket->bytesToWrite() <= _owner->_limits.maxUnsentBytes)
                _read();
        });
        _resetParser();
        // A fresh connection gets the header deadline at once.
        _timer->start(limits.headerTimeoutMs);
        // Bytes that came with the connection are read once the owner has
        // registered it.
        QTimer::singleShot(0, this, [this] { _read(); });
    }

    // Cuts the connection without telling the owner (the owner is stopping).
    void detach()
    {
        _gone = true;
        _timer->stop();
        _socket->disconnect(this);
        _socket->abort();
    }

    bool gone() const { return _gone; }

    // Writes the reply of the request in hand and goes on with the next one.
    void reply(int status, const std::string& body, bool keepAlive)
    {
        if (_gone)
            return;
        // Clients wait for a free place: this one closes rather than idles.
        if (_owner->_starved)
            keepAlive = false;
        _write(status, body, keepAlive);
        if (!keepAlive)
            return;
        _resetParser();
        _phase = Phase::Idle;
        _timer->start(_owner->_limits.idleTimeoutMs);
        // An answer ready at once arrives inside the read loop, which goes
        // on with the next request itself.
        if (!_reading)
            _read();
    }

private:
    void _resetParser()
    {
        _parser = std::make_unique<Parser>();
        _parser->header_limit(std::uint32_t(_owner->_limits.maxHeaderBytes));
        // The body limit is set once the header checks have passed, so that
        // a refused client learns nothing about sizes.
        // Not boost::none: the parser compares the length against the
        // optional, and none counts as smaller than any length.
        _parser->body_limit(std::numeric_limits<std::uint64_t>::max());
        _parser->eager(false);
        _headerChecked = false;
    }

    void _write(int status, const std::string& body, bool keepAlive)
    {
        QByteArray out;
        out += "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonOf(status) + "\r\n";
        out += "Content-Type: application/json\r\n";
        out += "Content-Length: " + QByteArray::number(qint64(body.size())) + "\r\n";
        out += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
        out.append(body.data(), qsizetype(body.size()));
        _socket->write(out);
        if (!keepAlive) {
            // Lingering close: send the reply, shut our side, and drain what
            // the client still sends, so that unread bytes do not reset the
            // connection before the client has read the reply.
            _phase = Phase::Closing;
            _timer->start(kLingerMs);
            _maybeHalfClose();
        }
    }

    void _maybeHalfClose()
    {
        if (_phase != Phase::Closing || _halfClosed || _socket->bytesToWrite() > 0)
            return;
        _halfClosed = true;
        _socket->flush();
        const auto fd = _socket->socketDescriptor();
        if (fd < 0 || ::shutdown(int(fd), SHUT_WR) != 0)
            _socket->disconnectFromHost();
    }

    void _refuse(int status, const char* message) { _write(status, errorBody(QString::fromUtf8(message)), false); }

    void _read()
    {
        if (_gone)
            return;
        if (_reading) {
            // Called from inside the loop (a handler turned the event loop):
            // the loop looks again before it stops.
            _lookAgain = true;
            return;
        }
        if (_phase == Phase::Busy)
            return; // unread bytes wait in the socket
        if (_phase == Phase::Closing) {
            _socket->readAll();
            return;
        }
        _reading = true;
        do {
            _lookAgain = false;
            _serveAvailable();
        } while (_lookAgain && !_gone && _phase != Phase::Busy && _phase != Phase::Closing);
        _reading = false;
    }

    // Parses and serves requests while their bytes are at hand, in one loop:
    // a request answered at once comes back here rather than one frame
    // deeper, so any number of pipelined requests takes the same stack.
    // It stops only to wait, and each wait has the event that ends it: room
    // for replies (bytesWritten), more bytes (readyRead) or the reply of the
    // request in hand; a complete request held is served whatever came last.
    void _serveAvailable()
    {
        bool needBytes = _buffer.isEmpty();
        while (!_gone && _phase != Phase::Busy && _phase != Phase::Closing) {
            // A client that does not read its replies stops being read,
            // until they drain (bytesWritten).
            _pausedForUnsent = _phase == Phase::Idle && _socket->bytesToWrite() > _owner->_limits.maxUnsentBytes;
            if (_pausedForUnsent)
                return;
            if (needBytes) {
                const QByteArray more = _socket->readAll();
                if (more.isEmpty())
                    return;
                _buffer += more;
                needBytes = false;
            }
            if (_phase == Phase::Idle) {
                _phase = Phase::Header;
                _timer->start(_owner->_limits.headerTimeoutMs);
            }
            boost::system::error_code ec;
            const std::size_t used =
                _parser->put(boost::asio::buffer(_buffer.constData(), std::size_t(_buffer.size())), ec);
            _buffer.remove(0, qsizetype(used));
            if (ec == http::error::need_more) {
                needBytes = used == 0 || _buffer.isEmpty();
                continue;
            }
            if (ec) {
                if (ec == http::error::header_limit)
                    _refuse(431, "Request header too large");
                else if (ec == http::error::body_limit)
                    _refuse(413, "Request body too large");
                else
                    _refuse(400, "Malformed HTTP request");
                return;
            }
            if (_parser->is_header_done() && !_headerChecked) {
                _headerChecked = true;
                if (!_checkHeader())
                    return;
            }
            if (_parser->is_done())
                _serve();
            needBytes = _buffer.isEmpty() || used == 0;
        }
    }

    // The checks in their fixed order; false once a refusal is written.
    bool _checkHeader()
    {
        const auto& req = _parser->get();
        if (!originAllowed(req)) {
            _refuse(403, "Origin not allowed");
            return false;
        }
        if (!authorised(req, _owner->_token, _owner->_tokenUsable)) {
            _refuse(401, "Missing or invalid bearer token");
            return false;
        }
        if (req.method_string() != "POST") {
            _refuse(405, "Use POST");
            return false;
        }
        const std::string_view target(req.target().data(), req.target().size());
        if (target.substr(0, target.find('?')) != "/mcp") {
            _refuse(404, "Endpoint is /mcp");
            return false;
        }
        const qint64 maxBody = _owner->_limits.maxBodyBytes;
        if (const auto length = _parser->content_length(); length && *length > std::uint64_t(maxBody)) {
            _refuse(413, "Request body too large");
            return false;
        }
        _parser->body_limit(std::uint64_t(maxBody));
        _parser->eager(true);
        _phase = Phase::Body;
        _timer->start(_owner->_limits.bodyTimeoutMs);
        if (const auto expect = req.find(http::field::expect);
            expect != req.end() && boost::beast::iequals(expect->value(), "100-continue") && !_parser->is_done())
            _socket->write("HTTP/1.1 100 Continue\r\n\r\n");
        return true;
    }

    void _serve()
    {
        _phase = Phase::Busy;
        _timer->stop();
        auto message = _parser->release();
        fireAndLog(QStringLiteral("MCP request"),
                   _answer(QPointer<_Connection>(this), _owner->_server, std::move(message.body()), message.keep_alive()));
    }

    // Free of `this`: the connection may be gone when the answer is ready.
    static Task<void> _answer(QPointer<_Connection> self, std::shared_ptr<McpServer> server, std::string body,
                              bool keepAlive)
    {
        int status = 200;
        std::string out;
        try {
            if (const qsizetype at = invalidUtf8At(body); at >= 0)
                throw FormatError(QStringLiteral("request body is not valid UTF-8 at offset %1").arg(at));
            if (nestedTooDeep(body, kMaxJsonDepth))
                throw FormatError(QStringLiteral("request body nests JSON deeper than %1 levels").arg(kMaxJsonDepth));
            std::optional<Json> value;
            try {
                value = json::parse(std::string_view(body));
            } catch (const FormatError&) {
            }
            if (!value) {
                out = parseErrorBody();
            } else {
                const auto answer = co_await server->handle(std::move(*value));
                if (answer)
                    out = json::write(*answer);
                else
                    status = 202;
            }
        } catch (...) {
            status = 500;
            out = errorBody(describeException(std::current_exception()));
        }
        if (self && !self->gone())
            self->reply(status, out, keepAlive && status != 500);
    }

    void _timedOut()
    {
        if (_phase == Phase::Header || _phase == Phase::Body)
            _refuse(408, "Request timed out");
        else if (_phase == Phase::Idle)
            _socket->disconnectFromHost();
        else if (_phase == Phase::Closing)
            _socket->abort();
    }

    void _closed()
    {
        if (_gone)
            return;
        _gone = true;
        _timer->stop();
        _owner->_forget(this);
        deleteLater();
    }

    McpHttpServer* _owner;
    QTcpSocket* _socket;
    QTimer* _timer;
    std::unique_ptr<Parser> _parser;
    QByteArray _buffer;
    Phase _phase = Phase::Idle;
    bool _headerChecked = false;
    bool _reading = false; // inside _read's loop
    bool _lookAgain = false;
    bool _pausedForUnsent = false;
    bool _halfClosed = false;
    bool _gone = false;
};

McpHttpServer::McpHttpServer(std::shared_ptr<McpServer> server, QString token, quint16 preferredPort,
                             McpHttpLimits limits, QObject* parent)
    : QObject(parent),
      _server(std::move(server)),
      _token(std::move(token)),
      _tokenUsable(tokenWellFormed(_token)),
      _preferredPort(preferredPort),
      _limits(limits)
{
}

McpHttpServer::~McpHttpServer()
{
    delete _listener;
    _listener = nullptr;
    _dropConnections();
}

Task<void> McpHttpServer::start()
{
    if (_listener)
        co_return;
    auto* listener = new QTcpServer(this);
    if (!listener->listen(QHostAddress::LocalHost, _preferredPort) && !listener->listen(QHostAddress::LocalHost, 0)) {
        const QString why = listener->errorString();
        delete listener;
        throw BadState(QStringLiteral("cannot listen on 127.0.0.1: ") + why);
    }
    listener->setMaxPendingConnections(_limits.maxConnections);
    connect(listener, &QTcpServer::newConnection, this, [this] { _accept(); });
    _listener = listener;
    co_return;
}

Task<void> McpHttpServer::stop()
{
    if (!_listener)
        co_return;
    QTcpServer* listener = std::exchange(_listener, nullptr);
    listener->close();
    listener->deleteLater();
    _dropConnections();
    co_return;
}

bool McpHttpServer::isListening() const
{
    return _listener != nullptr;
}

std::optional<QString> McpHttpServer::url() const
{
    if (!_listener)
        return std::nullopt;
    return QStringLiteral("http://127.0.0.1:%1/mcp").arg(_listener->serverPort());
}

int McpHttpServer::openConnections() const
{
    return int(_connections.size());
}

void McpHttpServer::_accept()
{
    if (!_listener)
        return;
    while (_listener->hasPendingConnections()) {
        if (int(_connections.size()) >= _limits.maxConnections) {
            // A client waits: accepting pauses until a connection closes,
            // and replies meanwhile close theirs instead of idling.
            _starved = true;
            _listener->pauseAccepting();
            return;
        }
        QTcpSocket* socket = _listener->nextPendingConnection();
        if (!socket)
            break;
        _connections.push_back(new _Connection(this, socket));
    }
}

void McpHttpServer::_forget(_Connection* connection)
{
    std::erase(_connections, connection);
    if (_listener && int(_connections.size()) < _limits.maxConnections) {
        _starved = false;
        _listener->resumeAccepting();
        // Connections that arrived while paused wait in the listener's queue.
        QTimer::singleShot(0, this, [this] { _accept(); });
    }
}

void McpHttpServer::_dropConnections()
{
    const auto connections = std::exchange(_connections, {});
    for (_Connection* c : connections) {
        c->detach();
        c->deleteLater();
    }
}

} // namespace tavrin::mcp

#include "mcp_http_server.moc"
