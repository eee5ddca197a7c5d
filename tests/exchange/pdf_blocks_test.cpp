/*
 * Builds tasks in memory, has PdfExport turn them into PDF bytes, and reads those bytes back
 * through PdfFile and outside tools, so a check sees what another reader would see. Small builders
 * make page blocks, taskWith encodes them into the task's JSON, and document exports that task at
 * a fixed time. Some checks look at extracted text, words, fonts and form fields; others match the
 * literal drawing operators in the content streams, so they depend on the order and number format
 * in which the writer puts colour, width and path. The expected positions rest on a 44 pt left
 * margin and a content width of 460 pt.
 */
#include "exchange/pdf_export.h"
#include "models/board/board_layout.h"
#include "models/board/canvas_content.h"
#include "models/pages/block_page.h"
#include "models/pages/page_layout.h"
#include "scheduled_task.h"
#include "support/pdf_tools.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace tavrin;
using namespace tavrin::exchange;
using data::TaskBlock;
using models::PageBlock;
using models::PageBlockKind;
using models::QuestionType;
using tavrin::test::PdfFile;

namespace {

// Serves both as the time of the scheduled tasks and as the time handed to the export, so no
// expected text depends on the day the tests run.
const DateTime kNow = DateTime::local(2025, 3, 8, 12);

// What title and body mean depends on the kind: an image takes its caption from the title, a
// question its answer from the body. Fields not set here keep the defaults of PageBlock, and the
// callers fill in the rest.
PageBlock block(const QString& id, PageBlockKind kind, const QString& title = {}, const QString& body = {})
{
    PageBlock b;
    b.id = id;
    b.kind = kind;
    b.title = title;
    b.body = body;
    return b;
}

// Labels are made from the index, so {3, 6, -2} becomes L0 = 3, L1 = 6 and L2 = -2. The checks
// look for these labels in the printed text.
PageBlock bars(const QString& id, PageBlockKind kind, const QList<double>& values, const QString& title = {})
{
    PageBlock b = block(id, kind, title);
    for (qsizetype i = 0; i < values.size(); ++i)
        b.bars.append({QStringLiteral("L%1").arg(i), values[i]});
    return b;
}

// The answer travels in the body as plain text for every question type; checkboxes keep their
// state in checks instead, which the caller sets. The id is part of the title, so "qq" prints as
// "Question qq".
PageBlock question(const QString& id, QuestionType type, const QString& answer)
{
    PageBlock b = block(id, PageBlockKind::question, QStringLiteral("Question ") + id, answer);
    b.question = type;
    return b;
}

// The blocks go in as encoded JSON, the form in which a task carries them, so each export here
// also has to decode the layout. If encode gives no value, the task gets an empty string.
TaskBlock taskWith(QList<PageBlock> blocks)
{
    TaskBlock t = test::scheduledTask(QStringLiteral("Blocks"), kNow);
    models::PageLayout layout;
    layout.blocks = std::move(blocks);
    t.pageBlocksJson = layout.encode().value_or(QString());
    return t;
}

// The two empty arguments are the board's connections and items, in that order; only the canvas
// tests pass their own. The interactive flag picks the fillable form over the printed one.
QByteArray document(QList<PageBlock> blocks, bool interactive = false)
{
    return PdfExport::_taskBytes(taskWith(std::move(blocks)), {}, {}, interactive, kNow);
}

// The file lives only as long as the given directory object, so a caller must keep that object
// until the export has read the picture. The save is checked with EXPECT because ASSERT cannot be
// used in a function that returns a value.
QString writePicture(const QTemporaryDir& dir, const QString& name, int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QString path = dir.filePath(name);
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
}

// Coordinates are kept as they stand in the stream, with no transform applied. dx and dy keep
// their sign, so they also tell which way the line was drawn.
struct Segment {
    double x1, y1, x2, y2;
    double dx() const { return x2 - x1; }
    double dy() const { return y2 - y1; }
};

// The straight lines stroked in the given colour and width, as the writer
// puts them: colour, width, one move and one line.
QList<Segment> linesIn(const QString& streams, const QString& strokeHeader)
{
    QList<Segment> out;
    // The header is escaped because its numbers hold dots. It has to end with the width operator,
    // since the cap (J) and join (j) settings are matched right after it. The S must follow the
    // first l directly, so a path of two or more line pieces is not picked up.
    const QRegularExpression re(QRegularExpression::escape(strokeHeader) +
                                QStringLiteral(" \\d J \\d j\\n(-?[\\d.]+) (-?[\\d.]+) m\\n(-?[\\d.]+) (-?[\\d.]+) l\\nS"));
    for (auto it = re.globalMatch(streams); it.hasNext();) {
        const auto m = it.next();
        out.append({m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(), m.captured(4).toDouble()});
    }
    return out;
}

// Needles for rectangles start with a space, so that " 330 9 re f" cannot match the tail of a
// longer number such as 1330.
qsizetype countOf(const QString& haystack, const QString& needle) { return haystack.count(needle); }

} // namespace

// The fillable form as another reader sees it: field names from the block
// ids, the prefilled states, and a file that stays sound once filled in.
TEST(PdfBlocksForm, FieldsCarryTheAnswersAndStaySoundWhenFilled)
{
    PageBlock boxes = question(QStringLiteral("q1"), QuestionType::checkboxes, {});
    // Each check becomes a field of its own, named by the block id and its index: q1_c0, q1_c1 and
    // q1_c2, with /Yes for a ticked one and /Off for an open one.
    boxes.checks = {{QStringLiteral("One"), true}, {QStringLiteral("Two"), false}, {QStringLiteral("Three"), true}};
    PageBlock exact = question(QStringLiteral("q2"), QuestionType::choice, QStringLiteral("Green"));
    exact.links = {QStringLiteral("Red"), QStringLiteral("Green")};
    // Same options as q2, but the stored answer is "green" where the option is "Green". The match
    // is by exact case, so q3 has to come out with no value.
    PageBlock wrongCase = exact;
    wrongCase.id = QStringLiteral("q3");
    wrongCase.body = QStringLiteral("green");
    const QList<PageBlock> blocks{
        boxes,
        exact,
        wrongCase,
        question(QStringLiteral("q4"), QuestionType::yesNo, QStringLiteral("no")),
        question(QStringLiteral("q5"), QuestionType::text, QStringLiteral("Blue sky")),
        question(QStringLiteral("q6"), QuestionType::longText, {}),
        block(QStringLiteral("s1"), PageBlockKind::signature),
        block(QStringLiteral("s2"), PageBlockKind::signatureDrawn),
    };
    const PdfFile file(document(blocks, true));
    // The script sees the opened document as r. Names are sorted so that the output does not
    // depend on the order of the fields in the file, and a field with no value prints as empty.
    const test::ToolRun fields = file.pypdf(QStringLiteral(
        "for name, f in sorted(r.get_fields().items()):\n"
        "    print(name + '=' + str(f.get('/V', '')) + '|' + str(f.get('/FT')))\n"));
    ASSERT_EQ(fields.exitCode, 0) << fields.err.toStdString();
    // Eight blocks give eleven fields: three check boxes for q1, and a name plus a date for s1,
    // while the drawn signature s2 has no date. The stored "no" of q4 comes out as the option
    // "No". /Btn is a button, /Ch a choice and /Tx a text field.
    EXPECT_EQ(fields.out.split(u'\n', Qt::SkipEmptyParts),
              (QStringList{"q1_c0=/Yes|/Btn", "q1_c1=/Off|/Btn", "q1_c2=/Yes|/Btn", "q2=Green|/Ch", "q3=|/Ch",
                           "q4=No|/Ch", "q5=Blue sky|/Tx", "q6=|/Tx", "s1=|/Tx", "s1_date=|/Tx", "s2=|/Tx"}));

    // The looks are drawn, so prefilled values show where viewers do not
    // make their own: the value in the text look, the blue checked box.
    const QString streams = file.streams();
    EXPECT_TRUE(streams.contains(QStringLiteral("(Blue sky) Tj"))) << "text look";
    EXPECT_TRUE(streams.contains(QStringLiteral("(Green) Tj"))) << "choice look";
    // The unmatched answer of q3 must not be drawn either, or the page would show a value that the
    // field does not hold.
    EXPECT_FALSE(streams.contains(QStringLiteral("(green) Tj")));
    // The lower-case rg sets the fill colour, here 33, 150, 243 out of 255. The next check uses
    // the upper-case RG, the stroke colour, because an open box is only outlined.
    EXPECT_TRUE(streams.contains(QStringLiteral("0.129 0.588 0.953 rg"))) << "checked look";
    EXPECT_TRUE(streams.contains(QStringLiteral("0.459 0.459 0.459 RG\n2 w"))) << "open look";
    // Asks a viewer to make the looks of the fields itself, in addition to the ones drawn into the
    // file.
    EXPECT_TRUE(streams.contains(QStringLiteral("/NeedAppearances true")));
    // The printed form has none of the fields, only the marks.
    const PdfFile printed(document(blocks, false));
    // get_fields gives None for a document without a form, hence the empty dictionary in its
    // place. The output ends in a newline, so only its start is compared.
    EXPECT_TRUE(printed.pypdf(QStringLiteral("print(len(r.get_fields() or {}))")).out.startsWith(u'0'));
    const QString text = printed.text().simplified();
    // Each text is looked up after runs of white space are folded to one blank, so "( ) Yes (x)
    // No" is found however the options are spaced on the line.
    for (const char* s : {"[x] One", "[ ] Two", "( ) Red", "(x) Green", "( ) Yes (x) No", "Blue sky", "Signature", "Date"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(s))) << s << "\n" << text.toStdString();

    // Filled by another program and written back.
    QTemporaryDir dir;
    const QString filled = dir.filePath(QStringLiteral("filled.pdf"));
    // Cloning from the document root takes the form along with the pages. The values cover an open
    // box, a choice that had none, a text with parentheses, which delimit strings in PDF and so
    // test the escaping, and a text of two lines.
    const test::ToolRun fill = file.pypdf(
        QStringLiteral("w = pypdf.PdfWriter()\n"
                       "w.clone_reader_document_root(r)\n"
                       "vals = {'q1_c1': '/Yes', 'q2': 'Red', 'q3': 'Red', 'q4': 'Yes', 'q5': 'Grey (dusk)',\n"
                       "        'q6': 'Two\\nlines', 's1': 'Ann Example', 's1_date': '2025-03-08', 's2': 'Ann'}\n"
                       "for p in w.pages:\n"
                       "    w.update_page_form_field_values(p, vals)\n"
                       "w.write('") + filled + QStringLiteral("')\n"));
    ASSERT_EQ(fill.exitCode, 0) << fill.err.toStdString();
    QFile f(filled);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const PdfFile again(f.readAll()); // checked by qpdf as it is written
    // Reading q5 back shows that the parentheses survived the round trip through the other
    // program.
    EXPECT_TRUE(again.pypdf(QStringLiteral("print(r.get_fields()['q5'].get('/V'))")).out.startsWith(QStringLiteral("Grey (dusk)")));
}

// Bar lengths, the pie's wedges and shares, and a row group's columns.
TEST(PdfBlocksCharts, BarsWedgesAndColumns)
{
    // Nine values with a sum of 41. Only eight wedges are expected, so the last 5 and the 1 are
    // joined as "Other": 5 / 41 rounds to 12% for seven wedges, and 6 / 41 to 15% for the joined
    // one.
    QList<double> pie(8, 5.0);
    pie.append(1);
    // Dividers serve as the children because each draws one straight line across its column, so
    // the column's start and width can be read from the line.
    PageBlock row = block(QStringLiteral("g"), PageBlockKind::frame);
    row.frame.direction = models::FrameDirection::row;
    row.frame.padding = 8;
    row.frame.gap = 12;
    row.children = {block(QStringLiteral("d1"), PageBlockKind::divider), block(QStringLiteral("d2"), PageBlockKind::divider),
                    block(QStringLiteral("d3"), PageBlockKind::divider)};
    const PdfFile file(document({bars(QStringLiteral("c"), PageBlockKind::chart, {3, 6, -2}, QStringLiteral("Bars")),
                                 bars(QStringLiteral("p"), PageBlockKind::chartPie, pie, QStringLiteral("Pie")), row}));
    const QString streams = file.streams();
    // The tracks are 330 wide too: three tracks and the bar of 6.
    EXPECT_EQ(countOf(streams, QStringLiteral(" 330 9 re f")), 4);
    // The longest bar fills the track, so the 3 beside the 6 gets 3 / 6 x 330 = 165.
    EXPECT_EQ(countOf(streams, QStringLiteral(" 165 9 re f")), 1);
    // Looks for a filled rectangle 9 high of some other width. Squares of 9 by 9 are let through,
    // as they are not bars. The -2 still has to appear in the text, which is checked next.
    EXPECT_EQ(QRegularExpression(QStringLiteral(" (?!330 |165 |9 )[\\d.]+ 9 re f")).globalMatch(streams).hasNext(), false)
        << "the -2 bar is drawn";
    const QString text = file.text();
    for (const char* s : {"L0", "3", "6", "-2", "Other"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(s))) << s;

    // 8 wedges of 37 arc points each, the last labelled "Other".
    const QRegularExpression wedge(QStringLiteral("m\\n(?:-?[\\d.]+ -?[\\d.]+ l\\n){37}h\\nf"));
    // The iterator is moved on in the loop's own step, as only the number of matches counts. The
    // pattern is exact: one move, 37 lines, close and fill.
    int wedges = 0;
    for (auto it = wedge.globalMatch(streams); it.hasNext(); it.next())
        ++wedges;
    EXPECT_EQ(wedges, 8);
    EXPECT_EQ(countOf(text, QStringLiteral("12%")), 7) << text.toStdString();
    EXPECT_EQ(countOf(text, QStringLiteral("15%")), 1);

    // (460 - 2 x 8 - 2 x 12) / 3 = 140, starting at the margin plus padding.
    const QList<Segment> rules = linesIn(streams, QStringLiteral("0.741 0.741 0.741 RG\n0.5 w"));
    // The rules are indexed below, so a wrong count has to end the test here.
    ASSERT_EQ(rules.size(), 3);
    EXPECT_NEAR(rules[0].x1, 44 + 8, 0.01);
    for (const Segment& r : rules)
        EXPECT_NEAR(r.dx(), 140, 0.01);
    // The first column ends at 52 + 140 = 192 and the second starts at 204, so the gap lies
    // between columns and is not added to their widths.
    EXPECT_NEAR(rules[1].x1 - rules[0].x2, 12, 0.01);
}

// The inline canvas's scale, the board's frame and scale, and the pages of
// the artboards.
TEST(PdfBlocksCanvas, ScalesFramesAndArtboardPages)
{
    models::CanvasContent canvas;
    // By width alone 460 / 920 would allow a scale of 0.5, but the picture would then be 950 high.
    // The expected 0.2 brings it to 380, so for this tall crop the height sets the scale.
    canvas.frame.crop = models::CropRect{0, 0, 920, 1900};
    // The stroke runs from corner to corner of the crop, so its length on the page measures the
    // scaled frame in both directions. Only its points are given; colour and width are the
    // defaults, which the header searched for below relies on.
    canvas.strokes = {models::CanvasStroke{{{0, 0}, {920, 1900}}}};
    canvas.texts = {models::CanvasTextItem{QStringLiteral("t"), {10, 10}, QStringLiteral("Small note"), 0xFF000000, 15}};
    TaskBlock t = test::scheduledTask(QStringLiteral("Sketch"), kNow);
    t.canvasStrokesJson = canvas.encode();

    data::BoardItem a;
    a.id = QStringLiteral("a");
    a.kind = QStringLiteral("note");
    a.content = QStringLiteral("First card");
    a.width = 200;
    a.height = 100;
    // The copy takes over the size, so both cards are 200 x 100 and the distance between their
    // centres equals the distance between their corners.
    data::BoardItem b = a;
    b.id = QStringLiteral("b");
    b.kind = QStringLiteral("task");
    // With no content of its own, the task card has to print "Task" in place of it. The search
    // minds case, so the "TASK" label cannot stand in for that.
    b.content.clear();
    b.x = 1000;
    b.y = 600;
    data::BoardConnection link;
    link.id = QStringLiteral("l");
    link.fromItemId = QStringLiteral("a");
    link.toItemId = QStringLiteral("b");
    // Differs from the good connection only in its target, an id that no item has.
    data::BoardConnection dangling = link;
    dangling.toItemId = QStringLiteral("gone");

    const PdfFile file(PdfExport::_taskBytes(t, {link, dangling}, {a, b}, false, kNow));
    const QString streams = file.streams();
    // 920 x 1900 at 0.2: the diagonal stroke spans 184 x 380, 0.48 thick.
    const QList<Segment> stroke = linesIn(streams, QStringLiteral("0.545 0.361 0.965 RG\n0.48 w"));
    ASSERT_EQ(stroke.size(), 1) << streams.left(4000).toStdString();
    EXPECT_NEAR(stroke[0].dx(), 184, 0.01);
    EXPECT_NEAR(stroke[0].dy(), 380, 0.01);
    EXPECT_TRUE(streams.contains(QStringLiteral("/F0 6 Tf"))) << "15 pt at 0.2 is raised to 6 pt";
    EXPECT_TRUE(file.text(1).contains(QStringLiteral("Small note")));

    // Cards frame 1232 x 732, so the scale is 460 / 1232; one line joins
    // the centres and the dangling connection is left out.
    const double scale = 460.0 / 1232.0;
    const QList<Segment> joins = linesIn(streams, QStringLiteral("0.62 0.62 0.62 RG\n0.7 w"));
    ASSERT_EQ(joins.size(), 1);
    EXPECT_NEAR(joins[0].dx(), 1000 * scale, 0.01);
    EXPECT_NEAR(joins[0].dy(), 600 * scale, 0.01);
    // The board has a page of its own after the sketch, so its texts are sought on page 2.
    const QString board = file.text(2);
    EXPECT_TRUE(board.contains(QStringLiteral("BOARD")));
    EXPECT_TRUE(board.contains(QStringLiteral("TASK")));
    EXPECT_TRUE(board.contains(QStringLiteral("Task")));
}

// Page numbers run over both sorts of page: three that flow and one for each artboard, five in
// all. Artboard pages count in the total but print no number themselves.
TEST(PdfBlocksCanvas, ArtboardPagesDrawWhatLiesOnThemAndCountInFooters)
{
    models::CanvasContent canvas;
    // The first board stands upright at the origin, the second lies on its side with its top at
    // 1000. The flag before the last field chooses between the two.
    canvas.artboards = {models::Artboard{QStringLiteral("p"), {0, 0}, false, {}},
                        models::Artboard{QStringLiteral("l"), {0, 1000}, true, {}}};
    // The first text is 20 right of and 10 below the corner of the second board. The other lies at
    // x = -1, one unit left of the first board's edge, so it belongs to no page.
    canvas.texts = {
        models::CanvasTextItem{QStringLiteral("in"), {20, 1010}, QStringLiteral("On the wide board"), 0xFF000000, 15},
        models::CanvasTextItem{QStringLiteral("out"), {-1, 500}, QStringLiteral("Just outside"), 0xFF000000, 15},
    };
    TaskBlock t = test::scheduledTask(QStringLiteral("Sheets"), kNow);
    t.canvasStrokesJson = canvas.encode();
    // Three flow sheets: the first page, a page break, and two more pages.
    models::BlockPage extra;
    extra.id = QStringLiteral("x");
    extra.description = QString(QStringLiteral("Line of text\n")).repeated(60);
    t.additionalPagesJson = models::encodeAdditionalPages({extra});

    const PdfFile file(PdfExport::_taskBytes(t, {}, {}, false, kNow));
    // The page numbers used below hold only for exactly five pages, so the test stops here
    // otherwise.
    ASSERT_EQ(file.pageCount(), 5);
    EXPECT_TRUE(file.text(3).contains(QStringLiteral("Page 3 of 5")));
    // The list of sizes counts from 0 while text() counts pages from 1, so mid(3) holds pages 4
    // and 5: A4 upright, then A4 on its side.
    EXPECT_EQ(file.pageSizes().mid(3), (QStringList{QStringLiteral("595.28 x 841.89"), QStringLiteral("841.89 x 595.28")}));
    for (int p = 4; p <= 5; ++p) {
        EXPECT_TRUE(file.text(p).contains(QStringLiteral("Tavrin"))) << p;
        // The name in the footer stays, but "Page" must be absent, although page 3 already counts
        // these two in its "of 5".
        EXPECT_FALSE(file.text(p).contains(QStringLiteral("Page"))) << p;
        EXPECT_FALSE(file.text(p).contains(QStringLiteral("Just outside"))) << p;
    }
    EXPECT_TRUE(file.text(5).contains(QStringLiteral("On the wide board")));
}

// One document with every kind: what each prints reaches the text layer;
// pictures that do not load leave their block out, caption and all.
TEST(PdfBlocksKinds, EveryKindPrintsItsText)
{
    QTemporaryDir dir;
    const QString picture = writePicture(dir, QStringLiteral("pic.png"), 60, 40);
    const QString second = writePicture(dir, QStringLiteral("second.png"), 30, 30);
    // Named like a picture but holding plain words, so the name alone must not get it printed.
    const QString notPicture = dir.filePath(QStringLiteral("notes.png"));
    {
        // The block around the file closes it at its end, so all bytes are on disk before the
        // export opens it. The next file is written the same way.
        QFile f(notPicture);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("plain words");
    }
    const QString huge = dir.filePath(QStringLiteral("huge.png"));
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QFile small(picture);
        ASSERT_TRUE(small.open(QIODevice::ReadOnly));
        f.write(small.readAll());
        // A whole PNG comes first and the zeros after it, so the file starts as a good picture and
        // exceeds the limit by the size of that PNG. It is thus the length that has to keep it
        // out.
        f.write(QByteArray(PdfExport::kMaxPictureBytes, '\0'));
    }

    // Takes the block by value and hands back the changed copy, so a block that needs more than
    // title and body can still be written in place in the list.
    auto with = [](PageBlock b, auto change) {
        change(b);
        return b;
    };
    auto image = [](const QString& id, const QString& path, const QString& caption) {
        PageBlock b = block(id, PageBlockKind::image, caption);
        b.image.path = path;
        return b;
    };
    QList<PageBlock> blocks{
        block(QStringLiteral("toc"), PageBlockKind::tableOfContents),
        block(QStringLiteral("h"), PageBlockKind::heading, QStringLiteral("Heading one"), QStringLiteral("Under **bold** and `code`")),
        block(QStringLiteral("st"), PageBlockKind::subtitle, QStringLiteral("Subtitle two")),
        block(QStringLiteral("tx"), PageBlockKind::text, {}, QStringLiteral("Plain _body_ text")),
        with(block(QStringLiteral("cl"), PageBlockKind::checklist), [](PageBlock& b) { b.checks = {{QStringLiteral("Done step"), true}}; }),
        with(block(QStringLiteral("ln"), PageBlockKind::links), [](PageBlock& b) { b.links = {QStringLiteral("https://example.org/a"), QStringLiteral(" ")}; }),
        block(QStringLiteral("cd"), PageBlockKind::code, QStringLiteral("Shell"), QStringLiteral("echo hello")),
        with(block(QStringLiteral("tb"), PageBlockKind::table), [](PageBlock& b) {
            // The totals row adds up the number column below the header: 2.5 + 4 gives the "Total
            // 6.5" expected further down.
            b.cells = {{QStringLiteral("Item"), QStringLiteral("Cost")}, {QStringLiteral("Tea"), QStringLiteral("2.5")},
                       {QStringLiteral("Cake"), QStringLiteral("4")}};
            b.totals = true;
        }),
        bars(QStringLiteral("ch"), PageBlockKind::chart, {2, 4}, QStringLiteral("Bar title")),
        block(QStringLiteral("ca"), PageBlockKind::callout, QStringLiteral("Not printed"), QStringLiteral("Callout **words**")),
        block(QStringLiteral("qu"), PageBlockKind::quote, QStringLiteral("Someone"), QStringLiteral("Quoted line")),
        block(QStringLiteral("dv"), PageBlockKind::divider),
        question(QStringLiteral("qq"), QuestionType::text, {}),
        block(QStringLiteral("sp"), PageBlockKind::spacer),
        image(QStringLiteral("im"), picture, QStringLiteral("Shown caption")),
        image(QStringLiteral("im2"), dir.filePath(QStringLiteral("missing.png")), QStringLiteral("Missing caption")),
        image(QStringLiteral("im3"), huge, QStringLiteral("Huge caption")),
        image(QStringLiteral("im4"), notPicture, QStringLiteral("Wrong caption")),
        with(block(QStringLiteral("bu"), PageBlockKind::bullets), [](PageBlock& b) { b.links = {QStringLiteral("Bullet entry")}; }),
        with(block(QStringLiteral("nu"), PageBlockKind::numbered), [](PageBlock& b) {
            // An empty entry stands between two real ones; the expected texts name only "1." and
            // "2." beside the first and second entry.
            b.links = {QStringLiteral("First entry"), QString(), QStringLiteral("Second entry")};
        }),
        bars(QStringLiteral("li"), PageBlockKind::chartLine, {1, 5}, QStringLiteral("Line title")),
        bars(QStringLiteral("pi"), PageBlockKind::chartPie, {1, 3}, QStringLiteral("Pie title")),
        bars(QStringLiteral("pr"), PageBlockKind::progress, {130, -5}, QStringLiteral("Progress title")),
        block(QStringLiteral("sg"), PageBlockKind::signature, QStringLiteral("Signed by")),
        block(QStringLiteral("sd"), PageBlockKind::signatureDrawn, QStringLiteral("Drawn by"), QStringLiteral("{not json")),
        block(QStringLiteral("pt"), PageBlockKind::pageTitle, QStringLiteral("Never title")),
        block(QStringLiteral("pn"), PageBlockKind::pageNotes),
        with(block(QStringLiteral("fr"), PageBlockKind::frame), [&](PageBlock& b) {
            b.frame.fill = 0xFFFFF3E0;
            b.frame.radius = 4;
            // The hidden child sits between two visible ones, so the test can tell leaving out one
            // child from dropping the rest of the frame.
            b.children = {block(QStringLiteral("fc"), PageBlockKind::text, {}, QStringLiteral("Inside frame")),
                          with(block(QStringLiteral("fh"), PageBlockKind::text, {}, QStringLiteral("Hidden child")),
                               [](PageBlock& c) { c.hidden = true; }),
                          block(QStringLiteral("fs"), PageBlockKind::subtitle, QStringLiteral("Nested subtitle"))};
        }),
        with(block(QStringLiteral("tg"), PageBlockKind::toggle, QStringLiteral("Toggle title")), [](PageBlock& b) {
            // Paper cannot be unfolded, so a closed toggle has to print its children all the same.
            b.expanded = false;
            b.children = {block(QStringLiteral("tc"), PageBlockKind::text, {}, QStringLiteral("Folded child"))};
        }),
        with(block(QStringLiteral("bt"), PageBlockKind::button), [](PageBlock& b) { b.links = {QStringLiteral(" https://go.example ")}; }),
        with(block(QStringLiteral("ga"), PageBlockKind::gallery), [&](PageBlock& b) {
            // The missing picture stands in the middle, so the one after it must still be printed.
            b.links = {picture, dir.filePath(QStringLiteral("gone.png")), second};
        }),
        with(block(QStringLiteral("fi"), PageBlockKind::file, QStringLiteral(" Report ")),
             [](PageBlock& b) { b.links = {QStringLiteral("C:\\docs\\report.pdf")}; }),
        with(block(QStringLiteral("vc"), PageBlockKind::voiceClip), [](PageBlock& b) { b.links = {QStringLiteral("/a/clip.m4a")}; }),
        block(QStringLiteral("sy"), PageBlockKind::synced, QStringLiteral("Never synced")),
        block(QStringLiteral("eq"), PageBlockKind::equation, QStringLiteral("Energy"), QStringLiteral("E = mc^2")),
        with(block(QStringLiteral("em"), PageBlockKind::embed), [](PageBlock& b) { b.links = {QStringLiteral("https://video.example/v")}; }),
        block(QStringLiteral("pf"), PageBlockKind::profile, QStringLiteral("Profile name"), QStringLiteral("Profile bio")),
        bars(QStringLiteral("sa"), PageBlockKind::stats, {42, 2.5}),
        with(block(QStringLiteral("cn"), PageBlockKind::countdown, QStringLiteral("Launch")),
             [](PageBlock& b) { b.links = {QStringLiteral("2025-04-01T09:30:00")}; }),
        with(block(QStringLiteral("cn2"), PageBlockKind::countdown), [](PageBlock& b) { b.links = {QStringLiteral("soon")}; }),
    };
    // Collected so that the count can be held against the number of kinds that exist. A kind added
    // to the enum makes the test stop until a block of it is added here.
    QSet<PageBlockKind> kinds;
    for (const PageBlock& b : blocks)
        kinds.insert(b.kind);
    // These kinds get no content and no expected text; they only have to pass through the export
    // without upsetting it. The id is made from the enum's number to keep it unique.
    for (const PageBlockKind k : {PageBlockKind::pageChecklist, PageBlockKind::pageCanvas, PageBlockKind::pageBoard,
                                  PageBlockKind::pageVoice, PageBlockKind::pageAttachments}) {
        blocks.append(block(QStringLiteral("k%1").arg(int(k)), k));
        kinds.insert(k);
    }
    ASSERT_EQ(kinds.size(), models::PageBlockKindX::kCount);

    TaskBlock t = taskWith(blocks);
    // Set after the layout is built: the pageNotes block has no text of its own and prints the
    // task's description.
    t.description = QStringLiteral("Page notes here");
    const PdfFile file(PdfExport::_taskBytes(t, {}, {}, false, kNow));
    const QString text = file.text().simplified();
    // Several entries pin a rule, not just a text. Callouts keep their asterisks while a heading's
    // body loses them, progress values of 130 and -5 are held to 100% and 0%, pie values 1 and 3
    // become 25% and 75%, and the file block trims its title and adds the bare file name.
    const char* shown[] = {
        "Heading one", "Under bold and code", "Subtitle two", "Plain body text", "[x] Done step", "https://example.org/a",
        "Shell", "echo hello", "Item Cost", "Total 6.5", "Bar title", "Callout **words**", "Quoted line", "Someone",
        "Question qq", "Shown caption", "Bullet entry", "1.", "First entry", "2.", "Second entry", "Line title", "L0: 1 - L1: 5",
        "Pie title", "25%", "75%", "Progress title", "100%", "0%", "Signed by", "Date", "Drawn by", "Page notes here",
        "Inside frame", "Nested subtitle", "Toggle title", "Folded child", "Button", "https://go.example",
        "Report (report.pdf)", "Voice recording", "Energy", "E = mc^2", "https://video.example/v", "Profile name",
        "Profile bio", "42", "2.5", "Launch", "Apr 1, 2025, 09:30",
    };
    for (const char* s : shown)
        EXPECT_TRUE(text.contains(QString::fromUtf8(s))) << s << "\n" << text.toStdString();
    for (const char* s : {"Not printed", "Missing caption", "Huge caption", "Wrong caption", "Never title", "Never synced",
                          "Hidden child", "**bold**"})
        EXPECT_FALSE(text.contains(QString::fromUtf8(s))) << s;
    // The table of contents lists the headings before they print.
    EXPECT_LT(text.indexOf(QStringLiteral("Subtitle two")), text.indexOf(QStringLiteral("Under bold")));

    // One picture for the image block, two for the gallery (one is missing);
    // the first file is embedded once.
    const test::ToolRun images = test::runTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), file.path()});
    // The first two lines of the listing are its column heads and a rule, so the rows of pictures
    // start at the third.
    const QStringList rows = images.out.split(u'\n', Qt::SkipEmptyParts).mid(2);
    EXPECT_EQ(rows.size(), 3) << images.out.toStdString();
    QSet<QString> objects;
    // Column 10, counted from 0, is the object number. Rows that share it show the same embedded
    // picture drawn again.
    for (const QString& row : rows)
        objects.insert(row.simplified().section(u' ', 10, 10));
    // Three drawings but two objects: the image block and the first gallery entry use the same
    // file.
    EXPECT_EQ(objects.size(), 2) << images.out.toStdString();
}

TEST(PdfBlocksHelpers, NumbersFileNamesAndCanvasBounds)
{
    // Whole values print without a decimal point, and others with as many digits as it takes to
    // read back the same double, which is why 0.1 + 0.2 shows 17 digits.
    const std::pair<double, const char*> numbers[] = {{3, "3"}, {-2, "-2"}, {2.5, "2.5"}, {0.1 + 0.2, "0.30000000000000004"}, {0, "0"}};
    for (const auto& [value, shown] : numbers)
        EXPECT_EQ(PdfExport::_num(value), QString::fromLatin1(shown)) << shown;
    // Both kinds of slash end a folder name, whatever system the export runs on. A path that ends
    // in a slash leaves an empty name.
    const std::pair<const char*, const char*> names[] = {
        {"C:\\docs\\report.pdf", "report.pdf"}, {"/a/b/clip.m4a", "clip.m4a"}, {"plain.txt", "plain.txt"}, {"/dir/", ""}};
    for (const auto& [path, name] : names)
        EXPECT_EQ(PdfExport::_fileName(QString::fromLatin1(path)), QString::fromLatin1(name)) << path;
    // Blank text and broken JSON both give no value, so a caller needs only one check for either.
    EXPECT_FALSE(PdfExport::_tryDecode(QStringLiteral("  ")));
    EXPECT_FALSE(PdfExport::_tryDecode(QStringLiteral("{not json")));

    models::CanvasContent canvas;
    EXPECT_FALSE(PdfExport::_canvasBounds(canvas));
    canvas.strokes = {models::CanvasStroke{{{100, 100}}}};
    // A single point has no extent, yet it gets a box of 40 x 40 that starts 10 left of and above
    // it. The order is left, top, right, bottom.
    EXPECT_EQ(PdfExport::_canvasBounds(canvas), (models::CropRect{90, 90, 130, 130}));
    canvas.texts = {models::CanvasTextItem{QStringLiteral("t"), {100, 200}, QStringLiteral("x"), 0, 15}};
    // The text lies to the right of the left edge and below the point, so only two edges move: the
    // right from 130 to 250 and the bottom from 130 to 240.
    EXPECT_EQ(PdfExport::_canvasBounds(canvas), (models::CropRect{90, 90, 90 + 160, 90 + 150}));
}

// What is taller than a page: a box splits between its lines, a picture
// shrinks to the page.
TEST(PdfBlocksKinds, TallBoxesSplitAndTallPicturesShrink)
{
    QTemporaryDir dir;
    QStringList lines;
    for (int i = 1; i <= 150; ++i)
        lines.append(QStringLiteral("line %1").arg(i));
    PageBlock tall = block(QStringLiteral("img"), PageBlockKind::image);
    tall.image.path = writePicture(dir, QStringLiteral("tall.png"), 10, 100);
    // Asks for a height of several pages, so that the limit of the page and not the picture's own
    // 100 pixels decides the size.
    tall.image.height = 3000;
    const PdfFile file(document({block(QStringLiteral("c"), PageBlockKind::code, {}, lines.join(u'\n')),
                                 block(QStringLiteral("pb"), PageBlockKind::text, {}, QStringLiteral("Before picture")), tall}));
    const QString text = file.text();
    for (const QString& line : lines)
        EXPECT_TRUE(text.contains(line + u'\n')) << line.toStdString();
    ASSERT_GE(file.pageCount(), 3);
    // The picture's box is cut to the page's content area: 841.89 - 46 - 52
    // less the footer's line.
    const QRegularExpression drawn(QStringLiteral("([\\d.]+) 0 0 -([\\d.]+) [\\d.]+ [\\d.]+ cm\\n/Im0 Do"));
    // The pattern is the matrix that places the picture: width, two zeros, then the height with a
    // minus sign, as the image is flipped. The sign is outside the group, so the second capture is
    // a positive height.
    const auto m = drawn.match(file.streams());
    ASSERT_TRUE(m.hasMatch());
    EXPECT_LT(m.captured(2).toDouble(), 745);
    // The lower bound makes sure that the picture still fills the page: 841.89 - 46 - 52 is
    // 743.89, and only the footer's line may come off that.
    EXPECT_GT(m.captured(2).toDouble(), 700);
}

namespace {

// The words of a document that read as the given text, in order.
QList<PdfFile::Word> wordsNamed(const PdfFile& file, const QString& text)
{
    QList<PdfFile::Word> out;
    for (const PdfFile::Word& w : file.words()) {
        // Whole words only: "Ann" does not match "Ann," or a longer word, so the counts taken from
        // this list are exact.
        if (w.text == text)
            out.append(w);
    }
    return out;
}

} // namespace

// A lone "*" pair prints italic as the editor draws it, and a code block
// keeps each line's indent, tabs to stops of four.
TEST(PdfBlocksText, StarItalicsAndCodeIndentsPrintAsEdited)
{
    // The four lines start with no indent, four blanks, two tabs and two blanks, and the last
    // indents less than the one before it, so each indent has to be kept on its own.
    const QString code = QStringLiteral("def ready():\n    if armed:\n\t\tfire()\n  # note");
    // Only the first pair of stars is markup. Those between digits and those inside the backticks
    // have to print as they are.
    const PdfFile file(document({block(QStringLiteral("t"), PageBlockKind::text, {},
                                       QStringLiteral("Plain *slanted* words, 2*3*4 and `*kept*`")),
                                 block(QStringLiteral("c"), PageBlockKind::code, {}, code)}));
    const QString text = file.text().simplified();
    EXPECT_TRUE(text.contains(QStringLiteral("Plain slanted words, 2*3*4 and *kept*"))) << text.toStdString();
    QStringList faces;
    for (const PdfFile::Font& f : file.fonts())
        faces.append(f.name);
    EXPECT_TRUE(faces.contains(QStringLiteral("Helvetica-Oblique"))) << faces.join(u' ').toStdString();
    // The word is shown by an operator of its own, without its stars, apart from the upright words
    // around it.
    EXPECT_TRUE(file.streams().contains(QStringLiteral("(slanted) Tj")));

    // Courier 9 pt: 5.4 pt a column.
    const double column = 5.4;
    const QList<PdfFile::Word> def = wordsNamed(file, QStringLiteral("def"));
    ASSERT_EQ(def.size(), 1);
    // Each word is the first on its line, and "def" marks column 0. So "if" is due 4 x 5.4 = 21.6
    // pt to its right, "fire()" 43.2 and "#" 10.8; the tolerance of 0.2 is far below one column.
    const std::pair<const char*, int> indents[] = {{"if", 4}, {"fire()", 8}, {"#", 2}};
    for (const auto& [word, columns] : indents) {
        const QList<PdfFile::Word> found = wordsNamed(file, QString::fromLatin1(word));
        ASSERT_EQ(found.size(), 1) << word;
        EXPECT_NEAR(found[0].x - def[0].x, columns * column, 0.2) << word;
    }
}

// A table with one long cell keeps its other columns wide enough for their
// words, and the document stays short.
TEST(PdfBlocksText, LongTableCellLeavesTheOtherColumnsTheirWords)
{
    PageBlock table = block(QStringLiteral("tb"), PageBlockKind::table);
    table.cells = {{QStringLiteral("Step"), QStringLiteral("Owner"), QStringLiteral("Notes")}};
    // Only the first row has the long note, 3,600 characters; the other eleven hold "ok". A single
    // cell is thus enough to put the widths of the whole table to the test.
    for (int i = 0; i < 12; ++i)
        table.cells.append({QStringLiteral("Book the train tickets early"), QStringLiteral("Ann"),
                            i == 0 ? QString(QStringLiteral("a long note ")).repeated(300) : QStringLiteral("ok")});
    const PdfFile file(document({table}));
    EXPECT_LE(file.pageCount(), 3);
    EXPECT_EQ(wordsNamed(file, QStringLiteral("Owner")).size(), 1);
    EXPECT_EQ(wordsNamed(file, QStringLiteral("Ann")).size(), 12);
    // A word broken over two lines in a column too narrow for it would not be found whole, so
    // twelve hits mean that no row broke it.
    EXPECT_EQ(wordsNamed(file, QStringLiteral("tickets")).size(), 12);
    // The long column takes most of the width.
    const QList<PdfFile::Word> notes = wordsNamed(file, QStringLiteral("Notes"));
    ASSERT_EQ(notes.size(), 1);
    // The first two columns together take less than 200 of the 460 pt, which leaves more than 260
    // for the notes.
    EXPECT_LT(notes[0].x, 44 + 200);
}

// Wherever a page ends, a caption stays on the page of what it names: the
// title of a chart over it, the legend of a line chart and the caption of
// a picture under it, and the caption of a code block over its box.
TEST(PdfBlocksText, CaptionsStayWithWhatTheyName)
{
    QTemporaryDir dir;
    const QString picture = writePicture(dir, QStringLiteral("pic.png"), 60, 40);
    // "Alpha" marks the body of a chart, as "Overcaption" marks its title. Comparing the pages of
    // the two words tells whether they were parted.
    auto withBars = [](PageBlock b) {
        b.bars = {{QStringLiteral("Alpha"), 3}, {QStringLiteral("Beta"), 5}};
        return b;
    };
    PageBlock image = block(QStringLiteral("im"), PageBlockKind::image, QStringLiteral("Undercaption"));
    image.image.path = picture;
    image.image.height = 90;
    // The order matters: the six blocks with a title over them come first and the picture last, so
    // the index of a found caption is also the index of its block here.
    const QList<PageBlock> named{
        withBars(block(QStringLiteral("b"), PageBlockKind::chart, QStringLiteral("Overcaption"))),
        withBars(block(QStringLiteral("l"), PageBlockKind::chartLine, QStringLiteral("Overcaption"))),
        withBars(block(QStringLiteral("p"), PageBlockKind::chartPie, QStringLiteral("Overcaption"))),
        withBars(block(QStringLiteral("g"), PageBlockKind::progress, QStringLiteral("Overcaption"))),
        withBars(block(QStringLiteral("s"), PageBlockKind::stats, QStringLiteral("Overcaption"))),
        block(QStringLiteral("c"), PageBlockKind::code, QStringLiteral("Overcaption"), QStringLiteral("Alpha")),
        image,
    };
    int split = 0;
    // Moves the blocks down in steps of 6 pt, 31 documents in all, so that the page's end falls at
    // many different places in and around each block.
    for (double space = 560; space <= 740; space += 6) {
        // Every block on a page of its own, below spacers that push it
        // toward the page's end.
        TaskBlock t = test::scheduledTask(QStringLiteral("Captions"), kNow);
        QList<models::BlockPage> pages;
        for (qsizetype i = 0; i < named.size(); ++i) {
            // A spacer holds at most 300.
            PageBlock spacer = block(QStringLiteral("sp"), PageBlockKind::spacer);
            // Three equal spacers make up the distance, the largest being 740 / 3, or about 247
            // each.
            spacer.space = space / 3;
            models::PageLayout layout;
            layout.blocks = {spacer, spacer, spacer, named[i]};
            // The first block goes on the task's own page and the others on additional pages in
            // list order, so the words are read back in the order of the blocks.
            if (i == 0) {
                t.pageBlocksJson = layout.encode().value_or(QString());
                continue;
            }
            models::BlockPage page;
            page.id = QStringLiteral("p%1").arg(i);
            page.blocksJson = layout.encode().value_or(QString());
            pages.append(page);
        }
        t.additionalPagesJson = models::encodeAdditionalPages(pages);
        const PdfFile file(PdfExport::_taskBytes(t, {}, {}, false, kNow));
        const QList<PdfFile::Word> words = file.words();
        QList<int> over, under, alpha;
        for (const PdfFile::Word& w : words) {
            if (w.text == QStringLiteral("Overcaption"))
                over.append(w.page);
            else if (w.text == QStringLiteral("Undercaption"))
                under.append(w.page);
            else if (w.text.startsWith(QStringLiteral("Alpha")))
                alpha.append(w.page);
        }
        // Captions and bodies are paired by index, which holds only if each of the six blocks
        // gives exactly one of both.
        ASSERT_EQ(over.size(), 6) << space;
        ASSERT_EQ(alpha.size(), 6) << space;
        for (qsizetype i = 0; i < over.size(); ++i) {
            EXPECT_EQ(over[i], alpha[i]) << named[i].id.toStdString() << " after " << space;
            split += over[i] != alpha[i];
        }
        // The picture is on the caption's page.
        ASSERT_EQ(under.size(), 1) << space;
        const test::ToolRun images = test::runTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), file.path()});
        const QStringList rows = images.out.split(u'\n', Qt::SkipEmptyParts).mid(2);
        ASSERT_EQ(rows.size(), 1) << images.out.toStdString();
        // Column 0 of the listing is the page on which the picture is drawn, counted from 1 like
        // the page of a word.
        EXPECT_EQ(rows[0].simplified().section(u' ', 0, 0).toInt(), under[0]) << "picture after " << space;
    }
    EXPECT_EQ(split, 0);
}
