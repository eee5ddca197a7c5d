/*
 * Exercises the repository's app settings by writing through repo and then reading the one
 * "singleton" stats row straight from the database. JSON columns are decoded, or compared with a
 * freshly encoded value. Some tests write the row directly instead, going round the repository,
 * which is how they tell stored companion settings apart from the ones it caches. For companion
 * settings the order of calls matters, because a write made before the cache is filled is merged
 * differently from one made after.
 */
#include "repository_fixture.h"

#include "models/companion/companion_settings.h"
#include "models/dashboard/hero_layout.h"
#include "models/dashboard/hero_usage.h"
#include "models/online/online_records.h"
#include "state/repository/task_repository_settings.h"

using namespace tavrin;
using namespace tavrin::state;
using tavrin::test::RepoTest;
using models::CompanionSettings;
using models::HeroTile;
using models::OnboardingStep;

namespace {

class SettingsTest : public RepoTest {
protected:
    std::optional<data::AppStat> stats() { return wait(db->getAppStats()); }

    // Writes the row directly, so the repository's companion cache stays as it was.
    void storeCompanion(const CompanionSettings& s)
    {
        data::AppStatsCompanion c = data::appStatsInsert(QStringLiteral("singleton"));
        c.companionJson = std::optional<QString>(s.encode());
        wait(db->upsertAppStats(c));
    }

    // Dereferences the row unchecked, so something must have created it first.
    CompanionSettings storedCompanion() { return CompanionSettings::decode(stats()->companionJson); }

    static CompanionSettings settled()
    {
        // A second onboarding value is set beside the step, so comparing the whole onboarding also
        // notices a write that preserved the step alone.
        CompanionSettings s;
        s.onboarding.step = OnboardingStep::settled;
        s.onboarding.o = QStringLiteral("Sam");
        return s;
    }
};

TEST_F(SettingsTest, AFirstSetterCreatesTheRowWithDefaultsAndRecordsNoStep)
{
    // Reading a setting from an empty table gives nullopt and must not create the row as a side
    // effect.
    EXPECT_EQ(wait(repo->cloudSyncState()), std::nullopt);
    EXPECT_EQ(stats(), std::nullopt);

    wait(repo->setThemePack(QStringLiteral("ocean")));
    const auto row = stats();
    ASSERT_TRUE(row);
    data::AppStat expected;
    expected.id = QStringLiteral("singleton");
    expected.themePackId = QStringLiteral("ocean");
    EXPECT_EQ(*row, expected); // every other column at the table's default
    EXPECT_FALSE(undo->state().canUndo);

    wait(repo->setCloudSyncState(QStringLiteral(R"({"v":1})")));
    EXPECT_EQ(wait(repo->cloudSyncState()), QStringLiteral(R"({"v":1})"));
    // Passing nullopt clears the column; it does not mean "leave unchanged".
    wait(repo->setThemePack(std::nullopt));
    EXPECT_EQ(stats()->themePackId, std::nullopt);
}

TEST_F(SettingsTest, EachSetterTouchesOnlyItsOwnColumns)
{
    const models::Account ann{QStringLiteral("u1"), QStringLiteral("ann@example.org"), QStringLiteral("Ann"),
                              std::nullopt};
    wait(repo->setAccount(ann));
    wait(repo->setThemePack(QStringLiteral("dusk")));
    wait(repo->setSecondClockOffset(-90));
    wait(repo->setHeroLayout(models::HeroLayout::defaults()));
    wait(repo->setCloudSyncState(QStringLiteral("{}")));
    const auto before = stats();
    ASSERT_TRUE(before);
    EXPECT_EQ(models::Account::decode(before->accountJson), ann);
    EXPECT_EQ(before->secondClockOffsetMinutes, -90);
    EXPECT_EQ(before->heroLayoutJson, models::HeroLayout::defaults().encode());

    clock.fixed().advance(Duration::fromMinutes(3));
    wait(repo->recordExport());
    auto after = *stats();
    EXPECT_EQ(after.lastExportedAt, DateTime::now());
    // Putting the old export time back lets one comparison cover all the other columns: any
    // further change made by recordExport would show up here.
    after.lastExportedAt = before->lastExportedAt;
    EXPECT_EQ(after, *before);

    wait(repo->resetHeroLayout());
    // Resetting stores the encoded allDocked() layout, whereas the layout written above was
    // defaults().
    EXPECT_EQ(stats()->heroLayoutJson, models::HeroLayout::allDocked().encode());

    wait(repo->setAccount(std::nullopt));
    wait(repo->setSecondClockOffset(std::nullopt));
    after = *stats();
    EXPECT_EQ(after.accountJson, std::nullopt);
    EXPECT_EQ(after.secondClockOffsetMinutes, std::nullopt);
    EXPECT_EQ(after.themePackId, QStringLiteral("dusk"));
    EXPECT_FALSE(undo->state().canUndo);
}

TEST_F(SettingsTest, TileUsesCountUpPerTile)
{
    wait(repo->recordHeroTileUse(HeroTile::timer));
    wait(repo->recordHeroTileUse(HeroTile::focused));
    // The timer is used at 8:00 and 8:10 and the focused tile at 8:00 alone, so a count or time
    // shared between tiles would show.
    clock.fixed().advance(Duration::fromMinutes(10));
    wait(repo->recordHeroTileUse(HeroTile::timer));
    const auto usage = models::HeroUsage::decode(stats()->heroUsageJson);
    EXPECT_EQ(usage.countFor(HeroTile::timer), 2);
    EXPECT_EQ(usage.lastUseOf(HeroTile::timer), at(8, 10));
    EXPECT_EQ(usage.countFor(HeroTile::focused), 1);
    EXPECT_EQ(usage.lastUseOf(HeroTile::focused), at(8));

    // Unreadable counts start afresh.
    data::AppStatsCompanion broken;
    broken.id = QStringLiteral("singleton");
    broken.heroUsageJson = std::optional<QString>(QStringLiteral("{oops"));
    wait(db->upsertAppStats(broken));
    // The timer stood at 2, so reaching 1 rather than 3 shows that the unreadable counts were
    // dropped and the new use was still recorded.
    wait(repo->recordHeroTileUse(HeroTile::timer));
    EXPECT_EQ(models::HeroUsage::decode(stats()->heroUsageJson).countFor(HeroTile::timer), 1);
}

TEST_F(SettingsTest, OverlappingReadModifyWritesLoseNothing)
{
    // All three calls start before the first wait. Each has to read the stored counts, add one and
    // write them back; if two read the same value, one use would vanish and the total would fall
    // below 3.
    auto first = repo->recordHeroTileUse(HeroTile::consistency);
    auto second = repo->recordHeroTileUse(HeroTile::consistency);
    auto third = repo->recordHeroTileUse(HeroTile::consistency);
    wait(std::move(first));
    wait(std::move(second));
    wait(std::move(third));
    EXPECT_EQ(models::HeroUsage::decode(stats()->heroUsageJson).countFor(HeroTile::consistency), 3);
}

TEST_F(SettingsTest, TheStreamFillsTheCompanionCacheOnce)
{
    EXPECT_FALSE(repo->cachedCompanionSettings());
    // The outer optional tells whether the stream has delivered yet, the inner one whether a row
    // exists.
    std::optional<std::optional<data::AppStat>> seen;
    auto stream = repo->watchAppStats();
    auto sub = stream.listen([&seen](const std::optional<data::AppStat>& row) { seen = row; });
    ASSERT_TRUE(test::waitUntil([&] { return seen.has_value(); }));
    EXPECT_EQ(*seen, std::nullopt); // no row yet
    // Even an absent row fills the cache, with default settings.
    ASSERT_TRUE(repo->cachedCompanionSettings());
    EXPECT_EQ(*repo->cachedCompanionSettings(), CompanionSettings());

    // A later value does not replace what is cached.
    CompanionSettings other;
    other.colour = 0xFF000001;
    storeCompanion(other);
    // Waiting for the row to arrive gives the stream its chance to overwrite the cache; checking
    // sooner would prove nothing.
    ASSERT_TRUE(test::waitUntil([&] { return seen->has_value(); }));
    EXPECT_EQ(*repo->cachedCompanionSettings(), CompanionSettings());
}

TEST_F(SettingsTest, AFinishedOnboardingIsNeverUndone)
{
    // Once through the cache and once from the stored row alone.
    for (bool cached : {true, false}) {
        SCOPED_TRACE(cached);
        // Each round needs a new repository, since the cache lives in it while the database is
        // shared.
        auto fresh = std::make_shared<test::TestRepository>(db, undo, CompanionHooks{learning, tutor},
                                                            UuidSource::counting(), 7);
        if (cached)
            wait(fresh->setCompanionSettings(settled()));
        else
            storeCompanion(settled());

        // Asks for an earlier onboarding step together with a new colour: the step is refused, the
        // colour accepted.
        CompanionSettings back;
        back.colour = 0xFF112233;
        back.onboarding.step = OnboardingStep::arrivalScene;
        wait(fresh->setCompanionSettings(back));

        const CompanionSettings stored = storedCompanion();
        EXPECT_EQ(stored.onboarding, settled().onboarding);
        EXPECT_EQ(stored.colour, 0xFF112233u);
        // The cache must hold the merged result, not what the caller passed in.
        EXPECT_EQ(*fresh->cachedCompanionSettings(), stored);
    }
}

TEST_F(SettingsTest, WithNothingCachedABondlessWriteKeepsTheStoredBondAndValues)
{
    CompanionSettings before;
    before.bond = models::CompanionBond::fresh(at(7));
    before.persona = models::CompanionPersona::coach;
    before.typingSounds = false;
    storeCompanion(before);

    // Only colour and music are set here. With an empty cache they are laid over the stored row,
    // while persona and typingSounds, left at their defaults, must not overwrite coach and false.
    CompanionSettings given;
    given.colour = 0xFF445566;
    given.music = true;
    wait(repo->setCompanionSettings(given));

    const CompanionSettings stored = storedCompanion();
    // The stored bond has been through JSON, so the expected one makes the same round trip.
    EXPECT_EQ(stored.bond, CompanionSettings::decode(before.encode()).bond);
    EXPECT_EQ(stored.persona, models::CompanionPersona::coach); // given holds the default
    EXPECT_FALSE(stored.typingSounds);
    EXPECT_EQ(stored.colour, 0xFF445566u);
    EXPECT_TRUE(stored.music);

    // With the cache filled the write is taken as given.
    wait(repo->setCompanionSettings(given));
    // The earlier write filled the cache, so the same argument now replaces everything: persona
    // returns to its default and the absent bond removes the stored one.
    EXPECT_EQ(storedCompanion(), CompanionSettings::decode(given.encode()));
    EXPECT_FALSE(storedCompanion().bond);
}

} // namespace
