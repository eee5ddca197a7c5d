/*
 * Runs account gateways over a real Qt HTTP client against a scripted fake service, and checks
 * results, recorded requests and the stored session. The fixture swaps in a temporary folder and a
 * reversing secret protector, both shared by the whole process, and puts the old state back when
 * it is destroyed. Most tests script a reply, sign in through signInAs, await a call, then compare
 * the requests, the gateway's current state and the bytes of the session file. Gateways built in
 * one test share that file, so a second one plays a later run or another instance. Replies must be
 * scripted before the call that uses them.
 */
#include "models/companion/companion_secrets.h"
#include "platform/desktop/platform_profile.h"
#include "state/online/shared_account_gateway.h"
#include "support/fake_http_server.h"
#include "support/hang_guard.h"
#include "support/test_env.h"
#include "support/wait.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace tavrin::state {
namespace {

using test::FakeAccountService;
using test::FakeReply;

QString q(const char* s) { return QString::fromUtf8(s); }

// Seals by reversing behind a marker: enough to tell sealed from clear.
class MirrorProtector final : public models::SecretProtector {
public:
    // "r1" becomes "m:1r". In the session file the prefix "sealed:" stands in front, giving
    // "sealed:m:1r", the form that the tests below write by hand.
    QString seal(const QString& secret) const override
    {
        QString out = secret;
        std::reverse(out.begin(), out.end());
        return q("m:") + out;
    }
    // Text without the marker gives nullopt, which is how the tests produce a token that cannot be
    // opened. "m:wen" opens to "new".
    std::optional<QString> open(const QString& sealed) const override
    {
        if (!sealed.startsWith(q("m:")))
            return std::nullopt;
        QString out = sealed.mid(2);
        std::reverse(out.begin(), out.end());
        return out;
    }
};

class SharedGatewayTest : public ::testing::Test {
protected:
    // The folder has to be set before the first gateway is built, because gateways read the
    // session from it. install hands back the protector it replaces, which is kept for the
    // destructor.
    SharedGatewayTest()
    {
        desktop::LocalFiles::setFolder(home.appSupport());
        previous = models::CompanionSecrets::install(std::make_shared<MirrorProtector>());
    }
    // This body runs before the members are destroyed, so the folder setting is dropped while the
    // temporary home still exists and later tests do not inherit it.
    ~SharedGatewayTest() override
    {
        models::CompanionSecrets::install(previous);
        desktop::LocalFiles::setFolder(std::nullopt);
    }

    // Builds a new gateway with its own HTTP client on each call. Only the service address can be
    // replaced; the stored session comes from the shared folder, so a second gateway sees what the
    // first one saved.
    std::unique_ptr<SharedAccountGateway> gateway(std::optional<QString> base = {})
    {
        return std::make_unique<SharedAccountGateway>(
            std::make_shared<net::QtHttpClient>(),
            SharedAccountGateway::Settings{base.value_or(service.base()), service.project(), q("https://site.test")});
    }
    QString sessionPath() const { return *desktop::LocalFiles::pathOf(q("tavrin_session")); }
    // A missing file and an empty one both give an empty array, so tests that need the file gone
    // ask QFile::exists instead.
    QByteArray sessionFile() const
    {
        QFile f(sessionPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Writes past any gateway: one that is already running keeps the token it holds in memory,
    // which lets a test make the file and the gateway differ.
    void writeSession(const QByteArray& text)
    {
        desktop::LocalFiles::write(q("tavrin_session"), QString::fromUtf8(text));
    }
    // Signs in with a code so that a session exists.
    void signInAs(SharedAccountGateway& g, const char* refresh = "r1", double expiresIn = 3600)
    {
        // The default of 3600 seconds keeps the access token "a1" usable without a renewal; tests
        // that want one pass 60 or 0.
        service.on("POST", "/auth/email/verify",
                   {{200, FakeAccountService::session("u1", "ann@example.org", "Ann", "a1", refresh, expiresIn)}});
        // A failed ASSERT returns from this helper only. The test is marked as failed, but its
        // body carries on after the call.
        ASSERT_TRUE(test::await(g.verifyCode(q("ann@example.org"), q("123456"))).account());
        // Drops the recorded sign-in request, so that later counts and requests()[0] begin with
        // the test's own calls. Scripted replies survive a clear.
        service.clear();
    }

    test::TempHome home;
    FakeAccountService service;
    std::shared_ptr<const models::SecretProtector> previous;
};

// Before launching a browser the sign-in sends one request to /auth/exchange. No answer means
// offline and no browser; any answer, even a refusal, shows that the service is there.
TEST_F(SharedGatewayTest, GoogleSignInWithoutTheServiceIsOfflineBeforeTheBrowserOpens)
{
    QStringList opened;
    auto profile = desktop::PlatformProfile::linuxProfile();
    // Records the address instead of starting a browser. value(0) gives an empty string if there
    // are no arguments, and returning true reports a successful launch.
    profile.setLauncher([&opened](const QString&, const QStringList& args) {
        opened.append(args.value(0));
        return true;
    });
    desktop::PlatformProfile::install(std::move(profile));
    // Nothing listens on the service's port any more.
    QString gone;
    {
        // The inner scope ends this second service once its address is copied, leaving a
        // well-formed address with a closed port.
        FakeAccountService closed;
        gone = closed.base();
    }
    test::HangGuard guard(std::chrono::seconds(20), "signInWithGoogle without a service");
    // The temporary gateway lives until the end of the full expression, so it is still there while
    // await runs.
    const AuthResult offline = test::await(gateway(gone)->signInWithGoogle(), 10000);
    EXPECT_EQ(offline.failure(), AuthFailure::offline);
    EXPECT_TRUE(opened.isEmpty()) << opened.join(u' ').toStdString();

    // The service answers (here with a refusal): the browser opens and the wait begins.
    auto g = gateway();
    std::optional<AuthResult> back;
    // The coroutine reaches its captures through the lambda object, so the lambda needs a name
    // that outlives the wait. Called as a temporary, it would leave the coroutine with dangling
    // captures.
    auto waiting = [&]() -> Task<void> { back = co_await g->signInWithGoogle(); };
    auto task = waiting();
    ASSERT_TRUE(test::waitUntil([&] { return opened.size() == 1; }));
    EXPECT_TRUE(opened[0].startsWith(q("https://site.test/desktop-login/?port="))) << opened[0].toStdString();
    EXPECT_EQ(service.calls("/auth/exchange"), 1);
    EXPECT_FALSE(back);
    // Nothing else would end the wait. Cancelling lets the coroutine finish before g and back,
    // which it refers to, go out of scope.
    g->cancelBrowserSignIn();
    ASSERT_TRUE(test::waitUntil([&] { return back.has_value(); }));
    EXPECT_EQ(back->failure(), AuthFailure::cancelled);
    // The recording launcher refers to the local list opened, so it has to be replaced before that
    // list is gone.
    desktop::PlatformProfile::install(desktop::PlatformProfile::linuxProfile());
}

// The four scripted replies are used in order, one for each sendCode call. Success is nullopt,
// because the result carries only a failure.
TEST_F(SharedGatewayTest, SendCodePostsTheTrimmedAddressAndMapsRefusals)
{
    auto g = gateway();
    service.on("POST", "/auth/email/start",
               {{200, "{}"}, {429, FakeAccountService::error("slow_down")}, {400, ""}, {503, R"({"error":{"code":7}})"}});
    EXPECT_EQ(test::await(g->sendCode(q(" ann@example.org "))), std::nullopt);
    ASSERT_EQ(service.requests().size(), 1);
    EXPECT_EQ(service.requests()[0].path, "/v1/p/tv1/auth/email/start");
    EXPECT_EQ(service.requests()[0].body, R"({"email":"ann@example.org"})");
    EXPECT_EQ(service.requests()[0].headers.value("content-type"), "application/json");

    const auto slow = test::await(g->sendCode(q("ann@example.org")));
    EXPECT_EQ(slow, AuthFailure::tooMany);
    EXPECT_EQ(authFailureMessage(slow), q("Too many codes for now. Use Google, or try again later."));
    // This reply has an empty body and so no error code at all; the user still gets the general
    // message.
    const auto bare = test::await(g->sendCode(q("ann@example.org")));
    EXPECT_EQ(authFailureMessage(bare), q("That didn't work. Try again in a moment."));
    // The code in this reply is the number 7 instead of a string, so it matches no known refusal
    // and ends as unknown.
    EXPECT_EQ(test::await(g->sendCode(q("ann@example.org"))), AuthFailure::unknown);
}

TEST_F(SharedGatewayTest, TheSessionFileHoldsTheRefreshTokenSealedOwnerOnly)
{
    auto g = gateway();
    std::vector<AuthState> seen;
    Subscription sub = g->changes().listen([&](const AuthState& s) { seen.push_back(s); });
    signInAs(*g, "refresh-secret");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1], AuthState::signedIn(models::Account{q("u1"), q("ann@example.org"), q("Ann"), std::nullopt}));

    const QByteArray file = sessionFile();
    // Sealed, the token reads "m:terces-hserfer", so the clear word can appear in the file only if
    // sealing was skipped.
    EXPECT_FALSE(file.contains("refresh-secret")) << file.constData();
    EXPECT_TRUE(file.contains(R"("id":"u1","email":"ann@example.org","name":"Ann","refresh":"sealed:)")) << file.constData();
    // Qt reports the rights of the owner and of the current user separately, so a file readable
    // and writable by its owner alone shows all four flags. Any group or other bit breaks the
    // equality.
    EXPECT_EQ(QFileInfo(sessionPath()).permissions(),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);

    // A later run reads the session back without an access token.
    auto again = gateway();
    EXPECT_EQ(again->current().account->id, q("u1"));
    service.on("POST", "/auth/refresh", {{200, FakeAccountService::session("u1", "ann@example.org", "B", "a2", "r2")}});
    // Only the refresh token was stored, so token() has to renew before it can answer.
    EXPECT_EQ(test::await(again->token()), q("a2"));
    ASSERT_EQ(service.calls("/auth/refresh"), 1);
    EXPECT_EQ(service.requests()[0].body, R"({"refresh_token":"refresh-secret"})");
    // The same account keeps the name set here.
    EXPECT_EQ(again->current().account->displayName, q("Ann"));
}

// A refresh value without the "sealed:" prefix is taken as clear text and written back sealed. A
// value with the prefix that does not open leaves the gateway signed out.
TEST_F(SharedGatewayTest, AnOlderPlainTokenIsResealedAndAnUnopenableOneSignsOut)
{
    writeSession(R"({"id":"u1","email":"ann@example.org","name":null,"refresh":"plain-r"})");
    auto g = gateway();
    EXPECT_TRUE(g->current().isSignedIn());
    // No request was needed for this: loading the session is enough to rewrite the file.
    EXPECT_FALSE(sessionFile().contains("plain-r"));

    // After the prefix, "x:unknown" lacks the protector's "m:" marker, so open gives nullopt.
    writeSession(R"({"id":"u1","email":"ann@example.org","name":null,"refresh":"sealed:x:unknown"})");
    EXPECT_FALSE(gateway()->current().isSignedIn());
    // A top-level array, text that is not JSON, a name that is neither string nor null, and a
    // missing refresh token. One bad field rejects the whole session; it is not merely dropped.
    for (const char* bad : {"[]", "not json", R"({"id":"u1","email":"a@b","name":3,"refresh":"r"})",
                            R"({"id":"u1","email":"a@b","name":null})"}) {
        writeSession(bad);
        EXPECT_FALSE(gateway()->current().isSignedIn()) << bad;
    }
}

// Exactly 60 seconds left already counts as too little, so the token from signInAs must be renewed
// although it has not expired.
TEST_F(SharedGatewayTest, ConcurrentCallersShareOneRenewalAndSixtySecondsLeftRenews)
{
    auto g = gateway();
    signInAs(*g, "r1", 60);
    // The 200 after the body delays the reply, so the second caller arrives while the first
    // renewal is still under way.
    service.on("POST", "/auth/refresh",
               {{200, FakeAccountService::session("u1", "ann@example.org", "Ann", "a2", "r2", 3600), 200}});
    std::optional<QString> first, second;
    bool firstDone = false, secondDone = false;
    // The pointers are copied into the coroutine frame and lead to locals of the test, which stay
    // alive until both runs are done.
    auto run = [&](std::optional<QString>* out, bool* done) -> Task<void> {
        *out = co_await g->token();
        *done = true;
    };
    auto t1 = run(&first, &firstDone);
    auto t2 = run(&second, &secondDone);
    ASSERT_TRUE(test::waitUntil([&] { return firstDone && secondDone; }));
    EXPECT_EQ(first, q("a2"));
    EXPECT_EQ(second, q("a2"));
    // Two callers renewing on their own would make this 2.
    EXPECT_EQ(service.calls("/auth/refresh"), 1);
    // Valid for long now: no request.
    EXPECT_EQ(test::await(g->token()), q("a2"));
    EXPECT_EQ(service.calls("/auth/refresh"), 1);
}

TEST_F(SharedGatewayTest, ATokenWithNothingToRenewIsNoneAtOnce)
{
    // The renewal used to settle before token() looked at it and block the
    // thread: fail fast rather than stall the suite.
    test::HangGuard guard(std::chrono::seconds(20), "token() without a renewable session");
    // No session file.
    EXPECT_EQ(test::await(gateway()->token(), 5000), std::nullopt);

    // A stored account without a refresh token.
    writeSession(R"({"id":"u1","email":"ann@example.org","name":"Ann"})");
    EXPECT_EQ(test::await(gateway()->token(), 5000), std::nullopt);

    // A renewable session, but the service's address is refused before any request.
    writeSession(R"({"id":"u1","email":"ann@example.org","name":"Ann","refresh":"sealed:m:1r"})");
    // "sealed:m:1r" opens to "r1", so there is a token to renew and the plain http address is what
    // stops it.
    auto refused = gateway(q("http://accounts.example.org"));
    EXPECT_EQ(test::await(refused->token(), 5000), std::nullopt);
    // Asked again once the first renewal has settled: a fresh one, answered too.
    EXPECT_EQ(test::await(refused->token(), 5000), std::nullopt);
    EXPECT_TRUE(service.requests().isEmpty());
}

TEST_F(SharedGatewayTest, ARefusedRenewalSignsOutUnlessTheFileOffersANewerToken)
{
    auto g = gateway();
    // A lifetime of 0 makes each token() call below go through a renewal.
    signInAs(*g, "r1", 0);
    std::vector<AuthState> seen;
    Subscription sub = g->changes().listen([&](const AuthState& s) { seen.push_back(s); });

    // A 500 says nothing about the refresh token, so the caller gets no token but the session and
    // its file stay.
    service.on("POST", "/auth/refresh", {{500, FakeAccountService::error("oops")}});
    EXPECT_EQ(test::await(g->token()), std::nullopt);
    EXPECT_TRUE(QFile::exists(sessionPath()));
    EXPECT_TRUE(g->current().isSignedIn());

    // Another instance renewed meanwhile: its token is tried once more.
    service.on("POST", "/auth/refresh",
               {{401, FakeAccountService::error("bad_refresh")},
                {200, FakeAccountService::session("u1", "ann@example.org", "Ann", "a3", "r3")}});
    // "wen" opens to "new", while g still holds "r1". After the 401 the gateway finds this
    // different token in the file and tries it.
    writeSession(R"({"id":"u1","email":"ann@example.org","name":"Ann","refresh":"sealed:m:wen"})");
    service.clear();
    EXPECT_EQ(test::await(g->token()), q("a3"));
    ASSERT_EQ(service.calls("/auth/refresh"), 2);
    EXPECT_EQ(service.requests()[1].body, R"({"refresh_token":"new"})");
    EXPECT_TRUE(g->current().isSignedIn());

    // Refused with the file's token unchanged: signed out, file gone.
    auto expired = gateway();
    // Memory and file both hold "r9" here, so after the 401 there is no other token to try: one
    // request, then sign-out.
    signInAs(*expired, "r9", 0);
    service.on("POST", "/auth/refresh", {{401, FakeAccountService::error("bad_refresh")}});
    EXPECT_EQ(test::await(expired->token()), std::nullopt);
    EXPECT_EQ(service.calls("/auth/refresh"), 1);
    EXPECT_FALSE(expired->current().isSignedIn());
    EXPECT_FALSE(QFile::exists(sessionPath()));
}

// The replies are for another account, u2, while u1 is signed in. A reply that fails must leave u1
// in place and the session file equal byte for byte.
TEST_F(SharedGatewayTest, UnreadableSessionRepliesAreOfflineAndChangeNothing)
{
    auto g = gateway();
    signInAs(*g, "r1", 0);
    const QByteArray before = sessionFile();
    const QByteArray good = FakeAccountService::session("u2", "bo@example.org", "Bo", "a2", "r2");
    QByteArray huge = good;
    // Inserted before the closing brace, so the reply stays valid JSON. The padding alone is
    // 3,145,728 bytes, which leaves size as the reason for refusal.
    huge.insert(huge.size() - 1, ",\"pad\":\"" + QByteArray(3 * 1024 * 1024, 'x') + "\"");
    // In order: a body cut off halfway, text that is not JSON, a reply that is too large, one
    // without a refresh token, and one whose name is a number.
    const QList<FakeReply> replies{
        {200, good, 0, int(good.size() / 2)},
        {200, "not json"},
        {200, huge},
        {200, R"({"user":{"id":"u2","email":"bo@example.org","name":null},"access_token":"a","expires_in":5})"},
        {200, R"({"user":{"id":"u2","email":"bo@example.org","name":4},"access_token":"a","refresh_token":"r"})"},
    };
    for (const FakeReply& reply : replies) {
        service.on("POST", "/auth/email/verify", {reply});
        EXPECT_EQ(test::await(g->verifyCode(q("bo@example.org"), q("1"))).failure(), AuthFailure::offline);
        EXPECT_EQ(g->current().account->id, q("u1"));
        EXPECT_EQ(sessionFile(), before);
    }
}

TEST_F(SharedGatewayTest, SignOutStandsWithoutTheServiceAndDeletionNeedsASession)
{
    auto g = gateway();
    EXPECT_EQ(test::await(g->deleteAccount()), AuthFailure::staleSignIn);
    EXPECT_TRUE(service.requests().isEmpty());

    signInAs(*g);
    // The first deletion is refused and must leave the session alone; the second succeeds and
    // signs out.
    service.on("DELETE", "/me", {{403, FakeAccountService::error("nope")}, {204, ""}});
    EXPECT_EQ(test::await(g->deleteAccount()), AuthFailure::unknown);
    EXPECT_TRUE(g->current().isSignedIn());
    EXPECT_EQ(test::await(g->deleteAccount()), std::nullopt);
    // Refers into the recorded list, so it is read before the next signInAs clears that list.
    const test::RecordedRequest& del = service.requests().last();
    EXPECT_EQ(del.body, R"({"confirm":"ann@example.org"})");
    EXPECT_EQ(del.headers.value("authorization"), "Bearer a1");
    EXPECT_FALSE(g->current().isSignedIn());

    signInAs(*g);
    // Loads the session that g has just stored but points at a port where no service is expected.
    // Signing out must still clear the state and the file.
    auto after = gateway(q("http://127.0.0.1:1"));
    test::await(after->signOut());
    EXPECT_FALSE(after->current().isSignedIn());
    EXPECT_FALSE(QFile::exists(sessionPath()));
}

// Plain http to a remote host is reported as offline, the same result as for a service that cannot
// be reached.
TEST_F(SharedGatewayTest, OnlyHttpsOrLoopbackAddressesAreUsed)
{
    auto g = gateway(q("http://accounts.example.org"));
    EXPECT_EQ(test::await(g->sendCode(q("ann@example.org"))), AuthFailure::offline);
    EXPECT_TRUE(service.requests().isEmpty());
}

TEST_F(SharedGatewayTest, RenamingToSpacesRemovesTheName)
{
    auto g = gateway();
    EXPECT_EQ(test::await(g->setDisplayName(q("Bo"))), AuthFailure::offline);
    signInAs(*g);
    // Only spaces count as no name: it becomes nullopt in memory and null in the file. The call
    // succeeds although no reply is scripted for it.
    EXPECT_EQ(test::await(g->setDisplayName(q("   "))), std::nullopt);
    EXPECT_EQ(g->current().account->displayName, std::nullopt);
    EXPECT_TRUE(sessionFile().contains(R"("name":null)"));
    EXPECT_EQ(test::await(g->changePassword(q("a"), q("b"))), AuthFailure::noPassword);
    EXPECT_EQ(test::await(g->signIn(q("a"), q("b"))).failure(), AuthFailure::notConfigured);
}

} // namespace
} // namespace tavrin::state
