#pragma once

// The media queue over the dashboard's backdrop: the playing video, or a
// placeholder for sound, in the chosen display look under a scrim, with a
// veil while the player loads. Empty while the queue is. In the IMAX look
// a tap selects the media tile; otherwise presses pass through.

#include "state/atmosphere/media_player.h"
#include "widgets/common/consumer_widget.h"
#include "widgets/atmosphere/media_looks.h"

#include <QList>

#include <memory>

class QTimer;

namespace tavrin::widgets {

class MediaOverlay : public ConsumerWidget {
    Q_OBJECT

public:
    explicit MediaOverlay(QWidget* parent = nullptr);
    ~MediaOverlay() override;

    // What the next paint shows; none while the queue is empty.
    std::optional<MediaLook> look() const;
    int index() const { return m_index; }
    bool buffering() const { return m_buffering; }

protected:
    void rebuild() override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setBuffering(bool on);

    QList<state::MediaQueueItem> m_queue;
    state::MediaDisplayMode m_mode = state::MediaDisplayMode::normal;
    std::shared_ptr<state::MediaPlayer> m_player;
    std::shared_ptr<state::MediaPicture> m_picture;
    int m_index = 0;
    bool m_buffering = false;
    bool m_pressed = false;
    double m_spin = 0;
    QTimer* m_spinner = nullptr;
    Subscription m_indexes;
    Subscription m_bufferings;
    Subscription m_frames;
};

} // namespace tavrin::widgets
