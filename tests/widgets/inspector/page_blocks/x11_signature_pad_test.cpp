// The signature pad signed and cleared by the X server's own pointer over a
// real database: run by the page_blocks_x11_signature check under Xvfb,
// which sets TAVRIN_X11_PAGE_BLOCKS; skipped in the offscreen suite.
#include "widgets/inspector/repo_section_fixture.h"
#include "support/x11_tools.h"

#include "widgets/inspector/page_blocks/block_card.h"
#include "widgets/inspector/page_blocks/ghost_button.h"
#include "widgets/inspector/page_blocks/signature_editors.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>

namespace tavrin::widgets {
namespace {

using namespace test;
using models::PageBlockKind;

// Has a flag and a check name of its own, so it is switched on separately from the equation test.
class X11SignaturePad : public test::X11Check<RepoSectionTest> {
protected:
    QString flag() const override { return QStringLiteral("TAVRIN_X11_PAGE_BLOCKS"); }
    QString check() const override { return QStringLiteral("page_blocks_x11_signature"); }
    void SetUp() override
    {
        X11Check::SetUp();
        if (!ready())
            return;
    }
    // The event loop runs meanwhile, so each move arrives on its own
    // rather than merged into the last.
    static void xdotool(const QStringList& args)
    {
        QProcess run;
        run.start(QStringLiteral("xdotool"), args);
        // waitForFinished() would block the event loop, and the pad would then see the moves late
        // and merged. After start() the state is NotRunning again once the program has ended or
        // could not be started.
        ASSERT_TRUE(waitUntil([&] { return run.state() == QProcess::NotRunning; }, 10000));
        ASSERT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    }
    static QString arg(int n) { return QString::number(n); }
};

TEST_F(X11SignaturePad, ADragAcrossThePadStoresOneStrokeAndClearStoresNothing)
{
    models::PageBlock pad;
    pad.id = QStringLiteral("S");
    pad.kind = PageBlockKind::signatureDrawn;
    open({pad});
    host->setGeometry(100, 100, 600, 700);
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host));
    auto* editor = dynamic_cast<page_blocks::SignaturePad*>(section->card(QStringLiteral("S"))->editor());
    ASSERT_TRUE(editor);
    // The stroke starts 30 pixels in and 40 down on the pad's surface, given in screen coordinates
    // for the server's pointer.
    const QPoint from = editor->surface()->mapToGlobal(QPoint(30, 40));
    QStringList args{"mousemove", arg(from.x()), arg(from.y()), "sleep", "0.2", "mousedown", "1", "sleep", "0.1"};
    // Eight moves of 20 pixels to the right, with the odd ones 15 pixels lower: the first ends at
    // +20, +15, the second at +40, +0 and the last at +160, +0. The short sleeps keep them apart
    // in time.
    for (int step = 1; step <= 8; ++step)
        args << "mousemove" << arg(from.x() + step * 20) << arg(from.y() + (step % 2) * 15) << "sleep" << "0.04";
    args << "sleep" << "0.1" << "mouseup" << "1";
    xdotool(args);
    // The body stays empty until the finished stroke has been written.
    ASSERT_TRUE(waitUntil([&] {
        const auto blocks = stored();
        return !blocks.isEmpty() && !blocks.first().body.isEmpty();
    }));
    const QList<models::CanvasStroke> strokes = page_blocks::signature::read(stored().first().body);
    ASSERT_EQ(strokes.size(), 1);
    // The press and the eight moves make nine positions. The bound is loose because the exact
    // number that arrives is not fixed.
    EXPECT_GT(strokes.first().points.size(), 3);
    EXPECT_EQ(strokes.first().tool, models::CanvasTool::pen);

    // The click needs the button's place on the screen, so the button has to be showing before it
    // is measured.
    ASSERT_TRUE(waitUntil([&] { return editor->clearButton()->isVisible(); }));
    const QPoint clear = editor->clearButton()->mapToGlobal(editor->clearButton()->rect().center());
    xdotool({"mousemove", arg(clear.x()), arg(clear.y()), "sleep", "0.2", "click", "1"});
    // Clear empties the body and leaves the block itself on the page.
    ASSERT_TRUE(waitUntil([&] {
        const auto blocks = stored();
        return !blocks.isEmpty() && blocks.first().body.isEmpty();
    })) << stored().value(0).body.left(80).toStdString();
    // The raw text is checked as well: a cleared body is left out of the JSON, not written as an
    // empty "b".
    EXPECT_EQ(storedText().contains(QStringLiteral("\"b\"")), false);
}

} // namespace
} // namespace tavrin::widgets
