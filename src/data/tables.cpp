/*
 * Turns column and table definitions into SQL text, converts stored values back to C++ types, and
 * defines the tables declared in the header. A CREATE statement is built bottom up: the column's
 * type name, nullability, default and check form its definition, and the table joins those and
 * adds the primary key. Reading goes through codecs that accept a value stored under another type
 * when it converts; the numeric ones throw FormatError when it does not. The table list and the
 * common literals are function statics, built on first use and shared afterwards.
 */
#include "data/tables.h"

#include <QHash>

#include <cmath>

namespace tavrin::data {

QString ColumnDef::sqlTypeName() const
{
    switch (type) {
    case SqlType::Text:
        return QStringLiteral("TEXT");
    case SqlType::Real:
        return QStringLiteral("REAL");
    case SqlType::Integer:
    case SqlType::Boolean:
    case SqlType::DateTime:
        return QStringLiteral("INTEGER");
    }
    return QStringLiteral("INTEGER");
}

QString ColumnDef::constraint() const
{
    // A Boolean shares INTEGER storage with plain numbers, so without the CHECK the database would
    // accept a 2 as a flag.
    if (type != SqlType::Boolean)
        return {};
    return QStringLiteral("CHECK (\"%1\" IN (0, 1))").arg(sqlName);
}

QString ColumnDef::definition() const
{
    // The quotes let SQL keywords serve as column names, as "end" in task_blocks does. A nullable
    // integer gives: "rating" INTEGER NULL.
    QString out = QLatin1Char('"') + sqlName + QStringLiteral("\" ") + sqlTypeName() +
                  (nullable ? QStringLiteral(" NULL") : QStringLiteral(" NOT NULL"));
    if (defaultSql)
        out += QStringLiteral(" DEFAULT ") + *defaultSql;
    const QString check = constraint();
    if (!check.isEmpty())
        out += QLatin1Char(' ') + check;
    return out;
}

QString TableDef::createStatement() const
{
    QStringList defs;
    for (const auto& c : columns)
        defs << c.definition();
    QStringList keys;
    for (const auto& k : primaryKey)
        keys << QLatin1Char('"') + k + QLatin1Char('"');
    // The three-string arg() substitutes in one pass, so a percent sign inside a default is not
    // taken for a placeholder. IF NOT EXISTS leaves an existing table as it is, so editing a
    // column list does not change a table already created.
    return QStringLiteral("CREATE TABLE IF NOT EXISTS \"%1\" (%2, PRIMARY KEY (%3));")
        .arg(name, defs.join(QStringLiteral(", ")), keys.join(QStringLiteral(", ")));
}

sql::TableInfo TableDef::info() const
{
    sql::TableInfo out;
    out.name = name;
    for (const auto& c : columns)
        out.columns << c.sqlName;
    out.primaryKey = primaryKey;
    return out;
}

// Looks up by SQL name, so "room_id" matches and "roomId" gives nullptr. The pointer refers into
// this table's own list and lasts only as long as that list is unchanged.
const ColumnDef* TableDef::column(QStringView sqlName) const
{
    for (const auto& c : columns)
        if (c.sqlName == sqlName)
            return &c;
    return nullptr;
}

QString sqlTextLiteral(const QString& text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

QString sqlRealLiteral(double value)
{
    // Whole values keep a ".0" so that SQL reads them as reals: 2 becomes 2.0. Below 1e15 a double
    // holds every integer exactly, so the cast loses nothing.
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(static_cast<qint64>(value)) + QStringLiteral(".0");
    // 17 significant digits are enough for a finite double to read back as the same value.
    return QString::number(value, 'g', 17);
}

const QString* commonLiteral(const QString& text)
{
    // Defaults and the few values of the columns that hold them.
    static const QString kCommon[] = {
        QStringLiteral("[]"),        QStringLiteral("{}"),      QStringLiteral("none"),    QStringLiteral("low"),
        QStringLiteral("medium"),    QStringLiteral("high"),    QStringLiteral("upcoming"), QStringLiteral("active"),
        QStringLiteral("completed"), QStringLiteral("missed"),  QStringLiteral("partial"), QStringLiteral("cancelled"),
        QStringLiteral("default"),
    };
    // The longest entries, "completed" and "cancelled", have 9 characters. Raise this limit when
    // adding a longer one, or it will never be found.
    if (text.size() > 9)
        return nullptr;
    for (const QString& c : kCommon)
        if (c.size() == text.size() && c == text)
            return &c;
    return nullptr;
}

QString SqlCodec<QString>::from(const sql::Value& v)
{
    if (const auto* s = std::get_if<QString>(&v))
        return *s;
    if (const auto* i = std::get_if<qint64>(&v))
        return QString::number(*i);
    if (const auto* d = std::get_if<double>(&v))
        return QString::number(*d, 'g', 17);
    if (const auto* b = std::get_if<QByteArray>(&v))
        return QString::fromUtf8(*b);
    // Unlike the numeric codecs, a value of no handled type becomes a null string instead of an
    // exception.
    return {};
}

qint64 SqlCodec<qint64>::from(const sql::Value& v)
{
    if (const auto* i = std::get_if<qint64>(&v))
        return *i;
    if (const auto* d = std::get_if<double>(&v)) {
        // Casting a double outside the qint64 range is undefined behaviour. The bound sits just
        // under 2^63, about 9.223e18; fractions within it are cut toward zero, so 2.9 reads as 2.
        if (!std::isfinite(*d) || std::fabs(*d) >= 9.2e18)
            throw FormatError(QStringLiteral("stored number is out of the integer range"));
        return static_cast<qint64>(*d);
    }
    if (const auto* s = std::get_if<QString>(&v)) {
        bool ok = false;
        const qint64 n = s->toLongLong(&ok);
        if (ok)
            return n;
        throw FormatError(QStringLiteral("stored text is not an integer"));
    }
    throw FormatError(QStringLiteral("stored value is not an integer"));
}

double SqlCodec<double>::from(const sql::Value& v)
{
    if (const auto* d = std::get_if<double>(&v))
        return *d;
    if (const auto* i = std::get_if<qint64>(&v))
        return static_cast<double>(*i);
    if (const auto* s = std::get_if<QString>(&v)) {
        bool ok = false;
        const double n = s->toDouble(&ok);
        if (ok)
            return n;
        throw FormatError(QStringLiteral("stored text is not a number"));
    }
    throw FormatError(QStringLiteral("stored value is not a number"));
}

QString SqlCodec<double>::describe(double v)
{
    return sqlRealLiteral(v);
}

bool isSecretField(const QString& table, const QString& field)
{
    // The table is matched by its SQL name but the field by its C++ name: "mcpToken" matches,
    // "mcp_token" does not.
    return table == QLatin1String("app_stats") &&
           (field == QLatin1String("mcpToken") || field == QLatin1String("accountJson"));
}

void shareWithinRow(TaskBlock& row)
{
    // The value stays the same; the assignment makes both QStrings share one buffer, saving an
    // allocation for each such row kept in memory.
    if (row.rootTaskId == row.id)
        row.rootTaskId = row.id;
}

// The arguments after the table name are its key columns, in SQL spelling. Daily notes are keyed
// by day, and tombstones by two columns together.
TV_DEFINE_TABLE(ArchivedMessage, ArchivedMessagesCompanion, "archived_messages", QStringLiteral("id"))
TV_DEFINE_TABLE(TaskBlock, TaskBlocksCompanion, "task_blocks", QStringLiteral("id"))
TV_DEFINE_TABLE(Marker, MarkersCompanion, "markers", QStringLiteral("id"))
TV_DEFINE_TABLE(SavedSelection, SavedSelectionsCompanion, "saved_selections", QStringLiteral("id"))
TV_DEFINE_TABLE(Track, TracksCompanion, "tracks", QStringLiteral("id"))
TV_DEFINE_TABLE(AppStat, AppStatsCompanion, "app_stats", QStringLiteral("id"))
TV_DEFINE_TABLE(Pin, PinsCompanion, "pins", QStringLiteral("id"))
TV_DEFINE_TABLE(HabitStack, HabitStacksCompanion, "habit_stacks", QStringLiteral("id"))
TV_DEFINE_TABLE(DailyNote, DailyNotesCompanion, "daily_notes", QStringLiteral("day"))
TV_DEFINE_TABLE(ContentVersion, ContentVersionsCompanion, "content_versions", QStringLiteral("id"))
TV_DEFINE_TABLE(BoardItem, BoardItemsCompanion, "board_items", QStringLiteral("id"))
TV_DEFINE_TABLE(BoardConnection, BoardConnectionsCompanion, "board_connections", QStringLiteral("id"))
TV_DEFINE_TABLE(ChecklistSnippet, ChecklistSnippetsCompanion, "checklist_snippets", QStringLiteral("id"))
TV_DEFINE_TABLE(Recipe, RecipesCompanion, "recipes", QStringLiteral("id"))
TV_DEFINE_TABLE(SyncTombstone, SyncTombstonesCompanion, "sync_tombstones", QStringLiteral("entity"),
                QStringLiteral("row_id"))

const QList<const TableDef*>& allTables()
{
    static const QList<const TableDef*> tables{
        &ArchivedMessage::table(), &TaskBlock::table(), &Marker::table(),      &SavedSelection::table(),
        &Track::table(),           &AppStat::table(),   &Pin::table(),         &HabitStack::table(),
        &DailyNote::table(),       &ContentVersion::table(), &BoardItem::table(), &BoardConnection::table(),
        &ChecklistSnippet::table(), &Recipe::table(),   &SyncTombstone::table(),
    };
    return tables;
}

TracksCompanion tracksInsert(const QString& id, const QString& name, qint64 position, const DateTime& createdAt)
{
    // Only the required columns are set. The absent updated_at, cospace_id and archived_at have no
    // default, so they are stored as NULL.
    TracksCompanion c;
    c.id = id;
    c.name = name;
    c.position = position;
    c.createdAt = createdAt;
    return c;
}

AppStatsCompanion appStatsInsert(const QString& id)
{
    AppStatsCompanion c;
    c.id = id;
    return c;
}

} // namespace tavrin::data
