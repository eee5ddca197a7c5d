#pragma once

// The rows of a few tasks named by id, for views over a selection: taken
// from the list of all tasks by their place (no pass over the list), then
// kept by the rows each write names. A write that names none of them hands
// back the list before, so its watchers hear nothing of writes elsewhere.

#include "data/tables.h"
#include "platform/reactive/reactive.h"
#include "state/workspace/task_streams.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tavrin::state {

// Follows the lists of all tasks for a set of ids; take() says whether the
// rows changed.
class RowsOfIds {
public:
    explicit RowsOfIds(QStringList ids);

    bool take(const TimedRows& tasks);
    // The rows that exist, in the order of the ids (an id named twice
    // counts once).
    const QList<data::TaskBlock>& rows() const { return m_rows; }

private:
    void readAll(const TimedRows& tasks);

    QStringList m_ids;
    QHash<QString, qsizetype> m_slotOf;
    std::vector<std::optional<data::TaskBlock>> m_slots;
    QList<data::TaskBlock> m_rows;
    quint64 m_serial = 0;
    bool m_taken = false;
};

// Loading until the list of all tasks is there; dropped when unwatched.
extern const StreamProviderFamily<QList<data::TaskBlock>, QStringList> rowsOfIdsProvider;

} // namespace tavrin::state
