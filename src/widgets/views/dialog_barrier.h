#pragma once

// Dims the window under a dialog and stands for a press outside it: the
// press runs the given action (closing the dialog) and reaches nothing
// beneath. It follows the window's size and goes with the window.

#include <QColor>
#include <QWidget>

#include <functional>

namespace tavrin::widgets::views {

class DialogBarrier : public QWidget {
    Q_OBJECT

public:
    DialogBarrier(QWidget* window, QColor dim, std::function<void()> onPress);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QColor m_dim;
    std::function<void()> m_onPress;
};

} // namespace tavrin::widgets::views
