#pragma once

// The bar between the home screen's panes: a drag resizes the upper pane, a
// double tap snaps it. A grip in its centre grows while the pointer is over
// it or a drag runs.

#include "theme/tavrix_colors.h"

#include <QVariantAnimation>
#include <QWidget>

#include <functional>

namespace tavrin::widgets {

class ResizeDivider : public QWidget {
    Q_OBJECT

public:
    static constexpr int kAnimationMs = 120;

    ResizeDivider(std::function<void(double dy)> onDrag, std::function<void()> onDoubleTap, QWidget* parent = nullptr);

    void setColors(const theme::TavrixColors& colors);
    bool hovering() const { return m_hovering; }
    bool dragging() const { return m_dragging; }
    // 0 idle, 1 hovered or dragging; animated between.
    double emphasis() const { return m_emphasis; }

    // The grip at an emphasis: 36 x 1 `border` idle, 56 x 3 `accent` active,
    // radius 4, centred in the rectangle.
    static void paintGrip(QPainter& painter, const QRectF& rect, const theme::TavrixColors& colors, double emphasis);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void refresh();

    std::function<void(double)> m_onDrag;
    std::function<void()> m_onDoubleTap;
    theme::TavrixColors m_colors;
    bool m_hovering = false;
    bool m_dragging = false;
    double m_lastY = 0;
    double m_emphasis = 0;
    QVariantAnimation m_animation;
};

// The outline over a pane's clipped content: radius 18 in `border`, 1.6 px
// in a light look and 1.0 px in a dark one.
void paintPaneOutline(QPainter& painter, const QRectF& rect, const theme::TavrixColors& colors);

} // namespace tavrin::widgets
