#include "models/pages/synced_index_builder.h"

#include "data/shared_rows.h"
#include "data/tables.h"
#include "models/tasks/task_block_x.h"
#include "platform/base/errors.h"
#include "platform/time/date_time.h"

#include <QSet>
#include <QVarLengthArray>

#include <algorithm>
#include <limits>
#include <map>
#include <numeric>
#include <optional>
#include <unordered_map>
#include <vector>

namespace tavrin::models {

namespace {

using data::TaskBlock;
using Wide = __int128;

// When a task's seal takes hold, worked out as TaskBlockX::isSealedAt does:
// sealed at t when t - completed >= delay.
struct Seal {
    enum class Kind : quint8 { never, always, from };
    Kind kind = Kind::never;
    Wide from = 0;  // microseconds since the epoch

    static Seal of(const TaskBlock& task)
    {
        try {
            if (!task.sealCodeHash || TaskBlockX::blockState(task) != BlockState::completed)
                return {};
            const std::optional<DateTime> completed = TaskBlockX::completedAt(task);
            if (!completed)
                return {};
            return {Kind::from,
                    Wide(completed->microsecondsSinceEpoch()) + Wide(task.sealDelayMinutes.value_or(0)) * 60'000'000};
        } catch (const Error&) {
            // A history we cannot read may hide a seal: the content stays out.
            return {Kind::always, 0};
        }
    }
    bool holdsAt(const DateTime& now) const
    {
        return kind == Kind::always || (kind == Kind::from && Wide(now.microsecondsSinceEpoch()) >= from);
    }
};

// A text by its address: a row the last write left alone shares its texts
// with the row before it.
struct Text {
    const QChar* at = nullptr;
    qsizetype size = -1;  // -1: no text

    static Text of(const QString& s) { return {s.constData(), s.size()}; }
    static Text of(const std::optional<QString>& s) { return s ? of(*s) : Text{}; }
    bool operator==(const Text&) const = default;
};

// What of a row the index reads.
struct Texts {
    QString id;
    QString title;
    std::optional<QString> page;
    std::optional<QString> pages;
    QString state;
    QString history;
    std::optional<QString> sealHash;
    std::optional<qint64> sealDelay;

    static Texts of(const TaskBlock& t)
    {
        return {t.id, t.title, t.pageBlocksJson, t.additionalPagesJson, t.state, t.historyJson, t.sealCodeHash,
                t.sealDelayMinutes};
    }
    bool sameSourcesAs(const TaskBlock& t) const
    {
        return title == t.title && page == t.pageBlocksJson && pages == t.additionalPagesJson;
    }
    bool sameSealAs(const TaskBlock& t) const
    {
        return state == t.state && history == t.historyJson && sealHash == t.sealCodeHash &&
               sealDelay == t.sealDelayMinutes;
    }
};

struct Record;

// One row of the last list: the addresses of its texts (held alive by its
// record) and its record.
struct Slot {
    Text id, title, page, pages, state, history, sealHash;
    std::optional<qint64> sealDelay;
    Record* record = nullptr;

    static Slot of(const Texts& t, Record* r)
    {
        return {Text::of(t.id),    Text::of(t.title),   Text::of(t.page),     Text::of(t.pages),
                Text::of(t.state), Text::of(t.history), Text::of(t.sealHash), t.sealDelay,
                r};
    }
    bool sameRowAs(const TaskBlock& t) const
    {
        return id == Text::of(t.id) && title == Text::of(t.title) && page == Text::of(t.pageBlocksJson) &&
               pages == Text::of(t.additionalPagesJson) && state == Text::of(t.state) &&
               history == Text::of(t.historyJson) && sealHash == Text::of(t.sealCodeHash) &&
               sealDelay == t.sealDelayMinutes;
    }
};

// A task's share: its sources, one per id (the task's last block of it,
// with the place of its first), and its place among the tasks.
struct Source {
    PageBlockHome home;
    quint64 first = 0;
};

struct Record {
    Texts texts;
    QList<Source> sources;
    Seal seal;
    std::multimap<Wide, Record*>::iterator sealing;  // valid when seal.kind is from
    bool counts = false;                           // not sealed at the last time
    bool placed = false;                           // label is a place
    quint64 label = 0;                             // rises with the place in the list
    quint64 pass = 0;                              // the last pass that read the row
    quint64 left = 0;                              // the last pass its row left its slot
};

QList<Source> sourcesOf(const TaskBlock& task)
{
    QList<Source> out;
    QHash<QString, qsizetype> at;
    quint64 visit = 0;
    for (PageBlockHome& home : SyncedBlocks::sourcesOf(task)) {
        const QString id = home.block.id;
        if (const auto it = at.constFind(id); it != at.constEnd()) {
            out[*it].home = std::move(home);
        } else {
            at.insert(id, out.size());
            out.append(Source{std::move(home), visit});
        }
        ++visit;
    }
    return out;
}

// Places for the rows of the list: unchanged rows keep theirs, so the
// winner of an id changes only when one of its tasks changed.
constexpr quint64 kSpacing = quint64(1) << 32;

} // namespace

struct SyncedIndexBuilder::State {
    std::unordered_map<QString, Record> records;  // by task id
    // The last list, in order, in shared chunks: a change rewrites only the
    // chunks of its stretch, however long the list.
    data::SharedRows<Slot> listed;
    QHash<QString, QVarLengthArray<std::pair<Record*, qsizetype>, 1>> byBlock;  // block id to its sources
    std::multimap<Wide, Record*> sealing;        // tasks whose seal takes hold at a time
    SyncedBlockIndex index;
    std::optional<DateTime> lastNow;
    quint64 pass = 0;
    bool plain = false;  // the index was made whole, outside the records

    QSet<QString> dirty;  // ids whose home may differ
    bool changed = false;

    void markIds(const Record& r)
    {
        for (const Source& s : r.sources)
            dirty.insert(s.home.block.id);
    }
    void link(Record& r)
    {
        for (qsizetype k = 0; k < r.sources.size(); ++k)
            byBlock[r.sources[k].home.block.id].append({&r, k});
    }
    void unlink(Record& r)
    {
        for (const Source& s : r.sources) {
            const auto it = byBlock.find(s.home.block.id);
            if (it == byBlock.end())
                continue;
            auto& list = *it;
            for (qsizetype i = 0; i < list.size(); ++i)
                if (list[i].first == &r) {
                    list.remove(i);
                    break;
                }
            if (list.isEmpty())
                byBlock.erase(it);
        }
    }
    void setSeal(Record& r, Seal seal)
    {
        if (r.seal.kind == Seal::Kind::from)
            sealing.erase(r.sealing);
        r.seal = seal;
        if (seal.kind == Seal::Kind::from)
            r.sealing = sealing.emplace(seal.from, &r);
    }
    void recount(Record& r, const DateTime& now)
    {
        const bool counts = !r.seal.holdsAt(now);
        if (counts != r.counts) {
            r.counts = counts;
            markIds(r);
        }
    }

    void reset()
    {
        records.clear();
        listed = {};
        byBlock.clear();
        sealing.clear();
        index = SyncedBlockIndex();
        lastNow.reset();
        plain = false;
    }

    // The slots of the last list no row kept and the rows read afresh (or
    // new), by comparing every row with the last list; when the rows kept
    // are not in the last list's order, every row counts as read afresh.
    void walk(const data::SharedRows<TaskBlock>& tasks, std::vector<qsizetype>& gone, std::vector<qsizetype>& afresh) const
    {
        const qsizetype old = listed.size();
        qsizetype j = 0;
        for (qsizetype i = 0; i < tasks.size(); ++i) {
            const TaskBlock& t = tasks[i];
            if (j < old && listed[j].sameRowAs(t)) {
                ++j;
                continue;
            }
            const auto it = records.find(t.id);
            if (it == records.end() || Text::of(it->second.texts.id) != Text::of(t.id)) {
                afresh.push_back(i);  // a row read afresh
                continue;
            }
            // A row of the last list: those before it there were dropped.
            const Record* r = &it->second;
            while (j < old && listed[j].record != r)
                gone.push_back(qsizetype(j++));
            if (j == old) {
                gone.clear();
                afresh.clear();
                for (qsizetype g = 0; g < old; ++g)
                    gone.push_back(g);
                for (qsizetype a = 0; a < tasks.size(); ++a)
                    afresh.push_back(a);
                return;
            }
            if (!listed[j].sameRowAs(t)) {
                gone.push_back(qsizetype(j));
                afresh.push_back(i);
            }
            ++j;
        }
        while (j < old)
            gone.push_back(qsizetype(j++));
    }

    // The stretch of the list that a change rewrites: slots [lo, hiOld) of
    // the last list become rows [lo, hiNew), each either read afresh (-1) or
    // the slot it keeps. Before and after it, every row keeps its slot.
    struct Stretch {
        qsizetype lo = 0, hiOld = 0, hiNew = 0;
        std::vector<qsizetype> from;
    };

    static bool ascending(std::span<const qsizetype> places, qsizetype size)
    {
        for (size_t k = 0; k < places.size(); ++k)
            if (places[k] < 0 || places[k] >= size || (k && places[k] <= places[k - 1]))
                return false;
        return true;
    }

    // False when the change does not fit the last list and these rows: the
    // counts differ, or a row said to be kept is not the one in its slot.
    bool stretchOf(const data::SharedRows<TaskBlock>& tasks, std::span<const qsizetype> gone, std::span<const qsizetype> afresh,
                   Stretch& out) const
    {
        const qsizetype oldSize = qsizetype(listed.size());
        const qsizetype newSize = tasks.size();
        if (!ascending(gone, oldSize) || !ascending(afresh, newSize) ||
            oldSize - qsizetype(gone.size()) != newSize - qsizetype(afresh.size()))
            return false;
        out.from.clear();
        if (gone.empty() && afresh.empty()) {
            out.lo = out.hiOld = out.hiNew = 0;
            return true;
        }
        out.lo = std::min(gone.empty() ? oldSize : gone.front(), afresh.empty() ? newSize : afresh.front());
        const qsizetype tail = std::min(gone.empty() ? oldSize : oldSize - gone.back() - 1,
                                        afresh.empty() ? newSize : newSize - afresh.back() - 1);
        out.hiOld = oldSize - tail;
        out.hiNew = newSize - tail;
        out.from.reserve(size_t(out.hiNew - out.lo));
        size_t g = 0, a = 0;
        qsizetype j = out.lo;
        for (qsizetype i = out.lo; i < out.hiNew; ++i) {
            if (a < afresh.size() && afresh[a] == i) {
                ++a;
                out.from.push_back(-1);
                continue;
            }
            while (g < gone.size() && gone[g] == j) {
                ++g;
                ++j;
            }
            if (j >= out.hiOld || !listed.at(j).sameRowAs(tasks[i]))
                return false;
            out.from.push_back(j++);
        }
        return true;
    }

    // Takes a row read afresh into its record; null when the list holds its
    // id twice (a task's row leaves its slot once a pass).
    Record* take(const TaskBlock& t, const DateTime& now)
    {
        auto [it, made] = records.try_emplace(t.id);
        Record& r = it->second;
        if (r.pass == pass || (!made && r.left != pass))
            return nullptr;
        r.pass = pass;
        const bool sameSources = !made && r.texts.sameSourcesAs(t);
        const bool sameSeal = !made && r.texts.sameSealAs(t);
        r.texts = Texts::of(t);
        if (!sameSources) {
            markIds(r);
            unlink(r);
            r.sources = sourcesOf(t);
            link(r);
            markIds(r);
        }
        if (!sameSeal)
            setSeal(r, Seal::of(t));
        recount(r, now);
        return &r;
    }

    // Places for the rows read afresh between two kept ones: a record whose
    // old place still fits keeps it (the most of them, in order), the others
    // share the room between; false when the room is too small.
    bool place(const std::vector<Record*>& run, quint64 low, quint64 high)
    {
        // The longest rising run of old places that fit between low and high.
        std::vector<size_t> tails;  // index into run of the smallest tail per length
        std::vector<qsizetype> before(run.size(), -1);
        for (size_t k = 0; k < run.size(); ++k) {
            const Record* r = run[k];
            if (!r->placed || r->label <= low || r->label >= high)
                continue;
            const auto at = std::lower_bound(tails.begin(), tails.end(), r->label,
                                             [&run](size_t t, quint64 label) { return run[t]->label < label; });
            if (at != tails.begin())
                before[k] = qsizetype(*(at - 1));
            if (at == tails.end())
                tails.push_back(k);
            else
                *at = k;
        }
        std::vector<bool> keep(run.size(), false);
        for (qsizetype k = tails.empty() ? -1 : qsizetype(tails.back()); k >= 0; k = before[size_t(k)])
            keep[size_t(k)] = true;

        bool fits = true;
        size_t k = 0;
        quint64 prev = low;
        while (k < run.size()) {
            if (keep[k]) {
                prev = run[k++]->label;
                continue;
            }
            size_t end = k;
            while (end < run.size() && !keep[end])
                ++end;
            const quint64 next = end < run.size() ? run[end]->label : high;
            const quint64 room = next - prev;
            const quint64 count = end - k;
            if (room <= count) {
                fits = false;
                for (; k < end; ++k)
                    run[k]->placed = false;
                continue;
            }
            const quint64 step = room / (count + 1);
            for (quint64 c = 1; k < end; ++k, ++c) {
                Record* r = run[k];
                const quint64 label = prev + step * c;
                if (!r->placed || r->label != label) {
                    r->label = label;
                    r->placed = true;
                    markIds(*r);
                }
            }
        }
        return fits;
    }

    void settle(const QString& id)
    {
        const auto it = byBlock.constFind(id);
        const Record* best = nullptr;
        qsizetype bestAt = 0;
        SyncedBlockIndex::Order first{std::numeric_limits<quint64>::max(), std::numeric_limits<quint64>::max()};
        if (it != byBlock.constEnd())
            for (const auto& [r, k] : *it) {
                if (!r->counts)
                    continue;
                if (!best || r->label > best->label) {
                    best = r;
                    bestAt = k;
                }
                first = std::min(first, SyncedBlockIndex::Order{r->label, r->sources[k].first});
            }
        if (best)
            changed |= index.set(id, best->sources[bestAt].home, first);
        else
            changed |= index.remove(id);
    }

    bool update(const data::SharedRows<TaskBlock>& tasks, const DateTime& now, const Delta* delta)
    {
        ++pass;
        changed = false;
        dirty.clear();
        if (plain) {
            reset();
            changed = true;
            delta = nullptr;
        }

        std::vector<qsizetype> goneWalked, afreshWalked;
        std::span<const qsizetype> gone, afresh;
        Stretch stretch;
        if (delta && stretchOf(tasks, delta->left, delta->read, stretch)) {
            gone = delta->left;
            afresh = delta->read;
        } else {
            walk(tasks, goneWalked, afreshWalked);
            gone = goneWalked;
            afresh = afreshWalked;
            if (!stretchOf(tasks, gone, afresh, stretch))
                return wholeOf(tasks, now);  // cannot be: the walk found them so
        }

        for (qsizetype g : gone)
            listed.at(g).record->left = pass;
        std::vector<Record*> taken;
        taken.reserve(afresh.size());
        for (qsizetype i : afresh) {
            Record* r = take(tasks[i], now);
            if (!r)
                return wholeOf(tasks, now);
            taken.push_back(r);
        }
        for (qsizetype g : gone) {
            Record* r = listed.at(g).record;
            if (r->pass == pass)
                continue;  // read afresh, elsewhere in the list
            markIds(*r);
            unlink(*r);
            setSeal(*r, Seal{});
            records.erase(r->texts.id);
        }

        // The stretch rewritten: its slots leave and the new ones go before
        // the first slot after it.
        std::vector<qsizetype> drop(size_t(stretch.hiOld - stretch.lo));
        std::iota(drop.begin(), drop.end(), stretch.lo);
        std::vector<data::SharedRows<Slot>::Put> mid;
        mid.reserve(stretch.from.size());
        size_t t = 0;
        for (qsizetype f : stretch.from) {
            if (f >= 0) {
                mid.push_back({stretch.hiOld, listed.at(f)});
            } else {
                mid.push_back({stretch.hiOld, Slot::of(taken[t]->texts, taken[t])});
                ++t;
            }
        }
        listed = listed.patched(drop, mid);

        // Places for each run of rows read afresh, between the kept rows
        // around it.
        bool fits = true;
        std::vector<Record*> run;
        for (size_t k = 0; k < afresh.size();) {
            size_t end = k + 1;
            while (end < afresh.size() && afresh[end] == afresh[end - 1] + 1)
                ++end;
            const qsizetype first = afresh[k];
            const qsizetype last = afresh[end - 1];
            const quint64 low = first > 0 ? listed.at(first - 1).record->label : 0;
            const quint64 high = last + 1 < tasks.size() ? listed.at(last + 1).record->label
                                                         : std::numeric_limits<quint64>::max();
            run.clear();
            for (qsizetype i = first; i <= last; ++i)
                run.push_back(listed.at(i).record);
            fits = place(run, low, high) && fits;
            k = end;
        }
        if (!fits) {
            // Evenly spaced again; every place changes, so every id settles.
            quint64 i = 0;
            for (const Slot& slot : listed) {
                Record* r = slot.record;
                r->label = ++i * kSpacing;
                r->placed = true;
                markIds(*r);
            }
        }

        // Seals that took hold, or let go, between the last time and now.
        if (lastNow && *lastNow != now) {
            const bool later = lastNow->isBefore(now);
            const Wide a = Wide((later ? *lastNow : now).microsecondsSinceEpoch());
            const Wide b = Wide((later ? now : *lastNow).microsecondsSinceEpoch());
            for (auto it = sealing.upper_bound(a); it != sealing.end() && it->first <= b; ++it)
                recount(*it->second, now);
        }
        lastNow = now;

        for (const QString& id : std::as_const(dirty))
            settle(id);
        dirty.clear();
        return changed;
    }

    // For a list that holds an id twice: the index as the whole reading
    // makes it, and nothing kept.
    bool wholeOf(const data::SharedRows<TaskBlock>& tasks, const DateTime& now)
    {
        reset();
        index = SyncedBlocks::index(tasks, now);
        plain = true;
        return true;
    }
};

SyncedIndexBuilder::SyncedIndexBuilder() : m(std::make_unique<State>()) {}

SyncedIndexBuilder::~SyncedIndexBuilder() = default;

bool SyncedIndexBuilder::update(const data::SharedRows<data::TaskBlock>& tasks, const DateTime& now)
{
    return m->update(tasks, now, nullptr);
}

bool SyncedIndexBuilder::update(const data::SharedRows<data::TaskBlock>& tasks, const DateTime& now, const Delta& delta)
{
    return m->update(tasks, now, &delta);
}

const SyncedBlockIndex& SyncedIndexBuilder::index() const
{
    return m->index;
}

} // namespace tavrin::models
