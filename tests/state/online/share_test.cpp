/*
 * Covers sharing a task as a link, from minting ids and writing the link's JSON, through
 * publishing and fetching over a fake host, to the driver that imports a queued link into the
 * repository. Publishing reports failures as result values and fetching as an empty optional, so
 * the tests compare values and catch nothing. The import driver waits until five gates are open,
 * then fetches the queued id, makes an unscheduled task and shows a notice. Its fixture leaves
 * mounting to each test, because some state has to be set before the driver exists.
 */
#include "state/repository/repository_fixture.h"

#include "models/companion/companion_settings.h"
#include "models/companion/companion_state.h"
#include "state/online/account_providers.h"
#include "state/online/share_host.h"
#include "state/online/share_import_driver.h"
#include "state/repository/task_repository_provider.h"
#include "state/settings/companion_settings_provider.h"
#include "state/workspace/shell_flags.h"
#include "support/fake_web_api.h"

#include <QSet>

#include <gtest/gtest.h>

namespace tavrin::state {
namespace {

using models::Expiry;
using models::ShareIds;
using models::ShareLink;
using models::TaskTemplate;
using test::FakeReply;
using test::FakeShareHost;

QString q(const char* s) { return QString::fromUtf8(s); }

// The time is fixed, so two templates of the same name and description are equal and take the same
// number of bytes.
TaskTemplate named(const char* name, QString description = {})
{
    TaskTemplate t;
    t.name = q(name);
    t.description = std::move(description);
    t.at = DateTime::local(2025, 3, 1, 9);
    return t;
}

QByteArray linkJson(const char* id, const char* name)
{
    ShareLink link{q(id), named(name), DateTime::local(2025, 3, 1, 9), std::nullopt};
    return QByteArray::fromStdString(json::write(link.toJson()));
}

TEST(ShareIds, MintedIdsUseTheAlphabetAndLookalikesAreRefused)
{
    QSet<QString> seen;
    // With 31 characters in 12 places, a repeat among 300 ids is practically impossible by chance,
    // so one would point to a poor source of randomness.
    for (int i = 0; i < 300; ++i) {
        const QString id = ShareIds::mint();
        EXPECT_EQ(id.size(), 12);
        EXPECT_TRUE(ShareIds::looksReal(id)) << id.toStdString();
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 300);
    // 26 letters without i, l and o leave 23, and the digits 2 to 9 add 8.
    EXPECT_EQ(ShareIds::alphabet().size(), 31);
    EXPECT_TRUE(ShareIds::looksReal(q("abcdefghjk23")));
    // The first differs in case only, the next five each hold one lookalike, then come 11 and 13
    // characters, nothing at all, and a slash in an id of the right length.
    for (const char* bad : {"Abcdefghjk23", "abcdefghjk20", "abcdefghjk21", "abcdefghjki3", "abcdefghjkl3",
                            "abcdefghjko3", "abcdefghjk2", "abcdefghjk234", "", "abcdefghjk/3"})
        EXPECT_FALSE(ShareIds::looksReal(q(bad))) << bad;
}

TEST(ShareLinks, TravelAsJsonAndReadBackTolerantly)
{
    const DateTime at = DateTime::local(2025, 3, 1, 9);
    const ShareLink link{q("abcdefghjk23"), named("Morning run"), at, at + Duration::fromSeconds(3600)};
    const json::Json j = link.toJson();
    QStringList keys;
    for (const auto& [key, value] : j.items())
        keys.append(QString::fromStdString(key));
    // Sorted keys would begin with "at", so this also fixes the order in which they are written.
    EXPECT_EQ(keys, (QStringList{q("id"), q("template"), q("at"), q("until")}));
    EXPECT_EQ(ShareLink::fromJson(j), link);
    EXPECT_EQ(link.urlOn(q("tavrin.app")), q("https://tavrin.app/s/abcdefghjk23"));

    const json::Json tpl = named("Run").toJson();
    // Works on a copy, so each check below misses exactly one key.
    auto without = [&](const char* key) {
        json::Json copy = j;
        copy.erase(key);
        return copy;
    };
    // Without an id or a template there is no link. A missing time falls back to the epoch, and a
    // missing end means that the link has none.
    EXPECT_EQ(ShareLink::fromJson(without("id")), std::nullopt);
    EXPECT_EQ(ShareLink::fromJson(without("template")), std::nullopt);
    EXPECT_EQ(ShareLink::fromJson(without("at"))->at, DateTime::fromMicrosecondsSinceEpoch(0));
    EXPECT_EQ(ShareLink::fromJson(without("until"))->until, std::nullopt);
    // A time of the wrong kind refuses the whole link, while text that is no date only falls back
    // to the epoch. The id "x" passes in the second case, so reading does not apply looksReal().
    EXPECT_EQ(ShareLink::fromJson(json::Json{{"id", "x"}, {"template", tpl}, {"at", 5}}), std::nullopt);
    EXPECT_EQ(ShareLink::fromJson(json::Json{{"id", "x"}, {"template", tpl}, {"at", "soon"}})->at,
              DateTime::fromMicrosecondsSinceEpoch(0));
    // The missing time would be tolerated, as shown above, so it is the blank name that refuses
    // this one.
    EXPECT_EQ(ShareLink::fromJson(json::Json{{"id", "x"}, {"template", json::Json{{"name", " "}}}}), std::nullopt);
    EXPECT_EQ(ShareLink::fromJson(json::parse("[]")), std::nullopt);
}

class ShareHostTest : public ::testing::Test {
protected:
    // The default token has spaces around it; the header check further down expects it trimmed.
    std::shared_ptr<CloudflareShareHost> host(std::optional<QString> token = q("  tok "))
    {
        return std::make_shared<CloudflareShareHost>(
            CloudflareShareHost::Settings{q("share.test"), fake.base()}, [this, token]() -> Task<std::optional<QString>> {
                // Counts how often the host asks, which shows whether a refusal came before or
                // after the token was needed.
                ++tokenAsks;
                co_return std::optional<QString>(token); // a copy: the promise moves from it
            });
    }
    // The template whose link JSON takes exactly `bytes` bytes at the fixed clock.
    TaskTemplate sizedTo(qsizetype bytes) const
    {
        // Measures the link with an empty description, then fills it with one-byte characters: if
        // the empty one took 150 bytes, 262,144 would need 261,994 of them. This works because
        // minted ids are also 12 characters long, the clock stands still, and a link published
        // forever has no end to write.
        const ShareLink probe{q("abcdefghjk23"), named("Big"), clock.clock()->now(), std::nullopt};
        const qsizetype empty = qsizetype(json::write(probe.toJson()).size());
        return named("Big", QString(bytes - empty, u'x'));
    }
    // Records a failure but still returns an empty link, so the test goes on to its other checks
    // instead of throwing on the wrong alternative.
    static ShareLink linkOf(const ShareResult& result)
    {
        EXPECT_TRUE(std::holds_alternative<ShareLink>(result));
        return std::holds_alternative<ShareLink>(result) ? std::get<ShareLink>(result) : ShareLink{};
    }

    // Holds the time still, so that the probe in sizedTo() and the published link write the same
    // moment.
    ScopedClock clock{DateTime::local(2025, 3, 10, 8, 0)};
    FakeShareHost fake;
    int tokenAsks = 0;
};

TEST_F(ShareHostTest, ALinkOfAtMost256KiBIsSentAndALargerOneRefusedBeforeTheToken)
{
    fake.acceptPuts();
    auto share = host();
    // 256 * 1024 = 262,144, so the limit itself is still allowed. The body size below confirms
    // that the padding came out exactly.
    const ShareLink sent = linkOf(test::await(share->publish(sizedTo(262'144), Expiry::forever)));
    ASSERT_EQ(fake.puts().size(), 1);
    EXPECT_EQ(fake.puts().first().body.size(), 262'144);
    EXPECT_EQ(fake.puts().first().path, "/s/" + sent.id.toUtf8());
    EXPECT_EQ(tokenAsks, 1);

    // One byte over. Neither counter moves, so the size is checked before the token is asked for
    // and before anything is sent.
    EXPECT_EQ(test::await(share->publish(sizedTo(262'145), Expiry::forever)), ShareResult{ShareFailure::tooBig});
    EXPECT_EQ(tokenAsks, 1);
    EXPECT_EQ(fake.puts().size(), 1);
}

TEST_F(ShareHostTest, TheLifetimeTravelsAsAHeaderAndAsTheLinksEnd)
{
    // A 201 has to count as success too.
    fake.acceptPuts(201);
    auto share = host();
    const ShareLink month = linkOf(test::await(share->publish(named("Morning run"), Expiry::month)));
    const ShareLink forever = linkOf(test::await(share->publish(named("Morning run"), Expiry::forever)));
    const QList<test::RecordedRequest> puts = fake.puts();
    ASSERT_EQ(puts.size(), 2);
    const auto& monthPut = puts[0];
    // 30 days of 86,400 seconds.
    EXPECT_EQ(monthPut.headers.value("x-tavrin-ttl"), "2592000");
    EXPECT_EQ(monthPut.headers.value("authorization"), "Bearer tok");
    EXPECT_EQ(monthPut.headers.value("content-type"), "application/json");
    const json::Json monthJson = json::parse(monthPut.body);
    // Reads the lifetime back from the body, since the header and the body must tell the same one.
    const DateTime at = DateTime::parse(json::toQString(monthJson["at"]));
    const DateTime until = DateTime::parse(json::toQString(monthJson["until"]));
    EXPECT_EQ(until.secondsSinceEpoch() - at.secondsSinceEpoch(), 2'592'000);
    EXPECT_EQ(month.until, month.at + Duration::fromSeconds(2'592'000));
    // The link handed to the caller equals the one that was sent, so it can be used without
    // fetching it again.
    EXPECT_EQ(ShareLink::fromJson(monthJson), month);

    // No end is told by leaving out both the header and the key, not by a zero or a null.
    EXPECT_FALSE(fake.puts()[1].headers.contains("x-tavrin-ttl"));
    EXPECT_FALSE(json::parse(fake.puts()[1].body).contains("until"));
    EXPECT_EQ(forever.until, std::nullopt);
    // The template is the same both times; every publish mints its own id.
    EXPECT_NE(month.id, forever.id);

    EXPECT_EQ(models::ExpiryX::label(Expiry::forever), q("Until I remove it"));
    EXPECT_EQ(models::ExpiryX::seconds(Expiry::week), 604'800);
}

TEST_F(ShareHostTest, FailuresArriveAsResultsNeverAsErrors)
{
    // A token of blanks only counts as signed out, like no token.
    EXPECT_EQ(test::await(host(q("  "))->publish(named("A"), Expiry::hour)), ShareResult{ShareFailure::signedOut});
    EXPECT_EQ(test::await(host(std::nullopt)->publish(named("A"), Expiry::hour)), ShareResult{ShareFailure::signedOut});
    auto throwing = std::make_shared<CloudflareShareHost>(
        CloudflareShareHost::Settings{q("share.test"), fake.base()},
        []() -> Task<std::optional<QString>> {
            // The co_return after the throw is never reached, but it makes the lambda a coroutine.
            // The error then comes out when the task is awaited, not when the token function is
            // called.
            throw Error(QStringLiteral("keyring locked"));
            co_return std::nullopt;
        });
    EXPECT_EQ(test::await(throwing->publish(named("A"), Expiry::hour)), ShareResult{ShareFailure::signedOut});
    // None of the three attempts reached the network.
    EXPECT_TRUE(fake.requests().isEmpty());

    fake.acceptPuts(500);
    EXPECT_EQ(test::await(host()->publish(named("A"), Expiry::hour)), ShareResult{ShareFailure::offline});
    // Nothing is expected to listen on this port, so the connection itself fails. It is reported
    // the same way as the 500 above.
    auto nowhere = std::make_shared<CloudflareShareHost>(CloudflareShareHost::Settings{q("share.test"), q("http://127.0.0.1:1")},
                                                         []() -> Task<std::optional<QString>> { co_return q("tok"); });
    EXPECT_EQ(test::await(nowhere->publish(named("A"), Expiry::hour)), ShareResult{ShareFailure::offline});

    // Without a configured service the host name is still known, but publishing says so and
    // fetching finds nothing.
    AbsentShareHost absent(q("share.test"));
    EXPECT_EQ(absent.host(), q("share.test"));
    EXPECT_EQ(test::await(absent.publish(named("A"), Expiry::hour)), ShareResult{ShareFailure::notConfigured});
    EXPECT_EQ(test::await(absent.fetchLink(q("abcdefghjk23"))), std::nullopt);
}

TEST_F(ShareHostTest, ReadingALinkAcceptsOnlyAReadableAnswerOfAtMost3MiB)
{
    struct Case {
        const char* id;
        FakeReply reply;
        bool found;
    };
    const QByteArray good = linkJson("abcdefghjk23", "Morning run");
    // Each case has its own id, so no reply can serve another case. The 404 carries the good body,
    // so its status alone refuses it. The padded reply is one byte over the limit, 3,145,729 in
    // all, and the last is not valid UTF-8.
    const Case cases[] = {
        {"abcdefghjk23", FakeReply{200, good}, true},
        {"abcdefghjk24", FakeReply{404, good}, false},
        {"abcdefghjk25", FakeReply{200, "{\"id\":"}, false},
        {"abcdefghjk26", FakeReply{200, good, 0, 20}, false},
        {"abcdefghjk27", FakeReply{200, test::paddedJson(3 * 1024 * 1024 + 1)}, false},
        {"abcdefghjk28", FakeReply{200, "\xff\xfe"}, false},
    };
    auto share = host();
    for (const Case& c : cases) {
        fake.link(c.id, {c.reply});
        const auto link = test::await(share->fetchLink(q(c.id)));
        EXPECT_EQ(link.has_value(), c.found) << c.id;
    }
    EXPECT_EQ(test::await(share->fetchLink(q("abcdefghjk23")))->taskTemplate.name, q("Morning run"));
    // Forgets the requests made so far, so the count below belongs to the malformed ids alone.
    // They must be refused before a path is built from them.
    fake.clear();
    for (const char* bad : {"ABCDEFGHJK23", "abcdefghjk2", "../../x.json", "abcdefghjk0o"})
        EXPECT_EQ(test::await(share->fetchLink(q(bad))), std::nullopt) << bad;
    EXPECT_TRUE(fake.requests().isEmpty());
}

class TemplateOfTest : public test::RepoTest {};

TEST_F(TemplateOfTest, CountsTheFilesThatCannotTravel)
{
    data::TaskBlock row = block(q("t1"), at(9), at(9, 45));
    row.title = q("Morning run");
    row.description = q("Easy pace");
    row.attachmentsJson = q(R"(["a.png","b.pdf"])");
    row.voiceNotePath = q("voice.m4a");
    row.canvasStrokesJson = q(R"([{"p":[1,2]}])");
    row.tagsJson = q(R"(["fit"])");
    const TaskTemplate t = templateOf(row, q("kai"));
    EXPECT_EQ(t.name, q("Morning run"));
    EXPECT_EQ(t.by, q("kai"));
    EXPECT_EQ(t.description, q("Easy pace"));
    // From the block's times, 9:00 to 9:45, which is 2,700 seconds.
    EXPECT_EQ(t.seconds, 45 * 60);
    EXPECT_EQ(t.tags, QStringList{q("fit")});
    // Two attachments, the voice note and the canvas: 2 + 1 + 1.
    EXPECT_EQ(t.missingFiles, 4);
    // Not the block's own start, which is 9:00.
    EXPECT_EQ(t.at, at(8));

    // An empty list counts as no file, just like a path that is not set.
    row.attachmentsJson = q("[]");
    row.voiceNotePath.reset();
    row.canvasStrokesJson = q("[]");
    EXPECT_EQ(templateOf(row, std::nullopt).missingFiles, 0);
    EXPECT_EQ(templateOf(row, std::nullopt).by, std::nullopt);
}

// The import driver over the repository, the fake host and flags the test holds.
const StateProvider<LoginRequirement> testGate(LoginRequirement::guest);
// These objects only define the providers. Values are changed through the fixture's container, so
// a test starts again from the defaults here, with which no gate is closed.
const StateProvider<models::OnboardingStep> testStep(models::OnboardingStep::settled);
const StateProvider<bool> testLoaded(true);

class ShareImportTest : public test::RepoTest {
protected:
    void SetUp() override
    {
        RepoTest::SetUp();
        auto share = std::make_shared<CloudflareShareHost>(
            CloudflareShareHost::Settings{q("share.test"), fake.base()},
            []() -> Task<std::optional<QString>> { co_return q("tok"); });
        // The overrides watch the test's providers instead of holding fixed values, so a change
        // made by set() reaches whoever listens, as it would in the running app.
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            taskRepositoryProvider.overrideWithValue(std::shared_ptr<TaskRepository>(repo)),
            shareHostProvider.overrideWithValue(std::shared_ptr<ShareHost>(share)),
            loginRequirementProvider.overrideWith([](Ref& ref) { return ref.watch(testGate); }),
            companionSettingsLoadedProvider.overrideWith([](Ref& ref) { return ref.watch(testLoaded); }),
            companionSettingsProvider.overrideWith([](Ref& ref) {
                // Only the onboarding step differs from the default settings.
                models::CompanionSettings settings;
                settings.onboarding.step = ref.watch(testStep);
                return settings;
            })});
    }
    void TearDown() override
    {
        // The driver refers to the container, and the container holds the repository that the base
        // fixture takes down last.
        driver.reset();
        container->dispose();
        RepoTest::TearDown();
    }
    void mount()
    {
        // Text and duration are joined into one string, so a single comparison checks both.
        driver = std::make_unique<ShareImportDriver>(*container, [this](const QString& text, int ms) {
            notices.append(text + QStringLiteral(" @") + QString::number(ms));
        });
    }
    template <typename P, typename V>
    void set(const P& provider, V value)
    {
        // Lets the driver react before the next line runs. Without the pause, a check that nothing
        // happened could pass merely because it came too early.
        container->read(provider.notifier()).set(std::move(value));
        test::drainEvents(30);
    }
    std::optional<QString> queued() { return container->read(importLinkProvider); }

    FakeShareHost fake;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<ShareImportDriver> driver;
    QStringList notices;
};

TEST_F(ShareImportTest, AQueuedIdWaitsForEveryGateAndIsImportedOnce)
{
    // All five gates are closed and the id is queued before the driver exists, so the driver also
    // has to notice an id that was waiting before it was mounted.
    fake.link("abcdefghjk23", {FakeReply{200, linkJson("abcdefghjk23", "Morning run")}});
    set(testLoaded, false);
    set(testStep, models::OnboardingStep::askingTour);
    set(introOnScreenProvider, true);
    set(tourRunningProvider, true);
    set(testGate, LoginRequirement::required);
    set(importLinkProvider, std::optional<QString>(q("abcdefghjk23")));
    mount();

    // Lifted one by one: nothing moves until the last is gone.
    set(testLoaded, true);
    set(testStep, models::OnboardingStep::settled);
    set(introOnScreenProvider, false);
    set(testGate, LoginRequirement::guest);
    // Four gates are open by now and the tour alone holds the import back. The id must still be
    // queued, not dropped by an attempt that came too early.
    EXPECT_TRUE(fake.requests().isEmpty());
    EXPECT_EQ(queued(), q("abcdefghjk23"));
    set(tourRunningProvider, false);

    // The fetch and the insert run on after set() returns, so the notice serves as the sign that
    // the import is done.
    ASSERT_TRUE(test::waitUntil([&] { return !notices.isEmpty(); }));
    EXPECT_EQ(notices, QStringList{q(R"("Morning run" is in your tray. @5000)")});
    // The queue is empty again, so later gate changes have no id left to act on.
    EXPECT_EQ(queued(), std::nullopt);
    EXPECT_EQ(fake.count("/s/abcdefghjk23.json"), 1);
    const auto made = rows();
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(made.first().title, q("Morning run"));
    // The template in the link carries a time, yet the task is not placed at it; it waits in the
    // tray.
    EXPECT_TRUE(made.first().unscheduled);

    // The gates going up and down again import nothing more.
    set(tourRunningProvider, true);
    set(tourRunningProvider, false);
    EXPECT_EQ(fake.count("/s/abcdefghjk23.json"), 1);
    EXPECT_EQ(rows().size(), 1);
}

TEST_F(ShareImportTest, AnUnreadableOrMissingLinkIsReportedGone)
{
    // The gates are open by default here, so each id is taken up as soon as it is queued.
    mount();
    fake.link("abcdefghjk23", {FakeReply{200, test::paddedJson(3 * 1024 * 1024 + 1)}});
    set(importLinkProvider, std::optional<QString>(q("abcdefghjk23")));
    // The first import has to finish before the next id is queued, so that the two notices come
    // from separate attempts.
    ASSERT_TRUE(test::waitUntil([&] { return notices.size() == 1; }));
    set(importLinkProvider, std::optional<QString>(q("not-an-id")));
    ASSERT_TRUE(test::waitUntil([&] { return notices.size() == 2; }));
    // A reply that is too large and an id that is no id read the same to the user, with 4 seconds
    // on screen instead of the 5 for a success.
    for (const QString& notice : notices)
        EXPECT_EQ(notice, q("That link's gone — it may have expired. @4000"));
    EXPECT_EQ(fake.requests().size(), 1); // the malformed id never left the app
    EXPECT_TRUE(rows().isEmpty());
}

} // namespace
} // namespace tavrin::state
