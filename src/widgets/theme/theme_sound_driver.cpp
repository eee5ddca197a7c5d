/*
 * Turns the tuning, pack, volume and timer state into start, volume and stop calls on the ambient
 * engine. Each rebuild gathers the values and queues a _sync pass, which compares them with what
 * the driver last asked for. m_current holds only the driver's own request; a pass that finds the
 * timer running clears it, so the timer's sound is not stopped from here.
 */
#include "widgets/theme/theme_sound_driver.h"

#include "state/settings/app_stats_provider.h"
#include "state/settings/atmosphere_providers.h"
#include "state/workspace/focus_timer.h"
#include "theme/theme_pack_providers.h"

#include <QPointer>
#include <QTimer>

#include <cmath>

namespace tavrin::widgets {

namespace {
// 0.505 - 0.5 comes out a hair above 0.005 in doubles.
constexpr double kTolerance = 1e-9;
} // namespace

ThemeSoundDriver::ThemeSoundDriver(QWidget* parent) : ConsumerWidget(parent)
{
    setObjectName(QStringLiteral("ThemeSoundDriver"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(0, 0);
}

ThemeSoundDriver::~ThemeSoundDriver()
{
    // m_current is empty during a focus session, so closing then leaves the engine alone.
    if (m_current && m_engine)
        m_engine->stop();
}

std::shared_ptr<state::AmbientSoundEngine> ThemeSoundDriver::engine()
{
    if (!m_engine)
        m_engine = read(state::ambientSoundEngineProvider);
    return m_engine;
}

void ThemeSoundDriver::rebuild()
{
    const models::AmbientTuning tuning = watch(state::ambientTuningProvider);
    const theme::ThemePack pack = watch(theme::activeThemePackProvider);
    const double volume = watch(state::appStatsProvider.select([](const state::AppStatsValue& row) {
        const data::AppStat* stat = state::appStatsRow(row);
        return stat ? stat->ambientVolume : 0.5;
    }));
    const bool running = watch(state::timerProvider.select(
        [](const state::TavrixTimerState& timer) { return timer.status != state::TimerStatus::idle; }));
    std::optional<models::AmbientSound> sound = models::AmbientSoundX::fromId(tuning.soundOverride);
    if (!sound)
        sound = pack.sound;
    // After the frame, as the rest of the build has settled.
    QTimer::singleShot(0, this, [this, sound, use = tuning.useThemeSound, running, volume] {
        // Works on copies taken at rebuild; with this as the timer's context, the call is dropped
        // if the widget is destroyed first.
        _sync(sound, use, running, volume);
    });
}

void ThemeSoundDriver::_sync(std::optional<models::AmbientSound> sound, bool useThemeSound, bool timerRunning,
                             double volume)
{
    if (timerRunning) {
        // The focus timer owns the engine meanwhile.
        m_current.reset();
        // With m_current empty, the first pass after the session sees a difference and starts the
        // theme's sound again.
        return;
    }
    const auto e = engine();
    if (!e)
        return;
    if (useThemeSound) {
        if (sound == m_current) {
            // Measured from the last volume passed on, so small steps add up: after 0.500, 0.504
            // is held back but 0.508 goes through.
            if (std::abs(volume - m_lastVolume) > kVolumeStep + kTolerance) {
                m_lastVolume = volume;
                e->setVolume(volume);
            }
            return;
        }
        m_current = sound;
        m_lastVolume = volume;
        fireAndLog(QStringLiteral("starting the theme's sound"), e->start(sound, volume));
        return;
    }
    if (m_current) {
        m_current.reset();
        e->stop();
    }
}

} // namespace tavrin::widgets
