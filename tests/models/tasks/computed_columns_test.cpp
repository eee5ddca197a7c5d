/*
 * Checks the small formula language behind computed columns, from the parser and the shape of its
 * trees, through the limits on size, to the text shown for a row. Formulas name columns, and these
 * names are matched to the row's cells without regard to case or outer spaces. The helper tree()
 * exposes the parsed structure, while value() takes a formula the whole way from text to result at
 * a given time. A formula that cannot be parsed or computed gives no value instead of an error.
 * The last test takes the time from a scoped clock, in a fixed time zone.
 */
#include "models/tasks/computed_columns.h"

#include "platform/time/clock.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::models;

namespace {

QString tree(const QString& formula)
{
    // The parameter has the same name as the namespace, which is allowed: a name before :: is
    // looked up only among namespaces and types, so the parameter does not hide it.
    const std::optional<formula::ExprPtr> parsed = formula::parse(formula);
    // The first dereference opens the optional and the second follows the expression pointer.
    return parsed ? formula::toDebugText(**parsed) : QStringLiteral("<none>");
}

std::optional<QString> value(const QString& expression, const RowCells& cells, const DateTime& now)
{
    // The column name x is only a placeholder, as these tests look at nothing but the value of the
    // expression.
    return ComputedColumns::valueFor({QStringLiteral("x"), expression}, cells, now);
}

// A time in the afternoon lets the days() cases tell calendar days from spans of 24 hours.
const DateTime kNow = DateTime::local(2024, 5, 1, 15, 30);

} // namespace

TEST(ComputedColumnsParse, GoodFormulasAndTheirFields)
{
    struct Case {
        const char* formula;
        QStringList fields;
    };
    // Fields are listed once each, in order of first use, trimmed and in lower case, so "a + b * a
    // - days(b)" gives a, b. The word days is a function only when a bracket follows: alone it
    // names a column, and "[days](c)" is still a call that uses just c.
    const Case cases[] = {
        {"price * qty", {"price", "qty"}},
        {"[Unit price] * (1 + [Tax rate] / 100)", {"unit price", "tax rate"}},
        {"days([Due date])", {"due date"}},
        {"DAYS(due)", {"due"}},
        {"-a + 2", {"a"}},
        {".5 * b", {"b"}},
        {"5. * b", {"b"}},
        {"a + b * a - days(b)", {"a", "b"}},
        {"[ * 1 ] + [days](c)", {"* 1", "c"}},
        {"days", {"days"}},
        {"x_1 / _y", {"x_1", "_y"}},
        {"  2 + 3 ", {}},
    };
    for (const Case& c : cases) {
        const QString formula = QString::fromUtf8(c.formula);
        EXPECT_TRUE(ComputedColumns::parses(formula)) << c.formula;
        EXPECT_EQ(ComputedColumns::fieldsUsed(formula), c.fields) << c.formula;
    }
}

TEST(ComputedColumnsParse, TreeShape)
{
    struct Case {
        const char* formula;
        const char* tree;
    };
    // Operators of equal rank group to the left, which decides the result: 10 - 2 - 3 is 5 this
    // way and would be 11 the other. A leading minus is stored as a subtraction from 0 and binds
    // tighter than *, so no separate kind of node shows up for it.
    const Case cases[] = {
        {"10 - 2 - 3", "(- (- 10 2) 3)"},
        {"8 / 2 / 2", "(/ (/ 8 2) 2)"},
        {"1 + 2 * 3", "(+ 1 (* 2 3))"},
        {"(1 + 2) * 3", "(* (+ 1 2) 3)"},
        {"-2*3", "(* (- 0 2) 3)"},
        {"2--3", "(- 2 (- 0 3))"},
        {"-(a)", "(- 0 [a])"},
        {"Days( [ Due Date ] )", "(days [due date])"},
        {".5", "0.5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tree(QString::fromUtf8(c.formula)), QString::fromUtf8(c.tree)) << c.formula;
}

TEST(ComputedColumnsParse, BadFormulas)
{
    // days() accepts a column and not a number, so "days(3)" is refused while "days(a)" would
    // parse. The last two cases bring in characters outside ASCII, one of which takes two QChar
    // units.
    const char* cases[] = {
        "", "   ", "a +", "(a", "days(3)", "days(a", "days(", "a, b", "1.2.3", "a b", "1 2", "a % b", "[a", "a ^ 2",
        ".", "..", "a)", "* a", "()", "a + é", "2 * 😀",
    };
    for (const char* formula : cases) {
        const QString text = QString::fromUtf8(formula);
        EXPECT_FALSE(ComputedColumns::parses(text)) << formula;
        EXPECT_TRUE(ComputedColumns::fieldsUsed(text).isEmpty()) << formula;
        // Both a and b have usable cells, so the missing value comes from the formula and not from
        // a missing column.
        EXPECT_EQ(value(text, {{"a", "1"}, {"b", "2"}}, kNow), std::nullopt) << formula;
    }
}

TEST(ComputedColumnsParse, Valid)
{
    const QStringList columns{"price", "qty"};
    // Parsing is not enough to be valid: a formula must also use at least one column, and each
    // column it uses must be in the list. "2 + 3" parses but names none.
    EXPECT_FALSE(ComputedColumns::valid("2 + 3", columns));
    EXPECT_FALSE(ComputedColumns::valid("2 + 3", {}));
    EXPECT_TRUE(ComputedColumns::valid("Price * 2", columns));
    EXPECT_FALSE(ComputedColumns::valid("cost * 2", columns));
    EXPECT_TRUE(ComputedColumns::valid("days(qty) + price", {" QTY ", "Price"}));
    EXPECT_FALSE(ComputedColumns::valid("price *", columns));
}

TEST(ComputedColumnsParse, ColumnFromJson)
{
    using json::Json;
    // The name and the formula are both trimmed before they are stored.
    EXPECT_EQ(ComputedColumn::fromJson(json::parse(R"({"n":" Total ","e":" a * b "})")),
              (ComputedColumn{"Total", "a * b"}));
    // A column needs a name that is not blank and a formula that parses. Anything else gives no
    // column, and here a wrong type does not throw either.
    for (const char* text : {R"({"n":"t","e":"a +"})", R"({"n":" ","e":"a"})", R"({"n":"t","e":"  "})",
                             R"({"n":"t"})", R"({"e":"a"})", R"({"n":1,"e":"a"})", R"({"n":"t","e":2})", "[]",
                             "null", R"("a*b")"}) {
        EXPECT_EQ(ComputedColumn::fromJson(json::parse(text)), std::nullopt) << text;
    }
    EXPECT_EQ(json::write(ComputedColumn{"t", "a*b"}.toJson()), R"({"n":"t","e":"a*b"})");
}

TEST(ComputedColumnsParse, CapsRefuseHugeFormulasWithoutCrashing)
{
    // These inputs have 100,000 terms, bracket pairs or signs. Handling such nesting by recursion
    // could exhaust the stack, so they have to be refused by a limit.
    QString chain = QStringLiteral("a");
    for (int i = 1; i < 100000; ++i)
        chain += QStringLiteral("+a");
    const QString brackets = QString(100000, QLatin1Char('(')) + QStringLiteral("a") + QString(100000, QLatin1Char(')'));
    const QString signs = QString(100000, QLatin1Char('-')) + QStringLiteral("a");
    for (const QString& huge : {chain, brackets, signs}) {
        EXPECT_FALSE(ComputedColumns::parses(huge));
        EXPECT_TRUE(ComputedColumns::fieldsUsed(huge).isEmpty());
        EXPECT_FALSE(ComputedColumns::valid(huge, {"a"}));
        EXPECT_EQ(value(huge, {{"a", "1"}}, kNow), std::nullopt);
    }
}

TEST(ComputedColumnsParse, CapBoundaries)
{
    const int depth = ComputedColumns::kMaxFormulaDepth;
    auto terms = [](int n) {
        QStringList parts(n, QStringLiteral("a"));
        return parts.join(QLatin1Char('+'));
    };
    auto nested = [](int n) { return QString(n, QLatin1Char('(')) + QStringLiteral("a") + QString(n, QLatin1Char(')')); };

    // Well inside the length cap, so only the depth decides.
    EXPECT_EQ(value(terms(depth), {{"a", "1"}}, kNow), QString::number(depth));
    EXPECT_FALSE(ComputedColumns::parses(terms(depth + 1)));
    EXPECT_TRUE(ComputedColumns::parses(nested(depth)));
    EXPECT_FALSE(ComputedColumns::parses(nested(depth + 1)));
    // A deep right-hand side counts as much as a long chain.
    EXPECT_FALSE(ComputedColumns::parses(QStringLiteral("1+") + QStringLiteral("(1+").repeated(depth) + "1" +
                                         QString(depth, QLatin1Char(')'))));

    // Length: spaces count, so that the cap is on what arrives.
    const qsizetype length = ComputedColumns::kMaxFormulaLength;
    // The letter and length - 1 spaces reach the cap exactly. One more space is refused, although
    // the formula without its spaces is a single character.
    EXPECT_TRUE(ComputedColumns::parses(QStringLiteral("a") + QString(length - 1, QLatin1Char(' '))));
    EXPECT_FALSE(ComputedColumns::parses(QStringLiteral("a") + QString(length, QLatin1Char(' '))));
}

TEST(ComputedColumnsValue, Cases)
{
    // Cells hold text as a person might type it, and numbers are picked out of it: "$1,250" counts
    // as 1250, "12%" as 12 and "-4.5 kg" as -4.5.
    const RowCells cells{
        {"Price", "$1,250"},   {"qty", "3"},          {"Rate", "12%"},     {"zero", "0"},
        {"neg", "-4.5 kg"},    {"blank", "   "},      {"words", "n/a"},    {"dots", "1.2.3"},
        {"minus", "-"},        {"Due", "2024-05-08"}, {" Big ", "1e300"},  {"when", "2024-04-30T23:59:59"},
        {"utc", "2024-05-01T23:30:00Z"},             {"bad date", "soon"}, {"half", "0.5"},
    };
    struct Case {
        const char* expression;
        std::optional<QString> expected;
    };
    const std::optional<QString> none;
    // Results are rounded to two decimals without trailing zeros, and a value that rounds to zero
    // loses its minus sign, so -0.001 gives 0. Division by zero, a missing column and a cell
    // without a readable number all give nothing instead of counting as 0. days() compares dates:
    // "when" is less than 16 hours before now but falls on the previous day, hence -1. Doubles
    // near 1e15 lie 0.125 apart, so the .5 there survives.
    const Case cases[] = {
        {"price * qty", "3750"},
        {"rate", "12"},
        {"neg", "-4.5"},
        {"1 / 3", "0.33"},
        {"2 / 3", "0.67"},
        {"2.5", "2.5"},
        {"5 / 2 * 2", "5"},
        {"price / zero", none},
        {"price / (qty - 3)", none},
        {"missing + 1", none},
        {"blank * 1", none},
        {"words + 1", none},
        {"dots + 1", none},
        {"minus", none},
        {"zero", "0"},
        {"-zero", "0"},
        {"0.001", "0"},
        {"-0.001", "0"},
        {"0 - 0.5", "-0.5"},
        {"1.005", "1"}, // its binary value lies below 1.005
        {"days(due)", "7"},
        {"days(when)", "-1"},
        {"days(utc)", "0"},
        {"days([bad date])", none},
        {"days(blank)", none},
        {"days(nothing)", none},
        {"days(due) * price", "8750"},
        // "1e300" keeps only its digits: 1300.
        {"big", "1300"},
        {"999999999999999", "999999999999999"},
        {"1000000000000000", "1000000000000000"},
        {"1000000000000000.5", "1000000000000000.5"},
        {"1000000000000000000000000000000", "1e+30"},
        {"half * 4", "2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(value(QString::fromUtf8(c.expression), cells, kNow), c.expected) << c.expression;
}

TEST(ComputedColumnsValue, NonFiniteResultsGiveNothing)
{
    // A 1 followed by 400 zeros is far beyond the largest double, about 1.8e308, so it becomes
    // infinity.
    const QString huge = QStringLiteral("1") + QString(400, QLatin1Char('0'));
    EXPECT_EQ(value(huge, {}, kNow), std::nullopt);                        // infinity
    EXPECT_EQ(value(huge + QStringLiteral(" - ") + huge, {}, kNow), std::nullopt); // NaN
    // An infinite step is allowed as long as the final result is finite: 1 divided by infinity is
    // 0.
    EXPECT_EQ(value(QStringLiteral("1 / ") + huge, {}, kNow), "0");
    EXPECT_EQ(value(QStringLiteral("a * a"), {{"a", QString(400, QLatin1Char('9'))}}, kNow), std::nullopt);
}

TEST(ComputedColumnsValue, LaterDuplicateColumnWins)
{
    // Both names reduce to price, so they compete for one entry and the last in the list is used.
    EXPECT_EQ(value("price", {{"Price", "1"}, {" price ", "2"}}, kNow), "2");
    EXPECT_EQ(value("price", {{" price ", "2"}, {"PRICE", "3"}}, kNow), "3");
}

TEST(ComputedColumnsValue, DaysCountCalendarDaysAcrossDaylightSaving)
{
    // The zone is set before the clock, so that the local times built below belong to Berlin.
    test::ScopedTimeZone berlin("Europe/Berlin");
    // Clocks go forward on 2024-03-31.
    const ScopedClock clock(DateTime::local(2024, 3, 28, 23, 45));
    const ComputedColumn due{QStringLiteral("left"), QStringLiteral("days(due)")};
    EXPECT_EQ(ComputedColumns::valueFor(due, {{"due", "2024-03-28"}}), "0");
    // Only 5 days, 23 hours and 15 minutes pass until midnight on 4 April, as one hour is skipped.
    // Dividing elapsed time by 24 hours would give 5, while the dates are 7 apart.
    EXPECT_EQ(ComputedColumns::valueFor(due, {{"due", "2024-04-04"}}), "7");
    EXPECT_EQ(ComputedColumns::valueFor(due, {{"due", "2024-04-04T00:10:00"}}), "7");
    // The same holds backwards: 6 days, 23 hours and 46 minutes have passed, yet the dates are 7
    // apart.
    EXPECT_EQ(ComputedColumns::valueFor(due, {{"due", "2024-03-21T23:59:00"}}), "-7");
    // 23:30 UTC on the 28th is already the 29th in Berlin.
    EXPECT_EQ(ComputedColumns::valueFor(due, {{"due", "2024-03-28T23:30:00Z"}}), "1");

    // Moves the installed clock past the autumn change, when the week is an hour longer. The extra
    // hour must not alter the count either.
    clock.fixed().set(DateTime::local(2024, 10, 30, 0, 5));
    EXPECT_EQ(ComputedColumns::valueFor(due, {{"due", "2024-10-23"}}), "-7");
}
