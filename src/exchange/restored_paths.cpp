/*
 * Finds the folders that stored absolute paths were written under and rewrites those paths to
 * point below the current folder. Connection wraps one SQLite handle and turns SQLite failures
 * into Error. textColumns narrows the app's tables to the text columns the database has, and
 * findRoots scans their values for prefixes whose remainder names a known file. formerDataFolders
 * stops there, on a read-only handle. rebaseStoredPaths goes on to apply each root found as a text
 * replacement over the same columns, within one transaction.
 */
#include "exchange/restored_paths.h"

#include "data/tables.h"
#include "platform/base/errors.h"
#include "platform/text/json.h"

#include <QDir>
#include <QFile>

#include <sqlite3.h>

namespace tavrin::exchange {

namespace {

class Connection {
public:
    Connection(const QString& path, int flags)
    {
        // Neither caller passes SQLITE_OPEN_CREATE, so a missing database is an error here instead
        // of a new empty file.
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, flags, nullptr) != SQLITE_OK)
            fail(QStringLiteral("open"));
        // A lock held by another connection is waited for up to ten seconds before a statement
        // fails as busy.
        sqlite3_busy_timeout(m_db, 10000);
    }
    ~Connection() { sqlite3_close(m_db); }
    // A copy would close the same handle twice.
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    [[noreturn]] void fail(const QString& what) const
    {
        // The message describes the handle's latest failed call, so call this before running
        // another statement.
        throw Error(QStringLiteral("cannot rewrite the restored paths: ") + what + QStringLiteral(": ") +
                    QString::fromUtf8(sqlite3_errmsg(m_db)));
    }

    void exec(const char* sql)
    {
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(QString::fromLatin1(sql));
    }

    // Runs sql with the texts bound in order; each row's first column to row.
    template <typename Row>
    void each(const QString& sql, const QStringList& texts, Row row)
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
            fail(sql);
        // SQLite numbers parameters from 1, the list from 0. SQLITE_TRANSIENT makes SQLite copy
        // the bytes, which is needed because utf8 dies at the end of each pass while the statement
        // runs later.
        for (int i = 0; i < texts.size(); ++i) {
            const QByteArray utf8 = texts[i].toUtf8();
            sqlite3_bind_text(st, i + 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        }
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            // The text is fetched before its length, because fetching it may convert the value and
            // so change the byte count.
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            row(QString::fromUtf8(text, sqlite3_column_bytes(st, 0)));
        }
        sqlite3_finalize(st);
        // The loop ends on any code but SQLITE_ROW; SQLITE_DONE alone means that the statement ran
        // to its end.
        if (rc != SQLITE_DONE)
            fail(sql);
    }

    int changes() const { return sqlite3_changes(m_db); }

private:
    sqlite3* m_db = nullptr;
};

// Table and column names cannot be bound as parameters, so they are put into the SQL as quoted
// identifiers.
QString quoted(const QString& name) { return QLatin1Char('"') + name + QLatin1Char('"'); }

struct Column {
    QString table;
    QString name;
};

// The app's text columns that this file has (an older file lacks some).
QList<Column> textColumns(Connection& c)
{
    QList<Column> out;
    for (const data::TableDef* table : data::allTables()) {
        QSet<QString> present;
        c.each(QStringLiteral("SELECT name FROM pragma_table_info(?1)"), {table->name},
               [&](const QString& name) { present.insert(name); });
        for (const data::ColumnDef& column : table->columns)
            if (column.type == data::SqlType::Text && present.contains(column.sqlName))
                out.append({table->name, column.sqlName});
    }
    return out;
}

// The first segments of the files that sit in folders: "attachments",
// "voice" and so on.
QStringList topFolders(const QSet<QString>& files)
{
    QSet<QString> tops;
    // "attachments/a/b.png" gives "attachments"; a name without a slash gives nothing.
    for (const QString& f : files)
        if (const qsizetype cut = f.indexOf(QLatin1Char('/')); cut > 0)
            tops.insert(f.left(cut));
    QStringList out(tops.begin(), tops.end());
    out.sort();
    return out;
}

void stringsOf(const json::Json& value, QStringList& out)
{
    if (value.is_string())
        out.append(QString::fromStdString(value.get<std::string>()));
    else if (value.is_array() || value.is_object())
        for (const auto& item : value)
            stringsOf(item, out);
}

bool isAbsolute(const QString& path)
{
    // Accepts "/home/ann" and drive forms such as "C:/data"; a relative prefix such as "backup" is
    // no root.
    return path.startsWith(QLatin1Char('/')) || (path.size() >= 2 && path[1] == QLatin1Char(':'));
}

// A stored value is a path, or JSON whose strings may be paths.
void findRoots(const QString& value, const QStringList& tops, const QString& folder, const QSet<QString>& files,
               QSet<QString>& roots)
{
    QStringList strings;
    const QString trimmed = value.trimmed();
    if (trimmed.startsWith(QLatin1Char('[')) || trimmed.startsWith(QLatin1Char('{')))
        if (const auto parsed = json::tryParse(trimmed))
            stringsOf(*parsed, strings);
    // Text that looks like JSON but does not parse, or holds no strings, is still tried whole as a
    // plain path.
    if (strings.isEmpty())
        strings.append(value);
    for (const QString& s : strings) {
        for (const QString& top : tops) {
            const QString needle = QLatin1Char('/') + top + QLatin1Char('/');
            // A folder name can occur more than once, so each occurrence is tried. In
            // "/home/attachments/app/attachments/a.png" the match at 5 leaves
            // "attachments/app/attachments/a.png", which is no known file; the match at 21 leaves
            // "attachments/a.png" and gives the root "/home/attachments/app".
            for (qsizetype at = s.indexOf(needle); at > 0; at = s.indexOf(needle, at + 1)) {
                const QString root = s.left(at);
                // The remainder starts after the slash because files holds relative names. Paths
                // already under folder are skipped, which needs folder without a trailing slash;
                // the callers pass it through cleanPath.
                if (isAbsolute(root) && root != folder && files.contains(s.mid(at + 1)))
                    roots.insert(root);
            }
        }
    }
}

// The text as it stands inside a JSON string.
QString inJson(const QString& text)
{
    // The writer puts quotes around the string; dropping the first and last character leaves the
    // escaped text, so D:\old becomes D:\\old.
    QString out = json::writeQ(json::fromQString(text));
    return out.mid(1, out.size() - 2);
}

QStringList findRoots(Connection& c, const QList<Column>& columns, const QString& folder, const QSet<QString>& files)
{
    const QStringList tops = topFolders(files);
    // Without a top folder the WHERE clause below would be empty and the SQL invalid.
    if (tops.isEmpty())
        return {};
    QStringList needles;
    for (const QString& top : tops)
        needles.append(QLatin1Char('/') + top + QLatin1Char('/'));
    QSet<QString> roots;
    for (const Column& col : columns) {
        QStringList tests;
        // A coarse filter in SQL, so that just the values containing a needle reach the closer
        // check. Two needles give instr("c", ?1) > 0 OR instr("c", ?2) > 0.
        for (qsizetype i = 1; i <= needles.size(); ++i)
            tests.append(QStringLiteral("instr(") + quoted(col.name) + QStringLiteral(", ?") + QString::number(i) +
                         QStringLiteral(") > 0"));
        c.each(QStringLiteral("SELECT ") + quoted(col.name) + QStringLiteral(" FROM ") + quoted(col.table) +
                   QStringLiteral(" WHERE ") + tests.join(QStringLiteral(" OR ")),
               needles, [&](const QString& value) { findRoots(value, tops, folder, files, roots); });
    }
    QStringList out(roots.begin(), roots.end());
    // A QSet has no fixed order; sorting makes the result, and the order of the rewrites,
    // repeatable.
    out.sort();
    return out;
}

} // namespace

QStringList formerDataFolders(const QString& databasePath, const QString& folder, const QSet<QString>& files)
{
    Connection c(databasePath, SQLITE_OPEN_READONLY);
    return findRoots(c, textColumns(c), QDir::cleanPath(folder), files);
}

int rebaseStoredPaths(const QString& databasePath, const QString& folder, const QSet<QString>& files)
{
    const QString here = QDir::cleanPath(folder);
    Connection c(databasePath, SQLITE_OPEN_READWRITE);
    const QList<Column> columns = textColumns(c);
    const QStringList roots = findRoots(c, columns, here, files);
    if (roots.isEmpty())
        return 0;
    int changed = 0;
    // Takes the write lock at once, so a busy database fails here and not halfway through the
    // updates.
    c.exec("BEGIN IMMEDIATE");
    try {
        for (const QString& root : roots) {
            // The closing slash keeps the root "/home/ann" from matching inside "/home/anna/".
            QList<std::pair<QString, QString>> swaps{{root + QLatin1Char('/'), here + QLatin1Char('/')}};
            // Inside JSON text a root such as D:\old stands with doubled backslashes, which the
            // plain pair does not match, so an escaped pair is added when escaping alters either
            // folder.
            if (inJson(root) != root || inJson(here) != here)
                swaps.append({inJson(root) + QLatin1Char('/'), inJson(here) + QLatin1Char('/')});
            for (const auto& [from, to] : swaps)
                for (const Column& col : columns) {
                    const QString name = quoted(col.name);
                    // replace() changes each occurrence in a value, whether or not files holds the
                    // file it names. The WHERE clause keeps rows without a match out of the count.
                    c.each(QStringLiteral("UPDATE ") + quoted(col.table) + QStringLiteral(" SET ") + name +
                               QStringLiteral(" = replace(") + name + QStringLiteral(", ?1, ?2) WHERE instr(") + name +
                               QStringLiteral(", ?1) > 0"),
                           {from, to}, [](const QString&) {});
                    // SQLite reports the rows of the latest UPDATE alone, so the count is added up
                    // after each one.
                    changed += c.changes();
                }
        }
        c.exec("COMMIT");
    } catch (...) {
        // A failing rollback is swallowed so that the caller gets the error that stopped the
        // rewrite.
        try {
            c.exec("ROLLBACK");
        } catch (...) {
        }
        throw;
    }
    return changed;
}

} // namespace tavrin::exchange
