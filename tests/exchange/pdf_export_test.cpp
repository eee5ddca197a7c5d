/*
 * Runs the PDF exporter on made-up tasks and reads the results back, so the checks rest on what a
 * PDF reader finds rather than on drawing calls. Tasks come from the small builders below and
 * enter by one of two ways: build and buildTaskDocument, whose results are awaited, or
 * _timelineBytes and _taskBytes, which return the bytes directly and take the export time as an
 * argument. PdfFile then gives page text, sizes, fonts and outline. Some text helpers of PdfExport
 * are also called on their own. Tests that compare a printed export date hold the clock fixed for
 * their whole scope.
 */
#include "exchange/pdf_export.h"
#include "models/board/board_layout.h"
#include "models/board/canvas_content.h"
#include "models/pages/block_page.h"
#include "models/pages/page_layout.h"
#include "models/time/formatting.h"
#include "platform/base/errors.h"
#include "platform/time/clock.h"
#include "scheduled_task.h"
#include "support/pdf_tools.h"
#include "support/wait.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::exchange;
using data::TaskBlock;
using models::PageBlock;
using models::PageBlockKind;
using tavrin::test::PdfFile;

namespace {

// The id doubles as the title, so a test can look for it in the printed text. The end is start
// plus length, one hour unless given, which is where a printed range such as 08:00-09:00 comes
// from.
TaskBlock task(const QString& id, const DateTime& start, Duration length = Duration::fromHours(1))
{
    return test::scheduledTask(id, start, length);
}

// Children are nested by hand and not checked against the kind; the sections test uses this to put
// a notes block inside a frame.
PageBlock block(const QString& id, PageBlockKind kind, QList<PageBlock> children = {})
{
    PageBlock b;
    b.id = id;
    b.kind = kind;
    b.children = std::move(children);
    return b;
}

// Gives the text for a task's pageBlocksJson. When encode() yields nothing the result is an empty
// string, which the sections test takes as no layout and so leaves the column untouched.
QString layoutText(QList<PageBlock> blocks, QList<models::PageSection> hidden = {})
{
    models::PageLayout layout;
    layout.blocks = std::move(blocks);
    layout.hidden = std::move(hidden);
    return layout.encode().value_or(QString());
}

// What both documents promise of every file: it passes qpdf, its pages are
// A4 (the flow's), and its fonts are the standard Helvetica faces, none embedded.
void expectSoundA4(const PdfFile& file, int flowPages)
{
    const QStringList sizes = file.pageSizes();
    // Keeps sizes[i] below within range. A failure returns from this helper alone, so the caller
    // goes on and must guard its own page reads. Pages past flowPages are not measured, since
    // artboard pages report slightly different sizes.
    ASSERT_GE(sizes.size(), flowPages);
    for (int i = 0; i < flowPages; ++i)
        EXPECT_EQ(sizes[i], QStringLiteral("595.276 x 841.89")) << i;
    QStringList names;
    for (const PdfFile::Font& f : file.fonts()) {
        names.append(f.name);
        EXPECT_EQ(f.embedded, QStringLiteral("no")) << f.name.toStdString();
    }
    // A face may be listed more than once, so the names are reduced to a sorted set before the
    // exact comparison. Both faces must occur: a document without bold text, or without regular
    // text, would fail here.
    names.removeDuplicates();
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Helvetica"), QStringLiteral("Helvetica-Bold")}));
}

QByteArray pngBytes(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    // The buffer writes into bytes through a pointer, so bytes must be declared first and outlive
    // it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    // The file is closed and flushed when f goes out of scope, so the caller can open the path at
    // once. A failed open is recorded as a test failure, but the path is still returned.
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

} // namespace

TEST(PdfExportText, FoldingAndTheCharacterCheck)
{
    // Typographic marks become plain ones: both dashes and the middle dot turn into a hyphen, the
    // ellipsis into three dots, filled and empty stars alike into an asterisk. Checks on page text
    // further down therefore search for the folded forms.
    EXPECT_EQ(PdfExport::_latin(QStringLiteral("a\u2013b\u2014c \u2018q\u2019 \u201Cd\u201D\u2026 x\u00B7y \u2605\u2606")),
              QStringLiteral("a-b-c 'q' \"d\"... x-y **"));
    // Characters are reported once, in order of first appearance. Accented Latin-1 letters and
    // marks that folding replaces are not reported. The emoji takes two UTF-16 units but counts as
    // one character, so its two occurrences give a single entry; a lone surrogate is reported as
    // it stands.
    struct Case {
        QString text;
        QStringList found;
    } cases[] = {
        {QStringLiteral("Caf\u00E9 \u2615 na\u00EFve \u20AC"), {QStringLiteral("\u2615"), QStringLiteral("\u20AC")}},
        {QStringLiteral("Plan \u2014 \u201Cnow\u201D \u00FF"), {}},
        {QStringLiteral("\U0001F600 a \U0001F600 \u20AC"), {QStringLiteral("\U0001F600"), QStringLiteral("\u20AC")}},
        {QString(QChar(0xD800)) + QStringLiteral("x"), {QString(QChar(0xD800))}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PdfExport::undrawableCharacters(c.text), c.found) << c.text.toStdString();
}

TEST(PdfExportTimeline, OutcomesAndRows)
{
    auto t = task(QStringLiteral("t"), DateTime::local(2025, 3, 7, 9));
    // A rating of 0 is still a rating: the separator prints with no stars after it. With no rating
    // the separator goes too. An unknown state reads as Upcoming.
    struct Case {
        QString state;
        std::optional<qint64> rating;
        QString outcome;
    } cases[] = {
        {QStringLiteral("completed"), 3, QStringLiteral("Completed \u00B7 ***")},
        {QStringLiteral("cancelled"), 0, QStringLiteral("Cancelled \u00B7 ")},
        {QStringLiteral("missed"), std::nullopt, QStringLiteral("Missed")},
        {QStringLiteral("bogus"), std::nullopt, QStringLiteral("Upcoming")},
    };
    for (const Case& c : cases) {
        // One task serves the whole table, so both fields are overwritten on each pass and nothing
        // carries over from the case before.
        t.state = c.state;
        t.rating = c.rating;
        EXPECT_EQ(PdfExport::_outcome(t), c.outcome);
    }
    // A title made of blanks counts as missing.
    t.title = QStringLiteral("   ");
    EXPECT_EQ(PdfExport::_title(t), QStringLiteral("Untitled task"));
    EXPECT_EQ(PdfExport::_row(t).size(), 3);
}

// 2,005 scheduled tasks over 41 days (given in reverse), 2 unscheduled and
// a deleted one: the first 2,000 print by day, the note counts the rest.
TEST(PdfExportTimeline, CutAtTwoThousandWithOutlineAndNote)
{
    ScopedClock fixed(DateTime::local(2026, 12, 15, 10));
    QList<TaskBlock> tasks;
    // Fifty tasks a day, ten minutes apart from 08:00: i = 1999 lands on day 40 (1999 / 50 = 39)
    // at 16:10, and 2000 to 2004 open day 41. Counting down puts the latest first, so the cut has
    // to follow start time and not list order. Day numbers past 31 rely on DateTime::local
    // carrying them into February.
    for (int i = 2004; i >= 0; --i) {
        auto t = task(QStringLiteral("task %1").arg(i),
                      DateTime::local(2025, 1, 1 + i / 50, 8) + Duration::fromMinutes((i % 50) * 10));
        // Tasks 0 and 1 come late in the list but first by time, so their states and the special
        // title fall in the printed part.
        if (i == 0) {
            t.state = QStringLiteral("cancelled");
            t.rating = 0;
        }
        if (i == 1) {
            t.state = QStringLiteral("completed");
            t.rating = 3;
            t.title = QStringLiteral("Done \u2019twice\u2019 \u2615");
        }
        tasks.append(t);
    }
    // The two unscheduled tasks do not use up the limit, so 2000 + 2 = 2002 are printed. The
    // deleted one lies on a printed day, which means its flag, not the cut, keeps it out.
    auto loose = task(QStringLiteral("loose \u20AC"), DateTime::local(2025, 6, 1));
    loose.unscheduled = true;
    auto blank = task(QStringLiteral("  "), DateTime::local(2025, 6, 1));
    blank.unscheduled = true;
    auto gone = task(QStringLiteral("gone \u2603"), DateTime::local(2025, 1, 2, 9));
    gone.deleted = true;
    tasks << loose << blank << gone;

    EXPECT_EQ(PdfExport::_printedInTimeline(tasks).size(), 2002);
    // The cut tasks (day 41) and the deleted one are not examined.
    EXPECT_EQ(PdfExport::undrawableInTimeline(tasks), (QStringList{QStringLiteral("\u2615"), QStringLiteral("\u20AC")}));

    PdfFile file(test::await(PdfExport::build(tasks), 60000));
    // The timeline has no artboard pages, so the whole file is held to the flow's page size.
    expectSoundA4(file, file.pageCount());
    const QString text = file.text();
    EXPECT_TRUE(text.contains(QStringLiteral("Tavrin timeline")));
    // The heading counts printed scheduled tasks and leaves out the two loose ones. The note's 5
    // is 2005 scheduled less 2000 printed.
    EXPECT_TRUE(text.contains(QStringLiteral("2000 tasks - exported Dec 15, 2026")));
    EXPECT_TRUE(text.contains(QStringLiteral("Stopped at 2000 tasks - 5 more are in the JSON and Markdown exports.")));
    EXPECT_TRUE(text.contains(QStringLiteral("Cancelled -")));
    EXPECT_TRUE(text.contains(QStringLiteral("Completed - ***")));
    EXPECT_TRUE(text.contains(QStringLiteral("Done 'twice'")));
    EXPECT_TRUE(text.contains(QStringLiteral("task 1999")));
    EXPECT_FALSE(text.contains(QStringLiteral("task 2000")));
    EXPECT_FALSE(text.contains(QStringLiteral("gone")));
    EXPECT_TRUE(text.contains(QStringLiteral("loose")));
    EXPECT_FALSE(text.contains(QStringLiteral("\u20AC")));
    EXPECT_TRUE(text.contains(QStringLiteral("Untitled task")));
    EXPECT_TRUE(text.contains(QStringLiteral("08:00-09:00")));
    const int pages = file.pageCount();
    // arg puts the same number into both markers, giving the footer of the last page, where page
    // number and total must agree.
    EXPECT_TRUE(file.text(pages).contains(QStringLiteral("Page %1 of %1").arg(pages)));

    // Forty dates are expected, not 41: the last day lost its five tasks to the cut and gets no
    // heading. The loose tasks follow under an entry of their own.
    QStringList expected;
    for (int d = 0; d < 40; ++d)
        expected.append(models::formatDateYear(DateTime::local(2025, 1, 1 + d)));
    expected.append(QStringLiteral("Not scheduled"));
    QStringList titles;
    int lastPage = 0;
    // An entry reads as title, bar, page number. Days may share a page, so numbers may repeat but
    // must not go back.
    for (const QString& entry : file.outline()) {
        titles.append(entry.section(u'|', 0, 0));
        const int page = entry.section(u'|', 1).toInt();
        EXPECT_GE(page, lastPage) << entry.toStdString();
        lastPage = page;
    }
    EXPECT_EQ(titles, expected);
}

TEST(PdfExportTimeline, CountLineAndEmptyTimeline)
{
    ScopedClock fixed(DateTime::local(2026, 12, 15, 10));
    // Exactly at the limit with nothing left over, so the note must be missing.
    QList<TaskBlock> two;
    for (int i = 0; i < 2000; ++i)
        two.append(task(QStringLiteral("t%1").arg(i), DateTime::local(2025, 2, 1) + Duration::fromMinutes(i * 30)));
    const PdfFile full(PdfExport::_timelineBytes(two, DateTime::now()));
    const QString fullText = full.text();
    EXPECT_TRUE(fullText.contains(QStringLiteral("2000 tasks - exported Dec 15, 2026")));
    EXPECT_FALSE(fullText.contains(QStringLiteral("Stopped at")));

    // The end falls on the next day, so the printed range 23:30-01:30 ends on an earlier clock
    // time than it starts. The loose copy keeps these times, yet its flag takes it out of the task
    // count.
    auto one = task(QStringLiteral("only"), DateTime::local(2025, 2, 1, 23, 30), Duration::fromHours(2));
    // Exactly one day from midnight, which prints as All day in place of a time range.
    auto allDay = task(QStringLiteral("holiday"), DateTime::local(2025, 2, 3), Duration::fromDays(1));
    auto loose = one;
    loose.unscheduled = true;
    struct Case {
        QList<TaskBlock> tasks;
        QStringList shows;
    } cases[] = {
        {{}, {QStringLiteral("0 tasks - exported Dec 15, 2026"), QStringLiteral("Nothing on the timeline yet.")}},
        {{one}, {QStringLiteral("1 task - exported"), QStringLiteral("Feb 1, 2025"), QStringLiteral("23:30-01:30")}},
        {{allDay}, {QStringLiteral("All day")}},
        {{loose}, {QStringLiteral("0 tasks - exported"), QStringLiteral("Not scheduled")}},
    };
    for (const Case& c : cases) {
        const PdfFile file(PdfExport::_timelineBytes(c.tasks, DateTime::now()));
        EXPECT_EQ(file.pageCount(), 1);
        const QString text = file.text();
        for (const QString& s : c.shows)
            EXPECT_TRUE(text.contains(s)) << s.toStdString() << "\n" << text.toStdString();
    }

    // Same local date, one table in start order; a task past midnight stays
    // under its start date.
    auto morning = task(QStringLiteral("morning"), DateTime::local(2025, 2, 1, 8));
    // The later task is passed first, so the order on the page shows the sorting.
    const PdfFile day(PdfExport::_timelineBytes({one, morning}, DateTime::now()));
    EXPECT_EQ(day.outline(), QStringList{QStringLiteral("Feb 1, 2025|1")});
    const QString dayText = day.text();
    EXPECT_LT(dayText.indexOf(QStringLiteral("morning")), dayText.indexOf(QStringLiteral("only")));
}

TEST(PdfExportTask, SubtitleAndTwoPagesOnTheirOwnSheets)
{
    ScopedClock fixed(DateTime::local(2025, 3, 8, 12));
    // The title mixes accented letters that must survive on the page with two characters that
    // cannot be drawn; those are left out of the page and reported by undrawableInTask.
    auto t = task(QStringLiteral("Caf\u00E9 \u2615 na\u00EFve \u20AC"), DateTime::local(2025, 3, 7, 9),
                  Duration::fromMinutes(90));
    t.description = QStringLiteral("First page notes");
    // The task's own description forms page 1, so the first entry of additionalPagesJson prints as
    // page 2.
    models::BlockPage second;
    second.id = QStringLiteral("p2");
    second.description = QStringLiteral("Second page notes");
    t.additionalPagesJson = models::encodeAdditionalPages({second});

    // Folded first, so the comparison is with text in the form the page uses. The page checks
    // below look for the two halves separately, which leaves the spacing around the separator
    // open.
    EXPECT_EQ(PdfExport::_latin(PdfExport::_subtitle(t, DateTime::now())),
              QStringLiteral("Mar 7, 09:00 - 10:30  -  exported Mar 8, 2025"));
    EXPECT_EQ(PdfExport::undrawableInTask(t), (QStringList{QStringLiteral("\u2615"), QStringLiteral("\u20AC")}));

    PdfFile file(test::await(PdfExport::buildTaskDocument(t, {}, {})));
    // Ends the test on a wrong count, because the reads of page 2 below need that page to exist.
    ASSERT_EQ(file.pageCount(), 2);
    expectSoundA4(file, 2);
    const QString one = file.text(1), two = file.text(2);
    EXPECT_TRUE(one.contains(QStringLiteral("Caf\u00E9")));
    EXPECT_TRUE(one.contains(QStringLiteral("na\u00EFve")));
    EXPECT_FALSE(one.contains(QStringLiteral("\u2615")));
    EXPECT_FALSE(one.contains(QStringLiteral("\u20AC")));
    EXPECT_TRUE(one.contains(QStringLiteral("Mar 7, 09:00 - 10:30")));
    EXPECT_TRUE(one.contains(QStringLiteral("exported Mar 8, 2025")));
    for (const QString& s : {QStringLiteral("PAGE 1"), QStringLiteral("First page notes"), QStringLiteral("Page 1 of 2")})
        EXPECT_TRUE(one.contains(s)) << s.toStdString();
    for (const QString& s : {QStringLiteral("PAGE 2"), QStringLiteral("Second page notes"), QStringLiteral("Page 2 of 2")})
        EXPECT_TRUE(two.contains(s)) << s.toStdString();
    EXPECT_FALSE(one.contains(QStringLiteral("Second page notes")));

    // One page: no label; unscheduled: its own subtitle.
    auto single = task(QStringLiteral("   "), DateTime::local(2025, 3, 7, 9));
    single.unscheduled = true;
    single.description = QStringLiteral("Only notes");
    PdfFile lone(PdfExport::_taskBytes(single, {}, {}, false, DateTime::now()));
    const QString text = lone.text();
    // The search is case-sensitive, so the footer's "Page 1 of 1" does not count as the label.
    EXPECT_FALSE(text.contains(QStringLiteral("PAGE")));
    EXPECT_TRUE(text.contains(QStringLiteral("Untitled task")));
    EXPECT_TRUE(text.contains(QStringLiteral("Unscheduled - exported Mar 8, 2025")));
    EXPECT_TRUE(text.contains(QStringLiteral("Page 1 of 1")));
}

// The description and checklist print at the top unless hidden or placed by
// a block, which prints them where it stands (inside a group too).
TEST(PdfExportTask, SectionsHiddenOrPlacedByBlocks)
{
    ScopedClock fixed(DateTime::local(2025, 3, 8, 12));
    auto base = task(QStringLiteral("Sections"), DateTime::local(2025, 3, 7, 9));
    // The snowman cannot be drawn, so the cases look for "The notes" without it. It also gives the
    // last check of the loop something to find when the description is hidden.
    base.description = QStringLiteral("The notes \u2603");
    base.checklistJson = QStringLiteral(R"([{"id":"1","text":"Pack bags","done":true},{"id":"2","text":"Leave","done":false}])");
    struct Case {
        const char* name;
        QString blocks;
        QStringList order; // texts in reading order; a missing text must not print
        QStringList absent;
    } cases[] = {
        {"top", QString(), {QStringLiteral("The notes"), QStringLiteral("[x] Pack bags"), QStringLiteral("[ ] Leave")}, {}},
        {"placed",
         layoutText({block(QStringLiteral("c"), PageBlockKind::pageChecklist),
                     block(QStringLiteral("f"), PageBlockKind::frame, {block(QStringLiteral("n"), PageBlockKind::pageNotes)})}),
         {QStringLiteral("[x] Pack bags"), QStringLiteral("The notes")},
         {}},
        {"hidden description", layoutText({}, {models::PageSection::description}), {QStringLiteral("[x] Pack bags")},
         {QStringLiteral("The notes")}},
        {"hidden placed block",
         [] {
             PageBlock notes = block(QStringLiteral("n"), PageBlockKind::pageNotes);
             notes.hidden = true;
             return layoutText({notes});
         }(),
         // A block hidden from the PDF places nothing: the notes print at the top.
         {QStringLiteral("The notes"), QStringLiteral("[x] Pack bags")},
         {}},
    };
    for (const Case& c : cases) {
        auto t = base;
        // The empty text of the first case keeps the task's default layout, with nothing hidden or
        // placed.
        if (!c.blocks.isEmpty())
            t.pageBlocksJson = c.blocks;
        const PdfFile file(PdfExport::_taskBytes(t, {}, {}, false, DateTime::now()));
        const QString text = file.text();
        qsizetype at = 0;
        for (const QString& s : c.order) {
            // Searching from the previous match makes the order count: in the placed case, notes
            // printed before the checklist would give -1. The max below keeps the position after
            // such a miss, so the next search does not start from a negative index.
            const qsizetype found = text.indexOf(s, at);
            EXPECT_GE(found, 0) << c.name << ": " << s.toStdString() << "\n" << text.toStdString();
            at = std::max(at, found);
        }
        for (const QString& s : c.absent)
            EXPECT_FALSE(text.contains(s)) << c.name << ": " << s.toStdString();
        // The check reads hidden texts too.
        EXPECT_EQ(PdfExport::undrawableInTask(t), QStringList{QStringLiteral("\u2603")}) << c.name;
    }
}

TEST(PdfExportTask, DamagedColumnsStopTheBuildButCanvasTextDoesNot)
{
    const DateTime now = DateTime::local(2025, 3, 8, 12);
    // The same exception must come out of both ways in: through the awaited document here and
    // straight from _taskBytes below.
    auto badChecklist = task(QStringLiteral("a"), now);
    badChecklist.checklistJson = QStringLiteral("not json");
    EXPECT_THROW(test::await(PdfExport::buildTaskDocument(badChecklist, {}, {})), FormatError);
    auto badPages = task(QStringLiteral("b"), now);
    badPages.additionalPagesJson = QStringLiteral("{");
    EXPECT_THROW(PdfExport::_taskBytes(badPages, {}, {}, false, now), FormatError);
    models::BlockPage page;
    // Valid JSON of the wrong shape, an object where a list belongs, and nested in an extra page.
    // The column holding the page parses well, so the error has to come from reading the page's
    // own checklist.
    page.checklistJson = QStringLiteral("{\"x\":1}");
    auto badPageChecklist = task(QStringLiteral("c"), now);
    badPageChecklist.additionalPagesJson = models::encodeAdditionalPages({page});
    EXPECT_THROW(PdfExport::_taskBytes(badPageChecklist, {}, {}, false, now), FormatError);

    auto badCanvas = task(QStringLiteral("Canvas"), now);
    // Unreadable canvas text leaves the canvas out, and the flow still prints as one page.
    badCanvas.canvasStrokesJson = QStringLiteral("not json");
    const PdfFile file(PdfExport::_taskBytes(badCanvas, {}, {}, false, now));
    EXPECT_EQ(file.pageCount(), 1);
}

// Artboards follow the flow, canvas ones first, then the board's; the
// footers count them, and they carry none themselves.
TEST(PdfExportTask, ArtboardPagesAfterTheFlow)
{
    const DateTime now = DateTime::local(2025, 3, 8, 12);
    auto t = task(QStringLiteral("Boards"), now);
    models::CanvasContent canvas;
    // The third field turns a sheet on its side: a1 gives an upright page, a2 and b1 wide ones.
    canvas.artboards = {models::Artboard{QStringLiteral("a1"), {0, 0}, false, {}},
                        models::Artboard{QStringLiteral("a2"), {0, 900}, true, {}}};
    t.canvasStrokesJson = canvas.encode();
    models::BoardLayout board;
    board.artboards = {models::Artboard{QStringLiteral("b1"), {0, 0}, true, {}}};
    t.boardFrameJson = board.encode();
    data::BoardItem item;
    item.id = QStringLiteral("i1");
    item.blockId = t.id;
    item.kind = QStringLiteral("note");

    const PdfFile file(PdfExport::_taskBytes(t, {}, {item}, false, now));
    ASSERT_EQ(file.pageCount(), 5);
    // Page 1 is the task and page 2 the board, both 595.276 wide as flow pages; a1, a2 and b1
    // follow with 595.28. The size text thus also tells the two kinds of page apart.
    EXPECT_EQ(file.pageSizes(),
              (QStringList{QStringLiteral("595.276 x 841.89"), QStringLiteral("595.276 x 841.89"),
                           QStringLiteral("595.28 x 841.89"), QStringLiteral("841.89 x 595.28"),
                           QStringLiteral("841.89 x 595.28")}));
    EXPECT_TRUE(file.text(1).contains(QStringLiteral("Page 1 of 5")));
    EXPECT_TRUE(file.text(2).contains(QStringLiteral("BOARD")));
    EXPECT_TRUE(file.text(2).contains(QStringLiteral("Page 2 of 5")));
    for (int p = 3; p <= 5; ++p)
        EXPECT_FALSE(file.text(p).contains(QStringLiteral("Page"))) << p;

    // A hidden board frame, or no items, leave the board out.
    board.frame.hidden = true;
    // The flag travels inside the encoded text, so the board must be encoded again after a change
    // for t to carry it. Hiding it removes the board's flow page and b1: 5 - 2 = 3.
    t.boardFrameJson = board.encode();
    EXPECT_EQ(PdfFile(PdfExport::_taskBytes(t, {}, {item}, false, now)).pageCount(), 3);
    board.frame.hidden = false;
    t.boardFrameJson = board.encode();
    EXPECT_EQ(PdfFile(PdfExport::_taskBytes(t, {}, {}, false, now)).pageCount(), 3);
    // A hidden canvas frame gives no canvas artboards.
    canvas.frame.hidden = true;
    t.canvasStrokesJson = canvas.encode();
    EXPECT_TRUE(PdfExport::_artboardsFor(t, 1).isEmpty());
}

TEST(PdfExportPictures, TwelveMebibytesAtMostAndBadFilesGiveNothing)
{
    QTemporaryDir dir;
    const QByteArray picture = pngBytes(40, 30);
    // Bytes after the image's end do not change the picture, only the size.
    QByteArray exact = picture;
    // Padding brings the file to 12 * 1024 * 1024 = 12582912 bytes, the largest size accepted. The
    // assertion pins that number, so a change of kMaxPictureBytes shows up here.
    exact.append(QByteArray(PdfExport::kMaxPictureBytes - picture.size(), '\0'));
    ASSERT_EQ(exact.size(), 12582912);
    QByteArray random(4096, Qt::Uninitialized);
    // The fixed seed gives the same bytes on each run. The array starts uninitialized, and the
    // loop fills it to the end.
    QRandomGenerator gen(7);
    for (char& c : random)
        c = char(gen.bounded(256));

    EXPECT_TRUE(PdfExport::_imageWidget(writeFile(dir, QStringLiteral("exact.png"), exact), 100));
    EXPECT_TRUE(PdfExport::_imageWidget(writeFile(dir, QStringLiteral("plain.png"), picture), 100));
    // Two grounds for refusal: the first entry is a good picture of 12582913 bytes, turned down
    // for its size; the others are small but cannot be decoded.
    const std::pair<const char*, QByteArray> bad[] = {
        {"one byte more", exact + '\0'},
        {"empty", QByteArray()},
        {"truncated", picture.left(picture.size() / 2)},
        {"random", random},
    };
    // The case name is also the file name, so the cases do not overwrite one another.
    for (const auto& [name, bytes] : bad)
        EXPECT_FALSE(PdfExport::_imageWidget(writeFile(dir, QString::fromLatin1(name), bytes), 100)) << name;
    // A path with no readable file behind it must give an empty result, not an exception.
    EXPECT_FALSE(PdfExport::_imageWidget(dir.filePath(QStringLiteral("missing.png")), 100));
    EXPECT_FALSE(PdfExport::_imageWidget(dir.path(), 100)) << "a folder";

    // The loaded picture prints.
    docs::PdfFlowDocument doc;
    doc.addFlow({PdfExport::_imageWidget(writeFile(dir, QStringLiteral("p.png"), exact), 100, 200.0)}, {});
    PdfFile file(doc.save());
    // pdfimages lists embedded images with their pixel size. Finding 40 by 30 shows the picture
    // stored at its own resolution, not resampled to the layout size.
    const test::ToolRun images = test::runTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), file.path()});
    EXPECT_TRUE(images.out.contains(QRegularExpression(QStringLiteral("image\\s+40\\s+30\\s+rgb"))))
        << images.out.toStdString();
}
