/*
 * Runs calendar text through parseIcs and compares the resulting events and problem messages, then
 * does the same through the repository's import. Most samples are built by wrapping a few property
 * lines in one event; others are written out in full to control line ends, nesting or missing END
 * lines. Expected times are local ones, so the zone in force matters: unless a test changes it,
 * local time is UTC. An event with a usable start becomes an IcsEvent, a finished one without
 * becomes a line in problems, and the import reports the number of such lines.
 */
#include "exchange/export_service.h"
#include "exchange/ics_parser.h"
#include "platform/time/clock.h"
#include "state/repository/repository_fixture.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::exchange;
using models::IcsEvent;

namespace {

// One calendar around the given event lines.
QString calendarOf(const QStringList& eventLines)
{
    // Joins the lines with CRLF and adds the last line end itself, so callers pass lines without
    // one.
    return QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\n") + eventLines.join(QStringLiteral("\r\n")) +
        QStringLiteral("\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
}

// The year is fixed at 2025, which the date strings in the samples have to match.
DateTime local(int month, int day, int hour = 0, int minute = 0) { return DateTime::local(2025, month, day, hour, minute); }

TEST(ParseIcs, StartsAndEndsOfEveryForm)
{
    // The suite runs with TZ=UTC: a zoned time shows its UTC wall clock.
    const struct {
        // Start and end are whole property lines, so a case can vary the parameters as well as the
        // value.
        const char* start;
        const char* end; // nullptr: no DTEND
        // The expected ends follow four rules. A start marked VALUE=DATE lasts until the next day;
        // another start without an end lasts an hour, even when it is a bare date. An end at or
        // before the start gives 30 minutes, so 09:30 to 08:30 becomes 09:30 to 10:00. An
        // unreadable end counts as missing, which gives the hour again.
        DateTime wantStart;
        DateTime wantEnd;
    } cases[] = {
        {"DTSTART;VALUE=DATE:20250307", nullptr, local(3, 7), local(3, 8)},
        {"DTSTART:20250307", nullptr, local(3, 7), local(3, 7, 1)},
        {"DTSTART:20250307T0930", nullptr, local(3, 7), local(3, 7, 1)}, // 13 characters: the date alone
        {"DTSTART:20250307t093000", "DTEND:20250307T093000", local(3, 7, 9, 30), local(3, 7, 10)},
        {"DTSTART:20250307T093000", "DTEND:20250307T083000", local(3, 7, 9, 30), local(3, 7, 10)},
        {"DTSTART:20250307T093000z", "DTEND:bad", local(3, 7, 9, 30), local(3, 7, 10, 30)},
        {"DTSTART;TZID=America/New_York:20250307T090000", "DTEND;TZID=America/New_York:20250307T100000",
         local(3, 7, 14), local(3, 7, 15)},
        {"DTSTART;TZID=\"America/New_York\":20250710T090000", nullptr, local(7, 10, 13), local(7, 10, 14)},
        {"DTSTART;TZID=Eastern Standard Time:20250307T090000", nullptr, local(3, 7, 14), local(3, 7, 15)},
        {"DTSTART;TZID=Europe/Berlin:20250307T090000Z", nullptr, local(3, 7, 9), local(3, 7, 10)}, // Z wins
        {"DTSTART;TZID=Mars/Olympus_Mons:20250307T090000", nullptr, local(3, 7, 9), local(3, 7, 10)},
        {"DTSTART;TZID=america/new_york:20250307T090000", nullptr, local(3, 7, 9), local(3, 7, 10)},
        {"DTSTART:20250231T120000", nullptr, local(3, 3, 12), local(3, 3, 13)}, // rolls into March
    };
    // New York is five hours behind UTC in March and four in July, so 09:00 there becomes 14:00
    // and 13:00. The Windows zone name is understood too, while an unknown zone or one in the
    // wrong case leaves the time as a local one. 31 February is three days past the 28th, hence 3
    // March.
    for (const auto& c : cases) {
        QStringList lines{QStringLiteral("UID:x"), QString::fromUtf8(c.start)};
        if (c.end)
            lines.append(QString::fromUtf8(c.end));
        const auto result = parseIcs(calendarOf(lines));
        ASSERT_EQ(result.events.size(), 1) << c.start;
        EXPECT_EQ(result.events[0].start, c.wantStart) << c.start << " " << result.events[0].start.toIso8601().toStdString();
        EXPECT_EQ(result.events[0].end, c.wantEnd) << c.start;
        // The fallbacks for ends and zones are silent: none of these inputs is reported as a
        // problem.
        EXPECT_TRUE(result.problems.isEmpty()) << c.start;
    }
}

TEST(ParseIcs, ZonedTimesFollowTheLocalZone)
{
    // 09:00 in New York is 14:00 UTC and 15:00 in Berlin on that day. The expected value is built
    // while the changed zone is in force, since it is local as well.
    test::ScopedTimeZone tz("Europe/Berlin");
    const auto result = parseIcs(calendarOf({QStringLiteral("DTSTART;TZID=America/New_York:20250307T090000")}));
    ASSERT_EQ(result.events.size(), 1);
    EXPECT_EQ(result.events[0].start, DateTime::local(2025, 3, 7, 15));
}

TEST(ParseIcs, UnusableEventsBecomeProblems)
{
    // There is no VCALENDAR around these events, and they are still found. Month 13, hour 24,
    // dashes and a seven-digit date are all unreadable, unlike 31 February, which rolls over. A
    // missing or blank summary is shown as "An event".
    const QString text = QStringLiteral(
        "BEGIN:VEVENT\r\nSUMMARY:Lunch\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nDTSTART:20251307T090000\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nSUMMARY: \r\nDTSTART:2025-03-07\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nSUMMARY:Late\r\nDTSTART:20250307T240000\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nSUMMARY:Short\r\nDTSTART:2025030\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nSUMMARY:Open\r\nDTSTART:20250307T090000\r\n");
    const auto result = parseIcs(text);
    EXPECT_TRUE(result.events.isEmpty()); // the unterminated one is dropped without a word
    // Problems keep the order of the events in the text.
    EXPECT_EQ(result.problems,
              (QStringList{QStringLiteral("Lunch: no start time"), QStringLiteral("An event: unreadable start time"),
                           QStringLiteral("An event: unreadable start time"),
                           QStringLiteral("Late: unreadable start time"), QStringLiteral("Short: unreadable start time")}));
}

TEST(ParseIcs, LinesPropertiesAndEscapes)
{
    // Mixes LF, lone CR and CRLF as line ends and starts the event in lower case. The line that
    // begins with a tab continues the summary: the tab goes and no space is put in, which gives
    // "andlines". The alarm has its own summary, description and inner component, and none of
    // these may reach the event or end it early. Lines without a colon or without a name are
    // passed over.
    const QString text = QStringLiteral(
        "X-OUTSIDE:ignored\n"
        "begin:vevent\r"
        "DTSTART:20250307T090000\r"
        "SUMMARY:First\r\n"
        "SUMMARY:Second\\, with\\; esc\\\\apes\\Nand\r\n"
        "\tlines\\x\r\n"
        "DESCRIPTION:kept \r\n"
        "BEGIN:VALARM\r\n"
        "DESCRIPTION:Reminder\r\n"
        "SUMMARY:Alarm\r\n"
        "BEGIN:X-INNER\r\nEND:X-INNER\r\n"
        "END:VALARM\r\n"
        "NOCOLON\r\n"
        ":novalue\r\n"
        "LOCATION;LANGUAGE=en;junk:Room 1\r\n"
        "END:VEVENT\r\n"
        "BEGIN:VEVENT\r\n"
        "DTSTART:20250308\r\n"
        "END:VEVENT\r\n");
    const auto result = parseIcs(text);
    ASSERT_EQ(result.events.size(), 2);
    const IcsEvent& first = result.events[0];
    // The second SUMMARY replaces the first. Known escapes are decoded, \N to a line break, while
    // the unknown \x keeps its backslash.
    EXPECT_EQ(first.title, QStringLiteral("Second, with; esc\\apes\nandlines\\x"));
    EXPECT_EQ(first.description, QStringLiteral("kept "));
    EXPECT_EQ(first.location, QStringLiteral("Room 1"));
    // Without a UID, one is built from the start and the title, so reading the same text again
    // gives the same uid.
    EXPECT_EQ(first.uid, QStringLiteral("tavrix-2025-03-07T09:00:00.000-Second, with; esc\\apes\nandlines\\x"));
    const IcsEvent& second = result.events[1];
    EXPECT_EQ(second.title, QStringLiteral("Untitled event"));
    // The uid ends in the empty title as read, not in the "Untitled event" put in for display.
    EXPECT_EQ(second.uid, QStringLiteral("tavrix-2025-03-08T00:00:00.000-"));
    EXPECT_FALSE(second.description);
    EXPECT_FALSE(second.location);
    EXPECT_TRUE(parseIcs(QString()).events.isEmpty());
    // A continuation line with nothing before it has no line to join and must do no harm.
    EXPECT_TRUE(parseIcs(QStringLiteral(" folded first\r\nBEGIN:VEVENT")).events.isEmpty());
}

TEST(ParseIcs, OurOwnExportReadsBack)
{
    data::TaskBlock a;
    a.id = QStringLiteral("a");
    // With "SUMMARY:" in front, 80 letters exceed the 75 octets iCalendar recommends for a line,
    // so a folded title has to be joined again exactly.
    a.title = QString(80, QLatin1Char('x'));
    a.description = QStringLiteral("one\r\ntwo; three, \\ four\rfive");
    a.start = local(3, 7, 9, 30);
    a.end = local(3, 7, 10, 30);
    data::TaskBlock b = a;
    b.id = QStringLiteral("b");
    // The emoji takes four bytes in UTF-8 and must come back whole from a title that is also too
    // long for one line.
    b.title = QString(70, QLatin1Char('y')) + QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral(" end");
    // b starts as a copy of a, so the description has to be cleared to test an event without one.
    b.description = QString();
    b.start = local(3, 8, 12);
    b.end = local(3, 8, 12, 45);
    // b is passed first but starts a day later, and the events below come back in order of start.
    const auto result = parseIcs(ExportService::buildIcs({b, a}));
    ASSERT_EQ(result.events.size(), 2);
    EXPECT_TRUE(result.problems.isEmpty());
    EXPECT_EQ(result.events[0].uid, QStringLiteral("a@tavrix"));
    EXPECT_EQ(result.events[0].title, a.title);
    // CRLF and a lone CR both return as a plain line feed, so line ends are not preserved exactly.
    EXPECT_EQ(result.events[0].description, QStringLiteral("one\ntwo; three, \\ four\nfive"));
    EXPECT_EQ(result.events[0].start, a.start);
    EXPECT_EQ(result.events[0].end, a.end);
    EXPECT_EQ(result.events[1].title, b.title);
    EXPECT_FALSE(result.events[1].description);
    EXPECT_EQ(result.events[1].end, b.end);
}

class IcsImportTest : public test::RepoTest {};

TEST_F(IcsImportTest, TheTextIsParsedAndImported)
{
    const QString twoWithoutStart = QStringLiteral(
        "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nSUMMARY:a\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    // Neither event has a start, so the import has nothing to store and reports just the count of
    // problems.
    const auto nothing = wait(repo->importIcs(twoWithoutStart, QStringLiteral("work.ics")));
    EXPECT_EQ(nothing.describe(), QStringLiteral("2 events could not be read"));
    EXPECT_TRUE(rows().isEmpty());

    const auto one = wait(repo->importIcs(
        calendarOf({QStringLiteral("UID:e1"), QStringLiteral("SUMMARY:Standup"),
                    QStringLiteral("DTSTART;TZID=America/New_York:20250310T090000")}),
        QStringLiteral("work.ics")));
    EXPECT_EQ(one.describe(), QStringLiteral("1 added"));
    ASSERT_EQ(rows().size(), 1);
    EXPECT_EQ(rows()[0].title, QStringLiteral("Standup"));
    EXPECT_EQ(rows()[0].start, at(13)); // daylight time in New York from 9 March
    // The undo label carries the file name that was passed along with the text.
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Import work.ics"));
}

} // namespace
