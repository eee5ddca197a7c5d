/*
 * Checks the hit list on its own, with points in place of mouse events and no widget. Controls are
 * added with a key, a rect, a tooltip and a tap; press() remembers the control under a point, and
 * release() runs its tap if it ends on the same one and says whether it did. Where rects overlap,
 * the one added later lies on top. A tap may also replace the list it was found in.
 */
#include "widgets/common/hit_rects.h"

#include <gtest/gtest.h>

using namespace tavrin::widgets;

namespace {

struct Pressing {
    const char* name;
    QPointF press;
    QPointF release;
    const char* tapped; // "" when nothing is tapped
};

} // namespace

TEST(HitRects, APressTapsOnlyTheTopmostControlItWasReleasedOver)
{
    // A row that takes taps, a disabled button on it, an active button on it.
    QString tapped;
    HitRects hits;
    // The order of adding matters: (260, 10) lies in both "row" and "go", and "go" gets it because
    // it came later.
    hits.add({QStringLiteral("row"), QRectF(0, 0, 300, 40), {}, [&] { tapped = QStringLiteral("row"); }});
    hits.add({QStringLiteral("off"), QRectF(200, 5, 30, 30), QStringLiteral("Not now"), {}});
    hits.add({QStringLiteral("go"), QRectF(250, 5, 30, 30), {}, [&] { tapped = QStringLiteral("go"); }});

    const Pressing cases[] = {
        {"row", {10, 10}, {20, 20}, "row"},
        {"button over the row", {260, 10}, {262, 12}, "go"},
        {"disabled button swallows the press", {210, 10}, {210, 10}, ""},
        {"dragged off the button onto the row", {260, 10}, {100, 10}, ""},
        {"dragged out of everything", {10, 10}, {10, 100}, ""},
        {"pressed on nothing", {10, 100}, {10, 10}, ""},
    };
    for (const Pressing& c : cases) {
        tapped.clear();
        // The same list serves the whole table, so each release must also forget its press; the
        // check after the loop relies on that.
        hits.press(c.press);
        const bool fired = hits.release(c.release);
        EXPECT_EQ(tapped, QString::fromLatin1(c.tapped)) << c.name;
        EXPECT_EQ(fired, !tapped.isEmpty()) << c.name;
    }
    EXPECT_FALSE(hits.release({10, 10})) << "a release without a press taps nothing";
    // The active row lies under this point too, but the disabled button on top decides and nothing
    // falls through to the row.
    EXPECT_FALSE(hits.activeAt({210, 10}));
    EXPECT_TRUE(hits.activeAt({100, 10}));
    EXPECT_EQ(hits.at({210, 10})->tooltip, QStringLiteral("Not now"));
    EXPECT_EQ(hits.keys(), (QStringList{QStringLiteral("row"), QStringLiteral("off"), QStringLiteral("go")}));
}

TEST(HitRects, ATapThatLaysTheWidgetOutAgainRunsToItsEnd)
{
    // The tap clears and rebuilds the list it was found in, as a relayout does.
    HitRects hits;
    int runs = 0;
    std::function<void()> tap = [&] {
        // Clearing drops the list's entry for the control whose tap is running. The lines after it
        // still use the captures, so release() has to keep the callback alive until it returns.
        hits.clear();
        hits.add({QStringLiteral("new"), QRectF(0, 0, 10, 10), {}, {}});
        ++runs;
    };
    hits.add({QStringLiteral("old"), QRectF(0, 0, 10, 10), {}, tap});
    hits.press({5, 5});
    EXPECT_TRUE(hits.release({5, 5}));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(hits.keys(), QStringList{QStringLiteral("new")});
    // Tapping by key fails in two ways: "old" is no longer in the list, and "new" is there without
    // a callback.
    EXPECT_FALSE(hits.tap(QStringLiteral("old")));
    EXPECT_FALSE(hits.tap(QStringLiteral("new"))) << "a control without a tap";
}
