/*
 * Reads the small formulas of computed columns and works out their value for a table row. parse
 * cuts the text into tokens, and a recursive reader turns these into a tree of shared immutable
 * nodes; syntax errors are thrown as FormatError inside and leave parse as no tree. The same tree
 * serves evaluation, the search for the columns used, and debug text. Column names are folded when
 * the tree is built and the cells' names are folded in valueFor, so the two meet regardless of
 * case and outer blanks. The tree is not cached: each valueFor call parses its formula anew.
 */
#include "models/tasks/computed_columns.h"

#include "platform/base/errors.h"
#include "platform/text/number_text.h"
#include "platform/time/clock.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace tavrin::models {

namespace {

using json::Json;
using formula::Days;
using formula::Expr;
using formula::ExprPtr;
using formula::Field;
using formula::Num;
using formula::Op;

// ---- tokens ----

enum class TokenKind { symbol, name, number };

struct Token {
    TokenKind kind;
    QString text; // the symbol, the column name as written, or the digits
};

bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

bool isAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

// The whole character at i, a surrogate pair kept together.
QString characterAt(const QString& text, qsizetype i)
{
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
        return text.mid(i, 2);
    return QString(text[i]);
}

QList<Token> tokenise(const QString& text)
{
    QList<Token> tokens;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (c.isSpace()) {
            ++i;
        } else if (QStringView(u"+-*/(),").contains(c)) {
            tokens.append({TokenKind::symbol, QString(c)});
            ++i;
        } else if (c == QLatin1Char('[')) {
            // A name in brackets runs to the first closing bracket, so it may hold spaces and
            // operator signs but not a ] itself; "[Unit price]" gives the name Unit price.
            const qsizetype close = text.indexOf(QLatin1Char(']'), i + 1);
            if (close < 0)
                throw FormatError(QStringLiteral("unclosed ["));
            tokens.append({TokenKind::name, text.mid(i + 1, close - i - 1).trimmed()});
            i = close + 1;
        } else if (isAsciiDigit(c) || c == QLatin1Char('.')) {
            const qsizetype start = i;
            // Takes the whole run of digits and points, even 1.2.3; whether it is a number is
            // decided when the reader converts it.
            while (i < n && (isAsciiDigit(text[i]) || text[i] == QLatin1Char('.')))
                ++i;
            tokens.append({TokenKind::number, text.mid(start, i - start)});
        } else if (isAsciiLetter(c) || c == QLatin1Char('_')) {
            const qsizetype start = i;
            while (i < n && (isAsciiLetter(text[i]) || isAsciiDigit(text[i]) || text[i] == QLatin1Char('_')))
                ++i;
            tokens.append({TokenKind::name, text.mid(start, i - start)});
        } else {
            throw FormatError(QStringLiteral("unexpected ") + characterAt(text, i));
        }
    }
    return tokens;
}

// Digits with at most one point, optionally after a minus: "12", "-1.5",
// ".5", "5.". Exponents, "+", "inf" and the like never reach here.
std::optional<double> readPlainNumber(QStringView text)
{
    // Cuts "5." to "5" before the strict reading. A digit must stand before the point, so "." and
    // "-." go on unchanged.
    if (text.size() >= 2 && text.back() == QLatin1Char('.') && isAsciiDigit(text[text.size() - 2]))
        text.chop(1);
    return readStrictDecimal(text);
}

// ---- reader ----

struct Built {
    ExprPtr expr;
    int depth; // nodes on the longest path down from expr
};

// Recursive descent with one method for each level of binding: expression for + and -, term for *
// and /, atom for the rest. The tokens are held by reference and must outlive the reader. The
// level passed down counts open parentheses and leading minus signs, and bounds the reader's own
// recursion.
class Reader {
public:
    explicit Reader(const QList<Token>& tokens) : m_tokens(tokens) {}

    bool atEnd() const { return m_pos >= m_tokens.size(); }

    Built expression(int level)
    {
        Built tree = term(level);
        while (nextIsSymbol(u'+') || nextIsSymbol(u'-')) {
            const QChar op = m_tokens[m_pos++].text[0];
            // The tree so far becomes the left operand, so operators of equal rank group from the
            // left: 8 - 3 - 2 is (8 - 3) - 2, which is 3.
            tree = combine(op, std::move(tree), term(level));
        }
        return tree;
    }

private:
    Built term(int level)
    {
        Built tree = atom(level);
        while (nextIsSymbol(u'*') || nextIsSymbol(u'/')) {
            const QChar op = m_tokens[m_pos++].text[0];
            tree = combine(op, std::move(tree), atom(level));
        }
        return tree;
    }

    Built atom(int level)
    {
        if (atEnd())
            throw FormatError(QStringLiteral("ran out"));
        const Token& token = m_tokens[m_pos++];
        if (token.kind == TokenKind::symbol && token.text == QLatin1String("(")) {
            Built inner = expression(deeper(level));
            if (!nextIsSymbol(u')'))
                throw FormatError(QStringLiteral("unclosed ("));
            ++m_pos;
            return inner;
        }
        if (token.kind == TokenKind::symbol && token.text == QLatin1String("-")) {
            // A leading minus takes just the next atom and becomes a subtraction from zero, so -a
            // * b is (0 - a) * b and evaluation needs no unary node.
            Built operand = atom(deeper(level));
            return combine(QLatin1Char('-'), leaf(Num{0}), std::move(operand));
        }
        if (token.kind == TokenKind::name) {
            if (token.text.compare(QLatin1String("days"), Qt::CaseInsensitive) == 0 && nextIsSymbol(u'(')) {
                ++m_pos;
                if (atEnd() || m_tokens[m_pos].kind != TokenKind::name)
                    throw FormatError(QStringLiteral("days needs a column"));
                // The argument is a single column name, bare or in brackets; days(a + 1) is
                // refused at the +.
                const QString column = m_tokens[m_pos++].text;
                if (!nextIsSymbol(u')'))
                    throw FormatError(QStringLiteral("unclosed days("));
                ++m_pos;
                return leaf(Days{ComputedColumns::fold(column)});
            }
            return leaf(Field{ComputedColumns::fold(token.text)});
        }
        if (token.kind == TokenKind::number) {
            if (const std::optional<double> value = readPlainNumber(token.text))
                return leaf(Num{*value});
        }
        throw FormatError(QStringLiteral("unexpected ") + token.text);
    }

    bool nextIsSymbol(char16_t symbol) const
    {
        // The kind is tested before the text because a name from [] is empty, and reading its
        // first character would be out of range; symbol tokens hold exactly one character.
        return !atEnd() && m_tokens[m_pos].kind == TokenKind::symbol && m_tokens[m_pos].text[0] == QChar(symbol);
    }

    static int deeper(int level)
    {
        if (level >= ComputedColumns::kMaxFormulaDepth)
            throw FormatError(QStringLiteral("nested too deeply"));
        return level + 1;
    }

    template <typename Node>
    static Built leaf(Node node)
    {
        return {std::make_shared<const Expr>(Expr{std::move(node)}), 1};
    }

    static Built combine(QChar op, Built left, Built right)
    {
        // A long chain such as 1 + 1 + 1 grows the tree on the left without raising the reader's
        // level, so the height is checked here as well. evaluate and collectFields recurse once
        // per level of the tree and rely on this limit.
        const int depth = std::max(left.depth, right.depth) + 1;
        if (depth > ComputedColumns::kMaxFormulaDepth)
            throw FormatError(QStringLiteral("nested too deeply"));
        return {std::make_shared<const Expr>(Expr{Op{op, std::move(left.expr), std::move(right.expr)}}), depth};
    }

    const QList<Token>& m_tokens;
    qsizetype m_pos = 0;
};

// ---- evaluation ----

std::optional<double> fieldValue(const QHash<QString, QString>& cells, const QString& name)
{
    // valueFor has folded the cell names, as the reader folded the node's name, so an exact lookup
    // is enough.
    const auto it = cells.constFind(name);
    if (it == cells.constEnd() || it->trimmed().isEmpty())
        return std::nullopt;
    // Units, currency signs and separators fall away: "$1,250" reads as 1250.
    QString digits;
    digits.reserve(it->size());
    for (const QChar c : *it) {
        // Minus signs are kept wherever they stand, so "10-20" stays as it is and gives no number,
        // rather than becoming 1020.
        if (isAsciiDigit(c) || c == QLatin1Char('.') || c == QLatin1Char('-'))
            digits.append(c);
    }
    return readPlainNumber(digits);
}

std::optional<double> daysValue(const QHash<QString, QString>& cells, const QString& name, const DateTime& now)
{
    const auto it = cells.constFind(name);
    if (it == cells.constEnd())
        return std::nullopt;
    const std::optional<DateTime> date = DateTime::tryParse(it->trimmed());
    if (!date)
        return std::nullopt;
    // Both moments go to local time first, so the difference is between local calendar dates and
    // not in spans of 24 hours.
    return DateTime::daysBetweenDates(now.toLocal(), date->toLocal());
}

std::optional<double> evaluate(const Expr& expr, const QHash<QString, QString>& cells, const DateTime& now)
{
    return std::visit(
        [&](const auto& node) -> std::optional<double> {
            using T = std::decay_t<decltype(node)>;
            if constexpr (std::is_same_v<T, Num>) {
                return node.value;
            } else if constexpr (std::is_same_v<T, Field>) {
                return fieldValue(cells, node.name);
            } else if constexpr (std::is_same_v<T, Days>) {
                return daysValue(cells, node.name, now);
            } else {
                const std::optional<double> left = evaluate(*node.left, cells, now);
                // A missing value empties the whole result instead of counting as 0, so price *
                // count shows nothing until both cells are filled.
                if (!left)
                    return std::nullopt;
                const std::optional<double> right = evaluate(*node.right, cells, now);
                if (!right)
                    return std::nullopt;
                switch (node.op.unicode()) {
                case u'+':
                    return *left + *right;
                case u'-':
                    return *left - *right;
                case u'*':
                    return *left * *right;
                default:
                    // Here op is /, the only other sign the reader passes to combine. The test
                    // also catches -0, and a zero divisor gives no value rather than infinity.
                    if (*right == 0)
                        return std::nullopt;
                    return *left / *right;
                }
            }
        },
        expr.node);
}

QString tidy(double x)
{
    // Whole values below 1e15 fit both double and qint64 exactly, so the cast loses nothing; -0
    // comes out as 0 here.
    if (std::trunc(x) == x && std::fabs(x) < 1e15)
        return QString::number(static_cast<qint64>(x));
    // Two decimals at most: 2.5 goes from 2.50 to 2.5, and 99.999 from 100.00 to 100. The point
    // ends the stripping, so zeros of the whole part stay.
    QString text = formatFixed(x, 2);
    // Values of 1e21 and more come in exponent form, whose zeros are digits
    // of the exponent and must stay.
    if (!text.contains(QLatin1Char('e'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    // A small negative value rounds to nothing; it shows as 0, not "-0".
    if (text == QLatin1String("-0"))
        return QStringLiteral("0");
    return text;
}

// Adds names in the order they first appear, left to right, each once; numbers add nothing. The
// caller's list is extended, not cleared.
void collectFields(const Expr& expr, QStringList& out)
{
    if (const auto* field = std::get_if<Field>(&expr.node)) {
        if (!out.contains(field->name))
            out.append(field->name);
    } else if (const auto* days = std::get_if<Days>(&expr.node)) {
        if (!out.contains(days->name))
            out.append(days->name);
    } else if (const auto* op = std::get_if<Op>(&expr.node)) {
        collectFields(*op->left, out);
        collectFields(*op->right, out);
    }
}

QString formatDebugNumber(double value)
{
    if (std::trunc(value) == value && std::fabs(value) < 1e15)
        return QString::number(static_cast<qint64>(value));
    return formatShortest(value);
}

} // namespace

// ---- formula ----

std::optional<formula::ExprPtr> formula::parse(const QString& text)
{
    if (text.size() > ComputedColumns::kMaxFormulaLength)
        return std::nullopt;
    try {
        const QList<Token> tokens = tokenise(text);
        if (tokens.isEmpty())
            return std::nullopt;
        Reader reader(tokens);
        Built tree = reader.expression(0);
        // expression stops at the first token it cannot use, so leftovers such as the b in "a b"
        // or a stray ) must be refused here.
        if (!reader.atEnd())
            return std::nullopt;
        return std::move(tree.expr);
    } catch (const FormatError&) {
        return std::nullopt;
    }
}

// Shows the grouping with the operator in front: a + b * 2 gives (+ [a] (* [b] 2)).
QString formula::toDebugText(const Expr& expr)
{
    return std::visit(
        [](const auto& node) -> QString {
            using T = std::decay_t<decltype(node)>;
            if constexpr (std::is_same_v<T, Num>)
                return formatDebugNumber(node.value);
            else if constexpr (std::is_same_v<T, Field>)
                return QLatin1Char('[') + node.name + QLatin1Char(']');
            else if constexpr (std::is_same_v<T, Days>)
                return QStringLiteral("(days [") + node.name + QStringLiteral("])");
            else
                return QLatin1Char('(') + node.op + QLatin1Char(' ') + toDebugText(*node.left) + QLatin1Char(' ')
                     + toDebugText(*node.right) + QLatin1Char(')');
        },
        expr.node);
}

// ---- ComputedColumn ----

std::optional<ComputedColumn> ComputedColumn::fromJson(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    const std::optional<QString> name = json::stringAt(value, "n");
    const std::optional<QString> expression = json::stringAt(value, "e");
    if (!name || !expression)
        return std::nullopt;
    ComputedColumn column{name->trimmed(), expression->trimmed()};
    // Only the grammar is tested here, not the column names, so a saved column is kept even when
    // its formula names a column the table does not have.
    if (column.name.isEmpty() || column.expression.isEmpty() || !ComputedColumns::parses(column.expression))
        return std::nullopt;
    return column;
}

Json ComputedColumn::toJson() const
{
    Json out = Json::object();
    out["n"] = json::fromQString(name);
    out["e"] = json::fromQString(expression);
    return out;
}

// ---- ComputedColumns ----

QString ComputedColumns::fold(const QString& name) { return name.trimmed().toLower(); }

bool ComputedColumns::parses(const QString& formula) { return formula::parse(formula).has_value(); }

QStringList ComputedColumns::fieldsUsed(const QString& formula)
{
    QStringList names;
    if (const std::optional<ExprPtr> tree = formula::parse(formula))
        collectFields(**tree, names);
    return names;
}

bool ComputedColumns::valid(const QString& formula, const QStringList& columnNames)
{
    const std::optional<ExprPtr> tree = formula::parse(formula);
    if (!tree)
        return false;
    QStringList used;
    collectFields(**tree, used);
    // A formula of numbers alone, such as 2 + 3, is refused: it would show the same value in every
    // row.
    if (used.isEmpty())
        return false;
    QStringList folded;
    folded.reserve(columnNames.size());
    for (const QString& name : columnNames)
        folded.append(fold(name));
    return std::all_of(used.cbegin(), used.cend(), [&](const QString& name) { return folded.contains(name); });
}

std::optional<QString> ComputedColumns::valueFor(const ComputedColumn& column, const RowCells& cells,
                                                 const DateTime& now)
{
    const std::optional<ExprPtr> tree = formula::parse(column.expression);
    if (!tree)
        return std::nullopt;
    QHash<QString, QString> folded;
    folded.reserve(cells.size());
    // When two cell names fold to the same text, the one visited later replaces the earlier.
    for (const auto& [name, value] : cells)
        folded.insert(fold(name), value);
    const std::optional<double> value = evaluate(**tree, folded, now);
    // Arithmetic on large values can overflow to infinity, and infinity less infinity is NaN; both
    // leave the cell without a value.
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return tidy(*value);
}

std::optional<QString> ComputedColumns::valueFor(const ComputedColumn& column, const RowCells& cells)
{
    // The clock is read anew on each call, which matters to formulas with days; passing one moment
    // to the other overload keeps the rows of a table consistent.
    return valueFor(column, cells, Clock::current().now());
}

} // namespace tavrin::models
