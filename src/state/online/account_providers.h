#pragma once

// The stored account and the live session as global holders, and the
// sign-in requirement that the interface follows.

#include "models/online/online_records.h"
#include "platform/reactive/reactive.h"
#include "state/online/auth_gateway.h"

#include <memory>
#include <optional>

namespace tavrin::state {

extern const Provider<std::optional<models::Account>> savedAccountProvider;
// The stored account: what the interface treats as signed in.
extern const Provider<std::optional<models::Account>> accountProvider;
extern const Provider<bool> signedInProvider;
// AbsentAuth unless start-up overrides it.
extern const Provider<std::shared_ptr<AuthGateway>> authGatewayProvider;
extern const StreamProvider<AuthState> authChangesProvider;
// The id of the live session's account; none when signed out or not known.
extern const Provider<std::optional<QString>> authedUidProvider;

enum class LoginRequirement { unknown, satisfied, required, unavailable, guest };

extern const StateProvider<bool> signInRequestedProvider;
extern const StateProvider<bool> loginWaivedProvider;
extern const Provider<LoginRequirement> loginRequirementProvider;

void requestSignIn(ProviderContainer& container);

} // namespace tavrin::state
