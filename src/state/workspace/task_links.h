#pragma once

// What backlinksProvider and outboundLinksProvider (task_streams.h) follow:
// the tasks a task's text links to and the tasks whose text links to it.
// Both are read once and then kept by the rows each write names, so a write
// elsewhere costs a look at its own rows, never a pass over every task.

#include "data/tables.h"
#include "platform/reactive/reactive.h"
#include "state/workspace/rows_of_ids.h"
#include "state/workspace/task_streams.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace tavrin::state {

// Whether the task's linkable texts hold a link to the id.
bool linksTo(const data::TaskBlock& task, const QString& id);

// The live tasks a task links to, in order of first mention: the task's own
// row (trashed or not) gives the ids, the list of all tasks their rows.
class OutboundLinks {
public:
    // Each gives whether rows() changed; nothing is given before both came.
    bool takeSource(const std::optional<data::TaskBlock>& source);
    bool takeTasks(std::shared_ptr<const TimedRows> tasks);
    bool ready() const { return m_sourceKnown && m_tasks; }
    QList<data::TaskBlock> rows() const { return m_targets ? m_targets->rows() : QList<data::TaskBlock>(); }

private:
    bool m_sourceKnown = false;
    // The texts the ids were read from: a write that leaves them is not parsed again.
    std::optional<data::TaskBlock> m_source;
    std::optional<RowsOfIds> m_targets;
    std::shared_ptr<const TimedRows> m_tasks;
};

// The live tasks other than the target that link to it, by start (ties by
// id). Read from the store when a list does not follow the one taken last,
// then kept by the rows each list names.
class Backlinks {
public:
    explicit Backlinks(QString target) : m_target(std::move(target)) {}

    const QString& target() const { return m_target; }
    // Whether take() can follow these rows from those taken last.
    bool follows(const TaskRows& tasks) const;
    // The sources as read from the store after these rows were delivered.
    void reset(const TaskRows& tasks, const QList<data::TaskBlock>& sources);
    // Follows the rows the list names; gives whether rows() changed.
    bool take(const TaskRows& tasks);
    const QList<data::TaskBlock>& rows() const { return m_rows; }

private:
    void sort();

    QString m_target;
    QHash<QString, data::TaskBlock> m_sources;
    QList<data::TaskBlock> m_rows;
    quint64 m_serial = 0;
};

} // namespace tavrin::state
