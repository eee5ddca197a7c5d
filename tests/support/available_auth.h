/*
 * Gives tests a sign-in gateway with fixed answers: it reports itself available, holds no user and
 * refuses each sign-in with AuthFailure::offline. The calls that return an optional failure
 * complete with nullopt, so they report no failure though nothing has changed. The only state is
 * the live controller, which a test feeds by hand.
 */
#pragma once

// A sign-in service that is there but signed out: every sign-in answers
// offline, every other call does nothing. Tests override what they script.

#include "state/online/auth_gateway.h"

namespace tavrin::test {

class AvailableAuth : public state::AuthGateway {
public:
    using AuthState = state::AuthState;
    using AuthResult = state::AuthResult;
    using AuthFailure = state::AuthFailure;

    bool isAvailable() const override { return true; }
    Stream<AuthState> changes() override { return live.stream(); }
    // Stays signed out whatever is pushed into live, so a test that emits another state must
    // override this too if its code reads both.
    AuthState current() const override { return AuthState::signedOut(); }
    Task<AuthResult> signIn(QString, QString) override { co_return AuthResult{AuthFailure::offline}; }
    Task<AuthResult> signUp(QString, QString) override { co_return AuthResult{AuthFailure::offline}; }
    Task<AuthResult> signInWithGoogle() override { co_return AuthResult{AuthFailure::offline}; }
    Task<std::optional<AuthFailure>> sendVerificationEmail() override { co_return std::nullopt; }
    Task<bool> refreshEmailVerified() override { co_return false; }
    bool emailVerified() const override { return false; }
    bool hasPasswordSignIn() const override { return false; }
    Task<std::optional<AuthFailure>> setDisplayName(QString) override { co_return std::nullopt; }
    Task<std::optional<AuthFailure>> changePassword(QString, QString) override { co_return std::nullopt; }
    Task<std::optional<AuthFailure>> sendPasswordReset(QString) override { co_return std::nullopt; }
    Task<std::optional<AuthFailure>> confirmIdentity(QString) override { co_return std::nullopt; }
    Task<std::optional<AuthFailure>> deleteAccount() override { co_return std::nullopt; }
    Task<void> signOut() override { co_return; }

    // Public so that a test can push states to those listening on changes(); nothing in this class
    // adds to it.
    StreamController<AuthState> live;
};

} // namespace tavrin::test
