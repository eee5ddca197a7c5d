/*
 * Keeps one account session with the account service: signs in through the browser or an emailed
 * code, renews access tokens and stores the session between runs. Both sign-in paths and the
 * renewal end in admit(), which checks the reply, replaces the session, saves it and announces a
 * change of account. Callers get an access token from token(), which shares one renewal among
 * those who ask at the same time. The state sits in a shared object that the coroutines copy a
 * pointer to, so a request can finish after the gateway is destroyed.
 */
#include "state/online/shared_account_gateway.h"

#include "models/companion/companion_secrets.h"
#include "platform/base/debug_log.h"
#include "platform/desktop/platform_profile.h"
#include "platform/time/date_time.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QFuture>
#include <QPromise>
#include <QUrlQuery>

#include <cmath>

namespace tavrin::state {

using json::Json;
using models::Account;

namespace {

// The service answered with a status of 300 or more.
struct Refused {
    int status = 0;
    // Empty when the reply names no code; failureOf() then answers unknown.
    QString code;
};

// A session reply that does not have the shape we admit.
class UnreadableReply : public Error {
public:
    using Error::Error;
};

qint64 nowSecs() { return QDateTime::currentSecsSinceEpoch(); }

// Turns a caught exception into a reason for the caller. Only a Refused is looked up by its code;
// everything else, including an unreadable session reply, counts as offline. So "locked" gives
// codeExpired, while an unlisted code gives unknown.
AuthFailure failureOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Refused& refused) {
        static const QHash<QString, AuthFailure> codes{
            {QStringLiteral("bad_email"), AuthFailure::badEmail},
            {QStringLiteral("bad_code"), AuthFailure::wrongCode},
            {QStringLiteral("wrong_code"), AuthFailure::wrongCode},
            {QStringLiteral("expired"), AuthFailure::codeExpired},
            {QStringLiteral("locked"), AuthFailure::codeExpired},
            {QStringLiteral("just_sent"), AuthFailure::codeJustSent},
            {QStringLiteral("slow_down"), AuthFailure::tooMany},
            {QStringLiteral("email_busy"), AuthFailure::emailDown},
            {QStringLiteral("email_failed"), AuthFailure::emailDown},
            {QStringLiteral("no_email"), AuthFailure::emailDown},
        };
        return codes.value(refused.code, AuthFailure::unknown);
    } catch (...) {
        return AuthFailure::offline;
    }
}

// Tests the status alone, not the code. An exception that isn't a Refused matches no status, so a
// network failure can't pass for a refusal.
bool isRefusedWith(std::exception_ptr error, std::initializer_list<int> statuses)
{
    try {
        std::rethrow_exception(error);
    } catch (const Refused& refused) {
        return std::find(statuses.begin(), statuses.end(), refused.status) != statuses.end();
    } catch (...) {
        return false;
    }
}

// A null pointer stands for a missing member and is accepted like a JSON null; a number or an
// object is not.
bool isTextOrNull(const Json* value) { return !value || value->is_null() || value->is_string(); }

// Whether the account service answers at all: any status will do, as the
// exchange only needs it to be there.
Task<bool> serviceAnswers(std::shared_ptr<net::HttpClient> client, SharedAccountGateway::Settings settings)
{
    // Encoding keeps a project name with a slash or space in it a single path segment.
    const QString route = QStringLiteral("/v1/p/") + QString::fromLatin1(QUrl::toPercentEncoding(settings.project))
        + QStringLiteral("/auth/exchange");
    const std::optional<QUrl> url = net::usableAddress(settings.serviceBase, route);
    if (!url)
        co_return false;
    net::HttpRequest request;
    request.url = *url;
    try {
        // The reply is dropped, since even an error status shows that something answered. Only a
        // NetworkError means no; other exceptions pass to the caller.
        co_await client->send(request, net::HttpLimits::within(SharedAccountGateway::kReachMs, 64 * 1024));
    } catch (const net::NetworkError&) {
        co_return false;
    }
    co_return true;
}

} // namespace

// The session and its HTTP access. The account and refresh token are set together and cleared
// together, so signed in means both are present; the access token may be missing and is then
// fetched by renewal.
struct SharedAccountGateway::Shared {
    std::shared_ptr<net::HttpClient> client;
    Settings settings;
    StreamController<AuthState> changes;
    std::optional<Account> account;
    std::optional<QString> refresh;
    std::optional<QString> access; // memory only
    qint64 expiresAt = 0;           // seconds since the epoch
    // Set only while a renewal is running; settleRenewal() clears it. Later callers of token()
    // wait on this future instead of sending the refresh token again.
    std::optional<QFuture<std::optional<QString>>> renewal;

    AuthState state() const { return account ? AuthState::signedIn(*account) : AuthState::signedOut(); }

    // Sends a JSON body below the project's route and returns the reply object for a 2xx status.
    // Any other status is thrown as a Refused, so callers handle refusals and network failures in
    // one catch block.
    Task<Json> post(QString path, Json body, QByteArray method = "POST", std::optional<QString> bearer = {})
    {
        const QString route = QStringLiteral("/v1/p/")
            + QString::fromLatin1(QUrl::toPercentEncoding(settings.project)) + path;
        const std::optional<QUrl> url = net::usableAddress(settings.serviceBase, route);
        // Thrown as a NetworkError so that failureOf() reports it as offline, and renew() keeps
        // the session.
        if (!url)
            throw net::NetworkError(net::NetworkError::Kind::refusedAddress,
                                    QStringLiteral("the account service address is not https"));
        net::HttpRequest request;
        request.method = method;
        request.url = *url;
        request.headers.append(qMakePair(QByteArray("content-type"), QByteArray("application/json")));
        if (bearer)
            request.headers.append(qMakePair(QByteArray("authorization"), "Bearer " + bearer->toUtf8()));
        request.body = QByteArray::fromStdString(json::write(body));
        net::HttpLimits limits;
        limits.startTimeoutMs = kRequestTimeoutMs;
        limits.bodyTimeoutMs = kRequestTimeoutMs;
        const net::HttpResponse response = co_await client->send(request, limits);
        Json reply = net::replyObject(response);
        if (response.status >= 200 && response.status < 300)
            co_return reply;
        // The code is optional: a reply without an error object still throws, carrying just its
        // status. A numeric code is turned into text because the lookup in failureOf() is by
        // string.
        Refused refused{response.status, {}};
        if (const Json* error = json::member(reply, "error"); error && error->is_object()) {
            if (const Json* code = json::member(*error, "code")) {
                if (code->is_string())
                    refused.code = json::toQString(*code);
                else if (code->is_number())
                    refused.code = json::formatNumber(*code);
            }
        }
        throw refused;
    }

    // Checks the whole reply before anything changes.
    Account admit(const Json& reply)
    {
        // Gathers every field first and throws before assigning any, so a bad reply leaves the
        // current session as it was.
        const Json* user = json::member(reply, "user");
        const std::optional<QString> id = user ? json::stringAt(*user, "id") : std::nullopt;
        const std::optional<QString> email = user ? json::stringAt(*user, "email") : std::nullopt;
        const Json* name = user ? json::member(*user, "name") : nullptr;
        const std::optional<QString> refreshToken = json::stringAt(reply, "refresh_token");
        const std::optional<QString> accessToken = json::stringAt(reply, "access_token");
        const Json* expiresIn = json::member(reply, "expires_in");
        if (!user || !user->is_object() || !id || !email || !isTextOrNull(name) || !refreshToken || !accessToken
            || !(expiresIn == nullptr || expiresIn->is_null() || expiresIn->is_number()))
            throw UnreadableReply(QStringLiteral("the session reply is not complete"));
        // Account records need an id and an address.
        if (id->isEmpty() || email->isEmpty() || refreshToken->isEmpty() || accessToken->isEmpty())
            throw UnreadableReply(QStringLiteral("the session reply has empty fields"));
        // A missing, null or non-finite lifetime becomes 0, which makes the expiry the present
        // second.
        double seconds = expiresIn && expiresIn->is_number() ? expiresIn->get<double>() : 0.0;
        if (!std::isfinite(seconds))
            seconds = 0.0;
        // Converting an out-of-range double to an integer is undefined, so the value is bounded
        // first. 3599.9 becomes 3599, and 1e300 becomes 1e12, which still fits when added to the
        // current time.
        seconds = std::clamp(std::trunc(seconds), -1e12, 1e12);

        std::optional<QString> displayName;
        // A name already held for the same account wins over the reply, because setDisplayName()
        // changes it only here and a renewal would otherwise undo it. Another account, or one with
        // no name held, takes the name from the reply.
        if (account && account->id == *id && account->displayName)
            displayName = account->displayName;
        else if (name && name->is_string())
            displayName = json::toQString(*name);
        const std::optional<Account> previous = account;
        account = Account{*id, *email, displayName, std::nullopt};
        refresh = *refreshToken;
        access = *accessToken;
        expiresAt = nowSecs() + qint64(seconds);
        // Saved on every admission, renewals included, as the reply may bring a new refresh token
        // and the stored one must follow it.
        save();
        // Renewing the same account announces nothing; a first sign-in or a different id does.
        if (!previous || previous->id != *id)
            changes.add(state());
        return *account;
    }

    void load()
    {
        // Cleared first, so each early return below leaves the session signed out. The access
        // token and its expiry aren't in the file and stay untouched, which matters when renew()
        // reloads in mid-session.
        account.reset();
        refresh.reset();
        const std::optional<QString> text = desktop::LocalFiles::read(QString::fromLatin1(kSessionKey));
        if (!text)
            return;
        const std::optional<Json> value = json::tryParse(*text);
        if (!value || !value->is_object())
            return;
        const std::optional<QString> id = json::stringAt(*value, "id");
        const std::optional<QString> email = json::stringAt(*value, "email");
        const Json* name = json::member(*value, "name");
        const std::optional<QString> stored = json::stringAt(*value, "refresh");
        // The same demands as for a session reply: id and email must be non-empty, and the name
        // may be missing or null but not of another type.
        if (!id || !email || !isTextOrNull(name) || !stored || id->isEmpty() || email->isEmpty())
            return;
        const QString token = models::CompanionSecrets::fromStored(*stored);
        if (token.isEmpty() || models::CompanionSecrets::isSealed(token))
            return; // sealed under a key this machine does not hold
        account = Account{*id, *email, name && name->is_string() ? std::optional(json::toQString(*name)) : std::nullopt,
                          std::nullopt};
        refresh = token;
        // An older file holds the token in the clear: seal it now.
        if (!models::CompanionSecrets::isSealed(*stored))
            save();
    }

    void save()
    {
        const QString key = QString::fromLatin1(kSessionKey);
        // This is the path forget() relies on: with the fields cleared, saving replaces the stored
        // session with nothing.
        if (!account || !refresh) {
            desktop::LocalFiles::write(key, std::nullopt);
            return;
        }
        const std::optional<QString> sealed = models::CompanionSecrets::toStored(*refresh);
        if (!sealed) {
            // Without a protector the token stays in memory only.
            debugLine(QStringLiteral("session kept for this run only"), QStringLiteral("no secret protector"));
            // Also drops what was stored before, so the next start doesn't pick up an earlier
            // session.
            desktop::LocalFiles::write(key, std::nullopt);
            return;
        }
        Json out = Json::object();
        out["id"] = json::fromQString(account->id);
        out["email"] = json::fromQString(account->email);
        out["name"] = account->displayName ? json::fromQString(*account->displayName) : Json(nullptr);
        out["refresh"] = json::fromQString(*sealed);
        // A failed write is only logged; the session in memory goes on for this run.
        if (!desktop::LocalFiles::write(key, json::writeQ(out)))
            debugLine(QStringLiteral("could not save the session"), QStringLiteral("write failed"));
    }

    void forget()
    {
        account.reset();
        refresh.reset();
        access.reset();
        expiresAt = 0;
        // Must follow the resets, since save() decides from the account and refresh token what to
        // store. Listeners are told last, when the state is already signed out.
        save();
        changes.add(AuthState::signedOut());
    }
};

namespace {

// Trades the refresh token for a new session and returns its access token, or nothing. After a
// refusal it rereads the stored session: if it sent A and the file now holds B, it tries once more
// with B. If the file still holds A, or B is refused too, the session is forgotten.
Task<std::optional<QString>> renew(std::shared_ptr<SharedAccountGateway::Shared> s, bool again)
{
    if (!s->refresh)
        co_return std::nullopt;
    // Copied because load() below overwrites the member, and the comparison needs the token that
    // was sent.
    const QString refused = *s->refresh;
    std::exception_ptr error;
    try {
        Json body = Json::object();
        body["refresh_token"] = json::fromQString(refused);
        const Json reply = co_await s->post(QStringLiteral("/auth/refresh"), body);
        s->admit(reply);
        co_return std::optional<QString>(s->access); // a copy: the promise moves from what it is given
    } catch (...) {
        // The error is carried out of the handler because co_await isn't allowed inside a catch
        // block, and the retry needs it.
        error = std::current_exception();
    }
    // Only 401 and 403 say that the token itself is no good. A status of 500, a timeout or an
    // unreadable reply returns nothing but leaves the refresh token for a later try.
    if (!isRefusedWith(error, {401, 403}))
        co_return std::nullopt; // a short outage keeps the session
    const std::optional<QString> notedId = s->account ? std::optional(s->account->id) : std::nullopt;
    s->load();
    if (s->refresh && *s->refresh != refused && again) {
        const std::optional<QString> reloadedId = s->account ? std::optional(s->account->id) : std::nullopt;
        // The reloaded session can belong to another account. It is announced here because admit()
        // compares against the account already loaded and would see no change.
        if (reloadedId != notedId)
            s->changes.add(s->state());
        // Passing false ends the recursion after one retry, even if the stored token changes
        // again.
        co_return co_await renew(s, false);
    }
    s->forget();
    co_return std::nullopt;
}

// Runs the renewal behind a shared future and completes it in every case: an exception is logged
// and becomes an empty token, so nobody waits on a promise that is never finished.
Task<void> settleRenewal(std::shared_ptr<SharedAccountGateway::Shared> s,
                         std::shared_ptr<QPromise<std::optional<QString>>> promise)
{
    std::optional<QString> token;
    try {
        token = co_await renew(s, true);
    } catch (...) {
        debugLine(QStringLiteral("session renewal failed"), std::current_exception());
    }
    // Cleared before the promise is finished, so a waiter that resumes and calls token() again can
    // start a new renewal instead of joining the completed one.
    s->renewal.reset();
    promise->addResult(token);
    promise->finish();
}

} // namespace

SharedAccountGateway::Settings SharedAccountGateway::Settings::fromAddresses(const net::OnlineAddresses& addresses)
{
    return Settings{addresses.accountService, addresses.accountProject, addresses.productSite};
}

SharedAccountGateway::SharedAccountGateway(std::shared_ptr<net::HttpClient> client, Settings settings,
                                           int browserTimeoutMs)
    : m_shared(std::make_shared<Shared>()), m_browser(browserTimeoutMs)
{
    m_shared->client = client ? std::move(client) : std::make_shared<net::QtHttpClient>();
    m_shared->settings = std::move(settings);
    // Restores the stored session before the state is announced, so the first value in the stream
    // already reflects it. No request is made here.
    m_shared->load();
    m_shared->changes.add(m_shared->state());
}

SharedAccountGateway::~SharedAccountGateway() = default;

// setDisplayName() changes the account without announcing it, so the last value in the stream can
// be older than the state compared here.
Stream<AuthState> SharedAccountGateway::changes()
{
    // The latest value a new listener gets first is the state of now.
    if (m_shared->changes.stream().latest() != m_shared->state())
        m_shared->changes.add(m_shared->state());
    return m_shared->changes.stream();
}

AuthState SharedAccountGateway::current() const { return m_shared->state(); }

Task<AuthResult> SharedAccountGateway::signIn(QString, QString) { co_return AuthResult{AuthFailure::notConfigured}; }

Task<AuthResult> SharedAccountGateway::signUp(QString, QString) { co_return AuthResult{AuthFailure::notConfigured}; }

Task<AuthResult> SharedAccountGateway::signInWithGoogle()
{
    auto s = m_shared;
    // The browser runner is given two callbacks: one builds the page address from its port and
    // state, the other tells whether the account service answers.
    const BrowserReturn back = co_await m_browser.run(
        [this](quint16 port, const QString& state) { return desktopPage(port, state); },
        [s] { return serviceAnswers(s->client, s->settings); });
    if (const QString* code = back.code()) {
        try {
            Json body = Json::object();
            body["code"] = json::fromQString(*code);
            // The code from the browser isn't a session yet; exchanging it brings the tokens, and
            // admit() takes them over.
            const Json reply = co_await s->post(QStringLiteral("/auth/exchange"), body);
            co_return AuthResult{s->admit(reply)};
        } catch (...) {
            co_return AuthResult{failureOf(std::current_exception())};
        }
    }
    // A timeout is reported like a cancellation. A refusal leaves the switch and becomes unknown.
    switch (*back.failure()) {
    case BrowserSignInFailure::cancelled:
    case BrowserSignInFailure::timedOut: co_return AuthResult{AuthFailure::cancelled};
    case BrowserSignInFailure::unreachable: co_return AuthResult{AuthFailure::offline};
    case BrowserSignInFailure::refused: break;
    }
    co_return AuthResult{AuthFailure::unknown};
}

QString SharedAccountGateway::desktopPage(quint16 port, const QString& state) const
{
    QString base = m_shared->settings.siteBase;
    // Drops all trailing slashes, so the path appended next starts with exactly one. Port 5000 and
    // state abc end the address with /desktop-login/?port=5000&state=abc.
    while (base.endsWith(u'/'))
        base.chop(1);
    QUrl url(base + QStringLiteral("/desktop-login/"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("port"), QString::number(port));
    query.addQueryItem(QStringLiteral("state"), state);
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

Task<std::optional<AuthFailure>> SharedAccountGateway::sendVerificationEmail() { co_return std::nullopt; }

// Being signed in counts as verified here, so the answer needs no request.
Task<bool> SharedAccountGateway::refreshEmailVerified() { co_return m_shared->account.has_value(); }

bool SharedAccountGateway::emailVerified() const { return m_shared->account.has_value(); }

Task<std::optional<AuthFailure>> SharedAccountGateway::setDisplayName(QString name)
{
    auto s = m_shared;
    if (!s->account)
        co_return AuthFailure::offline;
    const QString trimmed = name.trimmed();
    // The name is kept locally and not sent to the service. One made of spaces clears it, after
    // which the next admitted reply may supply a name again.
    s->account = Account{s->account->id, s->account->email,
                         trimmed.isEmpty() ? std::nullopt : std::optional(trimmed), std::nullopt};
    s->save();
    co_return std::nullopt;
}

Task<std::optional<AuthFailure>> SharedAccountGateway::changePassword(QString, QString) { co_return AuthFailure::noPassword; }

Task<std::optional<AuthFailure>> SharedAccountGateway::sendPasswordReset(QString) { co_return AuthFailure::noPassword; }

Task<std::optional<AuthFailure>> SharedAccountGateway::confirmIdentity(QString)
{
    // No password is involved: being able to get an access token, renewed if need be, is the
    // proof. A failed renewal, even from an outage, reads as a stale sign-in.
    const std::optional<QString> access = co_await token();
    co_return access ? std::nullopt : std::optional(AuthFailure::staleSignIn);
}

Task<std::optional<AuthFailure>> SharedAccountGateway::deleteAccount()
{
    auto s = m_shared;
    if (!s->account)
        co_return AuthFailure::staleSignIn;
    const std::optional<QString> access = co_await token();
    // The account is tested again because a refused renewal inside token() can have forgotten the
    // session during the wait.
    if (!access || !s->account)
        co_return AuthFailure::staleSignIn;
    try {
        Json body = Json::object();
        body["confirm"] = json::fromQString(s->account->email);
        co_await s->post(QStringLiteral("/me"), body, "DELETE", access);
    } catch (...) {
        co_return failureOf(std::current_exception());
    }
    // Reached only once the service has accepted the deletion; a failure above returns with the
    // session intact.
    s->forget();
    co_return std::nullopt;
}

Task<void> SharedAccountGateway::signOut()
{
    auto s = m_shared;
    // Copied before forget() clears it, as the logout request needs it. Signing out locally comes
    // first, so it takes effect without waiting for the network.
    const std::optional<QString> dropped = s->refresh;
    s->forget();
    if (!dropped)
        co_return;
    try {
        Json body = Json::object();
        body["refresh_token"] = json::fromQString(*dropped);
        co_await s->post(QStringLiteral("/auth/logout"), body);
    } catch (...) {
        // The local sign-out stands either way.
    }
}

Task<std::optional<AuthFailure>> SharedAccountGateway::sendCode(QString email)
{
    auto s = m_shared;
    try {
        Json body = Json::object();
        // Trimmed the same way as in verifyCode(), so stray spaces can't make the two requests
        // name different addresses. Nothing in the session changes at this step.
        body["email"] = json::fromQString(email.trimmed());
        co_await s->post(QStringLiteral("/auth/email/start"), body);
    } catch (...) {
        co_return failureOf(std::current_exception());
    }
    co_return std::nullopt;
}

Task<AuthResult> SharedAccountGateway::verifyCode(QString email, QString code)
{
    auto s = m_shared;
    try {
        Json body = Json::object();
        body["email"] = json::fromQString(email.trimmed());
        body["code"] = json::fromQString(code.trimmed());
        const Json reply = co_await s->post(QStringLiteral("/auth/email/verify"), body);
        // A failed check leaves an existing session alone, because only admit() replaces it.
        co_return AuthResult{s->admit(reply)};
    } catch (...) {
        co_return AuthResult{failureOf(std::current_exception())};
    }
}

Task<std::optional<QString>> SharedAccountGateway::token()
{
    auto s = m_shared;
    // A token that expires within the margin is treated as expired, so the caller gets one with
    // some time left to use.
    if (s->access && s->expiresAt > nowSecs() + kRenewMarginSecs)
        co_return std::optional<QString>(s->access); // a copy: the promise moves from what it is given
    QFuture<std::optional<QString>> pending;
    if (s->renewal) {
        pending = *s->renewal;
    } else {
        auto promise = std::make_shared<QPromise<std::optional<QString>>>();
        pending = promise->future();
        // Stored before the renewal starts; setting it afterwards could leave a finished renewal
        // in place, and later callers would get its old result.
        s->renewal = pending;
        promise->start();
        // A renewal with nothing to ask (no refresh token, a refused address)
        // settles before this returns and clears s->renewal: wait on our own
        // copy of its future.
        settleRenewal(s, promise);
    }
    co_await pending;
    // Empty when the renewal failed. Callers that joined the same renewal read the same answer.
    co_return pending.result();
}

// Acts on the same runner that signInWithGoogle() waits on.
void SharedAccountGateway::cancelBrowserSignIn() { m_browser.cancel(); }

void SharedAccountGateway::reopenBrowser() { m_browser.reopen(); }

Task<void> SharedAccountGateway::offerPopup(std::function<void(models::Account)>) { co_return; }

Task<std::optional<models::Account>> SharedAccountGateway::finishIfReturning() { co_return std::nullopt; }

} // namespace tavrin::state
