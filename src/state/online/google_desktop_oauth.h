/*
 * Declares the Google sign-in flow and its result types. authorize is the entry point and ends in
 * either tokens or one GoogleOAuthFailure. The other public methods are its single steps, which
 * work from their arguments and the configuration and so can be called on their own.
 */
#pragma once

// Google sign-in for an installed app: the authorization code flow with PKCE
// (S256) and a redirect to a listener on the loopback interface.

#include "platform/base/async.h"
#include "platform/net/http_client.h"
#include "platform/net/loopback_http_server.h"

#include <QString>

#include <memory>
#include <optional>
#include <variant>

namespace tavrin::state {

enum class GoogleOAuthFailure { notConfigured, unsupported, declined, timedOut, mismatch, unreachable, refused, empty };

struct GoogleTokens {
    QString idToken; // never empty
    // None when the reply had no access token or an empty one.
    std::optional<QString> accessToken;
    bool operator==(const GoogleTokens&) const = default;
};

using GoogleOAuthResult = std::variant<GoogleTokens, GoogleOAuthFailure>;
using GoogleRedirect = std::variant<QString, GoogleOAuthFailure>;

class GoogleDesktopOAuth {
public:
    static constexpr int kRedirectWaitMs = 180'000;
    static constexpr int kExchangeConnectMs = 15'000;
    static constexpr int kExchangeReplyMs = 30'000;

    struct Config {
        QString clientId;
        QString clientSecret;
        QString authorizationEndpoint;
        QString tokenEndpoint;
        // How long authorize waits for the redirect before it ends with timedOut.
        int redirectWaitMs = kRedirectWaitMs;
    };

    explicit GoogleDesktopOAuth(Config config, std::shared_ptr<net::HttpClient> client = nullptr);

    // authorize checks this first and returns notConfigured, without opening a listener or the
    // browser, when it is false.
    bool isConfigured() const { return !m_config.clientId.trimmed().isEmpty(); }
    Task<GoogleOAuthResult> authorize();

    // 64 characters of the unreserved set, from the secure source.
    static QString newVerifier();
    static QString challengeFor(const QString& verifier);
    QString buildAuthorizationUrl(const QString& redirect, const QString& state, const QString& challenge) const;
    static std::optional<GoogleRedirect> readRedirect(const net::LoopbackRequest& request, const QString& state);
    static GoogleOAuthResult readTokens(const QByteArray& body);
    static QByteArray closingPage(bool signedIn);

private:
    Task<GoogleOAuthResult> exchange(QString code, QString redirect, QString verifier);

    Config m_config;
    // May be null; exchange then makes a QtHttpClient for that one call.
    std::shared_ptr<net::HttpClient> m_client;
};

} // namespace tavrin::state
