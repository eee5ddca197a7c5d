// Media over the dashboard on a real X server, with the real video player
// and the real file dialog: the media tile put back from the dock, "Add a
// media" on the tool bar, a clip's path typed into the dialog; the clip
// plays under the scrim, then in big pixels; a text file named as a video
// stays queued and shows black. Run by the home_x11_media check under
// Xvfb, which sets TAVRIN_X11_CLICKS; skipped in the offscreen suite.
#include "shell_fixture.h"
#include "state/repository/repository_fixture.h"

#include "state/atmosphere/media_picker.h"
#include "state/atmosphere/media_player.h"
#include "state/repository/database_provider.h"
#include "state/settings/hero_layout_provider.h"
#include "support/x11_tools.h"
#include "widgets/hero/hero_dock.h"
#include "widgets/hero/hero_grid.h"
#include "widgets/hero/hero_panel.h"
#include "widgets/atmosphere/media_looks.h"
#include "widgets/atmosphere/media_overlay.h"
#include "widgets/toolbar/timeline_toolbar.h"
#include "widgets/toolbar/toolbar_row.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace tavrin::widgets {
namespace {

// Plays generated media through the whole chain, from dock and tool bar to file dialog, player and
// overlay, and judges the result by pixels grabbed from the screen. The fixture's helpers find
// tool bar controls by key, fill in the modal dialog and tell whether a point of the overlay is
// free of foreground widgets. The test makes a clip whose colours can be read back, pauses it, and
// compares the player's own frame with what the screen shows. Later stages reuse the same queue,
// so it is cleared before the second file is added.
QString q(const char* text) { return QString::fromUtf8(text); }

class X11Media : public test::X11Check<test::RepoTest> {
protected:
    QString flag() const override { return q("TAVRIN_X11_CLICKS"); }
    QString check() const override { return q("home_x11_media"); }
    QStringList tools() const override { return {q("xdotool"), q("ffmpeg")}; }

    void SetUp() override
    {
        X11Check::SetUp();
        if (!ready())
            return;
        registerHeroViews();
        registerToolbarViews();
        state::installMediaPicker();
        host = std::make_unique<test::ShellHost>(std::vector<Override>{state::databaseProvider.overrideWithValue(db)},
                                                 QSize(1360, 860), AsyncValue<bool>::data(true), false);
        host->window.move(40, 40);
        host->window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host->window));
        host->window.activateWindow();
        QApplication::setActiveWindow(&host->window);
        host->settle();
    }
    void TearDown() override
    {
        // The player is emptied while the container that holds its controller still exists. The
        // host is null when SetUp returned early, hence the test.
        if (host)
            host->container().read(state::mediaPlayerControllerProvider.notifier()).clear();
        host.reset();
        test::drainEvents(30);
        // The picker was installed for the whole process, so an empty one is put in its place for
        // whatever test runs next.
        state::setMediaPicker({});
        X11Check::TearDown();
    }

    ProviderContainer& c() { return host->container(); }
    HeroPanel* panel() const { return host->home->findChild<HeroPanel*>(); }
    // Null until the tool bar is built; onBar and tipOf allow for that, while clickBar expects the
    // bar to be there.
    ToolbarRow* row() const
    {
        auto* bar = host->home->findChild<TimelineToolbar*>();
        return bar ? bar->row() : nullptr;
    }
    bool onBar(const char* key) { return row() && row()->rectOf(q(key)).has_value(); }
    QString tipOf(const char* key)
    {
        const ToolbarControl* control = row() ? row()->control(q(key)) : nullptr;
        return control ? control->tooltip(0) : QString();
    }
    void clickBar(const char* key)
    {
        const auto r = row()->rectOf(q(key));
        // A missing key ends only this helper, not the test that called it, so callers wait with
        // onBar or tipOf first.
        ASSERT_TRUE(r) << key;
        test::xClickAt(row()->mapToGlobal(r->center().toPoint()));
        test::drainEvents(100);
    }
    // Presses "Add a media" and, once the dialog is up, types the path and
    // Enter into it (the dialog runs its own loop inside the press).
    void addMedia(const QString& path)
    {
        bool typed = false;
        QTimer poll;
        poll.setInterval(100);
        // The click below does not return until the dialog closes, so code after it could not fill
        // the dialog in. A timer still fires inside the dialog's own loop and does the typing from
        // there.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog || typed || !dialog->isVisible())
                return;
            // Set before the wait below, which runs events and could otherwise let a second tick
            // type the path again.
            typed = true;
            poll.stop();
            EXPECT_EQ(dialog->windowTitle(), q("Add media to play"));
            dialog->activateWindow();
            // Gives the dialog time to take the keyboard focus, so the first letters of the path
            // are not lost.
            QTest::qWait(300);
            test::xdotool({q("type"), q("--delay"), q("15"), path});
            test::xdotool({q("key"), q("Return")});
        });
        poll.start();
        clickBar("tile:addMedia");
        EXPECT_TRUE(test::waitUntil([&] { return typed; }, 10000)) << "the dialog did not come up";
    }
    // The screen's pixel at a point of the overlay.
    QRgb onScreen(QPoint at)
    {
        const QPoint g = panel()->mediaOverlay()->mapToGlobal(at);
        // Window 0 is the root window, so this reads the finished picture with the scrim and
        // everything above it, not what the overlay alone painted.
        return QGuiApplication::primaryScreen()->grabWindow(0, g.x(), g.y(), 1, 1).toImage().pixel(0, 0);
    }
    // Nothing of the foreground (a tile, the dock, the buttons) over it.
    bool bare(QPoint at)
    {
        QWidget* w = QApplication::widgetAt(panel()->mediaOverlay()->mapToGlobal(at));
        // Climbs from the topmost widget at the point to the panel. A tile, the dock or the
        // buttons on the way give false, reaching the panel gives true, and a point over another
        // window or outside the panel runs out of parents and gives false.
        for (; w; w = w->parentWidget()) {
            if (qobject_cast<HeroPlacedTile*>(w) || qobject_cast<HeroDock*>(w) || qobject_cast<HeroPanelButtons*>(w))
                return false;
            if (w == panel())
                return true;
        }
        return false;
    }

    std::unique_ptr<test::ShellHost> host;
};

TEST_F(X11Media, AClipAddedFromTheToolBarPlaysUnderTheScrimAndInBigPixels)
{
    const QString clip = QDir(home.path()).filePath(q("bars.mp4"));
    QProcess ffmpeg;
    // Six seconds of a moving test picture, 320 by 240 at 25 frames a second. Its colour bars give
    // known places to compare, so no media file has to be kept with the tests.
    ffmpeg.start(q("ffmpeg"), {q("-loglevel"), q("error"), q("-y"), q("-f"), q("lavfi"), q("-i"),
                               q("testsrc=size=320x240:rate=25"), q("-t"), q("6"), q("-pix_fmt"), q("yuv420p"), clip});
    ASSERT_TRUE(ffmpeg.waitForFinished(30000));
    ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();

    ASSERT_TRUE(test::waitUntil([&] { return panel() && c().read(state::heroLayoutLoadedProvider); }));
    // The tile has to start hidden, as the dock offers it for putting back only then.
    ASSERT_EQ(c().read(state::heroLayoutProvider).stateOf(models::HeroTile::ambientVideo), models::HeroTileState::hidden);
    // The dock: "Put Media back".
    const QPoint foot = panel()->mapToGlobal(QPoint(panel()->width() / 2, panel()->height() - 6));
    test::xdotool({q("mousemove"), QString::number(foot.x()), QString::number(foot.y())});
    ASSERT_TRUE(test::waitUntil([&] { return panel()->dockInPlace(); })) << "the dock did not open";
    // The icon's place is mapped to the screen just below, so the dock must have stopped sliding
    // or the click would miss.
    test::drainEvents(400);
    HeroDock* dock = panel()->dock();
    ASSERT_TRUE(dock->shown().contains(models::HeroTile::ambientVideo));
    EXPECT_EQ(dock->tooltipOf(models::HeroTile::ambientVideo), q("Put Media back"));
    test::xClickAt(dock->mapToGlobal(dock->iconRect(models::HeroTile::ambientVideo)->center().toPoint()));
    ASSERT_TRUE(test::waitUntil([&] { return onBar("tile:addMedia"); })) << "no \"Add a media\" on the bar";

    addMedia(clip);
    ASSERT_TRUE(test::waitUntil([&] { return c().read(state::mediaPlayerControllerProvider).size() == 1; }, 10000));
    ASSERT_TRUE(test::waitUntil([&] { return panel()->mediaOverlay() != nullptr; }));
    auto picture = c().read(state::mediaPlayerControllerProvider.notifier()).controller();
    // A frame alone could be a still one; the tooltip "Pause" shows that the player counts itself
    // as playing.
    ASSERT_TRUE(test::waitUntil([&] { return !picture->frame().isNull() && tipOf("tile:play") == q("Pause"); }, 15000))
        << "not playing; the bar says " << tipOf("tile:play").toStdString();

    // Paused, so the screen and the frame can be compared.
    clickBar("tile:play");
    ASSERT_TRUE(test::waitUntil([&] { return tipOf("tile:play") == q("Play"); }));
    test::drainEvents(300);
    // A fixed pixel format lets the colours be compared directly with those grabbed from the
    // screen.
    const QImage frame = picture->frame().convertToFormat(QImage::Format_RGB32);
    MediaOverlay* overlay = panel()->mediaOverlay();
    const QSizeF area(overlay->size());
    // The larger ratio makes the picture cover the overlay and cuts off what sticks out. For a 320
    // by 240 frame on a 1360 by 400 area the ratios are 4.25 and about 1.67, so the scale is 4.25.
    const double scale = std::max(area.width() / frame.width(), area.height() / frame.height());
    // The yellow bar's middle column, low on the overlay where no tile sits.
    const double fx = 180;
    bool compared = false;
    // Walks up from the bottom in steps of 12 px and stops at the first usable point. With the
    // 1360 by 400 area, column 180 of the frame lies at x = 680 + 20 * 4.25 = 765, and y = 370
    // leads back to frame row 170 / 4.25 + 120 = 160.
    for (int y = int(area.height()) - 30; y > 40 && !compared; y -= 12) {
        const int x = int(std::lround(area.width() / 2 + (fx - frame.width() / 2.0) * scale));
        const QPoint at(x, y);
        const int fy = int((y - area.height() / 2) / scale + frame.height() / 2.0);
        if (!bare(at) || fy < 0 || fy >= frame.height())
            continue;
        const QColor bar = QColor::fromRgb(frame.pixel(int(fx), fy));
        if (bar.red() < 200 || bar.green() < 200 || bar.blue() > 60)
            continue; // off the bar (the band of hues, the moving square)
        const QColor seen = QColor::fromRgb(onScreen(at));
        // The scrim leaves 0.45 of each channel: a full 255 should show as about 115, and the
        // tolerance of 3 allows for rounding.
        EXPECT_NEAR(seen.red(), bar.red() * 0.45, 3) << y;
        EXPECT_NEAR(seen.green(), bar.green() * 0.45, 3) << y;
        EXPECT_NEAR(seen.blue(), bar.blue() * 0.45, 3) << y;
        compared = true;
    }
    // Without this the test would pass unnoticed if tiles covered every candidate point.
    EXPECT_TRUE(compared) << "no bare point over the yellow bar";

    // The look button three times: IMAX, blur, big pixels.
    for (int i = 0; i < 3; ++i)
        clickBar("tile:look");
    ASSERT_EQ(c().read(state::mediaDisplayModeProvider), state::MediaDisplayMode::pixelated);
    test::drainEvents(300);
    // The enlarged picture is centred, so its first block may begin left of the overlay. With
    // blocks of 16, say, and a source 86 wide, the picture is 1376 px on a 1360 px area and the
    // offset is -8; edges then fall at 8, 24 and so on.
    const int offset = (int(area.width()) - Pixelated::sourceSize(area).width() * Pixelated::kBlock) / 2;
    bool checked = false;
    for (int y = int(area.height()) - 30; y > 40 && !checked; y -= 12) {
        // The strip of 600 px is probed every 10 px and has to be free all along, since a tile's
        // edge in it would count as a colour change.
        bool free = true;
        for (int x = 100; x < 700 && free; x += 10)
            free = bare(QPoint(x, y));
        if (!free)
            continue;
        const QPoint g = overlay->mapToGlobal(QPoint(100, y));
        const QImage line = QGuiApplication::primaryScreen()->grabWindow(0, g.x(), g.y(), 600, 1).toImage();
        int changes = 0;
        for (int x = 1; x < line.width(); ++x)
            if (line.pixel(x, 0) != line.pixel(x - 1, 0)) {
                ++changes;
                // Index x in the strip is column 100 + x of the overlay. Neighbouring pixels may
                // differ only where a block begins, so the distance from the offset must be a
                // multiple of the block size.
                EXPECT_EQ((100 + x - offset) % Pixelated::kBlock, 0) << "a change inside a block at " << 100 + x;
            }
        // A strip of one colour would pass the loop above without a single check, so some changes
        // are required.
        EXPECT_GT(changes, 3) << "the bars show";
        checked = true;
    }
    EXPECT_TRUE(checked) << "no bare row";

    // A text file under a video's name: queued, black under the scrim.
    const QString fake = QDir(home.path()).filePath(q("x.mp4"));
    {
        QFile text(fake);
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("this is not a video\n");
    }
    // Empties the queue, so that a size of 1 further down can only mean the new file.
    clickBar("tile:clear");
    ASSERT_TRUE(test::waitUntil([&] { return onBar("tile:addMedia"); }));
    addMedia(fake);
    ASSERT_TRUE(test::waitUntil([&] { return c().read(state::mediaPlayerControllerProvider).size() == 1; }, 10000));
    const auto player = c().read(state::mediaPlayerControllerProvider.notifier()).ensurePlayer();
    // The player needs time to try the file; the screen is looked at once it has stopped
    // buffering.
    ASSERT_TRUE(test::waitUntil([&] { return !player->buffering(); }, 15000));
    test::drainEvents(300);
    // The overlay is asked for again, as the pointer taken for the first clip may no longer be
    // valid; onScreen and bare do the same. Only the measured area is reused, which holds while
    // the panel keeps its size.
    ASSERT_TRUE(panel()->mediaOverlay());
    // Two points near the lower edge, skipped where something covers them. The three channels may
    // add up to 9 at most, so 3, 3, 3 still counts as black.
    for (QPoint at : {QPoint(int(area.width()) / 2, int(area.height()) - 30), QPoint(30, int(area.height()) - 30)})
        if (bare(at))
            EXPECT_LE(qRed(onScreen(at)) + qGreen(onScreen(at)) + qBlue(onScreen(at)), 9);
    EXPECT_FALSE(player->playing());
}

} // namespace
} // namespace tavrin::widgets
