#pragma once

// Formula columns of a collection and their small arithmetic language:
//
//   expression := term (("+" | "-") term)*
//   term       := atom (("*" | "/") atom)*
//   atom       := number | name | "[" any text "]" | "days(" column ")"
//               | "(" expression ")" | "-" atom
//
// Operators are left-associative; a leading minus negates the atom after it
// only (0 minus the atom). Numbers are digits with at most one point (".5"
// and "5." too); names are ASCII letters, digits and "_" not starting with a
// digit; bracketed names may hold anything but "]". Column names are folded
// (trimmed, lower case) wherever they are compared.
//
// Formulas come from the user, MCP clients and imports, so the reader refuses
// any formula longer than kMaxFormulaLength units, and any that nests deeper
// than kMaxFormulaDepth: the tree may be at most that many nodes deep (a chain
// of n terms is n deep) and brackets and signs may nest at most that many
// times. Nothing that walks a tree can then run out of stack.

#include "platform/text/json.h"
#include "platform/time/date_time.h"

#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>
#include <variant>

namespace tavrin::models {

struct ComputedColumn {
    QString name;       // "n"
    QString expression; // "e"

    bool operator==(const ComputedColumn&) const = default;

    // Nothing unless value is an object whose "n" and "e" are texts not blank
    // after trimming and "e" parses; both texts are kept trimmed. Never throws.
    static std::optional<ComputedColumn> fromJson(const json::Json& value);
    // {"n", "e"}, in that order.
    json::Json toJson() const;
};

// A row's cells as (column name, value text) in the row's order; where two
// names fold to the same column, the later one counts.
using RowCells = QList<std::pair<QString, QString>>;

class ComputedColumns {
public:
    static constexpr qsizetype kMaxFormulaLength = 2000;
    static constexpr int kMaxFormulaDepth = 64;

    // The formula reads as a tree.
    static bool parses(const QString& formula);
    // The folded names of every column the formula reads, in first-use order
    // (left before right); empty when it does not parse.
    static QStringList fieldsUsed(const QString& formula);
    // Parses, uses at least one column, and every one it uses is among
    // columnNames (compared folded).
    static bool valid(const QString& formula, const QStringList& columnNames);

    // The cell text of the column for one row, or nothing (the formula does
    // not parse, a column it needs is missing or unreadable, a division by 0,
    // or a result that is not finite). Whole values below 1e15 are written
    // without decimals, others with at most two ("2.5", "0.33").
    static std::optional<QString> valueFor(const ComputedColumn& column, const RowCells& cells, const DateTime& now);
    // As above, at the installed clock's now.
    static std::optional<QString> valueFor(const ComputedColumn& column, const RowCells& cells);

    // Trim, then lower case.
    static QString fold(const QString& name);
};

// The formula tree, for the evaluator and for tests.
namespace formula {

struct Expr;
using ExprPtr = std::shared_ptr<const Expr>;

struct Num {
    double value = 0;
};
// The row's value of a column, read as a number.
struct Field {
    QString name; // folded
};
// Calendar days from today to the date in a column.
struct Days {
    QString name; // folded
};
struct Op {
    QChar op; // + - * /
    ExprPtr left;
    ExprPtr right;
};

struct Expr {
    std::variant<Num, Field, Days, Op> node;
};

// The tree, or nothing for a formula that does not read (including one over
// the length or depth caps). Throws only for failures other than bad input.
std::optional<ExprPtr> parse(const QString& formula);
// A bracketed prefix form for tests and debugging: "(+ 1 (* price qty))",
// "(days due)".
QString toDebugText(const Expr& expr);

} // namespace formula

} // namespace tavrin::models
