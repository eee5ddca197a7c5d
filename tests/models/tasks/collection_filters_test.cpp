/*
 * Checks how a stored filter rule is read from JSON, written back, put into words and applied to
 * task rows, and then covers the wording of view lenses and the value equality of collections.
 * Most rules enter through rule(), so the matching and wording tests run through the decoder as
 * well. Rows come from task() and trayTask(), which place them relative to the fixed kNow, and the
 * matching tests mostly pass that same instant in. A scoped clock takes over only for the form of
 * matches() that is given no time.
 */
#include "models/tasks/collection_filters.h"

#include "data/tables.h"
#include "models/tasks/tags_properties.h"
#include "platform/time/clock.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace tavrin;
using namespace tavrin::models;
using data::TaskBlock;

// GoogleTest finds PrintTo through argument-dependent lookup, so an overload must live in the
// namespace of its argument. QString is a global type, which is why this one stands outside every
// namespace.
[[maybe_unused]] static void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace tavrin::models {
// Shows a rule as its JSON when a comparison fails. The output is what encode() writes, so two
// rules that differ only in the spaces around their text print alike.
[[maybe_unused]] static void PrintTo(const FilterRule& rule, std::ostream* os) { *os << rule.encode().toStdString(); }
} // namespace tavrin::models

namespace {

const DateTime kNow = DateTime::local(2024, 5, 15, 12, 0);

// A scheduled one-hour task starting at now + offset.
TaskBlock task(Duration offset = Duration::zero())
{
    // The expected results in the Matches table rest on these values, above all the state,
    // priority, track, tags, title and description. Changing one of them changes which rules
    // should accept the row.
    TaskBlock b;
    b.id = "t1";
    b.rootTaskId = "t1";
    b.title = "Write the report";
    b.description = "Quarterly NUMBERS for the board";
    b.colorValue = 0xFF3366CC;
    b.start = kNow + offset;
    b.end = b.start + Duration::fromHours(1);
    b.originalPlannedSeconds = 3600;
    b.createdAt = kNow;
    b.updatedAt = kNow;
    b.state = "missed";
    b.priority = "high";
    b.trackId = "deep";
    b.tagsJson = TaskTag::encode({"work", "deep", "q2"});
    return b;
}

TaskBlock trayTask()
{
    // The start lies 400 days off, so when a rule with within 0 still accepts this row, the date
    // cannot have been consulted.
    TaskBlock b = task(Duration::fromDays(400));
    b.unscheduled = true;
    return b;
}

FilterRule rule(const char* json)
{
    // A failed decode is recorded without stopping the test. The caller goes on with an empty
    // rule, so its own expectations may fail as well.
    const std::optional<FilterRule> r = FilterRule::decode(QString::fromUtf8(json));
    if (!r)
        ADD_FAILURE() << "does not decode: " << json;
    return r.value_or(FilterRule{});
}

} // namespace

TEST(FilterRule, UnreadableTextGivesNoRule)
{
    EXPECT_EQ(FilterRule::decode(std::nullopt), std::nullopt);
    // The cases are text that holds no JSON object, keys of the wrong type, and within values
    // outside the 32-bit range, such as 3000000000 against a maximum of 2147483647. One bad key
    // rejects the whole rule.
    const char* cases[] = {
        "",
        "[]",
        "not json",
        "\"states\"",
        "null",
        R"({"states":5})",
        R"({"states":"missed"})",
        R"({"priorities":{"high":true}})",
        R"({"track":3})",
        R"({"within":"7"})",
        R"({"within":true})",
        R"({"within":3000000000})",
        R"({"within":-1e12})",
        R"({"text":["a"]})",
        R"({"tags":"work"})",
        // A wrong type is not hidden behind good keys.
        R"({"states":["missed"],"tags":["a"],"track":false})",
    };
    for (const char* text : cases)
        EXPECT_EQ(FilterRule::decode(QString::fromUtf8(text)), std::nullopt) << text;
}

TEST(FilterRule, DecodeReadsWhatIsThere)
{
    const FilterRule empty = rule("{}");
    EXPECT_EQ(empty, FilterRule{});
    EXPECT_EQ(empty.describe(), "Everything");
    EXPECT_TRUE(empty.matches(task(Duration::fromDays(-900)), kNow));
    EXPECT_FALSE(empty.matches(trayTask(), kNow));
    // A null value counts as an absent key, unlike a value of the wrong type, which rejects the
    // rule.
    EXPECT_EQ(rule(R"({"states":null,"track":null,"within":null,"text":null,"tags":null,"tray":null})"), FilterRule{});

    const FilterRule r = rule(R"({"states":["missed","doing","missed",3,"completed"],
        "priorities":["anyhow","High","none"], "track":"", "within":7.9, "text":"  Report ",
        "tray":true, "tags":["  Deep   Work ", "deep-work", 3, "", "Alpha"]})");
    // The repeated missed, the unknown doing and the number 3 are dropped, and the rest keep their
    // order. Bad entries inside a list are tolerated, though a key that is no list at all is not.
    EXPECT_EQ(r.states, (QList<BlockState>{BlockState::missed, BlockState::completed}));
    // Names are compared with case, so High is not read as high.
    EXPECT_EQ(r.priorities, (QList<TaskPriority>{TaskPriority::anyhow, TaskPriority::none}));
    // An empty track is a setting of its own, distinct from no track: it rejects a row whose track
    // is deep.
    EXPECT_EQ(r.track, "");
    EXPECT_EQ(r.within, 7);
    // Decoding leaves the outer spaces in place; encode(), describe() and matches() each disregard
    // them later.
    EXPECT_EQ(r.text, "  Report ");
    EXPECT_TRUE(r.tray);
    // Tags are normalised before they are compared, so "  Deep   Work " becomes deep-work and
    // merges with the entry after it. The result is sorted, which puts alpha first.
    EXPECT_EQ(r.tags, (QStringList{"alpha", "deep-work"}));

    // Fractions are cut towards zero: -2.7 gives -2, where rounding down would give -3.
    EXPECT_EQ(rule(R"({"within":-2.7})").within, -2);
    EXPECT_EQ(rule(R"({"within":2147483647})").within, 2147483647);
    // Only a stored true sets the tray flag.
    for (const char* tray : {R"({"tray":"yes"})", R"({"tray":1})", R"({"tray":false})"})
        EXPECT_FALSE(rule(tray).tray) << tray;
    // States that name nothing leave the set empty: any state.
    const FilterRule unknown = rule(R"({"states":["doing"]})");
    EXPECT_TRUE(unknown.states.isEmpty());
    EXPECT_TRUE(unknown.matches(task(), kNow));
}

TEST(FilterRule, WritesOnlyWhatCarriesSomething)
{
    EXPECT_EQ(FilterRule{}.encode(), "{}");
    FilterRule blank;
    blank.text = "   ";
    EXPECT_EQ(blank.encode(), "{}");

    FilterRule full;
    full.states = {BlockState::partial, BlockState::active};
    full.priorities = {TaskPriority::low};
    // An empty track and zero days look blank but restrict the rule, so both must be written.
    // Unset values and blank text are left out.
    full.track = "";
    full.within = 0;
    full.text = " Deep dive ";
    full.tray = true;
    full.tags = {"work", "deep"};
    // States stay in the order they were given, while tags are sorted on writing: work, deep comes
    // out as deep, work.
    EXPECT_EQ(full.encode(), QString::fromUtf8(R"({"states":["partial","active"],"priorities":["low"],"track":"",)"
                                               R"("within":0,"text":"Deep dive","tray":true,"tags":["deep","work"]})"));

    const std::optional<FilterRule> back = FilterRule::decode(full.encode());
    ASSERT_TRUE(back);
    // The encoded texts are compared because the rules themselves differ: the decoded text has
    // lost its outer spaces.
    EXPECT_EQ(back->encode(), full.encode());
    EXPECT_EQ(back->states, full.states);
}

TEST(FilterRule, Describe)
{
    FilterRule example;
    example.states = {BlockState::missed};
    example.priorities = {TaskPriority::high};
    example.within = 7;
    example.tags = {"work", "deep"};
    example.tray = true;
    EXPECT_EQ(example.describe(),
              QString::fromUtf8("missed · high priority · within 7 days · #deep + #work · including the tray"));

    // Alternatives are joined with "or" because one of them is enough, and tags with "+" because a
    // row needs them all. A track adds no words, so a rule with nothing else reads as Everything.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"states":["upcoming","active"]})", "upcoming or active"},
        {R"({"priorities":["none","anyhow"]})", "no priority or anyhow — no matter what"},
        {R"({"within":0})", "today"},
        {R"({"within":1})", "within 1 days"},
        {R"({"text":"  Deep Dive "})", "matching \"Deep Dive\""},
        {R"({"text":"   "})", "Everything"},
        {R"({"track":"deep"})", "Everything"},
        {R"({"states":["cancelled"],"text":"x","within":3})", "cancelled · within 3 days · matching \"x\""},
    };
    for (const auto& [json, text] : cases)
        EXPECT_EQ(rule(json).describe(), QString::fromUtf8(text)) << json;
}

TEST(FilterRule, Matches)
{
    const Duration h = Duration::fromHours(1);
    struct Case {
        const char* rule;
        TaskBlock row;
        bool matches;
    };
    TaskBlock noTags = task();
    noTags.tagsJson = "[]";
    TaskBlock upcoming = task();
    upcoming.state = "upcoming";
    TaskBlock oddState = task();
    oddState.state = "doing"; // reads as upcoming
    // One listed state or priority is enough, but every listed tag must be present. Distance is
    // cut to whole days: 47 hours back is 1 day and 48 is 2, and since it is never negative,
    // within -1 rejects even a row starting now. The tray flag adds tray rows without shutting out
    // scheduled ones. The text "report quarterly" is found because the end of the title and the
    // start of the description are searched as one text with a space between.
    const Case cases[] = {
        {R"({"states":["missed"]})", task(), true},
        {R"({"states":["completed","partial"]})", task(), false},
        {R"({"states":["upcoming"]})", oddState, true},
        {R"({"priorities":["high","low"]})", task(), true},
        {R"({"priorities":["none"]})", task(), false},
        {R"({"track":"deep"})", task(), true},
        {R"({"track":"Deep"})", task(), false},
        {R"({"track":""})", task(), false},
        {R"({"tags":["deep","work"]})", task(), true},
        {R"({"tags":["Deep Work"]})", task(), false},
        {R"({"tags":["deep","home"]})", task(), false},
        {R"({"tags":["deep"]})", noTags, false},
        // Within counts whole days, truncated, either way.
        {R"({"within":0})", task(h * -23), true},
        {R"({"within":0})", task(h * 23), true},
        {R"({"within":0})", task(h * 25), false},
        {R"({"within":1})", task(h * -47), true},
        {R"({"within":1})", task(h * -48), false},
        {R"({"within":-1})", task(), false},
        // The tray: never without the flag, and then within does not apply.
        {R"({"tray":true})", trayTask(), true},
        {R"({"tray":true,"within":0})", trayTask(), true},
        {R"({"states":["missed"]})", trayTask(), false},
        {R"({"tray":true,"states":["upcoming"]})", trayTask(), false},
        {R"({"tray":true})", task(), true},
        // Text: trimmed, case-blind, over the title and the notes.
        {R"({"text":" REPORT "})", task(), true},
        {R"({"text":"numbers for"})", task(), true},
        {R"({"text":"report quarterly"})", task(), true},
        {R"({"text":"slides"})", task(), false},
        {R"({"text":"   "})", task(), true},
        {R"({"states":["missed"],"priorities":["high"],"within":7,"tags":["work"],"text":"board"})", task(h * 100), true},
        {R"({"states":["missed"],"priorities":["high"],"within":7,"tags":["work"],"text":"board"})", upcoming, false},
    };
    // Several cases share the same rule text, so the start of the row is printed to tell them
    // apart.
    for (const Case& c : cases)
        EXPECT_EQ(rule(c.rule).matches(c.row, kNow), c.matches) << c.rule << " start " << c.row.start.toIso8601().toStdString();

    // Rows far apart from now do not overflow the day count.
    TaskBlock far = task();
    // The two instants are 17,280,000,000,000,000 ms apart, which at 86,400,000 ms a day is
    // exactly 200,000,000 days. Hence 199999999 must fail and 200000000 must match. In
    // microseconds the gap would be about 1.7e19, more than a signed 64-bit integer holds.
    far.start = DateTime::fromMillisecondsSinceEpoch(8'640'000'000'000'000LL);
    const DateTime longAgo = DateTime::fromMillisecondsSinceEpoch(-8'640'000'000'000'000LL);
    EXPECT_FALSE(rule(R"({"within":199999999})").matches(far, longAgo));
    EXPECT_TRUE(rule(R"({"within":200000000})").matches(far, longAgo));

    // Without a time argument matches() reads the current clock. The row still starts at kNow, now
    // 30 hours back, which counts as one whole day.
    const ScopedClock clock(kNow + h * 30);
    EXPECT_FALSE(rule(R"({"within":0})").matches(task()));
    EXPECT_TRUE(rule(R"({"within":1})").matches(task()));
}

TEST(ViewLensWords, GroupingLabelsAndDescription)
{
    const std::pair<const char*, const char*> labels[] = {
        {"day", "by day"}, {"priority", "by priority"}, {"state", "by status"}, {"tag", "by tag"}, {"property", "by property"},
    };
    for (const auto& [grouping, label] : labels)
        EXPECT_EQ(ViewLens::_groupingLabel(QString::fromUtf8(grouping)), QString::fromUtf8(label));
    EXPECT_EQ(ViewLens::describe({"board", "state", "due", true}), "Board, by status, by due, descending");
    // A view or grouping with no label of its own is shown as it stands, so gallery keeps its
    // small letter. Ascending order adds no word.
    EXPECT_EQ(ViewLens::describe({"gallery", std::nullopt, "prop:cost", false}), "gallery, by prop:cost");
    EXPECT_EQ(ViewLens::describe({}), "");
}

TEST(CollectionEquality, ComparesEverySetting)
{
    const Collection base{{"table", std::nullopt, "title", true}, {"cost", "hours"}, {{"total", "cost * hours"}}};
    Collection same = base;
    EXPECT_TRUE(base == same);
    // Equal values must hash alike, under a seed too, or a hash container would fail to find them.
    // Unequal values are not checked, since they may collide.
    EXPECT_EQ(qHash(base), qHash(same));
    EXPECT_EQ(qHash(base, 7), qHash(same, 7));

    Collection otherFormula = base;
    otherFormula.computed[0].expression = "cost + hours";
    // A changed formula is a change: holders compare by value to decide
    // whether anyone needs to redraw.
    EXPECT_FALSE(base == otherFormula);
    Collection otherName = base;
    otherName.computed[0].name = "sum";
    EXPECT_FALSE(base == otherName);
    Collection moreColumns = base;
    moreColumns.computed.append(ComputedColumn{"rate", "cost / hours"});
    EXPECT_FALSE(base == moreColumns);

    // The order of the fields is part of the value, so the same names in another order make a
    // different collection.
    Collection reordered = base;
    reordered.fields = {"hours", "cost"};
    EXPECT_FALSE(base == reordered);
    Collection otherLens = base;
    otherLens.lens.descending = false;
    EXPECT_FALSE(base == otherLens);
    // An unset direction is a third value beside true and false, and must not compare equal to
    // either.
    Collection noDirection = base;
    noDirection.lens.descending.reset();
    EXPECT_FALSE(base == noDirection);

    EXPECT_TRUE(Collection{} == Collection{});
    EXPECT_TRUE(Collection::decode(base.encode()) == base);
}
