#include "widgets/inspector/page_blocks/block_field.h"

#include "theme/app_colors.h"
#include "theme/app_theme.h"
#include "theme/tavrix_colors.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cmath>

namespace tavrin::widgets::page_blocks {

namespace {

constexpr int kSavePauseMs = 350;

// A one-line field keeps its text on one line: a pasted line break becomes
// a space.
class FieldEdit : public QTextEdit {
public:
    using QTextEdit::QTextEdit;
    bool oneLine = true;

protected:
    void insertFromMimeData(const QMimeData* source) override
    {
        if (!oneLine || !source->hasText()) {
            QTextEdit::insertFromMimeData(source);
            return;
        }
        QString text = source->text();
        text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        text.replace(u'\n', u' ').replace(u'\r', u' ');
        textCursor().insertText(text);
    }
    bool canInsertFromMimeData(const QMimeData* source) const override { return source->hasText(); }
};

} // namespace

BlockField::BlockField(BlockFieldParams params, QWidget* parent) : QWidget(parent), m_params(std::move(params))
{
    setObjectName(QStringLiteral("BlockField"));
    auto* edit = new FieldEdit(this);
    m_edit = edit;
    edit->setAcceptRichText(false);
    edit->setFrameShape(QFrame::NoFrame);
    edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit->viewport()->setAutoFillBackground(false);
    edit->document()->setDocumentMargin(1);
    edit->setCursorWidth(2);
    edit->installEventFilter(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(edit);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(kSavePauseMs);
    connect(&m_saveTimer, &QTimer::timeout, this, [this] {
        if (m_params.onChanged)
            m_params.onChanged(text());
    });

    m_ownEdit = true;
    edit->setPlainText(m_params.text);
    m_ownEdit = false;
    applyStyle();
    connect(edit->document(), &QTextDocument::contentsChanged, this, [this] {
        updateGeometry();
        if (!m_ownEdit)
            userEdited();
    });
}

BlockField::~BlockField()
{
    // A pending edit reaches the owner before the field goes.
    flushPending();
}

void BlockField::setParams(BlockFieldParams params)
{
    const QString previous = m_params.text;
    const bool restyle = params.style != m_params.style || params.multiline != m_params.multiline;
    m_params = std::move(params);
    if (restyle)
        applyStyle();
    if (m_edit->hasFocus())
        return;
    if (m_params.text != previous && m_params.text != text()) {
        m_ownEdit = true;
        m_edit->setPlainText(m_params.text);
        m_ownEdit = false;
        QTextCursor caret = m_edit->textCursor();
        caret.clearSelection();
        m_edit->setTextCursor(caret);
    }
}

QString BlockField::text() const { return m_edit->toPlainText(); }

std::optional<models::WritingTarget> BlockField::target() const
{
    if (!m_params.taskId || !m_params.page || !m_params.blockId)
        return std::nullopt;
    return models::WritingTarget{*m_params.taskId, *m_params.page, *m_params.blockId};
}

void BlockField::flushPending()
{
    if (!m_saveTimer.isActive())
        return;
    m_saveTimer.stop();
    if (m_params.onChanged)
        m_params.onChanged(text());
}

void BlockField::schedule() { m_saveTimer.start(); }

void BlockField::userEdited() { schedule(); }

void BlockField::focusChanged(bool focused)
{
    if (!focused)
        flushPending();
}

void BlockField::applyStyle()
{
    const BlockTextStyle style = m_params.style.value_or(BlockTextStyle{});
    QFont font = m_edit->font();
    font.setPixelSize(std::max(1, int(std::lround(style.size))));
    font.setWeight(style.weight);
    font.setItalic(style.italic);
    if (style.family)
        font.setFamily(*style.family);
    else if (const auto body = theme::AppTheme::currentBodyFamily())
        font.setFamily(*body);
    m_edit->setFont(font);
    m_edit->document()->setDefaultFont(font);

    const theme::TavrixColors& colors = theme::TavrixColors::dark();
    QPalette pal = m_edit->palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, style.color.value_or(theme::color(colors.text)));
    pal.setColor(QPalette::PlaceholderText, theme::color(colors.textFaint));
    m_edit->setPalette(pal);
    m_edit->setPlaceholderText(m_params.hint);

    static_cast<FieldEdit*>(m_edit)->oneLine = !m_params.multiline;
    m_edit->setLineWrapMode(m_params.multiline ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
    updateGeometry();
}

int BlockField::editHeight(int width) const
{
    QTextDocument* doc = m_edit->document();
    const qreal before = doc->textWidth();
    if (m_params.multiline)
        doc->setTextWidth(width);
    const int h = int(std::ceil(doc->size().height()));
    if (m_params.multiline)
        doc->setTextWidth(before);
    const int line = int(std::ceil(QFontMetricsF(m_edit->font()).height() + 2 * doc->documentMargin()));
    return std::max(h, line);
}

int BlockField::heightForWidth(int width) const { return editHeight(width); }

QSize BlockField::sizeHint() const { return {160, editHeight(std::max(1, width()))}; }

QSize BlockField::minimumSizeHint() const { return {40, editHeight(std::max(1, width()))}; }

void BlockField::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateGeometry();
}

void BlockField::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // An empty new block is ready for typing, unless another field holds
    // the caret.
    if (m_params.autofocus && !m_askedFocus) {
        m_askedFocus = true;
        QWidget* holder = QApplication::focusWidget();
        if (!holder || !qobject_cast<QTextEdit*>(holder))
            m_edit->setFocus(Qt::OtherFocusReason);
    }
}

bool BlockField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit) {
        switch (event->type()) {
        case QEvent::FocusIn: focusChanged(true); break;
        case QEvent::FocusOut: focusChanged(false); break;
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            if (!m_params.multiline && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
                // Enter hands the text over at once and keeps the caret; a
                // running pause is left to run.
                if (m_params.onChanged)
                    m_params.onChanged(text());
                return true;
            }
            break;
        }
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tavrin::widgets::page_blocks
