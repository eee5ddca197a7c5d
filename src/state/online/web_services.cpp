/*
 * Builds the overrides that put the web API client and the share host in the container, and later
 * creates the two drivers on it. The API client is made at once, while the share host is made by a
 * closure that picks its token source from the gateway in force.
 */
#include "state/online/web_services.h"

#include "platform/net/online_addresses.h"
#include "state/online/account_providers.h"
#include "state/online/inbox_driver.h"
#include "state/online/share_host.h"
#include "state/online/shared_account_gateway.h"
#include "state/online/web_api.h"

namespace tavrin::state {

namespace {

Task<std::optional<QString>> noToken() { co_return std::nullopt; }

} // namespace

std::vector<Override> webServiceOverrides(const net::OnlineAddresses& addresses)
{
    const QString webApi = addresses.webApi;
    // Captured by value below, since the closure runs later, when `addresses` may be gone.
    const CloudflareShareHost::Settings share = CloudflareShareHost::Settings::fromAddresses(addresses);
    return {
        tavrinApiProvider.overrideWithValue(std::shared_ptr<TavrinApi>(std::make_shared<WorkerApi>(webApi))),
        shareHostProvider.overrideWith([share](Ref& ref) -> std::shared_ptr<ShareHost> {
            CloudflareShareHost::TokenSource token = &noToken;
            // Watched, so a new gateway gives a new host; the token closure shares ownership of
            // the gateway it asks.
            if (auto shared = std::dynamic_pointer_cast<SharedAccountGateway>(ref.watch(authGatewayProvider)))
                token = [shared] { return shared->token(); };
            return std::make_shared<CloudflareShareHost>(share, std::move(token));
        }),
    };
}

WebDrivers mountWebServices(ProviderContainer& container, QObject* owner, ShareImportDriver::ShowNotice notice)
{
    WebDrivers out;
    out.inbox = new InboxDriver(container, InboxDriver::kIntervalMs, owner);
    out.shareImport = new ShareImportDriver(container, std::move(notice), owner);
    out.inbox->afterFirstFrame();
    return out;
}

} // namespace tavrin::state
