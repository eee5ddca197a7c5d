/*
 * Drives the repository's background passes against a test database and checks the rows they
 * leave: open blocks turning active or missed, retention trimming old notes, attachments being
 * cleared, app opens being counted and a full wipe. A test writes blocks with chosen times and
 * states, sets the fixture's clock, waits for one pass and then reads back rows, settings and the
 * undo stack. The clock decides what counts as past, so it must be set before the pass runs.
 * Automatic states, settings and app opens leave no undo step, while a trimming or clearing pass
 * that changes something leaves exactly one. Long retention passes are also watched from outside
 * through table-change notices, which let a test slip its own transaction in between two shares.
 */
#include "repository_fixture.h"

#include "data/indexes.h"
#include "models/companion/companion_settings.h"
#include "models/tasks/task_block_x.h"
#include "platform/base/debug_log.h"
#include "platform/base/errors.h"
#include "state/repository/task_repository_recurrence.h"
#include "state/repository/task_repository_settings.h"

#include <QDir>
#include <QFile>

#include <functional>
#include <limits>

#include <unistd.h>

using namespace tavrin;
using namespace tavrin::state;
using tavrin::test::RepoTest;
using models::BlockState;
using models::ClearAttachmentsPolicy;
using models::HistoryEventType;
using models::TaskPriority;

namespace {

const Duration kHour = Duration::fromHours(1);
const Duration kDay = Duration::fromDays(1);

// Adds a reader for the settings row and a bulk writer of old tasks to the repository fixture.
// Both go to the database directly or through setters that record no undo step, so tests can count
// undo steps from zero afterwards.
class SweepsTest : public RepoTest {
protected:
    // Empty until something has written the settings row, and empty again after a wipe.
    std::optional<data::AppStat> stats() { return wait(db->getAppStats()); }

    // Completed tasks "old-0"... with notes, an hour apart from 80 days
    // before now, each past a retention of 30 days, which is set.
    QList<data::TaskBlock> writeOldNotes(const DateTime& now, int count)
    {
        // Task i ends i + 1 hours after the point 80 days back. With 1000 tasks the last ends 1000
        // hours later, about 38 days before now, so it is still past the 30 days. From 1201 tasks
        // on, the newest would be too recent to trim.
        QList<data::TaskBlock> made;
        for (int i = 0; i < count; ++i) {
            auto b = block(QStringLiteral("old-%1").arg(i), now - kDay * 80 + kHour * i, now - kDay * 80 + kHour * (i + 1));
            b.state = QStringLiteral("completed");
            b.description = QStringLiteral("Notes %1").arg(i);
            made.append(b);
        }
        // One transaction straight on the database, bypassing the repository, so the setup adds
        // nothing to the undo stack.
        wait(db->transaction([made](sql::Executor& e) {
            for (const auto& b : made)
                data::upsertRow(e, b.toCompanion());
            return 0;
        }));
        wait(repo->setRetentionDays(30));
        return made;
    }
};

// The using declaration makes the inherited check callable from the tests, which call it without
// an object.
struct Access : test::TestRepository {
    using TaskRepository::_hasTrimmableContent;
};


QString completedHistory(const DateTime& at)
{
    // The event's time is independent of the block's start and end. Attachment clearing measures
    // age from it, while retention goes by the block's end.
    return models::encodeHistory({models::HistoryEvent{at, HistoryEventType::completed, QStringLiteral("Completed")}});
}

// ---- automatic states ----

TEST_F(SweepsTest, GraceByPriorityDecidesWhenAnActiveBlockTurnsMissed)
{
    // The expected times are wall-clock times, and the history detail is compared as local text,
    // so the zone is pinned.
    test::ScopedTimeZone berlin("Europe/Berlin");
    struct Case {
        TaskPriority priority;
        DateTime stillActive;
        DateTime missedFrom;
    };
    const auto day = [](int d, int h, int m, int s = 0) { return DateTime::local(2025, 3, d, h, m, s); };
    // Each pair brackets one limit: still active one second before, missed at the exact instant.
    // For this block from 9:00 to 11:00 the grace is nothing for none and low, 24 minutes for
    // medium, an hour for high and a full day for anyhow.
    const QList<Case> cases = {
        {TaskPriority::none, day(10, 10, 59, 59), day(10, 11, 0)},
        {TaskPriority::low, day(10, 10, 59, 59), day(10, 11, 0)},
        {TaskPriority::medium, day(10, 11, 23, 59), day(10, 11, 24)},
        {TaskPriority::high, day(10, 11, 59, 59), day(10, 12, 0)},
        {TaskPriority::anyhow, day(11, 10, 59, 59), day(11, 11, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(models::toName(c.priority).toStdString());
        auto b = block(QStringLiteral("t"), day(10, 9, 0), day(10, 11, 0));
        b.state = QStringLiteral("active");
        b.priority = models::toName(c.priority);
        // The same id is written in each round, which replaces the missed row of the round before.
        // That is why exactly one history event is expected each time.
        put(b);

        clock.fixed().set(c.stillActive);
        wait(repo->syncAutoStates());
        EXPECT_EQ(row("t")->state, QStringLiteral("active"));
        // An unchanged time stamp shows that a sweep with nothing to change leaves the row
        // unwritten.
        EXPECT_EQ(row("t")->updatedAt, b.updatedAt);

        clock.fixed().set(c.missedFrom);
        wait(repo->syncAutoStates());
        const auto missed = *row("t");
        EXPECT_EQ(missed.state, QStringLiteral("missed"));
        EXPECT_EQ(missed.updatedAt, c.missedFrom);
        const auto events = models::TaskBlockX::history(missed);
        ASSERT_EQ(events.size(), 1);
        EXPECT_EQ(events[0].type, HistoryEventType::missed);
        // The detail holds the block's planned end, not the moment the grace ran out: even for
        // anyhow, missed a day later, it reads 11:00.
        EXPECT_EQ(events[0].detail, QStringLiteral("11:00"));
    }
    // Automatic changes must not end up on the undo stack, where the user's next undo would take
    // back something they never did.
    EXPECT_EQ(undo->undoCount(), 0);
}

TEST_F(SweepsTest, StatesMoveOnOnlyForOpenScheduledBlocks)
{
    // Now is 08:00.
    put("straight", at(6), at(7));        // upcoming, deadline passed: missed without being active
    put("started", at(7, 30), at(9));     // upcoming, started: active
    put("later", at(9), at(10));          // upcoming, not started
    // Past its end like "straight", but without an expiry it may only go as far as active.
    auto endless = block("endless", at(6), at(7));
    endless.neverExpires = true;
    put(endless);
    // An unscheduled block keeps its times in the row, yet they must not drive its state.
    auto tray = block("tray", at(5), at(6));
    tray.unscheduled = true;
    put(tray);
    auto done = block("done", at(5), at(6));
    done.state = QStringLiteral("completed");
    put(done);
    auto partial = block("partial", at(5), at(6));
    partial.state = QStringLiteral("partial");
    put(partial);

    wait(repo->syncAutoStates());
    const auto straight = *row("straight");
    EXPECT_EQ(straight.state, QStringLiteral("missed"));
    ASSERT_EQ(models::TaskBlockX::history(straight).size(), 1);
    EXPECT_EQ(models::TaskBlockX::history(straight)[0].detail, QStringLiteral("07:00"));

    const auto started = *row("started");
    EXPECT_EQ(started.state, QStringLiteral("active"));
    EXPECT_EQ(started.updatedAt, at(8));
    // Turning active refreshes the time stamp but adds no history event; turning missed adds one.
    EXPECT_TRUE(models::TaskBlockX::history(started).isEmpty());

    // Comparing whole rows catches a needless write as well as a wrong state.
    EXPECT_EQ(row("later"), block("later", at(9), at(10)));
    EXPECT_EQ(row("endless")->state, QStringLiteral("active"));
    EXPECT_EQ(row("tray"), tray);
    EXPECT_EQ(row("done"), done);
    EXPECT_EQ(row("partial"), partial);

    // A never-expiring block stays active long after its end.
    clock.fixed().set(at(8, 0, 20));
    wait(repo->syncAutoStates());
    EXPECT_EQ(row("endless")->state, QStringLiteral("active"));
    EXPECT_EQ(row("started")->state, QStringLiteral("missed"));
    EXPECT_EQ(undo->undoCount(), 0);
}

TEST_F(SweepsTest, MissedTitledBlocksBecomeCompanionEpisodesKeepingTheNewest200)
{
    // One short of the limit: 199 stored episodes and two new ones make 201, so exactly the
    // oldest, "old 0", has to go.
    models::CompanionSettings stored;
    for (int i = 0; i < 199; ++i)
        stored.episodes.append(models::CompanionEpisode{models::EpisodeKind::taskCompleted,
                                                        QStringLiteral("old %1").arg(i), {}, {}, at(7)});
    // Makes the settings row first. The write below sets just the companion column, and the 12
    // days must survive both that and the sweep's own write.
    wait(repo->setRetentionDays(12));
    data::AppStatsCompanion c;
    c.id = QStringLiteral("singleton");
    c.companionJson = std::optional<QString>(stored.encode());
    wait(db->upsertAppStats(c));

    auto a = block("a", at(6), at(7));
    a.title = QStringLiteral(" Call mum ");
    put(a);
    auto blank = block("blank", at(6, 30), at(7));
    // A title of spaces still lets the block turn missed, but gives the companion nothing to name,
    // so no episode is added.
    blank.title = QStringLiteral("   ");
    put(blank);
    auto b = block("b", at(6, 45), at(7));
    b.title = QStringLiteral("Stretch");
    put(b);

    wait(repo->syncAutoStates());
    EXPECT_EQ(row("blank")->state, QStringLiteral("missed"));
    const auto after = stats();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->retentionDays, 12);
    const auto settings = models::CompanionSettings::decode(after->companionJson);
    ASSERT_EQ(settings.episodes.size(), 200);
    EXPECT_EQ(settings.episodes.front().subject, QStringLiteral("old 1"));
    // The 198 old episodes left fill indexes 0 to 197, so the two new ones sit at 198 and 199.
    const auto& first = settings.episodes[198];
    const auto& second = settings.episodes[199];
    EXPECT_EQ(first.kind, models::EpisodeKind::taskMissed);
    // Blankness is judged without the spaces, but the title is stored with them.
    EXPECT_EQ(first.subject, QStringLiteral(" Call mum "));
    // The episode carries the time of the sweep, 08:00, not the block's end at 07:00.
    EXPECT_EQ(first.time, at(8));
    EXPECT_EQ(second.subject, QStringLiteral("Stretch"));
    // The cached settings must follow the stored ones, or a reader of the cache would miss the new
    // episodes.
    ASSERT_TRUE(repo->cachedCompanionSettings());
    EXPECT_EQ(repo->cachedCompanionSettings()->episodes, settings.episodes);

    // Nothing new to miss: the settings are not written again.
    wait(repo->syncAutoStates());
    EXPECT_EQ(stats(), after);
}

TEST_F(SweepsTest, AutoStateSweepIsAllOrNothing)
{
    put("a", at(6), at(7));
    put("b", at(6, 30), at(7, 30));
    // Both blocks are due to turn missed. With the write of "b" failing, "a" must stay as it was
    // whichever of the two is written first.
    failWritesOf("b");
    // The error reaches the caller instead of being swallowed by the sweep.
    EXPECT_THROW(wait(repo->syncAutoStates()), std::exception);
    EXPECT_EQ(row("a")->state, QStringLiteral("upcoming"));
}

TEST_F(SweepsTest, UnreadableHistoryStillLetsTheBlockTurnMissed)
{
    auto b = block("b", at(6), at(7));
    // No event can be added to text that does not parse, so the sweep changes the state and leaves
    // the text as it is rather than replacing it with a fresh history.
    b.historyJson = QStringLiteral("{broken");
    put(b);
    put("c", at(6), at(7), "other");
    QStringList lines;
    // The sink refers to the local list, so the previous sink goes back in before the test
    // returns.
    const auto previous = setDebugSink([&](const QString& line) { lines << line; });
    wait(repo->syncAutoStates());
    setDebugSink(previous);
    EXPECT_EQ(row("b")->state, QStringLiteral("missed"));
    EXPECT_EQ(row("b")->historyJson, QStringLiteral("{broken"));
    EXPECT_EQ(row("c")->state, QStringLiteral("missed"));
    // One line, for "b" alone: the block with a readable history is handled without a message.
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Tavrin: history of task b")));
}

// ---- retention ----

TEST_F(SweepsTest, TrimmableContentIsAnyOfTheFreeFormFields)
{
    const auto bare = block("x", at(9), at(10));
    EXPECT_FALSE(Access::_hasTrimmableContent(bare));
    auto blank = bare;
    // Whitespace does not count as notes, so such a block is not trimmed for its description.
    blank.description = QStringLiteral(" \n\t ");
    EXPECT_FALSE(Access::_hasTrimmableContent(blank));

    // Each entry fills one field of an otherwise bare block, which shows that any of the six is
    // enough by itself. A new free-form field that trimming should empty needs an entry here too.
    const QList<std::function<void(data::TaskBlock&)>> fills = {
        [](data::TaskBlock& b) { b.description = QStringLiteral("notes"); },
        [](data::TaskBlock& b) { b.checklistJson = QStringLiteral("[{\"id\":\"1\",\"text\":\"a\",\"done\":false}]"); },
        [](data::TaskBlock& b) { b.canvasStrokesJson = QStringLiteral("{\"s\":[]}"); },
        [](data::TaskBlock& b) { b.additionalPagesJson = QStringLiteral("[{\"t\":\"p\"}]"); },
        [](data::TaskBlock& b) { b.attachmentsJson = QStringLiteral("[\"/f.png\"]"); },
        [](data::TaskBlock& b) { b.voiceNotePath = QStringLiteral("/v.m4a"); },
    };
    for (qsizetype i = 0; i < fills.size(); ++i) {
        SCOPED_TRACE(i);
        auto b = bare;
        fills[i](b);
        EXPECT_TRUE(Access::_hasTrimmableContent(b));
    }
}

TEST_F(SweepsTest, RetentionTrimsFinishedBlocksPastTheCutOff)
{
    const DateTime now = at(8);
    // Makes a one-hour block that ended the given time ago. Tags, page blocks and history are
    // filled so that the test can tell later that trimming leaves them alone.
    const auto ended = [&](const QString& id, Duration ago, const QString& state) {
        auto b = block(id, now - ago - kHour, now - ago);
        b.state = state;
        b.description = QStringLiteral("Long notes");
        b.tagsJson = QStringLiteral("[\"keep\"]");
        b.pageBlocksJson = QStringLiteral("[]");
        b.historyJson = completedHistory(now - ago);
        return b;
    };
    auto old = ended("old", kDay * 31, "completed");
    old.checklistJson = QStringLiteral("[{\"id\":\"1\",\"text\":\"a\",\"done\":true}]");
    old.canvasStrokesJson = QStringLiteral("{\"s\":[]}");
    old.additionalPagesJson = QStringLiteral("[{\"t\":\"p\"}]");
    old.attachmentsJson = QStringLiteral("[\"/f.png\"]");
    old.voiceNotePath = QStringLiteral("/v.m4a");
    put(old);
    // Ends exactly on the cut-off, which counts as past it; "recent", a day younger, does not.
    put(ended("edge", kDay * 30, "completed"));
    put(ended("recent", kDay * 29, "completed"));
    // Partial is not a finished state here, so its notes stay however old it is.
    put(ended("partial", kDay * 31, "partial"));
    put(ended("missed", kDay * 40, "missed"));
    put(ended("cancelled", kDay * 35, "cancelled"));
    auto tray = ended("tray", kDay * 33, "completed");
    tray.unscheduled = true;
    put(tray);
    auto blank = ended("blank", kDay * 31, "completed");
    blank.description = QStringLiteral("  ");
    put(blank);
    auto trimmed = ended("trimmed", kDay * 31, "completed");
    // A block already stamped is not a candidate again, even though it has a description.
    trimmed.trimmedAt = now - kDay;
    put(trimmed);
    auto endless = ended("endless", kDay * 31, "completed");
    endless.neverExpires = true;
    put(endless);
    auto gone = ended("gone", kDay * 31, "completed");
    gone.deleted = true;
    put(gone);

    QStringList ids;
    for (const auto& b : wait(repo->retentionCandidates(30)))
        ids << b.id;
    // Oldest first: ended 40, 35, 33, 31 and 30 days ago. Missed and cancelled blocks count as
    // finished, and so does a completed one that is unscheduled.
    EXPECT_EQ(ids, (QStringList{"missed", "cancelled", "tray", "old", "edge"}));
    // Zero or fewer days means that nothing expires, not that everything does. The largest int
    // must also give an empty list rather than wrap round to a cut-off that lets recent blocks in.
    EXPECT_TRUE(wait(repo->retentionCandidates(0)).isEmpty());
    EXPECT_TRUE(wait(repo->retentionCandidates(-3)).isEmpty());
    EXPECT_TRUE(wait(repo->retentionCandidates(std::numeric_limits<int>::max())).isEmpty());
    // Judged from a day earlier, the cut-off lies 31 days before now. "edge" drops out, while
    // "old" sits exactly on it and stays in, leaving four.
    EXPECT_EQ(wait(repo->retentionCandidates(30, now - kDay)).size(), 4);

    // Saved drafts hold copies of the text, so trimming has to remove them along with the row's
    // own notes.
    const auto version = [&](const QString& id, const QString& blockId) {
        data::ContentVersionsCompanion v;
        v.id = id;
        v.blockId = blockId;
        v.description = QStringLiteral("draft");
        v.savedAt = now - kDay * 40;
        wait(db->insertVersion(v));
    };
    version("v1", "old");
    version("v2", "old");
    version("v3", "recent");

    // No setting yet: nothing is trimmed.
    wait(repo->applyRetention());
    EXPECT_EQ(row("old"), old);
    EXPECT_EQ(undo->undoCount(), 0);

    wait(repo->setRetentionDays(30));
    wait(repo->applyRetention());
    const auto out = *row("old");
    // Each field goes back to its own empty form: an empty string, an empty JSON list, or no value
    // for the optional ones.
    EXPECT_EQ(out.description, QString());
    EXPECT_EQ(out.checklistJson, QStringLiteral("[]"));
    EXPECT_EQ(out.canvasStrokesJson, std::nullopt);
    EXPECT_EQ(out.additionalPagesJson, std::nullopt);
    EXPECT_EQ(out.attachmentsJson, QStringLiteral("[]"));
    EXPECT_EQ(out.voiceNotePath, std::nullopt);
    EXPECT_EQ(out.trimmedAt, now);
    EXPECT_EQ(out.updatedAt, now);
    // What the block was and what happened to it is kept: title, tags, history, page blocks and
    // state.
    EXPECT_EQ(out.title, old.title);
    EXPECT_EQ(out.tagsJson, old.tagsJson);
    EXPECT_EQ(out.historyJson, old.historyJson);
    EXPECT_EQ(out.pageBlocksJson, old.pageBlocksJson);
    EXPECT_EQ(out.state, old.state);
    for (const auto& id : {"edge", "missed", "cancelled", "tray"})
        EXPECT_TRUE(row(id)->trimmedAt) << id;
    for (const auto& id : {"recent", "partial", "blank", "endless"})
        EXPECT_FALSE(row(id)->trimmedAt) << id;
    // The drafts of the trimmed block are gone, while those of the block that was kept remain.
    EXPECT_TRUE(wait(db->versionsFor("old", 1)).isEmpty());
    EXPECT_EQ(wait(db->versionsFor("recent", 1)).size(), 1);

    ASSERT_EQ(undo->undoCount(), 1);
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Trim old tasks"));
    // One undo brings back the whole pass, including the time stamps, so the row equals the one
    // written at the start.
    wait(undo->undo());
    EXPECT_EQ(row("old"), old);
    EXPECT_FALSE(row("tray")->trimmedAt);
    // Restored blocks are trimmed again while the setting stays.
    wait(repo->applyRetention());
    EXPECT_TRUE(row("old")->trimmedAt);

    // Retention 0 trims nothing, and a pass with nothing to do records nothing.
    const auto steps = undo->undoCount();
    wait(repo->applyRetention());
    wait(repo->setRetentionDays(0));
    // Neither the idle pass nor the setting recorded a step, so this undo takes back the last
    // trim. With retention at 0 the restored notes then stay, and the count is one lower than
    // before.
    wait(undo->undo());
    wait(repo->applyRetention());
    EXPECT_FALSE(row("old")->trimmedAt);
    EXPECT_EQ(undo->undoCount(), steps - 1);
}

TEST_F(SweepsTest, ALongRetentionPassLetsOtherWritesGoBetweenItsSharesAndIsOneStep)
{
    const DateTime now = at(8);
    constexpr int kTasks = 1000;
    const QList<data::TaskBlock> made = writeOldNotes(now, kTasks);
    // A recent task no share trims, written just before the pass: its note
    // is the quiet-time shares' to take in, not the pass's.
    auto recent = block(QStringLiteral("recent"), now - kHour * 3, now - kHour * 2);
    recent.description = QStringLiteral("Fresh words");
    const auto trimmedNow = [](sql::Executor& e) {
        return std::get<qint64>(e.select(QStringLiteral("SELECT count(*) FROM task_blocks WHERE trimmed_at IS NOT NULL"))
                                    .front()
                                    .at(0));
    };

    // Unquoted: reading it takes nothing in.
    const auto notedRows = [](sql::Executor& e) {
        return std::get<qint64>(e.select(QStringLiteral("SELECT count(*) FROM task_search_stale")).front().at(0));
    };
    // The worker's quiet-time shares take nothing in meanwhile.
    data::holdTextIndexShares(true);
    // Written directly and not through the repository, so the undo count after the pass is the
    // pass's own.
    wait(db->transaction([recent](sql::Executor& e) {
        data::upsertRow(e, recent.toCompanion());
        return 0;
    }));

    // A write issued once the pass has written its first rows runs before
    // the pass has written them all.
    std::optional<Task<qint64>> between;
    // The guard issues the counting transaction once, at the first change to the task table. Were
    // the pass a single transaction, the count would see all 1000 rows trimmed.
    const auto seen = db->connection().onTablesChanged([&](const sql::TableSet& tables) {
        if (!between && tables.contains(QStringLiteral("task_blocks")))
            between.emplace(db->transaction(trimmedNow));
    });
    wait(repo->applyRetention());
    ASSERT_TRUE(between);
    // Moving the task out leaves the optional filled, so the listener does not issue a second one
    // during the undo and the second pass below.
    const qint64 trimmedThen = wait(std::move(*between));
    // Strictly between none and all: the count ran after one share was committed and before the
    // last.
    EXPECT_GT(trimmedThen, 0);
    EXPECT_LT(trimmedThen, kTasks);
    EXPECT_EQ(wait(db->run(trimmedNow)), kTasks);
    // The text index holds the trimmed rows as they are now; the recent
    // row stays noted.
    EXPECT_EQ(wait(db->run(notedRows)), 1);
    // The count of one does not say which row is noted. This shows it is not a trimmed one, which
    // leaves the recent task.
    EXPECT_EQ(wait(db->run([](sql::Executor& e) {
                  return std::get<qint64>(e.select(QStringLiteral("SELECT count(*) FROM task_search_stale WHERE rowid IN "
                                                                  "(SELECT rowid FROM task_blocks WHERE trimmed_at IS NOT NULL)"))
                                              .front()
                                              .at(0));
              })),
              0);
    // The old descriptions all held this word, so a single hit would mean the index still has text
    // that was trimmed.
    EXPECT_EQ(wait(db->run([](sql::Executor& e) {
                  return e.select(QStringLiteral("SELECT rowid FROM \"task_search\" WHERE \"task_search\" MATCH 'Notes'")).size();
              })),
              0u);
    data::holdTextIndexShares(false);

    // However many transactions the pass used, the user sees one step and takes it back with one
    // undo.
    ASSERT_EQ(undo->undoCount(), 1);
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Trim old tasks"));
    wait(undo->undo());
    EXPECT_EQ(wait(db->run(trimmedNow)), 0);
    EXPECT_EQ(row("old-0"), made.front());
    EXPECT_EQ(row("old-999"), made.back());

    // A share that fails ends the pass with its error; the shares before it
    // stay written, as one step.
    failWritesOf(QStringLiteral("old-999"));
    // Candidates come oldest first and "old-999" ends last, so the shares before its own have been
    // written when the error comes.
    EXPECT_THROW(wait(repo->applyRetention()), std::exception);
    const qint64 written = wait(db->run(trimmedNow));
    EXPECT_GT(written, 0);
    EXPECT_LT(written, kTasks);
    EXPECT_FALSE(row("old-999")->trimmedAt);
    // The earlier undo emptied the stack, so this one step belongs to the pass that failed.
    ASSERT_EQ(undo->undoCount(), 1);
    // The step covers just the rows that were written. "old-999" is not among them, so its failing
    // writes do not stop the undo.
    wait(undo->undo());
    EXPECT_EQ(wait(db->run(trimmedNow)), 0);
    EXPECT_EQ(row("old-0"), made.front());
}

TEST_F(SweepsTest, EachShareOfARetentionPassJudgesItsRowsAgainAsTheyAreThen)
{
    // Enough tasks that the highest numbers, which come last in oldest-first order, are not
    // reached by the first share.
    const DateTime now = at(8);
    constexpr int kTasks = 300;
    writeOldNotes(now, kTasks);

    // Once the first share is written, later rows stop being candidates in
    // each of the ways the pass's first read judged them.
    struct Change {
        const char* id;
        const char* sql;
    };
    // One row for each condition: expiry, state, end and deletion. "old-296" started about 67.7
    // days ago, so an end 70 days after its start lies some 2.3 days ahead.
    const std::vector<Change> changes{
        {"old-298", "UPDATE task_blocks SET never_expires = 1 WHERE id = 'old-298'"},
        {"old-297", "UPDATE task_blocks SET state = 'upcoming' WHERE id = 'old-297'"},
        {"old-296", "UPDATE task_blocks SET \"end\" = start + 86400 * 70 WHERE id = 'old-296'"},
        {"old-295", "UPDATE task_blocks SET deleted = 1 WHERE id = 'old-295'"},
    };
    std::optional<Task<int>> between;
    const auto seen = db->connection().onTablesChanged([&](const sql::TableSet& tables) {
        // This write changes the task table too, so without the guard it would set off another
        // one.
        if (!between && tables.contains(QStringLiteral("task_blocks")))
            between.emplace(db->transaction([changes](sql::Executor& e) {
                for (const Change& c : changes)
                    e.exec(QString::fromLatin1(c.sql));
                return 0;
            }));
    });
    wait(repo->applyRetention());
    ASSERT_TRUE(between);
    wait(std::move(*between));

    // Reads the table directly, so the deleted "old-295" can be checked like the others.
    const auto described = [](sql::Executor& e, const QString& id) {
        return std::get<QString>(
            e.select(QStringLiteral("SELECT description FROM task_blocks WHERE id = ?"), {id}).front().at(0));
    };
    // Dropping the first four characters turns "old-298" into "298", and the untouched text is
    // then "Notes 298".
    for (const Change& c : changes)
        EXPECT_EQ(wait(db->run([&](sql::Executor& e) { return described(e, QString::fromLatin1(c.id)); })),
                  QStringLiteral("Notes ") + QString::fromLatin1(c.id).mid(4))
            << c.id;
    // The last task was left alone and is trimmed, so the pass went on past the changed rows
    // instead of stopping at them.
    EXPECT_EQ(wait(db->run([&](sql::Executor& e) { return described(e, QStringLiteral("old-299")); })), QString());
    // 300 tasks less the four changed ones makes 296.
    EXPECT_EQ(wait(db->run([](sql::Executor& e) {
                  return std::get<qint64>(
                      e.select(QStringLiteral("SELECT count(*) FROM task_blocks WHERE trimmed_at IS NOT NULL")).front().at(0));
              })),
              kTasks - qint64(changes.size()));
}

// ---- attachment clearing ----

TEST_F(SweepsTest, AttachmentClearingFollowsThePolicyAndTheCompletionTime)
{
    const DateTime now = at(8);
    // The blocks share one slot that ended an hour ago; only the completed event sets how old each
    // is. A clearing pass that went by the block's end would find none of them. Without a time
    // given, no such event is written.
    const auto finished = [&](const QString& id, std::optional<Duration> ago, const QString& state) {
        auto b = block(id, at(6), at(7));
        b.state = state;
        b.attachmentsJson = QStringLiteral("[\"/files/a.png\"]");
        b.voiceNotePath = QStringLiteral("/voice/a.m4a");
        if (ago)
            b.historyJson = completedHistory(now - *ago);
        put(b);
        return b;
    };
    const auto a = finished("a", kHour * 25, "completed");
    const auto b = finished("b", kHour * 23, "completed");
    // Has a completed event from two days ago, but its present state is missed, so it is left
    // alone.
    finished("c", kHour * 48, "missed");
    finished("d", std::nullopt, "completed");
    auto broken = finished("broken", std::nullopt, "completed");
    // With no completion time to be read, the age is unknown and the files are kept, as for "d".
    broken.historyJson = QStringLiteral("not json");
    put(broken);
    auto voiceOnly = finished("voice", kDay * 8, "completed");
    // A voice note alone makes a block a candidate, even with an empty attachment list.
    voiceOnly.attachmentsJson = QStringLiteral("[]");
    put(voiceOnly);

    const auto ids = [&](ClearAttachmentsPolicy policy) {
        QStringList out;
        for (const auto& row : wait(repo->attachmentClearCandidates(policy)))
            out << row.id;
        // Sorted so that the comparison does not rest on the order of the result.
        out.sort();
        return out;
    };
    EXPECT_EQ(ids(ClearAttachmentsPolicy::never), QStringList{});
    // "a" at 25 hours is over the day and "b" at 23 is not. Only "voice", at 8 days, is also over
    // a week.
    EXPECT_EQ(ids(ClearAttachmentsPolicy::after24h), (QStringList{"a", "voice"}));
    EXPECT_EQ(ids(ClearAttachmentsPolicy::weekly), QStringList{"voice"});

    // No row, then an unknown name: both read as never.
    wait(repo->sweepAttachmentClearing());
    data::AppStatsCompanion c;
    c.id = QStringLiteral("singleton");
    c.clearAttachmentsPolicy = QStringLiteral("monthly");
    wait(db->upsertAppStats(c));
    wait(repo->sweepAttachmentClearing());
    EXPECT_EQ(row("a"), a);
    EXPECT_EQ(undo->undoCount(), 0);

    wait(repo->setClearAttachmentsPolicy(ClearAttachmentsPolicy::after24h));
    EXPECT_EQ(stats()->clearAttachmentsPolicy, QStringLiteral("after24h"));
    wait(repo->sweepAttachmentClearing());
    // Two fields are expected to change and nothing else, which the comparison of whole rows
    // checks.
    auto cleared = a;
    cleared.attachmentsJson = QStringLiteral("[]");
    cleared.voiceNotePath = std::nullopt;
    EXPECT_EQ(row("a"), cleared); // updatedAt and history as they were
    EXPECT_EQ(row("b"), b);
    EXPECT_EQ(row("c")->attachmentsJson, QStringLiteral("[\"/files/a.png\"]"));
    EXPECT_TRUE(row("d")->voiceNotePath);
    EXPECT_EQ(row("voice")->voiceNotePath, std::nullopt);
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Clear old attachments"));
    wait(undo->undo());
    EXPECT_EQ(row("a"), a);
    EXPECT_EQ(row("voice"), voiceOnly);
}

// ---- policies and the app-open record ----

TEST_F(SweepsTest, PolicySettersWriteOnlyTheirColumn)
{
    // Fills the open counts first, so the setters have something they could overwrite.
    wait(repo->recordAppOpen());
    wait(repo->setRetentionDays(-4));
    wait(repo->setClearAttachmentsPolicy(ClearAttachmentsPolicy::weekly));
    const auto s = *stats();
    // A negative number is stored as given; it is the search for candidates that treats it as off.
    EXPECT_EQ(s.retentionDays, -4);
    EXPECT_EQ(s.clearAttachmentsPolicy, QStringLiteral("weekly"));
    EXPECT_EQ(s.openStreak, 1);
    EXPECT_EQ(s.lastOpenedDay, at(0));
    EXPECT_EQ(undo->undoCount(), 0);
}

TEST_F(SweepsTest, AppOpensCountOncePerDayAndStreaksNeedConsecutiveDays)
{
    wait(repo->recordAppOpen());
    auto s = *stats();
    EXPECT_EQ(s.lastOpenedDay, at(0));
    EXPECT_EQ(s.openStreak, 1);
    EXPECT_EQ(s.bestOpenStreak, 1);
    EXPECT_EQ(s.totalOpenDays, 1);
    EXPECT_EQ(s.showUpDaysJson, QStringLiteral("[\"2025-03-10\"]"));

    // A second open on the same day changes nothing, so the whole row is compared.
    clock.fixed().set(at(23, 59));
    wait(repo->recordAppOpen());
    EXPECT_EQ(*stats(), s);

    // Two minutes after the last open, but on a new date: calendar days count, not spans of 24
    // hours.
    clock.fixed().set(at(0, 1, 11));
    wait(repo->recordAppOpen());
    clock.fixed().set(at(9, 0, 12));
    wait(repo->recordAppOpen());
    s = *stats();
    EXPECT_EQ(s.openStreak, 3);
    EXPECT_EQ(s.bestOpenStreak, 3);

    // The 13th is skipped, so the streak starts again at 1, while the best streak and the total of
    // days are kept.
    clock.fixed().set(at(9, 0, 14));
    wait(repo->recordAppOpen());
    s = *stats();
    EXPECT_EQ(s.lastOpenedDay, at(0, 0, 14));
    EXPECT_EQ(s.openStreak, 1);
    EXPECT_EQ(s.bestOpenStreak, 3);
    EXPECT_EQ(s.totalOpenDays, 4);
    EXPECT_EQ(s.showUpDaysJson, QStringLiteral("[\"2025-03-10\",\"2025-03-11\",\"2025-03-12\",\"2025-03-14\"]"));
}

TEST_F(SweepsTest, OpenStreakRisesAcrossTheNightOfAClockChange)
{
    test::ScopedTimeZone berlin("Europe/Berlin");
    // Clocks in Berlin go forward in the early hours of the 30th. The two opens are 24.5 hours
    // apart though the wall clock shows 25.5, and the 30th lasts just 23 hours; they must still
    // count as neighbouring days.
    clock.fixed().set(DateTime::local(2025, 3, 29, 22, 0));
    wait(repo->recordAppOpen());
    clock.fixed().set(DateTime::local(2025, 3, 30, 23, 30));
    wait(repo->recordAppOpen());
    const auto s = *stats();
    EXPECT_EQ(s.openStreak, 2);
    EXPECT_EQ(s.totalOpenDays, 2);
    EXPECT_EQ(s.lastOpenedDay, DateTime::local(2025, 3, 30));
    EXPECT_EQ(s.showUpDaysJson, QStringLiteral("[\"2025-03-29\",\"2025-03-30\"]"));
}

TEST_F(SweepsTest, FirstOpenOnARowMadeBySettingsStartsTheCounts)
{
    // Leaves a settings row in which no open was ever recorded. The first open has to start from 1
    // there, just as it does with no row, and keep the 9 days.
    wait(repo->setRetentionDays(9));
    wait(repo->recordAppOpen());
    const auto s = *stats();
    EXPECT_EQ(s.openStreak, 1);
    EXPECT_EQ(s.totalOpenDays, 1);
    EXPECT_EQ(s.retentionDays, 9);
    EXPECT_EQ(s.showUpDaysJson, QStringLiteral("[\"2025-03-10\"]"));
}

// ---- wiping ----

void writeFile(const QString& path)
{
    // Makes the missing parent folders, since opening a file for writing does not create them.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    // A failed assertion in a helper returns from the helper alone; the test that called it is
    // marked as failed but runs on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

TEST_F(SweepsTest, WipeLeavesOnlyTheDefaultLaneAndNoHistory)
{
    lane("B", 1);
    wait(repo->createBlock(at(9), at(10)));
    wait(repo->createBlock(at(11), at(12)));
    wait(repo->recordAppOpen());
    wait(repo->setRetentionDays(3));
    wait(repo->createStack(QStringLiteral("Morning"), {}));
    wait(repo->setCompanionSettings(models::CompanionSettings{}));
    ASSERT_TRUE(repo->cachedCompanionSettings());
    // Taking back one step of several leaves both an undo and a redo entry, so the wipe has both
    // to clear.
    wait(undo->undo());
    ASSERT_TRUE(undo->state().canRedo);
    ASSERT_TRUE(undo->state().canUndo);
    const QString support = home.appSupport();
    writeFile(support + "/attachments/a/b/c.png");
    // A listing that passes over hidden files would leave this one behind, and the folder could
    // then not be removed.
    writeFile(support + "/attachments/.hidden");
    writeFile(support + "/voice/v.m4a");
    // A folder that holds neither attachments nor voice notes must outlive the wipe.
    writeFile(support + "/keep/k.txt");

    wait(repo->wipeAllData());
    EXPECT_TRUE(rows().isEmpty());
    const auto tracks = wait(db->getAllTracks());
    // Both lanes are gone and a default one stands in their place, so there is a lane for new
    // blocks.
    ASSERT_EQ(tracks.size(), 1);
    EXPECT_EQ(tracks[0].id, QStringLiteral("default"));
    EXPECT_EQ(tracks[0].name, QStringLiteral("Lane 1"));
    EXPECT_EQ(stats(), std::nullopt);
    EXPECT_TRUE(wait(db->getAllStacks()).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(support + "/attachments"));
    EXPECT_FALSE(QFileInfo::exists(support + "/voice"));
    EXPECT_TRUE(QFileInfo::exists(support + "/keep/k.txt"));
    // Steps kept from before the wipe could bring deleted rows back, so both stacks must be empty.
    EXPECT_EQ(undo->undoCount(), 0);
    EXPECT_EQ(undo->redoCount(), 0);
    EXPECT_FALSE(undo->state().canUndo);
    EXPECT_FALSE(undo->state().canRedo);
    // The cache has to go with the row, or the old companion settings would still be served.
    EXPECT_EQ(repo->cachedCompanionSettings(), std::nullopt);

    // Without the folders the wipe still succeeds.
    wait(repo->wipeAllData());
    // A second wipe does not add another default lane.
    EXPECT_EQ(wait(db->getAllTracks()).size(), 1);
}

TEST_F(SweepsTest, WipeNamesEveryFileItCouldNotDelete)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "file permissions do not bind the superuser";
    const QString locked = home.appSupport() + "/attachments/locked";
    writeFile(locked + "/a.png");
    writeFile(home.appSupport() + "/voice/v.m4a");
    // Deleting a file needs write permission on its folder, so taking that from "locked" keeps
    // a.png in place while it can still be listed.
    ASSERT_TRUE(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));
    QStringList lines;
    const auto previous = setDebugSink([&](const QString& line) { lines << line; });
    // The wipe finishes without throwing although a file stays, and still removes the voice
    // folder.
    wait(repo->wipeAllData());
    setDebugSink(previous);
    // Gives the permission back so that the folder can be deleted when the test's files are
    // cleaned up.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_FALSE(QFileInfo::exists(home.appSupport() + "/voice"));
    // At least one line, since the folders that are still not empty may be reported too; the file
    // itself comes first.
    ASSERT_GE(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Tavrin: could not delete ") + locked + "/a.png"));
}

} // namespace
