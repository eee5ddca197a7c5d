#pragma once

// What the share and recap sheets have around their content: the barrier
// that dims the window and closes the sheet when pressed, the header's
// close button, and the scrolling area that holds the card.

#include "widgets/views/view_cells.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>

class QDialog;
class QScrollArea;

namespace tavrin::widgets {

// Dims the window under the sheet and closes the sheet when pressed, as a
// click outside a dialog does.
class SheetBarrier : public QWidget {
    Q_OBJECT
public:
    SheetBarrier(QWidget* window, QDialog* sheet, QColor dim = QColor(0, 0, 0, 138));

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QPointer<QDialog> m_sheet;
    QColor m_dim;
};

// The header's close button: a rounded cross with a round press effect.
class SheetCloseButton : public QWidget {
    Q_OBJECT
public:
    SheetCloseButton(const views::Look& look, std::function<void()> onPress, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    views::Look m_look;
    std::function<void()> m_onPress;
    bool m_pressed = false;
};

// A vertical scroll area with no frame, no fill and a thin themed bar.
QScrollArea* makeSheetScrollArea(const views::Look& look, QWidget* parent);

} // namespace tavrin::widgets
