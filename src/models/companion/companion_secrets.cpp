/*
 * Holds one process-wide protector and uses it to turn secrets into their stored form and back.
 * The accessors copy or swap the shared pointer under one mutex, so sealing and opening run
 * outside the lock, on a protector that stays alive even if another is installed meanwhile. The
 * prefix alone decides whether a text counts as sealed.
 */
#include "models/companion/companion_secrets.h"

#include <exception>
#include <mutex>

namespace tavrin::models::CompanionSecrets {

namespace {

std::mutex& guard()
{
    static std::mutex m;
    return m;
}

std::shared_ptr<const SecretProtector>& slot()
{
    static std::shared_ptr<const SecretProtector> protector;
    return protector;
}

QString prefix() { return QString::fromLatin1(kSealedPrefix); }

} // namespace

std::shared_ptr<const SecretProtector> install(std::shared_ptr<const SecretProtector> protector)
{
    std::lock_guard lock(guard());
    // After the swap the parameter holds the previous protector, ready to be returned.
    std::swap(slot(), protector);
    return protector;
}

std::shared_ptr<const SecretProtector> installed()
{
    std::lock_guard lock(guard());
    return slot();
}

bool isSealed(const QString& text) { return text.startsWith(prefix()); }

std::optional<QString> toStored(const QString& secret)
{
    if (isSealed(secret))
        return secret;
    const std::shared_ptr<const SecretProtector> protector = installed();
    if (!protector)
        return std::nullopt;
    return prefix() + protector->seal(secret);
}

QString fromStored(const QString& stored)
{
    if (!isSealed(stored))
        return stored;
    if (const std::shared_ptr<const SecretProtector> protector = installed()) {
        try {
            // open gets the text without the prefix, just as seal returned it; an empty result
            // falls through to the sealed text.
            if (std::optional<QString> secret = protector->open(stored.mid(prefix().size())))
                return *secret;
        } catch (const std::exception&) {
            // Unopenable here; kept sealed.
        }
    }
    return stored;
}

} // namespace tavrin::models::CompanionSecrets
