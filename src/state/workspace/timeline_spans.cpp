/*
 * Reads the task blocks of a stretch of time as small spans with a count per day, and finds the
 * few blocks long enough to need a query of their own. A viewport is turned into three bucket keys
 * and one long-block key; each bucket's query runs through SpanReader, which splits it by time and
 * joins the parts in start order. Spans carry a rowid instead of an id, so the id is looked up
 * only when it is wanted.
 */
#include "state/workspace/timeline_spans.h"

#include "data/app_database.h"
#include "platform/sql/expr.h"
#include "platform/time/date_time.h"
#include "state/repository/task_repository_provider.h"
#include "state/workspace/task_streams.h"
#include "state/workspace/timeline_viewport.h"

#include <QHash>
#include <QHashFunctions>

#include <algorithm>
#include <cmath>
#include <variant>

namespace tavrin::state {

namespace {

constexpr int kShares = 8;
// Below this many seconds a stretch is read as one share.
constexpr std::int64_t kLeastShare = 7 * 86400;
// Long blocks are indexed by their length from this many seconds on
// (the index's own bound, which a query must state to use it).
constexpr std::int64_t kIndexedLength = 7200;

// SpanReader reads these columns by position, so their order must match. The range is half open,
// so a block starting on a boundary falls in one share or bucket only.
const QString& spansSql()
{
    static const QString sql = QStringLiteral(
        "SELECT \"start\", \"end\", \"color_value\", \"track_id\", \"state\", rowid FROM \"task_blocks\" "
        "WHERE \"deleted\" = 0 AND \"unscheduled\" = 0 AND \"start\" >= ? AND \"start\" < ? ORDER BY \"start\"");
    return sql;
}

// Reals are cut towards zero; null, text and other kinds give 0.
std::int64_t integerOf(const sql::Value& v)
{
    if (const auto* i = std::get_if<qint64>(&v))
        return *i;
    if (const auto* d = std::get_if<double>(&v))
        return std::int64_t(*d);
    return 0;
}

// Reads a stretch in shares of time on the read connections, then puts the
// shares together in order with the days they start on.
struct SpanReader {
    // Only the two bounds are taken from the given statement; its text is replaced by one
    // statement per share.
    SpansPtr operator()(sql::Executor& e, const sql::Statement& whole) const
    {
        const std::int64_t from = integerOf(whole.args.value(0)), to = integerOf(whole.args.value(1));
        // Eight shares of at least 7 days need 56 days; a shorter stretch is read whole.
        const int count = to - from < kLeastShare * kShares ? 1 : kShares;
        QList<sql::Statement> shares;
        // Rounded up so that the shares reach the end: 4,838,401 s gives steps of 604,801 s, and
        // the last share is clipped to the end.
        const std::int64_t step = (to - from + count - 1) / count;
        for (int i = 0; i < count; ++i) {
            const std::int64_t a = from + step * i, b = std::min(to, a + step);
            shares.append(sql::Statement{spansSql(), {qint64(a), qint64(b)}});
        }
        struct Share {
            std::vector<BlockSpan> spans;
            QStringList lanes;
            QHash<QString, quint16> laneIndex;
        };
        // Each share fills its own part, with lane numbers of its own, so the result does not
        // depend on how rows of different shares interleave.
        std::vector<Share> parts(size_t(shares.size()));
        e.forEachRowInShares(shares, [&parts](int s, const sql::Row& row) {
            Share& part = parts[size_t(s)];
            BlockSpan span;
            span.start = integerOf(row.at(0));
            // An end that is missing or before the start gives a span of no length, never a
            // negative one.
            span.end = std::max(span.start, integerOf(row.at(1)));
            span.color = quint32(integerOf(row.at(2)));
            const QString* lane = std::get_if<QString>(&row.at(3));
            // Blocks without a lane share the empty id, which gets a number like any other lane.
            const QString id = lane ? *lane : QString();
            auto it = part.laneIndex.constFind(id);
            if (it == part.laneIndex.cend()) {
                it = part.laneIndex.insert(id, quint16(part.lanes.size()));
                part.lanes.append(id);
            }
            span.lane = *it;
            const QString* state = std::get_if<QString>(&row.at(4));
            span.state = state ? models::BlockStateX::fromName(*state) : models::BlockState::upcoming;
            span.row = integerOf(row.at(5));
            part.spans.push_back(span);
        });

        auto out = std::make_shared<BlockSpans>();
        out->from = from;
        out->to = to;
        std::size_t total = 0;
        for (const Share& part : parts)
            total += part.spans.size();
        out->spans.reserve(total);
        QHash<QString, quint16> lanes;
        std::int64_t dayStart = 0, dayEnd = 0;
        // Lane numbers of a part are mapped to those of the whole. If the first part has lanes A,
        // B and the second B, C, the second's map is 1, 2 and the joined list is A, B, C.
        for (const Share& part : parts) {
            QList<quint16> map;
            for (const QString& id : part.lanes) {
                auto it = lanes.constFind(id);
                if (it == lanes.cend()) {
                    it = lanes.insert(id, quint16(out->lanes.size()));
                    out->lanes.append(id);
                }
                map.append(*it);
            }
            for (BlockSpan span : part.spans) {
                span.lane = map[span.lane];
                out->spans.push_back(span);
                // Spans come in start order, so the day is worked out only when a start leaves the
                // current one. Days on which nothing starts get no entry, and a block counts only
                // on the day it starts.
                if (span.start < dayStart || span.start >= dayEnd || out->days.isEmpty()) {
                    const DateTime day = DateTime::fromSecondsSinceEpoch(span.start).dateOnly();
                    dayStart = day.secondsSinceEpoch();
                    dayEnd = day.addDays(1).secondsSinceEpoch();
                    out->days.append(models::DayDensity{day, 0, 0});
                }
                models::DayDensity& d = out->days.last();
                ++d.count;
                if (span.state == models::BlockState::completed)
                    ++d.completed;
            }
        }
        return out;
    }
};

// Rounds down on both sides of zero: 1999 ms gives 1, -1 ms gives -1 and -1001 ms gives -2. Plain
// division would move negative times forward.
sql::Value seconds(std::int64_t ms)
{
    return qint64(ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000));
}

} // namespace

bool drawsSpans(double pixelsPerSecond) { return pixelsPerSecond * 86400 < kSpanDayWidth; }

// An estimate: each lane name is counted as a flat 64 bytes, whatever its length.
std::size_t BlockSpans::bytes() const
{
    return sizeof(BlockSpans) + spans.capacity() * sizeof(BlockSpan) + std::size_t(days.capacity()) * sizeof(models::DayDensity) +
           std::size_t(lanes.size()) * 64;
}

std::size_t qHash(const SpanBucketKey& key, std::size_t seed) noexcept
{
    return qHashMulti(seed, key.sizeMs, key.index);
}

std::size_t qHash(const LongBlocksKey& key, std::size_t seed) noexcept
{
    return qHashMulti(seed, key.fromMs, key.toMs, key.minSeconds);
}

SpanWindow spanWindowFor(const TimelineViewport& viewport)
{
    const BlockRangeKey range = blockRangeKeyFor(viewport);
    // The range is three equal buckets. Moving on by one bucket at the same size keeps two of the
    // three keys, so only one new stretch has to be read.
    const std::int64_t size = (range.bucketEndMs - range.bucketStartMs) / 3;
    const std::int64_t first = range.bucketStartMs / size;
    SpanWindow w;
    for (int i = 0; i < 3; ++i)
        w.buckets[size_t(i)] = {size, first + i};
    // The length kRunWidth px take, rounded down to a power of two, so that
    // a pinch inside a factor of two keeps the query.
    const double least = kRunWidth / viewport.pixelsPerSecond;
    // A least length of 3000 s gives 2048, since 4096 would exceed it. Below 2 s, or when the
    // scale makes the length infinite, it stays 1; the cap of 2^40 bounds the doubling.
    std::int64_t min = 1;
    while (std::isfinite(least) && double(min) * 2 <= least && min < (std::int64_t(1) << 40))
        min *= 2;
    w.longBlocks = {range.bucketStartMs, range.bucketEndMs, min};
    return w;
}

// Gives none when the row has since been deleted or moved to the tray. The repository is taken by
// value so that it lives across the wait.
Task<std::optional<QString>> blockIdOfSpan(std::shared_ptr<TaskRepository> repo, std::int64_t row)
{
    const sql::Rows rows = co_await repo->database()->customSelect(
        QStringLiteral("SELECT \"id\" FROM \"task_blocks\" WHERE rowid = ? AND \"deleted\" = 0 AND \"unscheduled\" = 0"),
        {qint64(row)});
    if (rows.isEmpty())
        co_return std::nullopt;
    const QString* id = std::get_if<QString>(&rows.first().at(0));
    co_return id ? std::optional<QString>(*id) : std::nullopt;
}

// Stretches must be given in time order, as only neighbouring entries are merged: a day cut by a
// bucket boundary, with 3 blocks in one and 2 in the next, becomes one entry of 5. Stretches still
// null are skipped.
QList<models::DayDensity> daysOf(const QList<SpansPtr>& stretches)
{
    QList<models::DayDensity> out;
    for (const SpansPtr& s : stretches) {
        if (!s)
            continue;
        for (const models::DayDensity& d : s->days) {
            if (!out.isEmpty() && out.last().day == d.day) {
                out.last().count += d.count;
                out.last().completed += d.completed;
            } else {
                out.append(d);
            }
        }
    }
    return out;
}

const StreamProviderFamily<SpansPtr, SpanBucketKey> blockSpansProvider =
    StreamProviderFamily<SpansPtr, SpanBucketKey>(
        [](Ref& ref, const SpanBucketKey& key) {
            const auto db = ref.watch(taskRepositoryProvider)->database();
            // The two bounds passed here are the ones SpanReader takes back out to make its
            // shares.
            return db->connectionPtr()->watch(sql::Statement{spansSql(), {seconds(key.startMs()), seconds(key.endMs())}},
                                              {data::TaskBlock::table().name}, SpanReader{});
        },
        QStringLiteral("blockSpans"))
        .autoDispose();

const StreamProviderFamily<QList<data::TaskBlock>, LongBlocksKey> longBlocksProvider =
    StreamProviderFamily<QList<data::TaskBlock>, LongBlocksKey>(
        [](Ref& ref, const LongBlocksKey& key) {
            using sql::col;
            using sql::val;
            const auto db = ref.watch(taskRepositoryProvider)->database();
            const sql::Expr length = sql::raw(QStringLiteral("\"end\" - \"start\""));
            // Tests for overlap, both ends included, so it also finds blocks that began before the
            // range, which the bucket queries miss because they select by start.
            sql::Expr where = col(u"deleted") == val(qint64(0)) && col(u"unscheduled") == val(qint64(0)) &&
                              length >= val(qint64(key.minSeconds)) && col(u"start") <= val(seconds(key.toMs)) &&
                              col(u"end") >= val(seconds(key.fromMs));
            // SQLite uses a partial index only when the query's own terms imply the index's
            // condition, which a bound value cannot show, hence the literal. It is added only
            // where it excludes nothing: at a least length of 8192 it is already implied, while at
            // 4096 it would drop blocks of up to 7200 s.
            if (key.minSeconds > kIndexedLength)
                where = where && sql::raw(QStringLiteral("\"end\" - \"start\" > %1").arg(kIndexedLength));
            return db->watch<data::TaskBlock>(where, {sql::OrderTerm{col(u"start"), false}});
        },
        QStringLiteral("longBlocks"))
        .autoDispose();

} // namespace tavrin::state
