// The sketch canvas's handlers called as the recogniser calls them: what a
// drag draws, the eraser and its one save, panning, pinching, the
// eyedropper, undo and clear, the zoom chip, the tool bar's controller,
// outside changes, the card's taps, the mouse's route, and bad input.
#include "widgets/inspector/canvas_fixture.h"

#include "state/workspace/toolbar_channels.h"

#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTest>

namespace tavrin::test {
namespace {

using widgets::DrawingCanvasSection;

QList<CanvasPoint> pointsOf(const CanvasStroke& s) { return s.points; }

// The sequence is start, updates, end: the points are gathered in a stroke in progress, and the
// content is saved once when the drag ends. A drag cut short before gestureEnd therefore leaves
// nothing stored.
TEST_F(CanvasTest, APenDragIsOneStrokeOfEveryPointSavedOnceAtItsEnd)
{
    open();
    EXPECT_EQ(canvas->stage(), DrawingCanvasSection::Stage::edit);
    EXPECT_TRUE(canvas->showsHint());
    // The last argument is the number of pointers down, here one finger or button. In the updates
    // the number before it is the pinch scale, 1 for no change.
    canvas->gestureStart({10, 10}, 1);
    canvas->gestureUpdate({12, 10.5}, 1, 1);
    canvas->gestureUpdate({12, 10.5}, 1, 1); // the same point again is kept too
    canvas->gestureUpdate({30, 40}, 1, 1);
    ASSERT_TRUE(canvas->strokeInProgress());
    EXPECT_FALSE(canvas->showsHint());
    // Saving during the drag would hand out half a stroke.
    EXPECT_TRUE(saves.isEmpty());
    canvas->gestureEnd();
    ASSERT_EQ(saves.size(), 1);
    const CanvasContent c = saved();
    ASSERT_EQ(c.strokes.size(), 1);
    EXPECT_EQ(pointsOf(c.strokes[0]), (QList<CanvasPoint>{{10, 10}, {12, 10.5}, {12, 10.5}, {30, 40}}));
    EXPECT_EQ(c.strokes[0].color, 0xFF8B5CF6u);
    EXPECT_EQ(c.strokes[0].width, 2.4);
    EXPECT_FALSE(c.strokes[0].filled);
    // What is on the canvas must equal what was saved, or the stored text coming back would count
    // as an outside change.
    EXPECT_EQ(canvas->content(), c);
    EXPECT_FALSE(canvas->strokeInProgress());
}

// A shape is judged by the distance between its first and last point, not by how far the pointer
// travelled, so the detour to (40, 40) does not rescue the first drag.
TEST_F(CanvasTest, AShapeDraggedNoFurtherThanTwoIsDroppedUnsaved)
{
    open();
    canvas->setTool(CanvasTool::rect);
    canvas->toggleFilled();
    // The offset is 1.2 by 1.6, a distance of sqrt(1.44 + 2.56) = 2, which is still too short.
    drag({{10, 10}, {40, 40}, {11.2, 11.6}});
    EXPECT_TRUE(saves.isEmpty());
    EXPECT_TRUE(canvas->content().strokes.isEmpty());
    // At 1.2 by 1.7 the distance is about 2.08, just over the limit, so this one is kept.
    drag({{10, 10}, {40, 40}, {11.2, 11.7}});
    ASSERT_EQ(saves.size(), 1);
    const CanvasStroke box = saved().strokes.value(0);
    EXPECT_EQ(box.tool, CanvasTool::rect);
    EXPECT_TRUE(box.filled);
    EXPECT_EQ(pointsOf(box), (QList<CanvasPoint>{{10, 10}, {11.2, 11.7}})); // first and last only

    // Filling is still switched on from the rectangle, so the pen must ignore it without turning
    // it off.
    canvas->setTool(CanvasTool::pen); // the pen never fills
    drag({{0, 0}, {50, 50}});
    EXPECT_FALSE(saved().strokes.last().filled);
}

// Removals during a drag are collected and saved at its end. A pass that touches nothing must not
// save, since the content has not changed.
TEST_F(CanvasTest, TheEraserSavesOnceForADragAndNotAtAllForAMiss)
{
    // Five horizontal lines from x = 0 to 200, at y = 0, 100, 200, 300 and 400.
    CanvasContent c;
    for (int i = 0; i < 5; ++i)
        c.strokes.append(penStroke({{0, 100.0 * i}, {200, 100.0 * i}}));
    open(c);
    canvas->toggleEraser();
    canvas->tapDown({400, 50});
    EXPECT_TRUE(saves.isEmpty());
    // Passes over the lines at y = 0 to 300 and stops at 350, 50 short of the last one. Four
    // strokes go in one save and the line at 400 stays.
    drag({{100, 0}, {100, 100}, {100, 200}, {100, 300}, {100, 350}});
    ASSERT_EQ(saves.size(), 1);
    ASSERT_EQ(saved().strokes.size(), 1);
    EXPECT_EQ(saved().strokes[0].points.first().y, 400);
    // Runs 100 to the right of where the lines end.
    drag({{300, 0}, {300, 300}}); // nothing in reach
    EXPECT_EQ(saves.size(), 1);
    // Only 5 below the remaining line, so it counts as a hit although the point is not on it. A
    // tap saves at once, without a drag.
    canvas->tapDown({100, 405});
    ASSERT_EQ(saves.size(), 2);
    // An emptied canvas is saved as null, not as the text of an empty content.
    EXPECT_EQ(saves.last(), std::nullopt); // the canvas is empty again
}

// The button is reported separately from the gesture, whose calls do not carry it. pointerDown
// must come first, or the drag would be taken for drawing.
TEST_F(CanvasTest, ARightDragPansAndDrawsNothing)
{
    open();
    canvas->pointerDown(Qt::RightButton);
    drag({{100, 100}, {130, 90}, {160, 80}});
    canvas->pointerUp();
    // The pan is the drag's whole offset: 160 - 100 = 60 across and 80 - 100 = -20 down.
    EXPECT_EQ(canvas->view().pan, QPointF(60, -20));
    EXPECT_FALSE(canvas->panning());
    EXPECT_TRUE(saves.isEmpty());
    EXPECT_TRUE(canvas->content().strokes.isEmpty());
    // The next left drag draws again, through the moved view.
    drag({{100, 100}, {110, 100}});
    ASSERT_EQ(saves.size(), 1);
    // Strokes are stored in canvas coordinates. The pointer at (100, 100) minus the pan (60, -20)
    // gives (40, 120).
    EXPECT_EQ(saved().strokes[0].points.first(), (CanvasPoint{40, 120}));
}

// The number of pointers can change in the middle of a gesture. Once it reaches two, the stroke is
// dropped and does not return when a finger is lifted.
TEST_F(CanvasTest, ASecondFingerMidStrokeDropsItUnsavedAndPinches)
{
    open();
    canvas->gestureStart({100, 100}, 1);
    canvas->gestureUpdate({120, 100}, 1, 1);
    ASSERT_TRUE(canvas->strokeInProgress());
    // The focal point leaps from (120, 100) to (150, 150) because a finger was added, not because
    // one moved. This update only sets the new starting point; taking it as movement would make
    // the canvas jump.
    canvas->gestureUpdate({150, 150}, 1.0, 2); // the focal point jumps to the middle
    canvas->gestureUpdate({150, 150}, 2.0, 2);
    EXPECT_FALSE(canvas->strokeInProgress());
    // At zoom 2 the point 150 stays put because the pan becomes 150 - 2 * 150 = -150. The 10 moved
    // next are simply added, which gives 160.
    EXPECT_DOUBLE_EQ(canvas->view().zoom, 2.0);
    // The canvas point under the fingers stays there.
    EXPECT_NEAR(canvas->view().toSurface({150, 150}).x(), 150, 1e-9);
    canvas->gestureUpdate({160, 150}, 2.0, 2); // fingers move: the canvas follows
    EXPECT_NEAR(canvas->view().toSurface({150, 150}).x(), 160, 1e-9);
    canvas->gestureUpdate({170, 150}, 2.0, 1); // one lifted: no stroke comes back
    canvas->gestureEnd();
    EXPECT_TRUE(saves.isEmpty());
    EXPECT_TRUE(canvas->content().strokes.isEmpty());
}

// Sampling is good for one drag: it ends whether or not a stroke was found, so the next drag
// draws.
TEST_F(CanvasTest, TheEyedropperTakesTheLaterStrokesColourOrKeepsTheInkAndTurnsOff)
{
    CanvasContent c;
    // The two strokes cross at (100, 50). The vertical one comes later in the list and lies on
    // top, so its colour is the one expected.
    c.strokes = {penStroke({{0, 50}, {200, 50}}, 3, 0xFF111111), penStroke({{100, 0}, {100, 200}}, 3, 0xFF222222)};
    open(c);
    canvas->toggleSampleColor();
    // Nothing is near, so the ink keeps its default.
    drag({{500, 500}, {520, 520}});
    EXPECT_EQ(canvas->inkColor(), DrawingCanvasSection::kDefaultInk);
    EXPECT_FALSE(canvas->sampling());
    canvas->toggleSampleColor();
    // The drag begins right on the crossing, where both strokes are in reach.
    drag({{100, 50}, {130, 60}});
    EXPECT_EQ(canvas->inkColor(), 0xFF222222u);
    EXPECT_FALSE(canvas->sampling());
    EXPECT_TRUE(saves.isEmpty());
    drag({{300, 300}, {330, 330}}); // the next drag draws in that colour
    EXPECT_EQ(saved().strokes.last().color, 0xFF222222u);
}

// Undo and clear treat the content differently: undo removes the last stroke and leaves texts
// alone, whereas clear also removes a background or a ruling and saves null for it.
TEST_F(CanvasTest, UndoTakesOnlyStrokesAndClearHandsNullForAnyLeftover)
{
    CanvasContent texts;
    texts.texts = {test::textItem(QStringLiteral("t1"), {5, 5}, QStringLiteral("hi"))};
    open(texts);
    // There is a text but no stroke, so there is nothing to undo and nothing to save.
    canvas->undoStroke();
    EXPECT_TRUE(saves.isEmpty());
    drag({{0, 0}, {30, 30}});
    drag({{0, 50}, {30, 80}});
    canvas->undoStroke();
    // Two drags and one undo that worked; the first undo added no save.
    ASSERT_EQ(saves.size(), 3);
    EXPECT_EQ(saved().strokes.size(), 1);
    EXPECT_EQ(saved().texts, texts.texts);

    struct Case {
        const char* what;
        CanvasContent content;
        bool saves;
    };
    CanvasContent background;
    background.backgroundColor = 0xFF336699;
    CanvasContent ruled;
    ruled.paper = models::CanvasPaper::ruled;
    // A background colour or a ruling alone makes the canvas count as not empty. Clearing one that
    // is already empty must not save.
    const Case cases[] = {{"background only", background, true}, {"ruled only", ruled, true}, {"empty", {}, false}};
    for (const Case& c : cases) {
        saves.clear();
        // open() puts a new canvas into the same member, so the old one has to be deleted before
        // its pointer is lost.
        delete canvas;
        open(c.content);
        canvas->clearAll();
        EXPECT_EQ(saves.size(), c.saves ? 1 : 0) << c.what;
        if (c.saves)
            EXPECT_EQ(saves.last(), std::nullopt) << c.what;
        EXPECT_TRUE(canvas->content().isEmpty()) << c.what;
    }
}

// Zooming keeps the canvas point under the pointer in place, and the chip is there only while the
// view differs from the default.
TEST_F(CanvasTest, ScrollsZoomAboutThePointerAndTheChipShowsAndResets)
{
    open();
    EXPECT_FALSE(canvas->zoomChip());
    canvas->scrollAt({200, 100}, -100);
    // At zoom 1.1 the pointer's point would move to (220, 110), so the pan takes back (20, 10).
    EXPECT_EQ(canvas->view().pan, QPointF(-20, -10));
    EXPECT_EQ(canvas->zoomChip(), QStringLiteral("110%"));
    canvas->scrollAt({200, 100}, -100);
    // 1.1 * 1.1 = 1.21.
    EXPECT_EQ(canvas->zoomChip(), QStringLiteral("121%"));
    for (int i = 0; i < 15; ++i)
        canvas->scrollAt({200, 100}, 100);
    // Steps out are not the inverse of steps in: 1.21 divided by 1.1 fifteen times would read
    // about 29%.
    EXPECT_EQ(canvas->zoomChip(), QStringLiteral("25%"));
    const QRectF chip = canvas->zoomChipRect();
    EXPECT_NEAR(chip.right(), 790, 1e-9);
    EXPECT_NEAR(chip.bottom(), 590, 1e-9);
    // Sends a real click instead of calling a handler, which shows that the chip takes the press
    // before it can start a stroke.
    QTest::mouseClick(canvas, Qt::LeftButton, {}, chip.center().toPoint());
    // Compares the whole view, so the pan has to return to zero along with the zoom.
    EXPECT_EQ(canvas->view(), widgets::canvas::CanvasView{});
    EXPECT_FALSE(canvas->zoomChip());
    EXPECT_TRUE(saves.isEmpty()); // the view is never saved
}

// Erasing and selecting are never on together, and choosing a colour or a tool returns to drawing.
// A toggle added later has to switch off the others in the same way.
TEST_F(CanvasTest, TheModesExcludeEachOtherAsTheToolBarTurnsThem)
{
    open();
    canvas->toggleEraser();
    canvas->toggleSelecting();
    EXPECT_TRUE(canvas->selecting());
    EXPECT_FALSE(canvas->erasing());
    canvas->toggleEraser();
    EXPECT_FALSE(canvas->selecting());
    canvas->setInkColor(0xFF34D399); // a colour ends erasing
    EXPECT_FALSE(canvas->erasing());
    canvas->toggleEraser();
    canvas->setTool(CanvasTool::arrow);
    EXPECT_FALSE(canvas->erasing());
    // The cursor follows the mode: a cross for drawing, an open hand where a drag would pan.
    EXPECT_EQ(canvas->cursorShape(), Qt::CrossCursor);
    canvas->toggleSelecting();
    EXPECT_EQ(canvas->cursorShape(), Qt::OpenHandCursor);
    // In select mode a drag pans and draws nothing.
    drag({{10, 10}, {40, 10}});
    EXPECT_EQ(canvas->view().pan, QPointF(30, 0));
    EXPECT_TRUE(saves.isEmpty());
}

// The tool bar reaches the canvas through one shared provider. The owner in the published value
// lets a canvas that goes away see whether the entry is still its own before it removes it.
TEST_F(CanvasTest, TheControllerIsPublishedDrivesTheCanvasAndIsWithdrawnOnlyWhenItIsStillOurs)
{
    open();
    // Publishing is not finished when open() returns, so events are drained before the provider is
    // read, here and after the later changes.
    drainEvents(10);
    // Reads the provider anew on each call. A value kept from before would go on showing the old
    // tool and width.
    auto published = [&] { return scope->container().read(state::canvasToolbarProvider); };
    ASSERT_TRUE(published());
    EXPECT_EQ(published()->owner, canvas->toolbarController().owner);
    EXPECT_FALSE(published()->hasStrokes);
    EXPECT_EQ(published()->palette.last(), 0xFFEDEAF6u);
    // Calls the published callbacks just as the bar would, so the link from bar to canvas is
    // tested as well as the way back.
    published()->onTool(CanvasTool::ellipse);
    published()->onStrokeWidth(6);
    EXPECT_EQ(canvas->tool(), CanvasTool::ellipse);
    drag({{0, 0}, {60, 60}});
    drainEvents(10);
    EXPECT_EQ(published()->tool, CanvasTool::ellipse);
    EXPECT_EQ(published()->strokeWidth, 6);
    EXPECT_TRUE(published()->hasStrokes);
    published()->onUndoStroke();
    EXPECT_TRUE(canvas->content().strokes.isEmpty());

    // Another canvas publishes; this one going leaves that in place.
    auto* first = canvas;
    // Replaces the canvas member while the first one lives on, so for a while both exist and the
    // later one owns the entry.
    open();
    drainEvents(10);
    const state::ChannelOwner second = published()->owner;
    ASSERT_NE(second, first->toolbarController().owner);
    // If the entry were cleared without comparing owners, the bar would lose the canvas that is
    // still open.
    delete first;
    drainEvents(10);
    ASSERT_TRUE(published());
    EXPECT_EQ(published()->owner, second);
    delete canvas;
    // The deleted canvas must not be reached through the member afterwards.
    canvas = nullptr;
    drainEvents(10);
    EXPECT_FALSE(published());
}

// The canvas falls back to its own card, and the tool bar must then find no controller, as there
// is nothing left to draw on.
TEST_F(CanvasTest, DoneWithoutACloseReturnsToTheCardAndWithdraws)
{
    open();
    drainEvents(10);
    canvas->done();
    drainEvents(10);
    EXPECT_EQ(canvas->stage(), DrawingCanvasSection::Stage::thumbnail);
    EXPECT_FALSE(scope->container().read(state::canvasToolbarProvider));
}

// Each save comes back from the store as new input. The canvas must recognise its own text, or
// every save would disturb the drawing; a different text replaces the strokes but not the tool,
// the zoom or a stroke being drawn.
TEST_F(CanvasTest, AnOwnTextComingBackChangesNothingAndAnotherReplacesTheContentOnly)
{
    open();
    drag({{0, 0}, {30, 30}});
    canvas->setTool(CanvasTool::line);
    // A scroll of -1 zooms to 1.1 just as -100 does elsewhere; the direction counts, not the
    // amount.
    canvas->scrollAt({0, 0}, -1);
    canvas->gestureStart({100, 100}, 1);
    canvas->gestureUpdate({150, 100}, 1, 1);
    canvas->setCanvasJson(saves.last()); // the stored echo
    EXPECT_TRUE(canvas->strokeInProgress());
    EXPECT_EQ(canvas->content().strokes.size(), 1);

    CanvasContent other;
    other.strokes = {penStroke({{1, 1}}), penStroke({{2, 2}})};
    canvas->setCanvasJson(other.encode());
    EXPECT_EQ(canvas->content(), other);
    EXPECT_EQ(canvas->tool(), CanvasTool::line);
    EXPECT_DOUBLE_EQ(canvas->view().zoom, 1.1);
    EXPECT_TRUE(canvas->strokeInProgress());
    canvas->gestureEnd();
    // The two strokes from outside plus the one that was in progress. The stroke drawn first is
    // gone with the old content.
    EXPECT_EQ(saved().strokes.size(), 3);
}

// The card is tested twice, editable with content and then read-only without any. Its areas are
// the middle for opening, the upper right corner for removing and the upper left for the eye.
TEST_F(CanvasTest, TheCardOpensAndRemovesOnlyWhenEditableAndShowsItsCount)
{
    CanvasContent c;
    c.strokes = {penStroke({{1, 1}}), penStroke({{2, 2}})};
    c.videos = {test::videoItem(QStringLiteral("v"))};
    c.audios = {test::audioItem(QStringLiteral("a"))};
    c.artboards = {test::artboard(QStringLiteral("b1")), test::artboard(QStringLiteral("b2"))};
    open(c.encode(), false);
    EXPECT_EQ(canvas->stage(), DrawingCanvasSection::Stage::thumbnail);
    EXPECT_EQ(canvas->sizeHint(), QSize(150, 96));
    // The content has six items in its lists but the card says 4, so not every kind is counted.
    EXPECT_EQ(canvas->card().countText(), QStringLiteral("Canvas · 4"));
    EXPECT_EQ(canvas->card().visibilityTooltip(), QStringLiteral("Hide from PDF"));
    QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(75, 50));
    QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(150 - 12, 12));
    QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(12, 12)); // the eye is not the open area
    // The third click, on the eye, adds no entry.
    EXPECT_EQ(log, (QStringList{"open", "remove"}));
    drainEvents(10);
    EXPECT_FALSE(scope->container().read(state::canvasToolbarProvider)); // a card publishes nothing

    delete canvas;
    log.clear();
    // Built by hand because it has to be read-only. Both callbacks are still set, so an empty log
    // means the canvas held them back, not that there was nothing to call.
    widgets::DrawingCanvasSectionArgs args;
    args.editable = false;
    args.onOpen = [this] { log.append(QStringLiteral("open")); };
    args.onRemoveFromPage = [this] { log.append(QStringLiteral("remove")); };
    canvas = new DrawingCanvasSection(std::move(args), host);
    canvas->setGeometry(0, 0, 150, 96);
    canvas->show();
    QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(75, 50));
    QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(150 - 12, 12));
    EXPECT_TRUE(log.isEmpty());
    // With nothing on the canvas the card has no count at all, not a zero.
    EXPECT_FALSE(canvas->card().countText());
}

// Uses real mouse events to cover the way from press, move and release to the handlers that the
// other tests call directly.
TEST_F(CanvasTest, TheMouseReachesTheHandlersLeftDrawsRightPansTapsErase)
{
    open();
    QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(100, 100));
    // Moves in steps of 20, because one leap to the end would be less like a drag.
    for (int x = 120; x <= 200; x += 20)
        QTest::mouseMove(canvas, QPoint(x, 100));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, QPoint(200, 100));
    ASSERT_EQ(saves.size(), 1);
    const QList<CanvasPoint> points = saved().strokes.value(0).points;
    // The number of points in between is left open; it depends on how many moves are delivered and
    // when the drag is recognised.
    ASSERT_GE(points.size(), 2);
    // The time it takes to tell a drag from a tap must not cost the start of the line.
    EXPECT_EQ(points.first(), (CanvasPoint{100, 100})); // from where the button went down
    EXPECT_EQ(points.last(), (CanvasPoint{200, 100}));

    QTest::mousePress(canvas, Qt::RightButton, {}, QPoint(300, 300));
    for (int x = 320; x <= 400; x += 20)
        QTest::mouseMove(canvas, QPoint(x, 300));
    QTest::mouseRelease(canvas, Qt::RightButton, {}, QPoint(400, 300));
    EXPECT_EQ(saves.size(), 1);
    EXPECT_EQ(canvas->view().pan, QPointF(100, 0));
    EXPECT_FALSE(canvas->rightButtonHeld());

    canvas->toggleEraser();
    // The stroke was drawn from x = 100 to 200 and the pan moved it by 100. The click at 250 is
    // therefore at 150 on the canvas, in the middle of the stroke.
    QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(250, 100)); // the stroke now lies at 200..300
    ASSERT_EQ(saves.size(), 2);
    EXPECT_EQ(saves.last(), std::nullopt);
}

// Unreadable text, extreme coordinates and a very large drawing must all leave a canvas that can
// be painted, edited and saved.
TEST_F(CanvasTest, BadInputShowsWhatItCanAndLosesNothingOnTheFirstSave)
{
    open(QStringLiteral("{not json"));
    EXPECT_TRUE(canvas->content().isEmpty());
    // Drawing on the empty canvas has to work and save, although the text it was opened with could
    // not be read.
    drag({{0, 0}, {20, 20}});
    ASSERT_EQ(saves.size(), 1);
    EXPECT_EQ(saved().strokes.size(), 1);

    // Far away, very long, very large: drawn, erased and saved without a fault.
    CanvasContent far;
    // Squaring 1e300 overflows a double to infinity, which tries the distance and bounds
    // arithmetic. In the arrow, 1e300 + 1 equals 1e300, so it has no length and no direction.
    far.strokes = {penStroke({{1e300, 1e300}, {-1e300, 5}}), penStroke({{1e300, 0}}, 6),
                   penStroke({{1e300, 1e300}, {1e300 + 1, 1e300}}, 2, 0xFF00FF00, CanvasTool::arrow),
                   penStroke({{0, 0}, {1e300, 1e300}}, 2, 0xFF00FF00, CanvasTool::ellipse, true)};
    CanvasStroke longest;
    for (int i = 0; i < 200000; ++i)
        longest.points.append({double(i % 800), double(i % 600)});
    far.strokes.append(longest);
    delete canvas;
    saves.clear();
    open(far);
    // Grabbing renders the widget into an image, which forces the strokes through the painter
    // without a visible window. It is repeated after zooming out, when the transform is different.
    EXPECT_FALSE(canvas->grab().isNull());
    canvas->scrollAt({10, 10}, 100);
    EXPECT_FALSE(canvas->grab().isNull());
    canvas->toggleEraser();
    canvas->tapDown({400, 300});
    ASSERT_EQ(saves.size(), 1);
    // Asks only that something was erased. How many strokes are in reach of this point is not
    // fixed here.
    EXPECT_LT(saved().strokes.size(), far.strokes.size());

    CanvasContent big;
    // 200 strokes of 2000 points make 400,000 points, spread from -400.5 to 1199.5 across and
    // -300.5 to 899.5 down, so part of them lies outside the view.
    for (int s = 0; s < 200; ++s) {
        CanvasStroke stroke;
        for (int p = 0; p < 2000; ++p)
            stroke.points.append({double((s * 37 + p) % 1600) - 400.5, double((s * 11 + p * 3) % 1200) - 300.5});
        big.strokes.append(stroke);
    }
    const QString bigText = *big.encode();
    // Guards the test itself: if the encoding became more compact, the input might no longer be
    // large enough to prove anything.
    ASSERT_GE(bigText.toUtf8().size(), 5'000'000);
    delete canvas;
    saves.clear();
    open(bigText);
    EXPECT_EQ(canvas->content().strokes.size(), big.strokes.size());
    EXPECT_FALSE(canvas->grab().isNull());
    canvas->undoStroke();
    ASSERT_EQ(saves.size(), 1);
    EXPECT_EQ(canvas->content().strokes.size(), big.strokes.size() - 1);
    // The save after the undo encodes the whole content again, now one stroke shorter.
    EXPECT_LT(saves.last()->size(), bigText.size());
}

} // namespace
} // namespace tavrin::test
