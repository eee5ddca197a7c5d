/*
 * Supplies the parts around a sheet's content. The barrier covers the window, follows its size
 * through an event filter, and rejects the sheet when pressed. The close button works in two
 * steps: a left press arms it, and a release inside it runs the callback. The scroll area is a
 * plain Qt one, styled from the look's border colour.
 */
#include "widgets/share/sheet_chrome.h"

#include "theme/tavrix_colors.h"
#include "widgets/views/dialog_frame.h"

#include <QDialog>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>

#include <cmath>
#include <utility>

namespace tavrin::widgets {

namespace {
QString s(const char* text) { return QString::fromUtf8(text); }
} // namespace

SheetBarrier::SheetBarrier(QWidget* window, QDialog* sheet, QColor dim)
    : QWidget(window), m_sheet(sheet), m_dim(dim)
{
    setObjectName(s("SheetBarrier"));
    setGeometry(window->rect());
    window->installEventFilter(this);
    // A child added to a window that is already visible stays hidden until shown; raise() then
    // puts it above its siblings.
    show();
    raise();
}

bool SheetBarrier::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    // False lets the window go on to handle its own resize.
    return false;
}

void SheetBarrier::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), m_dim);
}

void SheetBarrier::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    // The QPointer turns null once the sheet is destroyed, so a late press does nothing.
    if (m_sheet)
        m_sheet->reject();
}

SheetCloseButton::SheetCloseButton(const views::Look& look, std::function<void()> onPress, QWidget* parent)
    : QWidget(parent), m_look(look), m_onPress(std::move(onPress))
{
    setObjectName(s("SheetClose"));
    setAccessibleName(s("Close"));
    setFixedSize(30, 30);
    setCursor(Qt::PointingHandCursor);
}

void SheetCloseButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_pressed) {
        p.setPen(Qt::NoPen);
        p.setBrush(theme::withOpacity(m_look.colors.text, 0.1));
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
    views::paintIcon(p, views::LineIcon::close, QRectF(rect()).center(), 18, theme::color(m_look.colors.textFaint));
}

void SheetCloseButton::mousePressEvent(QMouseEvent* event)
{
    m_pressed = event->button() == Qt::LeftButton;
    update();
}

void SheetCloseButton::mouseReleaseEvent(QMouseEvent* event)
{
    // The armed state is cleared even when the release falls outside, so dragging off the button
    // cancels the press.
    const bool was = std::exchange(m_pressed, false);
    update();
    if (was && rect().contains(event->position().toPoint()) && m_onPress) {
        // The callback may destroy this button and m_onPress with it; the local copy keeps the
        // running function alive.
        const auto press = m_onPress;
        press();
    }
}

QScrollArea* makeSheetScrollArea(const views::Look& look, QWidget* parent)
{
    auto* area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidgetResizable(true);
    // The nested selector reaches the content widget inside the viewport, which would otherwise
    // paint its own fill. name() gives #rrggbb, so any alpha in the border colour is dropped.
    area->setStyleSheet(
        s("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"
          "QScrollBar:vertical { background: transparent; width: 8px; margin: 0; }"
          "QScrollBar::handle:vertical { background: %1; border-radius: 4px; min-height: 24px; }"
          "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
          "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
            .arg(theme::color(look.colors.border).name()));
    return area;
}

} // namespace tavrin::widgets
