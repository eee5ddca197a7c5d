/*
 * Builds SQL expression text together with the list of values bound to it. Names, parameters and
 * raw text are the leaves; each operator passes its sides through operand, joins the texts and
 * appends the argument lists in the same left-to-right order. That order must hold, because each
 * plain ? gets its value by position alone. So col("a") == x && col("b") == y becomes ("a" = ?)
 * AND ("b" = ?) with args x, y. Nothing is shared between calls.
 */
#include "platform/sql/expr.h"

namespace tavrin::sql {

namespace {

bool isNumber(QStringView s)
{
    if (s.isEmpty())
        return false;
    bool digit = false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c.isDigit())
            digit = true;
        else if (!(c == QLatin1Char('.') || (i == 0 && c == QLatin1Char('-'))))
            return false;
    }
    // "-" and "." pass the loop but hold no digit, so they are not numbers.
    return digit;
}

// "a" or "a"."b", with doubled quotes inside.
bool isQuotedName(QStringView s)
{
    // Checking only the outer quotes would not do: "a" = "b" also starts and ends with one. The
    // walk stops at the space after "a" and gives false, so that text gets its parentheses.
    qsizetype i = 0;
    for (;;) {
        if (i >= s.size() || s[i] != QLatin1Char('"'))
            return false;
        ++i;
        for (;;) {
            if (i >= s.size())
                return false;
            if (s[i] == QLatin1Char('"')) {
                // A doubled quote belongs to the name, so both are skipped; a single one closes
                // it.
                if (i + 1 < s.size() && s[i + 1] == QLatin1Char('"')) {
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            ++i;
        }
        if (i == s.size())
            return true;
        if (s[i] != QLatin1Char('.'))
            return false;
        ++i;
    }
}

bool isAtom(const QString& sql)
{
    return sql == QLatin1String("?") || isNumber(sql) || isQuotedName(sql);
}

QString operand(const Expr& e)
{
    if (isAtom(e.sql))
        return e.sql;
    return QLatin1Char('(') + e.sql + QLatin1Char(')');
}

Expr binary(Expr a, QLatin1String op, Expr b)
{
    Expr out;
    out.sql = operand(a) + QLatin1Char(' ') + op + QLatin1Char(' ') + operand(b);
    out.args = std::move(a.args);
    // Follows the text: the parameters of a stand before those of b.
    out.args.append(b.args);
    return out;
}

Expr postfix(Expr a, QLatin1String op)
{
    a.sql = operand(a) + op;
    return a;
}

} // namespace

QString quote(QStringView name)
{
    QString out;
    out.reserve(name.size() + 2);
    out += QLatin1Char('"');
    for (QChar c : name) {
        out += c;
        // The name a"b comes out as "a""b", so a quote inside cannot end the name early.
        if (c == QLatin1Char('"'))
            out += c;
    }
    out += QLatin1Char('"');
    return out;
}

Expr col(QStringView name) { return {quote(name), {}}; }
Expr col(QStringView table, QStringView name) { return {quote(table) + QLatin1Char('.') + quote(name), {}}; }
Expr val(Value v) { return {QStringLiteral("?"), {std::move(v)}}; }
// The caller must give one value per ? in sql, in text order.
Expr raw(QString sql, QList<Value> args) { return {std::move(sql), std::move(args)}; }

Expr operator==(Expr a, Expr b) { return binary(std::move(a), QLatin1String("="), std::move(b)); }
Expr operator!=(Expr a, Expr b) { return binary(std::move(a), QLatin1String("<>"), std::move(b)); }
Expr operator<(Expr a, Expr b) { return binary(std::move(a), QLatin1String("<"), std::move(b)); }
Expr operator<=(Expr a, Expr b) { return binary(std::move(a), QLatin1String("<="), std::move(b)); }
Expr operator>(Expr a, Expr b) { return binary(std::move(a), QLatin1String(">"), std::move(b)); }
Expr operator>=(Expr a, Expr b) { return binary(std::move(a), QLatin1String(">="), std::move(b)); }
// val turns the value into an Expr, so this reaches the overload above and not itself.
Expr operator==(Expr a, Value b) { return std::move(a) == val(std::move(b)); }
Expr operator!=(Expr a, Value b) { return std::move(a) != val(std::move(b)); }
Expr operator<(Expr a, Value b) { return std::move(a) < val(std::move(b)); }
Expr operator<=(Expr a, Value b) { return std::move(a) <= val(std::move(b)); }
Expr operator>(Expr a, Value b) { return std::move(a) > val(std::move(b)); }
Expr operator>=(Expr a, Value b) { return std::move(a) >= val(std::move(b)); }
Expr operator&&(Expr a, Expr b) { return binary(std::move(a), QLatin1String("AND"), std::move(b)); }
Expr operator||(Expr a, Expr b) { return binary(std::move(a), QLatin1String("OR"), std::move(b)); }

Expr operator!(Expr a)
{
    // The result is no atom, so a later operator wraps it: !col("a") == x gives (NOT "a") = ?.
    a.sql = QLatin1String("NOT ") + operand(a);
    return a;
}

Expr isNull(Expr a) { return postfix(std::move(a), QLatin1String(" IS NULL")); }
Expr isNotNull(Expr a) { return postfix(std::move(a), QLatin1String(" IS NOT NULL")); }
Expr is(Expr a, Expr b) { return binary(std::move(a), QLatin1String("IS"), std::move(b)); }
Expr isNot(Expr a, Expr b) { return binary(std::move(a), QLatin1String("IS NOT"), std::move(b)); }

Expr isIn(Expr a, QList<Value> values)
{
    if (values.isEmpty())
        return {QStringLiteral("0"), {}};
    QString list;
    // Three characters per value are enough: three values give "?, ?, ?", 7 of the 9 reserved.
    list.reserve(values.size() * 3);
    for (qsizetype i = 0; i < values.size(); ++i)
        list += i ? QLatin1String(", ?") : QLatin1String("?");
    Expr out;
    out.sql = operand(a) + QLatin1String(" IN (") + list + QLatin1Char(')');
    out.args = std::move(a.args);
    out.args.append(values);
    return out;
}

Expr like(Expr a, Value pattern) { return binary(std::move(a), QLatin1String("LIKE"), val(std::move(pattern))); }

} // namespace tavrin::sql
