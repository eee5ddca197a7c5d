/*
 * Shows a sheet as a modal panel over a window and supplies the pieces such sheets are built from:
 * input row, hint strip, list, divider and message. openPalette wraps the sheet in an overlay that
 * covers the window, filters its keys and is awaited for an answer. Closing the sheet emits
 * closed, which leads to the overlay's finish: it hides, gives the focus back and emits finished,
 * and that resumes the waiting coroutine. The overlay owns the sheet through the panel, and an
 * overlay destroyed early still answers, with an empty result.
 */
#include "widgets/palette/palette_shell.h"

#include "platform/reactive/provider_scope.h"
#include "theme/app_colors.h"
#include "widgets/atmosphere/window_watch.h"
#include "widgets/palette/sheet_pieces.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEasingCurve>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <coroutine>
#include <memory>
#include <utility>

namespace tavrin::widgets::palette {

namespace {

// Shared by the panel's outline, its shadow and, less 1, the footer's lower corners, so the curves
// stay concentric.
constexpr double kRadius = 14;

QColor tokenColor(quint32 token) { return theme::color(token); }

// The inner part of an opaque panel's fill, under the sheet.
class ShellCore : public QWidget {
    Q_OBJECT

public:
    ShellCore(QColor fill, QWidget* parent) : QWidget(parent), m_fill(fill)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // The attribute promises Qt that the whole widget is painted, so what lies beneath can be
        // skipped. That holds for a fill of alpha 255 alone; with a translucent one the core stays
        // hidden and opaqueCore reports an empty rectangle.
        setAttribute(Qt::WA_OpaquePaintEvent, m_fill.alpha() == 255);
        setVisible(m_fill.alpha() == 255);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter p(this);
        for (const QRect& r : event->region())
            p.fillRect(r, m_fill);
    }

private:
    QColor m_fill;
};

// Completes with the overlay's result; empty when it goes without one.
class OverlayAnswer {
public:
    explicit OverlayAnswer(PaletteOverlay* overlay) : m_overlay(overlay) {}
    // A null overlay completes at once, without suspending, and yields the empty result made with
    // the awaiter.
    bool await_ready() const { return !m_overlay; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        // Both finished and destroyed can fire for one overlay, and resuming a coroutine handle
        // twice is undefined behaviour. The shared flag lets the first call through and turns the
        // second into nothing.
        auto resumed = std::make_shared<bool>(false);
        const auto resume = [handle, resumed] {
            if (std::exchange(*resumed, true))
                return;
            handle.resume();
        };
        // The slot holds its own share of the result. The awaiter lives in the coroutine's frame
        // and may be gone once the coroutine has resumed.
        auto result = m_result;
        QObject::connect(m_overlay, &PaletteOverlay::finished, m_overlay, [result, resume](const std::any& answer) {
            *result = answer;
            resume();
        });
        // A backstop for an overlay that goes without emitting finished: the waiter then resumes
        // with the empty result instead of hanging.
        QObject::connect(m_overlay, &QObject::destroyed, [resume] { resume(); });
    }
    std::any await_resume() const { return *m_result; }

private:
    QPointer<PaletteOverlay> m_overlay;
    std::shared_ptr<std::any> m_result = std::make_shared<std::any>();
};

} // namespace

// ---- the sheet ----

PaletteSheet::PaletteSheet(QWidget* context)
    : QWidget(nullptr), m_context(context), m_container(&ProviderScope::of(context).container())
{
    // Read once, not watched: the sheet takes the colours and text scale of the moment it is made.
    m_look.colors = m_container->read(theme::appColorsProvider);
    m_look.scale = theme::textScaleOf(context);
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
}

// The first result wins. The flag drops before the signal, so a slot that calls close again
// returns at once.
void PaletteSheet::close(std::any result)
{
    if (!m_open)
        return;
    m_open = false;
    emit closed(std::move(result));
}

void PaletteSheet::closeThen(std::function<void(QWidget* context)> action)
{
    if (!m_open)
        return;
    // Copied out before close(), which runs the overlay's finish and the waiting coroutine before
    // it returns. After that this sheet's members are best left alone.
    QPointer<QWidget> context = m_context;
    close();
    if (!context)
        return;
    // The action waits for the next pass of the event loop, when the closing calls have unwound,
    // so it can open another sheet from a settled state. With the context as the timer's receiver,
    // nothing runs if that widget is destroyed first.
    QTimer::singleShot(0, context, [context, action = std::move(action)] {
        if (context)
            action(context);
    });
}

// ---- the panel ----

PaletteShell::PaletteShell(PaletteSheet* content, QWidget* parent)
    : QWidget(parent), m_content(content), m_core(new ShellCore(tokenColor(content->look().colors.surfaceRaised), this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The core was made in the initialiser list, so the content, parented later, stacks above it.
    // From here the panel owns the sheet.
    content->setParent(this);
    layout->addWidget(content);
}

// The width is settled first because a wrapping sheet's height depends on it. A sheet that wants
// 900 px in a window 600 px high gets at most 600, and a negative hint, Qt's way of saying there
// is none, counts as 0.
QSize PaletteShell::fittedSize(QSize window) const
{
    const int width = std::min(kPanelMaxWidth, window.width());
    const int wanted = m_content->hasHeightForWidth() ? m_content->heightForWidth(width)
                                                       : m_content->sizeHint().height();
    const int height = std::min({kPanelMaxHeight, window.height(), std::max(0, wanted)});
    return {width, height};
}

// isVisibleTo asks whether the core would show if the panel did, so the answer is right even
// before the panel is on screen.
QRect PaletteShell::opaqueCore() const { return m_core->isVisibleTo(this) ? m_core->geometry() : QRect(); }

void PaletteShell::resizeEvent(QResizeEvent*)
{
    // Clear of the hairline at the sides and of the rounded corners above
    // and below: within it the panel's outline draws the fill alone.
    const int corner = int(std::ceil(kRadius)) + 1;
    // With a radius of 14 the corner is 15, so a panel of 400 by 300 gets a core of 398 by 270 at
    // (1, 15).
    m_core->setGeometry(rect().adjusted(1, corner, -1, -corner));
}

void PaletteShell::paintEvent(QPaintEvent* event)
{
    // Kept: the backdrop moving under the veil repaints the panel too.
    m_drawn.paint(*this, event->region(), [&](QPainter& p, const QRect&) {
        const views::Look& look = m_content->look();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(tokenColor(look.colors.border), 1));
        p.setBrush(tokenColor(look.colors.surfaceRaised));
        // The half-pixel inset centres the 1 px pen on a row of pixels, which keeps the hairline
        // sharp and inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    });
}

// ---- the overlay ----

PaletteOverlay::PaletteOverlay(QWidget* window, PaletteSheet* content) : QWidget(window)
{
    setObjectName(QStringLiteral("PaletteOverlay"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Noted before the sheet takes the focus, so finish can hand it back.
    m_returnFocus = QApplication::focusWidget();
    m_shell = new PaletteShell(content, this);
    connect(content, &PaletteSheet::closed, this, [this](const std::any& result) { finish(result); });
    // Two filters feed place(): the window's for its resizes, and the panel's for layout requests
    // when the sheet's content changes size. The overlay has no layout of its own to do this.
    window->installEventFilter(this);
    m_shell->installEventFilter(this);
    // Installed after the window's own key handling, so it runs first.
    qApp->installEventFilter(this);
    // The focus stays in the sheet: a field that hides as it is used (an add
    // row closing on Enter) hands it on to the screen beneath, whose keys
    // the sheet's Escape would then reach.
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        // Steps in when the focus leaves the overlay for nothing or for another widget of the same
        // window. A move to a different window, such as a dialog, is left alone, and once m_done
        // is set finish can return the focus without a fight.
        if (m_done || !old || !isAncestorOf(old) || (now && (isAncestorOf(now) || now->window() != QWidget::window())))
            return;
        if (auto* field = sheet()->findChild<PaletteField*>(); field && field->isVisibleTo(sheet()))
            field->setFocus(Qt::OtherFocusReason);
        else
            sheet()->setFocus(Qt::OtherFocusReason);
    });
    // Sized and placed before show(), so the first paint is already in position. A child added to
    // a visible window stays hidden until it is shown explicitly.
    setGeometry(window->rect());
    place();
    show();
    raise();
}

PaletteOverlay::~PaletteOverlay()
{
    // Must come first: the child widgets are deleted after this body, and a focus change they
    // cause would run the handler on a half-destroyed overlay.
    disconnect(m_focusWatch);
    // Reached without finish when, for instance, the window is deleted with the sheet open. The
    // waiter still gets its answer, an empty one.
    if (!m_done) {
        m_done = true;
        emit finished(std::any());
    }
}

void PaletteOverlay::dismiss()
{
    // Going through the sheet lets listeners of closed hear of it; the signal then comes back to
    // finish.
    if (sheet()->isOpen())
        sheet()->close();
    else
        finish({});
}

void PaletteOverlay::finish(const std::any& result)
{
    if (m_done)
        return;
    // Set before hide(), which moves the focus: the focus watch sees the flag and stays out. It
    // also makes a second finish, or the destructor, emit nothing more.
    m_done = true;
    qApp->removeEventFilter(this);
    hide();
    if (m_returnFocus && m_returnFocus->isVisible())
        m_returnFocus->setFocus(Qt::OtherFocusReason);
    // The waiting coroutine runs inside this emit, with the overlay already hidden and the focus
    // returned. Deletion is deferred because the call may come from a key or mouse handler of a
    // widget within the overlay.
    emit finished(result);
    deleteLater();
}

// Centres the panel across the window and sets it above the middle: (1 - 0.62) / 2 = 0.19, so a
// panel 300 px high in a window of 800 starts at 500 × 0.19 = 95.
void PaletteOverlay::place()
{
    QWidget* window = parentWidget();
    if (!window)
        return;
    if (geometry() != window->rect())
        setGeometry(window->rect());
    const QSize size = m_shell->fittedSize(window->size());
    const int x = (width() - size.width()) / 2;
    // Alignment -0.62: the top at 19 % of the free height.
    const int y = int(std::lround((height() - size.height()) * 0.19));
    m_shell->setGeometry(QRect(QPoint(x, y), size));
    // The shadow follows the panel's geometry, so it needs repainting even when the overlay itself
    // kept its size.
    update();
}

bool PaletteOverlay::eventFilter(QObject* watched, QEvent* event)
{
    // Returning false lets the window go on to handle its own resize.
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        place();
        return false;
    }
    if (watched == m_shell && event->type() == QEvent::LayoutRequest) {
        place();
        return false;
    }
    // The application filter sees events for objects that are not widgets too, such as the native
    // window's. They are let through here, which also makes the cast below valid.
    if (m_done || event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto* target = static_cast<QWidget*>(watched);
    if (!isAncestorOf(target))
        return false;
    // Delivered here, up to the overlay at most, so the window's shortcuts
    // never see a key meant for the sheet.
    auto* key = static_cast<QKeyEvent*>(event);
    // Tab moves between the sheet's own fields and never hands the focus to
    // the window beneath.
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
        // Shift+Tab can arrive as Backtab or as Tab with Shift held; both go backwards.
        focusNextInSheet(target, key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
        return true;
    }
    // A key handler may close the sheet and destroy widgets on the way, so the overlay and the
    // current widget are both checked before the walk goes on.
    QPointer<PaletteOverlay> self(this);
    for (QWidget* w = target; w; w = w->parentWidget()) {
        // Qt's convention for keys: the event starts out accepted, and a widget that has no use
        // for it ignores it, which sends it on to the parent. The flag is set anew for each
        // widget.
        key->accept();
        QPointer<QWidget> guard(w);
        // Calling event() directly bypasses the event filters, so this one is not entered again.
        // The cast is needed because QWidget::event is protected while QObject::event is public.
        static_cast<QObject*>(w)->event(key);
        if (!self || !guard || key->isAccepted() || w == this)
            break;
    }
    // The key has been delivered by hand; true keeps Qt from delivering it a second time.
    return true;
}

void PaletteOverlay::focusNextInSheet(QWidget* from, bool forward)
{
    // The window's focus chain, kept to the panel's visible fields and
    // buttons that take the focus by Tab (lists and the sheet itself keep
    // their keys for what they do); it wraps round at the panel's ends.
    QWidget* w = from;
    // The walk normally ends on coming back to its start. The count bounds it should the chain not
    // lead there.
    for (int guard = 0; guard < 10000; ++guard) {
        w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == from)
            return;
        const bool stop = w->testAttribute(Qt::WA_InputMethodEnabled) || qobject_cast<QAbstractButton*>(w);
        // A widget with a focus proxy is passed over, as the focus would land on the proxy
        // instead, which has its own turn in the chain.
        if (stop && m_shell->isAncestorOf(w) && w->isVisibleTo(m_shell) && w->isEnabled() &&
            (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !w->focusProxy()) {
            // The reason matters: a line edit selects its text when it is reached by Tab.
            w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return;
        }
    }
}

void PaletteOverlay::paintEvent(QPaintEvent* event)
{
    // The panel's shadow: black at 45 %, blur 40, 16 px down, drawn as
    // layers that fade outwards.
    constexpr int kSteps = 10;
    constexpr double kGrow = 20.0;
    // The outermost layer reaches 20 px past the shifted panel, and 1 px more leaves room for
    // smoothed edges.
    const QRectF panel = QRectF(m_shell->geometry()).translated(0, 16);
    const QRect reach = panel.adjusted(-kGrow, -kGrow, kGrow, kGrow).toAlignedRect().adjusted(-1, -1, 1, 1);
    const qreal dpr = devicePixelRatioF();
    // The shadow is kept as an image and rebuilt when the panel moves or resizes, or the screen's
    // scale changes.
    if (m_shadowRect != reach || m_shadow.devicePixelRatio() != dpr) {
        m_shadowRect = reach;
        // Sized in physical pixels: 500 by 300 at a ratio of 2 makes an image of 1000 by 600.
        m_shadow = QImage((QSizeF(reach.size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        m_shadow.setDevicePixelRatio(dpr);
        m_shadow.fill(Qt::transparent);
        QPainter sp(&m_shadow);
        sp.setRenderHint(QPainter::Antialiasing);
        sp.setPen(Qt::NoPen);
        // From here the panel's overlay coordinates can be used to draw into the image, whose
        // origin is the corner of reach.
        sp.translate(-reach.topLeft());
        // Ten layers of alpha 11 (0.45 × 255 / 10 = 11.475, rounded), grown by 20 px down to 2. A
        // point near the panel lies under more of them than one at the rim, which gives the fade.
        for (int i = kSteps; i >= 1; --i) {
            const double grow = kGrow * i / kSteps;
            sp.setBrush(QColor(0, 0, 0, int(std::lround(0.45 * 255 / kSteps))));
            sp.drawRoundedRect(panel.adjusted(-grow, -grow, grow, grow), kRadius + grow, kRadius + grow);
        }
    }
    QPainter p(this);
    // In bands: a fill of the whole window is otherwise split over the
    // pool's threads, waking each of them.
    drawInPieces(p, event->region(), [&] {
        // The veil has alpha 97, from 0.38 × 255 = 96.9, and the shadow goes on top of it.
        p.fillRect(rect(), QColor(0, 0, 0, int(std::lround(0.38 * 255))));
        p.drawImage(reach.topLeft(), m_shadow);
    });
}

void PaletteOverlay::mousePressEvent(QMouseEvent* event)
{
    // A press inside the panel that no child took also arrives here, mapped to overlay
    // coordinates. It is swallowed without closing the sheet.
    if (!m_shell->geometry().contains(event->position().toPoint()))
        dismiss();
    event->accept();
}

void PaletteOverlay::keyPressEvent(QKeyEvent* event)
{
    // The overlay is the last stop of the walk in eventFilter, so a widget in the sheet can use
    // Escape for itself first.
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        event->accept();
        return;
    }
    // Nothing under the overlay takes keys while it is open.
    event->accept();
}

PaletteOverlay* paletteOverlayOf(QWidget* window)
{
    if (!window)
        return nullptr;
    // A finished overlay stays a child of the window until the event loop deletes it, hence the
    // check that it is open.
    for (PaletteOverlay* overlay : window->findChildren<PaletteOverlay*>(Qt::FindDirectChildrenOnly))
        if (overlay->isOpen())
            return overlay;
    return nullptr;
}

// Takes ownership of content in both cases: without a window it is deleted here and the answer is
// empty, otherwise it belongs to the overlay.
Task<std::any> openPalette(QWidget* context, PaletteSheet* content)
{
    QWidget* window = context ? context->window() : nullptr;
    if (!window) {
        delete content;
        co_return std::any();
    }
    // Dismissed before the new overlay is made, so the focus is back on the screen beneath by
    // then. The new overlay notes that widget for its return, not a field of the old sheet.
    if (PaletteOverlay* open = paletteOverlayOf(window))
        open->dismiss();
    auto* overlay = new PaletteOverlay(window, content);
    // The sheet's first focus: its field, when it has one.
    if (auto* field = content->findChild<PaletteField*>())
        field->setFocus(Qt::PopupFocusReason);
    else
        content->setFocus(Qt::PopupFocusReason);
    co_return co_await OverlayAnswer(overlay);
}

// ---- the input row ----

PaletteField::PaletteField(const QString& hint, Glyph icon, Callbacks callbacks, const views::Look& look,
                           QWidget* parent)
    : QLineEdit(parent), m_icon(icon), m_callbacks(std::move(callbacks)), m_iconColor(tokenColor(look.colors.textFaint))
{
    setFrame(false);
    setPlaceholderText(hint);
    setFont(look.font(15));
    setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette pal = palette();
    // Transparent, so that the panel's own fill shows through the field.
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Window, Qt::transparent);
    pal.setColor(QPalette::Text, tokenColor(look.colors.text));
    pal.setColor(QPalette::PlaceholderText, tokenColor(look.colors.textFaint));
    pal.setColor(QPalette::Highlight, theme::withOpacity(look.colors.accent, 0.3));
    pal.setColor(QPalette::HighlightedText, tokenColor(look.colors.text));
    setPalette(pal);
    setAutoFillBackground(false);
    // 16 px either side, 14 above, 12 below; the glyph and its gap on the left.
    setTextMargins(16 + 18 + 10, 14, 16, 12);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // textEdited fires for the user's typing and not for setText, so filling the field from code
    // does not call changed.
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_callbacks.changed)
            m_callbacks.changed(text);
    });
    connect(this, &QLineEdit::returnPressed, this, [this] {
        if (m_callbacks.submit)
            m_callbacks.submit();
    });
}

void PaletteField::setIconColor(const QColor& color)
{
    m_iconColor = color;
    update();
}

bool PaletteField::event(QEvent* event)
{
    // Presses and repeats only: a release goes on like any other key.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Caught in event() so a list can follow the arrows while the focus stays in the field.
        // The keys are taken even when no callback is set.
        if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
            const auto& move = key->key() == Qt::Key_Up ? m_callbacks.moveUp : m_callbacks.moveDown;
            if (move)
                move();
            key->accept();
            return true;
        }
    }
    return QLineEdit::event(event);
}

void PaletteField::paintEvent(QPaintEvent* event)
{
    QLineEdit::paintEvent(event);
    QPainter p(this);
    // Centres the 18 px glyph in the band between the text margins: at a height of 50 the top is
    // 14 + (50 - 44) / 2 = 17. The numbers must match setTextMargins in the constructor.
    const double top = 14 + (height() - 14 - 12 - 18) / 2.0;
    paintGlyph(p, QRectF(16, top, 18, 18), m_icon, m_iconColor);
}

// ---- the hint strip ----

PaletteFooter::PaletteFooter(const QString& text, const views::Look& look, QWidget* parent)
    : QWidget(parent), m_text(text), m_look(look)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PaletteFooter::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    // The kept drawing shows the old text, and the new one may wrap to another height.
    // updateGeometry sends the layout request that makes the overlay fit the panel again.
    m_drawn.forget();
    updateGeometry();
    update();
}

QSize PaletteFooter::sizeHint() const { return {kPanelMaxWidth, heightForWidth(kPanelMaxWidth)}; }

// The text wraps at the width less 16 px on either side, so 368 for a strip of 400. An empty text
// still gets the height of one line.
int PaletteFooter::heightForWidth(int width) const
{
    const QFontMetrics metrics(m_look.font(11));
    const QRect text = metrics.boundingRect(QRect(0, 0, std::max(1, width - 32), 10000), Qt::TextWordWrap, m_text);
    return 8 + std::max(metrics.height(), text.height()) + 8;
}

bool PaletteFooter::event(QEvent* event)
{
    // Both change how the text is laid out without changing the size, so the kept drawing has to
    // be dropped by hand.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LayoutDirectionChange)
        m_drawn.forget();
    return QWidget::event(event);
}

void PaletteFooter::paintEvent(QPaintEvent* event)
{
    // Kept until the text or the size changes: the backdrop moving under the
    // veil repaints the strip too.
    m_drawn.paint(*this, event->region(), [&](QPainter& p, const QRect&) { draw(p); });
}

void PaletteFooter::draw(QPainter& p) const
{
    p.setRenderHint(QPainter::Antialiasing);
    // The panel's lower corners: the strip is the last piece of the panel.
    const QRectF r = QRectF(rect()).adjusted(1, 0, -1, -1);
    // One less than the panel's, since the strip sits 1 px inside the outline.
    const double radius = kRadius - 1;
    QPainterPath path;
    path.moveTo(r.topLeft());
    path.lineTo(r.topRight());
    path.lineTo(r.right(), r.bottom() - radius);
    // Qt measures angles anticlockwise from three o'clock, so a sweep of -90 runs clockwise: here
    // from the right side to the bottom, and in the next arc from the bottom to the left side.
    path.arcTo(QRectF(r.right() - 2 * radius, r.bottom() - 2 * radius, 2 * radius, 2 * radius), 0, -90);
    path.lineTo(r.left() + radius, r.bottom());
    path.arcTo(QRectF(r.left(), r.bottom() - 2 * radius, 2 * radius, 2 * radius), 270, -90);
    path.closeSubpath();
    p.fillPath(path, tokenColor(m_look.colors.surface));
    // Smoothing off, so the 1 px line along the top stays crisp.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(QRect(0, 0, width(), 1), tokenColor(m_look.colors.borderSoft));
    p.setFont(m_look.font(11));
    p.setPen(tokenColor(m_look.colors.textFaint));
    // The same 16 and 8 px margins as in heightForWidth; a change to one alone would clip the text
    // or leave a gap.
    p.drawText(QRectF(16, 8, width() - 32, height() - 16), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, m_text);
}

QWidget* makePaletteDivider(const views::Look& look, QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, tokenColor(look.colors.borderSoft));
    line->setPalette(pal);
    return line;
}

void stylePaletteScrollBar(QScrollBar* bar, const views::Look& look)
{
    // HexArgb keeps the alpha in the name, which a style sheet reads as part of the colour.
    const QString thumb = theme::withOpacity(look.colors.textFaint, 0.35).name(QColor::HexArgb);
    // A 6 px thumb cannot round more than its half: the 8 px corners read as 3.
    bar->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { width: 6px; background: transparent; margin: 2px 0; }"
                       "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 24px; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
            .arg(thumb));
}

QLabel* makePaletteMessage(const views::Look& look, int verticalPadding, QWidget* parent)
{
    const QMargins padding(16, verticalPadding, 16, verticalPadding);
    QLabel* label = makeSheetNote(look, 13, look.colors.textFaint, padding, parent);
    label->setWordWrap(false);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return label;
}

// ---- the highlighted list ----

PaletteList::PaletteList(double rowExtent, RowPainter painter, std::function<void(int row)> run, QWidget* parent)
    : views::PaintedArea(parent), m_extent(rowExtent), m_painter(std::move(painter)), m_run(std::move(run))
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    // The look comes from the nearest sheet above, so the parent must already sit inside one.
    // Otherwise the scroll bar keeps its default style.
    for (QWidget* w = parent; w; w = w->parentWidget())
        if (auto* sheet = qobject_cast<PaletteSheet*>(w)) {
            stylePaletteScrollBar(verticalScrollBar(), sheet->look());
            break;
        }
    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Window, Qt::transparent);
    setPalette(pal);
    viewport()->setPalette(pal);
    paintContent = [this](QPainter& p, const QRectF& visible) {
        if (m_rows == 0 || !m_painter)
            return;
        // Paints just the rows in view: with rows of 40 px and 100 to 300 px visible past the
        // padding, rows 2 to 7. The limits keep a view that reaches into the padding within the
        // valid rows.
        const int first = std::max(0, int((visible.top() - kPadding) / m_extent));
        const int last = std::min(m_rows - 1, int((visible.bottom() - kPadding) / m_extent));
        const int shown = shownHighlight();
        p.setRenderHint(QPainter::Antialiasing);
        for (int row = first; row <= last; ++row)
            m_painter(p, rowRect(row), row, row == shown);
    };
    tapAt = [this](QPointF at) {
        const int row = rowAt(at);
        if (row >= 0 && m_run)
            m_run(row);
    };
    m_scroll = new QVariantAnimation(this);
    m_scroll->setDuration(90);
    m_scroll->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_scroll, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { verticalScrollBar()->setValue(value.toInt()); });
}

void PaletteList::setRowCount(int rows)
{
    m_rows = std::max(0, rows);
    // The rows under the pointer may have changed, so the next mouse move counts as entering a
    // row. The highlight is left as it is, for shownHighlight to bring into range.
    m_hovered = -1;
    setContentSize(QSize(1, int(std::ceil(2 * kPadding + m_rows * m_extent))));
    updateGeometry();
    refresh();
}

void PaletteList::setHighlight(int highlight)
{
    m_highlight = highlight;
    refresh();
}

// The stored highlight may lie outside the rows: 7 in a list cut to 3 shows as row 2. An empty
// list gives 0, which is no real row, so callers check for rows themselves.
int PaletteList::shownHighlight() const { return m_rows == 0 ? 0 : std::clamp(m_highlight, 0, m_rows - 1); }

void PaletteList::move(int delta)
{
    if (m_rows == 0)
        return;
    // Stops at the first and last row instead of wrapping round.
    m_highlight = std::clamp(m_highlight + delta, 0, m_rows - 1);
    refresh();
    scrollToHighlight();
}

void PaletteList::runHighlighted()
{
    if (m_rows == 0 || !m_run)
        return;
    // Runs the row that is drawn as highlighted, not the stored number, which may be out of range.
    m_run(shownHighlight());
}

int PaletteList::rowAt(QPointF contentPoint) const
{
    const double y = contentPoint.y() - kPadding;
    // Checked before the division, because a conversion to int rounds towards zero: a point just
    // above the first row would otherwise count as row 0.
    if (y < 0 || m_extent <= 0)
        return -1;
    const int row = int(y / m_extent);
    return row < m_rows ? row : -1;
}

QRectF PaletteList::rowRect(int row) const
{
    const double width = viewport()->width();
    // Inset by 1 px above and below, which leaves 2 px between neighbouring highlights. rowAt uses
    // the full extent, so a press in that gap still hits a row.
    return QRectF(8, kPadding + row * m_extent + 1, std::max(0.0, width - 16), m_extent - 2);
}

QSize PaletteList::sizeHint() const { return {kPanelMaxWidth, int(std::ceil(2 * kPadding + m_rows * m_extent))}; }

QSize PaletteList::minimumSizeHint() const { return {0, 0}; }

bool PaletteList::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::MouseMove) {
        const int row = rowAt(toContent(static_cast<QMouseEvent*>(event)->position()));
        // Only on entering a row: a still pointer leaves the keys' highlight.
        if (row != m_hovered) {
            m_hovered = row;
            if (row >= 0 && row != shownHighlight()) {
                m_highlight = row;
                refresh();
            }
        }
    } else if (event->type() == QEvent::Leave) {
        // Forgotten, so that coming back to the same row highlights it again.
        m_hovered = -1;
    }
    return views::PaintedArea::viewportEvent(event);
}

void PaletteList::scrollToHighlight()
{
    QScrollBar* bar = verticalScrollBar();
    // Aims to bring the highlighted row to the top: row 5 at 40 px gives 200, or 150 if the bar
    // ends there.
    const int target = std::clamp(int(std::lround(m_highlight * m_extent)), 0, bar->maximum());
    // Stopped first, so that quick key presses each start from where the bar is now.
    m_scroll->stop();
    if (target == bar->value())
        return;
    m_scroll->setStartValue(bar->value());
    m_scroll->setEndValue(target);
    m_scroll->start();
}

void paintRowHighlight(QPainter& p, const QRectF& rect, const views::Look& look, double fill,
                       std::optional<double> border)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(theme::withOpacity(look.colors.accent, fill));
    if (border)
        p.setPen(QPen(theme::withOpacity(look.colors.accent, *border), 1));
    else
        p.setPen(Qt::NoPen);
    // Inset by half a pixel when there is a border, so its 1 px line stays sharp and within the
    // rectangle; a bare fill uses the whole of it.
    p.drawRoundedRect(border ? rect.adjusted(0.5, 0.5, -0.5, -0.5) : rect, 8, 8);
    p.restore();
}

} // namespace tavrin::widgets::palette

#include "palette_shell.moc"
