#pragma once

// The one ambient loop of the app, for a focus session or as the theme's
// sound. A WAV file loops natively in one player; any other file (the
// compressed recordings) is watched every 150 ms and, 3.2 s before its end,
// crossfades on equal-power curves into a fresh start on the second player.

#include "platform/media/clip_player.h"
#include "platform/time/ticker.h"
#include "state/workspace/focus_timer.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace tavrin::state {

// The player pair under the engine.
class RealAmbientPlayer {
public:
    static constexpr int kPollMs = 150;
    static constexpr int kFadeMs = 3200;
    static constexpr int kFadeSteps = 32;

    // The players are made at the first play; the tickers run the poll and
    // the fade steps.
    RealAmbientPlayer(media::ClipPlayerFactory makePlayer, std::shared_ptr<Ticker> pollTicker,
                      std::shared_ptr<Ticker> fadeTicker);
    ~RealAmbientPlayer();
    RealAmbientPlayer(const RealAmbientPlayer&) = delete;
    RealAmbientPlayer& operator=(const RealAmbientPlayer&) = delete;

    void play(const QString& path, double volume);
    void stop();
    void pause();
    void resume();
    void setVolume(double volume);
    // Stops and drops both players (made again at the next play).
    void releasePlayers();

    static bool _isWav(const QString& path);

    // Tests look at the pair: A is index 0.
    media::ClipPlayer* player(int index) const { return m_players[std::size_t(index)].get(); }
    media::ClipPlayer* front() const { return player(m_front); }
    media::ClipPlayer* back() const { return player(1 - m_front); }
    bool crossfading() const { return m_crossfading; }
    bool fading() const { return m_fading; }
    bool polling() const { return m_poll.active(); }
    int fadeStep() const { return m_step; }

    // One poll (every 150 ms while crossfading).
    void _tick();
    // Starts the other player from the beginning and fades over to it.
    void _crossfade();

private:
    void ensurePlayers();
    void stepFade();

    media::ClipPlayerFactory m_makePlayer;
    std::shared_ptr<Ticker> m_pollTicker;
    std::shared_ptr<Ticker> m_fadeTicker;
    std::array<std::unique_ptr<media::ClipPlayer>, 2> m_players;
    int m_front = 0;
    QString m_source;
    bool m_crossfading = false;
    bool m_fading = false;
    bool m_paused = false;
    double m_volume = 1.0;
    std::optional<qint64> m_duration;
    int m_step = 0;
    Subscription m_poll;
    Subscription m_fade;
};

class RealAmbientSoundEngine final : public AmbientSoundEngine,
                                     public std::enable_shared_from_this<RealAmbientSoundEngine> {
public:
    // The local file of a sound, or none (the engine then stops).
    using FileFor = std::function<Task<std::optional<QString>>(models::AmbientSound)>;

    RealAmbientSoundEngine(media::ClipPlayerFactory makePlayer, std::shared_ptr<Ticker> pollTicker,
                           std::shared_ptr<Ticker> fadeTicker, FileFor fileFor = focusFileFor);

    // The sound's file through FocusSounds.
    static Task<std::optional<QString>> focusFileFor(models::AmbientSound sound);

    // Only the last start (or stop) counts: a file that arrives after a
    // newer command is not played.
    Task<void> start(std::optional<models::AmbientSound> sound, double volume) override;
    void stop() override;
    void pause() override;
    void resume() override;
    void setVolume(double volume) override;

    bool active() const { return m_active; }
    RealAmbientPlayer& players() { return m_player; }

private:
    RealAmbientPlayer m_player;
    FileFor m_fileFor;
    bool m_active = false;
    std::uint64_t m_generation = 0;
};

} // namespace tavrin::state
