// The moodboard canvas over a real repository: what a drag stores (snapped,
// one undo step, nothing for no movement), what a click selects, the wheel,
// and bad rows that must not break the painting.
#include "widgets/board/board_fixture.h"

#include "state/repository/task_repository_moodboard.h"
#include "widgets/board/board_item_editor.h"

#include <QImage>


namespace tavrin::widgets::board {
namespace {

using test::BoardTest;

// Drives the canvas by calling its pan, tap and scroll handlers directly, with explicit positions,
// keys and time stamps, so no real timing is involved. A test first stores its cards, then opens
// the canvas with the number of cards it should show. Selection, editing and viewport are read at
// once from view(). Stored rows arrive later, so those are waited for, and the undo manager tells
// how many steps a gesture made.
QString s(const char* text) { return QString::fromUtf8(text); }

// Adds one complete gesture to the board fixture. Tests that need to look at the canvas in the
// middle of a drag make the calls themselves.
class MoodboardCanvasTest : public BoardTest {
protected:
    // A drag from the screen point by (dx, dy), released with these keys.
    void drag(QPointF from, QPointF by, Qt::KeyboardModifiers atRelease = Qt::NoModifier)
    {
        canvas->panStart(from, Qt::NoModifier);
        // An update takes the step since the previous call together with the new position, so the
        // two halves add up to the whole distance. The keys appear only in the second half and at
        // the release, which shows that the press does not decide about snapping.
        canvas->panUpdate(by / 2, from + by / 2, Qt::NoModifier);
        canvas->panUpdate(by / 2, from + by, atRelease);
        canvas->endDrag(atRelease);
    }
};

TEST_F(MoodboardCanvasTest, AMovedCardLandsOnTheGridUnlessAltIsHeldAtRelease)
{
    struct Case {
        double by;
        Qt::KeyboardModifiers keys;
        double stored;
    };
    // The cards start at x 55 and the grid step is 40. 55 + 6 = 61 is past the middle between 40
    // and 80 and goes to 80, while with Alt it stays 61. 55 - 36 = 19 is short of 20 and goes to
    // 0.
    const Case cases[] = {{6, Qt::NoModifier, 80}, {6, Qt::AltModifier, 61}, {-36, Qt::NoModifier, 0}};
    for (int i = 0; i < 3; ++i)
        card(s("a") + QString::number(i), 55, i * 200);
    openCanvas(3);
    for (int i = 0; i < 3; ++i) {
        const Case& c = cases[i];
        const QString id = s("a") + QString::number(i);
        // The press is given in board units, which works because the view stands at scale 1
        // without an offset here. It lands 5 units inside the card.
        drag({60, i * 200.0 + 50}, {c.by, 0}, c.keys);
        EXPECT_TRUE(storedBecomes(id, [&](const data::BoardItem& item) { return item.x == c.stored; }))
            << "dragged by " << c.by << ": stored " << stored(id)->x;
        // The rows at 0, 200 and 400 are already on the grid, so snapping has no reason to change
        // y.
        EXPECT_EQ(stored(id)->y, i * 200.0);
        EXPECT_EQ(newestStep(), s("Move card"));
    }
}

TEST_F(MoodboardCanvasTest, TheFirstFitCentresWithoutZoomingInPastOneHundredPercent)
{
    // A board empty at opening: its first note is fitted when it arrives.
    canvas = new MoodboardCanvas(host);
    canvas->setGeometry(0, 0, 1360, 860);
    // Builds once with no cards. The single automatic fit must not be used up on the empty board.
    canvas->rebuildNow();
    test::drainEvents(10);
    card(s("first"), 200, 100, 160, 120);
    ASSERT_TRUE(test::waitUntil([&] {
        canvas->rebuildNow();
        return canvas->liveItems().size() == 1;
    }));
    test::drainEvents(10);
    EXPECT_DOUBLE_EQ(view().viewport.scale, 1.0) << "not the largest zoom";
    // The card spans 200 to 360 and 100 to 220, so its centre is (280, 160). That has to appear in
    // the middle of the 1360 × 860 canvas, at (680, 430).
    const models::CanvasPoint middle = view().viewport.boardToScreen({280, 160});
    EXPECT_NEAR(middle.x, 680, 0.5);
    EXPECT_NEAR(middle.y, 430, 0.5);

    // A board wider than the view opens zoomed out to show all of it.
    card(s("far"), 4000, 100, 160, 120);
    ASSERT_TRUE(test::waitUntil([&] {
        canvas->rebuildNow();
        return canvas->liveItems().size() == 2;
    }));
    EXPECT_DOUBLE_EQ(view().viewport.scale, 1.0) << "fitted once only";
    delete canvas;
    // A new canvas fits again on its first cards, which is how reopening the board is played
    // through.
    canvas = new MoodboardCanvas(host);
    canvas->setGeometry(0, 0, 1360, 860);
    ASSERT_TRUE(test::waitUntil([&] {
        canvas->rebuildNow();
        return canvas->liveItems().size() == 2;
    }));
    test::drainEvents(10);
    // The cards now span 200 to 4160, which is 3960 units. 1360 / 3960 is about 0.34, before any
    // margin.
    EXPECT_LT(view().viewport.scale, 0.4);
}

TEST_F(MoodboardCanvasTest, AResizeIsSnappedAndRaisedToTheKindsMinimum)
{
    card(s("a"), 0, 0, 100, 100);
    openCanvas(1);
    // Selected first, so that the press at the corner takes hold of the grip and does not start
    // moving the card.
    board().selectItem(s("a"));
    // From the grip at (100, 100) to a size of 15 × 290.
    drag({100, 100}, {-85, 190});
    EXPECT_TRUE(storedBecomes(s("a"), [](const data::BoardItem& item) { return item.height == 280; }));
    // 290 snaps to 280, but 15 would snap to 0. The minimum of 96 is applied after the snapping,
    // as 96 is not a multiple of 40.
    EXPECT_EQ(stored(s("a"))->width, 96);
    EXPECT_EQ(newestStep(), s("Resize card"));
}

TEST_F(MoodboardCanvasTest, ASelectionMovesWithoutItsLockedCardInOneStep)
{
    card(s("a"), 0, 0);
    card(s("b"), 200, 0);
    card(s("c"), 400, 0);
    data::BoardItem locked = card(s("d"), 600, 0);
    locked.locked = true;
    // Written a second time because card() has already stored the row without the lock.
    write(locked);
    openCanvas(4);
    board().selectItems({s("a"), s("b"), s("c"), s("d")});
    // The press is on "b", yet the whole selection follows. A step of 40 keeps the cards on the
    // grid, so snapping adds nothing to the expected positions.
    drag({250, 50}, {40, 40});
    EXPECT_TRUE(storedBecomes(s("c"), [](const data::BoardItem& item) { return item.x == 440; }));
    EXPECT_EQ(stored(s("a"))->y, 40);
    EXPECT_EQ(stored(s("b"))->x, 240);
    EXPECT_EQ(stored(s("d"))->x, 600);
    // The label counts the cards that moved, not the four selected.
    EXPECT_EQ(newestStep(), s("Move 3 items"));
    EXPECT_EQ(undo->undoCount(), 1);

    // Out and back again: nothing is written.
    canvas->panStart({290, 90}, Qt::NoModifier);
    canvas->panUpdate({100, 0}, {390, 90}, Qt::NoModifier);
    canvas->panUpdate({-100, 0}, {290, 90}, Qt::NoModifier);
    canvas->endDrag(Qt::NoModifier);
    // A write that should not happen cannot be waited for, so this gives a mistaken one time to
    // arrive before the count is checked.
    test::drainEvents(100);
    EXPECT_EQ(undo->undoCount(), 1);
}

TEST_F(MoodboardCanvasTest, ADragOnALockedCardPans)
{
    data::BoardItem locked = card(s("a"), 0, 0);
    locked.locked = true;
    write(locked);
    openCanvas(1);
    drag({50, 50}, {30, 20});
    // The press falls through to the board: the offset takes the drag's full (30, 20), without
    // snapping.
    EXPECT_EQ(view().viewport.offset, (models::CanvasPoint{30, 20}));
    test::drainEvents(50);
    EXPECT_EQ(stored(s("a"))->x, 0);
    EXPECT_EQ(undo->undoCount(), 0);
}

TEST_F(MoodboardCanvasTest, AMarqueeTakesWhatItOverlapsButNoSection)
{
    card(s("a"), 0, 0);
    card(s("edge"), 200, 0);
    card(s("s"), 0, 300, 400, 200, s("section"));
    openCanvas(3);
    // From the empty board below the section up over it and "a", to the
    // left edge of "edge".
    canvas->panStart({200, 550}, Qt::ShiftModifier);
    EXPECT_EQ(canvas->dragMode(), DragMode::marquee);
    canvas->panUpdate({-150, -500}, {50, 50}, Qt::ShiftModifier);
    canvas->endDrag(Qt::ShiftModifier);
    // The rectangle covers x 50 to 200 and y 50 to 550. "edge" begins at x 200 and merely touches
    // it, which is not an overlap. The section is overlapped but left out by its kind.
    EXPECT_EQ(view().selectedItemIds, QStringList{s("a")});
}

TEST_F(MoodboardCanvasTest, AClickNearAStringSelectsItAndFurtherOffClears)
{
    card(s("a"), 0, 0, 100, 60);
    card(s("b"), 300, 0, 100, 60);
    auto link = wait(repo->connectBoardItems(s("a"), s("b")));
    ASSERT_TRUE(link);
    // A straight string between two centres at the same height has a known path, so the distances
    // below can be worked out by hand.
    wait(repo->setConnectionStyle(link->id, models::BoardConnectionStyle::straight));
    openCanvas(2);
    ASSERT_TRUE(test::waitUntil([&] {
        canvas->rebuildNow();
        board().zoomAt({0, 0}, 2);
        return view().viewport.scale == 2;
    }));
    // The string runs along y = 30 in board units: 4 units off selects it.
    canvas->tapDown({400, 68}, 1000, Qt::NoModifier);
    EXPECT_EQ(view().selectedConnectionId, link->id);
    // 72 / 2 = 36 is 6 units off the string and counts as empty board. The late time stamp keeps
    // this from being the second half of a double press.
    canvas->tapDown({400, 72}, 5000, Qt::NoModifier);
    EXPECT_EQ(view().selectedConnectionId, std::nullopt);
    EXPECT_FALSE(view().hasSelection());
}

TEST_F(MoodboardCanvasTest, TwoQuickPressesOnANoteEditItAndSlowOnesSelect)
{
    card(s("n"), 0, 0, 200, 100);
    card(s("p"), 300, 0, 200, 100, s("image"));
    openCanvas(2);
    canvas->tapDown({50, 50}, 1000, Qt::NoModifier);
    // 19 px and 290 after the first press still make a pair. The 310 further down, at the very
    // same point, does not.
    canvas->tapDown({69, 50}, 1290, Qt::NoModifier);
    EXPECT_EQ(view().editingId, s("n"));
    // The state names the edited note at once, but the editor widget is built when the events run.
    test::drainEvents(20);
    ASSERT_NE(canvas->editor(), nullptr);
    EXPECT_EQ(canvas->editor()->itemId(), s("n"));

    board().endEditing();
    test::drainEvents(20);
    canvas->tapDown({50, 50}, 3000, Qt::NoModifier);
    canvas->tapDown({50, 50}, 3310, Qt::NoModifier);
    EXPECT_EQ(view().editingId, std::nullopt);

    // A picture is selected, not edited.
    canvas->tapDown({350, 50}, 5000, Qt::NoModifier);
    canvas->tapDown({350, 50}, 5100, Qt::NoModifier);
    EXPECT_EQ(view().editingId, std::nullopt);
    EXPECT_EQ(view().selectedItemIds, QStringList{s("p")});
}

TEST_F(MoodboardCanvasTest, AnEditedNoteIsStoredWhenTheEditEnds)
{
    card(s("n"), 0, 0, 200, 100);
    openCanvas(1);
    board().beginEditing(s("n"));
    ASSERT_TRUE(test::waitUntil([&] { return canvas->editor() != nullptr; }));
    // Sets the field's text directly in place of typed keys. Nothing is stored yet at this point.
    canvas->editor()->field()->setProperty("plainText", s("typed"));
    // Clearing the selection ends the edit, and ending it is what writes the text. No undo step is
    // made for it.
    board().clearSelection();
    EXPECT_TRUE(storedBecomes(s("n"), [](const data::BoardItem& item) { return item.content == s("typed"); }));
    EXPECT_EQ(canvas->editor(), nullptr);
    EXPECT_EQ(undo->undoCount(), 0);
}

TEST_F(MoodboardCanvasTest, TheWheelZoomsWithCtrlAboutThePointerAndPansWithout)
{
    card(s("a"), 0, 0);
    openCanvas(1);
    canvas->scroll({100, 100}, {0, -100}, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(view().viewport.scale, 1.1);
    // Board point (100, 100) must stay under the pointer: 100 - 100 × 1.1 = -10 on both axes.
    EXPECT_NEAR(view().viewport.offset.x, -10, 1e-9);
    EXPECT_NEAR(view().viewport.offset.y, -10, 1e-9);
    const double y = view().viewport.offset.y;
    canvas->scroll({100, 100}, {0, 100}, Qt::NoModifier);
    // Without Ctrl the wheel's distance is subtracted from the offset and the scale is left alone.
    EXPECT_DOUBLE_EQ(view().viewport.offset.y, y - 100);
}

TEST_F(MoodboardCanvasTest, BadRowsPaintWithoutHarm)
{
    card(s("odd"), 0, 0, 100, 100, s("weird"));
    // Such coordinates fit a double but no integer type, so they test the way from board units to
    // pixels.
    card(s("far"), 1e300, -1e300, 1e300, 100);
    card(s("other"), 0, 0, 100, 100, s("note"), s("some task"));
    // Two, not three: the last card belongs to a task's board and is not shown on the free one.
    openCanvas(2);
    // A string to a card of another board.
    wait(repo->connectBoardItems(s("odd"), s("other")));
    QImage image(1360, 860, QImage::Format_ARGB32_Premultiplied);
    test::drainEvents(50);
    canvas->rebuildNow();
    canvas->render(&image);
    // Painted again at a larger scale, since the first picture says nothing about drawing the same
    // rows zoomed in.
    board().zoomAt({0, 0}, 4);
    canvas->render(&image);
    canvas->tapDown({10, 10}, 1000, Qt::NoModifier);
    canvas->tapDown({10, 10}, 1100, Qt::NoModifier);
    // The odd kind reads as a note, so it opens for writing.
    EXPECT_EQ(view().editingId, s("odd"));
}


TEST_F(MoodboardCanvasTest, APanMovesTheKeptDrawingAndAChangeDrawsAfresh)
{
    card(s("a"), 0, 0, 220, 140);
    card(s("b"), 400, 300, 220, 140, s("comment"));
    openCanvas(2);
    wait(repo->connectBoardItems(s("a"), s("b")));
    test::drainEvents(50);
    canvas->rebuildNow();
    auto frame = [&] {
        QImage image(1360, 860, QImage::Format_ARGB32_Premultiplied);
        canvas->render(&image);
        return image;
    };
    frame();
    frame(); // the drawing is kept from here on
    // A canvas drawing its first frame paints straight, not from a kept drawing.
    auto* fresh = new MoodboardCanvas(host);
    fresh->setGeometry(0, 0, 1360, 860);
    fresh->rebuildNow();
    test::drainEvents(20);
    fresh->rebuildNow();
    // Both canvases read the same viewport. It is set only after the new canvas has been laid out,
    // so that canvas's own first fit cannot move the view between the two pictures.
    board().fitTo(std::nullopt);
    board().panBy({37, -21});
    test::drainEvents(10);
    QImage direct(1360, 860, QImage::Format_ARGB32_Premultiplied);
    fresh->render(&direct);
    delete fresh;
    // Painted by the older canvas, which already has a kept drawing, at the same viewport as the
    // direct picture.
    const QImage panned = frame();
    // Edges blended over a clear layer round apart by a level or two.
    int differing = 0;
    int worst = 0;
    for (int y = 0; y < direct.height(); ++y)
        for (int x = 0; x < direct.width(); ++x) {
            const QRgb a = panned.pixel(x, y);
            const QRgb b = direct.pixel(x, y);
            // The largest difference of the three colour channels, so a deviation in one of them
            // is not averaged away.
            const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
            differing += d > 0;
            worst = std::max(worst, d);
        }
    EXPECT_LE(worst, 3) << differing << " pixels differ";

    // A card moved elsewhere shows where it went.
    wait(repo->moveBoardItem(s("a"), {100, 500}));
    ASSERT_TRUE(test::waitUntil([&] {
        canvas->rebuildNow();
        return canvas->liveItems().first().y == 500 || canvas->liveItems().last().y == 500;
    }));
    const QImage moved = frame();
    EXPECT_NE(moved, panned);
    // The card now covers (100, 500) to (320, 640), so (150, 520) is inside it. Neither card
    // covered that point before the move.
    const auto at = view().viewport.boardToScreen({150, 520});
    // QImage::pixel needs a point inside the picture, so this stops the test before an invalid
    // read.
    ASSERT_TRUE(moved.rect().contains(int(at.x), int(at.y)));
    EXPECT_NE(moved.pixel(int(at.x), int(at.y)), panned.pixel(int(at.x), int(at.y)));
}

} // namespace
} // namespace tavrin::widgets::board
