/*
 * Checks markup typing at two levels. The plain functions take a text with a selection and return
 * the edited text with the selection moved to match, which the tables compare as whole records.
 * The controller tests then put text in a QTextDocument and read back the character formats it
 * lays over the blocks, while the text keeps its markers. Formatting needs a look and stops while
 * an input method is composing, so those tests set the look, edit, and inspect the layout in turn.
 */
#include "widgets/common/live_markup.h"

#include "platform/base/errors.h"

#include <QColor>
#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

using namespace tavrin;
using namespace tavrin::models;
using namespace tavrin::widgets;

namespace tavrin::widgets {
// googletest finds PrintTo through the namespace of the printed type, so it stands here and not in
// the anonymous namespace below. The brackets show the selection as half-open: the end is the
// offset after the last selected character.
static void PrintTo(const MarkupEdit& e, std::ostream* os)
{
    *os << '"' << e.text.toStdString() << "\" [" << e.selectionStart << ", " << e.selectionEnd << ')';
}
static void PrintTo(const LinePrefix& p, std::ostream* os)
{
    *os << '"' << p.kind.toStdString() << "\" checked=" << p.checked << " length=" << p.length;
}
} // namespace tavrin::widgets

namespace {

QString q(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Offsets count the QChars of the converted string, not the bytes of the literal.
MarkupEdit edit(const char* text, qsizetype a, qsizetype b)
{
    return {q(text), a, b};
}

// Every role has a colour of its own, so a colour read back from a block tells which role painted
// it.
MarkupLook look()
{
    MarkupLook l;
    l.text = 0xFF111111;
    l.accent = 0xFF888888;
    l.prefix = 0xFF0000FF;
    l.highlight = 0xFFFFEE00;
    l.codeFill = 0xFFEEEEEE;
    l.fontFamily = QStringLiteral("Inter");
    l.textSize = 13;
    return l;
}

// 0.55 × 255 is 140.25, which gives an alpha of 140, or 0x8C; the red, green and blue stay those
// of the accent.
constexpr quint32 kMarkerColor = 0x8C888888; // the accent at 55 %

// The format the highlighter gave the character at pos of the block.
QTextCharFormat formatAt(const QTextBlock& block, int pos)
{
    // Where ranges overlap, the last one in the list wins. A character that no range covers gives
    // an empty format, whose weight, size and colour are only defaults.
    QTextCharFormat found;
    for (const QTextLayout::FormatRange& r : block.layout()->formats()) {
        if (pos >= r.start && pos < r.start + r.length)
            found = r.format;
    }
    return found;
}

// A character without a format reads as the default brush, opaque black. That differs from every
// colour in look(), so a missing format cannot pass for a painted one.
quint32 colorAt(const QTextBlock& block, int pos)
{
    return formatAt(block, pos).foreground().color().rgba();
}

} // namespace

TEST(LinePrefixOf, ReadsTheListAndQuotePrefixes)
{
    struct Row {
        const char* line;
        LinePrefix prefix;
    };
    const Row rows[] = {
        {"- [ ] buy", {QStringLiteral("todo"), false, 6}},
        {"- [x] buy", {QStringLiteral("todo"), true, 6}},
        {"- [X] buy", {QStringLiteral("todo"), true, 6}},
        {"- buy", {QStringLiteral("bullet"), false, 2}},
        {"- [ ]", {QStringLiteral("bullet"), false, 2}},
        {"> said", {QStringLiteral("quote"), false, 2}},
        {"1. x", {QStringLiteral("number"), false, 3}},
        {"123. x", {QStringLiteral("number"), false, 5}},
        {"1234. x", {}},
        {"1.x", {}},
        {"-x", {}},
        {"# heading", {}},
        {"", {}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(linePrefixOf(q(r.line)), r.prefix) << r.line;
}

TEST(ToggleLinePrefix, SetsReplacesAndRemovesPrefixes)
{
    struct Row {
        MarkupEdit before;
        const char* kind;
        MarkupEdit after;
    };
    // A kind is removed only if every touched line has it; otherwise all of them get it, and lines
    // that had it stay as they are. The offsets follow the changed prefixes. In the third row each
    // "- " becomes a number one character longer, so 0 moves to 1 and 7, behind both lines, to 9.
    // When a prefix goes, an offset inside it stops at the start of the line and never turns
    // negative. An unknown kind counts as a quote.
    const Row rows[] = {
        {edit("- a\nb", 0, 5), "bullet", edit("- a\n- b", 0, 7)},
        {edit("- a\n- b", 0, 7), "bullet", edit("a\nb", 0, 3)},
        {edit("- a\n- b", 0, 7), "number", edit("1. a\n2. b", 1, 9)},
        {edit("- [x] done", 0, 0), "todo", edit("done", 0, 0)},
        {edit("x", 1, 1), "quote", edit("> x", 3, 3)},
        {edit("x", 0, 0), "anything", edit("> x", 2, 2)},
        // Only the touched lines, empty ones included.
        {edit("a\nb\nc", 2, 2), "bullet", edit("a\n- b\nc", 4, 4)},
        {edit("a\n\nb", 0, 4), "todo", edit("- [ ] a\n- [ ] \n- [ ] b", 6, 22)},
        // A caret at the end of a line stays there.
        {edit("a\nb", 1, 1), "bullet", edit("- a\nb", 3, 3)},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(toggleLinePrefix(r.before.text, r.before.selectionStart, r.before.selectionEnd, q(r.kind)),
                  r.after)
            << r.before.text.toStdString() << " / " << r.kind;
    }
}

TEST(TypingTools, GiveBackASelectionOutsideTheText)
{
    const QString text = QStringLiteral("ab");
    // A negative start, an end past the two characters, and a start after the end. The bad offsets
    // come back as they were, not clamped.
    const std::pair<qsizetype, qsizetype> bad[] = {{-1, 1}, {0, 3}, {2, 1}};
    for (const auto& [a, b] : bad) {
        const MarkupEdit same{text, a, b};
        EXPECT_EQ(toggleLinePrefix(text, a, b, QStringLiteral("bullet")), same);
        EXPECT_EQ(setLineSize(text, a, b, 1), same);
        EXPECT_EQ(toggleInlineMarker(text, a, b, QStringLiteral("**")), same);
    }
}

TEST(SetLineSize, TogglesHeadingsAndMovesTheSelection)
{
    struct Row {
        MarkupEdit before;
        int level;
        MarkupEdit after;
    };
    // Here each line is judged by itself, unlike the list prefixes. In the last row, at level 2,
    // "# a" grows by one, "## b" already has the level and loses three, and "c" gains three, so
    // the end moves from 10 to 11. The start, at 0 inside the old prefix, lands behind the new one
    // at 3. Level 0 turns a heading plain, and "#x" without a space is ordinary text.
    const Row rows[] = {
        {edit("## Title", 8, 8), 2, edit("Title", 5, 5)},
        {edit("# Title", 7, 7), 0, edit("Title", 5, 5)},
        {edit("x", 1, 1), 5, edit("### x", 5, 5)},
        {edit("### x", 5, 5), 3, edit("x", 1, 1)},
        // Level 7 counts as 3 for the prefix, but only level 3 itself turns
        // a level-3 line plain.
        {edit("### x", 5, 5), 7, edit("### x", 5, 5)},
        {edit("#x", 0, 0), 1, edit("# #x", 2, 2)},
        // An end inside the old prefix lands after the new one.
        {edit("## Title", 1, 1), 1, edit("# Title", 2, 2)},
        {edit("# a\nb", 0, 5), 2, edit("## a\n## b", 3, 9)},
        {edit("# a\n## b\nc", 0, 10), 2, edit("## a\nb\n## c", 3, 11)},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(setLineSize(r.before.text, r.before.selectionStart, r.before.selectionEnd, r.level), r.after)
            << r.before.text.toStdString() << " / " << r.level;
    }
}

TEST(ToggleInlineMarker, WrapsUnwrapsAndInserts)
{
    struct Row {
        MarkupEdit before;
        const char* marker;
        MarkupEdit after;
    };
    // Markers are looked for both around the selection and inside its ends: "a **x** b" unwraps to
    // the same result from 4 to 5, the x alone, and from 2 to 7, markers included. A caret gets an
    // empty pair with itself in the middle, and between such a pair it removes it again. An empty
    // marker changes nothing.
    const Row rows[] = {
        {edit("ab", 1, 1), "**", edit("a****b", 3, 3)},
        {edit("a****b", 3, 3), "**", edit("ab", 1, 1)},
        {edit("a x b", 2, 3), "**", edit("a **x** b", 4, 5)},
        {edit("a **x** b", 4, 5), "**", edit("a x b", 2, 3)},
        {edit("a **x** b", 2, 7), "**", edit("a x b", 2, 3)},
        {edit("x", 0, 1), "`", edit("`x`", 1, 2)},
        {edit("x", 0, 1), "==", edit("==x==", 2, 3)},
        // Too short to hold the marker twice: wrapped again.
        {edit("**", 0, 2), "**", edit("******", 2, 4)},
        {edit("ab", 1, 1), "", edit("ab", 1, 1)},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(toggleInlineMarker(r.before.text, r.before.selectionStart, r.before.selectionEnd, q(r.marker)),
                  r.after)
            << r.before.text.toStdString() << " / " << r.marker;
    }
}

TEST(WordCountLabel, CountsWordsAndReadingMinutes)
{
    struct Row {
        QString text;
        const char* label;
    };
    // Both kinds of apostrophe stay inside a word, a number is a word, and punctuation alone is
    // none. Without words the label is empty, not "0 words". Minutes round up at 220 words each,
    // so 221 words take 2. The 𝒜 is two QChars, a surrogate pair, and must still be read as one
    // letter.
    const Row rows[] = {
        {q("it’s 3 o'clock"), "3 words · 1 min read"},
        {QString(), ""},
        {q("  ... -- !! "), ""},
        {q("one"), "1 word · 1 min read"},
        {q("naïve café 日本 𝒜b"), "4 words · 1 min read"},
        {QStringLiteral("w ").repeated(220), "220 words · 1 min read"},
        {QStringLiteral("w ").repeated(221), "221 words · 2 min read"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(wordCountLabel(r.text), q(r.label)) << r.text.left(40).toStdString();
}

TEST(MarkupRecords, TextFormAndEquality)
{
    EXPECT_EQ(toString(MarkupStyle{}), QStringLiteral("plain"));
    // The parts are named in a fixed order, joined by a plus sign; a style with none of them set
    // reads "plain".
    EXPECT_EQ(toString(MarkupStyle{.bold = true, .italic = true, .code = true, .strike = true}),
              QStringLiteral("bold+italic+code+strike"));
    EXPECT_EQ(toString(MarkupStyle{.italic = true, .strike = true}), QStringLiteral("italic+strike"));
    EXPECT_EQ(toString(MarkupSpan{QStringLiteral("x"), {.bold = true}}), QStringLiteral("\"x\"(bold)"));
    EXPECT_NE((MarkupSpan{QStringLiteral("x"), {}}), (MarkupSpan{QStringLiteral("x"), {.bold = true}}));
    EXPECT_EQ((MarkupSpan{QStringLiteral("x"), {.code = true}}), (MarkupSpan{QStringLiteral("x"), {.code = true}}));
}

class LiveMarkupTest : public ::testing::Test {
protected:
    // Declared before the controller, which holds its address: members are destroyed in reverse
    // order, so the document outlives the controller.
    QTextDocument doc;
    LiveMarkupController controller{&doc};

    void setText(const char* text)
    {
        // Replaces the text through a cursor, as an ordinary edit. QTextDocument::setPlainText
        // would clear the undo history instead.
        QTextCursor c(&doc);
        c.select(QTextCursor::Document);
        c.insertText(q(text));
    }
};

TEST_F(LiveMarkupTest, DrawsInlineRunsWithMarkersInPlace)
{
    controller.setLook(look());
    setText("a **b** c");
    EXPECT_EQ(doc.toPlainText(), QStringLiteral("a **b** c"));
    const QTextBlock block = doc.firstBlock();
    // a, space | ** | b | ** | space, c
    EXPECT_EQ(colorAt(block, 0), 0xFF111111u);
    EXPECT_NE(formatAt(block, 0).fontWeight(), 700);
    // Offsets in "a **b** c": the opening marker is at 2 and 3, the b at 4, the closing marker at
    // 5 and 6, the c at 8.
    for (int marker : {2, 3, 5, 6})
        EXPECT_EQ(colorAt(block, marker), kMarkerColor) << marker;
    EXPECT_EQ(formatAt(block, 4).fontWeight(), 700);
    EXPECT_EQ(colorAt(block, 4), 0xFF111111u);
    EXPECT_NE(formatAt(block, 8).fontWeight(), 700);
    EXPECT_EQ(formatAt(block, 4).fontFamilies().toStringList(), QStringList{QStringLiteral("Inter")});

    // Taking the closing marker away makes the line plain again.
    QTextCursor c(&doc);
    c.setPosition(5);
    c.deleteChar();
    c.deleteChar();
    EXPECT_EQ(doc.toPlainText(), QStringLiteral("a **b c"));
    // The format is read right after the deletion without running the event loop, so the edit
    // itself must bring the new formats. The opening marker has lost its partner and takes the
    // text colour like any other character.
    EXPECT_EQ(colorAt(doc.firstBlock(), 2), 0xFF111111u);
    EXPECT_NE(formatAt(doc.firstBlock(), 4).fontWeight(), 700);
}

TEST_F(LiveMarkupTest, HeadingsAndLinePrefixesByLine)
{
    controller.setLook(look());
    setText("## Plan\n- [x] buy milk\n> quoted");
    const QTextBlock heading = doc.firstBlock();
    EXPECT_EQ(colorAt(heading, 0), kMarkerColor);
    // The marker takes the size of its heading and differs from it only in colour.
    EXPECT_NEAR(formatAt(heading, 0).fontPointSize(), 18.0, 1e-9);
    EXPECT_EQ(formatAt(heading, 3).fontWeight(), 700);
    EXPECT_NEAR(formatAt(heading, 3).fontPointSize(), 18.0, 1e-9);

    const QTextBlock todo = heading.next();
    EXPECT_EQ(colorAt(todo, 0), 0xFF0000FFu);
    EXPECT_EQ(formatAt(todo, 0).fontWeight(), 700);
    // Offset 6 is the first character after "- [x] ". A ticked item is struck out and drawn in the
    // full accent, not in the fainter marker colour.
    EXPECT_TRUE(formatAt(todo, 6).fontStrikeOut());
    EXPECT_EQ(colorAt(todo, 6), 0xFF888888u);

    const QTextBlock quote = todo.next();
    EXPECT_TRUE(formatAt(quote, 2).fontItalic());
}

TEST_F(LiveMarkupTest, NoLookDrawsPlain)
{
    setText("a **b** c");
    // Gives any queued highlighting its chance to run, so the empty list is not merely a pass that
    // is still to come.
    QCoreApplication::processEvents();
    EXPECT_TRUE(doc.firstBlock().layout()->formats().isEmpty());
    controller.setLook(look());
    EXPECT_FALSE(doc.firstBlock().layout()->formats().isEmpty());
    controller.setLook(std::nullopt);
    EXPECT_TRUE(doc.firstBlock().layout()->formats().isEmpty());
}

TEST_F(LiveMarkupTest, BuildTextSpanFollowsLookAndComposing)
{
    setText("a **b** c");
    MarkupTextStyle base;
    base.fontSize = 20;
    // No look: the plain text in the given style.
    StyledText plain = controller.buildTextSpan(base, true);
    ASSERT_EQ(plain.runs.size(), 1);
    EXPECT_EQ(plain.runs[0].text, QStringLiteral("a **b** c"));
    EXPECT_EQ(plain.runs[0].style, base);

    controller.setLook(look());
    EXPECT_EQ(controller.buildTextSpan(base, true), renderMarkup(doc.toPlainText(), look(), true, base));
    // The five runs are "a ", "**", "b", "**" and " c".
    EXPECT_EQ(controller.buildTextSpan(base, true).runs.size(), 5);

    controller.setComposingRegion(2, 4);
    EXPECT_TRUE(controller.isComposing());
    // With true as second argument, an open composing region turns the whole text plain; with
    // false the region is ignored and the five runs come back. The formats in the document go as
    // well while composing lasts.
    EXPECT_EQ(controller.buildTextSpan(base, true), plain);
    EXPECT_EQ(controller.buildTextSpan(base, false).runs.size(), 5);
    EXPECT_TRUE(doc.firstBlock().layout()->formats().isEmpty());

    // A negative start ends the composing whatever the end says, and the formats return without an
    // edit.
    controller.setComposingRegion(-1, 4);
    EXPECT_FALSE(controller.isComposing());
    EXPECT_EQ(colorAt(doc.firstBlock(), 2), kMarkerColor);
}

TEST_F(LiveMarkupTest, AppliesAnEditAsOneUndoStep)
{
    controller.setLook(look());
    setText("first\na x b");
    QTextCursor cursor(&doc);
    // "first" and its line break take offsets 0 to 5, so the x stands at 8. A block boundary
    // counts as one position, as the line break does in the plain text, so cursor positions and
    // string offsets agree.
    cursor.setPosition(8);
    cursor.setPosition(9, QTextCursor::KeepAnchor);
    const MarkupEdit taken = controller.selectionOf(cursor);
    EXPECT_EQ(taken, edit("first\na x b", 8, 9));

    // The cursor is changed too: it ends up selecting the x behind the new opening marker, from 10
    // to 11.
    controller.applyEdit(cursor, toggleInlineMarker(taken.text, taken.selectionStart, taken.selectionEnd,
                                                    QStringLiteral("**")));
    EXPECT_EQ(doc.toPlainText(), QStringLiteral("first\na **x** b"));
    EXPECT_EQ(cursor.selectionStart(), 10);
    EXPECT_EQ(cursor.selectionEnd(), 11);
    EXPECT_EQ(formatAt(doc.firstBlock().next(), 4).fontWeight(), 700);

    // A single undo has to take back both markers.
    doc.undo();
    EXPECT_EQ(doc.toPlainText(), QStringLiteral("first\na x b"));

    // A null cursor stands for a caret at the end.
    EXPECT_EQ(controller.selectionOf(QTextCursor()), edit("first\na x b", 11, 11));
    QTextCursor none;
    // The null cursor can be used afterwards: the caret at 11 moves behind the two new characters,
    // to 13.
    controller.applyEdit(none, toggleLinePrefix(doc.toPlainText(), 11, 11, QStringLiteral("bullet")));
    EXPECT_EQ(doc.toPlainText(), QStringLiteral("first\n- a x b"));
    EXPECT_EQ(none.position(), 13);
}

TEST(LiveMarkupController, FollowsTheInputMethod)
{
    QTextEdit editor;
    editor.setPlainText(QStringLiteral("a **b**"));
    LiveMarkupController controller(editor.document());
    controller.setLook(look());
    controller.trackInputMethod(&editor);
    // The caret goes to the end, offset 7, so the two composing characters take up 7 to 9.
    QTextCursor cursor = editor.textCursor();
    cursor.movePosition(QTextCursor::End);
    editor.setTextCursor(cursor);
    ASSERT_FALSE(editor.document()->firstBlock().layout()->formats().isEmpty());

    // Composing text lives in the layout's preedit area and is not yet part of the document. The
    // region reported counts as if it were.
    QInputMethodEvent composing(QStringLiteral("ka"), {});
    QCoreApplication::sendEvent(&editor, &composing);
    EXPECT_TRUE(controller.isComposing());
    EXPECT_EQ(controller.composingStart(), 7);
    EXPECT_EQ(controller.composingEnd(), 9);
    EXPECT_EQ(editor.document()->firstBlock().layout()->preeditAreaText(), QStringLiteral("ka"));
    // Only the composing text's own formats are left.
    for (const QTextLayout::FormatRange& r : editor.document()->firstBlock().layout()->formats())
        EXPECT_TRUE(r.start >= 7 && r.start + r.length <= 9) << r.start << "+" << r.length;
    EXPECT_NE(colorAt(editor.document()->firstBlock(), 2), kMarkerColor);

    // The commit event has an empty preedit, which ends the composing; its string then becomes
    // real text and the markup is drawn again.
    QInputMethodEvent commit;
    commit.setCommitString(q("か"));
    QCoreApplication::sendEvent(&editor, &commit);
    EXPECT_FALSE(controller.isComposing());
    EXPECT_EQ(editor.toPlainText(), q("a **b**か"));
    EXPECT_EQ(colorAt(editor.document()->firstBlock(), 2), kMarkerColor);
}

TEST(LiveMarkupController, LifetimeAgainstItsDocument)
{
    EXPECT_THROW(LiveMarkupController(nullptr), InvalidArgument);

    // Gone before the document: the document is plain again and still edits.
    QTextDocument doc(QStringLiteral("**x**"));
    // With nullptr as parent, the unique_ptr is the only owner.
    auto controller = std::make_unique<LiveMarkupController>(&doc, nullptr);
    controller->setLook(look());
    ASSERT_FALSE(doc.firstBlock().layout()->formats().isEmpty());
    controller.reset();
    EXPECT_TRUE(doc.firstBlock().layout()->formats().isEmpty());
    // Editing after the controller is gone shows that the document no longer calls into it.
    QTextCursor(&doc).insertText(QStringLiteral("y"));
    EXPECT_EQ(doc.toPlainText(), QStringLiteral("y**x**"));

    // Owned by the document: goes with it.
    auto owning = std::make_unique<QTextDocument>(QStringLiteral("**x**"));
    // Without a parent argument the document becomes the owner. QPointer turns null when its
    // object is destroyed, so the deletion can be checked without touching freed memory.
    QPointer<LiveMarkupController> child = new LiveMarkupController(owning.get());
    child->setLook(look());
    owning.reset();
    EXPECT_TRUE(child.isNull());
}
