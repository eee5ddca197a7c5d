/*
 * Checks how FirebaseAuthGateway turns the answers of its auth service, profile store and Google
 * sign-in into results. Tests set the user, documents or error code of the fakes, call the
 * gateway, then look at the result and at what the fakes recorded. Problems are expected back as
 * AuthFailure values; for calls that return no account, an empty value means success.
 */
#include "platform/desktop/platform_profile.h"
#include "state/online/firebase_auth_gateway.h"
#include "support/fake_firebase.h"
#include "support/wait.h"

#include <gtest/gtest.h>

namespace tavrin::state {
namespace {

QString q(const char* s) { return QString::fromUtf8(s); }

// The gateway takes both fakes when it is initialised, so auth and store must stay declared above
// it.
struct FirebaseFixture {
    std::shared_ptr<test::FakeFirebaseAuth> auth = std::make_shared<test::FakeFirebaseAuth>();
    std::shared_ptr<test::FakeProfileStore> store = std::make_shared<test::FakeProfileStore>();
    FirebaseAuthGateway gateway{auth, store, std::make_shared<GoogleDesktopOAuth>(GoogleDesktopOAuth::Config{})};
};

// Documents are listed and deleted in pages of up to 400 until a list comes back empty: 1000
// blocks go as 400, 400 and 200, the inbox entry as 1. The handle is looked up in lower case,
// Ann_7 as ann_7, and removed only if its uid is the account's own.
TEST(FirebaseGateway, DeletionPagesSubCollectionsAndFreesOnlyItsOwnHandle)
{
    FirebaseFixture f;
    f.auth->user = FirebaseUser{q("uid-1"), q("ann@example.org"), {}, true, {q("password")}};
    f.store->docs[q("users/uid-1")] = {{q("username"), q("Ann_7")}};
    f.store->docs[q("usernames/ann_7")] = {{q("uid"), q("someone-else")}};
    for (int i = 0; i < 1000; ++i)
        f.store->docs[q("users/uid-1/blocks/b%1").arg(i, 4, 10, QChar(u'0'))] = {};
    f.store->docs[q("users/uid-1/inbox/i1")] = {};

    EXPECT_EQ(test::await(f.gateway.deleteAccount()), std::nullopt);
    EXPECT_EQ(f.store->batches, (QList<int>{400, 400, 200, 1}));
    EXPECT_EQ(f.store->emptyLists, 4); // one after each sub-collection
    EXPECT_TRUE(f.store->docs.contains(q("usernames/ann_7")));
    EXPECT_FALSE(f.store->docs.contains(q("users/uid-1")));
    EXPECT_EQ(f.auth->calls.last(), q("deleteUser"));

    FirebaseFixture own;
    own.auth->user = FirebaseUser{q("uid-1"), q("ann@example.org"), {}, true, {q("password")}};
    own.store->docs[q("users/uid-1")] = {{q("username"), q("Ann_7")}};
    own.store->docs[q("usernames/ann_7")] = {{q("uid"), q("uid-1")}};
    EXPECT_EQ(test::await(own.gateway.deleteAccount()), std::nullopt);
    EXPECT_FALSE(own.store->docs.contains(q("usernames/ann_7")));
}

// The steps build on one another: signed out, signed in with a password, then with google.com as
// the sole provider.
TEST(FirebaseGateway, AnswersWithFailuresNeverErrors)
{
    FirebaseFixture f;
    EXPECT_EQ(test::await(f.gateway.deleteAccount()), AuthFailure::wrongCredentials);
    EXPECT_EQ(test::await(f.gateway.signIn(q("ann@example.org"), q("nope"))).failure(), AuthFailure::wrongCredentials);
    const AuthResult in = test::await(f.gateway.signIn(q("ann@example.org"), q("secret-pw")));
    ASSERT_TRUE(in.account());
    EXPECT_TRUE(f.gateway.hasPasswordSignIn());
    EXPECT_EQ(test::await(f.gateway.confirmIdentity(QString())), AuthFailure::wrongCredentials);
    EXPECT_EQ(test::await(f.gateway.changePassword(q("secret-pw"), q("new-password"))), std::nullopt);

    // Without a password provider an empty password passes confirmIdentity, and changePassword has
    // nothing to change.
    f.auth->user->providers = {q("google.com")};
    EXPECT_EQ(test::await(f.gateway.confirmIdentity(QString())), std::nullopt);
    EXPECT_EQ(test::await(f.gateway.changePassword(q("a"), q("b"))), AuthFailure::noPassword);

    // An unknown address is answered as success, so the reply does not tell whether an account
    // exists.
    f.auth->failWith = q("user-not-found");
    EXPECT_EQ(test::await(f.gateway.sendPasswordReset(q("nobody@example.org"))), std::nullopt);
    f.auth->failWith = q("network-request-failed");
    EXPECT_EQ(test::await(f.gateway.sendPasswordReset(q("a@b"))), AuthFailure::offline);

    // Google sign-in without a client id: no browser opens.
    bool opened = false;
    auto profile = desktop::PlatformProfile::linuxProfile();
    // The installed profile outlives this block and its launcher refers to the local opened, so
    // the standard profile has to be put back before the test ends.
    profile.setLauncher([&](const QString&, const QStringList&) { return opened = true; });
    desktop::PlatformProfile::install(std::move(profile));
    EXPECT_EQ(test::await(f.gateway.signInWithGoogle()).failure(), AuthFailure::notConfigured);
    EXPECT_FALSE(opened);
    desktop::PlatformProfile::install(desktop::PlatformProfile::linuxProfile());

    EXPECT_EQ(FirebaseAuthGateway::mapAuthErrorCode(q("internal-error")), AuthFailure::refused);
    EXPECT_EQ(FirebaseAuthGateway::mapAuthErrorCode(q("something-new")), AuthFailure::unknown);
    EXPECT_EQ(FirebaseAuthGateway::mapGoogleFailure(GoogleOAuthFailure::timedOut), AuthFailure::cancelled);
    EXPECT_EQ(FirebaseAuthGateway::mapGoogleFailure(std::nullopt), AuthFailure::offline);
}

// A store that refuses to list must stop the deletion before the auth user is removed, or
// documents would remain without their user.
TEST(FirebaseGateway, APartialDeletionKeepsTheUser)
{
    FirebaseFixture f;
    f.auth->user = FirebaseUser{q("uid-1"), q("ann@example.org"), {}, true, {q("password")}};
    class Refusing final : public FirebaseProfileStore {
    public:
        Task<std::optional<QHash<QString, QString>>> read(QString) override { co_return std::nullopt; }
        Task<void> writeNewProfile(QString, QString) override { co_return; }
        Task<QStringList> list(QString, int) override
        {
            throw FirebaseError(QStringLiteral("permission-denied"));
            // Not reached, but the keyword makes list() a coroutine; without it the function would
            // throw before a task exists.
            co_return {};
        }
        Task<void> deleteBatch(QStringList) override { co_return; }
        Task<void> remove(QString) override { co_return; }
    };
    FirebaseAuthGateway gateway(f.auth, std::make_shared<Refusing>(), nullptr);
    EXPECT_EQ(test::await(gateway.deleteAccount()), AuthFailure::notConfigured);
    EXPECT_TRUE(f.auth->user.has_value());
}

} // namespace
} // namespace tavrin::state
