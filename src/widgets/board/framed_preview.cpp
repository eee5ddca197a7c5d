/*
 * Shows a board surface in a fixed-height frame and turns what the frame displays into a crop.
 * Three pure functions convert between a crop, a scale with translation, and the visible board
 * rectangle. The viewer changes its transform on drag, wheel and pinch and reports when an
 * interaction ends; the preview then computes the visible rectangle, stores it as the crop and
 * passes it to onChanged. In the other direction a new viewer size leads to applyFrame, which
 * derives the transform from the stored crop. Nothing is applied or committed until the viewer has
 * reported a size.
 */
#include "widgets/board/framed_preview.h"

#include "theme/app_colors.h"
#include "theme/app_theme.h"
#include "widgets/board/board_surface.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace tavrin::widgets::board {

using models::BoardRect;

namespace {

// The texts contain a dash outside ASCII, so they are decoded as UTF-8.
QString s(const char* text) { return QString::fromUtf8(text); }

constexpr Glyph kVisibility = Glyph(0xe8f4);
constexpr Glyph kVisibilityOff = Glyph(0xe8f5);
constexpr Glyph kFitScreen = Glyph(0xea10);
constexpr Glyph kOpenInFull = Glyph(0xf1ce);
constexpr Glyph kCloseFullscreen = Glyph(0xf1cf);

constexpr int kHeaderHeight = 19;
constexpr int kFrameGap = 5;
constexpr int kHintGap = 3;
constexpr int kHintHeight = 14;

QFont spaced(double px, int weight, double spacing)
{
    QFont font = theme::AppTheme::bodyFont(px);
    font.setWeight(QFont::Weight(weight));
    font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return font;
}

} // namespace

// ---- the arithmetic ----

std::optional<PreviewTransform> framedTransform(QSizeF inside, const BoardRect& content,
                                                const std::optional<models::CropRect>& crop)
{
    const double w = inside.width();
    const double h = inside.height();
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // sizes.
    if (!(w > 0) || !(h > 0))
        return std::nullopt;
    const BoardRect target = crop ? *crop : content;
    if (!(target.width() > 0) || !(target.height() > 0))
        return std::nullopt;
    // The smaller ratio makes the whole target fit. An inside of 300 x 260 and a target of 600 x
    // 400 give 0.5 and 0.65, so the scale is 0.5.
    const double scale = std::clamp(std::min(w / target.width(), h / target.height()), kPreviewMinScale, kPreviewMaxScale);
    if (!std::isfinite(scale) || !(scale > 0))
        return std::nullopt;
    // The first term centres the target and the second shifts it from the content's corner. In the
    // 300 x 260 example the margins are 0 and 30; a crop starting 100 units right of the content's
    // left edge moves x by a further -50.
    return PreviewTransform{scale, QPointF((w - target.width() * scale) / 2 - (target.left - content.left) * scale,
                                           (h - target.height() * scale) / 2 - (target.top - content.top) * scale)};
}

std::optional<BoardRect> visibleBoardRect(QSizeF inside, const BoardRect& content, const PreviewTransform& transform)
{
    const double s = transform.scale;
    if (!(inside.width() > 0) || !(inside.height() > 0) || !std::isfinite(s) || !(s > 0))
        return std::nullopt;
    // Inverse of the framing: the frame's own corners are mapped back to board units. With scale
    // 0.5 and translation (-50, 30), an inside of 300 x 260 shows 600 x 520 units, starting 100
    // right of and 60 above the content's corner. The result has the frame's proportions, so
    // framing it again at the same size gives the same transform.
    const double left = content.left - transform.translation.x() / s;
    const double top = content.top - transform.translation.y() / s;
    const double width = inside.width() / s;
    const double height = inside.height() / s;
    if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(width) || !std::isfinite(height) || !(width > 0) ||
        !(height > 0))
        return std::nullopt;
    return BoardRect{left, top, left + width, top + height};
}

PreviewTransform zoomedTransform(const PreviewTransform& transform, QPointF at, double factor)
{
    // Clamped before the translation is worked out, so at either limit further zooming leaves the
    // picture still instead of sliding it. Zooming by 1.1 at x = 100 from scale 1 and translation
    // 0 gives a translation of -10.
    const double scale = std::clamp(transform.scale * factor, kPreviewMinScale, kPreviewMaxScale);
    // A NaN factor passes through the clamp, and a zero scale would divide by zero below; both
    // keep the old transform.
    if (!std::isfinite(scale) || !(transform.scale > 0))
        return transform;
    // The child point under `at` stays under it.
    const QPointF child = (at - transform.translation) / transform.scale;
    return {scale, at - child * scale};
}

// ---- the header's buttons ----

PreviewButton::PreviewButton(QWidget* parent) : QWidget(parent)
{
    setObjectName(s("PreviewButton"));
    setFixedSize(sizeHint());
    setMouseTracking(true);
    m_tipDelay.setSingleShot(true);
    m_tipDelay.setInterval(400);
    // The pointer may have gone by the time the delay ends, so its presence is checked again.
    connect(&m_tipDelay, &QTimer::timeout, this, [this] {
        if (underMouse())
            QToolTip::showText(mapToGlobal(QPoint(width() / 2, height())), toolTip(), this);
    });
}

void PreviewButton::set(Glyph glyph, const QString& tooltip, bool active, bool enabled, std::function<void()> onTap,
                        const theme::TavrixColors& colors)
{
    m_glyph = glyph;
    setToolTip(tooltip);
    m_active = active;
    m_enabled = enabled;
    m_onTap = std::move(onTap);
    m_colors = colors;
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void PreviewButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(3, 2, 15, 15);
    if (m_pressed && m_enabled) {
        p.setPen(Qt::NoPen);
        p.setBrush(theme::withOpacity(m_colors.text, 0.12));
        p.drawEllipse(box.center(), 15, 15);
    }
    const QColor ink = !m_enabled ? theme::withOpacity(m_colors.textFaint, 0.35)
                       : m_active ? theme::color(m_colors.accentAlt)
                                  : theme::color(m_colors.textMuted);
    paintGlyph(p, box, m_glyph, ink);
}

void PreviewButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // Pressed is recorded even on a disabled button; painting and release both test the enabled
    // flag as well.
    m_pressed = true;
    update();
}

void PreviewButton::mouseReleaseEvent(QMouseEvent* event)
{
    // Cleared before the callback runs, so the button is already unpressed whatever the tap does.
    // A release outside the button cancels the tap.
    const bool was = std::exchange(m_pressed, false);
    update();
    if (was && m_enabled && m_onTap && rect().contains(event->position().toPoint())) {
        const auto tap = m_onTap; // the tap may rebuild this button
        tap();
    }
}

bool PreviewButton::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ToolTip:
        // Shown by the delay instead.
        return true;
    // Enter and Leave only drive the timer here and still go on to the base class.
    case QEvent::Enter:
        m_tipDelay.start();
        break;
    case QEvent::Leave:
        m_tipDelay.stop();
        QToolTip::hideText();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

// ---- the viewer ----

PreviewViewer::PreviewViewer(BoardSurface* surface, QWidget* parent) : QWidget(parent), m_surface(surface)
{
    setObjectName(s("PreviewViewer"));
    setCursor(Qt::OpenHandCursor);
    setAttribute(Qt::WA_AcceptTouchEvents, false);
    grabGesture(Qt::PinchGesture);
    m_scrollEnd.setSingleShot(true);
    // Each wheel step restarts the timer, so a run of steps closer than 250 ms apart ends in one
    // commit.
    m_scrollEnd.setInterval(250);
    connect(&m_scrollEnd, &QTimer::timeout, this, [this] {
        if (onInteractionEnd)
            onInteractionEnd();
    });
    connect(surface, &BoardSurface::repaintWanted, this, [this] {
        // Zero marks the cache as stale. It cannot match a scale in use, because a board drawn at
        // scale 0 is under one pixel wide and never gets as far as the cache test.
        m_cacheScale = 0;
        update();
    });
}

void PreviewViewer::setTransform(const PreviewTransform& transform)
{
    // Sets the view without reporting an interaction, so applying a stored frame does not write it
    // back.
    m_transform = transform;
    update();
}

void PreviewViewer::setLook(const theme::TavrixColors& colors, bool dimmed)
{
    m_colors = colors;
    // The cache can stay: dimming is an opacity set at paint time, and a change of the board's own
    // colours arrives through repaintWanted.
    m_dimmed = dimmed;
    update();
}

void PreviewViewer::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_dimmed)
        p.setOpacity(0.45);
    // Half a pixel inwards, so the 1 px border falls on whole pixels and stays inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath clip;
    clip.addRoundedRect(box, 8, 8);
    p.setPen(Qt::NoPen);
    p.setBrush(theme::color(theme::blend(m_colors.background, m_colors.surfaceRaised, 0.35)));
    p.drawPath(clip);
    p.save();
    p.setClipPath(clip);
    // Up to 16 megapixels the board is drawn once per scale and moved.
    const double dpr = devicePixelRatioF();
    // Size in device pixels. A 2000 x 1500 board at scale 1 on a ratio of 2 is 4000 x 3000, or 12
    // million, and is cached; at scale 1.2 it is about 17.3 million and is drawn directly, which
    // bounds the memory held.
    const QSizeF drawn = QSizeF(m_surface->sizeHint()) * m_transform.scale * dpr;
    if (drawn.width() * drawn.height() <= 16e6 && drawn.width() >= 1 && drawn.height() >= 1) {
        if (m_cacheScale != m_transform.scale) {
            // Rounding to whole pixels may cut a fraction off, so one spare pixel is added each
            // way.
            m_cache = QImage(drawn.toSize() + QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
            // With the ratio set, the painter below works in logical units and needs only the
            // preview's scale.
            m_cache.setDevicePixelRatio(dpr);
            m_cache.fill(Qt::transparent);
            QPainter board(&m_cache);
            board.setRenderHint(QPainter::Antialiasing);
            board.scale(m_transform.scale, m_transform.scale);
            m_surface->paintBoard(board);
            m_cacheScale = m_transform.scale;
        }
        p.drawImage(m_transform.translation, m_cache);
    } else {
        // Moved before scaling, because the translation is in frame pixels and must not be
        // multiplied by the scale.
        p.translate(m_transform.translation);
        p.scale(m_transform.scale, m_transform.scale);
        m_surface->paintBoard(p);
    }
    p.restore();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(theme::color(m_colors.border), 1));
    p.drawRoundedRect(box, 8, 8);
    p.setPen(QPen(theme::withOpacity(m_colors.accent, 0.5), 1.5));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 8, 8);
}

void PreviewViewer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (onResized)
        onResized(size());
}

void PreviewViewer::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_dragFrom = event->position();
    setCursor(Qt::ClosedHandCursor);
}

void PreviewViewer::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragFrom)
        return;
    // Both the step and the translation are in frame pixels, so the board follows the pointer one
    // to one at any zoom. The start moves along with the pointer, so each event adds only its own
    // step.
    const QPointF delta = event->position() - *m_dragFrom;
    m_dragFrom = event->position();
    setTransform({m_transform.scale, m_transform.translation + delta});
}

void PreviewViewer::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing another button leaves a drag with the left one running.
    if (event->button() != Qt::LeftButton || !m_dragFrom)
        return QWidget::mouseReleaseEvent(event);
    m_dragFrom.reset();
    setCursor(Qt::OpenHandCursor);
    if (onInteractionEnd)
        onInteractionEnd();
}

void PreviewViewer::wheelEvent(QWheelEvent* event)
{
    // A usual wheel notch is 120 units. Three notches zoom by 1.1 cubed, about 1.33, and a fine
    // step of 30 by about 1.02; as the steps are exponents, equal turns up and down cancel out
    // unless a limit was hit.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0)
        return;
    setTransform(zoomedTransform(m_transform, event->position(), std::pow(1.1, steps)));
    m_scrollEnd.start();
    event->accept();
}

bool PreviewViewer::event(QEvent* event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        // The gesture's value is the change since the last event, so 0.05 zooms by 1.05. The crop
        // is committed only at the gesture's end.
        if (gesture->gestureType() == Qt::ZoomNativeGesture)
            setTransform(zoomedTransform(m_transform, gesture->position(), 1 + gesture->value()));
        else if (gesture->gestureType() == Qt::EndNativeGesture && onInteractionEnd)
            onInteractionEnd();
        return true;
    }
    return QWidget::event(event);
}

// ---- the preview ----

FramedPreview::FramedPreview(BoardSurface* surface, FramedPreviewParams params, QWidget* parent)
    : ConsumerWidget(parent), m_params(std::move(params)), m_surface(surface), m_viewer(new PreviewViewer(surface, this))
{
    setObjectName(s("FramedPreview"));
    // As a child the surface is destroyed with the preview, so the pointer the viewer holds stays
    // valid while the preview lives.
    surface->setParent(this);
    surface->hide(); // drawn by the viewer
    for (auto*& button : m_buttons)
        button = new PreviewButton(this);
    m_viewer->onInteractionEnd = [this] { commitFrame(); };
    m_viewer->onResized = [this](QSize size) {
        if (m_lastSize == size)
            return;
        // The only place this size is set. The frame is applied on a later turn of the event loop,
        // once the running layout has finished, and only if the preview is visible by then.
        m_lastSize = size;
        QPointer<FramedPreview> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self && self->isVisible())
                self->applyFrame();
        });
    };
    refreshButtons();
    layOut();
}

// With the default height this is 19 + 5 + 260 + 3 + 14 = 301.
int FramedPreview::preferredHeight() const { return kHeaderHeight + kFrameGap + m_params.height + kHintGap + kHintHeight; }

QSize FramedPreview::sizeHint() const { return {300, preferredHeight()}; }

void FramedPreview::setFrame(const models::ContentFrame& frame)
{
    // Commits store the frame locally before reporting it, so their echo usually ends here.
    if (m_params.frame == frame)
        return;
    m_params.frame = frame;
    // After a fit, an older frame that still has a crop may arrive first. The flag then stays set
    // and applyFrame keeps ignoring that crop until a frame without one comes in.
    if (!frame.crop)
        m_fitPending = false;
    refreshButtons();
    m_viewer->setLook(m_colors, frame.hidden);
    update();
}

void FramedPreview::applyFrame()
{
    if (!m_lastSize)
        return;
    const std::optional<models::CropRect> crop =
        m_fitPending ? std::nullopt : m_params.frame.crop;
    // With nothing to frame, the viewer keeps the transform it has.
    if (const auto t = framedTransform(QSizeF(*m_lastSize), m_params.content, crop))
        m_viewer->setTransform(*t);
}

void FramedPreview::commitFrame()
{
    if (!m_lastSize)
        return;
    const auto visible = visibleBoardRect(QSizeF(*m_lastSize), m_params.content, m_viewer->transform());
    if (!visible)
        return;
    // A new crop made by hand replaces a fit still waiting for its answer.
    m_fitPending = false;
    // Starts from the current frame so the hidden flag is carried along with the new crop.
    models::ContentFrame next = m_params.frame;
    next.crop = *visible;
    m_params.frame = next;
    if (m_params.onChanged)
        m_params.onChanged(next);
}

void FramedPreview::fitAll()
{
    models::ContentFrame next = m_params.frame;
    next.crop.reset();
    // Shown at once; the store answers later.
    m_fitPending = true;
    m_params.frame = next;
    applyFrame();
    if (m_params.onChanged)
        m_params.onChanged(next);
}

void FramedPreview::toggleHidden()
{
    models::ContentFrame next = m_params.frame;
    next.hidden = !next.hidden;
    // Stored and shown before onChanged runs, so the view does not wait for the answer. The crop
    // is left as it was, and showing the board again brings back the same framing.
    m_params.frame = next;
    refreshButtons();
    m_viewer->setLook(m_colors, next.hidden);
    update();
    if (m_params.onChanged)
        m_params.onChanged(next);
}

// Gives the buttons their look and callbacks again from the present state. The index is the order
// from left to right: hide, fit, open, done. The callbacks capture this, which holds because the
// buttons are children of the preview.
void FramedPreview::refreshButtons()
{
    const bool hidden = m_params.frame.hidden;
    m_buttons[0]->set(hidden ? kVisibilityOff : kVisibility,
                      hidden ? s("Hidden from the PDF \u2014 show it again") : s("Keep it here, leave it out of the PDF"),
                      hidden, true, [this] { toggleHidden(); }, m_colors);
    m_buttons[1]->set(kFitScreen, s("Frame all of it"), false, true, [this] { fitAll(); }, m_colors);
    m_buttons[2]->set(kOpenInFull,
                      m_params.editable ? s("Open full screen to work on it")
                                        : s("Locked while this task runs \u2014 tap Edit on the toolbar"),
                      false, m_params.editable, [this] {
                          if (m_params.onOpen)
                              m_params.onOpen();
                      },
                      m_colors);
    m_buttons[3]->set(kCloseFullscreen, s("Done"), false, true, [this] {
        if (m_params.onDone)
            m_params.onDone();
    },
                      m_colors);
}

void FramedPreview::rebuild()
{
    m_colors = watch(theme::appColorsProvider);
    refreshButtons();
    // The buttons and the viewer keep their own copies of the colours, so a theme change has to be
    // handed to each.
    m_viewer->setLook(m_colors, m_params.frame.hidden);
    update();
}

void FramedPreview::resizeEvent(QResizeEvent* event)
{
    ConsumerWidget::resizeEvent(event);
    layOut();
}

void FramedPreview::layOut()
{
    // Placed from the right edge inwards, the last button outermost. At a width of 300 and 21 per
    // button they start at 279, 258, 237 and 216.
    int right = width();
    for (int i = 3; i >= 0; --i) {
        right -= m_buttons[i]->width();
        m_buttons[i]->move(right, 0);
    }
    // The height comes from the parameters, not from the widget. A changed size comes back through
    // onResized, which refits the frame.
    m_viewer->setGeometry(0, kHeaderHeight + kFrameGap, width(), m_params.height);
}

void FramedPreview::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QFont label = spaced(10, QFont::Bold, 0.6);
    p.setFont(label);
    p.setPen(theme::color(m_colors.textFaint));
    const QString caps = m_params.label.toUpper();
    // Measured on the upper-case text in the spaced font, since that is what is drawn; the tag
    // beside it starts 6 px after this width.
    const double labelWidth = QFontMetricsF(label).horizontalAdvance(caps);
    p.drawText(QRectF(0, 0, labelWidth + 2, kHeaderHeight), Qt::AlignLeft | Qt::AlignVCenter, caps);
    if (m_params.frame.hidden) {
        p.setFont(spaced(8.5, QFont::Bold, 0.5));
        p.setPen(theme::withOpacity(m_colors.accentAlt, 0.85));
        p.drawText(QRectF(labelWidth + 6, 0, 120, kHeaderHeight), Qt::AlignLeft | Qt::AlignVCenter, s("NOT IN PDF"));
    }
    p.setFont(theme::AppTheme::bodyFont(10));
    p.setPen(theme::color(m_colors.textFaint));
    p.drawText(QRectF(0, kHeaderHeight + kFrameGap + m_params.height + kHintGap, width(), kHintHeight),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               s("Drag to move, pinch or scroll to zoom \u2014 whatever is framed is what the PDF gets"));
}

} // namespace tavrin::widgets::board
