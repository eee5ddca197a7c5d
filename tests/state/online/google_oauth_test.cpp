/*
 * Checks Google sign-in for desktop apps: the PKCE verifier and challenge, the reading of
 * redirects and token replies, and the whole flow. There authorize() opens an address through the
 * platform's launcher, receives the redirect locally and exchanges its code for tokens. The
 * launcher here starts curl in place of a browser, and a fake token endpoint answers the exchange.
 */
#include "platform/base/debug_log.h"
#include "platform/desktop/platform_profile.h"
#include "state/online/google_desktop_oauth.h"
#include "support/child_processes.h"
#include "support/fake_http_server.h"
#include "support/wait.h"

#include <QProcess>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace tavrin::state {
namespace {

QString q(const char* s) { return QString::fromUtf8(s); }

// Python's hashlib gives an independent result to compare with. A 32-byte digest makes 44 Base64
// characters, the last of them padding that is stripped, so 43 remain. The output lines keep the
// order of the verifiers.
TEST(GoogleOAuth, TheChallengeMatchesPythonsSha256InBase64Url)
{
    QStringList verifiers;
    for (int i = 0; i < 4; ++i) {
        const QString verifier = GoogleDesktopOAuth::newVerifier();
        ASSERT_EQ(verifier.size(), 64);
        for (QChar c : verifier)
            ASSERT_TRUE(c.isLetterOrNumber() || QStringLiteral("-._~").contains(c)) << verifier.toStdString();
        verifiers.append(verifier);
    }
    QProcess python;
    python.start(q("/usr/bin/python3"),
                 QStringList{q("-c"), q("import sys,hashlib,base64\nfor v in sys.argv[1:]: print(base64.urlsafe_b64encode("
                                        "hashlib.sha256(v.encode()).digest()).decode().rstrip('='))")}
                     + verifiers);
    ASSERT_TRUE(python.waitForFinished(10000));
    const QStringList expected = QString::fromLatin1(python.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(expected.size(), verifiers.size());
    for (qsizetype i = 0; i < verifiers.size(); ++i)
        EXPECT_EQ(GoogleDesktopOAuth::challengeFor(verifiers[i]), expected[i]);
}

// A request with neither code nor error gives no result. The state is checked ahead of the error:
// access_denied with state x is a mismatch, not a decline. An id token alone is enough, and an
// empty access token counts as absent.
TEST(GoogleOAuth, RedirectsAndTokenRepliesAreRead)
{
    const auto request = [](const char* query) {
        net::LoopbackRequest r;
        r.query = QUrlQuery(q(query));
        return r;
    };
    EXPECT_EQ(GoogleDesktopOAuth::readRedirect(request(""), q("s")), std::nullopt);
    EXPECT_EQ(GoogleDesktopOAuth::readRedirect(request("code=c&state=s"), q("s")), GoogleRedirect{q("c")});
    EXPECT_EQ(GoogleDesktopOAuth::readRedirect(request("error=access_denied&state=s"), q("s")),
              GoogleRedirect{GoogleOAuthFailure::declined});
    EXPECT_EQ(GoogleDesktopOAuth::readRedirect(request("error=access_denied&state=x"), q("s")),
              GoogleRedirect{GoogleOAuthFailure::mismatch});
    EXPECT_EQ(GoogleDesktopOAuth::readRedirect(request("error=server_error&state=s"), q("s")),
              GoogleRedirect{GoogleOAuthFailure::refused});
    EXPECT_EQ(GoogleDesktopOAuth::readTokens("{}"), GoogleOAuthResult{GoogleOAuthFailure::empty});
    EXPECT_EQ(GoogleDesktopOAuth::readTokens("[1]"), GoogleOAuthResult{GoogleOAuthFailure::empty});
    EXPECT_EQ(GoogleDesktopOAuth::readTokens(R"({"id_token":"i","access_token":""})"),
              (GoogleOAuthResult{GoogleTokens{q("i"), std::nullopt}}));
}

// authorize() meets the fake's replies in order: 400 ends as refused, 200 gives the tokens. The
// second run overwrites authUrl, so it belongs with the last recorded request.
TEST(GoogleOAuth, TheFlowExchangesTheCodeWithTheVerifier)
{
    test::FakeGoogleToken google;
    test::ChildProcesses children;
    google.reply({{400, R"({"error":"invalid_grant"})"}, {200, R"({"id_token":"id-1","access_token":"at-1"})"}});
    GoogleDesktopOAuth::Config config{q("client-1"), {}, q("https://accounts.test/o/oauth2/v2/auth"), google.endpoint(),
                                      5000};
    GoogleDesktopOAuth oauth(config);
    EXPECT_EQ(test::await(GoogleDesktopOAuth({}).authorize()), GoogleOAuthResult{GoogleOAuthFailure::notConfigured});

    QString authUrl;
    auto profile = desktop::PlatformProfile::linuxProfile();
    profile.setLauncher([&](const QString&, const QStringList& args) {
        authUrl = args.value(0);
        const QUrlQuery query{QUrl(authUrl)};
        auto* curl = children.make();
        QObject::connect(curl, &QProcess::finished, curl, &QObject::deleteLater);
        // redirect_uri is percent-encoded inside the address and must be decoded before curl can
        // call it. The state goes back unchanged, or the redirect would count as a mismatch.
        curl->start(q("curl"), {q("-s"), query.queryItemValue(q("redirect_uri"), QUrl::FullyDecoded) + q("/?code=c%2F1&state=")
                                             + query.queryItemValue(q("state"))});
        return true;
    });
    desktop::PlatformProfile::install(std::move(profile));
    QStringList lines;
    // The sink writes to the local lines, so the old one is put back once the refused run is over.
    DebugSink old = setDebugSink([&](const QString& line) { lines.append(line); });
    EXPECT_EQ(test::await(oauth.authorize()), GoogleOAuthResult{GoogleOAuthFailure::refused});
    setDebugSink(old);
    EXPECT_TRUE(lines.contains(q("Tavrin: google token exchange refused (400)"))) << lines.join(u'|').toStdString();
    EXPECT_EQ(test::await(oauth.authorize()), GoogleOAuthResult{(GoogleTokens{q("id-1"), q("at-1")})});
    desktop::PlatformProfile::install(desktop::PlatformProfile::linuxProfile());

    const QUrlQuery sent{QUrl(authUrl)};
    EXPECT_EQ(sent.queryItemValue(q("code_challenge_method")), q("S256"));
    EXPECT_EQ(sent.queryItemValue(q("prompt")), q("select_account"));
    const QUrlQuery form(QString::fromUtf8(google.requests().last().body));
    // The code came in as c%2F1 and must reach the endpoint as c/1, without being encoded twice.
    EXPECT_EQ(form.queryItemValue(q("code"), QUrl::FullyDecoded), q("c/1"));
    EXPECT_EQ(form.queryItemValue(q("grant_type")), q("authorization_code"));
    // Hashing the verifier from the form must give the challenge from the address; PKCE servers
    // check this link.
    EXPECT_EQ(GoogleDesktopOAuth::challengeFor(form.queryItemValue(q("code_verifier"))),
              sent.queryItemValue(q("code_challenge")));
    EXPECT_FALSE(form.hasQueryItem(q("client_secret")));
    EXPECT_EQ(google.requests().last().headers.value("content-type"), "application/x-www-form-urlencoded");
}

} // namespace
} // namespace tavrin::state
