// parseIcs of a calendar of 10,000 events beside python3-icalendar reading
// the same file; buildCsv of 10,000 tasks beside `sqlite3 -csv` writing the
// same rows. The ratios are the figures.
#include "bench_store.h"

#include "exchange/export_service.h"
#include "exchange/ics_parser.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace tavrin;

namespace {

// Generates 10,000 calendar events and 10,000 task rows in memory and times the work on each
// twice: once inside this process and once by an outside program started through runProcess. The
// samples come from calendar() and tasks(), which build them on first use and keep them, so both
// sides of a comparison handle the same data. An outside program cannot reach that memory, so its
// benchmark first puts the sample on disk, as an .ics file or a filled database.
constexpr int kCount = 10000;

// Events as other calendars write them: zoned and UTC starts, folded
// descriptions with escapes, and an alarm inside every tenth event.
QString sampleCalendar()
{
    QStringList lines{QStringLiteral("BEGIN:VCALENDAR"), QStringLiteral("VERSION:2.0"),
                      QStringLiteral("PRODID:-//Bench//Calendar//EN")};
    for (int i = 0; i < kCount; ++i) {
        // The day stops at 28, which every month has, and the hour stays within 6 to 17. For i =
        // 30 this gives day 3, month 2, hour 6 and minute 30, so stamp is 20250203T063000. After
        // 336 events the dates start over.
        const int day = 1 + i % 28, month = 1 + (i / 28) % 12, hour = 6 + i % 12;
        const QString stamp = QStringLiteral("2025%1%2T%3%4")
                                  .arg(month, 2, 10, QLatin1Char('0'))
                                  .arg(day, 2, 10, QLatin1Char('0'))
                                  .arg(hour, 2, 10, QLatin1Char('0'))
                                  .arg(i % 4 * 15, 2, 10, QLatin1Char('0')) +
            QStringLiteral("00");
        // Replaces the two hour digits at positions 9 and 10: 20250203T063000 becomes
        // 20250203T073000. As the hour is at most 17, the end never crosses midnight and the date
        // can stay.
        const QString end = stamp.left(9) + QStringLiteral("%1").arg(hour + 1, 2, 10, QLatin1Char('0')) + stamp.mid(11);
        lines << QStringLiteral("BEGIN:VEVENT") << QStringLiteral("UID:event-%1@bench.example").arg(i)
              << QStringLiteral("DTSTAMP:20250101T000000Z");
        if (i % 2 == 0)
            lines << QStringLiteral("DTSTART;TZID=America/New_York:") + stamp
                  << QStringLiteral("DTEND;TZID=America/New_York:") + end;
        else
            lines << QStringLiteral("DTSTART:") + stamp + QLatin1Char('Z') << QStringLiteral("DTEND:") + end + QLatin1Char('Z');
        // The doubled backslashes reach the text as single ones, the iCalendar escapes for a
        // comma, a line break and a semicolon. The line that starts with two spaces continues the
        // one before it: unfolding drops the first space, and the second stays as the gap between
        // the words.
        lines << QStringLiteral("SUMMARY:Meeting number %1\\, with notes").arg(i)
              << QStringLiteral("DESCRIPTION:First line of the agenda\\nSecond line\\; with a longer tail that")
              << QStringLiteral("  runs past the fold of seventy-five units")
              << QStringLiteral("LOCATION:Room %1").arg(i % 40);
        // The alarm has a DESCRIPTION of its own, so a reader that ignored the nesting would mix
        // it up with the event's.
        if (i % 10 == 0)
            lines << QStringLiteral("BEGIN:VALARM") << QStringLiteral("ACTION:DISPLAY")
                  << QStringLiteral("DESCRIPTION:Reminder") << QStringLiteral("TRIGGER:-PT15M")
                  << QStringLiteral("END:VALARM");
        lines << QStringLiteral("END:VEVENT");
    }
    lines << QStringLiteral("END:VCALENDAR");
    // iCalendar ends each line with CRLF, the last one too, which join() leaves without.
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

const QString& calendar()
{
    static const QString text = sampleCalendar();
    return text;
}

QList<data::TaskBlock> sampleTasks()
{
    QList<data::TaskBlock> out;
    const DateTime base = DateTime::local(2024, 1, 1, 8);
    for (int i = 0; i < kCount; ++i) {
        auto b = bench::taskRow(i, base + Duration::fromHours(i), Duration::fromMinutes(45), base);
        // The comma, the quotes and the line break each force the CSV field to be quoted, and the
        // inner quotes have to be doubled.
        b.description = QStringLiteral("Notes for task %1, with \"quotes\" and\na second line.").arg(i);
        b.state = i % 3 == 0 ? QStringLiteral("completed") : QStringLiteral("upcoming");
        // Every fourth task is rated: i = 0, 4, 8, 12 and 16 give 1, 5, 4, 3 and 2.
        if (i % 4 == 0)
            b.rating = 1 + i % 5;
        out.append(std::move(b));
    }
    return out;
}

const QList<data::TaskBlock>& tasks()
{
    static const QList<data::TaskBlock> all = sampleTasks();
    return all;
}

// Runs the program to its end and returns its exit code. When output is given, standard output
// goes to that file, which is emptied at each start.
int runProcess(const QString& program, const QStringList& args, const QString& output = {})
{
    QProcess p;
    if (!output.isEmpty())
        p.setStandardOutputFile(output);
    p.start(program, args);
    // -1 waits without limit; the default would give up after 30 seconds.
    p.waitForFinished(-1);
    return p.exitCode();
}

void BM_ParseIcs(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(exchange::parseIcs(calendar()));
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_ParseIcs)->Unit(benchmark::kMillisecond);

// Reading the file and decoding every event's start and end, as an import
// needs them; the interpreter's start-up is timed too (about 60 ms).
void BM_PythonIcalendarRead(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.ics"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(calendar().toUtf8());
    // Closed so that no bytes are left in the buffer when python opens the file.
    f.close();
    const QString code = QStringLiteral(
        "import icalendar,sys\n"
        "c=icalendar.Calendar.from_ical(open(sys.argv[1],'rb').read())\n"
        "n=0\n"
        "for e in c.walk('VEVENT'):\n"
        "  e.decoded('DTSTART'); e.decoded('DTEND'); str(e.get('SUMMARY')); n+=1\n"
        "assert n==%1\n")
                             .arg(kCount);
    for (auto _ : state) {
        // The script's assertion turns a wrong event count into a nonzero exit code, so a reading
        // that lost events shows as an error and not as a fast result.
        if (runProcess(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), code, path}) != 0)
            state.SkipWithError("python3-icalendar failed: run scripts/setup");
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
// The work happens in a child process, which this thread's CPU time does not include, so the wall
// clock has to be the measure.
BENCHMARK(BM_PythonIcalendarRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BuildCsv(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(exchange::ExportService::buildCsv(tasks()));
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_BuildCsv)->Unit(benchmark::kMillisecond);

// The same sixteen columns straight out of the table.
void BM_SqliteCsv(benchmark::State& state)
{
    // Filled before the loop, so the inserts are not timed. The store has to live until the loop
    // ends, as both files below lie in its directory.
    bench::Store store([](sql::Executor& e) {
        for (const auto& b : tasks())
            data::upsertRow(e, b.toCompanion());
    });
    const QString file = store.dir.filePath(QStringLiteral("bench.sqlite"));
    const QString out = store.dir.filePath(QStringLiteral("out.csv"));
    // Times stored as epoch seconds, written as ISO local times like ours.
    const QString query = QStringLiteral(
        "SELECT id,title,strftime('%Y-%m-%dT%H:%M:%S.000',start,'unixepoch','localtime') AS start,"
        "strftime('%Y-%m-%dT%H:%M:%S.000',\"end\",'unixepoch','localtime') AS \"end\","
        "(\"end\"-start)/60 AS duration_minutes,state,printf('%.2f',completion_ratio) AS completion,rating,"
        "root_task_id,CASE WHEN root_task_id<>id THEN 'true' ELSE 'false' END AS is_split_segment,recurrence_id,"
        "group_id,CASE WHEN high_focus THEN 'true' ELSE 'false' END AS high_focus,description,"
        "strftime('%Y-%m-%dT%H:%M:%S.000',created_at,'unixepoch','localtime') AS created_at,"
        "strftime('%Y-%m-%dT%H:%M:%S.000',updated_at,'unixepoch','localtime') AS updated_at "
        "FROM task_blocks");
    for (auto _ : state) {
        // sqlite3 opens the database file itself, so its start-up and the opening are part of each
        // iteration.
        if (runProcess(QStringLiteral("sqlite3"), {QStringLiteral("-csv"), QStringLiteral("-header"), file, query}, out) != 0)
            state.SkipWithError("sqlite3 failed: run scripts/setup");
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_SqliteCsv)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) { return bench::runBenchmarks(argc, argv); }
