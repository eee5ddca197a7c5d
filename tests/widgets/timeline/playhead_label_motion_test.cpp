/*
 * Drives the playhead label through its animations with hand-fed millisecond times, so nothing
 * here waits on a real clock. A label is shown, the motion is advanced, and the resulting look
 * gives the texts with their opacities, the pill size and how far the label has grown in. The
 * label's key, not its text, decides whether a change cross-fades. The last test paints a settled
 * look and measures the pixels.
 */
#include "widgets/timeline/playhead_label_motion.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace tavrin::widgets {
namespace {

const PlayheadLabel kOpen{QStringLiteral("open"), QStringLiteral("14:20:00 \u00B7 33%")};
const PlayheadLabel kHeld{QStringLiteral("held"), QStringLiteral("14:20:00.3")};
const PlayheadLabel kNudge{QStringLiteral("nudge"), QStringLiteral("Half way")};

QList<double> opacities(const PlayheadLabelLook& look)
{
    QList<double> out;
    for (const auto& t : look.texts)
        out.append(t.opacity);
    return out;
}

// Advancing comes first so that texts whose fade has ended by ms are dropped before the look is
// taken. Times must not run backwards within one motion.
PlayheadLabelLook lookAt(PlayheadLabelMotion& m, qint64 ms)
{
    m.advance(ms);
    return m.look(ms);
}

TEST(PlayheadLabelMotion, GrowsInWithoutAFadeAndHidesAtOnce)
{
    PlayheadLabelMotion m;
    EXPECT_FALSE(m.visible());
    m.show(kOpen, 1000);
    const PlayheadLabelLook first = lookAt(m, 1000);
    ASSERT_EQ(first.texts.size(), 1);
    EXPECT_DOUBLE_EQ(first.texts[0].opacity, 1);
    EXPECT_NEAR(first.appear, 0, 1e-9);
    // The pill has its full size from the first frame; growing in is told by appear alone, which
    // starts at 0.
    EXPECT_EQ(first.pill, playheadPillSize(kOpen.text));
    // The ease-out-back curve runs past full size before it settles.
    double peak = 0;
    for (qint64 ms = 1000; ms <= 1260; ms += 10)
        peak = std::max(peak, lookAt(m, ms).appear);
    EXPECT_GT(peak, 1.02);
    EXPECT_DOUBLE_EQ(lookAt(m, 1260).appear, 1);
    EXPECT_FALSE(m.animating(1260));

    m.show(std::nullopt, 1300);
    EXPECT_FALSE(m.visible());
    EXPECT_TRUE(m.look(1300).texts.isEmpty());
    m.show(kNudge, 1400);
    // Hiding leaves nothing behind: the next label grows from 0 again instead of cross-fading with
    // the one hidden 100 ms earlier.
    EXPECT_NEAR(lookAt(m, 1400).appear, 0, 1e-9);
    EXPECT_TRUE(m.animating(1500));
}

TEST(PlayheadLabelMotion, ChangeOfLookCrossFadesThenEasesTheSize)
{
    PlayheadLabelMotion m;
    m.show(kOpen, 0);
    lookAt(m, 1000);
    m.show(kHeld, 1000);
    const QSizeF open = playheadPillSize(kOpen.text), held = playheadPillSize(kHeld.text);
    // The steps below need a label that shrinks: with a wider new text, the box would have to hold
    // the new size during the fade, not the old one.
    ASSERT_GT(open.width(), held.width());

    struct Step {
        qint64 ms;
        int texts;
        double oldOpacity; // -1: no old text
        double newOpacity;
    };
    // The old text goes easing in, the new comes easing out.
    const Step steps[] = {{1000, 2, 1, 0}, {1100, 2, 0.315, 0.685}, {1200, 1, -1, 1}};
    // The fade lasts 200 ms. Half way, at 1100, the two opacities are 0.315 and 0.685, and by 1200
    // the old text has left the list, which is what -1 stands for.
    for (const Step& s : steps) {
        const PlayheadLabelLook look = lookAt(m, s.ms);
        ASSERT_EQ(look.texts.size(), s.texts) << s.ms;
        EXPECT_EQ(look.texts.last().text, kHeld.text);
        EXPECT_NEAR(look.texts.last().opacity, s.newOpacity, 0.02) << s.ms;
        if (s.oldOpacity >= 0) {
            EXPECT_EQ(look.texts[0].text, kOpen.text);
            EXPECT_NEAR(look.texts[0].opacity, s.oldOpacity, 0.02) << s.ms;
        }
        if (s.ms < 1200)
            EXPECT_EQ(look.pill, open) << "the box fits both texts while both show";
    }
    // Once the old text is gone the box shrinks over 220 ms, most of it early.
    const double mid = lookAt(m, 1310).pill.width();
    // 1310 is half of the 220 ms that begin when the fade ends at 1200, yet over 80 % of the width
    // change must be done by then.
    EXPECT_LT(mid, open.width() - 0.8 * (open.width() - held.width()));
    EXPECT_GT(mid, held.width());
    EXPECT_TRUE(m.animating(1310));
    EXPECT_EQ(lookAt(m, 1420).pill, held);
    EXPECT_FALSE(m.animating(1420));
}

TEST(PlayheadLabelMotion, SameLookNewTextAndChangesMidFade)
{
    PlayheadLabelMotion m;
    m.show(kHeld, 0);
    lookAt(m, 1000);
    // A held label ticking keeps its key: no fade, only the size moves.
    m.show(PlayheadLabel{kHeld.key, QStringLiteral("9:41:07.8")}, 1000);
    PlayheadLabelLook look = lookAt(m, 1000);
    ASSERT_EQ(look.texts.size(), 1);
    EXPECT_EQ(look.texts[0].text, QStringLiteral("9:41:07.8"));
    EXPECT_DOUBLE_EQ(look.texts[0].opacity, 1);

    // Switching again half way through a fade: the half-shown text goes from
    // where it was, the first one keeps going.
    m.show(kOpen, 2000);
    lookAt(m, 2100);
    m.show(kNudge, 2100);
    look = lookAt(m, 2100);
    ASSERT_EQ(look.texts.size(), 3);
    // Texts are kept oldest first: held, open, nudge. The newest is the one coming in.
    EXPECT_EQ(look.texts[1].text, kOpen.text);
    // Open had come half way. Its progress is kept but now read on the curve for leaving, which
    // gives 0.315 at one half where the curve for coming gave 0.685.
    EXPECT_NEAR(look.texts[1].opacity, 0.315, 0.02);
    // Held began to go at 2000 and open at 2100 with half the way left, so both are still there at
    // 2150 and both are gone by 2200.
    EXPECT_EQ(opacities(lookAt(m, 2150)).size(), 3);
    // The half-shown one needs only half the time to go.
    EXPECT_EQ(lookAt(m, 2200).texts.size(), 1);
}

TEST(PlayheadLabelMotion, PaintsThePillCentredOnThePlayhead)
{
    PlayheadLabelMotion m;
    m.show(kOpen, 0);
    const PlayheadLabelLook look = lookAt(m, 1000);
    theme::TavrixColors colors = theme::TavrixColors::dark();
    QImage image(200, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        paintPlayheadLabel(p, 100, look, colors);
    }
    int left = -1, right = -1;
    for (int x = 0; x < image.width(); ++x) {
        // Row 8 crosses the pill near the middle of its height. The alpha limit leaves out the
        // faint antialiased pixels at its ends.
        if (qAlpha(image.pixel(x, 8)) > 128) {
            if (left < 0)
                left = x;
            right = x;
        }
    }
    ASSERT_GE(left, 0);
    // right is the last covered pixel, so the pill ends at right + 1; without the added 1 both
    // centre and width would come out short.
    EXPECT_NEAR((left + right + 1) / 2.0, 100, 1);
    EXPECT_NEAR(right - left + 1, look.pill.width(), 1.5);
}

} // namespace
} // namespace tavrin::widgets
