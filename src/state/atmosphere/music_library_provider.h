#pragma once

// The library of generated music as the settings panel sees and drives it:
// the stored tracks, and the controller that discovers new ones, plays one
// looped or the whole library in shuffle, pauses, stops and removes.

#include "models/atmosphere/ambient_records.h"
#include "platform/base/random.h"
#include "platform/reactive/reactive.h"

#include <QList>

#include <optional>

namespace tavrin::state {

enum class MusicPlaybackMode { stopped, single, shuffle };

struct MusicPlayerState {
    MusicPlaybackMode mode = MusicPlaybackMode::stopped;
    std::optional<models::GeneratedTrack> current;
    bool isGenerating = false;
    bool paused = false;
    double volume = 0.16;

    bool operator==(const MusicPlayerState&) const = default;

    struct Changes {
        std::optional<MusicPlaybackMode> mode;
        std::optional<models::GeneratedTrack> current;
        bool clearCurrent = false; // wins over current
        std::optional<bool> isGenerating;
        std::optional<bool> paused;
        std::optional<double> volume;
    };
    MusicPlayerState copyWith(const Changes& changes) const;
};

class MusicLibraryController : public Notifier<MusicPlayerState> {
public:
    MusicLibraryController();
    ~MusicLibraryController() override;

    MusicPlayerState build(Ref& ref) override;

    // Loops the track; it counts as played.
    Task<void> playTrack(models::GeneratedTrack track);
    // Composes, stores and plays a new track; isGenerating while it runs.
    Task<models::GeneratedTrack> discover();
    // Random tracks one after another (a new one composed for an empty
    // library).
    Task<void> startShuffle();
    void togglePause();
    // Back to the initial state, volume included.
    void stop();
    void setVolume(double volume);
    // Stops it first when it plays; its cached render goes with it.
    Task<void> remove(models::GeneratedTrack track);

    // A fixed sequence for the controller's draws (tests).
    void _seed(std::uint64_t seed) { m_random = SeededRandom(seed); }

private:
    Task<models::GeneratedTrack> _composeAndSave();
    Task<void> _playNextShuffleTrack();
    void _onTrackComplete();

    SeededRandom m_random;
};

// The library in stored order; empty with no row or no text.
extern const Provider<QList<models::GeneratedTrack>> musicLibraryProvider;
extern const NotifierProvider<MusicLibraryController> musicLibraryControllerProvider;

} // namespace tavrin::state
