// The selected task's popovers (seal, weekday set, page layout), the tray's
// "Schedule", the locked row's tick and the places the bar centres on, in
// a shown window so popovers open over their buttons.
#include "toolbar_fixture.h"

#include "models/tasks/seal_code.h"
#include "state/workspace/toolbar_channels.h"
#include "state/workspace/workspace_state.h"
#include "support/test_env.h"
#include "widgets/common/top_pane_height.h"
#include "widgets/controls/date_time_pickers.h"
#include "widgets/controls/emoji_code_pad.h"
#include "widgets/common/sheets.h"
#include "widgets/toolbar/block_faces.h"
#include "widgets/toolbar/block_popovers.h"

#include <QApplication>
#include <QMenu>
#include <QPainter>

using namespace tavrin;
using namespace tavrin::widgets;

namespace {

// Literals in this test hold characters beyond ASCII, such as "—" and "·", so they are decoded as
// UTF-8 before being compared with the text the widgets show.
QString s(const char* text) { return QString::fromUtf8(text); }

// Builds a history with one "completed" event. The seal line takes the moment of completion from
// this history: with "[]" it reads a task as not done even if its state says "completed".
QString completedAtJson(const DateTime& at)
{
    return models::encodeHistory({models::HistoryEvent{at, models::HistoryEventType::completed, {}}});
}

// The shown one: rows a tap replaced wait hidden for their deletion.
template <typename W>
W* shownChild(QWidget* parent, const QString& name)
{
    // Searches the whole subtree, not just direct children. If every match is hidden the result is
    // null, which tap() turns into a recorded failure.
    for (W* each : parent->findChildren<W*>(name))
        if (each->isVisible())
            return each;
    return nullptr;
}

void tap(QWidget* widget)
{
    // A gtest assertion in a void helper returns from the helper alone. A null widget is recorded
    // as a failure and not clicked, but the calling test goes on to its next line.
    ASSERT_TRUE(widget);
    QTest::mouseClick(widget, Qt::LeftButton);
}

// Answers both pickers and keeps what they were asked.
struct AnsweringPickers : DateTimePickers {
    // An empty answer stands for a cancelled picker. The answers stay set between clicks, so a
    // test can fill in the date first and the time later.
    std::optional<QDate> date;
    std::optional<QTime> time;
    // Empty until the picker has been asked once, which lets a test prove that a picker was not
    // opened at all. A later request overwrites the earlier one.
    std::optional<DatePickRequest> askedDate;
    std::optional<TimePickRequest> askedTime;
    Task<std::optional<QDate>> pickDate(QWidget*, DatePickRequest request) override
    {
        // The request is kept before the answer is returned, so a cancelled pick leaves its trace
        // too.
        askedDate = request;
        co_return date;
    }
    Task<std::optional<QTime>> pickTime(QWidget*, TimePickRequest request) override
    {
        askedTime = request;
        co_return time;
    }
};

class Popovers : public test::ToolbarTest {
protected:
    void SetUp() override
    {
        ToolbarTest::SetUp();
        // The window is shown and exposed before any test body runs. The popovers and the
        // visibility checks in shownPopover() depend on it.
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host));
        // install() hands back the pickers that were in place. TearDown puts them back, so tests
        // that run later do not get this fixture's answers.
        previousPickers = DateTimePickers::install(pickers);
    }
    void TearDown() override
    {
        DateTimePickers::install(previousPickers);
        ToolbarTest::TearDown();
    }
    void setNow(const DateTime& now)
    {
        // The clock moves before the ticker fires, so whatever the tick wakes already reads the
        // new time. Firing first would refresh the bar with the old one.
        clock.fixed().set(now);
        ticker->fire();
        settleBar();
    }
    void select(const char* id) { c().read(state::selectionProvider.notifier()).selectOnly(s(id)); }
    bool shows(const char* key)
    {
        // The bar is settled on every poll, so keys() is read from a row that has taken in the
        // latest state. The result is false if the key does not turn up in time.
        return test::waitUntil([&] {
            settleBar();
            return keys().contains(s(key));
        });
    }
    // A closed popover may wait hidden for its deletion.
    template <typename W>
    W* shownPopover()
    {
        // The popovers' own meta-objects tell them from the other widgets.
        for (W* popover : host->findChildren<W*>())
            if (popover->isVisible())
                return popover;
        // No visible popover of this type. opened() keeps polling on this answer, while closed()
        // takes it as success.
        return nullptr;
    }
    template <typename W>
    W* opened()
    {
        // The lambda assigns the pointer while it polls, so after a timeout it is still null and
        // callers must assert it. Fetch it again after each opening: the widget from the last
        // opening may be about to be deleted.
        W* found = nullptr;
        test::waitUntil([&] { return (found = shownPopover<W>()) != nullptr; });
        return found;
    }
    template <typename W>
    bool closed()
    {
        return test::waitUntil([&] { return shownPopover<W>() == nullptr; });
    }
    // The viewport's centre, to the second.
    bool centredOn(const DateTime& time)
    {
        return test::waitUntil([&] { return (centre() - time).inSeconds() == 0; });
    }
    // With nothing selected value(0) yields an empty string. Callers that wait for a new selection
    // therefore check for "not the old id" and "not empty" together.
    QString selectedId() { return c().read(state::selectionProvider).ids.value(0); }
    DateTime centre() { return c().read(state::timelineViewportProvider).centerTime(); }
    data::TaskBlock completedTask(const char* id, const DateTime& start, const DateTime& end, const DateTime& doneAt)
    {
        // The first put creates the block and returns it; the second stores it again under the
        // same id with state and history filled in. Both fields are needed for a task that counts
        // as done at a known moment.
        data::TaskBlock b = put(s(id), start, end);
        b.state = s("completed");
        b.historyJson = completedAtJson(doneAt);
        put(b);
        return b;
    }

    // Shared with the installed slot, so a test can change the answers and read the requests while
    // the bar uses the same object.
    std::shared_ptr<AnsweringPickers> pickers = std::make_shared<AnsweringPickers>();
    std::shared_ptr<DateTimePickers> previousPickers;
};

} // namespace

TEST(BlockPopoverParts, ChipsTicksAndSealLines)
{
    const theme::TavrixColors& colors = theme::TavrixColors::dark();
    // Both chip styles must keep the same rule: a fill when selected, none otherwise.
    for (const ChipStyle style : {ChipStyle::recurrence, ChipStyle::delay}) {
        QImage on(60, 26, QImage::Format_ARGB32_Premultiplied);
        QImage off = on;
        // The copy above shares its pixels until written. Filling detaches them, so the selected
        // and unselected chips end up on separate black images.
        on.fill(0xFF000000);
        off.fill(0xFF000000);
        {
            // The painters live in a block of their own, so both have finished by the time the
            // pixels are read.
            QPainter p(&on);
            paintChip(p, QRectF(0, 0, 60, 26), s("·"), true, style, colors);
            QPainter q(&off);
            paintChip(q, QRectF(0, 0, 60, 26), s("·"), false, style, colors);
        }
        // On black the red channel starts at 0, so a value above 20 can only come from the chip's
        // fill. The unselected chip must leave the same pixel exactly black.
        EXPECT_GT(qRed(on.pixel(8, 13)), 20) << "a selected chip is filled with the accent";
        EXPECT_EQ(off.pixel(8, 13), 0xFF000000u) << "an unselected chip has no fill";
    }
    EXPECT_GT(chipSize(s("Mon"), ChipStyle::recurrence).height(), chipSize(s("Mon"), ChipStyle::delay).height());

    QImage ticks(40, 20, QImage::Format_ARGB32_Premultiplied);
    ticks.fill(0xFF000000);
    {
        QPainter p(&ticks);
        // Two 18 px boxes side by side, at x 0 and x 20. Pixel (4, 4) lies in the first box, and
        // (29, 9) is the middle of the second: 20 + 9 across, 9 down.
        paintSectionTick(p, QRectF(0, 0, 18, 18), true, colors);
        paintSectionTick(p, QRectF(20, 0, 18, 18), false, colors);
    }
    EXPECT_EQ(ticks.pixel(4, 4), colors.accent) << "shown: a filled box";
    EXPECT_EQ(ticks.pixel(29, 9), 0xFF000000u) << "hidden: an empty box";

    data::TaskBlock task;
    task.id = s("a");
    task.start = DateTime::local(2025, 3, 10, 13);
    task.end = DateTime::local(2025, 3, 10, 14);
    task.state = s("completed");
    task.sealCodeHash = s("x");
    // The task is done at 14:00 and the line is read at 14:00 plus `minute`. With a delay of 15 it
    // still waits at 14:05 and is sealed at exactly 14:15, so the end of the delay is inclusive. A
    // delay of 1 takes the singular "minute", and no delay seals at once.
    const struct {
        std::optional<qint64> delay;
        bool done;
        int minute;
        const char* text;
    } lines[] = {
        {15, true, 5, "Seals 15 minutes after this task is marked done"},
        {15, true, 15, "Sealed now"},
        {1, true, 0, "Seals 1 minute after this task is marked done"},
        {std::nullopt, true, 0, "Sealed now"},
        {std::nullopt, false, 0, "Will seal as soon as this task is marked done"},
    };
    for (const auto& line : lines) {
        task.sealDelayMinutes = line.delay;
        // The state stays "completed" in all five cases. The last one differs in its history
        // alone, which is enough to turn "Sealed now" into "Will seal as soon as this task is
        // marked done".
        task.historyJson = line.done ? completedAtJson(DateTime::local(2025, 3, 10, 14)) : s("[]");
        EXPECT_EQ(sealStatusText(task, DateTime::local(2025, 3, 10, 14, line.minute)), s(line.text)) << line.text;
    }
    // The first page offers eleven sections and a further page four. The page layout test relies
    // on the gap: hiding everything on a further page also hides seven sections it does not list.
    EXPECT_EQ(offeredSections(true).size(), 11);
    EXPECT_EQ(offeredSections(false).size(), 4);
    EXPECT_EQ(sectionName(models::PageSection::utilities), s("Logged time"));
}

// Walks one seal through its life: no button, set with a delay, the waiting line, sealed, a wrong
// code, then removal. Each stage starts from the row the stage before it stored, so the order
// matters.
TEST_F(Popovers, TheSealIsSetWithItsDelayAndRemovedWithTheCode)
{
    put("open", at(13), at(14));
    // 14:05 is past the end of both tasks but within 15 minutes of 14:00, when "a" is done. The
    // delay chosen below is therefore still running when the status line is first read.
    setNow(at(14, 5));
    select("open");
    ASSERT_TRUE(shows("block:edit"));
    EXPECT_FALSE(keys().contains(s("block:seal"))) << "no seal before the task is done";

    completedTask("a", at(13), at(14), at(14));
    select("a");
    ASSERT_TRUE(shows("block:seal"));
    EXPECT_EQ(tip(s("block:seal")), s("Set a seal — hide this task behind an emoji code once it's done"));
    EXPECT_FALSE(icon(s("block:seal"))->active);
    click(s("block:seal"));
    SealPopover* popover = opened<SealPopover>();
    ASSERT_TRUE(popover);
    // The popover has two faces. Without a stored code it opens on the one that sets a seal, with
    // the delay chips; once a code is stored it opens on the one that takes the seal off.
    EXPECT_FALSE(popover->sealedFace());
    ASSERT_EQ(popover->delayChips().size(), 4);
    EXPECT_TRUE(popover->delayChips()[0]->isSelected()) << "\"Now\" at first";
    // The chips exclude one another: picking the third, 15 minutes, must also put out "Now", which
    // was lit on opening.
    tap(popover->delayChips()[2]);
    EXPECT_EQ(popover->chosenDelay(), 15);
    EXPECT_TRUE(popover->delayChips()[2]->isSelected());
    EXPECT_FALSE(popover->delayChips()[0]->isSelected());
    for (int key : {0, 3, 7})
        popover->pad()->tapKey(key);
    // Read before submitting, because the popover closes on success. The same text is needed twice
    // more: to check the stored hash, and to take the seal off at the end.
    const QString code = popover->pad()->code();
    popover->pad()->submit();
    // Storing is asynchronous, so the test waits for the row and not for the click to return. The
    // hash and delay are compared once the code is there.
    ASSERT_TRUE(test::waitUntil([&] { return row(s("a"))->sealCodeHash.has_value(); }));
    EXPECT_EQ(*row(s("a"))->sealCodeHash, models::hashSealCode(code));
    EXPECT_EQ(row(s("a"))->sealDelayMinutes, 15);
    EXPECT_TRUE(closed<SealPopover>());
    EXPECT_EQ(c().read(state::undoManagerProvider).undoLabel, s("Set seal"));
    ASSERT_TRUE(test::waitUntil([&] {
        settleBar();
        // The control can be missing while the row is being rebuilt, so icon() is checked for null
        // before its `active` is read.
        return icon(s("block:seal")) && icon(s("block:seal"))->active;
    }));
    EXPECT_EQ(tip(s("block:seal")), s("Seal — an emoji code hides this task once its grace period passes"));

    click(s("block:seal"));
    // This is a new opening, so the pointer is fetched again and the popover must now show its
    // sealed face.
    popover = opened<SealPopover>();
    ASSERT_TRUE(popover);
    ASSERT_TRUE(popover->sealedFace());
    // The line may still be empty just after opening, so the test waits for it before comparing
    // the text.
    ASSERT_TRUE(test::waitUntil([&] { return !popover->statusText().isEmpty(); }));
    EXPECT_EQ(popover->statusText(), s("Seals 15 minutes after this task is marked done"));
    // 14:00 plus the 15 minute delay. No button is pressed here: the tick alone has to change the
    // line in the open popover.
    setNow(at(14, 15));
    EXPECT_TRUE(test::waitUntil([&] { return popover->statusText() == s("Sealed now"); }))
        << "the line follows the clock while open: " << popover->statusText().toStdString();

    // Keys 1, 2, 3 differ from 0, 3, 7, so the hashes do not match. The popover must stay open
    // with its error, and the stored seal must stay as it is.
    for (int key : {1, 2, 3})
        popover->pad()->tapKey(key);
    popover->pad()->submit();
    // A wrong code changes nothing in the row that could be waited for, so pending events are run
    // instead.
    test::drainEvents(10);
    EXPECT_EQ(popover->errorText(), s("That's not the code"));
    EXPECT_TRUE(popover->isVisible());
    EXPECT_TRUE(row(s("a"))->sealCodeHash.has_value());

    // Hands the code over directly, without tapping the pad, which may still hold the rejected
    // keys.
    popover->submitCode(code);
    ASSERT_TRUE(test::waitUntil([&] { return !row(s("a"))->sealCodeHash.has_value(); }));
    EXPECT_TRUE(closed<SealPopover>());
    EXPECT_EQ(c().read(state::undoManagerProvider).undoLabel, s("Remove seal"));
}

TEST_F(Popovers, TheWeekdayPopoverSetsAndStopsTheDays)
{
    data::TaskBlock task = put(s("a"), at(10), at(11));
    task.recurrenceRule = s("weekdays:sat,sun");
    put(task);
    select("a");
    ASSERT_TRUE(shows("block:weekdays"));
    // Waits for the tooltip and not just for the button: the button can already be there while it
    // still describes the task without its rule.
    ASSERT_TRUE(test::waitUntil([&] {
        settleBar();
        return tip(s("block:weekdays")) == s("Repeats on Weekends");
    }));
    click(s("block:weekdays"));
    WeekdaySetPopover* popover = opened<WeekdaySetPopover>();
    ASSERT_TRUE(popover);
    // "Weekends" is a preset among the day chips. It lights up because the chosen days are exactly
    // its two; the list follows the order of the chips.
    QStringList lit;
    for (ChipButton* chip : popover->chips())
        if (chip->isSelected())
            lit << chip->label();
    EXPECT_EQ(lit, (QStringList{s("Sat"), s("Sun"), s("Weekends")}));
    ASSERT_TRUE(popover->stopButton());
    EXPECT_EQ(popover->stopButton()->label(), s("Stop repeating"));
    // None chosen: "Set" clears instead of storing an empty rule.
    tap(popover->chip(s("Sat")));
    // With Sat off above and Sun off here, the selection is empty. Setting it must remove the rule
    // from the row, so the value itself goes and no empty text is left.
    tap(popover->chip(s("Sun")));
    EXPECT_TRUE(popover->selected().isEmpty());
    tap(popover->setButton());
    ASSERT_TRUE(test::waitUntil([&] { return !row(s("a"))->recurrenceRule.has_value(); }));
    EXPECT_TRUE(closed<WeekdaySetPopover>());

    // The popover reads the task when it opens. Waiting for the tooltip without a rule makes sure
    // the second opening starts with no days and no stop button.
    ASSERT_TRUE(test::waitUntil([&] {
        settleBar();
        return tip(s("block:weekdays")) == s("Repeat on chosen days");
    }));
    click(s("block:weekdays"));
    popover = opened<WeekdaySetPopover>();
    ASSERT_TRUE(popover);
    EXPECT_FALSE(popover->stopButton()) << "no rule: nothing to stop";
    // Mon to Fri tapped one by one lights "Every weekday". Adding Sat puts it out, since a preset
    // is lit only on an exact match.
    for (const char* day : {"Mon", "Tue", "Wed", "Thu", "Fri"})
        tap(popover->chip(s(day)));
    EXPECT_TRUE(popover->chip(s("Every weekday"))->isSelected());
    tap(popover->chip(s("Sat")));
    EXPECT_FALSE(popover->chip(s("Every weekday"))->isSelected());
    tap(popover->chip(s("Weekends")));
    // Tapping a preset replaces the whole selection: Mon to Sat becomes days 6 and 7, with Monday
    // counted as 1. Adding Wed then stores "wed,sat,sun", in week order and not in the order of
    // the taps.
    EXPECT_EQ(popover->selected(), (QList<int>{6, 7}));
    tap(popover->chip(s("Wed")));
    tap(popover->setButton());
    ASSERT_TRUE(test::waitUntil([&] { return row(s("a"))->recurrenceRule == s("weekdays:wed,sat,sun"); }))
        << row(s("a"))->recurrenceRule.value_or(s("<none>")).toStdString();
}

TEST_F(Popovers, ThePageLayoutButtonEditsThePublishedPage)
{
    put("a", at(10), at(11));
    select("a");
    ASSERT_TRUE(shows("block:duplicate"));
    EXPECT_FALSE(keys().contains(s("block:layout"))) << "no page open: no button";

    // The inspector's part, as a fake: each change is stored and published again.
    QList<models::PageLayout> stored;
    // A std::function, because the callback inside must call publish again. It and `stored` are
    // locals captured by reference, so the published controllers may be used only while this test
    // body runs.
    std::function<void(bool, models::PageLayout)> publish = [&](bool firstPage, models::PageLayout layout) {
        state::PageLayoutController controller;
        controller.owner = state::makeChannelOwner();
        controller.layout = layout;
        controller.isFirstPage = firstPage;
        // firstPage is a parameter and is gone once publish returns, so it is copied; the other
        // captures outlive the call.
        controller.onChanged = [&, firstPage](const models::PageLayout& next) {
            stored.append(next);
            // Without publishing again, the bar and the open popover would go on showing the
            // layout from before the change.
            publish(firstPage, next);
        };
        c().read(state::pageLayoutToolbarProvider.notifier()).set(controller);
    };
    models::PageLayout one;
    // One hidden section gives the singular tooltip and a lit button. The default layout published
    // next hides nothing and brings back the neutral text.
    one.hidden = {models::PageSection::comments};
    publish(true, one);
    ASSERT_TRUE(shows("block:layout"));
    EXPECT_EQ(tip(s("block:layout")), s("1 section left out of this page"));
    EXPECT_TRUE(icon(s("block:layout"))->active);

    publish(false, models::PageLayout());
    ASSERT_TRUE(test::waitUntil([&] {
        settleBar();
        return tip(s("block:layout")) == s("Page layout — leave sections out");
    }));
    click(s("block:layout"));
    PageLayoutPopover* popover = opened<PageLayoutPopover>();
    ASSERT_TRUE(popover);
    EXPECT_EQ(popover->rows().size(), 4) << "a further page offers four sections";
    EXPECT_TRUE(popover->onlyBlocksEnabled());
    EXPECT_FALSE(popover->showAllEnabled());
    // The rows are replaced after a change, so the visible button is looked up afresh for each
    // tap.
    tap(shownChild<PopoverAction>(popover, s("onlyBlocks")));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_TRUE(stored.last().isFocused());
    // All eleven sections are hidden although the popover lists four. Showing the description
    // again leaves 11 - 1 = 10, and "Show all" must clear the unlisted ones too.
    EXPECT_EQ(stored.last().hidden.size(), 11) << "also the sections a further page does not offer";
    EXPECT_FALSE(popover->onlyBlocksEnabled());
    ASSERT_TRUE(test::waitUntil([&] {
        settleBar();
        return tip(s("block:layout")) == s("11 sections left out of this page");
    }));
    tap(shownChild<QWidget>(popover, s("section:") + models::toName(models::PageSection::description)));
    ASSERT_EQ(stored.size(), 2);
    EXPECT_TRUE(stored.last().shows(models::PageSection::description));
    EXPECT_EQ(stored.last().hidden.size(), 10);
    EXPECT_TRUE(popover->isVisible()) << "the popover stays open";
    test::drainEvents(10); // the refilled rows show on the next turn
    tap(shownChild<PopoverAction>(popover, s("showAll")));
    ASSERT_EQ(stored.size(), 3);
    EXPECT_TRUE(stored.last().hidden.isEmpty());
}

TEST_F(Popovers, TheLockedRowsTickRepaintsOnlyItsTime)
{
    put("a", at(9), at(10));
    // 14 minutes and 30 seconds before the end: the rest is rounded down to "14m left". At 9:46:31
    // there are 13:29 left, which reads "13m left".
    setNow(DateTime::local(2025, 3, 10, 9, 45, 30));
    select("a");
    ASSERT_TRUE(shows("block:edit"));
    auto* line = dynamic_cast<LockedTimeLine*>(toolRow().keptWidget(s("block:status")));
    ASSERT_TRUE(line);
    ASSERT_TRUE(test::waitUntil([&] { return line->shownText() == s("14m left"); })) << line->shownText().toStdString();
    // Kept for comparing the address alone. A rebuilt row would hold a new control under this key,
    // so the same pointer shows that the tick left the row alone.
    const ToolbarControl* edit = toolRow().control(s("block:edit"));
    const int paints = line->paintCount();
    // Set and fired by hand and not through setNow(), which would also settle the bar. What
    // follows is then due to the tick itself.
    clock.fixed().set(DateTime::local(2025, 3, 10, 9, 46, 31));
    ticker->fire();
    ASSERT_TRUE(test::waitUntil([&] { return line->shownText() == s("13m left"); })) << line->shownText().toStdString();
    EXPECT_GT(line->paintCount(), paints);
    EXPECT_EQ(toolRow().control(s("block:edit")), edit) << "the bar was rebuilt for a tick";

    // Past its end the text turns overdue; a day later the row closes.
    setNow(DateTime::local(2025, 3, 11, 9, 59, 59));
    // 9:59:59 on the next day is 23:59:59 past the 10:00 end, shown as "23h 59m overdue". One
    // second later a full day has passed and the row changes to the closed task's buttons.
    ASSERT_TRUE(shows("block:status"));
    ASSERT_TRUE(test::waitUntil([&] { return line->shownText() == s("23h 59m overdue"); }))
        << line->shownText().toStdString();
    setNow(DateTime::local(2025, 3, 11, 10, 0, 0));
    EXPECT_TRUE(shows("block:duplicateNow")) << "the tick still switches rows";
}

TEST_F(Popovers, TomorrowTheTrayAndDuplicateToNowCentreAndSelect)
{
    put("a", at(9), at(10));
    setNow(at(8));
    select("a");
    ASSERT_TRUE(test::waitUntil([&] {
        settleBar();
        return enabled(s("block:tomorrow"));
    }));
    click(s("block:tomorrow"));
    // The new block gets an id the test cannot know. It is found through the selection, which has
    // to move from "a" to the rest.
    ASSERT_TRUE(test::waitUntil([&] { return selectedId() != s("a") && !selectedId().isEmpty(); }));
    const auto rest = row(selectedId());
    ASSERT_TRUE(rest);
    // The hour is cut at its middle: "a" keeps 9:00 to 9:30 and the rest, 9:30 to 10:00, moves to
    // the 11th. The bar centres on the middle of the moved part, 9:45.
    EXPECT_EQ(row(s("a"))->end, at(9, 30));
    EXPECT_EQ(rest->start, at(9, 30, 11));
    EXPECT_EQ(rest->end, at(10, 0, 11));
    EXPECT_TRUE(centredOn(at(9, 45, 11)));

    // "Put on the timeline": the next half or full hour.
    const struct {
        // The start is the first half or full hour strictly after now: 16:29 gives 16:30, but
        // 16:30 itself gives 17:00. The 45 minutes are kept, so the centre is 22:30 after the
        // start.
        int hour, minute;
        DateTime start, end, centre;
    } tray[] = {
        {16, 29, at(16, 30), at(17, 15), DateTime::local(2025, 3, 10, 16, 52, 30)},
        {16, 30, at(17), at(17, 45), DateTime::local(2025, 3, 10, 17, 22, 30)},
        {16, 31, at(17), at(17, 45), DateTime::local(2025, 3, 10, 17, 22, 30)},
    };
    int n = 0;
    for (const auto& each : tray) {
        const QString id = s("t") + QString::number(n++);
        // In the tray the start and end still carry the length, here 45 minutes, which the
        // scheduled block takes over.
        data::TaskBlock t = put(id, at(9), at(9, 45));
        t.unscheduled = true;
        // The second and third case both land on 17:00 to 17:45, so on one lane they would
        // collide.
        t.trackId = lane(s("lane") + QString::number(n), n).id; // each on a free lane
        put(t);
        setNow(at(each.hour, each.minute));
        c().read(state::selectionProvider.notifier()).selectOnly(id);
        ASSERT_TRUE(shows("block:schedule"));
        click(s("block:schedule"));
        ASSERT_TRUE(test::waitUntil([&] { return !row(id)->unscheduled; })) << each.minute;
        EXPECT_EQ(row(id)->start, each.start) << each.minute;
        EXPECT_EQ(row(id)->end, each.end) << each.minute;
        EXPECT_TRUE(centredOn(each.centre)) << each.minute;
    }

    // A closed two-hour task copied to now.
    put("old", at(9, 0, 8), at(11, 0, 8));
    setNow(at(15, 10));
    select("old");
    ASSERT_TRUE(shows("block:duplicateNow"));
    click(s("block:duplicateNow"));
    ASSERT_TRUE(test::waitUntil([&] { return selectedId() != s("old") && !selectedId().isEmpty(); }));
    const auto copy = row(selectedId());
    ASSERT_TRUE(copy);
    // A copy to now starts at the very minute, 15:10, without the rounding the tray uses. It keeps
    // the two hours and so ends at 17:10.
    EXPECT_EQ(copy->start, at(15, 10));
    EXPECT_EQ(copy->end, at(17, 10));
    EXPECT_EQ(row(s("old"))->end, at(11, 0, 8)) << "the closed task stays";
}

TEST_F(Popovers, ScheduleAsksForADayAndATime)
{
    data::TaskBlock t = put(s("t"), at(9), at(10));
    t.unscheduled = true;
    put(t);
    setNow(at(8, 20));
    select("t");
    ASSERT_TRUE(shows("block:pickWhen"));
    EXPECT_EQ(tip(s("block:pickWhen")), s("Schedule"));

    // Cancelled at the date, then at the time: still in the tray.
    click(s("block:pickWhen"));
    // No date answer is set yet, so this click is a cancelled date pick. It must end there, before
    // the time is asked.
    ASSERT_TRUE(test::waitUntil([&] { return pickers->askedDate.has_value(); }));
    EXPECT_EQ(pickers->askedDate->help, s("When should this happen?"));
    EXPECT_EQ(pickers->askedDate->initial, QDate(2025, 3, 10));
    EXPECT_EQ(pickers->askedDate->first, QDate(2020, 1, 1));
    EXPECT_EQ(pickers->askedDate->last, QDate(2035, 1, 1));
    EXPECT_FALSE(pickers->askedTime) << "no time asked without a day";
    // Now a day is given but still no time. The second picker opens, is cancelled in turn, and the
    // block must stay unscheduled.
    pickers->date = QDate(2025, 3, 12);
    click(s("block:pickWhen"));
    ASSERT_TRUE(test::waitUntil([&] { return pickers->askedTime.has_value(); }));
    EXPECT_EQ(pickers->askedTime->help, s("What time?"));
    // The time picker opens at 8:00, not at the 9:00 stored in the block.
    EXPECT_EQ(pickers->askedTime->initial, QTime(8, 0));
    // Gives a mistaken write the chance to land before the row is checked, as there is no change
    // to wait for.
    test::drainEvents(10);
    EXPECT_TRUE(row(s("t"))->unscheduled);

    pickers->time = QTime(14, 30);
    click(s("block:pickWhen"));
    ASSERT_TRUE(test::waitUntil([&] { return !row(s("t"))->unscheduled; }));
    // The chosen day and time become the start. The length of one hour is kept, which gives 14:30
    // to 15:30 and a centre at 15:00.
    EXPECT_EQ(row(s("t"))->start, at(14, 30, 12));
    EXPECT_EQ(row(s("t"))->end, at(15, 30, 12));
    EXPECT_TRUE(centredOn(at(15, 0, 12)));
}

TEST_F(Popovers, TheDeadlineInBerlin)
{
    // Set before any local time is built, since every DateTime::local below is converted with the
    // zone in force.
    test::ScopedTimeZone zone("Europe/Berlin");
    setNow(DateTime::local(2026, 5, 4, 8));
    put("a", DateTime::local(2026, 5, 4, 10), DateTime::local(2026, 5, 4, 11));
    select("a");
    // The button can appear before it has something to run, so the test waits until tap(0) returns
    // a callable one.
    ASSERT_TRUE(test::waitUntil([&] {
        settleBar();
        return keys().contains(s("block:due")) && toolRow().control(s("block:due"))->tap(0);
    }));
    // Today is in summer time, two hours ahead of UTC, while 31 October is back in winter time,
    // one hour ahead. The end of that day, 23:59:59, is therefore 22:59:59 UTC; today's offset
    // would give 21:59:59.
    pickers->date = QDate(2026, 10, 31);
    toolRow().control(s("block:due"))->tap(0)();
    QMenu* menu = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }));
    // The first entry leads to the date picker. Triggering it from code does not close the menu,
    // so it is closed by hand; an open popup would catch later clicks.
    menu->actions()[0]->trigger();
    menu->close();
    ASSERT_TRUE(test::waitUntil([&] { return row(s("a"))->dueAt.has_value(); }));
    EXPECT_EQ((*row(s("a"))->dueAt - DateTime::utc(2026, 10, 31, 22, 59, 59)).inMicroseconds(), 0)
        << row(s("a"))->dueAt->toIso8601().toStdString();
    EXPECT_EQ(pickers->askedDate->first, QDate(2025, 1, 1));
    EXPECT_EQ(pickers->askedDate->last, QDate(2036, 1, 1));
    EXPECT_TRUE(test::waitUntil([&] {
        settleBar();
        return toolRow().control(s("block:due"))->tooltip(0) == s("Due Oct 31");
    }));
}

TEST_F(Popovers, TheCompactCanvasButtonMakesTheTopPaneCompactAndReviewTurnsOn)
{
    put("a", at(10), at(11));
    select("a");
    ASSERT_TRUE(shows("block:canvas"));
    const double before = c().read(topPaneHeightProvider);
    click(s("block:canvas"));
    // The plain button opens the task's canvas and must leave the height of the top pane
    // untouched. The compact one sets that height to 280.
    EXPECT_EQ(c().read(state::openCanvasProvider), (std::optional(state::OpenCanvas{s("a"), 1})));
    EXPECT_EQ(c().read(topPaneHeightProvider), before) << "the plain canvas button leaves the height alone";
    click(s("block:canvasCompact"));
    EXPECT_EQ(c().read(topPaneHeightProvider), 280);

    completedTask("done", at(6), at(7), at(7));
    setNow(at(8));
    select("done");
    ASSERT_TRUE(shows("block:review"));
    EXPECT_EQ(tip(s("block:review")),
              s("Space this out — come back to it further apart each time it goes well"));
    click(s("block:review"));
    // Turning spacing on is seen in the row as an interval in days. The same key then serves
    // another purpose, with a lit icon and a new tooltip.
    ASSERT_TRUE(test::waitUntil([&] { return row(s("done"))->adaptiveIntervalDays.has_value(); }));
    EXPECT_EQ(c().read(state::undoManagerProvider).undoLabel, s("Enable adaptive spacing"));
    ASSERT_TRUE(test::waitUntil([&] {
        settleBar();
        return icon(s("block:review")) && icon(s("block:review"))->active;
    }));
    EXPECT_EQ(tip(s("block:review")), s("Review — grade how it went, and space the next one out"));
    // While on, the button opens the review of the task.
    QStringList reviewed;
    // The opener is global and captures a local list, so it is reset before the test ends. A
    // leftover one would write to a list that no longer exists.
    setAdaptiveReviewOpener([&](QWidget*, const data::TaskBlock& task) { reviewed << task.id; });
    settleBar();
    click(s("block:review"));
    EXPECT_EQ(reviewed, QStringList{s("done")});
    setAdaptiveReviewOpener(nullptr);
}
