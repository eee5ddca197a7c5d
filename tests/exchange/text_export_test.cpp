/*
 * Checks the CSV, Markdown, plain text and calendar exports of ExportService. Tasks are built in
 * memory, passed as a list to one of the build functions, and the returned text is compared
 * literally or handed to peer, where a Python parser reads it back. The literal comparisons pin
 * the layout; the parsers show that quoting, escaping and folding can be undone by an independent
 * reader. Tests whose text holds clock times set the 24-hour format themselves, and the calendar
 * test installs a fixed clock while it builds.
 */
#include "exchange/export_service.h"
#include "models/time/formatting.h"
#include "platform/base/errors.h"
#include "platform/time/clock.h"
#include "scheduled_task.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::exchange;
using data::TaskBlock;

namespace {

// rootTaskId equals the id here, so a task does not count as a split segment until a test changes
// it.
TaskBlock task(const QString& id, const DateTime& start, Duration length = Duration::fromHours(1))
{
    return test::scheduledTask(id, start, length);
}

// Local times on one fixed day, so expected strings can hold the date as a literal.
DateTime at(int hour, int minute = 0) { return DateTime::local(2025, 3, 7, hour, minute); }

// The Debian peers (csv, yaml, icalendar) live with the system interpreter.
QString peer(const QString& code, const QString& text)
{
    // The folder is removed when dir goes out of scope, after the wait for Python. The file is not
    // opened in text mode, so line endings reach the parser as the exporter wrote them.
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/f");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text.toUtf8());
    // Closing flushes the text before the other process opens the file.
    f.close();
    QProcess p;
    // With -c the code takes the script's place, so the path arrives as sys.argv[1].
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), code, path});
    p.waitForFinished(30000);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace

TEST(CsvExport, FieldsReadBackInPython)
{
    // 5459 seconds are 90 full minutes and 59 seconds; the duration column must say 90, cut and
    // not rounded up.
    auto a = task(QStringLiteral("a"), at(9), Duration::fromSeconds(90 * 60 + 59));
    a.title = QStringLiteral("Plan, \"big\"");
    a.description = QStringLiteral("line one\nline two");
    a.state = QStringLiteral("completed");
    a.rating = 4;
    // Starts before a but is expected in the second row, since the CSV keeps the order it is
    // given. Its root differs from its id, which makes is_split_segment true.
    auto b = task(QStringLiteral("b"), at(8));
    b.rootTaskId = QStringLiteral("a");
    b.description = QStringLiteral("only\rreturn");
    b.groupId = QStringLiteral("g1");

    const QString csv = ExportService::buildCsv({a, b});
    EXPECT_TRUE(csv.contains(QStringLiteral("a,\"Plan, \"\"big\"\"\",")));
    EXPECT_TRUE(csv.contains(QStringLiteral(",\"only\rreturn\",")));
    EXPECT_FALSE(csv.endsWith(QStringLiteral("\r\n")));
    // Three rows are the header and two tasks. Opening with newline='' keeps the bare return
    // inside its quoted field; otherwise Python would turn it into a line feed.
    EXPECT_EQ(peer(QStringLiteral("import csv,sys\n"
                                  "rows=list(csv.reader(open(sys.argv[1],newline='',encoding='utf-8')))\n"
                                  "print(len(rows),len(rows[0]),rows[1][1],rows[1][4],rows[1][6],rows[1][7],"
                                  "repr(rows[1][13]),rows[2][9],rows[2][11],rows[2][7]=='',repr(rows[2][13]))"),
                   csv),
              QStringLiteral("3 16 Plan, \"big\" 90 1.00 4 'line one\\nline two' true g1 True 'only\\rreturn'"));

    // An empty list still gives the header, which also fixes the column numbers used above.
    EXPECT_EQ(ExportService::buildCsv({}),
              QStringLiteral("id,title,start,end,duration_minutes,state,completion,rating,root_task_id,"
                             "is_split_segment,recurrence_id,group_id,high_focus,description,created_at,updated_at"));
}

TEST(MarkdownExport, FrontMatterReadsBackInYaml)
{
    // Nearly all of these would change type or break the front matter if written bare: "No" reads
    // as false, "12" as a number, "~" as null, "*ref" as an alias. Plain words is the control that
    // needs no quotes.
    const QStringList titles{QStringLiteral("No"),   QStringLiteral("null"),        QStringLiteral("12"),
                             QStringLiteral("a: b"), QStringLiteral("- x"),         QStringLiteral("Plan\nB"),
                             QStringLiteral("~"),    QStringLiteral("yes"),         QStringLiteral("*ref"),
                             QStringLiteral("Say \"hi\" \\ now"), QStringLiteral("tab\there"),
                             QStringLiteral("Plain words")};
    for (const auto& title : titles) {
        auto t = task(QStringLiteral("t"), at(9));
        t.title = title;
        t.tagsJson = QStringLiteral("[\"a-b\",\"on\"]");
        t.propertiesJson = QStringLiteral("[{\"name\":\"client\",\"value\":\"#1: x\"}]");
        const QString md = ExportService::buildMarkdown({t});
        // Splitting at the marker lines and taking piece 1 leaves the YAML between the first two
        // of them.
        const QString read = peer(QStringLiteral("import yaml,sys,json\n"
                                                 "t=open(sys.argv[1],encoding='utf-8').read().split('---\\n')[1]\n"
                                                 "d=yaml.safe_load(t)\n"
                                                 "print(json.dumps([d['title'],d['tags'],d['client'],d['state']]))"),
                                  md);
        QString expected = title;
        // Rebuilds the escapes json.dumps prints. Backslashes go first; done later, they would
        // double the ones added for quotes, line feeds and tabs.
        expected.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
        expected.replace(QLatin1Char('\n'), QStringLiteral("\\n")).replace(QLatin1Char('\t'), QStringLiteral("\\t"));
        EXPECT_EQ(read, QStringLiteral("[\"") + expected + QStringLiteral("\", [\"a-b\", \"on\"], \"#1: x\", \"upcoming\"]"))
            << title.toStdString();
    }
    EXPECT_EQ(ExportService::_yaml(QStringLiteral("Plain words")), QStringLiteral("Plain words"));
}

TEST(MarkdownExport, DocumentLayout)
{
    models::setUse12HourClock(false);
    auto later = task(QStringLiteral("later"), at(11));
    later.title = QStringLiteral("  Second  ");
    later.state = QStringLiteral("completed");
    later.rating = 3;
    later.checklistJson = QStringLiteral(
        "[{\"id\":\"c1\",\"text\":\"top\",\"done\":true},{\"id\":\"c2\",\"text\":\"sub\",\"parentId\":\"c1\"}]");
    // The task itself is page 1, so these become pages 2 and 3. The second has no text but still
    // gets its heading.
    later.additionalPagesJson = QStringLiteral("[{\"i\":\"p1\",\"d\":\"two\"},{\"i\":\"p2\"}]");
    later.attachmentsJson = QStringLiteral("[\"/tmp/a.pdf\"]");
    auto first = task(QStringLiteral("first"), at(9));
    first.unscheduled = true;
    first.title = QStringLiteral("   ");

    // Passed in reverse, yet the 09:00 task prints first, with front matter and a top-level
    // heading. The next one gets a second-level heading and a status line instead.
    const QString md = ExportService::buildMarkdown({later, first});
    EXPECT_EQ(md, QStringLiteral("---\ntitle: Untitled\nstate: upcoming\nscheduled: false\n---\n\n# Untitled\n\n"
                                 "\n---\n\n"
                                 "## Second\n\n**Completed**  \u00b7  Mar 7, 2025 11:00 \u2013 Mar 7, 2025 12:00  \u00b7  "
                                 "\u2605\u2605\u2605\n\n"
                                 "- [x] top\n  - [ ] sub\n"
                                 "\n## Page 2\n\ntwo\n\n"
                                 "\n## Page 3\n\n"
                                 "\n## Files\n\n- `/tmp/a.pdf`\n"
                                 "\n---\n\n"))
        << md.toStdString();

    later.checklistJson = QStringLiteral("not json");
    EXPECT_THROW(ExportService::buildMarkdown({later}), FormatError);
    EXPECT_THROW(ExportService::buildTxt({later}), FormatError);
}

TEST(TextExport, PlainListing)
{
    models::setUse12HourClock(false);
    auto t = task(QStringLiteral("t"), at(9));
    t.title = QString();
    t.rating = 2;
    t.description = QStringLiteral("notes");
    // The same nested checklist as in the Markdown test, but here the child prints at its parent's
    // indent.
    t.checklistJson = QStringLiteral(
        "[{\"id\":\"c1\",\"text\":\"top\",\"done\":true},{\"id\":\"c2\",\"text\":\"sub\",\"parentId\":\"c1\"}]");
    EXPECT_EQ(ExportService::buildTxt({t}),
              QStringLiteral("Untitled\n  Mar 7, 2025 09:00 - Mar 7, 2025 10:00  \u00b7  Upcoming\n"
                             "  Rating: \u2605\u2605\n  notes\n  [x] top\n  [ ] sub\n\n"));
    EXPECT_EQ(ExportService::buildTxt({}), QString());
}

TEST(IcsExport, FoldsEscapesAndReadsInPython)
{
    auto clock = std::make_shared<FixedClock>(DateTime::utc(2025, 3, 1, 12, 0, 5));
    // install returns the clock it replaces, which goes back right after the build so that later
    // tests do not see the fixed time.
    auto previous = Clock::install(clock);

    auto a = task(QStringLiteral("a"), at(9, 30));
    // "SUMMARY:" takes 8 of the 75 places on a line, so 67 letters fit and the remaining 13 go to
    // a continuation line that begins with a space.
    a.title = QString(80, QLatin1Char('x'));
    a.description = QStringLiteral("one\r\ntwo; three, \\ four\rfive");
    auto tray = task(QStringLiteral("tray"), at(8));
    tray.unscheduled = true;
    auto emoji = task(QStringLiteral("e"), at(12));
    // 8 + 66 = 74 leaves one place, but the emoji needs two UTF-16 units. The fold must come
    // before it, not between its halves.
    emoji.title = QString(66, QLatin1Char('y')) + QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("z");

    const QString ics = ExportService::buildIcs({emoji, tray, a});
    Clock::install(previous);

    EXPECT_TRUE(ics.contains(QStringLiteral("\r\nSUMMARY:") + QString(67, QLatin1Char('x')) + QStringLiteral("\r\n ") +
                             QString(13, QLatin1Char('x')) + QStringLiteral("\r\n")));
    EXPECT_TRUE(ics.contains(QStringLiteral("DTSTAMP:20250301T120005Z\r\nDTSTART:20250307T093000\r\nDTEND:20250307T103000")));
    EXPECT_FALSE(ics.contains(QStringLiteral("tray@tavrix")));
    EXPECT_TRUE(ics.endsWith(QStringLiteral("END:VCALENDAR\r\n")));
    // After splitting at CRLF, a return or line feed still in a piece would be a bare one. The
    // last piece is empty, hence the test before back().
    for (const auto& line : ics.split(QStringLiteral("\r\n"))) {
        EXPECT_LE(line.size(), 75);
        EXPECT_FALSE(!line.isEmpty() && line.back().isHighSurrogate());
        EXPECT_FALSE(line.contains(QLatin1Char('\r')) || line.contains(QLatin1Char('\n')));
    }
    // The events come back by start time, a before e, though passed the other way round. The times
    // carry no offset, and json.dumps writes the emoji as its two surrogates.
    EXPECT_EQ(peer(QStringLiteral("import icalendar,sys,json\n"
                                  "c=icalendar.Calendar.from_ical(open(sys.argv[1],'rb').read())\n"
                                  "e=[x for x in c.walk('VEVENT')]\n"
                                  "print(json.dumps([[str(x['UID']),str(x['SUMMARY']),str(x.get('DESCRIPTION','')),"
                                  "x.decoded('DTSTART').isoformat()] for x in e]))"),
                   ics),
              QStringLiteral("[[\"a@tavrix\", \"") + QString(80, QLatin1Char('x')) +
                  QStringLiteral("\", \"one\\ntwo; three, \\\\ four\\nfive\", \"2025-03-07T09:30:00\"], [\"e@tavrix\", \"") +
                  QString(66, QLatin1Char('y')) + QStringLiteral("\\ud83d\\ude00z\", \"\", \"2025-03-07T12:00:00\"]]"));
}
