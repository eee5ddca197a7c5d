// The inspector in a real window on a real X server, typed into and clicked
// by xdotool: run by the inspector_x11_title check under Xvfb, which sets
// TAVRIN_X11_CLICKS; skipped in the offscreen suite.
#include "widgets/inspector/inspector_fixture.h"

#include "state/workspace/workspace_state.h"
#include "widgets/inspector/title_field.h"

#include "support/x11_tools.h"

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>

namespace tavrin::widgets::inspector {
namespace {

// Checks two moments at which the inspector must act without being asked: saving a half-finished
// title when it is closed, and locking itself when the clock reaches a tenth of the task. The
// first test types and clicks through the X server and reads the title with sqlite3; the second
// sends no input, moves the fixed clock and compares two grabs of the window. Both hold the panel
// in a QPointer, which turns null when the panel is deleted.
QString s(const char* text) { return QString::fromUtf8(text); }

// Built straight on InspectorTest and not on the shared X11InspectorTest, so no task sections are
// registered here.
class X11Inspector : public test::X11Check<test::InspectorTest> {
protected:
    QString flag() const override { return QStringLiteral("TAVRIN_X11_CLICKS"); }
    QString check() const override { return QStringLiteral("inspector_x11_title"); }
    QStringList tools() const override { return {QStringLiteral("xdotool"), QStringLiteral("sqlite3")}; }
    void SetUp() override
    {
        X11Check::SetUp();
        if (!ready())
            return;
        host->setGeometry(100, 100, 1000, 700);
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host));
        host->activateWindow();
        QApplication::setActiveWindow(host);
    }
    static void xdotool(const QStringList& args) { test::xdotool(args); }
    static QString sqlite(const QString& file, const QString& sql) { return test::sqliteRead(file, sql); }
};

TEST_F(X11Inspector, ATitleTypedAndClosedAtOnceIsStored)
{
    put(s("t"), at(14), at(16));
    // One minute into a two-hour task, before the lock that the next test expects at twelve
    // minutes.
    clock.fixed().set(at(14, 1));
    c().read(state::selectionProvider.notifier()).selectOnly(s("t"));
    QPointer<InspectorPanel> panel = open(s("t"), 1000);
    // Like the home screen: the panel goes with the selection.
    const Subscription follow = c().listen(state::selectionProvider, [&](const state::SelectionState& selection) {
        if (selection.ids.isEmpty() && panel)
            panel->deleteLater();
    });
    TitleField* field = panel->titleField();
    ASSERT_TRUE(field);
    const QPoint title = field->mapToGlobal(QPoint(field->width() - 10, field->height() / 2));
    xdotool({s("mousemove"), QString::number(title.x()), QString::number(title.y()), s("sleep"), s("0.2"), s("click"),
             s("1"), s("sleep"), s("0.2")});
    ASSERT_TRUE(test::waitUntil([&] { return field->hasFocus(); })) << "the click did not focus the title";
    xdotool({s("key"), s("ctrl+a")});
    // The cross is located before typing starts, so that nothing but the click is left to do
    // afterwards.
    const InspectorPanel::Hit* cross = panel->hit(s("close"));
    ASSERT_TRUE(cross);
    const QPoint at = panel->mapToGlobal(cross->rect.center().toPoint());
    // Typed, then the cross at once: well inside the 500 ms of the save
    // timer ("type" takes every argument after it as text).
    xdotool({s("type"), s("--delay"), s("20"), s("Typed and gone")});
    xdotool({s("mousemove"), QString::number(at.x()), QString::number(at.y()), s("click"), s("1")});
    // From here on the pointers taken from the panel must not be used; only the database is read.
    ASSERT_TRUE(test::waitUntil([&] { return !panel; })) << "the cross did not close the inspector";
    EXPECT_TRUE(test::waitUntil([&] {
        return sqlite(dbPath(), s("SELECT title FROM task_blocks WHERE id = 't';")) == s("Typed and gone");
    })) << "sqlite3 reads: " << sqlite(dbPath(), s("SELECT title FROM task_blocks WHERE id = 't';")).toStdString();
}

TEST_F(X11Inspector, AtATenthTheBannerShowsUnasked)
{
    put(s("t"), at(14), at(16));
    // The task runs from 14:00 to 16:00, 120 minutes, so a tenth is 12 minutes. The clock starts
    // one second short of 14:12, and the tick below reaches it.
    clock.fixed().set(atSec(14, 11, 59));
    QPointer<InspectorPanel> panel = open(s("t"), 1000);
    // Grabbed before the tick, as the picture of the window without the banner.
    const QImage before = host->grab().toImage();
    tickAt(at(14, 12));
    ASSERT_TRUE(test::waitUntil([&] {
        test::drainEvents(10);
        return panel->snapshot().locked;
    })) << "no banner at a tenth";
    EXPECT_EQ(panel->bannerText(), s("Locked while this task runs. Tap Edit on the toolbar to make changes."));
    const QImage after = host->grab().toImage();
    EXPECT_NE(before, after) << "the window did not change";
}

} // namespace
} // namespace tavrin::widgets::inspector
