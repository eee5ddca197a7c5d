#include "platform/media/clip_player.h"

#include "platform/base/debug_log.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioOutput>
#include <QAudioSink>
#include <QFile>
#include <QIODevice>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <optional>

namespace tavrin::media {

namespace {

struct PcmClip {
    QAudioFormat format;
    QByteArray samples;
};

// The PCM samples of a RIFF WAV file of 8-, 16- or 32-bit integer samples;
// nothing for any other file.
std::optional<PcmClip> readPcmWav(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // Twelve bytes hold the RIFF tag, a length and the WAVE tag; the first chunk follows at offset
    // 12.
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return std::nullopt;
    // These two do no bounds check: the loop condition covers a chunk's 8-byte header, and the
    // "fmt " test covers its 16 bytes of fields.
    const auto u16 = [&](qsizetype at) { return qFromLittleEndian<quint16>(bytes.constData() + at); };
    const auto u32 = [&](qsizetype at) { return qFromLittleEndian<quint32>(bytes.constData() + at); };
    std::optional<PcmClip> out;
    bool haveFormat = false;
    qsizetype at = 12;
    while (at + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(at, 4);
        const qsizetype length = qsizetype(u32(at + 4));
        const qsizetype body = at + 8;
        // A chunk may claim more than the file holds. Clamping lets a data chunk that was cut
        // short still play what is there.
        const qsizetype end = std::min(bytes.size(), body + length);
        if (id == "fmt " && length >= 16 && body + 16 <= bytes.size()) {
            const int tag = u16(body);
            const int channels = u16(body + 2);
            const int rate = int(u32(body + 4));
            const int bits = u16(body + 14);
            // Tag 1 is plain integer PCM. A rate too large for int turns negative in the cast and
            // is refused here too.
            if (tag != 1 || channels < 1 || rate < 1)
                return std::nullopt;
            QAudioFormat format;
            format.setChannelCount(channels);
            format.setSampleRate(rate);
            switch (bits) {
            case 8: format.setSampleFormat(QAudioFormat::UInt8); break;
            case 16: format.setSampleFormat(QAudioFormat::Int16); break;
            case 32: format.setSampleFormat(QAudioFormat::Int32); break;
            default: return std::nullopt;
            }
            out = PcmClip{format, {}};
            haveFormat = true;
        } else if (id == "data" && haveFormat) {
            const int frame = out->format.bytesPerFrame();
            // Only whole frames are kept, or the channels would shift at the wrap: 1002 bytes of
            // 16-bit stereo, 4 bytes a frame, become 1000.
            const qsizetype whole = (end - body) / frame * frame;
            out->samples = bytes.mid(body, whole);
            return out->samples.isEmpty() ? std::nullopt : out;
        }
        // Chunks are padded to an even length, so one of 5 bytes is followed by the next 14 bytes
        // after its start, header included.
        at = body + length + (length & 1);
    }
    return std::nullopt;
}

// The samples as an endless stream: a read past the end goes on from the
// start while looping, so the sink never runs dry at the wrap.
class LoopDevice final : public QIODevice {
    Q_OBJECT

public:
    explicit LoopDevice(QByteArray samples, QObject* parent = nullptr) : QIODevice(parent), m_samples(std::move(samples))
    {
    }

    void setLooping(bool on) { m_looping = on; }
    void rewind() { m_at = 0; }
    // True only once all samples have been handed out and no wrap will follow; the sink may still
    // be playing the last of them.
    bool ended() const { return !m_looping && m_at >= m_samples.size(); }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override
    {
        // A looping stream reports its full length wherever it stands, so it never looks used up.
        // The base class adds what it has buffered itself.
        return (m_looping ? m_samples.size() : m_samples.size() - m_at) + QIODevice::bytesAvailable();
    }

protected:
    // With 10 bytes of samples, m_at at 8 and 6 wanted, it copies 2, wraps, copies 4 and leaves
    // m_at at 4. The samples must not be empty while looping, or the loop would never advance;
    // readPcmWav returns no empty clip.
    qint64 readData(char* data, qint64 max) override
    {
        qint64 done = 0;
        while (done < max) {
            if (m_at >= m_samples.size()) {
                if (!m_looping)
                    break;
                m_at = 0;
            }
            const qint64 take = std::min<qint64>(max - done, m_samples.size() - m_at);
            std::memcpy(data + done, m_samples.constData() + m_at, std::size_t(take));
            done += take;
            m_at += take;
        }
        return done;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_samples;
    // Atomic because an audio backend may read on a thread of its own while the player rewinds or
    // changes looping.
    std::atomic<qint64> m_at{0};
    std::atomic<bool> m_looping{true};
};

class QtClipPlayer final : public ClipPlayer {
    Q_OBJECT

public:
    QtClipPlayer()
    {
        m_player.setAudioOutput(&m_output);
        // The media player's signals are passed on only while it is the active route. On the sink
        // route no position signal is sent, so position() has to be asked.
        connect(&m_player, &QMediaPlayer::positionChanged, this, [this](qint64 ms) {
            if (!m_sink)
                emit positionChanged(ms);
        });
        connect(&m_player, &QMediaPlayer::durationChanged, this, [this](qint64 ms) {
            if (!m_sink)
                emit durationChanged(ms);
        });
        connect(&m_player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
            if (!m_sink)
                emit playingChanged(state == QMediaPlayer::PlayingState);
        });
        connect(&m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
            // finished() is for a clip that really ends; a looping one starts over below instead.
            if (m_sink || status != QMediaPlayer::EndOfMedia)
                return;
            // Looping turned on while playing does not always reach the
            // backend: start again by hand.
            if (m_looping) {
                m_player.setPosition(0);
                m_player.play();
                return;
            }
            emit finished();
        });
        connect(&m_player, &QMediaPlayer::errorOccurred, this,
                [this](QMediaPlayer::Error, const QString& message) { emit failed(message); });
    }
    ~QtClipPlayer() override
    {
        dropSink();
        m_player.stop();
    }

    void load(const QString& path) override
    {
        m_player.stop();
        dropSink();
        // A loop from memory has no gap at its wrap; a media player's loop
        // reopens the file each time.
        if (m_looping && path.endsWith(QLatin1String(".wav"), Qt::CaseInsensitive)) {
            // A WAV file in another format falls through to the media player.
            if (std::optional<PcmClip> clip = readPcmWav(path)) {
                m_player.setSource(QUrl());
                openSink(std::move(*clip));
                return;
            }
        }
        m_player.setLoops(m_looping ? QMediaPlayer::Infinite : 1);
        // The same file again must open afresh (a crossfade starts the file
        // it fades from): the player ignores a source equal to its own.
        m_player.setSource(QUrl());
        m_player.setSource(QUrl::fromLocalFile(path));
    }
    void play() override
    {
        if (!m_sink) {
            m_player.play();
            return;
        }
        // A paused sink goes on where it was, a stopped one starts from the first sample, and one
        // already running is left alone. The device must be open before the sink starts to pull
        // from it.
        if (m_sink->state() == QAudio::SuspendedState) {
            m_sink->resume();
        } else if (m_sink->state() == QAudio::StoppedState) {
            m_device->rewind();
            m_device->open(QIODevice::ReadOnly);
            m_sink->start(m_device);
        }
        setSinkPlaying(true);
    }
    void pause() override
    {
        if (!m_sink) {
            m_player.pause();
            return;
        }
        if (m_sink->state() != QAudio::StoppedState)
            m_sink->suspend();
        setSinkPlaying(false);
    }
    void stop() override
    {
        if (!m_sink) {
            m_player.stop();
            return;
        }
        // The sink stops before its device closes, so it does not pull from a closed one.
        m_sink->stop();
        m_device->close();
        m_device->rewind();
        setSinkPlaying(false);
    }
    void seek(qint64 ms) override
    {
        // The sink route ignores seeking.
        if (!m_sink)
            m_player.setPosition(ms);
    }
    void setVolume(double volume) override
    {
        // Remembered as well as applied, because openSink gives it to each new sink.
        m_volume = float(unitVolume(volume));
        m_output.setVolume(m_volume);
        if (m_sink)
            m_sink->setVolume(m_volume);
    }
    void setLooping(bool on) override
    {
        m_looping = on;
        // The route stays as load() chose it. Turning looping off on a sink lets the clip run on
        // to its end and then finish.
        if (m_sink)
            m_device->setLooping(on);
        else
            m_player.setLoops(on ? QMediaPlayer::Infinite : 1);
    }
    bool playing() const override
    {
        return m_sink ? m_sinkPlaying : m_player.playbackState() == QMediaPlayer::PlayingState;
    }
    qint64 position() const override
    {
        if (!m_sink)
            return m_player.position();
        const qint64 length = duration();
        const qint64 played = m_sink->processedUSecs() / 1000;
        // processedUSecs keeps counting across wraps: 2500 ms played of a looping 1000 ms clip is
        // position 500. The length test also avoids a division by zero.
        return length > 0 ? (m_looping ? played % length : std::min(played, length)) : 0;
    }
    qint64 duration() const override
    {
        if (!m_sink)
            return m_player.duration();
        // framesForBytes takes a 32-bit count, hence the clamp. At 44100 Hz in 16-bit stereo,
        // 176400 bytes are 44100 frames, or 1000 ms.
        const qint64 frames = m_sink->format().framesForBytes(qint32(std::min<qint64>(m_samplesBytes, INT32_MAX)));
        return frames * 1000 / std::max(1, m_sink->format().sampleRate());
    }

private:
    void openSink(PcmClip clip)
    {
        // Taken before the samples are moved into the device, which leaves the clip without them.
        m_samplesBytes = clip.samples.size();
        m_device = new LoopDevice(std::move(clip.samples), this);
        m_device->setLooping(m_looping);
        m_sink = new QAudioSink(QMediaDevices::defaultAudioOutput(), clip.format, this);
        m_sink->setVolume(m_volume);
        // Half a second ahead: a busy event loop does not starve the sound.
        m_sink->setBufferSize(clip.format.bytesForDuration(500000));
        connect(m_sink, &QAudioSink::stateChanged, this, [this](QAudio::State state) {
            // A sink also goes idle when it merely runs short of data, so ended() tells the real
            // end apart. Stopping and rewinding here lets the next play() start from the
            // beginning.
            if (state == QAudio::IdleState && m_device && m_device->ended()) {
                m_sink->stop();
                m_device->close();
                m_device->rewind();
                setSinkPlaying(false);
                emit finished();
            }
        });
        // Sent last, since duration() needs m_sink to be set.
        emit durationChanged(duration());
    }
    void dropSink()
    {
        if (!m_sink)
            return;
        // Disconnected first, so that the stop below cannot reach the state handler. The sink is
        // deleted before the device it reads from.
        m_sink->disconnect(this);
        m_sink->stop();
        delete m_sink;
        m_sink = nullptr;
        delete m_device;
        m_device = nullptr;
        setSinkPlaying(false);
    }
    void setSinkPlaying(bool on)
    {
        // Only a real change is announced, so repeated commands send one signal.
        if (on == m_sinkPlaying)
            return;
        m_sinkPlaying = on;
        emit playingChanged(on);
    }

    // Declared before m_player and so destroyed after it, as the player uses this output.
    QAudioOutput m_output;
    QMediaPlayer m_player;
    // Set in openSink and cleared in dropSink together with m_device; one is never there without
    // the other.
    QAudioSink* m_sink = nullptr;
    LoopDevice* m_device = nullptr;
    qint64 m_samplesBytes = 0;
    float m_volume = 1.0f;
    bool m_looping = false;
    bool m_sinkPlaying = false;
};

// Where there is no audio output: takes every command and stays silent.
class SilentClipPlayer final : public ClipPlayer {
    Q_OBJECT

public:
    // The flag follows the commands alone: with no clip running there is no end, so playing lasts
    // until pause, stop or the next load.
    void load(const QString&) override { setPlaying(false); }
    void play() override { setPlaying(true); }
    void pause() override { setPlaying(false); }
    void stop() override { setPlaying(false); }
    void setVolume(double) override {}
    void setLooping(bool) override {}
    bool playing() const override { return m_playing; }
    qint64 position() const override { return 0; }
    qint64 duration() const override { return 0; }

private:
    void setPlaying(bool on)
    {
        if (on == m_playing)
            return;
        m_playing = on;
        emit playingChanged(on);
    }

    bool m_playing = false;
};

} // namespace

double unitVolume(double volume)
{
    // NaN would pass through std::clamp unchanged, so values that are not finite are handled
    // apart: NaN and minus infinity give 0, plus infinity gives 1. A finite 1.7 is clamped to 1.
    return std::isfinite(volume) ? std::clamp(volume, 0.0, 1.0) : (volume > 0 ? 1.0 : 0.0);
}

std::unique_ptr<ClipPlayer> makeClipPlayer()
{
    // Outputs are looked up on each call, but a player keeps the kind it was made as. The debug
    // line is written once per run.
    if (QMediaDevices::audioOutputs().isEmpty()) {
        static bool said = false;
        if (!std::exchange(said, true))
            debugLine(QStringLiteral("no audio output"), QStringLiteral("sounds stay silent"));
        return std::make_unique<SilentClipPlayer>();
    }
    return std::make_unique<QtClipPlayer>();
}

} // namespace tavrin::media

#include "clip_player.moc"
