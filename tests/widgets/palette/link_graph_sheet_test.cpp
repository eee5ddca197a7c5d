// The knowledge graph: the canvas arithmetic (dot sizes, edge bends, zoom
// and pan bounds) without widgets, the edge painter on an image, and the
// sheet over the app's repository: counts, the toggle, the filter message,
// the hover footer and a click on a tray task.
#include "widgets/app_scope_fixture.h"

#include "models/text/block_link.h"
#include "state/workspace/timeline_viewport.h"
#include "state/workspace/workspace_state.h"
#include "theme/tavrix_colors.h"
#include "widgets/palette/link_graph_sheet.h"
#include "widgets/palette/sheet_body.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include <cmath>
#include <cstdlib>

namespace tavrin::widgets::palette {
namespace {

// Checks the knowledge graph from its arithmetic up to the working sheet. The canvas tests call
// sizing, bending and zooming functions directly with hand-computed numbers, or paint into images
// and read the pixels back. The sheet tests write blocks through a fixture, wait until the
// provider's list holds as many rows as were written, and then open the sheet and wait while it is
// busy. From there they read its texts, or send pointer events to points worked out from a node's
// place and the current zoom. The row count and the sheet's result live in the fixture, so a test
// that writes a new row by itself must raise the count before opening.
QString s(const char* text) { return QString::fromUtf8(text); }

// Places are fractions of the canvas, not pixels: 0.25 on a canvas 400 wide is x 100. The id
// doubles as the title, and linkCount is simply what the caller says, so it need not agree with
// the edges a test adds.
models::GraphNode node(const char* id, double x, double y, int links = 1)
{
    models::GraphNode n;
    n.id = s(id);
    n.title = s(id);
    n.x = x;
    n.y = y;
    n.linkCount = links;
    n.color = 0xFF336699;
    return n;
}

TEST(LinkGraphCanvas, DotsGrowWithLinksWithinTheirBounds)
{
    // Each pair is a link count and its expected diameter. 6 and 40 links both give 26, which pins
    // the upper bound, and 0 links still gives a dot of 9.
    const struct {
        int links;
        double diameter;
    } cases[] = {{0, 9}, {1, 13.5}, {2, 16}, {6, 26}, {40, 26}};
    for (const auto& k : cases)
        EXPECT_DOUBLE_EQ(graphDotDiameter(k.links), k.diameter) << k.links;
    // The column hangs the title below a dot centred on the node's point.
    const QRectF column = graphNodeColumn(node("a", 0.5, 0.5, 0), QSizeF(400, 400));
    // The node sits at (200, 200). The column is 104 wide, so its left is 200 - 52 = 148; the dot
    // without links is 9 across, so its top is 200 - 4.5 = 195.5.
    EXPECT_EQ(column.topLeft(), QPointF(148, 195.5));
    EXPECT_DOUBLE_EQ(column.width(), 104);
}

TEST(LinkGraphCanvas, ZoomStaysWithinItsScalesAndTheMarginKeepsTheViewCovered)
{
    GraphZoom zoom;
    zoom.setSizes(QSizeF(600, 410), QSizeF(600, 410));
    zoom.zoomAt(QPointF(300, 205), 2);
    EXPECT_DOUBLE_EQ(zoom.scale, 2);
    // The point under the pointer stays put.
    EXPECT_EQ(zoom.toContent(QPointF(300, 205)), QPointF(300, 205));
    // Zooming multiplies the present scale: 2 times 100 would be 200, and the upper bound holds it
    // at 3.
    zoom.zoomAt(QPointF(300, 205), 100);
    EXPECT_DOUBLE_EQ(zoom.scale, 3);

    // View and content are both 600 by 410, and the margin is 120 at scale 1. At 0.65 the content
    // is 390 by 266.5 with a margin of 78. Across, 390 + 156 = 546 is less than 600, so it is
    // centred at (600 - 390) / 2 = 105. Down, 266.5 + 156 = 422.5 does cover 410, so the pan of 40
    // is raised to the lowest offset allowed, 410 - 266.5 - 78 = 65.5.
    const struct {
        double scale;
        QPointF pan;
        QPointF offset;
    } cases[] = {
        {1, {500, 500}, {120, 120}},      // at most the margin past the left and top edges
        {1, {-900, -900}, {-120, -120}},  // and past the right and bottom ones
        {2, {1000, 0}, {240, 0}},         // the margin scales with the content
        {0.65, {40, 40}, {105, 65.5}},    // too narrow to cover: centred across
    };
    for (const auto& k : cases) {
        GraphZoom z;
        z.setSizes(QSizeF(600, 410), QSizeF(600, 410));
        // Scale and offset are set by hand so that panBy alone decides the result; zoomAt would
        // move the offset as well.
        z.scale = k.scale;
        z.offset = QPointF();
        z.panBy(k.pan);
        EXPECT_NEAR(z.offset.x(), k.offset.x(), 1e-9) << k.scale;
        EXPECT_NEAR(z.offset.y(), k.offset.y(), 1e-9) << k.scale;
    }
    GraphZoom low;
    low.setSizes(QSizeF(600, 410), QSizeF(600, 410));
    low.zoomAt(QPointF(0, 0), 0.01);
    EXPECT_DOUBLE_EQ(low.scale, GraphZoom::kMinScale);
}

TEST(LinkGraphCanvas, AnEdgeBowsTowardsTheCentreAndOneToAMissingNodeIsNotDrawn)
{
    // The middle of the chord is (200, 100) and the canvas centre (200, 200). The control point
    // lies 35 of those 100 pixels towards the centre.
    EXPECT_EQ(graphEdgeControl(QPointF(100, 100), QPointF(300, 100), QSizeF(400, 400)), QPointF(200, 135));
    // Through the centre it stays straight.
    EXPECT_EQ(graphEdgeControl(QPointF(100, 200), QPointF(300, 200), QSizeF(400, 400)), QPointF(200, 200));

    models::LinkGraph graph;
    graph.nodes = {node("a", 0.25, 0.25), node("b", 0.75, 0.25)};
    graph.edges = {{s("a"), s("b")}};
    QImage image(400, 400, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        GraphEdgePainter{&graph, std::nullopt, QColor(0xFF2DD4C7), QColor(0xFF242424), false}.paint(p, QRectF(0, 0, 400, 400));
    }
    // A quadratic curve passes its middle at a quarter of each end plus half the control: 25 +
    // 67.5 + 25 = 117.5, so row 117 is inked. Row 100, where a straight line would run, stays
    // empty.
    EXPECT_GT(qAlpha(image.pixel(200, 117)), 0);
    EXPECT_EQ(qAlpha(image.pixel(200, 100)), 0);

    // The missing node is tried once as the target and once as the source, since either end may
    // fail to resolve.
    graph.edges = {{s("a"), s("ghost")}, {s("ghost"), s("b")}};
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        GraphEdgePainter{&graph, std::nullopt, QColor(0xFF2DD4C7), QColor(0xFF242424), false}.paint(p, QRectF(0, 0, 400, 400));
    }
    bool painted = false;
    for (int y = 0; y < 400 && !painted; ++y)
        for (int x = 0; x < 400 && !painted; ++x)
            painted = qAlpha(image.pixel(x, y)) != 0;
    EXPECT_FALSE(painted);

    // Hovering one node fades the edges that do not touch it.
    graph.nodes.append(node("c", 0.5, 0.9));
    graph.edges = {{s("a"), s("b")}, {s("c"), s("a")}};
    const GraphEdgePainter plain{&graph, std::nullopt, QColor(0xFF2DD4C7), QColor(0xFF242424), false};
    // Both painters share the graph and the colours, so the hovered id is the one difference that
    // can ask for a repaint.
    const GraphEdgePainter hovered{&graph, s("c"), QColor(0xFF2DD4C7), QColor(0xFF242424), false};
    EXPECT_TRUE(hovered.shouldRepaint(plain));
    EXPECT_FALSE(plain.shouldRepaint(plain));
    // Both ids have to be ends of the edge, in either order. The edge from c to a answers to (a,
    // c), while a to b does not answer to (c, b) although they share b.
    EXPECT_TRUE(graphEdgeTouches(graph.edges.at(1), s("a"), s("c")));
    EXPECT_FALSE(graphEdgeTouches(graph.edges.at(0), s("c"), s("b")));
}

// A picture drawn in parts matches one painter drawing it all: each part's
// runs at their places and the edges under every node.
TEST(LinkGraphCanvas, APictureDrawnInPartsIsTheGraphDrawnInOnePass)
{
    widgets::views::Look look;
    look.colors = theme::TavrixColors::dark();
    models::LinkGraph graph;
    // With i % 5 equal to 0 the radius is zero, so 80 of the 400 nodes lie exactly on the centre
    // and their drawing order shows. The others reach at most 0.32 from it, and i % 7 gives link
    // counts from 0 to 6, the whole range of dot sizes.
    for (int i = 0; i < 400; ++i) {
        models::GraphNode n = node("", 0.5 + 0.4 * std::cos(i * 0.7) * (i % 5) / 5.0,
                                   0.5 + 0.4 * std::sin(i * 0.7) * (i % 5) / 5.0, i % 7);
        n.id = QString::number(i);
        n.title = s("Reading notes ") + QString::number(i) + (i % 3 ? s(" for the chapter on gardens") : QString());
        // The unsigned factor makes the product wrap instead of overflowing, which scatters the
        // colours; the OR then forces full alpha.
        n.color = 0xFF000000 | quint32(i * 2654435761u);
        graph.nodes.append(n);
    }
    // Sources repeat after 400, and so do targets, because 7 * 400 is a multiple of 400. The last
    // 200 edges therefore double the first 200: edge 400 runs from 0 to 13 just as edge 0 does. No
    // edge joins a node to itself.
    for (int i = 0; i < 600; ++i)
        graph.edges.append({QString::number(i % 400), QString::number((i * 7 + 13) % 400)});
    for (const double scale : {1.0, 2.0}) {
        const GraphLayerSpec spec{QSizeF(500, 410), scale, 1};
        const QImage parts = drawGraphLayer(graph, look, spec, false);
        QImage one(parts.size(), QImage::Format_ARGB32_Premultiplied);
        one.fill(Qt::transparent);
        {
            QPainter p(&one);
            // Scaling comes before the shift so that the pad is measured in content units; at
            // scale 2 it takes twice as many pixels. The other order would misplace the whole
            // picture against the layer.
            p.scale(scale, scale);
            p.translate(kGraphLayerPad, kGraphLayerPad);
            const QRectF canvas(QPointF(0, 0), spec.content);
            GraphEdgePainter{&graph, std::nullopt, theme::color(look.colors.accentAlt), theme::color(look.colors.border),
                             false}
                .paint(p, canvas);
            GraphNodePainter{&graph, std::nullopt, &look, {}, nullptr, 1}.paint(p, canvas);
        }
        // The loop takes its bounds from one image and reads both, so a difference in size has to
        // end the test here.
        ASSERT_EQ(parts.size(), one.size());
        int off = 0;
        int worst = 0;
        for (int y = 0; y < one.height(); ++y)
            for (int x = 0; x < one.width(); ++x) {
                const QRgb a = parts.pixel(x, y);
                const QRgb b = one.pixel(x, y);
                // Layers laid over layers round a little differently, a
                // few pixels where many translucent strokes cross.
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qAlpha(a) - qAlpha(b))});
                // A pixel counts once, however many of its four channels differ by more than 3.
                // The worst difference is followed for red and alpha.
                off += std::abs(qRed(a) - qRed(b)) > 3 || std::abs(qGreen(a) - qGreen(b)) > 3 ||
                       std::abs(qBlue(a) - qBlue(b)) > 3 || std::abs(qAlpha(a) - qAlpha(b)) > 3;
            }
        EXPECT_LT(off, 40) << scale;
        EXPECT_LE(worst, 16) << scale;
    }
}

// Titles drawn from their own layout look as their lines drawn one by one.
TEST(LinkGraphCanvas, ATitleDrawsAsItsLines)
{
    widgets::views::Look look;
    look.colors = theme::TavrixColors::dark();
    const QFont font = look.font(10);
    // The titles cover a single word, wrapping, text too long for two lines, repeated spaces, a
    // word with no place to break, a hard line break and a tab.
    const QString titles[] = {
        s("Plan"),
        s("Reading notes for chapter 12"),
        s("Reading notes for the chapter on the garden and the kitchen"),
        s("Reading notes for  two   spaces"),
        s("Supercalifragilisticexpialidociously"),
        s("Two\nlines"),
        s("Tab\tbetween words for the second line"),
    };
    for (const QString& title : titles) {
        QImage drawn(160, 40, QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        QImage lines = drawn;
        {
            QPainter p(&drawn);
            p.setPen(Qt::white);
            drawGraphTitle(p, title, font, 28, 6);
        }
        {
            QPainter p(&lines);
            p.setPen(Qt::white);
            p.setFont(font);
            double top = 6;
            for (const QString& line : graphTitleLines(title, font)) {
                p.drawText(QRectF(28, top, 104, 12), Qt::AlignCenter, line);
                top += 12;
            }
        }
        EXPECT_TRUE(drawn == lines) << title.toStdString();
    }
}

// Shows the host before each test, because a sheet's canvas needs an exposed window to have a real
// size and take pointer events.
class LinkGraphSheetTest : public test::AppScopeTest {
protected:
    void SetUp() override
    {
        test::AppScopeTest::SetUp();
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host));
    }
    // The sheet deletes itself once closed, so the returned pointer must not be used after
    // reject() or an accepted click; the result outlives it in answer. The assertions sit in small
    // lambdas because a fatal one returns void, which this function cannot. A failure there is
    // recorded, but the function goes on.
    LinkGraphSheet* openSheet()
    {
        // The sheet builds from the list of all tasks, which takes the rows
        // just written a moment later; open it once the list has them.
        [&] {
            ASSERT_TRUE(test::waitUntil([&] {
                const auto rows = c().read(state::allBlocksProvider).valueOrNull();
                return rows && rows->size() == written;
            }));
        }();
        auto* sheet = new LinkGraphSheet(host);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        answer.reset();
        QObject::connect(sheet, &QDialog::finished, sheet, [this](int result) { answer = result; });
        sheet->open();
        [&] { ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet)); }();
        settle(sheet);
        return sheet;
    }
    // The first drain lets queued work start, so that busy() is not read too early; the second
    // delivers what the finished build posted.
    void settle(LinkGraphSheet* sheet)
    {
        test::drainEvents(10);
        [&] { ASSERT_TRUE(test::waitUntil([&] { return !sheet->busy(); })); }();
        test::drainEvents(10);
    }
    data::TaskBlock note(const QString& id, const QString& title, const QString& description = {},
                         const QString& tags = s("[]"))
    {
        data::TaskBlock b = block(id, at(9), at(10));
        b.title = title;
        b.description = description;
        b.tagsJson = tags;
        put(b);
        ++written;
        return b;
    }
    // Goes from fractions to content pixels to view pixels, so it stays right when zoomed or
    // panned. The node must be in the graph now shown, as the lookup is dereferenced unchecked.
    QPoint viewPointOf(LinkGraphSheet* sheet, const QString& id)
    {
        const models::GraphNode n = *sheet->shown().graph->nodeFor(id);
        LinkGraphCanvas* canvas = sheet->canvas();
        const QPointF at(n.x * canvas->width(), n.y * canvas->height());
        return canvas->zoom().toView(at).toPoint();
    }

    // The pointer moved over the node's dot.
    void hover(LinkGraphSheet* sheet, const QString& id)
    {
        const QPointF at = viewPointOf(sheet, id);
        // The event is sent straight to the canvas, so the test does not depend on where the real
        // pointer is.
        QMouseEvent move(QEvent::MouseMove, at, sheet->canvas()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(sheet->canvas(), &move);
        test::drainEvents(10);
    }

    std::optional<int> answer;
    // Counts new rows, not writes: putting a row again under its old id must leave this alone, or
    // openSheet() waits for a size never reached.
    qsizetype written = 0;
};

TEST_F(LinkGraphSheetTest, WithoutLinksEveryNoteShowsAndAFilterThatMissesQuotesTheQuery)
{
    note(s("a"), s("Alone"));
    auto* sheet = openSheet();
    EXPECT_EQ(sheet->countText(), s("1 note \u00b7 0 links"));
    EXPECT_TRUE(sheet->showUnlinked());
    EXPECT_TRUE(sheet->showsCanvas());
    // The spaces around the query come back in the message, which shows that it quotes the text as
    // typed and not trimmed.
    sheet->filter()->setText(s("  x "));
    settle(sheet);
    EXPECT_FALSE(sheet->showsCanvas());
    EXPECT_EQ(sheet->emptyText(), s("No notes match \"  x \"."));
    EXPECT_EQ(sheet->findChild<QLabel*>(s("LinkGraphMessage"))->text(), s("No notes match \"  x \"."));
    EXPECT_EQ(sheet->findChild<QLabel*>(s("LinkGraphMessage"))->textFormat(), Qt::PlainText);
    sheet->reject();
}

TEST_F(LinkGraphSheetTest, WithLinksOnlyLinkedNotesShowUntilTheToggleAndHoverNamesTheTags)
{
    note(s("r"), s("Reading list"), models::BlockLink::token(s("Dune"), s("d")), s("[\"books\",\"later\"]"));
    note(s("d"), s("Dune"));
    // The link points at an id that no block has, so it adds nothing to the link count and leaves
    // this note unlinked: 2 notes at first, 3 with the toggle on, and 1 link both times.
    note(s("x"), s("Loose end"), models::BlockLink::token(s("Ghost"), s("ghost")));
    auto* sheet = openSheet();
    EXPECT_EQ(sheet->countText(), s("2 notes \u00b7 1 link"));
    EXPECT_FALSE(sheet->showUnlinked());
    ASSERT_TRUE(sheet->header()->tap(s("toggle")));
    settle(sheet);
    EXPECT_TRUE(sheet->showUnlinked());
    EXPECT_EQ(sheet->countText(), s("3 notes \u00b7 1 link"));
    ASSERT_TRUE(sheet->header()->tap(s("toggle")));
    settle(sheet);
    EXPECT_FALSE(sheet->showUnlinked());

    hover(sheet, s("r"));
    EXPECT_EQ(sheet->canvas()->hovered(), s("r"));
    EXPECT_EQ(sheet->footerText(), s("Reading list  \u00b7  #books #later"));
    // A note without tags keeps the hint.
    hover(sheet, s("d"));
    EXPECT_EQ(sheet->canvas()->hovered(), s("d"));
    EXPECT_EQ(sheet->footerText(), s("Scroll to zoom \u00b7 drag to pan \u00b7 hover to trace links \u00b7 click to open"));
    sheet->reject();
}

TEST_F(LinkGraphSheetTest, ClickingATrayTaskSelectsItWithoutMovingTheTimelineAndCloses)
{
    data::TaskBlock tray = block(s("t"), at(9), at(10));
    tray.title = s("Someday");
    // The block has a start and an end but is marked unscheduled, so a sheet that went by the
    // times could wrongly move the timeline to it.
    tray.unscheduled = true;
    put(tray);
    ++written;
    const DateTime before = c().read(state::timelineViewportProvider).viewStart;
    auto* sheet = openSheet();
    ASSERT_TRUE(sheet->showsCanvas());
    QTest::mouseClick(sheet->canvas(), Qt::LeftButton, Qt::NoModifier, viewPointOf(sheet, s("t")));
    // From here on the test reads the fixture and the providers, since closing may already have
    // deleted the sheet.
    ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, int(QDialog::Accepted));
    EXPECT_EQ(c().read(state::selectionProvider).ids, QStringList{s("t")});
    EXPECT_EQ(c().read(state::timelineViewportProvider).viewStart, before);
}

TEST_F(LinkGraphSheetTest, AnEditElsewhereRebuildsTheOpenGraph)
{
    note(s("a"), s("One"));
    note(s("b"), s("Two"));
    auto* sheet = openSheet();
    EXPECT_EQ(sheet->countText(), s("2 notes \u00b7 0 links"));
    // A changed copy of the stored row goes back under the same id. Nothing else is done to the
    // sheet, so the new link count can come only from its following the list.
    data::TaskBlock linked = *row(s("a"));
    linked.description = models::BlockLink::token(s("Two"), s("b"));
    put(linked);
    ASSERT_TRUE(test::waitUntil([&] { return sheet->countText() == s("2 notes \u00b7 1 link"); }));
    sheet->reject();
}

} // namespace
} // namespace tavrin::widgets::palette
