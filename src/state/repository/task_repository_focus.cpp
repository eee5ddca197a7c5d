/*
 * Plans focus sessions as runs of sprint and break blocks, reports their progress, keeps the row
 * of a running timed session up to date, and schedules spaced reviews. A planned session has no
 * record of its own: its blocks share a group id, and progress is recounted from those rows on
 * each request. The timed-session calls work on one row by id, and extending or finalizing it
 * skips undo. A review chains completing, duplicating and rescheduling a block, with the new
 * spacing values carried by the copy.
 */
#include "state/repository/task_repository_edit.h"
#include "state/repository/task_repository_focus.h"

#include "data/table_ops.h"
#include "models/tasks/task_block_x.h"
#include "models/time/formatting.h"
#include "platform/base/errors.h"

#include <utility>

namespace tavrin::state {

using data::TaskBlock;
using models::BlockState;
using models::HistoryEventType;
using sql::col;
using sql::val;
namespace X = models::TaskBlockX;

namespace {

constexpr quint32 kSprintColor = 0xFF8B5CF6;
constexpr quint32 kBreakColor = 0xFF2DD4C7;
// This text is also the marker for breaks: progressOf skips rows by comparing titles with it. If
// it changes, breaks already stored under the old text start counting as sprints.
const QString kBreakTitle = QStringLiteral("Break");
const QString kFocusTitle = QStringLiteral("Focus session");


// Counts sprints only. A four-round session with rests has seven rows, four sprints and three
// breaks, so with two sprints completed the result is 2 done of 4.
TaskRepository::FocusSessionProgress progressOf(const QList<TaskBlock>& rows, const QString& groupId)
{
    TaskRepository::FocusSessionProgress progress;
    for (const auto& row : rows) {
        if (row.deleted || row.groupId != groupId || row.title == kBreakTitle)
            continue;
        ++progress.total;
        if (X::blockState(row) == BlockState::completed)
            ++progress.done;
    }
    return progress;
}

// At least one round guarantees that createFocusSession builds a non-empty list, which its front()
// and back() calls depend on. A rest of zero is allowed and means no break rows; a work period of
// zero is refused because it would give sprints without length.
void checkTemplate(const models::FocusTemplate& focusTemplate)
{
    if (focusTemplate.rounds < 1)
        throw InvalidArgument(QStringLiteral("A focus session needs at least one round"));
    if (focusTemplate.work <= Duration::zero())
        throw InvalidArgument(QStringLiteral("A focus session's work period must be longer than zero"));
    if (focusTemplate.rest.isNegative())
        throw InvalidArgument(QStringLiteral("A focus session's break cannot be negative"));
}

// The live, non-deleted row of a timed session, read inside the edit.
std::optional<TaskBlock> liveRow(EditScope& s, const QString& id)
{
    auto row = s.block(id);
    if (!row || row->deleted)
        return std::nullopt;
    return row;
}

} // namespace

// Only builds the row. The shared groupId is what ties it to its session, and createFocusSession
// sets the final times and track before inserting it.
TaskBlock TaskRepository::_sessionBlock(const QString& title, quint32 color, const DateTime& start, const DateTime& end,
                                        const QString& groupId, const QString& templateName, const DateTime& now) const
{
    TaskBlock row = _newRow(_newId(), title, color, start, end, now,
                            QStringLiteral("From ") + templateName + QStringLiteral(" template"));
    row.groupId = groupId;
    return row;
}

// ---- planned sessions ----

Task<QList<TaskBlock>> TaskRepository::createFocusSession(DateTime start, models::FocusTemplate focusTemplate,
                                                          std::optional<QString> title)
{
    const auto keep = _self();
    checkTemplate(focusTemplate);
    const DateTime now = DateTime::now();
    const QString groupId = _newId();
    const QString label = title ? title->trimmed() : QString();
    // A missing or blank title falls back to the template's name. The undo label and the "From ...
    // template" text use the template's name in either case.
    const QString sprintTitle = label.isEmpty() ? focusTemplate.name : label;
    const int rounds = focusTemplate.rounds;

    QList<TaskBlock> blocks;
    DateTime t = start;
    // Lays the blocks end to end from the requested start. With two rounds, 25 minutes of work and
    // 5 of rest from 9:00, this gives a sprint 9:00-9:25, a break 9:25-9:30 and a sprint
    // 9:30-9:55.
    for (int i = 1; i <= rounds; ++i) {
        QString name = sprintTitle;
        if (rounds > 1)
            name += QStringLiteral(" \u00B7 %1/%2").arg(i).arg(rounds);
        const DateTime sprintEnd = t + focusTemplate.work;
        blocks.append(_sessionBlock(name, kSprintColor, t, sprintEnd, groupId, focusTemplate.name, now));
        t = sprintEnd;
        // No break follows the last round, so the session's range ends with a sprint.
        if (i < rounds && focusTemplate.rest > Duration::zero()) {
            const DateTime breakEnd = t + focusTemplate.rest;
            blocks.append(
                _sessionBlock(kBreakTitle, kBreakColor, t, breakEnd, groupId, focusTemplate.name, now));
            t = breakEnd;
        }
    }

    const QString undoLabel = QStringLiteral("Start ") + focusTemplate.name + QStringLiteral(" session");
    co_return co_await _edit(undoLabel, [this, blocks](EditScope& s) {
        const DateTime first = blocks.front().start;
        // The session moves as one piece, so its breaks stay between its sprints.
        const Placement placed =
            _placeRangeIn(s.executor(), first, blocks.back().end, QStringLiteral("default"), std::nullopt);
        // One shift applies to all the blocks. If the session asked for 9:00 and was placed at
        // 9:40, each start and end moves by 40 minutes, which keeps lengths and order.
        const Duration shift = placed.start - first;
        QList<TaskBlock> out;
        out.reserve(blocks.size());
        // Copies each row because the captured list is const inside the lambda.
        for (TaskBlock row : blocks) {
            row.start = row.start + shift;
            row.end = row.end + shift;
            row.trackId = placed.trackId;
            s.insert(row);
            out.append(std::move(row));
        }
        return out;
    });
}

Task<std::optional<TaskRepository::LiveFocusSession>> TaskRepository::liveFocusSession() const
{
    const DateTime now = DateTime::now();
    co_return co_await m_db->run([now](sql::Executor& e) -> std::optional<LiveFocusSession> {
        // Grouped rows that have not ended: the few of today and later.
        const auto rows = data::selectRows<TaskBlock>(
            e,
            sql::isNotNull(col(u"group_id")) && col(u"end") >= val(now.secondsSinceEpoch()) &&
                sql::raw(QStringLiteral("+\"deleted\" = 0 AND +\"unscheduled\" = 0")),
            {_byStart()});
        for (const auto& row : rows) {
            // The start is inclusive and the end exclusive. When a sprint ends at 9:25 and its
            // break begins then, 9:25 belongs to the break. The query's end test also admits rows
            // ending in the current second, so this check is still needed.
            if (row.start.isAfter(now) || !row.end.isAfter(now))
                continue;
            // Rows come by start, so the first match is the earliest.
            const FocusSessionProgress progress = progressOf(
                data::selectRows<TaskBlock>(e, col(u"group_id") == val(*row.groupId) && _live()), *row.groupId);
            // Happens when the group's remaining live rows are all breaks. The search stops here
            // and does not try a later overlapping row.
            if (progress.total == 0)
                return std::nullopt;
            // The title is that of the running row, so during a break it reads "Break" while the
            // counts still refer to sprints.
            return LiveFocusSession{progress.done, row.title, progress.total};
        }
        return std::nullopt;
    });
}

Task<TaskRepository::FocusSessionProgress> TaskRepository::focusSessionProgress(QString groupId) const
{
    const auto rows = co_await m_db->run([groupId](sql::Executor& e) {
        return data::selectRows<TaskBlock>(e, col(u"group_id") == val(groupId) && _live());
    });
    co_return progressOf(rows, groupId);
}

// ---- the timed session ----

Task<void> TaskRepository::extendFocusSession(QString id, DateTime newEnd)
{
    const auto keep = _self();
    const DateTime now = DateTime::now();
    co_await _edit(QString(), [id, newEnd, now](EditScope& s) {
        s.skipUndo();
        // A row removed or trashed meanwhile is never written back.
        auto row = liveRow(s, id);
        // The new end is compared with the start, not with the current end, so a call may also
        // shorten the session. An end at or before the start leaves the row as it was.
        if (row && newEnd.isAfter(row->start)) {
            row->end = newEnd;
            row->updatedAt = now;
            s.write(*row);
        }
        return Nothing{};
    });
}

Task<void> TaskRepository::finalizeFocusSession(QString id, DateTime end)
{
    const auto keep = _self();
    const DateTime now = DateTime::now();
    co_await _edit(QString(), [id, end, now](EditScope& s) {
        s.skipUndo();
        auto row = liveRow(s, id);
        if (!row)
            return Nothing{};
        // An end at or before the start is replaced by one minute after it, so the length is
        // always positive. A start and end of 10:00:00 gives 10:01:00, while an end of 10:00:20 is
        // kept as 20 seconds.
        const DateTime stop = end.isAfter(row->start) ? end : row->start + Duration::fromSeconds(60);
        const Duration length = stop - row->start;
        row->end = stop;
        row->title = kFocusTitle + QStringLiteral(" \u00B7 ") + models::formatDuration(length);
        // The planned length is overwritten with the actual one, so the finished row shows no gap
        // between plan and result.
        row->originalPlannedSeconds = length.inSeconds();
        row->state = models::toName(BlockState::completed);
        row->completionRatio = 1.0;
        // One segment spans the whole row, in agreement with the completion ratio of 1.0.
        row->completedSegmentsJson = models::encodeCompletedSegments({models::CompletedSegment{row->start, stop}});
        row->updatedAt = now;
        s.write(*row);
        return Nothing{};
    });
}

// Removes the row itself instead of marking it deleted, so a discarded session does not turn up in
// the trash. The check and the delete share one transaction, so the row cannot be trashed between
// them.
Task<void> TaskRepository::discardFocusSession(QString id)
{
    const auto keep = _self();
    co_await m_db->transaction([id](sql::Executor& e) {
        // A session the user trashed stays in the trash.
        const auto row = data::q::getBlock(e, id);
        if (row && !row->deleted)
            data::deleteRows<TaskBlock>(e, data::byId(id));
        return Nothing{};
    });
}

// ---- adaptive review ----

Task<std::optional<TaskBlock>> TaskRepository::enableAdaptiveSpacing(QString id)
{
    const auto keep = _self();
    const DateTime now = DateTime::now();
    co_return co_await _mutate(
        std::move(id),
        [now](const TaskBlock& row) {
            TaskBlock out = row;
            // These are the same starting values reviewAdaptive falls back on. Enabling again on a
            // block that already has spacing resets it to them.
            out.adaptiveIntervalDays = 1;
            out.adaptiveEaseFactor = 2.5;
            out.updatedAt = now;
            return out;
        },
        QStringLiteral("Enable adaptive spacing"));
}

Task<std::optional<TaskBlock>> TaskRepository::disableAdaptiveSpacing(QString id)
{
    const auto keep = _self();
    const DateTime now = DateTime::now();
    co_return co_await _mutate(
        std::move(id),
        [now](const TaskBlock& row) {
            TaskBlock out = row;
            out.adaptiveIntervalDays = std::nullopt;
            out.adaptiveEaseFactor = std::nullopt;
            out.updatedAt = now;
            return out;
        },
        QStringLiteral("Disable adaptive spacing"));
}

Task<TaskBlock> TaskRepository::reviewAdaptive(QString id, models::AdaptiveGrade grade)
{
    const auto keep = _self();
    const auto pending = m_undo->beginEdit();
    // Read before the block is completed and copied, since the next interval is worked out from
    // the spacing values it holds now.
    const auto task = co_await m_db->getBlock(id);
    if (!task)
        throw InvalidArgument(QStringLiteral("No block with id ") + id);
    const models::AdaptiveReview review = models::nextAdaptiveReview(
        grade, task->adaptiveIntervalDays.value_or(1), task->adaptiveEaseFactor.value_or(2.5));

    co_await complete(id);
    const TaskBlock copy = co_await duplicateBlock(id, true);

    const DateTime now = DateTime::now();
    // Calendar days, so the review keeps its clock time across a daylight-saving change.
    const DateTime start = now.addDays(review.intervalDays);
    // The day count starts from the moment of review, not from the block's old slot, and the
    // length comes from the copy. With an interval of 6 days, a 45-minute block reviewed on Monday
    // at 14:00 asks for Sunday 14:00-14:45.
    const DateTime end = start + (copy.end - copy.start);
    const auto scheduled = co_await _edit(
        QStringLiteral("Schedule next review"), [this, copyId = copy.id, start, end, review, now](EditScope& s) {
            // The copy was made in an earlier step and may be gone by now, so it is read again
            // inside this edit.
            const auto current = s.block(copyId);
            if (!current)
                return std::optional<TaskBlock>{};
            // Placement and the write are one transaction, so nothing can take the slot between them.
            const Placement placed = _placeRangeIn(s.executor(), start, end, current->trackId, copyId);
            return _mutateIn(s, copyId, [&](const TaskBlock& row) {
                TaskBlock out = row;
                out.start = placed.start;
                out.end = placed.end;
                out.trackId = placed.trackId;
                // The new interval and ease go on the copy, so the next review of that copy
                // continues from them.
                out.adaptiveIntervalDays = review.intervalDays;
                out.adaptiveEaseFactor = review.easeFactor;
                out.updatedAt = now;
                return out;
            });
        });
    // If the scheduling edit returned no row, the caller gets the copy as it was first made,
    // without the new times.
    co_return scheduled.value_or(copy);
}

// ---- pomodoro settings ----

Task<void> TaskRepository::setPomodoro(bool enabled, int workMinutes, int breakMinutes)
{
    const auto keep = _self();
    // Both durations are written even when enabled is false, so turning the timer off still stores
    // the minutes passed in.
    co_await _writeSettings([enabled, workMinutes, breakMinutes](const std::optional<data::AppStat>&) {
        data::AppStatsCompanion c;
        c.pomodoroEnabled = enabled;
        c.pomodoroWorkMinutes = qint64(workMinutes);
        c.pomodoroBreakMinutes = qint64(breakMinutes);
        return c;
    });
}

} // namespace tavrin::state
