// The notes of a page: the description editor's saves, slash flow, links
// and tool bar commands; the writing look and its menu; earlier versions;
// the links, fields and history sections; over the app's repository.
#include "widgets/inspector/inspector_fixture.h"

#include "models/companion/companion_settings.h"
#include "models/pages/page_layout.h"
#include "models/tasks/task_block_x.h"
#include "state/repository/task_repository.h"
#include "state/settings/companion_settings_provider.h"
#include "state/workspace/toolbar_channels.h"
#include "state/workspace/workspace_state.h"
#include "theme/app_theme.h"
#include "widgets/common/pickers.h"
#include "widgets/common/snack_bar.h"
#include "widgets/inspector/description_editor.h"
#include "widgets/inspector/notes_sections.h"
#include "widgets/inspector/version_history.h"
#include "widgets/inspector/writing_look.h"
#include "widgets/palette/block_link_picker.h"
#include "widgets/palette/palette_shell.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

namespace tavrin::widgets::inspector {
namespace {

// Drives the notes widgets with synthetic keys, clipboard pastes and taps, then checks what they
// show and what they store. Some tests build a lone editor whose saves land in a list on the
// fixture; others open the whole panel, a sheet or a section and read the stored row back from the
// repository. Saves, undo and provider updates arrive later than the key that caused them, so a
// test waits for a condition before it reads a result. Keys only mean something once the field has
// real focus, which is why most tests wait for that first. The block and link pickers are hooks
// set outside any widget, so they have to be cleared again after use.
QString s(const char* text) { return QString::fromUtf8(text); }

// A kind picker for the life of the object, answering `answer` and counting
// how often it was opened.
struct KindPicker {
    explicit KindPicker(std::optional<models::PageBlockKind> answer)
    {
        // The hook counts through the captured `this`, so the object has to stay where it is for
        // as long as the hook is set; the destructor clears the hook before the counter goes.
        setBlockKindPicker([this, answer](QWidget*) -> Task<std::optional<models::PageBlockKind>> {
            ++opened;
            // An empty answer plays the user dismissing the picker; a kind plays the user choosing
            // it.
            co_return answer;
        });
    }
    ~KindPicker() { setBlockKindPicker(nullptr); }
    int opened = 0;
};

// The screen's dispatch, for its life: Ctrl+Z runs the app's undo before
// the field sees the key.
class ScreenUndo : public QObject {
    Q_OBJECT
public:
    // A filter on the application object runs before the target widget gets the event, whichever
    // widget that is, so this works without knowing the editor's field.
    explicit ScreenUndo(ProviderContainer& container) : m_container(container) { qApp->installEventFilter(this); }
    ~ScreenUndo() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // The modifiers must equal Ctrl exactly, so Ctrl+Shift+Z and a plain z still reach the
        // field.
        if (key->key() != Qt::Key_Z || key->modifiers() != Qt::ControlModifier)
            return false;
        // The undo is started here and not awaited, so a test has to poll for its effect after
        // sending the key.
        fireAndLog(s("undoing"), m_container.read(state::undoManagerProvider.notifier()).undo());
        // Swallowing the key keeps the text field from running its own undo on top of the app's.
        return true;
    }

private:
    ProviderContainer& m_container;
};

// Adds to the panel fixture a recorder for saves and a few caret and typing helpers. Tests that go
// through `open` store in the repository and leave `saves` empty; tests that use `editor` do the
// reverse.
class Notes : public test::InspectorTest {
protected:
    struct Save {
        QString text;
        // The text the editor says its edit started from: what it was last given or last saved.
        // After typing abc into an empty editor and saving, the next save carries abc here.
        std::optional<QString> basis;
        // Milliseconds since `since` was last restarted, so a test that checks it restarts the
        // clock just before typing.
        qint64 atMs;
    };
    QList<Save> saves;
    QElapsedTimer since;

    void SetUp() override
    {
        InspectorTest::SetUp();
        registerInspectorViews();
        // Qt gives a widget keyboard focus only inside the active window. The wait's result is
        // dropped here because the tests that need focus wait for it themselves.
        host->activateWindow();
        (void)QTest::qWaitForWindowActive(host);
        since.start();
    }

    // An editor of its own whose saves are recorded.
    DescriptionEditor* editor(const QString& text = QString())
    {
        SectionContext ctx;
        ctx.task = block(s("t"), at(9), at(10));
        ctx.pageText = text;
        auto writes = std::make_shared<PageWrites>();
        // This is the one write handler that is set, so a test on a lone editor sees description
        // saves and nothing else.
        writes->description = [this](QString t, std::optional<QString> basis) {
            // The lambda holds the fixture and not the editor, so a save made while the editor is
            // being destroyed still lands in the list.
            saves.append({t, basis, since.elapsed()});
        };
        ctx.writes = writes;
        // The host owns the editor as its parent. A test may still delete it earlier, since a
        // destroyed child takes itself off its parent's list.
        auto* e = new DescriptionEditor(ctx, host);
        e->setGeometry(0, 0, 600, 200);
        e->show();
        return e;
    }
    void type(DescriptionEditor* e, const QString& text) { QTest::keyClicks(e->field(), text); }
    void caretAt(DescriptionEditor* e, int pos)
    {
        // textCursor returns a copy, so moving it changes nothing on screen until it is set back
        // on the field.
        QTextCursor c = e->field()->textCursor();
        // Moving without KeepAnchor also drops any selection. Positions count characters, with a
        // line break as one.
        c.setPosition(pos);
        e->field()->setTextCursor(c);
    }
    // Drains events first so that an edit just made has reached the undo manager; gives an empty
    // string when there is nothing to undo.
    QString undoLabel()
    {
        test::drainEvents(20);
        return c().read(state::undoManagerProvider).undoLabel.value_or(QString());
    }
    DescriptionEditor* panelEditor(InspectorPanel* panel)
    {
        DescriptionEditor* e = nullptr;
        // The assignment inside the condition is intended: it keeps the editor found by the last
        // poll. If the panel never builds one, the result stays null, so callers assert on it.
        test::waitUntil([&] { return (e = panel->findChild<DescriptionEditor*>()); });
        return e;
    }
};

TEST_F(Notes, ThreeQuickKeysSaveOnce400msAfterTheLastAndAFocusMoveSavesAtOnce)
{
    auto* e = editor();
    e->field()->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return e->field()->hasFocus(); }));
    // Restarted only after the focus has arrived, so that waiting for it does not count towards
    // the save times below.
    since.restart();
    type(e, s("a"));
    QTest::qWait(150);
    type(e, s("b"));
    QTest::qWait(150);
    type(e, s("c"));
    QTest::qWait(250);
    // The keys fall at about 0, 150 and 300 ms and this is about 550 ms. That is well over 400 ms
    // after the a but only 250 after the c, so an empty list shows that a new key restarts the
    // delay.
    EXPECT_TRUE(saves.isEmpty()) << "saved before the 400 ms settled";
    ASSERT_TRUE(test::waitUntil([&] { return !saves.isEmpty(); }));
    // Gives a second, unwanted save the chance to arrive before the count is checked.
    test::drainEvents(100);
    ASSERT_EQ(saves.size(), 1);
    EXPECT_EQ(saves[0].text, s("abc"));
    // The last key at about 300 ms plus the 400 ms delay makes 700; the bound leaves 20 ms for
    // timer tolerance.
    EXPECT_GE(saves[0].atMs, 680);
    // An optional equals a plain value only when it holds one, so a save without any basis would
    // fail here too.
    EXPECT_EQ(saves[0].basis, QString()) << "the basis is the text the editor took";

    saves.clear();
    auto* other = new QLineEdit(host);
    other->show();
    since.restart();
    type(e, s("d"));
    QTest::qWait(150);
    type(e, s("e"));
    QTest::qWait(50);
    other->setFocus();
    // The last key came at about 150 ms, so its timer would fire near 550. The focus leaves near
    // 200 and the wait is capped at 300 more, which ends before the timer could help.
    ASSERT_TRUE(test::waitUntil([&] { return !saves.isEmpty(); }, 300));
    EXPECT_LT(saves[0].atMs, 390) << "a focus move waited for the timer";
    EXPECT_EQ(saves[0].text, s("abcde"));
    EXPECT_EQ(saves[0].basis, s("abc"));
    // Waits past the moment the timer would have fired; if the focus save had left it running, a
    // second save would show up.
    QTest::qWait(500);
    EXPECT_EQ(saves.size(), 1);
}

TEST_F(Notes, GoingAwayWithinTheDelayStillSaves)
{
    auto* e = editor(s("old"));
    e->field()->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return e->field()->hasFocus(); }));
    caretAt(e, 3);
    type(e, s("!"));
    // No events are run between this delete and the checks, so the save has to happen during
    // destruction and not through a timer or a queued call.
    delete e;
    ASSERT_EQ(saves.size(), 1);
    EXPECT_EQ(saves[0].text, s("old!"));
}

TEST_F(Notes, AFocusedFieldKeepsItsTextOverAnOutsideChangeAndAnUnfocusedOneTakesIt)
{
    auto* e = editor(s("mine"));
    SectionContext ctx;
    ctx.task = block(s("t"), at(9), at(10));
    ctx.pageText = s("theirs");
    e->field()->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return e->field()->hasFocus(); }));
    auto writes = std::make_shared<PageWrites>();
    // The time is recorded as 0 because this test checks only text and basis.
    writes->description = [this](QString t, std::optional<QString> basis) { saves.append({t, basis, 0}); };
    ctx.writes = writes;
    // Plays a change from elsewhere arriving while the user is in the field: the shown text must
    // stay, and so must the remembered basis.
    e->setContext(ctx);
    EXPECT_EQ(e->text(), s("mine"));
    caretAt(e, 4);
    type(e, s("!"));
    ASSERT_TRUE(test::waitUntil([&] { return !saves.isEmpty(); }));
    EXPECT_EQ(saves[0].text, s("mine!"));
    EXPECT_EQ(saves[0].basis, s("mine")) << "the save must name what it last took, so theirs is kept";

    // Without the focus nothing typed is at stake, so the next context replaces the text.
    e->field()->clearFocus();
    ctx.pageText = s("undone");
    e->setContext(ctx);
    EXPECT_EQ(e->text(), s("undone"));
}

TEST_F(Notes, EnterOnAnEmptyLineAddsALineAndEveryLineKeepsItsHeight)
{
    auto* e = editor();
    e->field()->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return e->field()->hasFocus(); }));
    type(e, s("one"));
    QTest::keyClick(e->field(), Qt::Key_Return);
    // The first Return ends the line with one, this second one is pressed on an empty line and
    // must add another instead of being absorbed.
    QTest::keyClick(e->field(), Qt::Key_Return);
    type(e, s("two"));
    EXPECT_EQ(e->text(), s("one\n\ntwo"));
    ASSERT_TRUE(test::waitUntil([&] { return !saves.isEmpty(); }));
    EXPECT_EQ(saves.last().text, s("one\n\ntwo"));
    // Pasted lines come in spaced like the typed ones.
    QApplication::clipboard()->setText(s("a\r\nb\n\nc"));
    e->field()->paste();
    // The caret was after two, so the first pasted line joins it as twoa, and the \r\n of the
    // clipboard counts as one break.
    EXPECT_EQ(e->text(), s("one\n\ntwoa\nb\n\nc"));
    int lines = 0;
    // Each text block is one line of the notes. A line height belongs to the block, so lines made
    // by Return and lines made by a paste each have to receive it.
    for (QTextBlock b = e->field()->document()->begin(); b.isValid(); b = b.next(), ++lines) {
        EXPECT_EQ(b.blockFormat().lineHeight(), 150.0) << "line " << b.blockNumber();
        EXPECT_EQ(b.blockFormat().lineHeightType(), int(QTextBlockFormat::ProportionalHeight));
    }
    // The six are one, an empty line, twoa, b, another empty line and c.
    EXPECT_EQ(lines, 6);
}

TEST_F(Notes, AMegabytePasteKeepsTheLineHeightAndThePanelFollowsTheCaret)
{
    QStringList lines;
    for (int i = 0; i < 21000; ++i)
        lines << s("line %1 of a long pasted text, fifty-odd chars").arg(i, 5, 10, QChar(u'0'));
    // The number is padded to five digits, so a line has 49 characters; with its break that is 50,
    // and 21000 of them less the last break make 1,049,999.
    const QString big = lines.join(u'\n');
    ASSERT_GT(big.size(), 1000000);
    // The notes in their own section, and placed in a group among the
    // page's blocks, where the column grows only once the blocks have.
    const std::optional<QString> layouts[] = {
        std::nullopt,
        s(R"([{"id":"f","k":"frame","ch":[{"id":"n","k":"pageNotes"}]},{"id":"c","k":"pageCanvas"}])"),
    };
    for (const std::optional<QString>& blocks : layouts) {
        SCOPED_TRACE(blocks ? "placed" : "own section");
        // Each layout gets a task of its own, so the text stored for the first cannot show up in
        // the second.
        const QString id = blocks ? s("placed") : s("own");
        auto t = block(id, at(9), at(10));
        if (blocks)
            t.pageBlocksJson = *blocks;
        put(t);
        InspectorPanel* panel = open(id, 900);
        DescriptionEditor* e = panelEditor(panel);
        ASSERT_TRUE(e);
        QScrollArea* area = panel->findChild<QScrollArea*>();
        ASSERT_TRUE(area);
        e->field()->setFocus();
        ASSERT_TRUE(test::waitUntil([&] { return e->field()->hasFocus(); }));
        QApplication::clipboard()->setText(big);
        e->field()->paste();
        ASSERT_EQ(e->text(), big);
        QTextDocument* doc = e->field()->document();
        // Samples both ends and the middle; 20999 is the last line, as blocks count from 0.
        for (int n : {0, 1, 10000, 20999})
            EXPECT_EQ(doc->findBlockByNumber(n).blockFormat().lineHeight(), 150.0) << "line " << n;
        // The caret, at the end of the paste, comes into view.
        const auto caretShown = [&] {
            const QRect caret = e->field()->cursorRect();
            // cursorRect is relative to the field's own viewport, so the point is mapped up to the
            // panel's scrolling viewport before the two can be compared.
            const QPoint inView = e->field()->viewport()->mapTo(area->viewport(), caret.center());
            return area->viewport()->rect().contains(inView);
        };
        // A caret in view is not enough by itself: the scroll value must also have left 0, which
        // shows that the panel really scrolled down the long column.
        EXPECT_TRUE(test::waitUntil([&] { return area->verticalScrollBar()->value() > 0 && caretShown(); }, 5000))
            << "scrolled to " << area->verticalScrollBar()->value() << " of " << area->verticalScrollBar()->maximum();
        EXPECT_TRUE(e->field()->hasFocus());
        // Closes this panel before the next layout opens, so that focus and lookups concern one
        // panel at a time.
        delete panel;
    }
}

TEST_F(Notes, CtrlZInTheFocusedNotesShowsWhatTheUndoLeftAndTypingGoesOnFromThere)
{
    ScreenUndo screen(c());

    auto t = block(s("t"), at(9), at(10));
    t.description = s("first");
    put(t);
    InspectorPanel* panel = open(s("t"), 900);
    DescriptionEditor* e = panelEditor(panel);
    ASSERT_TRUE(e);
    e->field()->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return e->field()->hasFocus(); }));
    caretAt(e, 5);
    // Undone within the 400 ms: what was typed is stored, then undone.
    type(e, s(" second"));
    // The key follows the typing at once, so the save is still pending; the undo must have that
    // text stored first or it would undo something older.
    QTest::keyClick(e->field(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(test::waitUntil([&] {
        settle(panel);
        // Both sides have to agree: the row alone could be right while the field still shows the
        // undone text.
        return row(s("t"))->description == s("first") && e->text() == s("first");
    })) << "stored: " << row(s("t"))->description.toStdString() << ", shown: " << e->text().toStdString();
    EXPECT_TRUE(e->field()->hasFocus());
    type(e, s("!"));
    // Getting first! and not !first also shows that the undo left the caret at the end of the
    // text.
    EXPECT_TRUE(waitRow(s("t"), [](const data::TaskBlock& r) { return r.description == s("first!"); }))
        << "stored: " << row(s("t"))->description.toStdString();

    // Undone once saved: the field follows too.
    QTest::keyClick(e->field(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(test::waitUntil([&] {
        settle(panel);
        return row(s("t"))->description == s("first") && e->text() == s("first");
    })) << "stored: " << row(s("t"))->description.toStdString() << ", shown: " << e->text().toStdString();
}

TEST_F(Notes, TextChangedWithoutTheFieldOpensNoMention)
{
    auto* e = editor();
    e->field()->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return e->field()->hasFocus(); }));
    type(e, s("@bo"));
    ASSERT_TRUE(test::waitUntil([&] { return e->shownMention().has_value(); }));
    auto* other = new QLineEdit(host);
    other->show();
    other->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return other->hasFocus(); }));
    // An undo or a version put back, while the focus is elsewhere.
    for (const char* incoming : {"@b", "", "see @x"}) {
        SectionContext ctx;
        ctx.task = block(s("t"), at(9), at(10));
        ctx.pageText = s(incoming);
        e->setContext(ctx);
        test::drainEvents(30);
        EXPECT_EQ(e->text(), s(incoming));
        EXPECT_FALSE(e->shownMention()) << incoming;
        EXPECT_TRUE(e->mentionBar()->isHidden()) << incoming;
    }
    // Back in the field, the mention at the caret opens again.
    caretAt(e, 6);
    test::drainEvents(20);
    EXPECT_FALSE(e->shownMention());
    e->field()->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return e->shownMention().has_value(); }));
    EXPECT_EQ(e->shownMention()->query, s("x"));
}

TEST_F(Notes, SlashOpensThePickerOnlyWhenTypedAtALineStart)
{
    struct Case {
        const char* before;
        // Where the caret stands before typing: 4 in the second case is just after the break of
        // one\n, at the start of an empty line.
        int caret;
        const char* typed; // keys, or pasted when `paste`
        bool paste;
        bool opens;
    };
    const Case cases[] = {
        {"", 0, "/", false, true},
        {"one\n", 4, "/", false, true},
        {"a", 1, "/", false, false},
        {"", 0, "x/", true, false},
    };
    for (const Case& k : cases) {
        // A fresh counter for each case, so an opening in one case cannot be counted in the next.
        KindPicker picker(std::nullopt);
        auto* e = editor(s(k.before));
        e->field()->setFocus();
        caretAt(e, k.caret);
        // insertPlainText changes the text without any key event, as a paste does, so the picker
        // must not open on it.
        if (k.paste)
            e->field()->insertPlainText(s(k.typed));
        else
            type(e, s(k.typed));
        test::drainEvents(20);
        EXPECT_EQ(picker.opened, k.opens ? 1 : 0) << "before \"" << k.before << "\" typing " << k.typed;
        EXPECT_TRUE(e->text().contains(u'/')) << "a dismissed picker took the slash";
        delete e;
    }
}

TEST_F(Notes, AChosenKindTakesTheSlashSavesAtOnceAndPutsTheBlockFirst)
{
    // The page starts with one text block, so that the chosen heading has something to be placed
    // in front of.
    auto task = put(s("t"), at(9), at(10));
    models::PageLayout layout;
    layout.blocks = {models::blankPageBlock(models::PageBlockKind::text)};
    task.pageBlocksJson = layout.encode();
    put(task);
    auto* panel = open(s("t"));
    auto* e = panelEditor(panel);
    ASSERT_TRUE(e);
    // Set before the slash is typed, because that key is what asks the hook for a kind.
    KindPicker picker(models::PageBlockKind::heading);
    e->field()->setFocus();
    type(e, s("/"));
    ASSERT_TRUE(waitRow(s("t"), [](const data::TaskBlock& r) {
        return models::TaskBlockX::pageBlocksFor(r, 1).size() == 2;
    }));
    EXPECT_EQ(e->text(), QString());
    const auto stored = *row(s("t"));
    EXPECT_FALSE(stored.description.contains(u'/'));
    const auto blocks = models::TaskBlockX::pageBlocksFor(stored, 1);
    EXPECT_EQ(blocks[0].kind, models::PageBlockKind::heading);
    EXPECT_EQ(blocks[1].kind, models::PageBlockKind::text);
    // The block insert must be the newest undo step, lying on top of the save that removed the
    // slash.
    EXPECT_EQ(undoLabel(), s("Edit page blocks"));
    EXPECT_TRUE(e->field()->hasFocus());
}

TEST_F(Notes, AMentionBecomesTheTokenAndEscapeKeepsThatMentionShut)
{
    auto* e = editor(s("See [[pro]] now"));
    e->field()->setFocus();
    // Position 9 is between pro and the closing brackets, so the query is only what stands before
    // the caret.
    caretAt(e, 9);
    ASSERT_TRUE(test::waitUntil([&] { return e->shownMention().has_value(); }));
    EXPECT_EQ(e->shownMention()->query, s("pro"));
    data::TaskBlock linked = block(s("t1"), at(9), at(10));
    // The token keeps its id in round brackets, so those in the title are dropped and Plan (v2) is
    // written as Plan v2.
    linked.title = s("Plan (v2)");
    e->linkTo(*e->shownMention(), linked);
    // The closing brackets after the caret go as well; left behind they would follow the token as
    // stray text.
    EXPECT_EQ(e->text(), s("See @[Plan v2](t1) now"));
    // The token is 14 characters long and starts at 4, so 18 is the place right behind it.
    EXPECT_EQ(e->field()->textCursor().position(), 18);

    auto* f = editor(QString());
    f->field()->setFocus();
    type(f, s("@ab"));
    ASSERT_TRUE(test::waitUntil([&] { return f->shownMention().has_value(); }));
    QTest::keyClick(f->field(), Qt::Key_Escape);
    test::drainEvents(20);
    EXPECT_FALSE(f->shownMention());
    // This makes the text @abc, which is still the mention that Escape closed, so the bar must
    // stay away.
    type(f, s("c"));
    test::drainEvents(20);
    EXPECT_FALSE(f->shownMention()) << "the bar came back inside the dismissed mention";
    // The space ends the old mention and the new @ starts another, which the earlier Escape does
    // not cover.
    type(f, s(" @x"));
    ASSERT_TRUE(test::waitUntil([&] { return f->shownMention().has_value(); })) << "a new mention stayed shut";
    EXPECT_EQ(f->shownMention()->query, s("x"));
}

TEST_F(Notes, TheToolBarsCommandsActOnTheSelectionOfTheFocusedField)
{
    auto* e = editor(s("word"));
    e->field()->setFocus();
    // The focused field publishes its controller through this provider; the tool bar knows the
    // editor by nothing else.
    ASSERT_TRUE(test::waitUntil([&] { return c().read(state::descriptionFormatControllerProvider).has_value(); }));
    QTextCursor sel = e->field()->textCursor();
    sel.setPosition(0);
    // Anchor 0 and caret 4 select the whole word.
    sel.setPosition(4, QTextCursor::KeepAnchor);
    e->field()->setTextCursor(sel);
    c().read(state::descriptionFormatControllerProvider)->wrapSelection(s("**"));
    EXPECT_EQ(e->text(), s("**word**"));
    // Works on the line that the selection is in, so the mark goes before the asterisks added a
    // step earlier.
    c().read(state::descriptionFormatControllerProvider)->setLineSize(1);
    EXPECT_EQ(e->text(), s("# **word**"));
    // Another editor's controller survives this one's focus loss.
    auto* other = editor();
    other->field()->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return other->field()->hasFocus(); }));
    const auto held = c().read(state::descriptionFormatControllerProvider);
    ASSERT_TRUE(held);
    // The first editor goes after the second one has published its controller; cleaning up must
    // not clear an entry that is no longer its own.
    delete e;
    test::drainEvents(20);
    EXPECT_TRUE(c().read(state::descriptionFormatControllerProvider));
}

TEST_F(Notes, TheCornerBarCountsWordsAndHasItsTooltips)
{
    QStringList words;
    for (int i = 0; i < 221; ++i)
        words << s("w");
    auto* e = editor(words.join(u' '));
    EXPECT_EQ(e->wordLabel(), s("221 words \u00B7 2 min read"));
    // An empty rectangle is how the bar says that a part is not shown; the blank editor below has
    // no word count at all.
    EXPECT_FALSE(e->barRect(s("words")).isEmpty());
    EXPECT_EQ(e->barTooltip(s("link")), s("Link another note (or type [[ or @)"));
    EXPECT_EQ(e->barTooltip(s("history")), s("What this used to say"));
    EXPECT_EQ(e->barTooltip(s("font")), s("Writing font and size"));
    EXPECT_EQ(e->barTooltip(s("mode")), s("Preview"));
    auto* blank = editor();
    EXPECT_TRUE(blank->barRect(s("words")).isEmpty());
    ASSERT_TRUE(blank->tapBar(s("mode")));
    EXPECT_TRUE(blank->preview());
    // The tooltip names what the next tap will do, so in the preview it offers the way back.
    EXPECT_EQ(blank->barTooltip(s("mode")), s("Edit"));
}

TEST_F(Notes, BadInputIsKeptWhole)
{
    auto* e = editor();
    e->field()->setFocus();
    // A mebibyte of marked-up lines, as a pasted document comes.
    const QString line = s("- **plan** the ==launch== with `code` and [[links and @people\n");
    // Rounding down and adding one copy always passes a mebibyte: at 62 characters a line that is
    // 16913 copies, or 1,048,606 characters.
    const QString big = line.repeated((1 << 20) / line.size() + 1);
    e->field()->insertPlainText(big);
    ASSERT_TRUE(test::waitUntil([&] { return !saves.isEmpty(); }, 30000));
    EXPECT_EQ(saves.last().text.size(), big.size());
    saves.clear();
    auto* odd = editor();
    odd->field()->setFocus();
    // Each marker is opened and never closed; the text must be saved exactly as typed, with
    // nothing completed or removed.
    type(odd, s("**open ==half `tick ~~"));
    ASSERT_TRUE(test::waitUntil([&] { return !saves.isEmpty(); }));
    EXPECT_EQ(saves.last().text, s("**open ==half `tick ~~"));
}

TEST_F(Notes, TheWritingLookFollowsTheChosenFontAndTheMenuWritesOneField)
{
    models::CompanionSettings settings;
    settings.writingFont = s("mono");
    EXPECT_EQ(writingLook(theme::TavrixColors::dark(), settings).fontFamily, s("JetBrainsMono"));
    settings.writingFont = s("nope");
    // A font name that is not known gives the same family as match does.
    EXPECT_EQ(writingLook(theme::TavrixColors::dark(), settings).fontFamily,
              theme::AppTheme::writingFamily(s("match")).value_or(QString()));

    models::CompanionSettings odd;
    // 14 is not among the sizes on offer, so no chip may look chosen.
    odd.writingSize = 14;
    const auto colors = theme::TavrixColors::dark();
    QStringList written;
    WritingFontMenu menu(odd, colors, nullptr, host);
    EXPECT_TRUE(menu.checked(s("match")));
    for (int size : writingSizes())
        EXPECT_NE(menu.chipOutline(size), colors.accent) << size << " is outlined for a stored 14";
    {
        // Drawn: the chosen size in the accent, the others in the divider colour.
        models::CompanionSettings chosen;
        chosen.writingSize = 15;
        WritingFontMenu drawn(chosen, colors, nullptr, nullptr);
        const QImage image = drawn.grab().toImage();
        // Guards the pixel check below: if the two divider colours were equal, drawing with the
        // wrong one would go unnoticed.
        ASSERT_NE(colors.border, colors.borderSoft);
        for (int size : writingSizes()) {
            const QRectF chip = drawn.rectOf(s("size:") + QString::number(size));
            // The grabbed image counts device pixels while the chip's rectangle is in widget
            // units, so both coordinates are scaled; the sample is the middle of the chip's top
            // edge.
            const double dpr = image.devicePixelRatio();
            const QRgb edge = image.pixel(int(chip.center().x() * dpr), int(chip.top() * dpr));
            EXPECT_EQ(edge, size == 15 ? colors.accent : colors.borderSoft) << size;
        }
    }

    // The menu writes its one field over the settings as stored then.
    auto repo = appRepo();
    models::CompanionSettings stored;
    // A size other than the one in the menu's own settings above, so that it is visible if
    // choosing a font writes back more than the font.
    stored.writingSize = 17;
    wait(repo->setCompanionSettings(stored));
    auto* e = editor();
    ASSERT_TRUE(e->tapBar(s("font")));
    ASSERT_TRUE(e->fontMenu());
    e->fontMenu()->choose(s("font:mono"));
    ASSERT_TRUE(test::waitUntil([&] { return c().read(state::companionSettingsProvider).writingFont == s("mono"); }));
    EXPECT_EQ(c().read(state::companionSettingsProvider).writingSize, 17);
    ASSERT_TRUE(test::waitUntil([&] { return e->look().fontFamily == s("JetBrainsMono"); }))
        << "the open editor kept its old font";
}

TEST_F(Notes, EarlierVersionsListNewestFirstAndPutBackCloses)
{
    EXPECT_EQ(versionWordCount(s("one")), 1);
    EXPECT_EQ(versionWordCount(QString()), 0);
    EXPECT_EQ(versionWordCount(s("  a  b\n c ")), 3);
    QStringList many;
    for (int i = 0; i < 10000; ++i)
        many << s("line %1").arg(i);
    // Three separators mean that four of the ten thousand lines are kept.
    EXPECT_EQ(versionPreview(many.join(u'\n')).count(QChar::LineSeparator), 3);

    put(s("t"), at(9), at(10));
    auto repo = appRepo();
    for (const char* text : {"first", "second words here", "third"}) {
        wait(repo->setPageDescription(s("t"), 1, s(text)));
        // Moves the clock on after each save, so that the three texts get distinct times and
        // newest first has a meaning.
        clock.fixed().advance(Duration::fromMinutes(6));
    }
    VersionHistorySheet page3(s("t"), 3, host);
    EXPECT_EQ(page3.title(), s("Earlier versions \u00B7 page 3"));
    auto* sheet = new VersionHistorySheet(s("t"), 1, host);
    // Makes closing destroy the sheet, which is what turns the QPointer below null and lets the
    // test see that it closed.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<VersionHistorySheet> alive(sheet);
    sheet->show();
    EXPECT_EQ(sheet->title(), s("Earlier versions"));
    ASSERT_TRUE(test::waitUntil([&] { return sheet->loaded(); }));
    // Three saves give two earlier versions, first and second words here; third is the current
    // text and is not listed.
    ASSERT_EQ(sheet->rows().size(), 2);
    EXPECT_EQ(sheet->rows()[0].version.description, s("second words here"));
    EXPECT_EQ(sheet->rows()[0].words, s("3 words"));
    EXPECT_EQ(sheet->rows()[1].words, s("1 word"));
    EXPECT_TRUE(sheet->rows()[0].newest);
    EXPECT_FALSE(sheet->rows()[1].newest);
    // Row 1 is the older one, so this restores first by skipping over a version and not just
    // stepping back once.
    fireAndLog(s("put back"), sheet->putBack(1));
    ASSERT_TRUE(test::waitUntil([&] { return !alive; })) << "put back left the sheet open";
    EXPECT_EQ(row(s("t"))->description, s("first"));
    ASSERT_TRUE(shownSnackBar(host));
    EXPECT_EQ(shownSnackBar(host)->text(), s("Put back \u2014 the version it replaced was kept too"));

    put(s("fresh"), at(11), at(12));
    VersionHistorySheet none(s("fresh"), 1, host);
    ASSERT_TRUE(test::waitUntil([&] { return none.loaded(); }));
    EXPECT_TRUE(none.emptyText().startsWith(s("Nothing earlier yet.\n\nA version is kept")));
}

TEST_F(Notes, LinksListBothWaysAndATapSelectsAndCentres)
{
    auto self = block(s("a"), at(9), at(10, 30));
    self.title = s("Self");
    self.description = s("@[Self](a) and @[Gone](zz) and @[B](b)");
    put(self);
    auto b = block(s("b"), at(11), at(12));
    b.title = s("B");
    b.description = s("back to @[Self](a)");
    put(b);
    SectionContext ctx;
    ctx.task = self;
    LinksSection links(ctx, host);
    links.setGeometry(0, 0, 500, 200);
    // Three links are written but two are listed: the one to zz names a task that does not exist.
    // The link to itself counts as outgoing and not as incoming.
    ASSERT_TRUE(test::waitUntil([&] { return links.outgoing().size() == 2 && links.incoming().size() == 1; }));
    EXPECT_EQ(links.outgoing()[0].id, s("a")) << "the self-link leads LINKS TO";
    EXPECT_EQ(links.outgoing()[1].id, s("b"));
    EXPECT_EQ(links.incoming()[0].id, s("b"));
    // The false picks the outgoing list, whose first row is the task itself.
    links.tapRow(false, 0);
    EXPECT_EQ(c().read(state::selectionProvider).ids, QStringList{s("a")});
    // The task runs from 9:00 to 10:30, so its middle is 9:45.
    const Duration off = c().read(state::timelineViewportProvider).centerTime() - at(9, 45);
    EXPECT_LE(std::abs(off.inMilliseconds()), 1000) << "not centred on 09:45";

    SectionContext lone;
    lone.task = put(s("c"), at(13), at(14));
    LinksSection none(lone, host);
    test::drainEvents(50);
    // With no links either way the section takes no height, so it leaves no gap on the page.
    EXPECT_EQ(none.heightForWidth(500), 0);
}

TEST_F(Notes, FieldsSaveOnEnterOrAPressOutsideOnlyWhenChanged)
{
    auto task = put(s("t"), at(9), at(10));
    auto repo = appRepo();
    wait(repo->setProperty(s("t"), s("weight"), s("12.5")));
    wait(repo->setProperty(s("t"), s("note"), s("12.5 kg")));
    SectionContext ctx;
    ctx.task = *row(s("t"));
    PropertiesRow fields(ctx, host);
    fields.setGeometry(0, 0, 500, 100);
    fields.show();
    EXPECT_TRUE(fields.showsLabel());
    // weight was set first, yet note leads: the fields are listed by name.
    EXPECT_EQ(fields.names(), (QStringList{s("note"), s("weight")}));
    // Only a value that is a number as a whole counts; 12.5 kg starts with one but is text.
    EXPECT_TRUE(fields.tabular(s("weight")));
    EXPECT_FALSE(fields.tabular(s("note")));
    {
        // The value sits on the section's surface: no field box of its own,
        // also under the app's style and sheet.
        theme::AppTheme::applyAppWide(theme::AppTheme::dark(theme::TavrixColors::dark()));
        QLineEdit* field = fields.valueField(s("weight"));
        QImage drawn(field->size(), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        // DrawChildren alone leaves out the window background, so a pixel that is not transparent
        // could only come from the field itself.
        field->render(&drawn, {}, {}, QWidget::DrawChildren);
        // Near the right edge at half height, well clear of the short value, where a field box
        // would show.
        EXPECT_EQ(qAlpha(drawn.pixel(field->width() - 3, field->height() / 2)), 0);
    }

    const QString before = row(s("t"))->propertiesJson;
    fields.commit(s("note")); // unchanged text
    QLineEdit* weight = fields.valueField(s("weight"));
    weight->setFocus();
    weight->setText(s("13"));
    // Tab takes the focus away without confirming, so the 13 must not be written.
    QTest::keyClick(weight, Qt::Key_Tab);
    test::drainEvents(50);
    EXPECT_EQ(row(s("t"))->propertiesJson, before) << "Tab or an unchanged commit wrote";

    QLineEdit* note = fields.valueField(s("note"));
    note->setFocus();
    note->clear();
    // Confirming an empty value removes the field, which leaves one property in the row.
    QTest::keyClick(note, Qt::Key_Return);
    ASSERT_TRUE(waitRow(s("t"), [](const data::TaskBlock& r) {
        return models::TaskBlockX::properties(r).size() == 1;
    }));
    EXPECT_EQ(undoLabel(), s("Set field"));

    PropertiesRow empty([&] {
        SectionContext bare;
        bare.task = block(s("x"), at(9), at(10));
        return bare;
    }(), host);
    EXPECT_FALSE(empty.showsLabel());
    EXPECT_EQ(empty.heightForWidth(400), 0);
}

TEST_F(Notes, TheHistoryPocketOpensNewestFirst)
{
    SectionContext ctx;
    ctx.task = put(s("t"), at(9), at(10));
    HistoryPocket pocket(ctx, host);
    EXPECT_EQ(pocket.lineText(), s("HISTORY empty"));
    pocket.setOpen(true);
    EXPECT_EQ(pocket.logLines(), QStringList{s("nothing recorded yet")});

    wait(appRepo()->setTitle(s("t"), s("Plan")));
    // The context holds a copy of the task, so it has to be read again after the title was stored.
    ctx.task = *row(s("t"));
    pocket.setContext(ctx);
    ASSERT_FALSE(pocket.logLines().isEmpty());
    // Only the end of the line is compared, so whatever comes before the event is left free.
    EXPECT_TRUE(pocket.logLines().first().endsWith(s("renamed to  Plan"))) << pocket.logLines().first().toStdString();
    EXPECT_TRUE(pocket.isOpen()) << "the pocket closed as its history grew";
}

TEST_F(Notes, TheLinkButtonLinksTheTaskPickedInThePalette)
{
    data::TaskBlock other = block(s("other"), at(11), at(12));
    other.title = s("Dentist");
    put(other);
    // Sends the request on to the palette's real picker, so that the test covers the way from
    // button to palette and back.
    setBlockLinkPicker([](QWidget* context, QString sourceId) {
        return palette::showBlockLinkPicker(context, std::move(sourceId));
    });
    auto* e = editor(s("See "));
    e->field()->setFocus();
    caretAt(e, 4);
    ASSERT_TRUE(e->tapBar(s("link")));
    palette::BlockLinkPicker* picker = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        // The palette opens as an overlay on the host and fills its results later, so the poll
        // looks up the sheet anew each time and waits until it has a row.
        palette::PaletteOverlay* overlay = palette::paletteOverlayOf(host);
        picker = overlay ? qobject_cast<palette::BlockLinkPicker*>(overlay->sheet()) : nullptr;
        return picker && !picker->results().isEmpty();
    }));
    EXPECT_EQ(picker->results().size(), 1) << "the source task is not offered";
    // Return takes the row that is current in the list; the token is then written at the caret
    // with the picked task's title and id.
    QTest::keyClick(picker->field(), Qt::Key_Return);
    EXPECT_TRUE(test::waitUntil([&] { return e->text() == s("See @[Dentist](other)"); }))
        << e->text().toStdString();
    EXPECT_TRUE(e->field()->hasFocus()) << "the focus went back to the notes";
    setBlockLinkPicker(nullptr);
}

} // namespace
} // namespace tavrin::widgets::inspector

#include "notes_sections_test.moc"
