#include "platform/net/online_addresses.h"
#include "state/online/account_providers.h"
#include "state/online/inbox_driver.h"
#include "state/online/share_host.h"
#include "state/online/web_api.h"
#include "state/online/web_services.h"
#include "support/fake_web_api.h"
#include "support/wait.h"

#include <gtest/gtest.h>

namespace tavrin::state {
namespace {

QString q(const char* s) { return QString::fromUtf8(s); }

TEST(WebServices, TheAppsClientsFollowTheAddressesAndTheGatewayInUse)
{
    test::FakeWebApi api;
    test::FakeShareHost share;
    net::OnlineAddresses addresses;
    addresses.productSite = q("https://site.test/");
    addresses.webApi = api.base();
    EXPECT_EQ(CloudflareShareHost::Settings::fromAddresses(addresses).origin, q("https://site.test"));
    addresses.shareOrigin = share.base();

    std::vector<Override> overrides = webServiceOverrides(addresses);
    overrides.push_back(authGatewayProvider.overrideWithValue(std::shared_ptr<AuthGateway>(std::make_shared<AbsentAuth>())));
    ProviderContainer container(std::move(overrides));
    const auto client = container.read(tavrinApiProvider);
    ASSERT_TRUE(client->isAvailable());
    EXPECT_EQ(std::dynamic_pointer_cast<WorkerApi>(client)->base(), api.base());
    // The hosted services issue no token: the client stays silent.
    EXPECT_FALSE(test::await(client->forgetAccount()));

    const auto host = container.read(shareHostProvider);
    EXPECT_EQ(host->host(), q("site.test"));
    // Not the shared-account gateway: no token to publish with.
    models::TaskTemplate run;
    run.name = q("Run");
    EXPECT_EQ(test::await(host->publish(run, models::Expiry::day)),
              ShareResult{ShareFailure::signedOut});
    EXPECT_TRUE(api.requests().isEmpty());
    EXPECT_TRUE(share.requests().isEmpty());

    QObject owner;
    const WebDrivers drivers = mountWebServices(container, &owner, {});
    ASSERT_TRUE(drivers.inbox && drivers.shareImport);
    EXPECT_EQ(drivers.inbox->parent(), &owner);
    EXPECT_EQ(drivers.shareImport->parent(), &owner);
    EXPECT_EQ(drivers.inbox->timer().interval(), InboxDriver::kIntervalMs);
    delete drivers.inbox;
    delete drivers.shareImport;
    container.dispose();
}

} // namespace
} // namespace tavrin::state
