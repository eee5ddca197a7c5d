/*
 * Gives the timeline's chrome its tooltips, its timed notices, its idea of the current time and a
 * press-and-hold detector. A notice is one label per window, found again by object name and reused
 * with its own hide timer. The detector expects press first, then move for each pointer step and
 * cancel on release; its single-shot timer is the only record of a hold still pending.
 */
#include "widgets/timeline/chrome_support.h"

#include "platform/time/clock.h"
#include "state/workspace/timeline_viewport.h"

#include <QApplication>
#include <QLabel>
#include <QStyleHints>
#include <QToolTip>

namespace tavrin::widgets {

void showPlainToolTip(const QPoint& globalPos, const QString& text, QWidget* widget)
{
    // Escaped inside markup, so a label never reads as markup itself.
    QToolTip::showText(globalPos, QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() +
                                      QStringLiteral("</p>"),
                       widget);
}

QWidget* showTimedNotice(QWidget* anchor, const QString& text, int ms)
{
    QWidget* window = anchor ? anchor->window() : nullptr;
    if (!window)
        return nullptr;
    const QString name = QStringLiteral("TimedNotice");
    // Looked up among direct children only, so each top-level window has its own notice label.
    auto* label = window->findChild<QLabel*>(name, Qt::FindDirectChildrenOnly);
    if (!label) {
        label = new QLabel(window);
        label->setObjectName(name);
        label->setTextFormat(Qt::PlainText);
        // Lets clicks pass through to whatever lies beneath the notice.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->setStyleSheet(QStringLiteral("QLabel { background: rgba(20, 20, 20, 230); color: white; "
                                            "border-radius: 8px; padding: 8px 14px; }"));
    }
    label->setText(text);
    label->adjustSize();
    // Needs the size adjustSize just set: a 200 px label in a 1000 px window starts at x 400.
    label->move((window->width() - label->width()) / 2, window->height() - label->height() - 24);
    label->raise();
    label->show();
    // Restarted, so an older notice's time never hides a newer one.
    auto* timer = label->findChild<QTimer*>();
    if (!timer) {
        // As a child of the label, the timer is found by the next call and destroyed with the
        // label.
        timer = new QTimer(label);
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, label, &QWidget::hide);
    }
    timer->start(ms);
    return label;
}

DateTime chromeNow(ProviderContainer& container)
{
    const AsyncValue<DateTime> clock = container.read(state::clockProvider);
    return clock.hasValue() ? clock.value() : Clock::current().now();
}

PressAndHold::PressAndHold(std::function<void(QPointF)> onHold, QObject* parent)
    : QObject(parent), m_onHold(std::move(onHold))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // Set before the callback, so fired() already answers true inside it.
        m_fired = true;
        m_onHold(m_at);
    });
}

void PressAndHold::press(const QPointF& at)
{
    m_at = at;
    m_fired = false;
    m_timer.start(QGuiApplication::styleHints()->mousePressAndHoldInterval());
}

bool PressAndHold::move(const QPointF& at)
{
    // Also false after the hold has fired, since a single-shot timer is then inactive.
    if (!m_timer.isActive())
        return false;
    // Measured from where the press began, so slow drift adds up and ends the hold.
    if ((at - m_at).manhattanLength() > QGuiApplication::styleHints()->startDragDistance()) {
        m_timer.stop();
        return false;
    }
    return true;
}

// Leaves m_fired alone, so a release handler can cancel and still ask whether the press became a
// hold.
void PressAndHold::cancel() { m_timer.stop(); }

} // namespace tavrin::widgets
