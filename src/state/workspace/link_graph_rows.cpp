#include "state/workspace/link_graph_rows.h"

#include "data/indexes.h"
#include "data/table_ops.h"
#include "models/text/block_link.h"
#include "models/text/link_graph.h"
#include "models/text/link_targets.h"
#include "platform/text/json.h"

#include <QHash>
#include <QSet>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>

namespace tavrin::state {

using data::TaskBlock;

namespace {

constexpr int kPage = 256;

// The columns the graph reads, with the texts or without them; the other
// columns come as their defaults (or null), so that a row's history, lists
// and pictures are neither read nor decoded.
sql::Statement graphSelect(bool texts, const sql::Expr& where, const QList<sql::OrderTerm>& order = {},
                           std::optional<int> limit = {})
{
    static const QSet<QString> always{
        QStringLiteral("id"),         QStringLiteral("title"),       QStringLiteral("color_value"),
        QStringLiteral("start"),      QStringLiteral("end"),         QStringLiteral("original_planned_seconds"),
        QStringLiteral("root_task_id"), QStringLiteral("created_at"), QStringLiteral("updated_at"),
        QStringLiteral("deleted"),    QStringLiteral("unscheduled"), QStringLiteral("tags_json")};
    static const QSet<QString> linkable{QStringLiteral("description"), QStringLiteral("page_blocks_json"),
                                        QStringLiteral("additional_pages_json")};
    const data::TableDef& table = TaskBlock::table();
    QStringList columns;
    for (const data::ColumnDef& column : table.columns) {
        const QString name = QLatin1Char('"') + column.sqlName + QLatin1Char('"');
        if (always.contains(column.sqlName) || (texts && linkable.contains(column.sqlName)))
            columns.append(name);
        else if (column.defaultSql)
            columns.append(*column.defaultSql + QStringLiteral(" AS ") + name);
        else if (column.nullable)
            columns.append(QStringLiteral("NULL AS ") + name);
        else
            columns.append(name);
    }
    sql::Statement s;
    s.sql = QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM \"") + table.name +
            QStringLiteral("\" WHERE ") + where.sql;
    s.args = where.args;
    for (qsizetype i = 0; i < order.size(); ++i) {
        s.sql += (i ? QStringLiteral(", ") : QStringLiteral(" ORDER BY ")) + order[i].expr.sql +
                 (order[i].descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
        s.args.append(order[i].expr.args);
    }
    if (limit) {
        s.sql += QStringLiteral(" LIMIT ?");
        s.args.append(qint64(*limit));
    }
    return s;
}

} // namespace

LinkGraphRows linkGraphRowsIn(sql::Executor& e, const QString& query, std::optional<bool> showUnlinked)
{
    QList<TaskBlock> rows = data::readRows<TaskBlock>(
        e, graphSelect(true, sql::raw(QStringLiteral("\"deleted\" = 0 AND ") + data::mayHoldLinksSql())));
    QSet<QString> held;
    for (const TaskBlock& row : rows)
        held.insert(row.id);
    // Reading the texts of thousands of notes is the read's largest part:
    // it runs in parallel, the pattern made first.
    models::BlockLink::parseAll(QString());
    const QList<QStringList> linked =
        QtConcurrent::blockingMapped(rows, [](const TaskBlock& row) { return models::linkTargetsOf(row); });
    QHash<QString, QStringList> targets;
    targets.reserve(rows.size());
    json::Json wanted = json::Json::array();
    QSet<QString> asked;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QStringList& of = targets[rows.at(i).id] = linked.at(i);
        for (const QString& id : of)
            if (!held.contains(id) && !asked.contains(id)) {
                asked.insert(id);
                wanted.push_back(json::fromQString(id));
            }
    }
    // Those that are not among the rows that may link hold no link: their
    // texts are not read.
    if (!asked.isEmpty())
        rows += data::readRows<TaskBlock>(
            // "+": by their ids, not the flag's index.
            e, graphSelect(false, sql::raw(QStringLiteral("\"id\" IN (SELECT \"value\" FROM json_each(?)) AND "
                                                          "+\"deleted\" = 0"),
                                           {json::writeQ(wanted)})));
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
            const QList<TaskBlock> page = data::readRows<TaskBlock>(e, graphSelect(false, where, newest, kPage));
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
    return {std::move(rows), std::move(targets)};
}

} // namespace tavrin::state
