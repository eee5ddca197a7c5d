// The atmosphere dialog on a real X server, worked by xdotool: opened from
// the dashboard's wallpaper button, "Live wallpaper" pressed (read back
// with the sqlite3 program), and a photo added through the real file
// dialog by typing its path. Run by the widgets_x11_atmosphere check under
// Xvfb, which sets TAVRIN_X11_ATMOSPHERE; skipped in the offscreen suite.
#include "widgets/app_scope_fixture.h"

#include "models/atmosphere/ambient_records.h"
#include "state/settings/atmosphere_providers.h"
#include "support/x11_tools.h"
#include "widgets/atmosphere/ambient_background_dialog.h"
#include "widgets/common/sheets.h"
#include "widgets/hero/hero_panel.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace tavrin::widgets::atmosphere {
namespace {

// Works a HeroPanel and its dialog with real pointer and key input, then checks the outcome in the
// dialog's hit areas and texts, in the providers and in the database row. SetUp() puts the panel
// in the host window, dialog() finds the dialog once open, and clickHit() turns a named area of
// its body into a screen click. Input from the X server arrives through the event loop, so results
// are mostly awaited with waitUntil(). The steps build on each other: the photo step uses the
// dialog opened at the start.
QString q(const char* text) { return QString::fromUtf8(text); }

class X11Atmosphere : public test::X11Check<test::AppScopeTest> {
protected:
    QString flag() const override { return q("TAVRIN_X11_ATMOSPHERE"); }
    QString check() const override { return q("widgets_x11_atmosphere"); }
    QStringList tools() const override { return {q("xdotool"), q("sqlite3")}; }

    void SetUp() override
    {
        X11Check::SetUp();
        // A skip raised in the base SetUp() returns only from that function, so this one must ask
        // ready() before it touches host.
        if (!ready())
            return;
        registerAmbientBackgroundDialog();
        host->setWindowTitle(q("Tavrin dashboard"));
        host->setGeometry(40, 40, 1360, 860);
        // The host is the parent and owns the panel; the field only points to it.
        panel = new HeroPanel(800, host);
        panel->setGeometry(0, 0, 1360, 430);
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host));
        host->activateWindow();
        test::drainEvents(300);
    }
    void TearDown() override
    {
        // The opener is set through a free function and not tied to this fixture, so it is cleared
        // here, before the base is torn down. When not ready, SetUp() registered nothing.
        if (ready())
            setSheetOpener(Sheet::ambientScene, nullptr);
        X11Check::TearDown();
    }

    // Looks the dialog up afresh on each call and passes over hidden ones; null means none is
    // open.
    AmbientBackgroundDialog* dialog() const
    {
        for (AmbientBackgroundDialog* d : host->findChildren<AmbientBackgroundDialog*>())
            if (d->isVisible())
                return d;
        return nullptr;
    }
    // Call only while the dialog is open. The refresh and the drained events come first so that
    // the rectangle matches what is on screen. A missing key ends only this helper, not the test
    // that called it.
    void clickHit(const char* key)
    {
        AmbientDialogBody* body = dialog()->body();
        body->refreshNow();
        test::drainEvents(100);
        const HitRect* hit = body->hit(q(key));
        ASSERT_TRUE(hit) << key;
        test::xClickAt(body->mapToGlobal(hit->rect.center().toPoint()));
        test::drainEvents(100);
    }
    // The column name is pasted into the SQL, as a name cannot be bound like a value, so pass only
    // fixed column names.
    QString stored(const char* column)
    {
        return test::sqliteRead(dbPath(), q("SELECT %1 FROM app_stats WHERE id = 'singleton'").arg(q(column)));
    }

    HeroPanel* panel = nullptr;
};

TEST_F(X11Atmosphere, TheWallpaperButtonOpensTheDialogAndItsControlsWriteTheRow)
{
    // The panel's buttons show while the pointer is over them.
    const HeroPanelButtons::Button* wallpaper = panel->buttons()->button(q("wallpaper"));
    ASSERT_TRUE(wallpaper);
    EXPECT_EQ(wallpaper->tooltip, q("Set an ambient photo or video"));
    const QPoint at = panel->buttons()->mapToGlobal(wallpaper->rect.center().toPoint());
    // The move and the 0.6 second sleep share one xdotool call, so the pointer has rested over the
    // panel before the click lands on the same point.
    test::xdotool({q("mousemove"), QString::number(at.x()), QString::number(at.y()), q("sleep"), q("0.6")});
    test::xClickAt(at);
    ASSERT_TRUE(test::waitUntil([&] { return dialog() != nullptr; }, 10000)) << "the dialog did not open";
    test::drainEvents(300);

    // A new user's still wallpaper; "Live wallpaper" makes it live with
    // particles, and the pills swap.
    ASSERT_TRUE(dialog()->body()->hit(q("pill:live")));
    clickHit("pill:live");
    ASSERT_TRUE(test::waitUntil([&] { return !c().read(state::ambientTuningProvider).staticWallpaper; }, 10000));
    // The row is read once, without waiting, so it must already be written when the provider
    // reports the change.
    const QString tuning = stored("ambient_tuning_json");
    // The raw text passes whether the key is false or left out; decoding it below shows the value
    // a reader gets.
    EXPECT_FALSE(tuning.contains(q("\"staticWallpaper\":true"))) << tuning.toStdString();
    const models::AmbientTuning read = models::decodeAmbientTuning(tuning);
    EXPECT_FALSE(read.staticWallpaper);
    EXPECT_TRUE(read.useThemeParticles);
    dialog()->body()->refreshNow();
    EXPECT_TRUE(dialog()->body()->hit(q("slider:speed"))) << "the live wallpaper's speed shows";

    // "Add a photo": the path typed into the real file dialog.
    const QString photo = QDir(home.path()).filePath(q("white.png"));
    QImage white(320, 200, QImage::Format_RGB32);
    white.fill(Qt::white);
    ASSERT_TRUE(white.save(photo));
    bool typed = false;
    // A modal dialog may hold clickHit() in its own event loop until it closes, so the typing is
    // left to a timer that keeps firing there. It must be started before the click.
    QTimer poll;
    poll.setInterval(100);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!files || typed || !files->isVisible())
            return;
        // Set before the qWait() below, which runs the event loop and could otherwise let another
        // timeout type the path a second time.
        typed = true;
        poll.stop();
        EXPECT_EQ(files->windowTitle(), q("Add background images"));
        files->activateWindow();
        QTest::qWait(300);
        test::xdotool({q("type"), q("--delay"), q("15"), photo});
        test::xdotool({q("key"), q("Return")});
    });
    poll.start();
    clickHit("add:photo");
    ASSERT_TRUE(test::waitUntil([&] { return typed; }, 10000)) << "the file dialog did not come up";
    ASSERT_TRUE(test::waitUntil([&] { return c().read(state::ambientBackgroundProvider).has_value(); }, 10000));
    const QString active = stored("ambient_active_scene_path");
    EXPECT_TRUE(active.contains(q("/attachments/"))) << active.toStdString();
    EXPECT_TRUE(active.endsWith(q(".png"))) << active.toStdString();
    EXPECT_NE(active, photo) << "the copy, not the picked file";
    // Refreshing inside the condition makes each try read the current texts instead of those from
    // before the photo arrived.
    ASSERT_TRUE(test::waitUntil([&] {
        dialog()->body()->refreshNow();
        return dialog()->body()->texts().contains(q("Replaced by your custom photo"));
    }));
    EXPECT_TRUE(dialog()->body()->hit(q("tile:scene:0")));
    EXPECT_FALSE(dialog()->body()->hit(q("pill:live"))) << "no mode pills over a custom scene";
}

} // namespace
} // namespace tavrin::widgets::atmosphere
