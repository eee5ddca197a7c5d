#pragma once

// The companion's remark channel: other parts of the app hand it a line, it
// may dress the line with a face and publishes it as a new speech.

#include "models/companion/companion_faces.h"
#include "platform/reactive/reactive.h"

#include <memory>
#include <optional>

namespace tavrin::state {

// One published line. The count makes every line a value of its own, so two
// identical lines in a row both reach listeners.
struct CompanionSpeech {
    models::CompanionReply reply; // dressed
    qint64 count = 0;             // the controller's remark count after it

    bool operator==(const CompanionSpeech&) const = default;
};

class CompanionController : public Notifier<std::optional<CompanionSpeech>> {
public:
    explicit CompanionController(std::shared_ptr<models::FaceRandom> random = models::FaceRandom::unseeded());

    std::optional<CompanionSpeech> build(Ref& ref) override;

    void remark(const QString& text, const std::optional<QString>& animation = std::nullopt,
                const std::optional<QString>& feeling = std::nullopt);

    qint64 remarkCount() const { return m_remarkCount; }

private:
    models::CompanionFaces m_faces;
    qint64 m_remarkCount = 0;
};

// Nothing before the first line; then the latest speech. Callers speak
// through the notifier: container.read(companionProvider.notifier()).remark(…).
extern const NotifierProvider<CompanionController> companionProvider;

} // namespace tavrin::state
