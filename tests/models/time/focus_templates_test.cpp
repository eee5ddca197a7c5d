/*
 * Checks the built-in focus templates, the lookup by id and templates made from a custom work
 * length, break length and round count. One table fixes the picker order together with the texts
 * shown, and the same total and rhythm methods then run on custom shapes. Shapes that hold no work
 * or a negative break are refused with an exception.
 */
#include "models/time/focus_templates.h"

#include "models/time/formatting.h"
#include "platform/base/errors.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace tavrin;
using namespace tavrin::models;

// GoogleTest finds this printer by argument-dependent lookup, so it has to live in QString's own
// global namespace; static keeps it private to this translation unit.
[[maybe_unused]] static void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

Duration minutes(int m) { return Duration::fromMinutes(m); }

} // namespace

TEST(FocusTemplate, BuiltInsInPickerOrder)
{
    struct Row {
        const char* id;
        const char* name;
        const char* blurb;
        const char* total;
        const char* rhythm;
    };
    // A break falls between rounds, not after the last, so the total is rounds × work + (rounds −
    // 1) × break. For pomodoro that is 4 × 25 + 3 × 5 = 115 minutes, shown as 1h 55m.
    const Row rows[] = {
        {"quick-15", "15 minutes", "One short push", "15m", "15m straight through"},
        {"focus-45", "45 minutes", "A single sitting", "45m", "45m straight through"},
        {"deep-3h", "3 hours", "A morning, in three passes", "3h", "50m work · 15m break · 3 rounds"},
        {"day-6h", "6 hours", "A full working day", "6h", "1h work · 15m break · 5 rounds"},
        {"pomodoro", "Pomodoro", "The classic 25/5, four rounds", "1h 55m", "25m work · 5m break · 4 rounds"},
        {"fifty-two", "52 / 17", "Longer runs, real breaks", "3h 10m", "52m work · 17m break · 3 rounds"},
        {"ultradian", "90 / 20", "Two deep blocks, for heavy work", "3h 20m", "1h 30m work · 20m break · 2 rounds"},
    };
    const QList<FocusTemplate>& all = builtInFocusTemplates();
    ASSERT_EQ(all.size(), std::size(rows));
    for (qsizetype i = 0; i < all.size(); ++i) {
        const FocusTemplate& t = all[i];
        SCOPED_TRACE(rows[i].id);
        EXPECT_EQ(t.id, QString::fromUtf8(rows[i].id));
        EXPECT_EQ(t.name, QString::fromUtf8(rows[i].name));
        EXPECT_EQ(t.blurb, QString::fromUtf8(rows[i].blurb));
        EXPECT_EQ(formatDuration(t.total()), QString::fromUtf8(rows[i].total));
        EXPECT_EQ(t.rhythm(), QString::fromUtf8(rows[i].rhythm));
        EXPECT_EQ(builtInFocusTemplate(t.id), t);
    }
    EXPECT_EQ(builtInFocusTemplate(u"custom"), std::nullopt);
    EXPECT_EQ(builtInFocusTemplates()[4].total(), minutes(115));
}

TEST(FocusTemplate, MinutesText)
{
    // Seconds are cut off, not rounded: 119 s is 1m. Zero minutes are dropped after a full hour,
    // and hours run on past a day's worth as 24h.
    const std::pair<Duration, const char*> cases[] = {
        {minutes(0), "0m"},           {minutes(59), "59m"},      {minutes(60), "1h"},
        {minutes(90), "1h 30m"},      {minutes(120), "2h"},      {minutes(61), "1h 1m"},
        {Duration::fromSeconds(119), "1m"}, // whole minutes only
        {minutes(24 * 60), "24h"},
    };
    for (const auto& [length, text] : cases)
        EXPECT_EQ(FocusTemplate::_mins(length), QString::fromUtf8(text)) << length.inSeconds() << " s";
}

TEST(FocusTemplate, CustomTemplates)
{
    const FocusTemplate own = customFocusTemplate(minutes(25), minutes(5), 4);
    EXPECT_EQ(own.id, "custom");
    EXPECT_EQ(own.name, "Custom");
    EXPECT_EQ(own.blurb, "Your own rhythm");
    EXPECT_TRUE(own.hasBreaks());
    EXPECT_EQ(own.rhythm(), QString::fromUtf8("25m work · 5m break · 4 rounds"));

    // One round, or no break: straight through, and the total is rounds × work.
    const FocusTemplate single = customFocusTemplate(minutes(40), minutes(10), 1);
    EXPECT_FALSE(single.hasBreaks());
    EXPECT_EQ(single.rhythm(), "40m straight through");
    EXPECT_EQ(single.total(), minutes(40));

    // The rhythm text names one stretch of 30 minutes, but the total still counts all three
    // rounds: 3 × 30 = 90.
    const FocusTemplate noBreak = customFocusTemplate(minutes(30), Duration::zero(), 3);
    EXPECT_FALSE(noBreak.hasBreaks());
    EXPECT_EQ(noBreak.rhythm(), "30m straight through");
    EXPECT_EQ(noBreak.total(), minutes(90));
}

TEST(FocusTemplate, CustomRejectsShapesWithoutWork)
{
    // Work must be above zero, the break at least zero and the rounds at least one; a zero break
    // is accepted, as the test above shows.
    EXPECT_THROW(customFocusTemplate(Duration::zero(), minutes(5), 2), InvalidArgument);
    EXPECT_THROW(customFocusTemplate(minutes(25), minutes(-1), 2), InvalidArgument);
    EXPECT_THROW(customFocusTemplate(minutes(25), minutes(5), 0), InvalidArgument);
    EXPECT_THROW(customFocusTemplate(minutes(25), minutes(5), -3), InvalidArgument);
}
