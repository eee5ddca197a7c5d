// A sheet's painted body and hint strip over a moving backdrop: drawn once
// per layout or text, and repaints for what lies under the panel copy them.
#include "widgets/palette/sheet_body.h"

#include "widgets/palette/palette_shell.h"

#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace tavrin::widgets::palette {
namespace {

TEST(SheetBodyDrawing, RepaintsCopyTheStepsUntilALayoutOrARedraw)
{
    QWidget window;
    window.resize(400, 300);
    int drawn = 0;
    QColor fill = Qt::red;
    // The layout callback records a paint step and returns the content height. The step holds fill
    // and drawn by reference, so it sees a later colour and counts its own runs.
    auto* body = new SheetBody(views::Look{}, [&](SheetBody& b, double) {
        b.paintWith([&](QPainter& p) {
            ++drawn;
            p.fillRect(QRectF(10, 10, 50, 20), fill);
        });
        return 100.0;
    }, &window);
    body->setGeometry(0, 0, 400, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    body->repaint();
    // Showing the window may paint more than once, so the later counts are relative to this one.
    const int first = drawn;
    ASSERT_GT(first, 0);
    body->repaint();
    // A partial repaint must copy the stored drawing too, without running the step.
    body->repaint(QRect(0, 0, 30, 30));
    EXPECT_EQ(drawn, first);
    // The pixel at (20, 15) lies inside the filled rectangle, which spans 10 to 60 across and 10
    // to 30 down.
    EXPECT_EQ(body->grab().toImage().pixelColor(20, 15), QColor(Qt::red));

    // What a step shows changed: drawn again, and shown.
    fill = Qt::blue;
    // Runs the recorded steps again without a new layout; relayout below costs one more run.
    body->redraw();
    body->repaint();
    EXPECT_EQ(drawn, first + 1);
    EXPECT_EQ(body->grab().toImage().pixelColor(20, 15), QColor(Qt::blue));
    body->relayout();
    body->repaint();
    EXPECT_EQ(drawn, first + 2);
}

TEST(SheetBodyDrawing, TheHintStripShowsANewTextAsAStripMadeWithItDoes)
{
    QWidget window;
    window.resize(400, 100);
    auto* footer = new PaletteFooter(QStringLiteral("Enter to open"), views::Look{}, &window);
    footer->setGeometry(0, 0, 400, 30);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QImage before = footer->grab().toImage();
    footer->repaint();
    EXPECT_EQ(footer->grab().toImage(), before);

    footer->setText(QStringLiteral("Esc to close"));
    footer->repaint();
    const QImage after = footer->grab().toImage();
    // Without this check a strip that kept its old drawing could pass unnoticed.
    EXPECT_NE(after, before);
    // The same size at another place: grab() takes only the widget's own area, so the images can
    // be compared directly.
    auto* fresh = new PaletteFooter(QStringLiteral("Esc to close"), views::Look{}, &window);
    fresh->setGeometry(0, 40, 400, 30);
    EXPECT_EQ(fresh->grab().toImage(), after);
}

} // namespace
} // namespace tavrin::widgets::palette
