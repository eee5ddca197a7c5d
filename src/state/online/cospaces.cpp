/*
 * Defines the providers for shared spaces and the absent gateways behind them. An id provider,
 * either the signed-in uid or the active cospace, picks the argument for a gateway stream, and
 * with no id a one-value empty stream is answered without asking the gateway. Clan mode and the
 * lane lists are derived on top by watching those providers, so a change of id or account
 * recomputes them.
 */
#include "state/online/cospaces.h"

#include "state/online/account_providers.h"

namespace tavrin::state {

namespace {
// Makes a stream whose one value is queued before the caller can listen. The controller is local,
// so this relies on the stream holding on to the value after the function returns.
template <typename T>
Stream<T> once(T value)
{
    StreamController<T> controller;
    controller.add(std::move(value));
    return controller.stream();
}
} // namespace

Stream<QList<Cospace>> AbsentCospace::myCospaces(const QString&) { return once(QList<Cospace>()); }

// Nothing is ever added here, so a watcher keeps waiting. That differs from a delivered nullopt,
// which would say that there is no cospace.
Stream<std::optional<Cospace>> AbsentCospace::cospace(const QString&) { return StreamController<std::optional<Cospace>>().stream(); }

Stream<QHash<QString, QList<SharedBlock>>> AbsentCospace::sharedBlocks(const QString&)
{
    return once(QHash<QString, QList<SharedBlock>>());
}

Stream<QList<InboxKnock>> AbsentDirect::knocks(const QString&) { return once(QList<InboxKnock>()); }

// Typed as the interface, so the providers below do not depend on which implementation is built
// here. The same holds for the gateways that follow.
const Provider<std::shared_ptr<CospaceGateway>> cospaceGatewayProvider(
    [](Ref&) -> std::shared_ptr<CospaceGateway> { return std::make_shared<AbsentCospace>(); }, QStringLiteral("cospaceGateway"));
const Provider<std::shared_ptr<DirectGateway>> directGatewayProvider(
    [](Ref&) -> std::shared_ptr<DirectGateway> { return std::make_shared<AbsentDirect>(); }, QStringLiteral("directGateway"));
const Provider<std::shared_ptr<FriendsGateway>> friendsGatewayProvider(
    [](Ref&) -> std::shared_ptr<FriendsGateway> { return std::make_shared<AbsentFriends>(); }, QStringLiteral("friendsGateway"));
const Provider<std::shared_ptr<SafetyGateway>> safetyGatewayProvider(
    [](Ref&) -> std::shared_ptr<SafetyGateway> { return std::make_shared<AbsentSafety>(); }, QStringLiteral("safetyGateway"));
const Provider<std::shared_ptr<SignalGateway>> signalGatewayProvider(
    [](Ref&) -> std::shared_ptr<SignalGateway> { return std::make_shared<AbsentSignals>(); }, QStringLiteral("signalGateway"));
const Provider<std::shared_ptr<SyncGateway>> syncGatewayProvider(
    [](Ref&) -> std::shared_ptr<SyncGateway> { return std::make_shared<AbsentSync>(); }, QStringLiteral("syncGateway"));
const Provider<std::shared_ptr<CallGateway>> callGatewayProvider(
    [](Ref&) -> std::shared_ptr<CallGateway> { return std::make_shared<AbsentCalls>(); }, QStringLiteral("callGateway"));

const StateProvider<std::optional<QString>> activeCospaceIdProvider(std::optional<QString>(), QStringLiteral("activeCospaceId"));

const StreamProvider<std::optional<Cospace>> activeCospaceProvider(
    [](Ref& ref) -> Stream<std::optional<Cospace>> {
        const std::optional<QString> id = ref.watch(activeCospaceIdProvider);
        // With no id the answer "none" is delivered at once; with an id set, the absent gateway's
        // stream leaves this provider without a value.
        if (!id)
            return once(std::optional<Cospace>());
        return ref.watch(cospaceGatewayProvider)->cospace(*id);
    },
    QStringLiteral("activeCospace"));

const StreamProvider<QList<Cospace>> myCospacesProvider(
    [](Ref& ref) -> Stream<QList<Cospace>> {
        const std::optional<QString> uid = ref.watch(authedUidProvider);
        // Signed out gives an empty list straight away rather than a stream that is still waiting.
        if (!uid)
            return once(QList<Cospace>());
        return ref.watch(cospaceGatewayProvider)->myCospaces(*uid);
    },
    QStringLiteral("myCospaces"));

// The watched values are discarded: watching only makes this recompute when the cospace or the
// account changes. The answer is nullopt either way.
const Provider<std::optional<CospaceMember>> myMembershipProvider(
    [](Ref& ref) -> std::optional<CospaceMember> {
        ref.watch(activeCospaceProvider);
        ref.watch(accountProvider);
        return std::nullopt;
    },
    QStringLiteral("myMembership"));

const StateProvider<bool> clanModeProvider(
    [](Ref& ref) {
        // Watched for its side effect: a changed id runs this builder again, which puts the mode
        // back to false. A mode switched on in cospace "a" is therefore off after moving to "b".
        ref.watch(activeCospaceIdProvider);
        return false;
    },
    QStringLiteral("clanMode"));

// Needs both, so a mode set while no cospace is active still reads as false here. While the mode
// is off, && stops early and the id is not watched; it is picked up when the mode turns on.
const Provider<bool> inClanModeProvider(
    [](Ref& ref) { return ref.watch(clanModeProvider) && ref.watch(activeCospaceIdProvider).has_value(); },
    QStringLiteral("inClanMode"));

const Provider<QList<ClanLane>> clanLanesProvider(
    [](Ref& ref) {
        ref.watch(activeCospaceProvider);
        ref.watch(accountProvider);
        return QList<ClanLane>();
    },
    QStringLiteral("clanLanes"));

const Provider<QList<ClanLane>> clanMateLanesProvider(
    [](Ref& ref) {
        // Keeps the source order: lanes a (own), b, c give b, c. An empty source gives an empty
        // list.
        QList<ClanLane> out;
        for (const ClanLane& lane : ref.watch(clanLanesProvider))
            if (!lane.own)
                out.append(lane);
        return out;
    },
    QStringLiteral("clanMateLanes"));

// One stream per cospace id. autoDispose lets an entry go once nobody watches it, so visited
// cospaces do not pile up.
const StreamProviderFamily<QHash<QString, QList<SharedBlock>>, QString> clanBlocksOfProvider =
    StreamProviderFamily<QHash<QString, QList<SharedBlock>>, QString>(
        [](Ref& ref, const QString& cospaceId) { return ref.watch(cospaceGatewayProvider)->sharedBlocks(cospaceId); },
        QStringLiteral("clanBlocksOf"))
        .autoDispose();

const StreamProvider<QList<InboxKnock>> directKnocksProvider(
    [](Ref& ref) -> Stream<QList<InboxKnock>> {
        const std::optional<QString> uid = ref.watch(authedUidProvider);
        if (!uid)
            return once(QList<InboxKnock>());
        return ref.watch(directGatewayProvider)->knocks(*uid);
    },
    QStringLiteral("directKnocks"));

} // namespace tavrin::state
