// The tool bar above a timeline canvas, worked by the X server's own
// pointer and keyboard: run by the toolbar_x11_clicks check under Xvfb,
// which sets TAVRIN_X11_CLICKS; skipped in the offscreen suite.
#include "widgets/toolbar/x11_toolbar_fixture.h"

#include "state/workspace/timeline_chrome_state.h"
#include "state/workspace/workspace_state.h"
#include "widgets/toolbar/toolbar_groups.h"

#include <QApplication>
#include <QLineEdit>

namespace tavrin::widgets {
namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

class X11Toolbar : public test::X11ToolbarTest {};

TEST_F(X11Toolbar, BlockMakesAHalfHourRowAndUndoTakesItAway)
{
    // Clicks 10 px in from the button's left edge; without that argument clickControl would take
    // its middle.
    clickControl(kCreateButtonKey, 10);
    ASSERT_TRUE(test::waitUntil([&] { return rows().size() == 1; })) << "no block was made";
    const data::TaskBlock made = rows().first();
    // Half an hour is 30 * 60 = 1800 seconds.
    EXPECT_EQ((made.end - made.start).inSeconds(), 1800);
    EXPECT_EQ(c().read(state::selectionProvider).ids, QStringList{made.id});
    // The tip changes only after the undo state has reached the bar, so the bar is settled on each
    // try.
    ASSERT_TRUE(test::waitUntil([&] {
        settleBar();
        return tip(s("undo")) == s("Undo Create block");
    }));
    clickControl(s("undo"));
    EXPECT_TRUE(test::waitUntil([&] { return rows().isEmpty(); })) << "undo left the block";
}

TEST_F(X11Toolbar, APingPlacedWithItsToolIsNamedInTheBarAndEnterGoesBackToSelect)
{
    clickControl(s("tool:ping"));
    ASSERT_EQ(c().read(state::timelineToolProvider), state::TimelineTool::ping);
    clickAt(canvas->mapToGlobal(QPoint(600, 70)));
    // The name field is on the bar only while a ping is selected, so its presence shows both the
    // placing and the selection.
    ASSERT_TRUE(test::waitUntil([&] {
        settleBar();
        return toolRow().keptWidget(s("ping:name")) != nullptr;
    })) << "no ping was placed and selected";
    // The tool serves for one ping and then gives way to select.
    EXPECT_EQ(c().read(state::timelineToolProvider), state::TimelineTool::select);
    // A field can hold the focus only in an active window, so host is activated before the click.
    host->activateWindow();
    QApplication::setActiveWindow(host);
    clickControl(s("ping:name"));
    // Enter ends the selection and may take the field with it; the QPointer then turns null, which
    // the failure message below checks before reading the text.
    QPointer<QLineEdit> field = qobject_cast<QLineEdit*>(toolRow().keptWidget(s("ping:name")));
    ASSERT_TRUE(field);
    ASSERT_TRUE(test::waitUntil([&] { return field->hasFocus(); })) << "the click did not focus the name field";
    // "type" takes every argument after it as text.
    xdotool({s("type"), s("--delay"), s("40"), s("Standup")});
    xdotool({s("key"), s("--delay"), s("100"), s("Return")});
    ASSERT_TRUE(test::waitUntil([&] {
        // The name is read from the database, since the field would show the typed text even if
        // nothing had been stored.
        const auto pings = test::await(db->getAllMarkers());
        return pings.size() == 1 && pings.first().label == s("Standup");
    })) << "the name was not stored; the field reads \"" << (field ? field->text().toStdString() : "<gone>")
        << "\", pings: " << test::await(db->getAllMarkers()).size();
    EXPECT_TRUE(test::waitUntil([&] { return !c().read(state::selectedPingIdProvider); }));
    EXPECT_EQ(c().read(state::timelineToolProvider), state::TimelineTool::select);
}

} // namespace
} // namespace tavrin::widgets
