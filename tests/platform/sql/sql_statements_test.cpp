/*
 * Checks the SQL text and the bound arguments that the statement and expression builders produce,
 * without running them on a database. Tables of cases pair each built result with its exact text
 * and its argument list, because a placeholder and its value are matched only by position. The
 * remaining tests cover refused input, the literal form of single values, and finding columns in a
 * result row by name or index. The table descriptions at the top are constant and shared by the
 * statement cases.
 */
#include "platform/base/errors.h"
#include "platform/sql/expr.h"
#include "platform/sql/statements.h"

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::sql;

namespace {

// The fields are the table name, its columns and its key columns. The last list becomes the ON
// CONFLICT target of an upsert.
const TableInfo kItems{QStringLiteral("items"),
                       {QStringLiteral("id"), QStringLiteral("title"), QStringLiteral("pos")},
                       {QStringLiteral("id")}};
const TableInfo kPair{QStringLiteral("pairs"),
                      {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("note")},
                      {QStringLiteral("a"), QStringLiteral("b")}};
// The column list is empty, yet the upsert case writes v"al to this table, so an empty list means
// that column names are not checked against it.
const TableInfo kOdd{QStringLiteral("we\"ird"), {}, {QStringLiteral("k\"ey")}};

Value text(const char* s) { return QString::fromUtf8(s); }

struct Case {
    const char* name;
    Statement statement;
    const char* sql;
    QList<Value> args;
};

} // namespace

TEST(SqlStatements, BuildersWriteExactTextAndArgumentsInTextOrder)
{
    // The builders run while this array is filled, so one that throws ends the test before the
    // first comparison. Arguments follow the text: the filtered select binds "x" for WHERE and
    // then 5 for LIMIT. In the composite upsert the inserted columns keep the caller's order
    // (note, b, a), while the conflict target keeps the table's key order (a, b). With only key
    // columns there is nothing left to set, hence DO NOTHING. The update cases dereference an
    // optional, which holds a statement because their change lists are not empty.
    const Case cases[] = {
        {"select all", selectAll(kItems, std::nullopt), R"(SELECT * FROM "items")", {}},
        {"select filtered, ordered, limited",
         selectAll(kItems, col("title") == text("x"), {{col("pos"), false}, {col("id"), true}}, 5),
         R"(SELECT * FROM "items" WHERE "title" = ? ORDER BY "pos" ASC, "id" DESC LIMIT ?)",
         {text("x"), qint64(5)}},
        {"order term with a value", selectAll(kItems, std::nullopt, {{raw("abs(\"pos\" - ?)", {qint64(3)})}}),
         R"(SELECT * FROM "items" ORDER BY abs("pos" - ?) ASC)", {qint64(3)}},
        {"select distinct", selectDistinct(kItems, {QStringLiteral("title")}, col("pos") > val(qint64(1))),
         R"(SELECT DISTINCT "title" FROM "items" WHERE "pos" > ?)", {qint64(1)}},
        {"insert", insert(kItems, {{QStringLiteral("id"), text("a")}, {QStringLiteral("pos"), 2.5}}),
         R"(INSERT INTO "items" ("id", "pos") VALUES (?, ?))", {text("a"), 2.5}},
        {"insert of nothing", insert(kItems, {}), R"(INSERT INTO "items" DEFAULT VALUES)", {}},
        {"upsert sets the carried non-key columns",
         upsert(kItems, {{QStringLiteral("id"), text("a")}, {QStringLiteral("title"), text("t")}}),
         R"(INSERT INTO "items" ("id", "title") VALUES (?, ?) ON CONFLICT("id") DO UPDATE SET "title" = "excluded"."title")",
         {text("a"), text("t")}},
        {"upsert on a composite key",
         upsert(kPair, {{QStringLiteral("note"), Value()}, {QStringLiteral("b"), qint64(2)}, {QStringLiteral("a"), qint64(1)}}),
         R"(INSERT INTO "pairs" ("note", "b", "a") VALUES (?, ?, ?) ON CONFLICT("a", "b") DO UPDATE SET "note" = "excluded"."note")",
         {Value(), qint64(2), qint64(1)}},
        {"upsert of key columns only", upsert(kPair, {{QStringLiteral("a"), qint64(1)}, {QStringLiteral("b"), qint64(2)}}),
         R"(INSERT INTO "pairs" ("a", "b") VALUES (?, ?) ON CONFLICT("a", "b") DO NOTHING)", {qint64(1), qint64(2)}},
        {"update", *update(kItems, {{QStringLiteral("title"), text("n")}, {QStringLiteral("pos"), qint64(4)}}, col("id") == text("a")),
         R"(UPDATE "items" SET "title" = ?, "pos" = ? WHERE "id" = ?)", {text("n"), qint64(4), text("a")}},
        {"update of every row", *update(kItems, {{QStringLiteral("pos"), qint64(0)}}, std::nullopt),
         R"(UPDATE "items" SET "pos" = ?)", {qint64(0)}},
        {"delete", remove(kItems, isIn(col("id"), {text("a"), text("b")})),
         R"(DELETE FROM "items" WHERE "id" IN (?, ?))", {text("a"), text("b")}},
        {"delete all", remove(kItems, std::nullopt), R"(DELETE FROM "items")", {}},
        {"quotes in names are doubled", upsert(kOdd, {{QStringLiteral("k\"ey"), qint64(1)}, {QStringLiteral("v\"al"), qint64(2)}}),
         R"(INSERT INTO "we""ird" ("k""ey", "v""al") VALUES (?, ?) ON CONFLICT("k""ey") DO UPDATE SET "v""al" = "excluded"."v""al")",
         {qint64(1), qint64(2)}},
    };
    for (const Case& c : cases) {
        // The EXPECT checks carry on after a failure, so the trace is what tells which case a
        // message belongs to.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.statement.sql, QString::fromUtf8(c.sql));
        EXPECT_EQ(c.statement.args, c.args);
    }
}

TEST(SqlStatements, EmptyUpdateRunsNothing)
{
    // An UPDATE needs at least one assignment, so the result is an empty optional even though a
    // condition is given. An insert of nothing still gives a statement, with DEFAULT VALUES.
    EXPECT_FALSE(update(kItems, {}, col("id") == text("a")).has_value());
}

TEST(SqlStatements, BadChangeSetsAreRefused)
{
    // The name is not among the three columns of kItems.
    EXPECT_THROW(insert(kItems, {{QStringLiteral("nope"), qint64(1)}}), InvalidArgument);
    // Naming a column twice is refused; neither value silently wins.
    EXPECT_THROW(update(kItems, {{QStringLiteral("pos"), qint64(1)}, {QStringLiteral("pos"), qint64(2)}}, std::nullopt),
                 InvalidArgument);
    // Without key columns there is no conflict target to write.
    EXPECT_THROW(upsert(TableInfo{QStringLiteral("nokey"), {}, {}}, {{QStringLiteral("a"), qint64(1)}}), InvalidArgument);
    EXPECT_THROW(selectDistinct(kItems, {}, std::nullopt), InvalidArgument);
    // The limit is checked when the statement is built, so a negative one never becomes an
    // argument.
    EXPECT_THROW(selectAll(kItems, std::nullopt, {}, -1), InvalidArgument);
    EXPECT_THROW(remove(TableInfo{}, std::nullopt), InvalidArgument);
}

TEST(SqlExpr, OperatorsKeepTheirMeaningInText)
{
    struct ExprCase {
        const char* name;
        Expr expr;
        const char* sql;
        QList<Value> args;
    };
    // The overloaded operators build text, and C++ precedence decides the grouping. Compound
    // operands get parentheses, while names, placeholders and bare numbers do not, nor does the
    // outermost expression. Arguments are joined left to right: (a < 1 || a >= 9) && b <= 2.0
    // binds 1, 9, 2.0. An empty list in isIn becomes the constant 0, which is false and binds
    // nothing.
    const ExprCase cases[] = {
        {"qualified name", col("t\"x", "n"), R"("t""x"."n")", {}},
        {"and of comparisons", col("a") == val(qint64(1)) && col("b") != val(qint64(2)),
         R"(("a" = ?) AND ("b" <> ?))", {qint64(1), qint64(2)}},
        {"or inside and", (col("a") < qint64(1) || col("a") >= qint64(9)) && col("b") <= 2.0,
         R"((("a" < ?) OR ("a" >= ?)) AND ("b" <= ?))", {qint64(1), qint64(9), 2.0}},
        {"not of a name", !col("done"), R"(NOT "done")", {}},
        {"not of an or", !(col("a") == col("b") || isNull(col("c"))), R"(NOT (("a" = "b") OR ("c" IS NULL)))", {}},
        {"null tests", isNull(col("a")) && isNotNull(col("b")), R"(("a" IS NULL) AND ("b" IS NOT NULL))", {}},
        {"null-safe compare", is(col("a"), val(Value())), R"("a" IS ?)", {Value()}},
        {"in", isIn(col("id"), {qint64(1), qint64(2), qint64(3)}), R"("id" IN (?, ?, ?))", {qint64(1), qint64(2), qint64(3)}},
        {"in nothing matches nothing", isIn(col("id"), {}), "0", {}},
        {"like", like(col("title"), text("%a%")), R"("title" LIKE ?)", {text("%a%")}},
        {"raw operand is grouped", raw("\"a\" + ?", {qint64(1)}) > val(qint64(2)), R"(("a" + ?) > ?)", {qint64(1), qint64(2)}},
        {"number literal stays bare", col("n") > raw("0"), R"("n" > 0)", {}},
    };
    for (const ExprCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expr.sql, QString::fromUtf8(c.sql));
        EXPECT_EQ(c.expr.args, c.args);
    }
}

TEST(SqlValue, DescribeAndRowLookup)
{
    EXPECT_EQ(describe(Value()), QStringLiteral("NULL"));
    EXPECT_EQ(describe(qint64(-4)), QStringLiteral("-4"));
    EXPECT_EQ(describe(0.1), QStringLiteral("0.1"));
    EXPECT_EQ(describe(text("it's")), QStringLiteral("'it''s'"));
    // The length is passed because the first byte is zero and would otherwise end the data at
    // once.
    EXPECT_EQ(describe(QByteArray("\x00\xff", 2)), QStringLiteral("X'00FF'"));

    const Row row({QStringLiteral("id"), QStringLiteral("n"), QStringLiteral("id")}, {text("a"), qint64(1), text("b")});
    // ASSERT stops the test here if the lookup fails, since the next check dereferences the
    // result.
    ASSERT_NE(row.find(u"id"), nullptr);
    EXPECT_EQ(*row.find("id"), text("a"));  // the first of two equal names
    EXPECT_EQ(row.find("missing"), nullptr);
    EXPECT_EQ(row.at(1), Value(qint64(1)));
    EXPECT_EQ(row.names(), (QStringList{QStringLiteral("id"), QStringLiteral("n"), QStringLiteral("id")}));
    // Three columns give the indexes 0 to 2, so 3 is the first one out of range.
    EXPECT_THROW(row.at(3), InvalidArgument);
    // A name that is not there makes value throw, where find returns null.
    EXPECT_THROW(row.value("missing"), InvalidArgument);
    // One name with no value: both lists must have the same length.
    EXPECT_THROW(Row({QStringLiteral("a")}, {}), InvalidArgument);

    // A wide row (a task row has 60 columns): every name finds its own
    // column, a repeated one its first, and near misses find nothing.
    QStringList names;
    QList<Value> values;
    for (int i = 0; i < 70; ++i) {
        names << QStringLiteral("column_%1").arg(i);
        values << Value(qint64(i));
    }
    names << QStringLiteral("column_3");
    // The value -1 differs from the 3 stored under the first column_3, so a lookup that returned
    // the later column would fail in the loop below.
    values << Value(qint64(-1));
    const Row wide(names, values);
    for (int i = 0; i < 70; ++i) {
        const Value* v = wide.find(QStringLiteral("column_%1").arg(i));
        ASSERT_NE(v, nullptr) << i;
        EXPECT_EQ(*v, Value(qint64(i)));
    }
    // These are one past the last number, a bare prefix, another letter case, an empty name and a
    // trailing space: names must match exactly.
    for (const char* missing : {"column_70", "column", "Column_1", "", "column_1 "})
        EXPECT_EQ(wide.find(missing), nullptr) << missing;
    EXPECT_EQ(wide, Row(names, values));  // rows compare by names and values
}
