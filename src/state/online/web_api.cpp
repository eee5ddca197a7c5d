/*
 * Turns calls for forms, inbox items, tokens and link previews into authorised HTTP requests, and
 * the JSON replies into model records. In WorkerApi each request goes through _send, which gets
 * the bearer token, checks the address, sends, and folds failures into none. The methods around it
 * build the path and body, then read the reply as a list, a record or a plain success flag.
 * AbsentApi answers the same interface without a network, and is what tavrinApiProvider makes by
 * default. linkPreviewProvider reaches whichever of the two is in place through that provider.
 */
#include "state/online/web_api.h"

#include "platform/net/online_addresses.h"

#include <QUrl>

namespace tavrin::state {

using json::Json;
using models::ApiForm;
using models::ApiToken;
using models::FormFieldSpec;
using models::InboxItem;
using models::LinkPreview;
using models::MintedToken;

namespace {

// The reply's list under key, each entry decoded and the unreadable dropped;
// none when the reply is not an object or the key holds no list.
template <typename T>
std::optional<QList<T>> listIn(const std::optional<Json>& reply, std::string_view key)
{
    if (!reply || !reply->is_object())
        return std::nullopt;
    const Json* list = json::member(*reply, key);
    if (!list || !list->is_array())
        return std::nullopt;
    // From here on the result is a list: three entries with one unreadable give two, and if none
    // can be read the list is empty rather than none.
    QList<T> out;
    for (const Json& entry : *list) {
        if (auto item = T::fromJson(entry))
            out.append(std::move(*item));
    }
    return out;
}

std::optional<ApiForm> formIn(const std::optional<Json>& reply)
{
    return reply ? ApiForm::fromJson(*reply) : std::nullopt;
}

} // namespace

TavrinApi::~TavrinApi() = default;

// ---- without a service ----

Task<std::optional<LinkPreview>> AbsentApi::unfurl(QString) { co_return std::nullopt; }
// None rather than an empty list, so a caller can tell a missing answer from an account without
// forms.
Task<std::optional<QList<ApiForm>>> AbsentApi::forms() { co_return std::nullopt; }
Task<std::optional<ApiForm>> AbsentApi::createForm(QList<FormFieldSpec>, QString, QString, QString)
{
    co_return std::nullopt;
}
Task<std::optional<ApiForm>> AbsentApi::setFormOpen(QString, bool) { co_return std::nullopt; }
Task<bool> AbsentApi::deleteForm(QString) { co_return false; }
Task<std::optional<QList<InboxItem>>> AbsentApi::inbox() { co_return std::nullopt; }
Task<bool> AbsentApi::acknowledge(QStringList) { co_return false; }
Task<std::optional<QList<ApiToken>>> AbsentApi::tokens() { co_return std::nullopt; }
Task<std::optional<MintedToken>> AbsentApi::createToken(QString) { co_return std::nullopt; }
Task<bool> AbsentApi::revokeToken(QString) { co_return false; }
Task<bool> AbsentApi::forgetAccount() { co_return false; }

// As WorkerApi's default token source this makes _send stop at its token check, before a client is
// made or a request sent.
Task<std::optional<QString>> HostedAi::idToken() { co_return std::nullopt; }

Task<std::optional<QString>> bearerToken(BearerSource source)
{
    std::optional<QString> token;
    try {
        // An empty std::function throws when called, so it is tested first and counts as having no
        // token.
        if (source)
            token = co_await source();
    } catch (...) {
        token.reset();
    }
    if (!token || token->trimmed().isEmpty())
        co_return std::nullopt;
    // The source's " abc\n" becomes "abc", which keeps stray line ends out of the header that
    // _send builds.
    co_return token->trimmed();
}

// ---- over HTTP ----

WorkerApi::WorkerApi(QString base, TokenSource token, ClientMaker clients)
    : m_base(std::move(base)), m_token(std::move(token)), m_clients(std::move(clients))
{
}

bool WorkerApi::isPathId(const QString& id)
{
    // An empty id would leave the bare collection path, such as "/v1/forms/". With the character
    // check below, "ab-3_Z" passes while "a/b", ".." and "a?b" are refused.
    if (id.isEmpty() || id.size() > 128)
        return false;
    for (const QChar c : id) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_'
            || u == '-';
        if (!ok)
            return false;
    }
    return true;
}

Task<std::optional<Json>> WorkerApi::_send(QByteArray method, QString path, std::optional<Json> body)
{
    // Copies: nothing of this object is touched after the first wait.
    const QString base = m_base;
    const TokenSource tokenSource = m_token;
    const ClientMaker clients = m_clients;

    const std::optional<QString> token = co_await bearerToken(tokenSource);
    if (!token)
        co_return std::nullopt;
    const std::optional<QUrl> url = net::usableAddress(base, path);
    if (!url)
        co_return std::nullopt;

    net::HttpRequest request;
    request.method = method;
    request.url = *url;
    request.headers.append(qMakePair(QByteArray("authorization"), "Bearer " + token->toUtf8()));
    if (body) {
        request.headers.append(qMakePair(QByteArray("content-type"), QByteArray("application/json")));
        request.body = QByteArray::fromStdString(json::write(*body));
    }
    const net::HttpLimits limits{kStartTimeoutMs, kBodyTimeoutMs, kMaxReplyBytes};
    // The local pointer keeps the client alive in the coroutine until the reply has arrived.
    std::shared_ptr<net::HttpClient> client = clients ? clients() : std::make_shared<net::QtHttpClient>();
    net::HttpResponse response;
    try {
        response = co_await client->send(std::move(request), limits);
    } catch (...) {
        co_return std::nullopt;
    }
    // 204 passes, 304 and 404 do not. A body over the cap is dropped even with status 200, since
    // it may be cut short.
    if (response.status < 200 || response.status > 299 || response.bodyTooLarge)
        co_return std::nullopt;
    // The delete calls and acknowledge only ask whether a value came back, so a 204 without a body
    // has to give one. listIn finds no list in this empty object and still gives none.
    if (response.body.isEmpty())
        co_return Json::object();
    co_return json::tryParse(response.body);
}

Task<std::optional<LinkPreview>> WorkerApi::unfurl(QString url)
{
    // Copied before the wait because the preview is decoded after it, when this object may be
    // gone.
    const QString base = m_base;
    // Encoding keeps the address's own separators inside the one parameter: "a?b=1&c" is sent as
    // "a%3Fb%3D1%26c".
    const QString path = QStringLiteral("/v1/unfurl?url=") + QString::fromLatin1(QUrl::toPercentEncoding(url));
    const std::optional<Json> reply = co_await _send("GET", path);
    co_return reply ? LinkPreview::fromJson(*reply, base) : std::nullopt;
}

Task<std::optional<QList<ApiForm>>> WorkerApi::forms()
{
    co_return listIn<ApiForm>(co_await _send("GET", QStringLiteral("/v1/forms")), "forms");
}

Task<std::optional<ApiForm>> WorkerApi::createForm(QList<FormFieldSpec> fields, QString intro, QString target,
                                                   QString title)
{
    // intro, target and title are neighbouring strings of one type, so a swapped argument
    // compiles; the keys here show which is which. Without fields, "fields" is still sent, as an
    // empty list.
    Json body = Json::object();
    body["target"] = json::fromQString(target);
    body["title"] = json::fromQString(title);
    body["intro"] = json::fromQString(intro);
    Json list = Json::array();
    for (const FormFieldSpec& field : fields)
        list.push_back(field.toJson());
    body["fields"] = std::move(list);
    co_return formIn(co_await _send("POST", QStringLiteral("/v1/forms"), body));
}

Task<std::optional<ApiForm>> WorkerApi::setFormOpen(QString id, bool open)
{
    if (!isPathId(id))
        co_return std::nullopt;
    // The result is read from the reply, so a 2xx answer that does not decode as a form gives
    // none.
    co_return formIn(co_await _send("PUT", QStringLiteral("/v1/forms/") + id, Json{{"open", open}}));
}

Task<bool> WorkerApi::deleteForm(QString id)
{
    if (!isPathId(id))
        co_return false;
    // False also covers a timeout or a lost reply, so it does not prove that the form still
    // exists.
    co_return (co_await _send("DELETE", QStringLiteral("/v1/forms/") + id)).has_value();
}

Task<std::optional<QList<InboxItem>>> WorkerApi::inbox()
{
    co_return listIn<InboxItem>(co_await _send("GET", QStringLiteral("/v1/inbox")), "items");
}

Task<bool> WorkerApi::acknowledge(QStringList ids)
{
    if (ids.isEmpty())
        co_return true;
    Json list = Json::array();
    for (const QString& id : ids)
        list.push_back(json::fromQString(id));
    // These ids travel in the JSON body and not in the path, so they need no isPathId check.
    co_return (co_await _send("POST", QStringLiteral("/v1/inbox/ack"), Json{{"ids", std::move(list)}})).has_value();
}

Task<std::optional<QList<ApiToken>>> WorkerApi::tokens()
{
    co_return listIn<ApiToken>(co_await _send("GET", QStringLiteral("/v1/tokens")), "tokens");
}

Task<std::optional<MintedToken>> WorkerApi::createToken(QString label)
{
    const std::optional<Json> reply =
        co_await _send("POST", QStringLiteral("/v1/tokens"), Json{{"label", json::fromQString(label)}});
    if (!reply)
        co_return std::nullopt;
    // The entry's fields and the token text are read from the same top-level object, and both must
    // be there. A reply with "tq_ab" is accepted; one with "ab" gives none, even if the service
    // has created the token.
    std::optional<ApiToken> entry = ApiToken::fromJson(*reply);
    const std::optional<QString> token = json::stringAt(*reply, "token");
    if (!entry || !token || !token->startsWith(QStringLiteral("tq_")))
        co_return std::nullopt;
    co_return MintedToken{std::move(*entry), *token};
}

Task<bool> WorkerApi::revokeToken(QString id)
{
    if (!isPathId(id))
        co_return false;
    co_return (co_await _send("DELETE", QStringLiteral("/v1/tokens/") + id)).has_value();
}

Task<bool> WorkerApi::forgetAccount()
{
    co_return (co_await _send("DELETE", QStringLiteral("/v1/account"))).has_value();
}

// ---- holders ----

const Provider<std::shared_ptr<TavrinApi>> tavrinApiProvider(
    [](Ref&) -> std::shared_ptr<TavrinApi> { return std::make_shared<AbsentApi>(); }, QStringLiteral("tavrinApi"));

const FutureProviderFamily<std::optional<LinkPreview>, QString> linkPreviewProvider(
    [](Ref ref, QString url) -> Task<std::optional<LinkPreview>> {
        // Holding the shared pointer keeps the client alive while unfurl is waiting.
        const std::shared_ptr<TavrinApi> api = ref.read(tavrinApiProvider);
        co_return co_await api->unfurl(url);
    },
    QStringLiteral("linkPreview"));

} // namespace tavrin::state
