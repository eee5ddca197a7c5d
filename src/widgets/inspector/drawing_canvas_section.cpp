#include "widgets/inspector/drawing_canvas_section.h"

#include "platform/reactive/provider_scope.h"
#include "theme/app_colors.h"
#include "widgets/inspector/canvas/canvas_painters.h"
#include "widgets/inspector/canvas/stroke_painting.h"
#include "widgets/inspector/inspector_fonts.h"
#include "widgets/theme/icon_font.h"

#include <QBitmap>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointingDevice>
#include <QResizeEvent>
#include <QToolTip>
#include <QTouchEvent>
#include <QWheelEvent>

#include <limits>

namespace tavrin::widgets {

using models::CanvasContent;
using models::CanvasStroke;
using models::CanvasTool;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

constexpr Glyph kGesture = Glyph(0xe155);
constexpr double kChipHeight = 24;

// A held contact is a drag like any other: the canvas has no long press.
PointerThresholds canvasThresholds()
{
    PointerThresholds t = PointerThresholds::fromStyleHints();
    t.longPressMs = std::numeric_limits<int>::max();
    return t;
}

PointerKind kindOf(const QInputDevice* device)
{
    if (!device)
        return PointerKind::mouse;
    switch (device->type()) {
    case QInputDevice::DeviceType::TouchScreen: return PointerKind::touch;
    case QInputDevice::DeviceType::Stylus:
    case QInputDevice::DeviceType::Airbrush:
    case QInputDevice::DeviceType::Puck: return PointerKind::stylus;
    case QInputDevice::DeviceType::TouchPad: return PointerKind::trackpad;
    default: return PointerKind::mouse;
    }
}

// The eraser's cursor: a thick plus, light with a dark rim.
const QCursor& cellCursor()
{
    static const QCursor cursor = [] {
        QPixmap pixmap(17, 17);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.fillRect(QRect(6, 1, 5, 15), Qt::black);
        p.fillRect(QRect(1, 6, 15, 5), Qt::black);
        p.fillRect(QRect(7, 2, 3, 13), Qt::white);
        p.fillRect(QRect(2, 7, 13, 3), Qt::white);
        p.end();
        return QCursor(pixmap, 8, 8);
    }();
    return cursor;
}

QList<quint32> paletteFor(theme::Brightness brightness)
{
    return {0xFF8B5CF6, 0xFF2DD4C7, 0xFFF5A623, 0xFFEF4A6E, 0xFF34D399,
            brightness == theme::Brightness::light ? 0xFF231F20u : 0xFFEDEAF6u};
}

QFont chipFont() { return inspector::px(11, QFont::DemiBold); }

} // namespace

DrawingCanvasSection::DrawingCanvasSection(DrawingCanvasSectionArgs args, QWidget* parent)
    : ConsumerWidget(parent),
      m_args(std::move(args)),
      m_content(CanvasContent::decodeOrEmpty(m_args.canvasJson)),
      m_given(m_args.canvasJson),
      m_stage(m_args.fullScreen ? Stage::edit : Stage::thumbnail),
      m_recogniser(*this, canvasThresholds())
{
    setMouseTracking(true);
    if (m_stage == Stage::edit) {
        setAttribute(Qt::WA_AcceptTouchEvents);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    refreshCursor();
}

DrawingCanvasSection::~DrawingCanvasSection() { withdrawToolbar(); }

void DrawingCanvasSection::setCanvasJson(const std::optional<QString>& text)
{
    if (text == m_given)
        return;
    m_given = text;
    if (text == m_content.encode())
        return;
    replaceContent(CanvasContent::decodeOrEmpty(text));
    changed();
}

// ---- read-outs ----

std::optional<QString> DrawingCanvasSection::zoomChip() const
{
    if (m_stage != Stage::edit || !canvas::showsZoomChip(m_view.zoom))
        return std::nullopt;
    return canvas::zoomChipText(m_view.zoom);
}

QRectF DrawingCanvasSection::zoomChipRect() const
{
    const std::optional<QString> text = zoomChip();
    if (!text)
        return {};
    const double w = QFontMetricsF(chipFont()).horizontalAdvance(*text) + 20;
    return {width() - 10 - w, height() - 10 - kChipHeight, w, kChipHeight};
}

bool DrawingCanvasSection::showsHint() const { return m_stage == Stage::edit && m_content.isEmpty() && !m_stroke; }

Qt::CursorShape DrawingCanvasSection::cursorShape() const { return cursor().shape(); }

// ---- the tool bar's operations ----

void DrawingCanvasSection::setTool(CanvasTool tool)
{
    m_tool = tool;
    m_erasing = false;
    m_selecting = false;
    m_selectedItemId.reset();
    changed();
}

void DrawingCanvasSection::toggleSelecting()
{
    m_selecting = !m_selecting;
    if (m_selecting)
        m_erasing = false;
    else
        m_selectedItemId.reset();
    changed();
}

void DrawingCanvasSection::toggleEraser()
{
    m_erasing = !m_erasing;
    if (m_erasing) {
        m_selecting = false;
        m_selectedItemId.reset();
    }
    changed();
}

void DrawingCanvasSection::setInkWidth(double width)
{
    m_inkWidth = width;
    changed();
}

void DrawingCanvasSection::setInkColor(quint32 argb)
{
    m_ink = argb;
    m_erasing = false;
    changed();
}

void DrawingCanvasSection::toggleFilled()
{
    m_filled = !m_filled;
    changed();
}

void DrawingCanvasSection::toggleSampleColor()
{
    m_sampling = !m_sampling;
    changed();
}

void DrawingCanvasSection::undoStroke()
{
    if (m_content.strokes.isEmpty())
        return;
    CanvasContent next = m_content;
    next.strokes.removeLast();
    replaceContent(std::move(next));
    commit();
    changed();
}

void DrawingCanvasSection::clearAll()
{
    if (m_content.isEmpty())
        return;
    replaceContent(CanvasContent());
    commit();
    changed();
}

void DrawingCanvasSection::done()
{
    withdrawToolbar();
    if (m_args.onClose) {
        m_args.onClose(); // the pane closes, and this with it
        return;
    }
    m_stage = Stage::thumbnail;
    m_stroke.reset();
    changed();
    updateGeometry();
}

void DrawingCanvasSection::resetView()
{
    m_view = {};
    changed();
}

state::CanvasToolbarController DrawingCanvasSection::toolbarController() const
{
    QPointer<DrawingCanvasSection> self(const_cast<DrawingCanvasSection*>(this));
    const auto bound = [self](auto step) {
        return [self, step] {
            if (self)
                step(*self);
        };
    };
    state::CanvasToolbarController c;
    c.owner = m_owner;
    c.tool = m_tool;
    c.selecting = m_selecting;
    c.erasing = m_erasing;
    c.strokeWidth = m_inkWidth;
    c.color = m_ink;
    c.palette = paletteFor(m_colors.brightness);
    c.background = m_content.backgroundColor;
    c.filled = m_filled;
    c.samplingColor = m_sampling;
    c.ruledPaper = m_content.paper == models::CanvasPaper::ruled;
    c.artboardCount = int(m_content.artboards.size());
    c.hasStrokes = !m_content.strokes.isEmpty();
    c.hasContent = !m_content.isEmpty();
    c.onTool = [self](CanvasTool tool) {
        if (self)
            self->setTool(tool);
    };
    c.onToggleSelecting = bound([](DrawingCanvasSection& s) { s.toggleSelecting(); });
    c.onToggleEraser = bound([](DrawingCanvasSection& s) { s.toggleEraser(); });
    c.onStrokeWidth = [self](double width) {
        if (self)
            self->setInkWidth(width);
    };
    c.onColor = [self](quint32 argb) {
        if (self)
            self->setInkColor(argb);
    };
    c.onToggleFilled = bound([](DrawingCanvasSection& s) { s.toggleFilled(); });
    c.onToggleSampleColor = bound([](DrawingCanvasSection& s) { s.toggleSampleColor(); });
    c.onUndoStroke = bound([](DrawingCanvasSection& s) { s.undoStroke(); });
    c.onClearAll = bound([](DrawingCanvasSection& s) { s.clearAll(); });
    c.onDone = bound([](DrawingCanvasSection& s) { s.done(); });
    return c;
}

canvas::CollapsedCanvas DrawingCanvasSection::card() const
{
    canvas::CollapsedCanvas card;
    card.content = m_content;
    card.crop = m_content.frame.crop.value_or(models::CropRect{});
    if (m_args.editable) {
        card.onOpen = m_args.onOpen;
        card.onRemove = m_args.onRemoveFromPage;
    }
    card.colors = m_colors;
    return card;
}

// ---- input ----

void DrawingCanvasSection::pointerDown(Qt::MouseButtons buttons) { m_rightHeld = buttons == Qt::RightButton; }

void DrawingCanvasSection::pointerUp() { m_rightHeld = false; }

void DrawingCanvasSection::scrollAt(QPointF at, double deltaY)
{
    m_view = canvas::zoomAt(m_view, at, canvas::scrollFactor(deltaY));
    changed();
}

void DrawingCanvasSection::scaleSignalAt(QPointF at, double factor)
{
    m_view = canvas::zoomAt(m_view, at, factor);
    changed();
}

void DrawingCanvasSection::gestureStart(QPointF focal, int pointers)
{
    m_lastPinchScale = 1.0;
    m_panning = m_rightHeld;
    m_lastFocal = focal;
    m_lastPointers = pointers;
    if (!m_panning && pointers == 1)
        dragStart(m_view.toCanvas(focal));
    changed();
}

void DrawingCanvasSection::gestureUpdate(QPointF focal, double scale, int pointers)
{
    const QPointF moved = pointers == m_lastPointers ? focal - m_lastFocal : QPointF();
    m_lastFocal = focal;
    m_lastPointers = pointers;
    if (m_panning) {
        m_view.pan += moved;
    } else if (pointers < 2) {
        if (m_selecting)
            m_view.pan += moved;
        else
            dragUpdate(m_view.toCanvas(focal));
    } else {
        m_stroke.reset();
        const double factor = m_lastPinchScale == 0 ? 1.0 : scale / m_lastPinchScale;
        m_lastPinchScale = scale;
        m_view = canvas::pinchZoom(m_view, m_view.toCanvas(focal), factor, moved / m_view.zoom);
    }
    changed();
}

void DrawingCanvasSection::gestureEnd()
{
    if (m_panning)
        m_panning = false;
    else
        dragEnd();
    changed();
}

void DrawingCanvasSection::tapDown(QPointF at)
{
    if (!m_erasing || m_selecting)
        return;
    if (eraseAt(m_view.toCanvas(at)))
        commit();
    changed();
}

void DrawingCanvasSection::tap(QPointF)
{
    if (!m_selecting)
        return;
    m_selectedItemId.reset();
    changed();
}

void DrawingCanvasSection::dragStart(QPointF at)
{
    if (m_selecting)
        return;
    if (m_sampling) {
        sampleAt(at);
        return;
    }
    if (m_erasing) {
        if (eraseAt(at))
            m_erasedDuringDrag = true;
        return;
    }
    CanvasStroke stroke;
    const models::CanvasPoint p{at.x(), at.y()};
    stroke.points = m_tool == CanvasTool::pen ? QList<models::CanvasPoint>{p} : QList<models::CanvasPoint>{p, p};
    stroke.color = m_ink;
    stroke.width = m_inkWidth;
    stroke.tool = m_tool;
    stroke.filled = m_tool != CanvasTool::pen && m_filled;
    m_stroke = std::move(stroke);
}

void DrawingCanvasSection::dragUpdate(QPointF at)
{
    if (m_erasing) {
        if (eraseAt(at))
            m_erasedDuringDrag = true;
        return;
    }
    if (!m_stroke)
        return;
    const models::CanvasPoint p{at.x(), at.y()};
    if (m_stroke->tool == CanvasTool::pen)
        m_stroke->points.append(p);
    else
        m_stroke->points = {m_stroke->points.first(), p};
}

void DrawingCanvasSection::dragEnd()
{
    if (m_erasing) {
        if (std::exchange(m_erasedDuringDrag, false))
            commit();
        return;
    }
    std::optional<CanvasStroke> stroke = std::exchange(m_stroke, std::nullopt);
    if (!stroke || !canvas::keepsStroke(*stroke))
        return;
    CanvasContent next = m_content;
    next.strokes.append(std::move(*stroke));
    replaceContent(std::move(next));
    commit();
}

bool DrawingCanvasSection::eraseAt(QPointF at)
{
    std::optional<QList<CanvasStroke>> left = canvas::eraseAt(m_content.strokes, at, &m_cache);
    if (!left)
        return false;
    CanvasContent next = m_content;
    next.strokes = std::move(*left);
    replaceContent(std::move(next));
    return true;
}

void DrawingCanvasSection::sampleAt(QPointF at)
{
    if (const std::optional<quint32> color = canvas::colorAt(m_content.strokes, at, &m_cache))
        m_ink = *color;
    m_sampling = false;
}

void DrawingCanvasSection::replaceContent(CanvasContent content)
{
    ++m_version;
    m_content = std::move(content);
    m_cache.keepOnly(m_content.strokes);
}

void DrawingCanvasSection::commit()
{
    if (m_args.onChanged)
        m_args.onChanged(m_content.encode());
}

void DrawingCanvasSection::changed()
{
    update();
    refreshCursor();
    publishToolbar();
}

void DrawingCanvasSection::publishToolbar()
{
    if (m_stage != Stage::edit || !m_scope)
        return;
    const Published now{m_tool,
                        m_selecting,
                        m_erasing,
                        m_filled,
                        m_sampling,
                        m_content.paper == models::CanvasPaper::ruled,
                        !m_content.strokes.isEmpty(),
                        !m_content.isEmpty(),
                        m_inkWidth,
                        m_ink,
                        int(m_content.artboards.size()),
                        m_content.backgroundColor};
    if (m_published == now)
        return;
    m_published = now;
    state::publishChannelLater(*m_scope, state::canvasToolbarProvider, toolbarController());
}

void DrawingCanvasSection::withdrawToolbar()
{
    m_published.reset();
    if (m_scope)
        state::withdrawChannelLater(*m_scope, state::canvasToolbarProvider, m_owner);
}

void DrawingCanvasSection::refreshCursor()
{
    if (m_stage == Stage::thumbnail) {
        const QPointF at = mapFromGlobal(QCursor::pos());
        const auto hit = card().hitAt(at);
        const bool takes = hit && (hit->key != s("visibility") || card().onVisibility);
        setCursor(takes ? Qt::PointingHandCursor : Qt::ArrowCursor);
        return;
    }
    if (zoomChipRect().contains(mapFromGlobal(QCursor::pos())))
        setCursor(Qt::PointingHandCursor);
    else if (m_selecting)
        setCursor(Qt::OpenHandCursor);
    else if (m_erasing)
        setCursor(cellCursor());
    else
        setCursor(Qt::CrossCursor);
}

// ---- events ----

void DrawingCanvasSection::rebuild()
{
    if (!m_scope)
        m_scope = &ProviderScope::of(this);
    m_colors = watch(theme::appColorsProvider);
    m_published.reset();
    changed();
}

QSize DrawingCanvasSection::sizeHint() const
{
    if (m_stage == Stage::thumbnail)
        return {int(canvas::CollapsedCanvas::kWidth), int(canvas::CollapsedCanvas::kHeight)};
    return {640, 480};
}

void DrawingCanvasSection::mousePressEvent(QMouseEvent* event)
{
    const QPointF at = event->position();
    if (m_stage == Stage::thumbnail) {
        m_cardPressed = event->button() == Qt::LeftButton ? card().hitAt(at) : std::nullopt;
        return;
    }
    if (event->button() == Qt::LeftButton && zoomChipRect().contains(at)) {
        m_chipPressed = true;
        return;
    }
    pointerDown(event->buttons());
    if (m_trackedButton == Qt::NoButton && (event->button() == Qt::LeftButton || event->button() == Qt::RightButton)) {
        m_trackedButton = event->button();
        m_recogniser.press(0, kindOf(event->device()), {at, event->globalPosition()}, qint64(event->timestamp()));
    }
}

void DrawingCanvasSection::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt sends the second press of a double click as its own event.
    mousePressEvent(event);
}

void DrawingCanvasSection::mouseMoveEvent(QMouseEvent* event)
{
    if (m_stage == Stage::edit && m_trackedButton != Qt::NoButton)
        m_recogniser.move(0, {event->position(), event->globalPosition()}, qint64(event->timestamp()));
    refreshCursor();
}

void DrawingCanvasSection::mouseReleaseEvent(QMouseEvent* event)
{
    const QPointF at = event->position();
    if (m_stage == Stage::thumbnail) {
        const std::optional<canvas::CollapsedCanvas::Hit> pressed = std::exchange(m_cardPressed, std::nullopt);
        if (event->button() == Qt::LeftButton && pressed) {
            const canvas::CollapsedCanvas c = card();
            const auto now = c.hitAt(at);
            if (now && now->key == pressed->key)
                c.tap(at);
        }
        return;
    }
    if (std::exchange(m_chipPressed, false)) {
        if (event->button() == Qt::LeftButton && zoomChipRect().contains(at))
            resetView();
        return;
    }
    if (event->button() != m_trackedButton)
        return;
    m_recogniser.release(0, {at, event->globalPosition()}, qint64(event->timestamp()));
    m_trackedButton = Qt::NoButton;
}

void DrawingCanvasSection::wheelEvent(QWheelEvent* event)
{
    if (m_stage != Stage::edit) {
        event->ignore();
        return;
    }
    scrollAt(event->position(), PointerRecogniser::scrollPixels(event).y());
    event->accept();
}

bool DrawingCanvasSection::handleTouch(QEvent* event)
{
    if (event->type() == QEvent::TouchCancel) {
        m_recogniser.cancel();
        return true;
    }
    auto* touch = static_cast<QTouchEvent*>(event);
    const qint64 ms = qint64(touch->timestamp());
    for (const QEventPoint& point : touch->points()) {
        const GesturePoint at{point.position(), point.globalPosition()};
        switch (point.state()) {
        case QEventPoint::Pressed: m_recogniser.press(point.id(), PointerKind::touch, at, ms); break;
        case QEventPoint::Updated: m_recogniser.move(point.id(), at, ms); break;
        case QEventPoint::Released: m_recogniser.release(point.id(), at, ms); break;
        default: break;
        }
    }
    return true;
}

bool DrawingCanvasSection::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        if (m_stage != Stage::edit)
            break;
        event->accept();
        return handleTouch(event);
    case QEvent::NativeGesture:
        if (m_stage == Stage::edit) {
            auto* gesture = static_cast<QNativeGestureEvent*>(event);
            if (const std::optional<double> scale = PointerRecogniser::nativeZoomScale(gesture)) {
                scaleSignalAt(gesture->position(), *scale);
                return true;
            }
        }
        break;
    case QEvent::ToolTip: {
        const auto* help = static_cast<QHelpEvent*>(event);
        QString tip;
        QRectF area;
        if (m_stage == Stage::thumbnail) {
            if (const auto hit = card().hitAt(help->pos()); hit && !hit->tooltip.isEmpty()) {
                tip = hit->tooltip;
                area = hit->rect;
            }
        } else if (zoomChipRect().contains(help->pos())) {
            tip = s("Reset zoom and pan");
            area = zoomChipRect();
        }
        if (tip.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), tip, this, area.toAlignedRect());
        }
        return true;
    }
    case QEvent::Leave:
        if (m_stage == Stage::thumbnail)
            setCursor(Qt::ArrowCursor);
        break;
    default: break;
    }
    return ConsumerWidget::event(event);
}

// ---- the recogniser's listener ----

void DrawingCanvasSection::contactDown(PointerKind, const GesturePoint& at)
{
    if (!m_recogniser.tracking())
        m_downAt = at.local;
}

void DrawingCanvasSection::contactUp() { pointerUp(); }

void DrawingCanvasSection::contactCancel()
{
    pointerUp();
    m_trackedButton = Qt::NoButton;
}

void DrawingCanvasSection::tapUp(const GesturePoint& at)
{
    // Taps are the primary button's (and a finger's); the secondary one only pans.
    if (m_trackedButton == Qt::RightButton)
        return;
    if (m_erasing && !m_selecting)
        tapDown(at.local);
    else if (m_selecting)
        tap(at.local);
}

void DrawingCanvasSection::scaleStart(const ScaleDetails& details)
{
    // A one-pointer drag starts where the pointer went down, not where it
    // passed the slop.
    gestureStart(details.pointers == 1 ? m_downAt : details.focal.local, details.pointers);
}

void DrawingCanvasSection::scaleUpdate(const ScaleDetails& details)
{
    gestureUpdate(details.focal.local, details.scale, details.pointers);
}

void DrawingCanvasSection::scaleEnd(QPointF) { gestureEnd(); }

// ---- painting ----

void DrawingCanvasSection::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (m_stage == Stage::thumbnail) {
        card().paint(p);
        return;
    }
    paintSurface(p);
    paintHint(p);
    paintChip(p);
}

void DrawingCanvasSection::paintSurface(QPainter& p)
{
    const double dpr = p.device()->devicePixelRatioF();
    const LayerKey key{m_version, m_view, size(), dpr, m_colors};
    if (m_layerKey != key) {
        m_layerKey.reset();
        m_layer = QImage(size() * dpr, QImage::Format_ARGB32_Premultiplied);
        if (m_layer.isNull())
            return;
        m_layer.setDevicePixelRatio(dpr);
        QPainter layer(&m_layer);
        paintLayer(layer);
        m_layerKey = key;
    }
    p.drawImage(QPointF(0, 0), m_layer);
    if (m_stroke) {
        p.save();
        p.translate(m_view.pan);
        p.scale(m_view.zoom, m_view.zoom);
        canvas::paintStrokes(p, {*m_stroke});
        p.restore();
    }
}

void DrawingCanvasSection::paintLayer(QPainter& p)
{
    const QSizeF size = this->size();
    const theme::TavrixColors& c = m_colors;
    const quint32 page = m_content.backgroundColor.value_or(c.background);
    p.fillRect(rect(), QColor::fromRgba(theme::blend(page, c.surfaceRaised, 0.28)));
    canvas::CanvasBackdropPainter{m_view.pan, m_view.zoom, quint32(theme::withOpacity(c.textFaint, 0.18).rgba()),
                                  m_content.paper == models::CanvasPaper::ruled,
                                  quint32(theme::withOpacity(c.border, 0.65).rgba())}
        .paint(p, size);

    p.save();
    p.translate(m_view.pan);
    p.scale(m_view.zoom, m_view.zoom);
    if (!m_content.artboards.isEmpty())
        canvas::ArtboardPainter{m_content.artboards, page, quint32(theme::withOpacity(c.accent, 0.55).rgba()),
                                quint32(theme::withOpacity(c.textFaint, 0.16).rgba()), c.textFaint}
            .paint(p);
    const QRectF visible(m_view.toCanvas(QPointF(0, 0)), m_view.toCanvas(QPointF(size.width(), size.height())));
    canvas::paintStrokes(p, m_content.strokes, &m_cache, visible);
    p.restore();
}

void DrawingCanvasSection::paintHint(QPainter& p)
{
    if (!showsHint())
        return;
    const theme::TavrixColors& c = m_colors;
    const QFont title = inspector::px(14, QFont::DemiBold);
    const QFont line = inspector::px(12);
    const double th = QFontMetricsF(title).height(), lh = QFontMetricsF(line).height();
    const double total = 44 + 12 + th + 4 + lh;
    const double top = (height() - total) / 2;
    const double cx = width() / 2.0;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(cx - 22, top, 44, 44);
    p.setPen(QPen(QColor::fromRgba(c.border), 1));
    p.setBrush(QColor::fromRgba(c.surfaceRaised));
    p.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
    paintGlyph(p, QRectF(cx - 11, top + 11, 22, 22), kGesture, QColor::fromRgba(c.textMuted));
    p.setFont(title);
    p.setPen(QColor::fromRgba(c.text));
    p.drawText(QRectF(0, top + 56, width(), th), Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
               s("Sketch, diagram, or drop notes"));
    p.setFont(line);
    p.setPen(QColor::fromRgba(c.textFaint));
    p.drawText(QRectF(0, top + 56 + th + 4, width(), lh), Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
               s("Draw anywhere · right-drag to pan · scroll to zoom"));
    p.restore();
}

void DrawingCanvasSection::paintChip(QPainter& p)
{
    const std::optional<QString> text = zoomChip();
    if (!text)
        return;
    const theme::TavrixColors& c = m_colors;
    const QRectF r = zoomChipRect();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor::fromRgba(c.border), 1));
    p.setBrush(QColor::fromRgba(c.surfaceRaised));
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), kChipHeight / 2, kChipHeight / 2);
    p.setFont(chipFont());
    p.setPen(QColor::fromRgba(c.textMuted));
    p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, *text);
    p.restore();
}

} // namespace tavrin::widgets

namespace tavrin::widgets::inspector {

CanvasSectionView::CanvasSectionView(const SectionContext& context, QWidget* parent)
    : SectionView(parent), m_writes(context.writes)
{
    QPointer<CanvasSectionView> self(this);
    DrawingCanvasSectionArgs args;
    args.canvasJson = context.canvas;
    // Through the page's current writes, so a renumbered page still gets them.
    args.onChanged = [self](std::optional<QString> text) {
        if (self && self->m_writes && self->m_writes->canvas)
            self->m_writes->canvas(std::move(text));
    };
    args.onOpen = [self] {
        if (self && self->m_writes && self->m_writes->openCanvas)
            self->m_writes->openCanvas();
    };
    if (!context.placed) {
        args.onRemoveFromPage = [self] {
            if (self && self->m_writes && self->m_writes->hideSection)
                self->m_writes->hideSection(models::PageSection::canvas);
        };
    }
    m_section = new DrawingCanvasSection(std::move(args), this);
    m_section->setGeometry(0, 0, int(canvas::CollapsedCanvas::kWidth), int(canvas::CollapsedCanvas::kHeight));
}

void CanvasSectionView::setContext(const SectionContext& context)
{
    m_writes = context.writes;
    m_section->setCanvasJson(context.canvas);
}

int CanvasSectionView::heightForWidth(int) const { return int(canvas::CollapsedCanvas::kHeight); }

QSize CanvasSectionView::sizeHint() const
{
    return {int(canvas::CollapsedCanvas::kWidth), int(canvas::CollapsedCanvas::kHeight)};
}

void CanvasSectionView::resizeEvent(QResizeEvent*)
{
    m_section->setGeometry(0, 0, int(canvas::CollapsedCanvas::kWidth), int(canvas::CollapsedCanvas::kHeight));
}

SectionView* makeCanvasSectionView(const SectionContext& context, QWidget* parent)
{
    return new CanvasSectionView(context, parent);
}

void registerCanvasSection() { setSectionMaker(InspectorSection::canvas, makeCanvasSectionView); }

} // namespace tavrin::widgets::inspector
