/*
 * Runs PropertySchema::from over small lists of per-task properties and checks what it infers:
 * normalised names in order, one kind per name, and the options of select properties. A kind is
 * decided from the values of all tasks together, so it matters how often a value repeats across
 * tasks. tasksWith spreads one property over several tasks for the cases that turn on this.
 */
#include "models/property_schema.h"

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::models;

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
    // The second input has a task without properties and one whose name is only spaces. Such a
    // name normalises to nothing, so its value "x" must not leave a nameless entry behind.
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
    // Names are trimmed, lowercased, and inner runs of spaces become one, so "  Due   Date" is
    // stored as "due date". "Status" and " status " merge, which gives "open" twice under one name
    // and makes it a select.
    const PropertySchema schema = PropertySchema::from({
        Props{{"Status", "open"}, {"Points", "3"}},
        Props{{" status ", "open"}, {"  Due   Date", "2024-05-01"}},
        Props{{"POINTS", "5"}},
    });
    EXPECT_EQ(schema.names, (QStringList{"status", "points", "due date"}));
    EXPECT_EQ(schema.kindOf(u"status"), PropertyKind::select);
    // Lookups normalise the asked name as well, so callers may pass it as typed.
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
    // Each row repeats some value at least once, ignoring case, or the property would not be a
    // select. In the first row "done" and "open" both occur three times, so code unit order puts
    // "done" first.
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
        // A failed ASSERT leaves the whole test, so later cases would not run.
        ASSERT_EQ(schema.kindOf(u"s"), PropertyKind::select);
        EXPECT_EQ(schema.optionsOf(u"s"), c.options);
    }
}

TEST(PropertySchema, KindsComeFromAllValuesAndGroupableNamesSorted)
{
    // "archived" holds only 1 and 0 and reads as a checkbox, while the 2 in "count" makes that one
    // a number. The blank "done" value does not count against checkbox.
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
    // Frequency comes before code unit order: "high" occurs twice and leads, though "Low" would
    // sort first.
    EXPECT_EQ(schema.optionsOf(u"priority"), (QStringList{"high", "Low"}));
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
