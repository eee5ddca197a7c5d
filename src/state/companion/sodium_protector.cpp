/*
 * Encrypts short secrets to Base64 text and back under one key kept in a file. Construction starts
 * libsodium and then loads the key or creates it on first use, so an existing object always has a
 * full-length key for sealing and opening. Setup problems throw, while text that cannot be opened
 * gives an empty result.
 */
#include "state/companion/sodium_protector.h"

#include "platform/base/debug_log.h"
#include "platform/base/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sodium.h>
#include <sys/stat.h>

namespace tavrin::state {
namespace {

void ensureSodium()
{
    // sodium_init returns 1 when the library is already running, so only a negative value is a
    // failure.
    if (sodium_init() < 0)
        throw BadState(QStringLiteral("libsodium cannot start"));
}

QByteArray readOrMakeKey(const QString& path)
{
    QFile file(path);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly))
            throw BadState(QStringLiteral("cannot read the key file ") + path);
        const QByteArray key = file.readAll();
        // A key of the wrong length is refused, not replaced, because a new key could not open
        // anything sealed under the old one.
        if (key.size() != crypto_secretbox_KEYBYTES)
            throw FormatError(QStringLiteral("the key file ") + path + QStringLiteral(" is damaged"));
        return key;
    }
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        throw BadState(QStringLiteral("cannot create the folder ") + folder);
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    QByteArray key(crypto_secretbox_KEYBYTES, Qt::Uninitialized);
    crypto_secretbox_keygen(reinterpret_cast<unsigned char*>(key.data()));
    // Written under a temporary name with owner-only rights, then moved in.
    const QString part = path + QStringLiteral(".part");
    QFile out(part);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw BadState(QStringLiteral("cannot write the key file ") + path);
    // The rights are narrowed while the file is still empty, before any key byte is written.
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (out.write(key) != key.size() || !out.flush())
        throw BadState(QStringLiteral("cannot write the key file ") + path);
    out.close();
    // QFile::rename does not overwrite an existing file, so the target name must be free first.
    QFile::remove(path);
    if (!QFile::rename(part, path))
        throw BadState(QStringLiteral("cannot write the key file ") + path);
    return key;
}

} // namespace

SodiumProtector::SodiumProtector(QString keyFile)
{
    ensureSodium();
    m_key = readOrMakeKey(keyFile);
}

QString SodiumProtector::defaultKeyFile()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (folder.isEmpty())
        folder = QDir::homePath() + QStringLiteral("/.config");
    return folder + QStringLiteral("/Tavrin Pro/secret.key");
}

QString SodiumProtector::seal(const QString& secret) const
{
    const QByteArray plain = secret.toUtf8();
    // The layout is nonce (24 bytes), then tag (16), then ciphertext as long as the text. A 5-byte
    // secret gives 45 bytes, or 60 Base64 characters.
    QByteArray out(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), Qt::Uninitialized);
    auto* nonce = reinterpret_cast<unsigned char*>(out.data());
    // A fresh nonce for each call makes the same secret seal to different text; it needs no
    // secrecy and travels in front.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(plain.constData()),
                          static_cast<unsigned long long>(plain.size()), nonce,
                          reinterpret_cast<const unsigned char*>(m_key.constData()));
    return QString::fromLatin1(out.toBase64());
}

std::optional<QString> SodiumProtector::open(const QString& sealed) const
{
    const auto decoded = QByteArray::fromBase64Encoding(sealed.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    const QByteArray& box = *decoded;
    // Anything under 40 bytes would make the plain size below negative; exactly 40 is a sealed
    // empty string.
    if (box.size() < qsizetype(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES))
        return std::nullopt;
    const auto* nonce = reinterpret_cast<const unsigned char*>(box.constData());
    const qsizetype cipherSize = box.size() - crypto_secretbox_NONCEBYTES;
    QByteArray plain(cipherSize - crypto_secretbox_MACBYTES, Qt::Uninitialized);
    // A nonzero result means the tag did not match, as with another key or altered bytes, so no
    // plain text is returned.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), nonce + crypto_secretbox_NONCEBYTES,
                                   static_cast<unsigned long long>(cipherSize), nonce,
                                   reinterpret_cast<const unsigned char*>(m_key.constData())) != 0)
        return std::nullopt;
    return QString::fromUtf8(plain);
}

void installDefaultSecretProtector()
{
    try {
        models::CompanionSecrets::install(std::make_shared<SodiumProtector>(SodiumProtector::defaultKeyFile()));
    } catch (...) {
        debugLine(QStringLiteral("no secret protector"), std::current_exception());
    }
}

} // namespace tavrin::state
