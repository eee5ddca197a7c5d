#pragma once

#include "models/companion/companion_secrets.h"

#include <QByteArray>
#include <QString>

namespace tavrin::state {

// Seals secrets at rest with libsodium's secretbox under a per-user key file
// (mode 0600) that lives in the configuration folder, outside the data
// folder, so that no backup of the data holds the key beside what it guards.
class SodiumProtector final : public models::SecretProtector {
public:
    // The key file is read, or made with 32 secure random bytes, at once.
    explicit SodiumProtector(QString keyFile);
    // "<config folder>/Tavrin Pro/secret.key".
    static QString defaultKeyFile();

    QString seal(const QString& secret) const override;
    std::optional<QString> open(const QString& sealed) const override;

private:
    QByteArray m_key;
};

// Installs the protector over the default key file; a failure is written to
// the debug output and leaves secrets out of stored records.
void installDefaultSecretProtector();

} // namespace tavrin::state
