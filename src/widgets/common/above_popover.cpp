#include "widgets/common/above_popover.h"

#include <QCoroSignal>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace tavrin::widgets {

Task<void> showAbovePopover(QWidget* anchor, QWidget* content, int height)
{
    QPointer<QWidget> popover = new QWidget(anchor ? anchor->window() : nullptr, Qt::Popup | Qt::FramelessWindowHint);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(popover);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    popover->adjustSize();
    if (anchor) {
        const QPoint anchorTop = anchor->mapToGlobal(QPoint(0, 0));
        const int windowTop = anchor->window()->mapToGlobal(QPoint(0, 0)).y();
        popover->move(anchorTop.x(), std::max(windowTop + 8, anchorTop.y() - height));
    }
    popover->show();
    co_await qCoro(popover.data(), &QObject::destroyed);
}

} // namespace tavrin::widgets
