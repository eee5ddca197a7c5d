// The block text field hands its text over once per typing pause, at once
// on focus loss, Enter and destruction, and keeps what the user types while
// focused.
#include "widgets/inspector/page_blocks/block_field.h"

#include "support/wait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using namespace tavrin;
using namespace tavrin::widgets::page_blocks;

namespace {

// Drives a real BlockField with synthetic keys and focus changes, and checks what it hands to its
// owner, when, and what it leaves on screen. The first group uses this small window of its own.
// The second runs inside the app scope, because mentions, tools and theme colours come through
// providers. In both, the owner's callback only records, so a test acts, lets the event loop run
// and then compares the record with the field's text. A second QTextEdit stands beside the field
// to take the focus away. Focus behaviour depends on an active window, so both fixtures activate
// theirs before a test starts.
struct Fixture {
    QWidget window;
    QTextEdit* other = new QTextEdit(&window);
    QStringList delivered;
    BlockField* field = nullptr;

    explicit Fixture(bool multiline = false, QString text = QString())
    {
        auto* column = new QVBoxLayout(&window);
        BlockFieldParams params;
        params.text = std::move(text);
        params.multiline = multiline;
        // The callback holds this fixture's address, so a Fixture must stay where it was built.
        params.onChanged = [this](const QString& t) { delivered.append(t); };
        field = new BlockField(params, &window);
        column->addWidget(field);
        column->addWidget(other);
        window.show();
        window.activateWindow();
        test::waitUntil([&] { return window.isActiveWindow(); }, 500);
        // Every test on this fixture starts with the caret already in the field, which is what
        // makes the owner's text wait in the last of them.
        field->editor()->setFocus();
    }
};

TEST(BlockField, ABurstOfTypingReachesTheOwnerOnceAfterThePause)
{
    Fixture f;
    QTest::keyClicks(f.field->editor(), QStringLiteral("abc"));
    // Key clicks are handled synchronously, so all three letters are in the field here and only
    // the pause is outstanding.
    EXPECT_TRUE(f.delivered.isEmpty());
    EXPECT_TRUE(f.field->savePending());
    ASSERT_TRUE(test::waitUntil([&] { return !f.delivered.isEmpty(); }, 2000));
    EXPECT_EQ(f.delivered, QStringList{QStringLiteral("abc")});
    // Runs longer than the 350 ms typing pause, so a second delivery of the same burst would have
    // shown up.
    test::drainEvents(400);
    EXPECT_EQ(f.delivered.size(), 1);
}

TEST(BlockField, FocusLossEnterAndDestructionDeliverAtOnce)
{
    Fixture f;
    QTest::keyClicks(f.field->editor(), QStringLiteral("ab"));
    f.other->setFocus();
    // No event loop runs between the focus change and this check, so the delivery has to happen
    // inside the focus change itself.
    EXPECT_EQ(f.delivered, QStringList{QStringLiteral("ab")});
    test::drainEvents(400);
    EXPECT_EQ(f.delivered.size(), 1) << "no second delivery after focus loss";

    f.field->editor()->setFocus();
    QTest::keyClick(f.field->editor(), Qt::Key_Return);
    // The text has not changed since the focus loss, yet Enter hands it over again: Enter delivers
    // whether or not anything is pending.
    EXPECT_EQ(f.delivered.size(), 2);
    EXPECT_EQ(f.field->text(), QStringLiteral("ab")) << "Enter adds no line to a one-line field";
    EXPECT_TRUE(f.field->editor()->hasFocus());

    QTest::keyClicks(f.field->editor(), QStringLiteral("c"));
    // Deleting the child also takes it off its parent's list, so the window will not delete it
    // twice. The letter typed just before is still waiting for its pause, and the destructor has
    // to deliver it.
    delete f.field;
    EXPECT_EQ(f.delivered.last(), QStringLiteral("abc"));
}

TEST(BlockField, TheOwnersTextWaitsWhileTheUserTypes)
{
    Fixture f(true, QStringLiteral("one"));
    // Starting from the field's own parameters keeps the callback and the multiline setting, so
    // the text is the only thing that differs.
    BlockFieldParams params = f.field->params();
    params.text = QStringLiteral("from elsewhere");
    f.field->setParams(params);
    EXPECT_EQ(f.field->text(), QStringLiteral("one"));

    // Nothing was typed, so losing the focus here delivers nothing, and the next owner text is
    // free to replace the old one.
    f.other->setFocus();
    params.text = QStringLiteral("sorted");
    f.field->setParams(params);
    EXPECT_EQ(f.field->text(), QStringLiteral("sorted"));
    EXPECT_FALSE(f.field->editor()->textCursor().hasSelection());
    EXPECT_TRUE(f.delivered.isEmpty()) << "an owner text is not handed back";
}

} // namespace

// ---- timing, mentions, links, the tool bar and the look, over the app's
// repository ----

#include "widgets/app_scope_fixture.h"

#include "models/text/block_link.h"
#include "state/repository/task_repository.h"
#include "state/repository/task_repository_provider.h"
#include "state/settings/companion_settings_provider.h"
#include "state/workspace/toolbar_channels.h"
#include "theme/app_colors.h"

#include <QClipboard>
#include <QImage>

namespace tavrin::widgets::page_blocks {
namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

// A window that records the keys its children pass on.
class KeyWindow : public QWidget {
    Q_OBJECT

public:
    // Filled only with keys the editor and the field left unaccepted. The handler below does not
    // call the base class, so the event stays accepted and goes no further up. The Q_OBJECT above
    // is why the file ends by including its own moc output.
    QList<int> passed;

protected:
    void keyPressEvent(QKeyEvent* event) override { passed.append(event->key()); }
};

// Gives each test a window without a layout, so fields are placed by hand: make() uses the top 200
// pixels and the other editor starts at 300. That leaves room for a second field between them.
// Fields belong to the window, so a test deletes one only when it needs it gone early.
class Field : public test::AppScopeTest {
protected:
    struct Delivery {
        QString text;
        qint64 atMs;
    };
    // Each entry carries the time since the clock was last restarted, so a test that checks timing
    // restarts it first.
    QList<Delivery> delivered;
    QElapsedTimer since;
    KeyWindow* window = nullptr;
    QTextEdit* other = nullptr;

    void SetUp() override
    {
        AppScopeTest::SetUp();
        window = new KeyWindow;
        window->setParent(host);
        window->setGeometry(0, 0, 600, 400);
        other = new QTextEdit(window);
        other->setGeometry(0, 300, 600, 60);
        host->show();
        host->activateWindow();
        (void)QTest::qWaitForWindowActive(host);
        since.start();
    }
    std::vector<Override> moreOverrides() override
    {
        std::vector<Override> out;
        // Tests compare painted pixels and palette entries with this same colors object, so the
        // provider must return it and not a theme chosen elsewhere.
        out.push_back(theme::appColorsProvider.overrideWithValue(colors));
        return out;
    }

    // A field with the target (t, 1, b1) unless told otherwise.
    BlockField* make(BlockFieldParams params = {}, bool withTarget = true)
    {
        // Replaces whatever callback the caller set. The parameters arrive by value, so the
        // caller's copy stays without one.
        params.onChanged = [this](const QString& t) { delivered.append({t, since.elapsed()}); };
        if (withTarget) {
            // Overwrites any target already in the parameters. A field for another block therefore
            // cannot be made here with the default flag.
            params.taskId = s("t");
            params.page = 1;
            params.blockId = s("b1");
        }
        auto* f = new BlockField(params, window);
        f->setGeometry(0, 0, 600, 200);
        f->show();
        return f;
    }
    static void type(BlockField* f, const QString& text)
    {
        QTest::keyClicks(f->editor(), text);
        // Lets work queued by the keys finish, but stays far below the 350 ms pause, so the typed
        // text is still pending on return.
        test::drainEvents(20);
    }
    std::optional<state::DescriptionFormatController> controller()
    {
        // Empty while no field has published its tools. Tests read it afresh after each focus
        // change, because the focused field replaces or withdraws it.
        return c().read(state::descriptionFormatControllerProvider);
    }
    std::optional<state::WritingFocus> lastFocus() { return c().read(state::lastWritingFocusProvider); }

    theme::TavrixColors colors = theme::TavrixColors::dark().copyWith(0xFF8B5CF6, 0xFF2DD4C7, 0xFF8B5CF6);
};

TEST_F(Field, EnterOnAnEmptySpacedLineStillAddsALine)
{
    BlockFieldParams params;
    params.markup = true;
    params.multiline = true;
    auto* f = make(params);
    f->editor()->setFocus();
    type(f, s("one"));
    QTest::keyClick(f->editor(), Qt::Key_Return);
    QTest::keyClick(f->editor(), Qt::Key_Return);
    type(f, s("two"));
    EXPECT_EQ(f->text(), s("one\n\ntwo"));
    // Walks all three lines, the empty middle one included: each new line has to inherit the
    // spacing of the line it was split from.
    for (QTextBlock b = f->editor()->document()->begin(); b.isValid(); b = b.next())
        EXPECT_EQ(b.blockFormat().lineHeight(), 150.0) << "line " << b.blockNumber();
}

TEST_F(Field, ABurstIsHandedOverOncePausedFocusLossAtOnceEnterTwice)
{
    auto* f = make({}, false);
    f->editor()->setFocus();
    since.restart();
    // Keys land at about 0, 100, 200 and 300 ms. If the pause ran from the first key, the text
    // would arrive near 350 ms and lack nothing to show the error but its time; restarted by each
    // key, it arrives near 650 ms. The lower bound of 620 leaves some slack for the timer.
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(f->editor(), char('a' + i));
        if (i < 3)
            QTest::qWait(100);
    }
    ASSERT_TRUE(test::waitUntil([&] { return !delivered.isEmpty(); }, 2000));
    test::drainEvents(400);
    ASSERT_EQ(delivered.size(), 1);
    EXPECT_EQ(delivered[0].text, s("abcd"));
    EXPECT_GE(delivered[0].atMs, 620) << "350 ms after the last key at 300 ms";

    delivered.clear();
    f->editor()->setFocus();
    since.restart();
    type(f, s("e"));
    // Together with the drain in type() this is about 220 ms, still inside the pause, so the
    // delivery below can only come from the focus loss.
    QTest::qWait(200);
    other->setFocus();
    ASSERT_EQ(delivered.size(), 1) << "focus loss hands the text over then";
    EXPECT_EQ(delivered[0].text, s("abcde"));
    test::drainEvents(500);
    EXPECT_EQ(delivered.size(), 1) << "nothing follows a focus loss";

    delivered.clear();
    f->editor()->setFocus();
    type(f, s("f"));
    QTest::qWait(100);
    // Enter delivers at once but leaves the running pause alone, so the same text arrives a second
    // time when it ends. Focus loss, by contrast, ends the pause.
    QTest::keyClick(f->editor(), Qt::Key_Return);
    ASSERT_EQ(delivered.size(), 1);
    ASSERT_TRUE(test::waitUntil([&] { return delivered.size() == 2; }, 2000)) << "the running pause still ends";
    EXPECT_EQ(delivered[0].text, s("abcdef"));
    EXPECT_EQ(delivered[1].text, s("abcdef"));
    EXPECT_TRUE(f->editor()->hasFocus());
}

TEST_F(Field, TheMentionAtTheCaretOpensTheBar)
{
    struct Case {
        const char* typed;
        bool opens;
        const char* query;
        qsizetype start;
    };
    // The start is the index of the marker itself: in "ping @Mar" the @ stands at 5, and the query
    // begins after it. An @ straight after a letter opens nothing. A space ends "@mar tin", while
    // "@tavrin" and "[[" carry on across spaces. A single ] is enough to end a bracketed mention.
    const Case cases[] = {
        {"ping @Mar", true, "Mar", 5},
        {"x@Mar", false, "", 0},
        {"@mar tin", false, "", 0},
        {"@tavrin plan my week", true, "tavrin plan my week", 0},
        {"[[Trip to Oslo", true, "Trip to Oslo", 0},
        {"[[a]b", false, "", 0},
    };
    for (const Case& k : cases) {
        auto* f = make();
        // Answers every search with an empty list, so the result rests on the typed text alone and
        // not on what the repository holds.
        f->mentionBar()->setSearch([](QString, DateTime, QSet<QString>) -> Task<QList<data::TaskBlock>> { co_return {}; });
        f->editor()->setFocus();
        type(f, s(k.typed));
        SCOPED_TRACE(k.typed);
        ASSERT_EQ(f->shownMention().has_value(), k.opens);
        EXPECT_EQ(f->mentionBar()->isHidden(), !k.opens);
        if (k.opens) {
            EXPECT_EQ(f->shownMention()->query, s(k.query));
            EXPECT_EQ(f->shownMention()->start, k.start);
            EXPECT_EQ(f->mentionBar()->mention(), f->shownMention());
            EXPECT_GT(f->height(), f->editor()->height()) << "the bar takes room under the field";
        }
        // The next case needs an empty field, and two fields at the same place would overlap.
        delete f;
    }
}

TEST_F(Field, APickReplacesTheWholeBracketedMentionAndIsHandedOverAtOnce)
{
    BlockFieldParams params;
    // The closing brackets are there before the mention is typed in front of them, giving "[[Tri]]
    // after".
    params.text = s("]] after");
    auto* f = make(params);
    f->editor()->setFocus();
    QTextCursor caret = f->editor()->textCursor();
    caret.setPosition(0);
    // textCursor() returns a copy, so moving it has no effect on the editor until it is set back.
    f->editor()->setTextCursor(caret);
    type(f, s("[[Tri"));
    ASSERT_TRUE(f->shownMention());
    // Two brackets, three letters and two closing brackets make 7: the range covers the closing
    // pair, so a pick leaves no stray "]]" behind.
    EXPECT_EQ(f->shownMention()->end, 7);
    data::TaskBlock plan = block(s("p1"), at(9), at(10));
    plan.title = s("Plan (v2) [draft]");
    since.restart();
    f->linkTo(*f->shownMention(), plan);
    // Brackets and parentheses are dropped from the title because they would end the link's own
    // markup early. The link is 20 characters long, which is where the caret lands.
    EXPECT_EQ(f->text(), s("@[Plan v2 draft](p1) after"));
    EXPECT_EQ(f->editor()->textCursor().position(), 20);
    ASSERT_EQ(delivered.size(), 1) << "no typing pause for a link";
    EXPECT_EQ(delivered[0].text, f->text());
    EXPECT_FALSE(f->shownMention());
    EXPECT_TRUE(f->mentionBar()->isHidden());
    // Outlasts the pause started by typing "[[Tri", showing that the pick's delivery also settled
    // that pending one.
    test::drainEvents(450);
    EXPECT_EQ(delivered.size(), 1);

    type(f, s(" @x"));
    data::TaskBlock blank = block(s("p2"), at(9), at(10));
    // A title of blanks alone would give a link with nothing to read, so the link gets a fixed
    // word instead.
    blank.title = s("  ");
    f->linkTo(*f->shownMention(), blank);
    EXPECT_EQ(f->text(), s("@[Plan v2 draft](p1) @[untitled](p2) after"));
}

TEST_F(Field, APickForAMentionTypedOnSinceChangesNothing)
{
    auto* f = make();
    f->editor()->setFocus();
    type(f, s("see @Osl"));
    // A copy, so it keeps the old query and range while the field moves on to "@Oslo".
    const models::TavMention stale = *f->shownMention();
    type(f, s("o"));
    delivered.clear();
    data::TaskBlock note = block(s("n1"), at(9), at(10));
    note.title = s("Osl");
    // The mention passed in no longer matches the one at the caret, so the pick is dropped.
    // Replacing the old range would have left the new "o" hanging after the link.
    f->linkTo(stale, note);
    EXPECT_EQ(f->text(), s("see @Oslo"));
    EXPECT_TRUE(delivered.isEmpty());
    EXPECT_EQ(f->shownMention()->query, s("Oslo"));
}

TEST_F(Field, EscapeKeepsThatMentionShutAndPassesWithNoBar)
{
    auto* f = make();
    f->editor()->setFocus();
    QTest::keyClick(f->editor(), Qt::Key_Escape);
    EXPECT_EQ(window->passed, QList<int>{Qt::Key_Escape}) << "Escape with no bar passes on";

    type(f, s("@ab"));
    ASSERT_TRUE(f->shownMention());
    QTest::keyClick(f->editor(), Qt::Key_Escape);
    EXPECT_EQ(window->passed.size(), 1) << "Escape closing the bar is consumed";
    EXPECT_FALSE(f->shownMention());
    EXPECT_TRUE(f->mentionBar()->isHidden());
    // The dismissal belongs to the mention and not to its query, so a longer query does not reopen
    // the bar. The new @ typed next is a different mention and does.
    type(f, s("c"));
    EXPECT_FALSE(f->shownMention()) << "typing on in a closed mention";
    type(f, s(" @x"));
    ASSERT_TRUE(f->shownMention());
    EXPECT_EQ(f->shownMention()->query, s("x"));

    // A caret move alone neither closes nor moves it; losing focus keeps it.
    QTest::keyClick(f->editor(), Qt::Key_Home);
    test::drainEvents(20);
    EXPECT_TRUE(f->shownMention());
    other->setFocus();
    test::drainEvents(20);
    EXPECT_TRUE(f->shownMention());
}

TEST_F(Field, AFieldWithoutTargetHasNoBarNorWritingFocusButTheWrapTool)
{
    BlockFieldParams params;
    params.text = s("ab");
    auto* plain = make(params, false);
    plain->editor()->setFocus();
    EXPECT_EQ(plain->mentionBar(), nullptr);
    type(plain, s("@x"));
    EXPECT_FALSE(plain->shownMention());
    EXPECT_FALSE(lastFocus());
    auto ctl = controller();
    ASSERT_TRUE(ctl);
    EXPECT_TRUE(ctl->wrapSelection);
    EXPECT_FALSE(ctl->setLineSize) << "markup off: no line tools";
    EXPECT_FALSE(ctl->toggleLinePrefix);

    // "**" with the caret after the "a" of "ab".
    delete plain;
    // Has to come after the delete, since the destructor hands over the text still pending from
    // "@x".
    delivered.clear();
    plain = make(params, false);
    plain->editor()->setFocus();
    QTextCursor caret = plain->editor()->textCursor();
    caret.setPosition(1);
    plain->editor()->setTextCursor(caret);
    // With nothing selected, both markers go in at the caret: "a", "**", "**", "b". The caret ends
    // at 3, between the pairs, ready for the text to be wrapped.
    controller()->wrapSelection(s("**"));
    EXPECT_EQ(plain->text(), s("a****b"));
    EXPECT_EQ(plain->editor()->textCursor().position(), 3);
    EXPECT_TRUE(plain->savePending()) << "a tool's edit waits out the pause";
    ASSERT_TRUE(test::waitUntil([&] { return !delivered.isEmpty(); }));
    EXPECT_EQ(delivered.last().text, s("a****b"));

    other->setFocus();
    EXPECT_FALSE(controller()) << "withdrawn on focus loss";
}

TEST_F(Field, TheFocusedFieldPublishesItsToolsAndWritingFocusAndWithdrawsOnlyItsOwn)
{
    BlockFieldParams params;
    params.markup = true;
    params.multiline = true;
    auto* a = make(params);
    params.blockId = s("b2");
    // Built by hand because make() would set the block back to b1. No callback is set, so edits to
    // this field do not reach the delivered list.
    auto* b = new BlockField([&] {
        BlockFieldParams p = params;
        p.taskId = s("t");
        p.page = 1;
        return p;
    }(), window);
    b->setGeometry(0, 210, 600, 60);
    b->show();

    a->editor()->setFocus();
    ASSERT_TRUE(controller());
    EXPECT_TRUE(controller()->setLineSize);
    EXPECT_TRUE(controller()->toggleLinePrefix);
    ASSERT_TRUE(lastFocus());
    EXPECT_EQ(lastFocus()->target, (models::WritingTarget{s("t"), 1, s("b1")}));

    // One field loses the focus and the other gains it in the same step. The first may withdraw
    // only the tools it published itself, or the second would end up with none.
    b->editor()->setFocus();
    ASSERT_TRUE(controller());
    EXPECT_EQ(lastFocus()->target.blockId, s("b2"));
    controller()->toggleLinePrefix(s("bullet"));
    EXPECT_EQ(b->text(), s("- ")) << "the tools act on the field that published them";
    EXPECT_EQ(a->text(), QString());

    // A field going clears the writing focus only while it is its own.
    delete a;
    // Gives a clean-up queued by the deletion time to run, so a wrong clearing of the other
    // field's writing focus would be seen.
    test::drainEvents(20);
    ASSERT_TRUE(lastFocus());
    EXPECT_EQ(lastFocus()->target.blockId, s("b2"));
    other->setFocus();
    EXPECT_FALSE(controller());
    ASSERT_TRUE(lastFocus()) << "the last writing focus outlives the caret";
    delete b;
    test::drainEvents(20);
    EXPECT_FALSE(lastFocus());
}

TEST_F(Field, AFocusedFieldDrawsATwoPixelAccentCaret)
{
    BlockFieldParams params;
    params.text = s("ab");
    auto* f = make(params, false);
    f->editor()->setFocus();
    QTextCursor caret = f->editor()->textCursor();
    caret.setPosition(1);
    f->editor()->setTextCursor(caret);
    test::drainEvents(20);
    // Relative to the viewport, which is also what gets rendered, so these coordinates index the
    // image directly.
    const QRect at = f->editor()->cursorRect();
    QImage image(f->editor()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    // Leaves out the window background, so whatever the editor does not paint keeps the black
    // fill.
    f->editor()->viewport()->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const int y = at.center().y();
    const QRgb accent = colors.accent;
    EXPECT_EQ(image.pixel(at.left(), y), accent);
    EXPECT_EQ(image.pixel(at.left() + 1, y), accent);
    // The third pixel must differ, which pins the width to exactly two.
    EXPECT_NE(image.pixel(at.left() + 2, y), accent);
    EXPECT_EQ(f->editor()->palette().color(QPalette::Text), theme::color(colors.text)) << "ink from the theme";
    EXPECT_EQ(f->editor()->palette().color(QPalette::PlaceholderText), theme::color(colors.textFaint));
}

TEST_F(Field, AMarkupFieldTakesTheWritingLookAndFollowsTheWritingSize)
{
    BlockFieldParams params;
    params.markup = true;
    params.multiline = true;
    params.text = s("**bold** text");
    auto* f = make(params);
    ASSERT_TRUE(f->markupController()->look());
    EXPECT_EQ(f->markupController()->look()->text, colors.text);
    EXPECT_EQ(f->editor()->font().pixelSize(), 13);
    // Inside the lambda, s is the settings parameter and hides the string helper. The update runs
    // asynchronously and reaches the field through the settings, hence the wait.
    fireAndLog(s("test"), c().read(state::taskRepositoryProvider)->updateCompanionSettings([](models::CompanionSettings& s) { s.writingSize = 18; }));
    ASSERT_TRUE(test::waitUntil([&] { return f->editor()->font().pixelSize() == 18; }))
        << f->editor()->font().pixelSize();
    EXPECT_EQ(f->markupController()->look()->textSize, 18);

    params.markup = false;
    auto* plain = make(params, false);
    EXPECT_FALSE(plain->markupController()->look()) << "a plain field draws its markers as typed";
}

TEST_F(Field, BadInputLosesNothing)
{
    auto* one = make({}, false);
    one->editor()->setFocus();
    QString huge(200'000, u'x');
    huge[1000] = u'\n';
    QApplication::clipboard()->setText(huge);
    one->editor()->paste();
    // The size is unchanged although the newline is gone: a one-line field swaps it for another
    // character and does not cut the text there.
    EXPECT_EQ(one->text().size(), 200'000);
    EXPECT_FALSE(one->text().contains(u'\n')) << "a one-line field";

    BlockFieldParams params;
    params.multiline = true;
    params.markup = true;
    auto* many = make(params);
    many->editor()->setFocus();
    many->editor()->paste();
    type(many, s("@"));
    // The clipboard still holds the same text, so this is the 200,000 pasted characters plus the
    // typed @.
    EXPECT_EQ(many->text().size(), 200'001);

    // A lone surrogate and a mention reaching past the text.
    auto* odd = make();
    odd->editor()->setFocus();
    // No expectation follows: the point is that the mention scan gets through an unpaired
    // surrogate in front of the @.
    odd->editor()->insertPlainText(QString(QChar(0xD800)) + s("@a"));
    test::drainEvents(20);
    // Start 5 and end 99 both lie past the two characters of "ab" and are pulled back to its end,
    // so the link is appended. Its 7 characters put the caret at 2 + 7 = 9.
    const MarkupEdit past = MentionWatch::linked(s("ab"), models::TavMention{5, s("q"), 99}, s("T"), s("i"));
    EXPECT_EQ(past.text, s("ab@[T](i)"));
    EXPECT_EQ(past.selectionStart, 9);
}

} // namespace
} // namespace tavrin::widgets::page_blocks

#include "block_field_test.moc"
