#pragma once

// The sketch canvas's tool palette in the tool bar: selection, artboard
// pages, the drawing tools, eraser, fill, eyedropper, items, paper, ink,
// background, brush size, undo, clear and done. The row reads the canvas's
// channel and calls its callbacks; the canvas applies each change and
// publishes a fresh channel. Also the ink button and popover, the brush
// size slider and the row's idle fade.

#include "platform/base/async.h"
#include "state/workspace/toolbar_channels.h"
#include "widgets/toolbar/timeline_toolbar.h"

#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace tavrin::widgets {

class ColorWheel;

void buildCanvasTools(ToolbarBuild& build, const state::CanvasToolbarController& controller);

// The stroke width as the brush stepper shows it: rounded, 1..9.
int inkSizeValue(double strokeWidth);

inline constexpr int kInkPopoverHeight = 264;
inline constexpr int kInkSliderPopoverHeight = 196;
inline constexpr int kInkButtonDiameter = 20;

// A 20 px circle with a 1.5 px outline, in the ink or, while erasing, the
// muted ink.
void paintInkColorButton(QPainter& painter, const QRectF& box, quint32 ink, bool erasing,
                         const theme::TavrixColors& colors);

// The colour sheet "Canvas background" opens: none when cancelled, else the
// choice (none inside: the sheet's no-colour answer). Until one is set the
// tool is drawn disabled.
using CanvasBackgroundSheet = std::function<Task<std::optional<std::optional<quint32>>>(
    QWidget* context, QString title, std::optional<quint32> current)>;
CanvasBackgroundSheet setCanvasBackgroundSheet(CanvasBackgroundSheet sheet);

// The wheel over the palette's swatches; every pick sets the ink.
class InkColorPopover : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 188;
    static constexpr int kSwatch = 20;
    static constexpr int kSwatchGap = 6;
    InkColorPopover(quint32 color, QList<quint32> palette, std::function<void(quint32)> onColor,
                    const theme::TavrixColors& colors, QWidget* parent = nullptr);
    quint32 color() const { return m_color; }
    ColorWheel* wheel() const { return m_wheel; }
    // Swatch i's box, in this widget.
    QRectF swatchRect(int index) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void pick(quint32 color);
    int swatchTop() const;

    quint32 m_color;
    QList<quint32> m_palette;
    std::function<void(quint32)> m_onColor;
    theme::TavrixColors m_colors;
    ColorWheel* m_wheel;
};

// A preview dot, a vertical slider 1..9 and the size below it.
class InkSizeSlider : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 44;
    static constexpr int kTrackHeight = 132;
    static constexpr int kDotBand = 24;
    InkSizeSlider(int size, std::function<void(double)> onWidth, const theme::TavrixColors& colors,
                  QWidget* parent = nullptr);
    int size() const { return m_size; }
    // The track's top and bottom, in this widget.
    double trackTop() const { return kDotBand + 4; }
    double trackBottom() const { return trackTop() + kTrackHeight; }
    // The size a pointer at y sets (nearest of the eight divisions).
    int sizeAt(double y) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void setAt(double y);

    int m_size;
    std::function<void(double)> m_onWidth;
    theme::TavrixColors m_colors;
};

// Fades the canvas row out while the canvas says it is idle (200 ms) and
// wakes the canvas when the pointer enters or moves over the bar.
class CanvasIdleFade : public QWidget {
    Q_OBJECT
public:
    explicit CanvasIdleFade(QWidget* row);
    void follow(bool idle, std::function<void()> onWake);
    // The row's opacity now, shared with the controls it fades.
    std::shared_ptr<double> opacity() const { return m_opacity; }
    bool idle() const { return m_idle; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::shared_ptr<double> m_opacity = std::make_shared<double>(1.0);
    bool m_idle = false;
    bool m_started = false;
    std::function<void()> m_onWake;
    QVariantAnimation m_fade;
};

} // namespace tavrin::widgets
