/*
 * Checks the single stats row that holds reward points, the reward list, the user's quotes and the
 * shuffle setting. Writes go through a repository built on the fixture's database, and the helpers
 * read the row afresh, so expectations see stored data. Several tests start many writes before
 * waiting for one, because the lists and the points are changed by reading, altering and writing
 * back. The row exists only after a first real write, which lets a missing row prove that a
 * refused call stored nothing.
 */
#include "repository_fixture.h"

#include "models/dashboard/quotes.h"
#include "models/habits/rewards.h"

#include <vector>

using namespace tavrin;
using namespace tavrin::state;
using tavrin::test::RepoTest;

namespace {

// The using declarations inherit the constructors and make _awardPoints callable from the tests.
class PointsRepository : public TaskRepository {
public:
    using TaskRepository::TaskRepository;
    using TaskRepository::_awardPoints;
};

class PointsTest : public RepoTest {
protected:
    void SetUp() override
    {
        RepoTest::SetUp();
        // Must come after the base SetUp, which provides db and undo. Sharing undo lets the tests
        // see whether a write here adds an undo step.
        store = std::make_shared<PointsRepository>(db, undo, CompanionHooks{learning, tutor}, UuidSource::counting(), 7);
    }

    // Gives std::nullopt until something has created the row.
    std::optional<data::AppStat> stats() { return wait(db->getAppStats()); }
    qint64 points() { return stats() ? stats()->rewardPoints : 0; }
    // Reads through the optional without testing it, as quotes() does, so call either only once
    // the row exists.
    QList<models::Reward> rewards() { return models::Reward::decode(stats()->rewardsJson); }
    QList<models::Quote> quotes() { return models::decodeQuotes(stats()->userQuotesJson); }

    void storeColumns(const data::AppStatsCompanion& columns)
    {
        auto c = columns;
        // Stats are read back from the row with this fixed id, so each stored set of columns has
        // to carry it.
        c.id = QStringLiteral("singleton");
        wait(db->upsertAppStats(c));
    }
    void storePoints(qint64 n)
    {
        data::AppStatsCompanion c;
        c.rewardPoints = n;
        storeColumns(c);
    }

    std::shared_ptr<PointsRepository> store;
};

TEST_F(PointsTest, ConcurrentAwardsAreNeverLost)
{
    // All fifty exist before the first wait. An award that added to an outdated total would
    // overwrite another; 50 times 5 must give 250.
    std::vector<Task<void>> awards;
    for (int i = 0; i < 50; ++i)
        awards.push_back(store->_awardPoints(5));
    for (auto& award : awards)
        wait(std::move(award));
    EXPECT_EQ(points(), 250);
    EXPECT_EQ(undo->undoCount(), 0);
}

TEST_F(PointsTest, RedeemingSpendsTheCostWhileThePointsSuffice)
{
    wait(store->addReward(QStringLiteral("  Coffee  "), 30));
    const auto list = rewards();
    ASSERT_EQ(list.size(), 1);
    // Reward names are trimmed, unlike quote texts further down.
    EXPECT_EQ(list[0].name, QStringLiteral("Coffee"));
    EXPECT_EQ(list[0].cost, 30);
    EXPECT_FALSE(list[0].id.isEmpty());

    wait(store->_awardPoints(29));
    // 29 points are one short of the cost of 30, and a refused redemption takes nothing.
    EXPECT_FALSE(wait(store->redeemReward(list[0].id)));
    EXPECT_EQ(points(), 29);

    wait(store->_awardPoints(1));
    // Exactly the cost is enough, which leaves 0.
    EXPECT_TRUE(wait(store->redeemReward(list[0].id)));
    EXPECT_EQ(points(), 0);
    EXPECT_FALSE(wait(store->redeemReward(list[0].id)));
    EXPECT_EQ(rewards(), list); // the reward stays for next time

    wait(store->_awardPoints(60));
    // 60 points pay for two of the three overlapping redemptions. The third has to see the balance
    // after both and be refused, so the check and the deduction must happen together.
    auto first = store->redeemReward(list[0].id);
    auto second = store->redeemReward(list[0].id);
    auto third = store->redeemReward(list[0].id);
    EXPECT_TRUE(wait(std::move(first)));
    EXPECT_TRUE(wait(std::move(second)));
    EXPECT_FALSE(wait(std::move(third)));
    EXPECT_EQ(points(), 0);
}

TEST_F(PointsTest, RedeemingAnUnknownRewardWritesNothing)
{
    EXPECT_FALSE(wait(store->redeemReward(QStringLiteral("r1"))));
    EXPECT_FALSE(stats()); // not even the row was made
    storePoints(100);
    const auto before = stats();
    EXPECT_FALSE(wait(store->redeemReward(QStringLiteral("r1"))));
    // The whole row is compared, so any changed column would show.
    EXPECT_EQ(stats(), before);
}

TEST_F(PointsTest, UnusableRewardsChangeNothing)
{
    wait(store->addReward(QStringLiteral("   "), 10));
    wait(store->addReward(QStringLiteral("Nap"), 0));
    wait(store->addReward(QStringLiteral("Nap"), -5));
    // A blank name, a zero cost and a negative cost are each turned away before the stats row
    // would be created.
    EXPECT_FALSE(stats());
}

TEST_F(PointsTest, AnUnreadableRewardListIsReplacedByTheNextAdd)
{
    data::AppStatsCompanion c;
    // Text that cannot be parsed counts as an empty list when adding, so the next add overwrites
    // it instead of failing.
    c.rewardsJson = QStringLiteral("{not json");
    storeColumns(c);
    wait(store->addReward(QStringLiteral("Walk"), 5));
    ASSERT_EQ(rewards().size(), 1);
    EXPECT_EQ(rewards()[0].name, QStringLiteral("Walk"));

    wait(store->addReward(QStringLiteral("Film"), 50));
    const QString walk = rewards()[0].id;
    wait(store->removeReward(walk));
    ASSERT_EQ(rewards().size(), 1);
    EXPECT_EQ(rewards()[0].name, QStringLiteral("Film"));
}

TEST_F(PointsTest, QuotesAreAddedUpdatedInPlaceAndRemoved)
{
    data::AppStatsCompanion c;
    // Stored by hand (note the spaces), so a rewrite shows.
    c.userQuotesJson = std::optional<QString>(QStringLiteral(
        "[ {\"id\":\"q1\",\"text\":\"Begin\",\"author\":\"A\",\"ja\":\"始めよ\"} ]"));
    storeColumns(c);

    wait(store->updateQuote(QStringLiteral("q9"), QStringLiteral("x"), QStringLiteral("y")));
    // Compares the raw text. A rewrite with the same content would lose the hand-typed spaces and
    // be noticed.
    EXPECT_EQ(stats()->userQuotesJson, c.userQuotesJson.value()); // nothing written

    wait(store->addQuote(QStringLiteral(" Keep going "), QString()));
    wait(store->updateQuote(QStringLiteral("q1"), QStringLiteral("Start"), QStringLiteral("B")));
    auto list = quotes();
    ASSERT_EQ(list.size(), 2);
    // The update replaces text and author but keeps the quote's place in the list and its "ja"
    // text, which the call does not take.
    EXPECT_EQ(list[0], (models::Quote{QStringLiteral("q1"), QStringLiteral("Start"), QStringLiteral("B"),
                                      QStringLiteral("始めよ")}));
    EXPECT_EQ(list[1].text, QStringLiteral(" Keep going "));
    EXPECT_EQ(list[1].author, QString());
    EXPECT_FALSE(list[1].ja);

    const QString before = *stats()->userQuotesJson;
    wait(store->removeQuote(QStringLiteral("q9")));
    // Removing an unknown id leaves the list as it was.
    EXPECT_EQ(quotes(), list);
    wait(store->removeQuote(QStringLiteral("q1")));
    ASSERT_EQ(quotes().size(), 1);
    EXPECT_EQ(quotes()[0].text, QStringLiteral(" Keep going "));
    EXPECT_NE(*stats()->userQuotesJson, before);
}

TEST_F(PointsTest, OverlappingQuoteAddsKeepEveryQuote)
{
    // Each add rewrites the whole list, so one working from an old copy would drop the others'
    // quotes.
    std::vector<Task<void>> adds;
    for (int i = 0; i < 20; ++i)
        adds.push_back(store->addQuote(QStringLiteral("Quote %1").arg(i), QString()));
    for (auto& add : adds)
        wait(std::move(add));
    EXPECT_EQ(quotes().size(), 20);
}

TEST_F(PointsTest, ShuffleHoursAreClampedToAWeek)
{
    // The stored value stays within 1 to 168 hours, 168 being 7 times 24. So 0 and -3 become 1,
    // and 500 becomes 168.
    const std::pair<int, qint64> table[] = {{0, 1}, {-3, 1}, {1, 1}, {6, 6}, {168, 168}, {500, 168}};
    for (const auto& [given, stored] : table) {
        wait(store->setQuoteShuffleHours(given));
        EXPECT_EQ(stats()->quoteShuffleHours, stored) << given;
    }
}

TEST_F(PointsTest, SettingsWritesTouchOnlyTheirOwnColumns)
{
    data::AppStatsCompanion c;
    c.themePackId = std::optional<QString>(QStringLiteral("dusk"));
    c.rewardPoints = 7;
    storeColumns(c);
    wait(store->addQuote(QStringLiteral("Hi"), QString()));
    wait(store->addReward(QStringLiteral("Tea"), 3));
    wait(store->setQuoteShuffleHours(12));
    // The tea costs 3 of the 7 points, leaving 4. The theme must survive all four writes, since
    // each may set only its own columns.
    EXPECT_TRUE(wait(store->redeemReward(rewards()[0].id)));
    const auto row = stats();
    EXPECT_EQ(row->themePackId, QStringLiteral("dusk"));
    EXPECT_EQ(row->rewardPoints, 4);
    EXPECT_EQ(undo->undoCount(), 0);
}

} // namespace
