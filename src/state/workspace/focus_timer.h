#pragma once

// The app's one focus timer: a session task on the timeline that grows while
// the session lasts, the chosen ambient sound, and the pomodoro's work and
// break phases. Memory only: after a restart the timer is idle.

#include "data/tables.h"
#include "models/atmosphere/ambient_sound.h"
#include "platform/reactive/reactive.h"
#include "platform/time/date_time.h"
#include "platform/time/one_shot_timers.h"
#include "platform/time/ticker.h"

#include <functional>
#include <memory>
#include <optional>

namespace tavrin::state {

enum class TimerStatus { idle, running, paused };
enum class PomodoroPhase { work, breakTime };

struct TavrixTimerState {
    TimerStatus status = TimerStatus::idle;
    std::optional<DateTime> startedAt; // the running stretch's start
    Duration accumulated;              // focus time banked before it
    std::optional<DateTime> sessionStart;
    std::optional<PomodoroPhase> phase;
    std::optional<DateTime> phaseEndsAt;

    bool operator==(const TavrixTimerState&) const = default;

    Duration elapsedAt(const DateTime& moment) const;
    // Never negative; none without a phase end.
    std::optional<Duration> phaseRemainingAt(const DateTime& moment) const;
};

// The looping ambient sound the timer and the theme's sound driver play.
// This base is silent; the atmosphere's engine (state/atmosphere/
// ambient_sound_engine.h) is the one the app runs.
class AmbientSoundEngine {
public:
    virtual ~AmbientSoundEngine();
    // No sound stops the engine.
    virtual Task<void> start(std::optional<models::AmbientSound> sound, double volume);
    virtual void pause() {}
    virtual void resume() {}
    virtual void stop() {}
    // Clamped to 0..1; kept for the next start while nothing plays.
    virtual void setVolume(double volume) { Q_UNUSED(volume); }

    // The app's engine, made at first use and never disposed.
    static std::shared_ptr<AmbientSoundEngine> instance();
};

// Posts the pomodoro's phase changes.
class PomodoroNotifier {
public:
    virtual ~PomodoroNotifier();
    // Through the app's notification service.
    virtual Task<void> announce(QString title, QString body, bool allowed);
};

struct FocusSound {
    std::optional<models::AmbientSound> sound;
    double volume = 0.5;
    bool operator==(const FocusSound&) const = default;
};

// The theme pack's own sound, by pack id (none without one).
using ThemeSoundLookup = std::function<std::optional<models::AmbientSound>(const std::optional<QString>&)>;

// The session's sound: the chosen one; else, when the tuning says to follow
// the theme, its override or the theme pack's sound; else none.
FocusSound chooseFocusSound(const std::optional<data::AppStat>& stats, const ThemeSoundLookup& themeSound);

struct FocusStop {
    Duration focused;
    DateTime stoppedAt;
    std::optional<DateTime> sessionStart;
    bool operator==(const FocusStop&) const = default;
};

class TimerNotifier : public Notifier<TavrixTimerState> {
public:
    TimerNotifier() = default;
    ~TimerNotifier() override;

    TavrixTimerState build(Ref& ref) override;

    // A fresh session, or the paused one resumed; nothing while running.
    Task<void> start();
    void pause();
    FocusStop stop();
    // Timers off and the sound stopped; the session task stays as last extended.
    void dispose();

    std::optional<QString> sessionTaskId() const { return m_taskId; }

private:
    Task<void> _freshStart(DateTime at, std::uint64_t session);
    Task<void> _startSound(std::uint64_t session, bool fresh);
    void _beginPhase(Duration length);
    void _grow();
    void _extend(const DateTime& now);
    void _armGrowth();
    void _startPauseKeepAlive();
    void _stopPauseKeepAlive() { m_keepAlive.cancel(); }
    Task<void> _onWorkPhaseElapsed();
    Task<void> _onBreakPhaseElapsed();
    Task<std::optional<data::AppStat>> _settings();
    void _announce(QString title, QString body, const std::optional<data::AppStat>& stats);
    bool _sameSession(std::uint64_t session) const { return m_session == session; }

    std::shared_ptr<AmbientSoundEngine> m_engine;
    std::shared_ptr<PomodoroNotifier> m_announcer;
    std::shared_ptr<Ticker> m_ticker;
    std::shared_ptr<OneShotTimers> m_timers;
    std::optional<QString> m_taskId;
    // Counts fresh starts: a step that awaited sees whether its session still runs.
    std::uint64_t m_session = 0;
    // The session's sound never started (paused before it could): the next start starts it.
    bool m_soundPending = false;
    std::shared_ptr<bool> m_disposed = std::make_shared<bool>(false);
    Subscription m_growth;
    Subscription m_phaseTimer;
    Subscription m_keepAlive;
};

extern const Provider<std::shared_ptr<AmbientSoundEngine>> ambientSoundEngineProvider;
extern const Provider<std::shared_ptr<PomodoroNotifier>> pomodoroNotifierProvider;
// No theme sound until the app's start-up gives the theme packs' lookup.
extern const Provider<ThemeSoundLookup> themeSoundProvider;
// The growth and keep-alive timers, and the second tick.
extern const Provider<std::shared_ptr<Ticker>> timerTickerProvider;
// The phase timers.
extern const Provider<std::shared_ptr<OneShotTimers>> timerOneShotProvider;

extern const NotifierProvider<TimerNotifier> timerProvider;
// Now at once, then each second, while something watches.
extern const StreamProvider<DateTime> timerTickProvider;

} // namespace tavrin::state
