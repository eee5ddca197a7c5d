/*
 * Turns a line into the companion's next speech: m_faces dresses the text using the animation and
 * feeling, and the result becomes the notifier's state.
 */
#include "state/companion/companion_controller.h"

#include <utility>

namespace tavrin::state {

CompanionController::CompanionController(std::shared_ptr<models::FaceRandom> random) : m_faces(std::move(random)) {}

std::optional<CompanionSpeech> CompanionController::build(Ref&)
{
    return std::nullopt;
}

void CompanionController::remark(const QString& text, const std::optional<QString>& animation,
                                 const std::optional<QString>& feeling)
{
    const models::CompanionReply reply{text, animation, feeling};
    const models::CompanionReply dressed = reply.withText(m_faces.dress(reply.text, reply.animation, reply.feeling));
    // Raised first, so the first speech carries 1 and the same line said twice gives 1 and 2.
    ++m_remarkCount;
    setState(CompanionSpeech{dressed, m_remarkCount});
}

const NotifierProvider<CompanionController> companionProvider(QStringLiteral("companion"));

} // namespace tavrin::state
