#include "data/indexes.h"
#include "data/text_index_behind.h"

#include "platform/text/json.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iterator>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

namespace tavrin::data {

namespace {

// The states retention trims, as the query of its index must say them.
// Spelled as comparisons: SQLite tests a list of more than two values by
// a table it builds for each statement run, and an index's terms are tested
// on every write of a row.
#define TV_TRIMMABLE_STATES "(\"state\" = 'completed' OR \"state\" = 'missed' OR \"state\" = 'cancelled')"
// The states a task may still leave for active or missed, likewise.
#define TV_OPEN_STATES                                                                                                   \
    "(\"state\" <> 'completed' AND \"state\" <> 'missed' AND \"state\" <> 'partial' AND \"state\" <> 'cancelled')"
// Blocks longer than this (seconds) are indexed by length; range queries
// reach back at least this far.
#define TV_LONG_BLOCK "7200"
#define TV_LONG_BLOCK_TERM "\"end\" - \"start\" > " TV_LONG_BLOCK
static_assert(kLongBlockSeconds == 7200, "TV_LONG_BLOCK says the same");
// A page's file or recording names its kind as a JSON text, plain or inside
// a page kept as text ("file, \"file); a text with an escape may spell the
// kind, so it is held whatever it says.
#define TV_MAY_HOLD_FILES                                                                                                \
    "(\"attachments_json\" <> '[]' OR \"voice_note_path\" IS NOT NULL OR \"page_blocks_json\" LIKE '%\"file%' OR "       \
    "\"page_blocks_json\" LIKE '%\"voiceClip%' OR \"page_blocks_json\" LIKE '%\\u%' OR "                                  \
    "\"additional_pages_json\" LIKE '%\"file%' OR \"additional_pages_json\" LIKE '%\"voiceClip%' OR "                     \
    "\"additional_pages_json\" LIKE '%\\u%')"
// At least the number of moves a task's history holds: each names its type
// "moved" (plainly, or through an escape, which counts as any number).
#define TV_MOVES_BOUND                                                                                                   \
    "(CASE WHEN instr(\"history_json\", '\\u') > 0 THEN 1000000 ELSE (length(\"history_json\") - "                       \
    "length(replace(\"history_json\", 'moved', ''))) / 5 END)"
#define TV_UNRESOLVED "\"state\" NOT IN ('completed', 'cancelled')"
// A focus session's task, by its title.
#define TV_FOCUS_SESSION_TITLE "substr(\"title\", 1, 13) = 'Focus session'"
// A task whose texts may hold a block link: its at sign and bracket stand
// as they are, or a JSON escape may spell them.
#define TV_MAY_HOLD_LINKS                                                                                                \
    "(instr(\"description\", '@[') > 0 OR instr(\"page_blocks_json\", '@[') > 0 OR "                                   \
    "instr(\"additional_pages_json\", '@[') > 0 OR instr(\"page_blocks_json\", '\\u') > 0 OR "                         \
    "instr(\"additional_pages_json\", '\\u') > 0)"

// The time of a completed task's completion where its history holds it in
// the form the app writes and nowhere else could one hide: the word
// "completed" once (as the event's type), no escape, and the event's local
// time in the app's 23 or 26 characters, a real date (these sort as the
// times do); none otherwise.
#define TV_COMPLETED_TYPE_AT "instr(\"history_json\", '\",\"type\":\"completed\"')"
#define TV_COMPLETED_STAMP_OF(n, micros)                                                                                  \
    "substr(\"history_json\", " TV_COMPLETED_TYPE_AT " - " #n " - 14, 14) = '{\"timestamp\":\"' AND "                   \
    "strftime('%Y-%m-%dT%H:%M:%f', substr(\"history_json\", " TV_COMPLETED_TYPE_AT " - " #n ", 23)) = "                  \
    "substr(\"history_json\", " TV_COMPLETED_TYPE_AT " - " #n ", 23)" micros " THEN "                                   \
    "substr(\"history_json\", " TV_COMPLETED_TYPE_AT " - " #n ", " #n ")"
#define TV_COMPLETED_STAMP                                                                                               \
    "(CASE WHEN instr(\"history_json\", '\\u') > 0 OR "                                                                 \
    "length(\"history_json\") - length(replace(\"history_json\", 'completed', '')) <> 9 OR " TV_COMPLETED_TYPE_AT       \
    " < 38 THEN NULL WHEN " TV_COMPLETED_STAMP_OF(23, "") " WHEN "                                                       \
    TV_COMPLETED_STAMP_OF(26, " AND substr(\"history_json\", " TV_COMPLETED_TYPE_AT " - 3, 3) GLOB '[0-9][0-9][0-9]'")   \
    " END)"

struct IndexSpec {
    const char* name;
    const char* table;
    const char* columns;
    const char* where = nullptr; // a partial index: only the rows its query is after
};

// One index per query shape that runs on an edit, a sweep or a view. The
// leading equality columns are the flags every task query filters on.
constexpr IndexSpec kIndexes[] = {
    // Live rows by start: watchAll and getAllBlocks without a sort, and the
    // ranges of views, placement, reminders and list_tasks, which skip the
    // few tray rows of their stretch (a second index by start would be one
    // more page every move writes).
    {"task_blocks_live_by_start", "task_blocks", "\"deleted\", \"start\""},
    // What lane placement reads of the blocks over a stretch, held in the
    // index itself: a placement reads every block of a busy stretch, and a
    // look-up of each row in the table cost several times the index's read.
    {"task_blocks_spans", "task_blocks", "\"deleted\", \"unscheduled\", \"start\", \"end\", \"track_id\", \"id\""},
    // The longest block bounds how early an overlapping one starts. Only the
    // few long ones are held, so moving or making an ordinary block leaves
    // this index alone.
    {"task_blocks_long", "task_blocks", "\"deleted\", \"unscheduled\", (\"end\" - \"start\")", TV_LONG_BLOCK_TERM},
    // The same few by end: a range reads only the long ones that end after
    // its start, not every long block there ever was.
    {"task_blocks_long_by_end", "task_blocks", "\"deleted\", \"unscheduled\", \"end\"", TV_LONG_BLOCK_TERM},
    // The tray, oldest first: only tray rows.
    {"task_blocks_tray", "task_blocks", "\"deleted\", \"created_at\"", "\"unscheduled\" = 1"},
    // A lane's blocks: lane counts, rules by lane. It holds no time, so that
    // moves leave it alone; a ripple finds the blocks after its own by start.
    {"task_blocks_lane_rows", "task_blocks", "\"track_id\", \"deleted\", \"unscheduled\""},
    // The trash, most recently updated first: only trashed rows, so an edit
    // of a live one never writes it. (The flag leads, so that it wins over
    // the live rows' index and a sort.)
    {"task_blocks_trash", "task_blocks", "\"deleted\", \"updated_at\"", "\"deleted\" = 1"},
    // The backup's push: rows after a watermark, by update time and id.
    {"task_blocks_push_order", "task_blocks", "\"updated_at\", \"id\""},
    // States: streaks, insights, sweeps over finished tasks.
    {"task_blocks_state", "task_blocks", "\"deleted\", \"state\", \"unscheduled\", \"start\""},
    // The parts of a task: few, sorted as read, so a move or a trashing
    // leaves this index alone. Their queries keep the flag off its index
    // ("+deleted"), which would otherwise win for its order by start.
    {"task_blocks_parts", "task_blocks", "\"root_task_id\""},
    // The families and groups a task belongs to, in start order. The flag
    // follows the key, so that these win over the flag indexes.
    {"task_blocks_recurrence", "task_blocks", "\"recurrence_id\", \"deleted\", \"start\"", "\"recurrence_id\" IS NOT NULL"},
    {"task_blocks_streak_group", "task_blocks", "\"streak_group_id\", \"deleted\", \"start\"",
     "\"streak_group_id\" IS NOT NULL"},
    {"task_blocks_group", "task_blocks", "\"group_id\", \"deleted\", \"start\"", "\"group_id\" IS NOT NULL"},
    {"task_blocks_group_end", "task_blocks", "\"end\"", "\"group_id\" IS NOT NULL"},
    {"task_blocks_parent", "task_blocks", "\"parent_id\", \"deleted\", \"created_at\"", "\"parent_id\" IS NOT NULL"},
    {"task_blocks_source", "task_blocks", "\"external_source\", \"deleted\", \"created_at\"",
     "\"external_source\" IS NOT NULL"},
    {"task_blocks_sealed", "task_blocks", "\"seal_code_hash\"", "\"seal_code_hash\" IS NOT NULL"},
    // Tasks that may still turn active or missed.
    {"task_blocks_open_states", "task_blocks", "\"start\"", TV_OPEN_STATES},
    // Finished tasks not trimmed yet (the tasks still to come, which most
    // edits change, are not in it).
    {"task_blocks_to_trim", "task_blocks", "\"state\", \"end\"", "\"trimmed_at\" IS NULL AND " TV_TRIMMABLE_STATES},
    // The few tasks with tags, fields or files, with what is read of them.
    {"task_blocks_tagged", "task_blocks", "\"deleted\", \"id\", \"tags_json\"", "\"tags_json\" <> '[]'"},
    {"task_blocks_with_fields", "task_blocks", "\"deleted\", \"id\", \"properties_json\"", "\"properties_json\" <> '[]'"},
    // Every task that may hold a stored file, of any kind (those with
    // attachments too): a few. It holds no time, so that a move of many rows
    // neither writes it nor tests its terms, which read the pages, on every
    // moved row; its few rows are sorted as read. Its queries keep the flag
    // off the index of live rows ("+deleted"), which would win for its order.
    {"task_blocks_file_holders", "task_blocks", "\"deleted\"", TV_MAY_HOLD_FILES},
    // Unresolved tasks by how often they may have been moved at most.
    {"task_blocks_moves", "task_blocks", "\"deleted\", " TV_MOVES_BOUND, TV_UNRESOLVED},
    // Tasks that may link to others: the knowledge graph's sources, a few.
    // It holds no time, so that a move leaves it alone.
    {"task_blocks_link_sources", "task_blocks", "\"deleted\"", TV_MAY_HOLD_LINKS},
    // The focus sessions' tasks, which the consistency of all time leaves
    // out: a few, found without reading every title.
    {"task_blocks_focus_sessions", "task_blocks", "\"deleted\", \"state\", \"unscheduled\"", TV_FOCUS_SESSION_TITLE},
    // Tasks with worked time and what the figures of focus read of them:
    // the focused totals read these few entries, not every row.
    {"task_blocks_worked", "task_blocks", "\"deleted\", \"track_id\", \"completed_segments_json\"",
     "\"completed_segments_json\" <> '[]'"},
    // Completed tasks by the time their history gives them: the last one
    // finished is read from the newest few, not every history.
    {"task_blocks_completed_stamp", "task_blocks", "\"deleted\", " TV_COMPLETED_STAMP, "\"state\" = 'completed'"},

    {"markers_by_time", "markers", "\"time\""},
    {"board_items_board", "board_items", "\"block_id\", \"z\""},
    {"board_connections_from", "board_connections", "\"from_item_id\""},
    {"board_connections_to", "board_connections", "\"to_item_id\""},
    {"content_versions_page", "content_versions", "\"block_id\", \"page_index\", \"saved_at\""},
    {"daily_notes_by_day", "daily_notes", "\"day\""},
};

// Indexes of earlier versions that others above replace; files that have
// them lose them at opening, so that no write keeps them up any more.
constexpr const char* kReplacedIndexes[] = {
    "task_blocks_scheduled_by_start",
    "task_blocks_by_update",
    "task_blocks_root",
    "task_blocks_untrimmed",
    "task_blocks_scheduled_length",
    "task_blocks_lane",
    "task_blocks_with_files",
    "task_blocks_may_hold_files",
    "task_blocks_open",
    "task_blocks_trimmable",
};

// The text columns whose words the search and the link readers look for,
// in two indexes: the short texts, and the lists and pages. A write changing
// one kind re-reads only its own index (a title edit never reads the pages).
struct TextIndexSpec {
    const char* name;
    const char* columns[3];
};
const TextIndexSpec kTextIndexes[] = {
    {kTaskTextIndex, {"title", "description", "tags_json"}},
    {"task_search_pages", {"checklist_json", "additional_pages_json", "page_blocks_json"}},
};

QString columnList(const TextIndexSpec& index, const char* prefix)
{
    QStringList out;
    for (const char* c : index.columns)
        out << QString::fromLatin1(prefix) + QLatin1Char('"') + QString::fromLatin1(c) + QLatin1Char('"');
    return out.join(QStringLiteral(", "));
}

QString changedTextColumns(const TextIndexSpec& index)
{
    QStringList out;
    for (const char* c : index.columns) {
        const QString name = QLatin1Char('"') + QString::fromLatin1(c) + QLatin1Char('"');
        out << QStringLiteral("old.") + name + QStringLiteral(" IS NOT new.") + name;
    }
    out << QStringLiteral("old.rowid IS NOT new.rowid");
    return out.join(QStringLiteral(" OR "));
}

QString quoted(const QString& name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

// The rows whose text changed since the index last took them in, with the
// text it holds of each (indexed 1) or none when it has none yet (indexed 0).
QString staleTable(const TextIndexSpec& index)
{
    return QString::fromLatin1(index.name) + QStringLiteral("_stale");
}

std::atomic<ListTextMaker> gListTextMaker{nullptr};

QString listTextTodo()
{
    return QString::fromLatin1(kListTextTable) + QStringLiteral("_todo");
}

bool holdsListColumns(const TextIndexSpec& index)
{
    return std::any_of(std::begin(index.columns), std::end(index.columns),
                       [](const char* c) { return QLatin1String(c) == QLatin1String("page_blocks_json"); });
}

// The words the typo search matches against: every run of a-z and 0-9 of
// three or more characters, not all digits, in the stored text of the rows the index took in
// (titles, descriptions, tags and list texts), lower-cased, and the same
// words by their trigrams. Words only come in (a word no row holds any more
// costs a lookup that finds nothing); clearTextIndex empties them.
const char* const kWordsTable = "task_search_words";
const char* const kWordGrams = "task_search_word_grams";

// The rows whose words are not yet in (a file from before the words).
QString wordsTodo()
{
    return QString::fromLatin1(kWordsTable) + QStringLiteral("_todo");
}

// The words of a text, as the typo search splits it. Numbers are left out:
// a word the typo search matches holds more letters than it allows typos.
void addWordsOf(const QString& text, QSet<QString>& out)
{
    const QString lower = text.toLower();
    qsizetype begin = -1;
    bool letters = false;
    for (qsizetype i = 0; i <= lower.size(); ++i) {
        const char16_t u = i < lower.size() ? lower.at(i).unicode() : u' ';
        const bool letter = u >= u'a' && u <= u'z';
        const bool inWord = letter || (u >= u'0' && u <= u'9');
        if (inWord && begin < 0) {
            begin = i;
            letters = false;
        }
        letters = letters || letter;
        if (!inWord && begin >= 0) {
            if (i - begin >= 3 && letters)
                out.insert(lower.mid(begin, i - begin));
            begin = -1;
        }
    }
}

// Which texts of a row give words: the short ones, the list text, or both.
enum class WordsFrom { shortTexts, lists, all };

// Puts the words of the rows the statement gives into the words; a row's
// lists count through their list text (a row without one gets them when
// its text is made).
void addWordsOfRows(sql::Executor& e, const QString& rowids, const QList<sql::Value>& bound,
                    WordsFrom from = WordsFrom::all)
{
    const bool shortTexts = from != WordsFrom::lists;
    const bool lists = from != WordsFrom::shortTexts;
    QSet<QString> words;
    const auto textOf = [](const sql::Value& v) {
        const auto* text = std::get_if<QString>(&v);
        return text ? *text : QString();
    };
    e.forEachRow(QStringLiteral("SELECT \"t\".\"title\", \"t\".\"description\", \"t\".\"tags_json\", \"l\".\"text\" "
                                "FROM \"task_blocks\" AS \"t\" LEFT JOIN %1 AS \"l\" ON \"l\".rowid = \"t\".rowid "
                                "WHERE \"t\".rowid IN (%2)")
                     .arg(quoted(QString::fromLatin1(kListTextTable)), rowids),
                 bound, [&](const sql::Row& row) {
                     if (lists)
                         addWordsOf(textOf(row.at(3)), words);
                     if (!shortTexts)
                         return;
                     addWordsOf(textOf(row.at(0)), words);
                     addWordsOf(textOf(row.at(1)), words);
                     // The tags as the search reads them, decoded; their
                     // JSON as it is when it cannot be read.
                     const QString tags = textOf(row.at(2));
                     const std::optional<json::Json> list = json::tryParse(tags);
                     if (!list || !list->is_array()) {
                         addWordsOf(tags, words);
                         return;
                     }
                     for (const json::Json& tag : *list)
                         if (tag.is_string())
                             addWordsOf(json::toQString(tag), words);
                 });
    // A word at a time, and its pieces by a one-row statement: see oneRowAtATime.
    const QString insertWord =
        QStringLiteral("INSERT OR IGNORE INTO %1(\"word\") VALUES (?)").arg(quoted(QString::fromLatin1(kWordsTable)));
    const QString insertGrams =
        QStringLiteral("INSERT INTO %1(rowid, \"word\") VALUES (?, ?)").arg(quoted(QString::fromLatin1(kWordGrams)));
    for (const QString& w : std::as_const(words))
        if (e.execute(insertWord, {w}, {}, sql::WriteKind::Custom) > 0)
            e.execute(insertGrams, {e.lastInsertRowId(), w}, {}, sql::WriteKind::Custom);
}

// Puts the words of at most `rows` rows of the todo in; gives whether some are left.
bool makeMissingWords(sql::Executor& e, int rows)
{
    const QString todo = quoted(wordsTodo());
    const auto last = e.select(QStringLiteral("SELECT rowid FROM %1 ORDER BY rowid LIMIT 2 OFFSET ?").arg(todo),
                               {qint64(std::max(rows - 1, 0))});
    if (last.isEmpty() && e.select(QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(todo)).isEmpty())
        return false;
    const QString upTo = last.isEmpty() ? QString() : QStringLiteral(" WHERE rowid <= ?");
    const QList<sql::Value> bound = last.isEmpty() ? QList<sql::Value>{} : QList<sql::Value>{last.front().at(0)};
    addWordsOfRows(e, QStringLiteral("SELECT rowid FROM %1%2").arg(todo, upTo), bound);
    e.execute(QStringLiteral("DELETE FROM %1%2").arg(todo, upTo), bound, {}, sql::WriteKind::Custom);
    return last.size() > 1;
}

// Makes the list texts of the rows the statement gives anew (a row no longer
// in task_blocks loses its text).
void refreshListTexts(sql::Executor& e, const QString& rowids, const QList<sql::Value>& bound)
{
    const QString table = quoted(QString::fromLatin1(kListTextTable));
    e.execute(QStringLiteral("DELETE FROM %1 WHERE rowid IN (%2)").arg(table, rowids), bound, {}, sql::WriteKind::Custom);
    const ListTextMaker maker = gListTextMaker.load();
    if (!maker) {
        // Made later, once a maker is set.
        e.execute(QStringLiteral("INSERT OR IGNORE INTO %1(rowid) SELECT rowid FROM \"task_blocks\" WHERE rowid IN (%2)")
                      .arg(quoted(listTextTodo()), rowids),
                  bound, {}, sql::WriteKind::Custom);
        return;
    }
    QList<QList<sql::Value>> made;
    const auto optionalText = [](const sql::Value& v) -> std::optional<QString> {
        if (const auto* text = std::get_if<QString>(&v))
            return *text;
        return std::nullopt;
    };
    e.forEachRow(QStringLiteral("SELECT rowid, \"checklist_json\", \"additional_pages_json\", \"page_blocks_json\" "
                                "FROM \"task_blocks\" WHERE rowid IN (%1)")
                     .arg(rowids),
                 bound, [&](const sql::Row& row) {
                     const std::optional<QString> text =
                         maker(optionalText(row.at(1)).value_or(QString()), optionalText(row.at(2)), optionalText(row.at(3)));
                     made.append({row.at(0), text ? sql::Value(*text) : sql::Value()});
                 });
    for (const QList<sql::Value>& values : made)
        e.execute(QStringLiteral("INSERT INTO %1(rowid, \"text\") VALUES (?, ?)").arg(table), values, {},
                  sql::WriteKind::Custom);
}

// Makes the list texts of at most `rows` rows that have none yet; gives
// whether some are left.
bool makeMissingListTexts(sql::Executor& e, int rows)
{
    if (!gListTextMaker.load())
        return false;
    const QString todo = quoted(listTextTodo());
    const auto last = e.select(QStringLiteral("SELECT rowid FROM %1 ORDER BY rowid LIMIT 2 OFFSET ?").arg(todo),
                               {qint64(std::max(rows - 1, 0))});
    const QString upTo = last.isEmpty() ? QString() : QStringLiteral(" WHERE rowid <= ?");
    const QList<sql::Value> bound = last.isEmpty() ? QList<sql::Value>{} : QList<sql::Value>{last.front().at(0)};
    if (last.isEmpty() && e.select(QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(todo)).isEmpty())
        return false;
    refreshListTexts(e, QStringLiteral("SELECT rowid FROM %1%2").arg(todo, upTo), bound);
    addWordsOfRows(e, QStringLiteral("SELECT rowid FROM %1%2").arg(todo, upTo), bound, WordsFrom::lists);
    e.execute(QStringLiteral("DELETE FROM %1%2").arg(todo, upTo), bound, {}, sql::WriteKind::Custom);
    return last.size() > 1;
}

bool tableExists(sql::Executor& e, const QString& name, QString* definition = nullptr)
{
    const auto rows = e.select(QStringLiteral("SELECT \"sql\" FROM \"sqlite_master\" WHERE \"type\" = 'table' AND \"name\" = ?"),
                               {name});
    if (!rows.isEmpty() && definition)
        if (const auto* text = std::get_if<QString>(&rows.front().at(0)))
            *definition = *text;
    return !rows.isEmpty();
}

// The full-text tables: the two indexes of the tasks' texts and the pieces
// of their words.
QStringList textIndexTables()
{
    QStringList out;
    for (const TextIndexSpec& index : kTextIndexes)
        out << QString::fromLatin1(index.name);
    out << QString::fromLatin1(kWordGrams);
    return out;
}

// A few pages of merging in one full-text table; gives whether it merged
// anything (nothing is left to merge once no level holds several segments).
qint64 totalChanges(sql::Executor& e)
{
    return std::get<qint64>(e.select(QStringLiteral("SELECT total_changes()")).front().at(0));
}

bool mergeTextIndex(sql::Executor& e, const QString& name)
{
    constexpr qint64 kPages = 8;
    const qint64 before = totalChanges(e);
    e.execute(QStringLiteral("INSERT INTO %1(%1, rank) VALUES ('merge', ?)").arg(quoted(name)), {kPages}, {},
              sql::WriteKind::Custom);
    // SQLite counts a merge that did nothing as fewer than two changes.
    return totalChanges(e) - before >= 2;
}

void ensureTextIndex(sql::Executor& e)
{
    // Files from before the split kept every text column in one index, kept
    // by three triggers of their own: both go, and the two indexes are filled.
    QString first;
    if (tableExists(e, QString::fromLatin1(kTaskTextIndex), &first) && first.contains(QLatin1String("page_blocks_json")))
        e.exec(QStringLiteral("DROP TABLE \"%1\";").arg(QString::fromLatin1(kTaskTextIndex)));
    for (const TextIndexSpec& index : kTextIndexes) {
        const QString name = QString::fromLatin1(index.name);
        const bool existed = tableExists(e, name);
        const QString q = quoted(name);
        const QString stale = quoted(staleTable(index));
        // A write only notes the row and the text the index holds of it (its
        // first note since the index took it in wins): taking a task's text
        // into the index costs far more than the write, and is done in bulk
        // when the worker is idle, or just before the index is read.
        // (Not OR IGNORE: the writing statement's conflict rule overrides a
        // trigger's own, but not an upsert's. Nor a select that reads the
        // table it inserts into: SQLite copies its rows aside first, into a
        // table it builds at every write of a task.)
        const QString noteNew =
            QStringLiteral("INSERT INTO %1(rowid, \"indexed\") VALUES (new.rowid, 0) ON CONFLICT DO NOTHING;").arg(stale);
        const QString noteOld = QStringLiteral("INSERT INTO %1(rowid, \"indexed\", %2) VALUES (old.rowid, 1, %3) "
                                               "ON CONFLICT DO NOTHING;")
                                    .arg(stale, columnList(index, ""), columnList(index, "old."));
        // Triggers of files that kept the index in step at every write go too.
        e.exec(QStringLiteral("DROP TRIGGER IF EXISTS \"%1_insert\"; DROP TRIGGER IF EXISTS \"%1_delete\";"
                              "DROP TRIGGER IF EXISTS \"%1_update\";")
                   .arg(name));
        // External content: the index keeps only its terms; the text stays in
        // task_blocks.
        e.exec(QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS %1 USING fts5(%2, content='task_blocks', "
                              "tokenize='trigram');")
                   .arg(q, columnList(index, "")) +
               QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (rowid INTEGER PRIMARY KEY, \"indexed\" INTEGER NOT NULL, %2);")
                   .arg(stale, columnList(index, "")) +
               QStringLiteral("CREATE TRIGGER \"%1_insert\" AFTER INSERT ON \"task_blocks\" BEGIN %2 END;").arg(name, noteNew) +
               QStringLiteral("CREATE TRIGGER \"%1_delete\" AFTER DELETE ON \"task_blocks\" BEGIN %2 END;").arg(name, noteOld) +
               // A write that leaves these texts as they were costs nothing
               // here; one that names none of them (a move of many rows) does
               // not even run the trigger.
               QStringLiteral("CREATE TRIGGER \"%1_update\" AFTER UPDATE OF %2, rowid ON \"task_blocks\" WHEN %3 BEGIN "
                              "%4 %5 END;")
                   .arg(name, columnList(index, ""), changedTextColumns(index), noteOld, noteNew));
        // A file without the index (from before it, or one it was dropped
        // from) has every row noted, not indexed here: the opening, and so
        // the first edit, never waits for a whole table to be indexed.
        if (!existed)
            e.exec(QStringLiteral("DELETE FROM %1; INSERT INTO %1(rowid, \"indexed\") SELECT rowid, 0 FROM \"task_blocks\";")
                       .arg(stale));
    }
    // The words; those of a file that had none are put in when idle (until
    // then the typo search reads the rows' texts).
    if (!tableExists(e, QString::fromLatin1(kWordsTable))) {
        const QString words = quoted(QString::fromLatin1(kWordsTable));
        const QString grams = quoted(QString::fromLatin1(kWordGrams));
        e.exec(QStringLiteral("DROP TABLE IF EXISTS %2;"
                              "CREATE TABLE %1 (\"word\" TEXT NOT NULL UNIQUE);"
                              "CREATE VIRTUAL TABLE %2 USING fts5(\"word\", content=%3, tokenize='trigram');"
                              "CREATE TABLE IF NOT EXISTS %4 (rowid INTEGER PRIMARY KEY);"
                              "INSERT OR IGNORE INTO %4(rowid) SELECT rowid FROM \"task_blocks\";")
                   .arg(words, grams, QLatin1Char('\'') + QString::fromLatin1(kWordsTable) + QLatin1Char('\''),
                        quoted(wordsTodo())));
    }
    // The words' pieces were put in by a trigger, which made every insert of
    // words write a segment of its own (see oneRowAtATime); addWordsOfRows
    // puts them in itself.
    e.exec(QStringLiteral("DROP TRIGGER IF EXISTS \"%1_insert\"").arg(QString::fromLatin1(kWordsTable)));
    // Each commit that takes rows in adds a small segment to each index, and
    // SQLite's own merging then does 64 pages a level of it every 64 pages
    // taken in, in that commit: tens of milliseconds at 30,000 tasks, now and
    // then hundreds, in front of every write waiting. The quiet-time shares
    // merge a few pages at a time instead (mergeTextIndex).
    // Levels may hold more segments before a commit must merge them whole
    // (16 by default): the shares' merging keeps them far below that.
    for (const QString& name : textIndexTables())
        e.exec(QStringLiteral("INSERT INTO %1(%1, rank) VALUES ('automerge', 0);"
                              "INSERT INTO %1(%1, rank) VALUES ('crisismerge', 64)")
                   .arg(quoted(name)));
    // The list texts; the rows of a file that had none are made when idle
    // (until then the search decodes them).
    if (!tableExists(e, QString::fromLatin1(kListTextTable)))
        e.exec(QStringLiteral("CREATE TABLE %1 (rowid INTEGER PRIMARY KEY, \"text\" TEXT);"
                              "CREATE TABLE IF NOT EXISTS %2 (rowid INTEGER PRIMARY KEY);"
                              "INSERT OR IGNORE INTO %2(rowid) SELECT rowid FROM \"task_blocks\";")
                   .arg(quoted(QString::fromLatin1(kListTextTable)), quoted(listTextTodo())));
    // The few rows whose lists could not be read, which every search reads.
    e.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS \"%1_unread\" ON %2(rowid) WHERE \"text\" IS NULL;")
               .arg(QString::fromLatin1(kListTextTable), quoted(QString::fromLatin1(kListTextTable))));
}

// Writes each row the select gives by the one-row insert. SQLite's full-text
// index writes the terms it holds out as a new segment at every statement
// journal, which an INSERT ... SELECT into it opens, and so does one whose
// trigger writes it: a share then left a segment a statement in each index,
// levels filled up while the writes kept cutting the shares short of their
// merging, and SQLite merged 64 segments at once in front of every write
// (0.1-0.7 s). One-row statements keep a share's terms in memory until its
// commit: one segment an index a share.
void oneRowAtATime(sql::Executor& e, const QString& select, const QList<sql::Value>& bound, const QString& insert)
{
    QList<QList<sql::Value>> rows;
    e.forEachRow(select, bound, [&](const sql::Row& row) { rows.append(row.values()); });
    for (const QList<sql::Value>& values : std::as_const(rows))
        e.execute(insert, values, {}, sql::WriteKind::Custom);
}

// Takes the noted rows of one index that the condition on the notes' rowid
// names (every noted row when empty).
void takeStaleRowsWhere(sql::Executor& e, const TextIndexSpec& index, const QString& condition,
                        const QList<sql::Value>& bound)
{
    const QString q = quoted(QString::fromLatin1(index.name));
    const QString stale = quoted(staleTable(index));
    const QString where = condition.isEmpty() ? QString() : QStringLiteral(" WHERE ") + condition;
    const QString batch = QStringLiteral("SELECT rowid FROM %1%2").arg(stale, where);
    const QString marks = QStringLiteral(", ?").repeated(qsizetype(std::size(index.columns)));
    oneRowAtATime(e,
                  QStringLiteral("SELECT rowid, %1 FROM %2 WHERE \"indexed\" = 1%3")
                      .arg(columnList(index, ""), stale, condition.isEmpty() ? QString() : QStringLiteral(" AND ") + condition),
                  bound, QStringLiteral("INSERT INTO %1(%1, rowid, %2) VALUES ('delete', ?%3)").arg(q, columnList(index, ""), marks));
    oneRowAtATime(e,
                  QStringLiteral("SELECT rowid, %1 FROM \"task_blocks\" WHERE rowid IN (%2)").arg(columnList(index, ""), batch),
                  bound, QStringLiteral("INSERT INTO %1(rowid, %2) VALUES (?%3)").arg(q, columnList(index, ""), marks));
    if (holdsListColumns(index))
        refreshListTexts(e, batch, bound);
    // Before the notes go: a reader that no longer finds the row noted finds its words.
    addWordsOfRows(e, batch, bound, holdsListColumns(index) ? WordsFrom::lists : WordsFrom::shortTexts);
    e.execute(QStringLiteral("DELETE FROM %1%2").arg(stale, where), bound, {}, sql::WriteKind::Custom);
}

// Takes the noted rows of one index, the lowest rowids first, at most limit
// (all when negative); gives whether some are left.
bool takeStaleRows(sql::Executor& e, const TextIndexSpec& index, qint64 limit)
{
    const QString stale = quoted(staleTable(index));
    // Mostly there is nothing to take in: a read then, never a write (which
    // would make every search a write, and the first one after a large
    // write pay for checkpointing the log).
    if (e.select(QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(stale)).isEmpty())
        return false;
    QString upTo;
    QList<sql::Value> bound;
    bool more = false;
    if (limit >= 0) {
        const auto last = e.select(QStringLiteral("SELECT rowid FROM %1 ORDER BY rowid LIMIT 2 OFFSET ?").arg(stale),
                                   {qint64(std::max<qint64>(limit - 1, 0))});
        if (!last.isEmpty()) {
            upTo = QStringLiteral("rowid <= ?");
            bound = {last.front().at(0)};
            more = last.size() > 1;
        }
    }
    takeStaleRowsWhere(e, index, upTo, bound);
    return more;
}

} // namespace

namespace {
// A share taken in when idle reads the notes itself: its own statements must
// not take them all in first.
thread_local bool tShareRunning = false;
std::atomic<bool> gSharesHeld{false};
} // namespace

void holdTextIndexShares(bool held)
{
    gSharesHeld.store(held);
}

void bringTextIndexUpToDate(sql::Executor& e)
{
    if (tShareRunning)
        return;
    // In chunks: the rows of a chunk are held while they are written. In one
    // transaction: the one-row statements would each commit on their own.
    constexpr qint64 kChunk = 256;
    if (textIndexIsCurrent(e))
        return;
    e.transaction([](sql::Executor& tx) {
        for (const TextIndexSpec& index : kTextIndexes)
            while (takeStaleRows(tx, index, kChunk)) {
            }
    });
}

void takeTextIndexRowsOf(sql::Executor& e, const QStringList& ids)
{
    if (tShareRunning || ids.isEmpty())
        return;
    json::Json list = json::Json::array();
    for (const QString& id : ids)
        list.push_back(id.toStdString());
    const QString among = QStringLiteral("rowid IN (SELECT rowid FROM \"task_blocks\" WHERE \"id\" IN "
                                         "(SELECT \"value\" FROM json_each(?)))");
    const QList<sql::Value> bound{json::writeQ(list)};
    tShareRunning = true;
    try {
        for (const TextIndexSpec& index : kTextIndexes)
            takeStaleRowsWhere(e, index, among, bound);
    } catch (...) {
        tShareRunning = false;
        throw;
    }
    tShareRunning = false;
}

bool textIndexIsCurrent(sql::Executor& e)
{
    for (const TextIndexSpec& index : kTextIndexes)
        if (!e.select(QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(quoted(staleTable(index)))).isEmpty())
            return false;
    return true;
}

bool textIndexBehindBy(sql::Executor& e, qint64 rows)
{
    // Named unquoted: the statements that name the index quoted take every
    // noted row in first.
    for (const TextIndexSpec& index : kTextIndexes)
        if (!e.select(QStringLiteral("SELECT 1 FROM %1 LIMIT 1 OFFSET ?").arg(staleTable(index)), {rows})
                 .isEmpty())
            return true;
    return false;
}

int textIndexShareRows(sql::Executor& e)
{
    if (textIndexBehindBy(e, 1024))
        return 256;
    return textIndexBehindBy(e, 256) ? 96 : 64;
}

std::vector<QList<qint64>> textIndexBehind(sql::Executor& e)
{
    std::vector<QList<qint64>> out;
    for (const TextIndexSpec& index : kTextIndexes) {
        QList<qint64>& rows = out.emplace_back();
        // A row whose list text is still to be made has none, nor its words;
        // one whose lists cannot be read has neither, and fails the search
        // that reads it.
        const QString todo = holdsListColumns(index)
                                 ? QStringLiteral(" UNION SELECT rowid FROM %1 UNION SELECT rowid FROM %2 WHERE \"text\" IS NULL")
                                       .arg(quoted(listTextTodo()), quoted(QString::fromLatin1(kListTextTable)))
                                 : QString();
        e.forEachRow(QStringLiteral("SELECT rowid FROM %1%2 ORDER BY rowid").arg(quoted(staleTable(index)), todo), {},
                     [&](const sql::Row& row) { rows.append(std::get<qint64>(row.at(0))); });
    }
    return out;
}

namespace {
thread_local bool tAsItIs = false;
} // namespace

TextIndexAsItIs::TextIndexAsItIs() : m_was(std::exchange(tAsItIs, true)) {}

TextIndexAsItIs::~TextIndexAsItIs()
{
    tAsItIs = m_was;
}

bool TextIndexAsItIs::active()
{
    return tAsItIs;
}

namespace {
// The full-text tables that may have segments to merge, and the piece whose
// turn it is: 0 takes rows in, t + 1 merges table t. Only the worker runs
// shares.
thread_local std::vector<bool> tToMerge;
thread_local std::size_t tTurn = 0;
} // namespace

bool bringTextIndexForward(sql::Executor& e, int rows, const std::function<bool()>& stop)
{
    if (gSharesHeld.load())
        return false;
    // A share is a run of small pieces, and a job that comes meanwhile waits
    // for the piece under way only: a step of a few rows (rows of pages cost
    // far more than a title), or a few pages of merging in one full-text
    // table. They take turns from share to share: each step of rows is
    // followed by a piece of merging in each table it wrote. Under writes
    // that never pause, each share runs its first piece alone, and merging
    // left for the end of a share never came at all, until SQLite merged a
    // level of segments whole in front of a write.
    constexpr int kStep = 8;
    const QStringList tables = textIndexTables();
    const std::size_t turns = std::size_t(tables.size()) + 1;
    if (tToMerge.size() != std::size_t(tables.size()))
        tToMerge.assign(std::size_t(tables.size()), true);
    const auto anyToMerge = [] { return std::find(tToMerge.begin(), tToMerge.end(), true) != tToMerge.end(); };
    tShareRunning = true;
    bool rowsLeft = true;
    try {
        int taken = 0;
        int merges = 0;  // at most one piece a table a share: a commit writes what it merged
        for (;;) {
            const bool canTake = rowsLeft && taken < rows;
            const bool canMerge = anyToMerge() && merges < tables.size();
            if (!canTake && !canMerge)
                break;
            // The next turn with work to do.
            while (tTurn == 0 ? !canTake : !(canMerge && tToMerge[tTurn - 1]))
                tTurn = (tTurn + 1) % turns;
            if (tTurn == 0) {
                const int step = std::min(kStep, rows - taken);
                const qint64 changesBefore = totalChanges(e);
                bool more = false;
                for (const TextIndexSpec& index : kTextIndexes)
                    more = takeStaleRows(e, index, step) || more;
                if (!more)
                    more = makeMissingListTexts(e, step);
                if (!more)
                    more = makeMissingWords(e, step);
                taken += step;
                rowsLeft = more;
                // What was taken in left a segment in each table.
                if (totalChanges(e) != changesBefore)
                    tToMerge.assign(tToMerge.size(), true);
            } else {
                tToMerge[tTurn - 1] = mergeTextIndex(e, tables.at(qsizetype(tTurn - 1)));
                ++merges;
            }
            tTurn = (tTurn + 1) % turns;
            if (stop && stop())
                break;
        }
    } catch (...) {
        tShareRunning = false;
        throw;
    }
    tShareRunning = false;
    return rowsLeft || anyToMerge();
}

void clearTextIndex(sql::Executor& e)
{
    for (const TextIndexSpec& index : kTextIndexes) {
        const QString q = quoted(QString::fromLatin1(index.name));
        e.exec(QStringLiteral("INSERT INTO %1(%1) VALUES ('delete-all'); DELETE FROM %2;").arg(q, quoted(staleTable(index))));
    }
    e.exec(QStringLiteral("DELETE FROM %1; DELETE FROM %2;")
               .arg(quoted(QString::fromLatin1(kListTextTable)), quoted(listTextTodo())));
    e.exec(QStringLiteral("INSERT INTO %1(%1) VALUES ('delete-all'); DELETE FROM %2; DELETE FROM %3;")
               .arg(quoted(QString::fromLatin1(kWordGrams)), quoted(QString::fromLatin1(kWordsTable)), quoted(wordsTodo())));
}

void setListTextMaker(ListTextMaker maker)
{
    gListTextMaker.store(maker);
}

QString textIndexMarker()
{
    return QLatin1Char('"') + QString::fromLatin1(kTaskTextIndex);
}

void ensureIndexes(sql::Executor& e)
{
    e.transaction([](sql::Executor& tx) {
        QString script;
        for (const char* name : kReplacedIndexes)
            script += QStringLiteral("DROP INDEX IF EXISTS \"%1\";").arg(QString::fromLatin1(name));
        for (const IndexSpec& i : kIndexes) {
            script += QStringLiteral("CREATE INDEX IF NOT EXISTS \"%1\" ON \"%2\" (%3)")
                          .arg(QString::fromLatin1(i.name), QString::fromLatin1(i.table), QString::fromLatin1(i.columns));
            if (i.where)
                script += QStringLiteral(" WHERE ") + QString::fromLatin1(i.where);
            script += QLatin1Char(';');
        }
        tx.exec(script);
        ensureTextIndex(tx);
        return 0;
    });
}

bool textIndexFinds(const QString& word)
{
    if (word.size() < 3)
        return false;
    for (const QChar c : word) {
        const char16_t u = c.unicode();
        if (u <= 0x20 || u >= 0x7F || u == u'"' || u == u'\\' || u == u'/')
            return false;
    }
    return true;
}

namespace {

QString phrasesOf(const QStringList& words, TextMatch match)
{
    QStringList phrases;
    for (const QString& w : words)
        phrases << QLatin1Char('"') + w + QLatin1Char('"');
    return phrases.join(match == TextMatch::everyWord ? QStringLiteral(" AND ") : QStringLiteral(" OR "));
}

// The rows whose columns (all when none are given) hold what query matches,
// in either index: the rowids of each index that has one of the columns.
sql::Expr rowsMatching(const QString& query, const QStringList& columns)
{
    QStringList selects;
    QList<sql::Value> args;
    for (const TextIndexSpec& index : kTextIndexes) {
        QStringList own;
        for (const char* c : index.columns)
            if (columns.isEmpty() || columns.contains(QLatin1String(c)))
                own << QString::fromLatin1(c);
        if (own.isEmpty())
            continue;
        const QString name = QLatin1Char('"') + QString::fromLatin1(index.name) + QLatin1Char('"');
        selects << QStringLiteral("SELECT rowid FROM %1 WHERE %1 MATCH ?").arg(name);
        args << (columns.isEmpty() ? query
                                   : QStringLiteral("{") + own.join(QLatin1Char(' ')) + QStringLiteral("} : (") + query +
                                         QLatin1Char(')'));
    }
    if (selects.isEmpty())
        return sql::raw(QStringLiteral("0"), {});
    return sql::raw(QStringLiteral("rowid IN (") + selects.join(QStringLiteral(" UNION ALL ")) + QLatin1Char(')'), args);
}

// "+" keeps the flag off its index: the rows come by rowid from the matches.
sql::Expr liveAnd(const QList<sql::Expr>& matches)
{
    QString text = QStringLiteral("+\"deleted\" = 0");
    QList<sql::Value> args;
    for (const sql::Expr& m : matches) {
        text += QStringLiteral(" AND ") + m.sql;
        args.append(m.args);
    }
    return sql::raw(text, args);
}

} // namespace

sql::Expr inTextIndex(const QStringList& words, const QStringList& columns, TextMatch match)
{
    // A row may hold one word in one index and another in the other, so each
    // word is looked for in both; any one word is a single look.
    if (match == TextMatch::anyWord || words.size() <= 1)
        return liveAnd({rowsMatching(phrasesOf(words, match), columns)});
    QList<sql::Expr> each;
    for (const QString& w : words)
        each << rowsMatching(phrasesOf({w}, match), columns);
    return liveAnd(each);
}

sql::Expr inTextIndexAnyOf(const QList<QStringList>& groups)
{
    QList<sql::Expr> each;
    for (const QStringList& g : groups)
        each << rowsMatching(phrasesOf(g, TextMatch::anyWord), {});
    return liveAnd(each);
}

int textIndexCount()
{
    return int(std::size(kTextIndexes));
}

QStringList textIndexColumns(int index)
{
    QStringList out;
    for (const char* c : kTextIndexes[index].columns)
        out << QString::fromLatin1(c);
    return out;
}

namespace {

// How many rows of a text index held a trigram, by file, index and trigram:
// only a hint for which trigram of a word to look up. A count older than
// kCountLife is taken again, as the texts change.
struct TrigramCount {
    qint64 rows = 0;
    std::chrono::steady_clock::time_point at;
};
constexpr auto kCountLife = std::chrono::minutes(10);
constexpr qsizetype kMostCounts = 50000;
std::mutex gTrigramCountsMutex;
QHash<QString, TrigramCount> gTrigramCounts;

QString mainFileOf(sql::Executor& e)
{
    for (const sql::Row& row : e.select(QStringLiteral("PRAGMA database_list")))
        if (row.size() > 2 && std::get_if<QString>(&row.at(1)) && std::get<QString>(row.at(1)) == QLatin1String("main"))
            if (const auto* file = std::get_if<QString>(&row.at(2)))
                return *file;
    return QString();
}

QString trigramKey(const QString& file, int index, const QString& trigram)
{
    return file + QChar(0) + QString::number(index) + QChar(0) + trigram;
}

QStringList trigramsOf(const QString& text)
{
    QStringList out;
    for (qsizetype at = 0; at + 3 <= text.size(); ++at)
        out << text.mid(at, 3).toLower();
    return out;
}

// The counts of the trigrams in every index, by trigramKey: kept ones, and
// the others counted now, side by side.
QHash<QString, qint64> trigramCounts(sql::Executor& e, const QString& file, const QStringList& trigrams)
{
    QHash<QString, qint64> counts;
    QList<std::pair<int, QString>> uncounted;
    {
        const auto now = std::chrono::steady_clock::now();
        std::lock_guard lock(gTrigramCountsMutex);
        for (int index = 0; index < textIndexCount(); ++index) {
            for (const QString& t : trigrams) {
                const QString key = trigramKey(file, index, t);
                if (counts.contains(key))
                    continue;
                const auto kept = gTrigramCounts.constFind(key);
                if (kept != gTrigramCounts.cend() && now - kept->at < kCountLife) {
                    counts.insert(key, kept->rows);
                } else {
                    counts.insert(key, 0);
                    uncounted.append({index, t});
                }
            }
        }
    }
    if (uncounted.isEmpty())
        return counts;
    QList<sql::Statement> counting;
    for (const auto& [index, t] : uncounted) {
        const QString name = quoted(QString::fromLatin1(kTextIndexes[index].name));
        counting.append({QStringLiteral("SELECT count(*) FROM %1 WHERE %1 MATCH ?").arg(name), {phrasesOf({t}, TextMatch::anyWord)}});
    }
    std::vector<qint64> counted(std::size_t(counting.size()), 0);
    e.forEachRowInShares(counting,
                         [&](int share, const sql::Row& row) { counted[std::size_t(share)] = std::get<qint64>(row.at(0)); });
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(gTrigramCountsMutex);
    if (gTrigramCounts.size() > kMostCounts)
        gTrigramCounts.clear();
    for (qsizetype i = 0; i < uncounted.size(); ++i) {
        const QString key = trigramKey(file, uncounted.at(i).first, uncounted.at(i).second);
        counts.insert(key, counted[std::size_t(i)]);
        gTrigramCounts.insert(key, {counted[std::size_t(i)], now});
    }
    return counts;
}

} // namespace

bool textIndexWordsComplete(sql::Executor& e)
{
    return e.select(QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(quoted(wordsTodo()))).isEmpty();
}

QStringList textIndexWordsHolding(sql::Executor& e, const QStringList& pieces)
{
    static const QString kWordCharacters = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789");
    QStringList out;
    QStringList phrases;
    for (const QString& piece : pieces) {
        const QString p = piece.toLower();
        if (p.size() < 2) {
            e.forEachRow(QStringLiteral("SELECT \"word\" FROM %1").arg(quoted(QString::fromLatin1(kWordsTable))), {},
                         [&](const sql::Row& row) { out.append(std::get<QString>(row.at(0))); });
            return out;
        }
        // A word (three or more characters) that holds two of them holds
        // them beside a third before or after.
        if (p.size() == 2) {
            for (const QChar c : kWordCharacters)
                phrases << p + c << c + p;
        } else {
            phrases << p;
        }
    }
    phrases.removeDuplicates();
    if (phrases.isEmpty())
        return out;
    e.forEachRow(QStringLiteral("SELECT \"word\" FROM %1 WHERE %1 MATCH ?").arg(quoted(QString::fromLatin1(kWordGrams))),
                 {phrasesOf(phrases, TextMatch::anyWord)},
                 [&](const sql::Row& row) { out.append(std::get<QString>(row.at(0))); });
    return out;
}

QList<qint64> textIndexTrigramCounts(sql::Executor& e, int index, const QStringList& trigrams)
{
    const QString file = mainFileOf(e);
    const QHash<QString, qint64> counts = trigramCounts(e, file, trigrams);
    QList<qint64> out;
    for (const QString& t : trigrams)
        out << counts.value(trigramKey(file, index, t.toLower()));
    return out;
}

QList<sql::Statement> rowidsInTextIndexLookups(sql::Executor& e, const QList<TextLookup>& groups)
{
    const int indexes = textIndexCount();
    const QString file = mainFileOf(e);
    // Only the words pick a trigram by its count; texts whole use them all.
    QStringList trigrams;
    for (const TextLookup& g : groups)
        for (const QString& w : g.words)
            trigrams << trigramsOf(w);
    trigrams.removeDuplicates();
    const QHash<QString, qint64> counts = trigramCounts(e, file, trigrams);

    QList<sql::Statement> out;
    for (const TextLookup& g : groups) {
        for (int index = 0; index < indexes; ++index) {
            const auto rows = [&](const QString& t) { return counts.value(trigramKey(file, index, t)); };
            // Every row that holds a word holds each of its trigrams, the
            // rarest too; the rows are tested exactly afterwards.
            QStringList phrases;
            for (const QString& w : g.words) {
                const QStringList of = trigramsOf(w);
                phrases << *std::min_element(of.cbegin(), of.cend(),
                                             [&](const QString& a, const QString& b) { return rows(a) < rows(b); });
            }
            // Texts whole, each trigram in its place (counts may be old, so
            // none is left out for them).
            for (const QString& w : g.wholes)
                phrases << w.toLower();
            phrases.removeDuplicates();
            const QString name = quoted(QString::fromLatin1(kTextIndexes[index].name));
            if (phrases.isEmpty())
                out.append({QStringLiteral("SELECT rowid FROM %1 WHERE 0").arg(name), {}});
            else
                out.append({QStringLiteral("SELECT rowid FROM %1 WHERE %1 MATCH ? ORDER BY rowid").arg(name),
                            {phrasesOf(phrases, TextMatch::anyWord)}});
        }
    }
    return out;
}

QString longestBlockSql(bool tray)
{
    return QStringLiteral("max(" TV_LONG_BLOCK ", coalesce((SELECT \"end\" - \"start\" FROM \"task_blocks\" WHERE "
                          "\"deleted\" = 0 AND \"unscheduled\" = %1 AND " TV_LONG_BLOCK_TERM " "
                          "ORDER BY \"end\" - \"start\" DESC LIMIT 1), 0))")
        .arg(tray ? 1 : 0);
}

namespace {

sql::Statement overlapping(const QString& columns, const char* ordinaryIndex, const QString& where,
                           const QList<sql::Value>& args, qint64 after, bool tray, OverlapRows rows)
{
    // The long ones by their own index, which the order by start would
    // otherwise lose to the index by start.
    const auto part = [&](const char* index) {
        return QStringLiteral("SELECT %1, \"rowid\" AS \"rowid\" FROM \"task_blocks\"%2 WHERE \"deleted\" = 0 "
                              "AND \"unscheduled\" = %3 AND (%4) AND ")
            .arg(columns, QString::fromLatin1(index), QString::number(tray ? 1 : 0), where);
    };
    const QString ordinary = part(ordinaryIndex) + QStringLiteral("\"start\" >= ?");
    // Beside the ordinary rows only the long ones that start before those;
    // alone, every long one.
    const QString longOnes = part(" INDEXED BY \"task_blocks_long_by_end\"") +
                             QStringLiteral(TV_LONG_BLOCK_TERM " AND \"end\" >= ? AND \"start\" < ?");
    const QString order = QStringLiteral(" ORDER BY \"start\", \"rowid\"");
    const qint64 reach = after - kLongBlockSeconds;
    sql::Statement out;
    if (rows != OverlapRows::longOnes) {
        out.sql = ordinary;
        out.args = args;
        out.args << reach;
    }
    if (rows != OverlapRows::ordinary) {
        if (!out.sql.isEmpty())
            out.sql += QStringLiteral(" UNION ALL ");
        out.sql += longOnes;
        out.args += args;
        out.args << after << (rows == OverlapRows::longOnes ? std::numeric_limits<qint64>::max() : reach);
    }
    out.sql += order;
    return out;
}

} // namespace

sql::Statement overlappingSelect(const QString& columns, const QString& where, const QList<sql::Value>& args,
                                 qint64 after, bool tray, OverlapRows rows)
{
    return overlapping(columns, "", where, args, after, tray, rows);
}

sql::Statement overlappingSpansSelect(const QString& where, const QList<sql::Value>& args, qint64 after,
                                      OverlapRows rows)
{
    // Named, as the index by start would win for the order; the few rows of
    // one start are sorted by rowid after.
    return overlapping(QStringLiteral("\"id\", \"track_id\", \"start\", \"end\", \"unscheduled\""),
                       " INDEXED BY \"task_blocks_spans\"", where, args, after, false, rows);
}

QString mayHoldFilesSql()
{
    return QStringLiteral(TV_MAY_HOLD_FILES);
}

QString mayHoldLinksSql()
{
    return QStringLiteral(TV_MAY_HOLD_LINKS);
}

QString focusSessionTitleSql()
{
    return QStringLiteral(TV_FOCUS_SESSION_TITLE);
}

QString unresolvedMovedAtLeastSql()
{
    return QStringLiteral(TV_UNRESOLVED " AND " TV_MOVES_BOUND " >= ?");
}

QString completedStampSql()
{
    return QStringLiteral(TV_COMPLETED_STAMP);
}

QString trimmableStatesSql()
{
    return QStringLiteral(TV_TRIMMABLE_STATES);
}

QString openStatesSql()
{
    return QStringLiteral(TV_OPEN_STATES);
}

QStringList partialIndexNames()
{
    QStringList out;
    for (const IndexSpec& i : kIndexes)
        if (i.where)
            out << QString::fromLatin1(i.name);
    return out;
}

} // namespace tavrin::data
