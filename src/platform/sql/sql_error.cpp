/*
 * Turns an SQLite failure into one readable message for the base Error, while its parts stay
 * available separately.
 */
#include "platform/sql/sql_error.h"

namespace tavrin::sql {

namespace {
QString text(int extendedCode, const QString& message, const QString& sql)
{
    QString out = QStringLiteral("%1 (SQLite error %2)").arg(message).arg(extendedCode);
    if (!sql.isEmpty())
        out += QLatin1String(" in: ") + sql;
    return out;
}
} // namespace

// The base is initialised first, so text() still reads both strings before they are moved into the
// members.
SqlError::SqlError(int extendedCode, QString sqliteMessage, QString sql)
    : Error(text(extendedCode, sqliteMessage, sql)), m_extendedCode(extendedCode),
      m_sqliteMessage(std::move(sqliteMessage)), m_sql(std::move(sql))
{
}

} // namespace tavrin::sql
