// The inspector's task sections in a real panel over the app's repository:
// checklist, time log, sub-tasks, comments, routine and board rows and the
// recurrence rows, and what they draw.
#include "widgets/inspector/inspector_fixture.h"

#include "models/tasks/task_block_x.h"
#include "models/time/formatting.h"
#include "state/workspace/moodboard_state.h"
#include "state/workspace/workspace_state.h"
#include "support/test_env.h"
#include "theme/tavrix_colors.h"
#include "widgets/controls/date_time_pickers.h"
#include "widgets/board/framed_preview.h"
#include "widgets/inspector/checklist_section.h"
#include "widgets/inspector/comments_section.h"
#include "widgets/inspector/recurrence_section.h"
#include "widgets/inspector/stack_board_rows.h"
#include "widgets/inspector/subtasks_section.h"
#include "widgets/inspector/task_sections.h"
#include "widgets/inspector/time_log_section.h"

#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>

namespace tavrin::widgets::inspector {
namespace {

using models::ChecklistItem;
using models::CompletedSegment;
using models::TaskComment;

QString s(const char* text) { return QString::fromUtf8(text); }

ChecklistItem step(const char* id, bool done = false, std::optional<QString> parent = std::nullopt)
{
    ChecklistItem item;
    item.id = s(id);
    item.text = s("Step ") + s(id);
    item.done = done;
    item.parentId = std::move(parent);
    return item;
}

// Writes a sub-step as "parent>id" and a top-level step as its bare id, so one comparison covers
// both order and nesting.
QStringList shape(const QList<ChecklistItem>& items)
{
    QStringList out;
    for (const ChecklistItem& i : items)
        out.append(i.parentId ? *i.parentId + s(">") + i.id : i.id);
    return out;
}

class TaskSections : public test::InspectorTest {
protected:
    void SetUp() override
    {
        InspectorTest::SetUp();
        registerTaskSections();
    }
    void TearDown() override
    {
        using IS = InspectorSection;
        // The makers are registered outside the panel and would outlast this test, so each one is
        // cleared here before the base fixture goes.
        for (IS section : {IS::checklist, IS::timeLog, IS::subtasks, IS::comments, IS::taskStack, IS::board, IS::recurrence,
                            IS::collection, IS::voice, IS::attachments})
            setSectionMaker(section, nullptr);
        InspectorTest::TearDown();
    }
    // Polls until the panel has built a section of this type, then refreshes it so the caller sees
    // current data. Gives null if none turns up in time, so callers assert on the result before
    // using it.
    template <typename T>
    T* section()
    {
        T* found = nullptr;
        test::waitUntil([&] {
            settle(panel);
            found = panel->findChild<T*>();
            return found != nullptr;
        });
        if (found)
            found->refreshNow();
        return found;
    }
    QString undoLabel()
    {
        // Lets the last write's follow-up events run first; read at once, the label could still be
        // that of the edit before.
        test::drainEvents(20);
        return c().read(state::undoManagerProvider).undoLabel.value_or(QString());
    }
    void openTask(const QString& id) { panel = open(id, 900); }

    InspectorPanel* panel = nullptr;
};

// ---- checklist ----

TEST(ChecklistRules, IndentTargetsDeletionAndNormalizing)
{
    const QList<ChecklistItem> abc{step("A"), step("B", false, s("A")), step("C")};
    EXPECT_EQ(indentTargetFor(abc, s("A")), std::nullopt) << "the first step has nothing to go under";
    // The step just before C is B, which is itself a sub-step, so the search goes on back to A.
    EXPECT_EQ(indentTargetFor(abc, s("C")), s("A")) << "a step after a sub-step goes under the nearest top-level step";
    EXPECT_EQ(indentTargetFor(abc, s("missing")), std::nullopt);
    // Indenting a step with sub-steps lifts them to the top level.
    const QList<ChecklistItem> nested{step("A"), step("B"), step("B1", false, s("B"))};
    QList<ChecklistItem> indented = nested;
    // B now sits under A while B1 still names B. Nesting is one level deep, so normalize has to
    // lift B1 out.
    indented[1].parentId = s("A");
    EXPECT_EQ(shape(ChecklistItem::normalize(indented)), (QStringList{"A", "A>B", "B1"}));
    // Deleting one keeps its sub-steps as top-level steps with their state.
    QList<ChecklistItem> withDone = nested;
    // The done mark is set on B1, the step that survives, to show that being lifted does not reset
    // it.
    withDone[2].done = true;
    const QList<ChecklistItem> left = withoutStep(withDone, s("B"));
    EXPECT_EQ(shape(left), (QStringList{"A", "B1"}));
    EXPECT_TRUE(left[1].done);
    // Steps naming each other as parents both stand at the top level.
    const QList<ChecklistItem> loop{step("X", false, s("Y")), step("Y", false, s("X"))};
    // Following the parents here would never end: X leads to Y and Y back to X. Normalizing has to
    // break the loop without losing either step.
    EXPECT_EQ(shape(ChecklistItem::normalize(loop)), (QStringList{"X", "Y"}));
    EXPECT_EQ(checklistCount({}), QString());
    EXPECT_EQ(checklistCount({step("a", true), step("b", true), step("c"), step("d"), step("e")}), s("2 / 5 done"));
}

TEST(ChecklistRules, CheckpointsStayInsideTheTask)
{
    struct Case {
        DateTime start, end;
        QTime chosen;
        DateTime want;
    };
    // The cases lie in March 2025. For a task from the 10th 22:00 to the 11th 02:00, 01:00 on the
    // 10th is before the start, but on the 11th it fits. 21:00 is too early on the 10th and too
    // late on the 11th, so the start is used.
    const auto d = [](int day, int h, int m = 0) { return DateTime::local(2025, 3, day, h, m); };
    const Case cases[] = {
        {d(10, 9), d(10, 10), QTime(8, 0), d(10, 9)},       // before: the start
        {d(10, 9), d(10, 10), QTime(11, 0), d(10, 10)},     // after: the end
        {d(10, 9), d(10, 10), QTime(9, 30), d(10, 9, 30)},  // inside
        {d(10, 22), d(11, 2), QTime(1, 0), d(11, 1)},       // over midnight: the next day
        {d(10, 22), d(11, 2), QTime(21, 0), d(10, 22)},     // neither day fits: the start
        {d(10, 10), d(10, 9), QTime(9, 30), d(10, 10)},     // a task ending before it starts: its start
    };
    for (const Case& c : cases)
        EXPECT_EQ(checkpointFor(c.chosen, c.start, c.end), c.want) << c.chosen.toString().toStdString();
}

TEST(ChecklistRules, ACheckpointAcrossTheClockChangeTakesTheNextCalendarDay)
{
    test::ScopedTimeZone zone("Europe/Berlin");
    // Clocks in Berlin go from 02:00 straight to 03:00 in this night, so the task lasts five
    // hours, not six, and adding a fixed 24 hours shifts the wall time by one hour.
    const DateTime start = DateTime::local(2026, 3, 28, 22, 0);
    const DateTime end = DateTime::local(2026, 3, 29, 4, 0);
    EXPECT_EQ(checkpointFor(QTime(3, 30), start, end), DateTime::local(2026, 3, 29, 3, 30))
        << "24 hours on is 04:30 after the clock change, past the end";
}

TEST_F(TaskSections, ChecklistShowsProgressAndTwoTicksInOneWriteBothStay)
{
    data::TaskBlock t = block(s("t"), at(9), at(10));
    t.checklistJson = models::encodeChecklist({step("a", true), step("b", true), step("c"), step("d"), step("e")});
    put(t);
    openTask(s("t"));
    auto* list = section<ChecklistSection>();
    ASSERT_TRUE(list);
    ASSERT_TRUE(list->progressFill());
    // Two of five steps are done, a ratio of 0.4, and 0.4 of a 48 wide track is 19.2.
    EXPECT_DOUBLE_EQ(list->progressFill()->width(), 19.2);
    EXPECT_EQ(list->progressColor(), theme::color(panel->snapshot().colors.accent));
    EXPECT_TRUE(list->hit(s("save"))->onTap);
    EXPECT_FALSE(list->hit(s("indent:a"))) << "the first step offers no indent";
    EXPECT_TRUE(list->hit(s("indent:b")));

    // Both taps before the first write comes back.
    ASSERT_TRUE(list->tap(s("tick:c")));
    ASSERT_TRUE(list->tap(s("tick:d")));
    // Waits for both ticks in the same row. Had the second tap started from the stored list
    // instead of the first tap's result, its write would have put "c" back to open.
    ASSERT_TRUE(waitRow(s("t"), [](const data::TaskBlock& r) {
        const auto items = models::TaskBlockX::checklist(r);
        return items.size() == 5 && items[2].done && items[3].done;
    })) << "a tick was lost";
    EXPECT_EQ(undoLabel(), s("Edit checklist"));
    // With a to d done, this is the last open step, so the ratio reaches 1 and the bar changes
    // from the accent to the success colour.
    ASSERT_TRUE(list->tap(s("tick:e")));
    ASSERT_TRUE(test::waitUntil([&] {
        settle(panel);
        return list->progressColor() == theme::color(panel->snapshot().colors.success);
    })) << "every step done is not drawn in the success colour";
}

TEST_F(TaskSections, AnEmptyChecklistAddsTrimmedStepsAndKeepsBlankInput)
{
    put(s("t"), at(9), at(10));
    openTask(s("t"));
    auto* list = section<ChecklistSection>();
    ASSERT_TRUE(list);
    EXPECT_FALSE(list->progressFill());
    // There are no steps to save as a snippet, yet inserting one into an empty list must still
    // work.
    EXPECT_FALSE(list->hit(s("save"))->onTap) << "save is on for an empty checklist";
    EXPECT_TRUE(list->hit(s("insert"))->onTap);
    list->addField()->setText(s("   "));
    list->addStep();
    // Blank input adds no step and is left in the field as typed.
    EXPECT_EQ(list->addField()->text(), s("   ")) << "blank input was taken";
    list->addField()->setText(s("  Buy milk "));
    list->addStep();
    // The field is cleared as soon as the step is taken, before the write has reached the row,
    // which is why the row is waited for separately.
    EXPECT_TRUE(list->addField()->text().isEmpty());
    ASSERT_TRUE(waitRow(s("t"), [](const data::TaskBlock& r) {
        const auto items = models::TaskBlockX::checklist(r);
        return items.size() == 1 && items[0].text == s("Buy milk") && !items[0].done;
    }));
    list->toggleMode(ChecklistSection::SnippetMode::inserting);
    EXPECT_EQ(list->snippetMode(), ChecklistSection::SnippetMode::inserting);
    // The two modes exclude each other: asking for the second replaces the first and does not just
    // close it.
    list->toggleMode(ChecklistSection::SnippetMode::saving);
    EXPECT_EQ(list->snippetMode(), ChecklistSection::SnippetMode::saving) << "the other mode did not switch over";
    list->nameField()->setText(s(" "));
    list->saveSnippet();
    EXPECT_EQ(list->snippetMode(), ChecklistSection::SnippetMode::saving) << "an empty name closed the saving mode";
}

// ---- time log ----

TEST(TimeLogRules, TotalsRowsAndTooltips)
{
    // Eight segments of 25 minutes make 200 minutes, which is 3h 20m. They are on successive days
    // in rising order, so the last one appended is the latest.
    QList<CompletedSegment> eight;
    for (int i = 0; i < 8; ++i) {
        const DateTime start = DateTime::local(2025, 3, 1 + i, 9, 0);
        eight.append({start, start + Duration::fromMinutes(25)});
    }
    EXPECT_EQ(loggedSummary(eight), s("3h 20m logged \u00B7 8 segments"));
    const auto rows = latestSegments(eight);
    // The list is cut to six rows, newest first: indexes 7 down to 2. The two oldest segments drop
    // out, so the last row is eight[2].
    ASSERT_EQ(rows.size(), 6);
    EXPECT_EQ(rows.front().start, eight.back().start) << "not the latest first";
    EXPECT_EQ(rows.back().start, eight[2].start);

    const QList<CompletedSegment> one{{DateTime::local(2025, 3, 1, 9), DateTime::local(2025, 3, 1, 9, 45)}};
    EXPECT_EQ(loggedSummary(one), s("45m logged \u00B7 1 segment"));
    EXPECT_EQ(timeLogTooltip(one), s("45m logged \u00B7 add another span"));
    EXPECT_EQ(timeLogTooltip({}), s("Log time worked"));
    EXPECT_EQ(loggedSummary({}), QString());
}

TEST_F(TaskSections, LogAtOnceLogsTheHalfHourBeforeOpeningAndAnEmptySpanIsRefused)
{
    put(s("t"), at(9), at(10));
    openTask(s("t"));
    auto* log = section<TimeLogSection>();
    ASSERT_TRUE(log);
    EXPECT_TRUE(log->summary().isEmpty());
    EXPECT_EQ(panel->hit(s("time-log"))->tooltip, s("Log time worked"));
    // Compared for equality with the dialog's end below, so the clock must give the same value
    // here and when the dialog opens.
    const DateTime now = DateTime::now();
    ASSERT_TRUE(log->tap(s("log")));
    ASSERT_TRUE(test::waitUntil([&] { return log->dialog() != nullptr; }));
    TimeLogDialog* dialog = log->dialog();
    EXPECT_EQ(dialog->end(), now);
    EXPECT_EQ(dialog->start(), now - Duration::fromMinutes(30));
    // A span of zero length counts as an error too: the end must be later than the start, not
    // equal to it. While the error stands the log button is off.
    dialog->setEnd(dialog->start());
    EXPECT_EQ(dialog->errorText(), s("End has to be after start"));
    EXPECT_FALSE(dialog->logButton()->isEnabled());
    dialog->setEnd(now);
    EXPECT_TRUE(dialog->errorText().isEmpty());
    QTest::mouseClick(dialog->logButton(), Qt::LeftButton);
    ASSERT_TRUE(waitRow(s("t"), [&](const data::TaskBlock& r) {
        const auto segs = models::TaskBlockX::completedSegments(r);
        return segs.size() == 1 && segs[0].start == now - Duration::fromMinutes(30) && segs[0].end == now;
    }));
    EXPECT_EQ(undoLabel(), s("Log time"));
    // The row already has the segment, but the section and the panel's tooltip follow through the
    // watch, so both are brought up to date until the summary appears.
    ASSERT_TRUE(test::waitUntil([&] {
        settle(panel);
        log->refreshNow();
        return log->summary() == s("30m logged \u00B7 1 segment");
    }));
    EXPECT_EQ(panel->hit(s("time-log"))->tooltip, s("30m logged \u00B7 add another span"));
}

// Answers the pickers and counts the questions.
struct Pickers : DateTimePickers {
    // An answer left empty stands for a picker the user cancelled.
    std::optional<QDate> date;
    std::optional<QTime> time;
    int asked = 0;
    Task<std::optional<QDate>> pickDate(QWidget*, DatePickRequest) override
    {
        ++asked;
        co_return date;
    }
    Task<std::optional<QTime>> pickTime(QWidget*, TimePickRequest) override
    {
        ++asked;
        co_return time;
    }
};

TEST(TimeLogDialogs, ADateWithACancelledTimeChangesNothing)
{
    auto pickers = std::make_shared<Pickers>();
    // The pickers are installed for the whole process, so the earlier ones are kept and put back
    // at the end; later tests would otherwise get these canned answers.
    const auto previous = DateTimePickers::install(pickers);
    const DateTime now = DateTime::local(2025, 3, 10, 12, 0);
    TimeLogDialog dialog(now, nullptr);
    // The date is answered but the time is still empty, so the first pick ends as cancelled in its
    // second question.
    pickers->date = QDate(2025, 3, 9);
    test::await(dialog.pick(true));
    // Two questions show that the time was really asked for. The start staying at 11:30 shows that
    // the date is not applied by itself.
    EXPECT_EQ(pickers->asked, 2);
    EXPECT_EQ(dialog.start(), now - Duration::fromMinutes(30));
    pickers->time = QTime(7, 15);
    test::await(dialog.pick(true));
    // With both answers present, date and time are joined into one new start.
    EXPECT_EQ(dialog.start(), DateTime::local(2025, 3, 9, 7, 15));
    DateTimePickers::install(previous);
}

// ---- sub-tasks ----

TEST_F(TaskSections, SubTasksAddAfterTheLatestTickReopenAndLeave)
{
    put(s("p"), at(9), at(12));
    data::TaskBlock a = block(s("a"), at(9), at(10));
    a.parentId = s("p");
    data::TaskBlock b = block(s("b"), at(10), at(10, 30));
    b.parentId = s("p");
    put(a);
    put(b);
    openTask(s("p"));
    auto* subs = section<SubtasksSection>();
    ASSERT_TRUE(subs);
    // The sub-tasks reach the section through a watch on the database, so their number is polled
    // rather than checked once.
    ASSERT_TRUE(test::waitUntil([&] {
        subs->refreshNow();
        return subs->subtasks().size() == 2;
    }));
    EXPECT_EQ(subtaskCount(subs->subtasks()), s("0/2"));
    subs->addField()->setText(s("  "));
    subs->add();
    EXPECT_EQ(subs->addField()->text(), s("  "));
    subs->addField()->setText(s("Draft"));
    subs->add();
    EXPECT_TRUE(subs->addField()->text().isEmpty());
    ASSERT_TRUE(test::waitUntil([&] {
        subs->refreshNow();
        return subs->subtasks().size() == 3;
    })) << "the new sub-task did not come through the watch";
    const data::TaskBlock draft = subs->subtasks().last();
    EXPECT_EQ(draft.title, s("Draft"));
    // The new sub-task begins where the latest one ends: "b" runs to 10:30, so "Draft" gets 10:30
    // to 11:00, half an hour.
    EXPECT_EQ(draft.start, at(10, 30));
    EXPECT_EQ(draft.end, at(11));

    ASSERT_TRUE(subs->tap(s("tick:a")));
    ASSERT_TRUE(test::waitUntil([&] {
        subs->refreshNow();
        return subtaskCount(subs->subtasks()) == s("1/3");
    }));
    EXPECT_EQ(undoLabel(), s("Complete block"));
    // The same tick works both ways: a second tap on a completed sub-task reopens it, with an undo
    // label of its own.
    ASSERT_TRUE(subs->tap(s("tick:a")));
    ASSERT_TRUE(test::waitUntil([&] {
        subs->refreshNow();
        return subtaskCount(subs->subtasks()) == s("0/3");
    }));
    EXPECT_EQ(undoLabel(), s("Reopen block"));
    EXPECT_EQ(subs->tooltipOf(s("remove:b")), s("Remove from this task \u2014 keeps the task itself"));
    ASSERT_TRUE(subs->tap(s("remove:b")));
    ASSERT_TRUE(test::waitUntil([&] {
        subs->refreshNow();
        return subs->subtasks().size() == 2;
    }));
    EXPECT_EQ(undoLabel(), s("Remove from parent"));
    // Removing cuts the link to the parent and nothing more: the row still exists, is not marked
    // deleted and has no parent id.
    EXPECT_TRUE(row(s("b")) && !row(s("b"))->deleted && !row(s("b"))->parentId);
}

TEST_F(TaskSections, ASubTaskShowsNoSubTasksSection)
{
    put(s("p"), at(9), at(12));
    data::TaskBlock a = block(s("a"), at(9), at(10));
    a.parentId = s("p");
    put(a);
    openTask(s("a"));
    auto* subs = section<SubtasksSection>();
    ASSERT_TRUE(subs);
    // The section object is still created for a sub-task, but it takes no height and offers
    // nothing to tap, so nesting cannot go deeper from here.
    EXPECT_EQ(subs->heightForWidth(400), 0);
    EXPECT_TRUE(subs->hits().isEmpty());
}

// ---- comments ----

TEST_F(TaskSections, CommentsAddTrimmedEditOnlyOnChangeAndShowTheEditTime)
{
    data::TaskBlock t = block(s("t"), at(9), at(10));
    // The first comment was never edited; the second was written at 7:30 and edited at 7:45, so
    // its line must show the later time and the edited mark.
    t.commentsJson = models::encodeComments({{s("c1"), s("first"), at(7), std::nullopt},
                                             {s("c2"), s("second"), at(7, 30), at(7, 45)}});
    put(t);
    openTask(s("t"));
    auto* notes = section<CommentsSection>();
    ASSERT_TRUE(notes);
    ASSERT_EQ(notes->comments().size(), 2);
    EXPECT_EQ(commentTimeText(notes->comments()[0]), models::formatDateTime(at(7)));
    EXPECT_EQ(commentTimeText(notes->comments()[1]), models::formatDateTime(at(7, 45)) + s("  (edited)"));

    // The same text after trimming writes nothing.
    const QString before = row(s("t"))->commentsJson;
    notes->toggleEditing(s("c1"));
    ASSERT_TRUE(notes->editField(s("c1")));
    notes->editField(s("c1"))->setPlainText(s("  first \n"));
    notes->save(s("c1"));
    EXPECT_FALSE(notes->editing(s("c1")));
    // There is no event to wait for when nothing should be written, so a stray write is given time
    // to arrive before the comparison.
    test::drainEvents(100);
    EXPECT_EQ(row(s("t"))->commentsJson, before);

    notes->addField()->setPlainText(s("  hi \n"));
    notes->add();
    EXPECT_TRUE(notes->addField()->toPlainText().isEmpty());
    ASSERT_TRUE(waitRow(s("t"), [](const data::TaskBlock& r) {
        const auto all = models::TaskBlockX::comments(r);
        return all.size() == 3 && all[2].text == s("hi");
    }));
    EXPECT_EQ(undoLabel(), s("Add comment"));

    notes->toggleEditing(s("c1"));
    notes->editField(s("c1"))->setPlainText(s("changed"));
    notes->save(s("c1"));
    ASSERT_TRUE(waitRow(s("t"), [](const data::TaskBlock& r) {
        const auto all = models::TaskBlockX::comments(r);
        // The edit time is required as well as the new text; it is what makes the comment show as
        // edited.
        return all.size() == 3 && all[0].text == s("changed") && all[0].edited;
    }));
    EXPECT_EQ(undoLabel(), s("Edit comment"));
    ASSERT_TRUE(notes->tap(s("delete:c2")));
    // Three comments less "c2" leave the changed first one and the added "hi".
    ASSERT_TRUE(waitRow(s("t"), [](const data::TaskBlock& r) { return models::TaskBlockX::comments(r).size() == 2; }));
    EXPECT_EQ(undoLabel(), s("Delete comment"));
}

TEST_F(TaskSections, FiveThousandCommentsLayOutKeyedAndEnterSubmits)
{
    data::TaskBlock t = block(s("t"), at(9), at(10));
    QList<TaskComment> many;
    for (int i = 0; i < 5000; ++i)
        many.append({s("c") + QString::number(i), s("comment ") + QString::number(i), at(7), std::nullopt});
    t.commentsJson = models::encodeComments(many);
    put(t);
    openTask(s("t"));
    auto* notes = section<CommentsSection>();
    ASSERT_TRUE(notes);
    EXPECT_EQ(notes->comments().size(), 5000);
    // The last comment can be hit without any scrolling, so the layout covers the whole list and
    // not just the part in view.
    EXPECT_TRUE(notes->hit(s("delete:c4999")));
    // At more than 30 for each comment the height passes 150000, which rules out rows that
    // collapse or lie on top of each other.
    EXPECT_GT(notes->heightForWidth(400), 5000 * 30);
    // Shift+Enter breaks the line; Enter submits.
    notes->addField()->setFocus();
    QTest::keyClicks(notes->addField(), s("one"));
    QTest::keyClick(notes->addField(), Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(notes->addField(), s("two"));
    // Checked before the plain Enter, since submitting clears the field.
    EXPECT_EQ(notes->addField()->toPlainText(), s("one\ntwo"));
    QTest::keyClick(notes->addField(), Qt::Key_Return);
    ASSERT_TRUE(waitRow(s("t"), [](const data::TaskBlock& r) {
        const auto all = models::TaskBlockX::comments(r);
        return all.size() == 5001 && all.last().text == s("one\ntwo");
    }));
}

// ---- routine and board rows ----

TEST(StackAndBoardRows, RoutineLinesAndTheFramedBoard)
{
    // The day count picks the wording: several days, a singular "day" for one, and a different
    // sentence for zero instead of "0 days together".
    EXPECT_EQ(stackLine(3, 12), s("3 tasks \u00B7 12 days together"));
    EXPECT_EQ(stackLine(3, 1), s("3 tasks \u00B7 1 day together"));
    EXPECT_EQ(stackLine(3, 0), s("3 tasks in this routine"));

    const auto card = [](const char* id, double x, double y, double w, double h) {
        data::BoardItem item;
        item.id = s(id);
        item.kind = s("note");
        item.x = x;
        item.y = y;
        item.width = w;
        item.height = h;
        return item;
    };
    // The cards span 0 to 360 across and 0 to 240 down. A margin of 16 on each side gives the 392
    // by 272 frame, and the scale fits its height of 272 into 69.
    const BoardThumbnail thumb = boardThumbnail({card("a", 0, 0, 100, 50), card("b", 300, 200, 60, 40)}, {});
    ASSERT_TRUE(thumb.framed);
    EXPECT_DOUBLE_EQ(thumb.framed->width(), 392);
    EXPECT_DOUBLE_EQ(thumb.framed->height(), 272);
    // Without a stored crop the thumbnail shows the whole frame; a stored crop, as below, takes
    // its place.
    EXPECT_EQ(thumb.crop, thumb.framed);
    EXPECT_DOUBLE_EQ(thumb.scale, 69.0 / 272.0);
    EXPECT_EQ(thumb.label, s("Board \u00B7 2"));
    models::ContentFrame cropped;
    cropped.crop = models::CropRect{0, 0, 100, 50};
    EXPECT_EQ(boardThumbnail({card("a", 0, 0, 100, 50)}, cropped).crop, cropped.crop);
    // With no cards there is nothing to measure, so the frame stays empty rather than being a
    // rectangle of no size.
    EXPECT_FALSE(boardThumbnail({}, {}).framed);
}

TEST_F(TaskSections, AnEmptyBoardOpensTheBoardOnATap)
{
    put(s("t"), at(9), at(10));
    // The task is selected first so that the check at the end can see the selection being cleared;
    // it would pass on an empty selection otherwise.
    c().read(state::selectionProvider.notifier()).selectOnly(s("t"));
    openTask(s("t"));
    auto* board = section<TaskBoardRow>();
    ASSERT_TRUE(board);
    EXPECT_TRUE(board->items().isEmpty());
    EXPECT_EQ(board->tooltipOf(s("remove")), s("Remove from page"));
    ASSERT_TRUE(board->tap(s("card")));
    // An empty board has no preview to show, so one tap opens it directly. It names the task as
    // the board's owner and drops the selection.
    EXPECT_TRUE(c().read(state::moodboardOpenProvider));
    EXPECT_EQ(c().read(state::openBoardBlockProvider), s("t"));
    EXPECT_TRUE(c().read(state::selectionProvider).ids.isEmpty());
}

TEST_F(TaskSections, ABoardWithCardsOpensItsFramedPreviewThenTheBoard)
{
    put(s("t"), at(9), at(10));
    data::BoardItem item;
    item.id = s("card");
    item.blockId = s("t");
    item.kind = s("note");
    item.x = 0;
    item.y = 0;
    item.width = 220;
    item.height = 140;
    item.createdAt = at(7);
    item.updatedAt = at(7);
    // The card is stored before the task is opened and still arrives by a watch, hence the polling
    // for one item below.
    wait(db->upsertBoardItem(item.toCompanion()));
    c().read(state::selectionProvider.notifier()).selectOnly(s("t"));
    openTask(s("t"));
    auto* board = section<TaskBoardRow>();
    ASSERT_TRUE(board);
    ASSERT_TRUE(test::waitUntil([&] {
        board->refreshNow();
        return board->items().size() == 1;
    }));
    ASSERT_TRUE(board->tap(s("card")));
    board->refreshNow();
    ASSERT_TRUE(board->preview());
    // With cards on the board the first tap stays inside the inspector: the preview unfolds in the
    // row and the board itself remains closed.
    EXPECT_FALSE(c().read(state::moodboardOpenProvider));
    // The row takes its height from the open preview, so the sections below it move down to make
    // room.
    EXPECT_EQ(board->heightForWidth(board->width()), board->preview()->preferredHeight());

    // A drag in the frame stores what it shows as the crop.
    widgets::board::PreviewViewer* viewer = board->preview()->viewer();
    // The drag needs a viewer that has its size and has fitted the cards. Before that its scale is
    // still 1 and the crop would be worked out from the wrong transform.
    ASSERT_TRUE(test::waitUntil([&] { return viewer->width() > 0 && viewer->transform().scale != 1; }));
    QTest::mousePress(viewer, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(viewer, QPoint(140, 100));
    QTest::mouseRelease(viewer, Qt::LeftButton, {}, QPoint(140, 100));
    // The crop is read from the database, not from the viewer, so this also proves that the end of
    // the drag was written to the task's row.
    ASSERT_TRUE(test::waitUntil([&] {
        const auto row = wait(db->getBlock(s("t")));
        return row && models::TaskBlockX::boardFrame(*row).crop.has_value();
    }));

    // The open button opens the task's board and leaves the task.
    QTest::mouseClick(board->preview()->button(2), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return c().read(state::moodboardOpenProvider); }));
    EXPECT_EQ(c().read(state::openBoardBlockProvider), s("t"));
    EXPECT_TRUE(c().read(state::selectionProvider).ids.isEmpty());
}

// ---- recurrence ----

TEST_F(TaskSections, RecurrenceCountsTheFamilyAndShowsTheLastThirty)
{
    const char* states[] = {"completed", "missed", "upcoming"};
    for (int i = 0; i < 37; ++i) {
        // The day runs past the end of April on purpose: i = 17 gives April 31, which has to roll
        // over to May 1. The tooltip check on "r17" relies on it.
        const DateTime start = DateTime::local(2025, 4, 14 + i, 9);
        data::TaskBlock t = block(s("r") + QString::number(i), start, start + Duration::fromHours(1));
        t.recurrenceId = s("series");
        // Splits the 37 tasks into 20 completed (0 to 19), 5 missed (20 to 24) and 12 upcoming (25
        // to 36).
        t.state = s(i < 20 ? states[0] : i < 25 ? states[1] : states[2]);
        put(t);
    }
    // An upcoming one: a completed task opens read-only.
    openTask(s("r30"));
    auto* rec = section<RecurrenceSection>();
    ASSERT_TRUE(rec);
    ASSERT_TRUE(test::waitUntil([&] {
        rec->refreshNow();
        return rec->family().size() == 37;
    }));
    EXPECT_EQ(rec->countsText(), s("20 done \u00B7 5 missed of 37"));
    const QStringList squares = rec->squareIds();
    // The counts take in the whole family while the squares stop at thirty: 37 less 30 leaves out
    // r0 to r6, so the first square is r7 and the last r36.
    ASSERT_EQ(squares.size(), 30);
    EXPECT_EQ(squares.front(), s("r7"));
    EXPECT_EQ(squares.back(), s("r36"));
    // r6 (Apr 20) is before the last thirty.
    EXPECT_EQ(rec->tooltipOf(s("day:r17")), s("May 1 \u00B7 done"));
    EXPECT_EQ(dayCellTooltip(*row(s("r6"))), s("Apr 20 \u00B7 done"));
    ASSERT_TRUE(rec->tap(s("day:r31")));
    // Tapping a day moves the selection to that day's task alone.
    EXPECT_EQ(c().read(state::selectionProvider).soleId(), s("r31"));
}

TEST(RecurrenceRules, BestWeekdayAndTooltips)
{
    // The list is indexed from 0, and entries 1 and 2 share the best ratio.
    EXPECT_EQ(bestWeekday({0.5, 1, 1, 0, 0, 0, 0}), 1) << "a tie goes to the earlier weekday";
    // A week with nothing done has no best day, so the result is empty rather than the first
    // weekday.
    EXPECT_EQ(bestWeekday({0, 0, 0, 0, 0, 0, 0}), std::nullopt);
    EXPECT_EQ(dayBarTooltip(0.5), s("50% done"));
    // Two thirds is 66.7 percent, so the text rounds to the nearest whole number and does not cut
    // off.
    EXPECT_EQ(dayBarTooltip(2.0 / 3), s("67% done"));
    EXPECT_EQ(dayBarTooltip(0), s("nothing resolved on this day"));
    data::TaskBlock may;
    may.start = DateTime::local(2026, 5, 20, 9);
    may.end = DateTime::local(2026, 5, 20, 10);
    may.state = s("completed");
    EXPECT_EQ(dayCellTooltip(may), s("May 20 \u00B7 done"));
}

// ---- pixels ----

TEST(SectionPixels, TheDotGridTouchesOnlyItsCentres)
{
    const theme::TavrixColors c = theme::TavrixColors::dark();
    QImage image(150, 96, QImage::Format_ARGB32);
    image.fill(QColor::fromRgba(c.surfaceRaised));
    {
        // The inner block ends the painter before the pixels are read, so the drawing is finished
        // by then.
        QPainter p(&image);
        paintMiniDotGrid(p, QSizeF(150, 96), c.textFaint);
    }
    int dots = 0;
    for (int y = 0; y < 96; ++y) {
        for (int x = 0; x < 150; ++x) {
            if (image.pixel(x, y) == c.surfaceRaised)
                continue;
            // Pixel (x, y) covers [x, x + 1): its centre is x + 0.5.
            const double cx = 8 + 16 * std::round((x + 0.5 - 8) / 16);
            const double cy = 8 + 16 * std::round((y + 0.5 - 8) / 16);
            // Allows the two pixels next to a centre in each direction: for 24 these are 23 and
            // 24, both 0.5 away, while 22 is 1.5 away and fails.
            EXPECT_LE(std::abs(x + 0.5 - cx), 1.0) << x << "," << y;
            EXPECT_LE(std::abs(y + 0.5 - cy), 1.0) << x << "," << y;
        }
    }
    // The loop above would also pass on an image without dots, so this one counts them. Nine
    // centres (8 to 136) fit in a width of 150 and six (8 to 88) in a height of 96, which makes
    // 54.
    for (int j = 0; j < 6; ++j)
        for (int i = 0; i < 9; ++i)
            dots += image.pixel(8 + 16 * i, 8 + 16 * j) != c.surfaceRaised || image.pixel(7 + 16 * i, 7 + 16 * j) != c.surfaceRaised;
    EXPECT_EQ(dots, 54);
}

TEST(SectionPixels, WeekdayBarsByRatio)
{
    const theme::TavrixColors c = theme::TavrixColors::dark();
    struct Case {
        double ratio;
        bool best;
        int height;
        quint32 color;
    };
    // The height does not simply follow the ratio: one half gives 19 rather than 17 of the 34, and
    // zero still leaves a stub of 2. The best day and the empty day each have a colour of their
    // own.
    const Case cases[] = {{1, true, 34, 0xFF34D399}, {0.5, false, 19, 0xFF8F8C85}, {0, false, 2, 0xFF242424}};
    for (const Case& k : cases) {
        QImage image(20, 40, QImage::Format_ARGB32);
        image.fill(QColor::fromRgba(c.surfaceRaised));
        {
            QPainter p(&image);
            paintDayBar(p, QRectF(0, 3, 20, 34), k.ratio, k.best, c);
        }
        int tall = 0;
        // Counts the changed pixels down the middle column, which gives the bar's height wherever
        // it stands.
        for (int y = 0; y < 40; ++y)
            tall += image.pixel(10, y) != c.surfaceRaised;
        EXPECT_EQ(tall, k.height) << k.ratio;
        // The bar's area covers rows 3 to 36, so row 36 is its bottom row. Even the stub of 2 must
        // reach it, which shows that the bars stand on the floor of the area.
        const QColor mid = QColor::fromRgba(image.pixel(10, 36));
        const QColor want = QColor::fromRgba(k.color);
        // A difference of 2 in each channel is let through, so slight rounding in the drawing does
        // not fail the test.
        EXPECT_LE(std::abs(mid.red() - want.red()), 2) << k.ratio;
        EXPECT_LE(std::abs(mid.green() - want.green()), 2) << k.ratio;
        EXPECT_LE(std::abs(mid.blue() - want.blue()), 2) << k.ratio;
    }
}

} // namespace
} // namespace tavrin::widgets::inspector
