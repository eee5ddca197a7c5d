// The moodboard pane in a real window, dragged, double-clicked and typed
// into by xdotool: run by the board_x11_drag check under Xvfb, which sets
// TAVRIN_X11_BOARD; skipped in the offscreen suite.
#include "widgets/board/board_fixture.h"

#include "widgets/board/board_item_editor.h"
#include "widgets/board/moodboard_pane.h"

#include "support/x11_tools.h"

#include <QApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <cmath>

namespace tavrin::widgets::board {
namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

// The template puts the X11 gate over the board fixture, so test bodies here use the board
// helpers, such as card(), stored() and view(), against a real window.
class X11Board : public test::X11Check<test::BoardTest> {
protected:
    QString flag() const override { return QStringLiteral("TAVRIN_X11_BOARD"); }
    QString check() const override { return QStringLiteral("board_x11_drag"); }
    void SetUp() override
    {
        X11Check::SetUp();
        if (!ready())
            return;
    }
    // The test:: prefix is needed: a bare xdotool here would name this member and call itself
    // without end.
    static void xdotool(const QStringList& args) { test::xdotool(args); }
    // Holds the left button through a move in steps, the event loop running
    // all the while.
    static void dragBy(QPoint from, int dx)
    {
        xdotool({s("mousemove"), QString::number(from.x()), QString::number(from.y()), s("sleep"), s("0.2"),
                 s("mousedown"), s("1")});
        test::drainEvents(100);
        // Multiplying before dividing keeps the last step exact: for dx 61 the offsets are 12, 24,
        // 36, 48 and 61, while adding 61 / 5 five times would stop at 60.
        for (int step = 1; step <= 5; ++step) {
            xdotool({s("mousemove"), QString::number(from.x() + dx * step / 5), QString::number(from.y())});
            test::drainEvents(50);
        }
        // Lets the pane handle the last move before the button comes up, so that the drop is made
        // from the final place.
        test::drainEvents(100);
        xdotool({s("mouseup"), s("1")});
    }
};

TEST_F(X11Board, ALoneNoteIsFittedDraggedOntoTheGridAndWrittenIn)
{
    card(s("n"), 0, 0, 220, 140);
    state::openBoard(c());
    auto* pane = new MoodboardPane(host);
    pane->setGeometry(0, 0, 1360, 860);
    host->setGeometry(100, 100, 1360, 860);
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host));
    host->activateWindow();
    QApplication::setActiveWindow(host);
    // Centred, and not enlarged past 100 %.
    ASSERT_TRUE(test::waitUntil([&] {
        // The note spans 220 by 140 from the origin, so its centre is (110, 70), which must land
        // within a pixel of (680, 430), the middle of the 1360 by 860 pane.
        const auto centre = view().viewport.boardToScreen({110, 70});
        return view().viewport.scale == 1 && std::abs(centre.x - 680) < 1 && std::abs(centre.y - 430) < 1;
    })) << "scale " << view().viewport.scale;

    MoodboardCanvas* canvas = pane->canvas();
    // Reads the stored note again on each call, so the same lambda gives the place before the drag
    // and the new one after it. The note must be in the store, as the item is dereferenced
    // unchecked.
    const auto middle = [&] {
        const auto item = stored(s("n"));
        const auto p = view().viewport.boardToScreen({item->x + item->width / 2, item->y + item->height / 2});
        return canvas->mapToGlobal(QPointF(p.x, p.y).toPoint());
    };
    // At scale 1 a drag of 61 pixels is 61 board units, yet the stored x must become 80: the drop
    // settles on the grid and not where the pointer let go.
    dragBy(middle(), 61);
    ASSERT_TRUE(storedBecomes(s("n"), [](const data::BoardItem& item) { return item.x == 80; }))
        << "stored x " << stored(s("n"))->x;
    EXPECT_EQ(stored(s("n"))->y, 0);
    EXPECT_EQ(newestStep(), s("Move card"));

    // Qt joins presses that are close in time and place into a double click, so the pause keeps
    // the drag's press apart from the two clicks below.
    test::drainEvents(400);
    const QPoint note = middle();
    xdotool({s("mousemove"), QString::number(note.x()), QString::number(note.y()), s("sleep"), s("0.2"), s("click"),
             s("--repeat"), s("2"), s("--delay"), s("80"), s("1")});
    // xdotool types into whatever has the focus, so the keys may only be sent once the editor's
    // field holds it.
    ASSERT_TRUE(test::waitUntil([&] { return canvas->editor() && canvas->editor()->field()->hasFocus(); }))
        << "the double click did not open the note";
    xdotool({s("type"), s("--delay"), s("40"), s("hi")});
    test::drainEvents(100);
    // A click on the empty board ends the edit.
    const QPoint empty = canvas->mapToGlobal(QPoint(40, 800));
    xdotool({s("mousemove"), QString::number(empty.x()), QString::number(empty.y()), s("sleep"), s("0.2"), s("click"),
             s("1")});
    EXPECT_TRUE(storedBecomes(s("n"), [](const data::BoardItem& item) { return item.content == s("hi"); }))
        << "stored \"" << stored(s("n"))->content.toStdString() << "\"";
    EXPECT_TRUE(test::waitUntil([&] { return !view().editingId; }));
}

} // namespace
} // namespace tavrin::widgets::board
