// Reading a row record from a result row: the positions of the columns are
// found once per result and short texts are shared between rows, which must
// give exactly what finding every column by its name gives.
#include "data/tables.h"
#include "platform/base/errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

using namespace tavrin;
using data::TaskBlock;

namespace {

TaskBlock sample(int i)
{
    TaskBlock b;
    b.id = QStringLiteral("id-%1").arg(i);
    b.title = i % 3 == 0 ? QString() : QStringLiteral("Title %1 é").arg(i);
    b.colorValue = 0xFF000000 + i;
    b.start = DateTime::fromSecondsSinceEpoch(1700000000 + 3600 * i);
    b.end = b.start + Duration::fromMinutes(30);
    b.originalPlannedSeconds = 1800;
    b.state = i % 2 ? QStringLiteral("completed") : QStringLiteral("upcoming");
    b.completionRatio = i * 0.25;
    if (i % 4 == 1)
        b.rating = i % 5;
    b.highFocus = i % 2 == 0;
    b.rootTaskId = i % 5 == 0 ? QStringLiteral("root") : b.id;
    if (i % 3 == 1)
        b.recurrenceId = QStringLiteral("rec");
    b.historyJson = QStringLiteral("[{\"t\":%1}]").arg(i);
    b.createdAt = b.start;
    b.updatedAt = b.end;
    b.trackId = QStringLiteral("lane-%1").arg(i % 11);
    if (i % 2)
        b.pageBlocksJson = QStringLiteral("[]");
    if (i % 7 == 3)
        b.dueAt = b.end;
    if (i % 6 == 2)
        b.adaptiveEaseFactor = 2.5;
    b.tagsJson = i % 4 ? QStringLiteral("[]") : QStringLiteral("[\"home\"]");
    return b;
}

// The stored values of a record under names with the prefix given.
std::pair<QStringList, QList<sql::Value>> columnsOf(const TaskBlock& b, const QString& prefix = {})
{
    QStringList names;
    QList<sql::Value> values;
    for (const auto& c : TaskBlock::table().columns) {
        names << prefix + c.sqlName;
        values << sql::Value{};
    }
    for (const auto& [name, value] : b.toColumns())
        values[names.indexOf(prefix + name)] = value;
    return {names, values};
}

// How the reading went: the record, or the error's text.
QString outcome(const std::function<TaskBlock()>& read)
{
    try {
        return read().toString();
    } catch (const Error& e) {
        return QStringLiteral("error: ") + e.message();
    }
}

// Reads every row of a result both ways: by the positions kept for the
// result, and by name (a prefixed reading finds each column by its name).
void expectSameReadings(const QStringList& names, const QList<QList<sql::Value>>& rows, const char* what)
{
    const auto columns = std::make_shared<const sql::RowColumns>(names);
    QStringList prefixed;
    for (const QString& n : names)
        prefixed << QStringLiteral("t.") + n;
    const auto prefixedColumns = std::make_shared<const sql::RowColumns>(prefixed);
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const sql::Row row(columns, rows[r]);
        const sql::Row byName(prefixedColumns, rows[r]);
        // The prefix shows in a by-name error's column name.
        EXPECT_EQ(outcome([&] { return TaskBlock::read(row); }),
                  outcome([&] { return TaskBlock::read(byName, u"t"); }).replace(QStringLiteral("task_blocks.t."), QStringLiteral("task_blocks.")))
            << what << ", row " << r;
    }
}

TEST(RowReadingTest, ReadingByPlaceGivesWhatReadingByNameGives)
{
    QList<QList<sql::Value>> rows;
    QStringList names;
    for (int i = 0; i < 40; ++i) {
        auto [n, v] = columnsOf(sample(i));
        names = n;
        rows << v;
    }
    expectSameReadings(names, rows, "table order");

    // Columns in another order, with an extra column and one repeated (the
    // first of a name counts).
    QStringList shuffled = names;
    std::reverse(shuffled.begin(), shuffled.end());
    shuffled << QStringLiteral("list_text") << QStringLiteral("title");
    QList<QList<sql::Value>> reordered;
    for (const auto& values : rows) {
        QList<sql::Value> out;
        for (qsizetype k = 0; k < names.size(); ++k)
            out << values[names.indexOf(shuffled[k])];
        out << sql::Value(QStringLiteral("kept text")) << sql::Value(QStringLiteral("not the title"));
        reordered << out;
    }
    expectSameReadings(shuffled, reordered, "reordered");

    // Columns left out: a nullable one reads as none, a required one fails.
    for (const char* missing : {"rating", "due_at", "title", "start"}) {
        QStringList fewer = names;
        const qsizetype at = fewer.indexOf(QString::fromLatin1(missing));
        fewer.removeAt(at);
        QList<QList<sql::Value>> cut;
        for (auto values : rows) {
            values.removeAt(at);
            cut << values;
        }
        expectSameReadings(fewer, cut, missing);
    }

    // Stored values of other types than the field's, and nulls.
    const struct {
        const char* column;
        sql::Value value;
    } odd[] = {
        {"title", qint64(42)},
        {"title", 1.5},
        {"title", QByteArray("bytes")},
        {"title", sql::Value{}},
        {"color_value", QStringLiteral("17")},
        {"color_value", QStringLiteral("seventeen")},
        {"color_value", 3.75},
        {"completion_ratio", QStringLiteral("0.5")},
        {"completion_ratio", qint64(1)},
        {"high_focus", qint64(2)},
        {"start", QStringLiteral("1700000000")},
        {"rating", QStringLiteral("x")},
        {"recurrence_id", qint64(5)},
        {"state", sql::Value{}},
    };
    QList<QList<sql::Value>> oddRows;
    for (const auto& o : odd) {
        QList<sql::Value> values = rows.front();
        values[names.indexOf(QString::fromLatin1(o.column))] = o.value;
        oddRows << values;
    }
    expectSameReadings(names, oddRows, "odd values");
}

// Rows of two results read by turns: the positions follow each row's result,
// and equal short texts shared between rows leave every row its own values.
TEST(RowReadingTest, RowsOfResultsReadByTurnsKeepTheirOwnValues)
{
    const auto [names, first] = columnsOf(sample(1));
    QStringList reversed = names;
    std::reverse(reversed.begin(), reversed.end());
    const auto a = std::make_shared<const sql::RowColumns>(names);
    const auto b = std::make_shared<const sql::RowColumns>(reversed);
    QList<TaskBlock> read;
    QList<TaskBlock> expected;
    for (int i = 0; i < 30; ++i) {
        const TaskBlock want = sample(i % 7);
        const auto [n, values] = columnsOf(want);
        if (i % 2) {
            QList<sql::Value> back = values;
            std::reverse(back.begin(), back.end());
            read << TaskBlock::read(sql::Row(b, back));
        } else {
            read << TaskBlock::read(sql::Row(a, values));
        }
        expected << want;
    }
    EXPECT_EQ(read, expected);
    // A record changed after it was read changes no other.
    read[0].trackId += QStringLiteral("-x");
    read[0].state.replace(0, 1, u'U');
    EXPECT_EQ(read[14].trackId, expected[14].trackId);
    EXPECT_EQ(read[14].state, expected[14].state);
    EXPECT_EQ(read[0].state, QStringLiteral("Upcoming"));
    // A task that is its own root: changing the root leaves the id.
    ASSERT_EQ(read[1].rootTaskId, read[1].id);
    read[1].rootTaskId.append(u'x');
    EXPECT_EQ(read[1].id, expected[1].id);
}

} // namespace
