#pragma once

// Live markup in the writing fields: the text keeps its markers, drawn
// dimmed, so the drawn text matches the edited text character for
// character. Beside the controller stand the pure editing operations behind
// the typing tools and the reading-time label.

#include "models/text/inline_markup.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringView>

#include <optional>

QT_FORWARD_DECLARE_CLASS(QTextCursor)
QT_FORWARD_DECLARE_CLASS(QTextDocument)
QT_FORWARD_DECLARE_CLASS(QWidget)

namespace tavrin::models {

// "plain", or the set flags among bold, italic, code, strike joined by "+".
QString toString(const MarkupStyle& style);
// "\"text\"(bold+italic)".
QString toString(const MarkupSpan& span);

} // namespace tavrin::models

namespace tavrin::widgets {

// The list or quote prefix that starts a line.
struct LinePrefix {
    QString kind;         // "todo", "bullet", "quote", "number", or "" for none
    bool checked = false; // a done to-do
    qsizetype length = 0;

    bool operator==(const LinePrefix&) const = default;
};

LinePrefix linePrefixOf(QStringView line);

// A text and its selection after one of the typing tools.
struct MarkupEdit {
    QString text;
    qsizetype selectionStart = 0;
    qsizetype selectionEnd = 0;

    bool operator==(const MarkupEdit&) const = default;
};

// The three editing operations work on every line touched by the selection
// [start, end); a selection outside the text (negative start, end past the
// text or before the start) gives the text and selection back unchanged.
//
// Gives every line the kind's prefix ("todo", "bullet", "number", anything
// else a quote), or takes the prefixes off when all lines have that kind.
MarkupEdit toggleLinePrefix(const QString& text, qsizetype start, qsizetype end, const QString& kind);
// Heading level 1..3 (higher counts as 3) or 0 for plain; a line already at
// that level becomes plain.
MarkupEdit setLineSize(const QString& text, qsizetype start, qsizetype end, int level);
// Wraps or unwraps the selection in the marker ("**", "*", "~~", "==", "`");
// an empty selection gets a pair with the caret between.
MarkupEdit toggleInlineMarker(const QString& text, qsizetype start, qsizetype end, const QString& marker);

// "3 words · 1 min read" at 220 words a minute; "" when there is no word.
QString wordCountLabel(const QString& text);

namespace detail {
class MarkupHighlighter;
}

// Draws a QTextDocument with live markup. The owner sets the look on every
// rebuild (none draws plain text); while an input method composes, the text
// is drawn plain so that its composing underline stays visible.
class LiveMarkupController : public QObject {
    Q_OBJECT
public:
    // Parented to the document unless a parent is given.
    explicit LiveMarkupController(QTextDocument* document, QObject* parent = nullptr);
    ~LiveMarkupController() override;

    QTextDocument* document() const;
    QString text() const;

    const std::optional<models::MarkupLook>& look() const { return m_look; }
    // Redraws only when the look changes.
    void setLook(std::optional<models::MarkupLook> look);
    const models::MarkupTextStyle& baseStyle() const { return m_base; }
    void setBaseStyle(const models::MarkupTextStyle& style);

    // The composing region in document positions; a negative end means none.
    qsizetype composingStart() const { return m_composingStart; }
    qsizetype composingEnd() const { return m_composingEnd; }
    bool isComposing() const { return m_composingStart >= 0 && m_composingEnd >= 0; }
    void setComposingRegion(qsizetype start, qsizetype end);
    // Follows the editor's input method events to keep the composing region.
    void trackInputMethod(QWidget* editor);

    // The drawing of the whole text: the markup with markers shown, or the
    // plain text in the given style while a composing region is drawn.
    models::StyledText buildTextSpan(const models::MarkupTextStyle& style, bool withComposing) const;

    // The text and the cursor's selection as the typing tools take them;
    // both ends at the text's end for a null cursor or one of another
    // document.
    MarkupEdit selectionOf(const QTextCursor& cursor) const;
    // Puts an edit into the document as one undo step, replacing only the
    // changed middle, and selects its selection in the cursor.
    void applyEdit(QTextCursor& cursor, const MarkupEdit& edit);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class detail::MarkupHighlighter;
    bool drawsMarkup(bool withComposing) const;
    void redraw();

    QPointer<detail::MarkupHighlighter> m_highlighter; // a child of the document
    std::optional<models::MarkupLook> m_look;
    models::MarkupTextStyle m_base;
    qsizetype m_composingStart = -1;
    qsizetype m_composingEnd = -1;
    QPointer<QWidget> m_editor;
};

} // namespace tavrin::widgets
