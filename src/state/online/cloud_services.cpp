/*
 * Connects the online parts to the app at three moments: configuration overrides before the
 * container is read, a pending installer on request, and the backup driver with the update checks
 * once a container exists. The steps hold no state here; they pass it to the classes they call.
 */
#include "state/online/cloud_services.h"

#include "platform/desktop/platform_profile.h"
#include "platform/net/online_addresses.h"
#include "state/online/app_config.h"
#include "state/online/auto_updater.h"
#include "state/online/cloud_sync_driver.h"

namespace tavrin::state {

std::vector<Override> cloudServiceOverrides(const net::OnlineAddresses& addresses)
{
    const std::optional<QString> local = desktop::PlatformProfile::current().environment(QStringLiteral("LOCALAPPDATA"));
    if (const std::optional<QString> moved = setAsideBrokenFirestoreCache(local, addresses.accountProject))
        debugLine(QStringLiteral("moved a damaged cache to ") + *moved);
    std::shared_ptr<AppConfigSource> source;
    // A throw while the remote source is built must not stop the launch, so LaunchAppConfig takes
    // its place.
    try {
        source = remoteAppConfig(std::make_shared<HttpConfigDocuments>(addresses.configHost));
    } catch (...) {
        debugLine(QStringLiteral("no backend"), std::current_exception());
        source = std::make_shared<LaunchAppConfig>();
    }
    return {appConfigSourceProvider.overrideWithValue(std::move(source))};
}

// Leaves `asked` at false, where AutoUpdater::restartNow() passes true.
Task<bool> applyPendingUpdate() { return AutoUpdater::_apply(); }

CloudSyncDriver* mountCloudServices(ProviderContainer& container, QObject* owner)
{
    auto* driver = new CloudSyncDriver(container, owner);
    AutoUpdater::startBackgroundChecks();
    return driver;
}

} // namespace tavrin::state
