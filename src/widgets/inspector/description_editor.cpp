/*
 * Edits the markup text of a task's notes or of one of its pages, with a preview, a mention bar
 * and a small corner bar. Typing restarts a short timer, and save() hands over the new text
 * together with the text it was based on; tool edits pass through applyOwn() and end in the same
 * timer. Stored text comes back through setContext(), which leaves a focused field alone unless an
 * undo or the history sheet has asked for the stored text. Pending text has to be flushed before
 * stored text is let in, or the typed part could be replaced unsaved. layOut() fills the list of
 * bar items that painting, clicks and tooltips all read.
 */
#include "widgets/inspector/description_editor.h"

#include "data/app_database.h"
#include "models/pages/block_page.h"
#include "models/pages/page_block.h"
#include "models/text/block_link.h"
#include "platform/base/errors.h"
#include "platform/reactive/provider_scope.h"
#include "state/repository/task_repository.h"
#include "state/repository/task_repository_provider.h"
#include "state/settings/companion_settings_provider.h"
#include "theme/app_colors.h"
#include "theme/app_theme.h"
#include "widgets/common/pickers.h"
#include "widgets/inspector/inspector_fonts.h"
#include "widgets/inspector/version_history.h"
#include "widgets/inspector/writing_look.h"
#include "widgets/theme/icon_font.h"

#include <QAbstractTextDocumentLayout>
#include <QFocusEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolTip>

#include <algorithm>

namespace tavrin::widgets::inspector {

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

// Qt sends ShortcutOverride ahead of the key press, and a shortcut may then swallow the press, so
// both are recognised. Ctrl+Y is tested on its own because the platform's standard redo keys need
// not include it.
bool isUndoKey(QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    return key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo)
        || (key->key() == Qt::Key_Y && key->modifiers() == Qt::ControlModifier);
}

// The pause after the last change before a save: changes at 0 and 300 ms lead to one save at 700
// ms.
constexpr int kSaveMs = 400;
constexpr double kLineHeight = kWritingLineHeight;
constexpr int kBarStrip = 28;   // kept free under the last line for the corner bar
constexpr int kPadX = 10;
constexpr int kPadTop = 8;
constexpr int kPreviewMin = 72;
constexpr double kButton = 24;

// Blends each channel in a straight line, alpha included: t = 0 gives a, t = 1 gives b. An opaque
// a and a b with alpha 0.48 meet at alpha 0.74 for t = 0.5.
QColor mix(quint32 a, const QColor& b, double t)
{
    const QColor x = theme::color(a);
    return QColor::fromRgbF(float(x.redF() + (b.redF() - x.redF()) * t), float(x.greenF() + (b.greenF() - x.greenF()) * t),
                            float(x.blueF() + (b.blueF() - x.blueF()) * t),
                            float(x.alphaF() + (b.alphaF() - x.alphaF()) * t));
}

} // namespace

// ---- the field ----

WritingField::WritingField(QWidget* parent) : QTextEdit(parent)
{
    setObjectName(s("WritingField"));
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    // The field does not scroll visibly: it asks for the height of its whole text, and an outer
    // scroll area does the moving.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    viewport()->setAutoFillBackground(false);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    setPalette(pal);
    document()->setDocumentMargin(2);
    m_markup = new LiveMarkupController(document(), this);
    m_markup->trackInputMethod(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void WritingField::setLook(const models::MarkupLook& look)
{
    // An equal look ends here, as the steps below format and lay out the whole document again.
    if (m_look == look)
        return;
    m_look = look;
    QFont f = px(look.textSize);
    // A family chosen in the look wins; without one the application's body family is used, and
    // failing that the family px() gave.
    if (!look.fontFamily.isEmpty())
        f.setFamily(look.fontFamily);
    else if (const auto body = theme::AppTheme::currentBodyFamily())
        f.setFamily(*body);
    setFont(f);
    document()->setDefaultFont(f);
    QPalette pal = palette();
    pal.setColor(QPalette::Text, theme::color(look.text));
    setPalette(pal);
    m_markup->setLook(look);
    spaceLines();
    updateGeometry();
}

void WritingField::spaceLines() { inspector::spaceLines(document(), kLineHeight); }

// setPlainText() replaces the blocks and resets the cursor, so the line spacing is applied again
// and the caret put back. The old position is clamped to the new text: a caret at 12 in a text now
// 8 long ends at 8.
void WritingField::takeText(const QString& text)
{
    const int caret = textCursor().position();
    setPlainText(text);
    spaceLines();
    QTextCursor c = textCursor();
    c.setPosition(std::clamp(caret, 0, int(text.size())));
    setTextCursor(c);
}

int WritingField::minimumHeight() const
{
    // Room for three lines plus the document margin above and below, so an empty field still looks
    // like a place to write.
    const QFontMetricsF m(font());
    return int(std::ceil(m.height() * kLineHeight * 3 + 2 * document()->documentMargin()));
}

int WritingField::heightForWidth(int width) const
{
    QTextDocument* doc = document();
    const qreal before = doc->textWidth();
    // Setting a width lays the whole text out again, even an equal one:
    // only another width is laid out, and put back.
    if (before == width)
        return std::max(int(std::ceil(doc->size().height())), minimumHeight());
    doc->setTextWidth(width);
    const int h = int(std::ceil(doc->size().height()));
    doc->setTextWidth(before);
    return std::max(h, minimumHeight());
}

QSize WritingField::sizeHint() const { return {200, heightForWidth(std::max(1, width()))}; }
QSize WritingField::minimumSizeHint() const { return {60, minimumHeight()}; }

// The second argument tells a popup's focus change from a real one; the editor treats the two
// differently. The base class runs first, so the callback finds the field's focus state settled.
void WritingField::focusInEvent(QFocusEvent* event)
{
    QTextEdit::focusInEvent(event);
    if (onFocus)
        onFocus(true, event->reason() == Qt::PopupFocusReason);
}

void WritingField::focusOutEvent(QFocusEvent* event)
{
    QTextEdit::focusOutEvent(event);
    if (onFocus)
        onFocus(false, event->reason() == Qt::PopupFocusReason);
}

void WritingField::keyPressEvent(QKeyEvent* event)
{
    // A key that breakLine() has handled must not reach the base class, which would act on it a
    // second time.
    if (!breakLine(this, event))
        QTextEdit::keyPressEvent(event);
}

void WritingField::insertFromMimeData(const QMimeData* source) { insertPlain(this, source); }

// ---- the editor ----

DescriptionEditor::DescriptionEditor(const SectionContext& context, QWidget* parent)
    : SectionView(parent), m_context(context)
{
    setObjectName(s("DescriptionEditor"));
    setMouseTracking(true);
    m_scope = &ProviderScope::of(this);
    m_field = new WritingField(this);
    m_field->setPlaceholderText(s("Add notes, context, links\u2026 (type / for blocks, [[ or @ to link)"));
    // The first text is set before the signals are connected, so loading it starts no save.
    // m_lastText is what handleTyping() compares with, m_basis what the next save names as its
    // origin.
    m_lastText = context.pageText;
    m_basis = context.pageText;
    m_field->takeText(context.pageText);
    m_words = wordCountLabel(context.pageText);
    // The filter lets the editor see undo keys and mention keys before the field does.
    m_field->installEventFilter(this);
    m_field->onFocus = [this](bool focused, bool popup) {
        // A popup (a tool bar menu, a picker) leaves the selection to the
        // tools; only the save is made now.
        if (popup) {
            flushPending();
            return;
        }
        focusChanged(focused);
    };
    connect(m_field, &QTextEdit::textChanged, this, [this] { handleTyping(); });
    connect(m_field, &QTextEdit::cursorPositionChanged, this, [this] { scheduleMentionRefresh(); });
    connect(m_field, &QTextEdit::selectionChanged, this, [this] { scheduleMentionRefresh(); });
    // A text that grows or shrinks changes the height this widget wants, so the parent layout is
    // told as well.
    connect(m_field->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this, [this] {
        layOut();
        updateGeometry();
    });

    // Single shot and restarted by each change: an active timer is also the mark that there is
    // unsaved text, which flushPending() relies on.
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(kSaveMs);
    connect(&m_saveTimer, &QTimer::timeout, this, [this] { save(); });

    m_focusLook.setDuration(120);
    connect(&m_focusLook, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_focusAmount = v.toDouble();
        update();
    });

    QPointer<DescriptionEditor> self(this);
    m_bar = makeMentionBar(context.task.id, [self](const models::TavMention& mention, const data::TaskBlock& task) {
        if (self)
            self->linkTo(mention, task);
    }, this);

    // The rebuild is queued and does not run inside the change notice itself; by then the editor
    // may be gone, hence the second check.
    m_ref.setOnChange([self](WidgetRef::Phase) {
        if (!self)
            return;
        QMetaObject::invokeMethod(self, [self] {
            if (self)
                self->rebuildLook();
        }, Qt::QueuedConnection);
    });
    rebuildLook();
}

DescriptionEditor::~DescriptionEditor()
{
    // The field goes first, without telling this half-gone editor.
    m_field->onFocus = nullptr;
    // Tearing the field down can still emit signals, and their handlers would use members that are
    // going away.
    disconnect(m_field, nullptr, this, nullptr);
    disconnect(m_field->document()->documentLayout(), nullptr, this, nullptr);
    if (m_field->hasFocus())
        withdrawFormatController();
    if (m_scope)
        state::withdrawChannelLater(*m_scope, state::descriptionFormatControllerProvider, m_owner);
    // The last typed text is saved here, and save() reads it from the field, so this has to come
    // before the delete.
    flushPending();
    // Deleted by hand: left to QWidget's destructor, the field would outlive this class's members,
    // the context and timer among them.
    delete m_field;
    m_field = nullptr;
}

QString DescriptionEditor::text() const { return m_field->toPlainText(); }

void DescriptionEditor::rebuildLook()
{
    // The providers are watched within this pass; a change in either of them brings the callback
    // set in the constructor, which queues this method again.
    WidgetRef::Pass pass(m_ref, WidgetRef::Phase::Build);
    m_colors = m_ref.watch(theme::appColorsProvider);
    m_settings = m_ref.watch(state::companionSettingsProvider);
    m_look = writingLook(m_colors, m_settings);
    QPalette pal = m_field->palette();
    pal.setColor(QPalette::PlaceholderText, theme::withOpacity(m_colors.textFaint, 0.72));
    m_field->setPalette(pal);
    m_field->setLook(m_look);
    layOut();
    update();
}

// Text counts as incoming when it differs from the last context's or, while stored text is wanted,
// from the field's. With "A" as the last context and "AB" saved since, an undo brings "A" again:
// only the second test notices it.
void DescriptionEditor::setContext(const SectionContext& context)
{
    // After an undo the stored text may come back to what the last context
    // said, the saved step between them never seen: the field is compared.
    const bool fromOutside =
        context.pageText != m_context.pageText || (m_takeIncoming && context.pageText != text());
    // Taken even if the text is not, so that saves use the current writers and task.
    m_context = context;
    if (!fromOutside)
        return;
    // A focused field keeps its own text: its next save names the basis it
    // last took, so the text written meanwhile is kept as a version.
    if (m_field->hasFocus() && !m_takeIncoming)
        return;
    if (text() != context.pageText) {
        // A pending save would write the text that is just being replaced.
        m_saveTimer.stop();
        m_ownEdit = true;
        // Set before the field takes the text, so handleTyping() finds no difference and starts no
        // save for text that came from the store.
        m_lastText = context.pageText;
        m_field->takeText(context.pageText);
        m_ownEdit = false;
        m_words = wordCountLabel(context.pageText);
        layOut();
        update();
    }
    // Also moved when the field already shows this text, such as after its own save came back: the
    // next save then names what is stored now.
    m_basis = context.pageText;
}

void DescriptionEditor::setPreview(bool preview)
{
    if (m_preview == preview)
        return;
    m_preview = preview;
    if (preview && m_field->hasFocus())
        m_field->clearFocus(); // flushes and withdraws like any focus loss
    // Covers a change made without focus, such as a link put in from the bar. It does nothing if
    // the focus loss above has saved already.
    flushPending();
    m_field->setVisible(!preview);
    layOut();
    updateGeometry();
    update();
}

// ---- typing and saving ----

void DescriptionEditor::handleTyping()
{
    // Runs on each textChanged, which Qt also emits when only formats change; the comparison with
    // m_lastText sorts those out.
    const QString now = text();
    if (now == m_lastText)
        return; // a change of format only
    const QString previous = m_lastText;
    m_lastText = now;
    // Typing by the user ends the wish for stored text and the listening for undos, or a late read
    // could overwrite what was just typed. The editor's own edits leave both as they are.
    if (!m_ownEdit) {
        m_takeIncoming = false;
        m_undoSteps.cancel();
    }
    if (m_field->hasFocus()) {
        m_revealPending = true;
        QPointer<DescriptionEditor> self(this);
        // Queued, so that the layout caused by the new text has a chance to run before the caret's
        // place is measured.
        QMetaObject::invokeMethod(this, [self] {
            if (self)
                self->revealCaret();
        }, Qt::QueuedConnection);
    }
    const QString words = wordCountLabel(now);
    // The label's width decides where its bar item starts, so the bar is laid out again only when
    // the label reads differently.
    if (words != m_words) {
        m_words = words;
        layOut();
        update();
    }
    scheduleSave();
    scheduleMentionRefresh();
    // Only growth by exactly one character counts as a typed "/", so a longer paste or a deletion
    // opens no picker. From "a\n" to "a\n/" the size goes from 2 to 3, the caret is at 3, and the
    // slash is at 2.
    if (m_ownEdit || now.size() != previous.size() + 1)
        return;
    const int caret = m_field->textCursor().position();
    if (caret > 0 && caret <= now.size() && now[caret - 1] == u'/')
        fireAndLog(s("adding a page block"), handleSlash(caret - 1));
}

void DescriptionEditor::scheduleSave() { m_saveTimer.start(); }

void DescriptionEditor::flushPending()
{
    // Without a running timer there is nothing new, so calling this on each focus loss or popup
    // costs no write.
    if (m_saveTimer.isActive())
        save();
}

void DescriptionEditor::save()
{
    m_saveTimer.stop();
    const QString now = text();
    // The basis lets the receiver see which text this one was written over. Typing "AB" over a
    // stored "A" passes "AB" with "A"; the next save then names "AB".
    if (m_context.writes && m_context.writes->description)
        m_context.writes->description(now, m_basis);
    m_basis = now;
}

// The one way for tools to change the text: the rule gets the text with its selection and returns
// both anew. Until the field has had focus or a tool has run, its cursor says nothing about where
// the user wants the edit, so a null cursor is passed instead.
void DescriptionEditor::applyOwn(const std::function<MarkupEdit(const MarkupEdit&)>& rule)
{
    QTextCursor cursor = m_selectionValid ? m_field->textCursor() : QTextCursor();
    const MarkupEdit edit = rule(m_field->markup()->selectionOf(cursor));
    // While this is set, handleTyping() neither drops the wish for stored text nor takes an
    // inserted "/" for a typed one.
    m_ownEdit = true;
    m_field->markup()->applyEdit(cursor, edit);
    // The cursor carries the selection the rule asked for, so a second tool tap works on the same
    // words.
    m_field->setTextCursor(cursor);
    m_ownEdit = false;
    m_selectionValid = true;
    m_lastText = text();
    scheduleSave();
}

void DescriptionEditor::wrapSelection(const QString& marker)
{
    applyOwn([&](const MarkupEdit& e) { return toggleInlineMarker(e.text, e.selectionStart, e.selectionEnd, marker); });
}

void DescriptionEditor::setLineSize(int level)
{
    // The widgets:: prefix picks the free function; without it the name would find this member.
    applyOwn([&](const MarkupEdit& e) { return widgets::setLineSize(e.text, e.selectionStart, e.selectionEnd, level); });
}

void DescriptionEditor::toggleLinePrefix(const QString& kind)
{
    applyOwn([&](const MarkupEdit& e) { return widgets::toggleLinePrefix(e.text, e.selectionStart, e.selectionEnd, kind); });
}

Task<void> DescriptionEditor::handleSlash(qsizetype at)
{
    // The editor can be destroyed while the picker is open, so after the wait only self may be
    // used, and only once it has been checked.
    QPointer<DescriptionEditor> self(this);
    {
        const QString before = text();
        // The slash has to start the text or a line: in "a\n/" the one at 2 follows a line break
        // and counts, in "and/or" the one at 3 does not.
        if (at < 0 || at >= before.size() || (at > 0 && before[at - 1] != u'\n'))
            co_return; // a "/" inside a line is plain text
    }
    const std::optional<models::PageBlockKind> kind = co_await showBlockKindPicker(this);
    if (!self || !kind)
        co_return;
    {
        // The text could change while the picker was open, so the position is checked again before
        // anything is removed.
        const QString now = self->text();
        if (at >= now.size() || now[at] != u'/')
            co_return; // edited meanwhile: the "/" stays what it is
    }
    // Takes out just the slash and leaves the caret where it stood: "a\n/" with the slash at 2
    // becomes "a\n" with the caret at 2.
    self->applyOwn([at](const MarkupEdit& e) {
        MarkupEdit out{e.text, at, at};
        out.text.remove(at, 1);
        return out;
    });
    // Saved at once and not by the timer, so the text without its slash is handed over before the
    // block edit.
    self->save();
    const auto writes = self->m_context.writes;
    if (writes && writes->editBlocks) {
        const models::PageBlockKind chosen = *kind;
        // On the blocks as stored when the edit runs: one added meanwhile stays.
        writes->editBlocks([chosen](const QList<models::PageBlock>& blocks) {
            // The new block goes in front of the stored ones, which keep their order.
            QList<models::PageBlock> out{models::blankPageBlock(chosen)};
            out.append(blocks);
            return out;
        });
    }
    self->m_field->setFocus(Qt::OtherFocusReason);
}

Task<void> DescriptionEditor::insertLink()
{
    QPointer<DescriptionEditor> self(this);
    const std::optional<data::TaskBlock> task = co_await showBlockLinkPicker(this, m_context.task.id);
    if (!self || !task)
        co_return;
    const QString token = models::BlockLink::token(task->title, task->id);
    // The selection is read after the picker has closed and is replaced by the token. With 3 to 7
    // selected and a token of 10 characters, four characters go and the caret lands at 13.
    self->applyOwn([&token](const MarkupEdit& e) {
        MarkupEdit out = e;
        out.text.replace(e.selectionStart, e.selectionEnd - e.selectionStart, token);
        out.selectionStart = out.selectionEnd = e.selectionStart + token.size();
        return out;
    });
}

Task<void> DescriptionEditor::showHistory()
{
    QPointer<DescriptionEditor> self(this);
    // Typed text is stored first: the next step allows stored text into the field even while it
    // has focus.
    flushPending();
    // A version put back is the user's own text to see, focused or not,
    // and it may land after the sheet gave the focus back.
    takeStoredText();
    co_await showVersionHistory(this, m_context.task.id, m_context.page);
    // Asked for again because typing while the sheet was open would have ended the first request.
    if (self)
        self->takeStoredText();
}

void DescriptionEditor::takeStoredText()
{
    // Stays set until the user types; until then setContext() may replace the text of a focused
    // field.
    m_takeIncoming = true;
    // One listener is enough, so repeated undo keys do not add more.
    if (m_undoSteps.active() || !m_scope || m_scope->container().isDisposed())
        return;
    // The panel hears of the stored text only when its row reads otherwise
    // than before, and an undo can bring back the very row it showed last.
    QPointer<DescriptionEditor> self(this);
    // Each change of the undo state triggers a fresh read of the row, as long as the user has not
    // typed since.
    m_undoSteps = m_scope->container().listen(state::undoManagerProvider, [self](const state::UndoState&) {
        if (self && self->m_takeIncoming)
            fireAndLog(s("reading the notes back"), self->readStoredText());
    });
}

Task<void> DescriptionEditor::readStoredText()
{
    QPointer<DescriptionEditor> self(this);
    auto repo = m_scope && !m_scope->container().isDisposed()
        ? m_scope->container().read(state::taskRepositoryProvider)
        : nullptr;
    if (!repo)
        co_return;
    // Copied before the wait, since the context can be replaced while the row is read.
    const QString id = m_context.task.id;
    const std::optional<data::TaskBlock> row = co_await repo->database()->getBlock(id);
    // The flag is checked once more: if the user typed during the read, the result is dropped.
    if (!self || !row || !self->m_takeIncoming)
        co_return;
    // Stays empty when the page is not found or its data cannot be read, and the field then keeps
    // its text.
    std::optional<QString> stored;
    if (self->m_context.pageId.isEmpty()) {
        stored = row->description;
    } else {
        try {
            for (const models::BlockPage& page : models::TaskBlockX::additionalPages(*row))
                if (page.id == self->m_context.pageId)
                    stored = page.description;
        } catch (const FormatError&) {
            // Unreadable pages: the panel leaves them as stored, and so does the field.
        }
    }
    if (!stored || *stored == self->text())
        co_return;
    // Goes through setContext() with only the text exchanged, so the timer, the basis and the word
    // label follow the same path as any other incoming text.
    SectionContext context = self->m_context;
    context.pageText = *stored;
    self->setContext(context);
}

void DescriptionEditor::linkTo(const models::TavMention& mention, const data::TaskBlock& task)
{
    if (!m_mentions.isOpen(mention))
        return; // typed on meanwhile: its offsets no longer hold
    // The result replaces the text through applyOwn(), so it is saved like other tool edits.
    applyOwn([&](const MarkupEdit& e) { return MentionWatch::linked(e.text, mention, task.title, task.id); });
    m_mentions.close();
    if (m_bar) {
        m_bar->setMention(std::nullopt);
        updateGeometry();
        layOut();
    }
    m_field->setFocus(Qt::OtherFocusReason);
}

// ---- mentions ----

void DescriptionEditor::scheduleMentionRefresh()
{
    // One keystroke can change the text, the caret and the selection, each with its own signal;
    // the flag folds them into a single refresh.
    if (m_refreshScheduled)
        return;
    m_refreshScheduled = true;
    QPointer<DescriptionEditor> self(this);
    QMetaObject::invokeMethod(this, [self] {
        if (!self)
            return;
        // Cleared before the refresh, so a change made during it can schedule another.
        self->m_refreshScheduled = false;
        self->refreshMention();
    }, Qt::QueuedConnection);
}

void DescriptionEditor::refreshMention()
{
    if (!m_field->hasFocus()) {
        // Text that changed without the field (an undo, a version put back)
        // opens no mention, and closes the one open.
        if (!m_mentions.mention())
            return;
        m_mentions.close();
    } else if (!m_mentions.refresh(text(), m_field->textCursor())) {
        return;
    }
    if (m_bar) {
        m_bar->setMention(m_mentions.mention());
        updateGeometry();
        layOut();
    }
}

bool DescriptionEditor::eventFilter(QObject* watched, QEvent* event)
{
    // Serves two objects: the field, and the scrolled content that revealCaret() registers. A
    // resize of the content matters only while a caret still has to be brought into view.
    if (watched == m_scrolled && event->type() == QEvent::Resize && m_revealPending) {
        // Once the content has placed its sections at the new size.
        QPointer<DescriptionEditor> self(this);
        QMetaObject::invokeMethod(this, [self] {
            if (self && self->m_revealPending)
                self->revealCaret();
        }, Qt::QueuedConnection);
    }
    // This does not consume the key, so the undo itself still happens. The override and the press
    // can both arrive here; the second finds nothing left to flush.
    if (watched == m_field && isUndoKey(event)) {
        // The undo goes to the stored text: what was typed is stored first,
        // and the field then shows what the undo leaves.
        flushPending();
        takeStoredText();
    }
    // A key used by the open mention stops here, or the field would also act on it.
    if (watched == m_field && m_mentions.handleKey(event)) {
        if (event->type() == QEvent::KeyPress && m_bar) {
            m_bar->setMention(std::nullopt);
            updateGeometry();
            layOut();
        }
        return true;
    }
    return SectionView::eventFilter(watched, event);
}

void DescriptionEditor::revealCaret()
{
    QScrollArea* area = nullptr;
    // The nearest enclosing scroll area is looked up each time, since the editor can be placed
    // under another parent.
    for (QWidget* w = parentWidget(); w && !area; w = w->parentWidget())
        area = qobject_cast<QScrollArea*>(w);
    QWidget* content = area ? area->widget() : nullptr;
    // With no area to scroll or no focus the request is dropped, or later resizes would keep
    // moving the view.
    if (!content || !content->isAncestorOf(this) || !m_field->hasFocus()) {
        m_revealPending = false;
        return;
    }
    // The content is filtered for resizes, and the former one is released so that it no longer
    // triggers anything here.
    if (m_scrolled != content) {
        if (m_scrolled)
            m_scrolled->removeEventFilter(this);
        m_scrolled = content;
        content->installEventFilter(this);
    }
    // Where the caret stands in the whole text, whatever the field scrolled
    // inside itself while it was shorter than its text.
    const QRect caret = m_field->cursorRect();
    // cursorRect() is relative to the visible part, so the scroll offset is added: a caret at 40
    // in a field scrolled by 100 stands at 140 in the text.
    const QPoint inText = caret.center()
        + QPoint(m_field->horizontalScrollBar()->value(), m_field->verticalScrollBar()->value());
    const QPoint at = m_field->viewport()->mapTo(content, QPoint(0, 0)) + inText;
    // The vertical margin keeps the line and the bar strip under it in view: a caret 18 high asks
    // for 18 + 28 = 46.
    area->ensureVisible(at.x(), at.y(), 0, caret.height() + kBarStrip);
    // Done once the caret is in view; until then (the content has not grown
    // to the field's new height yet) the area's next resize of it tries again.
    if (area->viewport()->rect().contains(content->mapTo(area->viewport(), at)))
        m_revealPending = false;
}

// ---- focus and the tool bar ----

void DescriptionEditor::focusChanged(bool focused)
{
    m_focusLook.stop();
    // Starts from the amount now shown, so a focus lost halfway, say at 0.4, fades from there
    // without a jump.
    m_focusLook.setStartValue(m_focusAmount);
    m_focusLook.setEndValue(focused ? 1.0 : 0.0);
    m_focusLook.start();
    if (focused) {
        m_selectionValid = true;
        publishFormatController();
        scheduleMentionRefresh();
    } else {
        // Without focus there is no caret to follow, so a later resize must not scroll the view.
        m_revealPending = false;
        withdrawFormatController();
        flushPending();
    }
}

// Offers the formatting tools of the focused field to a tool bar elsewhere. The callbacks hold a
// guarded pointer, so one called after the editor is gone does nothing; the owner is the same one
// that is named on withdrawal.
void DescriptionEditor::publishFormatController()
{
    if (!m_scope || m_scope->container().isDisposed())
        return;
    QPointer<DescriptionEditor> self(this);
    state::DescriptionFormatController controller;
    controller.owner = m_owner;
    controller.wrapSelection = [self](const QString& marker) {
        if (self)
            self->wrapSelection(marker);
    };
    controller.setLineSize = [self](int level) {
        if (self)
            self->setLineSize(level);
    };
    controller.toggleLinePrefix = [self](const QString& kind) {
        if (self)
            self->toggleLinePrefix(kind);
    };
    state::publishChannel(m_scope->container(), state::descriptionFormatControllerProvider, std::move(controller));
}

void DescriptionEditor::withdrawFormatController()
{
    if (m_scope)
        state::withdrawChannel(m_scope->container(), state::descriptionFormatControllerProvider, m_owner);
}

// ---- the corner bar ----

void DescriptionEditor::openFontMenu()
{
    // The callback keeps its own shared pointer, so the repository stays alive as long as the menu
    // can still save. Without a repository a choice is not stored.
    std::shared_ptr<state::TaskRepository> repo;
    if (m_scope && !m_scope->container().isDisposed())
        repo = m_scope->container().read(state::taskRepositoryProvider);
    m_fontMenu = openWritingFontMenu(this, barRect(s("font")), m_settings, m_colors,
                                     [repo](std::function<void(models::CompanionSettings&)> change) {
                                         if (repo)
                                             fireAndLog(s("saving the writing font"),
                                                        repo->updateCompanionSettings(std::move(change)));
                                     });
}

QRectF DescriptionEditor::barRect(const QString& key) const
{
    for (const BarItem& item : m_barItems) {
        if (item.key == key)
            return item.rect;
    }
    // The null rectangle contains no point, so a release over an item that has disappeared does
    // not count as a tap.
    return {};
}

QString DescriptionEditor::barTooltip(const QString& key) const
{
    for (const BarItem& item : m_barItems) {
        if (item.key == key)
            return item.tooltip;
    }
    return {};
}

// Returns false for a key without an action, the word count among them.
bool DescriptionEditor::tapBar(const QString& key)
{
    if (key == s("font"))
        openFontMenu();
    else if (key == s("link"))
        fireAndLog(s("linking a note"), insertLink());
    else if (key == s("history"))
        fireAndLog(s("showing earlier versions"), showHistory());
    else if (key == s("mode"))
        setPreview(!m_preview);
    else
        return false;
    return true;
}

QRectF DescriptionEditor::boxRect() const
{
    // isHidden() and not isVisible(): a bar in a window not yet shown still needs its room.
    const int barH = m_bar && !m_bar->isHidden() ? m_bar->sizeHint().height() + 4 : 0;
    // The half pixel inset centres the one pixel border on whole pixels: a width of 300 gives a
    // box from 0.5 to 299.5.
    return QRectF(0.5, 0.5, width() - 1.0, std::max(0, height() - barH) - 1.0);
}

int DescriptionEditor::fieldHeight(int width) const
{
    if (m_preview) {
        QTextDocument doc;
        doc.setDocumentMargin(2);
        doc.setTextWidth(std::max(1, width));
        doc.setDefaultFont(m_field->font());
        doc.setPlainText(text());
        // The floor is 72 - 8 - 28 = 36, so with padding and bar strip an empty preview comes to
        // 72.
        return std::max(kPreviewMin - kPadTop - kBarStrip, int(std::ceil(doc.size().height())));
    }
    return m_field->heightForWidth(std::max(1, width));
}

int DescriptionEditor::heightForWidth(int width) const
{
    const int barH = m_bar && !m_bar->isHidden() ? m_bar->sizeHint().height() + 4 : 0;
    // At a width of 320 the field gets 300; if its text needs 60, the result is 8 + 60 + 28 = 96
    // without a mention bar. layOut() takes the same amounts off again, so the two must change
    // together.
    return kPadTop + fieldHeight(width - 2 * kPadX) + kBarStrip + barH;
}

QSize DescriptionEditor::sizeHint() const { return {320, heightForWidth(std::max(width(), 320))}; }

void DescriptionEditor::layOut()
{
    const QRectF box = boxRect();
    const int barH = m_bar && !m_bar->isHidden() ? m_bar->sizeHint().height() + 4 : 0;
    // The same width as heightForWidth measures with, so the text is laid
    // out once per change.
    const int fieldW = std::max(1, width() - 2 * kPadX);
    m_field->setGeometry(kPadX, kPadTop, fieldW, std::max(1, height() - barH - kPadTop - kBarStrip));
    if (m_bar && !m_bar->isHidden())
        m_bar->setGeometry(0, height() - barH + 4, width(), barH - 4);

    // Items are added from the right edge leftwards and prepended, so the list reads left to
    // right. At a width of 320 the box ends at 319.5, mode spans 291.5 to 315.5 and history starts
    // at 267.5.
    m_barItems.clear();
    double x = box.right() - 4;
    const double y = box.bottom() - 4 - kButton;
    const auto add = [&](const QString& key, double w, QString tooltip) {
        x -= w;
        m_barItems.prepend({key, QRectF(x, y, w, kButton), std::move(tooltip)});
    };
    add(s("mode"), kButton, m_preview ? s("Edit") : s("Preview"));
    add(s("history"), kButton, s("What this used to say"));
    add(s("link"), kButton, s("Link another note (or type [[ or @)"));
    add(s("font"), kButton, s("Writing font and size"));
    // The word count comes last and so stands leftmost, where its varying width moves no button.
    if (!m_words.isEmpty()) {
        const double w = QFontMetricsF(px(10)).horizontalAdvance(m_words) + 6;
        add(s("words"), w, QString());
    }
}

void DescriptionEditor::resizeEvent(QResizeEvent*) { layOut(); }

void DescriptionEditor::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = boxRect();
    const QColor focusBorder = theme::withOpacity(m_colors.accent, 0.48);
    p.setPen(QPen(mix(m_colors.border, focusBorder, m_focusAmount), 1));
    p.setBrush(theme::color(m_colors.surface));
    p.drawRoundedRect(box, 10, 10);

    // The field is hidden in preview, and the text is drawn here from a document built anew on
    // each paint.
    if (m_preview) {
        const QRectF inner(kPadX, kPadTop, box.width() - 2 * kPadX, box.height() - kPadTop - kBarStrip);
        if (text().trimmed().isEmpty()) {
            p.setPen(theme::color(m_colors.textFaint));
            p.setFont(px(13));
            p.drawText(inner, Qt::AlignLeft | Qt::AlignTop, s("No description yet."));
        } else {
            const models::StyledText styled = models::renderMarkup(text(), m_look, false);
            QTextDocument doc;
            doc.setDocumentMargin(2);
            doc.setDefaultFont(m_field->font());
            doc.setTextWidth(inner.width());
            QTextCursor c(&doc);
            for (const models::StyledRun& run : styled.runs) {
                models::MarkupTextStyle style = run.style;
                // An empty family would override the document's default font, so it is dropped and
                // the writing font applies.
                if (style.fontFamily && style.fontFamily->isEmpty())
                    style.fontFamily.reset();
                c.insertText(run.text, style.toCharFormat());
            }
            p.save();
            p.translate(inner.topLeft());
            // The rectangle also clips, so text longer than the box does not run over the bar.
            doc.drawContents(&p, QRectF(0, 0, inner.width(), inner.height()));
            p.restore();
        }
    }

    for (const BarItem& item : std::as_const(m_barItems)) {
        const QColor muted = theme::color(m_colors.textMuted);
        const QRectF glyph(item.rect.center().x() - 8, item.rect.center().y() - 8, 16, 16);
        if (item.key == s("words")) {
            p.setPen(theme::color(m_colors.textFaint));
            p.setFont(px(10));
            p.drawText(item.rect, Qt::AlignCenter, m_words);
        } else if (item.key == s("font")) {
            paintGlyph(p, glyph, Glyph::textFields, muted);
        } else if (item.key == s("link")) {
            paintGlyph(p, glyph, Glyph::alternateEmail, muted);
        } else if (item.key == s("history")) {
            paintGlyph(p, glyph, Glyph::history, muted);
        } else if (item.key == s("mode")) {
            paintGlyph(p, glyph, m_preview ? Glyph::edit : Glyph::visibility, muted);
        }
    }
}

void DescriptionEditor::mousePressEvent(QMouseEvent* event)
{
    m_pressed.clear();
    for (const BarItem& item : std::as_const(m_barItems)) {
        // Only the key is remembered; the action waits for the release. The word count is no
        // button and is left out.
        if (item.key != s("words") && item.rect.contains(event->position()))
            m_pressed = item.key;
    }
    // A press on the box keeps the field's focus and selection.
    event->accept();
}

void DescriptionEditor::mouseReleaseEvent(QMouseEvent* event)
{
    // The key is cleared before the action runs. The rectangle is looked up anew because a layout
    // since the press may have moved the item.
    const QString pressed = std::exchange(m_pressed, QString());
    if (!pressed.isEmpty() && barRect(pressed).contains(event->position()))
        tapBar(pressed);
}

bool DescriptionEditor::event(QEvent* event)
{
    // Qt posts this to the parent when a child's size hint changes.
    if (event->type() == QEvent::LayoutRequest) {
        // The mention bar grew or shrank with its results.
        layOut();
        updateGeometry();
    }
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        for (const BarItem& item : std::as_const(m_barItems)) {
            if (!item.tooltip.isEmpty() && item.rect.contains(help->pos())) {
                QToolTip::showText(help->globalPos(), item.tooltip, this, item.rect.toRect());
                return true;
            }
        }
        // Between the items an old tip is taken down, and the event ends here without reaching the
        // base class.
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return SectionView::event(event);
}

} // namespace tavrin::widgets::inspector
