// The dashboard in the home screen on a real X server, driven by xdotool:
// a tile's handle dragged, a dock icon clicked, each read back from the
// database file with sqlite3. Run by the home_x11_dashboard check under
// Xvfb, which sets TAVRIN_X11_CLICKS; skipped in the offscreen suite.
#include "screens/x11_home_fixture.h"

#include "models/dashboard/hero_usage.h"
#include "state/settings/hero_layout_provider.h"
#include "widgets/hero/hero_dock.h"

#include <gtest/gtest.h>

namespace tavrin::screens {
namespace {

using models::HeroTile;

QString q(const char* s) { return QString::fromUtf8(s); }

class X11Dashboard : public test::X11HomeCheck {
protected:
    QString check() const override { return q("home_x11_dashboard"); }

    QString stored(const char* column) { return read(q("SELECT %1 FROM app_stats").arg(q(column))); }
    // The "x" stored for a kind, or -1.
    qint64 storedX(HeroTile tile)
    {
        for (const auto& p : models::HeroLayout::resolve(stored("hero_layout_json")).placements)
            if (p.tile == tile)
                return p.x;
        return -1;
    }
};

TEST_F(X11Dashboard, AHandleDragAndADockClickAreStored)
{
    ASSERT_TRUE(test::waitUntil([&] { return panel() != nullptr; })) << "the top pane shows the placeholder";
    EXPECT_EQ(home->findChild<QWidget*>(q("HeroPanel")), panel());
    widgets::HeroGrid* grid = panel()->grid();
    ASSERT_TRUE(test::waitUntil([&] { return grid->tileView(HeroTile::dailyStreak) && storedX(HeroTile::dailyStreak) >= 0; }));
    const qint64 x0 = storedX(HeroTile::dailyStreak);
    widgets::HeroPlacedTile* tile = grid->tileView(HeroTile::dailyStreak);

    // Hover shows the handle; drag it 200 px right.
    test::xdotool({q("mousemove"), QString::number(tile->mapToGlobal(QPoint(60, 40)).x()),
                   QString::number(tile->mapToGlobal(QPoint(60, 40)).y())});
    ASSERT_TRUE(test::waitUntil([&] { return tile->control(q("move"))->isVisible(); })) << "no handle on hover";
    const QPoint handle = tile->control(q("move"))->mapToGlobal(QPoint(9, 9));
    test::xdotool({q("mousemove"), QString::number(handle.x()), QString::number(handle.y())});
    test::drainEvents(80);
    test::xdotool({q("mousedown"), q("1")});
    for (int step = 1; step <= 10; ++step) {
        test::xdotool({q("mousemove"), QString::number(handle.x() + 20 * step), QString::number(handle.y())});
        test::drainEvents(20);
    }
    test::xdotool({q("mouseup"), q("1")});
    EXPECT_TRUE(test::waitUntil([&] { return storedX(HeroTile::dailyStreak) == x0 + 200; }))
        << "stored x " << storedX(HeroTile::dailyStreak) << ", was " << x0;

    // Open the dock by its handle and put a tile back with a click.
    const QPoint foot = panel()->mapToGlobal(QPoint(panel()->width() / 2, panel()->height() - 6));
    test::xdotool({q("mousemove"), QString::number(foot.x()), QString::number(foot.y())});
    ASSERT_TRUE(test::waitUntil([&] { return panel()->dockInPlace(); })) << "the dock did not open";
    test::drainEvents(400); // the slide
    widgets::HeroDock* dock = panel()->dock();
    const HeroTile first = dock->shown().first();
    const QPoint icon = dock->mapToGlobal(dock->iconRect(first)->center().toPoint());
    test::xClickAt(icon);
    EXPECT_TRUE(test::waitUntil([&] { return grid->tileView(first) != nullptr; })) << "the tile is not on the canvas";
    EXPECT_TRUE(test::waitUntil([&] {
        return models::HeroUsage::decode(stored("hero_usage_json")).countFor(first) == 1;
    })) << "hero_usage_json: " << stored("hero_usage_json").toStdString();
}

} // namespace
} // namespace tavrin::screens
