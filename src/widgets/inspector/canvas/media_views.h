#pragma once

// The players behind the canvas's video and audio items, one object per
// item while it is on the canvas: a video takes the one open canvas video
// from its holder, a clip owns a player of its own. Each follows its
// player's position and playing state, reports the position every 3 s
// while it plays, and hands the canvas what to draw.

#include "models/board/canvas_content.h"
#include "platform/media/clip_player.h"
#include "state/atmosphere/canvas_video_provider.h"
#include "widgets/inspector/canvas/item_views.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace tavrin {
class ProviderScope;
}

namespace tavrin::widgets::canvas {

inline constexpr int kPositionReportMs = 3000;

struct MediaHooks {
    std::function<void(qint64 ms)> onPosition; // a position to store
    std::function<void()> repaint;
};

class CanvasVideoView : public QObject {
    Q_OBJECT
public:
    CanvasVideoView(models::CanvasVideoItem item, QPointer<ProviderScope> scope, MediaHooks hooks,
                    QObject* parent = nullptr);
    ~CanvasVideoView() override;

    void setItem(const models::CanvasVideoItem& item) { m_item = item; }
    const models::CanvasVideoItem& item() const { return m_item; }
    // Asks the holder for this item's video.
    void acquire();
    // The tap: play or pause, or, while another item holds the player, ask
    // for it again.
    void toggle();
    void seekFraction(double fraction);

    bool ready() const;
    bool opening() const { return m_opening; }
    qint64 shownPosition() const { return m_position; }
    qint64 duration() const { return m_duration; }
    bool playing() const { return m_playing; }
    const std::optional<state::ActiveCanvasVideo>& video() const { return m_video; }
    MediaLook look(double spinner) const;
    // The 3-s report; tests call it.
    void tick();

private:
    static Task<void> open(QPointer<CanvasVideoView> self, QPointer<ProviderScope> scope, QString id, QString path,
                           qint64 position, quint64 attempt);
    void adopt(const state::ActiveCanvasVideo& video);
    void drop();
    void onPlayerPosition(qint64 ms);

    models::CanvasVideoItem m_item;
    QPointer<ProviderScope> m_scope;
    MediaHooks m_hooks;
    std::optional<state::ActiveCanvasVideo> m_video;
    QList<QMetaObject::Connection> m_links;
    QTimer m_timer;
    qint64 m_position = 0;
    qint64 m_duration = 0;
    bool m_playing = false;
    bool m_opening = false;
    quint64 m_attempt = 0;
};

class CanvasAudioView : public QObject {
    Q_OBJECT
public:
    CanvasAudioView(models::CanvasAudioItem item, const media::ClipPlayerFactory& makePlayer, MediaHooks hooks,
                    QObject* parent = nullptr);
    ~CanvasAudioView() override;

    void setItem(const models::CanvasAudioItem& item) { m_item = item; }
    const models::CanvasAudioItem& item() const { return m_item; }
    void toggle();
    void seekFraction(double fraction);

    qint64 shownPosition() const { return m_position; }
    qint64 duration() const { return m_duration; }
    bool playing() const { return m_playing; }
    media::ClipPlayer* player() const { return m_player.get(); }
    // 0..1 over 900 ms, repeating.
    double pulse() const;
    MediaLook look() const;
    void tick();

private:
    models::CanvasAudioItem m_item;
    MediaHooks m_hooks;
    std::unique_ptr<media::ClipPlayer> m_player;
    QTimer m_timer;
    QTimer m_wave; // repaints the wave while playing
    QElapsedTimer m_clock;
    qint64 m_position = 0;
    qint64 m_duration = 0;
    bool m_playing = false;
};

} // namespace tavrin::widgets::canvas
