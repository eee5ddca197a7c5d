#pragma once

// Small pieces the timeline's chrome shares: tooltips of outside text, the
// press-and-hold timer, and the moment the chrome takes as now.

#include "platform/reactive/reactive.h"
#include "platform/time/date_time.h"

#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QString>
#include <QTimer>

#include <functional>

class QWidget;

namespace tavrin::widgets {

// Shows text as it is, never as markup.
void showPlainToolTip(const QPoint& globalPos, const QString& text, QWidget* widget);

// A short notice along the bottom of the widget's window for `ms`, plain
// text; a newer one replaces it.
inline constexpr int kChromeNoticeMs = 4000;
QWidget* showTimedNotice(QWidget* anchor, const QString& text, int ms = kChromeNoticeMs);

// The clock's time, or the system's before the clock's first tick.
DateTime chromeNow(ProviderContainer& container);

// Fires once when a press is held still for the platform's press-and-hold
// interval. Moving further than the drag distance, or releasing, cancels it.
class PressAndHold : public QObject {
    Q_OBJECT

public:
    explicit PressAndHold(std::function<void(QPointF)> onHold, QObject* parent = nullptr);

    void press(const QPointF& at);
    // False once the press has moved too far for a hold.
    bool move(const QPointF& at);
    void cancel();
    bool pending() const { return m_timer.isActive(); }
    // Whether the last press became a hold.
    bool fired() const { return m_fired; }

private:
    std::function<void(QPointF)> m_onHold;
    QTimer m_timer;
    QPointF m_at;
    bool m_fired = false;
};

} // namespace tavrin::widgets
