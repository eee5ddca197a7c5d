/*
 * Keeps the user's quotes, rewards and point balance, all of which live in the single app stats
 * row. Quotes and rewards are whole lists stored as JSON: an edit decodes the list, changes it in
 * memory and writes it back entire, so reading and writing must share a transaction or one edit
 * would drop another's. Each write fills a companion with only the field it changes. The balance
 * is a plain number in the same row, raised by awards and lowered by redeeming.
 */
#include "state/repository/task_repository_edit.h"

#include "data/table_ops.h"
#include "models/dashboard/quotes.h"
#include "models/habits/rewards.h"

#include <algorithm>

namespace tavrin::state {

using data::AppStat;
using data::AppStatsCompanion;

namespace {

// Before the first settings write there may be no row; the decoder then gets no text, as it does
// for a row without stored quotes.
QList<models::Quote> storedQuotes(const std::optional<AppStat>& row)
{
    return models::decodeQuotes(row ? row->userQuotesJson : std::nullopt);
}

QList<models::Reward> storedRewards(const std::optional<AppStat>& row)
{
    return models::Reward::decode(row ? std::optional<QString>(row->rewardsJson) : std::nullopt);
}

AppStatsCompanion withQuotes(const QList<models::Quote>& quotes)
{
    AppStatsCompanion c;
    c.userQuotesJson = std::optional<QString>(models::encodeQuotes(quotes));
    return c;
}

AppStatsCompanion withRewards(const QList<models::Reward>& rewards)
{
    AppStatsCompanion c;
    c.rewardsJson = models::Reward::encode(rewards);
    return c;
}

} // namespace

// ---- quotes ----

Task<void> TaskRepository::addQuote(QString text, QString author)
{
    const auto keep = _self();
    const QString id = _newId();
    co_await _writeSettings([id, text, author](const std::optional<AppStat>& row) {
        auto quotes = storedQuotes(row);
        quotes.append(models::Quote{id, text, author, std::nullopt});
        return withQuotes(quotes);
    });
}

Task<void> TaskRepository::updateQuote(QString id, QString text, QString author)
{
    const auto keep = _self();
    // Opens its own transaction instead of using _writeSettings so that it can leave early: an
    // unknown id returns before any write. The list read here is the one written back, since both
    // happen in this transaction.
    co_await m_db->transaction([id, text, author](sql::Executor& e) {
        auto quotes = storedQuotes(data::q::getAppStats(e));
        const auto found = std::find_if(quotes.begin(), quotes.end(), [&id](const models::Quote& q) { return q.id == id; });
        if (found == quotes.end())
            return Nothing{};
        found->text = text;
        found->author = author;
        _writeSettingsIn(e, [&quotes](const std::optional<AppStat>&) { return withQuotes(quotes); });
        return Nothing{};
    });
}

Task<void> TaskRepository::removeQuote(QString id)
{
    const auto keep = _self();
    co_await _writeSettings([id](const std::optional<AppStat>& row) {
        auto quotes = storedQuotes(row);
        quotes.removeIf([&id](const models::Quote& q) { return q.id == id; });
        return withQuotes(quotes);
    });
}

Task<void> TaskRepository::setQuoteShuffleHours(int hours)
{
    const auto keep = _self();
    // Hours outside the limits are moved to the nearest one rather than refused.
    const qint64 clamped = std::clamp(hours, models::kMinQuoteShuffleHours, models::kMaxQuoteShuffleHours);
    co_await _writeSettings([clamped](const std::optional<AppStat>&) {
        AppStatsCompanion c;
        c.quoteShuffleHours = std::optional<qint64>(clamped);
        return c;
    });
}

// ---- rewards and points ----

Task<void> TaskRepository::addReward(QString name, int cost)
{
    const auto keep = _self();
    const QString trimmed = name.trimmed();
    // A blank name or a cost below 1 is dropped without an error. The lower limit means that
    // redeeming a reward added here takes at least one point.
    if (trimmed.isEmpty() || cost < 1)
        co_return;
    const QString id = _newId();
    co_await _writeSettings([id, trimmed, cost](const std::optional<AppStat>& row) {
        auto rewards = storedRewards(row);
        rewards.append(models::Reward{id, trimmed, qint64(cost)});
        return withRewards(rewards);
    });
}

Task<void> TaskRepository::removeReward(QString id)
{
    const auto keep = _self();
    co_await _writeSettings([id](const std::optional<AppStat>& row) {
        auto rewards = storedRewards(row);
        rewards.removeIf([&id](const models::Reward& r) { return r.id == id; });
        return withRewards(rewards);
    });
}

// Spends the cost and leaves the reward in the list, so it can be redeemed again. With 50 points
// and a cost of 30 the first call leaves 20 and gives true; the second finds 20 < 30 and gives
// false. An unknown id also gives false, and neither refusal writes anything.
Task<bool> TaskRepository::redeemReward(QString id)
{
    const auto keep = _self();
    // The balance check and the spend are one transaction: two quick redeems
    // can never spend the same points twice.
    co_return co_await m_db->transaction([id](sql::Executor& e) {
        const auto row = data::q::getAppStats(e);
        const auto rewards = storedRewards(row);
        const auto found =
            std::find_if(rewards.cbegin(), rewards.cend(), [&id](const models::Reward& r) { return r.id == id; });
        if (found == rewards.cend())
            return false;
        const qint64 points = row ? row->rewardPoints : 0;
        if (points < found->cost)
            return false;
        const qint64 left = points - found->cost;
        _writeSettingsIn(e, [left](const std::optional<AppStat>&) {
            AppStatsCompanion c;
            c.rewardPoints = left;
            return c;
        });
        return true;
    });
}

// For callers already in a transaction, so that the points are stored or rolled back together with
// the edit that earned them. The sum starts from the row handed to the callback, not from an
// earlier reading, and a missing row counts as 0.
void TaskRepository::_awardPointsIn(sql::Executor& e, int points)
{
    _writeSettingsIn(e, [points](const std::optional<AppStat>& row) {
        AppStatsCompanion c;
        c.rewardPoints = (row ? row->rewardPoints : 0) + qint64(points);
        return c;
    });
}

Task<void> TaskRepository::_awardPoints(int points)
{
    const auto keep = _self();
    co_await m_db->transaction([points](sql::Executor& e) {
        _awardPointsIn(e, points);
        return Nothing{};
    });
}

} // namespace tavrin::state
