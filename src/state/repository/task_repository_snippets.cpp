// The small stores beside the task rows: checklist snippets, recipes, saved
// selections and filters, daily notes and pins. Only running a recipe
// changes task rows, and only it is an undo step.

#include "state/repository/task_repository_collections.h"
#include "state/repository/task_repository_edit.h"

#include "data/table_ops.h"
#include "models/pages/block_page.h"
#include "models/tasks/tags_properties.h"
#include "models/tasks/task_block_x.h"
#include "platform/base/debug_log.h"
#include "platform/base/errors.h"
#include "platform/text/json.h"

#include <QSet>

#include <algorithm>
#include <exception>
#include <limits>

namespace tavrin::state {

using data::TaskBlock;
using models::ChecklistItem;
using models::HistoryEventType;
using models::RecipeStepKind;
using sql::col;
using sql::val;

namespace {

// A day's note is kept under local midnight of the value's calendar day, as
// the database's own day queries key it.
DateTime noteDay(const DateTime& date)
{
    return DateTime::local(date.year(), date.month(), date.day());
}

std::optional<data::DailyNote> storedNote(sql::Executor& e, const DateTime& day)
{
    // Compares whole seconds for equality, so day must already have gone through noteDay; a time
    // later in the day would find nothing.
    return data::selectSingle<data::DailyNote>(e, col(u"day") == val(qint64(day.secondsSinceEpoch())));
}

// Writes text and checklist together. A caller that changes one of them has to read the other with
// storedNote first, in the same transaction, or it would be overwritten.
void writeNote(sql::Executor& e, const DateTime& day, const QString& description, const QString& checklistJson,
               const DateTime& now)
{
    data::DailyNotesCompanion c;
    c.day = day;
    c.description = description;
    c.checklistJson = checklistJson;
    c.updatedAt = now;
    data::upsertRow(e, c);
}

// The ids a saved selection lists; anything that does not read lists none.
QSet<QString> listedIds(const QString& json)
{
    // A set, so repeated ids collapse and the saved order is lost; resolveSelection sorts its rows
    // in the query instead. Entries that are not strings are skipped one by one without giving up
    // the rest.
    QSet<QString> out;
    const auto value = json::tryParse(json);
    if (!value || !value->is_array())
        return out;
    for (const auto& entry : *value)
        if (entry.is_string())
            out.insert(json::toQString(entry));
    return out;
}

// The rows a rule can match as told by the stored columns alone: the tray
// flag, state, priority, lane and start. Only the tags and the text are left
// to test on the rows. A stored state or priority the names do not know
// reads as upcoming or none, and is found as such.
sql::Expr ruleColumnsWhere(const models::FilterRule& rule, const DateTime& now)
{
    using models::BlockState;
    using models::TaskPriority;
    // resolveSelection tests each row again with the full rule, but countSelection trusts this
    // condition for everything except tags and text. It therefore has to be exact: too wide or too
    // narrow, and the count would no longer agree with the list.
    sql::Expr where = col(u"deleted") == val(qint64(0));
    if (!rule.tray)
        where = where && col(u"unscheduled") == val(qint64(0));
    // With withUnknown set, a value outside all is accepted beside the chosen ones. A rule for
    // upcoming thus becomes: state is upcoming, or state is none of the six names. Without it,
    // rows with an unknown name stay out.
    const auto named = [](QStringView column, const QList<sql::Value>& chosen, const QList<sql::Value>& all,
                          bool withUnknown) {
        sql::Expr e = sql::isIn(col(column), chosen);
        if (withUnknown)
            e = e || !sql::isIn(col(column), all);
        return e;
    };
    // An empty set of states puts no condition on the column; the same goes for priorities below.
    if (!rule.states.isEmpty()) {
        QList<sql::Value> chosen, all;
        for (const BlockState state : rule.states)
            chosen.append(models::toName(state));
        // Has to list every state there is. One left out would count as unknown here and turn up
        // under upcoming.
        for (const BlockState state : {BlockState::upcoming, BlockState::active, BlockState::completed,
                                       BlockState::missed, BlockState::partial, BlockState::cancelled})
            all.append(models::toName(state));
        where = where && named(u"state", chosen, all, rule.states.contains(BlockState::upcoming));
    }
    if (!rule.priorities.isEmpty()) {
        QList<sql::Value> chosen, all;
        for (const TaskPriority priority : rule.priorities)
            chosen.append(models::toName(priority));
        for (const TaskPriority priority :
             {TaskPriority::none, TaskPriority::low, TaskPriority::medium, TaskPriority::high, TaskPriority::anyhow})
            all.append(models::toName(priority));
        where = where && named(u"priority", chosen, all, rule.priorities.contains(TaskPriority::none));
    }
    if (rule.track)
        where = where && col(u"track_id") == val(*rule.track);
    if (rule.within) {
        // Whole days truncated toward zero are within n days when the span
        // is under n + 1 days; start is stored in whole seconds.
        using Wide = __int128;
        // In microseconds and 128 bits wide, because a large number of days times 86400 times
        // 1000000 can pass the range of 64 bits. The bounds are cut back to qint64 only at the
        // end.
        const Wide reach = (Wide(*rule.within) + 1) * 86400 * 1000000;
        const Wide nowMicros = now.microsecondsSinceEpoch();
        // C++ division rounds toward zero, so one is taken off when there is a remainder and the
        // signs differ: -7 by 2 gives -4, not -3. The upper bound below divides a negated value
        // and depends on this.
        const auto floorDiv = [](Wide a, Wide b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); };
        const auto clamp = [](Wide v) {
            return qint64(std::clamp<Wide>(v, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()));
        };
        // Both bounds exclude the exact limit. With within 0 and now at second 1000000, the reach
        // is 86400 seconds, and starts from 913601 to 1086399 match; a start exactly one day away
        // does not. The first whole second above the lower limit is its floor plus one.
        const qint64 from = clamp(floorDiv(nowMicros - reach, 1000000) + 1);
        // The last whole second below the upper limit is its ceiling minus one, the ceiling being
        // the negated floor of the negated value. With now half a second past 1000000 the limit is
        // 1086400.5, and the last start that matches is 1086400.
        const qint64 to = clamp(-floorDiv(-(nowMicros + reach), 1000000) - 1);
        // When the rule takes in the tray, unscheduled rows pass whatever their start is.
        // Otherwise they were already ruled out above and the range alone decides.
        sql::Expr inRange = col(u"start") >= val(from) && col(u"start") <= val(to);
        where = where && (rule.tray ? (col(u"unscheduled") != val(qint64(0)) || inRange) : inRange);
    }
    return where;
}

// Tells the clearAttachments step whether there is anything to clear. Only a FormatError is
// answered here; any other exception goes on to the caller.
bool hasAttachments(const TaskBlock& row)
{
    try {
        return !models::TaskBlockX::attachments(row).isEmpty();
    } catch (const FormatError&) {
        // A damaged list is something to clear too.
        return true;
    }
}

} // namespace

// ---- checklist snippets ----

Task<void> TaskRepository::saveChecklistSnippet(QString name, QList<ChecklistItem> items)
{
    const auto keep = _self();
    const QString trimmed = name.trimmed();
    // A blank name or an empty list saves nothing, and the caller is not told.
    if (trimmed.isEmpty() || items.isEmpty())
        co_return;
    data::ChecklistSnippetsCompanion c;
    c.id = _newId();
    c.name = trimmed;
    c.itemsJson = models::encodeChecklist(items);
    c.createdAt = DateTime::now();
    co_await m_db->insert(c);
}

Task<void> TaskRepository::insertChecklistSnippet(QString taskId, int page, data::ChecklistSnippet snippet)
{
    const auto keep = _self();
    // Pages count from 1. A smaller number would slip past the size check below and index the
    // extra pages with a negative position.
    if (page < 1)
        co_return;
    // Fresh ids are made here, on the UI thread, one per copy even where the
    // snippet repeats an id; a parent that is not among the snippet's items
    // is dropped.
    const QList<ChecklistItem> source = models::decodeChecklist(snippet.itemsJson);
    QStringList freshIds;
    // Maps each old id to its first copy, and is filled before any item is copied, so a child
    // listed ahead of its parent still finds it. For items a, b under a, and a again, the copies
    // get three ids and b hangs under the first.
    QHash<QString, QString> newIds;
    for (const auto& item : source) {
        freshIds.append(_newId());
        if (!newIds.contains(item.id))
            newIds.insert(item.id, freshIds.back());
    }
    QList<ChecklistItem> copies;
    copies.reserve(source.size());
    for (qsizetype i = 0; i < source.size(); ++i) {
        const ChecklistItem& item = source[i];
        ChecklistItem copy;
        copy.id = freshIds[i];
        copy.text = item.text;
        copy.effort = item.effort;
        // The copies start unticked, whatever the snippet has stored.
        copy.done = false;
        if (item.parentId && newIds.contains(*item.parentId))
            copy.parentId = newIds.value(*item.parentId);
        copies.append(copy);
    }
    if (copies.isEmpty())
        co_return;

    const DateTime now = DateTime::now();
    co_await _edit(QStringLiteral("Edit checklist"), [this, taskId, page, copies, now](EditScope& s) {
        const auto task = s.block(taskId);
        // The task is looked up again inside the edit, as it may have gone since the call; then
        // nothing changes.
        if (!task)
            return Nothing{};
        // The first page's checklist is kept on the task row itself, while further pages sit in
        // the list of additional pages. The copies go after the items already there.
        if (page == 1) {
            const QList<ChecklistItem> items = models::TaskBlockX::checklist(*task) + copies;
            const QString encoded = models::encodeChecklist(items);
            _mutateSyncedIn(s, taskId, [&encoded, now](const TaskBlock& row) {
                TaskBlock out = row;
                out.checklistJson = encoded;
                out.updatedAt = now;
                return out;
            });
            return Nothing{};
        }
        const QList<models::BlockPage> pages = models::TaskBlockX::additionalPages(*task);
        // Page 2 is at index 0. With one additional page, page 3 asks for index 1 and the edit
        // ends without a change.
        if (page - 2 >= pages.size())
            return Nothing{};
        const QString encoded = models::encodeChecklist(pages[page - 2].checklist() + copies);
        _updatePageIn(s, taskId, page, [&encoded](const models::BlockPage& p) {
            models::BlockPage out = p;
            out.checklistJson = encoded;
            return out;
        });
        return Nothing{};
    });
}

Task<void> TaskRepository::deleteChecklistSnippet(QString id)
{
    // Not a coroutine: the database's own task is handed back and nothing of the repository is
    // used after the call, so there is no need to hold it with _self. The other plain deletes work
    // the same way.
    return m_db->deleteChecklistSnippet(std::move(id));
}

Stream<QList<data::ChecklistSnippet>> TaskRepository::watchChecklistSnippets() const
{
    return m_db->watchChecklistSnippets();
}

// ---- recipes ----

Task<void> TaskRepository::saveRecipe(QString name, QList<models::RecipeStep> steps)
{
    const auto keep = _self();
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || steps.isEmpty())
        co_return;
    data::RecipesCompanion c;
    c.id = _newId();
    c.name = trimmed;
    c.stepsJson = models::encodeSteps(steps);
    c.createdAt = DateTime::now();
    co_await m_db->insert(c);
}

// Gives the changed row, or nothing when the step would leave it as it is; runRecipe relies on
// that to leave such rows unwritten. It neither writes nor sets updatedAt, both of which are the
// caller's part.
std::optional<TaskBlock> TaskRepository::_applyRecipeStep(const TaskBlock& row, const models::RecipeStep& step,
                                                          const DateTime& now)
{
    switch (step.kind) {
    case RecipeStepKind::addTag:
    case RecipeStepKind::removeTag: {
        const QString tag = models::TaskTag::normalize(step.tag.value_or(QString()));
        if (tag.isEmpty())
            return std::nullopt;
        QStringList tags = models::TaskBlockX::tags(row);
        const bool adding = step.kind == RecipeStepKind::addTag;
        // True in both idle cases: adding a tag that is there, and removing one that is not.
        if (tags.contains(tag) == adding)
            return std::nullopt;
        if (adding)
            tags.append(tag);
        else
            tags.removeAll(tag);
        TaskBlock out = row;
        out.tagsJson = models::TaskTag::encode(tags);
        return out;
    }
    case RecipeStepKind::setPriority: {
        if (!step.priority)
            return std::nullopt;
        const QString name = models::toName(*step.priority);
        if (row.priority == name)
            return std::nullopt;
        TaskBlock out = row;
        out.priority = name;
        return out;
    }
    case RecipeStepKind::unschedule: {
        if (row.unscheduled)
            return std::nullopt;
        TaskBlock out = row;
        // Only the flag changes; the start stays on the row. A row already in the tray returns
        // earlier, so it gets no second history entry.
        out.unscheduled = true;
        return _withHistory(out, HistoryEventType::moved, QStringLiteral("Moved to the tray by a recipe"), now);
    }
    case RecipeStepKind::clearAttachments: {
        // The voice note is kept apart from the attachment list, so either one is reason enough,
        // and both are cleared together.
        if (!row.voiceNotePath && !hasAttachments(row))
            return std::nullopt;
        TaskBlock out = row;
        out.attachmentsJson = QStringLiteral("[]");
        out.voiceNotePath = std::nullopt;
        return out;
    }
    }
    // Reached only by a kind without a case above, which then changes nothing.
    return std::nullopt;
}

Task<int> TaskRepository::runRecipe(QString recipeId, QStringList taskIds)
{
    const auto keep = _self();
    // An id listed twice would be run, and possibly counted, twice.
    taskIds.removeDuplicates();
    const DateTime now = DateTime::now();
    // The label waits until the recipe has been read inside the edit, because it carries the
    // recipe's name. A recipe that is gone or has no steps ends with 0.
    co_return co_await _edit(QString(), [recipeId, taskIds, now](EditScope& s) {
        const auto recipe = data::selectSingle<data::Recipe>(s.executor(), data::byId(recipeId));
        if (!recipe)
            return 0;
        const QList<models::RecipeStep> steps = models::decodeSteps(recipe->stepsJson);
        if (steps.isEmpty())
            return 0;
        s.setLabel(QStringLiteral("Run recipe \"") + recipe->name + QStringLiteral("\""));
        int changed = 0;
        for (const auto& id : taskIds) {
            const auto row = s.block(id);
            if (!row)
                continue;
            TaskBlock current = *row;
            bool touched = false;
            // Each step works on the result of the one before. touched records that a step
            // applied, not that the end differs: adding a tag and then removing it leaves the tags
            // as they were, yet the row is written and counted.
            for (const auto& step : steps) {
                if (auto next = _applyRecipeStep(current, step, now)) {
                    current = std::move(*next);
                    touched = true;
                }
            }
            if (!touched)
                continue;
            current.updatedAt = now;
            // One write per row after all its steps, with the row as first read passed along
            // beside the new one.
            s.write(current, row);
            ++changed;
        }
        return changed;
    });
}

Task<void> TaskRepository::deleteRecipe(QString id)
{
    return m_db->deleteRecipe(std::move(id));
}

Stream<QList<data::Recipe>> TaskRepository::watchRecipes() const
{
    return m_db->watchRecipes();
}

// ---- saved selections and filters ----

Task<data::SavedSelection> TaskRepository::saveSelection(QString name, QStringList taskIds)
{
    const auto keep = _self();
    // The ids are stored as given, in order and with repeats; whether such tasks exist is checked
    // only when the selection is resolved or counted.
    json::Json ids = json::Json::array();
    for (const auto& id : taskIds)
        ids.push_back(json::fromQString(id));
    data::SavedSelection row;
    row.id = _newId();
    row.name = name;
    row.blockIdsJson = json::writeQ(ids);
    row.createdAt = DateTime::now();
    co_await m_db->insert(row.toCompanion());
    co_return row;
}

Task<data::SavedSelection> TaskRepository::saveFilter(QString name, models::FilterRule rule,
                                                      std::optional<models::ViewLens> lens)
{
    const auto keep = _self();
    data::SavedSelection row;
    row.id = _newId();
    row.name = name;
    // A filter shares the table with plain selections. Its rule is what tells them apart when
    // read, so the list of ids stays an empty array.
    row.blockIdsJson = QStringLiteral("[]");
    row.createdAt = DateTime::now();
    row.ruleJson = rule.encode();
    row.lensJson = lens ? models::ViewLens::encode(*lens) : std::nullopt;
    co_await m_db->insert(row.toCompanion());
    co_return row;
}

Task<void> TaskRepository::setSelectionLens(data::SavedSelection selection, models::ViewLens lens)
{
    const auto keep = _self();
    selection.lensJson = models::ViewLens::encode(lens);
    // Writes the caller's whole copy of the row, not the lens alone, so its other columns should
    // be current.
    co_await m_db->upsertSavedSelection(selection.toCompanion());
}

Task<QList<TaskBlock>> TaskRepository::resolveSelection(data::SavedSelection selection)
{
    const auto keep = _self();
    const auto rule = models::FilterRule::decode(selection.ruleJson);
    // A rule takes precedence and the listed ids are then not even read.
    const QSet<QString> ids = rule ? QSet<QString>() : listedIds(selection.blockIdsJson);
    const DateTime now = DateTime::now();
    // Read and tested on the worker: only the matches come back.
    co_return co_await m_db->run([rule, ids, now](sql::Executor& e) {
        if (!rule)
            return data::selectRows<TaskBlock>(e, _liveListed(QStringList(ids.cbegin(), ids.cend())),
                                               _byStartThenRow());
        // The query narrows by the columns, and matches then settles tags and text. Both use the
        // same now, so a row cannot fall between two readings of the clock.
        QList<TaskBlock> rows = data::selectRows<TaskBlock>(e, ruleColumnsWhere(*rule, now), {_byStart()});
        QList<TaskBlock> out;
        for (auto& row : rows)
            if (rule->matches(row, now))
                out.append(std::move(row));
        return out;
    });
}

Task<int> TaskRepository::countSelection(data::SavedSelection selection)
{
    const auto keep = _self();
    const auto rule = models::FilterRule::decode(selection.ruleJson);
    if (!rule) {
        const QSet<QString> listed = listedIds(selection.blockIdsJson);
        // Coming from a set, the ids are distinct, so no row is counted in two batches and the
        // sums can be added. For 1200 ids the batches hold 500, 500 and 200; with none, no
        // statement runs and the count is 0.
        const QStringList ids(listed.begin(), listed.end());
        co_return co_await m_db->run([ids](sql::Executor& e) {
            qint64 n = 0;
            // A few hundred ids per statement keep it under SQLite's limit
            // of bound values.
            for (qsizetype i = 0; i < ids.size(); i += 500) {
                QList<sql::Value> part;
                for (const QString& id : ids.mid(i, 500))
                    part.append(id);
                const sql::Expr where = sql::isIn(col(u"id"), part) && col(u"deleted") == val(qint64(0));
                const auto rows = e.select(QStringLiteral("SELECT COUNT(*) FROM \"task_blocks\" WHERE ") + where.sql,
                                           where.args);
                n += rows.isEmpty() ? 0 : data::SqlCodec<qint64>::from(rows.front().at(0));
            }
            return int(n);
        });
    }
    const DateTime now = DateTime::now();
    const sql::Expr where = ruleColumnsWhere(*rule, now);
    // Text of nothing but spaces counts as no text. Without tags or text the columns say
    // everything, and the database can count alone.
    const bool plain = rule->tags.isEmpty() && !(rule->text && !rule->text->trimmed().isEmpty());
    // The rest of the rule: what the columns above could not tell.
    models::FilterRule rest;
    // The rows tested below carry only title, description and tags, so this rule must not ask
    // about any other column. Letting the tray in keeps the unscheduled flag out of the test as
    // well.
    rest.tray = true;
    rest.tags = rule->tags;
    rest.text = rule->text;
    co_return co_await m_db->run([where, plain, rest, now](sql::Executor& e) {
        if (plain) {
            const auto rows = e.select(QStringLiteral("SELECT COUNT(*) FROM \"task_blocks\" WHERE ") + where.sql, where.args);
            return rows.isEmpty() ? 0 : int(data::SqlCodec<qint64>::from(rows.front().at(0)));
        }
        sql::Expr narrowed = where;
        // Rows with an empty tag list are skipped early; whether the tags of the others fit is
        // still up to matches.
        if (!rest.tags.isEmpty())
            narrowed = narrowed && col(u"tags_json") != val(QStringLiteral("[]"));
        const auto rows =
            e.select(QStringLiteral("SELECT \"title\", \"description\", \"tags_json\" FROM \"task_blocks\" WHERE ") +
                         narrowed.sql,
                     narrowed.args);
        int n = 0;
        // One row is reused for all results. Each turn overwrites all three fields, in the order
        // the SELECT names them, so nothing carries over from the row before.
        TaskBlock row;
        for (const auto& r : rows) {
            row.title = data::SqlCodec<QString>::from(r.at(0));
            row.description = data::SqlCodec<QString>::from(r.at(1));
            row.tagsJson = data::SqlCodec<QString>::from(r.at(2));
            n += rest.matches(row, now) ? 1 : 0;
        }
        return n;
    });
}

Task<void> TaskRepository::deleteSavedSelection(QString id)
{
    return m_db->deleteSavedSelection(std::move(id));
}

Stream<QList<data::SavedSelection>> TaskRepository::watchSavedSelections() const
{
    return m_db->watchSavedSelections();
}

// ---- daily notes ----

Task<void> TaskRepository::setDailyNote(QString text, DateTime date)
{
    const auto keep = _self();
    // The companion only listens; its failure must not lose the note.
    try {
        // Runs ahead of the write, so the companion sees the text even if storing it fails
        // afterwards.
        m_companion.learning->sawText(text, QStringLiteral("note:") + date.toDateKey());
    } catch (...) {
        debugLine(QStringLiteral("companion on a daily note"), std::current_exception());
    }
    const DateTime day = noteDay(date);
    const DateTime now = DateTime::now();
    // The note is read and written back in one transaction, so a checklist saved at the same
    // moment is not replaced by an older one. A day without a note starts with an empty checklist.
    co_await m_db->transaction([text, day, now](sql::Executor& e) {
        const auto note = storedNote(e, day);
        writeNote(e, day, text, note ? note->checklistJson : QStringLiteral("[]"), now);
        return Nothing{};
    });
}

Task<void> TaskRepository::setDailyNoteChecklist(QList<ChecklistItem> items, DateTime date)
{
    const auto keep = _self();
    const DateTime day = noteDay(date);
    const DateTime now = DateTime::now();
    const QString encoded = models::encodeChecklist(items);
    co_await m_db->transaction([encoded, day, now](sql::Executor& e) {
        const auto note = storedNote(e, day);
        // The counterpart of setDailyNote: the stored text is carried over and only the checklist
        // is new.
        writeNote(e, day, note ? note->description : QString(), encoded, now);
        return Nothing{};
    });
}

Stream<std::optional<data::DailyNote>> TaskRepository::watchDailyNote(const DateTime& date) const
{
    return m_db->watchDailyNote(date);
}

// ---- pins ----

Task<data::Pin> TaskRepository::addPin(QString body, std::optional<quint32> color)
{
    const auto keep = _self();
    data::Pin pin;
    pin.id = _newId();
    pin.body = body;
    // The automatic colour is asked for only when none was given.
    pin.colorValue = qint64(color ? *color : nextAutoColor());
    pin.collapsed = false;
    pin.createdAt = DateTime::now();
    co_return co_await m_db->transaction([pin](sql::Executor& e) {
        const auto pins = data::selectRows<data::Pin>(e);
        data::Pin out = pin;
        out.position = 0;
        if (!pins.isEmpty()) {
            // A new pin goes after the highest position, not after the number of pins, because
            // deleting leaves gaps: positions 0, 1 and 5 lead to 6. Reading and inserting in one
            // transaction keeps two new pins from getting the same place.
            qint64 highest = pins.front().position;
            for (const auto& p : pins)
                highest = std::max(highest, p.position);
            out.position = highest + 1;
        }
        data::insertRow(e, out.toCompanion());
        return out;
    });
}

Task<void> TaskRepository::setPinText(QString id, QString text)
{
    const auto keep = _self();
    data::PinsCompanion c;
    // Only body is assigned, so colour, position and collapsed state are not part of this update.
    c.body = text;
    co_await m_db->updatePinFields(std::move(id), c);
}

Task<void> TaskRepository::setPinColor(QString id, quint32 color)
{
    const auto keep = _self();
    data::PinsCompanion c;
    // Widened to 64 bits so that a colour with its top bit set stays positive: 0xFFFFFFFF is
    // stored as 4294967295, not as -1.
    c.colorValue = qint64(color);
    co_await m_db->updatePinFields(std::move(id), c);
}

Task<void> TaskRepository::setPinCollapsed(QString id, bool collapsed)
{
    const auto keep = _self();
    data::PinsCompanion c;
    c.collapsed = collapsed;
    co_await m_db->updatePinFields(std::move(id), c);
}

Task<void> TaskRepository::deletePin(QString id)
{
    return m_db->deletePinRow(std::move(id));
}

Stream<QList<data::Pin>> TaskRepository::watchPins() const
{
    return m_db->watchPins();
}

} // namespace tavrin::state
