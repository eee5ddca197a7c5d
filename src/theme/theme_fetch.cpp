/*
 * Downloads one theme resource and turns its bytes into text. The address check runs on the
 * requested URL first and again on a redirect's target, so a fetch stays on one host. The size and
 * time limits end a transfer by aborting the reply, which emits finished and wakes the waiting
 * coroutine. A shared flag then tells a refusal apart from an HTTP answer. Decoding is a separate
 * step that callers apply to the returned body.
 */
#include "theme/theme_fetch.h"

#include "platform/base/errors.h"
#include "platform/net/online_addresses.h"

#include <QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>

namespace tavrin::theme {

bool isThemeAddressOn(const QUrl& url, const QString& host)
{
    // An empty `host` is turned down first, because a URL without a host would otherwise match it.
    return url.isValid() && !host.isEmpty() && url.host() == host && net::isUsableBase(url);
}

Task<ThemeFetched> fetchThemeMaterial(std::shared_ptr<QNetworkAccessManager> manager, QUrl url, QString host,
                                      qint64 maxBytes, int timeoutMs)
{
    if (!isThemeAddressOn(url, host))
        throw Error(QStringLiteral("refused the address ") + url.toString());
    QNetworkRequest request(url);
    // Under this policy Qt holds a redirect until redirectAllowed() is emitted, which lets the
    // handler below check the target first.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    // Zero switches off Qt's own transfer time-out; the timer below bounds the whole exchange
    // instead.
    request.setTransferTimeout(0);
    QPointer<QNetworkReply> reply = manager->get(request);
    // Frees the reply on the throwing paths too, and through deleteLater() because the reply may
    // still be delivering a signal.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owned(reply.data(),
                                                                    [](QNetworkReply* r) { r->deleteLater(); });
    // Shared rather than captured by reference: the handlers live as long as the reply, whose
    // deferred deletion comes after this coroutine's frame is gone.
    auto refused = std::make_shared<bool>(false);
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, host, refused](const QUrl& next) {
        // An https source must not be led to plain http on the same host.
        if (isThemeAddressOn(next, host)) {
            emit reply->redirectAllowed();
        } else {
            *refused = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [reply, refused, maxBytes](qint64 received, qint64) {
                         // A body of exactly `maxBytes` passes; one byte more aborts the transfer.
                         if (received > maxBytes) {
                             *refused = true;
                             reply->abort();
                         }
                     });
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, reply, [reply] { reply->abort(); });
    timer.start(timeoutMs);
    // Awaiting a signal that has already fired would never resume, so a finished reply skips the
    // wait.
    if (!reply->isFinished())
        co_await qCoro(reply.data(), &QNetworkReply::finished);
    timer.stop();
    ThemeFetched out;
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Qt reports an HTTP error such as 404 as a reply error too, but with a status, so it is
    // returned as an answer; an error with status 0 never got one.
    if (*refused || (reply->error() != QNetworkReply::NoError && out.status == 0))
        throw Error(QStringLiteral("no usable reply from ") + url.toString());
    if (out.status == 200) {
        out.body = reply->readAll();
        if (out.body.size() > maxBytes)
            throw Error(QStringLiteral("too large a reply from ") + url.toString());
        out.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
    }
    co_return out;
}

QString decodeThemeText(const QByteArray& body, const QString& contentType)
{
    // For `text/html; charset="utf-8"` the parts are the type and ` charset="utf-8"`; trimming,
    // dropping eight characters and stripping the quotes leaves `utf-8`.
    const QStringList parts = contentType.split(u';');
    const QString mime = parts.value(0).trimmed().toLower();
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString part = parts[i].trimmed();
        if (!part.startsWith(QLatin1String("charset="), Qt::CaseInsensitive))
            continue;
        QString name = part.mid(8).trimmed();
        if (name.size() >= 2 && name.startsWith(u'"') && name.endsWith(u'"'))
            name = name.mid(1, name.size() - 2);
        // An unknown charset name gives an invalid decoder; the loop then goes on, and the
        // defaults below apply if nothing else matches.
        QStringDecoder decoder(name.toLatin1().constData());
        if (decoder.isValid())
            return decoder.decode(body);
    }
    if (mime == QLatin1String("application/json"))
        return QString::fromUtf8(body);
    return QString::fromLatin1(body);
}

} // namespace tavrin::theme
