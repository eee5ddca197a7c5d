#pragma once

// Keeps the companion's music in step with the music settings: a new track
// starts, a changed volume is passed on without a restart, and switching
// off stops it. Shows nothing: a zero-size child of the app root; its
// removal stops the music.

#include "models/atmosphere/ambient_records.h"
#include "platform/base/async.h"
#include "widgets/common/consumer_widget.h"

#include <QString>

#include <functional>
#include <optional>

namespace tavrin::widgets {

class ChiptuneDriver : public ConsumerWidget {
    Q_OBJECT

public:
    // What the driver asks of the music player (tests record it).
    struct Music {
        std::function<void(double)> setVolume;
        std::function<Task<void>(models::ChipTrack, double)> play;
        std::function<Task<void>()> playMood;
        std::function<void()> stop;
    };
    // The run's ChiptunePlayer.
    static Music runPlayer();

    explicit ChiptuneDriver(QWidget* parent = nullptr, Music music = runPlayer());
    ~ChiptuneDriver() override;

    void _sync(bool on, std::optional<QString> id, double volume);

protected:
    void rebuild() override;

private:
    Music m_music;
    std::optional<bool> m_playing;
    std::optional<QString> m_track;
    std::optional<double> m_volume;
};

} // namespace tavrin::widgets
