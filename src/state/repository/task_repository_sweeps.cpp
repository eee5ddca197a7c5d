// Housekeeping without a user's edit: automatic task states, retention
// trimming, attachment clearing, the daily app-open record, their two
// settings, and the erasure of all local data. The sweeps run every 20 s
// beside the user's edits, so each one decides and writes inside one
// transaction: a row the user changed or removed meanwhile is judged as it
// is now, and a removed row is never written back.

#include "state/repository/task_repository_edit.h"
#include "state/repository/task_repository_recurrence.h"
#include "state/repository/task_repository_settings.h"

#include "data/indexes.h"
#include "data/table_ops.h"
#include "models/companion/companion_settings.h"
#include "models/habits/show_up_days.h"
#include "models/tasks/task_block_x.h"
#include "models/time/formatting.h"
#include "platform/base/debug_log.h"
#include "platform/base/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <limits>

namespace tavrin::state {

using data::TaskBlock;
using models::BlockState;
using models::ClearAttachmentsPolicy;
using models::HistoryEventType;
using sql::col;
using sql::val;
namespace X = models::TaskBlockX;

namespace {

const QString kNoItems = QStringLiteral("[]");

// How many tasks one transaction of the retention pass trims.
constexpr qsizetype kRetentionShare = 50;

bool hasText(const std::optional<QString>& text)
{
    return text && !text->isEmpty();
}

bool holdsAttachments(const TaskBlock& row)
{
    return row.attachmentsJson != kNoItems || hasText(row.voiceNotePath);
}

// Rows whose state reads as upcoming or active: anything but the four
// settled names.
// Written out as the partial index of open tasks has it, so that the index
// serves the query.
sql::Expr openState()
{
    return sql::raw(data::openStatesSql());
}

std::optional<Duration> clearingAge(ClearAttachmentsPolicy policy)
{
    switch (policy) {
    case ClearAttachmentsPolicy::never: return std::nullopt;
    case ClearAttachmentsPolicy::after24h: return Duration::fromHours(24);
    case ClearAttachmentsPolicy::weekly: return Duration::fromHours(7 * 24);
    }
    return std::nullopt;
}

// The completion time, or none when the history does not read: such a row
// never qualifies, and one bad row must not stop the sweep for the others.
std::optional<DateTime> completionOf(const TaskBlock& row)
{
    try {
        return X::completedAt(row);
    } catch (const FormatError&) {
        return std::nullopt;
    }
}

// Removes a file or a folder with everything in it, one entry at a time, so
// that every entry that stays behind is named.
void removeTree(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink()) {
        QDir dir(path);
        const auto entries =
            dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const auto& entry : entries)
            removeTree(entry.absoluteFilePath());
        if (!QDir().rmdir(path))
            debugLine(QStringLiteral("could not delete ") + path, QStringLiteral("the folder could not be removed"));
        return;
    }
    QFile file(path);
    if (!file.remove())
        debugLine(QStringLiteral("could not delete ") + path, file.errorString());
}

// The oldest end a finished task may have to be trimmed, or none when
// nothing is trimmed.
std::optional<DateTime> retentionCutoff(int days, const DateTime& now)
{
    if (days < 1)
        return std::nullopt;
    try {
        return now - Duration::fromHours(std::int64_t(days) * 24);
    } catch (const InvalidArgument&) {
        // Further back than any time can be: nothing is that old.
        return std::nullopt;
    }
}

// The rows the retention pass may trim, but for their content. Stored times
// are whole seconds: end <= cutoff holds exactly for stored ends up to the
// cutoff's second.
sql::Expr retentionFilter(const DateTime& cutoff)
{
    // The partial index of untrimmed tasks serves it, not the flag's.
    return sql::raw(QStringLiteral("+\"deleted\" = 0")) && col(u"never_expires") == val(qint64(0)) &&
           sql::isNull(col(u"trimmed_at")) && sql::raw(data::trimmableStatesSql()) &&
           col(u"end") <= val(qint64(cutoff.secondsSinceEpoch()));
}

// The settings row's retention days, 0 when there is none.
int retentionDaysIn(sql::Executor& e)
{
    const auto stats = data::q::getAppStats(e);
    return stats ? int(std::clamp<qint64>(stats->retentionDays, 0, std::numeric_limits<int>::max())) : 0;
}

} // namespace

// ---- automatic states ----

Task<void> TaskRepository::syncAutoStates()
{
    const auto keep = _self();
    const DateTime now = DateTime::now();
    using Written = std::optional<models::CompanionSettings>;
    const Written companion = co_await _edit(QString(), [now](EditScope& s) -> Written {
        s.skipUndo();
        auto& e = s.executor();
        // Only rows that may change: started, or with an end before their
        // start (whose deadline can pass before the start does).
        const auto rows = s.blocks(
            // "+" keeps the flags off the index, so that the partial index
            // of open tasks serves the query.
            sql::raw(QStringLiteral("+\"deleted\" = 0 AND +\"unscheduled\" = 0")) && openState() &&
                (col(u"start") <= val(qint64(now.secondsSinceEpoch())) || col(u"end") < col(u"start")),
            {_byStart()});
        QList<TaskBlock> missed;
        for (const auto& row : rows) {
            const BlockState state = X::blockState(row);
            if (state != BlockState::upcoming && state != BlockState::active)
                continue;
            if (!row.neverExpires && !now.isBefore(X::graceDeadline(row))) {
                TaskBlock out = row;
                try {
                    out = _withHistory(row, HistoryEventType::missed, models::formatClock(row.end), now);
                } catch (const FormatError&) {
                    // The state still moves on; the unreadable history stays as stored.
                    debugLine(QStringLiteral("history of task ") + row.id, std::current_exception());
                    out.updatedAt = now;
                }
                out.state = models::toName(BlockState::missed);
                s.write(out, row);
                if (!row.title.trimmed().isEmpty())
                    missed.append(row);
            } else if (state == BlockState::upcoming && !now.isBefore(row.start)) {
                TaskBlock out = row;
                out.state = models::toName(BlockState::active);
                out.updatedAt = now;
                s.write(out, row);
            }
        }
        if (missed.isEmpty())
            return std::nullopt;

        models::CompanionSettings settings;
        _writeSettingsIn(e, [&](const std::optional<data::AppStat>& stored) {
            settings = models::CompanionSettings::decode(stored ? stored->companionJson : std::nullopt, now);
            for (const auto& row : missed) {
                models::CompanionEpisode episode;
                episode.kind = models::EpisodeKind::taskMissed;
                episode.subject = row.title;
                episode.time = now;
                settings.episodes = models::CompanionEpisodes::record(settings.episodes, episode);
            }
            data::AppStatsCompanion c;
            c.companionJson = std::optional<QString>(settings.encode());
            return c;
        });
        return settings;
    });
    // Written through to the cache as setCompanionSettings would.
    if (companion)
        m_cache->companionSettings = *companion;
}

// ---- retention ----

bool TaskRepository::_hasTrimmableContent(const TaskBlock& block)
{
    return !block.description.trimmed().isEmpty() || block.checklistJson != kNoItems ||
           hasText(block.canvasStrokesJson) || hasText(block.additionalPagesJson) ||
           block.attachmentsJson != kNoItems || hasText(block.voiceNotePath);
}

QList<TaskBlock> TaskRepository::_retentionCandidatesIn(sql::Executor& e, int days, const DateTime& now)
{
    const auto cutoff = retentionCutoff(days, now);
    if (!cutoff)
        return {};
    const auto rows = data::selectRows<TaskBlock>(e, retentionFilter(*cutoff), {_byStart()});
    QList<TaskBlock> out;
    for (const auto& row : rows)
        if (!cutoff->isBefore(row.end) && _hasTrimmableContent(row))
            out.append(row);
    return out;
}

Task<QList<TaskBlock>> TaskRepository::retentionCandidates(int days, std::optional<DateTime> now)
{
    const auto keep = _self();
    const DateTime at = now.value_or(DateTime::now());
    co_return co_await m_db->run([days, at](sql::Executor& e) { return _retentionCandidatesIn(e, days, at); });
}

Task<void> TaskRepository::applyRetention()
{
    const auto keep = _self();
    const DateTime now = DateTime::now();
    // Undo and redo wait for the whole pass: it is one step.
    const auto pending = m_undo->beginEdit();
    // Which rows to trim is read beside the writer. A store of years can
    // have thousands: they are trimmed a share at a time, each share in a
    // transaction of its own that judges its rows again as they are then,
    // so that the writes issued meanwhile go between the shares instead of
    // waiting for all of them.
    const auto reader = m_db->readingView();
    QStringList ids;
    {
        std::exception_ptr failure;
        try {
            ids = co_await reader->run([now](sql::Executor& e) {
                QStringList out;
                for (const auto& row : _retentionCandidatesIn(e, retentionDaysIn(e), now))
                    out.append(row.id);
                return out;
            });
        } catch (...) {
            failure = std::current_exception();
        }
        reader->endReading();
        if (failure)
            std::rethrow_exception(failure);
    }
    ChangeSet step;
    step.label = QStringLiteral("Trim old tasks");
    std::exception_ptr failure;
    for (qsizetype from = 0; from < ids.size(); from += kRetentionShare) {
        try {
            ChangeSet share = co_await m_db->transaction(
                [now, among = ids.mid(from, kRetentionShare), held = m_db->heldAllTasks()](sql::Executor& e) {
                    EditScope s(e, QString(), held);
                    const auto cutoff = retentionCutoff(retentionDaysIn(e), now);
                    if (!cutoff)
                        return s.takeChangeSet();
                    QList<sql::Value> keys;
                    keys.reserve(among.size());
                    for (const QString& id : among)
                        keys.append(id);
                    // Found by their ids alone, and judged here: with the
                    // retention terms in the query SQLite walked every task
                    // the partial index of untrimmed ones holds, thousands
                    // for a share of 50, to find them.
                    const auto rows = s.blocks(sql::isIn(col(u"id"), std::move(keys)) &&
                                                   sql::raw(QStringLiteral("+\"deleted\" = 0")),
                                               {_byStart()});
                    QStringList trimmed;
                    for (const auto& row : rows) {
                        const BlockState state = X::blockState(row);
                        if (row.deleted || row.neverExpires || row.trimmedAt ||
                            (state != BlockState::completed && state != BlockState::missed &&
                             state != BlockState::cancelled) ||
                            cutoff->isBefore(row.end) || !_hasTrimmableContent(row))
                            continue;
                        trimmed.append(row.id);
                        TaskBlock out = row;
                        out.description = QString();
                        out.checklistJson = kNoItems;
                        out.canvasStrokesJson = std::nullopt;
                        out.additionalPagesJson = std::nullopt;
                        out.attachmentsJson = kNoItems;
                        out.voiceNotePath = std::nullopt;
                        out.trimmedAt = now;
                        out.updatedAt = now;
                        s.write(out, row);
                        data::deleteRows<data::ContentVersion>(e, col(u"block_id") == val(row.id));
                    }
                    // The text index takes the trimmed rows in now: a pass over
                    // thousands would otherwise leave it that many rows behind
                    // while writes keep the worker busy, and every search
                    // meanwhile reads them all as they are. Only these rows:
                    // what other writes left noted is the idle shares' work,
                    // and taken in here it held the worker for hundreds of
                    // milliseconds a share.
                    data::takeTextIndexRowsOf(e, trimmed);
                    return s.takeChangeSet();
                });
            for (auto& [id, image] : share.beforeBlocks.entries())
                step.beforeBlocks.put(id, image);
            for (auto& [id, image] : share.afterBlocks.entries())
                step.afterBlocks.put(id, image);
        } catch (...) {
            // The shares written stay written, and undoable.
            failure = std::current_exception();
            break;
        }
    }
    _record(std::move(step));
    if (failure)
        std::rethrow_exception(failure);
}

// ---- attachment clearing ----

QList<TaskBlock> TaskRepository::_attachmentClearCandidatesIn(sql::Executor& e, ClearAttachmentsPolicy policy,
                                                              const DateTime& now)
{
    const auto age = clearingAge(policy);
    if (!age)
        return {};
    const DateTime latest = now - *age;
    const auto rows = data::selectRows<TaskBlock>(
        e,
        _live() && col(u"state") == val(models::toName(BlockState::completed)) &&
            (col(u"attachments_json") != val(kNoItems) ||
             (sql::isNotNull(col(u"voice_note_path")) && col(u"voice_note_path") != val(QString()))),
        {_byStart()});
    QList<TaskBlock> out;
    for (const auto& row : rows) {
        if (!holdsAttachments(row))
            continue;
        const auto completed = completionOf(row);
        if (completed && !latest.isBefore(*completed))
            out.append(row);
    }
    return out;
}

Task<QList<TaskBlock>> TaskRepository::attachmentClearCandidates(ClearAttachmentsPolicy policy)
{
    const auto keep = _self();
    const DateTime now = DateTime::now();
    co_return co_await m_db->run(
        [policy, now](sql::Executor& e) { return _attachmentClearCandidatesIn(e, policy, now); });
}

Task<void> TaskRepository::sweepAttachmentClearing()
{
    const auto keep = _self();
    const DateTime now = DateTime::now();
    co_await _edit(QStringLiteral("Clear old attachments"), [now](EditScope& s) {
        auto& e = s.executor();
        const auto stats = data::q::getAppStats(e);
        const auto policy = models::ClearAttachmentsPolicyX::fromName(
            stats ? stats->clearAttachmentsPolicy : models::toName(ClearAttachmentsPolicy::never));
        for (const auto& row : _attachmentClearCandidatesIn(e, policy, now)) {
            TaskBlock out = row;
            out.attachmentsJson = kNoItems;
            out.voiceNotePath = std::nullopt;
            s.write(out, row);
        }
        return Nothing{};
    });
}

// ---- the two policies ----

Task<void> TaskRepository::setRetentionDays(int days)
{
    const auto keep = _self();
    co_await _writeSettings([days](const std::optional<data::AppStat>&) {
        data::AppStatsCompanion c;
        c.retentionDays = qint64(days);
        return c;
    });
}

Task<void> TaskRepository::setClearAttachmentsPolicy(ClearAttachmentsPolicy policy)
{
    const auto keep = _self();
    co_await _writeSettings([policy](const std::optional<data::AppStat>&) {
        data::AppStatsCompanion c;
        c.clearAttachmentsPolicy = models::toName(policy);
        return c;
    });
}

// ---- the app-open record ----

Task<void> TaskRepository::recordAppOpen()
{
    const auto keep = _self();
    const DateTime now = DateTime::now();
    const DateTime today = now.dateOnly();
    co_await m_db->transaction([now, today](sql::Executor& e) {
        const auto stored = data::q::getAppStats(e);
        // One count per calendar day, however often the app opens.
        if (stored && stored->lastOpenedDay && stored->lastOpenedDay->isSameDay(today))
            return Nothing{};
        _writeSettingsIn(e, [&](const std::optional<data::AppStat>& row) {
            data::AppStatsCompanion c;
            c.lastOpenedDay = std::optional<DateTime>(today);
            if (!row) {
                c.openStreak = qint64(1);
                c.bestOpenStreak = qint64(1);
                c.totalOpenDays = qint64(1);
                c.showUpDaysJson = std::optional<QString>(models::encodeShowUpDays({today}));
                return c;
            }
            // The previous calendar day, also across a daylight-saving change.
            const bool yesterday = row->lastOpenedDay && DateTime::daysBetweenDates(*row->lastOpenedDay, today) == 1;
            const qint64 streak = yesterday ? row->openStreak + 1 : 1;
            c.openStreak = streak;
            c.bestOpenStreak = std::max(row->bestOpenStreak, streak);
            c.totalOpenDays = row->totalOpenDays + 1;
            c.showUpDaysJson = std::optional<QString>(
                models::encodeShowUpDays(models::recordShowUpDay(models::decodeShowUpDays(row->showUpDaysJson), now)));
            return c;
        });
        return Nothing{};
    });
}

// ---- erasing everything ----

Task<void> TaskRepository::wipeAllData()
{
    const auto keep = _self();
    m_cache->companionSettings.reset();
    // Cleared before the wipe so that no undo can start from the old steps,
    // and again after it for a step whose undo was already under way.
    m_undo->clear();
    co_await m_db->transaction([](sql::Executor& e) { data::q::wipeAllData(e); });
    m_undo->clear();

    const QString support = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (support.isEmpty())
        co_return;
    for (const auto& name : {QStringLiteral("attachments"), QStringLiteral("voice")}) {
        const QString folder = QDir(support).filePath(name);
        if (QFileInfo(folder).exists() || QFileInfo(folder).isSymLink())
            removeTree(folder);
    }
}

} // namespace tavrin::state
