// Links between tasks: the tasks a task's text links to and the tasks that
// link to it, worked out from every task's text on each call; no link table
// is kept.

#include "state/task_repository_edit.h"
#include "state/task_repository_imports.h"

#include "models/block_link.h"

#include <algorithm>

namespace tavrin::state {

using data::TaskBlock;

namespace {

// Every token's id in the block's linkable texts, repeats included.
QStringList mentionedIds(const TaskBlock& block)
{
    QStringList ids;
    for (const QString& text : models::linkableTextsOf(block))
        for (const auto& link : models::BlockLink::parseAll(text))
            ids.append(link.id);
    return ids;
}

} // namespace

QStringList TaskRepository::_linkTargetsOf(const TaskBlock& block)
{
    QStringList out;
    QSet<QString> seen;
    for (const QString& id : mentionedIds(block)) {
        if (!seen.contains(id)) {
            seen.insert(id);
            out.append(id);
        }
    }
    return out;
}

Task<QList<TaskBlock>> TaskRepository::outboundLinksOf(QString id)
{
    const auto keep = _self();
    const auto block = co_await m_db->getBlock(id);
    if (!block)
        co_return QList<TaskBlock>{};
    const QStringList targets = _linkTargetsOf(*block);
    if (targets.isEmpty())
        co_return QList<TaskBlock>{};
    QHash<QString, TaskBlock> live;
    for (const TaskBlock& row : co_await m_db->getAllBlocks())
        live.insert(row.id, row);
    QList<TaskBlock> out;
    for (const QString& target : targets) {
        const auto it = live.constFind(target);
        if (it != live.cend())
            out.append(*it);
    }
    co_return out;
}

Task<QList<TaskBlock>> TaskRepository::backlinksTo(QString id)
{
    const auto keep = _self();
    QList<TaskBlock> out;
    for (const TaskBlock& row : co_await m_db->getAllBlocks()) {
        if (row.id == id)
            continue;
        if (_linkTargetsOf(row).contains(id))
            out.append(row);
    }
    std::stable_sort(out.begin(), out.end(), [](const TaskBlock& a, const TaskBlock& b) {
        return a.start.microsecondsSinceEpoch() < b.start.microsecondsSinceEpoch();
    });
    co_return out;
}

} // namespace tavrin::state
