/*
 * Shows a widget in a popup above its anchor and lets a coroutine wait until that popup is gone.
 * showAbovePopover wraps the content in a PopoverFrame, sizes it, gets its place from
 * abovePopoverRect in window coordinates, then suspends on Destroyed. The frame is deleted when it
 * closes, and that deletion is what resumes the coroutine.
 */
#include "widgets/common/above_popover.h"

#include "theme/app_colors.h"
#include "widgets/common/consumer_widget.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <coroutine>

namespace tavrin::widgets {

namespace {

class PopoverFrame : public ConsumerWidget {
    Q_OBJECT

public:
    explicit PopoverFrame(QWidget* window) : ConsumerWidget(window)
    {
        setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
        // Closing must delete the frame: one that was merely hidden would leave showAbovePopover
        // suspended.
        setAttribute(Qt::WA_DeleteOnClose);
        setAttribute(Qt::WA_TranslucentBackground);
        setObjectName(QStringLiteral("AbovePopover"));
    }

protected:
    void rebuild() override
    {
        const theme::TavrixColors colors = watch(theme::appColorsProvider);
        m_fill = colors.surfaceRaised;
        m_outline = colors.border;
        update();
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape)
            close();
        else
            ConsumerWidget::keyPressEvent(event);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The outline lies inside the edge.
        p.setPen(QPen(QColor::fromRgba(m_outline), 1));
        p.setBrush(QColor::fromRgba(m_fill));
        // Insetting by half the pen's width keeps the outline inside the widget, with its outer
        // edge at kPopoverRadius.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kPopoverRadius - 0.5, kPopoverRadius - 0.5);
    }

private:
    quint32 m_fill = theme::TavrixColors::dark().surfaceRaised;
    quint32 m_outline = theme::TavrixColors::dark().border;
};

// Resumes once the object is gone, one turn of the loop after its
// destruction. An awaited signal is delivered queued to its sender, so the
// sender's own destroyed() would never arrive.
class Destroyed {
public:
    explicit Destroyed(QObject* object) : m_object(object) {}
    bool await_ready() const { return !m_object; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        // The application is the context, so the connection does not depend on the dying widget.
        // destroyed() is emitted inside the destructor; the zero timer lets that finish before the
        // coroutine continues.
        QObject::connect(m_object, &QObject::destroyed, QCoreApplication::instance(),
                         [handle] { QTimer::singleShot(0, QCoreApplication::instance(), [handle] { handle.resume(); }); });
    }
    void await_resume() const {}

private:
    QPointer<QObject> m_object;
};

} // namespace

// For a 400x300 overlay, an anchor at (350, 200) sized 40x20, a 120x100 popover and height 110,
// the anchor's centre 370 is past 200, so the right edges align: left is 270, top is 90.
QRect abovePopoverRect(const QRect& anchor, const QSize& overlay, const QSize& size, int height)
{
    const int top = std::max(kPopoverMargin, anchor.y() - height);
    const bool nearerLeft = anchor.x() + anchor.width() / 2.0 <= overlay.width() / 2.0;
    int left = nearerLeft ? anchor.x() : anchor.x() + anchor.width() - size.width();
    // The inner max stops the upper bound falling below the margin, as std::clamp requires; a
    // popover too wide for the window starts at 8 and overruns the right side.
    left = std::clamp(left, kPopoverMargin, std::max(kPopoverMargin, overlay.width() - kPopoverMargin - size.width()));
    const int y = std::clamp(top, kPopoverMargin, std::max(kPopoverMargin, overlay.height() - kPopoverMargin - size.height()));
    return {QPoint(left, y), size};
}

Task<void> showAbovePopover(QWidget* anchor, QWidget* content, int height)
{
    QWidget* window = anchor ? anchor->window() : nullptr;
    if (!window || !anchor->isVisible() || anchor->size().isEmpty() || !window->isVisible()) {
        delete content;
        co_return;
    }
    QPointer<PopoverFrame> popover = new PopoverFrame(window);
    auto* layout = new QVBoxLayout(popover);
    layout->setContentsMargins(kPopoverPadding, kPopoverPadding, kPopoverPadding, kPopoverPadding);
    layout->addWidget(content);
    // The placement below reads the frame's size, so the layout must have set it by now.
    popover->adjustSize();
    const QRect inWindow(anchor->mapTo(window, QPoint(0, 0)), anchor->size());
    const QRect place = abovePopoverRect(inWindow, window->size(), popover->size(), height);
    // A popup is a top-level window, so it moves in global coordinates.
    popover->move(window->mapToGlobal(place.topLeft()));
    popover->show();
    co_await Destroyed(popover.data());
}

} // namespace tavrin::widgets

#include "above_popover.moc"
