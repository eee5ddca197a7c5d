#pragma once

// The free colour picker: a hue and saturation disc over a value track. The
// caller owns the colour: every pick is reported through onChanged, and the
// caller sets the colour it keeps back with setColor.

#include <QColor>
#include <QWidget>

#include <functional>

namespace tavrin::widgets {

struct Hsv {
    double hue = 0;        // degrees, 0..360 (0 for greys)
    double saturation = 0; // 0..1
    double value = 0;      // 0..1
    double alpha = 1;      // 0..1

    bool operator==(const Hsv&) const = default;
    static Hsv of(quint32 argb);
    quint32 toArgb() const;
};

// The disc (size by size) and its picking.
struct ColorDiscPainter {
    Hsv color;
    void paint(QPainter& painter, const QSizeF& size) const;
    // The colour a pointer at `position` picks: its hue and saturation, the
    // current value and alpha.
    static Hsv pick(const Hsv& current, const QPointF& position, const QSizeF& size);
};

struct ColorValuePainter {
    Hsv color;
    void paint(QPainter& painter, const QSizeF& size) const;
    static Hsv pick(const Hsv& current, double x, double width);
};

class ColorWheel : public QWidget {
    Q_OBJECT

public:
    static constexpr int kTrackHeight = 22;
    static constexpr int kGap = 12;

    explicit ColorWheel(quint32 color, std::function<void(quint32)> onChanged, int size = 168,
                        QWidget* parent = nullptr);
    // Repaints only when the colour's HSV differs.
    void setColor(quint32 color);
    const Hsv& hsv() const { return m_hsv; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    enum class Drag { none, disc, track };
    void pickAt(const QPointF& position);

    std::function<void(quint32)> m_onChanged;
    int m_size;
    Hsv m_hsv;
    Drag m_drag = Drag::none;
};

} // namespace tavrin::widgets
