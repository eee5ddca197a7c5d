/*
 * Drives the root's update layers through a replaceable configuration and checks their nesting,
 * geometry and enabled state. A test-owned provider feeds the real configuration provider, so
 * setting a value there travels through the container to the gate. The gate must appear, cover and
 * disable the home screen, then undo both.
 */
#include "platform/reactive/provider_scope.h"
#include "screens/app_root.h"
#include "screens/home_screen.h"
#include "state/online/app_config.h"
#include "state/settings/app_stats_provider.h"
#include "support/wait.h"
#include "widgets/online/update_ready_pill.h"
#include "widgets/online/update_required_gate.h"

#include <gtest/gtest.h>

namespace tavrin::screens {
namespace {

TEST(AppRootUpdateLayers, ThePillWrapsTheScreenAndTheGateCoversAllWhileRequired)
{
    // Static storage lets the captureless lambda below use the provider by name.
    static const StateProvider<state::AppConfig> config(state::AppConfig{}, QStringLiteral("gateConfig"));
    auto* scope = new ProviderScope({state::appStatsProvider.overrideWithValue(std::optional(data::AppStat{})),
                                     state::appConfigProvider.overrideWith([](Ref& ref) { return ref.watch(config); })});
    AppRoot root(scope, AppRoot::Options{false, false});
    root.resize(1200, 800);
    root.show();
    test::drainEvents();
    EXPECT_EQ(root.pill()->child(), root.home());
    EXPECT_EQ(root.pill()->geometry(), root.rect());
    // Child geometry is relative to the parent, so the home screen is compared with the pill's own
    // rectangle.
    EXPECT_EQ(root.home()->geometry(), root.pill()->rect());
    EXPECT_FALSE(root.gate()->shown());
    EXPECT_TRUE(root.home()->isEnabled());

    // A configuration that outdates the build: the gate shows over everything.
    scope->container().read(config.notifier()).set(state::AppConfig{std::nullopt, 16, false});
    // The change may take effect only after events run, hence the wait.
    ASSERT_TRUE(test::waitUntil([&] { return root.gate()->shown(); }));
    EXPECT_TRUE(root.gate()->isVisible());
    EXPECT_EQ(root.gate()->geometry(), root.rect());
    EXPECT_FALSE(root.home()->isEnabled());
    // childAt returns the deepest widget at the window's centre, which may be the gate or
    // something inside it.
    EXPECT_EQ(root.childAt(600, 400) == root.gate() || root.gate()->isAncestorOf(root.childAt(600, 400)), true);

    // And goes when the document changes back.
    scope->container().read(config.notifier()).set(state::AppConfig{});
    ASSERT_TRUE(test::waitUntil([&] { return !root.gate()->shown(); }));
    EXPECT_TRUE(root.home()->isEnabled());
}

} // namespace
} // namespace tavrin::screens
