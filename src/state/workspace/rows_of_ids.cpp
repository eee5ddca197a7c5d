/*
 * Keeps the rows of a fixed list of ids in step with the list of all tasks. Distinct ids each own
 * a slot, and take() uses the serial it last saw to choose between leaving the slots alone,
 * patching them from the rows a change names, and refilling them through readAll(). The visible
 * list is rebuilt from the slots only after one of the last two touched something. The provider
 * feeds take() and publishes only when it returns true.
 */
#include "state/workspace/rows_of_ids.h"

#include "data/patched_rows.h"

#include <utility>

namespace tavrin::state {

using data::TaskBlock;

RowsOfIds::RowsOfIds(QStringList ids) : m_ids(std::move(ids))
{
    // The size before the insert is the next free slot: ids a, b, a give a slot 0 and b slot 1,
    // while m_ids keeps all three.
    for (const QString& id : std::as_const(m_ids))
        if (!m_slotOf.contains(id))
            m_slotOf.insert(id, m_slotOf.size());
    m_slots.resize(std::size_t(m_slotOf.size()));
}

void RowsOfIds::readAll(const TimedRows& tasks)
{
    for (auto it = m_slotOf.cbegin(); it != m_slotOf.cend(); ++it) {
        std::optional<TaskBlock>& slot = m_slots[std::size_t(it.value())];
        // Emptied first, so an id that is gone from the new list doesn't keep its old row.
        slot.reset();
        const TimedRows::Span* span = tasks.spans.find(it.key());
        if (!span)
            continue;
        const qsizetype place = placeOf(tasks.rows, span->start, it.key());
        if (place < tasks.rows.size())
            slot = tasks.rows.at(place);
    }
}

bool RowsOfIds::take(const TimedRows& tasks)
{
    const data::RowsChange<TaskBlock>* change = tasks.rows.change.get();
    bool changed = false;
    // The first list is read whole whatever its change says, as there are no slots filled yet to
    // patch.
    switch (m_taken ? follows(change, m_serial) : Follows::no) {
    case Follows::sameList:
        break;
    case Follows::named:
        // A changed row leaves at its old place and is read at its new one.
        for (const TaskBlock& gone : change->leftRows)
            if (const auto it = m_slotOf.constFind(gone.id); it != m_slotOf.cend()) {
                m_slots[std::size_t(*it)].reset();
                changed = true;
            }
        // This must come after the clearing above: a changed row is in both lists, and the other
        // order would empty the slot just filled.
        for (const qsizetype place : change->read) {
            const TaskBlock& row = tasks.rows.at(place);
            if (const auto it = m_slotOf.constFind(row.id); it != m_slotOf.cend()) {
                m_slots[std::size_t(*it)] = row;
                changed = true;
            }
        }
        break;
    case Follows::no:
        readAll(tasks);
        changed = true;
        break;
    }
    m_serial = change ? change->serial : 0;
    m_taken = true;
    if (!changed)
        return false;
    QList<TaskBlock> rows;
    rows.reserve(m_slotOf.size());
    QHash<QString, bool> shown;
    for (const QString& id : std::as_const(m_ids)) {
        const qsizetype slot = m_slotOf.value(id);
        // The exchange yields false only at an id's first showing, so a, b, a appends a and b once
        // each.
        if (m_slots[std::size_t(slot)] && !std::exchange(shown[id], true))
            rows.append(*m_slots[std::size_t(slot)]);
    }
    m_rows = std::move(rows);
    return true;
}

const StreamProviderFamily<QList<TaskBlock>, QStringList> rowsOfIdsProvider =
    StreamProviderFamily<QList<TaskBlock>, QStringList>(
        [](Ref& ref, const QStringList& ids) {
            StreamController<QList<TaskBlock>> controller;
            auto rows = std::make_shared<RowsOfIds>(ids);
            auto push = [controller, rows](const AsyncValue<std::shared_ptr<const TimedRows>>& value) mutable {
                if (value.hasValue() && value.value()) {
                    if (rows->take(*value.value()))
                        controller.add(rows->rows());
                } else if (value.hasError()) {
                    controller.addError(value.error());
                }
            };
            push(ref.read(timedRowsProvider));
            ref.listen(timedRowsProvider, push);
            return controller.stream();
        },
        QStringLiteral("rowsOfIds"))
        .autoDispose();

} // namespace tavrin::state
