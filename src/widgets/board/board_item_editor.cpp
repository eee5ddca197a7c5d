/*
 * Embeds one text field in a transparent graphics view, so that a card's text can be edited under
 * the board's scale and the card's rotation. The constructor builds the field but neither
 * positions nor focuses it; place() does the first and takeFocus() the second. A focus loss caught
 * by eventFilter(), Enter in a section's field or a direct call to finish() hands the text to the
 * save callback. The m_saved flag makes that happen at most once, whichever route comes first.
 */
#include "widgets/board/board_item_editor.h"

#include "models/board/board_item.h"
#include "theme/app_theme.h"
#include "widgets/board/board_item_view.h"

#include <QFocusEvent>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextDocument>

#include <cmath>
#include <numbers>

namespace tavrin::widgets::board {

namespace {

// Rounds to whole pixels, as the painted card's font does, so the text keeps its size when editing
// starts.
QFont editorFont(double px, int weight)
{
    QFont f = theme::AppTheme::bodyFont(px);
    f.setPixelSize(int(std::lround(px)));
    f.setWeight(QFont::Weight(weight));
    return f;
}

// Base and Window are transparent so the painted card shows through. The selection is the ink at
// alpha 70 of 255, light enough for the selected text to keep the same ink.
QPalette fieldPalette(const QColor& ink, const QColor& hint)
{
    QPalette pal;
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Window, Qt::transparent);
    pal.setColor(QPalette::Text, ink);
    pal.setColor(QPalette::PlaceholderText, hint);
    pal.setColor(QPalette::Highlight, QColor(ink.red(), ink.green(), ink.blue(), 70));
    pal.setColor(QPalette::HighlightedText, ink);
    return pal;
}

} // namespace

BoardItemEditor::BoardItemEditor(const data::BoardItem& item, const theme::TavrixColors& colors,
                                 std::function<void(const QString&)> save, QWidget* parent)
    : QGraphicsView(parent), m_itemId(item.id), m_save(std::move(save))
{
    setObjectName(QStringLiteral("boardItemEditor"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    viewport()->setAutoFillBackground(false);
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    auto* scene = new QGraphicsScene(this);
    setScene(scene);

    // Exactly one of m_line and m_text is created here and the other stays null. field(), text(),
    // place() and takeFocus() pick their branch by that.
    const bool section = models::BoardItemX::itemKind(item) == models::BoardItemKind::section;
    QWidget* field = nullptr;
    if (section) {
        m_line = new QLineEdit(item.label);
        m_line->setFrame(false);
        m_line->setFont(editorFont(13, QFont::DemiBold));
        m_line->setPalette(fieldPalette(theme::color(colors.text), theme::color(colors.textFaint)));
        m_line->setAttribute(Qt::WA_TranslucentBackground);
        m_line->setTextMargins(0, 0, 0, 0);
        m_line->setFixedWidth(220);
        // Enter gives the focus up, which saves.
        connect(m_line, &QLineEdit::returnPressed, m_line, [this] { m_line->clearFocus(); finish(); });
        field = m_line;
    } else {
        const std::optional<quint32> tint = contentTint(item, colors.brightness);
        m_text = new QTextEdit;
        m_text->setAcceptRichText(false);
        m_text->setFrameShape(QFrame::NoFrame);
        m_text->setFont(editorFont(12, QFont::Normal));
        // The caret is drawn in the palette's text colour, so the palette
        // carries the caret's (the accent on an untinted card) and the
        // text's own format the ink.
        const QColor ink = inkOn(tint, colors);
        QPalette pal = fieldPalette(ink, mutedInkOn(tint, colors));
        pal.setColor(QPalette::Text, tint ? ink : theme::color(colors.accent));
        m_text->setPalette(pal);
        m_text->setPlainText(item.content);
        // The formats are merged after setPlainText(), because they apply to the text already in
        // the document. The 135 is a percentage of the normal line height.
        QTextCharFormat inked;
        inked.setForeground(ink);
        QTextBlockFormat spaced;
        spaced.setLineHeight(135, QTextBlockFormat::ProportionalHeight);
        QTextCursor all(m_text->document());
        all.select(QTextCursor::Document);
        all.mergeCharFormat(inked);
        all.mergeBlockFormat(spaced);
        // Otherwise the first undo could take back the colouring and spacing above instead of
        // something the user typed.
        m_text->document()->clearUndoRedoStacks();
        // Text typed next takes the ink from here. In an empty note there are no characters for
        // the merge above to colour, and typing would fall back to the palette's Text colour,
        // which is the caret's.
        m_text->mergeCurrentCharFormat(inked);
        m_text->setPlaceholderText(BoardItemView::hintFor(item));
        m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // A text document has a margin of its own by default, which would push the text in beyond
        // the 10 units that place() already leaves.
        m_text->document()->setDocumentMargin(0);
        m_text->viewport()->setAutoFillBackground(false);
        m_text->setAttribute(Qt::WA_TranslucentBackground);
        field = m_text;
    }
    field->setObjectName(QStringLiteral("boardItemField"));
    field->installEventFilter(this);
    // The proxy takes over the field, the scene owns the proxy and this view owns the scene, so
    // none of them is deleted by hand.
    m_proxy = scene->addWidget(field);
    m_proxy->setFlag(QGraphicsItem::ItemIsFocusable);
}

// The field is torn down with the scene after this body, so the filter comes off first.
// Destruction does not call finish(); text that should be kept must be saved before.
BoardItemEditor::~BoardItemEditor()
{
    if (QWidget* f = field())
        f->removeEventFilter(this);
}

QWidget* BoardItemEditor::field() const
{
    return m_text ? static_cast<QWidget*>(m_text) : static_cast<QWidget*>(m_line);
}

QString BoardItemEditor::text() const
{
    return m_text ? m_text->toPlainText() : m_line->text();
}

// Works in card units with the card's top left at the scene's origin, then scales the view and
// moves it over the card. It can be called again whenever the card or the viewport changes.
void BoardItemEditor::place(const data::BoardItem& item, const models::BoardViewport& viewport)
{
    const double w = std::max(1.0, item.width), h = std::max(1.0, item.height);
    // The field sits inside the card's 10-unit margin.
    if (m_text) {
        m_proxy->setGeometry(QRectF(10, 10, std::max(1.0, w - 20), std::max(1.0, h - 20)));
    } else {
        m_proxy->setGeometry(QRectF(10, 10, 220, m_line->sizeHint().height()));
    }
    // The origin is given in the proxy's own coordinates, which start at (10, 10), so subtracting
    // 10 makes the field turn about the card's centre. Item angles are radians; setRotation()
    // takes degrees.
    m_proxy->setTransformOriginPoint(QPointF(w / 2 - 10, h / 2 - 10));
    m_proxy->setRotation(item.angle * 180 / std::numbers::pi);
    // The bounds of the turned card, joined with the field's own since a 220-unit section field
    // can be wider than its card. A 200 × 100 card turned by 90° covers x 50 to 150 and y -50 to
    // 150, so the view starts at item.x + 50, item.y - 50 and measures 100 × 200 before scaling.
    const QRectF card = m_proxy->mapRectToScene(QRectF(-10, -10, w, h));
    const QRectF shown = m_proxy->sceneBoundingRect().united(card);
    setSceneRect(shown);
    const double s = viewport.scale;
    setTransform(QTransform::fromScale(s, s));
    const models::CanvasPoint tl = viewport.boardToScreen({item.x + shown.left(), item.y + shown.top()});
    const QRectF onScreen(tl.x, tl.y, shown.width() * s, shown.height() * s);
    // Non-finite positions and huge sizes must not reach toAlignedRect(), which converts to int.
    // The editor hides instead, and a later call with usable values shows it again.
    if (!std::isfinite(onScreen.left()) || !std::isfinite(onScreen.top()) || onScreen.width() > 1e5 ||
        onScreen.height() > 1e5) {
        hide();
        return;
    }
    setGeometry(onScreen.toAlignedRect());
    show();
}

// Focus has to be given at three levels: the view in its window, the proxy in the scene and the
// field inside the proxy. The caret then goes to the end of a note, while a section's label is
// selected whole so that typing replaces it.
void BoardItemEditor::takeFocus()
{
    setFocus(Qt::OtherFocusReason);
    scene()->setFocusItem(m_proxy, Qt::OtherFocusReason);
    field()->setFocus(Qt::OtherFocusReason);
    if (m_text)
        m_text->moveCursor(QTextCursor::End);
    else
        m_line->selectAll();
}

void BoardItemEditor::finish()
{
    if (m_saved)
        return;
    // Set before the callback runs, so a focus loss caused by the callback cannot save again. It
    // also makes the second call harmless when Enter clears the focus, which already saves, and
    // then calls finish() itself.
    m_saved = true;
    if (m_save)
        m_save(text());
}

// Only observes: the event is passed on to the base class, so the field still handles its own
// focus loss.
bool BoardItemEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == field() && event->type() == QEvent::FocusOut) {
        // The window losing the focus, or a menu over it, is no end of the edit.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            finish();
    }
    return QGraphicsView::eventFilter(watched, event);
}

} // namespace tavrin::widgets::board
