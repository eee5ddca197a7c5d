/*
 * Checks how the home screen splits its window into a top and a bottom pane, which view each one
 * shows, and how the parts around them are painted. The height tests work on the notifier alone;
 * the HomeScreenPanes tests mostly write to providers of a ShellHost and call settle() before they
 * read geometry or view names, since the layout follows the state only then. The painting tests
 * render onto a ground of known colour and compare pixels or whole images. Tour anchors and the
 * ladder of content scales are checked at the end. Registered views are shared by the whole
 * process, so a test that registers one has to take it back.
 */
#include "shell_fixture.h"

#include "state/workspace/shell_state.h"
#include "state/workspace/workspace_state.h"
#include "theme/tavrix_colors.h"
#include "theme/ui_metrics.h"
#include "widgets/common/named_views.h"
#include "widgets/common/resize_divider.h"
#include "widgets/common/top_pane_height.h"
#include "widgets/common/tour_anchor.h"

#include <QEnterEvent>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace tavrin::widgets {
namespace {

using theme::UiMetrics;
using N = TopPaneHeightNotifier;

QString q(const char* s) { return QString::fromUtf8(s); }

TEST(TopPaneHeight, LimitsLeaveTheWorkspaceItsReserve)
{
    const UiMetrics* desktop = &UiMetrics::desktop();
    const UiMetrics* compact = &UiMetrics::compactPreset();
    EXPECT_EQ(N::reserveFor(desktop), 174);
    EXPECT_EQ(N::reserveFor(compact), 196);
    // Without a preset the desktop reserve applies.
    EXPECT_EQ(N::reserveFor(nullptr), 174);
    struct Case {
        const UiMetrics* preset;
        double H, min, max, initial;
    };
    // The maximum is H less the reserve: 600 - 174 = 426, and 400 - 196 = 204. The initial height
    // fits 45 % of H held between the limits: 270 of 600, but 180 of 400 is raised to 200, and
    // 112.5 of 250 is cut to 76. At 150 the reserve alone is more than the area, so all three end
    // at 0 and not below it.
    const Case cases[] = {
        {desktop, 600, 200, 426, 270}, {compact, 400, 200, 204, 200}, {desktop, 800, 200, 626, 360},
        {desktop, 250, 64, 76, 76},    {desktop, 150, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "H = " << c.H);
        EXPECT_EQ(N::minFor(c.preset, c.H), c.min);
        EXPECT_EQ(N::maxFor(c.preset, c.H), c.max);
        EXPECT_EQ(N::defaultFor(c.preset, c.H), c.initial);
    }
}

TEST(TopPaneHeight, DoubleTapsSnapToHalfThenToTheTopAndDragsBecomeTheUserHeight)
{
    ProviderContainer c;
    auto& n = c.read(topPaneHeightProvider.notifier());
    const UiMetrics* desktop = &UiMetrics::desktop();
    // Before any layout has given an area, the height is the one an area of 800 would get.
    EXPECT_EQ(c.read(topPaneHeightProvider), 360);
    n.dragBy(desktop, -70, 600); // 290
    EXPECT_EQ(c.read(topPaneHeightProvider), 290);
    // From 290 the first snap goes to the limit, 600 - 174 = 426; from the limit the second goes
    // to half the area, 300.
    n.snapToHalf(600, desktop);
    EXPECT_EQ(c.read(topPaneHeightProvider), 426);
    n.snapToHalf(600, desktop);
    EXPECT_EQ(c.read(topPaneHeightProvider), 300);
    // A drag past the limit stops there, and the window keeps it.
    n.dragBy(desktop, 1000, 600);
    EXPECT_EQ(c.read(topPaneHeightProvider), 426);
    // An untouched height would be fitted anew to 900; one set by dragging stays at 426, although
    // 726 would now be allowed.
    n.fitTo(desktop, 900);
    EXPECT_EQ(c.read(topPaneHeightProvider), 426);
    int published = 0;
    auto sub = c.listen(topPaneHeightProvider, [&](double) { ++published; });
    // A fit that leaves the height as it was must not wake the listeners, or each small change of
    // the window would cause a new layout.
    n.fitTo(desktop, 900.4);
    EXPECT_EQ(published, 0);
    // The height returned is also kept as the user's, just as after a drag.
    EXPECT_EQ(n.setCompact(), 280);
    EXPECT_EQ(n.userHeight(), 280);
}

TEST(HomeScreenPanes, FirstLayoutFitsTheDefaultAndTheDividerSnaps)
{
    test::ShellHost host; // pane area 600 below the 30 px bar
    host.settle();
    ASSERT_EQ(host.home->paneAreaHeight(), 600);
    EXPECT_EQ(host.container().read(topPaneHeightProvider), 270);
    // The pane starts 6 px below the bar, 30 + 6 = 36, and has the initial height of 45 % of 600.
    EXPECT_EQ(host.home->topPaneRect(), QRect(12, 36, 1176, 270));
    EXPECT_EQ(host.home->dividerRect().height(), 28);
    EXPECT_EQ(host.home->topViewName(), q("HeroPanel"));
    EXPECT_EQ(host.home->bottomViewName(), q("TimelineCanvas"));
    // The view sits in a holder, and it is the holder that has to match the pane's rectangle in
    // the home screen's coordinates.
    EXPECT_EQ(host.home->findChild<QWidget*>(q("TimelineCanvas"))->parentWidget()->geometry(), host.home->bottomPaneRect());

    auto& n = host.container().read(topPaneHeightProvider.notifier());
    // 270 + 20 = 290, the height from which the notifier test snaps, so the same two steps are
    // expected: 426, then 300.
    n.dragBy(&UiMetrics::desktop(), 20, 600);
    // A sent event moves no pointer, so the divider is marked as under the mouse by hand.
    host.home->divider()->setAttribute(Qt::WA_UnderMouse);
    QMouseEvent tap(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(host.home->divider(), &tap);
    host.settle();
    EXPECT_EQ(host.container().read(topPaneHeightProvider), 426);
    EXPECT_EQ(host.home->topPaneRect().height(), 426);
    QCoreApplication::sendEvent(host.home->divider(), &tap);
    host.settle();
    EXPECT_EQ(host.home->topPaneRect().height(), 300);
}

TEST(HomeScreenPanes, CompactWindowsUseTheirPresetAndNarrowGaps)
{
    test::ShellHost host({}, QSize(690, 444)); // 400 below the 44 px compact bar
    host.settle();
    ASSERT_EQ(host.home->paneAreaHeight(), 400);
    EXPECT_EQ(host.container().read(topPaneHeightProvider), 200);
    // Gaps of 6 px on both sides leave 690 - 12 = 678, and the top is at 44 + 6 = 50. The height
    // is the minimum, since 45 % of 400 would be only 180.
    EXPECT_EQ(host.home->topPaneRect(), QRect(6, 50, 678, 200));
    EXPECT_EQ(host.home->dividerRect().height(), 44);
}

TEST(HomeScreenPanes, TheSurfaceFollowsTheWorkspaceState)
{
    test::ShellHost host;
    host.settle();
    auto& c = host.container();
    // This selection stays set while the settings and the game hub open below, so each of them has
    // to win over an inspector that is still due.
    c.read(state::selectionProvider.notifier()).selectOnly(q("a"));
    host.settle();
    EXPECT_EQ(host.home->surface(), state::ActiveSurface::inspector);
    EXPECT_EQ(host.home->topViewName(), q("InspectorPanel"));
    // Settings win over the inspector and take at least 84 % of the area.
    c.read(state::settingsOpenProvider.notifier()).set(true);
    host.settle();
    EXPECT_EQ(host.home->surface(), state::ActiveSurface::settings);
    EXPECT_EQ(host.home->topViewName(), q("SettingsPanel"));
    // 0.84 * 600 = 504, which is more than the 426 a drag may reach at this height.
    EXPECT_EQ(host.home->topPaneRect().height(), 504);
    c.read(state::settingsOpenProvider.notifier()).set(false);
    // The game hub wins over the inspector and shows the dashboard.
    c.read(state::gameHubOpenProvider.notifier()).set(true);
    host.settle();
    EXPECT_EQ(host.home->surface(), state::ActiveSurface::game);
    EXPECT_EQ(host.home->topViewName(), q("HeroPanel"));
    c.read(state::gameHubOpenProvider.notifier()).set(false);
    c.read(state::selectionProvider.notifier()).selectMany({q("a"), q("b")});
    host.settle();
    EXPECT_EQ(host.home->topViewName(), q("MultiSelectToolbar"));
    // The view of the workspace decides the bottom pane, whatever the selection puts in the top
    // one.
    c.read(state::workspaceViewProvider.notifier()).set(state::WorkspaceView::month);
    host.settle();
    EXPECT_EQ(host.home->bottomViewName(), q("MonthView"));
}

TEST(HomeScreenPanes, SelectionChangesCloseTheDockedInspectorAndTheCanvas)
{
    test::ShellHost host;
    host.settle();
    auto& c = host.container();
    // Set with nothing selected, so that both states stand until the selection changes below.
    c.read(state::bottomInspectorProvider.notifier()).set(q("x"));
    c.read(state::openCanvasProvider.notifier()).set(state::OpenCanvas{q("x"), 1});
    host.settle();
    EXPECT_EQ(host.home->topViewName(), q("HeroPanel")); // bottom inspector wins
    EXPECT_EQ(host.home->bottomViewName(), q("InspectorPanel"));
    c.read(state::selectionProvider.notifier()).selectOnly(q("a"));
    host.settle();
    EXPECT_EQ(c.read(state::bottomInspectorProvider), std::nullopt);
    EXPECT_EQ(c.read(state::openCanvasProvider), std::nullopt);
    // Clearing closes a docked inspector but leaves an open canvas.
    c.read(state::openCanvasProvider.notifier()).set(state::OpenCanvas{q("x"), 1});
    c.read(state::bottomInspectorProvider.notifier()).set(q("x"));
    // The selection still holds "a" from above, so clearing it is a real change.
    c.read(state::selectionProvider.notifier()).clear();
    host.settle();
    EXPECT_EQ(c.read(state::bottomInspectorProvider), std::nullopt);
    EXPECT_TRUE(c.read(state::openCanvasProvider).has_value());
}

TEST(HomeScreenPanes, AnEmptyTimelineShowsTheHintAndTheBoardDoesNot)
{
    // The value false means it is known that there is no task; loading, further down, means it is
    // not known.
    test::ShellHost host({}, {1200, 630}, AsyncValue<bool>::data(false));
    host.settle();
    EXPECT_TRUE(host.home->emptyHintShown());
    host.container().read(state::workspaceViewProvider.notifier()).set(state::WorkspaceView::board);
    host.settle();
    EXPECT_FALSE(host.home->emptyHintShown());
    // Not shown while it is not known yet whether a task exists.
    test::ShellHost loading({}, {1200, 630}, AsyncValue<bool>::loading());
    loading.settle();
    EXPECT_FALSE(loading.home->emptyHintShown());
}

TEST(HomeScreenPanes, TheHintSqueezedUnderTheSettingsStaysBelowTheRuler)
{
    test::ShellHost host({}, {1360, 860}, AsyncValue<bool>::data(false));
    host.window.show();
    host.settle();
    auto* hint = host.home->findChild<screens::EmptyStateHint*>();
    ASSERT_TRUE(hint && hint->isVisible());
    const int ruler = theme::metricsOf(hint).rulerHeight;
    // The first and last rows the hint paints at a height.
    const auto paintedRows = [&](int height) {
        // Resized directly, past the home screen's layout, so that any height can be tried.
        hint->resize(hint->width(), height);
        QImage shot(hint->size(), QImage::Format_ARGB32_Premultiplied);
        shot.fill(Qt::transparent);
        // Drawing without the window background leaves untouched pixels transparent, so an alpha
        // above 0 marks what the hint itself painted.
        hint->render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
        // Stays at -1 when no row has a painted pixel.
        std::pair<int, int> rows{-1, -1};
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (qAlpha(shot.pixel(x, y)) > 0) {
                    if (rows.first < 0)
                        rows.first = y;
                    // Moves on with every painted row, so the last one remains; a single pixel is
                    // enough to count a row.
                    rows.second = y;
                    break;
                }
        return rows;
    };
    // Centred in a roomy pane.
    const auto roomy = paintedRows(378);
    EXPECT_GT(roomy.first, ruler);
    // The middle of the painted rows has to lie within 4 px of 189, the middle of the whole pane
    // and not of the part below the ruler.
    EXPECT_NEAR((roomy.first + roomy.second) / 2.0, 378 / 2.0, 4);
    // The pane the settings leave (the ruler and a little): under the ruler.
    for (const int height : {40, 60, 90}) {
        const auto squeezed = paintedRows(height);
        // Stops here if nothing was painted: a last row of -1 would pass the upper bound below.
        ASSERT_GE(squeezed.first, 0) << "nothing painted at " << height;
        EXPECT_GE(squeezed.first, ruler) << "the hint reaches into the ruler at " << height;
        EXPECT_LT(squeezed.second, height);
    }
}

// The hint keeps what it drew: a new look shows at once, and a repaint of a
// part shows what a whole paint shows there.
TEST(HomeScreenPanes, TheKeptHintShowsANewLookAndItsPartsAreTheWhole)
{
    // Renders the hint, or only a part of it, over an opaque grey. Render puts the part's bounds
    // at the offset given, so their own top left corner keeps each pixel in its place; an empty
    // region stands for the whole widget.
    const auto shot = [](QWidget& w, const QRegion& part = {}) {
        QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(0xFF202020);
        w.render(&image, part.boundingRect().topLeft(), part, QWidget::DrawChildren);
        return image;
    };
    screens::EmptyStateHint kept(nullptr), fresh(nullptr);
    kept.resize(520, 300);
    fresh.resize(520, 300);
    // Painting kept once in the old look gives it something to hold on to. The other hint is first
    // painted after its colours are set, so it shows what a first drawing looks like.
    const QImage dark = shot(kept);
    theme::TavrixColors light = theme::TavrixColors::dark();
    light.brightness = theme::Brightness::light;
    light.textFaint = 0xFF4060C0;
    kept.setColors(light);
    fresh.setColors(light);
    const QImage whole = shot(fresh);
    EXPECT_NE(whole, dark);
    EXPECT_EQ(shot(fresh), whole) << "a repaint copies all it drew";
    EXPECT_EQ(shot(kept), whole);
    // The lines of text and the mark, each in part.
    const QRegion part = QRegion(200, 100, 120, 30) + QRegion(240, 150, 40, 40) + QRegion(0, 0, 520, 8);
    // The picture expected is the whole one with everything outside the part put back to the grey
    // ground.
    QImage within = whole;
    {
        QPainter p(&within);
        p.setClipRegion(QRegion(within.rect()) - part);
        p.fillRect(within.rect(), QColor(0xFF202020));
    }
    EXPECT_EQ(shot(kept, part), within);
    // Both have painted at 520 x 300 by now, so anything still kept from that size would show in
    // the smaller one.
    kept.resize(300, 200);
    fresh.resize(300, 200);
    EXPECT_EQ(shot(kept), shot(fresh)) << "a new size lays it out again";
}

TEST(HomeScreenPanes, RegisteredViewsTakeThePlaceholdersPlace)
{
    int made = 0;
    ViewArgs seen;
    // The factory holds references to made and seen, so it must not stay registered after this
    // test returns.
    registerView(q("HeroPanel"), [&](const ViewArgs& args, QWidget* parent) {
        ++made;
        seen = args;
        auto* w = new QWidget(parent);
        w->setObjectName(q("RealHero"));
        return w;
    });
    {
        test::ShellHost host;
        host.settle();
        EXPECT_NE(host.home->findChild<QWidget*>(q("RealHero")), nullptr);
        // The view is told the height of the whole pane area, 600, and not the 270 its own pane
        // gets.
        EXPECT_EQ(seen.height, 600);
        EXPECT_EQ(made, 1);
    }
    // Puts the placeholder back for the tests that follow, once the host that used the factory is
    // gone.
    registerView(q("HeroPanel"), nullptr);
}

// ---- painting ----

QImage canvas(int w, int h)
{
    // Opaque and unlike any colour the tests draw with, so a pixel that still reads 0xFF020202 was
    // not painted on.
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(QColor::fromRgba(0xFF020202));
    return image;
}

TEST(DividerGrip, IdleIsAThinBorderBarAndHoverGrowsItInTheAccent)
{
    theme::TavrixColors colors = theme::TavrixColors::dark();
    colors.accent = 0xFFFF0000;
    colors.border = 0xFF00FF00;
    {
        QImage idle = canvas(100, 28);
        QPainter p(&idle);
        ResizeDivider::paintGrip(p, idle.rect(), colors, 0);
        p.end();
        // 36 x 1 around the centre (50, 14).
        EXPECT_EQ(idle.pixel(50, 14), 0xFF00FF00u);
        // The bar runs from 50 - 18 = 32 to 67, so 33 lies just inside its left end and 30 just
        // outside.
        EXPECT_EQ(idle.pixel(33, 14), 0xFF00FF00u);
        EXPECT_EQ(idle.pixel(30, 14), 0xFF020202u);
        EXPECT_EQ(idle.pixel(50, 15), 0xFF020202u);
    }
    ResizeDivider divider([](double) {}, [] {});
    divider.setColors(colors);
    divider.resize(100, 28);
    QEnterEvent enter(QPointF(50, 14), QPointF(50, 14), QPointF(50, 14));
    QCoreApplication::sendEvent(&divider, &enter);
    EXPECT_TRUE(divider.hovering());
    // The emphasis grows over time. The pixels below hold only for the full bar in the pure
    // accent, hence the wait for exactly 1.
    ASSERT_TRUE(test::waitUntil([&] { return divider.emphasis() == 1.0; }, 1000));
    QImage hovered = canvas(100, 28);
    divider.render(&hovered, QPoint(), QRegion(), QWidget::DrawChildren);
    // 56 x 3: x 22..77, y 13..15.
    EXPECT_EQ(hovered.pixel(50, 14), 0xFFFF0000u);
    EXPECT_EQ(hovered.pixel(23, 14), 0xFFFF0000u);
    EXPECT_EQ(hovered.pixel(50, 13), 0xFFFF0000u);
    EXPECT_EQ(hovered.pixel(50, 15), 0xFFFF0000u);
    EXPECT_EQ(hovered.pixel(19, 14), 0xFF020202u);
    EXPECT_EQ(hovered.pixel(50, 11), 0xFF020202u);
    QEvent leave(QEvent::Leave);
    // Leaving has to bring the grip all the way back to idle, not just start it shrinking.
    QCoreApplication::sendEvent(&divider, &leave);
    EXPECT_TRUE(test::waitUntil([&] { return divider.emphasis() == 0.0; }, 1000));
}

TEST(PaneOutline, ARoundedBorderLineThickerInALightLook)
{
    theme::TavrixColors colors = theme::TavrixColors::dark();
    colors.border = 0xFFFFFFFF;
    QImage dark = canvas(100, 100);
    {
        // The block ends the painter before the pixels are read.
        QPainter p(&dark);
        paintPaneOutline(p, dark.rect(), colors);
    }
    EXPECT_EQ(dark.pixel(50, 0), 0xFFFFFFFFu); // the straight edge
    EXPECT_EQ(dark.pixel(50, 1), 0xFF020202u); // 1 px in a dark look
    EXPECT_EQ(dark.pixel(1, 1), 0xFF020202u);  // the corner is rounded off
    EXPECT_EQ(dark.pixel(50, 50), 0xFF020202u);
    colors.brightness = theme::Brightness::light;
    QImage light = canvas(100, 100);
    {
        QPainter p(&light);
        paintPaneOutline(p, light.rect(), colors);
    }
    EXPECT_EQ(light.pixel(50, 0), 0xFFFFFFFFu);
    // The second row is covered only in part, so its blended colour is not pinned down; the third
    // lies wholly beyond the line.
    EXPECT_NE(light.pixel(50, 1), 0xFF020202u); // 1.6 px reaches the second row
    EXPECT_EQ(light.pixel(50, 2), 0xFF020202u);
}

// The pane's outline is copied only where its line lies: a repaint of any
// part shows what the line drawn there shows, in either look.
TEST(PaneOutline, AnOutlinedPaneRepaintedInPartsShowsItsLine)
{
    for (const bool light : {false, true}) {
        theme::TavrixColors colors = theme::TavrixColors::dark();
        colors.brightness = light ? theme::Brightness::light : theme::Brightness::dark;
        colors.border = 0xFFE0C080;
        screens::PaneFrame frame(18, true, nullptr);
        frame.resize(420, 260);
        frame.setColors(colors);
        // In order: the whole frame, a corner, two separate pieces at the top and the right edge,
        // the bottom strip with both its corners, an inner area the line never touches, and a
        // narrow strip just inside the left edge.
        const QRegion parts[] = {QRegion(frame.rect()), QRegion(0, 0, 30, 30), QRegion(100, 0, 64, 16) + QRegion(400, 120, 20, 40),
                                 QRegion(0, 240, 420, 20), QRegion(60, 60, 200, 100), QRegion(3, 3, 5, 250)};
        for (const QRegion& part : parts) {
            SCOPED_TRACE(testing::Message() << (light ? "light" : "dark") << " within " << part.boundingRect().x() << ","
                                            << part.boundingRect().y() << " " << part.boundingRect().width());
            QImage shown = canvas(420, 260), drawn = canvas(420, 260);
            // A render lays the part's bounds at the offset given.
            frame.render(&shown, part.boundingRect().topLeft(), part, QWidget::DrawChildren);
            {
                // The line as drawn once, laid over the canvas.
                QImage line(420, 260, QImage::Format_ARGB32_Premultiplied);
                // The line is drawn on a transparent image and then laid over the canvas. Painted
                // straight onto it, the soft edge pixels could round differently, and the
                // comparison below allows no difference.
                line.fill(Qt::transparent);
                QPainter lp(&line);
                paintPaneOutline(lp, line.rect(), colors);
                lp.end();
                QPainter p(&drawn);
                // Clipped to the region itself and not to its bounds: between two separate pieces
                // nothing may be drawn.
                p.setClipRegion(part);
                p.drawImage(0, 0, line);
            }
            EXPECT_EQ(shown, drawn);
        }
    }
}

} // namespace
} // namespace tavrin::widgets

namespace tavrin::widgets {
namespace {

TEST(TourAnchors, MeasuredOnlyWhileTheTourRunsAndOnlyForRealMoves)
{
    // The scope and the target are children of this window and are deleted with it.
    QWidget window;
    auto* scope = new ProviderScope({}, &window);
    auto* target = new QWidget(&window);
    target->setGeometry(10, 10, 100, 50);
    new TourAnchor(state::TourTarget::search, target);
    window.resize(400, 300);
    window.show();
    test::drainEvents(30);
    auto& c = scope->container();
    // The anchor exists and its target is visible, yet nothing is measured before the tour runs.
    EXPECT_TRUE(c.read(state::tourAnchorsProvider).isEmpty());
    c.read(state::tourRunningProvider.notifier()).set(true);
    test::drainEvents(30);
    const QRectF first = c.read(state::tourAnchorsProvider).value(state::TourTarget::search);
    EXPECT_EQ(first.size(), QSizeF(100, 50));
    int published = 0;
    auto sub = c.listen(state::tourAnchorsProvider, [&](const state::TourAnchors&) { ++published; });
    // A shift of 0.3 px does not count as a move, while the whole pixel below does and is
    // published exactly once.
    EXPECT_FALSE(state::anchorMoved(first, first.translated(0.3, 0)));
    target->move(11, 10);
    test::drainEvents(30);
    EXPECT_EQ(published, 1);
    EXPECT_EQ(c.read(state::tourAnchorsProvider).value(state::TourTarget::search).x(), first.x() + 1);
    EXPECT_EQ(state::toText(state::TourTarget::createBlock), QStringLiteral("TourTarget.createBlock"));
}

TEST(ContentScale, StepsAlongTheLadderFromTheNearestEntry)
{
    struct Case {
        int step;
        double current, expected;
    };
    // The ends hold: 0.8 stays when stepping down, 1.5 when stepping up. A value between entries
    // is first taken to the nearest one: 1.07 is closer to 1.0 than to 1.15, so one step up gives
    // 1.15 and not the entry after it.
    for (const Case& c : {Case{+1, 1.0, 1.15}, Case{-1, 0.8, 0.8}, Case{+1, 1.5, 1.5}, Case{+1, 1.07, 1.15},
                          Case{-1, 0.86, 0.8}, Case{+1, 0.95, 1.0}})
        EXPECT_EQ(state::stepContentScale(c.step, c.current), c.expected) << c.step << " from " << c.current;
}

} // namespace
} // namespace tavrin::widgets
