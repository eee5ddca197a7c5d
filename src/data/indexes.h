#pragma once

#include "platform/sql/executor.h"
#include "platform/sql/expr.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tavrin::data {

// Secondary indexes over the hot queries and the text index of task_blocks,
// made at every opening after the schema step. They change no table
// definition and no stored value: a file without them reads the same.
void ensureIndexes(sql::Executor& e);

// The full-text index over the stored text columns of task_blocks. Triggers
// note every row whose text a write changed (so every writer, the sqlite3
// shell too, keeps it right); the index takes the noted rows in when the
// worker is idle and before any statement that reads it.
// It matches case-insensitively on substrings of three or more characters.
inline constexpr const char* kTaskTextIndex = "task_search";

// The searchable text of a row's checklist, pages and their blocks, each
// piece after one space, made by the layer that knows those records (none
// when they cannot be read). The text index keeps it beside its terms, so a
// search reads it in place of decoding the columns.
using ListTextMaker = std::optional<QString> (*)(const QString& checklistJson, const std::optional<QString>& pagesJson,
                                                 const std::optional<QString>& blocksJson);
void setListTextMaker(ListTextMaker maker);
// Those texts by task_blocks rowid. A row it lacks, or holds no text for, is
// read from its columns instead.
inline constexpr const char* kListTextTable = "task_search_text";

// Takes every noted row into the text index.
void bringTextIndexUpToDate(sql::Executor& e);
// Takes in the noted rows of the tasks with these ids alone, whatever else
// waits: a long pass brings its own rows in without paying, inside its
// transaction, for the rows other writes left noted.
void takeTextIndexRowsOf(sql::Executor& e, const QStringList& ids);
// Takes at most `rows` noted rows of each index in, a few at a time, with a
// few pages of merging in each full-text table between those steps, and ends
// after the step in which `stop` turns true; gives whether some rows or
// merging are left.
bool bringTextIndexForward(sql::Executor& e, int rows, const std::function<bool()>& stop = {});
// While held, bringTextIndexForward takes nothing in and gives that none is
// left: only the statements that read the index take the noted rows in
// (tests hold it so, to see that nothing else does).
void holdTextIndexShares(bool held);
// Whether no row waits to be taken in (a read alone, for read-only connections).
bool textIndexIsCurrent(sql::Executor& e);
// Whether more than `rows` rows of one index wait to be taken in.
bool textIndexBehindBy(sql::Executor& e, qint64 rows);
// How many rows a share of the worker's may take in: more the further the
// index is behind.
int textIndexShareRows(sql::Executor& e);
// Empties the text index and its notes, once task_blocks is empty.
void clearTextIndex(sql::Executor& e);
// What every statement that reads the text index holds in its SQL.
QString textIndexMarker();

// Whether the text index finds every stored text that holds the word: three
// or more characters, each printable ASCII that no JSON writer escapes.
bool textIndexFinds(const QString& word);

enum class TextMatch { everyWord, anyWord };

// Live task_blocks rows whose indexed columns (the given ones, all when
// empty) hold every word (or any), case aside: a superset of the rows that
// hold them as stored. Every word must pass textIndexFinds.
sql::Expr inTextIndex(const QStringList& words, const QStringList& columns = {},
                      TextMatch match = TextMatch::everyWord);

// The same for groups of words: every group has at least one of its words.
sql::Expr inTextIndexAnyOf(const QList<QStringList>& groups);

// The text indexes by number, each over some of the text columns.
int textIndexCount();
QStringList textIndexColumns(int index);

// What one group of a text-index lookup looks for: rows that may hold any of
// the words, or any of the texts whole.
struct TextLookup {
    QStringList words;   // each found by one of its trigrams
    QStringList wholes;  // each found by every trigram of it, side by side
};

// For every group and every text index, the statement that reads the rowids,
// ascending, one a row, of the task_blocks rows (trashed ones too) whose
// columns in that index may hold what the group looks for, case aside: read
// from the index alone, a superset of the rows that hold it. A word is looked
// for by its one trigram the fewest rows held when last counted. Group g in
// index i is statement g * textIndexCount() + i. Every word and text must
// pass textIndexFinds.
QList<sql::Statement> rowidsInTextIndexLookups(sql::Executor& e, const QList<TextLookup>& groups);

// The words of the text the index took in: the runs of a-z and 0-9, three
// or more characters and not all digits, of the rows' titles, descriptions, tags and list
// texts, lower-cased. Words no row holds any more may stay. Whether they are
// there for every row the index took in (a file from before them has them
// put in when idle):
bool textIndexWordsComplete(sql::Executor& e);
// Those words that hold any of the pieces (two or more characters each, else
// every word), from their own trigram index.
QStringList textIndexWordsHolding(sql::Executor& e, const QStringList& pieces);

// How many rows of a text index held each trigram when last counted (those
// not counted lately are counted now): a hint of cost, never a result.
QList<qint64> textIndexTrigramCounts(sql::Executor& e, int index, const QStringList& trigrams);

// At least the length in seconds of the longest live block of the timeline
// (tray when asked), as an SQL expression read from its index: every block
// that overlaps a span starts at most that long before the span's start.
// (Two hours when no block is longer: only longer blocks are indexed.)
QString longestBlockSql(bool tray = false);

// Longer blocks than this (seconds) are the long ones.
constexpr qint64 kLongBlockSeconds = 7200;
enum class OverlapRows { all, ordinary, longOnes };

// The live timeline (tray when asked) rows that `where` keeps, `columns`
// of each (the start among them), in start order, ties by rowid; `where`
// keeps only rows that end after `after` (seconds). Ordinary rows are read
// from the stretch that starts two hours before `after` and only the long
// ones from further back, so one long block never makes every such read
// reach back as far as it does. `rows` picks one half alone, for a caller
// that reads many stretches and the long blocks once: the rows from two
// hours before `after` on, or every long block that `where` keeps.
sql::Statement overlappingSelect(const QString& columns, const QString& where, const QList<sql::Value>& args,
                                 qint64 after, bool tray = false, OverlapRows rows = OverlapRows::all);
// The same for what lane placement reads of each block (its id, lane, start,
// end and whether it is in the tray), from the index that holds those alone.
sql::Statement overlappingSpansSelect(const QString& where, const QList<sql::Value>& args, qint64 after,
                                      OverlapRows rows = OverlapRows::all);

// The tasks that may hold a stored file (an attachment, a voice note, a
// page's file or recording), as an SQL term read from its index.
QString mayHoldFilesSql();
// The terms of the index of tasks that may hold a block link.
QString mayHoldLinksSql();
// The terms of the index of focus sessions' tasks (a title that begins
// "Focus session").
QString focusSessionTitleSql();
// The tasks whose stored state is not completed or cancelled and whose
// history may hold at least as many moves as the one bound value, as an SQL
// term read from its index; its rows are tested exactly afterwards.
QString unresolvedMovedAtLeastSql();

// The time a completed task's history gives its completion (local, as the
// app writes it, "2026-03-04T09:30:00.000"), or NULL where the history is
// in another form, as an SQL term read from the index of completed tasks
// (a query says "state" = 'completed' too).
QString completedStampSql();

// The states a retention sweep trims, as an SQL term on "state": written
// so, a query is served by the index of finished tasks not yet trimmed.
QString trimmableStatesSql();
// The states a task may still leave for active or missed, as an SQL term on
// "state": written so, a query is served by the index of open tasks.
QString openStatesSql();

// The indexes whose plans may scan: partial ones, which hold only the few rows
// their query is after.
QStringList partialIndexNames();

} // namespace tavrin::data
