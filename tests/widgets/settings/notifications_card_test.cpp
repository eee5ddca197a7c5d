// The Notifications card: the box while the settings row loads and once it
// is stored, and the test notice through the app's notification service.
#include "widgets/app_scope_fixture.h"

#include "state/settings/app_stats_provider.h"
#include "state/workspace/notification_service.h"
#include "widgets/settings/notifications_card.h"

#include <gtest/gtest.h>

namespace tavrin::widgets::settings {
namespace {

const QString kRow = QStringLiteral("Remind me before and when a task starts");

// Counts the requests for a test notice and shows nothing, so a test can tell that the button
// reached the installed service.
class CountingService : public state::NotificationService {
public:
    Task<void> showTest() override
    {
        ++tests;
        co_return;
    }
    int tests = 0;
};

class NotificationsCardTest : public test::AppScopeTest {
protected:
    void SetUp() override
    {
        AppScopeTest::SetUp();
        // install() hands back the service it replaces, which is kept for TearDown.
        previous = state::NotificationService::install(service);
        toggle = new NotificationsToggle(host);
        toggle->setGeometry(0, 0, 520, 140);
        host->show();
    }
    void TearDown() override
    {
        // Without this the counting service would stay installed for the tests that run
        // afterwards.
        state::NotificationService::install(previous);
        AppScopeTest::TearDown();
    }
    // Tells three states apart: nullopt when there is no stats row, otherwise the stored true or
    // false.
    std::optional<bool> stored()
    {
        const auto row = wait(db->getAppStats());
        return row ? std::optional(row->notificationsEnabled) : std::nullopt;
    }

    std::shared_ptr<CountingService> service = std::make_shared<CountingService>();
    std::shared_ptr<state::NotificationService> previous;
    NotificationsToggle* toggle = nullptr;
};

TEST_F(NotificationsCardTest, TheBoxIsTickedUntilOffIsStoredAndFollowsTheRow)
{
    // Before the row has come, and with no row: on.
    EXPECT_TRUE(toggle->on());
    test::drainEvents(20);
    EXPECT_TRUE(toggle->on());
    // This tests the optional itself, so it passes just when no row exists. A stored false would
    // fail here.
    EXPECT_FALSE(stored());
    ASSERT_TRUE(toggle->tap(kRow));
    ASSERT_TRUE(test::waitUntil([&] { return !toggle->on(); }));
    // An empty optional does not equal false, so this proves that the tap wrote a row holding off.
    EXPECT_EQ(stored(), false);
    EXPECT_FALSE(toggle->selected(kRow));
    // Written through the repository and not by a tap, to show that the box follows the row.
    wait(repo->setNotificationsEnabled(true));
    ASSERT_TRUE(test::waitUntil([&] { return toggle->on(); }));
}

TEST_F(NotificationsCardTest, SendATestAsksTheServiceWhateverTheSwitch)
{
    // The switch is off before the tap, so the count of 1 below shows that the test notice does
    // not depend on it.
    wait(repo->setNotificationsEnabled(false));
    ASSERT_TRUE(test::waitUntil([&] { return !toggle->on(); }));
    ASSERT_TRUE(toggle->tap(QStringLiteral("Send a test")));
    test::drainEvents(5);
    EXPECT_EQ(service->tests, 1);
}

} // namespace
} // namespace tavrin::widgets::settings
