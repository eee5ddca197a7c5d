/*
 * Checks that a database file of an older schema version, once opened, has the same tables and
 * columns as a new one and keeps its rows. Old files come from a separately written history:
 * history() parses it, schemaAt() turns it into SQL, and fixture() runs that in one transaction
 * and stamps the version. Tests then upgrade the file through AppDatabase, or run one data step on
 * a plain connection, and read the result back with raw(). Both raw() and open() close their
 * connection before returning, so the next helper starts on a closed file. Schema maps ignore
 * column positions; columnOrder() serves the tests that depend on them.
 */
#include "data/app_database.h"
#include "data/migration_data_steps.h"
#include "data/migration_steps.h"
#include "data/tables.h"
#include "models/pages/page_block.h"
#include "platform/sql/connection.h"
#include "platform/sql/expr.h"
#include "platform/text/json.h"
#include "platform/time/clock.h"
#include "support/test_env.h"
#include "support/wait.h"

#include <QCoroTask>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <exception>
#include <map>
#include <optional>
#include <tuple>

namespace tavrin::data {
namespace {

using sql::Executor;
using sql::Value;

using test::await;

// The history of the schema, written down on its own so that the fixtures
// do not borrow from the step table they test. One line per step, in run
// order: "+table" creates a table, "table.column" adds a column, "*" marks a
// data step.
const char* const schemaHistory = R"(
2 +tracks task_blocks.track_id
3 task_blocks.priority task_blocks.streak_group_id
4 +app_stats
5 app_stats.clear_attachments_policy
6 task_blocks.recurrence_interval_days
7 task_blocks.weekly_target app_stats.streak_grace_enabled
8 +pins
9 app_stats.hero_layout_json
10 app_stats.notifications_enabled
11 task_blocks.additional_pages_json
12 task_blocks.unscheduled
13 app_stats.last_exported_at app_stats.second_clock_offset_minutes
14 markers.recurrence markers.lead_days task_blocks.recurrence_rule +habit_stacks
15 saved_selections.rule_json +daily_notes +content_versions
16 task_blocks.external_uid task_blocks.external_source
17 app_stats.mcp_enabled app_stats.mcp_token
18 +board_items
19 +board_connections
20 board_connections.color_value
21 app_stats.hero_usage_json
22 board_items.block_id
23 task_blocks.never_expires task_blocks.trimmed_at app_stats.retention_days
24 task_blocks.icon
25 task_blocks.tags_json
26 task_blocks.properties_json
27 task_blocks.parent_id
28 app_stats.ambient_sound_id app_stats.ambient_volume
29 task_blocks.due_at
30 app_stats.pomodoro_enabled app_stats.pomodoro_work_minutes app_stats.pomodoro_break_minutes
31 app_stats.reward_points app_stats.rewards_json
32 +checklist_snippets
33 task_blocks.adaptive_interval_days task_blocks.adaptive_ease_factor
34 task_blocks.page_blocks_json
35 task_blocks.board_frame_json
36 app_stats.theme_pack_id
37 *
38 board_items.angle board_connections.style
39 +recipes
40 task_blocks.seal_code_hash task_blocks.seal_delay_minutes
41 app_stats.ambient_scenes_json app_stats.ambient_active_scene_path app_stats.ambient_background_muted
42 app_stats.ambient_tuning_json
43 app_stats.user_quotes_json
44 app_stats.quote_shuffle_hours
45 app_stats.show_up_days_json
46 app_stats.ambient_glow_enabled
47 app_stats.companion_json
48 task_blocks.exclude_from_learning
49 app_stats.generated_tracks_json
50 task_blocks.comments_json
51 board_items.group_id board_items.locked
52 tracks.updated_at markers.updated_at habit_stacks.updated_at pins.updated_at saved_selections.updated_at checklist_snippets.updated_at recipes.updated_at board_connections.updated_at +sync_tombstones
53 app_stats.account_json
54 *
55 saved_selections.lens_json
56 task_blocks.collection_json
57 app_stats.bunny_visits app_stats.voice_words
58 app_stats.sync_enabled
59 app_stats.saved_json
60 +archived_messages
61 app_stats.quiet_hours_json
62 app_stats.muted_rooms_json
65 tracks.cospace_id
66 app_stats.cospace_settings_json
67 app_stats.ask_topics_json
69 app_stats.desk_rhythm_json app_stats.desk_aware
68 app_stats.always_on_top app_stats.close_keeps_running app_stats.perch_told_at app_stats.perch_spot
64 app_stats.nudge_json
63 app_stats.room_drafts_json
70 tracks.archived_at
71 app_stats.inbox_adopted_json
72
73
74 app_stats.cloud_sync_json
)";

// One parsed line: the step number and the words after it. The list is empty for steps such as 72
// and 73, which change no table.
struct HistoryLine {
    int step;
    QStringList changes;
};

// Keeps the order of the text, which is the run order and not numeric: 69 comes before 68, and 64
// and 63 follow. SkipEmptyParts drops the blank line at the start of the raw string. The line "2
// +tracks task_blocks.track_id" becomes step 2 with two changes.
QList<HistoryLine> history()
{
    QList<HistoryLine> out;
    for (const QString& line : QString::fromLatin1(schemaHistory).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const int step = words.takeFirst().toInt();
        out.append({step, words});
    }
    return out;
}

// Looks a table up among the app's current definitions. Throwing turns a misspelt table in the
// history into a plain test failure.
const TableDef& table(const QString& name)
{
    for (const TableDef* t : allTables())
        if (t->name == name)
            return *t;
    throw BadState(QStringLiteral("no table ") + name);
}

// The statements that build an empty file as the app of that version left it:
// tables as they were first created, then every column added since, in the
// order the columns arrived.
QStringList schemaAt(int version)
{
    const auto lines = history();
    // Collected over the whole history, whatever version is asked for. The current definitions
    // hold every column, so one that arrives in a later step must be kept out of the original
    // table too.
    QSet<QString> addedLater;   // "table.column" added by any step
    QMap<QString, int> createdAt;  // tables made by a step
    for (const auto& l : lines)
        for (const auto& c : l.changes) {
            if (c.startsWith(QLatin1Char('+')))
                createdAt[c.mid(1)] = l.step;
            else if (c.contains(QLatin1Char('.')))
                addedLater.insert(c);
        }

    // Works backwards from the current definition by leaving out each column that some step adds.
    // For tracks that removes updated_at, cospace_id and archived_at, which come with steps 52, 65
    // and 70. This holds as long as no step drops or renames a column.
    auto createOriginal = [&](const TableDef& t) {
        QStringList defs;
        for (const auto& col : t.columns)
            if (!addedLater.contains(t.name + QLatin1Char('.') + col.sqlName))
                defs << col.definition();
        QStringList keys;
        for (const auto& k : t.primaryKey)
            keys << sql::quote(k);
        return QStringLiteral("CREATE TABLE \"%1\" (%2, PRIMARY KEY (%3));")
            .arg(t.name, defs.join(QStringLiteral(", ")), keys.join(QStringLiteral(", ")));
    };

    QStringList out;
    // A table that no step creates has existed since version 1, so it comes first for any version.
    for (const TableDef* t : allTables())
        if (!createdAt.contains(t->name))
            out << createOriginal(*t);
    // Skips by number but keeps the order of the text. Version 66 therefore gets 65, 66, 64 and 63
    // in that order after 62, and leaves out 67, 69 and 68, just as a file that stopped there
    // would have.
    for (const auto& l : lines) {
        if (l.step > version)
            continue;
        // A "*" matches neither branch and gives no statement. The file has no rows at this point,
        // and rows written by a fixture come later, so data steps up to this version are not
        // applied to them.
        for (const auto& c : l.changes) {
            if (c.startsWith(QLatin1Char('+'))) {
                out << createOriginal(table(c.mid(1)));
            } else if (c.contains(QLatin1Char('.'))) {
                const QString t = c.section(QLatin1Char('.'), 0, 0);
                const QString column = c.section(QLatin1Char('.'), 1);
                // The column must exist in the current definition, which supplies its type,
                // default and checks.
                out << QStringLiteral("ALTER TABLE \"%1\" ADD COLUMN %2;").arg(t, table(t).column(column)->definition());
            }
        }
    }
    return out;
}

// Seconds since the epoch for a time on one fixed local day. That day lies two months before the
// one the clock is set to in the lane tests, so a row's own time cannot be mistaken for "now".
qint64 at(int hour, int minute = 0)
{
    return DateTime::local(2024, 3, 1, hour, minute).secondsSinceEpoch();
}

// A task row with only the columns every version has, plus any given.
void insertTask(Executor& e, const QString& id, qint64 start, qint64 end, QList<std::pair<QString, Value>> extra = {})
{
    // created_at and updated_at both take the start time. Tests rely on this: a row whose
    // updated_at still equals its start has not been stamped since.
    QList<std::pair<QString, Value>> columns{
        {"id", id},          {"title", QStringLiteral("Task ") + id},
        {"color_value", qint64(0xFF336699)},
        {"start", start},    {"end", end},
        {"original_planned_seconds", end - start},
        {"root_task_id", id}, {"created_at", start},
        {"updated_at", start},
    };
    columns.append(extra);
    QStringList names, marks;
    QList<Value> args;
    // The three lists grow together, so each question mark lines up with its value.
    for (const auto& [name, value] : columns) {
        names << sql::quote(name);
        marks << QStringLiteral("?");
        args << value;
    }
    e.execute(QStringLiteral("INSERT INTO \"task_blocks\" (%1) VALUES (%2)").arg(names.join(", "), marks.join(", ")),
              args, {"task_blocks"}, sql::WriteKind::Insert);
}

// Needs a file of version 2 or later, where tracks exists. It names only columns from the table's
// original form, so it works before and after the later additions.
void insertLane(Executor& e, const QString& id, const QString& name, qint64 position)
{
    e.execute(QStringLiteral("INSERT INTO \"tracks\" (\"id\", \"name\", \"position\", \"created_at\") VALUES (?, ?, ?, ?)"),
              {id, name, position, at(0)}, {"tracks"}, sql::WriteKind::Insert);
}

// name, type, not null, default, key position: what a column is, apart from
// where it sits.
using ColumnShape = std::tuple<QString, QString, qint64, QString, qint64>;
using Schema = std::map<QString, std::map<QString, ColumnShape>>;

// Offers two ways into a file: raw() leaves the schema as it is, while open() brings it up to
// date.
class MigrationsTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return home.path() + QLatin1Char('/') + name + ".sqlite"; }

    // Runs synchronous work on a plain connection to a file, without the
    // app's schema handling.
    template <class F>
    auto raw(const QString& file, F f)
    {
        sql::ConnectionOptions options;
        options.opener = [file] { return file; };
        auto connection = sql::Connection::create(std::move(options));
        // Closing in a destructor also covers the case where f throws, which several tests
        // provoke. The result is built before closer runs, so f must return plain values that do
        // not depend on the open connection.
        struct Closer {
            std::shared_ptr<sql::Connection> c;
            ~Closer() { QCoro::waitFor(c->close()); }
        } closer{connection};
        return await(connection->run(std::move(f)));
    }

    // A file as the app of that version left it, with whatever `fill` writes.
    QString fixture(int version, const std::function<void(Executor&)>& fill = {})
    {
        // The name depends on the version alone, so a test can ask for each version once. A second
        // call would run the CREATE TABLE statements against the file that is already there.
        const QString file = path(QStringLiteral("v%1").arg(version));
        raw(file, [version, fill](Executor& e) {
            // Tables, rows and version number go in together. Without the number the file would
            // read as version 0, SQLite's initial value, whatever tables it held.
            e.transaction([&](Executor& tx) {
                for (const auto& s : schemaAt(version))
                    tx.exec(s);
                if (fill)
                    fill(tx);
                tx.setUserVersion(version);
            });
            return 0;
        });
        return file;
    }

    // Opens the file through the app's database object, as the app does.
    void open(const QString& file)
    {
        auto db = std::make_shared<AppDatabase>([file] { return file; }, [] { return models::defaultPageText(); });
        struct Closer {
            std::shared_ptr<AppDatabase> d;
            ~Closer() { QCoro::waitFor(d->close()); }
        } closer{db};
        // A failing upgrade surfaces here as an exception from the first query, so a test can wrap
        // open() in EXPECT_ANY_THROW. The lanes themselves are not used.
        await(db->getAllTracks());
    }

    int version(const QString& file)
    {
        // Goes through a plain connection, because asking through the app's object would upgrade
        // the file first.
        return raw(file, [](Executor& e) { return e.userVersion(); });
    }

    Schema schema(const QString& file)
    {
        return raw(file, [](Executor& e) {
            Schema out;
            // Leaves out SQLite's own tables and those whose names begin with task_search. In LIKE
            // an underscore stands for any single character, so the second pattern escapes it to
            // match a real one.
            const auto tables = e.select(
                QStringLiteral("SELECT \"name\" FROM \"sqlite_master\" WHERE \"type\" = 'table' AND \"name\" NOT LIKE 'sqlite_%' "
                               "AND \"name\" NOT LIKE 'task\\_search%' ESCAPE '\\'"));
            for (const auto& t : tables) {
                const QString name = std::get<QString>(t.at(0));
                auto& columns = out[name];
                for (const auto& c : e.select(QStringLiteral("PRAGMA table_info(%1)").arg(sql::quote(name)))) {
                    // A column without a default has NULL in dflt_value, which becomes an empty
                    // string here.
                    const auto text = [&](const char* key) {
                        const Value* v = c.find(key);
                        return v && std::holds_alternative<QString>(*v) ? std::get<QString>(*v) : QString();
                    };
                    // Keyed by name, so two tables compare equal whatever order their columns are
                    // in. An upgraded file needs that, because columns added later sit at the end.
                    columns[text("name")] = {text("name"), text("type"), std::get<qint64>(c.value("notnull")),
                                             text("dflt_value"), std::get<qint64>(c.value("pk"))};
                }
            }
            return out;
        });
    }

    // Column names of one table in the file's own order.
    QStringList columnOrder(const QString& file, const QString& tableName)
    {
        return raw(file, [tableName](Executor& e) { return existingColumns(e, tableName); });
    }

    // Opens a file that does not exist yet and records what the app creates there. The result is
    // kept for the rest of the test; an empty map means it has not been built, since a real schema
    // has tables.
    const Schema& freshSchema()
    {
        if (m_fresh.empty()) {
            const QString file = path(QStringLiteral("fresh"));
            open(file);
            m_fresh = schema(file);
        }
        return m_fresh;
    }

    test::TempHome home;
    Schema m_fresh;
};

TEST_F(MigrationsTest, PlanRunsEveryStepOnceInItsOwnOrder)
{
    const QList<int> fromOne = upgradePlan(1);
    // Steps 2 to 74 are 73 numbers. With 73 entries, no duplicates, and 2 and 74 as the ends, each
    // step must appear exactly once.
    EXPECT_EQ(fromOne.size(), 73);
    EXPECT_EQ(QSet<int>(fromOne.begin(), fromOne.end()).size(), 73);
    EXPECT_EQ(*std::min_element(fromOne.begin(), fromOne.end()), 2);
    EXPECT_EQ(*std::max_element(fromOne.begin(), fromOne.end()), 74);

    // The plan drops steps at or below the file's version and keeps the rest in run order. From
    // 62, steps 64 and 63 still follow 68; from 66 they are gone, having already been applied.
    EXPECT_EQ(upgradePlan(62), (QList<int>{65, 66, 67, 69, 68, 64, 63, 70, 71, 72, 73, 74}));
    EXPECT_EQ(upgradePlan(66), (QList<int>{67, 69, 68, 70, 71, 72, 73, 74}));
    EXPECT_EQ(upgradePlan(71), (QList<int>{72, 73, 74}));
    EXPECT_TRUE(upgradePlan(74).isEmpty());
    // A file numbered above the last known step also gets an empty plan.
    EXPECT_TRUE(upgradePlan(90).isEmpty());

    // The code's steps and the history above tell the same story.
    QList<int> historyOrder;
    for (const auto& l : history())
        historyOrder << l.step;
    // Comparing lists covers the order as well as the content, so a change made in only one of the
    // two places shows up here.
    EXPECT_EQ(fromOne, historyOrder);
}

// The parameter is the version the old file starts at.
class UpgradeFrom : public MigrationsTest, public ::testing::WithParamInterface<int> {};

TEST_P(UpgradeFrom, ReachesExactlyTheFreshSchemaAndKeepsTheData)
{
    const int from = GetParam();
    const QString file = fixture(from, [](Executor& e) {
        insertTask(e, QStringLiteral("kept"), at(9), at(10),
                   {{"description", QStringLiteral("notes")}, {"deleted", qint64(0)}});
    });
    // If the fixture carried the wrong number, the test would cover a different upgrade than its
    // name says.
    ASSERT_EQ(version(file), from);

    open(file);

    EXPECT_EQ(version(file), AppDatabase::schemaVersion);
    const Schema upgraded = schema(file);
    // Twelve tables come from steps and three, task_blocks, markers and saved_selections, from
    // version 1. The count also catches a surplus table, which the loop over the fresh schema
    // would pass by.
    ASSERT_EQ(upgraded.size(), 15u);
    for (const auto& [name, columns] : freshSchema())
        EXPECT_EQ(upgraded.at(name), columns) << name.toStdString();

    // The old row reads as a whole row, with defaults in the columns it
    // never had.
    auto db = std::make_shared<AppDatabase>([file] { return file; }, [] { return models::defaultPageText(); });
    // The file is already current, so this second opening has no steps left to run and shows what
    // was stored.
    const auto kept = QCoro::waitFor(db->getBlock(QStringLiteral("kept")));
    const auto lanes = QCoro::waitFor(db->getAllTracks());
    QCoro::waitFor(db->close());
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->description, "notes");
    EXPECT_EQ(kept->trackId, "default");
    EXPECT_EQ(kept->priority, "none");
    EXPECT_EQ(kept->commentsJson, "[]");
    EXPECT_FALSE(kept->excludeFromLearning);
    // Step 37 gives a page to rows that have none. A file starting at 38 or later does not run it,
    // so nothing is claimed about the page there.
    if (from < 37)
        EXPECT_TRUE(kept->pageBlocksJson.has_value());
    ASSERT_FALSE(lanes.isEmpty());
    // The fixture writes no lane, so this one was made during opening. It is the lane that the
    // kept task's track_id names.
    EXPECT_EQ(lanes.front().id, "default");
}

// Version 1 runs the whole plan, 38 starts just past the page step and 53 just before the lane
// step 54. From 62 and 66 the upgrade passes through the steps that are out of numeric order, and
// 71 starts after them.
INSTANTIATE_TEST_SUITE_P(Versions, UpgradeFrom, ::testing::Values(1, 38, 53, 62, 66, 71));

TEST_F(MigrationsTest, ColumnsAddedOnTheWayKeepTheirChecks)
{
    const QString file = fixture(1);
    open(file);
    raw(file, [](Executor& e) {
        // A valid row goes in first, which shows that the refusals below are due to the value and
        // not to an incomplete row.
        insertTask(e, QStringLiteral("ok"), at(9), at(10), {{"unscheduled", qint64(1)}});
        EXPECT_ANY_THROW(insertTask(e, QStringLiteral("bad"), at(9), at(10), {{"unscheduled", qint64(2)}}));
        EXPECT_ANY_THROW(insertTask(e, QStringLiteral("bad"), at(9), at(10), {{"exclude_from_learning", qint64(3)}}));
        return 0;
    });
}

// ALTER TABLE ADD COLUMN appends at the end, so the column order of the file records the order in
// which the steps ran.
TEST_F(MigrationsTest, StepsAfter62RunInTheirTableOrder)
{
    const QString file = fixture(62);
    const QStringList before = columnOrder(file, QStringLiteral("app_stats"));

    open(file);

    const QStringList after = columnOrder(file, QStringLiteral("app_stats"));
    ASSERT_EQ(after.mid(0, before.size()), before);
    // The two desk columns of step 69 come before the four of step 68, and step 64 before step 63.
    // Steps 65 and 70 are absent because they change tracks, which is checked below.
    EXPECT_EQ(after.mid(before.size()),
              (QStringList{"cospace_settings_json", "ask_topics_json", "desk_rhythm_json", "desk_aware",
                           "always_on_top", "close_keeps_running", "perch_told_at", "perch_spot", "nudge_json",
                           "room_drafts_json", "inbox_adopted_json", "cloud_sync_json"}));
    const QStringList lanes = columnOrder(file, QStringLiteral("tracks"));
    EXPECT_EQ(lanes.mid(lanes.size() - 2), (QStringList{"cospace_id", "archived_at"}));
}

TEST_F(MigrationsTest, From71OnlyTheSettingsRowGainsAColumn)
{
    const QString file = fixture(71);
    std::map<QString, QStringList> before;
    for (const TableDef* t : allTables())
        before[t->name] = columnOrder(file, t->name);

    open(file);

    EXPECT_EQ(version(file), 74);
    for (const TableDef* t : allTables()) {
        // Steps 72 and 73 change no columns and step 74 adds one, so every other table must match
        // its earlier order exactly.
        QStringList expected = before[t->name];
        if (t->name == "app_stats")
            expected << "cloud_sync_json";
        EXPECT_EQ(columnOrder(file, t->name), expected) << t->name.toStdString();
    }
}

TEST_F(MigrationsTest, PageBlocksStepFillsOnlyRowsWithoutAPage)
{
    // Version 36 already has the page_blocks_json column, added by step 34, but has not run step
    // 37, which fills it. The rows are an ordinary task, a deleted one, an unscheduled one and one
    // that brings its own page.
    const QString file = fixture(36, [](Executor& e) {
        insertTask(e, QStringLiteral("plain"), at(9), at(10));
        insertTask(e, QStringLiteral("trashed"), at(9), at(10), {{"deleted", qint64(1)}});
        insertTask(e, QStringLiteral("tray"), at(9), at(10), {{"unscheduled", qint64(1)}});
        insertTask(e, QStringLiteral("own"), at(9), at(10), {{"page_blocks_json", QStringLiteral("[{\"id\":\"x\"}]")}});
    });

    // The data step on its own, with predictable ids.
    const auto filled = raw(file, [](Executor& e) {
        // The counter lives outside the page supplier, so ids run on from one filled row to the
        // next: six per page, 1 to 18 over three rows. Which row is filled first is left open.
        return e.transaction([](Executor& tx) {
            int n = 0;
            const qint64 count = backfillDefaultPageBlocks(
                tx, [&n] { return models::defaultPageText([&n] { return QString::number(++n); }); });
            const auto rows = tx.select(
                QStringLiteral("SELECT \"id\", \"page_blocks_json\", \"updated_at\" FROM \"task_blocks\" ORDER BY \"id\""));
            // Leave the file as it was for the full upgrade below.
            tx.exec(QStringLiteral("UPDATE \"task_blocks\" SET \"page_blocks_json\" = NULL WHERE \"id\" <> 'own'"));
            return std::make_pair(count, rows);
        });
    });
    // Deleted and unscheduled tasks are filled too; only "own" is passed over.
    EXPECT_EQ(filled.first, 3);
    std::map<QString, QString> pages;
    for (const auto& r : filled.second) {
        pages[std::get<QString>(r.at(0))] = std::get<QString>(r.at(1));
        // Filling in a page must not stamp the row, or an old task would look freshly edited.
        EXPECT_EQ(std::get<qint64>(r.at(2)), at(9));
    }
    EXPECT_EQ(pages["own"], "[{\"id\":\"x\"}]");
    // The raw strings need the "re" delimiter because the pattern contains a closing parenthesis
    // followed by a quote, which would end a plain raw string. The compiler joins the two pieces
    // into one pattern.
    const char* const pagePattern =
        R"re(^\[\{"id":"(\d+)","k":"pageTitle"\},\{"id":"(\d+)","k":"frame","ch":\[\{"id":"(\d+)","k":"pageNotes"\},)re"
        R"re(\{"id":"(\d+)","k":"pageChecklist"\}\]\},\{"id":"(\d+)","k":"pageCanvas"\},\{"id":"(\d+)","k":"pageBoard"\}\]$)re";
    const QRegularExpression shape(QString::fromLatin1(pagePattern));
    QSet<int> ids;
    for (const char* id : {"plain", "trashed", "tray"}) {
        const auto m = shape.match(pages[id]);
        ASSERT_TRUE(m.hasMatch()) << pages[id].toStdString();
        // Ids are drawn title, frame, notes, checklist, canvas, board.
        const int first = m.captured(1).toInt();
        // The ids must be consecutive: if the title has 7, the frame has 8, its two children 9 and
        // 10, the canvas 11 and the board 12. The frame draws its id before its children do.
        for (int i = 1; i <= 6; ++i) {
            EXPECT_EQ(m.captured(i).toInt(), first + i - 1);
            ids.insert(m.captured(i).toInt());
        }
    }
    // Three pages of six ids each, with none shared between pages.
    EXPECT_EQ(ids.size(), 18);

    // Through the upgrade: real random ids, and updated_at untouched.
    open(file);
    const auto rows = raw(file, [](Executor& e) {
        return e.select(QStringLiteral("SELECT \"id\", \"page_blocks_json\", \"updated_at\" FROM \"task_blocks\""));
    });
    // The shape of a random UUID: the 4 that opens the third group is the version, and 8, 9, a or
    // b at the start of the fourth is the variant.
    const QRegularExpression uuid(
        QString::fromLatin1("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    for (const auto& r : rows) {
        const QString id = std::get<QString>(r.at(0));
        const QString page = std::get<QString>(r.at(1));
        EXPECT_EQ(std::get<qint64>(r.at(2)), at(9)) << id.toStdString();
        if (id == "own") {
            EXPECT_EQ(page, "[{\"id\":\"x\"}]");
            continue;
        }
        const auto blocks = json::parse(page);
        // Title, frame, canvas and board are at the top level. Notes and checklist are the two
        // children of the frame, which sits at index 1.
        ASSERT_EQ(blocks.size(), 4u);
        EXPECT_TRUE(uuid.match(QString::fromStdString(blocks[0]["id"].get<std::string>())).hasMatch());
        EXPECT_EQ(blocks[1]["ch"].size(), 2u);
    }
}

// One input for the lane step and its expected outcome. Results name lanes by their name and not
// their id, because the ids of lanes made by the step are not known beforehand.
struct SpreadCase {
    const char* name;
    QList<std::tuple<const char*, qint64>> lanes;                 // id, position
    QList<std::tuple<const char*, const char*, qint64, qint64>> tasks;  // id, lane, start, end
    // The number the step should return: how many tasks changed lane.
    qint64 moved;
    std::map<QString, QString> lanesAfter;  // task id -> lane name afterwards
    QStringList laneNamesAfter;             // every lane, position order
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name in failure
// messages; otherwise it would print the raw bytes of the struct.
void PrintTo(const SpreadCase& c, std::ostream* os)
{
    *os << c.name;
}

class SpreadOverlaps : public MigrationsTest, public ::testing::WithParamInterface<SpreadCase> {};

// The search starts at a task's own lane and goes on to later ones, and a new lane is made when
// none is free. In the last case t1 holds A from 8:30 to 12:00, so t2 gets a new Lane 2. t3 starts
// at 10:00, when Lane 2 is free again, and joins it. t4 starts at 10:30, finds both taken and gets
// Lane 3, which makes three moves.
TEST_P(SpreadOverlaps, MovesTasksToTheFirstFreeLaneFromTheirOwn)
{
    const SpreadCase& c = GetParam();
    // Holds "now" still, so the timestamps the step writes can be compared exactly.
    ScopedClock clock(DateTime::local(2024, 5, 1, 12, 0));
    const QString file = fixture(53, [&c](Executor& e) {
        for (const auto& [id, position] : c.lanes)
            insertLane(e, id, QStringLiteral("Lane %1").arg(id), position);
        for (const auto& [id, lane, start, end] : c.tasks)
            insertTask(e, id, start, end, {{"track_id", QString::fromLatin1(lane)}});
        // A trashed task is never moved and never blocks a lane.
        insertTask(e, QStringLiteral("trash"), at(0), at(23), {{"track_id", QStringLiteral("A")}, {"deleted", qint64(1)}});
    });

    // Runs the step's function alone, without opening the app's database, so no other step touches
    // the rows.
    const auto moved = raw(file, [](Executor& e) { return e.transaction([](Executor& tx) { return spreadOverlappingBlocks(tx); }); });
    EXPECT_EQ(moved, c.moved);

    const auto [laneRows, taskRows] = raw(file, [](Executor& e) {
        return std::make_pair(
            e.select(QStringLiteral("SELECT \"id\", \"name\", \"position\", \"created_at\", \"updated_at\" FROM \"tracks\" ORDER BY \"position\"")),
            e.select(QStringLiteral("SELECT \"id\", \"track_id\", \"updated_at\", \"start\" FROM \"task_blocks\"")));
    });
    std::map<QString, QString> laneName;
    QStringList names;
    for (const auto& r : laneRows) {
        laneName[std::get<QString>(r.at(0))] = std::get<QString>(r.at(1));
        names << std::get<QString>(r.at(1));
        // The name has just been added, so size minus one is this row's index. Positions must run
        // 0, 1, 2 without gaps or repeats, new lanes included.
        EXPECT_EQ(std::get<qint64>(r.at(2)), names.size() - 1);
    }
    EXPECT_EQ(names, c.laneNamesAfter);
    const qint64 now = DateTime::local(2024, 5, 1, 12, 0).secondsSinceEpoch();
    // The cases use only A and B as lane ids, so any other id belongs to a lane made by the step,
    // which must carry the current time in both timestamps.
    for (const auto& r : laneRows)
        if (!QStringList{"A", "B"}.contains(std::get<QString>(r.at(0)))) {
            EXPECT_EQ(std::get<qint64>(r.at(3)), now);
            EXPECT_EQ(std::get<qint64>(r.at(4)), now);
        }
    for (const auto& r : taskRows) {
        const QString id = std::get<QString>(r.at(0));
        const QString lane = std::get<QString>(r.at(1));
        if (id == "trash") {
            EXPECT_EQ(lane, "A");
            continue;
        }
        EXPECT_EQ(laneName[lane], c.lanesAfter.at(id)) << id.toStdString();
        const QString originalLane = QString::fromLatin1(std::get<1>(*std::find_if(
            c.tasks.begin(), c.tasks.end(), [&](const auto& t) { return id == std::get<0>(t); })));
        // A task that stayed keeps its updated_at, which insertTask set to its start; a moved one
        // is stamped with the current time. The task from the lost lane counts as moved, since its
        // stored lane id changes from "gone" to "B".
        EXPECT_EQ(std::get<qint64>(r.at(2)), lane == originalLane ? std::get<qint64>(r.at(3)) : now) << id.toStdString();
    }
}

// In the first case t2 starts at 9:30 while t1 runs until 10:00, so it moves; t3 starts exactly
// when t1 ends, and touching is no overlap. A new lane takes its number from its place, hence
// "Lane 2" after one lane and "Lane 3" after two. In the second case A is free all day, yet t2
// goes past B to a new lane. In the third, the search begins at A, which is busy from 9:00 to
// 10:00, and ends at B.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpreadOverlaps,
    ::testing::Values(
        SpreadCase{"one lane, three tasks, touching ones stay",
                   {{"A", 0}},
                   {{"t1", "A", at(9), at(10)}, {"t2", "A", at(9, 30), at(10, 30)}, {"t3", "A", at(10), at(11)}},
                   1,
                   {{"t1", "Lane A"}, {"t2", "Lane 2"}, {"t3", "Lane A"}},
                   {"Lane A", "Lane 2"}},
        SpreadCase{"never moves back to an earlier lane",
                   {{"A", 0}, {"B", 1}},
                   {{"t1", "B", at(9), at(10)}, {"t2", "B", at(9, 30), at(10, 30)}},
                   1,
                   {{"t1", "Lane B"}, {"t2", "Lane 3"}},
                   {"Lane A", "Lane B", "Lane 3"}},
        SpreadCase{"a lost lane starts the search at the first lane",
                   {{"A", 0}, {"B", 1}},
                   {{"t1", "A", at(9), at(10)}, {"t2", "gone", at(9, 30), at(10, 30)}},
                   1,
                   {{"t1", "Lane A"}, {"t2", "Lane B"}},
                   {"Lane A", "Lane B"}},
        SpreadCase{"lanes made during the step are used again",
                   {{"A", 0}},
                   {{"t1", "A", at(8, 30), at(12)}, {"t2", "A", at(9), at(10)}, {"t3", "A", at(10), at(11)},
                    {"t4", "A", at(10, 30), at(11)}},
                   3,
                   {{"t1", "Lane A"}, {"t2", "Lane 2"}, {"t3", "Lane 2"}, {"t4", "Lane 3"}},
                   {"Lane A", "Lane 2", "Lane 3"}}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, and must differ from one
        // another. Each other character becomes one underscore, so a comma and a space give two.
        QString name = QString::fromLatin1(info.param.name);
        name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")), QStringLiteral("_"));
        return name.toStdString();
    });

// The two tasks overlap completely, but with no lanes at all the step neither moves them nor makes
// a lane.
TEST_F(MigrationsTest, SpreadWithoutLanesMovesNothing)
{
    const QString file = fixture(53, [](Executor& e) {
        insertTask(e, QStringLiteral("t1"), at(9), at(10));
        insertTask(e, QStringLiteral("t2"), at(9), at(10));
    });
    EXPECT_EQ(raw(file, [](Executor& e) { return spreadOverlappingBlocks(e); }), 0);
    EXPECT_EQ(raw(file, [](Executor& e) { return e.select(QStringLiteral("SELECT * FROM \"tracks\"")).size(); }), 0);
}

TEST_F(MigrationsTest, AnOpeningWithoutTheDefaultPageLeavesRowsThatNeedOneAsTheyWere)
{
    const QString file = fixture(36, [](Executor& e) { insertTask(e, QStringLiteral("plain"), at(9), at(10)); });
    const Schema before = schema(file);

    // No page supplier is passed here. Step 37 meets a row that needs a page, and the opening
    // fails with BadState instead of leaving the row without one.
    auto db = std::make_shared<AppDatabase>([file] { return file; });
    EXPECT_THROW(await(db->getAllTracks()), BadState);
    QCoro::waitFor(db->close());
    // Neither the version number nor the tables show any trace of the attempt, so a later opening
    // with a supplier can start from the same point.
    EXPECT_EQ(version(file), 36);
    EXPECT_EQ(schema(file), before);

    // A file whose rows need no page opens without one.
    const QString empty = fixture(35);
    auto plain = std::make_shared<AppDatabase>([empty] { return empty; });
    // The fixture has no rows, so step 37 never needs a page. The single lane is the one made
    // during opening.
    EXPECT_EQ(await(plain->getAllTracks()).size(), 1);
    QCoro::waitFor(plain->close());
    EXPECT_EQ(version(empty), AppDatabase::schemaVersion);
}

TEST_F(MigrationsTest, AFailingStepLeavesTheFileAtItsOldVersionAndTheNextOpeningRetries)
{
    const QString file = fixture(53, [](Executor& e) {
        // The id matches the default of track_id, so both tasks below sit in this lane. They
        // overlap from 9:30 to 10:00, which forces step 54 to move t2.
        insertLane(e, QStringLiteral("default"), QStringLiteral("Lane 1"), 0);
        insertTask(e, QStringLiteral("t1"), at(9), at(10));
        insertTask(e, QStringLiteral("t2"), at(9, 30), at(10, 30));
        // Makes step 54 fail when it moves t2.
        e.exec(QStringLiteral("CREATE TRIGGER \"refuse\" BEFORE UPDATE ON \"task_blocks\" "
                              "BEGIN SELECT RAISE(ABORT, 'task rows are read-only'); END;"));
    });
    // schema() lists tables only, so the trigger does not enter into the comparisons.
    const Schema before = schema(file);

    EXPECT_ANY_THROW(open(file));
    EXPECT_EQ(version(file), 53);
    EXPECT_EQ(schema(file), before);
    // Moving t2 calls for a second lane. Finding just one shows that no lane from the failed
    // attempt was left behind.
    EXPECT_EQ(raw(file, [](Executor& e) { return e.select(QStringLiteral("SELECT * FROM \"tracks\"")).size(); }), 1);

    raw(file, [](Executor& e) {
        e.exec(QStringLiteral("DROP TRIGGER \"refuse\";"));
        return 0;
    });
    open(file);
    EXPECT_EQ(version(file), 74);
    EXPECT_EQ(schema(file), freshSchema());
    // The inner join drops a task whose lane does not exist, so two rows also prove that both
    // tasks point to real lanes.
    const auto lanes = raw(file, [](Executor& e) {
        return e.select(QStringLiteral("SELECT \"t\".\"id\", \"l\".\"name\" FROM \"task_blocks\" \"t\" JOIN \"tracks\" \"l\" "
                                       "ON \"l\".\"id\" = \"t\".\"track_id\" ORDER BY \"t\".\"id\""));
    });
    ASSERT_EQ(lanes.size(), 2);
    EXPECT_EQ(std::get<QString>(lanes[0].at(1)), "Lane 1");
    EXPECT_EQ(std::get<QString>(lanes[1].at(1)), "Lane 2");
}

} // namespace
} // namespace tavrin::data
