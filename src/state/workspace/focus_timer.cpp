/*
 * Runs a focus session: a clock state, a task whose end is pushed ahead while the session lasts,
 * an ambient sound and optional work and break phases. start() publishes the running state at
 * once, then _freshStart() creates the task and _startSound() starts the sound and, where set, the
 * first phase. Phase timers switch between work and break, while pause() and stop() act on the
 * same state, timers and engine. Database calls and sound starts are awaited, so coroutines check
 * afterwards whether the session or phase still stands.
 */
#include "state/workspace/focus_timer.h"

#include "models/atmosphere/ambient_records.h"
#include "platform/time/clock.h"
#include "state/repository/database_provider.h"
#include "state/repository/task_repository.h"
#include "state/repository/task_repository_provider.h"
#include "state/workspace/notification_service.h"

#include <chrono>

namespace tavrin::state {

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

// Three periods fit into kAhead: a tick at 12:00:00 sets the end to 12:00:30, so the ticks at :10
// and :20 can both be missed before the end falls behind the clock.
constexpr std::chrono::milliseconds kTimerPeriod{10000};
// While a session lasts its task ends this far ahead of now.
const Duration kAhead = Duration::fromSeconds(30);

DateTime now() { return Clock::current().now(); }

Duration minutes(qint64 m) { return Duration::fromMinutes(m); }

} // namespace

// With 10 minutes banked and startedAt at 09:00, a moment of 09:05 gives 15 minutes. While paused
// only the banked time counts.
Duration TavrixTimerState::elapsedAt(const DateTime& moment) const
{
    if (status == TimerStatus::running && startedAt)
        return accumulated + (moment - *startedAt);
    return accumulated;
}

std::optional<Duration> TavrixTimerState::phaseRemainingAt(const DateTime& moment) const
{
    if (!phaseEndsAt)
        return std::nullopt;
    const Duration left = *phaseEndsAt - moment;
    return left.isNegative() ? Duration::zero() : left;
}

AmbientSoundEngine::~AmbientSoundEngine() = default;

Task<void> AmbientSoundEngine::start(std::optional<models::AmbientSound>, double)
{
    co_return;
}

PomodoroNotifier::~PomodoroNotifier() = default;

Task<void> PomodoroNotifier::announce(QString title, QString body, bool allowed)
{
    co_await NotificationService::instance()->announce(std::move(title), allowed, std::move(body));
}

// The sound named in the settings wins, then the tuning's override, then the theme's own, the last
// two only with useThemeSound on. The volume is filled in even when no sound is found; without
// settings the default FocusSound comes back.
FocusSound chooseFocusSound(const std::optional<data::AppStat>& stats, const ThemeSoundLookup& themeSound)
{
    FocusSound out;
    if (!stats)
        return out;
    out.volume = stats->ambientVolume;
    if ((out.sound = models::AmbientSoundX::fromId(stats->ambientSoundId)))
        return out;
    const models::AmbientTuning tuning = models::decodeAmbientTuning(stats->ambientTuningJson);
    if (!tuning.useThemeSound)
        return out;
    out.sound = models::AmbientSoundX::fromId(tuning.soundOverride);
    if (!out.sound && themeSound)
        out.sound = themeSound(stats->themePackId);
    return out;
}

// Coroutines that check the flag after a wait copy the m_disposed pointer first, so they can read
// it when the notifier is gone.
TimerNotifier::~TimerNotifier()
{
    *m_disposed = true;
}

TavrixTimerState TimerNotifier::build(Ref& ref)
{
    // Services are read and the dispose hook is set on the first build only; a later one just
    // returns the default state.
    if (!m_engine) {
        m_engine = ref.read(ambientSoundEngineProvider);
        m_announcer = ref.read(pomodoroNotifierProvider);
        m_ticker = ref.read(timerTickerProvider);
        m_timers = ref.read(timerOneShotProvider);
        ref.onDispose([this] { dispose(); });
    }
    return {};
}

void TimerNotifier::dispose()
{
    *m_disposed = true;
    m_growth.cancel();
    m_phaseTimer.cancel();
    m_keepAlive.cancel();
    if (m_engine)
        m_engine->stop();
}

Task<std::optional<data::AppStat>> TimerNotifier::_settings()
{
    const auto db = ref().read(databaseProvider);
    co_return co_await db->getAppStats();
}

void TimerNotifier::_extend(const DateTime& at)
{
    // There is no id while createBlock() is pending, and none after stop(); a tick then does
    // nothing.
    if (!m_taskId)
        return;
    const auto repo = ref().read(taskRepositoryProvider);
    fireAndLog(s("extending the focus session"), repo->extendFocusSession(*m_taskId, at + kAhead));
}

void TimerNotifier::_grow()
{
    if (state().status == TimerStatus::running)
        _extend(now());
}

void TimerNotifier::_armGrowth()
{
    m_growth = m_ticker->every(kTimerPeriod, [this] { _grow(); });
}

void TimerNotifier::_startPauseKeepAlive()
{
    m_keepAlive = m_ticker->every(kTimerPeriod, [this] { _extend(now()); });
}

void TimerNotifier::_announce(QString title, QString body, const std::optional<data::AppStat>& stats)
{
    const bool allowed = !stats || stats->notificationsEnabled;
    fireAndLog(s("announcing a pomodoro phase"), m_announcer->announce(std::move(title), std::move(body), allowed));
}

// Starts a new session or resumes a paused one; sessionStart tells which, as pause() keeps it and
// stop() clears it.
Task<void> TimerNotifier::start()
{
    const TavrixTimerState before = state();
    if (before.status == TimerStatus::running)
        co_return;
    _stopPauseKeepAlive();
    const DateTime at = now();
    TavrixTimerState next = before;
    next.status = TimerStatus::running;
    next.startedAt = at;
    if (!next.sessionStart)
        next.sessionStart = at;
    setState(next);
    _armGrowth();
    if (!before.sessionStart) {
        // If session 1 still waits for its task when the user stops and starts again, the number
        // is 2 by the time it resumes, and _freshStart() discards the task of session 1.
        const std::uint64_t session = ++m_session;
        co_await _freshStart(at, session);
        co_return;
    }
    // A pending sound was never started, so there is nothing to resume. It is started now, with
    // fresh false so that no work phase begins.
    if (!m_soundPending) {
        m_engine->resume();
        co_return;
    }
    m_soundPending = false;
    co_await _startSound(m_session, false);
}

Task<void> TimerNotifier::_freshStart(DateTime at, std::uint64_t session)
{
    const auto disposed = m_disposed;
    const auto repo = ref().read(taskRepositoryProvider);
    NewBlock options;
    options.title = s("Focus session");
    const data::TaskBlock block = co_await repo->createBlock(at, at + Duration::fromSeconds(60), options);
    if (*disposed)
        co_return;
    if (!_sameSession(session) || state().status == TimerStatus::idle) {
        // Stopped before the task was known: nothing else will remove it.
        fireAndLog(s("removing a focus session"), repo->discardFocusSession(block.id));
        co_return;
    }
    // From here ticks can extend the task and stop() can finish or remove it. A pause during the
    // wait also gets here, so its keep-alive finds the id.
    m_taskId = block.id;
    co_await _startSound(session, true);
}

Task<void> TimerNotifier::_startSound(std::uint64_t session, bool fresh)
{
    const auto disposed = m_disposed;
    const std::optional<data::AppStat> stats = co_await _settings();
    if (*disposed || !_sameSession(session) || state().status == TimerStatus::idle)
        co_return;
    if (state().status == TimerStatus::paused) {
        m_soundPending = true;
        co_return;
    }
    const FocusSound sound = chooseFocusSound(stats, ref().read(themeSoundProvider));
    // The local pointer lets the engine be stopped below even if the notifier was destroyed
    // meanwhile.
    const auto engine = m_engine;
    co_await engine->start(sound.sound, sound.volume);
    if (*disposed) {
        engine->stop();
        co_return;
    }
    if (!_sameSession(session) || state().status == TimerStatus::idle) {
        engine->stop();
        co_return;
    }
    // Paused while the engine was starting: the sound is only paused, so start() can resume it,
    // and no phase begins.
    if (state().status == TimerStatus::paused) {
        engine->pause();
        co_return;
    }
    if (fresh && stats && stats->pomodoroEnabled)
        _beginPhase(minutes(stats->pomodoroWorkMinutes));
}

void TimerNotifier::_beginPhase(Duration length)
{
    TavrixTimerState next = state();
    next.phase = PomodoroPhase::work;
    next.phaseEndsAt = now() + length;
    setState(next);
    m_phaseTimer = m_timers->after(length, [this] { fireAndLog(s("ending a work phase"), _onWorkPhaseElapsed()); });
}

Task<void> TimerNotifier::_onWorkPhaseElapsed()
{
    const auto disposed = m_disposed;
    if (*disposed || state().phase != PomodoroPhase::work)
        co_return;
    // A pause or stop during this wait resets the phase, so the check after it ends the change
    // there.
    const std::optional<data::AppStat> stats = co_await _settings();
    if (*disposed || state().phase != PomodoroPhase::work)
        co_return;
    const DateTime at = now();
    m_growth.cancel();
    _extend(at);
    m_engine->pause();
    const Duration pause = stats ? minutes(stats->pomodoroBreakMinutes) : minutes(5);
    const TavrixTimerState before = state();
    TavrixTimerState next = before;
    next.status = TimerStatus::paused;
    // An empty startedAt keeps the break out of the focused time: work from 09:00 to 09:25 is
    // banked as 25 minutes and stays at that.
    next.startedAt.reset();
    if (before.startedAt)
        next.accumulated = before.accumulated + (at - *before.startedAt);
    next.phase = PomodoroPhase::breakTime;
    next.phaseEndsAt = at + pause;
    setState(next);
    m_phaseTimer = m_timers->after(pause, [this] { fireAndLog(s("ending a break"), _onBreakPhaseElapsed()); });
    _startPauseKeepAlive();
    _announce(s("Break time"), s("Nice work \u2014 step away for a few minutes."), stats);
}

// Also runs when the user pressed start during the break: start() copies the state and leaves the
// phase timer alone, so the break phase stays in force until its end.
Task<void> TimerNotifier::_onBreakPhaseElapsed()
{
    const auto disposed = m_disposed;
    if (*disposed || state().phase != PomodoroPhase::breakTime)
        co_return;
    const std::optional<data::AppStat> stats = co_await _settings();
    if (*disposed || state().phase != PomodoroPhase::breakTime)
        co_return;
    _stopPauseKeepAlive();
    const DateTime at = now();
    _armGrowth();
    _extend(at);
    m_engine->resume();
    const Duration work = stats ? minutes(stats->pomodoroWorkMinutes) : minutes(25);
    const TavrixTimerState before = state();
    TavrixTimerState next = before;
    next.status = TimerStatus::running;
    // A start during the break began a stretch of its own: it is banked
    // before the next one begins.
    if (before.status == TimerStatus::running && before.startedAt)
        next.accumulated = before.accumulated + (at - *before.startedAt);
    // With 25 minutes banked, a start at 09:28 and the break's end at 09:30, accumulated becomes
    // 27 minutes and counting goes on from 09:30.
    next.startedAt = at;
    next.phase = PomodoroPhase::work;
    next.phaseEndsAt = at + work;
    setState(next);
    m_phaseTimer = m_timers->after(work, [this] { fireAndLog(s("ending a work phase"), _onWorkPhaseElapsed()); });
    _announce(s("Back to work"), s("Break's over."), stats);
}

void TimerNotifier::pause()
{
    const TavrixTimerState before = state();
    // In a break the status is paused unless start() was called, so a pause then changes nothing
    // and the phase timer goes on.
    if (before.status != TimerStatus::running || !before.startedAt)
        return;
    const DateTime at = now();
    m_phaseTimer.cancel();
    m_growth.cancel();
    // Built anew, not copied from before: the phase and its end are dropped, and a later start()
    // does not bring them back. sessionStart is carried over so that start() resumes this session.
    TavrixTimerState next;
    next.status = TimerStatus::paused;
    next.accumulated = before.accumulated + (at - *before.startedAt);
    next.sessionStart = before.sessionStart;
    setState(next);
    _extend(at);
    m_engine->pause();
    _startPauseKeepAlive();
}

FocusStop TimerNotifier::stop()
{
    const DateTime at = now();
    const TavrixTimerState before = state();
    const FocusStop out{before.elapsedAt(at), at, before.sessionStart};
    // Taking the id out stops later extensions. If the task is still being created there is no id,
    // and _freshStart() discards the task once it sees the idle state.
    const std::optional<QString> id = std::exchange(m_taskId, std::nullopt);
    m_growth.cancel();
    m_phaseTimer.cancel();
    m_keepAlive.cancel();
    m_soundPending = false;
    setState(TavrixTimerState{});
    m_engine->stop();
    if (id) {
        const auto repo = ref().read(taskRepositoryProvider);
        // Only focused time counts: 59 seconds removes the task, however long the pauses were, and
        // 60 seconds keeps it.
        if (out.focused >= Duration::fromSeconds(60))
            fireAndLog(s("finishing a focus session"), repo->finalizeFocusSession(*id, at));
        else
            fireAndLog(s("removing a focus session"), repo->discardFocusSession(*id));
    }
    return out;
}

const Provider<std::shared_ptr<AmbientSoundEngine>> ambientSoundEngineProvider(
    [](Ref&) { return AmbientSoundEngine::instance(); }, QStringLiteral("ambientSoundEngine"));

const Provider<std::shared_ptr<PomodoroNotifier>> pomodoroNotifierProvider(
    [](Ref&) { return std::make_shared<PomodoroNotifier>(); }, QStringLiteral("pomodoroNotifier"));

const Provider<ThemeSoundLookup> themeSoundProvider([](Ref&) { return ThemeSoundLookup(); },
                                                    QStringLiteral("themeSound"));

const Provider<std::shared_ptr<Ticker>> timerTickerProvider(
    [](Ref&) -> std::shared_ptr<Ticker> { return std::make_shared<TimerTicker>(); }, QStringLiteral("timerTicker"));

const Provider<std::shared_ptr<OneShotTimers>> timerOneShotProvider(
    [](Ref&) -> std::shared_ptr<OneShotTimers> { return std::make_shared<QtOneShotTimers>(); },
    QStringLiteral("timerOneShots"));

const NotifierProvider<TimerNotifier> timerProvider(QStringLiteral("timer"));

const StreamProvider<DateTime> timerTickProvider =
    StreamProvider<DateTime>(
        [](Ref& ref) {
            StreamController<DateTime> controller;
            controller.add(now());
            auto ticks = std::make_shared<Subscription>(ref.read(timerTickerProvider)->every(
                std::chrono::milliseconds(1000), [controller]() mutable { controller.add(now()); }));
            // The hook shares ownership of the subscription, so the ticks last until the provider
            // is disposed and are cancelled then.
            ref.onDispose([ticks] { ticks->cancel(); });
            return controller.stream();
        },
        QStringLiteral("timerTick"))
        .autoDispose();

} // namespace tavrin::state
