#include "platform/media/video_player.h"

#include "platform/base/errors.h"
#include "platform/desktop/screen_awake.h"

#include <QAudioOutput>
#include <QDeadlineTimer>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

#include <QCoroTimer>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <utility>

namespace tavrin::media {

namespace {

class QtVideoPlayer final : public VideoPlayer {
    Q_OBJECT
public:
    QtVideoPlayer() : m_awake(QStringLiteral("Playing a video"))
    {
        m_player.setAudioOutput(&m_output);
        m_player.setVideoSink(&m_sink);
        connect(&m_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
            if (!frame.isValid())
                return;
            m_frame = frame;
            m_image = QImage(); // made again when next painted
            emit frameChanged();
        });
        connect(&m_sink, &QVideoSink::subtitleTextChanged, this, [this](const QString& text) {
            m_subtitle = text;
            emit subtitleChanged();
        });
        connect(&m_player, &QMediaPlayer::positionChanged, this, &VideoPlayer::positionChanged);
        connect(&m_player, &QMediaPlayer::durationChanged, this, &VideoPlayer::durationChanged);
        connect(&m_player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
            const bool on = state == QMediaPlayer::PlayingState;
            m_awake.hold(on);
            emit playingChanged(on);
        });
        connect(&m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
            if (status == QMediaPlayer::EndOfMedia && !m_looping)
                emit ended();
        });
        connect(&m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString& message) {
            m_error = message.isEmpty() ? QStringLiteral("the media could not be played") : message;
        });
    }
    ~QtVideoPlayer() override { dispose(); }

    Task<void> open(QString path) override
    {
        m_error.clear();
        m_player.setSource(QUrl::fromLocalFile(path));
        // Polled, not awaited as a signal: QCoro hands a signal to its wait
        // through a queued call, and a second signal sent before that call
        // arrived (a bad file sends an error, then the invalid status) would
        // reach a wait that had already ended.
        const QPointer<QtVideoPlayer> self(this);
        const QDeadlineTimer deadline(std::chrono::seconds(10));
        while (!settledNow()) {
            if (deadline.hasExpired())
                throw Error(QStringLiteral("the video did not open in time: ") + path);
            co_await QCoro::sleepFor(std::chrono::milliseconds(20));
            if (!self)
                throw Error(QStringLiteral("the video was closed while opening"));
        }
        if (m_disposed)
            throw Error(QStringLiteral("the video was closed while opening"));
        if (!m_error.isEmpty())
            throw Error(m_error);
        if (m_player.mediaStatus() == QMediaPlayer::InvalidMedia)
            throw Error(QStringLiteral("the video cannot be decoded: ") + path);
        // Subtitles show when the file has them.
        if (!m_player.subtitleTracks().isEmpty())
            m_player.setActiveSubtitleTrack(0);
    }
    void seek(qint64 ms) override
    {
        if (!m_disposed)
            m_player.setPosition(ms);
    }
    void play() override
    {
        if (!m_disposed)
            m_player.play();
    }
    void pause() override
    {
        if (!m_disposed)
            m_player.pause();
    }
    void setMuted(bool muted) override { m_output.setMuted(muted); }
    void setVolume(int volume) override
    {
        m_volume = std::clamp(volume, 0, 100);
        m_output.setVolume(float(m_volume) / 100.0f);
    }
    int volume() const override { return m_volume; }
    void setLooping(bool looping) override
    {
        m_looping = looping;
        m_player.setLoops(looping ? QMediaPlayer::Infinite : 1);
    }
    bool playing() const override { return m_player.playbackState() == QMediaPlayer::PlayingState; }
    qint64 position() const override { return m_player.position(); }
    qint64 duration() const override { return m_player.duration(); }
    QString subtitle() const override { return m_subtitle; }
    QImage frame() const override
    {
        if (m_image.isNull() && m_frame.isValid())
            m_image = m_frame.toImage();
        return m_image;
    }
    void dispose() override
    {
        if (m_disposed)
            return;
        m_disposed = true;
        disconnect(&m_player, nullptr, this, nullptr);
        disconnect(&m_sink, nullptr, this, nullptr);
        m_player.stop();
        m_player.setVideoSink(nullptr);
        m_player.setSource(QUrl());
        m_frame = QVideoFrame();
        m_image = QImage();
        m_subtitle.clear();
        m_awake.hold(false);
    }
    bool disposed() const override { return m_disposed; }

private:
    bool settledNow() const
    {
        return m_disposed || !m_error.isEmpty() || loaded() || m_player.mediaStatus() == QMediaPlayer::InvalidMedia;
    }
    bool loaded() const
    {
        const QMediaPlayer::MediaStatus s = m_player.mediaStatus();
        return s == QMediaPlayer::LoadedMedia || s == QMediaPlayer::BufferedMedia || s == QMediaPlayer::BufferingMedia ||
               s == QMediaPlayer::StalledMedia || s == QMediaPlayer::EndOfMedia;
    }

    desktop::ScreenAwake m_awake;
    QAudioOutput m_output;
    QVideoSink m_sink; // outlives the player that draws into it
    QMediaPlayer m_player;
    QVideoFrame m_frame;
    mutable QImage m_image;
    QString m_error;
    QString m_subtitle;
    int m_volume = 100;
    bool m_looping = false;
    bool m_disposed = false;
};

} // namespace

std::unique_ptr<VideoPlayer> makeVideoPlayer() { return std::make_unique<QtVideoPlayer>(); }

} // namespace tavrin::media

#include "video_player.moc"
