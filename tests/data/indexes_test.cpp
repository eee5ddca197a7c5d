#include "data/indexes.h"

#include "data/app_database.h"
#include "db_fixture.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::data;
using tavrin::test::DbTest;

namespace {

using IndexTest = DbTest;

// The plan with the given values bound, the rest 0 (a plan may depend on
// them: a partial index serves a query only for values its rows have).
QStringList planOf(AppDatabase& db, const QString& sql, QList<sql::Value> args = {})
{
    while (args.size() < sql.count(u'?'))
        args.append(qint64(0));
    QStringList out;
    for (const auto& row : tavrin::test::await(db.customSelect(QStringLiteral("EXPLAIN QUERY PLAN ") + sql, args)))
        out << std::get<QString>(row.at(3));
    return out;
}

// "SCAN t" reads the whole table t, "SCAN t USING INDEX i" the whole index
// i; only a partial index, which holds just the rows the query is after,
// may be read whole.
QStringList fullScansIn(const QStringList& plan)
{
    static const QRegularExpression scan(QStringLiteral("^SCAN (\\w+)(?: USING (?:COVERING )?INDEX (\\w+))?"));
    const QStringList partial = partialIndexNames();
    QStringList out;
    for (const QString& step : plan) {
        const auto m = scan.match(step);
        if (!m.hasMatch() || step.contains(QStringLiteral("VIRTUAL TABLE")) || step == QStringLiteral("SCAN CONSTANT ROW"))
            continue;
        if (!m.captured(2).isEmpty() && partial.contains(m.captured(2)))
            continue;
        out << step;
    }
    return out;
}

const QString kLongest = longestBlockSql();

// The ids of the rows the text index gives for one word, in id order.
QStringList idsFoundFor(AppDatabase& db, const QString& word)
{
    QStringList ids;
    for (const auto& row :
         tavrin::test::await(db.select<TaskBlock>(inTextIndex({word}), {sql::OrderTerm{sql::col(u"id"), false}})))
        ids << row.id;
    return ids;
}

// Counts the pages the three full-text tables write on the worker's
// connection, in temp.pages.
void countFullTextPages(AppDatabase& db)
{
    tavrin::test::await(db.run([](sql::Executor& e) {
        QString script = QStringLiteral("CREATE TEMP TABLE pages (n INTEGER); INSERT INTO pages VALUES (0);");
        for (const char* t : {"task_search", "task_search_pages", "task_search_word_grams"})
            script += QStringLiteral("CREATE TEMP TRIGGER \"%1_pages\" AFTER INSERT ON main.\"%1_data\" BEGIN "
                                     "UPDATE pages SET n = n + 1; END;")
                          .arg(QLatin1String(t));
        e.exec(script);
        return 0;
    }));
}

} // namespace

// The queries that run on every edit, on every write a view watches, and in
// the sweeps, as the store writes them.
// Writing a task row keeps every index up without building a table for the
// statement: SQLite tests a list of more than two values (an index's
// "IN (...)") by a table it makes anew at each run, which cost a write of a
// row more than its index entries did.
TEST_F(IndexTest, WritesOfATaskRowBuildNoTableToTestAnIndexsTerms)
{
    const QString columns = QStringLiteral("\"id\", \"color_value\", \"start\", \"end\", \"original_planned_seconds\", "
                                           "\"created_at\", \"state\"");
    const QStringList writes = {
        QStringLiteral("INSERT INTO \"task_blocks\" (%1) VALUES (?, ?, ?, ?, ?, ?, ?)").arg(columns),
        QStringLiteral("UPDATE \"task_blocks\" SET \"state\" = ?, \"start\" = ?, \"end\" = ?, \"trimmed_at\" = ? "
                       "WHERE \"id\" = ?"),
        QStringLiteral("DELETE FROM \"task_blocks\" WHERE \"id\" = ?"),
    };
    for (const QString& write : writes) {
        QList<sql::Value> args;
        while (args.size() < write.count(u'?'))
            args.append(qint64(0));
        QStringList opcodes;
        for (const auto& row : tavrin::test::await(db->customSelect(QStringLiteral("EXPLAIN ") + write, args)))
            opcodes << std::get<QString>(row.at(1));
        EXPECT_FALSE(opcodes.contains(QStringLiteral("OpenEphemeral"))) << write.toStdString();
    }
}

TEST_F(IndexTest, HotQueriesReadThroughAnIndex)
{
    // Each with the index that should serve it: a query the planner could
    // answer from a flag's index alone would read every live row.
    const struct {
        const char* name;
        QString sql;
        const char* index;
        QList<sql::Value> args = {};
    } queries[] = {
        {"a row by id", QStringLiteral("SELECT * FROM \"task_blocks\" WHERE \"id\" = ?"),
         "sqlite_autoindex_task_blocks_1"},
        {"all live rows by start", QStringLiteral("SELECT * FROM \"task_blocks\" WHERE \"deleted\" = ? ORDER BY \"start\" ASC"),
         "task_blocks_live_by_start"},
        {"the range of a view",
         QStringLiteral("SELECT * FROM \"task_blocks\" WHERE \"deleted\" = ? AND \"unscheduled\" = ? AND \"start\" <= ? AND "
                        "\"end\" >= ? AND \"start\" >= ? - ") + kLongest + QStringLiteral(" ORDER BY \"start\" ASC"),
                         "task_blocks_spans"},
        {"the trash", QStringLiteral("SELECT * FROM \"task_blocks\" WHERE \"deleted\" = ? ORDER BY \"updated_at\" DESC"),
         "task_blocks_trash", {qint64(1)}},
        {"the tray",
         QStringLiteral("SELECT * FROM \"task_blocks\" WHERE \"deleted\" = ? AND \"unscheduled\" = ? ORDER BY \"created_at\" ASC"),
          "task_blocks_tray", {qint64(0), qint64(1)}},
        {"parts of a task",
         QStringLiteral("SELECT * FROM \"task_blocks\" WHERE \"root_task_id\" = ? AND +\"deleted\" = 0 ORDER BY \"start\" ASC"),
          "task_blocks_parts"},
        {"a task's other parts",
         QStringLiteral("SELECT * FROM \"task_blocks\" WHERE \"root_task_id\" = ? AND +\"deleted\" = 0 AND \"id\" <> ? "
                        "ORDER BY \"start\" ASC"), "task_blocks_parts"},
        {"a repeat family",
         QStringLiteral("SELECT * FROM \"task_blocks\" WHERE \"recurrence_id\" = ? AND \"deleted\" = ? ORDER BY \"start\" ASC"),
          "task_blocks_recurrence"},
        {"a streak group",
         QStringLiteral("SELECT * FROM \"task_blocks\" WHERE \"streak_group_id\" = ? AND \"deleted\" = ? ORDER BY \"start\" ASC"),
          "task_blocks_streak_group"},
        {"a group", QStringLiteral("SELECT * FROM \"task_blocks\" WHERE \"group_id\" = ? AND \"deleted\" = ?"),
         "task_blocks_group"},
        {"sub-tasks", QStringLiteral("SELECT * FROM \"task_blocks\" WHERE \"parent_id\" = ? AND \"deleted\" = ?"),
         "task_blocks_parent"},
        {"sub-tasks by start",
         QStringLiteral("SELECT * FROM \"task_blocks\" WHERE \"parent_id\" = ? AND +\"deleted\" = 0 ORDER BY \"start\" ASC"),
         "task_blocks_parent"},
        {"an import source",
         QStringLiteral("SELECT * FROM \"task_blocks\" WHERE \"deleted\" = ? AND \"external_source\" = ?"),
          "task_blocks_source"},
        {"import sources", QStringLiteral("SELECT DISTINCT \"external_source\" FROM \"task_blocks\" WHERE +\"deleted\" = 0 "
                                          "AND \"external_source\" IS NOT NULL"), "task_blocks_source"},
        {"the longest block", QStringLiteral("SELECT ") + kLongest, "task_blocks_long"},
        {"the longest tray block", QStringLiteral("SELECT ") + longestBlockSql(true), "task_blocks_long"},
        {"placement's occupants",
         overlappingSpansSelect(QStringLiteral("\"end\" > ? AND \"start\" < ?"), {}, 0).sql,
         "COVERING INDEX task_blocks_spans"},
        {"a lane's followers",
         QStringLiteral("SELECT rowid, \"id\", \"start\" FROM \"task_blocks\" WHERE \"deleted\" = ? AND \"start\" >= ? AND "
                        "+\"track_id\" = ? AND +\"unscheduled\" = 0 AND \"id\" <> ?"), "task_blocks_live_by_start"},
        {"a lane's count",
         QStringLiteral("SELECT COUNT(*) FROM \"task_blocks\" WHERE \"track_id\" = ? AND \"deleted\" = 0"),
          "task_blocks_lane_rows"},
        {"a lane's blocks by a rule",
         QStringLiteral("SELECT COUNT(*) FROM \"task_blocks\" WHERE \"deleted\" = 0 AND \"unscheduled\" = 0 AND \"track_id\" = ?"),
         "task_blocks_lane_rows"},
        {"automatic states",
         QStringLiteral("SELECT * FROM \"task_blocks\" WHERE +\"deleted\" = 0 AND +\"unscheduled\" = 0 AND ") +
             openStatesSql() + QStringLiteral(" AND (\"start\" <= ? OR \"end\" < \"start\") ORDER BY \"start\" ASC"),
         "task_blocks_open_states"},
        {"reminders",
         QStringLiteral("SELECT * FROM \"task_blocks\" WHERE \"deleted\" = ? AND \"unscheduled\" = ? AND \"start\" >= ? AND "
                        "\"start\" <= ? ORDER BY \"start\" ASC"), "task_blocks_spans"},
        {"retention",
         QStringLiteral("SELECT * FROM \"task_blocks\" WHERE +\"deleted\" = 0 AND \"never_expires\" = ? AND \"trimmed_at\" IS "
                        "NULL AND ") + trimmableStatesSql() + QStringLiteral(" AND \"end\" <= ? ORDER BY \"start\" ASC"),
                         "task_blocks_to_trim"},
        {"finished tasks",
         QStringLiteral("SELECT * FROM \"task_blocks\" WHERE \"deleted\" = ? AND \"unscheduled\" = ? AND \"state\" = ? "
                        "ORDER BY \"start\" DESC"), "task_blocks_state"},
        {"tags in use",
         QStringLiteral("SELECT \"id\", \"tags_json\" FROM \"task_blocks\" WHERE \"tags_json\" <> '[]' AND +\"deleted\" = 0"),
          "task_blocks_tagged"},
        {"fields in use", QStringLiteral("SELECT \"id\", \"properties_json\" FROM \"task_blocks\" WHERE \"properties_json\" <> "
                                         "'[]' AND +\"deleted\" = 0"), "task_blocks_with_fields"},
        {"tasks with files", QStringLiteral("SELECT * FROM \"task_blocks\" WHERE \"attachments_json\" <> '[]' AND +\"deleted\" = 0 "
                                            "ORDER BY \"start\" ASC"), "task_blocks_file_holders"},
        {"sealed tasks", QStringLiteral("SELECT * FROM \"task_blocks\" WHERE \"seal_code_hash\" IS NOT NULL"),
         "task_blocks_sealed"},
        {"a live focus session",
         QStringLiteral("SELECT * FROM \"task_blocks\" WHERE \"group_id\" IS NOT NULL AND \"end\" >= ? AND +\"deleted\" = 0 "
                        "AND +\"unscheduled\" = 0 ORDER BY \"start\" ASC"), "task_blocks_group_end"},
        {"text search", QStringLiteral("SELECT * FROM \"task_blocks\" WHERE ") + inTextIndex({QStringLiteral("report")}).sql,
         "INTEGER PRIMARY KEY"},
        {"the day's summary, ordinary blocks",
         overlappingSelect(QStringLiteral("\"start\", \"end\", \"state\""), QStringLiteral("\"start\" < ? AND \"end\" > ?"),
                           {}, 0).sql,
         "task_blocks_live_by_start"},
        {"the day's summary, long blocks",
         overlappingSelect(QStringLiteral("\"start\", \"end\", \"state\""), QStringLiteral("\"start\" < ? AND \"end\" > ?"),
                           {}, 0).sql,
         "task_blocks_long_by_end (deleted=? AND unscheduled=? AND end>?)"},
        {"tasks that may hold files",
         QStringLiteral("SELECT * FROM \"task_blocks\" WHERE ") + mayHoldFilesSql() +
             QStringLiteral(" AND +\"deleted\" = 0 ORDER BY \"start\", rowid"),
         "task_blocks_file_holders"},
        {"often moved tasks",
         QStringLiteral("SELECT * FROM \"task_blocks\" WHERE \"deleted\" = ? AND ") + unresolvedMovedAtLeastSql() +
             QStringLiteral(" ORDER BY \"start\", rowid"),
         "task_blocks_moves"},
        {"missed tasks", QStringLiteral("SELECT count(*) FROM \"task_blocks\" WHERE \"deleted\" = 0 AND \"state\" = 'missed' AND "
                                        "\"unscheduled\" = 0"), "task_blocks_state"},
        {"markers of a range",
         QStringLiteral("SELECT * FROM \"markers\" WHERE \"time\" >= ? AND \"time\" <= ? ORDER BY \"time\" ASC"),
          "markers_by_time"},
        {"a task's board",
         QStringLiteral("SELECT * FROM \"board_items\" WHERE \"block_id\" = ? ORDER BY \"z\" ASC"),
          "board_items_board"},
        {"a card's connections",
         QStringLiteral("SELECT * FROM \"board_connections\" WHERE \"from_item_id\" = ? OR \"to_item_id\" = ?"),
          "board_connections_from"},
        {"a page's versions", QStringLiteral("SELECT * FROM \"content_versions\" WHERE \"block_id\" = ? AND \"page_index\" = ? "
                                             "ORDER BY \"saved_at\" DESC"), "content_versions_page"},
        {"a daily note", QStringLiteral("SELECT * FROM \"daily_notes\" WHERE \"day\" = ?"), "PRIMARY KEY"},
    };
    for (const auto& q : queries) {
        const QStringList plan = planOf(*db, q.sql, q.args);
        const std::string shown = plan.join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(fullScansIn(plan), QStringList{}) << q.name << ": " << shown;
        EXPECT_NE(shown.find(q.index), std::string::npos) << q.name << ": " << shown;
    }
    // The bound every range query leans on is one step down its index, not
    // a sort of every block.
    for (const bool tray : {false, true}) {
        const QStringList plan = planOf(*db, QStringLiteral("SELECT ") + longestBlockSql(tray));
        EXPECT_EQ(plan.join(QStringLiteral(" | ")).toStdString(),
                  "SCAN CONSTANT ROW | SCALAR SUBQUERY 1 | "
                  "SEARCH task_blocks USING INDEX task_blocks_long (deleted=? AND unscheduled=? AND <expr>>?)");
    }
}

// Ranges reach back by the longest block's length, read from an index of
// the long blocks alone: blocks of every length, a long one starting days
// before a window, are found exactly as a plain overlap test finds them.
TEST_F(IndexTest, RangesFindOverlappingBlocksOfEveryLength)
{
    const DateTime day = DateTime::local(2026, 3, 10, 8);
    const struct {
        const char* id;
        int startMinutes; // from 08:00
        int lengthMinutes;
        bool tray = false;
        bool trashed = false;
    } blocks[] = {
        {"short", 0, 15},  {"two hours", 60, 120},  {"just longer", 120, 121},     {"three days", -3 * 24 * 60, 4 * 24 * 60},
        {"tray", -300, 400, true}, {"trashed long", -600, 900, false, true}, {"reversed", 600, -30},
    };
    QList<TaskBlock> rows;
    for (const auto& b : blocks) {
        const DateTime start = day + Duration::fromMinutes(b.startMinutes);
        TaskBlock row = block(QString::fromLatin1(b.id), start, start + Duration::fromMinutes(b.lengthMinutes));
        row.unscheduled = b.tray;
        row.deleted = b.trashed;
        rows.append(row);
        wait(db->upsertBlock(row.toCompanion()));
    }
    // Windows from each side of every block, within and past the longest.
    for (const int from : {-5000, -200, 0, 59, 170, 180, 240, 241, 300, 1500, 3000, 4400}) {
        for (const int span : {0, 1, 30, 600}) {
            const DateTime lo = day + Duration::fromMinutes(from);
            const DateTime hi = lo + Duration::fromMinutes(span);
            QStringList expected;
            for (const TaskBlock& row : rows)
                if (!row.deleted && !row.unscheduled && row.start <= hi && row.end >= lo)
                    expected << row.id;
            std::optional<QStringList> found;
            const auto sub = db->watchBlocksInRange(lo, hi).listen([&](const QList<TaskBlock>& range) {
                found.emplace();
                for (const TaskBlock& row : range)
                    *found << row.id;
            });
            ASSERT_TRUE(tavrin::test::waitUntil([&] { return found.has_value(); }));
            expected.sort();
            found->sort();
            EXPECT_EQ(*found, expected) << "from " << from << " for " << span;
        }
    }
}

TEST_F(IndexTest, TextIndexFollowsEveryWriteOfTheRows)
{
    const auto found = [&](const QString& word) { return idsFoundFor(*db, word); };
    auto a = block(QStringLiteral("a"), DateTime::local(2025, 3, 1, 9), DateTime::local(2025, 3, 1, 10));
    a.title = QStringLiteral("Quarterly Report");
    auto b = block(QStringLiteral("b"), DateTime::local(2025, 3, 1, 9), DateTime::local(2025, 3, 1, 10));
    b.checklistJson = QStringLiteral(R"([{"id":"c1","text":"send the report","done":false}])");
    wait(db->upsertBlock(a.toCompanion()));
    wait(db->upsertBlock(b.toCompanion()));
    EXPECT_EQ(found(QStringLiteral("report")), (QStringList{"a", "b"}));
    EXPECT_EQ(found(QStringLiteral("REPORT")), (QStringList{"a", "b"})) << "case aside";

    a.title = QStringLiteral("Budget");
    wait(db->upsertBlock(a.toCompanion()));
    EXPECT_EQ(found(QStringLiteral("report")), QStringList{"b"});
    EXPECT_EQ(found(QStringLiteral("budget")), QStringList{"a"});

    // A write that keeps the text keeps the row findable.
    a.start = DateTime::local(2025, 3, 2, 9);
    wait(db->upsertBlock(a.toCompanion()));
    EXPECT_EQ(found(QStringLiteral("budget")), QStringList{"a"});

    EXPECT_EQ(wait(db->hardDeleteBlock(QStringLiteral("b"))), 1);
    EXPECT_EQ(found(QStringLiteral("report")), QStringList{});

    wait(db->wipeAllData());
    EXPECT_EQ(found(QStringLiteral("budget")), QStringList{});
}

// A write of other columns notes nothing for the text indexes, so that a
// shift of many rows costs them nothing; a row that changes rowid is still
// found under its new one.
TEST_F(IndexTest, WritesOfOtherColumnsNoteNothingAndARowidChangeIsFollowed)
{
    auto a = block(QStringLiteral("a"), DateTime::local(2025, 3, 1, 9), DateTime::local(2025, 3, 1, 10));
    a.title = QStringLiteral("Quarterly report");
    a.checklistJson = QStringLiteral(R"([{"id":"c1","text":"gather figures","done":false}])");
    wait(db->upsertBlock(a.toCompanion()));
    const auto noted = [&] {
        // unquoted, so that the read itself does not take them in first
        return std::get<qint64>(wait(db->customSelect(QStringLiteral(
                                         "SELECT (SELECT count(*) FROM task_search_stale) + "
                                         "(SELECT count(*) FROM task_search_pages_stale)")))
                                    .front()
                                    .at(0));
    };
    EXPECT_EQ(idsFoundFor(*db, QStringLiteral("report")), QStringList{"a"});
    ASSERT_EQ(noted(), 0);

    wait(db->customWrite(QStringLiteral("UPDATE \"task_blocks\" SET \"start\" = \"start\" + 300, \"end\" = \"end\" + 300, "
                                        "\"updated_at\" = 1, \"color_value\" = 7"),
                         {}, {QStringLiteral("task_blocks")}));
    EXPECT_EQ(noted(), 0);

    wait(db->customWrite(QStringLiteral("UPDATE \"task_blocks\" SET rowid = rowid + 100 WHERE \"id\" = 'a'"), {},
                         {QStringLiteral("task_blocks")}));
    EXPECT_GT(noted(), 0);
    EXPECT_EQ(idsFoundFor(*db, QStringLiteral("report")), QStringList{"a"});
    EXPECT_EQ(idsFoundFor(*db, QStringLiteral("figures")), QStringList{"a"});

    a = wait(db->getBlock(QStringLiteral("a"))).value();
    a.title = QStringLiteral("Budget");
    wait(db->upsertBlock(a.toCompanion()));
    EXPECT_EQ(idsFoundFor(*db, QStringLiteral("report")), QStringList{});
    EXPECT_EQ(idsFoundFor(*db, QStringLiteral("budget")), QStringList{"a"});
}

TEST_F(IndexTest, FileWithoutTheIndexGetsItFilledAtOpening)
{
    auto a = block(QStringLiteral("a"), DateTime::local(2025, 3, 1, 9), DateTime::local(2025, 3, 1, 10));
    a.description = QStringLiteral("Ring the plumber");
    wait(db->upsertBlock(a.toCompanion()));
    // As a file from before the index, or one the index was dropped from.
    wait(db->customWrite(QStringLiteral("DROP TABLE \"task_search\""), {}, {}));
    wait(db->close());

    db = std::make_shared<AppDatabase>(openAppConnection());
    const auto rows = wait(db->select<TaskBlock>(inTextIndex({QStringLiteral("plumber")})));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.front().id, QStringLiteral("a"));
}

// Indexes an older version made, which every write would still keep up,
// go at the next opening; the ones made now stay.
TEST_F(IndexTest, FileWithReplacedIndexesLosesThemAtOpening)
{
    const QStringList replaced{"task_blocks_scheduled_by_start", "task_blocks_by_update", "task_blocks_root",
                               "task_blocks_untrimmed", "task_blocks_scheduled_length", "task_blocks_lane",
                               "task_blocks_with_files", "task_blocks_may_hold_files"};
    const QStringList columns{"\"deleted\", \"unscheduled\", \"start\"", "\"deleted\", \"updated_at\"",
                              "\"root_task_id\", \"deleted\", \"start\"", "\"state\", \"end\"",
                              "\"deleted\", \"unscheduled\", (\"end\" - \"start\")",
                              "\"track_id\", \"deleted\", \"unscheduled\", \"start\"", "\"start\"",
                              "\"deleted\", \"start\""};
    for (qsizetype i = 0; i < replaced.size(); ++i)
        wait(db->customWrite(QStringLiteral("CREATE INDEX \"%1\" ON \"task_blocks\" (%2)").arg(replaced[i], columns[i]), {},
                             {}));
    const auto indexes = [&] {
        QStringList names;
        for (const auto& row : wait(db->customSelect(QStringLiteral(
                 "SELECT \"name\" FROM \"sqlite_master\" WHERE \"type\" = 'index' AND \"tbl_name\" = 'task_blocks'"))))
            names << std::get<QString>(row.at(0));
        return names;
    };
    const QStringList before = indexes();
    for (const QString& name : replaced)
        ASSERT_TRUE(before.contains(name)) << name.toStdString();
    wait(db->close());

    db = std::make_shared<AppDatabase>(openAppConnection());
    QStringList expected = before;
    for (const QString& name : replaced)
        expected.removeAll(name);
    EXPECT_EQ(indexes(), expected);
}

TEST_F(IndexTest, TextIndexTakesInNotedRowsAcrossReuseRawWritesAndReopening)
{
    const auto found = [&](const QString& word) { return idsFoundFor(*db, word); };
    const auto titled = [](const char* id, const char* title) {
        auto b = block(QString::fromLatin1(id), DateTime::local(2025, 3, 1, 9), DateTime::local(2025, 3, 1, 10));
        b.title = QString::fromLatin1(title);
        return b;
    };
    wait(db->upsertBlock(titled("a", "alpha").toCompanion()));
    wait(db->upsertBlock(titled("b", "bravo").toCompanion()));
    EXPECT_EQ(found(QStringLiteral("bravo")), QStringList{"b"});
    // The highest rowid goes and the next row takes it again, between reads.
    EXPECT_EQ(wait(db->hardDeleteBlock(QStringLiteral("b"))), 1);
    wait(db->upsertBlock(titled("c", "charlie").toCompanion()));
    wait(db->customWrite(QStringLiteral("UPDATE \"task_blocks\" SET \"title\" = 'delta' WHERE \"id\" = 'a'"), {},
                         {QStringLiteral("task_blocks")}));
    EXPECT_EQ(found(QStringLiteral("bravo")), QStringList{});
    EXPECT_EQ(found(QStringLiteral("charlie")), QStringList{"c"});
    EXPECT_EQ(found(QStringLiteral("alpha")), QStringList{});
    EXPECT_EQ(found(QStringLiteral("delta")), QStringList{"a"});

    // Writes left for later are still taken in after the file is closed and opened again.
    wait(db->upsertBlock(titled("c", "echo").toCompanion()));
    wait(db->close());
    db = std::make_shared<AppDatabase>(openAppConnection());
    EXPECT_EQ(found(QStringLiteral("charlie")), QStringList{});
    EXPECT_EQ(found(QStringLiteral("echo")), QStringList{"c"});

    // Left alone, the worker takes them in by itself.
    wait(db->upsertBlock(titled("d", "foxtrot").toCompanion()));
    const auto noted = [&] {
        return std::get<qint64>(
            // unquoted, so that the read itself does not take them in first
            wait(db->customSelect(QStringLiteral("SELECT count(*) FROM task_search_stale"))).front().at(0));
    };
    EXPECT_TRUE(tavrin::test::waitUntil([&] { return noted() == 0; }));
    EXPECT_EQ(found(QStringLiteral("foxtrot")), QStringList{"d"});
}

TEST(TextIndexWords, OnlyWordsEveryWriterStoresAsTyped)
{
    const struct {
        const char* word;
        bool finds;
    } cases[] = {
        {"rep", true}, {"re", false}, {"a-b_c.d", true}, {"caf\xc3\xa9", false}, {"a\"b", false},
        {"a\\b", false}, {"a/b", false}, {"tab\there", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(textIndexFinds(QString::fromUtf8(c.word)), c.finds) << c.word;
}

// Each word is looked up by one of its trigrams, picked by how many rows held
// it when last counted, and a text whole by all of them. Whatever was picked,
// every row holding a word or text of a group is among those read for the
// group, trashed rows too, even once the texts changed after the counts were
// taken.
TEST_F(IndexTest, LookupsByOneTrigramHoldEveryRowWithAWordOfTheGroup)
{
    int next = 0;
    const auto put = [&](const QString& id, const QString& title, const QString& checkText = {}, bool trashed = false) {
        auto b = block(id, DateTime::local(2025, 3, 1, 9).addDays(next), DateTime::local(2025, 3, 1, 10).addDays(next));
        ++next;
        b.title = title;
        if (!checkText.isEmpty())
            b.checklistJson = QStringLiteral(R"([{"id":"c1","text":"%1","done":false}])").arg(checkText);
        b.deleted = trashed;
        wait(db->upsertBlock(b.toCompanion()));
    };
    // The ids each group's lookups read, and the ids whose texts hold a word.
    const auto looked = [&](const QList<TextLookup>& groups) {
        return wait(db->run([groups](sql::Executor& e) {
            const QList<sql::Statement> lookups = rowidsInTextIndexLookups(e, groups);
            QList<QSet<QString>> out(groups.size());
            for (qsizetype i = 0; i < lookups.size(); ++i)
                e.forEachRow(QStringLiteral("SELECT \"id\" FROM \"task_blocks\" WHERE rowid IN (%1)").arg(lookups[i].sql),
                             lookups[i].args,
                             [&](const sql::Row& row) { out[i / textIndexCount()].insert(std::get<QString>(row.at(0))); });
            return out;
        }));
    };
    const auto holding = [&](const QStringList& words) {
        QSet<QString> out;
        for (const auto& row : wait(db->customSelect(QStringLiteral(
                 "SELECT \"id\", lower(\"title\" || ' ' || \"checklist_json\") FROM \"task_blocks\""))))
            for (const QString& w : words)
                if (std::get<QString>(row.at(1)).contains(w.toLower()))
                    out.insert(std::get<QString>(row.at(0)));
        return out;
    };
    const auto expectEveryHolder = [&](const QList<TextLookup>& groups, const char* when) {
        const QList<QSet<QString>> got = looked(groups);
        for (qsizetype g = 0; g < groups.size(); ++g) {
            const QString name = (groups[g].words + groups[g].wholes).join(u'|');
            EXPECT_TRUE(got[g].contains(holding(groups[g].words + groups[g].wholes))) << name.toStdString() << " " << when;
            EXPECT_LT(got[g].size(), next) << name.toStdString() << " reads fewer than all rows " << when;
        }
    };

    put(QStringLiteral("a"), QStringLiteral("Budget report"));
    put(QStringLiteral("b"), QStringLiteral("Gadget"), QStringLiteral("the BUDGET list"));
    put(QStringLiteral("c"), QStringLiteral("Widget"), QStringLiteral("quixotic plan"));
    put(QStringLiteral("d"), QStringLiteral("Old budget"), {}, true);
    put(QStringLiteral("e"), QStringLiteral("Nothing here"));
    const QList<QList<TextLookup>> cases = {
        {{{QStringLiteral("budget")}, {}}, {{QStringLiteral("report")}, {}}},
        {{{QStringLiteral("get")}, {}}},
        {{{QStringLiteral("quixotic"), QStringLiteral("report")}, {}}},
        {{{QStringLiteral("REPORT")}, {}}},
        // Texts whole, alone and beside words.
        {{{}, {QStringLiteral("udget"), QStringLiteral("xoti")}}},
        {{{QStringLiteral("widget")}, {QStringLiteral("t rep"), QStringLiteral("nowhere")}}},
    };
    for (const auto& groups : cases)
        expectEveryHolder(groups, "(first counts)");

    // Trigrams rare when counted turn common, and new rows hold the words.
    for (int i = 0; i < 12; ++i)
        put(QStringLiteral("q%1").arg(i), QStringLiteral("Quit early %1").arg(i), QStringLiteral("quiet budgeting"));
    put(QStringLiteral("n1"), QStringLiteral("Quixotic budget report"));
    put(QStringLiteral("n2"), QStringLiteral("Plain"), QStringLiteral("a quixotic reporter"));
    for (const auto& groups : cases)
        expectEveryHolder(groups, "(counts taken before)");
}

// A share of the quiet-time catch-up takes the noted rows in a few at a
// time, up to its bound, and ends after the step in which a job came.
// The words the typo search matches against: the runs of letters and
// digits, three or more and not all digits, of the titles, descriptions and tags as they read
// decoded, lower-cased; a file from before them gets them when idle.
TEST_F(IndexTest, WordsOfTheTextIndexFollowTheRowsAndAreMadeForOlderFiles)
{
    const auto holding = [&](const QStringList& pieces) {
        QStringList words = wait(db->run([pieces](sql::Executor& e) { return textIndexWordsHolding(e, pieces); }));
        words.sort();
        return words;
    };
    const auto complete = [&] { return wait(db->run([](sql::Executor& e) { return textIndexWordsComplete(e); })); };
    auto a = block(QStringLiteral("a"), DateTime::local(2025, 3, 1, 9), DateTime::local(2025, 3, 1, 10));
    a.title = QStringLiteral("Quarterly REPORT, q3");
    a.description = QStringLiteral("Ring the plumber\ntoday, 2025");
    // Decoded, the tag reads "Deep", a new line, "Work": its JSON says "nWork".
    a.tagsJson = QStringLiteral(R"(["Deep\nWork","home"])");
    wait(db->upsertBlock(a.toCompanion()));
    EXPECT_TRUE(complete());
    EXPECT_EQ(holding({QStringLiteral("rep")}), QStringList{"report"});
    EXPECT_EQ(holding({QStringLiteral("or")}), (QStringList{"report", "work"})) << "two characters beside a third";
    EXPECT_EQ(holding({QStringLiteral("umb"), QStringLiteral("toda")}), (QStringList{"plumber", "today"}));
    EXPECT_EQ(holding({QStringLiteral("q3")}), QStringList{}) << "shorter than three";
    EXPECT_EQ(holding({QStringLiteral("202")}), QStringList{}) << "a number";
    EXPECT_EQ(holding({QStringLiteral("nwo")}), QStringList{});

    // A later title adds its words; a file from before the words gets them
    // once the worker is idle, and says so until then.
    a.title = QStringLiteral("Budget");
    wait(db->upsertBlock(a.toCompanion()));
    EXPECT_EQ(holding({QStringLiteral("udg")}), QStringList{"budget"});
    for (const char* table : {"task_search_word_grams", "task_search_words", "task_search_words_todo"})
        wait(db->customWrite(QStringLiteral("DROP TABLE \"%1\"").arg(QString::fromLatin1(table)), {}, {}));
    wait(db->close());
    holdTextIndexShares(true);
    db = std::make_shared<AppDatabase>(openAppConnection());
    EXPECT_FALSE(complete());
    holdTextIndexShares(false);
    EXPECT_TRUE(tavrin::test::waitUntil([&] { return complete(); }));
    EXPECT_EQ(holding({QStringLiteral("udg"), QStringLiteral("plu")}), (QStringList{"budget", "plumber"}));

    wait(db->wipeAllData());
    EXPECT_EQ(holding({QStringLiteral("udg")}), QStringList{});
}

TEST_F(IndexTest, SharesOfTheCatchUpAreBoundedAndEndWhenAJobComes)
{
    const QString count = QStringLiteral("SELECT count(*) FROM task_search_stale"); // unquoted: takes nothing in
    holdTextIndexShares(true);
    for (int i = 0; i < 30; ++i) {
        auto b = block(QStringLiteral("n%1").arg(i), DateTime::local(2025, 3, 1, 9), DateTime::local(2025, 3, 1, 10));
        b.title = QStringLiteral("Noted walrus %1").arg(i);
        wait(db->upsertBlock(b.toCompanion()));
    }
    const struct {
        int rows;
        bool jobWaiting;
        bool more;
        qint64 left;
    } steps[] = {
        {64, true, true, 22},   // one small step, then the waiting job
        {10, false, true, 12},  // the bound
        {64, false, true, 0},   // the rest, with merging left
    };
    // In one job, so that no share of the worker's own runs in between.
    const auto got = wait(db->run([&steps, count](sql::Executor& e) {
        QList<std::pair<bool, qint64>> out;
        const auto left = [&] { return std::get<qint64>(e.select(count).front().at(0)); };
        out.append({bringTextIndexForward(e, 64), left()});
        out.append({textIndexBehindBy(e, 29), textIndexBehindBy(e, 30) ? 1 : 0});
        holdTextIndexShares(false);
        for (const auto& step : steps)
            out.append({bringTextIndexForward(e, step.rows, [&step] { return step.jobWaiting; }), left()});
        // Then the merging settles: a share finds nothing left.
        int shares = 1;
        while (bringTextIndexForward(e, 64) && shares < 50)
            ++shares;
        out.append({shares < 50, left()});
        return out;
    }));
    ASSERT_EQ(got.size(), 6);
    EXPECT_EQ(got[0], std::make_pair(false, qint64(30))) << "held: nothing is taken in";
    EXPECT_EQ(got[1], std::make_pair(true, qint64(0))) << "behind by more than 29 rows, not by more than 30";
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(got[i + 2], std::make_pair(steps[i].more, steps[i].left)) << steps[i].rows;
    EXPECT_EQ(got[5], std::make_pair(true, qint64(0))) << "the merging settles";
    EXPECT_EQ(idsFoundFor(*db, QStringLiteral("walrus")).size(), 30);
}

// Writes that never pause cut every quiet-time share short after its first
// piece of work. The merging of the full-text tables must still get its
// turns, or their levels fill with segments until SQLite merges a level
// whole in the commit of a share, in front of the next write.
TEST_F(IndexTest, UnderWritesThatNeverPauseTheIndexesAreStillMergedAFewPagesAShare)
{
    countFullTextPages(*db);
    const QString noted = QStringLiteral("SELECT count(*) FROM task_search_stale"); // unquoted: takes nothing in
    holdTextIndexShares(true);
    struct Share {
        qint64 pages;
        qint64 taken;
    };
    // One job: no share of the worker's own runs in between. Each share in a
    // commit of its own, after a write of new rows whose texts hold words of
    // their own, with a job waiting all along.
    const auto got = wait(db->run([&](sql::Executor& e) {
        QList<Share> out;
        const auto count = [&](const QString& sql) { return std::get<qint64>(e.select(sql).front().at(0)); };
        quint32 seed = 7;
        const auto word = [&seed] {
            QString w;
            for (int c = 0; c < 7; ++c) {
                seed = seed * 1103515245u + 12345u;
                w += QChar(u'a' + (seed >> 16) % 26);
            }
            return w;
        };
        for (int i = 0; i < 200; ++i) {
            e.transaction([&](sql::Executor& tx) {
                for (int k = 0; k < 3; ++k) {
                    auto b = block(QStringLiteral("s%1-%2").arg(i).arg(k), DateTime::local(2025, 3, 2, 9),
                                   DateTime::local(2025, 3, 2, 10));
                    b.title = QStringLiteral("Walrus call %1 about plan%2x").arg(i).arg(i * 3 + k);
                    QStringList words;
                    for (int w = 0; w < 60; ++w)
                        words << word();
                    b.description = words.join(u' ');
                    data::upsertRow(tx, b.toCompanion());
                }
                return 0;
            });
            const qint64 before = count(noted);
            const qint64 pagesBefore = count(QStringLiteral("SELECT n FROM temp.pages"));
            holdTextIndexShares(false);
            e.transaction([](sql::Executor& tx) { return bringTextIndexForward(tx, 64, [] { return true; }); });
            holdTextIndexShares(true);
            out.append({count(QStringLiteral("SELECT n FROM temp.pages")) - pagesBefore, before - count(noted)});
        }
        return out;
    }));
    holdTextIndexShares(false);
    qint64 most = 0;
    int taking = 0;
    for (const Share& share : got) {
        most = std::max(most, share.pages);
        EXPECT_LE(share.taken, 8) << "one step of rows, then the waiting job";
        taking += share.taken > 0 ? 1 : 0;
    }
    // A share writes the segments of its rows, or a few merged pages.
    EXPECT_LT(most, 48);
    // The rows still get their turns.
    EXPECT_GE(taking, 45);
    EXPECT_EQ(idsFoundFor(*db, QStringLiteral("walrus")).size(), 600);
    // Every new word, found by its pieces.
    const QStringList words = wait(db->run([](sql::Executor& e) { return textIndexWordsHolding(e, {QStringLiteral("plan")}); }));
    EXPECT_EQ(words.filter(QRegularExpression(QStringLiteral("^plan\\d+x$"))).size(), 600);
}

TEST_F(IndexTest, TakingRowsInWritesAFewPagesOfTheIndexesAShare)
{
    holdTextIndexShares(true);
    wait(db->transaction([](sql::Executor& e) {
        for (int i = 0; i < 3000; ++i) {
            auto b = block(QStringLiteral("old%1").arg(i), DateTime::local(2025, 3, 1, 9), DateTime::local(2025, 3, 1, 10));
            b.title = QStringLiteral("Weekly budget review %1").arg(i);
            b.description = QStringLiteral("Figures for the quarter, notes and questions %1").arg(i);
            data::upsertRow(e, b.toCompanion());
        }
        bringTextIndexUpToDate(e);
        return 0;
    }));
    countFullTextPages(*db);
    // One new row a share, each share in a commit of its own, as a client's
    // creates meet them.
    const auto share = [](int i) {
        return [i](sql::Executor& e) {
            const auto pages = [&] {
                return std::get<qint64>(e.select(QStringLiteral("SELECT n FROM temp.pages")).front().at(0));
            };
            auto b = block(QStringLiteral("new%1").arg(i), DateTime::local(2025, 3, 2, 9), DateTime::local(2025, 3, 2, 10));
            b.title = QStringLiteral("Walrus call %1").arg(i);
            data::upsertRow(e, b.toCompanion());
            const qint64 before = pages();
            holdTextIndexShares(false);
            e.transaction([](sql::Executor& tx) { return bringTextIndexForward(tx, 64); });
            holdTextIndexShares(true);
            return pages() - before;
        };
    };
    qint64 most = 0;
    for (int i = 0; i < 300; ++i)
        most = std::max(most, wait(db->run(share(i))));
    holdTextIndexShares(false);
    // A share writes its row's pages and a few merged ones. SQLite's own
    // merging, in the commit, writes 64 pages a level at once every 64
    // pages taken in: over 200 in one share here.
    EXPECT_LT(most, 64);
    EXPECT_EQ(idsFoundFor(*db, QStringLiteral("walrus")).size(), 300);
    EXPECT_EQ(idsFoundFor(*db, QStringLiteral("budget")).size(), 3000);
}
