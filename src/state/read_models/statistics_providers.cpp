/*
 * Turns the task store and the settings row into figures: level, streaks, consistency, focused
 * time, a selection's shared group, the timeline's floor. The streaks, consistency, focused time,
 * level totals and shared group run through queryOnEveryChange, which asks the store again when a
 * write names a row that passes the figure's row test. A test must therefore accept whatever row
 * can change its figure: one too wide costs a spare query, one too narrow leaves an old figure
 * standing. The level and the timeline floor each join a task read with the settings row.
 */
#include "state/read_models/statistics_providers.h"

#include "models/habits/show_up_days.h"
#include "models/tasks/task_block_x.h"
#include "platform/time/clock.h"
#include "state/read_models/read_model_steps.h"
#include "state/repository/task_repository_insights.h"
#include "state/repository/task_repository_provider.h"
#include "state/settings/app_stats_provider.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace tavrin::state {

using data::TaskBlock;
using read_models::changeQueryProvider;
using read_models::queryOnEveryChange;
using Repo = std::shared_ptr<TaskRepository>;

namespace {

// One point per 24 hours of focus, one per open day, half a point per repeat completion. For 2160
// focused minutes, 10 open days and 4 repeats: 1.5 + 10 + 2 = 13.5. The cast comes before the
// divisions so that part of a day still counts.
double experiencePoints(Duration focused, qint64 openDays, int repeatCompletions)
{
    return double(focused.inMinutes()) / 60 / 24 + double(openDays) + 0.5 * repeatCompletions;
}

// The open days of the settings row: none while it loads, 0 without a row.
// Made when asked for: the holder of the row is another file's.
auto openDaysSelection()
{
    return appStatsProvider.select([](const AppStatsValue& value) -> std::optional<qint64> {
        // Only a load with no earlier value gives none; while a reload still holds a value, the
        // count is taken from that.
        if (value.isLoading() && !value.hasValue())
            return std::nullopt;
        const data::AppStat* row = appStatsRow(value);
        return row ? row->totalOpenDays : 0;
    });
}

// The level once both its reads have answered: the store's totals, which do
// not wait for the settings row, and the open days.
struct LevelReads {
    StreamController<models::LevelProgress> out;
    std::optional<FocusTotals> totals;
    std::optional<qint64> openDays;
    Subscription sub;

    // Called after either read arrives, in whichever order. Should the open days go back to none,
    // nothing is sent and the last level stays.
    void publish()
    {
        if (totals && openDays)
            out.add(models::LevelProgress::fromXp(
                experiencePoints(totals->total, *openDays, totals->repeatCompletions)));
    }
};

// The rows each figure reads; a write of none of them leaves it as it was.
bool hasWorkedTime(const TaskBlock& row)
{
    // Compares the stored text without decoding it. A write that empties the list still passes,
    // because the row as it was is tested too.
    return row.completedSegmentsJson != QLatin1String("[]");
}

bool inStreak(const TaskBlock& row)
{
    // The state is not looked at, so a write to a planned task of a family also runs the query
    // again.
    return row.recurrenceId || row.streakGroupId;
}

bool countsForLevel(const TaskBlock& row)
{
    return hasWorkedTime(row) || inStreak(row);
}

bool countsForConsistency(const TaskBlock& row)
{
    // Completed and missed rows of the window, which only moves on.
    const models::BlockState state = models::TaskBlockX::blockState(row);
    return !row.unscheduled && (state == models::BlockState::completed || state == models::BlockState::missed) &&
           row.start >= insight_figures::consistencyStart(DateTime::now());
}

// Total and today's part come from one read, so the two belong to the same state of the store. The
// repository is taken by value, which keeps it alive across the wait.
Task<FocusStats> focusStatsOf(Repo r)
{
    const FocusTotals totals = co_await readFocusTotals(r);
    co_return FocusStats{totals.total, totals.today};
}

} // namespace

const Provider<models::ShowUpProgress> showUpProgressProvider(
    [](Ref& ref) {
        const AppStatsValue stats = ref.watch(appStatsProvider);
        const data::AppStat* row = appStatsRow(stats);
        if (!row)
            return models::ShowUpProgress{};
        return models::computeShowUp(models::decodeShowUpDays(row->showUpDaysJson), Clock::current().now());
    },
    QStringLiteral("showUpProgress"));

const StreamProvider<models::LevelProgress> levelProgressProvider =
    StreamProvider<models::LevelProgress>(
        [](Ref& ref) {
            auto s = std::make_shared<LevelReads>();
            // The callbacks hold only a weak pointer: the subscription lives inside this object,
            // so a strong one would make it keep itself alive. The dispose handler below holds the
            // owning reference.
            std::weak_ptr<LevelReads> weak = s;
            // Listened to, not watched: a new count of open days only publishes again with the
            // totals at hand, where a watch would rebuild the holder and repeat the store query.
            ref.listen(
                openDaysSelection(),
                [weak](const std::optional<qint64>& days) {
                    if (auto self = weak.lock()) {
                        self->openDays = days;
                        self->publish();
                    }
                },
                ListenOptions{.fireImmediately = true});
            // Today's part of the totals is not read here: the day's change
            // leaves the level as it was.
            s->sub = queryOnEveryChange<FocusTotals>(ref, QStringLiteral("the level"), readFocusTotals, countsForLevel)
                         .listen(
                             [weak](const FocusTotals& totals) {
                                 if (auto self = weak.lock()) {
                                     self->totals = totals;
                                     self->publish();
                                 }
                             },
                             [weak](std::exception_ptr error) {
                                 if (auto self = weak.lock())
                                     self->out.addError(error);
                             });
            ref.onDispose([s] { s->sub.cancel(); });
            return s->out.stream();
        },
        QStringLiteral("levelProgress"))
        .autoDispose();

// A new local date starts the query again even when no task was written.
const StreamProvider<std::optional<TaskRepository::BestStreak>> bestStreakProvider =
    changeQueryProvider<std::optional<TaskRepository::BestStreak>>(
        QStringLiteral("bestStreak"), QStringLiteral("the best streak"), [](Repo r) { return r->bestStreak(); },
        read_models::AboutToday::yes, inStreak);

const StreamProvider<int> combinedTaskStreakProvider =
    changeQueryProvider<int>(QStringLiteral("combinedTaskStreak"), QStringLiteral("the combined streak"),
                             [](Repo r) { return r->combinedTaskStreak(); }, read_models::AboutToday::yes, inStreak);

const StreamProvider<std::optional<double>> consistencyProvider =
    changeQueryProvider<std::optional<double>>(QStringLiteral("consistency"), QStringLiteral("the consistency"),
                                               [](Repo r) { return r->consistencyRatio(); },
                                               read_models::AboutToday::yes, countsForConsistency);

const StreamProvider<FocusStats> focusStatsProvider = changeQueryProvider<FocusStats>(
    QStringLiteral("focusStats"), QStringLiteral("the focused time"), focusStatsOf, read_models::AboutToday::yes,
    hasWorkedTime);

const Provider<bool> ambientGlowEnabledProvider(
    [](Ref& ref) {
        return ref.watch(appStatsProvider.select([](const AppStatsValue& value) {
            const data::AppStat* row = appStatsRow(value);
            // The glow counts as on until a row says otherwise.
            return !row || row->ambientGlowEnabled;
        }));
    },
    QStringLiteral("ambientGlowEnabled"));

// Gives one key per set of ids, so the same selection in another order shares a holder: b, a, b
// becomes "a,b". Sorting must come first, since unique drops only neighbouring duplicates. An id
// must not contain a comma, as the key is split at commas again below.
QString groupSelectionKey(const QStringList& ids)
{
    QStringList sorted = ids;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    return sorted.join(u',');
}

const StreamProviderFamily<std::optional<QString>, QString> sharedGroupIdProvider =
    StreamProviderFamily<std::optional<QString>, QString>(
        [](Ref& ref, const QString& key) {
            const QStringList ids = key.split(u',', Qt::SkipEmptyParts);
            // An empty selection has the empty key and is answered with none, without asking the
            // store.
            if (ids.isEmpty()) {
                StreamController<std::optional<QString>> none;
                none.add(std::nullopt);
                return none.stream();
            }
            // A set for the row test, which runs for each row a write names; the query itself
            // takes the list.
            const QSet<QString> named(ids.begin(), ids.end());
            return queryOnEveryChange<std::optional<QString>>(
                ref, QStringLiteral("the shared group of ") + key, [ids](Repo r) { return r->sharedGroupId(ids); },
                [named](const TaskBlock& row) { return named.contains(row.id); });
        },
        QStringLiteral("sharedGroupId"))
        .autoDispose();

const StreamProvider<std::optional<DateTime>> earliestBlockStartProvider(
    [](Ref& ref) {
        // The list comes ordered by start, tray rows included.
        return untilFirstError(ref.watch(taskRepositoryProvider)->watchAll().map([](const data::SharedRows<TaskBlock>& rows) {
            return rows.isEmpty() ? std::nullopt : std::optional<DateTime>(rows.first().start);
        }),
                               QStringLiteral("could not read the earliest task start"));
    },
    QStringLiteral("earliestBlockStart"));

const Provider<std::optional<DateTime>> timelineHistoryFloorProvider(
    [](Ref& ref) -> std::optional<DateTime> {
        const QList<DateTime> days =
            models::decodeShowUpDays(ref.watch(appStatsColumn(&data::AppStat::showUpDaysJson)));
        // Flattens two layers of "none": no value yet from the holder, and no tasks at all. The
        // floor can thus rest on the show-up days alone at first and move back once the tasks are
        // read.
        const std::optional<DateTime> firstBlock =
            ref.watch(earliestBlockStartProvider).valueOrNull().value_or(std::nullopt);
        // Taking the first day as the earliest relies on the decoded days being in ascending
        // order.
        std::optional<DateTime> earliest = days.isEmpty() ? std::nullopt : std::optional<DateTime>(days.first());
        if (firstBlock && (!earliest || *firstBlock < *earliest))
            earliest = firstBlock;
        if (!earliest)
            return std::nullopt;
        // Cut to local midnight before the margin is taken off: with a first day of 10 March and a
        // first task on 3 March at 15:00, the margin counts back from 3 March 00:00.
        return earliest->toLocal().dateOnly() - kHistoryMargin;
    },
    QStringLiteral("timelineHistoryFloor"));

} // namespace tavrin::state
