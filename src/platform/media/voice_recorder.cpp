#include "platform/media/voice_recorder.h"

#include "platform/base/debug_log.h"

#include <QAudioDevice>
#include <QAudioInput>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaRecorder>
#include <QPointer>
#include <QUrl>

#include <QCoroSignal>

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
        // The file is finished (its index written) once the recorder says stopped.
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
        const QFileInfo file(path);
        if (m_recorder.recorderState() != QMediaRecorder::StoppedState || !file.isFile() || file.size() == 0)
            co_return std::nullopt;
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

std::unique_ptr<VoiceRecorder> makeVoiceRecorder()
{
    return std::make_unique<QtVoiceRecorder>();
}

} // namespace tavrin::media
