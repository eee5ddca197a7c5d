/*
 * Works out who is signed in and whether the app should ask for a login. The saved account comes
 * from the stored app statistics, while the live state comes from the gateway's stream. The login
 * requirement combines the saved account with the loaded settings, the gateway's availability and
 * two flags held in memory.
 */
#include "state/online/account_providers.h"

#include "state/settings/app_stats_provider.h"
#include "state/settings/companion_settings_provider.h"

namespace tavrin::state {

using models::Account;

const Provider<std::optional<Account>> savedAccountProvider(
    [](Ref& ref) { return Account::decode(ref.watch(appStatsColumn(&data::AppStat::accountJson))); },
    QStringLiteral("savedAccount"));

const Provider<std::optional<Account>> accountProvider([](Ref& ref) { return ref.watch(savedAccountProvider); },
                                                       QStringLiteral("account"));

const Provider<bool> signedInProvider([](Ref& ref) { return ref.watch(accountProvider).has_value(); },
                                      QStringLiteral("signedIn"));

const Provider<std::shared_ptr<AuthGateway>> authGatewayProvider(
    [](Ref&) -> std::shared_ptr<AuthGateway> { return std::make_shared<AbsentAuth>(); },
    QStringLiteral("authGateway"));

const StreamProvider<AuthState> authChangesProvider([](Ref& ref) { return ref.watch(authGatewayProvider)->changes(); },
                                                    QStringLiteral("authChanges"));

// Follows the gateway and not the saved account, so it can be empty while signedInProvider is
// true, such as before the first event arrives.
const Provider<std::optional<QString>> authedUidProvider(
    [](Ref& ref) -> std::optional<QString> {
        const AsyncValue<AuthState> latest = ref.watch(authChangesProvider);
        if (!latest.hasValue() || !latest.value().isSignedIn())
            return std::nullopt;
        return latest.value().account->id;
    },
    QStringLiteral("authedUid"));

const StateProvider<bool> signInRequestedProvider(false, QStringLiteral("signInRequested"));
const StateProvider<bool> loginWaivedProvider(false, QStringLiteral("loginWaived"));

const Provider<LoginRequirement> loginRequirementProvider(
    [](Ref& ref) {
        // Recomputed when the companion settings change, as the gate expects.
        ref.watch(companionSettingsProvider);
        // The first match wins, so the order matters. Until the settings are loaded the answer
        // stays unknown, and no login is demanded too early.
        if (!ref.watch(companionSettingsLoadedProvider))
            return LoginRequirement::unknown;
        if (!ref.watch(authGatewayProvider)->isAvailable())
            return LoginRequirement::unavailable;
        if (ref.watch(signedInProvider))
            return LoginRequirement::satisfied;
        // The waiver outranks a request: signed out with both flags set gives unavailable, not
        // required.
        if (ref.watch(loginWaivedProvider))
            return LoginRequirement::unavailable;
        if (ref.watch(signInRequestedProvider))
            return LoginRequirement::required;
        return LoginRequirement::guest;
    },
    QStringLiteral("loginRequirement"));

// Only raises the flag. For a user who is already signed in the requirement stays satisfied,
// because that check comes first.
void requestSignIn(ProviderContainer& container) { container.read(signInRequestedProvider.notifier()).set(true); }

} // namespace tavrin::state
