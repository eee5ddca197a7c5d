/*
 * Tests how a schema is read from the property lists of tasks: normalised names in order of first
 * appearance, one inferred kind per name, and options for select properties. The first tests call
 * PropertySchema::from on small lists. The later ones edit a list of rows and compare the schema
 * that PropertySchemaBuilder keeps with wholeSchema, which decodes the rows anew and serves as the
 * reference. The builder carries its state from one update to the next, so each list it is given
 * follows on from the one before, and a delta is always measured against that earlier list.
 */
#include "models/tasks/property_schema.h"

#include "data/tables.h"
#include "platform/base/errors.h"
#include "platform/text/json.h"
#include "row_list_support.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <utility>
#include <vector>

using namespace tavrin;
using namespace tavrin::models;
using namespace tavrin::models::test;

namespace {

using Props = QList<TaskProperty>;

// One task per value, each with the single property name = value.
QList<Props> tasksWith(const QString& name, const QStringList& values)
{
    QList<Props> tasks;
    for (const QString& v : values)
        tasks.append(Props{{name, v}});
    return tasks;
}

} // namespace

TEST(PropertySchema, EmptyWithoutProperties)
{
    // A name of nothing but spaces is no property, so a task holding only that leaves the schema
    // as empty as having no task at all.
    for (const QList<Props>& input : {QList<Props>{}, QList<Props>{Props{}, Props{{"   ", "x"}}}}) {
        const PropertySchema schema = PropertySchema::from(input);
        EXPECT_TRUE(schema.isEmpty());
        EXPECT_TRUE(schema.kinds.isEmpty());
        EXPECT_TRUE(schema.groupableNames().isEmpty());
        EXPECT_EQ(schema, PropertySchema{});
    }
}

TEST(PropertySchema, NamesAreNormalisedAndKeepFirstAppearance)
{
    // Names are trimmed, lower-cased and have inner runs of spaces reduced to one, so "Status" and
    // " status " are one property. It becomes a select because "open" then occurs twice.
    const PropertySchema schema = PropertySchema::from({
        Props{{"Status", "open"}, {"Points", "3"}},
        Props{{" status ", "open"}, {"  Due   Date", "2024-05-01"}},
        Props{{"POINTS", "5"}},
    });
    EXPECT_EQ(schema.names, (QStringList{"status", "points", "due date"}));
    EXPECT_EQ(schema.kindOf(u"status"), PropertyKind::select);
    // The lookup normalises its argument too, so a name can be passed as it was typed.
    EXPECT_EQ(schema.kindOf(u"  STATUS "), PropertyKind::select);
    EXPECT_EQ(schema.kindOf(u"points"), PropertyKind::number);
    EXPECT_EQ(schema.kindOf(u"due date"), PropertyKind::date);
    EXPECT_EQ(schema.kindOf(u"missing"), std::nullopt);
    EXPECT_EQ(schema.optionsOf(u"status"), QStringList{"open"});
    // Only select properties carry options.
    EXPECT_EQ(schema.options.size(), 1);
    EXPECT_TRUE(schema.optionsOf(u"points").isEmpty());
}

TEST(PropertySchema, OptionsMostFrequentFirstTiesInCodeUnitOrder)
{
    // Options go by falling count, then by code unit. In the first case done and open tie at 3, so
    // done leads, and blocked follows with 1. In the third, high and High together make the
    // property a select, yet they stay two options with a count of 1 each.
    const struct {
        const char* what;
        QStringList values;
        QStringList options;
    } cases[] = {
        {"spec example", {"open", "done", "blocked", "done", "open", "done", "open"}, {"done", "open", "blocked"}},
        {"ties ascending", {"b", "c", "a", "c"}, {"c", "a", "b"}},
        // Inference ignores case, options do not; "B" sorts before "a".
        {"case kept", {"high", "High", "low", "a", "B"}, {"B", "High", "a", "high", "low"}},
        {"trimmed, blanks skipped", {" open ", "open", "", "  ", "done"}, {"open", "done"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const PropertySchema schema = PropertySchema::from(tasksWith("s", c.values));
        // Options exist for select properties alone, so with another kind the comparison below
        // would say nothing about the order.
        ASSERT_EQ(schema.kindOf(u"s"), PropertyKind::select);
        EXPECT_EQ(schema.optionsOf(u"s"), c.options);
    }
}

TEST(PropertySchema, KindsComeFromAllValuesAndGroupableNamesSorted)
{
    // The blank value of done does not spoil its kind. The values 1 and 0 read both as ticks and
    // as numbers, and the checkbox wins for archived; count has a 2, which is no tick, so it
    // becomes a number.
    QList<Props> tasks{
        Props{{"priority", "high"}, {"done", "yes"}, {"link", "https://a.example"}, {"note", "alpha"}},
        Props{{"priority", "Low"}, {"done", "no"}, {"link", "https://b.example"}, {"note", "beta"}},
        Props{{"priority", "high"}, {"done", ""}, {"blocker", "@[Plan](t1)"}},
        Props{{"archived", "1"}, {"count", "1"}},
        Props{{"archived", "0"}, {"count", "2"}},
    };
    const PropertySchema schema = PropertySchema::from(tasks);
    EXPECT_EQ(schema.kindOf(u"priority"), PropertyKind::select);
    EXPECT_EQ(schema.kindOf(u"done"), PropertyKind::checkbox);
    EXPECT_EQ(schema.kindOf(u"link"), PropertyKind::url);
    EXPECT_EQ(schema.kindOf(u"note"), PropertyKind::text);
    EXPECT_EQ(schema.kindOf(u"blocker"), PropertyKind::relation);
    EXPECT_EQ(schema.kindOf(u"archived"), PropertyKind::checkbox);
    EXPECT_EQ(schema.kindOf(u"count"), PropertyKind::number);
    // The count goes before the code unit order: high occurs twice and Low once, though "L" sorts
    // before "h".
    EXPECT_EQ(schema.optionsOf(u"priority"), (QStringList{"high", "Low"}));
    // These are sorted by name, not by appearance: priority is the first property of the first
    // task and still comes last.
    EXPECT_EQ(schema.groupableNames(), (QStringList{"archived", "done", "priority"}));

    // Without select or checkbox properties nothing can be grouped.
    EXPECT_TRUE(PropertySchema::from({Props{{"n", "3.5"}, {"t", "hello"}}}).groupableNames().isEmpty());
}

TEST(PropertySchema, DuplicateValuesAcrossTasksDecideSelect)
{
    // Values keep duplicates across tasks: the same value on two tasks makes
    // a select, distinct values stay text.
    EXPECT_EQ(PropertySchema::from(tasksWith("x", {"a", "a"})).kindOf(u"x"), PropertyKind::select);
    EXPECT_EQ(PropertySchema::from(tasksWith("x", {"a", "b"})).kindOf(u"x"), PropertyKind::text);
}

// The schema kept from list to list must always be the one a whole reading
// of the list gives, whatever changed and however the list was made.

namespace {

using data::TaskBlock;

QString q(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// A properties text as stored, in the order given (duplicates kept).
QString stored(std::initializer_list<std::pair<const char*, const char*>> properties)
{
    // An array of name and value objects, not one object keyed by name, since such an object could
    // hold neither a repeated name nor the given order.
    json::Json list = json::Json::array();
    for (const auto& [name, value] : properties)
        list.push_back({{"name", name}, {"value", value}});
    return QString::fromStdString(list.dump());
}

TaskBlock task(const char* id, const QString& properties)
{
    TaskBlock row;
    row.id = q(id);
    row.propertiesJson = properties;
    return row;
}

// The reference the builder is held to: it keeps no state between calls. A row whose text raises
// FormatError adds nothing, and the rows after it still count.
PropertySchema wholeSchema(const QList<TaskBlock>& rows)
{
    QList<Props> lists;
    for (const TaskBlock& t : rows) {
        try {
            lists.append(TaskProperty::decode(t.propertiesJson));
        } catch (const FormatError&) {
        }
    }
    return PropertySchema::from(lists);
}

// The row as a new read of the table gives it: equal, with texts of its own.
TaskBlock reread(TaskBlock row)
{
    // This constructor copies the characters. Plain assignment would go on sharing the buffer, and
    // shared() would then take the row for one that was kept.
    row.id = QString(row.id.constData(), row.id.size());
    row.propertiesJson = QString(row.propertiesJson.constData(), row.propertiesJson.size());
    return row;
}

// Passes through reread so that the id gets a new buffer as well, just as a real read of the table
// would give it.
void setProperties(QList<TaskBlock>& rows, const char* id, const QString& properties)
{
    TaskBlock row = reread(rows[rowAt(rows, id)]);
    row.propertiesJson = properties;
    rows[rowAt(rows, id)] = row;
}

// A null `before` puts the row last. The moved row counts as read again even though its contents
// stay the same.
void moveBefore(QList<TaskBlock>& rows, const char* id, const char* before)
{
    moveRowBefore(rows, id, before, reread);
}

// Compares the addresses of the buffers, not the texts, so two rows with equal contents still
// differ here once one has been through reread.
bool shared(const TaskBlock& a, const TaskBlock& b)
{
    return a.id.constData() == b.id.constData() && a.propertiesJson.constData() == b.propertiesJson.constData();
}

// The delta holds a pointer to named.leftRows, so named has to outlive the update that uses it.
PropertySchemaBuilder::Delta deltaOf(const NamedRows& named)
{
    return {named.left, &named.leftRows, named.read};
}

::testing::AssertionResult sameSchema(const PropertySchema& held, const PropertySchema& whole)
{
    if (held == whole)
        return ::testing::AssertionSuccess();
    // Prints each name as name:kind[options] in schema order, so a failure shows whether the
    // order, a kind or an option differs. The names drive the output, so an entry in kinds or
    // options without a name would not appear.
    const auto show = [](const PropertySchema& s) {
        QStringList out;
        for (const QString& name : s.names)
            out << QStringLiteral("%1:%2[%3]").arg(name, toName(s.kinds.value(name)), s.options.value(name).join(u','));
        return out.join(u' ').toStdString();
    };
    return ::testing::AssertionFailure() << "kept " << show(held) << "\nwhole " << show(whole);
}

} // namespace

TEST(PropertySchemaBuilder, EqualsTheWholeSchemaAfterEveryKindOfWrite)
{
    // The rows cover what an update has to cope with: one name in several spellings, a value with
    // outer spaces, an empty list, a text that cannot be decoded and a null text.
    QList<TaskBlock> rows{
        task("t1", stored({{"Status", "open"}, {"Effort", "3"}})),
        task("t2", q("[]")),
        task("t3", stored({{"status", "done"}, {"Client", "Acme"}})),
        task("t4", stored({{"Status", " open "}, {"client", "Beta"}})),
        task("t5", stored({{"effort", "5"}})),
        task("t6", q(R"([{"name":5,"value":"x"}])")),  // cannot be read
        task("t7", stored({{"client", "Acme"}, {"status", "open"}, {"Site", "https://a.example"}})),
        task("t8", QString()),
    };
    // Each step edits the list as the step before left it, so their order matters and an id must
    // still be there when a step names it. rowAt reports a missing id as a failure but then
    // returns place 0, so the edit would land on the first row.
    const std::vector<std::pair<const char*, std::function<void(QList<TaskBlock>&)>>> steps = {
        {"first list", [](QList<TaskBlock>&) {}},
        {"a write naming no rows", [](QList<TaskBlock>&) {}},
        {"a property added (a new name between others)",
         [](QList<TaskBlock>& r) { setProperties(r, "t2", stored({{"Due", "2024-05-01"}})); }},
        {"a value changed", [](QList<TaskBlock>& r) { setProperties(r, "t1", stored({{"Status", "blocked"}, {"Effort", "3"}})); }},
        {"a name renamed",
         [](QList<TaskBlock>& r) { setProperties(r, "t3", stored({{"status", "done"}, {"Customer", "Acme"}})); }},
        {"the first holder of a name others hold drops it",
         [](QList<TaskBlock>& r) { setProperties(r, "t1", stored({{"Effort", "3"}})); }},
        {"the last holder of a name drops it", [](QList<TaskBlock>& r) { setProperties(r, "t2", q("[]")); }},
        {"a task moved before the first holder", [](QList<TaskBlock>& r) { moveBefore(r, "t7", "t1"); }},
        {"the first holder moved after the others", [](QList<TaskBlock>& r) { moveBefore(r, "t7", nullptr); }},
        {"a name's kind changes (a number that is not)",
         [](QList<TaskBlock>& r) { setProperties(r, "t5", stored({{"effort", "lots"}})); }},
        {"and back", [](QList<TaskBlock>& r) { setProperties(r, "t5", stored({{"effort", "8"}})); }},
        {"a name twice in one task, first in its task",
         [](QList<TaskBlock>& r) { setProperties(r, "t2", stored({{"Owner", "me"}, {"client", "Beta"}, {"OWNER", "me"}})); }},
        {"trashed (it leaves the list)", [](QList<TaskBlock>& r) { r.removeAt(rowAt(r, "t3")); }},
        {"restored",
         [](QList<TaskBlock>& r) { r.insert(rowAt(r, "t4"), task("t3", stored({{"status", "done"}, {"Customer", "Acme"}}))); }},
        {"the unreadable row mended", [](QList<TaskBlock>& r) { setProperties(r, "t6", stored({{"Site", "https://b.example"}})); }},
        {"a readable row broken", [](QList<TaskBlock>& r) { setProperties(r, "t4", q(R"([{"name":"status","value":[1]}])")); }},
        {"several rows in one write",
         [](QList<TaskBlock>& r) {
             // Four edits reach the builder as one delta. The list goes from t1 t2 t3 t4 t5 t6 t8
             // t7 to t0 t8 t2 t3 t4 t5 t6 t7, which names the places 0, 4 and 6 as left and 0, 1
             // and 5 as read.
             setProperties(r, "t5", stored({{"Status", "open"}}));
             moveBefore(r, "t8", "t2");
             r.removeAt(rowAt(r, "t1"));
             r.prepend(task("t0", stored({{"Effort", "1"}, {"Zone", "a"}})));
         }},
        {"two tasks holding the same text",
         [](QList<TaskBlock>& r) { r.append(task("t9", r[rowAt(r, "t0")].propertiesJson)); }},
        {"one of them trashed", [](QList<TaskBlock>& r) { r.removeAt(rowAt(r, "t0")); }},
        {"unchanged rows in another order", [](QList<TaskBlock>& r) { r.swapItemsAt(0, r.size() - 1); }},
        {"the whole list read again",
         [](QList<TaskBlock>& r) {
             // All texts move to new addresses with the same contents, so the delta names every
             // row as left and as read, while the schema must not change.
             for (TaskBlock& t : r)
                 t = reread(t);
         }},
        {"empty", [](QList<TaskBlock>& r) { r.clear(); }},
        {"filled again", [](QList<TaskBlock>& r) { r = {task("t1", stored({{"a", "1"}, {"b", "x"}}))}; }},
    };

    // One builder reads every list whole, the other is told the rows that changed.
    PropertySchemaBuilder whole;
    PropertySchemaBuilder told;
    for (const auto& [name, change] : steps) {
        SCOPED_TRACE(name);
        // The copy shares its row texts with rows. An edit detaches the list but leaves the
        // untouched texts at their addresses, and by those namedBetween recognises the rows that
        // were kept.
        const QList<TaskBlock> was = rows;
        change(rows);
        // A row is kept only if the old list holds it further on than the last one kept. In the
        // step that swaps the first and last of eight rows, the new first row passes over the
        // seven before it, so the places 0 to 6 are named as left and 1 to 7 as read, though no
        // text changed.
        const NamedRows named = namedBetween(was, rows, shared);
        whole.update(data::SharedRows<data::TaskBlock>(rows));
        // In the first step nothing changes, so the delta is empty although this builder has not
        // been given a list yet. It still has to arrive at the full schema.
        told.update(data::SharedRows<data::TaskBlock>(rows), deltaOf(named));
        const PropertySchema expected = wholeSchema(rows);
        EXPECT_TRUE(sameSchema(whole.schema(), expected)) << "read whole";
        EXPECT_TRUE(sameSchema(told.schema(), expected)) << "told what changed";
    }
}

// A delta that does not fit the list given last is not trusted: its counts
// differ, its places are out of order or range, or a row it names as left
// held properties the builder never saw.
TEST(PropertySchemaBuilder, ADeltaThatDoesNotFitIsNotTrusted)
{
    QList<TaskBlock> rows{task("t1", stored({{"a", "x"}})), task("t2", stored({{"b", "1"}, {"a", "x"}})),
                          task("t3", stored({{"c", "y"}}))};
    PropertySchemaBuilder builder;
    builder.update(data::SharedRows<data::TaskBlock>(rows));
    // The spans in the cases only view these vectors, so the vectors must stay alive and unchanged
    // until the loop is done.
    const std::vector<qsizetype> none;
    const std::vector<qsizetype> first{0};
    const std::vector<qsizetype> outside{9};
    const std::vector<qsizetype> twice{1, 1};
    struct Case {
        const char* name;
        std::function<void(QList<TaskBlock>&)> change;
        std::span<const qsizetype> left;
        std::function<QList<TaskBlock>(const QList<TaskBlock>&)> leftRows;
        std::span<const qsizetype> read;
    };
    // Makes a function that picks the rows at the given places of the old list, with an empty row
    // for a place past its end. The places are captured by value because the inner function
    // outlives this call.
    const auto rowsAt = [](std::vector<qsizetype> places) {
        return [places](const QList<TaskBlock>& was) {
            QList<TaskBlock> out;
            for (qsizetype p : places)
                out.append(p < was.size() ? was[p] : TaskBlock{});
            return out;
        };
    };
    // Each case describes a real change wrongly, on the list the case before left. In the first, 3
    // rows with none left and none read cannot make 4. In the next three the counts add up (4 - 1
    // + 1, 4 - 2 + 2, 4 - 1 + 1), so only the places or the old contents give the mismatch away.
    // In the last, 4 - 1 + 0 matches the 3 rows, but one place comes with no row.
    const std::vector<Case> cases = {
        {"a row added, none named", [](QList<TaskBlock>& r) { r.append(task("t4", stored({{"d", "z"}}))); }, none,
         rowsAt({}), none},
        {"a place past the end", [](QList<TaskBlock>& r) { setProperties(r, "t2", stored({{"e", "1"}})); }, outside,
         rowsAt({1}), outside},
        {"a place twice", [](QList<TaskBlock>& r) { setProperties(r, "t2", stored({{"f", "1"}})); }, twice,
         rowsAt({1, 1}), twice},
        {"rows left that were never given",
         [](QList<TaskBlock>& r) { setProperties(r, "t1", stored({{"g", "1"}})); }, first,
         [](const QList<TaskBlock>&) { return QList<TaskBlock>{task("t1", stored({{"never", "seen"}}))}; }, first},
        {"fewer rows left than places", [](QList<TaskBlock>& r) { r.removeFirst(); }, first, rowsAt({}), none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken before the change, since the rows that left must be the old ones.
        const QList<TaskBlock> was = rows;
        c.change(rows);
        const data::RowsAt<TaskBlock> leftRows(c.leftRows(was));
        builder.update(data::SharedRows<data::TaskBlock>(rows), {c.left, &leftRows, c.read});
        EXPECT_TRUE(sameSchema(builder.schema(), wholeSchema(rows)));
    }
}

// Many writes drawn at random over a few names whose values pass through
// every kind, one to three rows at a time.
TEST(PropertySchemaBuilder, FollowsRandomWrites)
{
    // Most pools lean to one kind but hold values that break it, such as "soon" among the dates,
    // so a single write can change the kind of a name. Names and pools are drawn independently,
    // which mixes them further.
    const QList<QStringList> pools{
        {"yes", "no", "", "x", "1", "0", "done"},
        {"1", "2", "3.5", "0x1f", "", "0"},
        {"2024-05-01", "2024-06-02T10:00", "", "7", "soon"},
        {"@[Plan](t1)", "@[Plan](t2)", "@[A](t1) @[B](t2)", ""},
        {"https://a.example", "http://b.example/x", "ftp://c.example", "https:", ""},
        {"open", "Open", "done", "blocked", " open ", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j"},
    };
    // The first two are the same name once normalised, so a task can hold it twice.
    const QStringList names{"Status", "status ", "Effort", "Due", "Link", "Site", "Done", "Owner"};
    // The fixed seed repeats the same writes on each run of a build, so a reported step can be
    // reached again.
    QRandomGenerator random(7);
    // Gives 0 to n - 1, so n has to be above zero.
    const auto pick = [&random](qsizetype n) { return qsizetype(random.bounded(int(n))); };
    int made = 0;
    const auto propertiesOf = [&] {
        QString out = QStringLiteral("[");
        const qsizetype n = pick(4);
        for (qsizetype k = 0; k < n; ++k) {
            const QStringList& pool = pools[pick(pools.size())];
            if (k)
                out += u',';
            // The texts go in without JSON escaping, so names and pools must hold no quotes or
            // backslashes.
            out += QStringLiteral(R"({"name":"%1","value":"%2"})").arg(names[pick(names.size())], pool[pick(pool.size())]);
        }
        return out + u']';
    };
    const auto fresh = [&] {
        // The counter never goes back, so the id of a removed row is not used again.
        const QByteArray id = QByteArray("n") + QByteArray::number(++made);
        return task(id.constData(), propertiesOf());
    };
    QList<TaskBlock> rows;
    for (int i = 0; i < 30; ++i)
        rows.append(fresh());
    PropertySchemaBuilder builder;
    builder.update(data::SharedRows<data::TaskBlock>(rows));
    for (int step = 0; step < 1500; ++step) {
        const QList<TaskBlock> was = rows;
        for (qsizetype writes = 1 + pick(3); writes > 0; --writes) {
            const qsizetype i = rows.isEmpty() ? 0 : pick(rows.size());
            // An empty list has no row to remove, move or change, so it can only take an
            // insertion.
            switch (rows.isEmpty() ? 0 : pick(5)) {
            case 0:
                rows.insert(pick(rows.size() + 1), fresh());
                break;
            case 1:
                rows.removeAt(i);
                break;
            case 2: {
                // The row is taken out first, so the new place is drawn from the shortened list,
                // its end included.
                const TaskBlock row = reread(rows.takeAt(i));
                rows.insert(pick(rows.size() + 1), row);
                break;
            }
            // Takes both 3 and 4, so new properties are drawn twice as often as any other write.
            default:
                rows[i] = reread(rows[i]);
                rows[i].propertiesJson = propertiesOf();
            }
        }
        const NamedRows named = namedBetween(was, rows, shared);
        builder.update(data::SharedRows<data::TaskBlock>(rows), deltaOf(named));
        // Stops at the first mismatch, because the builder would carry a wrong state into the
        // steps after it.
        ASSERT_TRUE(sameSchema(builder.schema(), wholeSchema(rows))) << "step " << step;
    }
}
