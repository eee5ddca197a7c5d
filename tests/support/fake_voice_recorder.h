#pragma once

// A recorder that records nothing: start writes a small file at the path
// (so the note exists), stop hands it back; calls are listed in order. A
// test refuses the microphone with `permitted`, takes it away with
// `microphone`, or makes stop give none.

#include "platform/media/voice_recorder.h"

#include <QFile>
#include <QStringList>

#include <memory>

namespace tavrin::test {

struct FakeRecorderLog {
    QStringList calls;
    bool permitted = true;
    bool microphone = true;
    bool startWorks = true;
    bool stopGivesPath = true;
    int alive = 0;
    // The recorder made last, while it lives (a test emits its signals).
    media::VoiceRecorder* live = nullptr;
};

class FakeVoiceRecorder : public media::VoiceRecorder {
    Q_OBJECT

public:
    explicit FakeVoiceRecorder(std::shared_ptr<FakeRecorderLog> log) : m_log(std::move(log))
    {
        ++m_log->alive;
        m_log->live = this;
    }
    ~FakeVoiceRecorder() override
    {
        m_log->calls.append(QStringLiteral("dispose"));
        --m_log->alive;
        if (m_log->live == this)
            m_log->live = nullptr;
    }

    bool hasMicrophone() const override { return m_log->microphone; }
    Task<bool> hasPermission() override
    {
        m_log->calls.append(QStringLiteral("hasPermission"));
        co_return m_log->permitted;
    }
    Task<bool> start(QString path) override
    {
        m_log->calls.append(QStringLiteral("start ") + path);
        if (!m_log->startWorks)
            co_return false;
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            co_return false;
        file.write("m4a");
        m_path = path;
        co_return true;
    }
    Task<std::optional<QString>> stop() override
    {
        m_log->calls.append(QStringLiteral("stop"));
        std::optional<QString> out;
        if (!m_path.isEmpty() && m_log->stopGivesPath)
            out = m_path;
        m_path.clear();
        co_return out;
    }
    bool recording() const override { return !m_path.isEmpty(); }

    static media::VoiceRecorderFactory factory(std::shared_ptr<FakeRecorderLog> log)
    {
        return [log] { return std::make_unique<FakeVoiceRecorder>(log); };
    }

private:
    std::shared_ptr<FakeRecorderLog> m_log;
    QString m_path;
};

} // namespace tavrin::test
