/*
 * Checks how a remote configuration document becomes the flag that says a build is outdated: first
 * through the decoder alone, then through fixed provider overrides, then through sources that read
 * a fake service. In the remote tests a source feeds appConfigSourceProvider, and the outcome is
 * read back through appConfigProvider and updateRequiredProvider. Those tests change what the
 * service answers and then pump with waitUntil until the change shows in the flag or in the debug
 * lines. The last test works on folders alone and checks when a cache store is renamed and when it
 * stays in place.
 */
#include "platform/time/clock.h"
#include "state/online/app_config.h"
#include "state/online/auto_updater.h"
#include "state/workspace/shell_state.h"
#include "support/debug_lines.h"
#include "support/fake_cloud.h"
#include "support/test_env.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tavrin::state {
namespace {

QString q(const char* s) { return QString::fromUtf8(s); }

TEST(AppConfig, DecodesTolerantlyAndDecidesWhenABuildIsOutdated)
{
    struct Case {
        const char* document; // null: no document
        std::optional<qint64> build;
        bool outdated;
    };
    // minBuild is a floor: build 15 passes 15 and fails 16. A fraction is cut off, so 15.9 becomes
    // 15 and build 15 still passes, while text counts only if it is a number. latestBuild matters
    // only together with a forceUpdate that is a real boolean, so the text "true" does not force
    // anything. Without a known build nothing is outdated, whatever the document asks.
    const Case cases[] = {
        {nullptr, 15, false},
        {R"({"minBuild":15})", 15, false},
        {R"({"minBuild":16})", 15, true},
        {R"({"minBuild":15.9})", 15, false},
        {R"({"minBuild":"16"})", 15, true},
        {R"({"minBuild":"sixteen"})", 15, false},
        {R"({"minBuild":true})", 15, false},
        {R"({"latestBuild":20})", 15, false},
        {R"({"latestBuild":20,"forceUpdate":true})", 15, true},
        {R"({"latestBuild":20,"forceUpdate":"true"})", 15, false},
        {R"({"latestBuild":15,"forceUpdate":true})", 15, false},
        {R"({"minBuild":99,"latestBuild":99,"forceUpdate":true})", std::nullopt, false},
    };
    for (const Case& c : cases) {
        const std::optional<json::Json> data = c.document ? std::optional(json::parse(c.document)) : std::nullopt;
        EXPECT_EQ(AppConfig::decode(data).isOutdated(c.build), c.outdated) << (c.document ? c.document : "none");
    }
    // The whole record is compared here: "21" is read as 21, 15.9 as 15, the absent forceUpdate as
    // false, and the unknown key x is ignored.
    EXPECT_EQ(AppConfig::decode(json::parse(R"({"latestBuild":"21","minBuild":15.9,"x":1})")),
              (AppConfig{21, 15, false}));
    // The decoder turns a list into the default record without throwing. The polling source is
    // stricter and reports the same shape as a read error.
    EXPECT_EQ(AppConfig::decode(json::parse("[1]")), AppConfig{});
}

TEST(AppConfig, TheRunningBuildIsTheNumberAfterThePlus)
{
    // These two lines pin the current version. Raising the build number also means raising the
    // numbers that tests compare with it, such as the 16 below, which is outdated only while the
    // build is 15.
    EXPECT_EQ(InstallFacts::version(), q("1.3.2+15"));
    EXPECT_EQ(InstallFacts::runningBuild(), 15);

    ProviderContainer plain;
    EXPECT_FALSE(plain.read(updateRequiredProvider));
    EXPECT_EQ(plain.read(appConfigProvider), AppConfig{});
    ProviderContainer strict({appConfigProvider.overrideWithValue(AppConfig{std::nullopt, 16, false})});
    EXPECT_TRUE(strict.read(updateRequiredProvider));
}

class RemoteConfigTest : public ::testing::Test {
protected:
    std::shared_ptr<HttpConfigDocuments> documents()
    {
        return std::make_shared<HttpConfigDocuments>(service.base());
    }
    // The latest value the source's stream gave, through the holders.
    std::optional<AppConfig> latest(ProviderContainer& c)
    {
        // Null here means that the stream has given no value. appConfigProvider cannot show that,
        // because it answers with the default record in that case too.
        const AsyncValue<AppConfig> v = c.read(appConfigStreamProvider);
        return v.valueOrNull();
    }
    test::FakeConfigService service;
};

TEST_F(RemoteConfigTest, TheDocumentIsPolledAndAFailedReadKeepsTheLastGoodOne)
{
    test::DebugLines lines;
    service.document = R"({"minBuild":16})";
    auto source = std::make_shared<FirestoreAppConfig>(documents(), 100);
    ProviderContainer c({appConfigSourceProvider.overrideWithValue(std::shared_ptr<AppConfigSource>(source))});
    // The callback is empty because the test reads the flag itself; the handle stays in scope so
    // that the flag has a listener throughout.
    auto watching = c.listen(updateRequiredProvider, [](const bool&) {});
    ASSERT_TRUE(test::waitUntil([&] { return c.read(updateRequiredProvider); }));

    // A read error: one line, the gate stays.
    service.status = 503;
    // The wait is on the debug line, since a failed read must leave the flag unchanged and so
    // gives no other sign that it took place.
    ASSERT_TRUE(test::waitUntil([&] { return !lines.all.isEmpty(); }));
    EXPECT_TRUE(lines.all.first().startsWith(q("Tavrin: could not read app/config — "))) << lines.all.first().toStdString();
    EXPECT_TRUE(c.read(updateRequiredProvider));

    // The document goes away: the default record, the gate opens.
    service.status = 200;
    // A missing document is an answer, unlike the 503, so it replaces the record with minBuild 16
    // that the failed read had kept.
    service.document.reset();
    ASSERT_TRUE(test::waitUntil([&] { return !c.read(updateRequiredProvider); }));
    EXPECT_EQ(c.read(appConfigProvider), AppConfig{});

    // A document that is not an object is a read error.
    lines.all.clear();
    service.document = "[16]";
    // This wait works only because the lines were cleared: the 503 line would end it at once.
    ASSERT_TRUE(test::waitUntil([&] { return !lines.all.isEmpty(); }));
    EXPECT_EQ(c.read(appConfigProvider), AppConfig{});
}

TEST_F(RemoteConfigTest, TheLateSourceForwardsTheFirstAnswerOrEndsWithoutValues)
{
    test::DebugLines lines;
    service.document = R"({"latestBuild":20,"forceUpdate":true})";
    // The interval is long so that no scheduled poll can add to the read count checked below.
    ProviderContainer c({appConfigSourceProvider.overrideWithValue(remoteAppConfig(documents(), 60'000))});
    auto watching = c.listen(updateRequiredProvider, [](const bool&) {});
    EXPECT_FALSE(c.read(updateRequiredProvider)); // the initial record until the answer
    ASSERT_TRUE(test::waitUntil([&] { return c.read(updateRequiredProvider); }));
    // The first answer is the first value: no second read at once.
    EXPECT_EQ(service.reads(), 1);
    EXPECT_TRUE(lines.all.isEmpty());

    // No configuration host: the no-backend line, the default record for good.
    auto nowhere = std::make_shared<HttpConfigDocuments>(q("http://127.0.0.1:1"));
    ProviderContainer offline({appConfigSourceProvider.overrideWithValue(remoteAppConfig(nowhere))});
    auto listening = offline.listen(updateRequiredProvider, [](const bool&) {});
    ASSERT_TRUE(test::waitUntil([&] { return !lines.all.isEmpty(); }));
    EXPECT_TRUE(lines.all.first().startsWith(q("Tavrin: no backend — "))) << lines.all.first().toStdString();
    EXPECT_EQ(latest(offline), std::nullopt);
    EXPECT_EQ(offline.read(appConfigProvider), AppConfig{});

    // A host that is not https is never asked.
    auto plain = std::make_shared<HttpConfigDocuments>(q("http://config.example"));
    EXPECT_THROW(test::await(plain->fetch()), Error);
}

TEST(BrokenCache, IsSetAsideOnlyWhenCurrentNamesNoManifestThere)
{
    test::TempHome home;
    // The fixed time supplies the digits at the end of the renamed folder, 1741593600123.
    ScopedClock clock(DateTime::fromMillisecondsSinceEpoch(1'741'593'600'123));
    struct Case {
        const char* current; // null: no CURRENT file
        bool manifestThere;
        bool setAside;
    };
    // The manifest on disk is always MANIFEST-000012. A line break after the name in CURRENT is
    // accepted; a name whose file is absent, or text that is no manifest name, condemns the store.
    // A missing CURRENT does not, even with a manifest beside it.
    const Case cases[] = {
        {"MANIFEST-000012\n", true, false},
        {"MANIFEST-000012", false, true},
        {"garbage", true, true},
        {"MANIFEST-12 extra", true, true},
        {nullptr, true, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets its own base, since the clock stands still and two renames under one base
        // would want the same name.
        const QString base = home.path() + q("/case%1").arg(n++);
        const QString store = base + q("/firestore/[DEFAULT]/tavrin/main");
        ASSERT_TRUE(QDir().mkpath(store));
        if (c.manifestThere) {
            QFile manifest(store + q("/MANIFEST-000012"));
            ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
        }
        // The block closes the file, which flushes the text to disk before the function reads it.
        if (c.current) {
            QFile current(store + q("/CURRENT"));
            ASSERT_TRUE(current.open(QIODevice::WriteOnly));
            current.write(c.current);
        }
        const std::optional<QString> moved = setAsideBrokenFirestoreCache(base, q("tavrin"));
        if (c.setAside) {
            EXPECT_EQ(moved, store + q(".damaged-1741593600123")) << c.current;
            EXPECT_FALSE(QDir(store).exists());
            EXPECT_TRUE(QDir(*moved).exists());
        } else {
            EXPECT_EQ(moved, std::nullopt) << (c.current ? c.current : "none");
            EXPECT_TRUE(QDir(store).exists());
        }
    }
    // With no base, or with no store below it, there is nothing to move and the answer is null.
    EXPECT_EQ(setAsideBrokenFirestoreCache(std::nullopt, q("tavrin")), std::nullopt);
    EXPECT_EQ(setAsideBrokenFirestoreCache(q(""), q("tavrin")), std::nullopt);
    EXPECT_EQ(setAsideBrokenFirestoreCache(home.path() + q("/none"), q("tavrin")), std::nullopt);
}

} // namespace
} // namespace tavrin::state
