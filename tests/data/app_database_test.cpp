/*
 * Runs the SQLite store through its asynchronous calls, waiting for each result before going on.
 * Data goes from a companion, which holds just the columns to write, through insert, update or
 * upsert into the file and comes back as rows or watched streams. A Recorder keeps what a stream
 * delivers, so the number of its values counts the wakes. The database file is the state that
 * connections share; the tests that reopen the store close the old connection first. Later tests
 * check the connection's settings, the growth of the log and the memory that reads leave behind.
 */
#include "data/db_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "data/table_ops.h"
#include "platform/base/errors.h"
#include "platform/time/clock.h"

#include <algorithm>
#include <atomic>
#include <random>

using namespace tavrin;
using namespace tavrin::data;
using tavrin::test::DbTest;
using tavrin::test::drainEvents;
using tavrin::test::waitUntil;

namespace {

// Gives a clock time on one fixed local day, so tests do not depend on the date they run on.
DateTime at(int h, int m = 0, int s = 0, int ms = 0)
{
    return DateTime::local(2025, 6, 2, h, m, s, ms);
}

BoardItemsCompanion noteCard(const QString& id)
{
    BoardItemsCompanion item;
    item.id = id;
    item.kind = QStringLiteral("note");
    item.x = 0.0;
    item.y = 0.0;
    item.width = 10.0;
    item.height = 10.0;
    item.createdAt = at(9);
    item.updatedAt = at(9);
    return item;
}

QStringList tableNames(AppDatabase& db)
{
    // An underscore matches any character in LIKE, so it is escaped to drop only names that begin
    // with task_search itself. Ordering by rowid lists the tables in the order they were created.
    auto rows = tavrin::test::await(db.customSelect(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'task\\_search%' ESCAPE '\\' ORDER BY rowid")));
    QStringList out;
    for (const auto& r : rows)
        out << std::get<QString>(r.at(0));
    return out;
}

// Collects what a stream delivers for as long as it lives. The callbacks hold its address, so it
// must not be copied or moved; sub is declared last and therefore destroyed first, which ends the
// listening while values still exists.
template <typename T>
struct Recorder {
    QList<T> values;
    int errors = 0;
    Subscription sub;
    explicit Recorder(const Stream<T>& s)
    {
        sub = s.listen([this](const T& v) { values.append(v); }, [this](std::exception_ptr) { ++errors; });
    }
};

} // namespace

TEST_F(DbTest, FirstStartCreatesFolderFileSchemaAndDefaultLane)
{
    // The database object exists by now but has touched nothing on disk; the folder, file and
    // schema come with the first query.
    EXPECT_FALSE(QFileInfo::exists(home.appSupport()));
    const auto tracks = wait(db->getAllTracks());
    ASSERT_EQ(tracks.size(), 1);
    EXPECT_EQ(tracks[0].id, QStringLiteral("default"));
    EXPECT_EQ(tracks[0].name, QStringLiteral("Lane 1"));
    EXPECT_EQ(tracks[0].position, 0);
    EXPECT_FALSE(tracks[0].updatedAt.has_value());

    EXPECT_TRUE(QFileInfo::exists(dbPath()));
    const auto version = wait(db->customSelect(QStringLiteral("PRAGMA user_version")));
    EXPECT_EQ(std::get<qint64>(version.front().at(0)), 74);
    EXPECT_EQ(tableNames(*db), (QStringList{"archived_messages", "task_blocks", "markers", "saved_selections", "tracks",
                                            "app_stats", "pins", "habit_stacks", "daily_notes", "content_versions",
                                            "board_items", "board_connections", "checklist_snippets", "recipes",
                                            "sync_tombstones"}));
    // Only the user may read the folder and the file.
    EXPECT_EQ(QFileInfo(home.appSupport()).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    EXPECT_EQ(QFileInfo(dbPath()).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
}

TEST_F(DbTest, CreationStatementsUseTheSchemaText)
{
    EXPECT_EQ(Track::table().createStatement(),
              QStringLiteral("CREATE TABLE IF NOT EXISTS \"tracks\" (\"id\" TEXT NOT NULL, \"name\" TEXT NOT NULL, "
                             "\"position\" INTEGER NOT NULL, \"created_at\" INTEGER NOT NULL, \"updated_at\" INTEGER NULL, "
                             "\"cospace_id\" TEXT NULL, \"archived_at\" INTEGER NULL, PRIMARY KEY (\"id\"));"));
    const QString tasks = TaskBlock::table().createStatement();
    EXPECT_TRUE(tasks.startsWith(QStringLiteral("CREATE TABLE IF NOT EXISTS \"task_blocks\" (\"id\" TEXT NOT NULL, "
                                                "\"title\" TEXT NOT NULL DEFAULT '', ")));
    EXPECT_TRUE(tasks.contains(QStringLiteral("\"completion_ratio\" REAL NOT NULL DEFAULT 0.0, ")));
    EXPECT_TRUE(tasks.contains(QStringLiteral("\"high_focus\" INTEGER NOT NULL DEFAULT 0 CHECK (\"high_focus\" IN (0, 1)), ")));
    EXPECT_TRUE(tasks.endsWith(QStringLiteral("\"comments_json\" TEXT NOT NULL DEFAULT '[]', PRIMARY KEY (\"id\"));")));
    EXPECT_EQ(TaskBlock::table().columns.size(), 50);
    EXPECT_EQ(AppStat::table().columns.size(), 52);
    EXPECT_TRUE(SyncTombstone::table().createStatement().endsWith(QStringLiteral("PRIMARY KEY (\"entity\", \"row_id\"));")));
    EXPECT_TRUE(AppStat::table().createStatement().contains(QStringLiteral("\"ambient_volume\" REAL NOT NULL DEFAULT 0.5")));
}

// The lanes as read are kept between reads: every write of them, by this
// connection (kept or rolled back) or by another, is seen by the next read.
TEST_F(DbTest, LanesReadAgainFollowEveryWrite)
{
    const auto names = [this] {
        QStringList out;
        for (const auto& t : wait(db->getAllTracks()))
            out << t.name;
        return out;
    };
    const auto renamed = [](const QString& name) {
        TracksCompanion c;
        c.name = name;
        return c;
    };
    EXPECT_EQ(names(), QStringList{QStringLiteral("Lane 1")});
    wait(db->updateTrackFields(QStringLiteral("default"), renamed(QStringLiteral("Mine"))));
    EXPECT_EQ(names(), QStringList{QStringLiteral("Mine")});
    // Inside the transaction the read must see the uncommitted name, and after the rollback the
    // old one, so both the write and the rollback have to discard the lanes kept from earlier
    // reads.
    wait(db->run([&](sql::Executor& e) {
        try {
            e.transaction([&](sql::Executor& inner) {
                data::updateRows(inner, renamed(QStringLiteral("Gone")), data::byId(QStringLiteral("default")));
                EXPECT_EQ(data::q::getAllTracks(inner).front().name, QStringLiteral("Gone"));
                // Leaving the callback by an exception rolls the transaction back and passes the
                // exception on to the catch below.
                throw BadState(QStringLiteral("roll it back"));
            });
        } catch (const BadState&) {
        }
        EXPECT_EQ(data::q::getAllTracks(e).front().name, QStringLiteral("Mine"));
        return 0;
    }));
    {
        // The first connection takes no part in this write, so it has to find out about it by
        // itself at its next read.
        auto other = std::make_shared<AppDatabase>(openAppConnection());
        wait(other->updateTrackFields(QStringLiteral("default"), renamed(QStringLiteral("Theirs"))));
        wait(other->close());
    }
    EXPECT_EQ(names(), QStringList{QStringLiteral("Theirs")});
}

TEST_F(DbTest, ReopeningPutsBackOnlyAMissingDefaultLane)
{
    wait(db->updateTrackFields(QStringLiteral("default"), [] {
        TracksCompanion c;
        c.name = QStringLiteral("Renamed");
        return c;
    }()));
    wait(db->close());
    // Opening adds the default lane only when no row with that id exists; the renamed one must not
    // be reset.
    db = std::make_shared<AppDatabase>(openAppConnection());
    auto tracks = wait(db->getAllTracks());
    ASSERT_EQ(tracks.size(), 1);
    EXPECT_EQ(tracks[0].name, QStringLiteral("Renamed"));

    wait(db->deleteTrackRow(QStringLiteral("default")));
    // Deleting the default lane holds while the store is open; it returns at the next opening, as
    // a new row with its first name.
    EXPECT_TRUE(wait(db->getAllTracks()).isEmpty());
    wait(db->close());
    db = std::make_shared<AppDatabase>(openAppConnection());
    tracks = wait(db->getAllTracks());
    ASSERT_EQ(tracks.size(), 1);
    EXPECT_EQ(tracks[0].name, QStringLiteral("Lane 1"));
}

TEST_F(DbTest, DateTimesKeepWholeSecondsOnly)
{
    // The 900 ms are cut off, not rounded: the time reads back as 10:00:00, not 10:00:01.
    auto b = block(QStringLiteral("a"), at(10, 0, 0, 900), at(11));
    wait(db->upsertBlock(b.toCompanion()));
    const auto read = wait(db->getBlock(QStringLiteral("a")));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->start, at(10));
    EXPECT_FALSE(read->start.isUtc());
}

TEST_F(DbTest, BooleanColumnsRefuseOtherValuesThroughTheirCheck)
{
    wait(db->upsertBlock(block(QStringLiteral("a"), at(9), at(10)).toCompanion()));
    // The CHECK admits 0 and 1 only, so the whole statement fails and the row keeps its false, as
    // the last line confirms.
    EXPECT_THROW(wait(db->customWrite(QStringLiteral("UPDATE task_blocks SET deleted = 2"), {}, {QStringLiteral("task_blocks")})),
                 Error);
    wait(db->customWrite(QStringLiteral("UPDATE task_blocks SET high_focus = 1"), {}, {QStringLiteral("task_blocks")}));
    EXPECT_TRUE(wait(db->getBlock(QStringLiteral("a")))->highFocus);
    EXPECT_FALSE(wait(db->getBlock(QStringLiteral("a")))->deleted);
}

TEST_F(DbTest, RequiredColumnsAloneTakeEveryDefault)
{
    // These eight columns have no default and may not be null. The rest of the row is filled by
    // the schema's defaults or left null.
    TaskBlocksCompanion c;
    c.id = QStringLiteral("r");
    c.colorValue = qint64(1);
    c.start = at(9);
    c.end = at(10);
    c.originalPlannedSeconds = qint64(3600);
    c.rootTaskId = QStringLiteral("r");
    c.createdAt = at(8);
    c.updatedAt = at(8);
    wait(db->insert(c));
    const auto b = *wait(db->getBlock(QStringLiteral("r")));
    EXPECT_EQ(b.title, QString());
    EXPECT_EQ(b.description, QString());
    for (const auto& json : {b.checklistJson, b.completedSegmentsJson, b.attachmentsJson, b.historyJson, b.tagsJson,
                             b.propertiesJson, b.commentsJson})
        EXPECT_EQ(json, QStringLiteral("[]"));
    EXPECT_EQ(b.state, QStringLiteral("upcoming"));
    EXPECT_EQ(b.completionRatio, 0.0);
    EXPECT_EQ(b.streakCount, 0);
    EXPECT_EQ(b.trackId, QStringLiteral("default"));
    EXPECT_EQ(b.priority, QStringLiteral("none"));
    EXPECT_FALSE(b.highFocus || b.deleted || b.unscheduled || b.neverExpires || b.excludeFromLearning);
    EXPECT_FALSE(b.rating || b.dueAt || b.collectionJson || b.adaptiveEaseFactor || b.icon);
}

TEST_F(DbTest, IntegrityCheckReportsMissingRequiredColumnsOnInsertOnly)
{
    auto full = block(QStringLiteral("a"), at(9), at(10)).toCompanion();
    auto lacking = full;
    // reset() leaves the column out of the companion, which is not the same as setting it to null.
    lacking.rootTaskId.reset();
    try {
        wait(db->insert(lacking));
        FAIL() << "insert went through";
    } catch (const InvalidDataError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("rootTaskId: missing")));
    }
    EXPECT_FALSE(wait(db->getBlock(QStringLiteral("a"))));
    wait(db->insert(full));
    lacking.title = QStringLiteral("updated");
    // The companion refused as an insert is fine as an update: an absent column means that the
    // stored value is left alone.
    EXPECT_EQ(wait(db->update(lacking, byId(QStringLiteral("a")))), 1);
    EXPECT_EQ(wait(db->getBlock(QStringLiteral("a")))->title, QStringLiteral("updated"));

    // upsertBlock checks as an insert even when the row exists.
    TaskBlocksCompanion titleOnly;
    titleOnly.id = QStringLiteral("a");
    titleOnly.title = QStringLiteral("never");
    try {
        wait(db->upsertBlock(titleOnly));
        FAIL() << "upsert went through";
    } catch (const InvalidDataError& e) {
        // One error lists all the missing columns together, not just the first one found.
        for (const char* f : {"colorValue", "start", "end", "originalPlannedSeconds", "rootTaskId", "createdAt", "updatedAt"})
            EXPECT_TRUE(e.message().contains(QString::fromLatin1(f) + QStringLiteral(": missing"))) << f;
    }
    EXPECT_EQ(wait(db->getBlock(QStringLiteral("a")))->title, QStringLiteral("updated"));
}

TEST_F(DbTest, UpsertWritesExactlyTheCarriedColumns)
{
    auto b = block(QStringLiteral("a"), at(9), at(10));
    b.description = QStringLiteral("keep me");
    b.dueAt = at(12);
    wait(db->upsertBlock(b.toCompanion()));

    auto partial = block(QStringLiteral("a"), at(9), at(10)).toCompanion();
    // toCompanion() carries description and dueAt along with the rest, so the required values are
    // copied into a fresh companion that leaves those two out.
    TaskBlocksCompanion c;
    c.id = partial.id;
    c.colorValue = partial.colorValue;
    c.start = partial.start;
    c.end = partial.end;
    c.originalPlannedSeconds = partial.originalPlannedSeconds;
    c.rootTaskId = partial.rootTaskId;
    c.createdAt = partial.createdAt;
    c.updatedAt = partial.updatedAt;
    c.title = QStringLiteral("new title");
    wait(db->upsertBlock(c));
    auto read = *wait(db->getBlock(QStringLiteral("a")));
    EXPECT_EQ(read.title, QStringLiteral("new title"));
    EXPECT_EQ(read.description, QStringLiteral("keep me"));
    EXPECT_EQ(read.dueAt, at(12));

    // A present null clears; copying a row with nothing changed gives an equal row.
    auto copy = read;
    EXPECT_EQ(copy, read);
    // A row's companion carries dueAt even when it is empty, so the upsert writes null over 12:00.
    copy.dueAt = std::nullopt;
    wait(db->upsertBlock(copy.toCompanion()));
    EXPECT_FALSE(wait(db->getBlock(QStringLiteral("a")))->dueAt.has_value());
}

TEST_F(DbTest, EmptyChangeSetRunsNothingAndReportsZero)
{
    wait(db->upsertBlock(block(QStringLiteral("a"), at(9), at(10)).toCompanion()));
    Recorder rec(db->watchAll());
    ASSERT_TRUE(waitUntil([&] { return rec.values.size() == 1; }));
    // The row exists and matches, yet with no column to set no statement runs and the count is 0.
    EXPECT_EQ(wait(db->update(TaskBlocksCompanion{}, byId(QStringLiteral("a")))), 0);
    // A further trip through the database and a drained event loop give an unwanted wake time to
    // arrive before the count is checked.
    wait(db->getAllTracks());
    drainEvents();
    EXPECT_EQ(rec.values.size(), 1);
}

TEST_F(DbTest, WatchersWakeOnlyForRealChangesToTheirTable)
{
    Recorder rec(db->watchAll());
    ASSERT_TRUE(waitUntil([&] { return rec.values.size() == 1; }));
    EXPECT_TRUE(rec.values[0].isEmpty());

    // An update that matches nothing and a delete of an unknown id: no wake.
    TaskBlocksCompanion c;
    c.title = QStringLiteral("x");
    EXPECT_EQ(wait(db->update(c, byId(QStringLiteral("nobody")))), 0);
    EXPECT_EQ(wait(db->hardDeleteBlock(QStringLiteral("nobody"))), 0);
    // A write to another table: no wake.
    wait(db->upsertBoardItem(noteCard(QStringLiteral("card"))));
    wait(db->getAllTracks());
    drainEvents();
    EXPECT_EQ(rec.values.size(), 1);

    // An insert-or-update always wakes, even when it writes the same values.
    const auto b = block(QStringLiteral("a"), at(9), at(10));
    wait(db->upsertBlock(b.toCompanion()));
    ASSERT_TRUE(waitUntil([&] { return rec.values.size() == 2; }));
    wait(db->upsertBlock(b.toCompanion()));
    ASSERT_TRUE(waitUntil([&] { return rec.values.size() == 3; }));
    EXPECT_EQ(rec.values[2], QList<TaskBlock>{b});
}

TEST_F(DbTest, TaskQueriesFilterTrashRangesAndTray)
{
    auto trashed = block(QStringLiteral("trashed"), at(9), at(10));
    trashed.deleted = true;
    // A range takes rows with start <= 11:00 and end >= 10:00. This one ends exactly at 10:00 and
    // the next starts exactly at 11:00, so both are in, while early ends one second short.
    auto before = block(QStringLiteral("before"), at(9), at(10));
    auto after = block(QStringLiteral("after"), at(11), at(12));
    auto early = block(QStringLiteral("early"), at(9), at(9, 59, 59));
    auto tray = block(QStringLiteral("tray"), at(10, 30), at(10, 45));
    // Lies inside the range by its times but must be missing from it, because unscheduled rows
    // belong to the tray query.
    tray.unscheduled = true;
    for (const auto& b : {trashed, before, after, early, tray})
        wait(db->upsertBlock(b.toCompanion()));

    EXPECT_TRUE(wait(db->getBlock(QStringLiteral("trashed")))->deleted);
    QStringList all;
    for (const auto& b : wait(db->getAllBlocks()))
        all << b.id;
    EXPECT_FALSE(all.contains(QStringLiteral("trashed")));
    EXPECT_TRUE(all.contains(QStringLiteral("tray")));

    Recorder range(db->watchBlocksInRange(at(10), at(11)));
    ASSERT_TRUE(waitUntil([&] { return !range.values.isEmpty(); }));
    QStringList inRange;
    for (const auto& b : range.values.last())
        inRange << b.id;
    inRange.sort();
    EXPECT_EQ(inRange, (QStringList{"after", "before"}));

    Recorder trayRec(db->watchUnscheduled());
    ASSERT_TRUE(waitUntil([&] { return !trayRec.values.isEmpty(); }));
    ASSERT_EQ(trayRec.values.last().size(), 1);
    EXPECT_EQ(trayRec.values.last()[0].id, QStringLiteral("tray"));

    EXPECT_EQ(wait(db->getDeletedBlocks()).size(), 1);
}

TEST_F(DbTest, AWatchedRangeIsReadAgainOnlyAfterAWriteOfItsOwnRows)
{
    auto inside = block(QStringLiteral("inside"), at(10, 15), at(10, 45));
    auto far = block(QStringLiteral("far"), at(20), at(21));
    for (const auto& b : {inside, far})
        wait(db->upsertBlock(b.toCompanion()));
    Recorder range(db->watchBlocksInRange(at(10), at(11)));
    ASSERT_TRUE(waitUntil([&] { return range.values.size() == 1; }));

    const auto moved = [](TaskBlock b, const DateTime& start, const DateTime& end) {
        b.start = start;
        b.end = end;
        return b;
    };
    auto trashed = inside;
    trashed.deleted = true;
    struct Case {
        const char* what;
        std::function<void()> write;
        std::optional<QStringList> ids;  // the range after it; none: the list handed out before, not read again
    };
    // The cases run in order and build on one another: far ends up at 12:00 to 13:00, and inside
    // is in the trash when the last one starts.
    const QList<Case> cases = {
        {"a row far from the range moves", [&] { wait(db->upsertBlock(moved(far, at(19), at(20)).toCompanion())); },
         std::nullopt},
        {"a row far from the range is made",
         [&] { wait(db->upsertBlock(block(QStringLiteral("late"), at(22), at(23)).toCompanion())); }, std::nullopt},
        {"a row moves into the range",
         [&] { wait(db->upsertBlock(moved(far, at(9, 30), at(10, 5)).toCompanion())); }, QStringList{"far", "inside"}},
        {"a row moves out of it", [&] { wait(db->upsertBlock(moved(far, at(12), at(13)).toCompanion())); }, QStringList{"inside"}},
        {"a row in it changes", [&] { wait(db->upsertBlock(moved(inside, at(10, 20), at(10, 50)).toCompanion())); },
         QStringList{"inside"}},
        {"a row in it is trashed", [&] { wait(db->upsertBlock(trashed.toCompanion())); }, QStringList{}},
        {"every row is written",
         [&] {
             // Raw SQL that touches all rows at once. Times are stored in seconds, so 60 is one
             // minute: inside comes back from the trash at 10:14 to 10:45, while far now starts at
             // 11:59 and stays outside.
             wait(db->customWrite(QStringLiteral("UPDATE task_blocks SET deleted = 0, start = start - 60"), {},
                                  {QStringLiteral("task_blocks")}));
         },
         QStringList{"inside"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto count = range.values.size();
        c.write();
        // A value arrives after each write, even when the range was not read again; whether it
        // shares its storage with the one before tells the two apart.
        ASSERT_TRUE(waitUntil([&] { return range.values.size() > count; }));
        const QList<TaskBlock>& now = range.values.last();
        if (!c.ids) {
            // isSharedWith() compares the lists' storage, not their contents: the same buffer
            // means that no new list was built.
            EXPECT_TRUE(now.isSharedWith(range.values.at(count - 1)));
            continue;
        }
        EXPECT_FALSE(now.isSharedWith(range.values.at(count - 1)));
        QStringList ids;
        for (const auto& b : now)
            ids << b.id;
        EXPECT_EQ(ids, *c.ids);
    }
}

TEST_F(DbTest, AWatchedRangePatchedByWritesHoldsWhatAWholeReadGivesInItsOrder)
{
    // Starts on a few minutes only, so that many rows tie and their order
    // comes down to the rowid; some lie outside the range.
    const QList<int> minutes = {-90, -30, 0, 0, 15, 15, 15, 30, 45, 59, 60, 120};
    // The seed is fixed and the standard fixes mt19937's output, so a failing step comes back at
    // the same number in each run.
    std::mt19937 random(97);
    const auto pick = [&](int n) { return int(random() % unsigned(n)); };
    const auto startAt = [&](int i) { return at(10) + Duration::fromMinutes(minutes[i]); };
    QList<TaskBlock> known;
    for (int i = 0; i < 20; ++i) {
        known << block(QStringLiteral("b%1").arg(i), startAt(i % minutes.size()), startAt(i % minutes.size()) +
                                                                                   Duration::fromMinutes(20));
        wait(db->upsertBlock(known.last().toCompanion()));
    }
    Recorder range(db->watchBlocksInRange(at(10), at(11)));
    ASSERT_TRUE(waitUntil([&] { return range.values.size() == 1; }));

    // Asks SQLite directly with the range's own conditions and order, as the reference for the
    // list that the watcher keeps by patching.
    const auto wholeRead = [&] {
        QStringList out;
        for (const auto& r : wait(db->customSelect(
                 QStringLiteral("SELECT id, title FROM task_blocks WHERE deleted = 0 AND unscheduled = 0 AND "
                                "start <= ? AND \"end\" >= ? ORDER BY start, rowid"),
                 {at(11).secondsSinceEpoch(), at(10).secondsSinceEpoch()})))
            out << std::get<QString>(r.at(0)) + u' ' + std::get<QString>(r.at(1));
        return out;
    };
    for (int step = 0; step < 300; ++step) {
        SCOPED_TRACE(step);
        // A reference into known; it must not be used after an append, which may move the list's
        // storage.
        TaskBlock& b = known[pick(int(known.size()))];
        switch (pick(5)) {
        case 0:  // moves, perhaps out of the range or into a tie
            b.start = startAt(pick(int(minutes.size())));
            // Lasts 5 to 44 minutes, so a block starting at 9:30 reaches the range only from 30
            // minutes on.
            b.end = b.start + Duration::fromMinutes(5 + pick(40));
            break;
        case 1:  // changes without moving
            b.title = QStringLiteral("Task %1 v%2").arg(b.id).arg(step);
            break;
        case 2:
            b.deleted = !b.deleted;
            break;
        case 3:  // gone, and made again under a new rowid
            // The upsert below the switch puts the row back. Its rowid is then the highest, so it
            // comes last among rows with the same start.
            wait(db->hardDeleteBlock(b.id));
            break;
        default:
            known << block(QStringLiteral("n%1").arg(step), startAt(pick(int(minutes.size()))), at(10, 40));
            wait(db->upsertBlock(known.last().toCompanion()));
            // Skips the upsert and the comparison below; the new row is checked by the next step
            // that does not add one. It also keeps b out of use after the append.
            continue;
        }
        wait(db->upsertBlock(b.toCompanion()));
        const QString expected = wholeRead().join(u", ");
        const auto held = [&] {
            QStringList out;
            for (const auto& r : range.values.last())
                out << r.id + u' ' + r.title;
            return out.join(u", ");
        };
        // The result can be ignored, since the assertion after it fails on a timeout and prints
        // both lists.
        waitUntil([&] { return held() == expected; });
        ASSERT_EQ(held(), expected);
    }
}

TEST_F(DbTest, ImportedSourcesAreDistinctAndSkipTheTrash)
{
    int n = 0;
    for (const auto& [source, deleted] : std::vector<std::pair<QString, bool>>{
             {"work", false}, {"work", false}, {"work", false}, {"old", true}}) {
        auto b = block(QString::number(++n), at(9), at(10));
        b.externalSource = source;
        b.deleted = deleted;
        wait(db->upsertBlock(b.toCompanion()));
    }
    wait(db->upsertBlock(block(QStringLiteral("plain"), at(9), at(10)).toCompanion()));
    Recorder rec(db->watchImportedSources());
    ASSERT_TRUE(waitUntil([&] { return !rec.values.isEmpty(); }));
    // Three rows from work give one entry, old is only in the trash, and the plain row has no
    // source to list.
    EXPECT_EQ(rec.values.last(), QList<QString>{QStringLiteral("work")});
}

TEST_F(DbTest, SettingsRowUpsertsOnlyItsCarriedColumns)
{
    // There is no settings row until one is written, so both the read and the watcher start with
    // an empty value.
    EXPECT_FALSE(wait(db->getAppStats()).has_value());
    Recorder rec(db->watchAppStats());
    ASSERT_TRUE(waitUntil([&] { return rec.values.size() == 1; }));
    EXPECT_FALSE(rec.values[0].has_value());

    AppStatsCompanion c = appStatsInsert(QStringLiteral("singleton"));
    c.notificationsEnabled = false;
    wait(db->upsertAppStats(c));
    auto row = *wait(db->getAppStats());
    EXPECT_FALSE(row.notificationsEnabled);
    EXPECT_FALSE(row.lastOpenedDay.has_value());
    EXPECT_EQ(row.openStreak, 0);
    EXPECT_EQ(row.clearAttachmentsPolicy, QStringLiteral("never"));
    EXPECT_EQ(row.pomodoroWorkMinutes, 25);
    EXPECT_EQ(row.pomodoroBreakMinutes, 5);
    EXPECT_EQ(row.ambientVolume, 0.5);
    EXPECT_EQ(row.rewardsJson, QStringLiteral("[]"));
    EXPECT_TRUE(row.ambientBackgroundMuted && row.ambientGlowEnabled && row.bunnyVisits && row.deskAware);
    EXPECT_FALSE(row.mcpEnabled);

    AppStatsCompanion points = appStatsInsert(QStringLiteral("singleton"));
    points.rewardPoints = qint64(40);
    points.themePackId = QStringLiteral("dusk");
    wait(db->upsertAppStats(points));
    AppStatsCompanion clear = appStatsInsert(QStringLiteral("singleton"));
    // Assigning nullopt puts the column into the companion as null, so the upsert clears it;
    // leaving it untouched, as points did with notificationsEnabled, would keep the stored value.
    clear.themePackId = std::nullopt;
    wait(db->upsertAppStats(clear));
    row = *wait(db->getAppStats());
    EXPECT_EQ(row.rewardPoints, 40);
    EXPECT_FALSE(row.notificationsEnabled);
    EXPECT_FALSE(row.themePackId.has_value());
    // One value for the empty start and one for each of the three upserts.
    ASSERT_TRUE(waitUntil([&] { return rec.values.size() == 4; }));

    wait(db->wipeAllData());
    EXPECT_FALSE(wait(db->getAppStats()).has_value());
    ASSERT_TRUE(waitUntil([&] { return rec.values.size() == 5 && !rec.values.last().has_value(); }));
}

TEST_F(DbTest, SecretsNeverReachTheTextForms)
{
    AppStat row;
    row.id = QStringLiteral("singleton");
    row.mcpToken = QStringLiteral("abcdef0123456789");
    row.accountJson = QStringLiteral("{\"email\":\"me@example.com\"}");
    // The row's text must hide the token and the account data but still show the id.
    EXPECT_FALSE(row.toString().contains(QStringLiteral("abcdef0123456789")));
    EXPECT_FALSE(row.toString().contains(QStringLiteral("me@example.com")));
    EXPECT_FALSE(row.toCompanion().toString().contains(QStringLiteral("abcdef0123456789")));
    EXPECT_TRUE(row.toString().startsWith(QStringLiteral("AppStat(id: singleton, ")));
}

TEST_F(DbTest, ReadingWithATablePrefix)
{
    // Selects just the four columns of tracks that may not be null, under prefixed names; read()
    // takes the nullable ones that are absent as null.
    sql::Rows rows = wait(db->customSelect(QStringLiteral("SELECT id AS \"t.id\", name AS \"t.name\", position AS \"t.position\", "
                                                         "created_at AS \"t.created_at\" FROM tracks")));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(Track::read(rows[0], u"t").id, QStringLiteral("default"));
    // Without the prefix read() looks for plain id and does not find it, and a required value that
    // is absent throws.
    EXPECT_THROW(Track::read(rows[0]), NullValueError);
}

TEST_F(DbTest, StatementsAfterCloseFail)
{
    wait(db->getAllTracks());
    wait(db->close());
    // Closing is final: a later statement does not open the file again, and a second try fails the
    // same way.
    EXPECT_THROW(wait(db->getAllTracks()), BadState);
    EXPECT_THROW(wait(db->getAllTracks()), BadState);
}

TEST(AppDatabaseOpen, FailedOpenIsStickyWithTheSameError)
{
    tavrin::test::TempHome home;
    int calls = 0;
    AppDatabase db([&calls]() -> QString {
        ++calls;
        throw BadState(QStringLiteral("disk unplugged"));
    });
    for (int i = 0; i < 2; ++i) {
        try {
            tavrin::test::await(db.getAllTracks());
            FAIL();
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), QStringLiteral("disk unplugged"));
        }
    }
    // The opener ran once for two queries: the first failure is kept and handed to the later
    // caller.
    EXPECT_EQ(calls, 1);
    // Closing a database that failed to open must finish without an error.
    tavrin::test::await(db.close());
}

TEST_F(DbTest, DeletesLeaveTombstonesAndTheWipeClearsThem)
{
    wait(db->upsertBoardItem(noteCard(QStringLiteral("card"))));
    wait(db->upsertBoardItem(noteCard(QStringLiteral("other"))));
    BoardConnectionsCompanion link;
    link.id = QStringLiteral("link");
    link.fromItemId = QStringLiteral("card");
    link.toItemId = QStringLiteral("other");
    link.createdAt = at(9);
    wait(db->upsertBoardConnection(link));

    // Deleting a card also deletes the connections that touch it, each with a tombstone of its
    // own.
    wait(db->deleteBoardItem(QStringLiteral("card")));
    // An id that is not there still leaves a tombstone, though no row was deleted.
    wait(db->deleteMarker(QStringLiteral("never-existed")));
    EXPECT_TRUE(wait(db->getBoardConnections()).isEmpty());
    QStringList stones;
    for (const auto& t : wait(db->getTombstones()))
        stones << t.entity + QLatin1Char('/') + t.rowId;
    stones.sort();
    EXPECT_EQ(stones, (QStringList{"board_connections/link", "board_items/card", "markers/never-existed"}));

    wait(db->wipeAllData());
    EXPECT_TRUE(wait(db->getTombstones()).isEmpty());
    const auto tracks = wait(db->getAllTracks());
    ASSERT_EQ(tracks.size(), 1);
    EXPECT_EQ(tracks[0].id, QStringLiteral("default"));
}

TEST_F(DbTest, CardDeletionTombstonesRenewOnlyWhatIsDeletedAgain)
{
    for (const char* id : {"hub", "a", "b"})
        wait(db->upsertBoardItem(noteCard(QString::fromLatin1(id))));
    for (const auto& [id, to] : std::vector<std::pair<QString, QString>>{{"l1", "a"}, {"l2", "b"}}) {
        BoardConnectionsCompanion link;
        link.id = id;
        link.fromItemId = QStringLiteral("hub");
        link.toItemId = to;
        link.createdAt = at(9);
        wait(db->upsertBoardConnection(link));
    }
    {
        // The clock is set only for this block, which dates the tombstones of the hub and its two
        // links to 2 June.
        ScopedClock clock(DateTime::local(2025, 6, 2, 12));
        wait(db->deleteBoardItem(QStringLiteral("hub")));
    }
    EXPECT_EQ(wait(db->getTombstones()).size(), 3);
    {
        ScopedClock clock(DateTime::local(2025, 6, 3, 12));
        // The hub is already gone, but its tombstone moves to 3 June. Its links are no longer
        // found, so theirs keep 2 June.
        wait(db->deleteBoardItem(QStringLiteral("hub")));
    }
    const auto stones = wait(db->getTombstones());
    ASSERT_EQ(stones.size(), 3);
    for (const auto& s : stones)
        EXPECT_EQ(s.deletedAt.day(), s.entity == QLatin1String("board_items") ? 3 : 2) << s.rowId.toStdString();
    EXPECT_EQ(wait(db->getBoardItems()).size(), 2);
}

TEST_F(DbTest, DailyNotesOfOneDayShareOneRow)
{
    // The first and the last second of one local day: dateOnly() turns both into midnight, the key
    // they share.
    for (const auto& t : {DateTime::local(2025, 6, 2, 0, 0, 0), DateTime::local(2025, 6, 2, 23, 59, 59)}) {
        auto existing = wait(db->getDailyNote(t));
        DailyNotesCompanion c;
        c.day = t.dateOnly();
        // The second pass must find the note of the first and append to it; first+ in the end
        // shows that both met one row.
        c.description = existing ? existing->description + QStringLiteral("+") : QStringLiteral("first");
        c.checklistJson = QStringLiteral("[]");
        c.updatedAt = t;
        wait(db->upsertDailyNote(c));
    }
    const auto notes = wait(db->getAllDailyNotes());
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes[0].description, QStringLiteral("first+"));
    EXPECT_EQ(notes[0].day, DateTime::local(2025, 6, 2));
}

TEST_F(DbTest, AFailingWipeChangesNothing)
{
    wait(db->upsertBlock(block(QStringLiteral("a"), at(9), at(10)).toCompanion()));
    AppStatsCompanion stats = appStatsInsert(QStringLiteral("singleton"));
    stats.rewardPoints = qint64(7);
    wait(db->upsertAppStats(stats));
    PinsCompanion pin;
    pin.id = QStringLiteral("p");
    pin.colorValue = qint64(1);
    pin.position = qint64(0);
    pin.createdAt = at(9);
    wait(db->upsertPin(pin));
    // The trigger makes the wipe fail when it reaches pins. Tables cleared before that must come
    // back, so the wipe has to run as one transaction.
    wait(db->customWrite(QStringLiteral("CREATE TRIGGER keep_pins BEFORE DELETE ON pins BEGIN SELECT RAISE(ABORT, 'pins are kept'); END"),
                         {}, {}));
    EXPECT_THROW(wait(db->wipeAllData()), Error);
    EXPECT_EQ(wait(db->getAllBlocks()).size(), 1);
    EXPECT_EQ(wait(db->getAppStats())->rewardPoints, 7);
    EXPECT_EQ(wait(db->getAllPins()).size(), 1);
    EXPECT_EQ(wait(db->getAllTracks()).size(), 1);
}

TEST_F(DbTest, ConnectionIsTunedAtOpen)
{
    struct Case {
        const char* pragma;
        sql::Value expected;
    };
    // wal_autocheckpoint 0 turns off SQLite's own copying of the log, so without the worker the
    // log would keep growing. With pages of 4 KiB, 2,000 pages are 8,192,000 bytes, and twice
    // that, 16,384,000, is below the limit of 25,165,824.
    const Case cases[] = {
        {"journal_mode", QStringLiteral("wal")},
        {"synchronous", qint64(1)},           // NORMAL
        {"cache_size", qint64(-16384)},       // 16 MiB
        {"mmap_size", qint64(0)},             // no map: it kept every page of a whole read resident
        {"temp_store", qint64(0)},            // default: a large statement journal spills to a file (in memory it was walked whole at each statement)
        {"wal_autocheckpoint", qint64(0)},    // the worker's own: when idle, or at 2,000 pages
        {"journal_size_limit", qint64(25165824)},  // above twice the bound: a restart neither truncates nor regrows the log
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pragma);
        const auto rows = wait(db->customSelect(QStringLiteral("PRAGMA ") + QLatin1String(c.pragma)));
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0].at(0), c.expected);
    }
}

// Writes that never pause run the log through many cycles of a whole copy
// and a restart. A restart that cut the log back and the commits that grew
// it again made every sync of the log a change of its size too.
TEST_F(DbTest, AStreamOfWritesRestartsTheLogWithoutCuttingItBack)
{
    // In WAL mode SQLite keeps the log beside the database under the same name with -wal added.
    const QString log = dbPath() + QStringLiteral("-wal");
    qint64 largest = 0;
    int cutBack = 0;
    for (int i = 0; i < 1000; ++i) {
        const Duration later = Duration::fromSeconds(i * 3600);
        wait(db->upsertBlock(block(QStringLiteral("w%1").arg(i), at(9) + later, at(10) + later).toCompanion()));
        const qint64 size = QFileInfo(log).size();
        if (size < largest)
            ++cutBack;
        largest = std::max(largest, size);
    }
    // 4 << 20 is 4 MiB. A log that stayed small might not have been cut back either, so zero cuts
    // alone would prove little.
    EXPECT_GT(largest, 4 << 20) << "the log went round at its full size";
    EXPECT_EQ(cutBack, 0);
    wait(db->close());
}

TEST_F(DbTest, WatchedTaskQueriesShareOneDecodedResultAndLeaveWhenUnlistened)
{
    const auto b = block(QStringLiteral("a"), at(9), at(10));
    wait(db->upsertBlock(b.toCompanion()));
    auto& connection = db->connection();
    {
        Recorder<data::SharedRows<TaskBlock>> first(db->watchAll());
        Recorder<data::SharedRows<TaskBlock>> second(db->watchAll());
        EXPECT_TRUE(db->watchAll() == db->watchAll());  // one stream, one decoded list
        ASSERT_TRUE(waitUntil([&] { return first.values.size() == 1 && second.values.size() == 1; }));
        EXPECT_EQ(first.values[0], QList<TaskBlock>{b});
        EXPECT_TRUE(first.values[0].isSharedWith(second.values[0]));  // the same list, not a copy per listener

        // Each range recorder ends with its turn of the loop, so its query must be dropped then;
        // otherwise the count below would be 25.
        for (int h = 0; h < 24; ++h) {
            Recorder<QList<TaskBlock>> range(db->watchBlocksInRange(at(h), at(h, 59)));
            ASSERT_TRUE(waitUntil([&] { return range.values.size() == 1; }));
        }
        // Two listeners on watchAll() count as one watched query.
        EXPECT_EQ(connection.watchedQueryCount(), 1);
    }
    EXPECT_EQ(connection.watchedQueryCount(), 0);
}

namespace tavrin::test {
namespace {

// Resident pages of the process's mappings of the file (by its path).
qint64 mappedKiB(const QString& path)
{
    // Linux lists each mapping here as a header line followed by its fields, Rss in kB among them.
    // If the file cannot be read, the -1 fails the test's comparison with 0.
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return -1;
    // The kernel shows resolved paths, so a path through a symbolic link would not match. The file
    // must exist, as canonicalFilePath() is empty otherwise and an empty ending matches each
    // mapping.
    const QByteArray file = QFileInfo(path).canonicalFilePath().toUtf8();
    qint64 total = 0;
    // Carries over from a mapping's header to its field lines. Mappings of the -wal and -shm files
    // do not count, since their paths end differently.
    bool ofFile = false;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        const QByteArray first = line.left(line.indexOf(' '));
        // A mapping's own line begins with its address range: "7f..-7f.. r--s ... /path".
        if (first.contains('-') && !first.endsWith(':'))
            ofFile = line.endsWith(file);
        else if (ofFile && line.startsWith("Rss:"))
            total += line.mid(4).trimmed().split(' ').front().toLongLong();
    }
    return total;
}

} // namespace

TEST_F(DbTest, ReadConnectionsKeepNoPagesOfTheFileOnceTheirReadsAreDone)
{
    constexpr int kTasks = 20000;
    const DateTime t0 = DateTime::utc(2025, 3, 1, 9, 0);
    wait(db->transaction([t0](sql::Executor& e) {
        for (int i = 0; i < kTasks; ++i) {
            data::TaskBlock b = block(QStringLiteral("t%1").arg(i), t0 + Duration::fromMinutes(i), t0 + Duration::fromMinutes(i + 30));
            b.description = QString(400, QLatin1Char('x'));  // rows of about a kilobyte
            data::upsertRow(e, b.toCompanion());
        }
        return 0;
    }));
    // In the file, as a long-kept store's rows are, not in the log.
    wait(db->run([](sql::Executor& e) {
        // Copies the log into the database file and empties it. SQLite cannot do this inside a
        // write transaction, so it runs after the one above has committed.
        e.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        return 0;
    }));

    // A read in shares on the read connections (as far zooms and search
    // make them), and one on a read session's connection of its own.
    QList<sql::Statement> shares;
    // The remainder of rowid by 4 splits the table into four parts without overlap, so the sum of
    // 20,000 * 400 = 8,000,000 shows that each row was read once.
    for (int s = 0; s < 4; ++s)
        shares.append({QStringLiteral("SELECT length(description) FROM task_blocks WHERE rowid % 4 = ?"), {qint64(s)}});
    EXPECT_EQ(wait(db->run([shares](sql::Executor& e) {
                  // Shares may be read on several threads at once, so the callback adds to an
                  // atomic.
                  std::atomic<qint64> sum{0};
                  e.forEachRowInShares(shares, [&](int, const sql::Row& row) { sum += std::get<qint64>(row.at(0)); });
                  return qint64(sum);
              })),
              qint64(kTasks) * 400);
    auto view = db->readingView();
    EXPECT_EQ(wait(view->run([](sql::Executor& e) {
                  return std::get<qint64>(e.select(QStringLiteral("SELECT sum(length(description)) FROM task_blocks")).front().at(0));
              })),
              qint64(kTasks) * 400);
    // The session must end before the pages are counted, since it reads on a connection of its
    // own; the drained event loop then gives late work time to finish.
    view->endReading();
    drainEvents(50);

    // No map of the file stays filled with the table once they are done.
    EXPECT_EQ(mappedKiB(dbPath()), 0);
}

} // namespace tavrin::test
