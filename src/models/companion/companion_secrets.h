#pragma once

// The secrets inside the companion settings (API keys, remote-server
// tokens) never reach the stored blob in the clear: the writer seals them
// through the protector the app installs at start, and the reader opens
// them again. A sealed text is "sealed:" followed by the protector's output.

#include <QString>

#include <memory>
#include <optional>

namespace tavrin::models {

class SecretProtector {
public:
    virtual ~SecretProtector() = default;
    // An opaque text from which open() gives the secret back.
    virtual QString seal(const QString& secret) const = 0;
    // The secret of a text seal() made, or nothing when it cannot be opened.
    virtual std::optional<QString> open(const QString& sealed) const = 0;
};

namespace CompanionSecrets {

inline constexpr const char* kSealedPrefix = "sealed:";

// Installs the protector (null for none) and hands back the previous one.
std::shared_ptr<const SecretProtector> install(std::shared_ptr<const SecretProtector> protector);
std::shared_ptr<const SecretProtector> installed();

bool isSealed(const QString& text);
// The form to store: a sealed text as it is, else the secret sealed by the
// installed protector; nothing when there is none, so the secret is left
// out rather than written in the clear.
std::optional<QString> toStored(const QString& secret);
// The secret of a stored text: a plain text (older data) as it is, a sealed
// one opened; a sealed text that cannot be opened here stays sealed, so that
// writing it back keeps it.
QString fromStored(const QString& stored);

} // namespace CompanionSecrets

} // namespace tavrin::models
