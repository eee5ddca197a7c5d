#pragma once

// The online parts' HTTP client: one request at a time, with a deadline for
// the response to start and one for its body, and a cap on the body's size.

#include "platform/base/async.h"
#include "platform/base/errors.h"
#include "platform/text/json.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>

#include <memory>

class QNetworkAccessManager;

namespace tavrin::net {

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
};

struct HttpLimits {
    int startTimeoutMs = 20'000; // until the status line and headers arrive
    int bodyTimeoutMs = 20'000;  // from the headers to the end of the body
    qint64 maxBodyBytes = 1024 * 1024;
    int totalTimeoutMs = 0;      // from the send to the end of the body; 0: no such bound
    int chunkTimeoutMs = 0;      // from the headers or one piece of the body to the next; 0: no such bound

    // The whole request within `ms`, its body within `maxBytes`.
    static HttpLimits within(int ms, qint64 maxBytes) { return HttpLimits{ms, ms, maxBytes, ms}; }
};

struct HttpResponse {
    int status = 0;
    QByteArray body;
    // The body went past the cap, or its declared length did (then none of
    // it was read); it is dropped and reads as unreadable.
    bool bodyTooLarge = false;
};

// The request never got a whole response: no connection, a deadline passed,
// the connection broke off, or the address is not one we send to.
class NetworkError : public Error {
public:
    enum class Kind { failed, timedOut, refusedAddress };
    NetworkError(Kind kind, const QString& message) : Error(message), m_kind(kind) {}
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

class HttpClient {
public:
    virtual ~HttpClient() = default;
    // Any status is a response; throws NetworkError otherwise.
    virtual Task<HttpResponse> send(HttpRequest request, HttpLimits limits = {}) = 0;
};

// Over Qt Network. Redirects are not followed, so that a bearer token goes
// only where it was sent.
class QtHttpClient final : public HttpClient {
public:
    QtHttpClient();
    ~QtHttpClient() override;
    Task<HttpResponse> send(HttpRequest request, HttpLimits limits = {}) override;

private:
    std::shared_ptr<QNetworkAccessManager> m_manager;
};

// The body as a JSON object, through json::parse's UTF-8 and depth checks;
// an unreadable body, one past the cap, or JSON that is not an object, gives
// the empty object.
json::Json replyObject(const HttpResponse& response);

} // namespace tavrin::net
