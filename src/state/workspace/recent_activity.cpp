#include "state/workspace/recent_activity.h"

#include "data/columns.h"
#include "data/patched_rows.h"
#include "data/table_ops.h"
#include "models/online/online_records.h"
#include "models/tasks/task_records.h"
#include "state/read_models/read_model_steps.h"
#include "state/workspace/stream_steps.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <memory>
#include <vector>

namespace tavrin::state {

using data::TaskBlock;

namespace {

bool newer(const TaskBlock& a, const TaskBlock& b)
{
    if (a.updatedAt != b.updatedAt)
        return b.updatedAt < a.updatedAt;
    if (a.start != b.start)
        return a.start < b.start;
    return a.id < b.id;
}

std::optional<QString> lastEventIn(const QString& history)
{
    try {
        const QList<models::HistoryEvent> events = models::decodeHistory(history);
        if (events.isEmpty())
            return std::nullopt;
        return models::toName(events.last().type);
    } catch (...) {
        // An unreadable history counts as none.
        return std::nullopt;
    }
}

// The events a history gained after `seen`, a readable list of at least one
// event, as a list of their own: only when the text is seen's with more
// elements after its last.
std::optional<QString> appendedTo(const QString& seen, const QString& history)
{
    qsizetype close = seen.size() - 1;
    while (close > 0 && seen.at(close).isSpace())
        --close;
    if (close <= 0 || seen.at(close) != u']' || history.size() <= close + 1 || history.at(close) != u',' ||
        QStringView(history).left(close) != QStringView(seen).left(close))
        return std::nullopt;
    QString out;
    out.reserve(history.size() - close);
    out.append(QLatin1Char('['));
    out.append(QStringView(history).mid(close + 1));
    return out;
}

// The type of the last event of each kept task's history. Tasks gather
// long histories and the recent ones are those being edited, so a history
// is read again only from where it grew.
class LastEvents {
public:
    std::optional<QString> of(const TaskBlock& task)
    {
        Seen& seen = m_seen[task.id];
        if (seen.history.isNull() || seen.history != task.historyJson) {
            const std::optional<QString> tail = seen.last ? appendedTo(seen.history, task.historyJson) : std::nullopt;
            std::optional<QString> last = tail ? lastEventIn(*tail) : std::nullopt;
            seen.last = last ? std::move(last) : lastEventIn(task.historyJson);
            seen.history = task.historyJson;
        }
        return seen.last;
    }
    // Forgets every task but the kept ones.
    void keep(const QList<TaskBlock>& tasks)
    {
        for (auto it = m_seen.begin(); it != m_seen.end();) {
            const QString& id = it.key();
            if (std::none_of(tasks.cbegin(), tasks.cend(), [&](const TaskBlock& t) { return t.id == id; }))
                it = m_seen.erase(it);
            else
                ++it;
        }
    }

private:
    struct Seen {
        QString history;
        std::optional<QString> last;
    };
    QHash<QString, Seen> m_seen;
};

// Keeps the newest rows; follows a list by the rows it names.
class RecentFollower {
public:
    QList<RecentTask> build(const TaskRows& tasks)
    {
        const data::RowsChange<TaskBlock>* change = tasks.change.get();
        const Follows how = follows(change, m_serial);
        if (how == Follows::sameList && m_built)
            return m_last;
        if (how != Follows::named || !followNamed(tasks, *change))
            startOver(tasks);
        m_serial = change ? change->serial : 0;
        m_built = true;
        m_last.clear();
        for (const TaskBlock& t : m_kept)
            m_last.append({t.id, t.title, t.updatedAt, m_events.of(t)});
        m_events.keep(m_kept);
        return m_last;
    }

    void startOver(const TaskRows& tasks)
    {
        std::vector<const TaskBlock*> top;
        top.reserve(kRecentTaskCount + 1);
        const auto before = [](const TaskBlock* a, const TaskBlock* b) { return newer(*a, *b); };
        for (const TaskBlock& t : tasks) {
            if (top.size() == std::size_t(kRecentTaskCount) && !newer(t, *top.back()))
                continue;
            top.insert(std::upper_bound(top.begin(), top.end(), &t, before), &t);
            if (top.size() > std::size_t(kRecentTaskCount))
                top.pop_back();
        }
        m_kept.clear();
        for (const TaskBlock* t : top)
            m_kept.append(*t);
    }

private:
    // False when a kept row left (or came back older): then only a rescan
    // knows which row takes its place.
    bool followNamed(const TaskRows& tasks, const data::RowsChange<TaskBlock>& change)
    {
        QList<TaskBlock> came;
        came.reserve(qsizetype(change.read.size()));
        for (qsizetype i : change.read)
            came.append(tasks.at(i));
        QSet<QString> left;
        for (const TaskBlock& g : change.leftRows)
            left.insert(g.id);
        QList<TaskBlock> candidates;
        for (const TaskBlock& k : m_kept) {
            if (!left.contains(k.id)) {
                candidates.append(k);
                continue;
            }
            const auto back = std::find_if(came.cbegin(), came.cend(), [&](const TaskBlock& c) { return c.id == k.id; });
            if (back == came.cend() || back->updatedAt < k.updatedAt)
                return false;
        }
        for (const TaskBlock& c : came)
            candidates.append(c);
        std::sort(candidates.begin(), candidates.end(), newer);
        m_kept.clear();
        QSet<QString> seen;
        for (const TaskBlock& c : candidates) {
            if (m_kept.size() == kRecentTaskCount)
                break;
            if (!seen.contains(c.id)) {
                seen.insert(c.id);
                m_kept.append(c);
            }
        }
        return true;
    }

    quint64 m_serial = 0;
    bool m_built = false;
    QList<TaskBlock> m_kept;
    QList<RecentTask> m_last;
    LastEvents m_events;
};

} // namespace

QList<RecentTask> recentTasksOf(const TaskRows& tasks)
{
    RecentFollower f;
    return f.build(TaskRows(static_cast<const data::SharedRows<TaskBlock>&>(tasks)));
}

namespace {

// The newest own live tasks, read from the index of update times: a page
// of the newest rows at a time, until the kept ones are known (rows tied
// with the last of them included), so no older row is read.
QList<RecentTask> newestOwnIn(sql::Executor& e)
{
    constexpr int kPage = 32;
    const QSet<QString> shared = models::ClanTimelines::sharedLanes(data::q::getAllTracks(e));
    QList<TaskBlock> own;
    std::optional<std::pair<qint64, QString>> after;
    for (bool done = false; !done;) {
        QList<sql::Value> args;
        QString where = QStringLiteral("+\"deleted\" = 0");
        if (after) {
            where += QStringLiteral(" AND (\"updated_at\", \"id\") < (?, ?)");
            args = {after->first, after->second};
        }
        args.append(qint64(kPage));
        int read = 0;
        e.forEachRow(QStringLiteral("SELECT \"id\", \"title\", \"updated_at\", \"start\", \"history_json\", \"track_id\" "
                                    "FROM \"task_blocks\" WHERE %1 ORDER BY \"updated_at\" DESC, \"id\" DESC LIMIT ?")
                         .arg(where),
                     args, [&](const sql::Row& r) {
                         ++read;
                         TaskBlock row;
                         row.id = data::SqlCodec<QString>::from(r.at(0));
                         row.updatedAt = data::SqlCodec<DateTime>::from(r.at(2));
                         after = std::pair{row.updatedAt.secondsSinceEpoch(), row.id};
                         if (done || shared.contains(data::SqlCodec<QString>::from(r.at(5))))
                             return;
                         if (own.size() >= kRecentTaskCount && row.updatedAt < own.at(kRecentTaskCount - 1).updatedAt) {
                             done = true;
                             return;
                         }
                         row.title = data::SqlCodec<QString>::from(r.at(1));
                         row.start = data::SqlCodec<DateTime>::from(r.at(3));
                         row.historyJson = data::SqlCodec<QString>::from(r.at(4));
                         own.append(std::move(row));
                     });
        done = done || read < kPage;
    }
    std::sort(own.begin(), own.end(), newer);
    QList<RecentTask> out;
    for (const TaskBlock& t : own) {
        if (out.size() == kRecentTaskCount)
            break;
        out.append({t.id, t.title, t.updatedAt, lastEventIn(t.historyJson)});
    }
    return out;
}

Task<QList<RecentTask>> newestOwnTasks(std::shared_ptr<TaskRepository> repo)
{
    co_return co_await repo->database()->run([](sql::Executor& e) { return newestOwnIn(e); });
}

} // namespace

// Every write stamps its rows' update time, so every write may change it.
const StreamProvider<QList<RecentTask>> recentActivityProvider = read_models::changeQueryProvider<QList<RecentTask>>(
    QStringLiteral("recentActivity"), QStringLiteral("the recent activity"), newestOwnTasks);

} // namespace tavrin::state
