#pragma once

// The repository's edit path, for its own sources: the scope an edit body
// works in and the transaction that runs it.

#include "data/app_database.h"
#include "state/repository/task_repository.h"
#include "state/repository/undo_manager.h"

#include <QHash>
#include <QString>

#include <optional>
#include <type_traits>
#include <utility>

namespace tavrin::state {

// One edit while its transaction runs on the database worker: reads and
// writes go through it so that it can collect the undo images. Never keep it
// beyond the edit's body.
class EditScope {
public:
    // held: the list of all tasks, which reads of rows come from while it is
    // what the table holds.
    EditScope(sql::Executor& e, QString label, data::AppDatabase::HeldTasks held = {});

    sql::Executor& executor() const { return m_e; }

    // The row by id, trashed rows too, as stored now.
    std::optional<data::TaskBlock> block(const QString& id);
    // The rows a query finds, as stored now. Like block(), what it reads is
    // known to this edit: writing one of them back stores only the columns
    // that changed, not the whole row.
    QList<data::TaskBlock> blocks(const sql::Expr& where, const QList<sql::OrderTerm>& order = {});
    // Writes the whole row (insert, or update of every column by id). The
    // first write of an id keeps its before-image: the row as this edit first
    // read it, else as stored at that moment.
    void write(const data::TaskBlock& row);
    // The same, when the caller holds the stored row (read in this edit).
    void write(const data::TaskBlock& row, const std::optional<data::TaskBlock>& stored);
    // A row with a fresh id: its before-image is absent.
    void insert(const data::TaskBlock& row);
    // Rows the caller changed in a few columns by a set statement, kept for
    // undo as the patch it read before writing.
    void patched(ColumnPatch patch);
    // Board items, whole-row insert or update, and outright removal.
    void writeBoardItem(const data::BoardItem& item);
    void removeBoardItem(const QString& id);

    const QString& label() const { return m_changes.label; }
    void setLabel(QString label) { m_changes.label = std::move(label); }
    // Leaves this edit out of the undo history (it still commits as one).
    void skipUndo() { m_skipUndo = true; }

    ChangeSet takeChangeSet();

private:
    // The row as stored, when this edit knows it: read or written here at
    // a change mark, and either nothing was written since, or only this
    // edit's own writes of other rows.
    std::optional<std::optional<data::TaskBlock>> _known(const QString& id) const;
    void _noteWrite(quint64 before, quint64 after);
    // A row as read at `mark`: known from then, and its first image if none is kept.
    void _noteRead(const QString& id, const std::optional<data::TaskBlock>& row, quint64 mark);

    sql::Executor& m_e;
    data::AppDatabase::HeldTasks m_held;
    ChangeSet m_changes;
    QHash<QString, std::optional<data::TaskBlock>> m_firstRead;
    // Rows by id as read or written here, each with the change mark then.
    struct Known {
        std::optional<data::TaskBlock> row;
        quint64 mark = 0;
    };
    QHash<QString, Known> m_known;
    // Every change between these two marks was a write of this edit's own,
    // of a row whose image it keeps.
    quint64 m_ownFrom = 0;
    quint64 m_ownTo = 0;
    bool m_ownRun = false;
    bool m_skipUndo = false;
};

template <typename Body>
auto TaskRepository::_edit(QString label, Body body) -> Task<std::invoke_result_t<Body&, EditScope&>>
{
    using R = std::invoke_result_t<Body&, EditScope&>;
    static_assert(!std::is_void_v<R>, "an edit body returns its result (Nothing for none)");
    const auto keep = _self();
    const auto pending = m_undo->beginEdit();
    auto outcome = co_await m_db->transaction(
        [label = std::move(label), body = std::move(body), held = m_db->heldAllTasks()](sql::Executor& e) mutable {
            EditScope scope(e, label, held);
            R result = body(scope);
            return std::pair<R, ChangeSet>(std::move(result), scope.takeChangeSet());
        });
    _record(std::move(outcome.second));
    co_return std::move(outcome.first);
}

} // namespace tavrin::state
