#pragma once

#include "platform/sql/value.h"

#include <QList>
#include <QString>
#include <QStringView>

namespace tavrin::sql {

// A piece of SQL built only from schema names and constant text; every value
// in it is a bound parameter ("?") whose value sits in args, in text order.
struct Expr {
    QString sql;
    QList<Value> args;
};

// A name in double quotes, with any double quote inside doubled.
QString quote(QStringView name);

Expr col(QStringView name);                     // "name"
Expr col(QStringView table, QStringView name);  // "table"."name"
inline Expr col(const char* name) { return col(QString::fromUtf8(name)); }
inline Expr col(const char* table, const char* name) { return col(QString::fromUtf8(table), QString::fromUtf8(name)); }
Expr val(Value v);                              // ?
// Constant SQL text written by the program itself, never by a user.
Expr raw(QString sql, QList<Value> args = {});

// Operands that are not a single name, parameter or number get parentheses,
// so the text always means what the C++ expression says.
Expr operator==(Expr a, Expr b);
Expr operator!=(Expr a, Expr b);
Expr operator<(Expr a, Expr b);
Expr operator<=(Expr a, Expr b);
Expr operator>(Expr a, Expr b);
Expr operator>=(Expr a, Expr b);
// The same with a value on the right: col("id") == Value(qint64(3)).
Expr operator==(Expr a, Value b);
Expr operator!=(Expr a, Value b);
Expr operator<(Expr a, Value b);
Expr operator<=(Expr a, Value b);
Expr operator>(Expr a, Value b);
Expr operator>=(Expr a, Value b);
Expr operator&&(Expr a, Expr b);
Expr operator||(Expr a, Expr b);
Expr operator!(Expr a);

Expr isNull(Expr a);
Expr isNotNull(Expr a);
// NULL-safe comparison: a IS b, a IS NOT b.
Expr is(Expr a, Expr b);
Expr isNot(Expr a, Expr b);
// An empty list gives "0", which matches no row.
Expr isIn(Expr a, QList<Value> values);
Expr like(Expr a, Value pattern);

struct OrderTerm {
    Expr expr;
    bool descending = false;
};

} // namespace tavrin::sql
