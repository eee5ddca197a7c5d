/*
 * Seals text with a key kept in a file and checks that a second object using the same file can
 * open it, that altered text yields no value, and that a malformed key file is rejected on
 * construction.
 */
#include "platform/base/errors.h"
#include "state/companion/sodium_protector.h"
#include "support/test_env.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::state;

TEST(SodiumProtector, SealsAndOpensUnderAnOwnerOnlyKeyThatOutlivesTheObject)
{
    // The temporary home must exist before defaultKeyFile() is called, since the path is worked
    // out beneath it.
    test::TempHome home;
    const QString keyFile = SodiumProtector::defaultKeyFile();
    EXPECT_TRUE(keyFile.startsWith(home.path() + QStringLiteral("/config/")));
    QString sealed;
    {
        // The inner scope destroys this object before the next is made, so opening can rely only
        // on the key file.
        SodiumProtector p(keyFile);
        sealed = p.seal(QStringLiteral("sk-live-ключ-🔑"));
        EXPECT_FALSE(sealed.contains(QStringLiteral("sk-live")));
        EXPECT_NE(p.seal(QStringLiteral("sk-live-ключ-🔑")), sealed); // a fresh nonce each time
    }
    EXPECT_EQ(QFileInfo(keyFile).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), 0);
    SodiumProtector again(keyFile);
    EXPECT_EQ(again.open(sealed), QStringLiteral("sk-live-ключ-🔑"));

    // Tampered, truncated or foreign text does not open.
    QString tampered = sealed;
    // Swaps the middle character for A, or for B if it already is A, so the text is certain to
    // differ.
    tampered[tampered.size() / 2] = tampered[tampered.size() / 2] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    for (const QString& bad : {tampered, sealed.left(10), QStringLiteral("not base64 at all!"), QString()})
        EXPECT_FALSE(again.open(bad).has_value()) << bad.toStdString();
}

TEST(SodiumProtector, ADamagedKeyFileIsRefused)
{
    test::TempHome home;
    const QString keyFile = home.path() + QStringLiteral("/bad.key");
    QFile f(keyFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("short");
    f.close();
    EXPECT_THROW(SodiumProtector p(keyFile), FormatError);
}
