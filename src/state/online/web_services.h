#pragma once

// The web API client, the share host and their background drivers, as the
// app installs them.

#include "platform/reactive/reactive.h"
#include "state/online/share_import_driver.h"

#include <QObject>

#include <vector>

namespace tavrin::net {
struct OnlineAddresses;
}

namespace tavrin::state {

class InboxDriver;

// For the app's container: a WorkerApi on the web API address (its token
// source issues no token), and a CloudflareShareHost on the share origin
// whose token is the shared-account gateway's access token (none with any
// other gateway).
std::vector<Override> webServiceOverrides(const net::OnlineAddresses& addresses);

struct WebDrivers {
    InboxDriver* inbox = nullptr;
    ShareImportDriver* shareImport = nullptr;
};

// Mounts the inbox and share import drivers, owned by `owner`, and runs the
// inbox's first pull. Called once, after the first frame.
WebDrivers mountWebServices(ProviderContainer& container, QObject* owner, ShareImportDriver::ShowNotice notice);

} // namespace tavrin::state
