/*
 * One process-wide slot, guarded by a mutex, holds the last settings together with the text they
 * belong to; a later keep replaces both.
 */
#include "state/repository/written_companion.h"

#include <mutex>
#include <utility>

namespace tavrin::state {

namespace {

struct Written {
    QString text;
    models::CompanionSettings settings;
};

std::mutex gMutex;
std::optional<Written> gWritten;

} // namespace

void keepWrittenCompanion(QString text, models::CompanionSettings settings)
{
    std::lock_guard lock(gMutex);
    gWritten = Written{std::move(text), std::move(settings)};
}

std::optional<models::CompanionSettings> writtenCompanion(const QString& text)
{
    std::lock_guard lock(gMutex);
    // The whole text is compared, so a differing one gives none.
    if (!gWritten || gWritten->text != text)
        return std::nullopt;
    return gWritten->settings;
}

} // namespace tavrin::state
