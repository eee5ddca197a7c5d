/*
 * Drives the dashboard bunny by hand and checks the state it reaches, its sprite and its speech
 * bubble. A manual ticker moves time on, fixed draws replace chance, and the wall clock stands at
 * noon, so each run takes the same course. Tests call the tap, hold and completion handlers
 * directly or go through the notifiers, then read the live state; many set its clock first to land
 * just before or after a limit. Two tests at the end paint the speech bubble without the fixture.
 */
#include "widgets/companion/hero_bunny.h"

#include "models/companion/bunny_lines.h"
#include "platform/files/app_assets.h"
#include "platform/time/clock.h"
#include "state/atmosphere/asmr_sfx.h"
#include "state/settings/companion_settings_provider.h"
#include "theme/theme_pack_providers.h"
#include "widgets/app_scope_fixture.h"
#include "widgets/companion/companion_view.h"
#include "widgets/atmosphere/asmr_touch_layer.h"

#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <QSet>

namespace tavrin::widgets {
namespace {

using models::BunnyMoment;

QString s(const char* text) { return QString::fromUtf8(text); }

// A source of draws that gives the same number at every call, so a choice made by chance can be
// forced: 0.1 makes the bunny walk to a tap, 0.99 leaves it where it is.
HeroBunny::Draw constant(double value)
{
    return [value] { return value; };
}

// Each test builds its bunny with make(), since size, draws and animation differ. The fixture
// holds the ticker by shared pointer, so its count of running listeners can still be read after
// the bunny is gone.
class HeroBunnyTest : public test::AppScopeTest {
protected:
    std::vector<Override> moreOverrides() override
    {
        models::CompanionSettings settings;
        settings.edge = models::CompanionEdge::gentle;
        // Chat level 1 sets the pause between unprompted remarks that the greeting test works out;
        // another level would need other numbers there.
        settings.bunnyChat = 1;
        return {theme::activeThemePackProvider.overrideWithValue(theme::themePackById(s("bunny"))),
                state::companionSettingsProvider.overrideWithValue(settings)};
    }
    void SetUp() override
    {
        // The base sets up the host before any bunny is made. The clock that install() replaces is
        // kept, so TearDown can put it back for the tests that follow.
        AppScopeTest::SetUp();
        // Monday noon: daytime, so walks run at full speed.
        previousClock = Clock::install(std::make_shared<FixedClock>(DateTime::local(2024, 5, 20, 12, 0)));
    }
    void TearDown() override
    {
        // The bunny goes before the base tears down the host it sits in. A test may already have
        // deleted it: the QPointer is then null, and deleting null does nothing.
        delete bunny;
        AppScopeTest::TearDown();
        Clock::install(previousClock);
    }

    // Builds, sizes and shows a bunny and makes it the current one. It does not delete an earlier
    // one, so tests that call it in a loop delete theirs at the end of each round.
    HeroBunny* make(QSize size, HeroBunny::Draw draw = constant(0.99), bool animated = true)
    {
        // The caller chooses the first source of draws; the second is fixed at 0.99 in every test.
        bunny = new HeroBunny(animated, host, bunnyTicker, std::move(draw), constant(0.99));
        bunny->setGeometry(QRect(QPoint(0, 0), size));
        bunny->setOpenCoat([this](QWidget*) { ++coatsOpened; });
        host->show();
        // Shows and resizes reach the widget as events; they are let through so that the state has
        // its area before a test reads it.
        test::drainEvents(5);
        return bunny;
    }
    // The bunny's centre on the screen.
    QPointF centre() const
    {
        // Follows the state, so it stays right after a walk. In a 1000 x 200 layer with the bunny
        // at 0.3 the size is 60, which puts the centre at x = 300 and y = 188 - 30 = 158.
        const QSizeF area = bunny->state().area;
        const double size = HeroBunny::bunnySize(area.height());
        return bunny->mapToGlobal(QPointF(bunny->state().position * area.width(), 0.94 * area.height() - size / 2));
    }
    QPointF global(QPointF local) const { return bunny->mapToGlobal(local); }
    // Each tick moves the bunny's clock on by 0.033 s, however long the test really takes: 46
    // ticks make 1.518 s.
    void ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            bunnyTicker->fire();
    }

    std::shared_ptr<Clock> previousClock;
    std::shared_ptr<ManualTicker> bunnyTicker = std::make_shared<ManualTicker>();
    QPointer<HeroBunny> bunny;
    int coatsOpened = 0;
};

TEST_F(HeroBunnyTest, SizeAndHitTest)
{
    // The size is 0.3 of the height up to a cap of 72, which is reached at a height of 240: 239
    // still gives 71.7, and 900 gives no more than 240 does.
    const std::pair<double, double> sizes[] = {{150, 45}, {200, 60}, {239, 71.7}, {240, 72}, {900, 72}, {0, 0}};
    for (const auto& [height, size] : sizes)
        EXPECT_NEAR(HeroBunny::bunnySize(height), size, 1e-9) << height;

    make({1000, 200});
    EXPECT_EQ(bunny->state().area, QSizeF(1000, 200));
    // The centre is at (300, 158). A point 51 px away counts as a hit and one 52 px away does not,
    // both upwards and sideways, so the target reaches well past the 30 px half of the sprite.
    EXPECT_TRUE(bunny->hits({300, 107}));
    EXPECT_FALSE(bunny->hits({300, 106}));
    EXPECT_TRUE(bunny->hits({300 + 51, 158}));
    EXPECT_FALSE(bunny->hits({300 + 52, 158}));
    // The sprite stands on the line at 0.94 of the height, centred on 0.3.
    EXPECT_EQ(bunny->sprite()->geometry(), QRect(270, 128, 60, 60));
    // The sprite must let the mouse through to what lies beneath it; taps and holds reach the
    // bunny as screen points instead.
    EXPECT_TRUE(bunny->sprite()->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(HeroBunnyTest, GreetsOnTickFortySixAndSpeaksForItsLinesLength)
{
    make({920, 300});
    // 45 ticks make 1.485 s, still too early for the greeting; the next one brings the clock to
    // 1.518 s.
    ticks(45);
    EXPECT_EQ(bunny->state().lastMoment, std::nullopt);
    ticks(1);
    const HeroBunnyState& st = bunny->state();
    EXPECT_NEAR(st.clock, 1.518, 1e-9);
    EXPECT_EQ(st.lastMoment, BunnyMoment::greeting);
    EXPECT_EQ(st.greetedPart, 2); // afternoon
    EXPECT_NEAR(st.speechEnd - st.clock, 5, 1e-9);
    EXPECT_EQ(bunny->bubble()->line(), *st.speech);

    // An unprompted remark stays 3.6 s plus 0.045 s per UTF-16 unit.
    bunny->state().speech.reset();
    // Due 0.01 s ahead, the remark falls within the next tick of 0.033 s. The greeting's words are
    // cleared first, so any speech found afterwards is the new remark.
    bunny->state().nextChat = st.clock + 0.01;
    ticks(1);
    ASSERT_EQ(st.lastMoment, BunnyMoment::idle);
    ASSERT_TRUE(st.speech);
    // The time on screen grows with the line: one of 20 units would stay 3.6 + 0.9 = 4.5 s.
    EXPECT_NEAR(st.speechEnd - st.clock, 3.6 + 0.045 * double(st.speech->size()), 1e-9);
    // Level 1 with a draw of 0.99: the next one 45 + 55 x 0.99 s on.
    EXPECT_NEAR(st.nextChat - st.clock, 45 + 55 * 0.99, 1e-9);

    // The clock is put just short of the end, so a single tick passes it and has to clear both the
    // state's speech and the bubble.
    bunny->state().clock = st.speechEnd - 0.01;
    ticks(1);
    EXPECT_FALSE(st.speech);
    EXPECT_TRUE(bunny->bubble()->line().isEmpty());
}

TEST_F(HeroBunnyTest, FourTapsWithinSixSecondsFlail)
{
    struct Case {
        double last;
        bool spam;
    };
    // The first tap is at 0.5 s. A fourth at 6.4 s comes 5.9 s later and completes the four; at
    // 6.6 s it comes 6.1 s later, the first tap has dropped out and three remain.
    for (const Case& c : {Case{6.4, true}, Case{6.6, false}}) {
        make({1000, 200});
        for (double at : {0.5, 2.0, 4.0, c.last}) {
            bunny->state().clock = at;
            bunny->onTap(centre());
        }
        const HeroBunnyState& st = bunny->state();
        if (c.spam) {
            EXPECT_EQ(st.animation, s("flail"));
            EXPECT_EQ(st.lastMoment, BunnyMoment::tapSpam);
            // A flail uses up its taps, so the next one needs four new taps rather than one more.
            EXPECT_TRUE(st.tapTimes.isEmpty());
        } else {
            // An ordinary tap may be answered with either animation, so both are accepted.
            EXPECT_TRUE(st.animation == s("hello") || st.animation == s("happy")) << st.animation.toStdString();
            EXPECT_EQ(st.lastMoment, BunnyMoment::tap);
            EXPECT_EQ(st.tapTimes.size(), 3);
        }
        EXPECT_NEAR(st.speechEnd - st.clock, 3, 1e-9);
        EXPECT_EQ(st.lastActivity, c.last);
        // The next round needs a bunny with no taps behind it.
        delete bunny;
    }
}

TEST_F(HeroBunnyTest, ATapAfterEightIdleMinutesSaysWelcomeBack)
{
    // Nothing has happened since second 0, so the clock is also the idle time. Exactly 480 s is
    // enough for the welcome; 479 s is not.
    for (const auto& [at, welcome] : {std::pair(480.0, true), std::pair(479.0, false)}) {
        make({1000, 200});
        bunny->state().clock = at;
        // Far from the bunny; a draw of 0.99 sends it nowhere.
        bunny->onTap(global({950, 20}));
        const HeroBunnyState& st = bunny->state();
        // The tap counts as activity whether or not it is greeted, and so ends the idle time
        // either way.
        EXPECT_EQ(st.lastActivity, at);
        EXPECT_FALSE(st.walking);
        if (welcome) {
            EXPECT_EQ(st.animation, s("hello"));
            EXPECT_EQ(st.lastMoment, BunnyMoment::welcomeBack);
        } else {
            EXPECT_EQ(st.animation, s("idle"));
            EXPECT_EQ(st.lastMoment, std::nullopt);
        }
        delete bunny;
    }
}

TEST_F(HeroBunnyTest, ATapAwayByDaySendsItWalkingThere)
{
    // The low draw makes the bunny accept the walk that 0.99 refuses.
    make({920, 300}, constant(0.1));
    // The x of 644 px becomes the target 0.7 of the width. The y of 20 is far above the bunny,
    // whose centre is at 246, so this is no tap on it.
    bunny->onTap(global({0.7 * 920, 20}));
    const HeroBunnyState& st = bunny->state();
    ASSERT_TRUE(st.walking);
    ASSERT_TRUE(st.walkTarget);
    EXPECT_NEAR(*st.walkTarget, 0.7, 1e-12);
    EXPECT_EQ(st.direction, 1);
    EXPECT_EQ(st.animation, s("walk"));
    EXPECT_NEAR(st.moveEnd, 20, 1e-9);
    const QRect before = bunny->sprite()->geometry();
    // The way from 0.3 to 0.7 is 368 px. After 242 ticks, 7.986 s, the bunny is still walking;
    // tick 243, at 8.019 s, brings it there, well before the move's end at 20 s.
    ticks(242);
    EXPECT_TRUE(st.walking);
    EXPECT_GT(bunny->sprite()->geometry().x(), before.x() + 300);
    ticks(1);
    EXPECT_FALSE(st.walking);
    EXPECT_FALSE(st.walkTarget);
    // On arrival the position is the target itself, with no overshoot left from the last step.
    EXPECT_NEAR(st.position, 0.7, 1e-12);
    EXPECT_EQ(st.animation, s("curious"));
    // The sprite is 72 px wide here, so its left edge lies 36 px before the target at 644.
    EXPECT_EQ(bunny->sprite()->geometry().x(), 644 - 36);

    // A target within 0.04 of the bunny is ignored.
    bunny->onTap(global({0.73 * 920, 20}));
    EXPECT_FALSE(st.walking);
}

TEST_F(HeroBunnyTest, AThirdCompletionCelebratesAndHoldsRemarksBack)
{
    make({920, 300});
    HeroBunnyState& st = bunny->state();
    st.clock = 600; // ten quiet minutes: a completion welcomes nobody back
    bunny->onTaskDone();
    EXPECT_EQ(st.animation, s("cheer"));
    EXPECT_EQ(st.lastMoment, BunnyMoment::done);
    EXPECT_EQ(st.lastActivity, 600);
    st.clock = 700;
    // The second completion comes through the shared sound object's signal, which the bunny
    // listens to by itself. The argument is one more than the total held in the state.
    emit state::AsmrSfx::instance().taskDoneChanged(st.tasksDone + 1);
    EXPECT_EQ(st.tasksDone, 2);
    EXPECT_EQ(st.animation, s("cheer"));
    // The third completion comes 149 s after the first, so all three still count together and the
    // cheer becomes a celebration.
    st.clock = 749;
    bunny->onTaskDone();
    EXPECT_TRUE(st.animation == s("dance") || st.animation == s("excited")) << st.animation.toStdString();
    // Counted from 749, the celebration lasts 9 s and the words 4 s, so for 5 s it celebrates
    // without speaking.
    EXPECT_NEAR(st.celebrationEnd, 758, 1e-9);
    EXPECT_NEAR(st.speechEnd, 753, 1e-9);

    // No remark during the celebration, and a celebration move.
    st.greetedPart = HeroBunny::partOfDay(12);
    // With noon already marked as greeted, no greeting can take this tick. Remark and move are
    // both made due now, so the tick has to decide about each.
    st.speech.reset();
    st.nextChat = st.clock;
    st.moveEnd = st.clock;
    ticks(1);
    EXPECT_EQ(st.lastMoment, BunnyMoment::done);
    // The remark that fell due is put off by more than 40 s, not kept waiting to burst out when
    // the celebration ends.
    EXPECT_GT(st.nextChat, st.clock + 40);
    EXPECT_EQ(st.animation, s("excited"));

    // 150 s after the first two only the third is left: a cheer again.
    st.clock = 851;
    bunny->onTaskDone();
    // At 851 the completion at 700 is 151 s old and drops out with the one at 600, while the one
    // at 749 is 102 s old and stays. Two are too few to celebrate.
    EXPECT_EQ(st.completionTimes, (QList<double>{749, 851}));
    EXPECT_EQ(st.animation, s("cheer"));
}

TEST_F(HeroBunnyTest, AHoldOnTheBunnyOpensTheCoatAndOneBesideItDoesNothing)
{
    make({1000, 200});
    HeroBunnyState& st = bunny->state();
    // With the clock away from 0, the last activity shows whether a hold was counted.
    st.clock = 30;
    // This point is 300 px to the right of the bunny's centre, far outside its reach.
    bunny->onHold(global({600, 100}));
    EXPECT_EQ(coatsOpened, 0);
    EXPECT_EQ(st.lastActivity, 0) << "a hold that misses is no activity";
    EXPECT_EQ(st.animation, s("idle"));

    bunny->onHold(centre());
    EXPECT_EQ(coatsOpened, 1);
    EXPECT_EQ(st.lastActivity, 30);
    EXPECT_EQ(st.animation, s("curious"));
    // The curious look lasts 2 s from the hold at 30.
    EXPECT_NEAR(st.moveEnd, 32, 1e-9);

    // Through the touch layer's notifiers.
    asmrHolds().publish(centre());
    EXPECT_EQ(coatsOpened, 2);
    asmrTaps().publish(centre());
    EXPECT_EQ(st.lastMoment, BunnyMoment::tap);
}

TEST_F(HeroBunnyTest, AZeroSizedLayerDrawsNothingAndIgnoresTaps)
{
    make({1000, 200});
    bunny->resize(0, 0);
    test::drainEvents(5);
    EXPECT_TRUE(bunny->state().area.isEmpty());
    EXPECT_FALSE(bunny->sprite()->isVisible());
    EXPECT_FALSE(bunny->bubble()->isVisible());
    // After 600 idle seconds a tap that got through would bring the welcome and set the last
    // activity, so a wrongly accepted one cannot go unnoticed.
    bunny->state().clock = 600;
    bunny->onTap(global({0, 0}));
    bunny->onHold(global({0, 0}));
    EXPECT_EQ(bunny->state().lastActivity, 0);
    EXPECT_EQ(bunny->state().lastMoment, std::nullopt);
    EXPECT_EQ(coatsOpened, 0);
    // The point lies at distance 0 from an empty bunny, so the empty area itself has to rule out a
    // hit.
    EXPECT_FALSE(bunny->hits({0, 0}));
    QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
    image.fill(0);
    bunny->render(&image);
    EXPECT_EQ(image.pixel(0, 0), 0u);
}

// The walk moves the sprite every tick: its frames follow the same ticks
// (one repaint for both) while the bunny moves, and its own clock while it
// stands still.
TEST_F(HeroBunnyTest, TheSpritesClockFollowsTheBunnysTicksWhileItMoves)
{
    make({1000, 200});
    companion::CompanionView* sprite = bunny->sprite();
    // The sprite's life is not there at once after showing, and its clock cannot be read before.
    ASSERT_TRUE(test::waitUntil([&] { return sprite->life() != nullptr; }));
    EXPECT_TRUE(sprite->driven());
    EXPECT_FALSE(sprite->ticking());
    const Duration before = sprite->life()->now();
    ticks(30);
    // 30 ticks of 33 ms move the sprite's clock by exactly 990 ms, with no real time added.
    EXPECT_EQ((sprite->life()->now() - before).inMicroseconds(), 30 * 33'000);

    // Once the bunny stops, nothing would move the sprite's frames, so it goes over to its own
    // clock; starting again hands it back. It is never on both at once, or its time would run
    // double.
    bunny->setAnimated(false);
    EXPECT_FALSE(sprite->driven());
    EXPECT_TRUE(sprite->ticking());
    bunny->setAnimated(true);
    EXPECT_TRUE(sprite->driven());
    EXPECT_FALSE(sprite->ticking());
}

TEST_F(HeroBunnyTest, StandingStillItsClockWaitsButTapsAreAnswered)
{
    make({1000, 200}, constant(0.99), false);
    EXPECT_FALSE(bunny->ticking());
    EXPECT_EQ(bunnyTicker->running(), 0u);
    // The bunny is not listening to the ticker, so these ticks are lost to it and are not made up
    // for later: the clock reads 0.066 after the two that follow the start.
    ticks(100);
    EXPECT_EQ(bunny->state().clock, 0);
    bunny->onTap(centre());
    EXPECT_EQ(bunny->state().lastMoment, BunnyMoment::tap);

    bunny->setAnimated(true);
    // A repeated start must not add a second listener, which would make every tick count twice.
    bunny->setAnimated(true);
    EXPECT_EQ(bunnyTicker->running(), 1u);
    ticks(2);
    EXPECT_NEAR(bunny->state().clock, 0.066, 1e-9);
    bunny->setAnimated(false);
    EXPECT_EQ(bunnyTicker->running(), 0u);
    bunny->setAnimated(true);
    // Deleted while running, the bunny must let go of the ticker, which the fixture keeps alive.
    delete bunny;
    EXPECT_EQ(bunnyTicker->running(), 0u);
}

TEST(SpeechBubble, PaintsACreamBoxInADarkBorder)
{
    SpeechBubble bubble;
    bubble.setSpeech(s("hello"), std::nullopt);
    bubble.resize(bubble.sizeHint());
    // The bubble fades in; at any lower opacity the colours compared below would be blends.
    ASSERT_TRUE(test::waitUntil([&] { return bubble.opacity() == 1; }));
    QImage image(bubble.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // Without the flag for the window background, whatever the bubble leaves unpainted stays
    // transparent in the image.
    bubble.render(&image, {}, {}, QWidget::DrawChildren);
    const QRect box = bubble.boxRect().toRect();
    const int mid = box.center().y();
    EXPECT_EQ(image.pixel(box.left(), mid), SpeechBubble::kInk);
    EXPECT_EQ(image.pixel(box.right(), mid), SpeechBubble::kInk);
    EXPECT_EQ(image.pixel(box.center().x(), box.top()), SpeechBubble::kInk);
    // The outermost pixels of the box belong to the border; three pixels further in the fill has
    // begun, clear of both border and text.
    EXPECT_EQ(image.pixel(box.left() + 3, mid), SpeechBubble::kFill);
    EXPECT_EQ(image.pixel(box.right() - 3, mid), SpeechBubble::kFill);
    EXPECT_EQ(image.pixel(box.center().x(), box.top() + 3), SpeechBubble::kFill);
    // Twelve and eight pixels of margin around the text.
    EXPECT_GE(box.height(), 8 + 16 + 8);

    // Emptied, it fades and sinks.
    bubble.setSpeech({}, std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] { return bubble.opacity() == 0; }));
    // Rendering paints over what is there, so the earlier picture has to be wiped or it would hide
    // the fact that nothing is drawn.
    image.fill(Qt::transparent);
    bubble.render(&image, {}, {}, QWidget::DrawChildren);
    EXPECT_EQ(image.pixel(box.left() + 3, mid), 0u);
}

TEST(SpeechBubble, EveryEmojiOfTheVoiceIsAnImageAndAMissingOneShowsTheLineAlone)
{
    // A set, since edges may share emoji and one look at each is enough. Begin and end come from
    // two calls, so completionEmoji() has to return the same list both times.
    QSet<QString> codes(models::BunnyVoice::completionEmoji().begin(), models::BunnyVoice::completionEmoji().end());
    for (models::CompanionEdge edge : {models::CompanionEdge::gentle, models::CompanionEdge::unhinged,
                                       models::CompanionEdge::spicy, models::CompanionEdge::unfiltered})
        for (const QString& code : models::BunnyVoice::emoji(edge))
            codes.insert(code);
    for (const QString& code : codes) {
        const QImage image = bunnyEmojiImage(code);
        ASSERT_FALSE(image.isNull()) << code.toStdString() << " (the build's asset step)";
        EXPECT_EQ(image.size(), QSize(72, 72));
        // An image can load and still be blank; a visible centre pixel rules that out.
        EXPECT_GT(qAlpha(image.pixel(36, 36)), 0) << code.toStdString();
    }

    SpeechBubble plain;
    plain.setSpeech(s("curses."), std::nullopt);
    SpeechBubble fire;
    fire.setSpeech(s("curses."), s("1f525"));
    SpeechBubble missing;
    missing.setSpeech(s("curses."), s("0000"));
    EXPECT_FALSE(fire.emojiImage().isNull());
    // The emoji and its gap add 22 px to the width. When no image is found that room is not kept,
    // so the box equals that of the plain line.
    EXPECT_EQ(fire.boxSize().width(), plain.boxSize().width() + 22);
    EXPECT_TRUE(missing.emojiImage().isNull());
    EXPECT_EQ(missing.boxSize(), plain.boxSize());
    EXPECT_EQ(missing.line(), plain.line());
}

} // namespace
} // namespace tavrin::widgets
