#pragma once

// The small four-colour mark on the browser sign-in button.

#include <QWidget>

class QPainter;

namespace tavrin::widgets::account {

// Four arcs and a bar on a 40 × 40 design square, scaled to the rect's width.
struct GooglePainter {
    static void paint(QPainter& p, const QRectF& rect);
};

class GoogleMark : public QWidget {
    Q_OBJECT

public:
    explicit GoogleMark(double size = 16, QWidget* parent = nullptr);
    double markSize() const { return m_size; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_size;
};

} // namespace tavrin::widgets::account
