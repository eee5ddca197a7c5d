// The canvas pane over a real database in a window on a real X server: a
// text item written by sqlite3 is edited through its pencil badge with
// xdotool and read back with sqlite3; "Done" closes the pane. Run by the
// canvas_x11_pane check under Xvfb, which sets TAVRIN_X11_CANVAS_PANE;
// skipped in the offscreen suite.
#include "widgets/app_scope_fixture.h"

#include "models/board/canvas_content.h"
#include "state/atmosphere/board_audio_provider.h"
#include "state/atmosphere/canvas_video_provider.h"
#include "state/workspace/workspace_state.h"
#include "support/fake_clip_player.h"
#include "support/fake_video_player.h"
#include "widgets/inspector/canvas/item_views.h"
#include "widgets/inspector/canvas_pane.h"
#include "widgets/inspector/drawing_canvas_section.h"

#include "support/x11_tools.h"

#include <QApplication>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

namespace tavrin::widgets {
namespace {

// Sends one text item on a round trip: JSON put into the task's row from outside the app, shown by
// the pane, changed through the inline editor and read back from the same column. The fixture
// creates the task, swaps the media players for fakes and supplies the SQL and click helpers. The
// test then sets the open canvas, builds the pane on the shown host and works on screen positions
// computed from the canvas's own layout. Both the stored text and the provider that "Done" clears
// are polled, since neither changes within the call that sends the click.
QString s(const char* text) { return QString::fromUtf8(text); }

class X11CanvasPane : public test::X11Check<test::AppScopeTest> {
protected:
    QString flag() const override { return QStringLiteral("TAVRIN_X11_CANVAS_PANE"); }
    QString check() const override { return QStringLiteral("canvas_x11_pane"); }
    QStringList tools() const override { return {QStringLiteral("xdotool"), QStringLiteral("sqlite3")}; }
    std::vector<Override> moreOverrides() override
    {
        return {state::canvasVideoPlayerFactoryProvider.overrideWithValue(
                    [] { return std::unique_ptr<media::VideoPlayer>(new test::FakeVideoPlayer); }),
                state::clipPlayerFactoryProvider.overrideWithValue(
                    [] { return std::unique_ptr<media::ClipPlayer>(new test::FakeClipPlayer); })};
    }
    void SetUp() override
    {
        X11Check::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so this one
        // has to stop by itself.
        if (!ready())
            return;
        put(s("t"), at(14), at(16));
    }
    static void xdotool(const QStringList& args) { test::xdotool(args); }
    QString sqlite(const QString& sql)
    {
        // The SQL is passed as one process argument with no shell between, so it needs SQL quoting
        // only. A non-zero exit is recorded as a failure, but the output is still returned.
        QProcess run;
        run.start(s("sqlite3"), {dbPath(), sql});
        run.waitForFinished(10000);
        EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
        return QString::fromUtf8(run.readAllStandardOutput()).trimmed();
    }
    void clickAt(QPoint global)
    {
        xdotool({s("mousemove"), QString::number(global.x()), QString::number(global.y())});
        // Lets the window take in the pointer's arrival before the button goes down.
        test::drainEvents(150);
        xdotool({s("click"), s("1")});
        test::drainEvents(200);
    }
};

TEST_F(X11CanvasPane, ATextWrittenBySqliteIsEditedInThePaneAndStored)
{
    models::CanvasContent content;
    models::CanvasTextItem note;
    note.id = s("x");
    note.position = {120, 140};
    note.text = s("old words");
    content.texts = {note};
    QString json = *content.encode();
    // The JSON sits inside an SQL string literal, so each single quote is doubled: it's becomes
    // it''s. This is an UPDATE, so it relies on the row put in SetUp; with no such row sqlite3
    // would change nothing and still exit with 0.
    sqlite(s("UPDATE task_blocks SET canvas_strokes_json = '") + json.replace(s("'"), s("''")) +
           s("' WHERE id = 't';"));

    // Names the same task and page as the pane below. It must be set before the end of the test,
    // where an empty provider is the proof that "Done" worked.
    c().read(state::openCanvasProvider.notifier()).set(state::OpenCanvas{s("t"), 1});
    auto* pane = new CanvasPane(s("t"), 1, host);
    host->setGeometry(100, 100, 1000, 700);
    pane->setGeometry(0, 0, 1000, 700);
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host));
    host->activateWindow();
    QApplication::setActiveWindow(host);
    pane->rebuildNow();
    ASSERT_TRUE(test::waitUntil([&] { return pane->canvas() && pane->canvas()->content().texts.size() == 1; }))
        << "the stored text never showed";
    DrawingCanvasSection* canvas = pane->canvas();
    test::drainEvents(200);

    const QRectF box = canvas->itemLayout().find(s("x"))->box;
    // Two conversions: the view turns the badge's place on the canvas into one on the widget, then
    // mapToGlobal turns that into the screen position xdotool needs.
    const QPointF badge = canvas->view().toSurface(canvas::badgeRect(box).center());
    clickAt(canvas->mapToGlobal(badge.toPoint()));
    ASSERT_TRUE(test::waitUntil([&] { return canvas->textEditor() != nullptr; })) << "the badge opened no field";
    EXPECT_TRUE(canvas->selecting());
    test::drainEvents(200);
    // Selects the old text so that typing replaces it; otherwise "old words" would stay beside
    // "hi".
    xdotool({s("key"), s("ctrl+a")});
    test::drainEvents(100);
    xdotool({s("type"), s("hi")});
    test::drainEvents(100);
    // A press on empty canvas, far from the item at (120, 140), ends the edit.
    clickAt(canvas->mapToGlobal(QPoint(700, 550)));
    ASSERT_TRUE(test::waitUntil([&] {
        // With the key and both quotes in the pattern, only a value of exactly "hi" matches.
        return sqlite(s("SELECT canvas_strokes_json FROM task_blocks WHERE id = 't';")).contains(s("\"v\":\"hi\""));
    })) << sqlite(s("SELECT canvas_strokes_json FROM task_blocks WHERE id = 't';")).toStdString();
    EXPECT_FALSE(canvas->textEditor());

    const QPushButton* done = pane->doneButton();
    clickAt(done->mapToGlobal(done->rect().center()));
    ASSERT_TRUE(test::waitUntil([&] { return !c().read(state::openCanvasProvider); })) << "Done did not close";
}

} // namespace
} // namespace tavrin::widgets
