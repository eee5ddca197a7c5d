/*
 * Gives each authentication failure its sentence, answers for an app without an account service,
 * and joins account creation and sign-in into one step. AbsentAuth holds no session: it publishes
 * signed out once and its operations finish without doing anything. signInOrCreate works with any
 * gateway and has no exception handling, because it relies on the interface's rule that failures
 * come back as values.
 */
#include "state/online/auth_gateway.h"

#include <array>

namespace tavrin::state {

QString authFailureMessage(std::optional<AuthFailure> failure)
{
    // The enum value is the index, so the order must follow AuthFailure: wrongCode (0) takes the
    // first text and unknown (16) the last. A new failure needs its text at the same position and
    // a higher kAuthFailureCount; with too few texts the array still compiles and ends in null
    // pointers.
    static const std::array<const char*, kAuthFailureCount> messages{
        "That code isn't right. Check it and try again.",
        "That code has ended. Ask for a new one.",
        "A code was just sent. Check your inbox and spam, or wait a minute.",
        "Too many codes for now. Use Google, or try again later.",
        "We can't email you a code right now. Use Google, or try again later.",
        "That doesn't look like an email address.",
        "Pick a longer password — at least 8 characters.",
        "That email and password don't match.",
        "There is already an account with that email.",
        "That name is taken. Try another.",
        "Can't reach the server right now.",
        "Accounts are not switched on for this app yet.",
        "No account signed in.",
        "That didn't go through — check what you typed, then try again.",
        "This account signs in with Google, so it has no password to change.",
        "For your safety, sign out and back in, then try that again.",
        "That didn't work. Try again in a moment.",
    };
    return QString::fromUtf8(messages[std::size_t(failure.value_or(AuthFailure::unknown))]);
}

// Added at construction to keep the interface's promise that changes() begins with the current
// state.
AbsentAuth::AbsentAuth() { m_changes.add(AuthState::signedOut()); }

Stream<AuthState> AbsentAuth::changes() { return m_changes.stream(); }

// The failures from here on are offline, not notConfigured, so the user reads "Can't reach the
// server right now."
Task<AuthResult> AbsentAuth::signIn(QString, QString) { co_return AuthResult{AuthFailure::offline}; }
Task<AuthResult> AbsentAuth::signUp(QString, QString) { co_return AuthResult{AuthFailure::offline}; }
Task<AuthResult> AbsentAuth::signInWithGoogle() { co_return AuthResult{AuthFailure::offline}; }
Task<std::optional<AuthFailure>> AbsentAuth::sendVerificationEmail() { co_return AuthFailure::offline; }
Task<bool> AbsentAuth::refreshEmailVerified() { co_return false; }
Task<std::optional<AuthFailure>> AbsentAuth::setDisplayName(QString) { co_return AuthFailure::offline; }
Task<std::optional<AuthFailure>> AbsentAuth::changePassword(QString, QString) { co_return AuthFailure::offline; }
Task<std::optional<AuthFailure>> AbsentAuth::sendPasswordReset(QString) { co_return AuthFailure::offline; }
Task<std::optional<AuthFailure>> AbsentAuth::confirmIdentity(QString) { co_return AuthFailure::offline; }
Task<std::optional<AuthFailure>> AbsentAuth::deleteAccount() { co_return AuthFailure::offline; }
Task<void> AbsentAuth::signOut() { co_return; }

// The arguments are taken by value because they must last in the coroutine's frame across both
// waits.
Task<SignInOrCreateResult> signInOrCreate(std::shared_ptr<AuthGateway> gateway, QString email, QString password)
{
    const AuthResult created = co_await gateway->signUp(email, password);
    if (const models::Account* account = created.account())
        co_return SignInOrCreateResult{SignInOrCreateOutcome::created, *account};
    std::optional<AuthFailure> last = created.failure();
    // Only a taken address leads on to signIn. Any other failure, such as weakPassword, ends as
    // failed with its own reason.
    if (last == AuthFailure::emailTaken) {
        const AuthResult signedIn = co_await gateway->signIn(email, password);
        if (const models::Account* account = signedIn.account())
            co_return SignInOrCreateResult{SignInOrCreateOutcome::signedIn, *account};
        last = signedIn.failure();
        // The address is known to exist by now, so a refusal is also put down to the password, and
        // both cases are reported as wrongCredentials. Another failure, such as offline, goes on
        // to the last line and replaces the earlier emailTaken.
        if (last == AuthFailure::wrongCredentials || last == AuthFailure::refused)
            co_return SignInOrCreateResult{SignInOrCreateOutcome::wrongPassword, AuthFailure::wrongCredentials};
    }
    co_return SignInOrCreateResult{SignInOrCreateOutcome::failed, last.value_or(AuthFailure::unknown)};
}

} // namespace tavrin::state
