#pragma once

// The one interface through which the app talks to an account service, the
// failures it answers with, and the absent variant.

#include "models/online/online_records.h"
#include "platform/base/async.h"
#include "platform/reactive/stream.h"

#include <QString>

#include <optional>
#include <utility>
#include <variant>

namespace tavrin::state {

enum class AuthFailure {
    wrongCode,
    codeExpired,
    codeJustSent,
    tooMany,
    emailDown,
    badEmail,
    weakPassword,
    wrongCredentials,
    emailTaken,
    nameTaken,
    offline,
    notConfigured,
    cancelled,
    refused,
    noPassword,
    staleSignIn,
    unknown,
};

inline constexpr int kAuthFailureCount = 17;

// The one message the interface shows for the failure; none shows unknown's.
QString authFailureMessage(std::optional<AuthFailure> failure);

// The live session as the gateway reports it.
struct AuthState {
    enum class Kind { unknown, signedIn, signedOut };
    Kind kind = Kind::unknown;
    std::optional<models::Account> account; // only when signed in

    static AuthState signedIn(models::Account account) { return {Kind::signedIn, std::move(account)}; }
    static AuthState signedOut() { return {Kind::signedOut, std::nullopt}; }
    static AuthState unknownYet() { return {}; }
    bool isSignedIn() const { return kind == Kind::signedIn; }
    bool operator==(const AuthState&) const = default;
};

// The account of a sign-in, or why there is none.
struct AuthResult {
    std::variant<models::Account, AuthFailure> value;

    const models::Account* account() const { return std::get_if<models::Account>(&value); }
    std::optional<AuthFailure> failure() const
    {
        if (const auto* f = std::get_if<AuthFailure>(&value))
            return *f;
        return std::nullopt;
    }
    bool operator==(const AuthResult&) const = default;
};

enum class SignInOrCreateOutcome { created, signedIn, wrongPassword, failed };

struct SignInOrCreateResult {
    SignInOrCreateOutcome outcome;
    std::variant<models::Account, AuthFailure> value;
};

// Operations never throw to their caller: a failure is an AuthFailure, and
// none means success.
class AuthGateway {
public:
    virtual ~AuthGateway() = default;

    virtual bool isAvailable() const = 0;
    // The current state first, then every later change.
    virtual Stream<AuthState> changes() = 0;
    virtual AuthState current() const = 0;
    virtual Task<AuthResult> signIn(QString email, QString password) = 0;
    virtual Task<AuthResult> signUp(QString email, QString password) = 0;
    virtual Task<AuthResult> signInWithGoogle() = 0;
    virtual Task<std::optional<AuthFailure>> sendVerificationEmail() = 0;
    virtual Task<bool> refreshEmailVerified() = 0;
    virtual bool emailVerified() const = 0;
    virtual bool hasPasswordSignIn() const = 0;
    virtual Task<std::optional<AuthFailure>> setDisplayName(QString name) = 0;
    virtual Task<std::optional<AuthFailure>> changePassword(QString current, QString next) = 0;
    virtual Task<std::optional<AuthFailure>> sendPasswordReset(QString email) = 0;
    virtual Task<std::optional<AuthFailure>> confirmIdentity(QString secret) = 0;
    virtual Task<std::optional<AuthFailure>> deleteAccount() = 0;
    virtual Task<void> signOut() = 0;
};

// No account service: every operation answers that it is unavailable.
class AbsentAuth final : public AuthGateway {
public:
    AbsentAuth();
    bool isAvailable() const override { return false; }
    Stream<AuthState> changes() override;
    AuthState current() const override { return AuthState::signedOut(); }
    Task<AuthResult> signIn(QString email, QString password) override;
    Task<AuthResult> signUp(QString email, QString password) override;
    Task<AuthResult> signInWithGoogle() override;
    Task<std::optional<AuthFailure>> sendVerificationEmail() override;
    Task<bool> refreshEmailVerified() override;
    bool emailVerified() const override { return false; }
    bool hasPasswordSignIn() const override { return false; }
    Task<std::optional<AuthFailure>> setDisplayName(QString name) override;
    Task<std::optional<AuthFailure>> changePassword(QString current, QString next) override;
    Task<std::optional<AuthFailure>> sendPasswordReset(QString email) override;
    Task<std::optional<AuthFailure>> confirmIdentity(QString secret) override;
    Task<std::optional<AuthFailure>> deleteAccount() override;
    Task<void> signOut() override;

private:
    StreamController<AuthState> m_changes;
};

// The sign-in gate's combined step: create the account or, when the address
// is taken, sign in to it.
Task<SignInOrCreateResult> signInOrCreate(std::shared_ptr<AuthGateway> gateway, QString email, QString password);

} // namespace tavrin::state
