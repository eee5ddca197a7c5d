/*
 * Checks the base that online features stand on: which server addresses are accepted, how the HTTP
 * client reports bad replies, how a desktop profile joins paths and opens a browser, and how keys
 * become files. The HTTP test sends requests to a scripted local server, while the profile test
 * replaces the launcher and the environment, so it starts no program. LocalFiles keeps its folder
 * in static state, so its test sets the folder and clears it again at the end.
 */
#include "platform/desktop/platform_profile.h"
#include "platform/net/http_client.h"
#include "platform/net/online_addresses.h"
#include "support/fake_http_server.h"
#include "support/test_env.h"
#include "support/wait.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace tavrin {
namespace {

QString q(const char* s) { return QString::fromUtf8(s); }

TEST(OnlineAddresses, OnlyHttpsOrHttpToLoopbackIsUsed)
{
    // Plain http passes for the literal loopback addresses alone; the name localhost is refused as
    // well. An address with a user name and password in it is refused even over https.
    const std::pair<const char*, bool> cases[] = {
        {"https://accounts.example.org", true}, {"http://127.0.0.1:8080", true}, {"http://[::1]:9", true},
        {"http://accounts.example.org", false}, {"http://localhost:80", false},  {"ftp://x.org", false},
        {"https://user:pw@x.org", false},       {"not a url", false},
    };
    for (const auto& [base, usable] : cases)
        EXPECT_EQ(net::usableAddress(q(base), q("/v1/p/x")).has_value(), usable) << base;
    EXPECT_EQ(net::usableAddress(q("https://a.org/"), q("/b"))->toString(), q("https://a.org/b"));
}

TEST(HttpClient, DeadlinesCapsAndBrokenRepliesAreErrorsNotData)
{
    test::FakeHttpServer server;
    // The reply comes after 1500 ms, well past the 200 ms start limit used for it below.
    server.script("GET", "/slow", {{200, "{}", 1500}});
    server.script("GET", "/big", {{200, QByteArray(2048, 'x')}});
    server.script("GET", "/cut", {{200, R"({"a":"bcdefgh"})", 0, 4}});
    server.script("GET", "/deep", {{200, QByteArray(600, '[') + QByteArray(600, ']')}});
    server.script("GET", "/ok", {{201, R"({"a":1})"}});
    net::QtHttpClient client;
    const auto get = [&](const char* path, net::HttpLimits limits = {}) {
        return test::await(client.send({"GET", QUrl(server.base() + q(path)), {}, {}}, limits));
    };
    net::HttpLimits quick;
    quick.startTimeoutMs = 200;
    try {
        get("/slow", quick);
        // Reached when get() returns normally, so a missing time-out fails the test instead of
        // passing silently.
        ADD_FAILURE() << "no time-out";
    } catch (const net::NetworkError& e) {
        EXPECT_EQ(e.kind(), net::NetworkError::Kind::timedOut);
    }
    net::HttpLimits small;
    small.maxBodyBytes = 1024;
    const net::HttpResponse big = get("/big", small);
    // 2048 bytes against a cap of 1024: the client does not throw but flags the response, and
    // replyObject then gives an empty object.
    EXPECT_TRUE(big.bodyTooLarge);
    EXPECT_EQ(net::replyObject(big), json::Json::object());
    EXPECT_THROW(get("/cut"), net::NetworkError);
    // Six hundred nested arrays come back as an empty object too, not as an exception from the
    // parser.
    EXPECT_EQ(net::replyObject(get("/deep")), json::Json::object());
    const net::HttpResponse ok = get("/ok");
    EXPECT_EQ(ok.status, 201);
    EXPECT_EQ(net::replyObject(ok), json::parse(R"({"a":1})"));
    // An HTTP error status is an ordinary response; NetworkError is kept for exchanges that fail.
    EXPECT_EQ(get("/missing").status, 404);
}

TEST(PlatformProfile, WindowsJoinsWithBackslashAndStartsExplorer)
{
    auto profile = desktop::PlatformProfile::windowsProfile();
    QStringList started;
    profile.setLauncher([&](const QString& program, const QStringList& args) {
        started << program + u' ' + args.join(u',');
        return true;
    });
    profile.setEnvironment([](const QString& name) -> std::optional<QString> {
        if (name == q("LOCALAPPDATA"))
            return q("C:\\Users\\ann\\AppData\\Local");
        return std::nullopt;
    });
    EXPECT_EQ(profile.join(q("C:\\Data"), q("tavrin_session.json")), q("C:\\Data\\tavrin_session.json"));
    EXPECT_EQ(profile.environment(q("LOCALAPPDATA")), q("C:\\Users\\ann\\AppData\\Local"));
    EXPECT_EQ(profile.environment(q("HOME")), std::nullopt);
    EXPECT_TRUE(profile.openInBrowser(q("https://site.test/?a=1&b=2")));
    // The recorder joins arguments with commas, so this text shows that the address went as a
    // single argument, with its & intact.
    EXPECT_EQ(started, QStringList{q("explorer.exe https://site.test/?a=1&b=2")});
    EXPECT_EQ(desktop::PlatformProfile::linuxProfile().join(q("/data/"), q("x.json")), q("/data/x.json"));
}

TEST(LocalFiles, KeysNameFilesOnlyInTheRecordedFolder)
{
    test::TempHome home;
    // Until a folder is set, reads find nothing and writes are refused.
    EXPECT_EQ(desktop::LocalFiles::read(q("k")), std::nullopt);
    EXPECT_FALSE(desktop::LocalFiles::write(q("k"), q("x")));
    desktop::LocalFiles::setFolder(home.appSupport());
    for (const char* bad : {"", "../up", "a.b", "a/b", "a b"})
        EXPECT_FALSE(desktop::LocalFiles::write(q(bad), q("x"))) << bad;
    EXPECT_TRUE(desktop::LocalFiles::write(q("tavrin_session"), q("{}")));
    EXPECT_EQ(desktop::LocalFiles::read(q("tavrin_session")), q("{}"));
    // The mask keeps the read bits of group and others, and neither may be set on a session file.
    EXPECT_EQ(QFileInfo(home.appSupport() + q("/tavrin_session.json")).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              QFileDevice::Permissions());
    // Writing nullopt removes the entry, so the next read finds nothing.
    EXPECT_TRUE(desktop::LocalFiles::write(q("tavrin_session"), std::nullopt));
    EXPECT_EQ(desktop::LocalFiles::read(q("tavrin_session")), std::nullopt);
    // The folder outlives this test, so it is cleared before the temporary home goes away.
    desktop::LocalFiles::setFolder(std::nullopt);
}

} // namespace
} // namespace tavrin
