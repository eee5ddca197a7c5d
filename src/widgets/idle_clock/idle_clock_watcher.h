#pragma once

// Watches the input of the home screen's window, its sheets and dialogs
// included, to bring up the idle clock: after the idle time without input
// the dashboard's top panel turns into its large clock. Pointer moves keep it from coming; a press or a key closes a clock
// that came by itself, and Escape closes a pinned one. It only looks at the
// events on their way: none is taken but that Escape.
//
//   new IdleClockWatcher(container(), homeContent);   // around the whole screen

#include "platform/reactive/reactive.h"
#include "platform/time/monotonic_clock.h"
#include "platform/time/one_shot_timers.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QKeyEvent;

namespace tavrin::widgets {

class IdleClockWatcher : public QObject {
    Q_OBJECT

public:
    // Watches the events of `content`'s window and everything in it, the
    // sheets over the content and the dialogs opened over that window
    // included.
    IdleClockWatcher(ProviderContainer& container, QWidget* content);
    ~IdleClockWatcher() override;

    // The throttle between two re-arms caused by input.
    static constexpr std::int64_t kThrottleMs = 2000;
    static constexpr std::int64_t kShortThrottleMs = 900; // time-outs up to 15 s
    static std::int64_t throttleFor(std::int64_t timeoutSeconds);

    bool armed() const { return m_armed; }
    // -1 while not armed.
    std::int64_t armedTimeout() const { return m_armedTimeout; }
    bool timerRunning() const { return m_timer.active(); }

    // Arms or disarms from the settings, the clock's flag, the sign-in
    // requirement and the product tour; runs on every change of them.
    void rearm();
    // Input seen, optionally asking to close a clock that came by itself.
    void activity(bool dismiss);
    // A key pressed; whether it is taken.
    bool keyDown(const QKeyEvent& event);

    // Widgets with this property set are the clock itself: a press on them
    // is left to the clock's own actions.
    static constexpr const char* kClockSelf = "tavrinIdleClockSelf";

private:
    // What the input tap hands on; whether the event is taken.
    bool onInput(QObject* watched, QEvent* event);
    bool inContent(QObject* watched) const;
    bool onClock(QObject* watched) const;
    void startTimer(std::int64_t seconds);
    void fired();

    ProviderContainer& m_c;
    QPointer<QWidget> m_content;
    std::shared_ptr<OneShotTimers> m_timers;
    std::shared_ptr<MonotonicClock> m_clock;
    Subscription m_timer;
    bool m_armed = false;
    std::int64_t m_armedTimeout = -1;
    // None until the first re-arm by input, so the first input always re-arms.
    std::optional<std::int64_t> m_lastActivityRearm;
    std::vector<Subscription> m_listens;
};

} // namespace tavrin::widgets
