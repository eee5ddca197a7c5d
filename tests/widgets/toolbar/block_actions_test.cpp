/*
 * Checks the toolbar's controls for a selected block, along with the painters, labels and pickers
 * behind them. Painting is tested by drawing into a black image and reading pixels back, while the
 * label and step helpers are called directly. The fixture tests store a block, set the clock,
 * select the block and wait for a control's key to appear before they tap it. Results are then
 * read from the stored row, the selection or the undo label. Both the row of controls and the
 * writes arrive asynchronously, so nearly every step polls, settling the bar again where it looks
 * at controls.
 */
#include "toolbar_fixture.h"

#include "state/workspace/toolbar_channels.h"
#include "state/workspace/workspace_state.h"
#include "support/pixels.h"
#include "theme/app_theme.h"
#include "widgets/controls/color_picker_row.h"
#include "widgets/controls/date_time_pickers.h"
#include "widgets/toolbar/block_faces.h"
#include "widgets/toolbar/scheduling_controls.h"

#include <QPainter>
#include <QApplication>
#include <QMenu>
#include <QPushButton>

using namespace tavrin;
using namespace tavrin::widgets;
using models::TaskPriority;

namespace {

// Decodes UTF-8, so that literals holding a dash, a dot or a times sign compare correctly with the
// labels.
QString s(const char* text) { return QString::fromUtf8(text); }

// A new QImage holds uninitialised memory. Filling it with opaque black gives translucent paint a
// known backdrop and makes untouched pixels recognisable as 0xFF000000.
QImage black(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(0xFF000000);
    return image;
}

// Allows each channel to be off by two, which absorbs rounding when translucent colours are
// blended. Alpha is not compared.
void expectNear(QRgb pixel, int r, int g, int b, const char* what)
{
    EXPECT_NEAR(qRed(pixel), r, 2) << what;
    EXPECT_NEAR(qGreen(pixel), g, 2) << what;
    EXPECT_NEAR(qBlue(pixel), b, 2) << what;
}

class BlockActions : public test::ToolbarTest {
protected:
    void setNow(const DateTime& now)
    {
        // The clock moves before the ticker fires, so that whatever the tick recomputes reads the
        // new time.
        clock.fixed().set(now);
        ticker->fire();
        settleBar();
    }
    // Settles the bar on each pass, because the row changes as data arrives. Gives false on a
    // timeout, so callers assert on it before they look up the control.
    bool showsRow(const char* key)
    {
        return test::waitUntil([&] {
            settleBar();
            return keys().contains(s(key));
        });
    }
};

} // namespace

TEST(BlockFaces, PriorityFaceAndEditChip)
{
    const theme::TavrixColors& colors = theme::TavrixColors::dark();
    QImage face = black(26, 26);
    {
        // The painter lives in its own scope so that it has finished with the image before pixels
        // are read.
        QPainter p(&face);
        paintPriorityFace(p, QRectF(0, 0, 26, 26), TaskPriority::high, colors);
    }
    expectNear(face.pixel(3, 13), 75, 23, 35, "high face");

    QImage chip = black(80, 26);
    {
        QPainter p(&chip);
        paintStateChip(p, QRectF(0, 0, 80, 26), Glyph::edit, s("Edit"), false, colors);
    }
    expectNear(chip.pixel(3, 13), 39, 38, 36, "Edit chip fill");

    EXPECT_STREQ(priorityLook(TaskPriority::anyhow).label, "Anyhow — no matter what");
    EXPECT_EQ(priorityLook(TaskPriority::anyhow).color, 0xFFFF3D00u);
}

TEST(ColorPicker, SwatchesThePlusAndTheCustomArea)
{
    const theme::TavrixColors& colors = theme::TavrixColors::dark();
    QImage row = black(300, 26);
    {
        QPainter p(&row);
        paintColorPickerRow(p, 300, colors.palette, 0x00000000, colors);
    }
    // Asserted first because the loop below indexes the palette up to 7.
    ASSERT_EQ(colors.palette.size(), 8);
    // Boxes are 26 pixels wide with gaps of 8, so their centres lie 34 apart: 13, 47 and so on to
    // 251 for the last swatch. The ninth box, the plus, is centred on 13 + 34 * 8 = 285.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(row.pixel(13 + 34 * i, 13), colors.palette[i]) << i;
    // The plus sign's 1.5 px stroke covers most of its centre pixel.
    EXPECT_GT(qRed(row.pixel(285, 13)), qRed(colors.textMuted) * 0.7);
    EXPECT_EQ(row.pixel(285, 2), 0xFF000000u) << "an empty circle round the plus";
    EXPECT_EQ(colorPickerRowBoxes(8, 300).size(), 9);
    // Nine boxes need 9 * 26 + 8 * 8 = 298 pixels, which just fits one line of 300. At 150, four
    // boxes take 128 and a fifth would need 162, so nine boxes fill three lines with two gaps
    // between them.
    EXPECT_EQ(colorPickerRowHeight(8, 300), 26);
    EXPECT_EQ(colorPickerRowHeight(8, 150), 26 * 3 + 8 * 2) << "four per line";

    QImage area = black(300, 180);
    {
        QPainter p(&area);
        // Hue 120 is green, so the top right corner, at full saturation and value, must be pure
        // green.
        paintSaturationValueArea(p, area.size(), 120);
    }
    EXPECT_EQ(area.pixel(299, 0), 0xFF00FF00u);
    // The mask drops the low four bits of each colour channel, so the bottom row may be as bright
    // as 15 and still count as black.
    EXPECT_EQ(area.pixel(0, 179) & 0xFFF0F0F0u, 0xFF000000u);
}

TEST(ColorPicker, UseColorUnmovedKeepsTheColourExactly)
{
    // Compared exactly, alpha included: turning a colour into hue, saturation and value and back
    // could shift a channel by rounding.
    for (quint32 current : {0xFF8B5CF6u, 0x80123457u, 0xFF010203u}) {
        CustomColorDialog dialog(current);
        EXPECT_EQ(dialog.windowTitle(), s("Custom color"));
        // The dialog is never shown, so the button is found by its text and clicked in code. If
        // none matched, the result would stay Rejected and the check below would fail.
        for (QPushButton* button : dialog.findChildren<QPushButton*>())
            if (button->text() == s("Use color"))
                button->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.color(), current);
    }
}

TEST_F(BlockActions, TheRowFollowsTheClock)
{
    put("a", at(9), at(10));
    setNow(at(9, 5));
    c().read(state::selectionProvider.notifier()).selectOnly(s("a"));
    ASSERT_TRUE(showsRow("block:duplicate"));
    EXPECT_TRUE(keys().contains(s("block:delete")));
    EXPECT_EQ(toolRow().control(s("block:priority"))->tooltip(0), s("No priority"));

    // The block lasts an hour, so a tenth of it is six minutes: 9:05 is still before that point
    // and 9:06 is exactly on it.
    setNow(at(9, 6));
    ASSERT_TRUE(showsRow("block:edit")) << "a tenth in: locked without a tap";
    EXPECT_FALSE(keys().contains(s("block:delete")));

    click(s("block:edit"));
    EXPECT_EQ(c().read(state::unlockedActiveTaskIdProvider), s("a"));
    ASSERT_TRUE(showsRow("block:duplicate"));
    EXPECT_FALSE(keys().contains(s("block:delete"))) << "unlocked past a tenth: no Delete";

    // The third argument is the day of the month, so this is 10:00 on the 11th, a full day after
    // the block ended.
    setNow(at(10, 0, 11));
    ASSERT_TRUE(showsRow("block:duplicateNow")) << "a day past its end";
}

TEST_F(BlockActions, DuplicateTomorrowAndTheTray)
{
    put("a", at(10, 15), at(11));
    setNow(at(8));
    c().read(state::selectionProvider.notifier()).selectOnly(s("a"));
    ASSERT_TRUE(showsRow("block:duplicate"));
    click(s("block:duplicate"));
    // The copy's id isn't known beforehand; it is learned from the selection, which moves from the
    // original to the new block.
    ASSERT_TRUE(test::waitUntil([&] { return c().read(state::selectionProvider).ids != QStringList{s("a")}; }));
    const auto copy = row(c().read(state::selectionProvider).ids.first());
    ASSERT_TRUE(copy);
    // The copy starts where the original ends and keeps its 45 minutes: 10:15 to 11:00 becomes
    // 11:00 to 11:45.
    EXPECT_EQ(copy->start, at(11));
    EXPECT_EQ(copy->end, at(11, 45));
    EXPECT_EQ(c().read(state::undoManagerProvider).undoLabel, s("Duplicate block"));

    put("b", at(13), at(14));
    c().read(state::selectionProvider.notifier()).selectOnly(s("b"));
    ASSERT_TRUE(showsRow("block:tomorrow"));
    click(s("block:tomorrow"));
    ASSERT_TRUE(test::waitUntil([&] { return c().read(state::selectionProvider).ids != QStringList{s("b")}; }));
    const auto rest = row(c().read(state::selectionProvider).ids.first());
    ASSERT_TRUE(rest);
    // The clock still reads 8:00, before the block begins, and the hour is cut in half: 13:00 to
    // 13:30 stays, and 13:30 to 14:00 goes to the same time on the 11th.
    EXPECT_EQ(row(s("b"))->end, at(13, 30));
    EXPECT_EQ(rest->start, at(13, 30, 11));
    EXPECT_EQ(rest->end, at(14, 0, 11));
    EXPECT_EQ(c().read(state::undoManagerProvider).undoLabel, s("Move rest to tomorrow"));

    data::TaskBlock tray = put("t", at(9), at(9, 45));
    tray.unscheduled = true;
    put(tray);
    // From 16:31 the start goes forward to 17:00 rather than to the current minute, and the block
    // keeps its 45 minutes.
    setNow(at(16, 31));
    c().read(state::selectionProvider.notifier()).selectOnly(s("t"));
    ASSERT_TRUE(showsRow("block:schedule"));
    click(s("block:schedule"));
    ASSERT_TRUE(test::waitUntil([&] { return !row(s("t"))->unscheduled; }));
    EXPECT_EQ(row(s("t"))->start, at(17));
    EXPECT_EQ(row(s("t"))->end, at(17, 45));
}

TEST(SchedulingLabels, RepeatAndWeeklyTarget)
{
    // Zero and negative intervals both mean no repeat. Only 1 and 7 have words of their own here;
    // the others are given as a count of days.
    const std::pair<qint64, const char*> repeats[] = {{0, "Never"}, {-3, "Never"}, {1, "Daily"}, {7, "Weekly"},
                                                      {8, "8 days"}, {60, "60 days"}, {90, "90 days"}};
    for (const auto& [days, label] : repeats)
        EXPECT_EQ(repeatLabel(days), s(label)) << days;
    EXPECT_EQ(weeklyTargetLabel(0), s("no goal"));
    EXPECT_EQ(weeklyTargetLabel(3), s("3× / wk"));

    // base() returns the newest value begun for a key, or the caller's stored value when none is
    // pending. settle() clears the pending value only when it matches the newest: after 1 and 2
    // are begun, settling 1 still leaves 2, and settling 2 lets the stored 5 through.
    PendingSteps steps;
    EXPECT_EQ(steps.base("a/r", 0), 0);
    steps.begin("a/r", 1);
    EXPECT_EQ(steps.base("a/r", 0), 1) << "the second tap steps from the first one's write";
    steps.begin("a/r", 2);
    steps.settle("a/r", 1);
    EXPECT_EQ(steps.base("a/r", 1), 2) << "an older value coming back leaves the newest";
    steps.settle("a/r", 2);
    EXPECT_EQ(steps.base("a/r", 5), 5);
}

TEST_F(BlockActions, SteppersWriteFromTheLastTap)
{
    put("a", at(10), at(11));
    setNow(at(8));
    c().read(state::selectionProvider.notifier()).selectOnly(s("a"));
    ASSERT_TRUE(showsRow("block:repeat:more"));
    // The row shows before the task's row has loaded; the plus waits for it.
    ASSERT_TRUE(test::waitUntil([&] {
        settleBar();
        return enabled(s("block:repeat:more"));
    }));
    // The interval is still 0, the bottom of its range, so there is nothing to step down to.
    EXPECT_FALSE(enabled(s("block:repeat:less")));
    EXPECT_FALSE(keys().contains(s("block:weekly:more"))) << "no weekly target without repeating";
    // The three taps must add up to 3 even if the stored row has not caught up between them. The
    // position is looked up again each time in case the row was laid out anew.
    for (int i = 0; i < 3; ++i) {
        const QPointF at = toolRow().rectOf(s("block:repeat:more"))->center();
        QTest::mouseClick(&toolRow(), Qt::LeftButton, {}, at.toPoint());
    }
    ASSERT_TRUE(test::waitUntil([&] { return row(s("a"))->recurrenceIntervalDays == 3; }));
    ASSERT_TRUE(showsRow("block:weekly:more"));
    EXPECT_EQ(tip(s("block:neverExpires")), s("Never let this go overdue"));
    EXPECT_EQ(tip(s("block:weekdays")), s("Repeat on chosen days"));

    // Out of range and odd rules from elsewhere.
    data::TaskBlock odd = *row(s("a"));
    // An interval of 90 lies beyond the stepper's limit of 60. It disables the plus but isn't
    // pulled back: one tap on the minus gives 89, not 60.
    odd.recurrenceIntervalDays = 90;
    odd.recurrenceRule = s("weekdays:mon,wed,fri");
    odd.weeklyTarget = 7;
    put(odd);
    ASSERT_TRUE(test::waitUntil([&] {
        settleBar();
        return tip(s("block:weekdays")) == s("Repeats on Mon, Wed, Fri");
    }));
    EXPECT_FALSE(enabled(s("block:repeat:more")));
    EXPECT_FALSE(enabled(s("block:weekly:more")));
    EXPECT_TRUE(icon(s("block:weekdays"))->active);
    click(s("block:repeat:less"));
    ASSERT_TRUE(test::waitUntil([&] { return row(s("a"))->recurrenceIntervalDays == 89; }));
    // A weekday rule with no days and a rule of another kind both count as no chosen days, so the
    // tooltip goes back to its invitation.
    for (const char* rule : {"weekdays:", "daily"}) {
        odd = *row(s("a"));
        odd.recurrenceRule = s(rule);
        put(odd);
        ASSERT_TRUE(test::waitUntil([&] {
            settleBar();
            return tip(s("block:weekdays")) == s("Repeat on chosen days");
        })) << rule;
    }
}

TEST_F(BlockActions, QuickTapsStopAtTheSteppersBounds)
{
    data::TaskBlock task = put("a", at(10), at(11));
    // Both values start one below their bounds, 60 and 7, so of three quick taps only the first
    // may change anything.
    task.recurrenceIntervalDays = 59;
    task.weeklyTarget = 6;
    put(task);
    setNow(at(8));
    c().read(state::selectionProvider.notifier()).selectOnly(s("a"));
    ASSERT_TRUE(test::waitUntil([&] {
        settleBar();
        return enabled(s("block:repeat:more")) && enabled(s("block:weekly:more"));
    }));
    // Taps faster than the row comes back: each steps from the last write.
    const std::pair<const char*, int> steppers[] = {{"block:repeat:more", 60}, {"block:weekly:more", 7}};
    for (const auto& [key, bound] : steppers) {
        const QPoint at = toolRow().rectOf(s(key))->center().toPoint();
        for (int i = 0; i < 3; ++i)
            QTest::mouseClick(&toolRow(), Qt::LeftButton, {}, at);
        ASSERT_TRUE(test::waitUntil([&] {
            // The first round waits for the interval alone, as the weekly target has not been
            // tapped yet; the second needs both values at their bounds.
            const auto now = row(s("a"));
            return now->recurrenceIntervalDays == 60 && (bound == 60 || now->weeklyTarget == 7);
        })) << key;
        // Gives a write from the second or third tap time to land, so that an overshoot would show
        // in the checks below.
        test::drainEvents(50);
        EXPECT_EQ(row(s("a"))->recurrenceIntervalDays, 60) << key;
        if (bound == 7)
            EXPECT_EQ(row(s("a"))->weeklyTarget, 7);
        settleBar();
    }
    EXPECT_FALSE(enabled(s("block:repeat:more")));
    EXPECT_FALSE(enabled(s("block:weekly:more")));
    // Stepping down from 60 must give 59, which shows that the surplus taps left no higher value
    // pending.
    click(s("block:repeat:less"));
    EXPECT_TRUE(test::waitUntil([&] { return row(s("a"))->recurrenceIntervalDays == 59; }));
}

TEST_F(BlockActions, AWeekdayRuleShowsItsLabelAfterTheIcon)
{
    data::TaskBlock task = put("a", at(10), at(11));
    setNow(at(8));
    c().read(state::selectionProvider.notifier()).selectOnly(s("a"));
    ASSERT_TRUE(test::waitUntil([&] {
        settleBar();
        return enabled(s("block:weekdays"));
    }));
    EXPECT_FALSE(keys().contains(s("block:weekdays:label"))) << "no rule, no label";

    task.recurrenceRule = s("weekdays:mon,wed,fri");
    put(task);
    ASSERT_TRUE(test::waitUntil([&] {
        settleBar();
        return keys().contains(s("block:weekdays:label"));
    }));
    const QStringList shown = keys();
    EXPECT_EQ(shown.indexOf(s("block:weekdays:label")), shown.indexOf(s("block:weekdays")) + 1);
    const ToolbarControl* label = toolRow().control(s("block:weekdays:label"));
    EXPECT_EQ(label->tooltip(0), s("Repeats on Mon, Wed, Fri"));
    EXPECT_TRUE(bool(label->tap(0))) << "the label opens the days as the icon does";

    // The text is drawn, in the accent.
    const QRectF r = *toolRow().rectOf(s("block:weekdays:label"));
    // The width is rounded up so that the end of the text isn't cut off.
    QImage image = black(int(std::ceil(r.width())), int(r.height()));
    {
        QPainter p(&image);
        label->paint(p, QRectF(QPointF(0, 0), r.size()), toolRow().look(), -1);
    }
    EXPECT_GT(test::pixelsNear(image, toolRow().look().colors.accent, 40), 30) << "Mon, Wed, Fri in bold accent";
    // Builds the font the label is expected to use, to check that its box is wide enough for all
    // three day names.
    const QFont bold = [] {
        QFont f = theme::AppTheme::bodyFont(11);
        f.setWeight(QFont::Bold);
        return f;
    }();
    EXPECT_GE(r.width(), QFontMetricsF(bold).horizontalAdvance(s("Mon, Wed, Fri")));
}

namespace {

// Answers the date picker with a set day and keeps what it was asked.
struct AnsweringPickers : DateTimePickers {
    // Left empty, this stands for a picker the user cancelled.
    std::optional<QDate> answer;
    std::optional<DatePickRequest> asked;
    Task<std::optional<QDate>> pickDate(QWidget*, DatePickRequest request) override
    {
        // The request is kept before the answer goes back, so a test can inspect it even when the
        // pick is cancelled.
        asked = request;
        co_return answer;
    }
    Task<std::optional<QTime>> pickTime(QWidget*, TimePickRequest) override { co_return std::nullopt; }
};

// Waits for the active popup to be a menu and returns null on a timeout, so callers assert on the
// result before using it.
QMenu* openMenu()
{
    QMenu* menu = nullptr;
    test::waitUntil([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; });
    return menu;
}

} // namespace

TEST_F(BlockActions, TheDeadlinePickerAndItsFace)
{
    auto pickers = std::make_shared<AnsweringPickers>();
    // The installed pickers are shared beyond this test, so the earlier ones are kept and put back
    // at the end.
    const auto previous = DateTimePickers::install(pickers);
    put("a", at(10), at(11));
    setNow(at(8));
    c().read(state::selectionProvider.notifier()).selectOnly(s("a"));
    ASSERT_TRUE(showsRow("block:due"));
    // The control is there before the task's row has loaded; its tap after.
    ASSERT_TRUE(test::waitUntil([&] {
        settleBar();
        return bool(toolRow().control(s("block:due"))->tap(0));
    }));
    EXPECT_EQ(toolRow().control(s("block:due"))->tooltip(0), s("Set a deadline"));

    // The fake picker answers at once, so its answer must be in place before the menu entry is
    // triggered.
    pickers->answer = QDate(2025, 10, 31);
    toolRow().control(s("block:due"))->tap(0)();
    QMenu* menu = openMenu();
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), s("Set a deadline"));
    menu->actions()[0]->trigger();
    // Triggering an action from code doesn't close its menu, so it is closed by hand; otherwise it
    // would still be the active popup when the next one is looked for.
    menu->close();
    ASSERT_TRUE(test::waitUntil([&] { return row(s("a"))->dueAt.has_value(); }));
    // The picker gives only a day; the deadline is stored as that day's last second, local time.
    EXPECT_EQ(*row(s("a"))->dueAt, DateTime::local(2025, 10, 31, 23, 59, 59));
    EXPECT_EQ(pickers->asked->first, QDate(2024, 1, 1));
    EXPECT_EQ(pickers->asked->last, QDate(2035, 1, 1));
    EXPECT_EQ(pickers->asked->help, s("What's the real deadline?"));
    ASSERT_TRUE(test::waitUntil([&] {
        settleBar();
        return toolRow().control(s("block:due"))->tooltip(0) == s("Due Oct 31");
    }));

    // A date long gone: the picker opens on it; overdue only while not done.
    data::TaskBlock old = *row(s("a"));
    old.dueAt = DateTime::local(1999, 6, 1, 23, 59, 59);
    put(old);
    ASSERT_TRUE(test::waitUntil([&] {
        settleBar();
        return toolRow().control(s("block:due"))->tooltip(0) == s("Due Jun 1 · overdue");
    }));
    pickers->answer.reset();
    toolRow().control(s("block:due"))->tap(0)();
    menu = openMenu();
    ASSERT_TRUE(menu);
    // A stored deadline adds a second entry to the menu, for clearing it.
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[1]->text(), s("Clear deadline"));
    menu->actions()[0]->trigger();
    menu->close();
    // Waiting for the new request proves the picker was asked again, so the unchanged deadline
    // below comes from the cancel and not from a menu entry that did nothing.
    ASSERT_TRUE(test::waitUntil([&] { return pickers->asked->initial == QDate(1999, 6, 1); }));
    // 1999 lies before the usual first day, 1 January 2024, so holdingInitial moves the start of
    // the range back to take in the initial date.
    EXPECT_EQ(holdingInitial(*pickers->asked).first, QDate(1999, 6, 1));
    EXPECT_EQ(row(s("a"))->dueAt, old.dueAt) << "a cancelled picker changes nothing";

    c().read(state::unlockedActiveTaskIdProvider.notifier()).set(s("a"));
    // The date stays in the past and the block is now completed, so the tooltip must lose its
    // overdue note.
    old.state = s("completed");
    put(old);
    ASSERT_TRUE(test::waitUntil([&] {
        settleBar();
        return toolRow().control(s("block:due"))->tooltip(0) == s("Due Jun 1");
    }));
    DateTimePickers::install(previous);
}
