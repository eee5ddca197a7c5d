// Challenge packs and task templates: tasks turned into a shareable
// multi-day pack and back, and a shared template turned into a task.

#include "state/repository/task_repository_edit.h"
#include "state/repository/task_repository_imports.h"

#include "data/table_ops.h"
#include "models/tasks/tags_properties.h"
#include "models/tasks/task_block_x.h"
#include "platform/base/errors.h"

#include <algorithm>

namespace tavrin::state {

using data::TaskBlock;

namespace {

// The limit is inclusive: day 36500 passes checkPack, day 36501 is refused.
constexpr int kMaxPackDay = 36500;
constexpr int kMinutesPerDay = 1440;

// Ids are the prefix plus the position, so a prefix of "abc-s" with two texts gives "abc-s0" and
// "abc-s1". They are unique within one list; to be unique across tasks the prefix has to contain
// the task's own id, as both callers see to.
QList<models::ChecklistItem> itemsFrom(const QStringList& texts, const QString& idPrefix)
{
    QList<models::ChecklistItem> items;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        models::ChecklistItem item;
        item.id = idPrefix + QString::number(i);
        item.text = texts.at(i);
        items.append(item);
    }
    return items;
}

// A pack read from a file may carry any numbers; refuse the ones that would
// make no sense as a plan before anything is written.
void checkPack(const models::ChallengePack& pack)
{
    for (const auto& day : pack.days) {
        if (day.day < 0 || day.day > kMaxPackDay)
            throw InvalidArgument(QStringLiteral("Challenge day %1 lies beyond %2 days").arg(day.day).arg(kMaxPackDay));
        // A day without a start time passes; the import then gives it the time of day of the
        // chosen start.
        if (day.at && (*day.at < 0 || *day.at >= kMinutesPerDay))
            throw InvalidArgument(QStringLiteral("Challenge day start %1 is not a minute of the day").arg(*day.at));
        // Start and length are checked apart, so a day may begin at minute 1439 and still last
        // 1440 minutes, ending on the next date.
        if (day.minutes < 1 || day.minutes > kMinutesPerDay)
            throw InvalidArgument(QStringLiteral("Challenge day length %1 is not between 1 and 1440 minutes").arg(day.minutes));
    }
}

} // namespace

Task<models::ChallengePack> TaskRepository::buildPackFrom(QStringList ids, QString name, QString description)
{
    const auto keep = _self();
    QList<TaskBlock> rows = co_await m_db->run([ids](sql::Executor& e) {
        QList<TaskBlock> found;
        QSet<QString> seen;
        for (const QString& id : ids) {
            // A task picked twice is still one day of the pack.
            if (seen.contains(id))
                continue;
            seen.insert(id);
            // An id that has no row is passed over, so the pack can hold fewer days than ids were
            // given.
            if (auto row = data::q::getBlock(e, id))
                found.append(std::move(*row));
        }
        return found;
    });

    models::ChallengePack pack;
    pack.name = name;
    pack.description = description;
    // Must come before the sort and rows.first() below, which needs at least one row.
    if (rows.isEmpty())
        co_return pack;

    // The sort puts the earliest task first, which the day count below relies on; stable, so tasks
    // with the same start keep the order they were picked in.
    std::stable_sort(rows.begin(), rows.end(), [](const TaskBlock& a, const TaskBlock& b) {
        return a.start.microsecondsSinceEpoch() < b.start.microsecondsSinceEpoch();
    });
    // Days count from zero at the local date of the earliest task. Tasks at 22:00 on 3 March and
    // 07:30 on 5 March become day 0 with at = 1320 and day 2 with at = 450.
    const DateTime dayZero = rows.first().start.toLocal().dateOnly();
    for (const TaskBlock& row : rows) {
        const DateTime start = row.start.toLocal();
        models::ChallengeDay day;
        day.day = DateTime::daysBetweenDates(dayZero, start);
        const QString title = row.title.trimmed();
        day.title = title.isEmpty() ? QStringLiteral("Untitled") : title;
        day.at = start.hour() * 60 + start.minute();
        // Clamped while still 64 bits wide, so the narrowing to int cannot overflow. An end at or
        // before the start gives 1 and a task of three days gives 1440, which keeps the pack
        // within what checkPack accepts.
        day.minutes = int(std::clamp<std::int64_t>((row.end - row.start).inMinutes(), 1, kMinutesPerDay));
        // Just the text of each item goes into the pack; the import makes new ids for the steps.
        for (const auto& item : models::TaskBlockX::checklist(row))
            day.steps.append(item.text);
        pack.days.append(day);
    }
    co_return pack;
}

Task<QList<TaskBlock>> TaskRepository::importChallengePack(models::ChallengePack pack, DateTime start)
{
    const auto keep = _self();
    // Runs before an id or colour is drawn and before the edit starts, so a refused pack leaves
    // nothing half written.
    checkPack(pack);
    const DateTime now = DateTime::now();
    // One id for the whole import; every row made from this pack carries it as its streakGroupId.
    const QString group = _newId();
    const DateTime local = start.toLocal();
    const DateTime dayZero = local.dateOnly();
    const int startMinute = local.hour() * 60 + local.minute();

    // Ids, colours and times are settled before the edit begins, one entry for each day and in the
    // same order, because the edit pairs planned and pack.days by index.
    struct Planned {
        QString id;
        quint32 color;
        DateTime start;
        DateTime end;
    };
    QList<Planned> planned;
    for (const auto& day : pack.days) {
        const int minuteOfDay = day.at ? *day.at : startMinute;
        const auto date = dayZero.addDays(day.day).fields();
        // Built from calendar fields so that minute 450 is 07:30 on the clock. Adding 450 minutes
        // to midnight would be an hour off on a day when the clocks change in the night.
        const DateTime begin = DateTime::local(date.year, date.month, date.day, minuteOfDay / 60, minuteOfDay % 60);
        planned.append(Planned{_newId(), nextAutoColor(), begin, begin + Duration::fromMinutes(day.minutes)});
    }

    const QString name = pack.name.trimmed();
    const QString label = name.isEmpty() ? QStringLiteral("Import challenge pack") : QStringLiteral("Import ") + name;
    QList<TaskBlock> created =
        co_await _edit(label, [this, pack, planned, group, now](EditScope& s) {
            QList<TaskBlock> out;
            for (qsizetype i = 0; i < pack.days.size(); ++i) {
                const auto& day = pack.days.at(i);
                const auto& plan = planned.at(i);
                NewBlock options;
                options.title = day.title;
                options.color = plan.color;
                // The group and the checklist are set on the returned row, so both have to be in
                // place before s.write stores it and out takes its copy.
                TaskBlock row = _createBlockIn(s, plan.start, plan.end, options, plan.id, now, plan.color);
                row.streakGroupId = group;
                if (!day.steps.isEmpty())
                    row.checklistJson = models::encodeChecklist(itemsFrom(day.steps, row.id + QStringLiteral("-s")));
                s.write(row);
                out.append(row);
            }
            return out;
        });
    // Reached only when the edit has finished without throwing.
    for (const TaskBlock& row : created)
        _afterCreate(row, now);
    co_return created;
}

Task<TaskBlock> TaskRepository::applyTemplate(models::TaskTemplate taskTemplate)
{
    const auto keep = _self();
    const DateTime now = DateTime::now();
    const QString id = _newId();
    const quint32 color = taskTemplate.color;
    // A template from a share link is cleaned again here: whoever made the
    // link, no path to a file on this machine may come in with it.
    const models::SharedContent pages = models::Templates::sharedPages(taskTemplate.pages);
    const models::SharedContent blocks = models::Templates::sharedBlocks(taskTemplate.pageBlocks);

    TaskBlock row = co_await _edit(QStringLiteral("Create block"), [this, taskTemplate, now, id, color, pages,
                                                                     blocks](EditScope& s) {
        NewBlock options;
        options.title = taskTemplate.name;
        options.color = color;
        options.unscheduled = true;
        // The task is unscheduled but still gets a start and an end: the span carries the
        // template's length, so 1800 seconds end half an hour after now.
        const DateTime end = now + Duration::fromSeconds(taskTemplate.seconds);
        TaskBlock out = _createBlockIn(s, now, end, options, id, now, color);
        out.description = taskTemplate.description;
        if (!taskTemplate.checklist.isEmpty())
            out.checklistJson = models::encodeChecklist(itemsFrom(taskTemplate.checklist, id + QStringLiteral("-t")));
        // Set only if the template had pages and sharedPages left something of them; otherwise the
        // field stays as _createBlockIn made it. The page blocks below follow the same rule.
        if (taskTemplate.pages && pages.json)
            out.additionalPagesJson = pages.json;
        if (taskTemplate.pageBlocks && blocks.json)
            out.pageBlocksJson = blocks.json;
        if (!taskTemplate.tags.isEmpty())
            out.tagsJson = models::TaskTag::encode(taskTemplate.tags);
        s.write(out);
        // Prefers the row as the edit scope holds it after the write, and falls back to the local
        // copy if the scope has none.
        return s.block(id).value_or(out);
    });
    _afterCreate(row, now);
    co_return row;
}

} // namespace tavrin::state
