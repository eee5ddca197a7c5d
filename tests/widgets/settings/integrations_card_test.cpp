// The Integrations card: the MCP block over a real server on loopback (its
// rows, the hidden key, the client configuration, a new key), and the API
// tokens block over a scripted web API client.
#include "widgets/app_scope_fixture.h"

#include "mcp/mcp_controller.h"
#include "platform/net/online_addresses.h"
#include "platform/time/clock.h"
#include "state/online/account_providers.h"
#include "state/online/web_api.h"
#include "widgets/settings/integrations_card.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>

#include <gtest/gtest.h>

namespace tavrin::widgets::settings {
namespace {

// Tests two blocks of the Integrations card, each against a different kind of backend. The MCP
// block starts a real server through its controller and is checked by its rows, its status and the
// clipboard. The tokens block talks to a scripted client: a test sets the answers in its fields
// before a call and afterwards reads the labels and ids it recorded. The fixture joins these by
// overriding the providers, and it swaps the installed online addresses for the length of a test.
// Replies arrive later, so tests wait on loading(), making() or the status first.
QString s(const char* text) { return QString::fromUtf8(text); }

// Answers the token calls as scripted; everything else fails.
class ScriptedApi : public state::TavrinApi {
public:
    bool isAvailable() const override { return available; }
    Task<std::optional<models::LinkPreview>> unfurl(QString) override { co_return std::nullopt; }
    Task<std::optional<QList<models::ApiForm>>> forms() override { co_return std::nullopt; }
    Task<std::optional<models::ApiForm>> createForm(QList<models::FormFieldSpec>, QString, QString, QString) override
    {
        co_return std::nullopt;
    }
    Task<std::optional<models::ApiForm>> setFormOpen(QString, bool) override { co_return std::nullopt; }
    Task<bool> deleteForm(QString) override { co_return false; }
    Task<std::optional<QList<models::InboxItem>>> inbox() override { co_return std::nullopt; }
    Task<bool> acknowledge(QStringList) override { co_return false; }
    // An unset list stands for a failed request, while an empty list is a successful answer with
    // no tokens in it.
    Task<std::optional<QList<models::ApiToken>>> tokens() override { co_return list; }
    // Records the label before it answers, so requests whose reply is refused are counted too. The
    // same minted value is handed out until a test replaces it.
    Task<std::optional<models::MintedToken>> createToken(QString label) override
    {
        labels.append(label);
        co_return minted;
    }
    // Records the id even when the answer is false, so the list tells how many requests were sent
    // and not how many succeeded.
    Task<bool> revokeToken(QString id) override
    {
        revoked.append(id);
        co_return revokes;
    }
    Task<bool> forgetAccount() override { co_return false; }

    bool available = true;
    std::optional<QList<models::ApiToken>> list;
    std::optional<models::MintedToken> minted;
    bool revokes = true;
    QStringList labels, revoked;
};

models::ApiToken token(const char* id, const char* label)
{
    return {s(id), s(label), std::nullopt};
}

class IntegrationsCardTest : public test::AppScopeTest {
protected:
    std::vector<Override> moreOverrides() override
    {
        mcp::McpControllerOptions options;
        // By the usual socket convention, port 0 lets the system choose a free port, so a port
        // already in use does not matter. The test reads the address from the status.
        options.preferredPort = 0;
        auto api = this->api;
        // The client is shared with the fixture, so a change to its fields is seen at the next
        // call. The account is read when its provider is built, so a test that changes it must
        // also invalidate that provider.
        return {mcp::mcpControllerProvider.overrideWith([options] { return std::make_unique<mcp::McpController>(options); }),
                state::tavrinApiProvider.overrideWithValue(std::shared_ptr<state::TavrinApi>(api)),
                state::accountProvider.overrideWith([this](Ref&) { return account; })};
    }
    // The web address is replaced before the base class sets up, so whatever is built from then on
    // finds the test's address. The earlier addresses are kept for TearDown.
    void SetUp() override
    {
        previousAddresses = net::OnlineAddresses::current();
        net::OnlineAddresses addresses = previousAddresses;
        addresses.webApi = s("https://api.test");
        net::OnlineAddresses::install(addresses);
        AppScopeTest::SetUp();
        mcpRows = new McpSection(host);
        mcpRows->setGeometry(0, 0, 520, 200);
        host->show();
        test::drainEvents(10);
    }
    // Undoes SetUp in reverse. The controller is disposed first, while c() can still reach it, and
    // the earlier addresses return last, after everything that might read them is gone.
    void TearDown() override
    {
        c().read(mcp::mcpControllerProvider.notifier()).dispose();
        AppScopeTest::TearDown();
        net::OnlineAddresses::install(previousAddresses);
    }
    // Makes a new block at each call, which loads with the client and account as they are at that
    // moment, so tests set those first. The host is already visible, so the block needs its own
    // show(). Earlier blocks stay behind as children of the host.
    ApiTokensSection* tokensBlock()
    {
        auto* block = new ApiTokensSection(host);
        block->setGeometry(0, 220, 520, 600);
        block->show();
        test::drainEvents(10);
        return block;
    }
    mcp::McpController& controller() { return c().read(mcp::mcpControllerProvider.notifier()); }
    QString clipboard() { return QGuiApplication::clipboard()->text(); }

    std::shared_ptr<ScriptedApi> api = std::make_shared<ScriptedApi>();
    std::optional<models::Account> account = models::Account{s("u1"), s("me@example.com"), std::nullopt, std::nullopt};
    net::OnlineAddresses previousAddresses;
    McpSection* mcpRows = nullptr;
};

TEST_F(IntegrationsCardTest, TheMcpRowsShowWhileTheServerRunsWithTheKeyHidden)
{
    // While the server is off, the switch is the one thing that can be tapped.
    EXPECT_EQ(mcpRows->hitKeys(), QStringList{s("Enable local MCP server (127.0.0.1)")});
    ASSERT_TRUE(mcpRows->tap(s("Enable local MCP server (127.0.0.1)")));
    // Waits for the address and not merely for the switch, because the address is dereferenced
    // below.
    ASSERT_TRUE(test::waitUntil([&] { return mcpRows->status().address.has_value(); }, 10000));
    test::drainEvents(5);
    EXPECT_TRUE(mcpRows->selected(s("Enable local MCP server (127.0.0.1)")));
    for (const char* key : {"Address/copy", "Key/eye", "Key/copy", "Copy MCP JSON", "New key"})
        EXPECT_NE(mcpRows->hit(s(key)), nullptr) << key;
    const QString address = *mcpRows->status().address;
    const QString key = *mcpRows->status().token;
    EXPECT_EQ(mcpRows->shownValue(s("Address")), address);
    // shownValue() gives the text as displayed: 24 bullets (U+2022) while the key is hidden, and
    // the key itself after a tap on the eye.
    EXPECT_EQ(mcpRows->shownValue(s("Key")), QString(24, QChar(0x2022)));
    EXPECT_EQ(mcpRows->hit(s("Key/eye"))->tooltip, s("Show"));

    // Copied while hidden: the real key.
    mcpRows->tap(s("Key/copy"));
    EXPECT_EQ(clipboard(), key);
    mcpRows->tap(s("Key/eye"));
    EXPECT_EQ(mcpRows->shownValue(s("Key")), key);
    EXPECT_EQ(mcpRows->hit(s("Key/eye"))->tooltip, s("Hide"));

    mcpRows->tap(s("Copy MCP JSON"));
    const QString config = clipboard();
    const QStringList lines = config.split(u'\n');
    // An ASSERT, because the checks below index the lines up to 9 and a shorter text would be read
    // past its end.
    ASSERT_EQ(lines.size(), 10) << config.toStdString();
    EXPECT_EQ(lines[0], s("{"));
    EXPECT_EQ(lines[1], s("  \"mcpServers\": {"));
    EXPECT_EQ(lines[3], s("      \"url\": \"") + address + s("\","));
    EXPECT_EQ(lines[5], s("        \"Authorization\": \"Bearer ") + key + u'"');
    EXPECT_EQ(lines[9], s("}"));
    EXPECT_FALSE(config.endsWith(u'\n'));

    mcpRows->tap(s("New key"));
    // The token is tested for presence before it is compared, so a moment without one during the
    // change is not dereferenced.
    ASSERT_TRUE(test::waitUntil([&] { return mcpRows->status().token && *mcpRows->status().token != key; }, 10000));
    test::drainEvents(5);
    const QString fresh = *mcpRows->status().token;
    // Both copy actions have to use the key of the present status and not one kept from before the
    // change.
    mcpRows->tap(s("Key/copy"));
    EXPECT_EQ(clipboard(), fresh);
    mcpRows->tap(s("Copy MCP JSON"));
    EXPECT_TRUE(clipboard().contains(s("Bearer ") + fresh));

    mcpRows->tap(s("Enable local MCP server (127.0.0.1)"));
    ASSERT_TRUE(test::waitUntil([&] { return !mcpRows->status().on; }, 10000));
    test::drainEvents(5);
    EXPECT_EQ(mcpRows->hitKeys().size(), 1);
}

TEST(ApiTokensAgo, CountsWholeMinutesHoursAndDays)
{
    const DateTime now = DateTime::local(2026, 3, 10, 12, 0, 0);
    struct Case {
        std::int64_t secondsAgo;
        const char* text;
    };
    // Units are cut and not rounded: 3599 s is still 59 minutes, and 3600 s is the first hour. A
    // time in the future, here -600, reads as "just now". Days are whole spans of 24 hours and not
    // calendar days: 47 h 59 min before noon on the 10th is 12:01 on the 8th, yet it reads
    // "yesterday", and "2 days ago" starts at 48 h.
    const Case cases[] = {{59, "just now"},       {-600, "just now"},     {90, "1 min ago"},
                          {3599, "59 min ago"},   {3600, "1 h ago"},      {25 * 3600, "yesterday"},
                          {47 * 3600 + 59 * 60, "yesterday"}, {48 * 3600, "2 days ago"}, {49 * 3600, "2 days ago"}};
    for (const Case& c : cases)
        EXPECT_EQ(ApiTokensSection::_ago(now.add(Duration::fromSeconds(-c.secondsAgo)), now), s(c.text)) << c.secondsAgo;
}

TEST(ApiTokensExample, IsFourLinesAgainstTheBase)
{
    // The text has to work when pasted into a shell: the backslashes join the four lines into one
    // command, and single quotes keep the JSON's double quotes intact. The base comes without a
    // slash at its end, as the path brings its own.
    EXPECT_EQ(ApiTokensSection::example(s("https://api.test"), s("tq_abc")),
              s("curl -X POST https://api.test/v1/tasks \\\n"
                "  -H \"Authorization: Bearer tq_abc\" \\\n"
                "  -H \"Content-Type: application/json\" \\\n"
                "  -d '{\"title\": \"Call the bank\", \"minutes\": 15}'"));
}

TEST_F(IntegrationsCardTest, WithoutAServiceOrAnAccountTheBlockOnlySaysSo)
{
    // The two cases with nothing to load. loading() is checked without a wait, so the block must
    // not be left in a loading state in either.
    api->available = false;
    ApiTokensSection* block = tokensBlock();
    EXPECT_FALSE(block->loading());
    EXPECT_TRUE(block->hitKeys().isEmpty());

    api->available = true;
    account.reset();
    // The provider keeps the account it was built with, so clearing the field takes effect only
    // after this.
    c().invalidate(state::accountProvider);
    block = tokensBlock();
    EXPECT_FALSE(block->loading());
    EXPECT_FALSE(block->tokens());
    EXPECT_EQ(block->hit(s("New token")), nullptr);
}

TEST_F(IntegrationsCardTest, AFailedListShowsTheErrorAndAnEmptyOneNoneYet)
{
    // The fixture leaves the scripted list unset, which the block receives as a failed request.
    ApiTokensSection* failed = tokensBlock();
    ASSERT_TRUE(test::waitUntil([&] { return !failed->loading(); }));
    EXPECT_FALSE(failed->tokens());
    EXPECT_EQ(failed->error(), s("Couldn't reach Tavrin's server. Check you're signed in and online."));

    // The two outcomes differ in tokens(): nullopt after a failure, and a list that may be empty
    // after a success.
    api->list = QList<models::ApiToken>{};
    ApiTokensSection* empty = tokensBlock();
    ASSERT_TRUE(test::waitUntil([&] { return !empty->loading(); }));
    ASSERT_TRUE(empty->tokens());
    EXPECT_TRUE(empty->tokens()->isEmpty());
    EXPECT_FALSE(empty->error());
}

TEST_F(IntegrationsCardTest, MakingAndRevokingTokens)
{
    api->list = QList<models::ApiToken>{token("t1", "Zapier")};
    ApiTokensSection* block = tokensBlock();
    ASSERT_TRUE(test::waitUntil([&] { return !block->loading(); }));
    EXPECT_NE(block->hit(s("Revoke/t1")), nullptr);

    // A reply whose text is not a token of the service's form is no token.
    api->minted = models::MintedToken{token("t2", "Script"), s("plain-secret")};
    // The name is trimmed before it is sent, so the client records "Script". The reply
    // "plain-secret" lacks the "tq_" start that the accepted one further down has.
    block->makeNamed(s("  Script  "));
    // making() is false before a request as well as after it, so the error is waited for too.
    ASSERT_TRUE(test::waitUntil([&] { return !block->making() && block->error(); }));
    EXPECT_EQ(api->labels, QStringList{s("Script")});
    EXPECT_EQ(block->error(), s("That token wasn't made. Check you're signed in and online."));
    EXPECT_FALSE(block->madeLast());
    EXPECT_EQ(block->tokens()->size(), 1);

    api->minted = models::MintedToken{token("t2", "Script"), s("tq_secret")};
    block->makeNamed(s("Script"));
    ASSERT_TRUE(test::waitUntil([&] { return block->madeLast().has_value(); }));
    test::drainEvents(5);
    // A success clears the error of the earlier try and puts the new token at the front of the
    // list.
    EXPECT_FALSE(block->error());
    ASSERT_EQ(block->tokens()->size(), 2);
    EXPECT_EQ(block->tokens()->first().id, s("t2"));
    // The pointer is used again at the end of the test, where the label has to be hidden but still
    // exist.
    auto* text = block->findChild<QLabel*>(s("MintedTokenText"));
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->isVisible());
    EXPECT_EQ(text->text(), s("tq_secret"));
    // A QLabel may otherwise take text that looks like markup for rich text; plain text shows the
    // token character for character.
    EXPECT_EQ(text->textFormat(), Qt::PlainText);
    block->tap(s("Copy example"));
    EXPECT_TRUE(clipboard().contains(s("Bearer tq_secret")));
    EXPECT_TRUE(clipboard().startsWith(s("curl -X POST https://api.test/v1/tasks")));
    // A cancelled dialog makes nothing.
    block->makeNamed(std::nullopt);
    test::drainEvents(5);
    // Two requests so far, the refused reply and the accepted one; the cancelled dialog adds no
    // third.
    EXPECT_EQ(api->labels.size(), 2);

    api->revokes = false;
    // The second argument is the answer to the confirmation. Three tries follow: confirmed but
    // refused by the server, not confirmed, then confirmed and accepted.
    block->revokeConfirmed(token("t2", "Script"), true);
    ASSERT_TRUE(test::waitUntil([&] { return block->error() == s("That didn't revoke. Try again in a moment."); }));
    EXPECT_EQ(block->tokens()->size(), 2);
    api->revokes = true;
    block->revokeConfirmed(token("t2", "Script"), false);
    test::drainEvents(5);
    // The one id is from the refused try: without a confirmation no request is sent.
    EXPECT_EQ(api->revoked.size(), 1);
    block->revokeConfirmed(token("t2", "Script"), true);
    ASSERT_TRUE(test::waitUntil([&] { return block->tokens()->size() == 1; }));
    // The box of the revoked token goes with its row; the error stays.
    EXPECT_FALSE(block->madeLast());
    EXPECT_TRUE(block->error());
    test::drainEvents(5);
    EXPECT_FALSE(text->isVisible());
}

} // namespace
} // namespace tavrin::widgets::settings
