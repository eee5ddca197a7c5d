#include "platform/media/clip_player.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace tavrin::media {

namespace {

double clampedVolume(double volume)
{
    return std::isfinite(volume) ? std::clamp(volume, 0.0, 1.0) : (volume > 0 ? 1.0 : 0.0);
}

class QtClipPlayer final : public ClipPlayer {
    Q_OBJECT

public:
    QtClipPlayer()
    {
        m_player.setAudioOutput(&m_output);
        connect(&m_player, &QMediaPlayer::positionChanged, this, &ClipPlayer::positionChanged);
        connect(&m_player, &QMediaPlayer::durationChanged, this, &ClipPlayer::durationChanged);
        connect(&m_player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
            emit playingChanged(state == QMediaPlayer::PlayingState);
        });
        connect(&m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
            if (status == QMediaPlayer::EndOfMedia)
                emit finished();
        });
        connect(&m_player, &QMediaPlayer::errorOccurred, this,
                [this](QMediaPlayer::Error, const QString& message) { emit failed(message); });
    }
    ~QtClipPlayer() override { m_player.stop(); }

    void load(const QString& path) override
    {
        m_player.stop();
        m_player.setSource(QUrl::fromLocalFile(path));
    }
    void play() override { m_player.play(); }
    void pause() override { m_player.pause(); }
    void stop() override { m_player.stop(); }
    void seek(qint64 ms) override { m_player.setPosition(ms); }
    void setVolume(double volume) override { m_output.setVolume(float(clampedVolume(volume))); }
    bool playing() const override { return m_player.playbackState() == QMediaPlayer::PlayingState; }
    qint64 position() const override { return m_player.position(); }
    qint64 duration() const override { return m_player.duration(); }

private:
    QAudioOutput m_output;
    QMediaPlayer m_player;
};

} // namespace

std::unique_ptr<ClipPlayer> makeClipPlayer()
{
    return std::make_unique<QtClipPlayer>();
}

} // namespace tavrin::media

#include "clip_player.moc"
