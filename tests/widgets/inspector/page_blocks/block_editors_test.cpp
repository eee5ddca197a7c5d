// The text, list, checklist, table and chart editors: the slash insert
// through the page, the code copy, the line lists' rows, the check mark,
// the table's widths and totals, the one live field moving over painted
// cells and bar rows, the chart painters on images, the bar values, the
// pie legend's scrolling, and big blocks that must not break them.
#include "widgets/inspector/section_fixture.h"

#include "models/pages/page_table.h"
#include "widgets/inspector/page_blocks/block_card.h"
#include "widgets/inspector/page_blocks/chart_editor.h"
#include "widgets/inspector/page_blocks/list_editors.h"
#include "widgets/inspector/page_blocks/table_editor.h"
#include "widgets/inspector/page_blocks/text_editors.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QFontMetricsF>
#include <QTest>
#include <QTextEdit>

namespace tavrin::widgets::page_blocks {
namespace {

using namespace test;
using models::PageBlockBar;
using models::PageBlockCheck;

QString s(const char* text) { return QString::fromUtf8(text); }

// An editor alone, its changes recorded and shown back to it as the page
// list would.
template <typename E>
struct Alone {
    // Before the window: an editor destroyed with it hands over what is
    // still being typed.
    QList<PageBlock> changes;
    QWidget window;
    // Owned by the window, which is its parent; this pointer is only for reaching it.
    E* editor = nullptr;

    // The extra arguments go between the change callback and the parent, which is where the text
    // and code editors take theirs.
    template <typename... Args>
    explicit Alone(const PageBlock& block, Args... args)
    {
        window.resize(480, 400);
        // As on the page: an editor's own change is not shown back to it.
        editor = new E(block, [this](const PageBlock& b) { changes.append(b); }, args..., &window);
        // The height is what the editor asks for at the same width, so nothing is cut off and
        // clicks can reach the last row.
        editor->setGeometry(0, 0, 460, editor->heightForWidth(460));
        window.show();
    }
};

class SlashInsert : public SectionTest {
protected:
    // Types the text at the end of the text block's field and hands it over.
    void typeInto(const QString& id, const QString& text)
    {
        // The cast gives null when the block has another kind of editor. The assert then leaves
        // only this helper, and the test that called it goes on.
        auto* editor = qobject_cast<TextEditor*>(section->card(id)->editor());
        ASSERT_NE(editor, nullptr);
        BlockField* field = editor->bodyField();
        field->editor()->setFocus();
        field->editor()->moveCursor(QTextCursor::End);
        // The text arrives in a single edit, and the editor looks for a command when it is handed
        // over, not key by key.
        field->editor()->insertPlainText(text);
        // Hands the text over now, so the test need not wait out the typing delay.
        field->flushPending();
        drainEvents(10);
    }
    // Names the top-level blocks of the last commit in page order. Blocks inside a group are not
    // included, and without a commit the result is empty.
    QString kinds() const
    {
        QStringList out;
        for (const PageBlock& b : commits.isEmpty() ? Blocks() : commits.last())
            out.append(models::toName(b.kind));
        return out.join(u' ');
    }
};

TEST_F(SlashInsert, ACommandAtTheEndBecomesABlockAfterTheText)
{
    struct Case {
        const char* typed;
        // What must remain in the text block. When a command is taken, the break in front of it
        // goes too, so Groceries\n/li\n leaves Groceries.
        const char* kept;
        const char* kinds;
    };
    // A command counts when it starts a line or follows something like a bracket, and ends with a
    // break. A letter before the slash, more text after the command or no break at all leaves the
    // text as typed.
    const Case cases[] = {
        {"Groceries\n/li\n", "Groceries", "text bullets"},
        {"(/todo\n", "(", "text checklist"},
        {"/pie\n", "", "text chartPie"},
        {"a/li\n", "a/li\n", "text"},
        {"/li x\n", "/li x\n", "text"},
        {"/li", "/li", "text"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.typed);
        // Each case reads the last commit, so those of the case before must be gone.
        commits.clear();
        host->show();
        make({blk("A", PageBlockKind::text)});
        typeInto("A", s(k.typed));
        ASSERT_FALSE(commits.isEmpty());
        EXPECT_EQ(kinds(), s(k.kinds));
        EXPECT_EQ(commits.last()[0].body, s(k.kept));
        auto* editor = qobject_cast<TextEditor*>(section->card("A")->editor());
        EXPECT_EQ(editor->bodyField()->text(), s(k.kept)) << "the field shows the shortened text";
        // A new list starts with one empty line, so there is at once something to type in.
        if (QString(s(k.kinds)).endsWith(s("bullets"))) {
            EXPECT_EQ(commits.last()[1].links, QStringList{QString()});
        }
        if (QString(s(k.kinds)).endsWith(s("chartPie"))) {
            EXPECT_EQ(commits.last()[1].bars.size(), 1);
        }
        // The next case builds a new section; the pointer is nulled so that nothing holds on to
        // the deleted one.
        delete section;
        section = nullptr;
    }
}

TEST_F(SlashInsert, ABlockInsertedAfterOneInAGroupGoesToThePagesEnd)
{
    host->show();
    make({blk("G", PageBlockKind::frame, {blk("A", PageBlockKind::text)}), blk("Z", PageBlockKind::divider)});
    // A sits inside the group G, so there is no place right after it at the top level. The new
    // block goes behind Z and not into the group.
    section->pageContents().insertAfter(s("A"), blk("N", PageBlockKind::bullets));
    ASSERT_FALSE(commits.isEmpty());
    // The brackets hold a group's children.
    EXPECT_EQ(shape(commits.last()), s("G[A] Z N"));
}

// A page around an editor that records what the editor inserts.
class RecordingPage : public QWidget, public PageContentsHost {
    Q_OBJECT

public:
    RecordingPage()
    {
        // Records the call and inserts nothing, so a test can see both the block and the place the
        // editor asked for.
        m_contents.insertAfter = [this](const QString& afterId, const PageBlock& b) { inserted.append({afterId, b}); };
    }
    // The editor is handed only a parent widget, so it finds this by looking for a host among the
    // widgets around it.
    const PageContents& pageContents() const override { return m_contents; }
    QList<std::pair<QString, PageBlock>> inserted;

private:
    PageContents m_contents;
};

TEST(TextEditor, ASlashTableStartsWithTheAddBarsGridAfterThisBlock)
{
    RecordingPage page;
    page.resize(400, 300);
    QList<PageBlock> changes;
    auto* editor = new TextEditor(blk("A", PageBlockKind::text), [&](const PageBlock& b) { changes.append(b); },
                                  QString(), 1, &page);
    editor->setGeometry(0, 0, 400, 100);
    page.show();
    BlockField* field = editor->bodyField();
    field->editor()->setFocus();
    field->editor()->insertPlainText(s("see /table\n"));
    field->flushPending();
    ASSERT_EQ(changes.size(), 1);
    // The space before the command goes along with it.
    EXPECT_EQ(changes[0].body, s("see"));
    ASSERT_EQ(page.inserted.size(), 1);
    EXPECT_EQ(page.inserted[0].first, s("A")) << "the page puts it after this block, or at its end";
    EXPECT_EQ(page.inserted[0].second.kind, PageBlockKind::table);
    // The grid is given as columns and then rows: three columns and two rows, all empty.
    EXPECT_EQ(page.inserted[0].second.cells, models::emptyGrid(3, 2)) << "a slash table can be edited";

    // Without a page around it, the command stays in the text.
    QWidget bare;
    QList<PageBlock> plain;
    auto* alone = new TextEditor(blk("B", PageBlockKind::text), [&](const PageBlock& b) { plain.append(b); },
                                 QString(), 1, &bare);
    // The parent is a plain widget that hosts no page, so there is nowhere to insert a block and
    // the text must stay whole.
    alone->bodyField()->editor()->insertPlainText(s("/todo\n"));
    alone->bodyField()->flushPending();
    ASSERT_EQ(plain.size(), 1);
    EXPECT_EQ(plain[0].body, s("/todo\n"));
}

TEST(CodeEditor, CopiesWhatIsStoredAndHidesTheButtonForBlankCode)
{
    PageBlock code = blk("C", PageBlockKind::code);
    // Only white space, which counts as nothing to copy.
    code.body = s("  \n");
    Alone<CodeEditor> blank(code, QString(), 1);
    EXPECT_TRUE(blank.editor->copyButton()->isHidden());

    code.body = s("print(1)");
    Alone<CodeEditor> a(code, QString(), 1);
    EXPECT_FALSE(a.editor->copyButton()->isHidden());
    a.editor->codeField()->editor()->setFocus();
    a.editor->codeField()->editor()->insertPlainText(s("typed "));
    // Called while the typed text is still pending, so the clipboard gets the body as last handed
    // over.
    a.editor->copyCode();
    EXPECT_EQ(QApplication::clipboard()->text(), s("print(1)")) << "not the last 350 ms of typing";
}

TEST(LinesEditor, NumbersFollowPositionsAndTheLastLineCanGo)
{
    PageBlock list = blk("N", PageBlockKind::numbered);
    list.links = {s("a"), s("b"), s("c"), s("d")};
    Alone<LinesEditor> n(list);
    // Removes from the front, so that every remaining entry changes its place: the fields and
    // numbers must follow the positions and not the old rows.
    n.editor->removeLine(0);
    ASSERT_EQ(n.changes.size(), 1);
    EXPECT_EQ(n.changes[0].links, (QStringList{s("b"), s("c"), s("d")}));
    EXPECT_EQ(n.editor->lineFields().size(), 3);
    EXPECT_EQ((QStringList{n.editor->markerText(0), n.editor->markerText(1), n.editor->markerText(2)}),
              (QStringList{s("1."), s("2."), s("3.")}));
    EXPECT_EQ(n.editor->lineFields()[0]->text(), s("b")) << "rows show the entry now at their place";

    PageBlock links = blk("L", PageBlockKind::links);
    links.links = {s("x")};
    Alone<LinesEditor> l(links);
    BlockField* line = l.editor->lineFields()[0];
    line->editor()->setFocus();
    line->editor()->moveCursor(QTextCursor::End);
    QTest::keyClicks(line->editor(), s("y"));
    // Enter skips the delay that other typing waits for, so no flush is needed before the count.
    QTest::keyClick(line->editor(), Qt::Key_Return);
    ASSERT_EQ(l.changes.size(), 1) << "Enter in a links line hands it over at once";
    EXPECT_EQ(l.changes[0].links, QStringList{s("xy")});
    // Taking out the only line leaves no rows, and the add button must remain or the list could
    // not be filled again.
    l.editor->removeLine(0);
    EXPECT_TRUE(l.editor->lineFields().isEmpty());
    EXPECT_FALSE(l.editor->addButton()->isHidden());
    EXPECT_EQ(l.editor->addButton()->label(), s("Add link"));
}

TEST(ChecklistEditor, TheMarkSuitsTheAccentAndATickKeepsAPendingText)
{
    // The mark contrasts with the accent: a light cream gets a nearly black mark, the violet below
    // a nearly white one.
    EXPECT_EQ(ChecklistBlockEditor::checkMarkColor(0xFFF3EDE0), 0xFF141312u);
    EXPECT_EQ(ChecklistBlockEditor::checkMarkColor(0xFF8B5CF6), 0xFFFAF8F5u);

    PageBlock list = blk("K", PageBlockKind::checklist);
    list.checks = {PageBlockCheck{s("buy"), false}};
    Alone<ChecklistBlockEditor> c(list);
    BlockField* step = c.editor->stepFields()[0];
    step->editor()->setFocus();
    step->editor()->moveCursor(QTextCursor::End);
    QTest::keyClicks(step->editor(), s(" milk"));
    // The step still has milk pending. The tick is written with the stored text buy, and the
    // typing is neither lost nor pushed out early.
    c.editor->toggle(0);
    ASSERT_EQ(c.changes.size(), 1);
    EXPECT_TRUE(c.changes[0].checks[0].done);
    EXPECT_EQ(c.changes[0].checks[0].text, s("buy"));
    EXPECT_EQ(c.editor->checkBox(0)->toolTip(), s("Mark not done"));
    // The late text is built on the ticked entry; had the field kept the block from before the
    // tick, this would take the tick back.
    step->flushPending();
    ASSERT_EQ(c.changes.size(), 2);
    EXPECT_EQ(c.changes[1].checks[0], (PageBlockCheck{s("buy milk"), true})) << "the tick stays";
}

TEST(TableEditor, WidthsTotalsAndRaggedRows)
{
    EXPECT_EQ(measureColumnWidths({{QString(), s("x")}, {QString(300, u'w'), QString()}}),
              (QList<double>{260, 84}));
    EXPECT_TRUE(measureColumnWidths({}).isEmpty());

    PageBlock table = blk("T", PageBlockKind::table);
    table.totals = true;
    table.cells = {{s("Item"), s("Qty"), s("Price")}, {s("pen"), s("12 apples"), s("0.1")}, {s("ink"), s("3"), s("0.2")}};
    Alone<TableEditor> t(table);
    ASSERT_TRUE(t.editor->totals());
    // The header is not summed and 12 apples is not a number, so Qty comes to 3. The price 0.1 +
    // 0.2 reads 0.3, without the tail that binary fractions leave.
    EXPECT_EQ(*t.editor->totals(), (QStringList{s("Total"), s("3"), s("0.3")}));
    // Sums line up: every digit of the totals face is one width.
    const QFontMetricsF totalsFace(tableTotalsFont());
    // With digits of one width, numbers of equal length line up under each other in the totals
    // row.
    for (const char* digits : {"0000", "1111", "7777"})
        EXPECT_DOUBLE_EQ(totalsFace.horizontalAdvance(s(digits)), totalsFace.horizontalAdvance(s("8888"))) << digits;
    EXPECT_EQ(tableTotalsFont().weight(), QFont::Bold);
    // Hints count columns from 1 while the indices start at 0.
    EXPECT_EQ(t.editor->cell(0, 0)->params().hint, s("Col 1"));
    EXPECT_EQ(t.editor->cell(0, 0)->params().style->weight, QFont::Bold);

    PageBlock header = blk("H", PageBlockKind::table);
    header.totals = true;
    // A single row is the header, so nothing is left to add up.
    header.cells = {{s("1"), s("2")}};
    Alone<TableEditor> h(header);
    EXPECT_FALSE(h.editor->totals()) << "one row: no totals";

    PageBlock ragged = blk("R", PageBlockKind::table);
    ragged.cells = {{s("a"), s("b")}, {s("c")}, {s("d"), s("e"), s("f")}};
    Alone<TableEditor> r(ragged);
    r.editor->setCell(1, 1, s("x"));
    ASSERT_EQ(r.changes.size(), 1);
    // The write brings the rows to the two columns of the first one: the short row gains a place
    // for the x and the third row ends at e.
    EXPECT_EQ(r.changes[0].cells, (QList<QStringList>{{s("a"), s("b")}, {s("c"), s("x")}, {s("d"), s("e")}}));
    // Row 9 does not exist; the write is dropped and not used to grow the table.
    r.editor->setCell(9, 0, s("nowhere"));
    EXPECT_EQ(r.changes.size(), 1);

    // A sort from the toolbar: unfocused cells show the text now at their
    // place, painted or under the live field.
    ASSERT_NE(r.editor->openCell(1, 0, false), nullptr);
    EXPECT_EQ(r.editor->cell(1, 0)->text(), s("c"));
    PageBlock sorted = r.changes[0];
    // False sorts downwards and the header stays on top, so d comes before c.
    sorted.cells = models::sortTableRows(sorted.cells, 0, false);
    r.editor->showBlock(sorted, std::nullopt);
    // The live field stays at row 1 and takes the text now there; keeping the old c would write it
    // over d with the next edit.
    EXPECT_EQ(r.editor->cell(1, 0)->text(), s("d"));
    EXPECT_EQ(r.editor->cellText(1, 0), s("d"));
    EXPECT_EQ(r.editor->cellText(2, 1), s("x"));

    PageBlock none = blk("E", PageBlockKind::table);
    Alone<TableEditor> e(none);
    EXPECT_EQ(e.editor->heightForWidth(400), 0) << "a table without cells shows nothing";
    // With no grid there is nothing to extend, so neither call reports a change.
    e.editor->addRow();
    e.editor->addColumn();
    EXPECT_TRUE(e.changes.isEmpty());
}

// The cells are painted; one field moves to the cell clicked or stepped to,
// and what was typed reaches the cell it was typed in.
TEST(TableEditor, OneLiveFieldMovesOverThePaintedCells)
{
    PageBlock table = blk("T", PageBlockKind::table);
    table.cells = {{s("Item"), QString()}, {s("pen"), s("2")}, {s("ink"), s("3")}};
    Alone<TableEditor> t(table);
    EXPECT_EQ(t.editor->findChildren<BlockField*>().size(), 1);
    // The point holds column and then row, while cell, cellText and openCell take the row first.
    EXPECT_EQ(t.editor->currentCell(), QPoint(0, 0));
    // The same text edit serves the whole table, so this pointer stays good while the field moves
    // from cell to cell.
    QTextEdit* edit = t.editor->cell(0, 0)->editor();

    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QPoint to; // column, row
    };
    const Step steps[] = {
        {Qt::Key_Tab, Qt::NoModifier, {1, 0}},
        {Qt::Key_Tab, Qt::NoModifier, {0, 1}},       // on to the next row
        {Qt::Key_Backtab, Qt::ShiftModifier, {1, 0}}, // back to the row above
        {Qt::Key_Down, Qt::NoModifier, {1, 1}},
        {Qt::Key_Down, Qt::NoModifier, {1, 2}},
        {Qt::Key_Down, Qt::NoModifier, {1, 2}},     // the last row
        {Qt::Key_Right, Qt::NoModifier, {1, 2}},    // the last column
        {Qt::Key_Tab, Qt::NoModifier, {1, 2}},      // the last cell: Tab leaves the table
        {Qt::Key_Up, Qt::NoModifier, {1, 1}},
    };
    // Each step starts where the one before ended, so the order of the list matters.
    for (const Step& step : steps) {
        QTest::keyClick(edit, step.key, step.modifiers);
        EXPECT_EQ(t.editor->currentCell(), step.to) << step.to.x() << "," << step.to.y();
        EXPECT_EQ(edit->toPlainText(), t.editor->cellText(step.to.y(), step.to.x())) << "no tab typed";
    }
    // Left leaves the cell only from the start of its text, Right only from its end.
    edit->moveCursor(QTextCursor::Start);
    // The caret is at the start of the 2, so Left leaves for pen in the column before and puts the
    // caret at the end of that text.
    QTest::keyClick(edit, Qt::Key_Left);
    EXPECT_EQ(t.editor->currentCell(), QPoint(0, 1));
    EXPECT_EQ(edit->toPlainText(), s("pen"));
    QTest::keyClick(edit, Qt::Key_Left);
    // The Left before this went inside pen, so this Right only returns to its end. The next Right
    // finds no more text and moves on.
    QTest::keyClick(edit, Qt::Key_Right);
    EXPECT_EQ(t.editor->currentCell(), QPoint(0, 1)) << "the caret moved inside \"pen\"";
    QTest::keyClick(edit, Qt::Key_Right);
    EXPECT_EQ(t.editor->currentCell(), QPoint(1, 1));
    EXPECT_EQ(edit->textCursor().position(), 0);
    QTest::keyClick(edit, Qt::Key_Left);
    EXPECT_EQ(t.editor->currentCell(), QPoint(0, 1));
    EXPECT_TRUE(t.changes.isEmpty()) << "moving types nothing";

    // Typed text reaches its own cell when the field moves on.
    QTest::keyClicks(edit, s("s"));
    QTest::keyClick(edit, Qt::Key_Down);
    ASSERT_EQ(t.changes.size(), 1);
    EXPECT_EQ(t.changes[0].cells[1][0], s("pens"));
    EXPECT_EQ(t.editor->currentCell(), QPoint(0, 2));
    EXPECT_EQ(edit->toPlainText(), s("ink"));
    EXPECT_EQ(t.editor->cellText(1, 0), s("pens"));
    // The field has served other cells before. If its undo history came along, undoing here would
    // bring their text into this cell.
    edit->undo();
    EXPECT_EQ(edit->toPlainText(), s("ink")) << "nothing of the old cell to undo";

    // A click opens the cell under it.
    const QRect box = t.editor->cellRect(1, 1);
    QTest::mouseClick(t.editor->gridView(), Qt::LeftButton, {}, box.center());
    EXPECT_EQ(t.editor->currentCell(), QPoint(1, 1));
    EXPECT_EQ(edit->toPlainText(), s("2"));
    EXPECT_EQ(t.editor->cell(1, 1)->params().style->weight, QFont::Normal);
    EXPECT_TRUE(t.editor->cell(1, 1)->params().hint.isEmpty());
    EXPECT_EQ(t.changes.size(), 1) << "nothing typed there";

    // A painted cell looks as the field over it does.
    t.editor->openCell(2, 0, false);
    const QRect pen = t.editor->cellRect(1, 0);
    // The field has just been moved to the ink row, so this picture shows pen as painted; the next
    // one shows the same area with the field over it.
    const QImage painted = t.editor->gridView()->grab(pen).toImage();
    t.editor->openCell(1, 0, false);
    const QImage live = t.editor->gridView()->grab(pen).toImage();
    int differ = 0;
    for (int y = 0; y < painted.height(); ++y)
        for (int x = 0; x < painted.width(); ++x)
            differ += painted.pixel(x, y) != live.pixel(x, y);
    EXPECT_EQ(differ, 0);
    // Two blank pictures would be equal as well, so this counts the pixels that differ from the
    // corner to show that there is text.
    int inked = 0;
    for (int y = 0; y < painted.height(); ++y)
        for (int x = 0; x < painted.width(); ++x)
            inked += painted.pixel(x, y) != painted.pixel(0, 0);
    EXPECT_GT(inked, 20) << "\"pen\" is drawn";
}

TEST(ChartPainters, TheLineAndTheRingOnImages)
{
    const QList<PageBlockBar> bars{{s("a"), 2}, {s("b"), -2}, {s("c"), 6}};
    const LineChartPainter line(bars, 0xFFF3EDE0, 0xFF121212);
    // The plot keeps 8 pixels free on each side. Values from -2 to 6 run from y 102 up to 8, so 2
    // lies halfway, at 55.
    EXPECT_EQ(line.points({216, 110}), (QList<QPointF>{{8, 55}, {108, 102}, {208, 8}}));
    // One point has no width to spread over, so it goes in the middle: 216 / 2 is 108.
    const QList<QPointF> one = LineChartPainter({{s("one"), 5}}, 0, 0).points({216, 110});
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0].x(), 108);
    QImage image(216, 110, QImage::Format_ARGB32);
    image.fill(0xFF000000);
    {
        QPainter p(&image);
        // All values are equal, so the range is zero; the drawing must cope with that without
        // dividing by it. The painter ends with this block, before the pixels are read.
        LineChartPainter({{s("a"), 0}, {s("b"), 0}}, 0xFFF3EDE0, 0xFF808080).paint(p, QRectF(0, 0, 216, 110));
    }
    EXPECT_EQ(image.pixel(60, 30), 0xFF000000u);
    EXPECT_EQ(image.pixel(160, 8), 0xFF808080u) << "the top grid line";

    const QList<PageBlockBar> pie{{s("a"), 3}, {s("b"), 0}, {s("c"), 17}, {s("d"), -4}, {s("e"), 20}};
    QImage ring(118, 118, QImage::Format_ARGB32);
    ring.fill(0xFF000000);
    {
        QPainter p(&ring);
        // 40 is the sum of the values above zero: 3, 17 and 20. The zero and the negative one get
        // no slice.
        PieChartPainter(pie, 40, true, 0xFF121212).paint(p, QRectF(0, 0, 118, 118));
    }
    // Slices run clockwise from the top. The first takes 3/40 of the circle, or 27 degrees, and
    // this pixel lies about 13 degrees round.
    EXPECT_EQ(ring.pixel(70, 13), 0xFF3987E5u);
    // About 103 degrees round, inside the slice of 17 that ends at 180; the pixel after it, at
    // 270, is in the slice of 20.
    EXPECT_EQ(ring.pixel(105, 70), 0xFF199E70u);
    EXPECT_EQ(ring.pixel(12, 59), 0xFFD55181u);
    // The middle is a hole and keeps the background.
    EXPECT_EQ(ring.pixel(59, 59), 0xFF000000u);

    PageBlock chart = blk("P", PageBlockKind::chartPie);
    chart.bars = pie;
    Alone<ChartEditor> editor(chart);
    QStringList shares;
    for (const auto& [label, share] : editor.editor->legend())
        shares.append(share);
    // The shares are 7.5, 42.5 and 50 percent. Each is rounded by itself, so together they may
    // come to 101. The bars without a slice are not listed.
    EXPECT_EQ(shares, (QStringList{s("8%"), s("43%"), s("50%")}));
}

TEST(ChartEditor, ValuesFillsTilesAndTheLinkedNote)
{
    PageBlock progress = blk("G", PageBlockKind::progress);
    progress.bars = {{s("done"), 73}, {s("over"), 150}, {s("neg"), -5}};
    Alone<ChartEditor> g(progress);
    // A value is a percentage, divided by 100 and then held between 0 and 1, so 150 fills the bar
    // and -5 leaves it empty.
    EXPECT_DOUBLE_EQ(g.editor->fillOf(0), 0.73);
    EXPECT_DOUBLE_EQ(g.editor->fillOf(1), 1.0);
    EXPECT_DOUBLE_EQ(g.editor->fillOf(2), 0.0);

    PageBlock stats = blk("S", PageBlockKind::stats);
    stats.bars = {{s("count"), 12}, {QString(), 0.125}};
    Alone<ChartEditor> st(stats);
    // A tile is the figure and then its label; a missing label shows as a dash.
    EXPECT_EQ(st.editor->tiles(), (QList<std::pair<QString, QString>>{{s("12"), s("count")}, {s("0.125"), s("\u2014")}}));
    EXPECT_EQ(st.editor->addButton()->label(), s("Add figure"));

    // A decimal comma, a number too large for a double, not-a-number and blanks all read as 0, so
    // a stored value is always finite.
    for (const char* typed : {"3,5", "1e400", "nan", "  "})
        EXPECT_EQ(readBarValue(s(typed)), 0) << typed;
    EXPECT_EQ(readBarValue(s(" 2.5 ")), 2.5);
    // Zero is shown as an empty field, so the user need not delete a 0 before typing.
    EXPECT_EQ(barValueText(0), QString());
    EXPECT_EQ(barValueText(12), s("12"));

    PageBlock bar = blk("B", PageBlockKind::chart);
    bar.bars = {{s("a"), 1}};
    Alone<ChartEditor> b(bar);
    BlockField* value = b.editor->openBar(0, BarPart::value);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(b.editor->valueField(0), value);
    value->editor()->setFocus();
    value->editor()->selectAll();
    QTest::keyClicks(value->editor(), s("3,5"));
    value->flushPending();
    ASSERT_EQ(b.changes.size(), 1);
    EXPECT_EQ(b.changes[0].bars[0].value, 0);

    PageBlock linked = blk("L", PageBlockKind::chart);
    // A source makes the table the owner of the numbers, so the chart offers no rows, no field and
    // no add button.
    linked.sourceId = s("T");
    linked.bars = {{s("from table"), 4}};
    Alone<ChartEditor> l(linked);
    EXPECT_EQ(l.editor->linkedNote(), s("Reading from a table \u2014 edit the numbers there"));
    EXPECT_EQ(l.editor->labelField(0), nullptr) << "no bar rows";
    EXPECT_EQ(l.editor->openBar(0, BarPart::label), nullptr);
    EXPECT_TRUE(l.editor->addButton()->isHidden());
}

// The bar rows are painted under one live field; what was typed reaches its
// own bar when the field moves; the remove glyph acts on a tap.
TEST(ChartEditor, OneLiveFieldMovesOverThePaintedRows)
{
    PageBlock chart = blk("B", PageBlockKind::chart);
    chart.bars = {{s("a"), 1}, {s("b"), 2}, {s("c"), 3}};
    Alone<ChartEditor> b(chart);
    // One is the block's title, the other is the live field that the rows share.
    EXPECT_EQ(b.editor->findChildren<BlockField*>().size(), 2);
    BlockField* field = b.editor->labelField(0);
    ASSERT_NE(field, nullptr);
    QTextEdit* edit = field->editor();
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int bar;
        BarPart part;
    };
    const Step steps[] = {
        {Qt::Key_Tab, Qt::NoModifier, 0, BarPart::value},
        {Qt::Key_Tab, Qt::NoModifier, 1, BarPart::label},
        {Qt::Key_Down, Qt::NoModifier, 2, BarPart::label},
        {Qt::Key_Down, Qt::NoModifier, 2, BarPart::label},
        {Qt::Key_Tab, Qt::NoModifier, 2, BarPart::value},
        {Qt::Key_Tab, Qt::NoModifier, 2, BarPart::value}, // the last: Tab leaves the rows
        {Qt::Key_Backtab, Qt::ShiftModifier, 2, BarPart::label},
        {Qt::Key_Up, Qt::NoModifier, 1, BarPart::label},
    };
    for (const Step& step : steps) {
        QTest::keyClick(edit, step.key, step.modifiers);
        // These return the field only for the place it is at now and null elsewhere, so comparing
        // pointers tells where it went.
        const BlockField* at = step.part == BarPart::label ? b.editor->labelField(step.bar) : b.editor->valueField(step.bar);
        EXPECT_EQ(at, field) << step.bar;
    }
    EXPECT_EQ(edit->toPlainText(), s("b"));
    QTest::keyClicks(edit, s("x"));
    // The click moves the field to another row, which must first hand bx over to the bar it was
    // typed in.
    QTest::mouseClick(b.editor, Qt::LeftButton, {}, b.editor->valueRect(2).center());
    ASSERT_EQ(b.changes.size(), 1);
    EXPECT_EQ(b.changes[0].bars[1].label, s("bx"));
    EXPECT_EQ(b.editor->valueField(2), field);
    EXPECT_EQ(edit->toPlainText(), s("3"));

    // A tap just outside the glyph's round touch area does nothing.
    const QRect remove = b.editor->removeRect(0);
    // This is about 15.6 pixels from the centre: in the corner of a square around the glyph but
    // outside the circle.
    QTest::mouseClick(b.editor, Qt::LeftButton, {}, remove.center() + QPoint(11, 11));
    EXPECT_EQ(b.changes.size(), 1);
    QTest::mouseClick(b.editor, Qt::LeftButton, {}, remove.center());
    ASSERT_EQ(b.changes.size(), 2);
    EXPECT_EQ(b.changes[1].bars.size(), 2);
    // The rows move up by one, and the edit made before the removal moves with its bar.
    EXPECT_EQ(b.changes[1].bars[0].label, s("bx"));
    // The field was on bar 2, and with two bars left the last index is 1, so it has to find a new
    // place.
    EXPECT_EQ(b.editor->valueField(2), nullptr) << "that row went";
    EXPECT_NE(b.editor->labelField(0), nullptr) << "back to the first label";
}

// A pie legend taller than the ring scrolls, by its bar or the wheel, and
// hands the wheel on at its end.
TEST(ChartEditor, APieLegendTallerThanTheRingScrolls)
{
    PageBlock pie = blk("P", PageBlockKind::chartPie);
    pie.bars = {{s("a"), 1}, {s("b"), 2}};
    Alone<ChartEditor> small(pie);
    EXPECT_TRUE(small.editor->legendScrollBar()->isHidden());
    for (int i = 0; i < 30; ++i)
        pie.bars.append({s("bar ") + QString::number(i), 1});
    Alone<ChartEditor> tall(pie);
    QScrollBar* legend = tall.editor->legendScrollBar();
    ASSERT_FALSE(legend->isHidden());
    EXPECT_GT(legend->maximum(), 0);
    const QRectF picture = tall.editor->pictureRect();
    // The legend's area: right of the ring, which is 118 wide, and a gap of 14. The 132 taken off
    // the width is the two together.
    const QRect list(int(picture.left()) + 118 + 14, int(picture.top()), int(picture.width()) - 132, 118);
    const QImage top = tall.editor->grab(list).toImage();
    const QPointF inside = QRectF(list).center();
    // An angle of -120 is one notch of a common mouse wheel, turned down.
    QWheelEvent wheel(inside, tall.editor->mapToGlobal(inside), {}, {0, -120}, Qt::NoButton, {}, Qt::NoScrollPhase,
                      false);
    // sendEvent returns after the event is handled, so its accepted flag can be read on the next
    // lines.
    QApplication::sendEvent(tall.editor, &wheel);
    EXPECT_GT(legend->value(), 0);
    EXPECT_TRUE(wheel.isAccepted());
    EXPECT_NE(tall.editor->grab(list).toImage(), top) << "the lines moved";
    legend->setValue(legend->maximum());
    QWheelEvent more(inside, tall.editor->mapToGlobal(inside), {}, {0, -120}, Qt::NoButton, {}, Qt::NoScrollPhase,
                     false);
    QApplication::sendEvent(tall.editor, &more);
    EXPECT_EQ(legend->value(), legend->maximum());
    // An ignored wheel event is passed on by Qt to the parent widget; accepting it here would stop
    // the page from scrolling over the legend.
    EXPECT_FALSE(more.isAccepted()) << "the page scrolls on";
}

TEST(BlockEditors, ATableOfFiveThousandCellsScrolls)
{
    PageBlock table = blk("T", PageBlockKind::table);
    // Fifty columns by a hundred rows, so the last cell opened below is row 99, column 49.
    table.cells = models::emptyGrid(50, 100);
    Alone<TableEditor> t(table);
    EXPECT_GT(t.editor->scrollArea()->widget()->width(), 460) << "it scrolls sideways";
    // Forces a full paint before the field moves, and the grab at the end does the same with the
    // field far away.
    t.editor->grab();
    BlockField* far = t.editor->openCell(99, 49, false);
    ASSERT_NE(far, nullptr);
    EXPECT_EQ(t.editor->cell(99, 49), far);
    EXPECT_GT(t.editor->scrollArea()->horizontalScrollBar()->value(), 0) << "the far cell is scrolled to";
    EXPECT_EQ(t.editor->findChildren<BlockField*>().size(), 1) << "one live field, the rest painted";
    t.editor->grab();
}

TEST(BlockEditors, AChartOfTenThousandBarsAndALongStep)
{
    QList<PageBlockBar> many;
    for (int i = 0; i < 10'000; ++i)
        many.append({QString::number(i), double(i % 17)});
    QImage image(600, 110, QImage::Format_ARGB32);
    {
        QPainter p(&image);
        // Far more points than pixels across; here it is enough that the painting finishes.
        LineChartPainter(many, 0xFFF3EDE0, 0xFF121212).paint(p, QRectF(0, 0, 600, 110));
    }
    // Through the editors themselves, in a page that scrolls.
    for (const PageBlockKind kind : {PageBlockKind::chartLine, PageBlockKind::chartPie, PageBlockKind::stats}) {
        SCOPED_TRACE(models::toName(kind).toStdString());
        PageBlock chart = blk("C", kind);
        chart.bars = many;
        QScrollArea page;
        page.resize(480, 400);
        auto* editor = new ChartEditor(chart, [](const PageBlock&) {});
        editor->resize(460, editor->heightForWidth(460));
        // The scroll area takes ownership of the editor, so it goes with the page at the end of
        // each pass.
        page.setWidget(editor);
        page.show();
        drainEvents(5);
        // At least 16 pixels for each bar: the rows all have their place in the height, though
        // only two fields exist.
        EXPECT_GT(editor->height(), 10'000 * 16);
        EXPECT_EQ(editor->findChildren<BlockField*>().size(), 2) << "the title and one live bar field";
        page.grab();
        QScrollBar* down = page.verticalScrollBar();
        down->setValue(down->maximum());
        page.grab();
        const QRect last = editor->valueRect(9'999);
        // The rectangle is in the editor's coordinates; taking off the scroll value gives the
        // place within the viewport.
        EXPECT_TRUE(page.viewport()->rect().contains(last.translated(0, -down->value()).center()));
        QTest::mouseClick(editor, Qt::LeftButton, {}, last.center());
        BlockField* value = editor->valueField(9'999);
        ASSERT_NE(value, nullptr) << "a click opens the value under it";
        // 9999 is 17 times 588 and 3 over, so the last bar's value is 3.
        EXPECT_EQ(value->text(), s("3"));
        ASSERT_NE(editor->openBar(0, BarPart::label, false), nullptr);
        EXPECT_LT(down->value(), down->maximum()) << "the first row is scrolled to";
        page.grab();
        if (kind == PageBlockKind::chartPie) {
            QScrollBar* legend = editor->legendScrollBar();
            EXPECT_FALSE(legend->isHidden()) << "the legend scrolls";
            legend->setValue(legend->maximum());
            editor->grab();
        }
    }

    PageBlock list = blk("K", PageBlockKind::checklist);
    list.checks = {PageBlockCheck{QString(100'000, u's'), false}};
    Alone<ChecklistBlockEditor> k(list);
    // A very long step must come into its field whole, without being cut.
    EXPECT_EQ(k.editor->stepFields()[0]->text().size(), 100'000);
}

} // namespace
} // namespace tavrin::widgets::page_blocks

namespace tavrin::widgets::page_blocks {
namespace {

// On the page, an editor's own change is written but not shown back to it:
// the editor shows it itself and builds the next edit on it.
class EditorsOnThePage : public test::SectionTest {};

TEST_F(EditorsOnThePage, TheTableShowsItsOwnEditsAndBuildsTheNextOnThem)
{
    PageBlock table = test::blk("T", PageBlockKind::table);
    table.totals = true;
    table.cells = {{QStringLiteral("Item"), QStringLiteral("Qty")}, {QStringLiteral("pen"), QStringLiteral("2")}};
    host->show();
    make({table});
    auto* editor = qobject_cast<TableEditor*>(section->card(QStringLiteral("T"))->editor());
    ASSERT_NE(editor, nullptr);
    // Replaces the whole text in one edit, so nothing of the old cell is left in front or behind.
    const auto typeOver = [](BlockField* field, const QString& text) {
        field->editor()->selectAll();
        field->editor()->insertPlainText(text);
    };
    typeOver(editor->openCell(1, 1), QStringLiteral("5"));
    typeOver(editor->openCell(1, 0), QStringLiteral("ink")); // the move hands "5" over first
    // No further move follows the second edit, so it has to be handed over by hand.
    editor->cell(1, 0)->flushPending();
    ASSERT_GE(commits.size(), 2);
    // Shows that the editor built the second change on its own first one: the page never handed
    // the 5 back, so an edit based on the block first given would bring back the 2.
    EXPECT_EQ(commits.last()[0].cells,
              (QList<QStringList>{{QStringLiteral("Item"), QStringLiteral("Qty")}, {QStringLiteral("ink"), QStringLiteral("5")}}))
        << "the second edit kept the first";
    ASSERT_TRUE(editor->totals());
    // The totals come from the edited cells as well: 5 and not the 2 the table began with.
    EXPECT_EQ(*editor->totals(), (QStringList{QStringLiteral("Total"), QStringLiteral("5")}));

    const int before = editor->gridView()->height();
    editor->addRow();
    // The header, the ink row and the new empty one.
    EXPECT_EQ(commits.last()[0].cells.size(), 3);
    EXPECT_GT(editor->gridView()->height(), before) << "the new row shows";
    EXPECT_EQ(editor->cellText(1, 0), QStringLiteral("ink"));
}

} // namespace
} // namespace tavrin::widgets::page_blocks

#include "block_editors_test.moc"
