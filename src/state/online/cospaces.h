/*
 * Declares the records, gateway interfaces and providers through which the app reads shared
 * spaces. A gateway answers with streams, a stream provider picks the id to ask for, and plain
 * providers derive membership, mode and lanes from the result. The records are plain values with
 * field-by-field equality.
 */
#pragma once

// Shared spaces ("clans") and the other social services. Each is an
// interface with an absent variant, and the absent variants are what the app
// runs with: no membership, no clan-mate lanes.

#include "platform/reactive/reactive.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace tavrin::state {

// Equality covers the name too, so a renamed cospace with the same id counts as a different value.
struct Cospace {
    QString id;
    QString name;
    bool operator==(const Cospace&) const = default;
};
struct CospaceMember {
    QString cospaceId;
    QString uid;
    bool operator==(const CospaceMember&) const = default;
};
// Does not say which cospace it belongs to; that is known only from the id passed to
// sharedBlocks().
struct SharedBlock {
    QString id;
    QString trackId;
    bool operator==(const SharedBlock&) const = default;
};
struct ClanLane {
    QString id;
    QString name;
    // Defaults to false, so a lane nobody marks is listed by clanMateLanesProvider.
    bool own = false;
    bool operator==(const ClanLane&) const = default;
};
struct InboxKnock {
    QString id;
    bool operator==(const InboxKnock&) const = default;
};

class CospaceGateway {
public:
    virtual ~CospaceGateway() = default;
    virtual Stream<QList<Cospace>> myCospaces(const QString& uid) = 0;
    // The optional lets the stream report "no cospace", which is distinct from not having
    // delivered yet.
    virtual Stream<std::optional<Cospace>> cospace(const QString& id) = 0;
    virtual Stream<QHash<QString, QList<SharedBlock>>> sharedBlocks(const QString& cospaceId) = 0;
};

class AbsentCospace final : public CospaceGateway {
public:
    Stream<QList<Cospace>> myCospaces(const QString& uid) override;
    Stream<std::optional<Cospace>> cospace(const QString& id) override; // never delivers
    Stream<QHash<QString, QList<SharedBlock>>> sharedBlocks(const QString& cospaceId) override;
};

// Asked by uid, so directKnocksProvider turns to it only while someone is signed in.
class DirectGateway {
public:
    virtual ~DirectGateway() = default;
    virtual Stream<QList<InboxKnock>> knocks(const QString& uid) = 0;
};
class AbsentDirect final : public DirectGateway {
public:
    Stream<QList<InboxKnock>> knocks(const QString& uid) override;
};

// Services the app reads nothing from yet.
class FriendsGateway { public: virtual ~FriendsGateway() = default; };
class SafetyGateway { public: virtual ~SafetyGateway() = default; };
class SignalGateway { public: virtual ~SignalGateway() = default; };
class SyncGateway { public: virtual ~SyncGateway() = default; };
class CallGateway { public: virtual ~CallGateway() = default; };
class AbsentFriends final : public FriendsGateway {};
class AbsentSafety final : public SafetyGateway {};
class AbsentSignals final : public SignalGateway {};
class AbsentSync final : public SyncGateway {};
class AbsentCalls final : public CallGateway {};

// extern is needed because a const at namespace scope is otherwise private to its file. Other
// files' static initialisers cannot count on these being built yet.
extern const Provider<std::shared_ptr<CospaceGateway>> cospaceGatewayProvider;
extern const Provider<std::shared_ptr<DirectGateway>> directGatewayProvider;
extern const Provider<std::shared_ptr<FriendsGateway>> friendsGatewayProvider;
extern const Provider<std::shared_ptr<SafetyGateway>> safetyGatewayProvider;
extern const Provider<std::shared_ptr<SignalGateway>> signalGatewayProvider;
extern const Provider<std::shared_ptr<SyncGateway>> syncGatewayProvider;
extern const Provider<std::shared_ptr<CallGateway>> callGatewayProvider;

// Starts as none, meaning no cospace is active. Changing it restarts activeCospaceProvider and
// resets the clan mode.
extern const StateProvider<std::optional<QString>> activeCospaceIdProvider;
extern const StreamProvider<std::optional<Cospace>> activeCospaceProvider;
extern const StreamProvider<QList<Cospace>> myCospacesProvider;
// Gives none whatever the cospace or account, so callers must handle the empty case.
extern const Provider<std::optional<CospaceMember>> myMembershipProvider;
// Starts off, and goes off again whenever the active cospace id changes.
extern const StateProvider<bool> clanModeProvider;
// The one to read when deciding what to show: unlike clanModeProvider it also requires an active
// cospace, and it cannot be set.
extern const Provider<bool> inClanModeProvider;
extern const Provider<QList<ClanLane>> clanLanesProvider;
extern const Provider<QList<ClanLane>> clanMateLanesProvider;
// The family's key is the cospace id handed to sharedBlocks().
extern const StreamProviderFamily<QHash<QString, QList<SharedBlock>>, QString> clanBlocksOfProvider;
extern const StreamProvider<QList<InboxKnock>> directKnocksProvider;

} // namespace tavrin::state
