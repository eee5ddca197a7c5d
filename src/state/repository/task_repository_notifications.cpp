// The reminder sweep of the housekeeping pass, the idle nudge, and the
// switches they read from the settings row.

#include "state/repository/task_repository_edit.h"
#include "state/repository/task_repository_markers.h"
#include "state/repository/task_repository_settings.h"

#include "data/indexes.h"
#include "data/table_ops.h"
#include "models/companion/companion_settings.h"
#include "models/companion/nudges.h"
#include "models/tasks/task_block_x.h"
#include "models/time/occasions.h"
#include "models/time/quiet_hours.h"

#include <QSet>

#include <exception>
#include <limits>

namespace tavrin::state {

using data::Marker;
using data::TaskBlock;
using models::BlockState;
using models::NudgeKind;
using models::NudgeMemory;
using sql::col;
using sql::val;

namespace {

const Duration kSweepReach = Duration::fromSeconds(600);

bool within(const DateTime& t, const DateTime& from, const DateTime& to)
{
    return !t.isBefore(from) && !t.isAfter(to);
}

// A stored state names one of the states exactly, else it reads as
// upcoming: open is any state but completed and cancelled. The open index
// leaves out missed and partial too, so those two are counted beside it
// through the state index ("+" keeps the flags off their own indexes; the
// bound on start, which every row meets, has the open index serve the count
// rather than a covering read of the whole state index).
constexpr const char* kOpenTasksSql =
    "SELECT"
    " EXISTS (SELECT 1 FROM \"task_blocks\" WHERE \"deleted\" = 0 AND \"state\" = 'active'),"
    " (SELECT COUNT(*) FROM \"task_blocks\" WHERE %1"
    "   AND \"start\" >= ?3 AND +\"deleted\" = 0 AND +\"unscheduled\" = 0)"
    " + (SELECT COUNT(*) FROM \"task_blocks\" WHERE \"deleted\" = 0 AND \"state\" IN ('missed', 'partial')"
    "   AND \"unscheduled\" = 0),"
    " EXISTS (SELECT 1 FROM \"task_blocks\" WHERE %1"
    "   AND \"start\" >= ?1 AND \"start\" < ?2 AND +\"deleted\" = 0 AND +\"unscheduled\" = 0)"
    " OR EXISTS (SELECT 1 FROM \"task_blocks\" WHERE \"deleted\" = 0 AND \"state\" IN ('missed', 'partial')"
    "   AND \"unscheduled\" = 0 AND \"start\" >= ?1 AND \"start\" < ?2)";

struct SweepInput {
    QList<TaskBlock> tasks;
    QHash<QString, QString> laneSpaces;
    QList<Marker> markers;
    QList<Marker> allMarkers;
    bool allowed = true;
};

struct NudgeDecision {
    NudgeKind kind = NudgeKind::nothing;
    QString title;
    QString body;
    NudgeMemory before;
    NudgeMemory after;
};

data::AppStatsCompanion nudgeColumn(const NudgeMemory& memory)
{
    data::AppStatsCompanion c;
    c.nudgeJson = memory.encode();
    return c;
}

} // namespace

TaskRepository::OpenTasks TaskRepository::_openTasksIn(sql::Executor& e, const DateTime& now)
{
    // The calendar day of now, read in its own zone, as the local seconds a
    // stored start falls between.
    const DateTime::Fields f = now.fields();
    const qint64 dayStart = DateTime::local(f.year, f.month, f.day).secondsSinceEpoch();
    const qint64 dayEnd = DateTime::local(f.year, f.month, f.day + 1).secondsSinceEpoch();
    const auto rows =
        e.select(QString::fromLatin1(kOpenTasksSql).arg(data::openStatesSql()), {dayStart, dayEnd, std::numeric_limits<qint64>::min()});
    OpenTasks out;
    if (rows.isEmpty())
        return out;
    const sql::Row& row = rows.front();
    out.active = data::SqlCodec<qint64>::from(row.at(0)) != 0;
    out.count = data::SqlCodec<qint64>::from(row.at(1));
    out.today = data::SqlCodec<qint64>::from(row.at(2)) != 0;
    return out;
}

void TaskRepository::setNotificationService(std::shared_ptr<NotificationService> service)
{
    m_notifications = std::move(service);
}

std::shared_ptr<NotificationService> TaskRepository::_notifications() const
{
    return m_notifications ? m_notifications : NotificationService::instance();
}

Task<void> TaskRepository::sweepNotifications()
{
    const auto keep = _self();
    const DateTime now = DateTime::now();
    const DateTime from = now - kSweepReach;
    const DateTime to = now + kSweepReach;

    // One read job, so that lanes, tasks, markers and switches are of one moment.
    SweepInput input = co_await m_db->run([from, to, now](sql::Executor& e) {
        SweepInput in;
        QSet<QString> archived;
        for (const auto& track : data::q::getAllTracks(e)) {
            if (track.archivedAt)
                archived.insert(track.id);
            else if (track.cospaceId)
                in.laneSpaces.insert(track.id, *track.cospaceId);
        }
        // Stored times are whole seconds: the bounds are widened to whole
        // seconds here and applied exactly below.
        const qint64 lo = from.secondsSinceEpoch();
        const qint64 hi = to.secondsSinceEpoch() + 1;
        const auto candidates = data::selectRows<TaskBlock>(
            e,
            _live() && col(u"unscheduled") == val(qint64(0)) && col(u"start") >= val(lo) && col(u"start") <= val(hi),
            {_byStart()});
        for (const auto& b : candidates) {
            if (!archived.contains(b.trackId) && within(b.start, from, to))
                in.tasks.append(b);
        }
        in.allMarkers = data::selectRows<Marker>(e, std::nullopt, {sql::OrderTerm{col(u"time"), false}});
        for (const auto& m : in.allMarkers) {
            if (within(m.time, from, to))
                in.markers.append(m);
        }
        const auto stats = data::q::getAppStats(e);
        in.allowed = !stats || stats->notificationsEnabled;
        if (in.allowed)
            in.allowed = !models::QuietHours::decode(stats ? stats->quietHoursJson : std::nullopt).covers(now);
        return in;
    });

    auto occasions = models::Occasions::due(input.allMarkers, now);
    const auto service = _notifications();
    co_await service->sweep(std::move(input.tasks), input.allowed, std::move(input.laneSpaces),
                            std::move(input.markers), now, std::move(occasions));
    co_await _nudge(now, input.allowed);
}

Task<void> TaskRepository::_nudge(DateTime now, bool allowed)
{
    const auto keep = _self();
    try {
        // Deciding and recording the nudge is one transaction, so that two
        // overlapping sweeps cannot both send it.
        const NudgeDecision decision = co_await m_db->transaction([now, allowed](sql::Executor& e) {
            NudgeDecision d;
            const auto stats = data::q::getAppStats(e);
            const auto companion =
                models::CompanionSettings::decode(stats ? stats->companionJson : std::nullopt, now);
            d.before = NudgeMemory::decode(stats ? stats->nudgeJson : std::nullopt);

            const OpenTasks open = _openTasksIn(e, now);
            const qint64 openCount = open.count;
            const bool openToday = open.today;
            const bool active = open.active;
            QList<DateTime> completions;
            for (const auto& episode : companion.episodes) {
                if (episode.kind == models::EpisodeKind::taskCompleted)
                    completions.append(episode.time);
            }
            const std::optional<DateTime> lastSeen =
                companion.bond ? std::optional<DateTime>(companion.bond->seen) : std::nullopt;

            d.kind = models::Nudges::decide(active, !openToday, lastSeen, d.before, now, !allowed,
                                            models::Nudges::usualHour(completions), openCount);
            if (d.kind == NudgeKind::nothing)
                return d;
            std::tie(d.title, d.body) = models::Nudges::lines(d.kind, companion.onboarding.o, openCount);
            d.after = models::Nudges::after(d.kind, d.before, now);
            const NudgeMemory next = d.after;
            _writeSettingsIn(e, [next](const std::optional<data::AppStat>&) { return nudgeColumn(next); });
            return d;
        });
        if (decision.kind == NudgeKind::nothing)
            co_return;

        bool shown = false;
        try {
            co_await _notifications()->announce(decision.title, allowed, decision.body);
            shown = true;
        } catch (...) {
        }
        if (!shown) {
            // No notice went out: the memory goes back, unless another
            // sweep has written it since.
            const NudgeMemory before = decision.before;
            const NudgeMemory after = decision.after;
            co_await m_db->transaction([before, after](sql::Executor& e) {
                const auto stats = data::q::getAppStats(e);
                if (NudgeMemory::decode(stats ? stats->nudgeJson : std::nullopt) == after)
                    _writeSettingsIn(e, [before](const std::optional<data::AppStat>&) { return nudgeColumn(before); });
            });
        }
    } catch (...) {
        // A nudge is a courtesy: whatever failed, it is simply not sent.
    }
}

Task<models::QuietHours> TaskRepository::quietHours() const
{
    const auto keep = weak_from_this().lock();
    const auto stats = co_await m_db->getAppStats();
    co_return models::QuietHours::decode(stats ? stats->quietHoursJson : std::nullopt);
}

Task<NudgeMemory> TaskRepository::nudgeMemory() const
{
    const auto keep = weak_from_this().lock();
    const auto stats = co_await m_db->getAppStats();
    co_return NudgeMemory::decode(stats ? stats->nudgeJson : std::nullopt);
}

Task<void> TaskRepository::setNudgeMemory(NudgeMemory memory)
{
    const auto keep = _self();
    co_await _writeSettings([memory](const std::optional<data::AppStat>&) { return nudgeColumn(memory); });
}

Task<void> TaskRepository::setNotificationsEnabled(bool on)
{
    const auto keep = _self();
    co_await _writeSettings([on](const std::optional<data::AppStat>&) {
        data::AppStatsCompanion c;
        c.notificationsEnabled = on;
        return c;
    });
}

} // namespace tavrin::state
