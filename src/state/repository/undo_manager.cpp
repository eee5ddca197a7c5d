/*
 * Keeps recorded changes on an undo and a redo stack and replays them against the database.
 * record() pushes a change set, or folds it into the last step during a merge window, and empties
 * the redo stack. undo() and redo() share _step(), which takes the turn, waits for edits issued
 * before the call, then moves one step across through a transaction. An edit holds a PendingEdit
 * until it is done, which is what _step() waits for. Tickets from one rising counter order edits
 * against undo calls and merge windows.
 */
#include "state/repository/undo_manager.h"

#include "data/app_database.h"
#include "data/table_ops.h"
#include "platform/base/errors.h"
#include "platform/text/json.h"
#include "state/repository/row_writes.h"

#include <QTimer>

#include <algorithm>
#include <coroutine>

namespace tavrin::state {

using data::BoardItem;
using data::TaskBlock;

namespace {

// Counts the characters in use at two bytes each, so "abc" is 6; spare capacity is not included.
qsizetype textBytes(const QString& text)
{
    return text.size() * qsizetype(sizeof(QChar));
}

// Per entry: the id, the map's own bookkeeping and the image.
template <typename Row>
qsizetype mapBytes(const ImageMap<Row>& images)
{
    constexpr qsizetype kEntryOverhead = 64;
    qsizetype bytes = 0;
    for (const auto& [id, image] : images.entries())
        bytes += kEntryOverhead + textBytes(id) + (image ? rowBytes(*image) : 0);
    return bytes;
}

// Writes the target side over the rows as they stand. Where both sides hold
// the row only the columns the step changed are written, so that writes
// made since without a step of their own are kept; a row that is gone by now
// is written back whole.
template <typename Row, typename Remove>
void writeSide(sql::Executor& e, const ImageMap<Row>& target, const ImageMap<Row>& other, Remove remove)
{
    for (const auto& [id, image] : target.entries()) {
        // An id listed without an image means the row did not exist on this side, so reaching this
        // side means removing it.
        if (!image) {
            remove(e, id);
            continue;
        }
        // Two levels of absence: a null pointer means the other side does not list the id, an
        // empty optional means the row did not exist there. Either way there is nothing to compare
        // with, and the row is written whole below.
        const std::optional<Row>* far = other.find(id);
        if (far && *far) {
            // If the two images differ in the title alone, only the title is updated, and a colour
            // changed since then stays.
            const data::ColumnValues columns = changedColumns(**far, *image);
            // Equal images leave nothing to set, and an UPDATE without columns is not valid SQL.
            if (columns.isEmpty())
                continue;
            const auto update = sql::update(data::tableInfo<Row>(), columns, data::byId(id));
            // Zero rows touched means the row has been deleted since, so control falls through to
            // the upsert.
            if (e.execute(*update, {Row::table().name}, sql::WriteKind::UpdateOrDelete) > 0)
                continue;
        }
        data::upsertRow(e, image->toCompanion());
    }
}

qsizetype patchBytes(const QList<ColumnPatch>& patches)
{
    constexpr qsizetype kPerRow = 2 * qsizetype(sizeof(qsizetype)) + qsizetype(sizeof(QString)) + qsizetype(sizeof(qint64));
    qsizetype bytes = 0;
    for (const auto& p : patches) {
        bytes += qsizetype(sizeof(ColumnPatch)) + p.size() * kPerRow +
                 (p.before.size() + p.after.size()) * qsizetype(sizeof(sql::Value));
        for (const QString& id : p.ids)
            bytes += textBytes(id);
        for (const auto* side : {&p.before, &p.after})
            for (const sql::Value& v : *side)
                if (const auto* text = std::get_if<QString>(&v))
                    bytes += textBytes(*text);
    }
    return bytes;
}

// A JSON string of text: as it is when nothing in it needs escaping (ids,
// mostly), else as the JSON writer escapes it.
void appendJsonString(QString& out, const QString& text)
{
    // Surrogates go to the JSON writer too, because one without its partner cannot be encoded as
    // valid UTF-8.
    const bool plain = std::none_of(text.cbegin(), text.cend(), [](QChar c) {
        return c.unicode() < 0x20 || c == u'"' || c == u'\\' || c.isSurrogate();
    });
    if (!plain) {
        out += json::writeQ(json::fromQString(text));
        return;
    }
    out += QLatin1Char('"');
    out += text;
    out += QLatin1Char('"');
}

// One side of every row by one statement: the rows go as one JSON list of
// [rowid, id, values...], each found by its rowid, and the id guards against
// a rowid that a later row took over. Binary values, which JSON cannot
// carry, go row by row.
void writePatch(sql::Executor& e, const ColumnPatch& patch, bool undoing)
{
    if (patch.isEmpty() || patch.columns.isEmpty())
        return;
    const QString& table = TaskBlock::table().name;
    const QList<sql::Value>& values = undoing ? patch.before : patch.after;
    // Values lie in one flat list, row after row: with three columns, row 2 and column 1 is at 2 *
    // 3 + 1 = 7. The size check below keeps that indexing inside the list.
    const qsizetype width = patch.columns.size();
    if (values.size() != patch.size() * width || patch.rowids.size() != patch.size())
        throw BadState(QStringLiteral("A column patch of the undo history is malformed"));
    const bool binary = std::any_of(values.cbegin(), values.cend(),
                                    [](const sql::Value& v) { return std::holds_alternative<QByteArray>(v); });
    if (binary) {
        QString text = QStringLiteral("UPDATE \"%1\" SET ").arg(table);
        for (qsizetype c = 0; c < width; ++c)
            text += (c ? QStringLiteral(", \"") : QStringLiteral("\"")) + patch.columns[c] + QStringLiteral("\" = ?");
        text += QStringLiteral(" WHERE rowid = ? AND \"id\" = ?");
        // One list serves all rows: the column values first, then rowid and id, matching the order
        // of the placeholders in the text.
        QList<sql::Value> args(width + 2);
        for (qsizetype r = 0; r < patch.size(); ++r) {
            for (qsizetype c = 0; c < width; ++c)
                args[c] = values[r * width + c];
            args[width] = patch.rowids[r];
            args[width + 1] = patch.ids[r];
            e.execute(text, args, {table}, sql::WriteKind::UpdateOrDelete);
        }
        return;
    }
    // The list is written out directly: a JSON tree of every value first
    // would cost more than the statement's reading of it.
    QString rows;
    // A rough guess to save regrowing: 100 rows of 3 columns reserve 100 * (24 + 36) = 6000
    // characters. Longer values still fit, since the string grows as needed.
    rows.reserve(patch.size() * (24 + width * 12));
    rows += QLatin1Char('[');
    for (qsizetype r = 0; r < patch.size(); ++r) {
        rows += r ? QStringLiteral(",[") : QStringLiteral("[");
        rows += QString::number(patch.rowids[r]);
        rows += QLatin1Char(',');
        appendJsonString(rows, patch.ids[r]);
        for (qsizetype c = 0; c < width; ++c) {
            rows += QLatin1Char(',');
            const sql::Value& v = values[r * width + c];
            // The JSON type decides what SQLite gets back from ->>: bare digits return as an
            // integer, while a text "42" stays quoted and returns as text. Writing each kind in
            // its own form therefore keeps the column's type.
            if (const auto* n = std::get_if<qint64>(&v))
                rows += QString::number(*n);
            else if (const auto* d = std::get_if<double>(&v))
                rows += json::writeQ(json::Json(*d));
            else if (const auto* t = std::get_if<QString>(&v))
                appendJsonString(rows, *t);
            else
                rows += QStringLiteral("null");
        }
        rows += QLatin1Char(']');
    }
    rows += QLatin1Char(']');
    QString text = QStringLiteral("UPDATE \"%1\" SET ").arg(table);
    // Elements 0 and 1 of a row's list are the rowid and the id, so the first column reads element
    // 2.
    for (qsizetype c = 0; c < width; ++c)
        text += (c ? QStringLiteral(", \"") : QStringLiteral("\"")) + patch.columns[c] +
                QStringLiteral("\" = p.value ->> %1").arg(c + 2);
    text += QStringLiteral(" FROM json_each(?) AS p WHERE \"%1\".rowid = p.value ->> 0 AND \"%1\".\"id\" = p.value ->> 1")
                .arg(table);
    // Describes the same write to the executor: perRow is the flat value list and rows maps each
    // rowid to its row index in it, so columns, values and index must match what the statement
    // sets.
    sql::KnownChange known;
    known.columns = patch.columns;
    known.perRow = values;
    known.rows.reserve(patch.size());
    for (qsizetype r = 0; r < patch.size(); ++r)
        known.rows.insert(patch.rowids[r], r);
    e.executeKnown(text, {rows}, table, std::move(known));
}

} // namespace

// ---- pending edits ----

UndoManager::PendingEdit::PendingEdit(std::shared_ptr<UndoManager> manager, quint64 ticket)
    : m_manager(std::move(manager)), m_ticket(ticket)
{
}

// The source is left with no manager and ticket 0, so its destructor settles nothing and the
// ticket is settled once, by the new holder.
UndoManager::PendingEdit::PendingEdit(PendingEdit&& other) noexcept
    : m_manager(std::move(other.m_manager)), m_ticket(std::exchange(other.m_ticket, 0))
{
}

// The ticket already held is settled before the new one is taken over; otherwise it would stay
// pending and hold back a later undo for good.
UndoManager::PendingEdit& UndoManager::PendingEdit::operator=(PendingEdit&& other) noexcept
{
    if (this != &other) {
        _release();
        m_manager = std::move(other.m_manager);
        m_ticket = std::exchange(other.m_ticket, 0);
    }
    return *this;
}

UndoManager::PendingEdit::~PendingEdit()
{
    _release();
}

void UndoManager::PendingEdit::_release()
{
    // Moving the manager out makes a second release do nothing, and the local pointer keeps the
    // manager alive through _settle.
    if (auto manager = std::move(m_manager))
        manager->_settle(std::exchange(m_ticket, 0));
}

UndoManager::PendingEdit UndoManager::beginEdit()
{
    const quint64 ticket = m_nextTicket++;
    m_pendingEdits.insert(ticket);
    return PendingEdit(shared_from_this(), ticket);
}

bool UndoManager::_editsPendingBefore(quint64 mark) const
{
    // Looking at the first ticket is enough because the set must be ordered, lowest first. With 7
    // and 9 pending, mark 9 has to wait for 7; with only 9 pending it does not, as ticket 9 was
    // issued after that mark was read.
    return !m_pendingEdits.empty() && *m_pendingEdits.begin() < mark;
}

void UndoManager::_settle(quint64 ticket)
{
    m_pendingEdits.erase(ticket);
    if (!m_editsWaiter || _editsPendingBefore(m_editsWaiter->first))
        return;
    // Resumed on a fresh stack, not inside the edit that just ended.
    auto resume = std::move(m_editsWaiter->second);
    // Emptied before the resume is queued, so another edit that settles in the meantime finds no
    // waiter and cannot resume the same coroutine twice.
    m_editsWaiter.reset();
    QTimer::singleShot(0, std::move(resume));
}

// ---- turns ----

// Waits until no other undo or redo runs.
struct UndoManager::_TurnAwaiter {
    UndoManager* manager;
    bool await_ready() const
    {
        // A free turn is taken at once without suspending. A caller that has to wait does not set
        // the flag on resuming: _releaseTurn leaves it set when it hands the turn on.
        if (manager->m_turnTaken)
            return false;
        manager->m_turnTaken = true;
        return true;
    }
    void await_suspend(std::coroutine_handle<> h) { manager->m_waitingTurns.push_back([h] { h.resume(); }); }
    void await_resume() const {}
};

// Gives the turn back from a destructor, so the early return on an empty stack and a failed
// transaction pass it on as well.
struct UndoManager::_TurnRelease {
    UndoManager* manager;
    ~_TurnRelease() { manager->_releaseTurn(); }
};

// Waits until every edit issued before mark has settled. Only the holder of
// the turn waits here, so there is at most one waiter.
struct UndoManager::_EditsAwaiter {
    UndoManager* manager;
    quint64 mark;
    bool await_ready() const { return !manager->_editsPendingBefore(mark); }
    void await_suspend(std::coroutine_handle<> h) { manager->m_editsWaiter.emplace(mark, [h] { h.resume(); }); }
    void await_resume() const {}
};

UndoManager::UndoManager(std::shared_ptr<data::AppDatabase> db) : m_db(std::move(db))
{
    if (!m_db)
        throw InvalidArgument(QStringLiteral("The undo manager needs a database"));
}

UndoManager::~UndoManager() = default;

namespace {

// Two changes match if they have the same label and the same row ids on all four sides. Column
// patches rule out a match, because folding replaces only the after images and would lose what a
// patch holds.
bool sameRows(const ChangeSet& a, const ChangeSet& b)
{
    return a.label == b.label && a.blockPatches.isEmpty() && b.blockPatches.isEmpty() &&
           a.beforeBlocks.ids() == b.beforeBlocks.ids() && a.afterBlocks.ids() == b.afterBlocks.ids() &&
           a.beforeBoardItems.ids() == b.beforeBoardItems.ids() && a.afterBoardItems.ids() == b.afterBoardItems.ids();
}

} // namespace

UndoManager::MergeWindow::MergeWindow(MergeWindow&& other) noexcept : m_manager(std::move(other.m_manager)) {}

UndoManager::MergeWindow& UndoManager::MergeWindow::operator=(MergeWindow&& other) noexcept
{
    if (this != &other) {
        close();
        m_manager = std::move(other.m_manager);
    }
    return *this;
}

UndoManager::MergeWindow::~MergeWindow()
{
    close();
}

void UndoManager::MergeWindow::close()
{
    // Moving the manager out lets close() be called by hand and again by the destructor while the
    // count drops only once.
    if (auto manager = std::move(m_manager))
        manager->_closeMergeWindow();
}

UndoManager::MergeWindow UndoManager::openMergeWindow()
{
    // Windows nest by count. The outermost one starts a fresh step, unless edits from the previous
    // window are still under way; those may yet record and fold into the same step.
    if (m_mergeWindows++ == 0 && !_editsPendingBefore(m_mergeMark))
        m_lastFoldable = false;
    return MergeWindow(shared_from_this());
}

void UndoManager::_closeMergeWindow()
{
    // Edits issued inside the window may record after it closes. If the next ticket is 12 at
    // closing, merging goes on until every ticket below 12 has settled, while edit 12 itself does
    // not prolong it.
    if (--m_mergeWindows == 0)
        m_mergeMark = m_nextTicket;
}

bool UndoManager::_merging() const
{
    return m_mergeWindows > 0 || _editsPendingBefore(m_mergeMark);
}

void UndoManager::record(ChangeSet changes)
{
    if (changes.isEmpty())
        return;
    const bool merging = _merging();
    if (merging && m_lastFoldable && !m_undo.isEmpty() && sameRows(m_undo.last().changes, changes)) {
        // The first before images stay and the newest after images replace the old ones. Moving a
        // task from 9:00 to 9:15 and then to 9:30 leaves one step, whose undo goes straight back
        // to 9:00.
        _Step& last = m_undo.last();
        last.changes.afterBlocks = std::move(changes.afterBlocks);
        last.changes.afterBoardItems = std::move(changes.afterBoardItems);
        // Measured again because the new images may be larger or smaller, and the trimming below
        // relies on these sums.
        last.bytes = estimatedBytes(last.changes);
        m_redo.clear();
        ++m_version;
        _refresh();
        return;
    }
    // Only a step recorded while merging may take in later ones, so a window never folds into a
    // step made before it.
    m_lastFoldable = merging;
    // Has to be measured before the change set is moved into the step.
    const qsizetype bytes = estimatedBytes(changes);
    m_redo.clear();
    m_undo.append(_Step{std::move(changes), bytes});
    qsizetype held = heldBytes();
    // The oldest steps go first. The byte limit spares the last remaining step, so one very large
    // edit can still be undone.
    while (m_undo.size() > kMaxSteps || (held > kMaxBytes && m_undo.size() > 1))
        held -= m_undo.takeFirst().bytes;
    ++m_version;
    _refresh();
}

void UndoManager::clear()
{
    m_lastFoldable = false;
    m_undo.clear();
    m_redo.clear();
    // Besides marking the change, this tells a step whose transaction is still running not to
    // return to the stack if it fails.
    ++m_version;
    _refresh();
}

qsizetype UndoManager::heldBytes() const
{
    qsizetype bytes = 0;
    for (const auto* list : {&m_undo, &m_redo})
        for (const auto& step : *list)
            bytes += step.bytes;
    return bytes;
}

qsizetype UndoManager::estimatedBytes(const ChangeSet& changes)
{
    return qsizetype(sizeof(ChangeSet)) + textBytes(changes.label) + mapBytes(changes.beforeBlocks) +
           mapBytes(changes.afterBlocks) + mapBytes(changes.beforeBoardItems) + mapBytes(changes.afterBoardItems) +
           patchBytes(changes.blockPatches);
}

Task<void> UndoManager::undo()
{
    return _step(true);
}

Task<void> UndoManager::redo()
{
    return _step(false);
}

// The step is off both stacks while its transaction runs: success puts it on the opposite stack,
// and failure puts it back only if m_version has not moved.
Task<void> UndoManager::_step(bool undoing)
{
    // Keeps the manager alive while the coroutine is suspended. Declared first and so destroyed
    // last, which means the turn is released while the manager still exists. Locking the weak
    // pointer gives null, not an exception, if no shared pointer owns it.
    const auto keep = weak_from_this().lock();
    // Taken at the call: edits issued later do not hold this step back.
    const quint64 mark = m_nextTicket;
    co_await _TurnAwaiter{this};
    _TurnRelease release{this};
    co_await _EditsAwaiter{this, mark};

    auto& from = undoing ? m_undo : m_redo;
    auto& to = undoing ? m_redo : m_undo;
    // Checked only after both waits, so a step recorded by an edit that was still pending at the
    // call is the one undone.
    if (from.isEmpty())
        co_return;
    _Step entry = from.takeLast();
    // The step now on top was not the latest one recorded, so a change arriving next must not fold
    // into it.
    m_lastFoldable = false;
    const quint64 version = ++m_version;
    try {
        // The work gets its own copy of the changes, since entry is still needed afterwards for
        // one stack or the other.
        co_await m_db->transaction([changes = entry.changes, undoing](sql::Executor& e) {
            applyStep(e, changes, undoing);
        });
    } catch (...) {
        // Put it back only where nothing else moved meanwhile; a stale step
        // could otherwise overwrite newer edits.
        if (m_version == version) {
            from.append(std::move(entry));
            ++m_version;
        }
        _refresh();
        throw;
    }
    to.append(std::move(entry));
    ++m_version;
    _refresh();
}

void UndoManager::applyStep(sql::Executor& e, const ChangeSet& step, bool undoing)
{
    const auto& blocks = undoing ? step.beforeBlocks : step.afterBlocks;
    const auto& otherBlocks = undoing ? step.afterBlocks : step.beforeBlocks;
    const auto& items = undoing ? step.beforeBoardItems : step.afterBoardItems;
    const auto& otherItems = undoing ? step.afterBoardItems : step.beforeBoardItems;
    // Undo runs the exact reverse of redo for blocks. With patches A and B, redo writes the row
    // images, then A, then B; undo writes B, then A, then the images. Changing one order without
    // the other would leave wrong values where a patch and an image touch the same row. The outer
    // transaction makes the step apply whole or not at all.
    e.transaction([&](sql::Executor& tx) {
        if (undoing)
            for (auto p = step.blockPatches.crbegin(); p != step.blockPatches.crend(); ++p)
                writePatch(tx, *p, true);
        writeSide(tx, blocks, otherBlocks,
                  [](sql::Executor& x, const QString& id) { data::deleteRows<TaskBlock>(x, data::byId(id)); });
        if (!undoing)
            for (const auto& p : step.blockPatches)
                writePatch(tx, p, false);
        writeSide(tx, items, otherItems, [](sql::Executor& x, const QString& id) { data::q::deleteBoardItem(x, id); });
    });
}

void UndoManager::_refresh()
{
    // Built from scratch each time, so a label stays empty when its stack is.
    UndoState next;
    next.canUndo = !m_undo.isEmpty();
    next.canRedo = !m_redo.isEmpty();
    if (next.canUndo)
        next.undoLabel = m_undo.last().changes.label;
    if (next.canRedo)
        next.redoLabel = m_redo.last().changes.label;
    m_state = next;
    m_states.add(m_state);
}

void UndoManager::_releaseTurn()
{
    // The flag is cleared only when nobody waits. Otherwise it stays set until the next waiter has
    // run, so an undo called before the timer fires queues up behind it and cannot slip in
    // between.
    if (m_waitingTurns.empty()) {
        m_turnTaken = false;
        return;
    }
    // The turn passes straight to the next waiter, on a fresh stack.
    auto next = std::move(m_waitingTurns.front());
    m_waitingTurns.pop_front();
    QTimer::singleShot(0, std::move(next));
}

} // namespace tavrin::state
