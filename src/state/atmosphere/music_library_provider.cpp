/*
 * Runs the music library: it composes and saves new tracks, plays one in a loop, or shuffles
 * through the saved ones. Each start puts the track into the state, counts the play without
 * waiting for the count to be stored, and then awaits the shared player. In shuffle mode tracks
 * play once, and the player's completion hook starts the next, which keeps the chain going. The
 * library list is decoded from a watched statistics column, while new and removed tracks go
 * through the repository.
 */
#include "state/atmosphere/music_library_provider.h"

#include "audio/music_composer.h"
#include "audio/track_names.h"
#include "platform/media/clip_player.h"
#include "platform/time/clock.h"
#include "state/atmosphere/generated_music_player.h"
#include "state/repository/task_repository.h"
#include "state/repository/task_repository_provider.h"
#include "state/settings/app_stats_provider.h"

#include <QRandomGenerator>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace tavrin::state {

namespace {
QString s(const char* text) { return QString::fromUtf8(text); }
} // namespace

MusicPlayerState MusicPlayerState::copyWith(const Changes& c) const
{
    // Fields left out keep their value. An empty current therefore means "no change", which is why
    // removing the track needs clearCurrent; that flag wins when both are given.
    MusicPlayerState out = *this;
    if (c.mode)
        out.mode = *c.mode;
    if (c.clearCurrent)
        out.current.reset();
    else if (c.current)
        out.current = c.current;
    if (c.isGenerating)
        out.isGenerating = *c.isGenerating;
    if (c.paused)
        out.paused = *c.paused;
    if (c.volume)
        out.volume = *c.volume;
    return out;
}

// The system generator supplies the seed, so choices differ from run to run.
MusicLibraryController::MusicLibraryController() : m_random(QRandomGenerator::system()->generate64()) {}

MusicLibraryController::~MusicLibraryController() = default;

MusicPlayerState MusicLibraryController::build(Ref& ref)
{
    ref.read(generatedMusicPlayerProvider)->onComplete = [this] { _onTrackComplete(); };
    // The player outlives this controller: it must not call back into it.
    ref.onDispose([player = ref.read(generatedMusicPlayerProvider)] { player->onComplete = nullptr; });
    return {};
}

Task<void> MusicLibraryController::playTrack(models::GeneratedTrack track)
{
    // The state changes before the render exists, so the track shows as current while its file is
    // still being made.
    setState(state().copyWith({.mode = MusicPlaybackMode::single, .current = track, .paused = false}));
    const auto repo = ref().read(taskRepositoryProvider);
    fireAndLog(s("counting a play of a music track"), repo->markGeneratedTrackPlayed(track.id));
    const auto player = ref().read(generatedMusicPlayerProvider);
    // Passing true loops the track. The local shared pointer keeps the player alive through the
    // wait.
    co_await player->play(std::move(track), true, state().volume);
}

Task<models::GeneratedTrack> MusicLibraryController::discover()
{
    // The flag stays up through composing, saving and starting the play, because playTrack is
    // awaited before it drops.
    setState(state().copyWith({.isGenerating = true}));
    try {
        models::GeneratedTrack track = co_await _composeAndSave();
        co_await playTrack(track);
        setState(state().copyWith({.isGenerating = false}));
        co_return track;
    } catch (...) {
        // Without this a failed save or play would leave the state generating; the error still
        // reaches the caller.
        setState(state().copyWith({.isGenerating = false}));
        throw;
    }
}

Task<models::GeneratedTrack> MusicLibraryController::_composeAndSave()
{
    // Names already in the library are handed to the name picker along with the random source.
    QSet<QString> used;
    for (const models::GeneratedTrack& t : ref().read(musicLibraryProvider))
        used.insert(t.name);
    // The LL keeps the sum in 64 bits: 2147483647 + 1 would overflow an int. A draw below that
    // bound fits back into int.
    const int seed = int(m_random.nextInt(2147483647LL + 1));
    // A draw of 0.25 asks for 60 + 120 * 0.25 = 90 seconds.
    const double wished = 60 + 120 * m_random.nextDouble();
    // Only the tempo, the major flag and the length are taken from this result; the notes are not
    // stored, and the player composes them again from the seed and the seconds.
    const audio::ComposedTrack composed = audio::composeTrack(seed, wished);
    models::GeneratedTrack track;
    track.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    track.name = audio::pickTrackName(used, m_random);
    track.seed = seed;
    track.bpm = composed.bpm;
    track.major = composed.major;
    track.seconds = composed.seconds;
    track.createdAt = Clock::current().now().toLocal();
    track.played = 0;
    const auto repo = ref().read(taskRepositoryProvider);
    // Awaited before returning, so a track whose save throws is not played by either caller.
    co_await repo->addGeneratedTrack(track);
    co_return track;
}

Task<void> MusicLibraryController::startShuffle()
{
    setState(state().copyWith({.mode = MusicPlaybackMode::shuffle, .paused = false}));
    co_await _playNextShuffleTrack();
}

Task<void> MusicLibraryController::_playNextShuffleTrack()
{
    const QList<models::GeneratedTrack> library = ref().read(musicLibraryProvider);
    models::GeneratedTrack next;
    if (library.isEmpty()) {
        next = co_await _composeAndSave();
    } else {
        // Leaving out the current track avoids an immediate repeat. With A, B and C saved and B
        // current, the choice is between A and C; if B is the only track, the list is empty and B
        // plays again.
        QList<models::GeneratedTrack> others;
        const std::optional<models::GeneratedTrack>& current = state().current;
        for (const models::GeneratedTrack& t : library) {
            if (!current || t.id != current->id)
                others.append(t);
        }
        const QList<models::GeneratedTrack>& pool = others.isEmpty() ? library : others;
        next = pool[qsizetype(m_random.nextInt(pool.size()))];
    }
    setState(state().copyWith({.current = next}));
    const auto repo = ref().read(taskRepositoryProvider);
    fireAndLog(s("counting a play of a music track"), repo->markGeneratedTrackPlayed(next.id));
    const auto player = ref().read(generatedMusicPlayerProvider);
    // Passing false plays the track once, so its end reaches _onTrackComplete and shuffle moves
    // on.
    co_await player->play(std::move(next), false, state().volume);
}

void MusicLibraryController::_onTrackComplete()
{
    // Shuffle keeps its mode and picks another track; otherwise playback is marked stopped, while
    // the volume in the state is kept.
    if (state().mode == MusicPlaybackMode::shuffle)
        fireAndLog(s("playing the next music track"), _playNextShuffleTrack());
    else
        setState(state().copyWith({.mode = MusicPlaybackMode::stopped, .clearCurrent = true}));
}

void MusicLibraryController::togglePause()
{
    // Without a current track there is nothing to pause, and the paused flag must not flip.
    if (!state().current)
        return;
    const auto player = ref().read(generatedMusicPlayerProvider);
    // The command follows the old flag, so it has to come before the state is flipped below.
    if (!state().paused)
        player->pause();
    else
        player->resume();
    setState(state().copyWith({.paused = !state().paused}));
}

void MusicLibraryController::stop()
{
    ref().read(generatedMusicPlayerProvider)->stop();
    // Every field returns to its default, unlike the end of a track, which changes only the mode
    // and the current track.
    setState(MusicPlayerState{});
}

void MusicLibraryController::setVolume(double volume)
{
    const double v = media::unitVolume(volume);
    // The state and the player get the same adjusted value, and later plays take their volume from
    // the state.
    setState(state().copyWith({.volume = v}));
    ref().read(generatedMusicPlayerProvider)->setVolume(v);
}

Task<void> MusicLibraryController::remove(models::GeneratedTrack track)
{
    // Playback stops first, so the files are not deleted while the track is still current. Ids are
    // compared because the argument is a copy.
    if (state().current && state().current->id == track.id)
        stop();
    ref().read(generatedMusicPlayerProvider)->deleteCache(track.id);
    const auto repo = ref().read(taskRepositoryProvider);
    co_await repo->removeGeneratedTrack(track.id);
}

// Watching the column makes the list decode again when the stored JSON changes, so the controller
// never edits the list itself.
const Provider<QList<models::GeneratedTrack>> musicLibraryProvider(
    [](Ref& ref) { return models::decodeGeneratedTracks(ref.watch(appStatsColumn(&data::AppStat::generatedTracksJson))); },
    QStringLiteral("musicLibrary"));

const NotifierProvider<MusicLibraryController> musicLibraryControllerProvider(QStringLiteral("musicLibraryController"));

} // namespace tavrin::state
