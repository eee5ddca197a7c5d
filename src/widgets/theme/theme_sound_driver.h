#pragma once

// Keeps the theme's ambient sound (or the one the atmosphere tuning picks)
// playing while theme sound is on and no focus session runs. Shows nothing:
// a zero-size child of the app root.

#include "models/atmosphere/ambient_sound.h"
#include "widgets/common/consumer_widget.h"

#include <memory>
#include <optional>

namespace tavrin::state {
class AmbientSoundEngine;
}

namespace tavrin::widgets {

class ThemeSoundDriver : public ConsumerWidget {
    Q_OBJECT

public:
    explicit ThemeSoundDriver(QWidget* parent = nullptr);
    ~ThemeSoundDriver() override;

    // Volume changes this small while one sound plays are not passed on.
    static constexpr double kVolumeStep = 0.005;

    // One pass: while the timer runs the engine is the timer's; with theme
    // sound on, a new sound starts and a changed volume is passed on; with
    // it off, a playing sound stops.
    void _sync(std::optional<models::AmbientSound> sound, bool useThemeSound, bool timerRunning, double volume);

    std::optional<models::AmbientSound> currentSound() const { return m_current; }

protected:
    void rebuild() override;

private:
    std::shared_ptr<state::AmbientSoundEngine> engine();

    std::optional<models::AmbientSound> m_current;
    double m_lastVolume = -1;
    std::shared_ptr<state::AmbientSoundEngine> m_engine;
};

} // namespace tavrin::widgets
