// The selected task's actions worked by the X server's own pointer: a task
// clicked on the timeline, quick taps on the repeat stepper, the rating
// popover and a seal set on the emoji pad. Run by the toolbar_x11_blocks
// check under Xvfb, which sets TAVRIN_X11_CLICKS; skipped in the offscreen
// suite.
#include "widgets/toolbar/x11_toolbar_fixture.h"

#include "models/tasks/seal_code.h"
#include "state/workspace/workspace_state.h"
#include "widgets/controls/emoji_code_pad.h"
#include "widgets/toolbar/block_popovers.h"

#include <QPushButton>
#include <QToolButton>

namespace tavrin::widgets {
namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

class X11BlockActions : public test::X11ToolbarTest {
protected:
    // The X pointer works in screen coordinates, so the widget's centre is mapped to them first. A
    // null widget fails the check before it is used.
    static void clickWidget(QWidget* widget)
    {
        ASSERT_TRUE(widget);
        clickAt(widget->mapToGlobal(widget->rect().center()));
        test::drainEvents(50);
    }
    // Settles the bar on every poll, because a control appears only after a rebuild that follows
    // the data; false means that the wait ran out.
    bool shows(const char* key)
    {
        return test::waitUntil([&] {
            settleBar();
            return keys().contains(s(key));
        });
    }
};

TEST_F(X11BlockActions, QuickPlusTapsTheFourthStarAndASeal)
{
    // The lane goes in first because the task is put on it by id.
    lane(s("l1"), 0);
    put(s("a"), at(10), at(11), s("l1"));
    ASSERT_TRUE(test::waitUntil([&] { return canvas->placement().rects.contains(s("a")); }))
        << "the canvas never showed the task";
    // Two conversions are needed: the placement holds the rectangle in lane coordinates, the frame
    // turns its centre into canvas coordinates, and the canvas maps that to the screen.
    const QPointF middle = canvas->frame().fromLanes(canvas->placement().rects.value(s("a")).center());
    clickAt(canvas->mapToGlobal(middle.toPoint()));
    test::drainEvents(50);
    ASSERT_TRUE(test::waitUntil([&] { return c().read(state::selectionProvider).ids == QStringList{s("a")}; }))
        << "the click did not select the task";
    ASSERT_TRUE(test::waitUntil([&] {
        settleBar();
        return enabled(s("block:repeat:more"));
    })) << "the task's row never loaded";

    // Three taps within 300 ms: each steps from the one before.
    clickControl(s("block:repeat:more"), -1, 3, 90);
    // One step a tap gives an interval of 3. A tap that started from the stored value before the
    // previous write landed would end lower.
    ASSERT_TRUE(test::waitUntil([&] { return row(s("a"))->recurrenceIntervalDays == 3; }))
        << "interval " << row(s("a"))->recurrenceIntervalDays.value_or(-1);

    ASSERT_TRUE(test::waitUntil([&] {
        settleBar();
        return enabled(s("block:complete"));
    }));
    clickControl(s("block:complete"));
    QWidget* star = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        // The popover's parts are not reachable by key, so the star is found by its accessible
        // name; the visibility test passes over hidden widgets.
        for (QWidget* each : host->findChildren<QWidget*>())
            if (each->accessibleName() == s("4 star") && each->isVisible())
                star = each;
        return star != nullptr;
    })) << "the rating popover did not open";
    clickWidget(star);
    ASSERT_TRUE(test::waitUntil([&] { return row(s("a"))->state == s("completed"); }));
    // One tap on the fourth star has to both complete the task and store its rating.
    EXPECT_EQ(row(s("a"))->rating, 4);

    ASSERT_TRUE(shows("block:seal"));
    clickControl(s("block:seal"));
    SealPopover* popover = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        for (SealPopover* seal : host->findChildren<SealPopover*>())
            if (seal->isVisible())
                popover = seal;
        return popover != nullptr;
    }));
    QList<QToolButton*> keys;
    // The pad has other tool buttons too, so only those whose text is one of its emoji keys are
    // kept.
    for (QToolButton* each : popover->pad()->findChildren<QToolButton*>())
        if (EmojiCodePad::keys().contains(each->text()))
            keys.append(each);
    ASSERT_GE(keys.size(), 3);
    QString code;
    for (int i : {0, 5, 9}) {
        clickWidget(keys[i]);
        // The expected code is built from the texts of the buttons clicked, so it depends on no
        // particular emoji.
        code += keys[i]->text();
    }
    // Compared before confirming, so a lost click shows up here and not as a wrong hash later.
    ASSERT_EQ(popover->pad()->code(), code);
    clickWidget(popover->pad()->confirmButton());
    ASSERT_TRUE(test::waitUntil([&] { return row(s("a"))->sealCodeHash.has_value(); })) << "no seal was stored";
    // The row keeps a hash and not the code itself, so the expected code is hashed the same way to
    // compare.
    EXPECT_EQ(*row(s("a"))->sealCodeHash, models::hashSealCode(code));
}

} // namespace
} // namespace tavrin::widgets
