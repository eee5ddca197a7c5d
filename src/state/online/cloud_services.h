#pragma once

// The cloud backup, the remote configuration and the update checks, as the
// app installs them.

#include "platform/base/async.h"
#include "platform/reactive/reactive.h"

#include <QObject>

#include <vector>

namespace tavrin::net {
struct OnlineAddresses;
}

namespace tavrin::state {

class CloudSyncDriver;

// Before anything reads the configuration: a damaged local document cache
// under LOCALAPPDATA is set aside, then the configuration source is the
// configuration host's document, watched once it first answers.
std::vector<Override> cloudServiceOverrides(const net::OnlineAddresses& addresses);

// Runs a verified pending installer; true when it started and the app must
// end (with exit code 0).
Task<bool> applyPendingUpdate();

// Mounts the backup driver, owned by `owner`, and starts the update checks.
// Called once, after the first frame.
CloudSyncDriver* mountCloudServices(ProviderContainer& container, QObject* owner);

} // namespace tavrin::state
