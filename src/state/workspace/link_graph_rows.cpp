#include "state/workspace/link_graph_rows.h"

#include "data/indexes.h"
#include "data/table_ops.h"
#include "models/text/link_graph.h"
#include "models/text/link_targets.h"
#include "platform/text/json.h"

#include <QSet>

#include <algorithm>

namespace tavrin::state {

using data::TaskBlock;

namespace {

constexpr int kPage = 256;

} // namespace

QList<TaskBlock> linkGraphRowsIn(sql::Executor& e, const QString& query, std::optional<bool> showUnlinked)
{
    QList<TaskBlock> rows = data::selectRows<TaskBlock>(
        e, sql::raw(QStringLiteral("\"deleted\" = 0 AND ") + data::mayHoldLinksSql()));
    QSet<QString> held;
    for (const TaskBlock& row : rows)
        held.insert(row.id);
    json::Json wanted = json::Json::array();
    QSet<QString> asked;
    for (const TaskBlock& row : rows)
        for (const QString& id : models::linkTargetsOf(row))
            if (!held.contains(id) && !asked.contains(id)) {
                asked.insert(id);
                wanted.push_back(json::fromQString(id));
            }
    if (!asked.isEmpty())
        rows += data::selectRows<TaskBlock>(
            e, sql::raw(QStringLiteral("\"id\" IN (SELECT \"value\" FROM json_each(?)) AND \"deleted\" = 0"),
                        {json::writeQ(wanted)}));

    const models::LinkGraph linked = models::buildLinkGraph(rows);
    if (showUnlinked.value_or(linked.edges.isEmpty())) {
        QSet<QString> counted;
        for (const models::GraphNode& node : linked.nodes)
            counted.insert(node.id);
        for (const TaskBlock& row : rows)
            held.insert(row.id);

        // The most recent first, a page at a time from the index of update
        // times ("+": not the flag's index and a sort), until the graph's share
        // of those that pass is taken (and any tied with the last of it).
        int passed = 0;
        std::optional<DateTime> lastTaken;
        std::optional<std::pair<qint64, QString>> after;
        const QList<sql::OrderTerm> newest{{sql::col(u"updated_at"), true}, {sql::col(u"id"), true}};
        for (bool done = false; !done;) {
            const sql::Expr where = after ? sql::raw(QStringLiteral("+\"deleted\" = 0 AND (\"updated_at\", \"id\") < (?, ?)"),
                                                     {after->first, after->second})
                                          : sql::raw(QStringLiteral("+\"deleted\" = 0"));
            const QList<TaskBlock> page =
                data::readRows<TaskBlock>(e, sql::selectAll(data::tableInfo<TaskBlock>(), where, newest, kPage));
            done = page.size() < kPage;
            for (const TaskBlock& row : page) {
                if (passed >= models::kMaxUnlinkedNodes && row.updatedAt < *lastTaken) {
                    done = true;
                    break;
                }
                after = std::pair{row.updatedAt.secondsSinceEpoch(), row.id};
                if (counted.contains(row.id) || held.contains(row.id) || !models::linkGraphPasses(row, query))
                    continue;
                held.insert(row.id);
                rows.append(row);
                ++passed;
                lastTaken = row.updatedAt;
            }
        }
    }
    std::stable_sort(rows.begin(), rows.end(), [](const TaskBlock& a, const TaskBlock& b) {
        return a.start != b.start ? a.start < b.start : a.id < b.id;
    });
    return rows;
}

} // namespace tavrin::state
