/*
 * Checks how the repository lays out, tracks and settles focus sessions, and how it handles
 * adaptive spacing and the Pomodoro settings. Tests seed rows with the fixture's put, call the
 * repository through await, then compare the result with what rows() and row() read back. rows()
 * lists live tasks only, while row() also finds trashed ones. The clock is fixed and starts at
 * 8:00, so a test that needs another time sets it before the call. The undo count shows which
 * operations can be undone.
 */
#include "repository_fixture.h"

#include "models/habits/habit_progress.h"
#include "models/tasks/task_block_x.h"
#include "models/tasks/task_records.h"
#include "models/time/focus_templates.h"
#include "platform/base/errors.h"
#include "state/repository/task_repository_focus.h"

#include <QSet>

using namespace tavrin;
using namespace tavrin::state;
using models::BlockState;
using tavrin::test::await;
using tavrin::test::RepoTest;

namespace {

class FocusTest : public RepoTest {
protected:
    static models::FocusTemplate pomodoro() { return *models::builtInFocusTemplate(u"pomodoro"); }

    // The defaulted comparison covers title, start and end, so one EXPECT_EQ checks a whole layout
    // while ids stay out of it.
    struct Span {
        QString title;
        DateTime start;
        DateTime end;
        bool operator==(const Span&) const = default;
    };
    static QList<Span> spans(const QList<data::TaskBlock>& rows)
    {
        QList<Span> out;
        for (const auto& r : rows)
            out.append({r.title, r.start, r.end});
        return out;
    }

    // Returns a copy of the stored row. A test can change that copy, for instance set deleted, and
    // put it again to overwrite the row.
    data::TaskBlock timed(const QString& id, const DateTime& start, const DateTime& end)
    {
        auto b = block(id, start, end);
        b.title = QStringLiteral("Focus session");
        put(b);
        return b;
    }
};

// Four sprints of 25 minutes with three breaks of 5 between them make 115 minutes, 10:00 to 11:55.
// No break follows the last sprint.
TEST_F(FocusTest, PomodoroLaysOutSevenBlocksAsOneUndoStep)
{
    const auto blocks = await(repo->createFocusSession(at(10), pomodoro()));

    const QString dot = QStringLiteral(" \u00B7 ");
    const QList<Span> expected{
        {"Pomodoro" + dot + "1/4", at(10), at(10, 25)}, {"Break", at(10, 25), at(10, 30)},
        {"Pomodoro" + dot + "2/4", at(10, 30), at(10, 55)}, {"Break", at(10, 55), at(11)},
        {"Pomodoro" + dot + "3/4", at(11), at(11, 25)}, {"Break", at(11, 25), at(11, 30)},
        {"Pomodoro" + dot + "4/4", at(11, 30), at(11, 55)},
    };
    EXPECT_EQ(spans(blocks), expected);
    EXPECT_EQ(spans(rows()), expected);

    // The set collapses equal ids, and a block without a group would add an empty string. One
    // entry that isn't empty therefore means that all the blocks share one group.
    QSet<QString> groups;
    for (const auto& b : blocks) {
        groups.insert(b.groupId.value_or(QString()));
        EXPECT_EQ(b.colorValue, b.title == "Break" ? 0xFF2DD4C7 : 0xFF8B5CF6) << b.title.toStdString();
        EXPECT_EQ(b.trackId, QStringLiteral("default"));
        EXPECT_EQ(b.rootTaskId, b.id);
        EXPECT_EQ(b.originalPlannedSeconds, (b.end - b.start).inSeconds());
        EXPECT_EQ(b.createdAt, at(8));
        const auto history = models::TaskBlockX::history(b);
        ASSERT_EQ(history.size(), 1);
        EXPECT_EQ(history[0].detail, QStringLiteral("From Pomodoro template"));
    }
    EXPECT_EQ(groups.size(), 1);
    EXPECT_FALSE(groups.contains(QString()));

    EXPECT_EQ(undo->undoCount(), 1);
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Start Pomodoro session"));
    await(undo->undo());
    EXPECT_TRUE(rows().isEmpty());
}

TEST_F(FocusTest, SprintTitlesAndBreaks)
{
    // The given title is trimmed, and a session of one sprint gets no counter such as 1/1.
    const auto essay = await(repo->createFocusSession(at(9), *models::builtInFocusTemplate(u"focus-45"),
                                                      QStringLiteral("  Essay ")));
    EXPECT_EQ(spans(essay), (QList<Span>{{"Essay", at(9), at(9, 45)}}));

    const auto plain = await(repo->createFocusSession(at(13), *models::builtInFocusTemplate(u"quick-15")));
    EXPECT_EQ(spans(plain), (QList<Span>{{"15 minutes", at(13), at(13, 15)}}));

    // A blank title falls back to the name; no break means sprints back to back.
    const auto custom = models::customFocusTemplate(Duration::fromMinutes(20), Duration::zero(), 3);
    const auto run = await(repo->createFocusSession(at(15), custom, QStringLiteral("   ")));
    const QString dot = QStringLiteral(" \u00B7 ");
    EXPECT_EQ(spans(run), (QList<Span>{{"Custom" + dot + "1/3", at(15), at(15, 20)},
                                       {"Custom" + dot + "2/3", at(15, 20), at(15, 40)},
                                       {"Custom" + dot + "3/3", at(15, 40), at(16)}}));
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Start Custom session"));
}

TEST_F(FocusTest, ABusySlotMovesTheWholeSessionAsOnePiece)
{
    // The busy row overlaps only the second sprint, 10:30 to 10:55, yet the session isn't split
    // around it. Everything starts at 10:45, when the row ends, and the 115 minutes run to 12:40.
    put(QStringLiteral("busy"), at(10, 30), at(10, 45));
    const auto blocks = await(repo->createFocusSession(at(10), pomodoro()));
    ASSERT_EQ(blocks.size(), 7);
    EXPECT_EQ(blocks.front().start, at(10, 45));
    EXPECT_EQ(blocks.back().end, at(12, 40));
    for (int i = 1; i < blocks.size(); ++i)
        EXPECT_EQ(blocks[i].start, blocks[i - 1].end);
}

TEST_F(FocusTest, InvalidTemplatesAreRefused)
{
    auto bad = pomodoro();
    bad.rounds = 0;
    EXPECT_THROW(await(repo->createFocusSession(at(10), bad)), InvalidArgument);
    // Reset first, so that the zero work time is the only thing wrong with this template.
    bad = pomodoro();
    bad.work = Duration::zero();
    EXPECT_THROW(await(repo->createFocusSession(at(10), bad)), InvalidArgument);
    EXPECT_TRUE(rows().isEmpty());
}

// The live session is derived from the clock and the stored rows. Its values are the sprints done,
// the title of the current block and the number of sprints; breaks don't count, which gives 4
// rather than 7.
TEST_F(FocusTest, LiveSessionAndProgress)
{
    EXPECT_EQ(await(repo->liveFocusSession()), std::nullopt);
    const auto blocks = await(repo->createFocusSession(at(10), pomodoro()));
    const QString group = *blocks.front().groupId;

    clock.fixed().set(at(10, 10));
    EXPECT_EQ(await(repo->liveFocusSession()), (TaskRepository::LiveFocusSession{0, blocks[0].title, 4}));
    // 10:27 falls in the first break. The sprint before it has run out but isn't marked completed,
    // so done stays 0: the stored state counts, not the time passed.
    clock.fixed().set(at(10, 27));
    EXPECT_EQ(await(repo->liveFocusSession()), (TaskRepository::LiveFocusSession{0, QStringLiteral("Break"), 4}));

    auto first = blocks[0];
    first.state = models::toName(BlockState::completed);
    put(first);
    EXPECT_EQ(await(repo->liveFocusSession())->done, 1);
    EXPECT_EQ(await(repo->focusSessionProgress(group)), (TaskRepository::FocusSessionProgress{1, 4}));

    // The end is exclusive.
    clock.fixed().set(at(11, 54));
    EXPECT_EQ(await(repo->liveFocusSession())->label, blocks[6].title);
    clock.fixed().set(at(11, 55));
    EXPECT_EQ(await(repo->liveFocusSession()), std::nullopt);

    // Trashed sprints drop out of the count.
    auto last = blocks[6];
    // This sprint wasn't completed, so only the total falls, from 4 to 3.
    last.deleted = true;
    put(last);
    EXPECT_EQ(await(repo->focusSessionProgress(group)), (TaskRepository::FocusSessionProgress{1, 3}));
    EXPECT_EQ(await(repo->focusSessionProgress(QStringLiteral("nobody"))), (TaskRepository::FocusSessionProgress{}));
}

// Both rows cover the current time, 8:00, yet neither makes a session: one group holds nothing but
// a break, and the other row has no group.
TEST_F(FocusTest, ABreakOnlyGroupIsNoLiveSession)
{
    auto b = block("b", at(7), at(9));
    b.title = QStringLiteral("Break");
    b.groupId = QStringLiteral("g");
    put(b);
    auto ungrouped = block("u", at(7), at(9));
    put(ungrouped);
    EXPECT_EQ(await(repo->liveFocusSession()), std::nullopt);
}

TEST_F(FocusTest, ExtendWritesOnlyALiveRowWithALaterEnd)
{
    timed("t", at(8), at(8, 1));
    clock.fixed().set(at(8, 5));
    const DateTime ahead = DateTime::local(2025, 3, 10, 8, 5, 30);
    await(repo->extendFocusSession(QStringLiteral("t"), ahead));
    auto stored = *row("t");
    EXPECT_EQ(stored.end, ahead);
    EXPECT_EQ(stored.updatedAt, at(8, 5));

    // An end before the stored 8:05:30 leaves the row as it is.
    await(repo->extendFocusSession(QStringLiteral("t"), at(8)));
    EXPECT_EQ(row("t")->end, ahead);

    // Discarded before a late tick: the tick must not bring the row back.
    await(repo->discardFocusSession(QStringLiteral("t")));
    await(repo->extendFocusSession(QStringLiteral("t"), at(9)));
    EXPECT_EQ(row("t"), std::nullopt);

    auto trashed = timed("trashed", at(8), at(8, 1));
    trashed.deleted = true;
    put(trashed);
    // A trashed row can still be found by its id, so the extension must also depend on the row
    // being live.
    await(repo->extendFocusSession(QStringLiteral("trashed"), at(9)));
    EXPECT_EQ(row("trashed")->end, at(8, 1));
    EXPECT_EQ(undo->undoCount(), 0);
}

TEST_F(FocusTest, FinalizeSettlesTheSession)
{
    timed("t", at(9), at(9, 1));
    clock.fixed().set(at(9, 26));
    // 9:00 to 9:25 gives the 25m in the title, 1500 planned seconds and one completed segment. The
    // clock is a minute further on, so updatedAt shows the time of the call, not the end of the
    // session.
    await(repo->finalizeFocusSession(QStringLiteral("t"), at(9, 25)));
    const auto done = *row("t");
    EXPECT_EQ(done.title, QStringLiteral("Focus session \u00B7 25m"));
    EXPECT_EQ(models::TaskBlockX::blockState(done), BlockState::completed);
    EXPECT_EQ(done.completionRatio, 1.0);
    EXPECT_EQ(done.end, at(9, 25));
    EXPECT_EQ(done.originalPlannedSeconds, 1500);
    EXPECT_EQ(models::TaskBlockX::completedSegments(done), (QList<models::CompletedSegment>{{at(9), at(9, 25)}}));
    EXPECT_EQ(done.updatedAt, at(9, 26));

    timed("short", at(10), at(10, 1));
    // This end lies ten minutes before the start. The session settles at one minute instead, 10:00
    // to 10:01.
    await(repo->finalizeFocusSession(QStringLiteral("short"), at(9, 50)));
    const auto minute = *row("short");
    EXPECT_EQ(minute.title, QStringLiteral("Focus session \u00B7 1m"));
    EXPECT_EQ(minute.end, DateTime::local(2025, 3, 10, 10, 1));
    EXPECT_EQ(minute.originalPlannedSeconds, 60);

    timed("long", at(11), at(11, 1));
    await(repo->finalizeFocusSession(QStringLiteral("long"), at(12, 5)));
    EXPECT_EQ(row("long")->title, QStringLiteral("Focus session \u00B7 1h 5m"));

    auto trashed = timed("trashed", at(13), at(13, 1));
    trashed.deleted = true;
    put(trashed);
    await(repo->finalizeFocusSession(QStringLiteral("trashed"), at(13, 30)));
    await(repo->finalizeFocusSession(QStringLiteral("missing"), at(13, 30)));
    EXPECT_EQ(row("trashed")->title, QStringLiteral("Focus session"));
    EXPECT_EQ(row("missing"), std::nullopt);
    EXPECT_EQ(undo->undoCount(), 0);
}

TEST_F(FocusTest, DiscardRemovesALiveSessionForGood)
{
    timed("t", at(9), at(9, 1));
    await(repo->discardFocusSession(QStringLiteral("t")));
    // row() also finds trashed tasks, so nullopt means the row is gone from storage, not just
    // marked deleted.
    EXPECT_EQ(row("t"), std::nullopt);
    EXPECT_EQ(undo->undoCount(), 0);

    auto trashed = timed("trashed", at(10), at(10, 1));
    trashed.deleted = true;
    put(trashed);
    await(repo->discardFocusSession(QStringLiteral("trashed")));
    EXPECT_TRUE(row("trashed"));
    await(repo->discardFocusSession(QStringLiteral("missing")));
}

// Completed segments count, not planned lengths: mine gives 20 + 10 = 30 minutes and the tray task
// 60, together 90. The hour in shared is left out because its lane belongs to a space.
TEST_F(FocusTest, TotalFocusedCountsPersonalWorkedTime)
{
    lane(QStringLiteral("team"), 1, QStringLiteral("space"));
    auto mine = block("mine", at(9), at(10));
    mine.completedSegmentsJson = models::encodeCompletedSegments({{at(9), at(9, 20)}, {at(9, 30), at(9, 40)}});
    put(mine);
    auto tray = block("tray", at(9), at(10));
    tray.unscheduled = true;
    tray.completedSegmentsJson = models::encodeCompletedSegments({{at(1), at(2)}});
    put(tray);
    auto shared = block("shared", at(9), at(10));
    shared.trackId = QStringLiteral("team");
    shared.completedSegmentsJson = models::encodeCompletedSegments({{at(9), at(10)}});
    put(shared);
    EXPECT_EQ(await(repo->totalFocusedDuration()), Duration::fromMinutes(90));
}

TEST_F(FocusTest, AdaptiveSpacingOnAndOff)
{
    put(QStringLiteral("t"), at(9), at(10));
    const auto on = await(repo->enableAdaptiveSpacing(QStringLiteral("t")));
    ASSERT_TRUE(on);
    EXPECT_EQ(row("t")->adaptiveIntervalDays, 1);
    EXPECT_EQ(row("t")->adaptiveEaseFactor, 2.5);
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Enable adaptive spacing"));

    await(repo->disableAdaptiveSpacing(QStringLiteral("t")));
    EXPECT_EQ(row("t")->adaptiveIntervalDays, std::nullopt);
    EXPECT_EQ(row("t")->adaptiveEaseFactor, std::nullopt);
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Disable adaptive spacing"));

    // An unknown id gives nullopt and no undo step, so the count stays at the two steps from
    // enabling and disabling.
    EXPECT_EQ(await(repo->enableAdaptiveSpacing(QStringLiteral("missing"))), std::nullopt);
    EXPECT_EQ(undo->undoCount(), 2);
}

// The new interval is the old one times the ease, 3 × 2.5 = 7.5, rounded to 8 days. It is added to
// the current time, not to the original's 7:00, so the copy starts on the 18th at 8:00 and keeps
// its 30 minutes.
TEST_F(FocusTest, GoodReviewSchedulesACopyEightDaysOut)
{
    auto t = block("t", at(7), at(7, 30));
    t.adaptiveIntervalDays = 3;
    t.adaptiveEaseFactor = 2.5;
    put(t);

    const auto copy = await(repo->reviewAdaptive(QStringLiteral("t"), models::AdaptiveGrade::good));
    EXPECT_NE(copy.id, QStringLiteral("t"));
    EXPECT_EQ(copy.start, at(8, 0, 18));
    EXPECT_EQ(copy.end, at(8, 30, 18));
    EXPECT_EQ(copy.adaptiveIntervalDays, 8);
    EXPECT_EQ(copy.adaptiveEaseFactor, 2.5);
    EXPECT_EQ(row(copy.id), copy);
    EXPECT_EQ(models::TaskBlockX::blockState(*row("t")), BlockState::completed);

    // A review leaves three undo steps, so a single undo takes back only the last one, and the
    // copy itself stays.
    EXPECT_EQ(undo->undoCount(), 3);
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Schedule next review"));
    await(undo->undo());
    EXPECT_EQ(row(copy.id)->start, DateTime::now()); // the duplicate as anchored to now
}

TEST_F(FocusTest, ReviewFindsAFreeSlotAndStartsFromDefaults)
{
    // No spacing yet: interval 1, ease 2.5; "again" gives 1 day.
    put(QStringLiteral("t"), at(7), at(8));
    // One day from now is 8:00 on the 11th, which this row keeps busy until 8:30. The hour-long
    // copy therefore starts at 8:30.
    put(QStringLiteral("busy"), at(8, 0, 11), at(8, 30, 11));
    const auto copy = await(repo->reviewAdaptive(QStringLiteral("t"), models::AdaptiveGrade::again));
    EXPECT_EQ(copy.start, at(8, 30, 11));
    EXPECT_EQ(copy.end, at(9, 30, 11));
    EXPECT_EQ(copy.adaptiveIntervalDays, 1);
    EXPECT_DOUBLE_EQ(copy.adaptiveEaseFactor.value_or(0), 2.3);
}

TEST_F(FocusTest, ReviewOfAMissingTaskWritesNothing)
{
    // EXPECT_THROW would check only the type; catching the error lets the test compare its message
    // too.
    try {
        await(repo->reviewAdaptive(QStringLiteral("gone"), models::AdaptiveGrade::easy));
        FAIL() << "expected an error";
    } catch (const InvalidArgument& e) {
        EXPECT_EQ(e.message(), QStringLiteral("No block with id gone"));
    }
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_EQ(undo->undoCount(), 0);
}

TEST_F(FocusTest, PomodoroSettingsKeepTheRestOfTheRow)
{
    // The callback returns just the fields to change. Storing retentionDays first gives
    // setPomodoro a value that it could wipe out.
    await(repo->_writeSettings([](const std::optional<data::AppStat>&) {
        data::AppStatsCompanion c;
        c.retentionDays = qint64(30);
        return c;
    }));
    await(repo->setPomodoro(true, 50, 10));
    const auto stats = *await(db->getAppStats());
    EXPECT_TRUE(stats.pomodoroEnabled);
    EXPECT_EQ(stats.pomodoroWorkMinutes, 50);
    EXPECT_EQ(stats.pomodoroBreakMinutes, 10);
    EXPECT_EQ(stats.retentionDays, 30);
    EXPECT_EQ(undo->undoCount(), 0);
}

} // namespace
