/*
 * Holds the media queue, display mode, index and buffering state for one widget and paints the
 * current item with paintMediaOverlay. Queue and mode come through watch() in rebuild(); index,
 * buffering and new frames come through listeners made in the constructor. Changes ask for a
 * repaint, and paintEvent reads the fields back through look(). A timer turns the spinner while
 * the player buffers.
 */
#include "widgets/atmosphere/media_overlay.h"

#include "state/settings/hero_layout_provider.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace tavrin::widgets {

using state::MediaDisplayMode;

MediaOverlay::MediaOverlay(QWidget* parent) : ConsumerWidget(parent)
{
    setObjectName(QStringLiteral("MediaOverlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_spinner = new QTimer(this);
    m_spinner->setInterval(33);
    connect(m_spinner, &QTimer::timeout, this, [this] {
        // 0.033 on a 33 ms tick is one turn a second; the remainder keeps the value below 1.
        m_spin = std::fmod(m_spin + 0.033, 1.0);
        update();
    });
    state::MediaPlayerController& controller = container().read(state::mediaPlayerControllerProvider.notifier());
    m_player = controller.ensurePlayer();
    m_picture = controller.controller();
    // Reads as null once the widget is gone, so a late call from a listener does nothing.
    QPointer<MediaOverlay> self(this);
    if (m_player) {
        m_index = m_player->index();
        m_buffering = m_player->buffering();
        m_indexes = m_player->indexes().listen([self](int index) {
            if (self && self->m_index != index) {
                self->m_index = index;
                self->update();
            }
        });
        m_bufferings = m_player->bufferingChanges().listen([self](bool on) {
            if (self)
                self->setBuffering(on);
        });
    }
    if (m_picture)
        m_frames = m_picture->frames().listen([self](quint64) {
            if (self && !self->m_queue.isEmpty())
                self->update();
        });
    // The player may already be buffering when the widget is made; going through the setter starts
    // the spinner for that too.
    setBuffering(m_buffering);
    rebuildNow();
}

MediaOverlay::~MediaOverlay() = default;

// An index of 5 in a queue of 3 is clamped to item 2, so an index that is ahead of the queue still
// finds an item.
std::optional<MediaLook> MediaOverlay::look() const
{
    if (m_queue.isEmpty())
        return std::nullopt;
    // During a replacement the index may run past the new queue.
    const state::MediaQueueItem& item = m_queue.at(std::clamp(m_index, 0, int(m_queue.size()) - 1));
    return MediaLook{m_mode, item.isAudio || m_mode == MediaDisplayMode::audioOnly, m_buffering, m_spin};
}

void MediaOverlay::rebuild()
{
    m_queue = watch(state::mediaPlayerControllerProvider);
    m_mode = watch(state::mediaDisplayModeProvider);
    // While this is set, Qt sends mouse events to what lies below, so the handlers here matter
    // only in the IMAX look with a queue.
    setAttribute(Qt::WA_TransparentForMouseEvents, m_queue.isEmpty() || m_mode != MediaDisplayMode::imax);
    // Forgets a press begun in the IMAX look, so its release cannot select the tile after the mode
    // has changed.
    if (m_mode != MediaDisplayMode::imax)
        m_pressed = false;
    update();
}

void MediaOverlay::setBuffering(bool on)
{
    m_buffering = on;
    // Starting a running timer would begin its interval again, so repeated reports of buffering
    // leave it alone.
    if (on && !m_spinner->isActive())
        m_spinner->start();
    else if (!on)
        m_spinner->stop();
    update();
}

void MediaOverlay::paintEvent(QPaintEvent*)
{
    const std::optional<MediaLook> shown = look();
    if (!shown)
        return;
    QPainter p(this);
    // A hidden picture is not decoded into an image at all; the player
    // goes on under the placeholder.
    const bool picture = !shown->pictureHidden && m_picture;
    paintMediaOverlay(p, QSizeF(size()), picture ? m_picture->frame() : QImage(), *shown,
                      picture ? m_picture->subtitle() : QString());
}

void MediaOverlay::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || m_mode != MediaDisplayMode::imax)
        return ConsumerWidget::mousePressEvent(event);
    m_pressed = true;
    event->accept();
}

void MediaOverlay::mouseReleaseEvent(QMouseEvent* event)
{
    // The press is cleared whatever button is released, so letting go of another button while the
    // left one is held cancels the tap.
    if (!std::exchange(m_pressed, false) || event->button() != Qt::LeftButton)
        return ConsumerWidget::mouseReleaseEvent(event);
    event->accept();
    if (rect().contains(event->position().toPoint()))
        container().read(state::heroSelectedTileProvider.notifier()).set(models::HeroTile::ambientVideo);
}

} // namespace tavrin::widgets
