// The home screen on a real X server, pressed by xdotool: a press on the
// panes, the toolbar or the top bar leaves the keyboard focus in the notes
// of the open task, as the notes keep it until another element takes it.
// Run by the home_x11_focus check under Xvfb, which sets TAVRIN_X11_CLICKS;
// skipped in the offscreen suite.
#include "shell_fixture.h"
#include "state/repository/repository_fixture.h"

#include "state/repository/task_repository_provider.h"
#include "state/workspace/workspace_state.h"
#include "widgets/inspector/description_editor.h"
#include "widgets/inspector/inspector_panel.h"

#include "support/x11_tools.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace tavrin::screens {
namespace {

// Opens the home screen in a ShellHost, focuses the notes of a selected task and then presses
// other places with the real pointer. Focus is checked in two ways: directly on the text field
// after each press, and at the end by typing more text without clicking the field again. The
// stored description then shows whether both pieces of typing reached the same place.
QString q(const char* s) { return QString::fromUtf8(s); }

class X11HomeFocus : public test::X11Check<test::RepoTest> {
protected:
    QString flag() const override { return q("TAVRIN_X11_CLICKS"); }
    QString check() const override { return q("home_x11_focus"); }

    void SetUp() override
    {
        X11Check::SetUp();
        if (!ready())
            return;
        widgets::inspector::registerInspectorViews();
        // Only the task repository is overridden, with the fixture's own, so the row the test puts
        // and the description the notes save are in the same store.
        host = std::make_unique<test::ShellHost>(
            std::vector<Override>{state::taskRepositoryProvider.overrideWithValue(std::shared_ptr<state::TaskRepository>(repo))},
            QSize(1200, 800), AsyncValue<bool>::data(true), false);
        host->window.setGeometry(100, 100, 1200, 800);
        host->window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host->window));
        host->window.activateWindow();
        QApplication::setActiveWindow(&host->window);
        host->settle();
    }
    void TearDown() override
    {
        // The host holds widgets that use the repository, so it is destroyed before the base
        // fixture takes the store down.
        host.reset();
        X11Check::TearDown();
    }
    // Takes a rectangle in the home screen's coordinates and gives its centre in screen
    // coordinates, which the real pointer needs.
    QPoint global(const QRect& inHome) const { return host->home->mapToGlobal(inHome.center()); }

    std::unique_ptr<test::ShellHost> host;
};

TEST_F(X11HomeFocus, PressesAroundTheScreenLeaveTheFocusInTheNotes)
{
    // The task must be stored before it is selected, so that the inspector has a row to show.
    put(q("t"), at(9), at(10));
    host->container().read(state::selectionProvider.notifier()).selectOnly(q("t"));
    widgets::inspector::DescriptionEditor* notes = nullptr;
    // The inspector is built in answer to the selection, so each round settles the host and
    // searches again. The visibility test matters because a press can only land on a field that is
    // on screen.
    ASSERT_TRUE(test::waitUntil([&] {
        host->settle();
        notes = host->home->findChild<widgets::inspector::DescriptionEditor*>();
        return notes && notes->field()->isVisible();
    })) << "the inspector showed no notes";
    QTextEdit* field = notes->field();
    test::xClickAt(field->mapToGlobal(QPoint(40, field->height() / 2)));
    ASSERT_TRUE(test::waitUntil([&] { return field->hasFocus(); })) << "the click did not focus the notes";
    // The delay is in milliseconds between keystrokes. No wait for the store follows; the text is
    // checked together with the second piece at the end.
    test::xdotool({q("type"), q("--delay"), q("30"), q("one")});
    const QRect bottom = host->home->bottomPaneRect();
    const QRect divider = host->home->dividerRect();
    // The middle of the bottom pane, a point 30 px in from its lower left corner, and a point on
    // the divider 40 px from its left end. A failed check does not stop the loop, so the remaining
    // points are still tried, and the message names the widget that took the focus.
    for (const QPoint& at : {global(bottom), host->home->mapToGlobal(QPoint(bottom.left() + 30, bottom.bottom() - 30)),
                             host->home->mapToGlobal(QPoint(divider.left() + 40, divider.center().y()))}) {
        test::xClickAt(at);
        host->settle();
        EXPECT_TRUE(field->hasFocus()) << "a press at " << at.x() << "," << at.y() << " took the focus to "
                                       << (QApplication::focusWidget()
                                               ? QApplication::focusWidget()->metaObject()->className()
                                               : "nothing");
    }
    // The leading space is part of the check: "one" and " two" join to "one two" only if the field
    // kept both its focus and its caret at the end.
    test::xdotool({q("type"), q("--delay"), q("30"), q(" two")});
    EXPECT_TRUE(test::waitUntil([&] {
        const auto r = row(q("t"));
        return r && r->description == q("one two");
    })) << "stored: " << (row(q("t")) ? row(q("t"))->description.toStdString() : std::string("no row"));
}

} // namespace
} // namespace tavrin::screens
