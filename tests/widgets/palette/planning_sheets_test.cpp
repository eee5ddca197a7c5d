// The planning and review sheets over the app's repository on a temporary
// database: the day plan following the rows, the suggestions and their one
// undo step, the adaptive grades, the rewards and the focus sessions, each
// driven through the controls it paints.
#include "widgets/app_scope_fixture.h"

#include "models/habits/rewards.h"
#include "models/tasks/task_records.h"
#include "state/repository/task_repository.h"
#include "state/repository/task_repository_provider.h"
#include "state/workspace/timeline_viewport.h"
#include "state/workspace/workspace_state.h"
#include "widgets/common/snack_bar.h"
#include "widgets/palette/adaptive_review_sheet.h"
#include "widgets/palette/day_plan_sheet.h"
#include "widgets/palette/energy_review.h"
#include "widgets/palette/focus_template_picker.h"
#include "widgets/palette/rewards_sheet.h"

#include <QLineEdit>
#include <QTest>

namespace tavrin::widgets::palette {
namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

class PlanningSheetsTest : public test::AppScopeTest {
protected:
    // The host is shown and exposed before a test body starts, because the sheets are painted and
    // some tests check keyboard focus. A failed ASSERT in SetUp makes gtest skip the body.
    void SetUp() override
    {
        test::AppScopeTest::SetUp();
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host));
    }

    // Starts the sheet's open/close cycle without waiting for its end: the coroutine sets closed
    // once openPalette finishes, while the test goes on driving the returned sheet. A test may
    // open several sheets in turn, so closed is reset first and speaks for the latest one.
    template <typename Sheet, typename... Args>
    Sheet* open(Args&&... args)
    {
        auto* sheet = new Sheet(host, std::forward<Args>(args)...);
        closed = false;
        // The lambda takes its values as parameters instead of captures. A coroutine copies its
        // parameters into its frame, but captures stay in the lambda object, a temporary that is
        // gone once this statement ends.
        fireAndLog(s("sheet"), [](PlanningSheetsTest* self, QWidget* host, PaletteSheet* sheet) -> Task<void> {
            co_await openPalette(host, sheet);
            self->closed = true;
        }(this, host, sheet));
        test::drainEvents(5);
        return sheet;
    }
    // Taps a control and lets the repository answer.
    void tap(SheetBody* body, const QString& key)
    {
        // ASSERT leaves only this helper, so after a missing control the calling test records the
        // failure and carries on.
        ASSERT_TRUE(body->tap(key)) << key.toStdString();
        test::drainEvents(30);
    }
    std::shared_ptr<state::TaskRepository> appRepo() { return c().read(state::taskRepositoryProvider); }
    QStringList selected() { return c().read(state::selectionProvider).ids; }
    // rows() also yields rows flagged as deleted, so counts of what the user still has go through
    // this filter.
    QList<data::TaskBlock> live()
    {
        QList<data::TaskBlock> out;
        for (const data::TaskBlock& r : rows())
            if (!r.deleted)
                out.append(r);
        return out;
    }
    // The block keeps a time of 7:00 to 7:30 but carries the unscheduled flag, which is what puts
    // it in the tray. Returns the same value that was stored.
    data::TaskBlock tray(const QString& id)
    {
        data::TaskBlock b = block(id, at(7), at(7, 30));
        b.unscheduled = true;
        put(b);
        return b;
    }
    // Blocks until the undo has finished, so rows can be checked on the next line without polling.
    void undo() { test::await(c().read(state::undoManagerProvider.notifier()).undo()); }
    std::optional<QString> undoLabel() { return c().read(state::undoManagerProvider).undoLabel; }

    bool closed = false;
};

// ---- day plan ----

TEST_F(PlanningSheetsTest, TheDayPlanSumsUpTheDayAndShowsEightTrayRowsOfEleven)
{
    auto* empty = open<DayPlanSheet>();
    // The plan arrives asynchronously; lines read before it is there and the sheet is idle would
    // not describe the day.
    ASSERT_TRUE(test::waitUntil([&] { return empty->plan().has_value() && !empty->busy(); }));
    EXPECT_TRUE(empty->lines().contains(s("Nothing planned, nothing waiting. A blank day.")));
    EXPECT_TRUE(empty->lines().contains(s("Nothing behind you, nothing booked, nothing waiting.\nThe day is yours.")));
    // A blank day has neither a booked total nor the heading. The sentence with "nothing booked"
    // passes, as it ends with "yours."
    for (const QString& line : empty->lines())
        EXPECT_FALSE(line.endsWith(s(" booked")) || line == s("ON TODAY")) << line.toStdString();
    empty->close();
    test::drainEvents(10);

    put(s("a"), at(9), at(10, 30));
    put(s("b"), at(13), at(13, 45));
    // Padding to two digits gives t00 to t10, so the ids sort the same as text and as numbers.
    for (int i = 0; i < 11; ++i)
        tray(QStringLiteral("t%1").arg(i, 2, 10, QLatin1Char('0')));
    auto* sheet = open<DayPlanSheet>();
    ASSERT_TRUE(test::waitUntil([&] { return sheet->plan() && sheet->plan()->tray.size() == 11 && !sheet->busy(); }));
    const QStringList lines = sheet->lines();
    EXPECT_TRUE(lines.contains(s("2 still to do today."))) << lines.join(u'|').toStdString();
    // 9:00 to 10:30 is 90 minutes and 13:00 to 13:45 is 45, together 135. The eleven tray rows
    // have times too, but add nothing to the sum.
    EXPECT_TRUE(lines.contains(s("2h 15m booked")));
    EXPECT_TRUE(lines.contains(s("ON TODAY")));
    // Eleven waiting less the eight shown leaves three.
    EXPECT_TRUE(lines.contains(s("+ 3 more in the tray")));
    int schedules = 0;
    // Counts the controls actually painted, by key prefix, so a ninth row would show up here even
    // if the text line were right.
    for (const SheetBody::Hit& hit : sheet->body()->hits())
        schedules += hit.key.startsWith(s("Schedule:")) ? 1 : 0;
    EXPECT_EQ(schedules, 8);
}

TEST_F(PlanningSheetsTest, ScheduleLateInTheEveningLandsTomorrowAndTheSheetFollowsTheWrite)
{
    // The clock is set before the sheet opens. At 23:40 the block is expected at midnight, so its
    // date changes to 11 March and today's list stays empty although the tray was emptied.
    clock.fixed().set(at(23, 40));
    tray(s("late"));
    auto* sheet = open<DayPlanSheet>();
    ASSERT_TRUE(test::waitUntil([&] { return sheet->plan() && sheet->plan()->tray.size() == 1; }));
    tap(sheet->body(), s("Schedule:late"));
    ASSERT_TRUE(test::waitUntil([&] { return sheet->plan() && sheet->plan()->tray.isEmpty() && !sheet->busy(); }));
    const data::TaskBlock placed = *row(s("late"));
    EXPECT_FALSE(placed.unscheduled);
    EXPECT_EQ(placed.start, DateTime::local(2025, 3, 11, 0, 0));
    EXPECT_TRUE(sheet->plan()->today.isEmpty());
    EXPECT_FALSE(sheet->lines().contains(s("ON TODAY")));
    // Scheduling also selects the block, and the sheet stays open for the next row.
    EXPECT_EQ(selected(), QStringList{s("late")});
    EXPECT_FALSE(closed);
}

TEST_F(PlanningSheetsTest, LeftoversComeToTodayAsCopiesAndLetGoCancels)
{
    // Yesterday 15:00-16:00, never done: missed.
    put(s("old"), at(15, 0, 9), at(16, 0, 9));
    // Three presses are told apart here: two in one go count as one, while a third after the write
    // has settled is a new request. Each copy is a new row, and the source stays on the missed
    // list until it is let go.
    auto* sheet = open<DayPlanSheet>();
    ASSERT_TRUE(test::waitUntil([&] { return sheet->plan() && sheet->plan()->missedYesterday.size() == 1; }));
    EXPECT_TRUE(sheet->lines().contains(s("1 thing didn't happen yesterday.")));
    // A double click makes one copy; a second press after it made another.
    sheet->body()->tap(s("Today:old"));
    // Uses the body's own tap, not the helper: the helper drains events, which would let the first
    // copy finish before the second press.
    sheet->body()->tap(s("Today:old"));
    ASSERT_TRUE(test::waitUntil([&] { return sheet->plan() && sheet->plan()->today.size() == 1 && !sheet->busy(); }));
    test::drainEvents(30);
    // The source and one copy. The extra drain before this gives an unwanted second copy time to
    // appear.
    EXPECT_EQ(live().size(), 2);
    tap(sheet->body(), s("Today:old"));
    ASSERT_TRUE(test::waitUntil([&] { return sheet->plan() && sheet->plan()->today.size() == 2 && !sheet->busy(); }));
    // Copying does not settle the leftover; yesterday's block is still listed.
    EXPECT_EQ(sheet->plan()->missedYesterday.size(), 1);
    ASSERT_EQ(selected().size(), 1);
    // The selection moves to the new copy, not to the block it came from.
    EXPECT_NE(selected().first(), s("old"));
    tap(sheet->body(), s("Let go:old"));
    ASSERT_TRUE(test::waitUntil([&] { return sheet->plan() && sheet->plan()->missedYesterday.isEmpty(); }));
    // Letting go keeps the row and changes its state, with an undo step of its own.
    EXPECT_EQ(row(s("old"))->state, s("cancelled"));
    EXPECT_EQ(undoLabel(), s("Cancel block"));
    EXPECT_FALSE(closed);
}

// ---- suggestions ----

TEST_F(PlanningSheetsTest, SuggestionsPutTheHardTaskIntoTheStrongHourAndOneUndoRestoresBoth)
{
    // Five completions at 14:00 and three at 09:00 on the days before.
    for (int day = 1; day <= 5; ++day) {
        data::TaskBlock done = block(QStringLiteral("p%1").arg(day), at(14, 0, day), at(15, 0, day));
        done.state = s("completed");
        put(done);
    }
    // Three completions against five make 9:00 a clear second to 14:00, so the suggestion has one
    // best hour and no tie to break.
    for (int day = 1; day <= 3; ++day) {
        data::TaskBlock done = block(QStringLiteral("q%1").arg(day), at(9, 0, day), at(9, 30, day));
        done.state = s("completed");
        put(done);
    }
    // The easy task sits in the strong hour and the hard one in the weaker hour, so the useful
    // change is a swap. Effort comes from the checklist items set below, not from the blocks
    // themselves.
    put(s("A"), at(14), at(15));
    put(s("B"), at(9), at(10));
    test::await(repo->setChecklist(s("A"), {models::ChecklistItem{s("a1"), s("tidy"), false, models::TaskEffort::low, std::nullopt, std::nullopt}}));
    test::await(repo->setChecklist(s("B"), {models::ChecklistItem{s("b1"), s("write"), false, models::TaskEffort::high, std::nullopt, std::nullopt}}));

    auto* sheet = open<EnergyReview>();
    ASSERT_TRUE(test::waitUntil([&] { return !sheet->loading(); }));
    const QStringList lines = sheet->lines();
    // indexOf gives -1 when the line is missing. The two ASSERTs stop the test before at() is
    // called with an index outside the list.
    const qsizetype best = lines.indexOf(s("You finish most around 14:00"));
    ASSERT_GE(best, 0) << lines.join(u'|').toStdString();
    ASSERT_GT(lines.size(), best + 2);
    // The hard task is listed first although it starts earlier only by its old time; H and L stand
    // for the high and low effort of the checklists.
    EXPECT_EQ(lines.at(best + 1), s("H Task B 09:00 \u2192 14:00"));
    EXPECT_EQ(lines.at(best + 2), s("L Task A 14:00 \u2192 09:00"));

    tap(sheet->body(), s("apply"));
    ASSERT_TRUE(test::waitUntil([&] { return row(s("B"))->start == at(14); }));
    // Only B was waited for. A is expected to have moved by then too, as both moves belong to one
    // step.
    EXPECT_EQ(row(s("A"))->start, at(9));
    EXPECT_EQ(undoLabel(), s("Reorder by energy"));
    // The sheet works out its plan again after the write, and with the hard task at 14:00 nothing
    // is left to suggest.
    ASSERT_TRUE(test::waitUntil([&] { return sheet->plan() && !sheet->plan()->hasSuggestions(); }));
    undo();
    EXPECT_EQ(row(s("A"))->start, at(14));
    EXPECT_EQ(row(s("B"))->start, at(9));
}

// With 9:00 and 14:00 at three each, 9 wins. All zeros must give no hour at all, not hour 0.
TEST_F(PlanningSheetsTest, BestHourTakesTheEarliestOfATieAndNoneForNoCounts)
{
    QList<int> tie(24, 0);
    tie[9] = 3;
    tie[14] = 3;
    EXPECT_EQ(EnergyReview::bestHour(tie), 9);
    EXPECT_EQ(EnergyReview::bestHour(QList<int>(24, 0)), std::nullopt);
}

TEST_F(PlanningSheetsTest, BringingBackATaskDeletedMeanwhileSelectsNothingAndTheSheetStays)
{
    // Sixty days before 1 March 2025 is 31 December 2024, so this missed block is long past and
    // turns up as a capsule.
    data::TaskBlock lapsed = block(s("gone"), at(9, 0, 1).addDays(-60), at(10, 0, 1).addDays(-60));
    lapsed.state = s("missed");
    put(lapsed);
    auto* sheet = open<EnergyReview>();
    ASSERT_TRUE(test::waitUntil([&] { return !sheet->loading(); }));
    ASSERT_EQ(sheet->capsules().size(), 1);
    // Deleted through the repository while the sheet is open, so the control tapped next refers to
    // a row that is already gone.
    test::await(appRepo()->deleteBlocks({s("gone")}));
    tap(sheet->body(), s("back:gone"));
    // There is no change to wait for, so events are drained longer to let a wrong selection or a
    // revived row show itself.
    test::drainEvents(50);
    EXPECT_TRUE(selected().isEmpty());
    EXPECT_FALSE(closed);
    EXPECT_EQ(live().size(), 0);
}

// ---- adaptive review ----

TEST_F(PlanningSheetsTest, EachGradeSpacesTheNextOccurrenceAndEase)
{
    // An empty interval and ease mean a task that has not been graded before; the next two fields
    // are what its copy must carry.
    struct Case {
        const char* grade;
        std::optional<qint64> interval;
        std::optional<double> ease;
        qint64 nextDays;
        double nextEase;
    };
    // Without earlier values the eases spread around 2.5: again 2.3, hard 2.35, good 2.5, easy
    // 2.65. With history, good turns 3 days at ease 2.5 into 7.5, expected as 8, and hard turns 10
    // days into 12 while the ease drops from 2.0 to 1.85.
    const Case cases[] = {
        {"again", {}, {}, 1, 2.3}, {"hard", {}, {}, 1, 2.35}, {"good", {}, {}, 3, 2.5},
        {"easy", {}, {}, 3, 2.65}, {"hard", 10, 2.0, 12, 1.85}, {"good", 3, 2.5, 8, 2.5},
    };
    int n = 0;
    for (const Case& k : cases) {
        // A lane each, so that every copy keeps its time.
        const QString id = QStringLiteral("r%1").arg(n);
        lane(QStringLiteral("lane%1").arg(n), n + 1);
        ++n;
        data::TaskBlock task = block(id, at(7), at(7, 30));
        // n has already been raised, so n - 1 names the lane made above: r0 goes on lane0.
        task.trackId = QStringLiteral("lane%1").arg(n - 1);
        task.adaptiveIntervalDays = k.interval;
        task.adaptiveEaseFactor = k.ease;
        put(task);
        auto* sheet = open<AdaptiveReviewSheet>(task);
        tap(sheet->body(), s("grade:") + s(k.grade));
        ASSERT_TRUE(test::waitUntil([&] { return closed; })) << k.grade;
        EXPECT_EQ(row(id)->state, s("completed"));
        // The copy has an id the test cannot know, so it is found by the source's title. This
        // needs a different title for each case, as copies from earlier rounds are still live.
        std::optional<data::TaskBlock> copy;
        for (const data::TaskBlock& r : live())
            if (r.title == task.title && r.id != id)
                copy = r;
        ASSERT_TRUE(copy) << k.grade;
        EXPECT_EQ(copy->adaptiveIntervalDays, k.nextDays) << k.grade;
        ASSERT_TRUE(copy->adaptiveEaseFactor);
        // Eases are sums and differences of decimals, so they are compared within a tolerance.
        EXPECT_NEAR(*copy->adaptiveEaseFactor, k.nextEase, 1e-9) << k.grade;
        // The source was at 7:00 but the copy belongs at 8:00, counted from 10 March: an interval
        // of 8 days gives 18 March, 8:00.
        EXPECT_EQ(copy->start, at(8).addDays(int(k.nextDays))) << k.grade;
    }
    // Complete, copy and reschedule: three steps.
    EXPECT_EQ(undoLabel(), s("Schedule next review"));
    undo();
    EXPECT_EQ(undoLabel(), s("Duplicate block"));
    undo();
    EXPECT_EQ(undoLabel(), s("Complete block"));
}

TEST_F(PlanningSheetsTest, ADoubleClickGradesOnceAndTurningOffCompletesNothing)
{
    data::TaskBlock task = block(s("once"), at(7), at(7, 30));
    task.adaptiveIntervalDays = 2;
    task.adaptiveEaseFactor = 2.5;
    put(task);
    auto* sheet = open<AdaptiveReviewSheet>(task);
    sheet->body()->tap(s("grade:good"));
    // Sent before events are processed, so the second grade arrives while the sheet has not yet
    // closed.
    sheet->body()->tap(s("grade:good"));
    ASSERT_TRUE(test::waitUntil([&] { return closed; }));
    test::drainEvents(50);
    // The completed task and a single copy.
    EXPECT_EQ(live().size(), 2);

    data::TaskBlock other = block(s("off"), at(11), at(11, 30));
    other.adaptiveIntervalDays = 4;
    other.adaptiveEaseFactor = 2.2;
    put(other);
    auto* off = open<AdaptiveReviewSheet>(other);
    // Turning off clears both adaptive fields and closes the sheet, but leaves the task upcoming
    // and makes no copy: the two rows from before plus this one are three.
    tap(off->body(), s("turnOff"));
    ASSERT_TRUE(test::waitUntil([&] { return closed; }));
    const data::TaskBlock after = *row(s("off"));
    EXPECT_EQ(after.state, s("upcoming"));
    EXPECT_FALSE(after.adaptiveIntervalDays);
    EXPECT_FALSE(after.adaptiveEaseFactor);
    EXPECT_EQ(live().size(), 3);
}

// ---- rewards ----

TEST_F(PlanningSheetsTest, ANewRewardIsTrimmedAndOnlyAWholeCostAboveZeroAddsIt)
{
    auto* sheet = open<RewardsSheet>();
    EXPECT_TRUE(sheet->showsEmptyMessage());
    struct Case {
        const char* name;
        const char* cost;
        bool adds;
    };
    // Spaces around a value are dropped, so " 15 " counts as 15. A fraction, zero, exponent,
    // negative or empty cost is refused, and so is a name of spaces alone.
    const Case cases[] = {{" Coffee ", " 15 ", true}, {"Tea", "12.5", false}, {"Tea", "0", false},
                          {"Tea", "1e3", false},      {"Tea", "", false},     {"   ", "10", false},
                          {"Tea", "-4", false}};
    int stored = 0;
    for (const Case& k : cases) {
        sheet->openAddRow();
        EXPECT_TRUE(sheet->addRowOpen());
        // The open add row replaces the empty message even while no reward is stored.
        EXPECT_FALSE(sheet->showsEmptyMessage());
        sheet->nameField()->setText(s(k.name));
        sheet->costField()->setText(s(k.cost));
        QTest::keyClick(sheet->costField(), Qt::Key_Return);
        // For a refused case the size below is right from the start, so without this drain a late,
        // unwanted reward would go unnoticed.
        test::drainEvents(40);
        // Return closes the row and resets both fields whether or not the reward was added; 20 is
        // the cost it starts with.
        EXPECT_FALSE(sheet->addRowOpen()) << k.cost;
        EXPECT_EQ(sheet->costField()->text(), s("20"));
        EXPECT_TRUE(sheet->nameField()->text().isEmpty());
        stored += k.adds ? 1 : 0;
        ASSERT_TRUE(test::waitUntil([&] { return sheet->rewards().size() == stored; })) << k.cost;
    }
    ASSERT_EQ(sheet->rewards().size(), 1);
    EXPECT_EQ(sheet->rewards().first().name, s("Coffee"));
    EXPECT_EQ(sheet->rewards().first().cost, 15);
}

// Tab goes from the name to the cost and back, and never out of the sheet.
TEST_F(PlanningSheetsTest, TabMovesBetweenTheAddRowsFields)
{
    // A focusable field outside the sheet, giving Tab somewhere wrong to go.
    auto* beneath = new QLineEdit(host);
    beneath->show();
    auto* sheet = open<RewardsSheet>();
    sheet->openAddRow();
    test::drainEvents(5);
    ASSERT_TRUE(sheet->nameField()->hasFocus());
    QTest::keyClicks(sheet->nameField(), s("Coffee"));
    QTest::keyClick(sheet->nameField(), Qt::Key_Tab);
    EXPECT_TRUE(sheet->costField()->hasFocus()) << "Tab did not reach the cost";
    // The cost is the last field, so Tab must wrap to the name; Backtab from the name must wrap
    // the other way.
    QTest::keyClick(sheet->costField(), Qt::Key_Tab);
    EXPECT_TRUE(sheet->nameField()->hasFocus()) << "Tab left the sheet";
    QTest::keyClick(sheet->nameField(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(sheet->costField()->hasFocus());
    EXPECT_EQ(sheet->nameField()->text(), s("Coffee"));
    EXPECT_EQ(sheet->costField()->text(), s("20"));
}

TEST_F(PlanningSheetsTest, ABalanceThatCoversTheCostRedeemsOnceAndSaysEnjoy)
{
    // A high-priority task's first completion earns 15 points.
    const data::TaskBlock made = test::await(appRepo()->createBlock(at(6), at(7)));
    // The priority is set before completing, since the completion is what earns the points.
    test::await(appRepo()->setPriority(made.id, models::TaskPriority::high));
    test::await(appRepo()->complete(made.id));
    test::await(appRepo()->addReward(s("Coffee"), 15));
    auto* sheet = open<RewardsSheet>();
    // Balance and cost are both 15, the exact limit at which redeeming is still allowed.
    ASSERT_TRUE(test::waitUntil([&] { return sheet->balance() == 15 && sheet->rewards().size() == 1; }));
    const QString key = s("redeem:") + sheet->rewards().first().id;
    ASSERT_NE(sheet->list()->hit(key), nullptr);
    // A control that is painted but inactive has an empty onTap, so this checks that the reward
    // can be redeemed.
    EXPECT_TRUE(sheet->list()->hit(key)->onTap);
    sheet->list()->tap(key);
    sheet->list()->tap(key);
    ASSERT_TRUE(test::waitUntil([&] { return sheet->balance() == 0; }));
    test::drainEvents(30);
    // A second redemption from the double tap would have charged another 15; after the drain the
    // balance must still be 0.
    EXPECT_EQ(sheet->balance(), 0);
    ASSERT_NE(shownSnackBar(host), nullptr);
    EXPECT_EQ(shownSnackBar(host)->text(), s("Enjoy \u2014 Coffee"));
    EXPECT_FALSE(sheet->list()->hit(key)->onTap);
    // One click removes it, without asking; the balance stays.
    sheet->list()->tap(s("remove:") + sheet->rewards().first().id);
    ASSERT_TRUE(test::waitUntil([&] { return sheet->rewards().isEmpty(); }));
    EXPECT_EQ(sheet->balance(), 0);
    EXPECT_TRUE(sheet->showsEmptyMessage());
}

// ---- focus sessions ----

TEST_F(PlanningSheetsTest, ASessionStartsAtTheNextWholeMinute)
{
    // Seconds are dropped and a minute is added, so even exactly 10:14:00 moves on to 10:15. The
    // last case crosses midnight into the next date.
    const struct {
        DateTime now;
        DateTime start;
    } cases[] = {
        {DateTime::local(2025, 3, 10, 10, 14, 59, 999), DateTime::local(2025, 3, 10, 10, 15)},
        {DateTime::local(2025, 3, 10, 10, 14, 0), DateTime::local(2025, 3, 10, 10, 15)},
        {DateTime::local(2025, 3, 10, 23, 59, 30), DateTime::local(2025, 3, 11, 0, 0)},
    };
    for (const auto& k : cases)
        EXPECT_EQ(FocusTemplatePicker::sessionStart(k.now), k.start) << k.now.toIso8601().toStdString();
}

TEST_F(PlanningSheetsTest, PomodoroLandsAsSevenBlocksOfOneGroupAndCentresOnItsMiddle)
{
    clock.fixed().set(DateTime::local(2025, 3, 10, 10, 14, 59));
    auto* sheet = open<FocusTemplatePicker>();
    EXPECT_TRUE(sheet->topicField()->hasFocus());
    // A double click starts one session.
    sheet->body()->tap(s("template:pomodoro"));
    sheet->body()->tap(s("template:pomodoro"));
    ASSERT_TRUE(test::waitUntil([&] { return closed; }));
    test::drainEvents(30);
    QList<data::TaskBlock> made = live();
    // live() keeps the repository's order, so the blocks are sorted by start before first and last
    // are read.
    std::sort(made.begin(), made.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    // Four sprints with a break between each pair; none follows the last sprint.
    ASSERT_EQ(made.size(), 7);
    EXPECT_EQ(made.first().start, DateTime::local(2025, 3, 10, 10, 15));
    EXPECT_EQ(made.first().title, s("Pomodoro \u00b7 1/4"));
    EXPECT_EQ(made.last().title, s("Pomodoro \u00b7 4/4"));
    int breaks = 0;
    for (const data::TaskBlock& b : made) {
        breaks += b.title == s("Break") ? 1 : 0;
        EXPECT_EQ(b.groupId, made.first().groupId);
    }
    EXPECT_EQ(breaks, 3);
    // The comparison above would also hold if no block had a group, so the id must be present as
    // well.
    EXPECT_TRUE(made.first().groupId);
    EXPECT_EQ(selected(), QStringList{made.first().id});
    // Four times 25 and three times 5 minutes is 115, so the session runs from 10:15 to 12:10 and
    // its middle is 57.5 minutes in, at 11:12:30.
    EXPECT_EQ(c().read(state::timelineViewportProvider).centerTime(), DateTime::local(2025, 3, 10, 11, 12, 30));
    EXPECT_EQ(undoLabel(), s("Start Pomodoro session"));
}

TEST_F(PlanningSheetsTest, ABlankTopicCountsAsNoneAndTheOneRoundBlockHasNoNumber)
{
    auto* sheet = open<FocusTemplatePicker>();
    QTest::keyClicks(sheet->topicField(), s("   "));
    // Return in the topic field starts nothing and leaves the sheet open; a session needs a
    // template to be tapped.
    QTest::keyClick(sheet->topicField(), Qt::Key_Return);
    test::drainEvents(20);
    EXPECT_FALSE(closed);
    EXPECT_TRUE(live().isEmpty());
    tap(sheet->body(), s("template:quick-15"));
    ASSERT_TRUE(test::waitUntil([&] { return closed; }));
    ASSERT_EQ(live().size(), 1);
    EXPECT_EQ(live().first().title, s("15 minutes"));
}

TEST_F(PlanningSheetsTest, TheStepperStopsAtItsBoundsAndTheTotalFollows)
{
    auto* sheet = open<FocusTemplatePicker>();
    // The starting values of 25, 5 and 4 rounds give 4 x 25 + 3 x 5 = 115 minutes.
    EXPECT_EQ(sheet->customTotalText(), s("Total 1h 55m"));
    QList<int> seen;
    // At the bound the control stays painted but loses its onTap, which ends the loop. The hit is
    // looked up again on each pass.
    while (sheet->body()->hit(s("work:minus"))->onTap) {
        sheet->body()->tap(s("work:minus"));
        seen << sheet->work();
    }
    // Steps are five minutes, but the one from 5 stops at 1 instead of reaching 0.
    EXPECT_EQ(seen, (QList<int>{20, 15, 10, 5, 1}));
    sheet->body()->tap(s("work:plus"));
    // Going up adds five to the current value without returning to multiples of five, so 1 becomes
    // 6. From 176 the last step is cut to 180.
    EXPECT_EQ(sheet->work(), 6);
    for (const char* key : {"work:plus", "break:plus", "rounds:plus"})
        while (sheet->body()->hit(s(key))->onTap)
            sheet->body()->tap(s(key));
    EXPECT_EQ(sheet->work(), 180);
    EXPECT_EQ(sheet->rest(), 60);
    EXPECT_EQ(sheet->rounds(), 12);
    // Twelve rounds of 180 minutes and eleven breaks of 60 are 2160 + 660 = 2820 minutes, 47 hours
    // exactly, so no minutes are shown.
    EXPECT_EQ(sheet->customTotalText(), s("Total 47h"));
    EXPECT_FALSE(sheet->body()->hit(s("rounds:plus"))->onTap);
    EXPECT_TRUE(sheet->body()->hit(s("rounds:minus"))->onTap);
}

TEST_F(PlanningSheetsTest, TheSessionBarDrawsFourSprintsWithThreeBreaksOrOneFullSegment)
{
    const QRectF bar(0, 0, SessionBar::kWidth, SessionBar::kHeight);
    const auto pomodoro = *models::builtInFocusTemplate(u"pomodoro");
    const QList<SessionBar::Segment> parts = SessionBar::segments(pomodoro, bar);
    ASSERT_EQ(parts.size(), 7);
    int rests = 0;
    for (const auto& part : parts)
        rests += part.rest ? 1 : 0;
    EXPECT_EQ(rests, 3);
    // Widths follow the durations, 25 to 5 minutes, and the last segment ends at the bar's right
    // edge.
    EXPECT_NEAR(parts.first().rect.width(), 5 * parts.at(1).rect.width(), 1e-9);
    EXPECT_NEAR(parts.last().rect.right(), SessionBar::kWidth, 1e-9);
    const auto quick = SessionBar::segments(*models::builtInFocusTemplate(u"quick-15"), bar);
    ASSERT_EQ(quick.size(), 1);
    EXPECT_EQ(quick.first().rect, bar);
    // No break: four sprints back to back.
    EXPECT_EQ(SessionBar::segments(models::customFocusTemplate(Duration::fromMinutes(25), Duration::zero(), 4), bar)
                  .size(),
              4);
}

} // namespace
} // namespace tavrin::widgets::palette
