// The alert cards: which show, where, how they end, and what they paint.
#include "support/wait.h"

#include "platform/base/random.h"
#include "platform/reactive/provider_scope.h"
#include "platform/time/clock.h"
#include "platform/time/one_shot_timers.h"
#include "state/workspace/desktop_notifications.h"
#include "state/workspace/workspace_state.h"
#include "theme/app_colors.h"
#include "widgets/notices/alert_overlay.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace tavrin::widgets {
namespace {

using models::AlertKind;
using models::AppAlert;

// Alerts pass through a notification service into an overlay on a 1200 by 800 window, while a
// fixed clock and hand-fired timers replace real waiting. The overlay tests raise alerts, advance
// the clock, then call tick() or send mouse events, and compare the service's list with the cards
// shown. The card tests need neither service nor overlay: they hand the result of layoutCard() to
// paintCard() and, for colours, read pixels back from an image.
QString q(const char* s) { return QString::fromUtf8(s); }

// Adds the differences of red, green and blue and ignores alpha, so a bound of 12 tolerates small
// rounding errors, such as 3 in each channel.
int distance(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

class AlertOverlayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(1200, 800);
        scope = new ProviderScope({theme::appColorsProvider.overrideWithValue(theme::TavrixColors::dark())}, &window);
        overlay = new AlertOverlay(&window, service);
    }
    // Runs before the fixture's members are destroyed, so the window, service and timers still
    // exist when the scope goes.
    void TearDown() override { delete scope; }

    // Each announcement is awaited before the next, so the list runs from "Notice 1", the oldest,
    // to the newest.
    void raise(int n)
    {
        for (int i = 1; i <= n; ++i)
            test::await(service->announce(q("Notice %1").arg(i), true, q("body")));
    }
    // Chip rectangles are relative to their card, so the card's corner is added to get overlay
    // coordinates. The layout is that of the first alert in the list, which fits when that alert
    // is the one on the card. An unknown label gives the point (0, 0).
    QPoint chipCentre(int card, const QString& label) const
    {
        const AlertCardLayout& l = AlertOverlay::layoutCard(service->alertList().value(0), false);
        for (const auto& chip : l.chips)
            if (chip.label == label)
                return (overlay->cardRect(card).topLeft() + chip.rect.center()).toPoint();
        return {};
    }

    ScopedClock clock{DateTime::local(2025, 3, 10, 9, 0)};
    std::shared_ptr<ManualOneShotTimers> timers = std::make_shared<ManualOneShotTimers>();
    // Declared after the timers because its constructor takes them, and members are built in the
    // order of declaration.
    std::shared_ptr<state::DesktopNotificationService> service =
        std::make_shared<state::DesktopNotificationService>(nullptr, timers, UuidSource::counting());
    QWidget window;
    ProviderScope* scope = nullptr;
    AlertOverlay* overlay = nullptr;
};

TEST_F(AlertOverlayTest, TheNewestThreeShowInTheCornerAndEarlierOnesFollow)
{
    EXPECT_TRUE(overlay->isHidden());
    raise(5);
    const QList<AppAlert> all = service->alertList();
    // Of indices 0 to 4, the last three show with the newest at the bottom.
    EXPECT_EQ(overlay->shownKeys(), (QStringList{all[2].key, all[3].key, all[4].key}));
    // cardRect() is relative to the overlay; adding its position gives window coordinates, where
    // the right edge lies at 1200 - 18 = 1182.
    const QRectF last = overlay->cardRect(2).translated(overlay->pos());
    EXPECT_DOUBLE_EQ(window.width() - last.right(), 18);
    EXPECT_DOUBLE_EQ(window.height() - last.bottom(), 18);
    EXPECT_DOUBLE_EQ(last.width(), 320);
    EXPECT_DOUBLE_EQ(overlay->cardRect(2).top() - overlay->cardRect(1).bottom(), 10);

    // A card coming into view starts a fresh life.
    clock.fixed().advance(Duration::fromSeconds(10));
    // With the newest gone, index 1 moves into view as card 0 and starts at zero, although it was
    // raised 10 s ago. Index 2 is now card 1 and has used 10 of its 14 s.
    service->dismissAlert(all[4].key);
    EXPECT_EQ(overlay->shownKeys().first(), all[1].key);
    EXPECT_DOUBLE_EQ(overlay->lifeOf(0), 0.0);
    EXPECT_NEAR(overlay->lifeOf(1), 10.0 / 14, 1e-9);
}

TEST_F(AlertOverlayTest, APointerRestingOnACardStopsItsLife)
{
    window.show();
    raise(1);
    const QPoint inside = overlay->cardRect(0).center().toPoint();
    // Half of the 14 s life has passed when the pointer arrives.
    clock.fixed().advance(Duration::fromSeconds(7));
    QMouseEvent move(QEvent::MouseMove, QPointF(inside), overlay->mapToGlobal(QPointF(inside)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(overlay, &move);
    // Without the pause, these 20 s would end the card; it stays at one half, which leaves 160 of
    // the bar's 320 px.
    clock.fixed().advance(Duration::fromSeconds(20));
    overlay->tick();
    ASSERT_EQ(service->alertList().size(), 1);
    EXPECT_DOUBLE_EQ((1 - overlay->lifeOf(0)) * 320, 160);

    // Left, the rest of its life runs out.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(overlay, &leave);
    // 7 s remain once the pointer leaves: at 6999 ms the card still stands, and one more
    // millisecond ends it.
    clock.fixed().advance(Duration::fromMilliseconds(6999));
    overlay->tick();
    EXPECT_EQ(service->alertList().size(), 1);
    clock.fixed().advance(Duration::fromMilliseconds(1));
    overlay->tick();
    EXPECT_TRUE(service->alertList().isEmpty());
    EXPECT_TRUE(overlay->isHidden());
}

TEST_F(AlertOverlayTest, ChipsSnoozeOrOpenAndTheCrossCloses)
{
    window.show();
    raise(1);
    const AppAlert first = service->alertList().first();
    QTest::mouseClick(overlay, Qt::LeftButton, Qt::NoModifier, chipCentre(0, q("15 min")));
    EXPECT_TRUE(service->alertList().isEmpty());
    ASSERT_EQ(timers->pending().size(), 1);
    EXPECT_EQ(timers->pending()[0].delay, Duration::fromSeconds(900));
    // The clock and the timers move separately. The clock goes first, so the alert that returns is
    // stamped 900 s after the first one.
    clock.fixed().advance(Duration::fromSeconds(900));
    ASSERT_TRUE(timers->fire(Duration::fromSeconds(900)));
    ASSERT_EQ(service->alertList().size(), 1);
    EXPECT_NE(service->alertList()[0].key, first.key);
    EXPECT_EQ(service->alertList()[0].raisedAt, first.raisedAt + Duration::fromSeconds(900));

    // A general alert has only the two snooze chips.
    EXPECT_EQ(AlertOverlay::layoutCard(first, false).chips.size(), 2);

    // "Open" selects the task alone and closes the card.
    AppAlert task = first;
    task.key = q("task-alert");
    task.blockId = q("b7");
    task.kind = AlertKind::start;
    // Clears the returned alert so that the task's card will be card 0, where the click is aimed.
    service->dismissAlert(service->alertList()[0].key);
    // A one-second snooze, fired by hand, brings this handmade task alert into the service.
    service->snooze(task, Duration::fromSeconds(1));
    ASSERT_TRUE(timers->fire(Duration::fromSeconds(1)));
    const AlertCardLayout layout = AlertOverlay::layoutCard(task, true);
    ASSERT_EQ(layout.chips.first().label, q("Open"));
    QTest::mouseClick(overlay, Qt::LeftButton, Qt::NoModifier,
                      (overlay->cardRect(0).topLeft() + layout.chips.first().rect.center()).toPoint());
    EXPECT_TRUE(service->alertList().isEmpty());
    EXPECT_EQ(scope->container().read(state::selectionProvider).ids, QStringList{q("b7")});

    raise(1);
    QTest::mouseClick(overlay, Qt::LeftButton, Qt::NoModifier,
                      (overlay->cardRect(0).topLeft() + layout.close.center()).toPoint());
    EXPECT_TRUE(service->alertList().isEmpty());
}

TEST(AlertCard, PaintsTileIconAndLifeBarInTheTasksColour)
{
    const theme::TavrixColors colors = theme::TavrixColors::dark();
    const quint32 blue = 0xFF4C8BF5;
    AppAlert alert{q("k"), q("In 5 minutes \u2014 Dentist"), q("14:00 to 14:20"), DateTime::local(2025, 3, 10, 13, 55),
                   AlertKind::soon, blue, q("t1")};
    const AlertCardLayout layout = AlertOverlay::layoutCard(alert, true);
    QImage image(400, int(layout.height) + 80, QImage::Format_ARGB32_Premultiplied);
    image.fill(colors.background);
    const QRectF card(40, 20, 320, layout.height);
    {
        // The painter is confined to this block so that it has finished with the image before
        // pixels are read.
        QPainter p(&image);
        AlertOverlay::paintCard(p, card, alert, layout, colors, 0.5);
    }
    const QRgb surface = colors.surface;
    const QRgb tile = theme::blend(colors.surface, blue, 0.16);
    const QRgb bar = theme::blend(colors.surface, blue, 0.75);
    // The tile's corner area, clear of the icon.
    EXPECT_LT(distance(image.pixel(int(card.left() + 12 + 4), int(card.top() + 12 + 15)), tile), 12);
    // Some of the icon's strokes are the colour itself.
    int inked = 0;
    // Each comparison adds 0 or 1, which counts the pixels near the colour in the 30 by 30 tile.
    for (int y = int(card.top() + 12); y < int(card.top() + 42); ++y)
        for (int x = int(card.left() + 12); x < int(card.left() + 42); ++x)
            inked += distance(image.pixel(x, y), blue) < 60;
    EXPECT_GT(inked, 10);
    // Half a life left: the bar reaches 160 px.
    const int barY = int(card.bottom() - 1.5);
    // The bar covers 0.5 * 320 = 160 px from the card's left edge, so 100 and 158 lie on it and
    // 170 lies past its end.
    EXPECT_LT(distance(image.pixel(int(card.left() + 100), barY), bar), 24);
    EXPECT_LT(distance(image.pixel(int(card.left() + 158), barY), bar), 24);
    EXPECT_LT(distance(image.pixel(int(card.left() + 170), barY), surface), 12);
}

TEST(AlertCard, LongAndOddTextStaysOnTwoLines)
{
    // The title has no spaces to break at, so it must be split inside the word and cut with an
    // ellipsis on the second line.
    AppAlert alert{q("k"), QString(10000, u'W'), q("R&D <1>\nline two"), DateTime::local(2025, 3, 10, 9, 0),
                   AlertKind::general, std::nullopt, std::nullopt};
    const AlertCardLayout layout = AlertOverlay::layoutCard(alert, false);
    ASSERT_EQ(layout.titleLines.size(), 2);
    EXPECT_TRUE(layout.titleLines[1].endsWith(QChar(0x2026)));
    // The line break in the body counts as a space, and the ampersand and angle brackets stay
    // literal text.
    EXPECT_TRUE(layout.bodyLines.join(u' ').startsWith(q("R&D <1> line two")));
    QImage image(400, 200, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    AlertOverlay::paintCard(p, QRectF(40, 20, 320, layout.height), alert, layout, theme::TavrixColors::dark(), 0);
}

} // namespace
} // namespace tavrin::widgets
