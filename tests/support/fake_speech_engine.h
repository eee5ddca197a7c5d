#pragma once

// A speech engine that recognises nothing by itself: the test says whether
// it is available (or throws), reads the options of each session and
// reports text through the session's callback.

#include "platform/media/speech_engine.h"

#include <QList>

#include <functional>
#include <memory>
#include <stdexcept>

namespace tavrin::test {

struct SpeechLog {
    int initialized = 0;
    bool available = true;
    bool throws = false;
    bool listening = false;
    QList<media::SpeechListenOptions> sessions;
    std::function<void(QString)> report;
};

class FakeSpeechEngine : public media::SpeechEngine {
public:
    explicit FakeSpeechEngine(std::shared_ptr<SpeechLog> log) : m_log(std::move(log)) {}
    Task<bool> initialize() override
    {
        ++m_log->initialized;
        if (m_log->throws)
            throw std::runtime_error("no recogniser");
        co_return m_log->available;
    }
    Task<void> listen(media::SpeechListenOptions options, std::function<void(QString)> onText) override
    {
        m_log->sessions.append(options);
        m_log->listening = true;
        m_log->report = std::move(onText);
        co_return;
    }
    Task<void> stop() override
    {
        m_log->listening = false;
        co_return;
    }
    bool listening() const override { return m_log->listening; }

private:
    std::shared_ptr<SpeechLog> m_log;
};

} // namespace tavrin::test
