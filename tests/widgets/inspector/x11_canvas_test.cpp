// A full-screen sketch canvas over a real database in a window on a real X
// server, drawn on by xdotool and read back with sqlite3: run by the
// canvas_x11_draw check under Xvfb, which sets TAVRIN_X11_CANVAS_DRAW;
// skipped in the offscreen suite.
#include "widgets/app_scope_fixture.h"

#include "models/board/canvas_content.h"
#include "platform/base/async.h"
#include "state/repository/task_repository_provider.h"
#include "widgets/inspector/drawing_canvas_section.h"

#include "support/x11_tools.h"

#include <QApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

namespace tavrin::widgets {
namespace {

// Draws and scrolls on a bare canvas section, with no pane around it, and compares what it holds
// with what reached the database. Pointer input changes the canvas, its onChanged callback hands
// the new text to the repository, and stored() reads the row through a separate sqlite3 process.
// The save is not awaited, so a test polls when it expects a change and waits a fixed while when
// it expects none. Canvas and host share their top left corner, so a point means the same in both.
QString s(const char* text) { return QString::fromUtf8(text); }

class X11CanvasDraw : public test::X11Check<test::AppScopeTest> {
protected:
    QString flag() const override { return QStringLiteral("TAVRIN_X11_CANVAS_DRAW"); }
    QString check() const override { return QStringLiteral("canvas_x11_draw"); }
    QStringList tools() const override { return {QStringLiteral("xdotool"), QStringLiteral("sqlite3")}; }
    void SetUp() override
    {
        X11Check::SetUp();
        if (!ready())
            return;
        put(s("t"), at(14), at(16));
        auto repository = c().read(state::taskRepositoryProvider);
        DrawingCanvasSectionArgs args;
        args.fullScreen = true;
        // The callback holds its own copy of the repository handle and returns without waiting for
        // the save. Page 1 of task "t" is the column that stored() reads.
        args.onChanged = [repository](std::optional<QString> text) {
            fireAndLog(s("saving the canvas"), repository->setPageCanvasStrokes(s("t"), 1, std::move(text)));
        };
        canvas = new DrawingCanvasSection(std::move(args), host);
        host->setGeometry(100, 100, 1000, 700);
        canvas->setGeometry(0, 0, 1000, 700);
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host));
        host->activateWindow();
        QApplication::setActiveWindow(host);
        canvas->rebuildNow();
    }
    static void xdotool(const QStringList& args) { test::xdotool(args); }
    // A column that is NULL comes out of sqlite3 as a blank line, trimmed to an empty string,
    // which the tests take as nothing stored.
    QString stored()
    {
        QProcess run;
        run.start(s("sqlite3"), {dbPath(), s("SELECT canvas_strokes_json FROM task_blocks WHERE id = 't';")});
        run.waitForFinished(10000);
        return QString::fromUtf8(run.readAllStandardOutput()).trimmed();
    }
    // Holds the button through the moves with the event loop running, as a
    // hand would, then lets go.
    void dragThrough(const char* button, const QList<QPoint>& local)
    {
        const auto global = [&](QPoint p) { return canvas->mapToGlobal(p); };
        const QPoint first = global(local.first());
        xdotool({s("mousemove"), QString::number(first.x()), QString::number(first.y())});
        test::drainEvents(150);
        xdotool({s("mousedown"), s(button)});
        test::drainEvents(100);
        for (qsizetype i = 1; i < local.size(); ++i) {
            const QPoint p = global(local[i]);
            xdotool({s("mousemove"), QString::number(p.x()), QString::number(p.y())});
            test::drainEvents(60);
        }
        xdotool({s("mouseup"), s(button)});
        test::drainEvents(100);
    }

    DrawingCanvasSection* canvas = nullptr;
};

TEST_F(X11CanvasDraw, ALeftDragStoresOnePenStrokeOfItsPointsAndARightDragStoresNothing)
{
    const QList<QPoint> path{{200, 200}, {240, 210}, {280, 230}, {320, 260}, {360, 300}, {400, 350}};
    dragThrough("1", path);
    ASSERT_TRUE(test::waitUntil([&] { return !stored().isEmpty(); })) << "nothing stored";
    const models::CanvasContent c = models::CanvasContent::decode(stored());
    ASSERT_EQ(c.strokes.size(), 1) << stored().toStdString();
    EXPECT_EQ(c.strokes[0].tool, models::CanvasTool::pen);
    QList<models::CanvasPoint> expected;
    // The view has not been moved or zoomed yet, so widget points and canvas points are equal. All
    // six must be there once each: neither the press nor the release may add a second copy.
    for (const QPoint& p : path)
        expected.append({double(p.x()), double(p.y())});
    EXPECT_EQ(c.strokes[0].points, expected) << stored().toStdString();

    const QString before = stored();
    dragThrough("3", {{500, 300}, {540, 300}, {580, 310}, {620, 320}});
    // A missing save cannot be polled for, so a late one gets time to arrive before the
    // comparison.
    test::drainEvents(300);
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(canvas->content().strokes.size(), 1);
    // The right drag pans by its whole way, from (500, 300) to (620, 320): 120 across and 20 down.
    EXPECT_EQ(canvas->view().pan, QPointF(120, 20));
    EXPECT_FALSE(canvas->rightButtonHeld());
}

TEST_F(X11CanvasDraw, AScrollUpShowsTheZoomChip)
{
    const QPoint at = canvas->mapToGlobal(QPoint(300, 200));
    // Button 4 is the wheel turned up in X11.
    xdotool({s("mousemove"), QString::number(at.x()), QString::number(at.y()), s("sleep"), s("0.2"), s("click"), s("4")});
    ASSERT_TRUE(test::waitUntil([&] { return canvas->zoomChip().has_value(); })) << "no zoom";
    EXPECT_EQ(canvas->zoomChip(), s("110%"));
    // The point under the pointer stays put while the scale goes from 1 to 1.1: 300 - 300 * 1.1 =
    // -30 across and 200 - 200 * 1.1 = -20 down.
    EXPECT_NEAR(canvas->view().pan.x(), -30, 1e-9);
    EXPECT_NEAR(canvas->view().pan.y(), -20, 1e-9);
    test::drainEvents(50);
    // The chip is painted where its rectangle says.
    const QImage shot = host->grab().toImage();
    const QRect chip = canvas->zoomChipRect().toAlignedRect();
    // Compares a pixel just inside the chip's left edge with one 20 pixels outside it at the same
    // height; equal colours would mean no chip was painted there.
    const QRgb fill = shot.pixel(chip.left() + 4, chip.center().y());
    EXPECT_NE(fill, shot.pixel(chip.left() - 20, chip.center().y()));
    EXPECT_TRUE(stored().isEmpty()); // the view is not saved
}

} // namespace
} // namespace tavrin::widgets
