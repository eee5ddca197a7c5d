/*
 * Sends a request through Qt's network manager and turns the reply's signals into a coroutine that
 * returns a response or throws. The signal handlers, two timers and the waiting coroutine share a
 * stop reason and a body buffer: a handler that ends the transfer early notes why and aborts,
 * which finishes the reply and wakes the wait. Only after that is the outcome sorted into
 * deadline, cap, transport failure or response. replyObject then reads such a response as JSON.
 */
#include "platform/net/http_client.h"

#include <QCoroSignal>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace tavrin::net {

QtHttpClient::QtHttpClient() : m_manager(std::make_shared<QNetworkAccessManager>()) {}

QtHttpClient::~QtHttpClient() = default;

Task<HttpResponse> QtHttpClient::send(HttpRequest request, HttpLimits limits)
{
    // The manager outlives the request even if the client goes first.
    std::shared_ptr<QNetworkAccessManager> manager = m_manager;
    QNetworkRequest q(request.url);
    q.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Zero turns Qt's own transfer timeout off; the timers below set the deadlines.
    q.setTransferTimeout(0);
    for (const auto& [name, value] : request.headers)
        q.setRawHeader(name, value);
    QPointer<QNetworkReply> reply =
        manager->sendCustomRequest(q, request.method, request.body.isEmpty() ? QByteArray() : request.body);

    enum class Stop { none, timedOut, tooLarge };
    auto stop = std::make_shared<Stop>(Stop::none);
    auto body = std::make_shared<QByteArray>();
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, reply, [reply, stop] {
        *stop = Stop::timedOut;
        // The abort makes the reply finish, so the reason has to be noted before it.
        reply->abort();
    });
    QElapsedTimer clock;
    clock.start();
    // The wait that is left of the whole request's bound, when it has one.
    const auto bounded = [&clock, limits](int ms) {
        if (limits.totalTimeoutMs <= 0)
            return ms;
        // With a total of 20000 ms and 15000 gone when the headers arrive, a body limit of 20000
        // becomes 5000. Past the total it is 0, which fires on the next turn of the event loop.
        return int(std::clamp<qint64>(limits.totalTimeoutMs - clock.elapsed(), 0, ms));
    };
    // A body that stops arriving: restarted by the headers and each piece.
    QTimer stall;
    stall.setSingleShot(true);
    QObject::connect(&stall, &QTimer::timeout, reply, [reply, stop] {
        *stop = Stop::timedOut;
        reply->abort();
    });
    const auto stalling = [&stall, limits] {
        if (limits.chunkTimeoutMs > 0)
            stall.start(limits.chunkTimeoutMs);
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &timer,
                     [&timer, limits, bounded, stalling, reply, stop] {
                         // The same timer changes from the start deadline to the body deadline.
                         // The connection is single-shot, so later metadata cannot extend it.
                         timer.start(bounded(limits.bodyTimeoutMs));
                         stalling();
                         // A declared length past the cap is not read at all.
                         bool known = false;
                         const qint64 declared = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
                         if (known && declared > limits.maxBodyBytes && *stop == Stop::none) {
                             *stop = Stop::tooLarge;
                             reply->abort();
                         }
                     },
                     Qt::SingleShotConnection);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, stop, body, limits, stalling] {
        if (*stop != Stop::none)
            return;
        stalling();
        body->append(reply->readAll());
        // Catches a body with no declared length or one longer than declared; exactly maxBodyBytes
        // still passes.
        if (body->size() > limits.maxBodyBytes) {
            *stop = Stop::tooLarge;
            body->clear();
            reply->abort();
        }
    });
    timer.start(bounded(limits.startTimeoutMs));
    // A reply that has already finished would not signal again, and the wait would never end.
    if (!reply->isFinished())
        co_await qCoro(reply.data(), &QNetworkReply::finished);
    timer.stop();
    stall.stop();

    // Frees the reply on each return and throw below, but through the event loop, as this code may
    // be running inside the reply's own finished signal.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owned(reply.data(),
                                                                    [](QNetworkReply* r) { r->deleteLater(); });
    HttpResponse out;
    // Stays 0 when no status line arrived, which marks any error below as a transport failure.
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (*stop == Stop::timedOut)
        throw NetworkError(NetworkError::Kind::timedOut, QStringLiteral("no reply in time from ") + request.url.host());
    if (*stop == Stop::tooLarge) {
        out.bodyTooLarge = true;
        co_return out;
    }
    // Takes bytes that no readyRead has handed over, which is why the cap is checked once more
    // below.
    body->append(reply->readAll());
    // A connection lost midway through a 200 gives an error below ContentAccessDenied and throws;
    // a 404 gives one above it and is returned.
    const QNetworkReply::NetworkError error = reply->error();
    // Statuses of 400 and above come as errors too; they are replies.
    const bool transportError = error != QNetworkReply::NoError && (out.status == 0 || error < QNetworkReply::ContentAccessDenied);
    if (transportError)
        throw NetworkError(NetworkError::Kind::failed, reply->errorString());
    if (body->size() > limits.maxBodyBytes) {
        out.bodyTooLarge = true;
        co_return out;
    }
    out.body = std::move(*body);
    co_return out;
}

// The status plays no part: a 404 whose body is a JSON object gives that object.
json::Json replyObject(const HttpResponse& response)
{
    if (response.bodyTooLarge)
        return json::Json::object();
    std::optional<json::Json> value = json::tryParse(response.body);
    if (!value || !value->is_object())
        return json::Json::object();
    return std::move(*value);
}

} // namespace tavrin::net
