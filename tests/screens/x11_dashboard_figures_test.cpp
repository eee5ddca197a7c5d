// The dashboard's figure tiles in the home screen on a real X server, driven
// by xdotool and read back from the database file with sqlite3: the second
// clock tapped, the timer started by its play button, a tray task scheduled
// by its button. Run by the home_x11_figures check under Xvfb, which sets
// TAVRIN_X11_CLICKS; skipped in the offscreen suite.
#include "screens/x11_home_fixture.h"

#include "state/workspace/workspace_state.h"
#include "widgets/hero/hero_stat_tiles.h"
#include "widgets/hero/timer_pill.h"
#include "widgets/hero/unscheduled_tray.h"

#include <gtest/gtest.h>

namespace tavrin::screens {
namespace {

using models::HeroTile;
using models::HeroTileState;

QString q(const char* s) { return QString::fromUtf8(s); }

class X11DashboardFigures : public test::X11HomeCheck {
protected:
    QString check() const override { return q("home_x11_figures"); }
    void before() override
    {
        // The clock runs: the timer's session needs time to pass.
        clockOverride = std::make_unique<ScopedClock>(std::make_shared<SystemClock>());
        wait(repo->setHeroLayout(models::HeroLayout::defaults()
                                     .setState(HeroTile::secondClock, HeroTileState::full)
                                     .setState(HeroTile::unscheduled, HeroTileState::full)));
        auto tray = block(q("tray"), DateTime::now(), DateTime::now() + Duration::fromMinutes(45));
        tray.title = q("Water the plants");
        tray.unscheduled = true;
        put(tray);
    }
    // The centre of a tile's target on the screen.
    static QPoint targetOf(widgets::HeroPaintedTile* tile, const QString& key)
    {
        return tile->mapToGlobal(tile->hit(key)->rect.center().toPoint());
    }

    std::unique_ptr<ScopedClock> clockOverride;
};

TEST_F(X11DashboardFigures, TheClockTheTrayAndTheTimerTakeClicks)
{
    widgets::HeroStatTile* clockCard = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        clockCard = tileContent<widgets::HeroStatTile>(HeroTile::secondClock);
        return clockCard && clockCard->isVisible() && clockCard->hit(q("offset"));
    })) << "the second clock is not on the canvas";
    test::xClickAt(targetOf(clockCard, q("offset")));
    EXPECT_TRUE(test::waitUntil([&] { return read(q("SELECT second_clock_offset_minutes FROM app_stats")) == q("-480"); }))
        << "stored " << read(q("SELECT second_clock_offset_minutes FROM app_stats")).toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return clockCard->pill().caption == q("-8h from here"); }));

    widgets::TimerPill* timer = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        timer = tileContent<widgets::TimerPill>(HeroTile::timer);
        return timer && timer->isVisible() && timer->hit(q("primary"));
    }));
    test::xClickAt(targetOf(timer, q("primary")));
    EXPECT_TRUE(test::waitUntil([&] {
        return read(q("SELECT count(*) FROM task_blocks WHERE title = 'Focus session'")) == q("1");
    })) << "no session task stored";
    EXPECT_TRUE(test::waitUntil([&] { return timer->status() == state::TimerStatus::running; }));

    widgets::UnscheduledTray* tray = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        tray = tileContent<widgets::UnscheduledTray>(HeroTile::unscheduled);
        return tray && tray->isVisible() && tray->hit(q("schedule:tray"));
    })) << "the tray does not list its task";
    test::xClickAt(targetOf(tray, q("schedule:tray")));
    EXPECT_TRUE(test::waitUntil([&] { return read(q("SELECT unscheduled FROM task_blocks WHERE id = 'tray'")) == q("0"); }))
        << "the task stayed in the tray";
    // The scheduled task is selected alone: the inspector takes the top pane.
    ProviderContainer& c = ProviderScope::of(window.get()).container();
    EXPECT_TRUE(test::waitUntil([&] { return c.read(state::selectionProvider).ids == QStringList{q("tray")}; }));
}

} // namespace
} // namespace tavrin::screens
