/*
 * Turns a Firebase account service, a profile document store and a Google sign-in helper into the
 * results of the AuthGateway interface. User changes from the backend pass through toState into
 * m_changes, while the sign-in calls answer directly with an Account or an AuthFailure. Exceptions
 * from awaited backend and store calls are caught here and either become an AuthFailure or are
 * dropped. The gateway keeps no user of its own: methods that need the signed-in one ask m_auth on
 * each call.
 */
#include "state/online/firebase_auth_gateway.h"

#include "models/online/handle.h"

namespace tavrin::state {

using models::Account;

namespace {

// Needs a non-null exception, so it is called with std::current_exception() inside a catch block.
// Rethrowing lets the catch clauses sort the error by type.
AuthFailure failureOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const FirebaseError& e) {
        return FirebaseAuthGateway::mapAuthErrorCode(e.code());
    } catch (...) {
        return AuthFailure::unknown;
    }
}

} // namespace

AuthFailure FirebaseAuthGateway::mapAuthErrorCode(const QString& code)
{
    // Several codes share one result: an unknown address and a wrong password both give
    // wrongCredentials, so the caller can't tell which of the two was wrong.
    static const QHash<QString, AuthFailure> codes{
        {QStringLiteral("email-already-in-use"), AuthFailure::emailTaken},
        {QStringLiteral("invalid-email"), AuthFailure::badEmail},
        {QStringLiteral("weak-password"), AuthFailure::weakPassword},
        {QStringLiteral("user-not-found"), AuthFailure::wrongCredentials},
        {QStringLiteral("wrong-password"), AuthFailure::wrongCredentials},
        {QStringLiteral("invalid-credential"), AuthFailure::wrongCredentials},
        {QStringLiteral("invalid-login-credentials"), AuthFailure::wrongCredentials},
        {QStringLiteral("network-request-failed"), AuthFailure::offline},
        {QStringLiteral("requires-recent-login"), AuthFailure::staleSignIn},
        {QStringLiteral("operation-not-allowed"), AuthFailure::notConfigured},
        {QStringLiteral("configuration-not-found"), AuthFailure::notConfigured},
        {QStringLiteral("admin-restricted-operation"), AuthFailure::notConfigured},
        {QStringLiteral("unknown-error"), AuthFailure::refused},
        {QStringLiteral("internal-error"), AuthFailure::refused},
    };
    return codes.value(code, AuthFailure::unknown);
}

AuthFailure FirebaseAuthGateway::mapGoogleFailure(std::optional<GoogleOAuthFailure> failure)
{
    // No failure value counts as unreachable and so comes out as offline. A time-out is reported
    // like a refusal by the user, as cancelled.
    switch (failure.value_or(GoogleOAuthFailure::unreachable)) {
    case GoogleOAuthFailure::notConfigured:
    case GoogleOAuthFailure::unsupported: return AuthFailure::notConfigured;
    case GoogleOAuthFailure::declined:
    case GoogleOAuthFailure::timedOut: return AuthFailure::cancelled;
    case GoogleOAuthFailure::unreachable: return AuthFailure::offline;
    case GoogleOAuthFailure::mismatch:
    case GoogleOAuthFailure::refused:
    case GoogleOAuthFailure::empty: return AuthFailure::unknown;
    }
    return AuthFailure::unknown;
}

FirebaseAuthGateway::FirebaseAuthGateway(std::shared_ptr<FirebaseAuthBackend> auth,
                                         std::shared_ptr<FirebaseProfileStore> store,
                                         std::shared_ptr<GoogleDesktopOAuth> google)
    : m_auth(std::move(auth)), m_store(std::move(store)), m_google(std::move(google))
{
    // Added before listening, so that unknownYet comes ahead of any state the backend reports.
    m_changes.add(AuthState::unknownYet());
    m_userSub = m_auth->userChanges().listen([this](const std::optional<FirebaseUser>& user) { m_changes.add(toState(user)); });
}

// A user without an e-mail address counts as signed out. The username is left out here, since
// reading it takes an asynchronous store call; signIn and signInWithGoogle look it up.
AuthState FirebaseAuthGateway::toState(const std::optional<FirebaseUser>& user)
{
    if (!user || !user->email || user->email->isEmpty())
        return AuthState::signedOut();
    return AuthState::signedIn(Account{user->uid, *user->email, user->displayName, std::nullopt});
}

Stream<AuthState> FirebaseAuthGateway::changes() { return m_changes.stream(); }

AuthState FirebaseAuthGateway::current() const { return toState(m_auth->currentUser()); }

// A missing document, a missing or empty field and a store failure all give nullopt, so the
// profile can't turn a sign-in that has already succeeded into a failure.
Task<std::optional<QString>> FirebaseAuthGateway::usernameFor(QString uid)
{
    try {
        const auto doc = co_await m_store->read(QStringLiteral("users/") + uid);
        if (doc && !doc->value(QStringLiteral("username")).isEmpty())
            co_return doc->value(QStringLiteral("username"));
    } catch (...) {
    }
    co_return std::nullopt;
}

Task<AuthResult> FirebaseAuthGateway::signIn(QString email, QString password)
{
    try {
        const std::optional<FirebaseUser> user = co_await m_auth->signIn(email, password);
        if (!user)
            co_return AuthResult{AuthFailure::unknown};
        // Prefers the address the service holds and falls back to the typed one if that is missing
        // or empty.
        const QString address = user->email && !user->email->isEmpty() ? *user->email : email;
        co_return AuthResult{Account{user->uid, address, user->displayName, co_await usernameFor(user->uid)}};
    } catch (...) {
        co_return AuthResult{failureOf(std::current_exception())};
    }
}

Task<AuthResult> FirebaseAuthGateway::signUp(QString email, QString password)
{
    try {
        const std::optional<FirebaseUser> user = co_await m_auth->createUser(email, password);
        if (!user)
            co_return AuthResult{AuthFailure::unknown};
        // The account exists by now, so a failed profile write is swallowed: reporting it would
        // make a created account look like a failed sign-up, and a second try would run into
        // emailTaken.
        try {
            co_await m_store->writeNewProfile(QStringLiteral("users/") + user->uid, email);
        } catch (...) {
        }
        co_return AuthResult{Account{user->uid, email, std::nullopt, std::nullopt}};
    } catch (...) {
        co_return AuthResult{failureOf(std::current_exception())};
    }
}

Task<AuthResult> FirebaseAuthGateway::signInWithGoogle()
{
    if (!m_google || !m_google->isConfigured())
        co_return AuthResult{AuthFailure::notConfigured};
    const GoogleOAuthResult result = co_await m_google->authorize();
    const auto* tokens = std::get_if<GoogleTokens>(&result);
    if (!tokens)
        co_return AuthResult{mapGoogleFailure(std::get<GoogleOAuthFailure>(result))};
    try {
        const auto [user, isNew] = co_await m_auth->signInWithGoogle(tokens->idToken, tokens->accessToken);
        if (!user || !user->email || user->email->isEmpty())
            co_return AuthResult{AuthFailure::unknown};
        std::optional<QString> username;
        // A new account gets a profile document, an existing one a username lookup. Neither step
        // can fail the sign-in.
        if (isNew) {
            try {
                co_await m_store->writeNewProfile(QStringLiteral("users/") + user->uid, *user->email);
            } catch (...) {
            }
        } else {
            username = co_await usernameFor(user->uid);
        }
        co_return AuthResult{Account{user->uid, *user->email, user->displayName, username}};
    } catch (...) {
        co_return AuthResult{failureOf(std::current_exception())};
    }
}

Task<std::optional<AuthFailure>> FirebaseAuthGateway::sendVerificationEmail()
{
    const std::optional<FirebaseUser> user = m_auth->currentUser();
    if (!user)
        co_return AuthFailure::wrongCredentials;
    if (user->emailVerified)
        co_return std::nullopt;
    try {
        co_await m_auth->sendVerification();
    } catch (...) {
        co_return failureOf(std::current_exception());
    }
    co_return std::nullopt;
}

// Asks the service for fresh user data, then reads the flag from currentUser again, since the
// reload may have changed it. A failed reload is ignored, so the answer then rests on what the
// backend already knew.
Task<bool> FirebaseAuthGateway::refreshEmailVerified()
{
    if (!m_auth->currentUser())
        co_return false;
    try {
        co_await m_auth->reload();
    } catch (...) {
    }
    const std::optional<FirebaseUser> user = m_auth->currentUser();
    co_return user && user->emailVerified;
}

bool FirebaseAuthGateway::emailVerified() const
{
    const std::optional<FirebaseUser> user = m_auth->currentUser();
    return user && user->emailVerified;
}

bool FirebaseAuthGateway::hasPasswordSignIn() const
{
    const std::optional<FirebaseUser> user = m_auth->currentUser();
    return user && user->providers.contains(QStringLiteral("password"));
}

Task<std::optional<AuthFailure>> FirebaseAuthGateway::setDisplayName(QString name)
{
    if (!m_auth->currentUser())
        co_return AuthFailure::wrongCredentials;
    // A name of blanks only is passed on as nullopt, not as an empty string.
    const QString trimmed = name.trimmed();
    try {
        co_await m_auth->setDisplayName(trimmed.isEmpty() ? std::nullopt : std::optional(trimmed));
    } catch (...) {
        co_return failureOf(std::current_exception());
    }
    co_return std::nullopt;
}

Task<std::optional<AuthFailure>> FirebaseAuthGateway::changePassword(QString current, QString next)
{
    const std::optional<FirebaseUser> user = m_auth->currentUser();
    if (!user || !user->email)
        co_return AuthFailure::wrongCredentials;
    if (!hasPasswordSignIn())
        co_return AuthFailure::noPassword;
    try {
        // The order matters: a wrong current password throws here, before setPassword runs. It
        // also gives the service the recent sign-in it may demand, which would otherwise come back
        // as requires-recent-login.
        co_await m_auth->reauthenticate(*user->email, current);
        co_await m_auth->setPassword(next);
    } catch (...) {
        co_return failureOf(std::current_exception());
    }
    co_return std::nullopt;
}

Task<std::optional<AuthFailure>> FirebaseAuthGateway::sendPasswordReset(QString email)
{
    try {
        co_await m_auth->sendPasswordReset(email);
    } catch (const FirebaseError& e) {
        // Saying nothing about which addresses have accounts.
        if (e.code() == QLatin1String("user-not-found"))
            co_return std::nullopt;
        // Has to stay after the check above, since the table would turn user-not-found into
        // wrongCredentials.
        co_return mapAuthErrorCode(e.code());
    } catch (...) {
        co_return AuthFailure::unknown;
    }
    co_return std::nullopt;
}

Task<std::optional<AuthFailure>> FirebaseAuthGateway::confirmIdentity(QString secret)
{
    const std::optional<FirebaseUser> user = m_auth->currentUser();
    if (!user)
        co_return AuthFailure::wrongCredentials;
    if (!user->providers.contains(QStringLiteral("password")))
        co_return std::nullopt;
    // An empty secret is refused here, without asking the service.
    if (!user->email || secret.isEmpty())
        co_return AuthFailure::wrongCredentials;
    try {
        co_await m_auth->reauthenticate(*user->email, secret);
    } catch (...) {
        co_return failureOf(std::current_exception());
    }
    co_return std::nullopt;
}

// Removes the stored data first and the account last. A store failure returns before deleteUser,
// so the account is still there and a repeated call can take up the rest.
Task<std::optional<AuthFailure>> FirebaseAuthGateway::deleteAccount()
{
    const std::optional<FirebaseUser> user = m_auth->currentUser();
    if (!user)
        co_return AuthFailure::wrongCredentials;
    const QString profile = QStringLiteral("users/") + user->uid;
    try {
        const auto doc = co_await m_store->read(profile);
        if (doc && doc->contains(QStringLiteral("username"))) {
            if (const auto handle = models::Handle::of(doc->value(QStringLiteral("username")))) {
                const QString reservation = QStringLiteral("usernames/") + handle->key();
                const auto owner = co_await m_store->read(reservation);
                // The reservation is removed only if it names this uid, so a username held by
                // another account keeps its entry.
                if (owner && owner->value(QStringLiteral("uid")) == user->uid)
                    co_await m_store->remove(reservation);
            }
        }
        for (const char* sub : {"blocks", "inbox", "friends", "blocked"}) {
            const QString collection = profile + u'/' + QString::fromLatin1(sub);
            // Lists from the start each time, since the batch before has removed what was listed.
            // With 900 documents and full pages of 400, the batches take 400, 400 and 100, and the
            // fourth list is empty and ends the loop.
            for (;;) {
                const QStringList page = co_await m_store->list(collection, kDeletePage);
                if (page.isEmpty())
                    break;
                co_await m_store->deleteBatch(page);
            }
        }
        // The profile goes last of the documents: it holds the username that leads to the
        // reservation, so a run that broke off earlier can still find it next time.
        co_await m_store->remove(profile);
    } catch (const FirebaseError& e) {
        // Sorted here and not by mapAuthErrorCode, whose table has no permission-denied and would
        // give unknown.
        co_return e.code() == QLatin1String("permission-denied") ? AuthFailure::notConfigured : AuthFailure::offline;
    } catch (...) {
        co_return AuthFailure::offline;
    }
    try {
        co_await m_auth->deleteUser();
    } catch (...) {
        co_return failureOf(std::current_exception());
    }
    co_return std::nullopt;
}

Task<void> FirebaseAuthGateway::signOut()
{
    try {
        co_await m_auth->signOut();
    } catch (...) {
    }
}

} // namespace tavrin::state
