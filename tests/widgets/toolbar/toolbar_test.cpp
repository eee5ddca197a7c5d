// The tool bar over a real repository: the tail, undo and redo, the
// timeline tools, the typing tools on a real text field and the ping
// actions.
#include "widgets/toolbar/toolbar_fixture.h"

#include "platform/sql/connection.h"

#include "state/workspace/shell_state.h"
#include "state/workspace/timeline_chrome_state.h"
#include "state/workspace/toolbar_channels.h"
#include "state/workspace/workspace_state.h"
#include "widgets/common/live_markup.h"
#include "widgets/common/pickers.h"
#include "widgets/common/sheets.h"
#include "widgets/palette/command_palette.h"
#include "widgets/palette/palette_sheets.h"
#include "widgets/palette/palette_shell.h"
#include "widgets/recap/recap_sheet.h"
#include "widgets/toolbar/toolbar_groups.h"

#include <QApplication>
#include <QLineEdit>
#include <QTextEdit>

namespace tavrin::widgets {
namespace {

using state::TimelineTool;

// Decodes as UTF-8 because several expected tooltips hold characters outside ASCII, such as the em
// dash and the middle dot.
QString s(const char* text) { return QString::fromUtf8(text); }

class Toolbar : public test::ToolbarTest {};

TEST_F(Toolbar, NothingSelectedShowsTheTimelineToolsAndTheFullTail)
{
    EXPECT_EQ(bar->choice(), (GroupChoice{ToolGroup::timelineTools, false}));
    const QStringList k = keys();
    // Checks presence only; a failure prints the missing key and the loop goes on to the next.
    for (const char* key : {"createBlock", "voice", "dayPlan", "hookwork", "quotes", "lock", "tool:select",
                            "tool:split", "tool:cut", "tool:ping", "tool:gaps", "today", "viewSwitcher", "files",
                            "linkGraph", "search", "undo", "redo", "flexSlot"})
        EXPECT_TRUE(k.contains(s(key))) << key;
    // indexOf gives -1 for a missing key, which would pass as "before"; the presence loop above
    // rules that out for these keys.
    EXPECT_LT(k.indexOf(s("tool:gaps")), k.indexOf(s("today")));
    EXPECT_LT(k.indexOf(s("search")), k.indexOf(s("undo")));
    EXPECT_EQ(k.last(), s("flexSlot"));
    EXPECT_EQ(tip("flexSlot"), s("Recap — flex your streak, consistency, and top moments"));
    EXPECT_EQ(tip("hookwork"), s("Hookwork — select a task first"));
    // With no task selected there is nothing for this control to act on, so it stays in the bar
    // disabled and its tooltip says what to do first.
    EXPECT_FALSE(enabled("hookwork"));
    EXPECT_EQ(tip("viewSwitcher"), s("Timeline view — switch view"));
    EXPECT_FALSE(icon("viewSwitcher")->active);
    // Sheets that nothing opens yet keep their tooltips, drawn disabled.
    EXPECT_EQ(tip("linkGraph"), s("Knowledge graph  ·  Ctrl+G"));
    EXPECT_FALSE(enabled("linkGraph"));
    int opened = 0;
    // Installing an opener is what enables the control. The call hands back the opener it
    // replaces, which is put back at the end so that later tests find the sheet as it was. The
    // check in between is an EXPECT, so a failed count still reaches that restore.
    const SheetOpener previous = setSheetOpener(Sheet::linkGraph, [&](QWidget*) { ++opened; });
    settleBar();
    click("linkGraph");
    EXPECT_EQ(opened, 1);
    setSheetOpener(Sheet::linkGraph, previous);
}

TEST_F(Toolbar, SearchOpensTheCommandPalette)
{
    palette::registerPaletteSheets();
    settleBar();
    ASSERT_TRUE(enabled(s("search")));
    click(s("search"));
    test::drainEvents(20);
    // The palette is looked up through the host widget it lies over, and the cast then proves that
    // the sheet inside is the command palette and not another one.
    palette::PaletteOverlay* overlay = palette::paletteOverlayOf(host);
    ASSERT_NE(overlay, nullptr);
    EXPECT_NE(qobject_cast<palette::CommandPalette*>(overlay->sheet()), nullptr);
    // The overlay is dismissed and its events drained before the sheets are unregistered, so
    // nothing is still open when the openers go.
    overlay->dismiss();
    test::drainEvents(20);
    palette::unregisterPaletteSheets();
}

TEST_F(Toolbar, RecapWithNothingSelectedOpensTheRecapSheet)
{
    EXPECT_FALSE(enabled(s("flexSlot"))) << "drawn disabled while nothing opens the recap";
    palette::registerPaletteSheets();
    settleBar();
    ASSERT_TRUE(enabled(s("flexSlot")));
    click(s("flexSlot"));
    test::drainEvents(20);
    // A QPointer turns null by itself when the sheet is destroyed, which is what the wait at the
    // end of this test watches for.
    QPointer<RecapSheet> sheet;
    // The sheet is a window of its own and not a child of the host, so it is searched for among
    // the application's top-level widgets; hidden ones don't count.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* recap = qobject_cast<RecapSheet*>(top); recap && recap->isVisible())
            sheet = recap;
    ASSERT_TRUE(sheet) << "no recap sheet opened";
    EXPECT_EQ(sheet->period(), RecapPeriod::week);
    sheet->reject();
    EXPECT_TRUE(test::waitUntil([&] {
        // Deferred deletes are not sure to run while a test spins events by hand, so they are
        // delivered explicitly; otherwise the sheet could outlive the wait.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !sheet;
    }));
    palette::unregisterPaletteSheets();
}

TEST_F(Toolbar, ANarrowWindowTakesTheRoomyPreset)
{
    // The control's height tells the presets apart: 26 px at the fixture's own size, 36 px once
    // the window is 650 px wide.
    EXPECT_EQ(toolRow().rectOf(s("undo"))->height(), 26);
    host->resize(650, 860);
    bar->setGeometry(0, 400, 650, 46);
    settleBar();
    EXPECT_EQ(toolRow().rectOf(s("undo"))->height(), 36);
    // The bar is 46 px high and the control 36, so (46 - 36) / 2 leaves 5 px above it.
    EXPECT_EQ(toolRow().rectOf(s("undo"))->top(), 5) << "centred in the 46 px bar";
}

TEST_F(Toolbar, TheGameHubLeavesADividerUndoAndRedo)
{
    // The open hub overrides the timeline tools that an empty selection would otherwise give, and
    // the choice becomes the group none with its flag set.
    c().read(state::gameHubOpenProvider.notifier()).set(true);
    settleBar();
    ASSERT_EQ(bar->choice(), (GroupChoice{ToolGroup::none, true}));
    QStringList k = keys();
    EXPECT_EQ(k.size(), 4);
    // Only the start of a divider's key is compared. The third key, between undo and redo, is
    // covered by the count alone.
    EXPECT_TRUE(k[0].startsWith(s("divider")));
    EXPECT_EQ(k[1], s("undo"));
    EXPECT_EQ(k[3], s("redo"));
}

TEST_F(Toolbar, UndoAndRedoNameTheStepsATapWouldTake)
{
    EXPECT_EQ(tip("undo"), s("Undo"));
    EXPECT_FALSE(enabled("undo"));
    EXPECT_EQ(tip("redo"), s("Redo"));
    // A new block starts at the current time, so the clock is held still for as long as this
    // object is in scope.
    ScopedClock now(DateTime::local(2025, 3, 10, 10, 7, 30));
    click(kCreateButtonKey, 8);
    // The tap returns before the block is written, so the bar is settled again on each poll until
    // the tooltip names the new step.
    ASSERT_TRUE(test::waitUntil([&] {
        settleBar();
        return tip("undo") == s("Undo Create block");
    })) << tip("undo").toStdString();
    EXPECT_TRUE(enabled("undo"));
    click("undo");
    ASSERT_TRUE(test::waitUntil([&] {
        settleBar();
        return tip("redo") == s("Redo Create block");
    })) << tip("redo").toStdString();
    // Undoing the only step takes the block away again, so the repository has to be empty and not
    // just the tooltip changed.
    EXPECT_TRUE(rows().isEmpty());
}

TEST_F(Toolbar, AWriteThatOnlyRenamesTheUndoStepLeavesTheBarAsItIs)
{
    // The app's own repository, so each write is an undo step; nothing is
    // selected, so the bar shows no row of its own.
    const auto appRepo = c().read(state::taskRepositoryProvider);
    // 1800 seconds make the block run from 10:00 to 10:30. Each await finishes its write before
    // the test goes on, so creating and renaming are two separate undo steps in a known order.
    const DateTime at = DateTime::local(2025, 3, 10, 10, 0);
    const data::TaskBlock made = test::await(appRepo->createBlock(at, at + Duration::fromSeconds(1800)));
    ASSERT_TRUE(test::waitUntil([&] {
        settleBar();
        return enabled("undo");
    }));
    const QString createdTip = tip("undo");
    // Only the address is kept, to compare later: the same control object after the rename means
    // that the row was not built anew.
    const widgets::ToolbarControl* undoBefore = toolRow().control(s("undo"));
    test::await(appRepo->setTitle(made.id, s("Renamed")));
    // Events are drained without settling the bar, so the new tooltip has to arrive through the
    // bar's own listening.
    test::drainEvents(10);
    const std::optional<QString> label = c().read(state::undoManagerProvider).undoLabel;
    ASSERT_TRUE(label);
    // Guards the next check: if the rename had left the label as it was, an unchanged tooltip
    // would pass without proving anything.
    ASSERT_NE(s("Undo ") + *label, createdTip);
    EXPECT_EQ(tip("undo"), s("Undo ") + *label);
    EXPECT_EQ(toolRow().control(s("undo")), undoBefore) << "the bar was rebuilt for a new step's name";
}

TEST_F(Toolbar, BlockMakesHalfAnHourFromNowOnTheDefaultLaneAndSelectsIt)
{
    // The odd 30 seconds show that the start is not rounded: 10:07:30 gives an end of 10:37:30,
    // exactly half an hour on.
    ScopedClock now(DateTime::local(2025, 3, 10, 10, 7, 30));
    EXPECT_EQ(toolRow().control(kCreateButtonKey)->tooltip(0), s("Create a 30-minute block starting now"));
    click(kCreateButtonKey, 8);
    // Waiting for a single selection also makes the first() below valid, since the id list then
    // holds one entry.
    ASSERT_TRUE(test::waitUntil([&] { return c().read(state::selectionProvider).isSingle(); }));
    const auto made = row(c().read(state::selectionProvider).ids.first());
    ASSERT_TRUE(made);
    EXPECT_EQ(made->start, DateTime::local(2025, 3, 10, 10, 7, 30));
    EXPECT_EQ(made->end, DateTime::local(2025, 3, 10, 10, 37, 30));
    EXPECT_EQ(made->trackId, s("default"));
    settleBar();
    // Selecting the new block moves the bar from the timeline tools to the actions for a block.
    EXPECT_EQ(bar->choice().group, ToolGroup::blockActions);
}

TEST_F(Toolbar, ToolsToggleBackToSelectAndTheLockFlips)
{
    struct Step {
        const char* tap;
        TimelineTool after;
    };
    // The steps share one tool state, so their order matters. Tapping split twice goes to split
    // and back to select, while tapping cut when split is active goes straight to cut without
    // passing through select.
    const Step steps[] = {{"tool:split", TimelineTool::split}, {"tool:split", TimelineTool::select},
                          {"tool:split", TimelineTool::split}, {"tool:cut", TimelineTool::cut},
                          {"tool:gaps", TimelineTool::gapFinder}, {"tool:ping", TimelineTool::ping},
                          {"tool:select", TimelineTool::select}};
    for (const Step& step : steps) {
        click(s(step.tap));
        EXPECT_EQ(c().read(state::timelineToolProvider), step.after) << step.tap;
    }
    // The last step ended on select, so exactly that icon is lit and split, used earlier, has gone
    // dark.
    EXPECT_TRUE(icon("tool:select")->active);
    EXPECT_FALSE(icon("tool:split")->active);

    c().read(state::selectedPingIdProvider.notifier()).set(s("p1"));
    c().read(state::selectedPingIdProvider.notifier()).set(std::nullopt);
    EXPECT_EQ(tip("lock"), s("Lock timeline"));
    EXPECT_FALSE(icon("lock")->active);
    // No settle follows the tap: the provider, the tooltip and the lit icon are all expected to
    // have changed by the time it returns.
    click("lock");
    EXPECT_TRUE(c().read(state::timelineLockedProvider));
    EXPECT_EQ(tip("lock"), s("Unlock timeline"));
    EXPECT_TRUE(icon("lock")->active);
    EXPECT_EQ(c().read(state::timelineToolProvider), TimelineTool::select) << "the lock leaves the tool";
}

TEST_F(Toolbar, APressOutlivesARebuildThatKeepsItsControl)
{
    // The point is taken once, before the rebuild, so that press and release land on the same
    // spot.
    const QPointF at = toolRow().rectOf(s("tool:cut"))->center();
    QTest::mousePress(&toolRow(), Qt::LeftButton, {}, at.toPoint());
    ASSERT_EQ(toolRow().pressedKey(), s("tool:cut"));
    ticker->fire();
    // Forces a rebuild between press and release. The pressed key has to be carried over by name,
    // or the release would find nothing pressed and the tap would be lost.
    bar->rebuildNow();
    EXPECT_EQ(toolRow().pressedKey(), s("tool:cut"));
    QTest::mouseRelease(&toolRow(), Qt::LeftButton, {}, at.toPoint());
    EXPECT_EQ(c().read(state::timelineToolProvider), TimelineTool::cut);
    // The release ends the press, so no key may stay marked as pressed afterwards.
    EXPECT_FALSE(toolRow().pressedKey());
}

TEST_F(Toolbar, TheViewSwitcherIsLitAwayFromTheTimeline)
{
    // The counterpart of the first test, where the same icon is unlit because the timeline is
    // showing.
    c().read(state::workspaceViewProvider.notifier()).set(state::WorkspaceView::month);
    settleBar();
    EXPECT_EQ(tip("viewSwitcher"), s("Month view — switch view"));
    EXPECT_TRUE(icon("viewSwitcher")->active);
}

TEST_F(Toolbar, OneSelectedTaskSharesSeveralShowRecap)
{
    put("a", at(9), at(10));
    put("b", at(11), at(12));
    c().read(state::selectionProvider.notifier()).selectOnly(s("a"));
    // The selection changes at once but the task's row loads later, so the test polls until the
    // slot has turned from recap to share.
    ASSERT_TRUE(test::waitUntil([&] {
        settleBar();
        return tip("flexSlot") == s("Share, export, or back up this task");
    }));
    EXPECT_TRUE(enabled("flexSlot"));
    int made = 0;
    // Replaces the popover maker for the whole process and keeps the old one to put back. The slot
    // is enabled with or without this one; the tint is checked only while it is installed.
    const SharePopoverMaker previous = setSharePopoverMaker([&](const data::TaskBlock&) {
        ++made;
        return new QWidget;
    });
    settleBar();
    EXPECT_TRUE(enabled("flexSlot"));
    EXPECT_EQ(*icon("flexSlot")->tint, theme::TavrixColors::dark().accent);
    setSharePopoverMaker(previous);
    // Sharing is for one task, so a second selected id turns the slot back into recap.
    c().read(state::selectionProvider.notifier()).selectMany({s("a"), s("b")});
    settleBar();
    EXPECT_EQ(tip("flexSlot"), s("Recap — flex your streak, consistency, and top moments"));
}

TEST_F(Toolbar, TheBarDrawsItsFillAndDividersOverTheScreen)
{
    QImage image(1360, 36, QImage::Format_ARGB32_Premultiplied);
    // The image starts as an opaque near-black, 2 in each channel, standing for the screen behind
    // the bar. The flags passed to render leave out the window background, so what is read back is
    // the bar's own painting over that colour.
    image.fill(0xFF020202);
    bar->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // Sampled 5 px from the right edge at mid height, clear of the controls, where only the fill
    // is drawn.
    const QColor fill = image.pixelColor(1355, 18);
    EXPECT_NEAR(fill.red(), 9, 1);
    // Dividers have no fixed key to ask for, so this one is found as the key right after quotes.
    const QRectF divider = *toolRow().rectOf(keys()[keys().indexOf(s("quotes")) + 1]);
    EXPECT_EQ(image.pixel(int(divider.left()) + 6, 18), 0xFF121212u);
    // The same column halfway up from the middle is plain fill again: the divider's line is
    // shorter than the bar.
    EXPECT_NEAR(qRed(image.pixel(int(divider.left()) + 6, 9)), 9, 1);
}

TEST_F(Toolbar, ARowWiderThanTheBarScrollsWithTheWheel)
{
    bar->setGeometry(0, 400, 300, 36);
    settleBar();
    // The notch below moves the row by 100, so there has to be more than that to scroll for the
    // far edge to stay marked afterwards.
    ASSERT_GT(toolRow().extent(), 100);
    EXPECT_EQ(toolRow().edges(), (RowEdges{false, true}));
    // An angle delta of -120 is one notch of an ordinary wheel, turned downwards; it carries the
    // row from offset 0 to 100.
    QWheelEvent wheel(QPointF(100, 18), toolRow().mapToGlobal(QPointF(100, 18)), {}, QPoint(0, -120), Qt::NoButton, {},
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&toolRow(), &wheel);
    EXPECT_EQ(toolRow().offset(), 100);
    EXPECT_EQ(toolRow().edges(), (RowEdges{true, true}));
}

// ---- typing tools ----

// A description field as the inspector will publish it.
struct MarkupField {
    // With lines false the two line callbacks stay unset, and the bar offers only the inline
    // tools. The callbacks capture this, so the object must not be copied or moved and has to live
    // as long as its tools are tapped.
    explicit MarkupField(ProviderContainer& c, QWidget* parent, bool lines)
        : edit(new QTextEdit(parent)), markup(edit->document()), owner(state::makeChannelOwner())
    {
        state::DescriptionFormatController controller;
        controller.owner = owner;
        controller.wrapSelection = [this](const QString& marker) {
            // textCursor() returns a copy, so the changed cursor must be set back on the field or
            // the selection would not follow the edit.
            QTextCursor cursor = edit->textCursor();
            const MarkupEdit before = markup.selectionOf(cursor);
            markup.applyEdit(cursor, toggleInlineMarker(before.text, before.selectionStart, before.selectionEnd, marker));
            edit->setTextCursor(cursor);
            calls << marker;
        };
        if (lines) {
            // The line callbacks only record what was asked for; the text is left alone.
            controller.toggleLinePrefix = [this](const QString& kind) { calls << kind; };
            controller.setLineSize = [this](int level) { calls << QString::number(level); };
        }
        state::publishChannel(c, state::descriptionFormatControllerProvider, controller);
    }
    // Declared before markup because members are built in this order and markup takes this
    // widget's document. The parent widget owns the editor.
    QTextEdit* edit;
    LiveMarkupController markup;
    state::ChannelOwner owner;
    // Logs the callbacks in the order of the taps, for comparison with a whole expected list.
    QStringList calls;
};

TEST_F(Toolbar, TheDescriptionGetsThirteenToolsACaptionFive)
{
    put("a", at(9), at(10));
    put("b", at(11), at(12));
    c().read(state::selectionProvider.notifier()).selectMany({s("a"), s("b")});
    MarkupField field(c(), host, true);
    settleBar();
    ASSERT_EQ(bar->choice(), (GroupChoice{ToolGroup::typingTools, false}));
    QStringList typing = keys().filter(s("typing:"));
    ASSERT_EQ(typing.size(), 13);
    EXPECT_EQ(tip("flexSlot"), s("Recap — flex your streak, consistency, and top moments"));
    EXPECT_TRUE(keys().contains(s("today")));
    for (const QString& key : typing)
        click(key);
    // Five inline markers, four line kinds and four sizes make the thirteen, in the bar's order
    // from left to right; size 0 comes last.
    EXPECT_EQ(field.calls, (QStringList{"**", "*", "~~", "==", "`", "bullet", "number", "todo", "quote", "1", "2", "3",
                                        "0"}));

    // Publishes on the same channel as the first field, which is still alive, so the bar has to
    // follow the newer one.
    MarkupField caption(c(), host, false);
    settleBar();
    typing = keys().filter(s("typing:"));
    EXPECT_EQ(typing, (QStringList{"typing:bold", "typing:italic", "typing:strike", "typing:highlight",
                                   "typing:code"}));
}

TEST_F(Toolbar, BoldWrapsTheSelectionAndTheFieldKeepsFocusAndSelection)
{
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host));
    MarkupField field(c(), host, true);
    field.edit->setGeometry(0, 0, 400, 200);
    field.edit->show();
    field.edit->setPlainText(s("plan the day"));
    QTextCursor cursor = field.edit->textCursor();
    // "plan " is five characters long, so positions 5 to 8 select "the".
    cursor.setPosition(5);
    cursor.setPosition(8, QTextCursor::KeepAnchor);
    field.edit->setTextCursor(cursor);
    // A widget gets keyboard focus only in an active window, so the host is shown and activated
    // before the field asks for it.
    QApplication::setActiveWindow(host);
    field.edit->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return field.edit->hasFocus(); }));
    settleBar();
    click("typing:bold");
    EXPECT_EQ(field.edit->toPlainText(), s("plan **the** day"));
    // The two asterisks in front shift the word to positions 7 to 10, and the selection has to
    // move with it and leave the markers out.
    EXPECT_EQ(field.edit->textCursor().selectedText(), s("the"));
    EXPECT_TRUE(field.edit->hasFocus()) << "the tap took the focus";
}

// ---- ping actions ----

class PingActions : public test::ToolbarTest {
protected:
    data::Marker ping(const QString& label, bool notify = true)
    {
        return test::await(repo->addMarker(at(9), label, notify));
    }
    // Reads the database and not the bar, so it shows what was really written. A missing marker
    // gives a text of its own because an empty name is a valid stored value.
    QString stored(const QString& id)
    {
        for (const data::Marker& m : test::await(db->getAllMarkers()))
            if (m.id == id)
                return m.label;
        return s("<gone>");
    }
    // Looked up afresh on each call, since the field comes and goes with the ping group; null when
    // the bar shows no such field.
    PingNameField* field() { return qobject_cast<PingNameField*>(toolRow().keptWidget(s("ping:name"))); }
    void showPing(const QString& id)
    {
        c().read(state::selectedPingIdProvider.notifier()).set(id);
        ASSERT_TRUE(test::waitUntil([&] {
            settleBar();
            return field() != nullptr;
        })) << "no ping actions";
    }
};

TEST_F(PingActions, EveryKeystrokeStoresTheUntrimmedNameAndEnterFinishes)
{
    const data::Marker p = ping(s("Lunch"));
    showPing(p.id);
    EXPECT_EQ(bar->choice().group, ToolGroup::pingActions);
    EXPECT_EQ(field()->text(), s("Lunch"));
    EXPECT_EQ(tip("ping:reminder"), s("Reminder on — tap to turn off"));
    EXPECT_TRUE(icon("ping:reminder")->active);
    // Every write job that touched the markers table, as the database announces it.
    int writes = 0;
    const Subscription heard = db->connection().onTablesChanged([&](const sql::TableSet& tables) {
        // Adds one for each announcement that names the table, however many rows changed.
        // Listening starts after the ping was made, so its creation is not counted.
        writes += tables.contains(s("markers"));
    });
    // With everything selected, the first key replaces "Lunch" instead of adding to it.
    field()->selectAll();
    QTest::keyClicks(field(), s(" Stand up "));
    EXPECT_EQ(field()->text(), s(" Stand up "));
    ASSERT_TRUE(test::waitUntil([&] { return stored(p.id) == s(" Stand up "); })) << stored(p.id).toStdString();
    // The echo of its own writes never refills the field.
    settleBar();
    EXPECT_EQ(field()->text(), s(" Stand up "));
    // " Stand up " has ten characters with its three spaces, hence ten writes.
    EXPECT_EQ(writes, 10) << "one write a keystroke, the last the full text";
    field()->selectAll();
    // Backspace over the whole selection is a single edit, so it adds one write and not ten.
    QTest::keyClick(field(), Qt::Key_Backspace);
    ASSERT_TRUE(test::waitUntil([&] { return stored(p.id).isEmpty(); }));
    QTest::keyClicks(field(), s("x"));
    QTest::keyClick(field(), Qt::Key_Return);
    // Enter clears the selection and the tool at once, while the write of the x may still be under
    // way; that is why the stored name is waited for below.
    EXPECT_FALSE(c().read(state::selectedPingIdProvider));
    EXPECT_EQ(c().read(state::timelineToolProvider), TimelineTool::select);
    ASSERT_TRUE(test::waitUntil([&] { return stored(p.id) == s("x"); }));
    settleBar();
    // Ten for the typed name, one for emptying it and one for the x make twelve, so Enter itself
    // writes nothing more.
    EXPECT_EQ(writes, 12) << "the emptied field and the x";
}

TEST_F(PingActions, AnotherPingLoadsItsLabelTheReminderFlipsAndDeleteFinishes)
{
    const data::Marker a = ping(s("A"));
    // Made with its reminder off, so the tooltip also proves that the bar switched to the second
    // ping.
    const data::Marker b = ping(s("B"), false);
    showPing(a.id);
    c().read(state::selectedPingIdProvider.notifier()).set(b.id);
    ASSERT_TRUE(test::waitUntil([&] {
        // The field may be missing while the bar changes over, so it is tested before its text is
        // read.
        settleBar();
        return field() && field()->text() == s("B");
    }));
    EXPECT_EQ(tip("ping:reminder"), s("Reminder off — tap to turn on"));
    click("ping:reminder");
    ASSERT_TRUE(test::waitUntil([&] {
        settleBar();
        return tip("ping:reminder") == s("Reminder on — tap to turn off");
    }));
    click("ping:delete");
    // The ping is deselected as soon as delete is tapped; the marker leaves the database later.
    EXPECT_FALSE(c().read(state::selectedPingIdProvider));
    ASSERT_TRUE(test::waitUntil([&] { return stored(b.id) == s("<gone>"); }));
    settleBar();
    EXPECT_FALSE(field()) << "the field goes with the group";
}

TEST_F(PingActions, APingDeletedElsewhereIsDeselectedATurnLater)
{
    const data::Marker p = ping(s("Call"));
    showPing(p.id);
    // Deletes through the repository, behind the bar's back, so the bar has to notice from the
    // data that its ping is gone.
    test::await(repo->deleteMarker(p.id));
    ASSERT_TRUE(test::waitUntil([&] {
        settleBar();
        return !c().read(state::selectedPingIdProvider);
    }));
    settleBar();
    EXPECT_FALSE(toolRow().control(s("ping:name")));
    EXPECT_EQ(bar->choice().group, ToolGroup::timelineTools);
}

TEST_F(PingActions, AFiveThousandCharacterNameIsStoredWhole)
{
    const data::Marker p = ping(QString());
    showPing(p.id);
    const QString name(5000, QLatin1Char('n'));
    // All but the last character are set from code and the last is typed, so the final edit comes
    // from a key press and has to carry all 5000.
    field()->setText(name.left(4999));
    QTest::keyClick(field(), Qt::Key_End);
    QTest::keyClicks(field(), s("n"));
    ASSERT_TRUE(test::waitUntil([&] { return stored(p.id) == name; }));
    QImage image(1360, 36, QImage::Format_ARGB32_Premultiplied);
    bar->render(&image);
    // The field keeps its fixed width of 160 however long the name is, so it can't push the other
    // controls aside.
    EXPECT_EQ(toolRow().rectOf(s("ping:name"))->width(), 160);
}

} // namespace
} // namespace tavrin::widgets
