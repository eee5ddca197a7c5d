#pragma once

// A still picture of a video for its tile: the first frame, taken by a
// hidden player and kept in the attachments store.

#include "platform/base/async.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tavrin::desktop {

// The media service's video player, as the thumbnail uses it.
class VideoPlayer : public QObject {
    Q_OBJECT
public:
    // Opens the file and starts playing; the answers come as reported().
    virtual void openAndPlay(const QString& path) = 0;
    // The current frame as PNG data; none when there is no frame.
    virtual std::optional<QByteArray> snapshotPng() = 0;
    // Stops and lets go of the file and the decoder.
    virtual void dispose() = 0;

    int width() const { return m_width; }
    bool hasFailed() const { return m_failed; }

signals:
    void reported();

protected:
    void reportWidth(int width);
    void reportFailure();

private:
    int m_width = 0;
    bool m_failed = false;
};

using VideoPlayerFactory = std::function<std::unique_ptr<VideoPlayer>()>;

// The player of the Qt media backend.
std::unique_ptr<VideoPlayer> makeMediaPlayer();

// The stored picture's path, or none when no picture could be made (no
// video size within the wait, no snapshot, a file step failed). The player
// is disposed before this returns.
Task<std::optional<QString>> captureVideoThumbnail(QString path, VideoPlayerFactory makePlayer = makeMediaPlayer,
                                                   std::chrono::milliseconds wait = std::chrono::seconds(5));

} // namespace tavrin::desktop
