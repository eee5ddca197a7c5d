// The overlay frame and the sheets in it, over the app's repository on a
// temporary database: geometry and barrier, the highlighted list's keys, the
// palette's ranking and hits and commands, quick capture's reading and
// creation, the two pickers and the shortcut sheet.
#include "widgets/app_scope_fixture.h"

#include "models/tasks/task_records.h"
#include "platform/desktop/file_dialogs.h"
#include "platform/time/clock.h"
#include "state/repository/task_repository.h"
#include "state/repository/task_repository_provider.h"
#include "state/workspace/shell_flags.h"
#include "state/workspace/task_streams.h"
#include "state/workspace/toolbar_channels.h"
#include "state/workspace/workspace_state.h"
#include "support/paint_count.h"
#include "support/pixels.h"
#include "widgets/common/pickers.h"
#include "widgets/common/sheets.h"
#include "widgets/palette/block_kind_picker.h"
#include "widgets/palette/block_link_picker.h"
#include "widgets/palette/command_palette.h"
#include "widgets/palette/palette_sheets.h"
#include "widgets/palette/quick_capture.h"
#include "widgets/palette/shortcut_sheet.h"
#include "widgets/views/saved_selections_dialog.h"
#include "widgets/views/trash_dialog.h"

#include <QApplication>
#include <QCoroTimer>
#include <QLabel>
#include <QTest>

namespace tavrin::widgets::palette {
namespace {

// Drives the overlay and its sheets with real key and mouse events and checks what they show,
// answer and write. The fixture opens a sheet inside a coroutine that waits for it to close, then
// stores the value and raises a flag, so tests act on the sheet first and look at the flag
// afterwards. Searches are replaced by slow fakes where the order of answers matters, and the
// clock or the file dialogs by fixed ones where the outcome would depend on them. Those
// replacements are global and have to be put back. A derived fixture adds fifty tasks for the link
// picker.
QString s(const char* text) { return QString::fromUtf8(text); }

// The order of the commands under an empty query, 28 in all. Tests compare against it both on
// opening and after a query is cleared, so a new command has to be added here at its place and the
// counts of 28 and 27 below raised.
QStringList tableOrder()
{
    return {s("New task…"), s("New note…"), s("New collection…"), s("Speak a task…"), s("Plan today…"),
            s("Start a focus session…"), s("Suggestions…"), s("Jump to today"), s("Zoom in"), s("Zoom out"),
            s("Undo"), s("Redo"), s("Clear selection"), s("Keyboard shortcuts"), s("Rewards"), s("Recap"),
            s("Knowledge graph"), s("Trash"), s("Saved selections"), s("Export everything as JSON"),
            s("Export everything as CSV"), s("Export everything as Markdown"), s("Export as calendar"),
            s("Import calendar"), s("Import notes from another app"), s("Take the tour"), s("Play a game"),
            s("Settings")};
}

// Answers every save with none, keeping what was proposed.
class CancellingDialogs : public desktop::FileDialogs {
public:
    Task<std::optional<QString>> save(desktop::SaveRequest request) override
    {
        // The name is kept before the refusal is returned, so a test can wait for the list to fill
        // and know the dialog was reached.
        proposed.append(request.proposedName);
        co_return std::nullopt;
    }
    Task<QStringList> open(desktop::OpenRequest) override { co_return QStringList(); }
    QStringList proposed;
};

// Counts the key presses that reach an application-wide filter installed
// before the overlay's: where the window's shortcuts look.
class KeyCatcher : public QObject {
    Q_OBJECT

public:
    // The counter belongs to the caller and has to outlive the filter.
    explicit KeyCatcher(int* seen) : m_seen(seen) {}

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        // Qt runs the filter installed last first, so a press that a later filter consumes never
        // arrives here. Returning false lets whatever is counted go on its way.
        if (e->type() == QEvent::KeyPress)
            ++*m_seen;
        return false;
    }

private:
    int* m_seen;
};

// Keeps one answer and one flag for the sheet opened last. The host is painted plain white so that
// the barrier's dimming gives an exact colour to compare.
class PaletteTest : public test::AppScopeTest {
protected:
    void SetUp() override
    {
        test::AppScopeTest::SetUp();
        QPalette white = host->palette();
        white.setColor(QPalette::Window, Qt::white);
        host->setPalette(white);
        host->setAutoFillBackground(true);
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host));
    }
    void TearDown() override
    {
        // Puts back the clock that fixClock() replaced, before the base fixture is taken down, so
        // that fixed time does not leak into the next test.
        Clock::install(m_clock);
        test::AppScopeTest::TearDown();
    }
    // Installing hands back the clock in place until then. Call this at most once per test: a
    // second call would store the first fixed clock as the one to restore.
    void fixClock(const DateTime& now) { m_clock = Clock::install(std::make_shared<FixedClock>(now)); }

    // Opens the sheet; the answer lands in `answer` when it closes.
    template <typename T = std::monostate>
    void open(PaletteSheet* sheet)
    {
        answered = false;
        // The coroutine takes what it needs as parameters, which are copied into its frame.
        // Captures would live in the lambda object, which is gone while the coroutine still waits
        // for the sheet to close.
        fireAndLog(s("palette"), [](PaletteTest* self, QWidget* host, PaletteSheet* sheet) -> Task<void> {
            // The value is stored before the flag is raised, so whoever sees answered may read
            // answer. Closing without a choice leaves it empty.
            self->answer = co_await openPalette(host, sheet);
            self->answered = true;
        }(this, host, sheet));
        test::drainEvents(5);
    }
    // Tests rely on this being null once the sheet has closed, so fetch it anew after each step
    // instead of keeping it.
    PaletteOverlay* overlay() { return paletteOverlayOf(host); }
    void key(QWidget* to, int k, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(to, Qt::Key(k), mods); }
    // Sends real key presses to the field, so the text passes through the overlay's key handling;
    // calling onQueryChanged() or search() skips that.
    void type(PaletteField* field, const QString& text)
    {
        field->setFocus();
        QTest::keyClicks(field, text);
        test::drainEvents(5);
    }

    std::any answer;
    bool answered = false;

private:
    std::shared_ptr<Clock> m_clock;
};

// ---- frame ----

TEST_F(PaletteTest, ThePanelSitsAboveTheCentreOverADimmedBarrierAndClosesOnlyFromOutside)
{
    auto* palette = new CommandPalette(host);
    open(palette);
    ASSERT_NE(overlay(), nullptr);
    EXPECT_EQ(palette->entries().size(), 28);
    EXPECT_EQ(overlay()->shell()->geometry(), QRect(400, 76, 560, 460));
    const QImage shot = host->grab().toImage();
    // White under the barrier comes out as 0x9E, 158 of 255. The next point is 5 pixels inside the
    // panel's left edge at x 400 and shows its opaque fill.
    EXPECT_EQ(shot.pixel(0, 0), 0xFF9E9E9Eu);
    EXPECT_EQ(shot.pixel(405, 300), 0xFF151515u);
    EXPECT_TRUE(palette->field()->hasFocus());

    // The click goes to the overlay itself at a point within the panel, x 400 to 960 and y 76 to
    // 536. The overlay has to tell inside from outside by position.
    QTest::mouseClick(overlay(), Qt::LeftButton, {}, QPoint(700, 300));
    test::drainEvents(5);
    EXPECT_FALSE(answered) << "a click inside the panel closed it";

    type(palette->field(), s("zoom"));
    // There is text in the field, and a single Escape still closes the sheet instead of clearing
    // the query first.
    key(palette->field(), Qt::Key_Escape);
    test::drainEvents(5);
    EXPECT_TRUE(answered);
    EXPECT_FALSE(answer.has_value());
    EXPECT_EQ(overlay(), nullptr);
}

TEST_F(PaletteTest, WhatLiesUnderThePanelsOpaqueFillIsNotDrawnAgainWhenItRepaints)
{
    // A backdrop that repaints whole, as a moving one does.
    auto* under = new QWidget(host);
    under->setGeometry(host->rect());
    under->show();
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host));
    test::PaintRegions painted;
    under->installEventFilter(&painted);
    open(new CommandPalette(host));
    PaletteShell* shell = overlay()->shell();
    // The core is given in the panel's own coordinates. Adding the panel's position makes it
    // comparable with the regions painted by the backdrop, which starts at the host's corner.
    const QRect core = shell->opaqueCore().translated(shell->pos());
    ASSERT_FALSE(core.isEmpty());
    EXPECT_TRUE(shell->geometry().contains(core));
    EXPECT_GT(core.height(), shell->height() - 40) << "all but the rounded ends";

    // Drops the paints caused by showing and opening, so that what follows comes from the one
    // update below.
    painted.regions.clear();
    under->update();
    test::drainEvents(5);
    ASSERT_FALSE(painted.regions.isEmpty());
    for (const QRegion& region : std::as_const(painted.regions))
        EXPECT_FALSE(region.intersects(core));
    EXPECT_TRUE(painted.regions.last().contains(QPoint(5, 5))) << "beside the panel it is drawn";
    const QImage shot = host->grab().toImage();
    EXPECT_EQ(shot.pixel(core.center()), 0xFF151515u);
    // A point close to the core's top left corner must already have the fill colour. If the core
    // reached into the rounding, the backdrop would be left out where it should show through.
    EXPECT_EQ(shot.pixel(core.left() + 4, core.top() + 2), 0xFF151515u);
}

TEST_F(PaletteTest, AClickOnTheBarrierClosesWithNoValueAndTheFocusGoesBack)
{
    auto* before = new QLineEdit(host);
    before->show();
    // The field needs the focus before the sheet opens, since that is what closing has to give
    // back.
    before->setFocus();
    test::drainEvents(5);
    open(new BlockKindPicker(host));
    QTest::mouseClick(overlay(), Qt::LeftButton, {}, QPoint(20, 20));
    test::drainEvents(5);
    EXPECT_TRUE(answered);
    EXPECT_FALSE(answer.has_value());
    EXPECT_TRUE(before->hasFocus());
}

TEST_F(PaletteTest, KeysInsideTheOverlayNeverReachTheWindowsShortcuts)
{
    int seen = 0;
    KeyCatcher catcher(&seen);
    // Installed before the palette opens, so the overlay's own filter is the newer one and sees
    // each key first. Opening first would turn the order round and count keys that the overlay
    // does stop.
    qApp->installEventFilter(&catcher);
    auto* beneath = new QLineEdit(host);
    beneath->show();
    auto* palette = new CommandPalette(host);
    open(palette);
    type(palette->field(), s("k"));
    key(palette->field(), Qt::Key_Tab);
    qApp->removeEventFilter(&catcher);
    EXPECT_EQ(seen, 0);
    EXPECT_EQ(palette->field()->text(), s("k"));
    EXPECT_TRUE(palette->field()->hasFocus()) << "Tab took the focus out of the sheet";
}

// ---- the highlighted list ----

TEST_F(PaletteTest, TheHighlightStopsAtBothEndsAndIgnoresKeyUpAndAnEmptyList)
{
    auto* palette = new CommandPalette(host);
    open(palette);
    PaletteField* field = palette->field();
    key(field, Qt::Key_Up);
    EXPECT_EQ(palette->list()->shownHighlight(), 0);
    // 40 presses are more than the 28 entries, so the highlight has to stop at 27 and not wrap to
    // the top.
    for (int i = 0; i < 40; ++i)
        key(field, Qt::Key_Down);
    EXPECT_EQ(palette->list()->shownHighlight(), 27);

    key(field, Qt::Key_Up);
    // The last argument marks an auto-repeat, as from a held key. One step up from 27 gives 26,
    // and the repeat must bring it back to 27, so held arrows keep moving.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(field, &press);
    EXPECT_TRUE(press.isAccepted());
    EXPECT_EQ(palette->list()->shownHighlight(), 27) << "a repeat did not move";
    key(field, Qt::Key_Up);
    // The highlight stands at 26 here. Acting on the release as well as the press would move two
    // rows for each keystroke.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(field, &release);
    EXPECT_EQ(palette->list()->shownHighlight(), 26) << "a key-up moved the highlight";

    type(field, s("qqzzxx"));
    ASSERT_TRUE(palette->entries().isEmpty());
    EXPECT_EQ(palette->emptyMessage(), s("Nothing matches \"qqzzxx\""));
    // With no entries, neither arrow may push the highlight below 0 or past the end, and Enter has
    // nothing to run, so the sheet stays open.
    key(field, Qt::Key_Down);
    key(field, Qt::Key_Up);
    key(field, Qt::Key_Return);
    test::drainEvents(5);
    EXPECT_FALSE(answered);
    EXPECT_EQ(palette->list()->shownHighlight(), 0);
}

// ---- the command palette ----

TEST_F(PaletteTest, CommandsRankByTheirLabels)
{
    auto* palette = new CommandPalette(host);
    open(palette);
    const QStringList all = tableOrder();
    struct Case {
        const char* query;
        QStringList expected;
    };
    // A blank query keeps the table's order. Matches for "ex" come alphabetically, with CSV before
    // JSON although the table has them the other way round. For "ks" the two word initials of
    // "Keyboard shortcuts" beat "Speak a task…", which merely has a k with an s later on.
    const QList<Case> cases{
        {"", all},
        {"  ", all},
        {"zoom", {s("Zoom in"), s("Zoom out")}},
        {"ex",
         {s("Export as calendar"), s("Export everything as CSV"), s("Export everything as JSON"),
          s("Export everything as Markdown")}},
        {"ks", {s("Keyboard shortcuts"), s("Speak a task…")}},
    };
    for (const Case& c : cases) {
        palette->onQueryChanged(s(c.query));
        test::drainEvents(20);
        EXPECT_EQ(palette->labels(), c.expected) << c.query;
    }
    palette->onQueryChanged(s("tt"));
    const QStringList tt = palette->labels();
    ASSERT_EQ(tt.size(), 9);
    // Word initials, as in "to today" and "Take the", rank above "Settings", where the two letters
    // stand together inside a word. The six looser matches are counted but not pinned to an order.
    EXPECT_EQ(tt.mid(0, 3), (QStringList{s("Jump to today"), s("Take the tour"), s("Settings")}));
}

TEST_F(PaletteTest, HitsReadAsTheirTaskAndOnlyTheLatestQueryLands)
{
    data::TaskBlock task = block(s("t"), DateTime::local(2026, 12, 14, 10), DateTime::local(2026, 12, 14, 11, 30));
    // The second argument is the present moment. The year is left out while it matches the task's,
    // and the loop tries one year before and one after.
    EXPECT_EQ(CommandPalette::taskHint(task, DateTime::local(2026, 3, 1)), s("Dec 14 · 10:00–11:30 · Upcoming"));
    // A hit of another year says which.
    for (const int year : {2024, 2029})
        EXPECT_EQ(CommandPalette::taskHint(task, DateTime::local(year, 12, 14)),
                  s("Dec 14, 2026 · 10:00–11:30 · Upcoming"))
            << year;
    task.title = s("   ");
    EXPECT_EQ(CommandPalette::taskLabel(task), s("Untitled block"));

    auto* palette = new CommandPalette(host);
    // Answers for "a" take 150 ms and for any other text 10 ms. Each has a task in the first list;
    // the second list repeats that task as a search hit and adds a pin.
    palette->setSearch([](QString query) -> Task<CommandPalette::Answers> {
        // The shorter query answers last.
        co_await QCoro::sleepFor(std::chrono::milliseconds(query == QStringLiteral("a") ? 150 : 10));
        data::TaskBlock hit = test::RepoTest::block(query, DateTime::local(2026, 1, 1, 9), DateTime::local(2026, 1, 1, 10));
        hit.title = QStringLiteral("hit ") + query;
        models::SearchHit pin{models::SearchHitKind::pin, QStringLiteral("pin ") + query, QString(), {}, {}};
        models::SearchHit again{models::SearchHitKind::task, hit.title, QString(), hit.id, {}};
        co_return CommandPalette::Answers{{hit}, {again, pin}};
    });
    open(palette);
    palette->onQueryChanged(s("a"));
    palette->onQueryChanged(s("ab"));
    // Long enough for both searches even one after the other, 150 + 10 ms, so a late answer for
    // "a" would have shown itself by now.
    QTest::qWait(300);
    const QStringList labels = palette->labels();
    EXPECT_TRUE(labels.contains(s("hit ab")));
    EXPECT_FALSE(labels.contains(s("hit a")));
    EXPECT_EQ(labels.count(s("hit ab")), 1) << "the task kind of the second answer is left out";
    EXPECT_EQ(labels.last(), s("pin ab"));
    EXPECT_EQ(palette->entries().last().hint, s("Pin"));

    palette->onQueryChanged(s(""));
    // Nothing is drained between clearing and this check, so the hits have to go within the call
    // itself.
    EXPECT_EQ(palette->labels(), tableOrder()) << "clearing removes the hits at once";
}

TEST_F(PaletteTest, KeysTypedWhileASearchRunsAreSearchedOnceAsTheFieldThenReads)
{
    auto* palette = new CommandPalette(host);
    // Shared with the search function because the palette, a child of the host, still holds that
    // function when the test's own variables are gone.
    auto asked = std::make_shared<QStringList>();
    palette->setSearch([asked](QString query) -> Task<CommandPalette::Answers> {
        asked->append(query);
        co_await QCoro::sleepFor(std::chrono::milliseconds(query == QStringLiteral("a") ? 150 : 10));
        data::TaskBlock hit = test::RepoTest::block(query, DateTime::local(2026, 1, 1, 9), DateTime::local(2026, 1, 1, 10));
        hit.title = QStringLiteral("hit ") + query;
        co_return CommandPalette::Answers{{hit}, {}};
    });
    open(palette);
    for (const char* query : {"a", "ab", "abc", "abcd"})
        palette->onQueryChanged(s(query));
    ASSERT_TRUE(test::waitUntil([&] { return palette->labels().contains(s("hit abcd")); }));
    // "a" starts at once. The three queries that follow arrive while it runs, and each replaces
    // the one waiting, so "abcd" is the single search made afterwards.
    EXPECT_EQ(*asked, (QStringList{s("a"), s("abcd")}));
    EXPECT_FALSE(palette->labels().contains(s("hit a")));

    // Cleared while one runs: nothing is searched after it, and no hit lands.
    asked->clear();
    palette->onQueryChanged(s("a"));
    palette->onQueryChanged(s(""));
    // Outlasts the 150 ms of the running search, leaving time for a wrongly queued one to be
    // recorded or for its hit to land.
    QTest::qWait(250);
    EXPECT_EQ(*asked, QStringList{s("a")});
    EXPECT_EQ(palette->labels(), tableOrder());
}

TEST_F(PaletteTest, ZoomOutHintsAHyphenMinusAndTheTourCounterRisesByOne)
{
    auto* palette = new CommandPalette(host);
    open(palette);
    palette->onQueryChanged(s("zoom out"));
    ASSERT_EQ(palette->labels().first(), s("Zoom out"));
    // The key is an ASCII hyphen-minus and not the longer typographic minus sign.
    EXPECT_EQ(palette->entries().first().hint, s("Ctrl+-"));

    palette->onQueryChanged(s("take the tour"));
    ASSERT_EQ(palette->labels().first(), s("Take the tour"));
    // Read before Enter and compared by difference, so the test does not depend on where the
    // counter starts.
    const int before = c().read(state::proTourRequestProvider);
    key(palette->field(), Qt::Key_Return);
    test::drainEvents(10);
    EXPECT_TRUE(answered);
    EXPECT_EQ(c().read(state::proTourRequestProvider), before + 1);
}

TEST_F(PaletteTest, ACancelledJsonExportProposesTheDatedNameAndRecordsNothing)
{
    auto dialogs = std::make_shared<CancellingDialogs>();
    // Installing returns the dialogs in place until now, and the test has to hand them back itself
    // because the fixture restores only the clock.
    auto previous = desktop::FileDialogs::install(dialogs);
    auto* palette = new CommandPalette(host);
    open(palette);
    palette->onQueryChanged(s("Export everything as JSON"));
    ASSERT_EQ(palette->labels().first(), s("Export everything as JSON"));
    key(palette->field(), Qt::Key_Return);
    // Expected and not asserted, so that a timeout still goes on to the line that puts the former
    // dialogs back.
    EXPECT_TRUE(test::waitUntil([&] { return !dialogs->proposed.isEmpty(); }));
    test::drainEvents(20);
    desktop::FileDialogs::install(previous);
    ASSERT_EQ(dialogs->proposed.size(), 1);
    EXPECT_EQ(dialogs->proposed.first(),
              s("tavrin-export-") + DateTime::now().toLocal().toQDateTime().toString(s("yyyy-MM-dd")) + s(".json"));
    const std::optional<data::AppStat> stats = wait(db->getAppStats());
    // Passes with no statistics row at all as well as with one that has no export time; a
    // cancelled save must leave neither trace of an export.
    EXPECT_FALSE(stats && stats->lastExportedAt);
}

TEST_F(PaletteTest, AHitWhoseTaskIsGoneClosesAndSelectsNothing)
{
    auto* palette = new CommandPalette(host);
    palette->setSearch([](QString) -> Task<CommandPalette::Answers> {
        // The hit names a task id that was never stored, as if the task had been deleted after the
        // search found it.
        co_return CommandPalette::Answers{
            {}, {models::SearchHit{models::SearchHitKind::attachment, QStringLiteral("plan.pdf"), QString(),
                                   QStringLiteral("gone"), {}}}};
    });
    open(palette);
    palette->onQueryChanged(s("plan.pdf"));
    ASSERT_TRUE(test::waitUntil([&] { return palette->labels().contains(s("plan.pdf")); }));
    // Steps down until the hit is highlighted, wherever the ranking put it. The wait above ensures
    // that it is in the list, so the loop ends.
    while (palette->labels().at(palette->list()->shownHighlight()) != s("plan.pdf"))
        key(palette->field(), Qt::Key_Down);
    key(palette->field(), Qt::Key_Return);
    EXPECT_TRUE(test::waitUntil([&] { return answered; }));
    EXPECT_FALSE(c().read(state::selectionProvider).hasSelection());
}

TEST_F(PaletteTest, TrashAndSavedSelectionsOpenTheirDialogsAfterThePaletteHasClosed)
{
    // The third argument is a null pointer that carries nothing but its type, from which the
    // lambda takes the dialog class to look for.
    const auto opens = [&](const char* query, const char* label, auto* dialog) {
        using Dialog = std::remove_pointer_t<decltype(dialog)>;
        auto* palette = new CommandPalette(host);
        open(palette);
        type(palette->field(), s(query));
        ASSERT_EQ(palette->labels().first(), s(label));
        key(palette->field(), Qt::Key_Return);
        EXPECT_TRUE(answered);
        // Looked at before any events are drained: the palette has answered already, while the
        // dialog must still be waiting for a later pass of the event loop. Opened sooner, it would
        // appear with the overlay still up.
        EXPECT_EQ(host->findChild<Dialog*>(), nullptr) << "opened before the palette closed";
        test::drainEvents(20);
        EXPECT_EQ(overlay(), nullptr);
        Dialog* shown = host->findChild<Dialog*>();
        ASSERT_NE(shown, nullptr) << label;
        // Closes the dialog before the lambda runs for the second command, so the two do not
        // overlap.
        shown->reject();
        test::drainEvents(10);
    };
    opens("trash", "Trash", static_cast<views::TrashDialog*>(nullptr));
    opens("saved sel", "Saved selections", static_cast<views::SavedSelectionsDialog*>(nullptr));
}

TEST_F(PaletteTest, TheRegisteredOpenersShowTheSheetsAndThePickers)
{
    registerPaletteSheets();
    ASSERT_TRUE(showSheet(Sheet::commandPalette, host));
    test::drainEvents(5);
    ASSERT_NE(overlay(), nullptr);
    EXPECT_NE(qobject_cast<CommandPalette*>(overlay()->sheet()), nullptr);
    // A second opener replaces the open sheet: sheets never stack.
    ASSERT_TRUE(showSheet(Sheet::quickCapture, host));
    test::drainEvents(5);
    int shown = 0;
    // Counts the open overlays and not the child objects, since one that has closed may remain a
    // child until its deletion is processed.
    for (PaletteOverlay* each : host->findChildren<PaletteOverlay*>())
        shown += each->isOpen() ? 1 : 0;
    EXPECT_EQ(shown, 1);
    EXPECT_NE(qobject_cast<QuickCapture*>(overlay()->sheet()), nullptr);
    key(overlay()->sheet()->findChild<PaletteField*>(), Qt::Key_Escape);
    test::drainEvents(5);

    std::optional<models::PageBlockKind> kind;
    bool done = false;
    fireAndLog(s("picking"), [](QWidget* host, std::optional<models::PageBlockKind>* kind, bool* done) -> Task<void> {
        *kind = co_await widgets::showBlockKindPicker(host);
        *done = true;
    }(host, &kind, &done));
    test::drainEvents(5);
    ASSERT_NE(overlay(), nullptr);
    key(overlay()->sheet()->findChild<PaletteField*>(), Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    // Enter without typing takes the highlighted first row, which is the heading kind.
    EXPECT_EQ(kind, models::PageBlockKind::heading) << "Enter on an empty field";
    // The openers are registered globally, so they are withdrawn for the tests that follow.
    unregisterPaletteSheets();
}

// ---- quick capture ----

TEST_F(PaletteTest, QuickCaptureShowsWhatItReadAndWhatItAssumed)
{
    // The assumed values below depend on the time of day, so it is fixed at 10:12 on March 4.
    fixClock(DateTime::local(2026, 3, 4, 10, 12));
    auto* capture = new QuickCapture(host);
    open(capture);
    EXPECT_TRUE(capture->showsHelp());
    EXPECT_EQ(capture->footerText(), s("Give it a name to create it · Esc to cancel"));
    struct Case {
        const char* line;
        const char* title;
        QStringList chips;
        QList<bool> assumed;
    };
    // Without a day or time the line gets today at the next half hour, 10:12 to 10:30, for 1h,
    // with all three chips marked assumed. "in 30m" counts from now, 10:12 + 30 minutes = 10:42;
    // its day counts as stated, its time as assumed. A bare "tomorrow" gives 09:00. The last line
    // has tags that must survive as part of the title.
    const QList<Case> cases{
        {"review notes tomorrow 2pm for 90m", "review notes", {s("Mar 5"), s("14:00"), s("1h 30m")}, {false, false, false}},
        {"call mom", "call mom", {s("Mar 4"), s("10:30"), s("1h")}, {true, true, true}},
        {"stretch in 30m", "stretch", {s("Mar 4"), s("10:42"), s("1h")}, {false, true, true}},
        {"<b>x</b> tomorrow", "<b>x</b>", {s("Mar 5"), s("09:00"), s("1h")}, {false, true, true}},
    };
    for (const Case& c : cases) {
        capture->setText(s(c.line));
        EXPECT_FALSE(capture->showsHelp());
        EXPECT_EQ(capture->titleText(), s(c.title)) << c.line;
        QStringList texts;
        QList<bool> assumed;
        for (const QuickCapture::Chip& chip : capture->chips()) {
            texts.append(chip.text);
            assumed.append(chip.assumed);
        }
        EXPECT_EQ(texts, c.chips) << c.line;
        EXPECT_EQ(assumed, c.assumed) << c.line;
        EXPECT_EQ(capture->footerText(), s("Enter to create · Esc to cancel"));
    }
    // Plain text in each label keeps typed markup visible as characters instead of having it
    // rendered.
    for (QLabel* label : capture->findChildren<QLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText);

    // The whole line is read as a date and time, which leaves no title. Enter must then neither
    // close the sheet nor write a row.
    capture->setText(s("tomorrow 9am"));
    EXPECT_EQ(capture->titleText(), s("Needs a name"));
    EXPECT_TRUE(capture->titleIsMissing());
    EXPECT_EQ(capture->footerText(), s("Give it a name to create it · Esc to cancel"));
    key(capture->field(), Qt::Key_Return);
    test::drainEvents(20);
    EXPECT_FALSE(answered);
    EXPECT_TRUE(rows().isEmpty());
}

TEST_F(PaletteTest, EnterCreatesTheTaskSelectsItAndCentresTheTimelineOnIt)
{
    fixClock(DateTime::local(2026, 3, 4, 10, 12));
    auto* capture = new QuickCapture(host);
    open(capture);
    type(capture->field(), s("review notes tomorrow 2pm for 90m"));
    key(capture->field(), Qt::Key_Return);
    // Follows the first Enter with no events drained between them, so it can arrive while the task
    // is still being written. A single row has to result.
    key(capture->field(), Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return answered; }));
    test::drainEvents(10);
    const QList<data::TaskBlock> made = rows();
    ASSERT_EQ(made.size(), 1) << "a second Enter made another";
    EXPECT_EQ(made.first().title, s("review notes"));
    EXPECT_EQ(made.first().start, DateTime::local(2026, 3, 5, 14));
    EXPECT_EQ(made.first().end, DateTime::local(2026, 3, 5, 15, 30));
    EXPECT_EQ(c().read(state::selectionProvider).soleId(), made.first().id);
    // The view is centred on the task's middle and not its start: 14:00 to 15:30 has its midpoint
    // at 14:45.
    EXPECT_EQ(c().read(state::timelineViewportProvider).centerTime(), DateTime::local(2026, 3, 5, 14, 45));
}

// ---- the block kind picker ----

TEST_F(PaletteTest, KindsNarrowByTheirLabelsOnly)
{
    auto* picker = new BlockKindPicker(host);
    open(picker);
    EXPECT_EQ(BlockKindPicker::selectable().size(), 33);
    EXPECT_EQ(picker->shown().size(), 33);
    const auto labels = [&] {
        QStringList out;
        for (models::PageBlockKind kind : picker->shown())
            out.append(models::PageBlockKindX::label(kind));
        return out;
    };
    struct Case {
        const char* query;
        QStringList expected;
    };
    // Matching looks anywhere in the label, ignoring case and outer spaces, and does not rank by
    // position: "Checklist" comes before "Links" for "li". "heading" finds nothing although there
    // is a kind of that name, because its label reads otherwise.
    const QList<Case> cases{
        {"chart", {s("Bar chart"), s("Line chart"), s("Pie chart")}},
        {"li", {s("Checklist"), s("Links"), s("Line chart"), s("Signature line")}},
        {" TEXT ", {s("Title & text"), s("Text")}},
        {"here", {s("Sign here")}},
        {"table", {}},
        {"heading", {}},
    };
    for (const Case& c : cases) {
        picker->search(s(c.query));
        EXPECT_EQ(labels(), c.expected) << c.query;
    }
    EXPECT_EQ(picker->emptyMessage(), s("Nothing matches that"));
    // The last query of the loop left the list empty, and that is the state this Enter is pressed
    // in.
    key(picker->field(), Qt::Key_Return);
    test::drainEvents(5);
    EXPECT_FALSE(answered) << "Enter on an empty list";

    picker->search(s("chart"));
    // The first of the three charts is highlighted after the search, so one step down lands on
    // "Line chart".
    key(picker->field(), Qt::Key_Down);
    key(picker->field(), Qt::Key_Return);
    test::drainEvents(5);
    ASSERT_TRUE(answered);
    EXPECT_EQ(std::any_cast<models::PageBlockKind>(answer), models::PageBlockKind::chartLine);
}

// ---- the task link picker ----

class LinkPickerTest : public PaletteTest {
protected:
    // 50 tasks an hour apart, "t00" the earliest.
    void putFifty(int others = 0)
    {
        for (int i = 0; i < 50; ++i) {
            const DateTime start = DateTime::local(2026, 1, 1, 0) + Duration::fromHours(i);
            // The number is padded to two digits, so ids run from t00 to t49 in order of start.
            // The last one starts 49 hours after the first, on January 3 at 01:00.
            put(s("t%1").arg(i, 2, 10, QChar(u'0')), start, start + Duration::fromMinutes(30));
        }
        // Keeps the list of all tasks listened to until the fixture goes, so the rows waited for
        // here are still held when a picker opens.
        m_watch = c().listen(state::allBlocksProvider, [](const AsyncValue<state::TaskRows>&) {});
        ASSERT_TRUE(test::waitUntil([&] {
            const auto held = c().read(state::allBlocksProvider).valueOrNull();
            return held && held->size() == 50 + others;
        }));
    }
    QStringList ids(const BlockLinkPicker* picker)
    {
        QStringList out;
        for (const data::TaskBlock& task : picker->results())
            out.append(task.id);
        return out;
    }
    Subscription m_watch;
};

TEST_F(LinkPickerTest, TheEmptyFieldListsTheFortyLatestWithoutTheSource)
{
    putFifty();
    // No task has this id, so nothing is left out as the source.
    auto* picker = new BlockLinkPicker(host, s("none"));
    open(picker);
    ASSERT_TRUE(test::waitUntil([&] { return picker->results().size() == 40; }));
    EXPECT_EQ(ids(picker).first(), s("t49"));
    // The 40 latest of 50 reach from t49 back to t10.
    EXPECT_EQ(ids(picker).last(), s("t10"));
    picker->close();
    test::drainEvents(5);

    auto* fromSource = new BlockLinkPicker(host, s("t45"));
    open(fromSource);
    ASSERT_TRUE(test::waitUntil([&] { return !fromSource->results().isEmpty(); }));
    // The source is taken out after the list has been cut to 40, so 39 remain and t09 does not
    // move up to fill the gap.
    EXPECT_EQ(fromSource->results().size(), 39);
    EXPECT_FALSE(ids(fromSource).contains(s("t45")));
}

TEST_F(LinkPickerTest, ASealedTaskIsListedOnlyOnceUnsealedAndTheLatestSearchWins)
{
    // Starts in June, later than all fifty others, so it would head the list if it were shown.
    data::TaskBlock sealed = block(s("sealed"), DateTime::local(2026, 6, 1, 9), DateTime::local(2026, 6, 1, 10));
    sealed.sealCodeHash = s("digest");
    sealed.state = s("completed");
    sealed.historyJson = models::encodeHistory(
        {models::HistoryEvent{DateTime::local(2020, 1, 1), models::HistoryEventType::completed, QString()}});
    put(sealed);
    putFifty(1);
    auto* picker = new BlockLinkPicker(host, s("none"));
    open(picker);
    // Still 40 and not 39: the sealed task is dropped before the cut, unlike the source in the
    // test above.
    ASSERT_TRUE(test::waitUntil([&] { return picker->results().size() == 40; }));
    EXPECT_FALSE(ids(picker).contains(s("sealed")));
    picker->close();
    test::drainEvents(5);

    c().read(state::unsealedForSessionProvider.notifier()).set({s("sealed")});
    // The replacement search returns a single task, so the 40 results under the empty field show
    // that they come from the held list and not from a search.
    auto* after = new BlockLinkPicker(
        host, s("none"), [](QString text, DateTime, QSet<QString>) -> Task<QList<data::TaskBlock>> {
            co_await QCoro::sleepFor(std::chrono::milliseconds(text == QStringLiteral("a") ? 150 : 10));
            data::TaskBlock found = test::RepoTest::block(text, DateTime::local(2026, 2, 1), DateTime::local(2026, 2, 1, 1));
            co_return QList<data::TaskBlock>{found};
        });
    open(after);
    ASSERT_TRUE(test::waitUntil([&] { return after->results().size() == 40; }));
    EXPECT_EQ(ids(after).first(), s("sealed"));
    // The answer for "a" comes after 150 ms, well behind the 10 ms of "ab", and must not replace
    // the newer result.
    after->search(s("a"));
    after->search(s("ab"));
    QTest::qWait(300);
    EXPECT_EQ(ids(after), QStringList{s("ab")});
    after->search(s(""));
    ASSERT_TRUE(test::waitUntil([&] { return after->results().size() == 40; }));
    EXPECT_EQ(after->list()->shownHighlight(), 0);
}

// ---- the shortcut sheet ----

TEST_F(PaletteTest, ShortcutsShowUnderTheirGroupsWithDescriptionsInOneColumn)
{
    auto* sheet = new ShortcutSheet(host);
    open(sheet);
    test::drainEvents(10);
    QStringList groups;
    QList<int> counts;
    QWidget* body = sheet->findChild<QWidget*>(s("ShortcutList"));
    ASSERT_NE(body, nullptr);
    // In layout order: headings and rows.
    QList<QWidget*> items;
    for (QLabel* heading : sheet->findChildren<QLabel*>(s("ShortcutGroup")))
        items.append(heading);
    for (QWidget* row : sheet->findChildren<QWidget*>(s("ShortcutRow")))
        items.append(row);
    // The two lookups give all headings and then all rows. Sorting by vertical position restores
    // the order on screen, from which the next loop tells which group a row belongs to.
    std::sort(items.begin(), items.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
    for (QWidget* item : items) {
        if (auto* heading = qobject_cast<QLabel*>(item); heading && heading->objectName() == s("ShortcutGroup")) {
            groups.append(heading->text());
            counts.append(0);
            continue;
        }
        // A row above the first heading would have no group to be counted in.
        ASSERT_FALSE(counts.isEmpty());
        ++counts.last();
        QWidget* chip = item->findChild<QWidget*>(s("ShortcutKey"));
        QLabel* description = item->findChild<QLabel*>(s("ShortcutDescription"));
        ASSERT_TRUE(chip && description);
        // Both positions are mapped to the row because the labels may be nested in it. An equal
        // distance of 108 in each row is what makes the descriptions line up in one column.
        EXPECT_EQ(description->mapTo(item, QPoint(0, 0)).x() - chip->mapTo(item, QPoint(0, 0)).x(), 108)
            << description->text().toStdString();
        // A chip wider than its slot would push its description out of the column.
        EXPECT_LE(chip->width(), ShortcutSheet::kKeySlot);
    }
    EXPECT_EQ(groups, (QStringList{s("CREATING"), s("EDITING"), s("MOVING"), s("GETTING AROUND")}));
    // One number for each group in the same order, 24 shortcuts in all; adding a shortcut means
    // raising its group's number.
    EXPECT_EQ(counts, (QList<int>{5, 5, 8, 6}));
    key(sheet, Qt::Key_Escape);
    test::drainEvents(5);
    EXPECT_TRUE(answered);
}

} // namespace
} // namespace tavrin::widgets::palette

#include "palette_test.moc"
