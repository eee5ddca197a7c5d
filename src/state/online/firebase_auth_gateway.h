#pragma once

// The fallback gateway over an e-mail and password service with a profile
// store: two narrow interfaces, so that the service's own client stays
// outside the app and tests run against an in-memory stand-in.

#include "state/online/auth_gateway.h"
#include "state/online/google_desktop_oauth.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace tavrin::state {

struct FirebaseUser {
    QString uid;
    std::optional<QString> email;
    std::optional<QString> displayName;
    bool emailVerified = false;
    QStringList providers; // "password", "google.com", …
};

// A failure of the service, with its error code ("wrong-password", …).
class FirebaseError : public Error {
public:
    explicit FirebaseError(QString code) : Error(code), m_code(std::move(code)) {}
    const QString& code() const { return m_code; }

private:
    QString m_code;
};

class FirebaseAuthBackend {
public:
    virtual ~FirebaseAuthBackend() = default;
    virtual std::optional<FirebaseUser> currentUser() const = 0;
    virtual Stream<std::optional<FirebaseUser>> userChanges() = 0;
    // The signed-in user; throw FirebaseError.
    virtual Task<std::optional<FirebaseUser>> signIn(QString email, QString password) = 0;
    virtual Task<std::optional<FirebaseUser>> createUser(QString email, QString password) = 0;
    // The user, and whether the service made it now.
    virtual Task<std::pair<std::optional<FirebaseUser>, bool>> signInWithGoogle(QString idToken,
                                                                                 std::optional<QString> accessToken) = 0;
    virtual Task<void> sendVerification() = 0;
    virtual Task<std::optional<FirebaseUser>> reload() = 0;
    virtual Task<void> setDisplayName(std::optional<QString> name) = 0;
    virtual Task<void> reauthenticate(QString email, QString password) = 0;
    virtual Task<void> setPassword(QString password) = 0;
    virtual Task<void> sendPasswordReset(QString email) = 0;
    virtual Task<void> deleteUser() = 0;
    virtual Task<void> signOut() = 0;
};

class FirebaseProfileStore {
public:
    virtual ~FirebaseProfileStore() = default;
    // The document's text fields; none when it does not exist.
    virtual Task<std::optional<QHash<QString, QString>>> read(QString path) = 0;
    // Writes "email" and the server time as "createdAt", merged.
    virtual Task<void> writeNewProfile(QString path, QString email) = 0;
    // Up to `limit` document paths of the collection.
    virtual Task<QStringList> list(QString collection, int limit) = 0;
    // Deletes the documents in one batch.
    virtual Task<void> deleteBatch(QStringList paths) = 0;
    virtual Task<void> remove(QString path) = 0;
};

class FirebaseAuthGateway final : public AuthGateway {
public:
    static constexpr int kDeletePage = 400;

    FirebaseAuthGateway(std::shared_ptr<FirebaseAuthBackend> auth, std::shared_ptr<FirebaseProfileStore> store,
                        std::shared_ptr<GoogleDesktopOAuth> google);

    static AuthFailure mapAuthErrorCode(const QString& code);
    static AuthFailure mapGoogleFailure(std::optional<GoogleOAuthFailure> failure);

    bool isAvailable() const override { return true; }
    Stream<AuthState> changes() override;
    AuthState current() const override;
    Task<AuthResult> signIn(QString email, QString password) override;
    Task<AuthResult> signUp(QString email, QString password) override;
    Task<AuthResult> signInWithGoogle() override;
    Task<std::optional<AuthFailure>> sendVerificationEmail() override;
    Task<bool> refreshEmailVerified() override;
    bool emailVerified() const override;
    bool hasPasswordSignIn() const override;
    Task<std::optional<AuthFailure>> setDisplayName(QString name) override;
    Task<std::optional<AuthFailure>> changePassword(QString current, QString next) override;
    Task<std::optional<AuthFailure>> sendPasswordReset(QString email) override;
    Task<std::optional<AuthFailure>> confirmIdentity(QString secret) override;
    Task<std::optional<AuthFailure>> deleteAccount() override;
    Task<void> signOut() override;

private:
    Task<std::optional<QString>> usernameFor(QString uid);
    static AuthState toState(const std::optional<FirebaseUser>& user);

    std::shared_ptr<FirebaseAuthBackend> m_auth;
    std::shared_ptr<FirebaseProfileStore> m_store;
    std::shared_ptr<GoogleDesktopOAuth> m_google;
    StreamController<AuthState> m_changes;
    Subscription m_userSub;
};

} // namespace tavrin::state
