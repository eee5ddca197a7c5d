#include "platform/media/voice_recorder.h"

#include "platform/base/debug_log.h"

#include <QAudioDevice>
#include <QAudioInput>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaRecorder>
#include <QPointer>
#include <QUrl>

#include <QCoroSignal>
#include <QCoroTimer>

#include <chrono>

namespace tavrin::media {

namespace {

using namespace std::chrono_literals;

QMediaFormat voiceFormat()
{
    QMediaFormat format(QMediaFormat::Mpeg4Audio);
    format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
    return format;
}

class QtVoiceRecorder final : public VoiceRecorder {
public:
    QtVoiceRecorder()
    {
        m_session.setRecorder(&m_recorder);
        m_recorder.setMediaFormat(voiceFormat());
        m_recorder.setEncodingMode(QMediaRecorder::ConstantBitRateEncoding);
        m_recorder.setAudioBitRate(128'000);
        m_recorder.setAudioSampleRate(44'100);
        m_recorder.setAudioChannelCount(2);
        m_recorder.setQuality(QMediaRecorder::HighQuality);
        connect(&m_recorder, &QMediaRecorder::errorOccurred, this, [this](QMediaRecorder::Error, const QString& text) {
            m_failed = true;
            debugLine(QStringLiteral("voice recorder"), text);
        });
    }
    ~QtVoiceRecorder() override { m_recorder.stop(); }

    Task<bool> hasPermission() override
    {
        // No microphone is the same as a refused one: nothing to record.
        co_return !QMediaDevices::defaultAudioInput().isNull();
    }

    Task<bool> start(QString path) override
    {
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        if (device.isNull())
            co_return false;
        // A backend without AAC would write another codec into the file.
        if (!voiceFormat().isSupported(QMediaFormat::Encode)) {
            debugLine(QStringLiteral("voice recorder"), QStringLiteral("AAC in MPEG-4 cannot be encoded here"));
            co_return false;
        }
        QPointer<QtVoiceRecorder> self(this);
        m_input = std::make_unique<QAudioInput>(device);
        m_session.setAudioInput(m_input.get());
        m_failed = false;
        m_path = path;
        m_recorder.setOutputLocation(QUrl::fromLocalFile(path));
        m_recorder.record();
        const QDeadlineTimer deadline(4s);
        while (self && !m_failed && m_recorder.recorderState() != QMediaRecorder::RecordingState) {
            const auto left = std::chrono::milliseconds(deadline.remainingTime());
            if (left.count() <= 0)
                break;
            co_await qCoro(&m_recorder, &QMediaRecorder::recorderStateChanged, left);
        }
        if (!self)
            co_return false;
        const bool on = !m_failed && m_recorder.recorderState() == QMediaRecorder::RecordingState;
        if (!on)
            m_recorder.stop();
        co_return on;
    }

    Task<std::optional<QString>> stop() override
    {
        QPointer<QtVoiceRecorder> self(this);
        if (m_recorder.recorderState() == QMediaRecorder::StoppedState && m_path.isEmpty())
            co_return std::nullopt;
        m_recorder.stop();
        // First the recorder stops, then the file is finished (below).
        const QDeadlineTimer deadline(5s);
        while (self && m_recorder.recorderState() != QMediaRecorder::StoppedState) {
            const auto left = std::chrono::milliseconds(deadline.remainingTime());
            if (left.count() <= 0)
                break;
            co_await qCoro(&m_recorder, &QMediaRecorder::recorderStateChanged, left);
        }
        if (!self)
            co_return std::nullopt;
        QString path = m_recorder.actualLocation().toLocalFile();
        if (path.isEmpty())
            path = m_path;
        m_path.clear();
        if (m_recorder.recorderState() != QMediaRecorder::StoppedState || !QFileInfo(path).isFile())
            co_return std::nullopt;
        // The backend says stopped before the muxer has finished the file.
        while (!mp4Complete(path)) {
            if (deadline.hasExpired())
                co_return std::nullopt;
            co_await QCoro::sleepFor(50ms);
            if (!self)
                co_return std::nullopt;
        }
        co_return path;
    }

    bool recording() const override { return m_recorder.recorderState() == QMediaRecorder::RecordingState; }

private:
    QMediaCaptureSession m_session;
    QMediaRecorder m_recorder;
    std::unique_ptr<QAudioInput> m_input;
    QString m_path;
    bool m_failed = false;
};

} // namespace

bool mp4Complete(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    qint64 at = 0;
    bool samples = false;
    bool index = false;
    for (int boxes = 0; at + 8 <= size && boxes < 64; ++boxes) {
        if (!file.seek(at))
            return false;
        const QByteArray head = file.read(16);
        if (head.size() < 8)
            return false;
        const auto u32 = [&](int i) {
            return (quint64(quint8(head[i])) << 24) | (quint64(quint8(head[i + 1])) << 16) |
                   (quint64(quint8(head[i + 2])) << 8) | quint64(quint8(head[i + 3]));
        };
        quint64 length = u32(0);
        if (length == 1 && head.size() == 16)
            length = (u32(8) << 32) | u32(12);
        if (length < 8)
            return false; // 0: runs to the end, still being written
        if (head.mid(4, 4) == "mdat")
            samples = length > (head.size() == 16 && u32(0) == 1 ? 16u : 8u);
        if (head.mid(4, 4) == "moov")
            index = at + qint64(length) <= size;
        at += qint64(length);
    }
    return index && samples && at == size;
}

std::unique_ptr<VoiceRecorder> makeVoiceRecorder()
{
    return std::make_unique<QtVoiceRecorder>();
}

} // namespace tavrin::media
