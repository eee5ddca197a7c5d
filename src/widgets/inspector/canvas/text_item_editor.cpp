/*
 * Edits one text in a see-through field and reports to its owner through hooks, any of which may
 * be empty. A text change restarts a single-shot timer, which doubles as the unsaved mark: while
 * it runs, the current text has not been handed over. The timeout or flush(), whichever comes
 * first, passes the whole text to onChanged.
 */
#include "widgets/inspector/canvas/text_item_editor.h"

#include <QFocusEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextLayout>

namespace tavrin::widgets::canvas {

TextItemEditor::TextItemEditor(QString itemId, const QString& text, Hooks hooks, QWidget* parent)
    : QPlainTextEdit(parent), m_itemId(std::move(itemId)), m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("canvasTextEditor"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAutoFillBackground(false);
    document()->setDocumentMargin(0);
    setPlaceholderText(QString::fromUtf8("Type…"));
    setPlainText(text);
    moveCursor(QTextCursor::End);
    setCursorWidth(0); // drawn in the accent below
    m_pause.setSingleShot(true);
    m_pause.setInterval(kTextSavePauseMs);
    connect(&m_pause, &QTimer::timeout, this, [this] {
        if (m_hooks.onChanged)
            m_hooks.onChanged(toPlainText());
    });
    // Connected after setPlainText(), so filling in the stored text neither starts the timer nor
    // counts as an edit.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        m_pause.start();
        if (m_hooks.onEdited)
            m_hooks.onEdited();
    });
}

TextItemEditor::~TextItemEditor() { m_pause.stop(); }

// The timer stops before the hook runs, so pending() is already false inside it and the timeout
// cannot send the same text again.
void TextItemEditor::flush()
{
    if (!m_pause.isActive())
        return;
    m_pause.stop();
    if (m_hooks.onChanged)
        m_hooks.onChanged(toPlainText());
}

void TextItemEditor::setLook(quint32 ink, quint32 hint, quint32 caret, const QFont& font)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Window, Qt::transparent);
    pal.setColor(QPalette::Text, QColor::fromRgba(ink));
    pal.setColor(QPalette::PlaceholderText, QColor::fromRgba(hint));
    const QColor in = QColor::fromRgba(ink);
    // Selected text keeps the ink over a tint of the same ink at alpha 70 of 255, so it stays
    // readable.
    pal.setColor(QPalette::Highlight, QColor(in.red(), in.green(), in.blue(), 70));
    pal.setColor(QPalette::HighlightedText, in);
    setPalette(pal);
    if (font != this->font())
        setFont(font);
    m_caret = caret;
}

void TextItemEditor::focusOutEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusOutEvent(event);
    // A popup or another window taking the keys is no end of editing.
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason)
        return;
    if (toPlainText().trimmed().isEmpty() && m_hooks.onBlank)
        m_hooks.onBlank();
}

void TextItemEditor::mousePressEvent(QMouseEvent* event)
{
    // The owner hears of the press before the base class moves the cursor.
    if (m_hooks.onPress)
        m_hooks.onPress();
    QPlainTextEdit::mousePressEvent(event);
}

void TextItemEditor::paintEvent(QPaintEvent* event)
{
    QPlainTextEdit::paintEvent(event);
    if (!hasFocus())
        return;
    QPainter p(viewport());
    // The built-in cursor has width 0, so this 2 px bar, painted after the text, is the one seen.
    const QRect caret = cursorRect();
    p.fillRect(QRect(caret.left(), caret.top(), 2, caret.height()), QColor::fromRgba(m_caret));
}

} // namespace tavrin::widgets::canvas
