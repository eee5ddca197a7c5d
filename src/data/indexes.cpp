#include "data/indexes.h"

namespace tavrin::data {

namespace {

struct IndexSpec {
    const char* name;
    const char* table;
    const char* columns;
    const char* where = nullptr; // a partial index: only the rows its query is after
};

// One index per query shape that runs on an edit, a sweep or a view. The
// leading equality columns are the flags every task query filters on.
constexpr IndexSpec kIndexes[] = {
    // watchAll, getAllBlocks: live rows by start, without a sort.
    {"task_blocks_live_by_start", "task_blocks", "\"deleted\", \"start\""},
    // Ranges, placement, reminders, list_tasks: scheduled live rows by start.
    {"task_blocks_scheduled_by_start", "task_blocks", "\"deleted\", \"unscheduled\", \"start\""},
    // The longest scheduled block bounds how early an overlapping one starts.
    {"task_blocks_scheduled_length", "task_blocks", "\"deleted\", \"unscheduled\", (\"end\" - \"start\")"},
    // A lane's blocks: ripple, lane counts.
    {"task_blocks_lane", "task_blocks", "\"track_id\", \"deleted\", \"unscheduled\", \"start\""},
    // The trash, most recently updated first.
    {"task_blocks_by_update", "task_blocks", "\"deleted\", \"updated_at\""},
    // The backup's push: rows after a watermark, by update time and id.
    {"task_blocks_push_order", "task_blocks", "\"updated_at\", \"id\""},
    // States: streaks, insights, sweeps over finished tasks.
    {"task_blocks_state", "task_blocks", "\"deleted\", \"state\", \"unscheduled\", \"start\""},
    // The parts, families and groups a task belongs to, in start order. The
    // flag follows the key, so that these win over the flag indexes.
    {"task_blocks_root", "task_blocks", "\"root_task_id\", \"deleted\", \"start\""},
    {"task_blocks_recurrence", "task_blocks", "\"recurrence_id\", \"deleted\", \"start\"", "\"recurrence_id\" IS NOT NULL"},
    {"task_blocks_streak_group", "task_blocks", "\"streak_group_id\", \"deleted\", \"start\"",
     "\"streak_group_id\" IS NOT NULL"},
    {"task_blocks_group", "task_blocks", "\"group_id\", \"deleted\", \"start\"", "\"group_id\" IS NOT NULL"},
    {"task_blocks_group_end", "task_blocks", "\"end\"", "\"group_id\" IS NOT NULL"},
    {"task_blocks_parent", "task_blocks", "\"parent_id\", \"deleted\", \"created_at\"", "\"parent_id\" IS NOT NULL"},
    {"task_blocks_source", "task_blocks", "\"external_source\", \"deleted\", \"created_at\"",
     "\"external_source\" IS NOT NULL"},
    {"task_blocks_sealed", "task_blocks", "\"seal_code_hash\"", "\"seal_code_hash\" IS NOT NULL"},
    // Tasks that may still turn active or missed.
    {"task_blocks_open", "task_blocks", "\"start\"",
     "\"state\" NOT IN ('completed', 'missed', 'partial', 'cancelled')"},
    // Finished tasks not trimmed yet.
    {"task_blocks_untrimmed", "task_blocks", "\"state\", \"end\"", "\"trimmed_at\" IS NULL"},
    // The few tasks with tags, fields or files, with what is read of them.
    {"task_blocks_tagged", "task_blocks", "\"deleted\", \"id\", \"tags_json\"", "\"tags_json\" <> '[]'"},
    {"task_blocks_with_fields", "task_blocks", "\"deleted\", \"id\", \"properties_json\"", "\"properties_json\" <> '[]'"},
    {"task_blocks_with_files", "task_blocks", "\"start\"", "\"attachments_json\" <> '[]'"},

    {"markers_by_time", "markers", "\"time\""},
    {"board_items_board", "board_items", "\"block_id\", \"z\""},
    {"board_connections_from", "board_connections", "\"from_item_id\""},
    {"board_connections_to", "board_connections", "\"to_item_id\""},
    {"content_versions_page", "content_versions", "\"block_id\", \"page_index\", \"saved_at\""},
    {"daily_notes_by_day", "daily_notes", "\"day\""},
};

// The text columns whose words the search and the link readers look for.
constexpr const char* kTextColumns[] = {
    "title", "description", "tags_json", "checklist_json", "additional_pages_json", "page_blocks_json",
};

QString columnList(const char* prefix)
{
    QStringList out;
    for (const char* c : kTextColumns)
        out << QString::fromLatin1(prefix) + QLatin1Char('"') + QString::fromLatin1(c) + QLatin1Char('"');
    return out.join(QStringLiteral(", "));
}

QString changedTextColumns()
{
    QStringList out;
    for (const char* c : kTextColumns) {
        const QString name = QLatin1Char('"') + QString::fromLatin1(c) + QLatin1Char('"');
        out << QStringLiteral("old.") + name + QStringLiteral(" IS NOT new.") + name;
    }
    out << QStringLiteral("old.rowid IS NOT new.rowid");
    return out.join(QStringLiteral(" OR "));
}

void ensureTextIndex(sql::Executor& e)
{
    const QString name = QString::fromLatin1(kTaskTextIndex);
    const bool existed = !e.select(QStringLiteral("SELECT 1 FROM \"sqlite_master\" WHERE \"type\" = 'table' AND \"name\" = ?"),
                                   {name})
                              .isEmpty();
    // External content: the index keeps only its terms; the text stays in
    // task_blocks.
    const QString q = QLatin1Char('"') + name + QLatin1Char('"');
    const QString insertNew = QStringLiteral("INSERT INTO %1(rowid, %2) VALUES (new.rowid, %3);")
                                  .arg(q, columnList(""), columnList("new."));
    const QString removeOld = QStringLiteral("INSERT INTO %1(%1, rowid, %2) VALUES ('delete', old.rowid, %3);")
                                  .arg(q, columnList(""), columnList("old."));
    e.exec(QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS %1 USING fts5(%2, content='task_blocks', "
                          "tokenize='trigram');")
               .arg(q, columnList("")) +
           QStringLiteral("CREATE TRIGGER IF NOT EXISTS \"task_search_insert\" AFTER INSERT ON \"task_blocks\" BEGIN %1 END;")
               .arg(insertNew) +
           QStringLiteral("CREATE TRIGGER IF NOT EXISTS \"task_search_delete\" AFTER DELETE ON \"task_blocks\" BEGIN %1 END;")
               .arg(removeOld) +
           // A whole-row write that leaves the text as it was costs nothing here.
           QStringLiteral("CREATE TRIGGER IF NOT EXISTS \"task_search_update\" AFTER UPDATE ON \"task_blocks\" WHEN %1 "
                          "BEGIN %2 %3 END;")
               .arg(changedTextColumns(), removeOld, insertNew));
    if (!existed)
        e.exec(QStringLiteral("INSERT INTO %1(%1) VALUES ('rebuild');").arg(q));
}

} // namespace

void ensureIndexes(sql::Executor& e)
{
    e.transaction([](sql::Executor& tx) {
        QString script;
        for (const IndexSpec& i : kIndexes) {
            script += QStringLiteral("CREATE INDEX IF NOT EXISTS \"%1\" ON \"%2\" (%3)")
                          .arg(QString::fromLatin1(i.name), QString::fromLatin1(i.table), QString::fromLatin1(i.columns));
            if (i.where)
                script += QStringLiteral(" WHERE ") + QString::fromLatin1(i.where);
            script += QLatin1Char(';');
        }
        tx.exec(script);
        ensureTextIndex(tx);
        return 0;
    });
}

bool textIndexFinds(const QString& word)
{
    if (word.size() < 3)
        return false;
    for (const QChar c : word) {
        const char16_t u = c.unicode();
        if (u <= 0x20 || u >= 0x7F || u == u'"' || u == u'\\' || u == u'/')
            return false;
    }
    return true;
}

namespace {

QString phrasesOf(const QStringList& words, TextMatch match)
{
    QStringList phrases;
    for (const QString& w : words)
        phrases << QLatin1Char('"') + w + QLatin1Char('"');
    return phrases.join(match == TextMatch::everyWord ? QStringLiteral(" AND ") : QStringLiteral(" OR "));
}

sql::Expr matching(const QString& query)
{
    // "+" keeps the flag off its index: the rows come by rowid from the match.
    return sql::raw(QStringLiteral("+\"deleted\" = 0 AND rowid IN (SELECT rowid FROM \"task_search\" WHERE \"task_search\" MATCH ?)"),
                    {query});
}

} // namespace

sql::Expr inTextIndex(const QStringList& words, const QStringList& columns, TextMatch match)
{
    QString query = phrasesOf(words, match);
    if (!columns.isEmpty())
        query = QStringLiteral("{") + columns.join(QLatin1Char(' ')) + QStringLiteral("} : (") + query + QLatin1Char(')');
    return matching(query);
}

sql::Expr inTextIndexAnyOf(const QList<QStringList>& groups)
{
    QStringList parts;
    for (const QStringList& g : groups)
        parts << QLatin1Char('(') + phrasesOf(g, TextMatch::anyWord) + QLatin1Char(')');
    return matching(parts.join(QStringLiteral(" AND ")));
}

QString longestBlockSql(bool tray)
{
    return QStringLiteral("(SELECT \"end\" - \"start\" FROM \"task_blocks\" WHERE \"deleted\" = 0 AND \"unscheduled\" = %1 "
                          "ORDER BY \"end\" - \"start\" DESC LIMIT 1)")
        .arg(tray ? 1 : 0);
}

QStringList partialIndexNames()
{
    QStringList out;
    for (const IndexSpec& i : kIndexes)
        if (i.where)
            out << QString::fromLatin1(i.name);
    return out;
}

} // namespace tavrin::data
