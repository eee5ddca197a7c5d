/*
 * Wraps a text editor for one piece of block text and turns its edits into whole-text callbacks.
 * Content changes of the document arrive in one handler, where m_ownEdit marks text the code puts
 * in itself; the rest starts the save timer and, in a field with a target, a mention scan. Focus
 * and key events are caught by an event filter on the editor: gaining focus publishes a formatting
 * controller, losing it flushes a pending save. The reported height is the editor's plus that of a
 * visible mention bar, so whatever changes either one must also ask for a new layout.
 */
#include "widgets/inspector/page_blocks/block_field.h"

#include "platform/base/debug_log.h"
#include "platform/reactive/provider_scope.h"
#include "state/settings/companion_settings_provider.h"
#include "theme/app_colors.h"
#include "theme/app_theme.h"
#include "widgets/inspector/writing_look.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QTextEdit>

#include <cmath>

namespace tavrin::widgets::page_blocks {

namespace {

constexpr int kSavePauseMs = 350;
constexpr int kBarGap = 6;
constexpr int kCaretWidth = 2;

// The field's editor: a one-line field keeps its text on one line (a pasted
// line break becomes a space), and the caret is drawn here, 2 px in the
// accent colour, since Qt draws it in the text colour.
class FieldEdit : public QTextEdit {
    Q_OBJECT

public:
    explicit FieldEdit(QWidget* parent) : QTextEdit(parent)
    {
        // Width 0 hides Qt's own caret, leaving the one that paintEvent() draws.
        setCursorWidth(0);
        // One on or off phase lasts half the platform's flash time: 1000 ms gives 500. A flash
        // time of 0 means no blinking; wake() then leaves the timer stopped and the caret stays
        // lit.
        m_blink.setInterval(std::max(250, QApplication::cursorFlashTime() / 2));
        connect(&m_blink, &QTimer::timeout, this, [this] {
            m_caretOn = !m_caretOn;
            updateCaret();
        });
        connect(this, &QTextEdit::cursorPositionChanged, this, [this] { wake(); });
        connect(this, &QTextEdit::textChanged, this, [this] { wake(); });
    }

    bool oneLine = true;
    QColor caretColor;

    bool caretShown() const { return hasFocus() && m_caretOn && !isReadOnly(); }
    QRect caretRect() const
    {
        const QRect r = cursorRect();
        return {r.left(), r.top(), kCaretWidth, r.height()};
    }

protected:
    void insertFromMimeData(const QMimeData* source) override
    {
        if (!source->hasText()) {
            QTextEdit::insertFromMimeData(source);
            return;
        }
        if (!oneLine) {
            inspector::insertPlain(this, source);
            return;
        }
        QString text = source->text();
        // The pair goes first so that it yields a single space: "a\r\nb" becomes "a b", while
        // replacing its two characters one by one would leave two spaces.
        text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        text.replace(u'\n', u' ').replace(u'\r', u' ');
        textCursor().insertText(text);
    }
    // Content without text, such as a bare image, is refused for both paste and drop.
    bool canInsertFromMimeData(const QMimeData* source) const override { return source->hasText(); }

    void paintEvent(QPaintEvent* event) override
    {
        QTextEdit::paintEvent(event);
        if (!caretShown())
            return;
        QPainter p(viewport());
        p.fillRect(caretRect(), caretColor);
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        // In a multi-line field breakLine() sees the key first, and the base class gets it when
        // that returns false.
        if (oneLine || !inspector::breakLine(this, event))
            QTextEdit::keyPressEvent(event);
    }
    void focusInEvent(QFocusEvent* event) override
    {
        QTextEdit::focusInEvent(event);
        wake();
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        QTextEdit::focusOutEvent(event);
        m_blink.stop();
        // Erases the caret: caretShown() is false without focus, so the repaint leaves it out.
        viewport()->update();
    }

private:
    // A moving caret shows at once and blinks from there.
    void wake()
    {
        updateCaret();
        m_caretOn = true;
        if (hasFocus() && QApplication::cursorFlashTime() > 0)
            m_blink.start();
        updateCaret();
    }
    void updateCaret() { viewport()->update(caretRect().adjusted(-1, -1, 1, 1)); }

    QTimer m_blink;
    bool m_caretOn = true;
};

// The cast holds because the constructor puts a FieldEdit into m_edit and nothing reassigns it;
// the header knows the editor just as a QTextEdit, since the class is local to this file.
FieldEdit* fieldEdit(QTextEdit* edit) { return static_cast<FieldEdit*>(edit); }

} // namespace

// The order matters here: the editor exists before the markup controller that works on its
// document, and text and look are in place before content changes are listened to.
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
    edit->installEventFilter(this);
    // The controller draws a markup field's look and makes the typing
    // tools' edits; without a look it draws plain text.
    m_markup = new LiveMarkupController(edit->document(), this);
    m_markup->trackInputMethod(edit);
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
    // A field made without a parent has no scope to look up yet; changeEvent() finds it once the
    // field is placed, and publishFocus() tries again if it is still unset.
    if (parent)
        m_scope = &ProviderScope::of(this);

    QPointer<BlockField> self(this);
    m_ref.setOnChange([self](WidgetRef::Phase) {
        if (!self)
            return;
        // A theme or writing font change restyles on the next turn, not in
        // the middle of the notifier's round.
        QMetaObject::invokeMethod(self, [self] {
            if (self)
                self->rebuildLook();
        }, Qt::QueuedConnection);
    });
    rebuildLook();
    // Connected after the first text and look are in, so that building the field does not count as
    // typing and start a save.
    connect(edit->document(), &QTextDocument::contentsChanged, this, [this] {
        updateGeometry();
        if (!m_ownEdit)
            userEdited();
    });
}

BlockField::~BlockField()
{
    // The editor is a child and is deleted by QWidget's destructor, after this class's members are
    // gone. Its document must not call back into them, so the connection ends here and the event
    // filter at the end of this body.
    disconnect(m_edit->document(), nullptr, this, nullptr);
    // The after-frame clean-ups run through the captured scope; once it has
    // gone, there is nothing left to clean.
    if (m_scope && !m_scope->container().isDisposed()) {
        if (const auto own = target()) {
            // Runs after the field is gone, hence the target captured by value. By then another
            // field may have become the last writing focus; the comparison keeps its entry and
            // clears just this field's own.
            state::onNextTurn(*m_scope, [own](ProviderContainer& c) {
                const auto current = c.read(state::lastWritingFocusProvider);
                if (current && current->target == *own)
                    c.read(state::lastWritingFocusProvider.notifier()).set(std::nullopt);
            });
        }
    }
    // A pending edit reaches the owner before the field goes.
    flushPending();
    if (m_scope && !m_scope->container().isDisposed())
        state::withdrawChannelLater(*m_scope, state::descriptionFormatControllerProvider, m_owner);
    m_edit->removeEventFilter(this);
}

void BlockField::setParams(BlockFieldParams params)
{
    const QString previous = m_params.text;
    // Compared before the move below overwrites the old values. A new text or callback alone
    // leaves this false and costs no rebuild of the look.
    const bool restyle = params.style != m_params.style || params.multiline != m_params.multiline
        || params.markup != m_params.markup || params.hint != m_params.hint;
    m_params = std::move(params);
    if (restyle)
        rebuildLook();
    if (target())
        ensureBar();
    // The new parameters, callback included, are already stored at this point; just the text shown
    // stays as the user has it.
    if (m_edit->hasFocus())
        return;
    // Both tests are needed. An owner that rebuilds with the same text as before must not undo
    // typing it has not received yet, and an owner that returns the text just handed over must not
    // reset the document: after typing "ab" and getting "ab" back, nothing happens.
    if (m_params.text != previous && m_params.text != text()) {
        m_ownEdit = true;
        m_edit->setPlainText(m_params.text);
        if (m_look)
            inspector::spaceLines(m_edit->document(), m_params.style && m_params.style->lineHeight
                                                          ? *m_params.style->lineHeight
                                                          : inspector::kWritingLineHeight);
        else if (m_params.style && m_params.style->lineHeight)
            inspector::spaceLines(m_edit->document(), *m_params.style->lineHeight);
        m_ownEdit = false;
        QTextCursor caret = m_edit->textCursor();
        caret.clearSelection();
        m_edit->setTextCursor(caret);
    }
}

QString BlockField::text() const { return m_edit->toPlainText(); }

void BlockField::replaceText(const QString& text)
{
    // Stopping the timer drops the pending edit, and applyOwn() keeps the change itself from
    // starting it again.
    m_saveTimer.stop();
    applyOwn([&](const MarkupEdit&) { return MarkupEdit{text, text.size(), text.size()}; });
}

std::optional<models::WritingTarget> BlockField::target() const
{
    if (!m_params.taskId || !m_params.page || !m_params.blockId)
        return std::nullopt;
    return models::WritingTarget{*m_params.taskId, *m_params.page, *m_params.blockId};
}

void BlockField::flushPending()
{
    // The running timer is the one mark of a pending edit, so stopping it before the callback also
    // prevents a second handover of the same text.
    if (!m_saveTimer.isActive())
        return;
    m_saveTimer.stop();
    if (m_params.onChanged)
        m_params.onChanged(text());
}

// Starting a running timer restarts it: keystrokes at 0 and 200 ms lead to one handover at 550 ms.
void BlockField::schedule() { m_saveTimer.start(); }

void BlockField::userEdited()
{
    schedule();
    if (target())
        scheduleMentionRefresh();
}

// ---- look ----

void BlockField::rebuildLook()
{
    // The watches belong to this pass; a change in a watched provider comes back through the
    // callback set in the constructor. A field without markup does not watch the settings here.
    WidgetRef::Pass pass(m_ref, WidgetRef::Phase::Build);
    m_colors = m_ref.watch(theme::appColorsProvider);
    if (m_params.markup) {
        m_settings = m_ref.watch(state::companionSettingsProvider);
        m_look = inspector::writingLook(m_colors, m_settings);
    } else {
        m_look.reset();
    }
    applyStyle();
    if (target())
        ensureBar();
}

// Chooses the font from the first source present: the explicit style, then the writing look of a
// markup field, then the 13 px default. The rest of the look follows from that choice, and the
// editor's wrapping from the multiline flag.
void BlockField::applyStyle()
{
    QFont font = m_edit->font();
    std::optional<double> lineHeight;
    QColor ink = theme::color(m_colors.text);
    if (m_params.style) {
        const BlockTextStyle& style = *m_params.style;
        // Pixel sizes are whole and must be above zero: 12.4 becomes 12, 12.5 becomes 13, and 0.3
        // is raised to 1.
        font.setPixelSize(std::max(1, int(std::lround(style.size))));
        font.setWeight(style.weight);
        font.setItalic(style.italic);
        font.setStrikeOut(style.strikeOut);
        if (style.family)
            font.setFamily(*style.family);
        else if (const auto body = theme::AppTheme::currentBodyFamily())
            font.setFamily(*body);
        if (style.color)
            ink = *style.color;
        lineHeight = style.lineHeight;
    } else if (m_look) {
        // A markup field writes in the writing font and size.
        font.setPixelSize(std::max(1, int(std::lround(m_look->textSize))));
        font.setWeight(QFont::Normal);
        font.setItalic(false);
        font.setStrikeOut(false);
        if (!m_look->fontFamily.isEmpty())
            font.setFamily(m_look->fontFamily);
        else if (const auto body = theme::AppTheme::currentBodyFamily())
            font.setFamily(*body);
        lineHeight = inspector::kWritingLineHeight;
    } else {
        font.setPixelSize(13);
        font.setWeight(QFont::Normal);
        font.setItalic(false);
        font.setStrikeOut(false);
        if (const auto body = theme::AppTheme::currentBodyFamily())
            font.setFamily(*body);
    }
    // Setting a font lays the text out again, so an unchanged one is skipped. The document gets it
    // too, as its default for text without a font of its own.
    if (font != m_edit->font()) {
        m_edit->setFont(font);
        m_edit->document()->setDefaultFont(font);
    }
    if (lineHeight)
        inspector::spaceLines(m_edit->document(), *lineHeight);

    QPalette pal = m_edit->palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, ink);
    pal.setColor(QPalette::PlaceholderText, theme::color(m_colors.textFaint));
    m_edit->setPalette(pal);
    m_edit->setPlaceholderText(m_params.hint);
    fieldEdit(m_edit)->caretColor = theme::color(m_colors.accent);

    if (m_look) {
        models::MarkupLook look = *m_look;
        // The controller draws with the same ink as the palette, so a style's colour also reaches
        // markup text. The size passed below is the style's unrounded one.
        look.text = ink.rgba();
        if (m_params.style) {
            look.textSize = m_params.style->size;
            if (m_params.style->family)
                look.fontFamily = *m_params.style->family;
        }
        m_markup->setLook(look);
    } else {
        m_markup->setLook(std::nullopt);
    }

    fieldEdit(m_edit)->oneLine = !m_params.multiline;
    const auto wrap = m_params.multiline ? QTextEdit::WidgetWidth : QTextEdit::NoWrap;
    if (m_edit->lineWrapMode() != wrap)
        m_edit->setLineWrapMode(wrap);
    m_edit->viewport()->update();
    updateGeometry();
}

// ---- typing tools ----

void BlockField::applyOwn(const std::function<MarkupEdit(const MarkupEdit&)>& rule)
{
    // textCursor() returns a copy, so the edited cursor has to be set back for the caret to move.
    // While m_ownEdit is set the change starts neither a save nor a mention scan; each caller
    // decides how the text is handed over.
    QTextCursor cursor = m_edit->textCursor();
    const MarkupEdit edit = rule(m_markup->selectionOf(cursor));
    m_ownEdit = true;
    m_markup->applyEdit(cursor, edit);
    m_edit->setTextCursor(cursor);
    m_ownEdit = false;
}

void BlockField::wrapSelection(const QString& marker)
{
    applyOwn([&](const MarkupEdit& e) { return toggleInlineMarker(e.text, e.selectionStart, e.selectionEnd, marker); });
    // applyOwn() kept the change from starting the timer, so the save is asked for here.
    schedule();
}

void BlockField::setLineSize(int level)
{
    if (!m_params.markup)
        return;
    applyOwn([&](const MarkupEdit& e) { return widgets::setLineSize(e.text, e.selectionStart, e.selectionEnd, level); });
    schedule();
}

void BlockField::toggleLinePrefix(const QString& kind)
{
    if (!m_params.markup)
        return;
    applyOwn([&](const MarkupEdit& e) {
        return widgets::toggleLinePrefix(e.text, e.selectionStart, e.selectionEnd, kind);
    });
    schedule();
}

// ---- mentions ----

void BlockField::ensureBar()
{
    const auto own = target();
    // The bar is made once and then kept; later calls return here.
    if (!own || m_bar)
        return;
    QPointer<BlockField> self(this);
    m_bar = new TavMentionBar(own->taskId, [self](const models::TavMention& mention, const data::TaskBlock& task) {
        if (self)
            self->linkTo(mention, task);
    }, this);
    layOut();
}

void BlockField::scheduleMentionRefresh()
{
    if (m_refreshScheduled)
        return;
    m_refreshScheduled = true;
    // After the keystroke's frame, so a burst of typing scans once.
    QPointer<BlockField> self(this);
    QMetaObject::invokeMethod(this, [self] {
        if (!self)
            return;
        // Cleared before the scan, so that a change arriving during it can queue another one.
        self->m_refreshScheduled = false;
        self->refreshMention();
    }, Qt::QueuedConnection);
}

void BlockField::refreshMention()
{
    // Checked again because the parameters may have changed between the keystroke and this queued
    // call.
    if (!target())
        return;
    if (m_mentions.refresh(text(), m_edit->textCursor()))
        showMention();
}

void BlockField::showMention()
{
    ensureBar();
    if (!m_bar)
        return;
    m_bar->setMention(m_mentions.mention());
    layOut();
    updateGeometry();
}

void BlockField::linkTo(const models::TavMention& mention, const data::TaskBlock& task)
{
    if (!target() || !m_mentions.isOpen(mention))
        return; // typed on meanwhile: its offsets no longer hold
    // The rule works on the text as it is now; the check above makes sure that the mention's
    // offsets still fit it.
    applyOwn([&](const MarkupEdit& e) { return MentionWatch::linked(e.text, mention, task.title, task.id); });
    m_mentions.close();
    showMention();
    m_edit->setFocus(Qt::OtherFocusReason);
    // Handed over now: the link is no typing to wait for.
    m_saveTimer.stop();
    if (m_params.onChanged)
        m_params.onChanged(text());
}

// ---- focus and the tool bar ----

void BlockField::focusChanged(bool focused, bool popup)
{
    if (focused) {
        publishFocus();
        return;
    }
    // A popup (a tool bar menu) takes the caret for a moment: the tools
    // stay bound to this field.
    if (!popup)
        withdrawFocus();
    // Runs for a popup as well: the tools stay bound, but typed text is not held back while a menu
    // is open.
    flushPending();
}

void BlockField::publishFocus()
{
    if (!m_scope)
        m_scope = &ProviderScope::of(this);
    if (!m_scope || m_scope->container().isDisposed())
        return;
    QPointer<BlockField> self(this);
    state::DescriptionFormatController controller;
    controller.owner = m_owner;
    controller.wrapSelection = [self](const QString& marker) {
        if (self)
            self->wrapSelection(marker);
    };
    // Without markup both line tools stay unset in the published controller, which matches the
    // early returns in the methods themselves.
    if (m_params.markup) {
        controller.setLineSize = [self](int level) {
            if (self)
                self->setLineSize(level);
        };
        controller.toggleLinePrefix = [self](const QString& kind) {
            if (self)
                self->toggleLinePrefix(kind);
        };
    }
    ProviderContainer& c = m_scope->container();
    state::publishChannel(c, state::descriptionFormatControllerProvider, std::move(controller));
    if (const auto own = target()) {
        const std::optional<state::WritingFocus> focus(state::WritingFocus{*own});
        // The value is set just when it differs, so returning to the same block causes no needless
        // change.
        if (c.read(state::lastWritingFocusProvider) != focus)
            c.read(state::lastWritingFocusProvider.notifier()).set(focus);
    }
}

void BlockField::withdrawFocus()
{
    // Withdraws the format controller alone. The last writing focus outlives the loss of focus and
    // is cleared when the field is destroyed.
    if (m_scope)
        state::withdrawChannel(m_scope->container(), state::descriptionFormatControllerProvider, m_owner);
}

// ---- geometry ----

int BlockField::barHeight() const
{
    // The gap counts as part of the bar: a bar 40 px high takes 46. In a field 100 px high
    // layOut() then gives the editor 54 px and puts the bar at y = 60 with its full 40. A hidden
    // bar takes nothing.
    return m_bar && !m_bar->isHidden() ? kBarGap + m_bar->sizeHint().height() : 0;
}

int BlockField::editHeight(int width) const
{
    QTextDocument* doc = m_edit->document();
    // Asking for the height at another width must not disturb the text on screen, so the
    // document's own width is remembered and put back after measuring. A one-line field does not
    // wrap and needs no measuring.
    const qreal before = doc->textWidth();
    // Setting a width lays the whole text out again, even an equal one.
    const bool measure = m_params.multiline && before != width;
    if (measure)
        doc->setTextWidth(width);
    const int h = int(std::ceil(doc->size().height()));
    if (measure)
        doc->setTextWidth(before);
    // The least height is one line plus the document margin above and below: a font height of 15.2
    // with margins of 1 gives 17.2, rounded up to 18.
    const int line = int(std::ceil(QFontMetricsF(m_edit->font()).height() + 2 * doc->documentMargin()));
    return std::max(h, line);
}

void BlockField::layOut()
{
    const int w = std::max(1, width());
    const int barH = barHeight();
    m_edit->setGeometry(0, 0, w, std::max(1, height() - barH));
    if (m_bar && !m_bar->isHidden())
        m_bar->setGeometry(0, height() - barH + kBarGap, w, barH - kBarGap);
}

int BlockField::heightForWidth(int width) const { return editHeight(width) + barHeight(); }

// The height depends on the wrapping, so the hint is worked out at the present width, not at the
// 160 it names.
QSize BlockField::sizeHint() const { return {160, heightForWidth(std::max(1, width()))}; }

QSize BlockField::minimumSizeHint() const { return {40, heightForWidth(std::max(1, width()))}; }

void BlockField::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layOut();
    // A new width can wrap the text into more or fewer lines, which changes the height the parent
    // should give.
    updateGeometry();
}

void BlockField::changeEvent(QEvent* event)
{
    // Placed under another window: that window's holders.
    if (event->type() == QEvent::ParentChange && parentWidget())
        m_scope = &ProviderScope::of(this);
    QWidget::changeEvent(event);
}

void BlockField::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    layOut();
    // An empty new block is ready for typing, unless another field holds
    // the caret.
    if (m_params.autofocus && !m_askedFocus) {
        // Set even when another text editor keeps the caret, so a later show does not ask again.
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
        case QEvent::FocusIn:
            focusChanged(true, false);
            break;
        case QEvent::FocusOut:
            focusChanged(false, static_cast<QFocusEvent*>(event)->reason() == Qt::PopupFocusReason);
            break;
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress: {
            // Qt sends ShortcutOverride ahead of the KeyPress for the same key, so the mention
            // code is offered both. The bar is refreshed on the press alone, and a key it handles
            // does not reach the editor.
            if (target() && m_mentions.handleKey(event)) {
                if (event->type() == QEvent::KeyPress)
                    showMention();
                return true;
            }
            if (event->type() != QEvent::KeyPress)
                break;
            auto* key = static_cast<QKeyEvent*>(event);
            // Taking the key here keeps the editor from inserting a line break. Modifiers are not
            // looked at, so Shift+Enter acts the same.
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

bool BlockField::event(QEvent* event)
{
    if (event->type() == QEvent::LayoutRequest) {
        // The mention bar grew or shrank with its results.
        layOut();
        updateGeometry();
    }
    return QWidget::event(event);
}

} // namespace tavrin::widgets::page_blocks

#include "block_field.moc"
