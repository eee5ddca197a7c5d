#pragma once

// What the painted parts of the page block list share: an eased change of a
// look value (110 ms by default) and the label fonts.

#include <QColor>
#include <QFont>
#include <QVariantAnimation>
#include <QWidget>

namespace tavrin::widgets::page_blocks {

// A look value that moves to each new target over the duration and repaints
// its owner while it moves. The first target is taken at once.
class Tween {
public:
    Tween(QWidget* owner, int milliseconds = 110);
    void setTarget(const QVariant& target);
    QVariant value() const { return m_started ? m_anim.currentValue() : m_target; }
    double toDouble() const { return value().toDouble(); }
    QColor toColor() const { return value().value<QColor>(); }

private:
    QVariantAnimation m_anim;
    QVariant m_target;
    bool m_started = false;
};

// A painted control that lights up while the pointer is over it and runs
// its tap on a left click released inside it.
class HoverTap : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;
    bool hovered() const { return m_hovered; }

protected:
    // The look for the current state.
    virtual void restyle() = 0;
    virtual bool tappable() const { return true; }
    virtual void tapped() = 0;

    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    bool m_hovered = false;
    bool m_pressed = false;
};

// The body font at a pixel size and weight, with letter spacing in pixels.
QFont blockFont(double px, int weight, double letterSpacing = 0);
// The same at the text scale the widget is shown at (textScaleOf).
QFont blockFont(const QWidget* widget, double px, int weight, double letterSpacing = 0);

// The inspector's text scale above the widget (1 when none is set); only
// text follows it, other sizes stay.
double textScaleOf(const QWidget* widget);
void setTextScale(QWidget* widget, double scale);

} // namespace tavrin::widgets::page_blocks
