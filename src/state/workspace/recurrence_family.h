#pragma once

// What recurrenceFamilyProvider and weekdayPatternProvider (task_streams.h)
// follow: a task's series (else its streak group, else the task alone),
// read from the store once and again only after a write that names the
// task or a row of its series or group, as it was or as it is now. A write
// elsewhere costs a look at its own rows.

#include "data/tables.h"
#include "state/workspace/task_streams.h"

#include <QList>
#include <QString>

#include <optional>

namespace tavrin::state {

class FamilyFollower {
public:
    explicit FamilyFollower(QString id) : m_id(std::move(id)) {}

    const QString& id() const { return m_id; }
    // Whether these rows may change the family taken last.
    bool needsRead(const TaskRows& tasks) const;
    // The family as read from the store after these rows were delivered.
    void took(const TaskRows& tasks, const QList<data::TaskBlock>& family);
    // These rows left the family as it was.
    void passed(const TaskRows& tasks);

private:
    bool touches(const data::TaskBlock& row) const;

    QString m_id;
    // Of the task as last read; none while it was not among its family.
    std::optional<QString> m_recurrence;
    std::optional<QString> m_streak;
    quint64 m_serial = 0;
};

} // namespace tavrin::state
