/*
 * Changes the fields of stored tasks: title, color, dates, seal, state, tags, custom fields and
 * comments. Simple setters build a function from the stored row to the changed one and pass it,
 * with an undo label, to _mutate or _mutateSynced. Where a result also depends on other stored
 * data, the method opens _edit and reads and writes through its EditScope, so that both happen in
 * one transaction and are recorded as one undo step. Completing a task also writes reward points
 * and the companion's episode in that transaction; the settings cache, the sound and the lesson
 * follow once it is stored. The companion's learning hears new titles and comments after the
 * commit as well, unless the task is excluded.
 */
#include "state/read_models/use_counts.h"
#include "state/repository/row_writes.h"
#include "state/repository/task_repository_edit.h"
#include "state/repository/task_repository_fields.h"
#include "state/repository/task_repository_settings.h"
#include "state/repository/written_companion.h"

#include "data/table_ops.h"
#include "models/companion/companion_settings.h"
#include "models/habits/lessons.h"
#include "models/tasks/seal_code.h"
#include "models/tasks/tags_properties.h"
#include "models/tasks/task_block_x.h"
#include "models/time/formatting.h"
#include "platform/base/debug_log.h"
#include "platform/base/errors.h"
#include "platform/sql/sql_error.h"

#include <QMap>

#include <algorithm>
#include <cmath>
#include <exception>

namespace tavrin::state {

using data::TaskBlock;
using models::BlockState;
using models::HistoryEventType;

namespace {

using Changed = std::optional<TaskBlock>;

// An edit's row and whether its task keeps away from the companion's learning.
struct LearnedEdit {
    // Empty when the edit produced no row; callers test it before they pass the text on to the
    // companion.
    Changed row;
    bool excluded = false;
};

// Works on a copy, so the row passed in keeps its old update time.
TaskBlock touched(const TaskBlock& row, const DateTime& now)
{
    TaskBlock out = row;
    out.updatedAt = now;
    return out;
}

// An edit that stamps the update time and then applies change to the copy.
template <typename Change>
TaskRepository::Edit touching(const DateTime& now, Change change)
{
    // The time is fixed when the edit is built, not when it runs. The closure is not mutable, so
    // change must be callable as const; it runs after the stamp and sees the new update time.
    return [now, change = std::move(change)](const TaskBlock& row) {
        TaskBlock out = touched(row, now);
        change(out);
        return out;
    };
}

// The lead brings its own trailing space: "Recolor " and 3 give "Recolor 3 blocks".
QString countedLabel(const QString& lead, qsizetype count)
{
    return lead + QString::number(count) + QStringLiteral(" blocks");
}

} // namespace

// ---- learning ----

Task<bool> TaskRepository::_excludedFromLearning(QString id) const
{
    // A row that is not found counts as not excluded.
    const auto row = co_await m_db->getBlock(std::move(id));
    co_return row && row->excludeFromLearning;
}

// ---- plain fields ----

Task<std::optional<TaskBlock>> TaskRepository::setTitle(QString id, QString title)
{
    const auto keep = _self();
    const DateTime now = DateTime::now();
    // The exclusion is read in the edit's own transaction; the companion hears
    // the title only once it is stored.
    const LearnedEdit done = co_await _edit(QStringLiteral("Rename block"), [this, id, title, now](EditScope& s) {
        // Read through the scope before the change, so the flag and the new title belong to the
        // same state of the row.
        const auto stored = s.block(id);
        LearnedEdit out;
        out.excluded = stored && stored->excludeFromLearning;
        out.row = _mutateSyncedIn(s, id, [title, now](const TaskBlock& row) {
            TaskBlock out = row;
            out.title = title;
            return _withHistory(out, HistoryEventType::titleChanged, title, now);
        });
        return out;
    });
    // The key depends on the block alone, so a later rename reports its title under the same key
    // as the one before. Comments get a key of their own each time.
    if (done.row && !done.excluded)
        m_companion.learning->sawText(title, QStringLiteral("title:") + id);
    co_return done.row;
}

Task<std::optional<TaskBlock>> TaskRepository::setColor(QString id, quint32 color)
{
    const auto keep = _self();
    const DateTime now = DateTime::now();
    co_return co_await _mutateSynced(
        std::move(id),
        [color, now](const TaskBlock& row) {
            TaskBlock out = row;
            // Widened from unsigned, so a color with its top bit set stays positive: 0xFF336699 is
            // stored as 4281558681.
            out.colorValue = qint64(color);
            return _withHistory(out, HistoryEventType::colorChanged, QString(), now);
        },
        QStringLiteral("Change color"));
}

Task<std::optional<TaskBlock>> TaskRepository::setPriority(QString id, models::TaskPriority priority)
{
    const auto keep = _self();
    const DateTime now = DateTime::now();
    const QString name = models::toName(priority);
    co_return co_await _mutateSynced(
        std::move(id),
        touching(now, [name](TaskBlock& out) { out.priority = name; }),
        QStringLiteral("Set priority"));
}

Task<std::optional<TaskBlock>> TaskRepository::setRating(QString id, std::optional<int> rating)
{
    const auto keep = _self();
    const DateTime now = DateTime::now();
    // Text for the history entry: a rating of 4 reads "4★", an absent one "Cleared".
    const QString detail = rating ? QString::number(*rating) + QStringLiteral("★") : QStringLiteral("Cleared");
    co_return co_await _mutate(
        std::move(id),
        [rating, detail, now](const TaskBlock& row) {
            TaskBlock out = row;
            out.rating = rating ? std::optional<qint64>(*rating) : std::nullopt;
            return _withHistory(out, HistoryEventType::ratingSet, detail, now);
        },
        QStringLiteral("Rate block"));
}

Task<std::optional<TaskBlock>> TaskRepository::setHighFocus(QString id, bool highFocus)
{
    const auto keep = _self();
    const DateTime now = DateTime::now();
    co_return co_await _mutateSynced(
        std::move(id),
        touching(now, [highFocus](TaskBlock& out) { out.highFocus = highFocus; }),
        QStringLiteral("Toggle focus"));
}

Task<std::optional<TaskBlock>> TaskRepository::setDueDate(QString id, std::optional<DateTime> dueAt)
{
    const auto keep = _self();
    const DateTime now = DateTime::now();
    co_return co_await _mutateSynced(
        std::move(id),
        touching(now, [dueAt](TaskBlock& out) { out.dueAt = dueAt; }),
        QStringLiteral("Set due date"));
}

// The undo label follows the new value, so the history tells switching expiry off from switching
// it on again.
Task<std::optional<TaskBlock>> TaskRepository::setNeverExpires(QString id, bool neverExpires)
{
    const auto keep = _self();
    const DateTime now = DateTime::now();
    co_return co_await _mutate(
        std::move(id),
        touching(now, [neverExpires](TaskBlock& out) { out.neverExpires = neverExpires; }),
        neverExpires ? QStringLiteral("Never expires") : QStringLiteral("Expires again"));
}

Task<std::optional<TaskBlock>> TaskRepository::setIcon(QString id, std::optional<QString> icon)
{
    const auto keep = _self();
    const DateTime now = DateTime::now();
    // Stays empty for a missing or blank icon, which clears the column; other text is stored
    // without its outer spaces.
    std::optional<QString> stored;
    if (icon && !icon->trimmed().isEmpty())
        stored = icon->trimmed();
    co_return co_await _mutateSynced(
        std::move(id),
        touching(now, [stored](TaskBlock& out) { out.icon = stored; }),
        QStringLiteral("Set icon"));
}

// ---- seal ----

Task<std::optional<TaskBlock>> TaskRepository::setSeal(QString id, QString code, int delayMinutes)
{
    const auto keep = _self();
    // Hashed before the edit is built, so the edit carries the hash and not the code.
    const QString hash = models::hashSealCode(code);
    co_return co_await _mutate(
        std::move(id),
        [hash, delayMinutes](const TaskBlock& row) {
            TaskBlock out = row;
            out.sealCodeHash = hash;
            out.sealDelayMinutes = qint64(delayMinutes);
            return out;
        },
        QStringLiteral("Set seal"));
}

// Resets both columns that setSeal fills, so no delay is left behind without a code.
Task<std::optional<TaskBlock>> TaskRepository::clearSeal(QString id)
{
    const auto keep = _self();
    co_return co_await _mutate(
        std::move(id),
        [](const TaskBlock& row) {
            TaskBlock out = row;
            out.sealCodeHash.reset();
            out.sealDelayMinutes.reset();
            return out;
        },
        QStringLiteral("Remove seal"));
}

// False for every code, an empty one too, when the row has no seal; a caller that wants to let
// unsealed rows through must test for that itself. The delay plays no part here.
bool TaskRepository::checkSealCode(const TaskBlock& row, const QString& code)
{
    return row.sealCodeHash && models::hashSealCode(code) == *row.sealCodeHash;
}

// ---- worked time and states ----

Task<std::optional<TaskBlock>> TaskRepository::logTimeSegment(QString id, DateTime start, DateTime end)
{
    const auto keep = _self();
    const DateTime now = DateTime::now();
    co_return co_await _mutate(
        std::move(id),
        [start, end, now](const TaskBlock& row) {
            auto segments = models::TaskBlockX::completedSegments(row);
            // Appended as given, even where it overlaps time logged earlier; complete(), by
            // contrast, adds just the part not yet covered.
            segments.append(models::CompletedSegment{start, end});
            TaskBlock out = touched(row, now);
            out.completedSegmentsJson = models::encodeCompletedSegments(segments);
            return out;
        },
        QStringLiteral("Log time"));
}

int TaskRepository::_pointsFor(models::TaskPriority priority)
{
    // No default case, so a compiler can warn when a new priority is added without points.
    switch (priority) {
    case models::TaskPriority::none:
        return 5;
    case models::TaskPriority::low:
        return 8;
    case models::TaskPriority::medium:
        return 10;
    case models::TaskPriority::high:
        return 15;
    case models::TaskPriority::anyhow:
        return 20;
    }
    // Reached for a value outside the listed priorities, which then earns the same as none.
    return 5;
}

// Completes the task and, if it was not completed before, awards its points and records the
// companion's episode, all in one transaction. The cache is brought up to date after the commit;
// the sound and the end of a lesson come last, and their failures are logged, not thrown.
Task<std::optional<TaskBlock>> TaskRepository::complete(QString id)
{
    const auto keep = _self();
    const DateTime now = DateTime::now();
    struct Outcome {
        Changed row;
        bool firstCompletion = false;
        // The title as read in the transaction, kept for the lesson check that happens after the
        // commit.
        QString titleBefore;
        std::optional<models::CompanionSettings> companion; // as written with the episode
    };
    // The check of the stored state and the points it earns commit together
    // with the completion, so two quick completes cannot both award.
    const Outcome done = co_await _edit(QStringLiteral("Complete block"), [this, id, now](EditScope& s) {
        Outcome out;
        // Must be read before the change below: its state tells whether this is a first
        // completion, while the changed row says completed either way. A missing row leaves the
        // outcome empty, and the caller gets no row.
        const auto before = s.block(id);
        if (!before)
            return out;
        out.row = _mutateIn(s, id, [now](const TaskBlock& row) {
            // The logged end is held within the block. For a block from 9:00 to 10:00, completing
            // at 9:40 logs up to 9:40, at 11:00 up to 10:00, and at 8:30 it ends at 9:00.
            DateTime end = now;
            if (end.isBefore(row.start))
                end = row.start;
            else if (end.isAfter(row.end))
                end = row.end;
            // With 9:00 to 9:20 already logged, completing at 9:40 adds 9:20 to 9:40. When the end
            // falls on the start there is no span to compare, and a segment of zero length is
            // appended instead.
            auto segments = models::TaskBlockX::completedSegments(row);
            // Time already logged in the span is not logged again.
            if (row.start.isBefore(end))
                segments.append(models::uncoveredBy(segments, row.start, end));
            else
                segments.append(models::CompletedSegment{row.start, end});
            TaskBlock changed = row;
            changed.completedSegmentsJson = models::encodeCompletedSegments(segments);
            changed.state = models::toName(BlockState::completed);
            changed.completionRatio = 1.0;
            // The entry shows the clock time of the completion itself, not the end held within the
            // block.
            return _withHistory(changed, HistoryEventType::completed, models::formatClock(now), now);
        });
        out.titleBefore = before->title;
        // Completing a completed task still adds a history entry but brings neither points nor an
        // episode.
        if (models::BlockStateX::fromName(before->state) != BlockState::completed) {
            out.firstCompletion = true;
            sql::Executor& e = s.executor();
            const int points = _pointsFor(models::TaskBlockX::taskPriority(*before));
            // The companion's episode commits with the completion and its
            // points, in the one write of the settings row; a refused write
            // loses only the episode: the statement is undone alone, the
            // points are written by themselves and the transaction goes on.
            const QString& title = before->title;
            // Lessons and blank titles get their points without an episode; what a lesson taught
            // is recorded by _finishLesson after the commit.
            if (models::lessonNameIn(title) || title.trimmed().isEmpty()) {
                _awardPointsIn(e, points);
            } else {
                try {
                    _writeSettingsIn(e, [&](const std::optional<data::AppStat>& stored) {
                        data::AppStatsCompanion c;
                        // Added to the balance read in this same write: 120 points and a high
                        // priority task give 135. With no stored row the count starts at 0.
                        c.rewardPoints = (stored ? stored->rewardPoints : 0) + qint64(points);
                        out.companion = _withEpisode(stored, title, now);
                        // An empty result leaves the companion column unset, and the points are
                        // written all the same.
                        if (out.companion) {
                            QString text = out.companion->encode();
                            c.companionJson = std::optional<QString>(text);
                            // Keeps the settings together with their encoded text, which is how
                            // _withEpisode can find them again without decoding. The text is moved
                            // here, so the column's copy has to be taken first.
                            keepWrittenCompanion(std::move(text), *out.companion);
                        }
                        return c;
                    });
                } catch (const sql::SqlError&) {
                    // SQLite ends the whole transaction on some errors. The completion is then
                    // gone too, so the error must reach the caller and the points must not be
                    // written on their own.
                    if (!e.inTransaction())
                        throw;
                    // Without this the cache would later take over settings that were never
                    // stored.
                    out.companion.reset();
                    debugLine(QStringLiteral("companion on a completed task"), std::current_exception());
                    _awardPointsIn(e, points);
                }
            }
        }
        return out;
    });
    // Waits for the commit, so a transaction that fails leaves the cache as it was.
    if (done.companion)
        m_cache->companionSettings = done.companion;
    // A missing row or a repeated completion ends here, with no sound and no lesson.
    if (!done.row || !done.firstCompletion)
        co_return done.row;

    // The completion is stored; what follows must not make it look failed.
    try {
        // The sound is optional, and it has a try block of its own so that its failure does not
        // keep the lesson from finishing.
        if (m_completionSound)
            m_completionSound->done();
    } catch (...) {
        debugLine(QStringLiteral("completion sound"), std::current_exception());
    }
    try {
        if (models::lessonNameIn(done.titleBefore))
            co_await _finishLesson(now);
    } catch (...) {
        debugLine(QStringLiteral("companion on a completed task"), std::current_exception());
    }
    co_return done.row;
}

// Puts the state and the ratio back but keeps the logged segments, one reason why complete() has
// to leave out time that is already covered.
Task<std::optional<TaskBlock>> TaskRepository::reopen(QString id)
{
    const auto keep = _self();
    const DateTime now = DateTime::now();
    co_return co_await _mutate(
        std::move(id),
        [now](const TaskBlock& row) {
            TaskBlock out = row;
            out.state = models::toName(BlockState::upcoming);
            out.completionRatio = 0.0;
            return _withHistory(out, HistoryEventType::reopened, QString(), now);
        },
        QStringLiteral("Reopen block"));
}

// Changes the state and adds a history entry; the ratio and the logged time stay as they were.
Task<std::optional<TaskBlock>> TaskRepository::cancel(QString id)
{
    const auto keep = _self();
    const DateTime now = DateTime::now();
    co_return co_await _mutate(
        std::move(id),
        [now](const TaskBlock& row) {
            TaskBlock out = row;
            out.state = models::toName(BlockState::cancelled);
            return _withHistory(out, HistoryEventType::cancelled, QString(), now);
        },
        QStringLiteral("Cancel block"));
}

Task<std::optional<TaskBlock>> TaskRepository::markPartial(QString id, double ratio)
{
    const auto keep = _self();
    // The column is NOT NULL and SQLite stores NaN as NULL.
    if (std::isnan(ratio))
        throw InvalidArgument(QStringLiteral("A completion ratio must be a number"));
    // A ratio of 1.2 is stored as 1.0, yet the state is still partial: a full ratio does not turn
    // into a completion here and earns no points.
    const double clamped = std::clamp(ratio, 0.0, 1.0);
    co_return co_await _mutate(
        std::move(id),
        [clamped](const TaskBlock& row) {
            TaskBlock out = row;
            out.state = models::toName(BlockState::partial);
            out.completionRatio = clamped;
            return out;
        },
        QStringLiteral("Mark partial"));
}

Task<std::optional<TaskBlock>> TaskRepository::markMissed(QString id)
{
    const auto keep = _self();
    const DateTime now = DateTime::now();
    co_return co_await _mutate(
        std::move(id),
        [now](const TaskBlock& row) {
            TaskBlock out = row;
            out.state = models::toName(BlockState::missed);
            // The detail is the time of marking, not the end of the block.
            return _withHistory(out, HistoryEventType::missed, models::formatClock(now), now);
        },
        QStringLiteral("Mark missed"));
}

// ---- many rows at once ----

Task<void> TaskRepository::setColorMany(QStringList ids, quint32 color)
{
    const auto keep = _self();
    const DateTime now = DateTime::now();
    co_await _edit(QStringLiteral("Recolor"), [ids, color, now](EditScope& s) {
        // Sets two columns on the listed rows by statement instead of writing whole rows, so the
        // values are given in their stored form: the color as a 64-bit integer, the time in
        // seconds since the epoch. No history entry is added to the rows, unlike in setColor.
        const RowsWrite change(idListed(ids), {{QStringLiteral("color_value"), qint64(color)},
                                                {QStringLiteral("updated_at"), now.secondsSinceEpoch()}});
        // Has to come before the write: the patch keeps the old values for undo, and afterwards
        // they are gone.
        ColumnPatch patch = change.read(s.executor());
        change.write(s.executor());
        // The count comes from the patch, not from the ids passed in, and replaces the label the
        // edit began with. It must be taken before the patch is moved away.
        s.setLabel(countedLabel(QStringLiteral("Recolor "), patch.size()));
        s.patched(std::move(patch));
        // _edit refuses a body that returns void, so one without a result returns Nothing.
        return Nothing{};
    });
}

Task<void> TaskRepository::setPriorityMany(QStringList ids, models::TaskPriority priority)
{
    const auto keep = _self();
    const DateTime now = DateTime::now();
    const QString name = models::toName(priority);
    co_await _edit(QStringLiteral("Set priority"), [ids, name, now](EditScope& s) {
        const RowsWrite change(idListed(ids), {{QStringLiteral("priority"), name},
                                                {QStringLiteral("updated_at"), now.secondsSinceEpoch()}});
        // The same order as in setColorMany: read the old values, write, then hand the patch over
        // for undo.
        ColumnPatch patch = change.read(s.executor());
        change.write(s.executor());
        s.setLabel(countedLabel(QStringLiteral("Set priority on "), patch.size()));
        s.patched(std::move(patch));
        return Nothing{};
    });
}

// ---- tags ----

namespace {

// Replaces the whole column, so the encoded text must already hold every tag that is to remain.
TaskRepository::Edit withTags(const QString& encoded, const DateTime& now)
{
    return touching(now, [encoded](TaskBlock& out) { out.tagsJson = encoded; });
}

} // namespace

Task<std::optional<TaskBlock>> TaskRepository::setTags(QString id, QStringList tags)
{
    const auto keep = _self();
    co_return co_await _mutateSynced(std::move(id), withTags(models::TaskTag::encode(tags), DateTime::now()),
                                     QStringLiteral("Set tags"));
}

Task<std::optional<TaskBlock>> TaskRepository::addTag(QString id, QString tag)
{
    const auto keep = _self();
    const DateTime now = DateTime::now();
    // The list is read and written in one transaction; reading it beforehand could drop a tag that
    // another edit added in between.
    co_return co_await _edit(QStringLiteral("Set tags"), [this, id, tag, now](EditScope& s) -> Changed {
        const auto row = s.block(id);
        if (!row)
            return std::nullopt;
        QStringList tags = models::TaskBlockX::tags(*row);
        tags.append(tag);
        return _mutateSyncedIn(s, id, withTags(models::TaskTag::encode(tags), now));
    });
}

Task<std::optional<TaskBlock>> TaskRepository::removeTag(QString id, QString tag)
{
    const auto keep = _self();
    const DateTime now = DateTime::now();
    // Brought to normal form so that the comparison does not hang on how the caller spelled the
    // tag.
    const QString gone = models::TaskTag::normalize(tag);
    co_return co_await _edit(QStringLiteral("Set tags"), [this, id, gone, now](EditScope& s) -> Changed {
        const auto row = s.block(id);
        if (!row)
            return std::nullopt;
        QStringList tags = models::TaskBlockX::tags(*row);
        // A tag that is not there removes nothing, but the row is still written with a new update
        // time.
        tags.removeAll(gone);
        return _mutateSyncedIn(s, id, withTags(models::TaskTag::encode(tags), now));
    });
}

namespace {

// The id and one JSON list column of every live row whose list is not empty,
// from the partial index that holds just those rows.
QList<std::pair<QString, QString>> listsInUse(sql::Executor& e, const QString& column)
{
    // A column name cannot be bound as a parameter, so it goes into the statement as a quoted
    // identifier, in both places.
    const QString c = sql::quote(column);
    // SQLite uses a partial index when the query's condition implies the index's own, so the test
    // against '[]' has to stay in step with it. The unary plus keeps the planner from choosing an
    // index on "deleted" instead. A NULL list fails the comparison and is left out.
    const auto rows =
        e.select(QStringLiteral("SELECT \"id\", %1 FROM \"task_blocks\" WHERE %1 <> '[]' AND +\"deleted\" = 0").arg(c));
    QList<std::pair<QString, QString>> out;
    out.reserve(rows.size());
    for (const auto& r : rows)
        out.append({data::readColumn<QString>(r, QStringLiteral("id"), "task_blocks"),
                    data::readColumn<QString>(r, column, "task_blocks")});
    return out;
}

// The names a list column holds, by how many rows use each, decoded where
// the rows are read rather than on the caller's thread.
QList<std::pair<int, QString>> countedInUse(sql::Executor& e, const QString& column,
                                           QStringList (*namesOf)(const QString&))
{
    // Rows with the names a, b and a alone count a twice and b once. The map hands the names on in
    // sorted order.
    QMap<QString, int> counts;
    for (const auto& [id, text] : listsInUse(e, column))
        for (const QString& name : namesOf(text))
            ++counts[name];
    return countedByUse(counts);
}

} // namespace

Task<QList<std::pair<int, QString>>> TaskRepository::tagsInUse() const
{
    co_return co_await m_db->run(
        [](sql::Executor& e) { return countedInUse(e, QStringLiteral("tags_json"), tagsCounted); });
}

Task<QList<TaskBlock>> TaskRepository::tasksTagged(QString tag) const
{
    const QString wanted = models::TaskTag::normalize(tag);
    // A tag with nothing left after normalizing matches no task, and the database is not asked.
    if (wanted.isEmpty())
        co_return QList<TaskBlock>{};
    auto out = co_await m_db->run([wanted](sql::Executor& e) {
        QList<sql::Value> ids;
        // Compares decoded tags, not the stored text, so "work" does not find a task tagged
        // "homework". Just the ids are collected here; full rows are read for the matches alone.
        for (const auto& [id, text] : listsInUse(e, QStringLiteral("tags_json")))
            if (models::TaskTag::decode(text).contains(wanted))
                ids.append(id);
        // Without a match the second query is skipped. Both queries run in the same call on the
        // database.
        return ids.isEmpty() ? QList<TaskBlock>{} : data::selectRows<TaskBlock>(e, sql::isIn(sql::col(u"id"), ids), {_byStart()});
    });
    // Stable, so tasks with the same start keep the order the query gave them.
    std::stable_sort(out.begin(), out.end(), [](const TaskBlock& a, const TaskBlock& b) { return a.start < b.start; });
    co_return out;
}

// ---- custom fields ----

Task<std::optional<TaskBlock>> TaskRepository::setProperty(QString id, QString name, QString value)
{
    const auto keep = _self();
    // A name with nothing left after normalizing ends the call with an empty result, the same
    // answer as for a missing row.
    const QString key = models::TaskProperty::normalizeName(name);
    if (key.isEmpty())
        co_return std::nullopt;
    const DateTime now = DateTime::now();
    co_return co_await _edit(QStringLiteral("Set field"), [this, id, key, value, now](EditScope& s) -> Changed {
        const auto row = s.block(id);
        if (!row)
            return std::nullopt;
        QList<models::TaskProperty> properties = models::TaskBlockX::properties(*row);
        // Drops the old entry before the new one is appended, so a name occurs once and a changed
        // field moves to the end: with A and B stored, setting A gives B, A.
        properties.removeIf([&key](const models::TaskProperty& p) { return p.name == key; });
        // A blank value means removal, which removeProperty relies on. Any other value is stored
        // with its spaces.
        if (!value.trimmed().isEmpty())
            properties.append(models::TaskProperty{key, value});
        const QString encoded = models::TaskProperty::encode(properties);
        return _mutateSyncedIn(s, id, [encoded, now](const TaskBlock& part) {
            TaskBlock out = touched(part, now);
            out.propertiesJson = encoded;
            return out;
        });
    });
}

// An empty value makes setProperty take the field out, so name handling and the undo label are
// shared with it.
Task<std::optional<TaskBlock>> TaskRepository::removeProperty(QString id, QString name)
{
    const auto keep = _self();
    co_return co_await setProperty(std::move(id), std::move(name), QString());
}

Task<QList<std::pair<int, QString>>> TaskRepository::propertyNamesInUse() const
{
    co_return co_await m_db->run(
        [](sql::Executor& e) { return countedInUse(e, QStringLiteral("properties_json"), propertyNamesCounted); });
}

// ---- comments ----

Task<std::optional<TaskBlock>> TaskRepository::addComment(QString id, QString text)
{
    const auto keep = _self();
    const QString trimmed = text.trimmed();
    // Nothing to add: returns the row as stored, without an edit or an undo step.
    if (trimmed.isEmpty())
        co_return co_await m_db->getBlock(std::move(id));
    const DateTime now = DateTime::now();
    // A fresh id for each comment keeps several comments on one block apart for the companion. It
    // is not the id the comment itself is stored with.
    const QString learnKey = QStringLiteral("comment:") + id + QStringLiteral(":") + _newId();
    const LearnedEdit done = co_await _edit(QStringLiteral("Add comment"), [this, id, trimmed, now](EditScope& s) {
        const auto stored = s.block(id);
        LearnedEdit out;
        out.excluded = stored && stored->excludeFromLearning;
        // Copied so that the inner function can make the comment's id without capturing the
        // repository.
        const auto ids = m_ids;
        out.row = _mutateSyncedIn(s, id, [trimmed, now, ids](const TaskBlock& row) {
            auto comments = models::TaskBlockX::comments(row);
            comments.append(models::TaskComment{ids->v4(), trimmed, now, std::nullopt});
            TaskBlock out = touched(row, now);
            out.commentsJson = models::encodeComments(comments);
            return out;
        });
        return out;
    });
    // Reached after the commit, so a comment whose edit failed is not learned from.
    if (done.row && !done.excluded)
        m_companion.learning->sawText(trimmed, learnKey);
    co_return done.row;
}

// Replaces the text of the comment with this id and marks when it was edited. Blank text does not
// delete the comment but returns the row unchanged, and an unknown id leaves the comments alone
// while the row still gets a new update time.
Task<std::optional<TaskBlock>> TaskRepository::editComment(QString id, QString commentId, QString text)
{
    const auto keep = _self();
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        co_return co_await m_db->getBlock(std::move(id));
    const DateTime now = DateTime::now();
    co_return co_await _mutateSynced(
        std::move(id),
        [commentId, trimmed, now](const TaskBlock& row) {
            auto comments = models::TaskBlockX::comments(row);
            for (auto& comment : comments) {
                if (comment.id == commentId) {
                    comment.text = trimmed;
                    comment.edited = now;
                }
            }
            TaskBlock out = touched(row, now);
            out.commentsJson = models::encodeComments(comments);
            return out;
        },
        QStringLiteral("Edit comment"));
}

Task<std::optional<TaskBlock>> TaskRepository::deleteComment(QString id, QString commentId)
{
    const auto keep = _self();
    const DateTime now = DateTime::now();
    co_return co_await _mutateSynced(
        std::move(id),
        [commentId, now](const TaskBlock& row) {
            auto comments = models::TaskBlockX::comments(row);
            // An unknown id removes nothing; the row is written with a new update time all the
            // same.
            comments.removeIf([&commentId](const models::TaskComment& c) { return c.id == commentId; });
            TaskBlock out = touched(row, now);
            out.commentsJson = models::encodeComments(comments);
            return out;
        },
        QStringLiteral("Delete comment"));
}

// ---- after a completion ----

void TaskRepository::setCompletionSound(std::shared_ptr<CompletionSound> sound)
{
    // Null turns the sound off, as complete() tests the pointer before it plays.
    m_completionSound = std::move(sound);
}

// Ends the tutor's lesson and passes on what it taught; an empty result makes _finishLesson stop
// there.
std::optional<models::CompanionRoutine> TaskRepository::_endLesson()
{
    return m_companion.tutor->finish();
}

// One read-modify-write of the stored companion settings; the cache that
// settings controls build on follows it, so they cannot write it back stale.
Task<void> TaskRepository::_updateCompanionSettings(
    std::function<void(models::CompanionSettings&)> change, DateTime now)
{
    const auto keep = _self();
    // A plain transaction rather than _edit, so changes to the companion settings do not enter the
    // undo history.
    auto written = co_await m_db->transaction([change = std::move(change), now](sql::Executor& e) {
        // Declared outside the write function so that the settings as written can leave the
        // transaction and become the cache.
        models::CompanionSettings settings;
        _writeSettingsIn(e, [&](const std::optional<data::AppStat>& stored) {
            // Decoded from the row read in this transaction, not from the cache, so change builds
            // on what is stored now. Without a row the decoder gets no text.
            settings = models::CompanionSettings::decode(stored ? stored->companionJson : std::nullopt, now);
            change(settings);
            data::AppStatsCompanion c;
            c.companionJson = std::optional<QString>(settings.encode());
            return c;
        });
        return settings;
    });
    // Not reached when the transaction throws, so the cache keeps its former settings.
    m_cache->companionSettings = std::move(written);
}

Task<void> TaskRepository::updateCompanionSettings(std::function<void(models::CompanionSettings&)> change)
{
    const auto keep = _self();
    co_await _updateCompanionSettings(std::move(change), DateTime::now());
}

// Stores the routine a finished lesson taught, together with an episode about it, in one write.
// complete() calls it after its own commit and logs what it throws, so the completed task stays
// completed.
Task<void> TaskRepository::_finishLesson(DateTime now)
{
    const auto keep = _self();
    const auto taught = _endLesson();
    if (!taught)
        co_return;
    const models::CompanionRoutine routine = *taught;
    co_await _updateCompanionSettings(
        [routine, now](models::CompanionSettings& settings) {
            // Asked before the merge: afterwards the list already holds the new routine, and the
            // question whether it corrects an earlier one could no longer be answered from it.
            const bool correction = models::CompanionRoutine::isCorrection(settings.routines, routine.name);
            settings.routines = models::CompanionRoutine::merge(settings.routines, routine);
            settings.episodes = models::CompanionEpisodes::record(
                settings.episodes,
                models::CompanionEpisode{correction ? models::EpisodeKind::correctedRoutine
                                                    : models::EpisodeKind::taughtRoutine,
                                         routine.name, std::nullopt, std::nullopt, now});
        },
        now);
    // Told last, so a routine that could not be stored is not reported as taught.
    m_companion.learning->taughtRoutine();
}

// Builds the settings with the completed task's episode added, but stores nothing; complete()
// writes them along with the points.
std::optional<models::CompanionSettings> TaskRepository::_withEpisode(const std::optional<data::AppStat>& stored,
                                                                     const QString& title, DateTime time)
{
    // A fault here loses the episode, never the completion it follows.
    try {
        const std::optional<QString>& text = stored ? stored->companionJson : std::nullopt;
        // If the stored text is one this program wrote and kept, its settings are taken from
        // there; otherwise the text is decoded.
        std::optional<models::CompanionSettings> written = text ? writtenCompanion(*text) : std::nullopt;
        models::CompanionSettings settings =
            written ? std::move(*written) : models::CompanionSettings::decode(text, time);
        // The episode is recorded first and the list consolidated after, so the new one is part of
        // what is consolidated.
        settings.episodes = models::CompanionReflection::consolidate(models::CompanionEpisodes::record(
            settings.episodes,
            models::CompanionEpisode{models::EpisodeKind::taskCompleted, title, std::nullopt, std::nullopt, time}));
        return settings;
    } catch (...) {
        debugLine(QStringLiteral("companion on a completed task"), std::current_exception());
        // Tells complete() to write the points without the companion column.
        return std::nullopt;
    }
}

} // namespace tavrin::state
