#pragma once

#include "platform/base/errors.h"

#include <QString>

namespace tavrin::sql {

// A failure reported by SQLite. It carries the result codes, SQLite's own
// message and the SQL text, but never the bound values: they may be secrets.
class SqlError : public Error {
public:
    SqlError(int extendedCode, QString sqliteMessage, QString sql);

    int code() const { return m_extendedCode & 0xff; }          // SQLITE_CONSTRAINT, ...
    int extendedCode() const { return m_extendedCode; }         // SQLITE_CONSTRAINT_CHECK, ...
    const QString& sqliteMessage() const { return m_sqliteMessage; }
    const QString& sql() const { return m_sql; }

private:
    int m_extendedCode;
    QString m_sqliteMessage;
    QString m_sql;
};

} // namespace tavrin::sql
