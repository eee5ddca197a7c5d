/*
 * Runs a Google sign-in through the browser, from the first random values to the tokens. authorize
 * opens the page from buildAuthorizationUrl and waits until the loopback listener, its error
 * handler, the timer or a failed browser start settles the wait. A redirect that carries a code
 * goes on to exchange, which posts it with the verifier and hands the reply to readTokens.
 * Expected failures travel as variant values, not as exceptions.
 */
#include "state/online/google_desktop_oauth.h"

#include "platform/base/debug_log.h"
#include "platform/desktop/platform_profile.h"
#include "platform/net/online_addresses.h"
#include "platform/text/json.h"

#include <QCoroFuture>
#include <QCryptographicHash>
#include <QFuture>
#include <QPromise>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

namespace tavrin::state {

GoogleDesktopOAuth::GoogleDesktopOAuth(Config config, std::shared_ptr<net::HttpClient> client)
    : m_config(std::move(config)), m_client(std::move(client))
{
}

QString GoogleDesktopOAuth::newVerifier()
{
    static const char set[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
    QString out;
    out.reserve(64);
    // The set has 26 + 26 + 10 + 4 = 66 characters and bounded excludes its limit, so the index
    // runs from 0 to 65. A change to the set needs a change to the 66.
    for (int i = 0; i < 64; ++i)
        out.append(QChar::fromLatin1(set[QRandomGenerator::system()->bounded(66)]));
    return out;
}

// A SHA-256 digest has 32 bytes, which makes 44 Base64 characters with one trailing equals sign;
// without it the challenge has 43. The S256 method named in the authorization URL requires this
// form.
QString GoogleDesktopOAuth::challengeFor(const QString& verifier)
{
    const QByteArray digest = QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString GoogleDesktopOAuth::buildAuthorizationUrl(const QString& redirect, const QString& state,
                                                  const QString& challenge) const
{
    QUrl url(m_config.authorizationEndpoint);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("client_id"), m_config.clientId);
    query.addQueryItem(QStringLiteral("redirect_uri"), redirect);
    query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
    query.addQueryItem(QStringLiteral("scope"), QStringLiteral("openid email profile"));
    query.addQueryItem(QStringLiteral("state"), state);
    query.addQueryItem(QStringLiteral("code_challenge"), challenge);
    query.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
    query.addQueryItem(QStringLiteral("prompt"), QStringLiteral("select_account"));
    // Replaces any query the configured endpoint already had.
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

// Sorts a request into unrelated (nullopt), a code or a failure. With state S, a query of state=S
// alone gives nullopt, error=access_denied with state=S gives declined, and a code with another
// state gives mismatch. The state is compared before the code or the error is read, and an error
// wins if both are present.
std::optional<GoogleRedirect> GoogleDesktopOAuth::readRedirect(const net::LoopbackRequest& request, const QString& state)
{
    const bool hasCode = request.query.hasQueryItem(QStringLiteral("code"));
    const bool hasError = request.query.hasQueryItem(QStringLiteral("error"));
    if (!hasCode && !hasError)
        return std::nullopt;
    if (request.query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) != state)
        return GoogleRedirect{GoogleOAuthFailure::mismatch};
    if (!hasError)
        return GoogleRedirect{request.query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded)};
    if (request.query.queryItemValue(QStringLiteral("error")) == QLatin1String("access_denied"))
        return GoogleRedirect{GoogleOAuthFailure::declined};
    return GoogleRedirect{GoogleOAuthFailure::refused};
}

GoogleOAuthResult GoogleDesktopOAuth::readTokens(const QByteArray& body)
{
    const std::optional<json::Json> value = json::tryParse(body);
    if (!value || !value->is_object())
        return GoogleOAuthFailure::empty;
    const std::optional<QString> id = json::stringAt(*value, "id_token");
    if (!id || id->isEmpty())
        return GoogleOAuthFailure::empty;
    std::optional<QString> access = json::stringAt(*value, "access_token");
    // An empty access token is treated as absent, so a caller that finds one can take it as
    // non-empty.
    if (access && access->isEmpty())
        access.reset();
    return GoogleTokens{*id, access};
}

QByteArray GoogleDesktopOAuth::closingPage(bool signedIn)
{
    return QByteArray("<!doctype html><html><head><meta charset=\"utf-8\"><title>Tavrin</title></head>"
                      "<body style=\"display:flex;align-items:center;justify-content:center;height:100vh\"><p>")
        + (signedIn ? "Signed in. You can close this tab." : "Sign-in cancelled. You can close this tab.")
        + "</p></body></html>";
}

Task<GoogleOAuthResult> GoogleDesktopOAuth::exchange(QString code, QString redirect, QString verifier)
{
    auto client = m_client ? m_client : std::make_shared<net::QtHttpClient>();
    QList<QPair<QString, QString>> fields{{QStringLiteral("code"), code},
                                          {QStringLiteral("client_id"), m_config.clientId},
                                          {QStringLiteral("code_verifier"), verifier},
                                          {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                                          {QStringLiteral("redirect_uri"), redirect}};
    // The secret is optional: a blank one is left out of the form instead of being sent as an
    // empty field.
    if (!m_config.clientSecret.trimmed().isEmpty())
        fields.append({QStringLiteral("client_secret"), m_config.clientSecret});
    QByteArray body;
    for (const auto& [key, value] : fields) {
        if (!body.isEmpty())
            body += '&';
        // Encoding both sides keeps a reserved character from splitting the form: a code of 4/a&b
        // goes out as 4%2Fa%26b.
        body += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    const QUrl url(m_config.tokenEndpoint);
    if (!net::isUsableBase(url))
        co_return GoogleOAuthFailure::unreachable;
    net::HttpRequest request{"POST", url, {qMakePair(QByteArray("content-type"), QByteArray("application/x-www-form-urlencoded"))}, body};
    net::HttpLimits limits;
    limits.startTimeoutMs = kExchangeReplyMs;
    limits.bodyTimeoutMs = kExchangeReplyMs;
    try {
        const net::HttpResponse response = co_await client->send(request, limits);
        if (response.status != 200) {
            debugLine(QStringLiteral("google token exchange refused (%1)").arg(response.status));
            co_return GoogleOAuthFailure::refused;
        }
        if (response.bodyTooLarge)
            co_return GoogleOAuthFailure::empty;
        co_return readTokens(response.body);
    } catch (...) {
        co_return GoogleOAuthFailure::unreachable;
    }
}

Task<GoogleOAuthResult> GoogleDesktopOAuth::authorize()
{
    if (!isConfigured())
        co_return GoogleOAuthFailure::notConfigured;
    const QString verifier = newVerifier();
    // A second, independent value: the state is visible in the URL, while the verifier is held
    // back until the exchange.
    const QString state = newVerifier();

    // Holds the one result that authorize waits for. Several callbacks may try to settle it and
    // only the first gets through, so a time-out after a redirect changes nothing.
    struct Wait {
        QPromise<GoogleRedirect> promise;
        bool settled = false;
        void settle(GoogleRedirect r)
        {
            if (settled)
                return;
            settled = true;
            promise.addResult(std::move(r));
            promise.finish();
        }
    };
    auto wait = std::make_shared<Wait>();
    QFuture<GoogleRedirect> future = wait->promise.future();
    wait->promise.start();
    // The callbacks keep only a weak pointer, so one that runs after the wait is gone does
    // nothing.
    std::weak_ptr<Wait> weak = wait;
    net::LoopbackHttpServer listener([weak, state](const net::LoopbackRequest& request) {
        const std::optional<GoogleRedirect> redirect = readRedirect(request, state);
        // A request with neither code nor error, such as the browser asking for an icon, gets 404
        // and the wait goes on.
        if (!redirect)
            return net::LoopbackReply{404, {}, {}, {}};
        if (auto w = weak.lock())
            w->settle(*redirect);
        return net::LoopbackReply{200, "text/html; charset=utf-8", {},
                                  closingPage(std::holds_alternative<QString>(*redirect))};
    });
    if (!listener.listen())
        co_return GoogleOAuthFailure::unreachable;
    listener.setOnError([weak](const QString&) {
        if (auto w = weak.lock())
            w->settle(GoogleOAuthFailure::unreachable);
    });
    // The port is known only after listen has succeeded, so the address is built here. exchange
    // must send exactly the same string, because the token endpoint compares it with the one in
    // the authorization request.
    const QString redirect = QStringLiteral("http://127.0.0.1:%1").arg(listener.port());
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [weak] {
        if (auto w = weak.lock())
            w->settle(GoogleOAuthFailure::timedOut);
    });
    timer.start(m_config.redirectWaitMs);
    // A browser that doesn't open settles the wait at once, so the await below doesn't sit out the
    // timer.
    if (!desktop::PlatformProfile::current().openInBrowser(buildAuthorizationUrl(redirect, state, challengeFor(verifier))))
        wait->settle(GoogleOAuthFailure::unreachable);
    co_await future;
    timer.stop();
    listener.close();
    const GoogleRedirect back = future.result();
    if (const auto* failure = std::get_if<GoogleOAuthFailure>(&back))
        co_return *failure;
    co_return co_await exchange(std::get<QString>(back), redirect, verifier);
}

} // namespace tavrin::state
