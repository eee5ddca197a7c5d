#pragma once

// Synced blocks show the live content of a source block that may live on any
// page of any task; only the source's id is stored.

#include "data/shared_rows.h"
#include "models/pages/page_block.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

namespace tavrin {
class DateTime;
}

namespace tavrin::data {
struct TaskBlock;
}

namespace tavrin::models {

// Where a block lives.
struct PageBlockHome {
    QString taskId;
    QString taskTitle; // trimmed, "Untitled task" when blank
    int page = 1;      // 1 is the main page
    PageBlock block;

    bool operator==(const PageBlockHome&) const = default;

    // "Plan", or "Plan · page 3" beyond the main page.
    QString where() const;
};

// Block id to home. Homes are listed in the order their ids were first
// entered; entering an id again replaces its home and keeps its place.
// Copies share their data, and a change copies only the part of the map
// that holds the id, so a holder can hand out a new index per change
// without copying every home.
class SyncedBlockIndex {
public:
    // Where an id was first entered: a place in the visiting order, compared
    // as a pair (the whole index counts from 0; a holder may leave gaps).
    using Order = std::pair<quint64, quint64>;

    void insert(const QString& blockId, PageBlockHome home);
    // Sets the home and the order of an id; false when it held both already.
    bool set(const QString& blockId, PageBlockHome home, Order order);
    // False when the id was not there.
    bool remove(const QString& blockId);

    const PageBlockHome* find(const QString& blockId) const;
    bool contains(const QString& blockId) const { return find(blockId) != nullptr; }
    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    // Every home, in order: reads the whole index.
    QList<PageBlockHome> homes() const;

    // No operator==: holders would compare every home on each change.

private:
    struct Entry {
        PageBlockHome home;
        Order order;
    };
    // Held by pointer: a part copied on a change copies pointers, not homes.
    using Part = QHash<QString, std::shared_ptr<const Entry>>;
    static constexpr qsizetype kParts = 1024;
    static qsizetype partOf(const QString& blockId);
    Part& partFor(const QString& blockId);

    QList<Part> m_parts;  // kParts of them once anything is entered
    qsizetype m_size = 0;
    quint64 m_entered = 0;  // the next order insert gives
};

namespace SyncedBlocks {

// Every block, on every page of every task not sealed at now, that may feed a
// synced block; the last block of an id in visiting order wins. A task whose
// additional pages cannot be read contributes its main page only.
SyncedBlockIndex index(const QList<data::TaskBlock>& tasks, const DateTime& now);
SyncedBlockIndex index(const data::SharedRows<data::TaskBlock>& tasks, const DateTime& now);

// The homes of one task's possible sources in visiting order (an id may come
// more than once), whether or not the task is sealed.
QList<PageBlockHome> sourcesOf(const data::TaskBlock& task);

// Not a placement block, not a table of contents, and neither synced nor
// holding a synced block anywhere below.
bool maySource(const PageBlock& block);

// Synced blocks in the tree replaced by their sources' content (keeping
// their own id and hidden flag); unknown sources stay as they are.
PageBlock resolve(const PageBlock& block, const SyncedBlockIndex& index);

// The row itself when no page holds a synced block; else a copy whose page
// texts show the sources' content. Additional pages that cannot be read are
// left untouched.
data::TaskBlock resolveTask(const data::TaskBlock& task, const SyncedBlockIndex& index);

// One line for the picker: "Table", "Text: Buy milk — call Sam", cut at 90.
QString preview(const PageBlock& block);

// The picker's choices for the synced block blockId: non-empty blocks other
// than itself, filtered by query (preview or task title), sorted by task
// title, then page.
QList<PageBlockHome> candidates(const SyncedBlockIndex& index, const QString& blockId, const QString& query);

} // namespace SyncedBlocks

} // namespace tavrin::models
