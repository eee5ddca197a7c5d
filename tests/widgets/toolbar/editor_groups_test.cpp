// The editor and dashboard groups of the tool bar: the canvas tools, the
// page block tools with their popovers, the tile tools and the media
// controls, over fake channels that log what they are asked to do.
#include "widgets/toolbar/toolbar_fixture.h"

#include "models/dashboard/hero_layout.h"
#include "models/pages/block_page.h"
#include "state/atmosphere/media_player.h"
#include "state/repository/database_provider.h"
#include "state/settings/hero_layout_provider.h"
#include "state/workspace/toolbar_channels.h"
#include "state/workspace/workspace_state.h"
#include "widgets/controls/color_wheel.h"
#include "widgets/toolbar/canvas_tools.h"
#include "widgets/toolbar/page_block_tools.h"
#include "widgets/toolbar/stepper_tool.h"
#include "widgets/hero/hero_tile_content.h"
#include "widgets/toolbar/tile_tools.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <limits>

namespace tavrin::widgets {
namespace {

using models::CanvasTool;
using models::FrameAlign;
using models::HeroTile;
using models::HeroTileState;
using models::PageBlockKind;

QString s(const char* text) { return QString::fromUtf8(text); }

// Shared base for the tool bar tests. It publishes channels whose callbacks write to `log`, lets
// the bar settle and reads the row back through keys and tooltips. Because the log is ordered, one
// list comparison proves which callbacks ran, how often and in what order.
class EditorGroups : public test::ToolbarTest {
protected:
    // A canvas channel whose callbacks write to the log.
    state::CanvasToolbarController canvas()
    {
        // The callbacks capture the fixture, so a controller must not be used after the test has
        // ended. Tool, content and modes are left at their defaults, and the tests change just the
        // fields they are about.
        state::CanvasToolbarController k;
        k.owner = state::makeChannelOwner();
        k.strokeWidth = 3;
        k.color = 0xFF2DD4C7;
        k.palette = {0xFF8B5CF6, 0xFF2DD4C7, 0xFFF5A623, 0xFFEF4A6E, 0xFF34D399, 0xFFEDEAF6};
        k.onWake = [this] { log << s("wake"); };
        // The tool is logged as its enum number, so draw reads "tool 0" and the box "tool 3".
        k.onTool = [this](CanvasTool t) { log << s("tool ") + QString::number(int(t)); };
        k.onToggleSelecting = [this] { log << s("select"); };
        k.onToggleEraser = [this] { log << s("erase"); };
        // One decimal shows whether a step went to a whole size: "width 6.0" would read "width
        // 5.5" if it had started from a stored 4.5.
        k.onStrokeWidth = [this](double w) { log << s("width ") + QString::number(w, 'f', 1); };
        k.onColor = [this](quint32 c) { log << s("color ") + QString::number(c, 16); };
        // An empty value is an order to remove the background. That differs from not being called
        // at all, which leaves no entry.
        k.onBackground = [this](std::optional<quint32> c) {
            log << (c ? s("background ") + QString::number(*c, 16) : s("background none"));
        };
        k.onToggleFilled = [this] { log << s("filled"); };
        k.onToggleSampleColor = [this] { log << s("sample"); };
        k.onAddText = [this] { log << s("text"); };
        k.onAddImages = [this] { log << s("images"); };
        k.onAddVideo = [this] { log << s("video"); };
        k.onAddAudio = [this] { log << s("audio"); };
        k.onTogglePaper = [this] { log << s("paper"); };
        k.onAddArtboard = [this] { log << s("artboard"); };
        k.onRotateLastArtboard = [this] { log << s("turn"); };
        k.onRemoveLastArtboard = [this] { log << s("drop"); };
        k.onUndoStroke = [this] { log << s("undo stroke"); };
        k.onClearAll = [this] { log << s("clear"); };
        k.onDone = [this] { log << s("done"); };
        return k;
    }
    void showCanvas(const state::CanvasToolbarController& k)
    {
        // Both the open canvas and its tools are published before the bar settles, so it chooses
        // its group with the two in place.
        c().read(state::openCanvasProvider.notifier()).set(state::OpenCanvas{s("t1"), 1});
        c().read(state::canvasToolbarProvider.notifier()).set(k);
        settleBar();
    }
    state::PageBlockToolbarController block(PageBlockKind kind)
    {
        // Has just the callbacks the block kinds share. Those for frames, images, tables, charts
        // and spacers are added by the tests, as several tools appear only when theirs is set.
        state::PageBlockToolbarController k;
        k.owner = state::makeChannelOwner();
        k.kind = kind;
        k.onMoveUp = [this] { log << s("up"); };
        k.onMoveDown = [this] { log << s("down"); };
        k.onToggleHidden = [this] { log << s("pdf"); };
        k.onDelete = [this] { log << s("remove"); };
        k.onDuplicate = [this] { log << s("duplicate"); };
        k.onDeselect = [this] { log << s("deselect"); };
        k.onWrapInGroup = [this] { log << s("wrap"); };
        return k;
    }
    void showBlock(const state::PageBlockToolbarController& k)
    {
        c().read(state::pageBlockToolbarProvider.notifier()).set(k);
        settleBar();
    }
    // Keys of the group, before the tail's divider.
    QStringList groupKeys(const QString& prefix)
    {
        // Keys without the prefix are skipped, which drops the dividers and the tail; the prefix
        // is cut off the rest. The order of the row is kept.
        QStringList out;
        for (const QString& key : keys())
            if (key.startsWith(prefix))
                out << key.mid(prefix.size());
        return out;
    }
    QStringList tips(const QString& prefix)
    {
        QStringList out;
        for (const auto& control : toolRow().controls())
            if (control->key().startsWith(prefix))
                if (auto* i = dynamic_cast<const ToolIconControl*>(control.get()))
                    out << i->icon().tooltip;
        return out;
    }
    int numberOf(const QString& key)
    {
        const ToolbarControl* control = toolRow().control(key);
        auto* n = control ? qobject_cast<StepperNumber*>(control->widget()) : nullptr;
        // A missing control, or one that is no number, gives -999. None of the tests expects that
        // value, so the comparison fails instead of crashing on a null pointer.
        return n ? n->value() : -999;
    }
    template <typename W>
    W* openPopover()
    {
        // A popover's content sits inside a top-level window of its own, so the search goes
        // through those and not through the bar. Events run between the tries, and null comes back
        // after twenty.
        for (int i = 0; i < 20; ++i) {
            test::drainEvents(5);
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* w = top->findChild<W*>(); w && top->isVisible())
                    return w;
        }
        return nullptr;
    }
    // A tap sent to the popover's content itself, past the popup's routing.
    static void tapAt(QWidget* w, QPointF at)
    {
        // Sent straight to the widget, so `at` is in its own coordinates. The release reports no
        // buttons held, as the left one has just gone up.
        QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(w, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, {});
        QApplication::sendEvent(w, &release);
    }
    void closePopovers()
    {
        // A popup left open elsewhere would take the clicks.
        for (int i = 0; i < 10 && QApplication::activePopupWidget(); ++i)
            QApplication::activePopupWidget()->close();
        // Popovers under this object name are closed separately, since they need not be the active
        // popup. The events run afterwards finish the closing before the next click.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == s("AbovePopover"))
                top->close();
        test::drainEvents(10);
    }

    QStringList log;
};

// ---- the stepper ----

TEST(StepperValue, RoundsAndTakesTheNearestBoundForWhatIsNoNumber)
{
    // The stored value is what a document may hold, including sizes no stepper could have
    // produced. The cases show how such a number is displayed without being changed.
    struct Case {
        double stored;
        int min, max, shown;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {4.5, 1, 9, 5},   {37.5, 4, 300, 38},  {199, 0, 200, 199}, {2, 4, 300, 2},    {1e300, 0, 200, 200},
        {-1e300, 0, 200, 0}, {inf, 40, 900, 900}, {-inf, 40, 900, 40}, {std::nan(""), 4, 300, 4}, {-3, 0, 200, -3},
    };
    // Halves round up, as 4.5 to 5 and 37.5 to 38. Ordinary numbers outside the range are shown as
    // they are: 2 with a minimum of 4 stays 2, and -3 stays -3. Huge and infinite values take the
    // nearer bound, and NaN takes the minimum.
    for (const Case& c : cases)
        EXPECT_EQ(stepperValue(c.stored, c.min, c.max), c.shown) << c.stored;
    struct Brush {
        double width;
        int shown;
    };
    // The brush differs from the plain stepper: it does clamp. 0 and 0.4 are shown as 1 and 12 as
    // 9, because brush sizes run from 1 to 9.
    for (const Brush& b : {Brush{4.5, 5}, Brush{8.6, 9}, Brush{0, 1}, Brush{0.4, 1}, Brush{12, 9}, Brush{1e300, 9}})
        EXPECT_EQ(inkSizeValue(b.width), b.shown) << b.width;
}

// ---- the canvas tools ----

TEST_F(EditorGroups, CanvasRowShowsItsToolsInOrderAndTheFrameGoesCompact)
{
    showCanvas(canvas());
    EXPECT_EQ(bar->choice().group, ToolGroup::canvasTools);
    // The compact frame keeps only undo and redo of the usual tail, so "today" must be missing
    // below.
    EXPECT_TRUE(bar->choice().compact);
    EXPECT_EQ(tips("canvas:"), (QStringList{s("Select"), s("Page"), s("Draw"), s("Line"), s("Arrow"), s("Box"),
                                            s("Circle"), s("Erase"), s("Eyedropper — pick up a stroke's colour"),
                                            s("Text"), s("Image"), s("Video"), s("Audio"), s("Ruled"),
                                            s("Canvas background"), s("Thinner"), s("Thicker"), s("Undo"),
                                            s("Clear"), s("Done")}));
    EXPECT_EQ(toolRow().control(s("canvas:ink"))->tooltip(0), s("Ink colour"));
    EXPECT_EQ(numberOf(s("canvas:size:value")), 3);
    // The channel sets no tool, so draw is the default. With nothing on the canvas, both undo and
    // clear are disabled.
    EXPECT_TRUE(icon(s("canvas:draw"))->active);
    EXPECT_FALSE(enabled(s("canvas:undo")));
    EXPECT_FALSE(enabled(s("canvas:clear")));
    EXPECT_FALSE(keys().contains(s("today"))) << "only undo and redo of the tail stay";
    EXPECT_TRUE(keys().contains(s("undo")));
    // The ink button sits between the paper and the background.
    EXPECT_LT(keys().indexOf(s("canvas:paper")), keys().indexOf(s("canvas:ink")));
    EXPECT_LT(keys().indexOf(s("canvas:ink")), keys().indexOf(s("canvas:background")));

    // Tools that depend on state join the row here: the fill button for a box, and turn, drop and
    // the page count once there are artboards.
    auto k = canvas();
    k.tool = CanvasTool::rect;
    k.artboardCount = 2;
    showCanvas(k);
    EXPECT_EQ(tip(s("canvas:filled")), s("Outline"));
    EXPECT_EQ(tip(s("canvas:turn")), s("Turn"));
    EXPECT_EQ(tip(s("canvas:dropPage")), s("Drop Page"));
    ASSERT_TRUE(toolRow().control(s("canvas:artboards")));
    EXPECT_LT(keys().indexOf(s("canvas:dropPage")), keys().indexOf(s("canvas:artboards")));
    EXPECT_TRUE(icon(s("canvas:box"))->active);
    click(s("canvas:filled"));
    // Tapping the tool that is already active still reports it, so the log has one entry for each
    // of the three clicks.
    click(s("canvas:box"));
    click(s("canvas:turn"));
    EXPECT_EQ(log, (QStringList{s("filled"), s("tool 3"), s("turn")}));

    // While erasing, no drawing tool may be lit although the channel still names the box. The fill
    // button stays, because it follows the tool and not the eraser.
    k.filled = true;
    k.erasing = true;
    showCanvas(k);
    EXPECT_EQ(tip(s("canvas:filled")), s("Filled"));
    for (const char* tool : {"draw", "line", "arrow", "box", "circle"})
        EXPECT_FALSE(icon(s("canvas:") + s(tool))->active) << tool;
    EXPECT_TRUE(icon(s("canvas:erase"))->active);

    // Starts again from a fresh channel, so the eraser, the fill and the artboards of the steps
    // before are gone.
    k = canvas();
    k.tool = CanvasTool::line;
    showCanvas(k);
    EXPECT_FALSE(toolRow().control(s("canvas:filled"))) << "fill only for boxes and circles";
    EXPECT_FALSE(toolRow().control(s("canvas:turn")));
    // Selecting differs from erasing: the select button and the current tool are lit together.
    k.selecting = true;
    k.samplingColor = true;
    k.ruledPaper = true;
    showCanvas(k);
    EXPECT_TRUE(icon(s("canvas:line"))->active) << "select mode keeps the tool lit";
    EXPECT_TRUE(icon(s("canvas:select"))->active);
    EXPECT_EQ(tip(s("canvas:eyedropper")), s("Click a stroke to pick up its colour"));
    // The paper button names what a tap leads to, "Plain" while the paper is ruled. The fill
    // button above does the opposite and names the current state, "Outline" while nothing is
    // filled.
    EXPECT_EQ(tip(s("canvas:paper")), s("Plain"));
}

TEST_F(EditorGroups, BrushStepperAndUndoClearFollowTheCanvas)
{
    struct Case {
        double width;
        int shown;
        bool thinner, thicker;
        const char* tap;
        const char* logged;
    };
    // Steps start from the shown size, not the stored one: 4.5 is shown as 5, so "more" gives 6.
    // 8.6 counts as 9, the maximum, so only "less" works and gives 8. 0 counts as 1, the minimum,
    // so "more" gives 2.
    const Case cases[] = {
        {4.5, 5, true, true, "more", "width 6.0"},
        {8.6, 9, true, false, "less", "width 8.0"},
        {0, 1, false, true, "more", "width 2.0"},
    };
    for (const Case& c : cases) {
        log.clear();
        auto k = canvas();
        k.strokeWidth = c.width;
        showCanvas(k);
        EXPECT_EQ(numberOf(s("canvas:size:value")), c.shown) << c.width;
        EXPECT_EQ(enabled(s("canvas:size:less")), c.thinner) << c.width;
        EXPECT_EQ(enabled(s("canvas:size:more")), c.thicker) << c.width;
        click(s("canvas:size:") + s(c.tap));
        EXPECT_EQ(log, QStringList{s(c.logged)}) << c.width;
    }
    auto k = canvas();
    // Content without strokes, such as a text. Clearing has something to remove, but the undo
    // button covers strokes alone and stays off.
    k.hasContent = true;
    showCanvas(k);
    EXPECT_FALSE(enabled(s("canvas:undo"))) << "text only: nothing to undo";
    EXPECT_TRUE(enabled(s("canvas:clear")));
}

TEST_F(EditorGroups, BrushSliderRoundsToWholeSizes)
{
    std::vector<double> widths;
    InkSizeSlider slider(5, [&](double w) { widths.push_back(w); }, theme::TavrixColors::dark());
    // 6.4 of 1..9 along the track.
    const double y = slider.trackBottom() - (6.4 - 1) / 8 * InkSizeSlider::kTrackHeight;
    // The point stands for 6.4 on the track and must come out as 6. Press and release on the same
    // spot report the size once, not twice.
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(22, int(std::round(y))));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(22, int(std::round(y))));
    EXPECT_EQ(widths, std::vector<double>{6.0});
    EXPECT_EQ(slider.size(), 6);
    // The thick end is at the top. Positions 30 px beyond either end are held to 9 and 1, so a
    // drag may leave the track.
    EXPECT_EQ(slider.sizeAt(slider.trackTop() - 30), 9);
    EXPECT_EQ(slider.sizeAt(slider.trackBottom() + 30), 1);
}

TEST_F(EditorGroups, IdleRowPaintsNothingIgnoresClicksAndWakesOnAMove)
{
    auto k = canvas();
    // The row is first shown awake and then set idle, so the test covers the change to idle and
    // not just a row that starts that way.
    showCanvas(k);
    k.idle = true;
    showCanvas(k);
    // Leaves the row time to finish going blank before it is grabbed.
    QTest::qWait(300);
    settleBar();
    const QRect draw = toolRow().rectOf(s("canvas:draw"))->toRect();
    const QImage shot = toolRow().grab(draw).toImage();
    // Beside the last control the bar shows its fill only.
    const QImage beside = toolRow().grab(QRect(QPoint(toolRow().width() - 40, draw.top()), draw.size())).toImage();
    // Compares the middle of the draw button with the middle of an equally large piece of empty
    // bar. Equal pixels mean the icon is gone, whatever the colour of the bar.
    EXPECT_EQ(shot.pixel(shot.width() / 2, shot.height() / 2), beside.pixel(beside.width() / 2, beside.height() / 2))
        << "the draw tool is still painted while idle";
    log.clear();
    click(s("canvas:draw"));
    // Looks for the tool's entry alone and not for an empty log, because the pointer may wake the
    // row on its way to the button.
    EXPECT_FALSE(log.contains(s("tool 0"))) << "an idle row takes no taps";
    log.clear();
    const QPointF over(draw.center().x() + 3, draw.center().y());
    // A move without a button held, sent directly to the row. Moving the pointer must be enough to
    // wake it, since clicks are ignored while it is idle.
    QMouseEvent move(QEvent::MouseMove, over, toolRow().mapToGlobal(over), Qt::NoButton, Qt::NoButton, {});
    QApplication::sendEvent(&toolRow(), &move);
    test::drainEvents(5);
    EXPECT_TRUE(log.contains(s("wake")));
}

TEST_F(EditorGroups, InkPopoverPicksFromSwatchesAndRingsTheCurrentOne)
{
    QList<quint32> picks;
    InkColorPopover popover(0xFF2DD4C7, {0xFF8B5CF6, 0xFF2DD4C7, 0xFFF5A623}, [&](quint32 c) { picks << c; },
                            theme::TavrixColors::dark());
    const QRectF first = popover.swatchRect(0);
    // The pick has to reach the callback and also the popover's own colour, which marks the
    // current swatch. The test publishes nothing back, so the popover updates itself.
    QTest::mouseClick(&popover, Qt::LeftButton, {}, first.center().toPoint());
    EXPECT_EQ(picks, QList<quint32>{0xFF8B5CF6});
    EXPECT_EQ(popover.color(), 0xFF8B5CF6u);
    // The row of three is centred.
    EXPECT_NEAR(popover.swatchRect(0).left() + popover.swatchRect(2).right(), InkColorPopover::kWidth, 1);
    // An empty palette: the wheel alone, no crash.
    InkColorPopover bare(0xFF2DD4C7, {}, {}, theme::TavrixColors::dark());
    // Clicks at the bottom, below the wheel, with neither swatches nor a callback set. Both the
    // empty list and the empty function must be coped with.
    QTest::mouseClick(&bare, Qt::LeftButton, {}, QPoint(5, bare.height() - 2));
    EXPECT_GT(bare.height(), 0);
}

TEST_F(EditorGroups, BackgroundSheetSetsClearsOrLeavesTheBackground)
{
    // Two levels of choice: outer empty means the sheet was cancelled, inner empty means "no
    // background", and a value is the new colour. A single optional could not tell cancelling from
    // clearing.
    std::optional<std::optional<quint32>> answer;
    // The sheet is a global hook. It captures `answer` by reference, so each click below gets the
    // answer set just before it, and it must be taken out again before the local goes.
    const auto previous = setCanvasBackgroundSheet(
        [&](QWidget*, QString title, std::optional<quint32>) -> Task<std::optional<std::optional<quint32>>> {
            EXPECT_EQ(title, s("Canvas background"));
            co_return answer;
        });
    showCanvas(canvas());
    answer = std::optional<quint32>(0xFF112233);
    click(s("canvas:background"));
    answer = std::optional<quint32>();
    click(s("canvas:background"));
    // The cancelled third click must leave no entry, so the log holds two lines for three clicks.
    answer.reset();
    click(s("canvas:background"));
    test::drainEvents(10);
    EXPECT_EQ(log, (QStringList{s("background ff112233"), s("background none")}));
    // The sheet from before is none, and the button checks for that when the row is built. The
    // channel is therefore published again before the disabled state is read.
    setCanvasBackgroundSheet(previous);
    showCanvas(canvas());
    EXPECT_FALSE(enabled(s("canvas:background"))) << "no sheet yet: disabled, tooltip kept";
    EXPECT_EQ(tip(s("canvas:background")), s("Canvas background"));
}

TEST(EditorPixels, InkDotAndFillButtonCentres)
{
    const theme::TavrixColors& colors = theme::TavrixColors::dark();
    struct Case {
        bool erasing;
        quint32 centre;
    };
    // The same ink is painted twice. While erasing, the middle must show a different colour, as
    // the ink is not in use then.
    for (const Case& c : {Case{false, 0xFF2DD4C7}, Case{true, 0xFFB2AB9C}}) {
        QImage image(26, 26, QImage::Format_ARGB32_Premultiplied);
        image.fill(0);
        QPainter p(&image);
        paintInkColorButton(p, QRectF(0, 0, 26, 26), 0xFF2DD4C7, c.erasing, colors);
        // Painting has to be finished before the pixels are read.
        p.end();
        EXPECT_EQ(image.pixel(13, 13), c.centre) << c.erasing;
        // A 20 px circle centred in 26 px leaves 3 px on every side, so (1, 1) stays transparent.
        EXPECT_EQ(qAlpha(image.pixel(1, 1)), 0) << "a 20 px circle";
    }
    QImage image(26, 26, QImage::Format_ARGB32_Premultiplied);
    image.fill(0);
    QPainter p(&image);
    paintFrameFillButton(p, QRectF(0, 0, 26, 26), 0xFF8B5CF6, colors);
    p.end();
    EXPECT_EQ(image.pixel(13, 13), 0xFF8B5CF6u);
    QImage none(26, 26, QImage::Format_ARGB32_Premultiplied);
    none.fill(0);
    QPainter q(&none);
    // A fill of 0 means the frame has none. The button must then show something other than the
    // colour of the first image.
    paintFrameFillButton(q, QRectF(0, 0, 26, 26), 0, colors);
    q.end();
    EXPECT_NE(none.pixel(13, 13), 0xFF8B5CF6u);
}

// ---- the page block tools ----

TEST_F(EditorGroups, TopHeadingShowsItsBadgeAndTheSharedTools)
{
    // Neither moving up nor a group above is set, so both buttons are shown but disabled. Keeping
    // them in place stops the row from shifting between blocks.
    auto k = block(PageBlockKind::heading);
    k.canMoveDown = true;
    showBlock(k);
    EXPECT_EQ(bar->choice().group, ToolGroup::pageBlockTools);
    EXPECT_FALSE(bar->choice().compact);
    EXPECT_EQ(models::PageBlockKindX::label(k.kind), s("Title & text"));
    EXPECT_EQ(pageBlockBadgeGlyph(PageBlockKind::heading), char16_t(0xe264));
    EXPECT_EQ(pageBlockBadgeGlyph(PageBlockKind::countdown), char16_t(0xea5c));
    // The badge only names the block. It has no action, hence a null tap.
    EXPECT_EQ(toolRow().control(s("pageBlock:badge"))->tap(0), nullptr);
    EXPECT_FALSE(enabled(s("pageBlock:up")));
    EXPECT_TRUE(enabled(s("pageBlock:down")));
    EXPECT_FALSE(enabled(s("pageBlock:intoGroup")));
    EXPECT_EQ(tips("pageBlock:"), (QStringList{s("Move up"), s("Move down"), s("Move into the group above"),
                                               s("Wrap this in a new group"), s("Keep on the page, leave out of the PDF"),
                                               s("Duplicate this block"), s("Remove this block"), s("Done")}));
    // Clicks each enabled tool once, in the order of the row. "Done" ends in the deselect
    // callback, which makes it the last entry.
    for (const char* key : {"down", "wrapGroup", "pdf", "duplicate", "remove", "done"})
        click(s("pageBlock:") + s(key));
    EXPECT_EQ(log, (QStringList{s("down"), s("wrap"), s("pdf"), s("duplicate"), s("remove"), s("deselect")}));
    k.hidden = true;
    k.grow = true;
    // The grow button is missing from the list above and appears once its callback is set. Moving
    // into the group becomes enabled in the same way.
    k.onToggleGrow = [this] { log << s("grow"); };
    k.onMoveIntoGroupAbove = [this] { log << s("into"); };
    showBlock(k);
    EXPECT_EQ(tip(s("pageBlock:pdf")), s("Hidden from the PDF — show it again"));
    EXPECT_TRUE(icon(s("pageBlock:pdf"))->active);
    EXPECT_EQ(tip(s("pageBlock:grow")), s("Fills the group — tap to hug its own content instead"));
    click(s("pageBlock:intoGroup"));
    click(s("pageBlock:grow"));
    // The first six entries come from the clicks before the block was published again.
    EXPECT_EQ(log.mid(6), (QStringList{s("into"), s("grow")}));
}

TEST_F(EditorGroups, TableSortChartSourceAndSpace)
{
    auto table = block(PageBlockKind::table);
    table.totals = false;
    table.onToggleTotals = [this] { log << s("totals"); };
    showBlock(table);
    EXPECT_EQ(tip(s("pageBlock:totals")), s("Add a totals row"));
    EXPECT_FALSE(toolRow().control(s("pageBlock:sort"))) << "no cells, no sort";
    // Sorting needs both the column names and the callback, so the button was missing while the
    // table had no cells.
    table.columns = QStringList{s("Item"), s("Column 2"), s("Cost")};
    table.onSortByColumn = [this](int column, bool ascending) {
        log << s("sort %1 %2").arg(column).arg(ascending ? s("up") : s("down"));
    };
    showBlock(table);
    EXPECT_EQ(tableSortPopoverHeight(3), 172);
    // The popover opens above its button in a window, so the host has to be on the screen.
    // Leftover popovers are closed first, since they would catch the click.
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host));
    closePopovers();
    click(s("pageBlock:sort"));
    TableSortPopover* sort = openPopover<TableSortPopover>();
    ASSERT_TRUE(sort) << "the sort button opens its popover";
    // The second argument picks the arrow: true sorts upwards. Columns count from 0, so 2 is
    // "Cost". Both taps are logged, so the popover stays usable after the first.
    tapAt(sort, sort->arrowRect(2, true).center());
    tapAt(sort, sort->arrowRect(0, false).center());
    EXPECT_EQ(log, (QStringList{s("sort 2 up"), s("sort 0 down")}));
    closePopovers();

    log.clear();
    auto chart = block(PageBlockKind::chart);
    chart.onChartSource = [this](const QString& id) { log << s("source ") + id; };
    chart.chartSourceId = s("");
    showBlock(chart);
    // The callback alone is not enough: without a table to read from, the button is left out.
    EXPECT_FALSE(toolRow().control(s("pageBlock:source"))) << "no tables on the page";
    chart.tables = QList<std::pair<QString, QString>>{{s("t1"), s("Budget")}, {s("t2"), s("Untitled table")}};
    chart.chartSourceId = s("t1");
    showBlock(chart);
    EXPECT_EQ(chartSourcePopoverHeight(2), 128);
    EXPECT_EQ(tip(s("pageBlock:source")), s("Reading from a table — tap to change"));
    EXPECT_TRUE(icon(s("pageBlock:source"))->active);
    // An id with no table on the page, as after that table was deleted. The chart must read as
    // having no source, with the tooltip that offers one.
    chart.chartSourceId = s("gone");
    showBlock(chart);
    EXPECT_EQ(tip(s("pageBlock:source")), s("Take the numbers from a table instead"));
    closePopovers();
    click(s("pageBlock:source"));
    ChartSourcePopover* source = openPopover<ChartSourcePopover>();
    ASSERT_TRUE(source) << "the source button opens its popover";
    tapAt(source, source->lineRect(1).center());
    tapAt(source, source->ownNumbersRect().center());
    tapAt(source, source->ownNumbersRect().center());
    EXPECT_EQ(log, (QStringList{s("source t2"), s("source ")})) << "own numbers is off once chosen";
    closePopovers();

    log.clear();
    auto space = block(PageBlockKind::spacer);
    space.onSpacerHeight = [this](double h) { log << s("space ") + QString::number(h, 'f', 1); };
    struct Case {
        double stored;
        int shown;
        bool less, more;
    };
    // 2 lies below the stepper's minimum and is still shown as 2, with "less" off and "more" on.
    // At 300, the maximum, it is the other way round.
    for (const Case& c : {Case{37.5, 38, true, true}, Case{2, 2, false, true}, Case{300, 300, true, false}}) {
        space.spacerHeight = c.stored;
        showBlock(space);
        EXPECT_EQ(numberOf(s("pageBlock:space:value")), c.shown) << c.stored;
        EXPECT_EQ(enabled(s("pageBlock:space:less")), c.less) << c.stored;
        EXPECT_EQ(enabled(s("pageBlock:space:more")), c.more) << c.stored;
    }
    space.spacerHeight = 37.5;
    showBlock(space);
    // From 37.5, shown as 38, one step down gives 30; from 2 one step up gives 10. Both results
    // are whole, so the stored fraction does not live on.
    click(s("pageBlock:space:less"));
    space.spacerHeight = 2;
    showBlock(space);
    click(s("pageBlock:space:more"));
    EXPECT_EQ(log, (QStringList{s("space 30.0"), s("space 10.0")}));
}

TEST_F(EditorGroups, FrameToolsCycleCornersAlignAndStepTheGap)
{
    // The results fit one rule over the stops 0, 8, 16 and 28: take the first stop not below the
    // value, then go one further. 10 takes 16 and gives 28, and -3 takes 0 and gives 8. Beyond the
    // last stop, as for 40, and for NaN, which compares with nothing, the cycle starts again at 0.
    EXPECT_EQ(nextCornerRadius(0), 8);
    EXPECT_EQ(nextCornerRadius(8), 16);
    EXPECT_EQ(nextCornerRadius(16), 28);
    EXPECT_EQ(nextCornerRadius(28), 0);
    EXPECT_EQ(nextCornerRadius(40), 0);
    EXPECT_EQ(nextCornerRadius(10), 28);
    EXPECT_EQ(nextCornerRadius(-3), 8);
    EXPECT_EQ(nextCornerRadius(std::nan("")), 0);
    EXPECT_EQ(nextFrameAlign(FrameAlign::start), FrameAlign::center);
    EXPECT_EQ(nextFrameAlign(FrameAlign::stretch), FrameAlign::start);

    QList<models::PageFrame> set;
    auto k = block(PageBlockKind::frame);
    models::PageFrame frame;
    // A radius between the stops: 7.6 is shown as 8 and counts as that stop, so a tap goes on to
    // 16.
    frame.radius = 7.6;
    frame.gap = 199;
    frame.align = FrameAlign::start;
    k.frame = frame;
    // The callback collects frames without publishing them. Every click therefore starts from the
    // same frame, and each result differs from it in a single field.
    k.onFrame = [&](const models::PageFrame& f) { set << f; };
    showBlock(k);
    EXPECT_EQ(tip(s("pageBlock:corners")), s("Corners: 8 — tap to cycle"));
    EXPECT_FALSE(toolRow().control(s("pageBlock:wrap"))) << "wrap only across";
    EXPECT_EQ(tip(s("pageBlock:edge")), s("Add a hairline edge"));
    EXPECT_EQ(tip(s("pageBlock:align")), s("Align: start — tap to cycle"));
    EXPECT_EQ(numberOf(s("pageBlock:gap:value")), 199);
    click(s("pageBlock:gap:more"));
    click(s("pageBlock:edge"));
    click(s("pageBlock:align"));
    click(s("pageBlock:corners"));
    ASSERT_EQ(set.size(), 4);
    // 199 is one below the maximum, so this step ends exactly on 200.
    EXPECT_EQ(set[0].gap, 200);
    EXPECT_EQ(set[1].border, 0xFF121212u) << "the divider colour";
    EXPECT_EQ(set[2].align, FrameAlign::center);
    EXPECT_EQ(set[3].radius, 16);
    EXPECT_EQ(set[3].gap, 199) << "one field changed";

    // Wrapping makes sense only for a row, so the button appears with this direction. The frame
    // also carries values out of range: the gap is shown as 200 with "more" off, and a negative
    // radius reads as square corners.
    frame.direction = models::FrameDirection::row;
    frame.gap = 1e300;
    frame.radius = -3;
    frame.border = 0xFF121212;
    k.frame = frame;
    showBlock(k);
    EXPECT_EQ(tip(s("pageBlock:wrap")), s("Wrapping — folds onto another line on a narrow screen"));
    EXPECT_EQ(numberOf(s("pageBlock:gap:value")), 200);
    EXPECT_FALSE(enabled(s("pageBlock:gap:more")));
    EXPECT_EQ(tip(s("pageBlock:corners")), s("Square corners — tap to round"));
    EXPECT_EQ(tip(s("pageBlock:edge")), s("Remove the edge"));

    auto image = block(PageBlockKind::image);
    QList<models::PageImage> images;
    // A default image is 220 high. One step down gives 200; from 895 one step up gives 900, the
    // maximum, where the button turns off.
    image.image = models::PageImage{};
    image.onImage = [&](const models::PageImage& i) { images << i; };
    showBlock(image);
    EXPECT_EQ(numberOf(s("pageBlock:height:value")), 220);
    click(s("pageBlock:height:less"));
    image.image->height = 895;
    showBlock(image);
    click(s("pageBlock:height:more"));
    ASSERT_EQ(images.size(), 2);
    EXPECT_EQ(images[0].height, 200);
    EXPECT_EQ(images[1].height, 900);
    image.image->height = 900;
    showBlock(image);
    EXPECT_FALSE(enabled(s("pageBlock:height:more")));
}

TEST_F(EditorGroups, AFillDragIsOneUndoStepWithTheLastColourStored)
{
    // A task whose page holds one group, edited through the app's repository.
    auto repository = c().read(state::taskRepositoryProvider);
    data::TaskBlock task = put(s("t1"), at(9), at(10));
    models::PageBlock group;
    group.id = s("g1");
    group.kind = PageBlockKind::frame;
    // Waits until the group is stored. The step count is taken afterwards, so whatever the setup
    // added does not count towards the drag.
    wait(repository->setPageBlocks(s("t1"), 1, {group}));
    auto undo = c().read(state::undoManagerProvider.notifier()).manager();
    const qsizetype stepsBefore = undo->undoCount();

    QList<quint32> sent;
    // Plays the part of the page editor: every colour rewrites the block list with just the frame
    // replaced. The writes are started without waiting, so several can be under way while the drag
    // goes on.
    FrameFillPopover popover(group.frame,
                             [&](const models::PageFrame& f) {
                                 sent << f.fill;
                                 models::PageBlock next = group;
                                 next.frame = f;
                                 fireAndLog(s("test fill"), repository->setPageBlocks(s("t1"), 1, {next}));
                             },
                             undo, theme::TavrixColors::dark());
    popover.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&popover));
    ColorWheel* wheel = popover.wheel();
    // Half the width serves as the centre. The drag starts 10 px from it and then follows a circle
    // of 40 px, which stays inside the wheel.
    const int r = wheel->width() / 2;
    QTest::mousePress(wheel, Qt::LeftButton, {}, QPoint(r + 10, r));
    // Sixty moves of 0.1 radians come to 5.9, almost a full turn, so the hue keeps changing and
    // many different colours are sent.
    for (int i = 0; i < 60; ++i) {
        const double a = i * 0.1;
        QMouseEvent move(QEvent::MouseMove, QPointF(r + 40 * std::cos(a), r + 40 * std::sin(a)),
                         wheel->mapToGlobal(QPointF(r, r)), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(wheel, &move);
    }
    QTest::mouseRelease(wheel, Qt::LeftButton, {}, QPoint(r, r + 40));
    // The drag collects its writes into one undo step, and the release has to close that
    // collection. If it stayed open, later edits would join the same step.
    EXPECT_FALSE(popover.mergeOpen());
    // Not every move has to send a colour, so half of them is enough. It still proves that many
    // writes went into the single step.
    ASSERT_GE(sent.size(), 30);
    // Waits for the last colour sent, not for any colour. An earlier write that finished late
    // would show up here as the wrong fill.
    ASSERT_TRUE(test::waitUntil([&] {
        const auto stored = row(s("t1"));
        const auto blocks = stored ? models::TaskBlockX::pageBlocksFor(*stored, 1) : QList<models::PageBlock>{};
        return !blocks.isEmpty() && blocks.first().frame.fill == sent.last();
    })) << "the last colour is stored";
    // Lets writes that are still running finish, so an extra undo step would be counted.
    test::drainEvents(10);
    EXPECT_EQ(undo->undoCount(), stepsBefore + 1);
    EXPECT_EQ(undo->state().undoLabel, std::optional<QString>(s("Edit page blocks")));
    // One undo must bring back the group from before the drag, with fill 0, and not the colour
    // before the last.
    wait(undo->undo());
    const auto back = models::TaskBlockX::pageBlocksFor(*row(s("t1")), 1);
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back.first().frame.fill, 0u) << "one undo takes the whole drag back";
    (void)task;

    // A second drag after the first is its own step.
    QTest::mousePress(wheel, Qt::LeftButton, {}, QPoint(r + 20, r));
    QTest::mouseRelease(wheel, Qt::LeftButton, {}, QPoint(r + 20, r));
    // The first step has been undone, so a count one above the start stands for the second drag.
    ASSERT_TRUE(test::waitUntil([&] { return undo->undoCount() == stepsBefore + 1 && undo->state().canUndo; }));
}

// ---- the tile tools and media controls ----

class FakePlayer final : public state::MediaPlayer {
public:
    // The getters read the latest value of the same streams the bar listens to, so the two cannot
    // disagree. Before a test adds a value they report a stopped player at 0 with full volume.
    qint64 position() const override { return pos.stream().latest().value_or(0); }
    qint64 duration() const override { return dur.stream().latest().value_or(0); }
    bool playing() const override { return play.stream().latest().value_or(false); }
    int volume() const override { return vol.stream().latest().value_or(100); }
    int index() const override { return 0; }
    bool buffering() const override { return false; }
    Stream<qint64> positions() const override { return pos.stream(); }
    Stream<qint64> durations() const override { return dur.stream(); }
    Stream<bool> playingChanges() const override { return play.stream(); }
    Stream<int> volumes() const override { return vol.stream(); }
    // An empty stream, as the index is fixed in this fake. Buffering is treated the same way.
    Stream<int> indexes() const override { return {}; }
    Stream<bool> bufferingChanges() const override { return {}; }
    // Only records the call. The position does not move, so a test must add one if the bar is to
    // show it.
    void seek(qint64 ms) override { seeks.push_back(ms); }

    StreamController<qint64> pos;
    StreamController<qint64> dur;
    StreamController<bool> play;
    StreamController<int> vol;
    std::vector<qint64> seeks;
};

class FakeMedia final : public state::MediaPlayerController {
public:
    // The queue is taken over when the provider first builds the controller, so `start` has to be
    // set before that. Later changes must go through setState().
    QList<state::MediaQueueItem> build(Ref&) override { return start; }
    state::MediaLoopMode loopMode() const override { return loop; }
    std::shared_ptr<state::MediaPlayer> ensurePlayer() override { return player; }
    void playPause() override { calls << s("playPause"); }
    void next() override { calls << s("next"); }
    void cycleLoop() override { loop = state::nextLoopMode(loop); }
    void clear() override
    {
        calls << s("clear");
        // Empties the queue for real, unlike playPause() and next(), so the bar has to return to
        // its "Add a media" button.
        setState({});
    }

    // Static because the scope creates the controller itself and the tests hold no pointer to it
    // at that point. They outlive a test, so the fixture resets them in SetUp.
    static inline QList<state::MediaQueueItem> start;
    static inline std::shared_ptr<FakePlayer> player;
    static inline QStringList calls;
    state::MediaLoopMode loop = state::MediaLoopMode::none;
};

TEST_F(EditorGroups, TileToolsSizeAndDockStoreOneLayoutEach)
{
    c().read(state::heroSelectedTileProvider.notifier()).set(HeroTile::nowNext);
    settleBar();
    EXPECT_EQ(bar->choice().group, ToolGroup::tileTools);
    EXPECT_EQ(groupKeys(s("tile:")), (QStringList{s("done"), s("name"), s("size"), s("dock")}));
    // The divider's key lacks the prefix and is missing from the list above. The distance of two
    // in the full list shows that it is there.
    EXPECT_EQ(keys().indexOf(s("tile:done")) + 2, keys().indexOf(s("tile:name"))) << "a divider after Done";
    EXPECT_EQ(heroTileName(HeroTile::nowNext), s("Now and next"));
    EXPECT_EQ(heroTileName(HeroTile::teamStatus), s("Status"));
    EXPECT_EQ(heroTileName(HeroTile::trackBreakdown), s("By lane"));
    // The starting size comes from the default layout, so it is read and not assumed. The checks
    // below ask for the opposite of whatever it was.
    const bool startsIcon = c().read(state::heroLayoutProvider).stateOf(HeroTile::nowNext) == HeroTileState::icon;
    EXPECT_EQ(tip(s("tile:size")), startsIcon ? s("Show it full size") : s("Shrink to an icon"));

    click(s("tile:size"));
    ASSERT_TRUE(test::waitUntil([&] {
        settleBar();
        return (c().read(state::heroLayoutProvider).stateOf(HeroTile::nowNext) == HeroTileState::icon) != startsIcon;
    }));
    EXPECT_EQ(tip(s("tile:size")), startsIcon ? s("Shrink to an icon") : s("Show it full size"));
    EXPECT_EQ(c().read(state::heroSelectedTileProvider), std::optional<HeroTile>(HeroTile::nowNext)) << "still selected";
    // Resizing one tile stores a whole layout, in which every placed tile must have coordinates
    // and not just the one that was tapped.
    for (const auto& p : c().read(state::heroLayoutProvider).placed())
        EXPECT_TRUE(p.hasPosition()) << models::toName(p.tile).toStdString();

    click(s("tile:dock"));
    // The selection is dropped right away, while the hidden state is stored a little later and has
    // to be waited for.
    EXPECT_EQ(c().read(state::heroSelectedTileProvider), std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] {
        return c().read(state::heroLayoutProvider).stateOf(HeroTile::nowNext) == HeroTileState::hidden;
    }));
    // Looks through the full list of placements for the docked tile. Its coordinates must be back
    // at -1, so it no longer claims a place on the dashboard.
    for (const auto& p : c().read(state::heroLayoutProvider).placements)
        if (p.tile == HeroTile::nowNext)
            EXPECT_EQ(std::pair(p.x, p.y), std::pair(qint64(-1), qint64(-1)));
    settleBar();
    EXPECT_NE(bar->choice().group, ToolGroup::tileTools);
}

TEST(MediaLooks, LoopAndDisplayModesCycle)
{
    state::MediaLoopMode loop = state::MediaLoopMode::none;
    QStringList loopTips;
    // There are three modes, so the fourth tooltip must equal the first and proves that the cycle
    // closes.
    for (int i = 0; i < 4; ++i) {
        loopTips << loopTooltip(loop);
        loop = state::nextLoopMode(loop);
    }
    EXPECT_EQ(loopTips, (QStringList{s("Loop off · tap to loop all"), s("Looping all · tap for one"),
                                     s("Looping this one · tap for off"), s("Loop off · tap to loop all")}));
    EXPECT_EQ(displayModeTooltip(state::MediaDisplayMode::crt), s("CRT — scanlines and vignette — tap for the next look"));
    // 30000 of 120000 ms is a quarter. A duration of 0 gives 0 and avoids the division, and
    // positions outside the media are held between 0 and 1.
    EXPECT_EQ(scrubFraction(30000, 120000), 0.25);
    EXPECT_EQ(scrubFraction(500, 0), 0);
    EXPECT_EQ(scrubFraction(-5, 100), 0);
    EXPECT_EQ(scrubFraction(500, 100), 1);
}

class MediaControls : public EditorGroups {
protected:
    void SetUp() override
    {
        // Reset before the base class sets up its bar, so nothing can pick up the queue, player or
        // calls of the test before.
        FakeMedia::start = {};
        FakeMedia::player = std::make_shared<FakePlayer>();
        FakeMedia::calls.clear();
        test::ToolbarTest::SetUp();
        // The same bar over a scope whose media controller is the fake.
        delete bar;
        // The scope goes after the bar, which reads its providers from it, and the new ones are
        // made in the opposite order. The database and the ticker of the base are reused, so its
        // helpers keep working.
        delete scope;
        scope = new ProviderScope(
            {
                state::databaseProvider.overrideWithValue(db),
                state::clockTickerProvider.overrideWithValue(std::shared_ptr<Ticker>(ticker)),
                state::mediaPlayerControllerProvider.overrideWith([] { return std::make_unique<FakeMedia>(); }),
            },
            host);
        bar = new TimelineToolbar(host);
        bar->setGeometry(0, 400, 1360, 36);
        bar->rebuildNow();
    }
    void selectVideo(QList<state::MediaQueueItem> queue)
    {
        // The queue is set before the tile is selected, because selecting is what makes the bar
        // read the controller. The other way round the controller would start empty.
        FakeMedia::start = std::move(queue);
        c().read(state::heroSelectedTileProvider.notifier()).set(HeroTile::ambientVideo);
        settleBar();
    }
};

TEST_F(MediaControls, EmptyQueueOffersToAddMedia)
{
    selectVideo({});
    EXPECT_EQ(groupKeys(s("tile:")), (QStringList{s("done"), s("media"), s("addMedia"), s("size"), s("dock")}));
    EXPECT_EQ(toolRow().control(s("tile:addMedia"))->tooltip(0), s("Add a media"));
    bool asked = false;
    // The picker is a global hook that captures a local flag, so the one from before is put back
    // at the end.
    const auto previous = state::setMediaPicker([&](ProviderContainer&, QWidget*) { asked = true; });
    click(s("tile:addMedia"));
    EXPECT_TRUE(asked);
    state::setMediaPicker(previous);
}

TEST_F(MediaControls, QueueControlsFollowThePlayerAndSeek)
{
    // With one item there is nowhere to go, so Previous and Next are left out. They appear further
    // down once the queue has two.
    selectVideo({{s("/a.mp4"), false}});
    EXPECT_EQ(groupKeys(s("tile:")), (QStringList{s("done"), s("media"), s("play"), s("scrub"), s("mute"), s("loop"),
                                                  s("look"), s("clear"), s("size"), s("dock")}))
        << "one item: no Previous, no Next";
    EXPECT_EQ(tip(s("tile:play")), s("Play"));
    EXPECT_EQ(tip(s("tile:mute")), s("Mute"));
    // The values go in through the streams and not through the controller, so the row has to
    // follow the player by its subscriptions. Volume 0 is what turns "Mute" into "Unmute".
    FakeMedia::player->play.add(true);
    FakeMedia::player->vol.add(0);
    FakeMedia::player->dur.add(120000);
    FakeMedia::player->pos.add(30000);
    settleBar();
    EXPECT_EQ(tip(s("tile:play")), s("Pause"));
    EXPECT_EQ(tip(s("tile:mute")), s("Unmute"));
    auto* track = qobject_cast<MediaScrubTrack*>(toolRow().control(s("tile:scrub"))->widget());
    ASSERT_TRUE(track);
    // 35 of 140 px is a quarter of the track, and a quarter of 120000 ms is 30000.
    track->seekAt(35, 140);
    EXPECT_EQ(FakeMedia::player->seeks, std::vector<qint64>{30000});
    click(s("tile:play"));
    EXPECT_EQ(FakeMedia::calls, QStringList{s("playPause")});

    // Eight taps on the look come back to normal; three on the loop too.
    QStringList looks;
    // There are eight looks, so the eighth tap is back at normal, where the button is no longer
    // lit. The first tap leads to Imax.
    for (int i = 0; i < 8; ++i) {
        click(s("tile:look"));
        looks << tip(s("tile:look"));
    }
    EXPECT_EQ(looks.first(), s("Imax — full size, reframed to a real IMAX ratio — tap for the next look"));
    EXPECT_EQ(c().read(state::mediaDisplayModeProvider), state::MediaDisplayMode::normal);
    EXPECT_FALSE(icon(s("tile:look"))->active);
    // Starts with the tooltip from before any tap, so three taps give four entries and the last
    // equals the first.
    QStringList loops{tip(s("tile:loop"))};
    for (int i = 0; i < 3; ++i) {
        click(s("tile:loop"));
        loops << tip(s("tile:loop"));
    }
    EXPECT_EQ(loops, (QStringList{s("Loop off · tap to loop all"), s("Looping all · tap for one"),
                                  s("Looping this one · tap for off"), s("Loop off · tap to loop all")}));

    // Changes the queue of the running controller; setting `start` would no longer have any
    // effect.
    c().read(state::mediaPlayerControllerProvider.notifier()).setState({{s("/a.mp4"), false}, {s("/gone.mp3"), true}});
    settleBar();
    EXPECT_TRUE(toolRow().control(s("tile:previous")));
    click(s("tile:next"));
    EXPECT_EQ(FakeMedia::calls.last(), s("next"));

    // Nothing loaded: the track shows 0 and seeks nowhere.
    FakeMedia::player->dur.add(0);
    settleBar();
    // The middle of the track would be half of a duration of 0, so no seek may be sent and the
    // count stays at one. The pointer is the one fetched earlier, so the track has to survive the
    // rebuilds in between.
    track->seekAt(70, 140);
    EXPECT_EQ(FakeMedia::player->seeks.size(), 1u);
    click(s("tile:clear"));
    EXPECT_TRUE(toolRow().control(s("tile:addMedia")));
    // Away from the tile, the state and its four subscriptions go.
    c().read(state::heroSelectedTileProvider.notifier()).set(std::nullopt);
    settleBar();
    test::drainEvents(10);
    // Checked on the positions as one of the four. A subscription left behind would keep updating
    // a row that no longer shows the tile.
    EXPECT_FALSE(FakeMedia::player->positions().hasListeners());
}

} // namespace
} // namespace tavrin::widgets
