#pragma once

// The selected dashboard tile's tools in the tool bar: done, the tile's
// name, full size or icon, and dock. The ambient video tile shows the media
// controls in place of its name: previous, play or pause, next, a scrub
// track, mute, loop, the display look and clear. Every tile change is one
// new layout stored through the repository.

#include "models/dashboard/hero_layout.h"
#include "state/atmosphere/media_player.h"
#include "widgets/controls/scrub_track.h"
#include "widgets/toolbar/timeline_toolbar.h"

#include <QWidget>

#include <memory>

namespace tavrin::widgets {

void buildTileTools(ToolbarBuild& build);

// position ÷ duration clamped to 0..1; 0 while the duration is 0.
double scrubFraction(qint64 positionMs, qint64 durationMs);
QString loopTooltip(state::MediaLoopMode mode);
QString displayModeLookName(state::MediaDisplayMode mode);
// The look name and " — tap for the next look".
QString displayModeTooltip(state::MediaDisplayMode mode);

// What the media controls last heard of the player: kept by the bar while
// the video tile's tools show, its four subscriptions going with it.
class MediaPlaybackState : public QWidget {
    Q_OBJECT
public:
    explicit MediaPlaybackState(QWidget* row);

    // Listens to this player, unless it is the one listened to already.
    void attach(std::shared_ptr<state::MediaPlayer> player);
    const std::shared_ptr<state::MediaPlayer>& player() const { return m_player; }
    qint64 position() const { return m_position; }
    qint64 duration() const { return m_duration; }
    bool playing() const { return m_playing; }
    int volume() const { return m_volume; }
    // Seeks to duration × fraction; nothing while the duration is 0.
    void seekTo(double fraction) const;

private:
    void changed();

    std::shared_ptr<state::MediaPlayer> m_player;
    Subscription m_positions;
    Subscription m_durations;
    Subscription m_playingChanges;
    Subscription m_volumes;
    qint64 m_position = 0;
    qint64 m_duration = 0;
    bool m_playing = false;
    int m_volume = 100;
    bool m_attaching = false;
};

// The media controls' scrub track, kept by the bar under its key.
class MediaScrubTrack : public ScrubTrack {
    Q_OBJECT
public:
    using ScrubTrack::ScrubTrack;
};

} // namespace tavrin::widgets
