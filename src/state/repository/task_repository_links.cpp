// Links between tasks: the tasks a task's text links to and the tasks that
// link to it, worked out from every task's text on each call; no link table
// is kept.

#include "state/repository/task_repository_edit.h"
#include "state/repository/task_repository_imports.h"

#include "data/indexes.h"
#include "models/text/block_link.h"
#include "models/text/link_targets.h"

#include <algorithm>

namespace tavrin::state {

using data::TaskBlock;

namespace {

// The columns whose text can hold a link.
const QStringList kLinkColumns{QStringLiteral("description"), QStringLiteral("page_blocks_json"),
                               QStringLiteral("additional_pages_json")};

} // namespace

QStringList TaskRepository::_linkTargetsOf(const TaskBlock& block)
{
    return models::linkTargetsOf(block);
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
    QList<sql::Value> keys;
    for (const QString& target : targets)
        keys.append(target);
    QHash<QString, TaskBlock> live;
    for (const TaskBlock& row : co_await m_db->select<TaskBlock>(sql::isIn(sql::col(u"id"), keys) && _live()))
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
    // A link names the id in the text, so the text index narrows the rows
    // to read; an id it cannot look for means reading them all.
    std::optional<sql::Expr> where = _live();
    if (data::textIndexFinds(id))
        where = data::inTextIndex({id}, kLinkColumns);
    QList<TaskBlock> out;
    for (const TaskBlock& row : co_await m_db->select<TaskBlock>(where, {_byStart()})) {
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
