#pragma once

// The app's client of the web API under "/v1/": link previews, public forms,
// the inbox, personal API tokens and the removal of the account's data. No
// operation throws: every failure is the operation's empty result.

#include "models/online/web_api_records.h"
#include "platform/base/async.h"
#include "platform/net/http_client.h"
#include "platform/reactive/reactive.h"
#include "platform/text/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tavrin::state {

class TavrinApi {
public:
    virtual ~TavrinApi();
    // Whether a service is behind the client.
    virtual bool isAvailable() const = 0;

    virtual Task<std::optional<models::LinkPreview>> unfurl(QString url) = 0;
    virtual Task<std::optional<QList<models::ApiForm>>> forms() = 0;
    virtual Task<std::optional<models::ApiForm>> createForm(QList<models::FormFieldSpec> fields, QString intro,
                                                            QString target, QString title) = 0;
    virtual Task<std::optional<models::ApiForm>> setFormOpen(QString id, bool open) = 0;
    virtual Task<bool> deleteForm(QString id) = 0;
    virtual Task<std::optional<QList<models::InboxItem>>> inbox() = 0;
    // An empty list succeeds without asking the service.
    virtual Task<bool> acknowledge(QStringList ids) = 0;
    virtual Task<std::optional<QList<models::ApiToken>>> tokens() = 0;
    // Only a token whose text begins with "tq_" is handed out.
    virtual Task<std::optional<models::MintedToken>> createToken(QString label) = 0;
    virtual Task<bool> revokeToken(QString id) = 0;
    // DELETE "/v1/account": true only when the service removed the data.
    virtual Task<bool> forgetAccount() = 0;
};

// No service: every operation gives none or false without doing anything.
class AbsentApi : public TavrinApi {
public:
    bool isAvailable() const override { return false; }
    Task<std::optional<models::LinkPreview>> unfurl(QString url) override;
    Task<std::optional<QList<models::ApiForm>>> forms() override;
    Task<std::optional<models::ApiForm>> createForm(QList<models::FormFieldSpec> fields, QString intro, QString target,
                                                    QString title) override;
    Task<std::optional<models::ApiForm>> setFormOpen(QString id, bool open) override;
    Task<bool> deleteForm(QString id) override;
    Task<std::optional<QList<models::InboxItem>>> inbox() override;
    Task<bool> acknowledge(QStringList ids) override;
    Task<std::optional<QList<models::ApiToken>>> tokens() override;
    Task<std::optional<models::MintedToken>> createToken(QString label) override;
    Task<bool> revokeToken(QString id) override;
    Task<bool> forgetAccount() override;
};

// A bearer token source's answer trimmed; none for none, blank or a failure.
using BearerSource = std::function<Task<std::optional<QString>>()>;
Task<std::optional<QString>> bearerToken(BearerSource source);

// The hosted services' sign-in. No ID token is issued in this app, so the
// web API is never called with one.
struct HostedAi {
    static Task<std::optional<QString>> idToken();
};

class WorkerApi final : public TavrinApi {
public:
    using TokenSource = BearerSource;
    using ClientMaker = std::function<std::shared_ptr<net::HttpClient>()>;

    static constexpr int kStartTimeoutMs = 12'000;
    static constexpr int kBodyTimeoutMs = 12'000;
    static constexpr qint64 kMaxReplyBytes = 3 * 1024 * 1024;

    // base: the web API's origin (https, or http to loopback). A new client
    // from `clients` per call (QtHttpClient when not given).
    explicit WorkerApi(QString base, TokenSource token = &HostedAi::idToken, ClientMaker clients = {});

    const QString& base() const { return m_base; }
    bool isAvailable() const override { return true; }

    Task<std::optional<models::LinkPreview>> unfurl(QString url) override;
    Task<std::optional<QList<models::ApiForm>>> forms() override;
    Task<std::optional<models::ApiForm>> createForm(QList<models::FormFieldSpec> fields, QString intro, QString target,
                                                    QString title) override;
    Task<std::optional<models::ApiForm>> setFormOpen(QString id, bool open) override;
    Task<bool> deleteForm(QString id) override;
    Task<std::optional<QList<models::InboxItem>>> inbox() override;
    Task<bool> acknowledge(QStringList ids) override;
    Task<std::optional<QList<models::ApiToken>>> tokens() override;
    Task<std::optional<models::MintedToken>> createToken(QString label) override;
    Task<bool> revokeToken(QString id) override;
    Task<bool> forgetAccount() override;

    // One call: the decoded reply of a 2xx answer (an empty body is an empty
    // object), none for no token, another status, an error, or a reply that
    // is malformed or over the cap.
    Task<std::optional<json::Json>> _send(QByteArray method, QString path, std::optional<json::Json> body = std::nullopt);

    // An id may go into a path only when it is 1 to 128 of A-Z, a-z, 0-9,
    // "_" and "-", so that it can never reach another route.
    static bool isPathId(const QString& id);

private:
    QString m_base;
    TokenSource m_token;
    ClientMaker m_clients;
};

// AbsentApi unless start-up overrides it.
extern const Provider<std::shared_ptr<TavrinApi>> tavrinApiProvider;

// The preview of one address, fetched once for the whole run; none while
// there is no preview.
extern const FutureProviderFamily<std::optional<models::LinkPreview>, QString> linkPreviewProvider;

} // namespace tavrin::state
