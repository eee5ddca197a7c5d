#pragma once

// Synced blocks show the live content of a source block that may live on any
// page of any task; only the source's id is stored.

#include "models/page_block.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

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

// Block id to home, in the order ids were first entered; entering an id
// again replaces its home in place.
class SyncedBlockIndex {
public:
    void insert(const QString& blockId, PageBlockHome home);
    const PageBlockHome* find(const QString& blockId) const;
    bool contains(const QString& blockId) const { return m_positions.contains(blockId); }
    qsizetype size() const { return m_homes.size(); }
    bool isEmpty() const { return m_homes.isEmpty(); }
    const QList<PageBlockHome>& homes() const { return m_homes; }

private:
    QHash<QString, qsizetype> m_positions;
    QList<PageBlockHome> m_homes;
};

namespace SyncedBlocks {

// Every block, on every page of every task not sealed at now, that may feed a
// synced block; the last block of an id in visiting order wins. A task whose
// additional pages cannot be read contributes its main page only.
SyncedBlockIndex index(const QList<data::TaskBlock>& tasks, const DateTime& now);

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
