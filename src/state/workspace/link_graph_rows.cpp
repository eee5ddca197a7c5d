#include "state/workspace/link_graph_rows.h"

#include "data/indexes.h"
#include "data/table_ops.h"
#include "models/text/link_graph.h"
#include "models/text/link_targets.h"
#include "platform/text/json.h"

#include <QHash>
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
    QHash<QString, QStringList> targets;
    json::Json wanted = json::Json::array();
    QSet<QString> asked;
    for (const TaskBlock& row : rows) {
        QStringList& of = targets[row.id] = models::linkTargetsOf(row);
        for (const QString& id : of)
            if (!held.contains(id) && !asked.contains(id)) {
                asked.insert(id);
                wanted.push_back(json::fromQString(id));
            }
    }
    if (!asked.isEmpty())
        rows += data::selectRows<TaskBlock>(
            // "+": by their ids, not the flag's index.
            e, sql::raw(QStringLiteral("\"id\" IN (SELECT \"value\" FROM json_each(?)) AND +\"deleted\" = 0"),
                        {json::writeQ(wanted)}));
    for (const TaskBlock& row : rows)
        held.insert(row.id);

    // The ends of every link, as the graph counts them: to another task
    // that is there.
    QSet<QString> counted;
    for (auto it = targets.cbegin(); it != targets.cend(); ++it)
        for (const QString& to : *it)
            if (to != it.key() && held.contains(to)) {
                counted.insert(it.key());
                counted.insert(to);
            }
    if (showUnlinked.value_or(counted.isEmpty())) {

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
