/*
 * Edits markup as plain text and styles it in place. The free editing functions take a text with a
 * selection from a to b and return a new text with its selection moved along; an invalid selection
 * comes back unchanged. LiveMarkupController ties this to a document: selectionOf() gives the
 * input of an edit, applyEdit() writes the result back, and a MarkupHighlighter draws the formats.
 * The look, the base style and the composing region are shared between controller and highlighter,
 * and changes that affect the drawing go through redraw().
 */
#include "widgets/common/live_markup.h"

#include "platform/base/errors.h"

#include <QEvent>
#include <QInputMethodEvent>
#include <QStringList>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QWidget>

#include <algorithm>

namespace tavrin::models {

QString toString(const MarkupStyle& style)
{
    QStringList names;
    if (style.bold)
        names << QStringLiteral("bold");
    if (style.italic)
        names << QStringLiteral("italic");
    if (style.code)
        names << QStringLiteral("code");
    if (style.strike)
        names << QStringLiteral("strike");
    // Bold and italic together read "bold+italic".
    return names.isEmpty() ? QStringLiteral("plain") : names.join(u'+');
}

QString toString(const MarkupSpan& span)
{
    return u'"' + span.text + QStringLiteral("\"(") + toString(span.style) + u')';
}

} // namespace tavrin::models

namespace tavrin::widgets {

namespace {

// The lines are never an empty list: splitting an empty text still gives one empty line, so a
// prefix can be set in an empty document.
struct Block {
    qsizetype start = 0; // of the first touched line
    qsizetype end = 0;   // of the last touched line, before its "\n"
    QStringList lines;
};

// Both ends may equal the text's size, which is a cursor after the last character.
bool validSelection(const QString& text, qsizetype a, qsizetype b)
{
    return a >= 0 && b <= text.size() && b >= a;
}

Block blockOf(const QString& text, qsizetype a, qsizetype b)
{
    Block block;
    // At 0 the search would start from -1, which Qt reads as the last character. In "ab\ncd" with
    // a = 4 the search from 3 finds the break at 2, so the line starts at 3.
    block.start = a == 0 ? 0 : text.lastIndexOf(u'\n', a - 1) + 1;
    // A selection that ends just after a line break touches the next line as well, since the
    // search begins at b.
    block.end = text.indexOf(u'\n', b);
    if (block.end < 0)
        block.end = text.size();
    block.lines = text.mid(block.start, block.end - block.start).split(u'\n');
    return block;
}

MarkupEdit unchanged(const QString& text, qsizetype a, qsizetype b)
{
    return {text, a, b};
}

struct Heading {
    int level = 0;
    qsizetype length = 0;
};

// The length includes the space. Hashes without a space after them, or more than three, are
// ordinary text at level 0.
Heading headingOf(QStringView line)
{
    if (line.startsWith(u"### "))
        return {3, 4};
    if (line.startsWith(u"## "))
        return {2, 3};
    if (line.startsWith(u"# "))
        return {1, 2};
    return {};
}

QString prefixFor(const QString& kind, int lineNumber)
{
    if (kind == u"todo")
        return QStringLiteral("- [ ] ");
    if (kind == u"bullet")
        return QStringLiteral("- ");
    if (kind == u"number")
        return QString::number(lineNumber) + QStringLiteral(". ");
    // A kind not named above is treated as a quote.
    return QStringLiteral("> ");
}

bool isWordChar(char32_t c)
{
    // Straight and curly apostrophes count, so "don't" is one word, while a hyphen splits
    // "well-known" in two.
    return QChar::isLetter(c) || QChar::isDigit(c) || c == U'\'' || c == U'\u2019';
}

} // namespace

LinePrefix linePrefixOf(QStringView line)
{
    if (line.startsWith(u"- [ ] "))
        return {QStringLiteral("todo"), false, 6};
    if (line.startsWith(u"- [x] ") || line.startsWith(u"- [X] "))
        return {QStringLiteral("todo"), true, 6};
    if (line.startsWith(u"- "))
        return {QStringLiteral("bullet"), false, 2};
    if (line.startsWith(u"> "))
        return {QStringLiteral("quote"), false, 2};
    qsizetype digits = 0;
    // Counting stops at the fourth digit, enough to refuse the number: "2024. " stays text, while
    // "12. " is a prefix of length 4.
    while (digits < line.size() && digits < 4 && line[digits] >= u'0' && line[digits] <= u'9')
        ++digits;
    if (digits >= 1 && digits <= 3 && line.mid(digits).startsWith(u". "))
        return {QStringLiteral("number"), false, digits + 2};
    return {};
}

MarkupEdit toggleLinePrefix(const QString& text, qsizetype a, qsizetype b, const QString& kind)
{
    if (!validSelection(text, a, b))
        return unchanged(text, a, b);
    Block block = blockOf(text, a, b);
    const bool allHaveKind = std::all_of(block.lines.begin(), block.lines.end(),
                                         [&](const QString& line) { return linePrefixOf(line).kind == kind; });
    qsizetype firstChange = 0, totalChange = 0;
    for (qsizetype i = 0; i < block.lines.size(); ++i) {
        QString& line = block.lines[i];
        const qsizetype oldLength = line.size();
        const QString rest = line.mid(linePrefixOf(line).length);
        line = allHaveKind ? rest : prefixFor(kind, static_cast<int>(i + 1)) + rest;
        const qsizetype change = line.size() - oldLength;
        if (i == 0)
            firstChange = change;
        totalChange += change;
    }
    MarkupEdit out;
    out.text = text.left(block.start) + block.lines.join(u'\n') + text.mid(block.end);
    const qsizetype length = out.text.size();
    // The start moves by the first line's change and the end by the sum of all. Selecting 0 to 3
    // in "a\nb" and adding bullets gives changes of 2 and 4, so 2 to 7 in "- a\n- b". The lower
    // bound keeps a start inside a removed prefix from slipping into the line before.
    out.selectionStart = std::clamp(a + firstChange, std::min(block.start, length), length);
    out.selectionEnd = std::clamp(b + totalChange, qsizetype(0), length);
    return out;
}

MarkupEdit setLineSize(const QString& text, qsizetype a, qsizetype b, int level)
{
    if (!validSelection(text, a, b))
        return unchanged(text, a, b);
    Block block = blockOf(text, a, b);
    // A level of 0 or less gives an empty prefix and so strips headings; a level above 3 writes
    // three hashes.
    const QString newPrefix = level > 0 ? QString(std::min(level, 3), u'#') + u' ' : QString();

    struct LineMove {
        qsizetype oldStart, oldPrefix, newStart, newPrefix;
    };
    // Remembers where each line and its text began before and after the edit, so both selection
    // ends can be mapped through the line that holds them.
    QList<LineMove> moves;
    qsizetype oldStart = block.start, newStart = block.start;
    for (QString& line : block.lines) {
        const Heading heading = headingOf(line);
        // Each line decides for itself, unlike in toggleLinePrefix(): one already at this level
        // becomes plain while its neighbour becomes a heading.
        const QString prefix = heading.level == level ? QString() : newPrefix;
        const qsizetype oldLength = line.size();
        line = prefix + line.mid(heading.length);
        moves.append({oldStart, heading.length, newStart, prefix.size()});
        // The added 1 is the line break, which is not part of the line.
        oldStart += oldLength + 1;
        newStart += line.size() + 1;
    }
    MarkupEdit out;
    out.text = text.left(block.start) + block.lines.join(u'\n') + text.mid(block.end);
    const qsizetype length = out.text.size();
    const auto moved = [&](qsizetype end) {
        // The last line that starts at or before the end holds it.
        const auto it = std::find_if(moves.rbegin(), moves.rend(),
                                     [&](const LineMove& m) { return m.oldStart <= end; });
        // The search cannot fail: the first line starts at or before a, and b is not before a.
        const LineMove& m = *it;
        const qsizetype offset = end - m.oldStart;
        // An end in the text keeps its distance from the text's start; one inside the old prefix
        // goes just behind the new one. When "# ab" becomes "## ab", position 3 has offset 3, so
        // it moves to 0 + 3 + (3 - 2) = 4, still before the "b".
        const qsizetype mapped =
            offset >= m.oldPrefix ? m.newStart + m.newPrefix + (offset - m.oldPrefix) : m.newStart + m.newPrefix;
        return std::clamp(mapped, qsizetype(0), length);
    };
    out.selectionStart = moved(a);
    out.selectionEnd = moved(b);
    return out;
}

MarkupEdit toggleInlineMarker(const QString& text, qsizetype a, qsizetype b, const QString& marker)
{
    if (!validSelection(text, a, b) || marker.isEmpty())
        return unchanged(text, a, b);
    const qsizetype m = marker.size();
    const QString selected = text.mid(a, b - a);
    const QString before = text.left(a);
    const QString after = text.mid(b);
    // The size check keeps a lone marker from counting as both the opening and the closing one.
    if (selected.size() >= 2 * m && selected.startsWith(marker) && selected.endsWith(marker)) {
        const QString inner = selected.mid(m, selected.size() - 2 * m);
        return {before + inner + after, a, a + inner.size()};
    }
    // Here the markers stand just outside the selection. This also removes an empty pair when the
    // cursor is still between its markers.
    if (before.endsWith(marker) && after.startsWith(marker))
        return {before.chopped(m) + selected + after.mid(m), a - m, b - m};
    // The selection stays on the words and not on the markers, so a second call finds the markers
    // outside it and takes them off.
    if (!selected.isEmpty())
        return {before + marker + selected + marker + after, a + m, b + m};
    // The cursor lands between the markers, so what is typed next stands inside them.
    return {before + marker + marker + after, a + m, a + m};
}

QString wordCountLabel(const QString& text)
{
    qsizetype words = 0;
    bool inWord = false;
    // Walks whole code points, so a letter stored as a surrogate pair is tested as one letter and
    // does not break its word.
    for (char32_t c : QStringView(text).toUcs4()) {
        const bool word = isWordChar(c);
        if (word && !inWord)
            ++words;
        inWord = word;
    }
    if (words == 0)
        return {};
    // Rounds up at 220 words a minute: 220 words give 1 minute, 221 give 2.
    const qsizetype minutes = (words + 219) / 220;
    return QString::number(words) + (words == 1 ? QStringLiteral(" word") : QStringLiteral(" words"))
           + QStringLiteral(" \u00B7 ") + QString::number(minutes) + QStringLiteral(" min read");
}

// ---- LiveMarkupController ----

namespace detail {

class MarkupHighlighter final : public QSyntaxHighlighter {
    Q_OBJECT

public:
    MarkupHighlighter(QTextDocument* document, LiveMarkupController* controller)
        : QSyntaxHighlighter(document), m_controller(controller)
    {
    }

protected:
    // Qt calls this for one paragraph at a time, so each is rendered on its own. Returning without
    // setting a format leaves the paragraph plain, and the check also ensures that m_look holds a
    // value before it is read.
    void highlightBlock(const QString& blockText) override
    {
        // The document is editable, so composing decides.
        if (!m_controller->drawsMarkup(true))
            return;
        // A line separator inside a paragraph ends a line as "\n" does.
        QString text = blockText;
        // One character replaces one, so positions in the copy still match the paragraph.
        text.replace(QChar::LineSeparator, u'\n');
        const models::StyledText styled =
            models::renderMarkup(text, *m_controller->m_look, true, m_controller->m_base);
        // Runs are laid end to end from 0. The formats land right only while the runs joined
        // together match the paragraph character for character, markers included.
        int position = 0;
        for (const models::StyledRun& run : styled.runs) {
            models::MarkupTextStyle style = run.style;
            if (style.fontFamily && style.fontFamily->isEmpty())
                style.fontFamily.reset(); // no writing font chosen: the field's own
            const int length = static_cast<int>(run.text.size());
            setFormat(position, length, style.toCharFormat());
            position += length;
        }
    }

private:
    LiveMarkupController* m_controller;
};

} // namespace detail

// Without a parent the controller becomes the document's child and ends with it.
LiveMarkupController::LiveMarkupController(QTextDocument* document, QObject* parent)
    : QObject(parent ? parent : document)
{
    if (!document)
        throw InvalidArgument(QStringLiteral("A live markup controller needs a document"));
    // A document without a layout reports no content changes, and the
    // highlighter would never hear of an edit.
    document->documentLayout();
    m_highlighter = new detail::MarkupHighlighter(document, this);
}

LiveMarkupController::~LiveMarkupController()
{
    if (m_editor)
        m_editor->removeEventFilter(this);
    // The highlighter belongs to the document but reads this object: it goes
    // first, and the document is drawn plain again.
    delete m_highlighter.data();
}

// Null once the highlighter is gone; text() is then empty and redraw() does nothing.
QTextDocument* LiveMarkupController::document() const
{
    return m_highlighter ? m_highlighter->document() : nullptr;
}

QString LiveMarkupController::text() const
{
    QTextDocument* doc = document();
    return doc ? doc->toPlainText() : QString();
}

void LiveMarkupController::setLook(std::optional<models::MarkupLook> look)
{
    // An equal look returns early, since a redraw goes over the whole document.
    if (look == m_look)
        return;
    m_look = std::move(look);
    redraw();
}

void LiveMarkupController::setBaseStyle(const models::MarkupTextStyle& style)
{
    if (style == m_base)
        return;
    m_base = style;
    redraw();
}

void LiveMarkupController::setComposingRegion(qsizetype start, qsizetype end)
{
    const bool was = isComposing();
    // One negative end clears the whole region, so the two are set or unset together.
    m_composingStart = start < 0 || end < 0 ? -1 : start;
    m_composingEnd = start < 0 || end < 0 ? -1 : end;
    // Only entering or leaving composition redraws; a region that merely grows while the user
    // types does not. Without a look the text is plain either way.
    if (was != isComposing() && m_look)
        redraw();
}

void LiveMarkupController::trackInputMethod(QWidget* editor)
{
    // One editor is followed at a time, and null just stops following.
    if (m_editor)
        m_editor->removeEventFilter(this);
    m_editor = editor;
    if (editor)
        editor->installEventFilter(this);
}

bool LiveMarkupController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_editor || event->type() != QEvent::InputMethod)
        return QObject::eventFilter(watched, event);
    // Let the editor take the event first, then read where the composed
    // text stands: the preedit string sits at the cursor.
    const auto* input = static_cast<QInputMethodEvent*>(event);
    const QString preedit = input->preeditString();
    // Calling event() directly goes past the event filters; sending the event again would come
    // back into this one without end.
    static_cast<QObject*>(watched)->event(event);
    if (preedit.isEmpty()) {
        setComposingRegion(-1, -1);
    } else {
        // The preedit is not in the document yet, so its end is counted from the cursor: at 5 with
        // three characters, the region is 5 to 8.
        const qsizetype at = m_editor->inputMethodQuery(Qt::ImAbsolutePosition).toLongLong();
        setComposingRegion(at, at + preedit.size());
    }
    return true; // delivered already
}

bool LiveMarkupController::drawsMarkup(bool withComposing) const
{
    // A caller that passes false gets the markup even during composition.
    return m_look.has_value() && (!isComposing() || !withComposing);
}

void LiveMarkupController::redraw()
{
    if (m_highlighter && m_highlighter->document())
        m_highlighter->rehighlight();
}

// Renders the whole text at once in the given style, where the highlighter goes by paragraph in
// the base style. Empty plain text gives no runs, just the style.
models::StyledText LiveMarkupController::buildTextSpan(const models::MarkupTextStyle& style,
                                                       bool withComposing) const
{
    const QString current = text();
    if (drawsMarkup(withComposing))
        return models::renderMarkup(current, *m_look, true, style);
    models::StyledText plain;
    plain.style = style;
    if (!current.isEmpty())
        plain.runs.append({current, style});
    return plain;
}

MarkupEdit LiveMarkupController::selectionOf(const QTextCursor& cursor) const
{
    const QString current = text();
    // A null or foreign cursor says nothing about this document, so the selection becomes a cursor
    // at the end.
    if (cursor.isNull() || cursor.document() != document())
        return {current, current.size(), current.size()};
    // Start and end come in ascending order whichever way the user selected, as the editing
    // functions require.
    return {current, cursor.selectionStart(), cursor.selectionEnd()};
}

// Replaces just the stretch that differs, so formats and other cursors outside it are left alone.
// From "- a" to "- [ ] a" the head is 2 and the tail 1, so "[ ] " is inserted at 2 and nothing is
// removed.
void LiveMarkupController::applyEdit(QTextCursor& cursor, const MarkupEdit& edit)
{
    QTextDocument* doc = document();
    if (!doc)
        throw BadState(QStringLiteral("The live markup controller has no document"));
    const QString old = doc->toPlainText();
    const qsizetype shorter = std::min(old.size(), edit.text.size());
    qsizetype head = 0;
    while (head < shorter && old[head] == edit.text[head])
        ++head;
    qsizetype tail = 0;
    // The tail may not reach into the head. From "aa" to "aaa" the head takes 2, which leaves no
    // tail, and one "a" is inserted at the end.
    while (tail < shorter - head && old[old.size() - 1 - tail] == edit.text[edit.text.size() - 1 - tail])
        ++tail;
    // The caller's own cursor is replaced here, as a foreign one cannot edit this document.
    if (cursor.isNull() || cursor.document() != doc)
        cursor = QTextCursor(doc);
    // Equal texts skip the edit and add no undo step, but the selection below is still set.
    if (head != old.size() || head != edit.text.size()) {
        // The removal and the insertion are undone together as one step.
        cursor.beginEditBlock();
        cursor.setPosition(static_cast<int>(head));
        cursor.setPosition(static_cast<int>(old.size() - tail), QTextCursor::KeepAnchor);
        cursor.insertText(edit.text.mid(head, edit.text.size() - tail - head));
        cursor.endEditBlock();
    }
    // Measured on the document after the edit, so the clamped positions exist there even if it
    // holds less than the edit's text.
    const qsizetype length = doc->toPlainText().size();
    // The anchor goes to the start and the cursor to the end, so extending the selection continues
    // from its end.
    cursor.setPosition(static_cast<int>(std::clamp(edit.selectionStart, qsizetype(0), length)));
    cursor.setPosition(static_cast<int>(std::clamp(edit.selectionEnd, qsizetype(0), length)),
                       QTextCursor::KeepAnchor);
}

} // namespace tavrin::widgets

#include "live_markup.moc"
