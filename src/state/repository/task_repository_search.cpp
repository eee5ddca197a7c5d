// Search: the blocks whose text holds every word of a query, and the wider
// search over pins, daily notes, board cards and attached files. Both read
// the rows afresh on every call and write nothing; the words are matched in
// task_repository_search_words.cpp, and the wide search's other rows read in
// task_repository_search_everything.cpp.

#include "state/repository/task_repository_edit.h"
#include "state/repository/task_repository_imports.h"
#include "state/repository/task_repository_search_kept.h"
#include "state/repository/task_repository_search_words.h"

#include "data/held_rows.h"
#include "data/indexes.h"
#include "data/text_index_behind.h"
#include "data/table_ops.h"
#include "models/tasks/tags_properties.h"
#include "models/tasks/task_block_x.h"
#include "models/text/fuzzy_match.h"
#include "platform/base/off_thread.h"

#include <QtConcurrent/QtConcurrentMap>

#include <QHash>
#include <QRegularExpression>
#include <QVarLengthArray>

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <iterator>
#include <mutex>
#include <numeric>
#include <vector>

namespace tavrin::state {

using data::TaskBlock;
using namespace search_kept;
using namespace search_words;

namespace {

// Latest start first; equal starts fall back to the id so that the order
// does not depend on how the database happened to return the rows.
bool startsLater(qint64 aStart, const QString& aId, qint64 bStart, const QString& bId)
{
    return aStart != bStart ? aStart > bStart : aId < bId;
}

// The kept rows, in that order, moved out of the rows read.
QList<TaskBlock> latestFirst(QList<TaskBlock>& blocks, QList<qsizetype> kept)
{
    std::sort(kept.begin(), kept.end(), [&](qsizetype x, qsizetype y) {
        const TaskBlock& a = blocks.at(x);
        const TaskBlock& b = blocks.at(y);
        return startsLater(a.start.microsecondsSinceEpoch(), a.id, b.start.microsecondsSinceEpoch(), b.id);
    });
    QList<TaskBlock> out;
    out.reserve(kept.size());
    for (const qsizetype i : kept)
        out.append(std::move(blocks[i]));
    return out;
}

// The same over the rows of several lists, sorting small keys and moving
// each row once.
QList<TaskBlock> latestFirst(std::vector<QList<TaskBlock>>& lists)
{
    struct Key {
        qint64 start;
        const QString* id;
        qsizetype list;
        qsizetype at;
    };
    std::vector<Key> keys;
    for (qsizetype l = 0; l < qsizetype(lists.size()); ++l)
        for (qsizetype i = 0; i < lists[l].size(); ++i)
            keys.push_back({lists[l].at(i).start.microsecondsSinceEpoch(), &lists[l].at(i).id, l, i});
    std::sort(keys.begin(), keys.end(),
              [](const Key& a, const Key& b) { return startsLater(a.start, *a.id, b.start, *b.id); });
    QList<TaskBlock> out;
    out.reserve(qsizetype(keys.size()));
    for (const Key& k : keys)
        out.append(std::move(lists[k.list][k.at]));
    return out;
}

} // namespace

QStringList TaskRepository::_queryWords(const QString& query)
{
    return query.toLower().trimmed().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

QString TaskRepository::_monthDayYear(const DateTime& time)
{
    static const char* const kMonths[] = {"january", "february", "march",     "april",   "may",      "june",
                                          "july",    "august",   "september", "october", "november", "december"};
    const auto f = time.toLocal().fields();
    return QString::fromLatin1(kMonths[f.month - 1]) + u' ' + QString::number(f.day) + u' ' +
           QString::number(f.year).rightJustified(4, u'0');
}

namespace {

// Ascending rowids, united and intersected.
QList<qint64> united(const QList<qint64>& a, const QList<qint64>& b)
{
    QList<qint64> out;
    out.reserve(a.size() + b.size());
    std::set_union(a.cbegin(), a.cend(), b.cbegin(), b.cend(), std::back_inserter(out));
    return out;
}

QList<qint64> intersected(const QList<qint64>& a, const QList<qint64>& b)
{
    QList<qint64> out;
    std::set_intersection(a.cbegin(), a.cend(), b.cbegin(), b.cend(), std::back_inserter(out));
    return out;
}

// What one share fills, on a cache line of its own: shares run on several
// threads at once, and neighbouring lists grown by two threads would take
// the line from each other at every row.
template <typename T>
struct alignas(64) OfShare {
    T value;
};

QString jsonList(QList<qint64>::const_iterator from, QList<qint64>::const_iterator to);

// What the text index has yet to take in, as the search's connection sees
// it: a search on a read-only connection does not wait for the worker to
// take the rows written lately in; it adds them to what the index finds, and
// reads their lists and pages from their columns, as their list texts may
// be older than they are.
struct IndexBehind {
    std::vector<QList<qint64>> rows;  // by text index, ascending
    QList<qint64> listRows;           // the rows whose list text may be old, ascending

    static IndexBehind of(sql::Executor& e)
    {
        IndexBehind out;
        out.rows = data::textIndexBehind(e);
        QList<qint64> lists;
        for (int index = 0; index < data::textIndexCount(); ++index)
            if (data::textIndexColumns(index).contains(QStringLiteral("page_blocks_json")))
                lists += out.rows[std::size_t(index)];
        std::sort(lists.begin(), lists.end());
        lists.erase(std::unique(lists.begin(), lists.end()), lists.end());
        out.listRows = std::move(lists);
        return out;
    }
};

// The SQL term that leaves out of a list text read the rows whose text may
// be old (bound: bindOldListTexts).
const QString kListTextCurrent = QStringLiteral(" AND %1rowid NOT IN (SELECT \"value\" FROM json_each(?))");

// Binds kListTextCurrent's list to each share of the rowids (of share rows
// each, as inRowidShares cut them): the share's own rows whose list text may
// be old, not all of them. With the index thousands of rows behind under
// many writers, every share's statement built a table of all of those.
void bindOldListTexts(QList<sql::Statement>& shares, const QList<qint64>& rowids, qsizetype share,
                      const IndexBehind& behind, bool first);

// The rows whose indexed text holds any of the words of each group, by text
// index, with the rows each index is behind on: the list of group g in index
// i at g * textIndexCount() + i. Every lookup is a share of its own.
std::vector<QList<qint64>> rowidsByGroupAndIndex(sql::Executor& e, const QList<data::TextLookup>& groups,
                                                 const IndexBehind& behind)
{
    const QList<sql::Statement> lookups = data::rowidsInTextIndexLookups(e, groups);
    std::vector<OfShare<QList<qint64>>> found(lookups.size());
    e.forEachRowInShares(lookups,
                         [&](int share, const sql::Row& row) { found[share].value.append(std::get<qint64>(row.at(0))); });
    std::vector<QList<qint64>> out;
    out.reserve(found.size());
    for (std::size_t i = 0; i < found.size(); ++i)
        out.push_back(united(found[i].value, behind.rows[i % std::size_t(data::textIndexCount())]));
    return out;
}

// The rows whose indexed text holds any of the words of each group, in any
// text index: one list per group.
QList<QList<qint64>> rowidsHoldingAnyOf(sql::Executor& e, const QList<data::TextLookup>& groups,
                                        const IndexBehind& behind)
{
    const std::vector<QList<qint64>> found = rowidsByGroupAndIndex(e, groups, behind);
    QList<QList<qint64>> out(groups.size());
    for (std::size_t i = 0; i < found.size(); ++i)
        out[qsizetype(i) / data::textIndexCount()] = united(out[qsizetype(i) / data::textIndexCount()], found[i]);
    return out;
}

QString jsonList(QList<qint64>::const_iterator from, QList<qint64>::const_iterator to)
{
    QString out(u'[');
    for (auto i = from; i != to; ++i) {
        if (i != from)
            out += u',';
        out += QString::number(*i);
    }
    return out + u']';
}

// Rows read in one share: enough that a statement per share is cheap beside
// the rows it reads, few enough that the shares spread evenly over the read
// connections.
constexpr qsizetype kShare = 256;

// The statement once for each share of kShare rowids, which it takes as
// one JSON list.
QList<sql::Statement> inRowidShares(const QString& sql, const QList<qint64>& rowids, qsizetype share = kShare)
{
    QList<sql::Statement> out;
    for (qsizetype from = 0; from < rowids.size(); from += share) {
        const auto to = rowids.cbegin() + std::min(from + share, rowids.size());
        out.append({sql, {jsonList(rowids.cbegin() + from, to)}});
    }
    return out;
}

void bindOldListTexts(QList<sql::Statement>& shares, const QList<qint64>& rowids, qsizetype share,
                      const IndexBehind& behind, bool first)
{
    const QList<qint64>& old = behind.listRows;
    QList<qint64> own;
    for (qsizetype s = 0; s < shares.size(); ++s) {
        own.clear();
        if (!old.isEmpty()) {
            const auto from = rowids.cbegin() + s * share;
            const auto to = rowids.cbegin() + std::min(rowids.size(), (s + 1) * share);
            for (auto i = from; i != to; ++i)
                if (std::binary_search(old.cbegin(), old.cend(), *i))
                    own.append(*i);
        }
        const QString json = jsonList(own.cbegin(), own.cend());
        if (first)
            shares[s].args.prepend(json);
        else
            shares[s].args.append(json);
    }
}

// What the plain columns of a row leave open: the words still to look for
// in the rest of it, none when it is kept, or this when it is left out
// whatever else it holds.
constexpr WordBits kLeftOut = WordBits(1) << kWordBits;

// A test of a row: whole, with the list text the index keeps of it if any;
// and in two steps, first on its plain columns alone, then on the rest for
// the words they left open.
struct RowTest {
    std::function<bool(const TaskBlock&, const QString*)> whole;
    std::function<WordBits(const TaskBlock&)> plain;
    std::function<bool(const TaskBlock&, const QString*, WordBits)> rest;
};

// Whole rows read in one share: smaller than the lookups' shares, so that a
// reader the machine holds back keeps less of the work waiting.
constexpr qsizetype kRowShare = 128;

// Below this many rows the worker reads them alone: the read connections'
// views and the pool's threads cost more than they save.
constexpr qsizetype kReadAloneBelow = 1024;

// The live rowids, by start.
QList<qint64> liveRowidsByStart(sql::Executor& e)
{
    QList<qint64> out;
    e.forEachRow(QStringLiteral("SELECT rowid FROM \"task_blocks\" WHERE \"deleted\" = 0 ORDER BY \"start\""), {},
                 [&](const sql::Row& row) { out.append(std::get<qint64>(row.at(0))); });
    return out;
}

// Reads the live rows of the rowids and the list texts the index keeps of
// them, share by share on the read connections, each row decoded and tested
// where it was read. Every share reads the same state of the file. Gives
// the rows kept, latest start first.
QList<TaskBlock> readWholeAndTest(sql::Executor& e, const QList<qint64>& rowids, const RowTest& test,
                                  const IndexBehind& behind)
{
    const QString sql = QStringLiteral("SELECT \"task_blocks\".*, \"list\".\"text\" AS \"list_text\" FROM \"task_blocks\" "
                                       "LEFT JOIN %1 AS \"list\" ON \"list\".rowid = \"task_blocks\".rowid%2 WHERE "
                                       "\"task_blocks\".rowid IN (SELECT \"value\" FROM json_each(?)) AND +\"deleted\" = 0")
                            .arg(sql::quote(QString::fromLatin1(data::kListTextTable)), kListTextCurrent.arg(QStringLiteral("\"list\".")));
    const qsizetype share = rowids.size() < kReadAloneBelow ? rowids.size() : kRowShare;
    QList<sql::Statement> shares = inRowidShares(sql, rowids, share);
    bindOldListTexts(shares, rowids, share, behind, true);
    struct Kept {
        QList<TaskBlock> rows;
        int listAt = -2; // the list text's place, the same in every row of a share
    };
    std::vector<OfShare<Kept>> kept(shares.size());
    e.forEachRowInShares(shares, [&](int s, const sql::Row& row) {
        Kept& k = kept[s].value;
        if (k.listAt == -2) {
            k.listAt = row.columns() ? row.columns()->indexOf(u"list_text") : -1;
            k.rows.reserve(std::min(share, rowids.size() - s * share));
        }
        const QString* text = k.listAt < 0 ? nullptr : std::get_if<QString>(&row.values()[k.listAt]);
        TaskBlock block = TaskBlock::read(row);
        if (test.whole(block, text))
            k.rows.append(std::move(block));
    });
    std::vector<QList<TaskBlock>> lists;
    lists.reserve(kept.size());
    for (OfShare<Kept>& k : kept)
        lists.push_back(std::move(k.value.rows));
    return latestFirst(lists);
}

// Rows held in memory are tested and copied by the thousand, each cold: its
// fields, then the texts they point to, are asked for some rows ahead, so
// that the misses overlap instead of coming one by one.
constexpr qsizetype kAhead = 8;

void prefetchLines(const void* from, std::size_t bytes)
{
    const char* p = static_cast<const char*>(from);
    for (std::size_t at = 0; at < bytes; at += 64)
        __builtin_prefetch(p + at);
}

void prefetchText(const QString& text)
{
    // The header with the count, which a copy raises; the text follows it.
    if (const auto* d = const_cast<QString&>(text).data_ptr().d_ptr())
        __builtin_prefetch(d);
}
void prefetchText(const std::optional<QString>& text)
{
    if (text)
        prefetchText(*text);
}
template <typename T>
void prefetchText(const T&)
{
}

// What the search's row test reads first: the fields, then the texts.
void prefetchTested(const TaskBlock& b, bool texts)
{
    if (!texts) {
        prefetchLines(&b.title, sizeof b.title + sizeof b.description);
        prefetchLines(&b.sealCodeHash, sizeof b.sealCodeHash);
        prefetchLines(&b.tagsJson, sizeof b.tagsJson);
        return;
    }
    prefetchText(b.title);
    prefetchText(b.description);
    prefetchText(b.tagsJson);
}

// What a copy of the row reads: every field, then every text whose count
// it raises.
void prefetchCopied(const TaskBlock& b, bool texts)
{
    if (!texts) {
        prefetchLines(&b, sizeof b);
        return;
    }
#define TV_PREFETCH_TEXT(name, ...) prefetchText(b.name);
    TV_COLUMNS_OF_TaskBlock(TV_PREFETCH_TEXT)
#undef TV_PREFETCH_TEXT
}

// The same over the rows of the list of all tasks, which is what the table
// holds: the rows are shared, not read. Their plain columns are tested
// first, on the pool; most rows that match do so there. Only the list texts
// of the rows left open are read, narrow, share by share on the read
// connections, each row tested where its text was read. The kept rows are
// copied on this thread alone: their texts are shared between rows, and
// copies on several threads would fight over the same counts.
Found heldAndTest(sql::Executor& e, const data::HeldView<TaskBlock>& list, const std::optional<QList<qint64>>& rowids,
                  const RowTest& test, const IndexBehind& behind, const Wanted& wanted)
{
    // The places of the rowids the list holds (a trashed row is not in it),
    // in their order, or every place.
    QList<qsizetype> held;
    if (rowids) {
        held.reserve(rowids->size());
        for (const qint64 r : *rowids)
            if (const qsizetype p = list.places.placeOf(r); p >= 0)
                held.append(p);
    } else {
        held.resize(list.rows.size());
        std::iota(held.begin(), held.end(), qsizetype(0));
    }
    // Per row of held: the words its plain columns leave open (0 when kept,
    // kLeftOut when left out), then whether the rest kept it. Each chunk and
    // share writes its own rows, mostly far from the others'.
    std::vector<WordBits> open(std::size_t(held.size()), 0);
    const auto rowAt = [&](qsizetype place) -> const TaskBlock& { return list.rows.at(place); };
    const auto plainFrom = [&](qsizetype from, qsizetype end) {
        for (qsizetype k = from; k < std::min(end, from + 2 * kAhead); ++k)
            prefetchTested(rowAt(held.at(k)), false);
        for (qsizetype i = from; i < end; ++i) {
            if (i + 2 * kAhead < end)
                prefetchTested(rowAt(held.at(i + 2 * kAhead)), false);
            if (i + kAhead < end)
                prefetchTested(rowAt(held.at(i + kAhead)), true);
            open[std::size_t(i)] = test.plain(rowAt(held.at(i)));
        }
    };
    if (held.size() < kReadAloneBelow) {
        plainFrom(0, held.size());
    } else {
        constexpr qsizetype kChunk = 512;
        QList<qsizetype> chunks;
        for (qsizetype from = 0; from < held.size(); from += kChunk)
            chunks.append(from);
        // The calling thread takes chunks too, so this ends even when the
        // pool is busy. A row that cannot be read fails the search with its
        // own error, once every chunk stopped.
        std::mutex failing;
        std::exception_ptr failed;
        QtConcurrent::blockingMap(chunks, [&](const qsizetype& from) {
            try {
                plainFrom(from, std::min(held.size(), from + kChunk));
            } catch (...) {
                const std::lock_guard lock(failing);
                if (!failed)
                    failed = std::current_exception();
            }
        });
        if (failed)
            std::rethrow_exception(failed);
    }

    // The rows left open, by rowid: the rest of their test needs their list
    // texts.
    struct Open {
        qint64 rowid;
        qsizetype at; // in held
    };
    std::vector<Open> rest;
    for (qsizetype i = 0; i < held.size(); ++i)
        if (open[std::size_t(i)] && open[std::size_t(i)] != kLeftOut)
            rest.push_back({list.rowids[std::size_t(held.at(i))], i});
    std::sort(rest.begin(), rest.end(), [](const Open& a, const Open& b) { return a.rowid < b.rowid; });
    QList<qint64> restRowids;
    restRowids.reserve(qsizetype(rest.size()));
    for (const Open& o : rest)
        restRowids.append(o.rowid);
    const auto testRest = [&](const Open& o, const QString* text) {
        WordBits& bits = open[std::size_t(o.at)];
        bits = test.rest(rowAt(held.at(o.at)), text, bits) ? 0 : kLeftOut;
    };
    const QString sql = QStringLiteral("SELECT rowid, \"text\" FROM %1 WHERE rowid IN (SELECT \"value\" FROM json_each(?))%2")
                            .arg(sql::quote(QString::fromLatin1(data::kListTextTable)), kListTextCurrent.arg(QString()));
    const qsizetype count = qsizetype(rest.size());
    const qsizetype share = count < kReadAloneBelow ? count : kRowShare;
    // Which rows had their text: a row the index lacks is decoded instead.
    std::vector<char> read(rest.size(), 0);
    QList<sql::Statement> shares = inRowidShares(sql, restRowids, share);
    bindOldListTexts(shares, restRowids, share, behind, false);
    e.forEachRowInShares(shares, [&](int s, const sql::Row& row) {
        const auto from = rest.cbegin() + s * share;
        const auto to = rest.cbegin() + std::min(count, (s + 1) * share);
        const auto it = std::lower_bound(from, to, std::get<qint64>(row.at(0)),
                                         [](const Open& o, qint64 r) { return o.rowid < r; });
        if (it == to || it->rowid != std::get<qint64>(row.at(0)))
            return;
        const std::size_t i = std::size_t(it - rest.cbegin());
        if (it + 2 * kAhead < to)
            prefetchTested(rowAt(held.at((it + 2 * kAhead)->at)), false);
        if (it + kAhead < to)
            prefetchTested(rowAt(held.at((it + kAhead)->at)), true);
        read[i] = 1;
        testRest(*it, std::get_if<QString>(&row.at(1)));
    });
    for (std::size_t i = 0; i < rest.size(); ++i)
        if (!read[i])
            testRest(rest[i], nullptr);

    struct Key {
        qint64 start;
        const TaskBlock* row;
    };
    std::vector<Key> keys;
    for (qsizetype i = 0; i < held.size(); ++i)
        if (!open[std::size_t(i)])
            keys.push_back({rowAt(held.at(i)).start.microsecondsSinceEpoch(), &rowAt(held.at(i))});
    // Only the rows handed back are put in order and copied.
    const std::size_t kept = std::min(keys.size(), std::size_t(wanted.keep.value_or(qsizetype(keys.size()))));
    std::partial_sort(keys.begin(), keys.begin() + std::ptrdiff_t(kept), keys.end(),
                      [](const Key& a, const Key& b) { return startsLater(a.start, a.row->id, b.start, b.row->id); });
    Found out;
    out.total = qsizetype(keys.size());
    out.rows.reserve(qsizetype(kept));
    for (std::size_t k = 0; k < kept; ++k) {
        if (k + 2 * kAhead < kept)
            prefetchCopied(*keys[k + 2 * kAhead].row, false);
        if (k + kAhead < kept)
            prefetchCopied(*keys[k + kAhead].row, true);
        out.rows.append(*keys[k].row);
    }
    return out;
}

// What the test and a hit read of a row, and the columns they come from
// (of the table named, when given).
QString narrowColumns(const QString& table = {})
{
    const QString t = table.isEmpty() ? QString() : sql::quote(table) + QLatin1Char('.');
    return QStringLiteral("%1rowid, %1\"id\", %1\"title\", %1\"description\", %1\"state\", %1\"start\", %1\"end\", "
                          "%1\"rating\", %1\"tags_json\", %1\"seal_code_hash\", %1\"seal_delay_minutes\", "
                          "CASE WHEN %1\"seal_code_hash\" IS NOT NULL THEN %1\"history_json\" END")
        .arg(t);
}
constexpr int kNarrowWidth = 12;

// A row with nothing but its defaults.
const TaskBlock& emptyRow()
{
    static const TaskBlock kEmpty;
    return kEmpty;
}

// Fills b with the narrow columns of a row. One b serves row after row (a
// new row for each cost more than its test), so a column read only for some
// rows is put back to its default for the others.
void fillNarrow(TaskBlock& b, const sql::Row& r)
{
    b.id = data::SqlCodec<QString>::from(r.at(1));
    b.title = data::SqlCodec<QString>::from(r.at(2));
    b.description = data::SqlCodec<QString>::from(r.at(3));
    b.state = data::SqlCodec<QString>::from(r.at(4));
    b.start = data::SqlCodec<DateTime>::from(r.at(5));
    b.end = data::SqlCodec<DateTime>::from(r.at(6));
    b.rating = data::SqlCodec<std::optional<qint64>>::from(r.at(7));
    b.tagsJson = data::SqlCodec<QString>::from(r.at(8));
    b.sealCodeHash = data::SqlCodec<std::optional<QString>>::from(r.at(9));
    b.sealDelayMinutes = data::SqlCodec<std::optional<qint64>>::from(r.at(10));
    // Only a sealed row's history is read: the seal is all it is asked for.
    b.historyJson = b.sealCodeHash ? data::SqlCodec<QString>::from(r.at(11)) : emptyRow().historyJson;
}

// What a row found keeps: its place, its order, and what a hit not read
// whole shows (only when some are shown so).
struct Hit {
    qint64 rowid;
    DateTime start;
    QString id;
    QString title;
    QString description;
};

// The same as readWholeAndTest, reading each row narrow, with the list text
// the index keeps of it (or, where it keeps none that is current, its lists
// and pages): the plain columns decide most rows, and only the rows handed
// back whole are read whole. One pass: reading the rows the plain columns
// leave open a second time cost more than the list texts read in vain.
// The typo pass's test beside the exact one's, over rows read once for both:
// its rows count only when the exact test keeps none of its own.
struct Fallback {
    const RowTest& test;
    const QList<qint64>& firstRowids; // the rows the first test is for, ascending
    const QList<qint64>& rowids;      // the rows this one is for, ascending
};

Found narrowAndTest(sql::Executor& e, const QList<qint64>& rowids, const RowTest& test, const IndexBehind& behind,
                    const Wanted& wanted, const std::optional<Fallback>& fallback = std::nullopt)
{
    const QString sql =
        QStringLiteral("SELECT %1, \"list\".\"text\", CASE WHEN \"list\".\"text\" IS NULL THEN \"task_blocks\".\"checklist_json\" END, "
                       "CASE WHEN \"list\".\"text\" IS NULL THEN \"task_blocks\".\"additional_pages_json\" END, "
                       "CASE WHEN \"list\".\"text\" IS NULL THEN \"task_blocks\".\"page_blocks_json\" END "
                       "FROM \"task_blocks\" LEFT JOIN %2 AS \"list\" ON \"list\".rowid = \"task_blocks\".rowid%3 WHERE "
                       "\"task_blocks\".rowid IN (SELECT \"value\" FROM json_each(?)) AND +\"task_blocks\".\"deleted\" = 0")
            .arg(narrowColumns(QStringLiteral("task_blocks")), sql::quote(QString::fromLatin1(data::kListTextTable)),
                 kListTextCurrent.arg(QStringLiteral("\"list\".")));
    const qsizetype share = rowids.size() < kReadAloneBelow ? rowids.size() : kRowShare;
    QList<sql::Statement> shares = inRowidShares(sql, rowids, share);
    bindOldListTexts(shares, rowids, share, behind, true);
    // Whether a row found keeps what a hit shows: only when fewer are read
    // whole than handed back.
    const bool shown = wanted.whole.value_or(qsizetype(rowids.size())) < wanted.keep.value_or(qsizetype(rowids.size()));
    struct Share {
        TaskBlock row;
        std::vector<Hit> kept;
        std::vector<Hit> fallbackKept;
    };
    std::vector<OfShare<Share>> found(std::size_t(shares.size()));
    // Once the first test kept a row, the fallback's rows are of no use.
    std::atomic<bool> firstKept{false};
    const auto in = [](const QList<qint64>& sorted, qint64 rowid) {
        return std::binary_search(sorted.cbegin(), sorted.cend(), rowid);
    };
    e.forEachRowInShares(shares, [&](int s, const sql::Row& row) {
        Share& at = found[std::size_t(s)].value;
        TaskBlock& block = at.row;
        fillNarrow(block, row);
        const QString* text = std::get_if<QString>(&row.at(kNarrowWidth));
        if (text) {
            block.checklistJson = emptyRow().checklistJson;
            block.additionalPagesJson.reset();
            block.pageBlocksJson.reset();
        } else {
            block.checklistJson = data::SqlCodec<QString>::from(row.at(kNarrowWidth + 1));
            block.additionalPagesJson = data::SqlCodec<std::optional<QString>>::from(row.at(kNarrowWidth + 2));
            block.pageBlocksJson = data::SqlCodec<std::optional<QString>>::from(row.at(kNarrowWidth + 3));
        }
        const qint64 rowid = std::get<qint64>(row.at(0));
        std::vector<Hit>* into = nullptr;
        if (!fallback) {
            if (test.whole(block, text))
                into = &at.kept;
        } else if (in(fallback->firstRowids, rowid) && test.whole(block, text)) {
            firstKept.store(true, std::memory_order_relaxed);
            into = &at.kept;
        } else if (!firstKept.load(std::memory_order_relaxed) && in(fallback->rowids, rowid) &&
                   fallback->test.whole(block, text)) {
            into = &at.fallbackKept;
        }
        if (!into)
            return;
        Hit& hit = into->emplace_back(Hit{rowid, block.start, block.id, {}, {}});
        if (shown) {
            hit.title = block.title;
            hit.description = block.description;
        }
    });

    // Each found row by its start and id.
    const bool ofFallback = fallback && !firstKept.load();
    const auto hitsOf = [ofFallback](const Share& s) -> const std::vector<Hit>& {
        return ofFallback ? s.fallbackKept : s.kept;
    };
    std::vector<const Hit*> keys;
    keys.reserve(std::accumulate(found.cbegin(), found.cend(), std::size_t(0),
                                 [&](std::size_t n, const OfShare<Share>& s) { return n + hitsOf(s.value).size(); }));
    for (const OfShare<Share>& s : found)
        for (const Hit& h : hitsOf(s.value))
            keys.push_back(&h);
    const std::size_t count = std::min(keys.size(), std::size_t(wanted.keep.value_or(qsizetype(keys.size()))));
    std::partial_sort(keys.begin(), keys.begin() + std::ptrdiff_t(count), keys.end(),
                      [](const Hit* a, const Hit* b) {
                          return startsLater(a->start.microsecondsSinceEpoch(), a->id, b->start.microsecondsSinceEpoch(), b->id);
                      });

    // The first rows handed back, read whole now.
    const std::size_t whole = std::min(count, std::size_t(wanted.whole.value_or(qsizetype(count))));
    json::Json toRead = json::Json::array();
    for (std::size_t k = 0; k < whole; ++k)
        toRead.push_back(keys[k]->rowid);
    QHash<QString, TaskBlock> readWhole;
    if (!toRead.empty())
        for (TaskBlock& b : data::selectRows<TaskBlock>(
                 e, sql::raw(QStringLiteral("rowid IN (SELECT \"value\" FROM json_each(?))"), {json::writeQ(toRead)})))
            readWhole.insert(b.id, std::move(b));

    Found out;
    out.total = qsizetype(keys.size());
    out.rows.reserve(qsizetype(count));
    for (std::size_t k = 0; k < count; ++k) {
        const Hit& hit = *keys[k];
        if (const auto it = k < whole ? readWhole.constFind(hit.id) : readWhole.constEnd(); it != readWhole.constEnd()) {
            out.rows.append(*it);
            continue;
        }
        TaskBlock b;
        b.id = hit.id;
        b.title = hit.title;
        b.description = hit.description;
        b.start = hit.start;
        out.rows.append(std::move(b));
    }
    return out;
}

// The live rows of the rowids (all live rows when none) that pass the test,
// latest start first: from the list of all tasks while it is what the table
// holds, else read whole.
Found readAndTest(sql::Executor& e, const data::AppDatabase::HeldTasks& held, const std::optional<QList<qint64>>& rowids,
                  const RowTest& test, const IndexBehind& behind, const Wanted& wanted)
{
    Found out;
    if (held.ifCurrent(e, [&](const data::HeldView<TaskBlock>& list) { out = heldAndTest(e, list, rowids, test, behind, wanted); }))
        return out;
    const QList<qint64> read = rowids ? *rowids : liveRowidsByStart(e);
    if (wanted.everyRowWhole()) {
        out.rows = readWholeAndTest(e, read, test, behind);
        out.total = out.rows.size();
        return out;
    }
    return narrowAndTest(e, read, test, behind, wanted);
}

// A word of the query that narrows the typo pass, and its pieces.
struct TypoWord {
    QString word;
    QStringList pieces;
};

// Rows a piece's trigram is held by, from which the piece is looked for
// beside its neighbours: below, the rows holding it cost less to test than
// the lookup of its neighbours.
constexpr qint64 kCommonPiece = 500;

// The lookup of a typo word's pieces. Within typos of the word, a stretch of
// one word of the text (a run of a-z and 0-9) keeps a piece whole, and the
// rest of the word on each side (three or more characters, more than the
// typos) keeps at least one character of that stretch beside it: a piece
// after the first follows a word character, the first precedes one, unless
// the word is there as it is, which holds the word's own character beside
// each piece. A piece many rows hold is looked for with those neighbours.
data::TextLookup piecesLookup(sql::Executor& e, const TypoWord& w)
{
    static const QString kWordCharacters = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789");
    data::TextLookup out;
    qsizetype at = 0;
    for (qsizetype i = 0; i < w.pieces.size(); ++i) {
        const QString& piece = w.pieces.at(i);
        QStringList trigrams;
        for (qsizetype t = 0; t + 3 <= piece.size(); ++t)
            trigrams << piece.mid(t, 3);
        qint64 held = 0;
        for (int index = 0; index < data::textIndexCount(); ++index) {
            const QList<qint64> counts = data::textIndexTrigramCounts(e, index, trigrams);
            held = std::max(held, *std::min_element(counts.cbegin(), counts.cend()));
        }
        if (held < kCommonPiece) {
            out.words << piece;
        } else {
            const bool first = i == 0;
            const QChar own = first ? w.word.at(at + piece.size()) : w.word.at(at - 1);
            for (const QChar c : kWordCharacters + own)
                out.wholes << (first ? piece + c : c + piece);
        }
        at += piece.size();
    }
    out.wholes.removeDuplicates();
    return out;
}

// The rows that may hold every word with typos, by their stored text,
// ascending: each row holds a piece of every word, and only the columns of
// the text indexes that hold one are read. Each text is tested where it is
// read, share by share on the read connections; a stretch within typos of a
// word lies inside one stored text, so the texts of a row are tested apart.
QList<qint64> mayHoldEveryWord(sql::Executor& e, const QList<TypoWord>& words, const IndexBehind& behind)
{
    const int indexes = data::textIndexCount();
    QList<data::TextLookup> pieces;
    for (const TypoWord& w : words)
        pieces.append(piecesLookup(e, w));
    const std::vector<QList<qint64>> found = rowidsByGroupAndIndex(e, pieces, behind);
    QList<qint64> candidates;
    QList<QList<qint64>> perIndex(indexes);
    for (qsizetype w = 0; w < words.size(); ++w) {
        QList<qint64> any;
        for (int index = 0; index < indexes; ++index) {
            const QList<qint64>& rows = found[w * indexes + index];
            perIndex[index] = united(perIndex[index], rows);
            any = united(any, rows);
        }
        candidates = w == 0 ? any : intersected(candidates, any);
    }
    // Which words each row's texts may hold, word w of candidate i at
    // i * words + w; each share marks its own rows only.
    const qsizetype count = words.size();
    std::vector<char> held(std::size_t(candidates.size() * count), 0);
    const auto test = [&](const sql::Row& row) {
        const qint64 rowid = std::get<qint64>(row.at(0));
        const auto* text = std::get_if<QString>(&row.at(1));
        if (!text)
            return;
        thread_local QString buffer;
        const QStringView lower = lowered(*text, buffer);
        char* marks = held.data() + (std::lower_bound(candidates.cbegin(), candidates.cend(), rowid) - candidates.cbegin()) * count;
        for (qsizetype w = 0; w < count; ++w)
            if (!marks[w] && mayHoldWithTypos(lower, words.at(w).word, words.at(w).pieces))
                marks[w] = 1;
    };
    // The columns' texts as one, each after one space.
    const auto readColumns = [&](const QStringList& columns, const QList<qint64>& rowids) {
        QStringList joined;
        for (const QString& c : columns)
            joined << QStringLiteral("ifnull(%1, '')").arg(sql::quote(c));
        e.forEachRowInShares(inRowidShares(QStringLiteral("SELECT rowid, %1 FROM \"task_blocks\" WHERE rowid IN (SELECT "
                                                          "\"value\" FROM json_each(?)) AND +\"deleted\" = 0")
                                               .arg(joined.join(QStringLiteral(" || ' ' || "))),
                                           rowids),
                             [&](int, const sql::Row& row) { test(row); });
    };
    for (int index = 0; index < indexes; ++index) {
        const QList<qint64> needed = intersected(candidates, perIndex.at(index));
        if (needed.isEmpty())
            continue;
        const QStringList columns = data::textIndexColumns(index);
        if (!columns.contains(QStringLiteral("page_blocks_json"))) {
            readColumns(columns, needed);
            continue;
        }
        // The list text, where the index keeps one, holds all that the
        // search reads of the lists and pages, in far less text; a trashed
        // row's is left out when the rows are read whole.
        QList<sql::Statement> shares =
            inRowidShares(QStringLiteral("SELECT rowid, \"text\" FROM %1 WHERE rowid IN (SELECT \"value\" FROM json_each(?)) "
                                         "AND \"text\" IS NOT NULL%2")
                              .arg(sql::quote(QString::fromLatin1(data::kListTextTable)), kListTextCurrent.arg(QString())),
                          needed);
        bindOldListTexts(shares, needed, kShare, behind, false);
        std::vector<QList<qint64>> withTextOf(shares.size());
        e.forEachRowInShares(shares, [&](int share, const sql::Row& row) {
            test(row);
            withTextOf[share].append(std::get<qint64>(row.at(0)));
        });
        QList<qint64> withText;
        for (const QList<qint64>& w : withTextOf)
            withText.append(w);
        std::sort(withText.begin(), withText.end());
        QList<qint64> without;
        std::set_difference(needed.cbegin(), needed.cend(), withText.cbegin(), withText.cend(), std::back_inserter(without));
        if (!without.isEmpty())
            readColumns(columns, without);
    }
    QList<qint64> out;
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        const char* marks = held.data() + i * count;
        if (std::all_of(marks, marks + count, [](char m) { return m != 0; }))
            out.append(candidates.at(i));
    }
    return out;
}

// The rows that may hold every word within typos, ascending, from the words
// the text index holds: within typos of a query word, a word of the text is
// one that the matcher takes, and k edits leave one of the query word's
// k + 1 pieces whole in it, so the candidates come from the index of words
// by those pieces. The rows that hold a word taken, or the query word as it
// is, are looked up whole; a word no edit can reach narrows by itself.
QList<qint64> holdingNearWords(sql::Executor& e, const QStringList& near, const QStringList& exact,
                               const IndexBehind& behind)
{
    QList<data::TextLookup> groups;
    for (const QString& w : near) {
        data::TextLookup g;
        for (const QString& word : data::textIndexWordsHolding(e, piecesOf(w, models::allowedTypos(w.size()))))
            if (models::fuzzyContains(word, w))
                g.wholes << word;
        g.wholes << w;
        groups.append(std::move(g));
    }
    for (const QString& w : exact)
        groups.append({{w}, {}});
    const QList<QList<qint64>> holding = rowidsHoldingAnyOf(e, groups, behind);
    QList<qint64> out;
    for (qsizetype i = 0; i < holding.size(); ++i)
        out = i == 0 ? holding.at(i) : intersected(out, holding.at(i));
    return out;
}

} // namespace

QList<TaskBlock> TaskRepository::_searchBlocks(QList<TaskBlock> blocks, const QStringList& words, const DateTime& now,
                                               const QSet<QString>& unsealedIds, SearchPass pass)
{
    QList<qsizetype> candidates;
    candidates.reserve(blocks.size());
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        const TaskBlock& block = blocks.at(i);
        if (models::TaskBlockX::isSealedAt(block, now) && !unsealedIds.contains(block.id))
            continue;
        candidates.append(i);
    }

    QList<qsizetype> kept;
    if (pass != SearchPass::typosOnly) {
        for (const qsizetype i : candidates)
            if (everyWordExactlyIn(blocks.at(i), words, &_monthDayYear))
                kept.append(i);
    }
    if (kept.isEmpty() && pass != SearchPass::exactOnly) {
        for (const qsizetype i : candidates)
            if (everyWordNearlyIn(blocks.at(i), words, &_monthDayYear))
                kept.append(i);
    }
    return latestFirst(blocks, std::move(kept));
}

namespace {

KeptByState<Found>& keptSearches()
{
    static KeptByState<Found> kept;
    return kept;
}

} // namespace

std::function<Found(sql::Executor&)> search_kept::taskSearchJob(const QStringList& words, const DateTime& at,
                                                                QSet<QString> unsealedIds,
                                                                const data::AppDatabase::HeldTasks& held,
                                                                DayText dayText, Wanted wanted, Dropped dropped)
{
    // Whether a row with a seal came to the test: its outcome then hangs on
    // the time and on what was unsealed, not on the file alone.
    const auto sealSeen = std::make_shared<std::atomic<bool>>(false);
    const auto open = [at, unsealedIds, sealSeen, dropped](const TaskBlock& block) {
        if (isDropped(dropped))
            return false;
        if (block.sealCodeHash)
            sealSeen->store(true, std::memory_order_relaxed);
        return !models::TaskBlockX::isSealedAt(block, at) || unsealedIds.contains(block.id);
    };

    // An exact match needs every word in the block's text, so the blocks the
    // text index gives for the words it can look for hold every exact match.
    // The rows are decoded and tested on the pool, share by share.
    QStringList indexed;
    for (const QString& w : words)
        if (inStoredTextOnly(w))
            indexed.append(w);
    const bool storedOnly = indexed.size() == words.size();
    const RowTest exact{
        [open, words, storedOnly, dayText](const TaskBlock& block, const QString* listText) {
            return open(block) && everyWordExactlyIn(block, words, dayText, listText, storedOnly);
        },
        [open, words, storedOnly, dayText](const TaskBlock& block) {
            return open(block) ? openAfterPlain(block, words, dayText, storedOnly) : kLeftOut;
        },
        [words, storedOnly](const TaskBlock& block, const QString* listText, WordBits bits) {
            return openInRest(block, words, bits, listText, storedOnly);
        }};
    // Typos: a word that can only match in the stored text narrows the rows
    // to those holding one of its pieces. Their stored text is tested first,
    // and only the rows that may match are read whole.
    QList<TypoWord> filtered;
    for (const QString& w : words)
        if (QStringList pieces = typoPieces(w); !pieces.isEmpty())
            filtered.append({w, std::move(pieces)});
    // Once the text index holds the words of its rows, the typo words are
    // matched against those words; the words with no typos allowed narrow
    // as they are.
    QStringList near;
    QStringList asTheyAre;
    for (const QString& w : words) {
        if (typosInStoredTextOnly(w))
            near << w;
        else if (models::allowedTypos(w.size()) == 0 && inStoredTextOnly(w))
            asTheyAre << w;
    }
    const RowTest nearly{
        [open, words, dayText](const TaskBlock& block, const QString* listText) {
            return open(block) && everyWordNearlyIn(block, words, dayText, listText);
        },
        [open, words, dayText](const TaskBlock& block) {
            return open(block) ? nearlyOpenAfterPlain(block, words, dayText) : kLeftOut;
        },
        [words, dayText](const TaskBlock& block, const QString* listText, WordBits bits) {
            return nearlyOpenInRest(block, words, bits, dayText, listText);
        }};
    const auto search = [indexed, exact, filtered, near, asTheyAre, nearly, held, wanted, dropped](sql::Executor& e) {
        const data::TextIndexAsItIs asItIs;
        const IndexBehind behind = IndexBehind::of(e);
        std::optional<QList<qint64>> rowids;
        if (!indexed.isEmpty()) {
            QList<data::TextLookup> groups;
            for (const QString& w : indexed)
                groups.append({{w}, {}});
            const QList<QList<qint64>> holding = rowidsHoldingAnyOf(e, groups, behind);
            rowids.emplace();
            for (qsizetype i = 0; i < holding.size(); ++i)
                *rowids = i == 0 ? holding.at(i) : intersected(*rowids, holding.at(i));
        }
        const bool nearByWords = !near.isEmpty() && data::textIndexWordsComplete(e);
        std::optional<QList<qint64>> candidates;
        // Many rows hold the words the exact pass looks up (every task of a
        // project named in its title), and a query whose other words match
        // none of them exactly has the typo pass read most of the same rows
        // again: read from the store, both passes test them in one read when
        // the typo pass's rows are not many more.
        if (rowids && rowids->size() >= kReadAloneBelow && nearByWords && !wanted.everyRowWhole() &&
            !held.ifCurrent(e, [](const data::HeldView<TaskBlock>&) {})) {
            candidates = holdingNearWords(e, near, asTheyAre, behind);
            if (candidates->size() <= 2 * rowids->size())
                return narrowAndTest(e, united(*rowids, *candidates), exact, behind, wanted,
                                     Fallback{nearly, *rowids, *candidates});
        }
        if (Found found = readAndTest(e, held, rowids, exact, behind, wanted); found.total > 0 || isDropped(dropped))
            return found;
        if (!candidates && nearByWords)
            candidates = holdingNearWords(e, near, asTheyAre, behind);
        else if (!candidates && !filtered.isEmpty())
            candidates = mayHoldEveryWord(e, filtered, behind);
        return readAndTest(e, held, candidates, nearly, behind, wanted);
    };
    // Pages and the wide search are kept for the state they were read from;
    // the whole rows of a full search are too many to keep.
    if (wanted.everyRowWhole())
        return search;
    return [search, sealSeen, words, wanted, dropped](sql::Executor& e) {
        const std::optional<SearchKey> key = SearchKey::of(e, words, wanted);
        if (key)
            if (std::optional<Found> kept = keptSearches().find(*key))
                return std::move(*kept);
        sealSeen->store(false, std::memory_order_relaxed);
        Found found = search(e);
        if (key && !sealSeen->load(std::memory_order_relaxed) && !isDropped(dropped))
            keptSearches().keep(*key, found, found.rows.size());
        return found;
    };
}

Task<QList<TaskBlock>> TaskRepository::search(QString query, std::optional<DateTime> now, QSet<QString> unsealedIds)
{
    const auto keep = _self();
    const QStringList words = _queryWords(query);
    if (words.isEmpty())
        co_return QList<TaskBlock>{};
    const Found found = co_await m_db->run(
        taskSearchJob(words, now ? *now : DateTime::now(), std::move(unsealedIds), m_db->heldAllTasks(), &_monthDayYear));
    co_return found.rows;
}

namespace {

// What the search of a page reads of the repository's own.
struct SearchOf : TaskRepository {
    using TaskRepository::_monthDayYear;
    using TaskRepository::_queryWords;
};

} // namespace

Task<SearchPage> searchFirst(std::shared_ptr<TaskRepository> repo, QString query, qsizetype limit)
{
    const QStringList words = SearchOf::_queryWords(query);
    if (words.isEmpty())
        co_return SearchPage{};
    const std::shared_ptr<data::AppDatabase> db = repo->database();
    Found found = co_await db->run(taskSearchJob(words, DateTime::now(), {}, db->heldAllTasks(), &SearchOf::_monthDayYear,
                                                 Wanted{std::max<qsizetype>(limit, 0), std::max<qsizetype>(limit, 0)}));
    co_return SearchPage{std::move(found.rows), found.total};
}

} // namespace tavrin::state
