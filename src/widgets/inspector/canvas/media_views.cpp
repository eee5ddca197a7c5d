/*
 * Ties a canvas item to the player behind it: player signals update the stored position, duration
 * and playing state and ask for a repaint, look() hands that state out for drawing, and a timer
 * reports the position during playback. The video side gets its player asynchronously, from
 * acquire() through open() to adopt(), and can lose it again, so taps, seeks and look() check
 * ready() first. The audio side makes its player in the constructor and keeps it for life.
 */
#include "widgets/inspector/canvas/media_views.h"

#include "platform/reactive/provider_scope.h"
#include "widgets/inspector/canvas/media_painters.h"

namespace tavrin::widgets::canvas {

// ---- video ----

CanvasVideoView::CanvasVideoView(models::CanvasVideoItem item, QPointer<ProviderScope> scope, MediaHooks hooks,
                                 QObject* parent)
    : QObject(parent), m_item(std::move(item)), m_scope(std::move(scope)), m_hooks(std::move(hooks)),
      m_position(m_item.positionMs)
{
    m_timer.setInterval(kPositionReportMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
}

CanvasVideoView::~CanvasVideoView() { drop(); }

// Each call that finds a scope raises m_attempt, which makes the outcome of a request still under
// way stale. The position shown now goes along as the place to open at.
void CanvasVideoView::acquire()
{
    if (!m_scope)
        return;
    m_opening = true;
    fireAndLog(QStringLiteral("opening a canvas video"),
               open(QPointer<CanvasVideoView>(this), m_scope, m_item.id, m_item.path, m_position, ++m_attempt));
}

// Static, with its arguments by value and the view behind a QPointer, because the view may be
// destroyed while the holder is awaited. After the await nothing of the view is touched until self
// and the attempt number are checked.
Task<void> CanvasVideoView::open(QPointer<CanvasVideoView> self, QPointer<ProviderScope> scope, QString id,
                                 QString path, qint64 position, quint64 attempt)
{
    if (!scope || scope->container().isDisposed())
        co_return;
    std::optional<state::ActiveCanvasVideo> video;
    try {
        video = co_await scope->container().read(state::activeCanvasVideoProvider.notifier()).ensure(id, path, position);
    } catch (...) {
        // The loading indicator stays; a tap tries again.
        if (self && self->m_attempt == attempt) {
            self->m_opening = false;
            if (self->m_hooks.repaint)
                self->m_hooks.repaint();
        }
        throw;
    }
    if (!self || self->m_attempt != attempt)
        co_return;
    self->m_opening = false;
    self->adopt(*video);
}

// The argument must not be this view's own m_video, because drop() empties that before it is read.
// Dropping first also keeps a second adoption from linking the signals twice.
void CanvasVideoView::adopt(const state::ActiveCanvasVideo& video)
{
    drop();
    if (!video.player || video.player->disposed()) {
        if (m_hooks.repaint)
            m_hooks.repaint();
        return;
    }
    m_video = video;
    media::VideoPlayer* p = video.player.get();
    p->setMuted(m_item.muted);
    // Read directly, since the signals linked below tell only of later changes.
    m_duration = p->duration();
    m_playing = p->playing();
    // A player opened for this item reports where it was sought; one handed
    // back by the holder goes on from where it is.
    if (p->position() > 0 || m_position == 0)
        m_position = p->position();
    m_links.append(connect(p, &media::VideoPlayer::positionChanged, this, [this](qint64 ms) { onPlayerPosition(ms); }));
    m_links.append(connect(p, &media::VideoPlayer::durationChanged, this, [this](qint64 ms) {
        m_duration = ms;
        if (m_hooks.repaint)
            m_hooks.repaint();
    }));
    m_links.append(connect(p, &media::VideoPlayer::playingChanged, this, [this](bool on) {
        m_playing = on;
        if (m_hooks.repaint)
            m_hooks.repaint();
    }));
    m_links.append(connect(p, &media::VideoPlayer::frameChanged, this, [this] {
        if (m_hooks.repaint)
            m_hooks.repaint();
    }));
    m_timer.start();
    if (m_hooks.repaint)
        m_hooks.repaint();
}

// Links are cut before the player is let go, so nothing it emits after that reaches this view.
// Position and duration stay, so the last place is still shown and the next acquire() asks for it.
void CanvasVideoView::drop()
{
    for (const QMetaObject::Connection& link : std::as_const(m_links))
        disconnect(link);
    m_links.clear();
    m_timer.stop();
    m_video.reset();
    m_playing = false;
}

// At the loop end the report is answered with a seek and not stored, so m_position waits for the
// player's next report. A loop changed through setItem() counts from the next report on.
void CanvasVideoView::onPlayerPosition(qint64 ms)
{
    if (const std::optional<qint64> back = loopSeekTarget(m_item, ms); back && m_video) {
        m_video->player->seek(*back);
        return;
    }
    m_position = ms;
    if (m_hooks.repaint)
        m_hooks.repaint();
}

bool CanvasVideoView::ready() const { return m_video && m_video->player && !m_video->player->disposed(); }

void CanvasVideoView::toggle()
{
    if (!ready()) {
        if (!m_opening)
            acquire();
        return;
    }
    media::VideoPlayer* p = m_video->player.get();
    // Asks the player itself, as m_playing may lag until the signal arrives.
    if (p->playing())
        p->pause();
    else
        p->play();
}

void CanvasVideoView::seekFraction(double fraction)
{
    if (!ready())
        return;
    if (const std::optional<qint64> to = seekTarget(fraction, m_duration))
        m_video->player->seek(*to);
}

MediaLook CanvasVideoView::look(double spinner) const
{
    MediaLook look;
    look.ready = ready();
    // A player disposed while held can leave m_playing true, so ready is part of the answer.
    look.playing = look.ready && m_playing;
    look.positionMs = m_position;
    look.durationMs = m_duration;
    if (look.ready)
        look.frame = m_video->player->frame();
    look.spinner = spinner;
    return look;
}

void CanvasVideoView::tick()
{
    if (ready() && m_playing && m_hooks.onPosition)
        m_hooks.onPosition(m_position);
}

// ---- audio ----

CanvasAudioView::CanvasAudioView(models::CanvasAudioItem item, const media::ClipPlayerFactory& makePlayer,
                                 MediaHooks hooks, QObject* parent)
    : QObject(parent), m_item(std::move(item)), m_hooks(std::move(hooks)), m_position(m_item.positionMs)
{
    m_clock.start();
    m_timer.setInterval(kPositionReportMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
    m_wave.setInterval(33);
    connect(&m_wave, &QTimer::timeout, this, [this] {
        if (m_hooks.repaint)
            m_hooks.repaint();
    });
    // No factory or no player leaves a view that shows the stored position but ignores taps and
    // seeks, with its timers never started.
    m_player = makePlayer ? makePlayer() : nullptr;
    if (!m_player)
        return;
    media::ClipPlayer* p = m_player.get();
    p->load(m_item.path);
    if (m_position > 0)
        p->seek(m_position);
    // The signals are linked only after load and seek, so the duration has to be fetched once by
    // hand.
    m_duration = p->duration();
    connect(p, &media::ClipPlayer::positionChanged, this, [this](qint64 ms) {
        m_position = ms;
        if (m_hooks.repaint)
            m_hooks.repaint();
    });
    connect(p, &media::ClipPlayer::durationChanged, this, [this](qint64 ms) {
        m_duration = ms;
        if (m_hooks.repaint)
            m_hooks.repaint();
    });
    connect(p, &media::ClipPlayer::playingChanged, this, [this](bool on) {
        m_playing = on;
        if (on)
            m_wave.start();
        else
            m_wave.stop();
        if (m_hooks.repaint)
            m_hooks.repaint();
    });
    m_timer.start();
}

CanvasAudioView::~CanvasAudioView()
{
    m_timer.stop();
    m_wave.stop();
    if (m_player) {
        // Without this, a signal from stop() would run the lambdas and call the hooks of a view
        // being destroyed.
        disconnect(m_player.get(), nullptr, this, nullptr);
        m_player->stop();
    }
}

void CanvasAudioView::toggle()
{
    if (!m_player)
        return;
    if (m_player->playing())
        m_player->pause();
    else
        m_player->play();
}

void CanvasAudioView::seekFraction(double fraction)
{
    if (!m_player)
        return;
    if (const std::optional<qint64> to = seekTarget(fraction, m_duration))
        m_player->seek(*to);
}

// The remainder is taken on whole milliseconds first: 2250 ms leaves 450 and gives 0.5.
double CanvasAudioView::pulse() const { return double(m_clock.elapsed() % 900) / 900.0; }

MediaLook CanvasAudioView::look() const
{
    MediaLook look;
    look.ready = m_player != nullptr;
    look.playing = m_playing;
    look.positionMs = m_position;
    look.durationMs = m_duration;
    // The clock runs on while paused, so the pulse is held at 0 to keep a resting clip's look from
    // changing.
    look.pulse = m_playing ? pulse() : 0;
    return look;
}

void CanvasAudioView::tick()
{
    if (m_playing && m_hooks.onPosition)
        m_hooks.onPosition(m_position);
}

} // namespace tavrin::widgets::canvas
