#pragma once

// The gateway in use: JSON over HTTPS to the shared-account service, signing
// in with an e-mailed code or through the browser, with the refresh token in
// the session file and short-lived access tokens for the other online parts.

#include "platform/net/http_client.h"
#include "platform/net/online_addresses.h"
#include "state/online/auth_gateway.h"
#include "state/online/desktop_browser_sign_in.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tavrin::state {

class SharedAccountGateway final : public AuthGateway {
public:
    static constexpr const char* kSessionKey = "tavrin_session";
    static constexpr int kRequestTimeoutMs = 20'000;
    static constexpr int kRenewMarginSecs = 60;
    // How long the browser sign-in waits for the service to answer before
    // it opens the browser.
    static constexpr int kReachMs = 8'000;

    struct Settings {
        QString serviceBase; // an https origin, or http to loopback in tests
        QString project;
        QString siteBase;
        static Settings fromAddresses(const net::OnlineAddresses& addresses);
    };

    // The session file is loaded at once; no access token is held yet.
    SharedAccountGateway(std::shared_ptr<net::HttpClient> client, Settings settings, int browserTimeoutMs = 300'000);
    ~SharedAccountGateway() override;

    bool isAvailable() const override { return true; }
    Stream<AuthState> changes() override;
    AuthState current() const override;
    Task<AuthResult> signIn(QString email, QString password) override;
    Task<AuthResult> signUp(QString email, QString password) override;
    Task<AuthResult> signInWithGoogle() override;
    Task<std::optional<AuthFailure>> sendVerificationEmail() override;
    Task<bool> refreshEmailVerified() override;
    bool emailVerified() const override;
    bool hasPasswordSignIn() const override { return false; }
    Task<std::optional<AuthFailure>> setDisplayName(QString name) override;
    Task<std::optional<AuthFailure>> changePassword(QString current, QString next) override;
    Task<std::optional<AuthFailure>> sendPasswordReset(QString email) override;
    Task<std::optional<AuthFailure>> confirmIdentity(QString secret) override;
    Task<std::optional<AuthFailure>> deleteAccount() override;
    Task<void> signOut() override;

    Task<std::optional<AuthFailure>> sendCode(QString email);
    Task<AuthResult> verifyCode(QString email, QString code);
    // A valid access token, renewed when it ends within 60 s; concurrent
    // callers share one renewal. None when there is no usable session.
    Task<std::optional<QString>> token();
    QString desktopPage(quint16 port, const QString& state) const;
    void cancelBrowserSignIn();
    void reopenBrowser();
    DesktopBrowserSignIn& browser() { return m_browser; }

    // Hooks of a browser-hosted app; on the desktop they do nothing.
    Task<void> offerPopup(std::function<void(models::Account)> onAccount);
    Task<std::optional<models::Account>> finishIfReturning();
    // A returning sign-in that came back without an account, until the
    // join form has said so.
    bool hasReturnFailure() const { return m_returnFailure; }
    void noteReturnFailure() { m_returnFailure = true; }
    void clearReturnFailure() { m_returnFailure = false; }

    // The session, shared with the requests in flight.
    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
    DesktopBrowserSignIn m_browser;
    bool m_returnFailure = false;
};

} // namespace tavrin::state
