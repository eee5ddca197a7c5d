/*
 * Turns one canvas channel into the toolbar's canvas group and holds the popovers and the fade
 * that group uses. buildCanvasTools reads the channel's values once and copies its callbacks into
 * the controls, so what they show changes only when the group is built again. A missing callback
 * leaves its control without a tap. The popovers keep their own copy of the value and report each
 * pick through a callback. One opacity value, owned jointly by CanvasIdleFade and the controls it
 * fades, lets the animation repaint the row without a new build.
 */
#include "widgets/toolbar/canvas_tools.h"

#include "theme/app_theme.h"
#include "widgets/common/above_popover.h"
#include "widgets/controls/color_wheel.h"
#include "widgets/toolbar/block_faces.h"
#include "widgets/toolbar/stepper_tool.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tavrin::widgets {

using models::CanvasTool;
using state::CanvasToolbarController;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }
IconGlyph glyph(char16_t code) { return iconGlyph(Glyph(code)); }

namespace cp {
constexpr char16_t nearMe = 0xe569, cropPortrait = 0xe3c5, screenRotation = 0xe1c1, layersClear = 0xe53c,
                   gesture = 0xe155, horizontalRule = 0xf108, arrowForward = 0xe5c8, cropSquare = 0xe3c6,
                   circle = 0xe836, autoFix = 0xe663, solidSquare = 0xe047, outlinedSquare = 0xe835,
                   colorize = 0xe3b8, textFields = 0xe262, addPhoto = 0xe43e, videocam = 0xe04b,
                   graphicEq = 0xe1b8, menu = 0xe5d2, formatPaint = 0xe243, undo = 0xe166, clear = 0xe14c,
                   closeFullscreen = 0xf1cf;
}

CanvasBackgroundSheet& backgroundSheet()
{
    // Made on first use and handed out by reference, so that setCanvasBackgroundSheet can swap the
    // value in place.
    static CanvasBackgroundSheet sheet;
    return sheet;
}

// A canvas control under the row's idle fade: drawn at the fade's opacity,
// deaf while the canvas is idle.
class FadedControl final : public ToolbarControl {
public:
    // Takes over the inner key, so a lookup by key finds the control whether it is wrapped or not.
    // The base is initialised before the members, so the key is read before inner is moved away.
    FadedControl(std::shared_ptr<const ToolbarControl> inner, std::shared_ptr<double> opacity, bool idle)
        : ToolbarControl(inner->key()), m_inner(std::move(inner)), m_opacity(std::move(opacity)), m_idle(idle)
    {
    }
    QSize size(const ToolbarLook& look) const override { return m_inner->size(look); }
    int zoneAt(QPointF local, const ToolbarLook& look) const override
    {
        // While idle the hit test answers -1, no zone; tooltip and tap are emptied as well, so
        // neither gets through to the inner control.
        return m_idle ? -1 : m_inner->zoneAt(local, look);
    }
    QString tooltip(int zone) const override { return m_idle ? QString() : m_inner->tooltip(zone); }
    std::function<void()> tap(int zone) const override { return m_idle ? nullptr : m_inner->tap(zone); }
    void paint(QPainter& painter, const QRectF& rect, const ToolbarLook& look, int pressedZone) const override
    {
        // Read at each paint through the shared pointer, so a step of the fade needs no more than
        // a repaint of the row.
        const double opacity = *m_opacity;
        if (opacity <= 0)
            return;
        painter.save();
        // Multiplied, not replaced, so an opacity already set on the painter still counts: 0.5
        // outside and 0.5 here draw at 0.25.
        painter.setOpacity(painter.opacity() * opacity);
        m_inner->paint(painter, rect, look, pressedZone);
        painter.restore();
    }
    QWidget* widget() const override { return m_inner->widget(); }
    const ToolbarControl& inner() const { return *m_inner; }

private:
    std::shared_ptr<const ToolbarControl> m_inner;
    std::shared_ptr<double> m_opacity;
    bool m_idle;
};

// The group's controls go through the build under "canvas:" keys.
struct CanvasRow {
    // Valid during the build only; taps that run later hold a QPointer to the row instead.
    ToolbarBuild& build;

    void icon(const char* key, ToolIcon icon) { build.icon(s("canvas:") + s(key), std::move(icon)); }
    void divider() { build.divider(); }
};

// Makes a tap from an optional callback. An empty one must stay empty: a lambda around it would
// count as a tap and throw std::bad_function_call when run. The callback is copied, so the tap
// does not depend on the controller's lifetime.
template <typename F>
std::function<void()> call(const F& callback)
{
    if (!callback)
        return {};
    return [callback] { callback(); };
}

// Erasing outranks the chosen tool: with the pen chosen and the eraser on, "Draw" is unlit and
// "Erase" is lit, though c.tool is still the pen.
ToolIcon drawingTool(const CanvasToolbarController& c, CanvasTool tool, IconGlyph g, const char* tip)
{
    ToolIcon icon{std::move(g), s(tip)};
    if (c.onTool)
        icon.onTap = [pick = c.onTool, tool] { pick(tool); };
    icon.active = c.tool == tool && !c.erasing;
    return icon;
}

// Runs at tap time, when the row of the build may be gone, hence the QPointer. The anchor is
// looked up by key at that moment, so the key here must stay the one buildCanvasTools gives the
// ink control.
void openInkPopover(QPointer<ToolbarRow> row, const CanvasToolbarController& c, const theme::TavrixColors& colors)
{
    if (!row)
        return;
    auto* content = new InkColorPopover(c.color, c.palette, c.onColor, colors);
    fireAndLog(s("showing the ink popover"), showAbovePopover(row->anchorFor(s("canvas:ink")), content, kInkPopoverHeight));
}

// Opened by holding the stepper. It hangs on the key "canvas:size:value", under the prefix that
// buildCanvasTools passes to addStepperTool.
void openSizeSlider(QPointer<ToolbarRow> row, int size, std::function<void(double)> onWidth,
                    const theme::TavrixColors& colors)
{
    if (!row)
        return;
    auto* content = new InkSizeSlider(size, std::move(onWidth), colors);
    fireAndLog(s("showing the brush size slider"),
               showAbovePopover(row->anchorFor(s("canvas:size:value")), content, kInkSliderPopoverHeight));
}

// The parameters are taken by value because a coroutine keeps its own copies while suspended;
// references could dangle by the time the sheet answers. The context is not used after the wait,
// so it may be destroyed meanwhile.
Task<void> askBackground(QPointer<QWidget> context, std::optional<quint32> current,
                         std::function<void(std::optional<quint32>)> onBackground)
{
    // A copy, so that setting another sheet during the wait does not destroy the function that is
    // running.
    const CanvasBackgroundSheet sheet = backgroundSheet();
    if (!sheet || !context)
        co_return;
    // Only the outer optional is tested below. A cancelled sheet leaves the background alone,
    // while an answer with nothing inside is passed on as std::nullopt, the choice of no colour.
    const std::optional<std::optional<quint32>> answer = co_await sheet(context, s("Canvas background"), current);
    if (answer && onBackground)
        onBackground(*answer);
}

} // namespace

int inkSizeValue(double strokeWidth)
{
    // The outer clamp holds the range 1 to 9 whatever stepperValue returns.
    return std::clamp(stepperValue(strokeWidth, 1, 9), 1, 9);
}

// Gives back the former sheet, so a caller can put it back later. Controls already built keep
// their tap state; the tool is enabled or disabled by the next build.
CanvasBackgroundSheet setCanvasBackgroundSheet(CanvasBackgroundSheet sheet)
{
    return std::exchange(backgroundSheet(), std::move(sheet));
}

void paintInkColorButton(QPainter& painter, const QRectF& box, quint32 ink, bool erasing,
                         const theme::TavrixColors& colors)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double d = kInkButtonDiameter;
    const QRectF circle(box.center().x() - d / 2, box.center().y() - d / 2, d, d);
    painter.setPen(QPen(QColor::fromRgba(colors.border), 1.5));
    painter.setBrush(QColor::fromRgba(erasing ? colors.textMuted : ink));
    // The inset is half the pen's width. A stroke is centred on its path, so a path 18.5 px across
    // with a 1.5 px pen fills exactly the 20 px circle.
    painter.drawEllipse(circle.adjusted(0.75, 0.75, -0.75, -0.75));
    painter.restore();
}

// The build is emptied twice. The first take sets aside the controls added by others, the second
// collects this group's own; then the others go back first, keeping their place, and the group
// follows, wrapped if it is faded.
void buildCanvasTools(ToolbarBuild& build, const CanvasToolbarController& c)
{
    // Built first, then handed back under the fade.
    ToolbarControls before = build.take();
    CanvasRow row{build};
    // A copy, kept by the taps below: a popover opens in the colours of the build that made its
    // button.
    const theme::TavrixColors colors = build.look().colors;
    QPointer<ToolbarRow> rowWidget(&build.row());

    ToolIcon select{glyph(cp::nearMe), s("Select"), call(c.onToggleSelecting)};
    select.active = c.selecting;
    row.icon("select", select);
    row.divider();
    row.icon("page", {glyph(cp::cropPortrait), s("Page"), call(c.onAddArtboard)});
    // Turning and dropping act on the last artboard, so both appear, with the count, only when
    // there is one.
    if (c.artboardCount > 0) {
        row.icon("turn", {glyph(cp::screenRotation), s("Turn"), call(c.onRotateLastArtboard)});
        row.icon("dropPage", {glyph(cp::layersClear), s("Drop Page"), call(c.onRemoveLastArtboard)});
        const QString count = QString::number(c.artboardCount);
        // The count is a label without a tap. It is at least 16 px wide, otherwise the text's
        // width plus 8: text of 20 px gets 28.
        build.add(std::make_shared<PaintedControl>(
            s("canvas:artboards"), QSizeF(std::max(16.0, QFontMetricsF(theme::AppTheme::bodyFont(11)).horizontalAdvance(count) + 8),
                                           build.look().metrics->toolButtonSize),
            [count](QPainter& p, const QRectF& r, const ToolbarLook& look, bool) {
                QFont font = theme::AppTheme::bodyFont(11);
                font.setBold(true);
                p.setFont(font);
                p.setPen(QColor::fromRgba(look.colors.textMuted));
                p.drawText(r, Qt::AlignCenter, count);
            }));
    }
    row.divider();
    row.icon("draw", drawingTool(c, CanvasTool::pen, glyph(cp::gesture), "Draw"));
    row.icon("line", drawingTool(c, CanvasTool::line, glyph(cp::horizontalRule), "Line"));
    row.icon("arrow", drawingTool(c, CanvasTool::arrow, glyph(cp::arrowForward), "Arrow"));
    row.icon("box", drawingTool(c, CanvasTool::rect, glyph(cp::cropSquare), "Box"));
    row.icon("circle", drawingTool(c, CanvasTool::ellipse, glyph(cp::circle), "Circle"));
    ToolIcon erase{glyph(cp::autoFix), s("Erase"), call(c.onToggleEraser)};
    erase.active = c.erasing;
    row.icon("erase", erase);
    // Offered for the two closed shapes only. The test reads the tool and not the eraser, so the
    // button stays in the row while erasing.
    if (c.tool == CanvasTool::rect || c.tool == CanvasTool::ellipse) {
        ToolIcon filled{glyph(c.filled ? cp::solidSquare : cp::outlinedSquare), c.filled ? s("Filled") : s("Outline"),
                        call(c.onToggleFilled)};
        filled.active = c.filled;
        row.icon("filled", filled);
    }
    ToolIcon sample{glyph(cp::colorize),
                    c.samplingColor ? s("Click a stroke to pick up its colour")
                                    : s("Eyedropper — pick up a stroke's colour"),
                    call(c.onToggleSampleColor)};
    sample.active = c.samplingColor;
    row.icon("eyedropper", sample);
    row.divider();
    row.icon("text", {glyph(cp::textFields), s("Text"), call(c.onAddText)});
    row.icon("image", {glyph(cp::addPhoto), s("Image"), call(c.onAddImages)});
    row.icon("video", {glyph(cp::videocam), s("Video"), call(c.onAddVideo)});
    row.icon("audio", {glyph(cp::graphicEq), s("Audio"), call(c.onAddAudio)});
    // The label names what a tap switches to, unlike the fill button above, whose label names the
    // present state.
    ToolIcon paper{glyph(cp::menu), c.ruledPaper ? s("Plain") : s("Ruled"), call(c.onTogglePaper)};
    paper.active = c.ruledPaper;
    row.icon("paper", paper);
    row.divider();

    const int button = build.look().metrics->toolButtonSize;
    // The painter needs just the ink and the eraser flag; the tap keeps a copy of the whole
    // controller, since the popover also wants the palette and onColor.
    build.add(std::make_shared<PaintedControl>(
        s("canvas:ink"), QSizeF(button, button),
        [ink = c.color, erasing = c.erasing](QPainter& p, const QRectF& r, const ToolbarLook& look, bool) {
            paintInkColorButton(p, r, ink, erasing, look.colors);
        },
        s("Ink colour"), [rowWidget, c, colors] { openInkPopover(rowWidget, c, colors); }));
    // Stays empty when no sheet is set at build time. The tap hands askBackground the background
    // as it was at this build.
    std::function<void()> background;
    if (backgroundSheet())
        background = [rowWidget, current = c.background, set = c.onBackground] {
            if (rowWidget)
                fireAndLog(s("choosing the canvas background"), askBackground(rowWidget.data(), current, set));
        };
    row.icon("background", {glyph(cp::formatPaint), s("Canvas background"), background});
    row.divider();
    StepperTool size;
    size.value = inkSizeValue(c.strokeWidth);
    size.minimum = 1;
    size.maximum = 9;
    size.step = 1;
    size.label = s("Brush size — hold to slide");
    size.decreaseLabel = s("Thinner");
    size.increaseLabel = s("Thicker");
    // Without a width callback the stepper gets neither handler. With one, both the steps and the
    // slider end in the same callback, which takes a double though the sizes are whole.
    if (c.onStrokeWidth) {
        size.onChanged = [set = c.onStrokeWidth](int value) { set(double(value)); };
        size.onHold = [rowWidget, value = size.value, set = c.onStrokeWidth, colors] {
            openSizeSlider(rowWidget, value, set, colors);
        };
    }
    addStepperTool(build, s("canvas:size"), std::move(size));
    row.divider();
    // Undo and clear need more than a callback: with no strokes, or no content, they get an empty
    // tap.
    row.icon("undo", {glyph(cp::undo), s("Undo"), c.hasStrokes ? call(c.onUndoStroke) : std::function<void()>()});
    row.icon("clear", {glyph(cp::clear), s("Clear"), c.hasContent ? call(c.onClearAll) : std::function<void()>()});
    row.divider();
    row.icon("done", {glyph(cp::closeFullscreen), s("Done"), call(c.onDone)});

    const ToolbarControls mine = build.take();
    for (auto& control : before)
        build.add(control);
    auto* fade = build.widget<CanvasIdleFade>(s("canvas:fade"), [&build] { return new CanvasIdleFade(&build.row()); });
    // Must come before the opacity is read below: on the first build it sets the opacity outright,
    // and later it may start a fade.
    fade->follow(c.idle, c.onWake);
    // Zero wide, so it takes no room in the row; the fade paints nothing and works through its
    // event filter and its animation.
    build.add(std::make_shared<WidgetControl>(s("canvas:fade"), fade, QSize(0, button)));
    // Wrapped only while faded or fading: a shown row is the plain controls.
    const bool faded = c.idle || *fade->opacity() < 1;
    for (const auto& control : mine) {
        // The stepper's number is a real widget that receives its own events, which FadedControl's
        // hit test does not stop. It is therefore disabled while idle and given the shared opacity
        // directly.
        if (auto* number = qobject_cast<StepperNumber*>(control->widget())) {
            number->setEnabled(!c.idle);
            number->fadeWith(fade->opacity());
        }
        // A canvas that has just woken is no longer idle but may still be at opacity 0; it is
        // wrapped so that the fade in shows, yet takes taps at once. A wrapper left at opacity 1
        // paints like the plain control.
        if (faded)
            build.add(std::make_shared<FadedControl>(control, fade->opacity(), c.idle));
        else
            build.add(control);
    }
}

// ---- the ink popover ----

InkColorPopover::InkColorPopover(quint32 color, QList<quint32> palette, std::function<void(quint32)> onColor,
                                 const theme::TavrixColors& colors, QWidget* parent)
    : QWidget(parent), m_color(color), m_palette(std::move(palette)), m_onColor(std::move(onColor)), m_colors(colors)
{
    setObjectName(s("InkColorPopover"));
    m_wheel = new ColorWheel(color, [this](quint32 picked) { pick(picked); }, 168, this);
    const QSize wheel = m_wheel->sizeHint();
    m_wheel->setGeometry((kWidth - wheel.width()) / 2, 0, wheel.width(), wheel.height());
    // One gap is added to the width because the last swatch of a line needs none after it: (188 +
    // 6) / (20 + 6) gives 7 per line. swatchRect repeats this sum and must agree with it.
    const int perLine = std::max(1, (kWidth + kSwatchGap) / (kSwatch + kSwatchGap));
    // Rounded up: 7 colours take one line, 8 take two, an empty palette none.
    const int lines = m_palette.isEmpty() ? 0 : int((m_palette.size() + perLine - 1) / perLine);
    // The gap below the last line is kept; the ring of a chosen swatch reaches 3 px outside it and
    // would be cut off otherwise.
    setFixedSize(kWidth, swatchTop() + lines * (kSwatch + kSwatchGap));
}

int InkColorPopover::swatchTop() const
{
    // A gap of 6, the 1 px rule and another gap of 6. paintEvent places the rule by the same first
    // gap.
    return m_wheel->sizeHint().height() + 6 + 1 + 6;
}

QRectF InkColorPopover::swatchRect(int index) const
{
    const int perLine = std::max(1, (kWidth + kSwatchGap) / (kSwatch + kSwatchGap));
    const int line = index / perLine;
    const int inLine = int(std::min<qsizetype>(perLine, m_palette.size() - qsizetype(line) * perLine));
    const double lineWidth = inLine * kSwatch + (inLine - 1) * kSwatchGap;
    const double left = (kWidth - lineWidth) / 2 + (index % perLine) * (kSwatch + kSwatchGap);
    return {left, double(swatchTop() + line * (kSwatch + kSwatchGap)), double(kSwatch), double(kSwatch)};
}

// The one path for wheel and swatches alike. The wheel is set too, so that it follows a swatch,
// and the callback comes last, when color() already gives the new ink.
void InkColorPopover::pick(quint32 color)
{
    m_color = color;
    m_wheel->setColor(color);
    update();
    if (m_onColor)
        m_onColor(color);
}

void InkColorPopover::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRectF(0, m_wheel->sizeHint().height() + 6, kWidth, 1), QColor::fromRgba(m_colors.border));
    for (int i = 0; i < m_palette.size(); ++i) {
        const QRectF r = swatchRect(i);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(m_palette[i]));
        p.drawEllipse(r);
        // Compared with alpha included. A colour that is twice in the palette is ringed twice; an
        // ink from the wheel that matches none leaves all unringed.
        if (m_palette[i] == m_color) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(QColor::fromRgba(m_colors.accent), 2));
            p.drawEllipse(r.adjusted(-2, -2, 2, 2));
        }
    }
}

void InkColorPopover::mousePressEvent(QMouseEvent* event)
{
    // Taken, so that the release comes here and not to the popover frame.
    event->accept();
}

void InkColorPopover::mouseReleaseEvent(QMouseEvent* event)
{
    // Tests the square box, so the corners outside the drawn circle count as well. The boxes do
    // not overlap, so the first hit is the only one.
    for (int i = 0; i < m_palette.size(); ++i)
        if (swatchRect(i).contains(event->position())) {
            pick(m_palette[i]);
            return;
        }
}

// ---- the brush size slider ----

InkSizeSlider::InkSizeSlider(int size, std::function<void(double)> onWidth, const theme::TavrixColors& colors,
                             QWidget* parent)
    : QWidget(parent), m_size(std::clamp(size, 1, 9)), m_onWidth(std::move(onWidth)), m_colors(colors)
{
    setObjectName(s("InkSizeSlider"));
    // Ends below the number that paintEvent draws under the track: 160 + 4 + 16 = 180 px.
    setFixedSize(kWidth, int(trackBottom()) + 4 + 16);
}

// Widget y grows downwards, so the top of the track is the largest size. With the track from 28 to
// 160, y = 94 is halfway and gives 1 + 0.5 * 8 = 5; positions beyond either end give 9 or 1.
int InkSizeSlider::sizeAt(double y) const
{
    const double f = std::clamp((trackBottom() - y) / kTrackHeight, 0.0, 1.0);
    return int(std::lround(1 + f * 8));
}

void InkSizeSlider::setAt(double y)
{
    const int next = sizeAt(y);
    // A drag within one division reports nothing, so the callback runs once per change of size and
    // not per mouse move.
    if (next == m_size)
        return;
    m_size = next;
    update();
    if (m_onWidth)
        m_onWidth(double(next));
}

void InkSizeSlider::mousePressEvent(QMouseEvent* event)
{
    setAt(event->position().y());
}

void InkSizeSlider::mouseMoveEvent(QMouseEvent* event)
{
    // A move event names no button of its own, so the held buttons are asked.
    if (event->buttons() & Qt::LeftButton)
        setAt(event->position().y());
}

void InkSizeSlider::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double cx = kWidth / 2.0;
    // From 4 px at size 1 to 12 px at size 9, within the 24 px band.
    const double dot = m_size + 3;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(m_colors.text));
    p.drawEllipse(QPointF(cx, kDotBand / 2.0), dot / 2, dot / 2);
    p.setBrush(QColor::fromRgba(m_colors.border));
    p.drawRoundedRect(QRectF(cx - 2, trackTop(), 4, kTrackHeight), 2, 2);
    // The inverse of sizeAt: size 5 puts the knob at 160 - 4 / 8 * 132 = 94. It is drawn from the
    // whole size, so it snaps to the divisions instead of following the pointer.
    const double y = trackBottom() - (m_size - 1) / 8.0 * kTrackHeight;
    p.setBrush(QColor::fromRgba(m_colors.accent));
    p.drawRoundedRect(QRectF(cx - 2, y, 4, trackBottom() - y), 2, 2);
    p.drawEllipse(QPointF(cx, y), 7, 7);
    QFont font = theme::AppTheme::bodyFont(11);
    p.setFont(font);
    p.setPen(QColor::fromRgba(m_colors.text));
    p.drawText(QRectF(0, trackBottom() + 4, kWidth, 16), Qt::AlignCenter, QString::number(m_size));
}

// ---- the idle fade ----

CanvasIdleFade::CanvasIdleFade(QWidget* row) : QWidget(row)
{
    // The fade lies inside the row and must not take the clicks meant for it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Without tracking Qt sends moves only while a button is held, and mere hovering would not
    // wake the canvas.
    row->setMouseTracking(true);
    row->installEventFilter(this);
    m_fade.setDuration(200);
    m_fade.setEasingCurve(QEasingCurve::Linear);
    // The row is this widget's parent and so outlives it, which lets the handler keep a plain
    // pointer.
    QObject::connect(&m_fade, &QVariantAnimation::valueChanged, this, [this, row](const QVariant& value) {
        *m_opacity = value.toDouble();
        row->update();
    });
}

void CanvasIdleFade::follow(bool idle, std::function<void()> onWake)
{
    // Replaced even when the idle state is unchanged, as each channel may bring a new callback.
    // The return below then leaves a running fade undisturbed by rebuilds.
    m_onWake = std::move(onWake);
    if (m_started && idle == m_idle)
        return;
    const double target = idle ? 0.0 : 1.0;
    m_idle = idle;
    if (!m_started) {
        // The first channel shows as it is, without a fade.
        m_started = true;
        *m_opacity = target;
        return;
    }
    // Stopped first, because start() does nothing on a running animation. The fade begins at the
    // present opacity: waking at 0.4 runs from 0.4 to 1 without a jump.
    m_fade.stop();
    m_fade.setStartValue(*m_opacity);
    m_fade.setEndValue(target);
    m_fade.start();
}

bool CanvasIdleFade::eventFilter(QObject*, QEvent* event)
{
    // The callback is copied before the call, since waking the canvas can lead to a new build and
    // follow() would then replace m_onWake while it runs.
    if (event->type() == QEvent::Enter || event->type() == QEvent::MouseMove || event->type() == QEvent::HoverMove)
        if (auto wake = m_onWake)
            wake();
    // Only watched: the row still handles the event itself.
    return false;
}

} // namespace tavrin::widgets
