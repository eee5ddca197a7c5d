// The day plan and the focus-session picker in a real window on a real X
// server, driven by xdotool: Ctrl+P and a click on a tray row's "Schedule"
// places the task; Ctrl+F and a click on "Pomodoro" lays seven blocks of one
// group, both read back with sqlite3. Run by the screens_x11_planning check
// under Xvfb, which sets TAVRIN_X11_PLANNING; skipped in the offscreen suite.
#include "shell_fixture.h"
#include "state/repository/repository_fixture.h"

#include "state/repository/database_provider.h"
#include "state/workspace/workspace_state.h"
#include "support/x11_tools.h"
#include "widgets/palette/day_plan_sheet.h"
#include "widgets/palette/focus_template_picker.h"
#include "widgets/palette/palette_sheets.h"
#include "widgets/palette/palette_shell.h"

#include <QApplication>
#include <QTest>

namespace tavrin::widgets {
namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

class X11Planning : public test::X11Check<test::RepoTest> {
protected:
    QString flag() const override { return s("TAVRIN_X11_PLANNING"); }
    QString check() const override { return s("screens_x11_planning"); }
    QStringList tools() const override { return {s("xdotool"), s("sqlite3")}; }
    void SetUp() override
    {
        X11Check::SetUp();
        if (!ready())
            return;
        // The real clock: xdotool's clicks take real time.
        m_realClock = Clock::install(std::make_shared<SystemClock>());
        palette::registerPaletteSheets();
        host = std::make_unique<test::ShellHost>(std::vector<Override>{state::databaseProvider.overrideWithValue(db)},
                                                 QSize(1360, 860), AsyncValue<bool>::data(true), false);
        host->window.move(60, 60);
        host->window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host->window));
        host->window.activateWindow();
        QApplication::setActiveWindow(&host->window);
        host->settle();
    }
    void TearDown() override
    {
        if (ready()) {
            host.reset();
            test::drainEvents(20);
            palette::unregisterPaletteSheets();
            Clock::install(m_realClock);
        }
        X11Check::TearDown();
    }
    void keys(const QStringList& args)
    {
        test::xdotool(args);
        test::drainEvents(150);
    }
    template <typename Sheet>
    Sheet* openSheet()
    {
        palette::PaletteOverlay* overlay = palette::paletteOverlayOf(&host->window);
        return overlay ? qobject_cast<Sheet*>(overlay->sheet()) : nullptr;
    }
    // Clicks the middle of a painted control of the body.
    void clickHit(palette::SheetBody* body, const QString& key)
    {
        const palette::SheetBody::Hit* hit = body->hit(key);
        ASSERT_NE(hit, nullptr) << key.toStdString();
        test::xClickAt(body->mapToGlobal(hit->rect.center().toPoint()));
        test::drainEvents(100);
    }

    std::unique_ptr<test::ShellHost> host;
    std::shared_ptr<Clock> m_realClock;
};

TEST_F(X11Planning, CtrlPThenScheduleOnATrayRowPlacesTheTask)
{
    data::TaskBlock tray = block(s("tray1"), DateTime::now(), DateTime::now() + Duration::fromMinutes(45));
    tray.title = s("Call the bank");
    tray.unscheduled = true;
    put(tray);
    keys({s("key"), s("ctrl+p")});
    ASSERT_TRUE(test::waitUntil([&] { return openSheet<palette::DayPlanSheet>() != nullptr; })) << "Ctrl+P opened nothing";
    palette::DayPlanSheet* sheet = openSheet<palette::DayPlanSheet>();
    ASSERT_TRUE(test::waitUntil([&] { return sheet->plan() && sheet->plan()->tray.size() == 1 && !sheet->busy(); }));
    clickHit(sheet->body(), s("Schedule:tray1"));
    const QString sql = s("SELECT unscheduled FROM task_blocks WHERE id = 'tray1';");
    ASSERT_TRUE(test::waitUntil([&] { return test::sqliteRead(dbPath(), sql) == s("0"); })) << "still in the tray";
    // The selection follows the write's answer, which can come after the row is readable.
    EXPECT_TRUE(test::waitUntil(
        [&] { return host->container().read(state::selectionProvider).ids == QStringList{s("tray1")}; }))
        << host->container().read(state::selectionProvider).ids.join(u',').toStdString();
    EXPECT_NE(openSheet<palette::DayPlanSheet>(), nullptr) << "the sheet stays open";
}

TEST_F(X11Planning, CtrlFThenPomodoroLaysSevenBlocksOfOneGroup)
{
    keys({s("key"), s("ctrl+f")});
    ASSERT_TRUE(test::waitUntil([&] { return openSheet<palette::FocusTemplatePicker>() != nullptr; }))
        << "Ctrl+F opened nothing";
    palette::FocusTemplatePicker* sheet = openSheet<palette::FocusTemplatePicker>();
    clickHit(sheet->body(), s("template:pomodoro"));
    const QString sql = s("SELECT COUNT(*), COUNT(DISTINCT group_id) FROM task_blocks WHERE deleted = 0;");
    ASSERT_TRUE(test::waitUntil([&] { return test::sqliteRead(dbPath(), sql) == s("7|1"); }))
        << test::sqliteRead(dbPath(), sql).toStdString();
    // The sheet closes once the write's answer reaches the window, which can
    // come after the rows are already readable.
    EXPECT_TRUE(test::waitUntil([&] { return palette::paletteOverlayOf(&host->window) == nullptr; }));
}

} // namespace
} // namespace tavrin::widgets
