// The home screen in a real window on a real X server, driven by xdotool:
// Ctrl+K opens the command palette and "zoom o" with Enter zooms out one
// step; Ctrl+N opens quick capture and a typed line with Enter stores the
// task, read back with sqlite3. Run by the screens_x11_palette check under
// Xvfb, which sets TAVRIN_X11_PALETTE; skipped in the offscreen suite.
#include "shell_fixture.h"
#include "state/repository/repository_fixture.h"

#include "models/habits/rewards.h"
#include "models/time/time_scale.h"
#include "state/repository/database_provider.h"
#include "state/workspace/timeline_viewport.h"
#include "support/x11_tools.h"
#include "widgets/common/pickers.h"
#include "widgets/common/sheets.h"
#include "widgets/inspector/inspector_panel.h"
#include "widgets/palette/palette_sheets.h"
#include "widgets/palette/palette_shell.h"
#include "widgets/palette/rewards_sheet.h"

#include <QApplication>
#include <QTest>

namespace tavrin::widgets {
namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

class X11Palette : public test::X11Check<test::RepoTest> {
protected:
    QString flag() const override { return s("TAVRIN_X11_PALETTE"); }
    QString check() const override { return s("screens_x11_palette"); }
    QStringList tools() const override { return {s("xdotool"), s("sqlite3")}; }
    void SetUp() override
    {
        X11Check::SetUp();
        if (!ready())
            return;
        palette::registerPaletteSheets();
        host = std::make_unique<test::ShellHost>(std::vector<Override>{state::databaseProvider.overrideWithValue(db)},
                                                 QSize(1360, 860), AsyncValue<bool>::data(true), false);
        host->window.move(60, 60);
        host->window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host->window));
        host->window.activateWindow();
        QApplication::setActiveWindow(&host->window);
        host->settle();
    }
    void TearDown() override
    {
        host.reset();
        test::drainEvents(20);
        palette::unregisterPaletteSheets();
        X11Check::TearDown();
    }
    ProviderContainer& c() { return host->container(); }
    void keys(const QStringList& args)
    {
        test::xdotool(args);
        test::drainEvents(150);
    }
    bool paletteOpen() { return palette::paletteOverlayOf(&host->window) != nullptr; }

    std::unique_ptr<test::ShellHost> host;
};

TEST_F(X11Palette, CtrlKThenZoomOutZoomsOutOneStep)
{
    const double before = c().read(state::timelineViewportProvider).pixelsPerSecond;
    keys({s("key"), s("ctrl+k")});
    ASSERT_TRUE(test::waitUntil([&] { return paletteOpen(); })) << "Ctrl+K opened nothing";
    keys({s("type"), s("--delay"), s("40"), s("zoom o")});
    keys({s("key"), s("Return")});
    ASSERT_TRUE(test::waitUntil([&] { return !paletteOpen(); }));
    // The preset one step out from the nearest one.
    const auto& presets = models::zoomPresets();
    const int next = std::min(int(presets.size()) - 1, models::nearestZoomPresetIndex(before) + 1);
    EXPECT_DOUBLE_EQ(c().read(state::timelineViewportProvider).pixelsPerSecond,
                     c().read(state::timelineViewportProvider.notifier()).clampPps(presets[next].pixelsPerSecond));
}

TEST_F(X11Palette, CtrlNThenALineStoresTheTaskFromTomorrowTwoPm)
{
    keys({s("key"), s("ctrl+n")});
    ASSERT_TRUE(test::waitUntil([&] { return paletteOpen(); })) << "Ctrl+N opened nothing";
    keys({s("type"), s("--delay"), s("30"), s("review notes tomorrow 2pm for 90m")});
    keys({s("key"), s("Return")});
    const QString sql = s("SELECT start, \"end\" FROM task_blocks WHERE title = 'review notes';");
    ASSERT_TRUE(test::waitUntil([&] { return !test::sqliteRead(dbPath(), sql).isEmpty(); }))
        << "sqlite3 reads no row";
    const QList<data::TaskBlock> stored = rows();
    ASSERT_EQ(stored.size(), 1);
    const DateTime tomorrow = DateTime::now().toLocal().addDays(1);
    EXPECT_EQ(stored.first().start, DateTime::local(tomorrow.year(), tomorrow.month(), tomorrow.day(), 14));
    EXPECT_EQ(stored.first().end, DateTime::local(tomorrow.year(), tomorrow.month(), tomorrow.day(), 15, 30));
    const QString read = test::sqliteRead(dbPath(), sql);
    EXPECT_EQ(read, QString::number(stored.first().start.secondsSinceEpoch()) + s("|") +
                        QString::number(stored.first().end.secondsSinceEpoch()));
    EXPECT_FALSE(paletteOpen());
}

// The add row of the rewards sheet with real keys: a name, Tab, a cost
// (over the "20" the field holds) and Enter store that reward at that cost.
TEST_F(X11Palette, TabTakesTheRewardsAddRowFromTheNameToTheCost)
{
    showSheet(Sheet::rewards, &host->window);
    ASSERT_TRUE(test::waitUntil([&] { return paletteOpen(); }));
    auto* sheet = host->window.findChild<palette::RewardsSheet*>();
    ASSERT_TRUE(sheet);
    sheet->openAddRow();
    ASSERT_TRUE(test::waitUntil([&] { return sheet->nameField()->hasFocus(); }));
    keys({s("type"), s("--delay"), s("30"), s("Coffee")});
    keys({s("key"), s("Tab")});
    keys({s("type"), s("--delay"), s("30"), s("15")});
    keys({s("key"), s("Return")});
    const QString sql = s("SELECT rewards_json FROM app_stats;");
    ASSERT_TRUE(test::waitUntil([&] { return test::sqliteRead(dbPath(), sql).contains(s("Coffee")); }))
        << "sqlite3 reads " << test::sqliteRead(dbPath(), sql).toStdString();
    const QList<models::Reward> stored = models::Reward::decode(test::sqliteRead(dbPath(), sql));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().name, s("Coffee"));
    EXPECT_EQ(stored.first().cost, 15);
}

} // namespace
} // namespace tavrin::widgets
