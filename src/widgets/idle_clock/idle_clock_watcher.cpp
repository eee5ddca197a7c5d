/*
 * Keeps one countdown that switches the idle clock on, and puts it off while there is input.
 * Changes of the settings, the sign-in, the tour or the clock's own flag go to rearm(), which
 * decides whether the countdown runs at all. Input comes from the tap through onInput() to
 * activity() or keyDown(), which close a clock already showing or restart the countdown. When it
 * runs out, fired() sets the active flag, and the listener on that flag disarms the watcher until
 * the clock is closed.
 */
#include "widgets/idle_clock/idle_clock_watcher.h"

#include "platform/base/debug_log.h"
#include "state/online/account_providers.h"
#include "state/settings/atmosphere_providers.h"
#include "state/workspace/idle_clock.h"
#include "state/workspace/shell_flags.h"
#include "widgets/common/input_tap.h"

#include <QApplication>
#include <QKeyEvent>

namespace tavrin::widgets {

namespace {

bool signInRequired(ProviderContainer& c)
{
    return c.read(state::loginRequirementProvider) == state::LoginRequirement::required;
}

// The tour holds the window as other pop-ups do: the clock waits until it
// closes, and its time-out starts afresh then.
bool tourShowing(ProviderContainer& c) { return c.read(state::tourRunningProvider); }

} // namespace

IdleClockWatcher::IdleClockWatcher(ProviderContainer& container, QWidget* content)
    : QObject(content), m_c(container), m_content(content)
{
    setObjectName(QStringLiteral("IdleClockWatcher"));
    m_timers = m_c.read(state::idleClockTimersProvider);
    m_clock = m_c.read(state::idleClockMonotonicProvider);
    auto again = [this](const auto&) { rearm(); };
    m_listens.push_back(m_c.listen(state::ambientTuningProvider, again));
    m_listens.push_back(m_c.listen(state::idleClockActiveProvider, again));
    m_listens.push_back(m_c.listen(state::loginRequirementProvider, again));
    m_listens.push_back(m_c.listen(state::tourRunningProvider, again));
    rearm();
    // Ahead of every filter: a sheet that keeps its keys to itself still
    // counts as activity.
    InputTap::add(this, [this](QObject* watched, QEvent* event) { return onInput(watched, event); });
}

IdleClockWatcher::~IdleClockWatcher()
{
    InputTap::remove(this);
    m_timer.cancel();
}

std::int64_t IdleClockWatcher::throttleFor(std::int64_t timeoutSeconds)
{
    // The throttle can bring the clock early by almost its own length, so short time-outs get a
    // shorter one: just under 900 ms at 15 s, just under 2000 ms at 16 s.
    return timeoutSeconds > 15 ? kThrottleMs : kShortThrottleMs;
}

void IdleClockWatcher::rearm()
{
    const models::AmbientTuning tuning = m_c.read(state::ambientTuningProvider);
    const bool shouldArm = !signInRequired(m_c) && !tourShowing(m_c) && tuning.clockWidgetEnabled &&
                           tuning.idleClockAutoFullscreen && !m_c.read(state::idleClockActiveProvider);
    // An armed watcher with the same time-out is left alone, so a change of some other setting
    // doesn't restart the countdown. Going from 60 to 120 seconds while armed does, with the full
    // 120.
    if (shouldArm == m_armed && !(shouldArm && tuning.idleClockTimeoutSeconds != m_armedTimeout))
        return;
    if (shouldArm) {
        m_armed = true;
        m_armedTimeout = tuning.idleClockTimeoutSeconds;
        startTimer(m_armedTimeout);
    } else {
        m_timer.cancel();
        m_armed = false;
        m_armedTimeout = -1;
    }
}

void IdleClockWatcher::activity(bool dismiss)
{
    // No restart is needed here: clearing the flag reaches rearm() through its listener, and that
    // starts a fresh countdown.
    if (dismiss && m_c.read(state::idleClockActiveProvider) && !m_c.read(state::idleClockPinnedProvider)) {
        m_c.read(state::idleClockActiveProvider.notifier()).set(false);
        return;
    }
    if (!m_armed || m_armedTimeout <= 0)
        return;
    const std::int64_t now = m_clock->elapsedMs();
    // Pointer moves come in floods, and each restart makes a new timer. With a 10 s time-out and a
    // restart at 5000 ms, input at 5800 ms is passed over and input at 5900 ms restarts again.
    if (m_lastActivityRearm && now - *m_lastActivityRearm < throttleFor(m_armedTimeout))
        return;
    m_lastActivityRearm = now;
    startTimer(m_armedTimeout);
}

bool IdleClockWatcher::keyDown(const QKeyEvent& event)
{
    if (event.isAutoRepeat())
        return false;
    const bool escape = event.key() == Qt::Key_Escape;
    // A pinned clock yields to Escape alone. Other keys then fall through to activity(false),
    // which does nothing while the showing clock keeps the watcher disarmed.
    if (m_c.read(state::idleClockActiveProvider) && (!m_c.read(state::idleClockPinnedProvider) || escape)) {
        state::exitIdleClock(m_c);
        // Any other key still reaches the focused control.
        return escape;
    }
    activity(false);
    return false;
}

void IdleClockWatcher::startTimer(std::int64_t seconds)
{
    m_timer = m_timers->after(Duration::fromSeconds(seconds), [self = QPointer<IdleClockWatcher>(this)] {
        if (self)
            self->fired();
    });
}

void IdleClockWatcher::fired()
{
    m_timer = Subscription();
    const models::AmbientTuning tuning = m_c.read(state::ambientTuningProvider);
    if (!tuning.clockWidgetEnabled || !tuning.idleClockAutoFullscreen || signInRequired(m_c) || tourShowing(m_c))
        return;
    // Unpinned first: a pin left from before would keep presses and ordinary keys from closing
    // this clock, and listeners to the active flag should find it cleared.
    m_c.read(state::idleClockPinnedProvider.notifier()).set(false);
    m_c.read(state::idleClockActiveProvider.notifier()).set(true);
}

bool IdleClockWatcher::inContent(QObject* watched) const
{
    if (!m_content || !watched->isWidgetType())
        return false;
    // The sheets lie beside the content, over it in its window, and a
    // dialog is a window of its own parented to that one.
    const QWidget* root = m_content->window();
    // parentWidget() crosses from a dialog to the window it belongs to, so the walk gets to the
    // root from there too. A window without such a parent ends at null and its input is ignored.
    for (auto* w = static_cast<QWidget*>(watched); w; w = w->parentWidget())
        if (w == m_content || w == root)
            return true;
    return false;
}

bool IdleClockWatcher::onClock(QObject* watched) const
{
    // Needs inContent() to have passed first: that makes the cast valid and m_content non-null.
    for (auto* w = static_cast<QWidget*>(watched); w && w != m_content->window(); w = w->parentWidget())
        if (w->property(kClockSelf).toBool())
            return true;
    return false;
}

bool IdleClockWatcher::onInput(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
    case QEvent::MouseMove:
    case QEvent::HoverMove:
    case QEvent::TabletMove:
    case QEvent::TouchUpdate:
    case QEvent::Wheel:
    case QEvent::KeyPress: break;
    default: return false;
    }
    if (!inContent(watched))
        return false;
    try {
        if (type == QEvent::KeyPress) {
            // Seen once, at the focus (the event may travel up the parents).
            QWidget* focus = QApplication::focusWidget();
            if (focus && watched != focus)
                return false;
            return keyDown(*static_cast<QKeyEvent*>(event));
        }
        const bool press = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick ||
                           type == QEvent::TouchBegin || type == QEvent::TabletPress;
        // Moves and the wheel just put the clock off. A press also closes it, unless it lands on
        // the clock itself, where it still counts as activity.
        activity(press && !onClock(watched));
    } catch (...) {
        debugLine(QStringLiteral("watching for the idle clock"), std::current_exception());
    }
    return false;
}

} // namespace tavrin::widgets
