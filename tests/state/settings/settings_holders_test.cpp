/*
 * Checks the state holders that derive from the one app stats row: hero layout, ambient tuning and
 * scenes, tile usage, quotes and companion settings. The tests change columns through the
 * repository or straight in the database, wait for the row stream to deliver the change, then read
 * the providers or count listener calls. Reading too early would see the former row, so the order
 * write, wait, read matters throughout. A few holders keep plain values without a row and answer
 * at once. The last test swaps the row stream for a controller, so that it can send errors as well
 * as rows.
 */
#include "state/repository/repository_fixture.h"

#include "models/habits/rewards.h"
#include "state/repository/task_repository_provider.h"
#include "state/repository/task_repository_settings.h"
#include "state/settings/app_stats_provider.h"
#include "state/settings/atmosphere_providers.h"
#include "state/settings/companion_settings_provider.h"
#include "state/settings/hero_layout_provider.h"
#include "state/settings/quote_provider.h"
#include "wait.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace tavrin;
using namespace tavrin::state;
using models::CompanionSettings;
using models::HeroLayout;
using models::HeroTile;
using models::HeroTileSizes;
using models::Quote;

namespace {

// The holders over a real repository and database.
class SettingsHoldersTest : public test::RepoTest {
protected:
    void SetUp() override
    {
        // The base fixture comes up first because the overrides below take its repo.
        RepoTest::SetUp();
        ticker = std::make_shared<ManualTicker>();
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            taskRepositoryProvider.overrideWithValue(std::shared_ptr<TaskRepository>(repo)),
            quoteTickerProvider.overrideWithValue(std::shared_ptr<Ticker>(ticker))});
    }
    void TearDown() override
    {
        // The container goes before the base fixture, since its providers still hold the
        // repository and listen to its rows.
        container->dispose();
        RepoTest::TearDown();
    }

    // Waits until the row stream has brought the row as it now is.
    void settle()
    {
        // hasValue() stays true once a first row has arrived, so the wait below would return at
        // once with the former row. The drain gives the stream time to deliver the new one.
        test::drainEvents(30);
        ASSERT_TRUE(test::waitUntil([&] { return container->read(appStatsProvider).hasValue(); }));
    }

    // Writes only the columns that fill sets, on the row with the fixed id; the others keep what
    // they had, which the layout test relies on when it sets rewardPoints beside stored rewards.
    // It waits for the write but not for the stream, so callers settle before they read.
    void storeRaw(const std::function<void(data::AppStatsCompanion&)>& fill)
    {
        data::AppStatsCompanion c = data::appStatsInsert(QStringLiteral("singleton"));
        fill(c);
        wait(db->upsertAppStats(c));
    }

    // Shared with the container through the override, so a test decides when a tick happens.
    std::shared_ptr<ManualTicker> ticker;
    std::unique_ptr<ProviderContainer> container;
};

TEST_F(SettingsHoldersTest, LayoutIsTheDefaultsUntilTheRowLoadsAndFollowsWhatIsStored)
{
    // Counts changes of the layout only; the first value is read, not heard.
    int layoutsHeard = 0;
    auto sub = container->listen(heroLayoutProvider, [&](const HeroLayout&) { ++layoutsHeard; });
    // Nothing has been waited for yet, so this is the state before the row stream answers: usable
    // defaults, with the loaded flag telling them from stored ones.
    EXPECT_EQ(container->read(heroLayoutProvider), HeroLayout::defaults());
    EXPECT_FALSE(container->read(heroLayoutLoadedProvider));

    // No row yet, then a row with a null column: the defaults, but loaded.
    ASSERT_TRUE(test::waitUntil([&] { return container->read(heroLayoutLoadedProvider); }));
    storeRaw([](data::AppStatsCompanion&) {});
    settle();
    EXPECT_EQ(container->read(heroLayoutProvider), HeroLayout::defaults());
    EXPECT_TRUE(container->read(heroLayoutLoadedProvider));
    // Loading, no row and a null column all resolve to an equal layout, so the listener has had
    // nothing to hear.
    EXPECT_EQ(layoutsHeard, 0);

    // Docking a tile that the defaults place makes a layout that differs from them, so the
    // listener must fire.
    const HeroLayout docked = HeroLayout::defaults().dock(HeroLayout::defaults().placed().first().tile);
    wait(repo->setHeroLayout(docked));
    ASSERT_TRUE(test::waitUntil([&] { return layoutsHeard == 1; }));
    // The holder sees the layout only as stored text, so the expected value takes the same way
    // through encode and resolve.
    EXPECT_EQ(container->read(heroLayoutProvider), HeroLayout::resolve(docked.encode()));

    // A write of another column wakes no layout listener.
    wait(repo->addReward(QStringLiteral("Coffee"), 10));
    storeRaw([](data::AppStatsCompanion& c) { c.rewardPoints = 50; });
    settle();
    // The id is given when the reward is added, so it has to be read back from the stored list
    // before redeeming.
    const auto rewards = models::Reward::decode(wait(db->getAppStats())->rewardsJson);
    ASSERT_EQ(rewards.size(), 1);
    EXPECT_TRUE(wait(repo->redeemReward(rewards[0].id)));
    settle();
    // 50 points less the price of 10.
    EXPECT_EQ(wait(db->getAppStats())->rewardPoints, 40);
    // Three writes to the same row have passed since the layout was stored, and the count has not
    // moved.
    EXPECT_EQ(layoutsHeard, 1);
}

TEST_F(SettingsHoldersTest, TheTuningIsStoredElseLiveOnlyAfterGuideTen)
{
    // What a user without a stored tuning gets, unless the guide version is ten: no moving
    // wallpaper and no theme particles.
    models::AmbientTuning still = models::AmbientTuning::defaults();
    still.staticWallpaper = true;
    still.useThemeParticles = false;
    const auto tuningWith = [&](std::optional<QString> companion, std::optional<QString> tuning) {
        storeRaw([&](data::AppStatsCompanion& c) {
            c.companionJson = companion;
            c.ambientTuningJson = tuning;
        });
        settle();
        test::drainEvents(30);
        return container->read(ambientTuningProvider);
    };
    EXPECT_EQ(container->read(ambientTuningProvider), still); // a new user's
    EXPECT_EQ(tuningWith(QStringLiteral("{\"guideSeen\":10}"), std::nullopt), models::AmbientTuning::defaults());
    EXPECT_EQ(tuningWith(QStringLiteral("{\"guideSeen\":11}"), QString()), still);
    // An empty object counts as a stored tuning: its missing fields take the live defaults, and
    // the guide version is not asked.
    EXPECT_EQ(tuningWith(std::nullopt, QStringLiteral("{}")), models::AmbientTuning::defaults());
    // Unreadable text counts as stored too, so it gives the live defaults and not the still ones.
    EXPECT_EQ(tuningWith(std::nullopt, QStringLiteral("not json")), models::AmbientTuning::defaults());
    // One stored field is enough to override its default.
    EXPECT_DOUBLE_EQ(tuningWith(std::nullopt, QStringLiteral("{\"waveSpeed\":2}")).waveSpeed, 2.0);
}

TEST_F(SettingsHoldersTest, TheActiveSceneIsTheFirstStoredSceneWithItsPath)
{
    using models::AmbientSceneKind;
    // "b.png" is listed twice, first as an image and then as a video, so the result shows which
    // entry wins. The web scene names no kind and comes out as an image.
    const QString scenes = QStringLiteral(
        "[{\"path\":\"a.mp4\",\"kind\":\"video\",\"thumbPath\":\"a.png\"},{\"path\":\"b.png\",\"kind\":\"image\"},"
        "{\"path\":\"b.png\",\"kind\":\"video\"},{\"path\":\"c.mov\",\"kind\":\"video\"},{\"path\":\"web:aurora\"}]");
    // One stored active path and mute flag, with the background and the still picture they should
    // give.
    struct Case {
        std::optional<QString> active;
        bool muted;
        std::optional<AmbientBackground> expected;
        std::optional<QString> still;
    };
    // An image is its own still, while a video uses its thumbnail. Paths are compared with case,
    // so "B.PNG" finds nothing, and neither does a path that is not in the list.
    const QList<Case> cases = {
        {QStringLiteral("b.png"), true, AmbientBackground{QStringLiteral("b.png"), AmbientSceneKind::image, true, {}},
         QStringLiteral("b.png")},
        {QStringLiteral("a.mp4"), false,
         AmbientBackground{QStringLiteral("a.mp4"), AmbientSceneKind::video, false, QStringLiteral("a.png")},
         QStringLiteral("a.png")},
        // A video without a thumbnail and a web scene have no still.
        {QStringLiteral("c.mov"), true, AmbientBackground{QStringLiteral("c.mov"), AmbientSceneKind::video, true, {}},
         std::nullopt},
        {QStringLiteral("web:aurora"), true,
         AmbientBackground{QStringLiteral("web:aurora"), AmbientSceneKind::image, true, {}}, std::nullopt},
        {QStringLiteral("zzz"), true, std::nullopt, std::nullopt},
        {QStringLiteral("B.PNG"), true, std::nullopt, std::nullopt},
        {std::nullopt, true, std::nullopt, std::nullopt},
    };
    EXPECT_EQ(container->read(ambientBackgroundProvider), std::nullopt); // no row
    // The cases run over one container and one row, so each also checks that the holder leaves the
    // result of the case before.
    for (const Case& c : cases) {
        storeRaw([&](data::AppStatsCompanion& row) {
            row.ambientScenesJson = scenes;
            row.ambientActiveScenePath = c.active;
            row.ambientBackgroundMuted = c.muted;
        });
        settle();
        test::drainEvents(30);
        const std::optional<AmbientBackground> shown = container->read(ambientBackgroundProvider);
        EXPECT_EQ(shown, c.expected) << c.active.value_or(QStringLiteral("(none)")).toStdString();
        EXPECT_EQ(shown ? shown->stillPath() : std::nullopt, c.still);
    }
    // The list keeps all five entries, the repeated path included; only the choice of the active
    // scene stops at the first match.
    EXPECT_EQ(container->read(ambientScenesProvider).size(), 5);

    // Unreadable scenes: none, so no active background either.
    storeRaw([](data::AppStatsCompanion& row) {
        // The object is never closed, so the text does not parse. The active path still names a
        // scene known from before, so the missing background comes from the lost list and not from
        // an unknown path.
        row.ambientScenesJson = QStringLiteral("{\"path\":\"b.png\"");
        row.ambientActiveScenePath = QStringLiteral("b.png");
    });
    settle();
    test::drainEvents(30);
    EXPECT_TRUE(container->read(ambientScenesProvider).isEmpty());
    EXPECT_EQ(container->read(ambientBackgroundProvider), std::nullopt);
}

TEST_F(SettingsHoldersTest, TheTuningDefaultTestsForGuideTenExactlyAndSleepsThroughOtherCompanionChanges)
{
    // Stores no tuning in this test, so the guide version alone decides the result.
    const auto tuningAt = [&](qint64 guide) {
        storeRaw([&](data::AppStatsCompanion& c) {
            c.companionJson = QStringLiteral("{\"guideSeen\":%1}").arg(guide);
        });
        settle();
        test::drainEvents(30);
        return container->read(ambientTuningProvider);
    };
    // 9 and 11 stand on both sides of ten: a test for "at least ten" would give 11 and 1048576 the
    // live defaults and fail here.
    for (qint64 guide : {0, 9, 11, 1048576})
        EXPECT_EQ(tuningAt(guide), models::AmbientTuning::staticDefaults()) << guide;
    EXPECT_EQ(tuningAt(10), models::AmbientTuning::defaults());

    int heard = 0;
    // Listening starts while the guide version is 10, so the live defaults are the value that
    // later changes are compared with.
    auto sub = container->listen(ambientTuningProvider, [&](const models::AmbientTuning&) { ++heard; });
    wait(repo->updateCompanionSettings([](models::CompanionSettings& s) { s.soundLevel = 0.2; }));
    settle();
    test::drainEvents(30);
    // Proves that the companion change has reached the holders; without it, a count of zero could
    // just mean that the row had not come yet.
    ASSERT_DOUBLE_EQ(container->read(companionSettingsProvider).soundLevel, 0.2);
    EXPECT_EQ(heard, 0);
    // Going from 10 to 11 turns the live defaults into the static ones, so this companion change
    // is heard, and once.
    wait(repo->updateCompanionSettings([](models::CompanionSettings& s) { s.guideSeenVersion = 11; }));
    ASSERT_TRUE(test::waitUntil([&] { return heard == 1; }));
    EXPECT_EQ(container->read(ambientTuningProvider), models::AmbientTuning::staticDefaults());
}

TEST_F(SettingsHoldersTest, UsageIsDecodedFromItsColumn)
{
    EXPECT_EQ(container->read(heroUsageProvider), models::HeroUsage{});
    wait(repo->recordHeroTileUse(HeroTile::quotes));
    // The use is counted in the stored column and comes back with the row stream, so the new count
    // has to be waited for.
    ASSERT_TRUE(test::waitUntil([&] { return container->read(heroUsageProvider).countFor(HeroTile::quotes) == 1; }));
}

TEST_F(SettingsHoldersTest, ValueHoldersStartEmptyAndIgnoreRepeats)
{
    EXPECT_EQ(container->read(heroCanvasWidthProvider), 1200.0);
    EXPECT_EQ(container->read(heroSelectedTileProvider), std::nullopt);
    EXPECT_FALSE(container->read(heroDockOpenProvider));
    EXPECT_TRUE(container->read(heroTileSizesProvider).isEmpty());

    int widths = 0, sizeMaps = 0;
    auto w = container->listen(heroCanvasWidthProvider, [&](double) { ++widths; });
    auto s = container->listen(heroTileSizesProvider, [&](const HeroTileSizes&) { ++sizeMaps; });
    // Equal to the starting width, so no listener is called. These holders call their listeners
    // within set, which is why the counts are checked without waiting.
    container->read(heroCanvasWidthProvider.notifier()).set(1200);
    EXPECT_EQ(widths, 0);
    container->read(heroCanvasWidthProvider.notifier()).set(900);
    EXPECT_EQ(widths, 1);

    auto& sizes = container->read(heroTileSizesProvider.notifier());
    sizes.setSize(HeroTile::quotes, QSizeF(160, 94));
    sizes.setSize(HeroTile::timer, QSizeF(300, 80));
    EXPECT_EQ(sizeMaps, 2);
    // The same size for the same tile leaves the map equal, so the count stays at 2; the 170 wide
    // one below makes it 3.
    sizes.setSize(HeroTile::quotes, QSizeF(160, 94));
    EXPECT_EQ(sizeMaps, 2);
    sizes.setSize(HeroTile::quotes, QSizeF(170, 94));
    EXPECT_EQ(sizeMaps, 3);
    // A new size replaces the tile's entry and leaves the other tile alone.
    EXPECT_EQ(container->read(heroTileSizesProvider),
              (HeroTileSizes{{HeroTile::quotes, QSizeF(170, 94)}, {HeroTile::timer, QSizeF(300, 80)}}));
}

TEST_F(SettingsHoldersTest, TheQuoteRotatesWithTheClockThePoolAndTheInterval)
{
    // One minute before the first full hour, so that a one-hour interval is still in its first
    // period.
    clock.fixed().set(models::quoteEpoch() + Duration::fromMinutes(59));
    auto sub = container->listen(currentQuoteProvider, [](const Quote&) {});
    EXPECT_EQ(container->read(currentQuoteProvider), models::seedQuote());

    wait(repo->addQuote(QStringLiteral("Mine"), QStringLiteral("me")));
    wait(repo->setQuoteShuffleHours(1));
    // The pool is the seed quote plus the stored one.
    ASSERT_TRUE(test::waitUntil([&] { return container->read(quotePoolProvider).size() == 2; }));
    settle();
    // At 59 minutes no full hour has passed, so the first of the two quotes shows. At 64 minutes
    // one has passed, which makes it the second.
    EXPECT_EQ(container->read(currentQuoteProvider), models::seedQuote());

    // Time moves on, but the quote only changes with the next tick.
    clock.fixed().set(models::quoteEpoch() + Duration::fromMinutes(64));
    EXPECT_EQ(container->read(currentQuoteProvider), models::seedQuote());
    ticker->fire();
    EXPECT_EQ(container->read(currentQuoteProvider).text, QStringLiteral("Mine"));

    // No tick is fired after this: a change of the pool alone must replace the removed quote.
    wait(repo->removeQuote(container->read(currentQuoteProvider).id));
    ASSERT_TRUE(test::waitUntil([&] { return container->read(currentQuoteProvider) == models::seedQuote(); }));
    // With no stored quote left, the pool still holds the seed, so there is something to show.
    EXPECT_EQ(container->read(quotePoolProvider), QList<Quote>{models::seedQuote()});
}

TEST_F(SettingsHoldersTest, TheQuoteIntervalIsSixHoursWhenAbsent)
{
    wait(repo->addQuote(QStringLiteral("Mine"), QStringLiteral("me")));
    // Five hours in: the seed with six-hour periods, the user quote with one-hour ones.
    clock.fixed().set(models::quoteEpoch() + Duration::fromHours(5));
    auto sub = container->listen(currentQuoteProvider, [](const Quote&) {});
    ASSERT_TRUE(test::waitUntil([&] { return container->read(quotePoolProvider).size() == 2; }));
    // Nothing has set the interval here. Five hours hold no full six-hour period, which gives
    // index 0; one-hour periods would give 5, and 5 mod 2 is the user's quote.
    EXPECT_EQ(container->read(currentQuoteProvider), models::seedQuote());
    // One listened quote holder keeps one ticker running.
    EXPECT_EQ(ticker->running(), 1u);
}

TEST_F(SettingsHoldersTest, StoredCompanionRecordSurvivesAWrongKindAndTheNextWrite)
{
    EXPECT_FALSE(container->read(companionSettingsLoadedProvider));
    EXPECT_EQ(container->read(companionSettingsProvider), CompanionSettings{});
    ASSERT_TRUE(test::waitUntil([&] { return container->read(companionSettingsLoadedProvider); }));

    // "visible" holds a string where a flag belongs; the other fields are well formed and must not
    // be lost with it.
    const QString stored = QStringLiteral(
        R"({"visible":"yes","soundLevel":0.3,"routines":[{"n":"focus","s":[{"t":"a"}]}],"episodes":[)"
        R"({"k":"taskCompleted","s":"a","t":"2025-03-01T09:00:00.000"},)"
        R"({"k":"taskMissed","s":"b","t":"2025-03-02T09:00:00.000"},)"
        R"({"k":"rankedUp","s":"c","t":"2025-03-03T09:00:00.000"}]})");
    storeRaw([&](data::AppStatsCompanion& c) { c.companionJson = std::optional<QString>(stored); });
    // The loaded flag is already true from the time without a row, so the three episodes are the
    // sign that this record has arrived.
    ASSERT_TRUE(test::waitUntil([&] { return container->read(companionSettingsProvider).episodes.size() == 3; }));
    const CompanionSettings read = container->read(companionSettingsProvider);
    EXPECT_TRUE(read.visible);
    EXPECT_EQ(read.routines.size(), 1);
    EXPECT_EQ(read.soundLevel, 0.3);

    // Changes names just the field that differs. The setter takes a whole record, so copyWith has
    // to carry the routines and episodes along or the write would drop them.
    CompanionSettings::Changes louder;
    louder.soundLevel = 0.9;
    wait(repo->setCompanionSettings(read.copyWith(louder)));
    // Decoded from the database and not read from the holder, to check what was really written.
    const CompanionSettings back = CompanionSettings::decode(wait(db->getAppStats())->companionJson);
    EXPECT_EQ(back.soundLevel, 0.9);
    EXPECT_EQ(back.routines, read.routines);
    EXPECT_EQ(back.episodes, read.episodes);
    ASSERT_TRUE(test::waitUntil([&] { return container->read(companionSettingsProvider) == back; }));
}

// The companion holders over a row stream the test drives.
TEST(CompanionSettingsHolders, AStreamFailureKeepsTheLastRowOrFailsWithoutOne)
{
    StreamController<std::optional<data::AppStat>> rows;
    // The lambda holds a copy of the controller, and both copies feed the same stream, so rows
    // added below reach the container. With no database between, the results can be read without
    // waiting.
    ProviderContainer container({appStatsProvider.overrideWith([rows](Ref&) { return rows.stream(); })});
    auto sub = container.listen(companionSettingsProvider, [](const CompanionSettings&) {});
    EXPECT_FALSE(container.read(companionSettingsLoadedProvider));

    CompanionSettings quiet;
    quiet.soundLevel = 0.1;
    data::AppStat row;
    row.id = QStringLiteral("singleton");
    row.companionJson = quiet.encode();
    rows.add(row);
    EXPECT_TRUE(container.read(companionSettingsLoadedProvider));
    EXPECT_EQ(container.read(companionSettingsProvider).soundLevel, 0.1);

    // An error after a row does not replace it: the last settings stay and still count as loaded.
    rows.addError(std::make_exception_ptr(std::runtime_error("disk gone")));
    EXPECT_EQ(container.read(companionSettingsProvider).soundLevel, 0.1);
    EXPECT_TRUE(container.read(companionSettingsLoadedProvider));

    // No row: the defaults, loaded.
    rows.add(std::nullopt);
    // Unlike an error, a missing row is an answer of its own, so it replaces the 0.1 from before.
    EXPECT_EQ(container.read(companionSettingsProvider), CompanionSettings{});

    StreamController<std::optional<data::AppStat>> failing;
    ProviderContainer other({appStatsProvider.overrideWith([failing](Ref&) { return failing.stream(); })});
    // Here the error is the first event, so there is no earlier row to fall back on: reading
    // throws and the loaded flag stays false.
    failing.addError(std::make_exception_ptr(std::runtime_error("disk gone")));
    EXPECT_THROW(other.read(companionSettingsProvider), std::runtime_error);
    EXPECT_FALSE(other.read(companionSettingsLoadedProvider));
    container.dispose();
    other.dispose();
}

} // namespace
