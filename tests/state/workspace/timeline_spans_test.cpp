// The spans the timeline reads at far zooms, by stretch of time, and the
// long blocks beside them, over a real store.
#include "state/repository/repository_fixture.h"

#include "state/repository/task_repository_provider.h"
#include "state/workspace/task_streams.h"
#include "state/workspace/timeline_spans.h"
#include "state/workspace/timeline_viewport.h"

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::state;
using tavrin::test::waitUntil;

namespace {

// Runs the span providers in a container whose repository is the fixture's own, so a block written
// with put reaches them through the store. Subscriptions are kept in subs for the whole test,
// which keeps the providers listened to between reads.
class TimelineSpans : public test::RepoTest {
protected:
    void SetUp() override
    {
        // The base goes first, because the override below takes the repository that the fixture
        // holds.
        RepoTest::SetUp();
        container = std::make_unique<ProviderContainer>(
            std::vector<Override>{taskRepositoryProvider.overrideWithValue(std::shared_ptr<TaskRepository>(repo))});
    }
    void TearDown() override
    {
        // Teardown runs from the user to the used: subscriptions, then the container, then the
        // store beneath them.
        subs.clear();
        container->dispose();
        RepoTest::TearDown();
    }

    // The spans of the stretch once loaded, listened to from now on.
    SpansPtr spansOf(const SpanBucketKey& key)
    {
        // A second call for the same key reuses the first subscription, so a stretch is listened
        // to once however often it is asked for.
        if (!listened.contains(key)) {
            listened.insert(key);
            subs.push_back(container->listen(blockSpansProvider(key), [](const AsyncValue<SpansPtr>&) {}));
        }
        // Stays null when the wait runs out without a value, which is why callers assert on the
        // result before they use it.
        SpansPtr out;
        waitUntil([&] {
            const AsyncValue<SpansPtr> v = container->read(blockSpansProvider(key));
            if (v.hasValue())
                out = v.value();
            return bool(out);
        });
        return out;
    }
    // The stretch of about 97 days (2 minutes times 2^16) holding 10 March 2025.
    static SpanBucketKey stretchOfMarch()
    {
        const std::int64_t size = 120'000LL << 16;
        // The key is a size and an index, and whole division finds the stretch that holds the
        // time. With a size of 7,864,320,000 ms, 10 March 2025 falls in number 221.
        return {size, at(8).millisecondsSinceEpoch() / size};
    }

    std::unique_ptr<ProviderContainer> container;
    std::vector<Subscription> subs;
    QSet<SpanBucketKey> listened;
};

// Six blocks are written and four come back: the deleted one and the unscheduled one are left out,
// though both lie within the stretch. They are written out of time order, so the order of the
// spans has to come from their starts.
TEST_F(TimelineSpans, AStretchHoldsTheLiveScheduledBlocksStartingInItByStartWithTheirDays)
{
    lane(QStringLiteral("l2"), 1);
    data::TaskBlock done = block("done", at(9), at(10));
    done.state = QStringLiteral("completed");
    done.colorValue = 0xFF112233;
    put(done);
    put("late", at(14), at(15), "l2");
    put("early", at(7), at(8));
    put("next-day", at(9, 0, 11), at(10, 0, 11), "l2");
    data::TaskBlock gone = block("gone", at(11), at(12));
    gone.deleted = true;
    put(gone);
    data::TaskBlock tray = block("tray", at(12), at(13));
    tray.unscheduled = true;
    put(tray);

    const SpansPtr spans = spansOf(stretchOfMarch());
    ASSERT_TRUE(spans);
    ASSERT_EQ(spans->spans.size(), 4u);
    QList<std::int64_t> starts;
    for (const BlockSpan& s : spans->spans)
        starts.append(s.start);
    EXPECT_EQ(starts, (QList<std::int64_t>{at(7).secondsSinceEpoch(), at(9).secondsSinceEpoch(),
                                           at(14).secondsSinceEpoch(), at(9, 0, 11).secondsSinceEpoch()}));
    // Index 1 is the block at 9, after the one at 7. It alone was given a state and a colour, so
    // it shows that both reach the span.
    const BlockSpan& d = spans->spans[1];
    EXPECT_EQ(d.end, at(10).secondsSinceEpoch());
    EXPECT_EQ(d.color, 0xFF112233u);
    EXPECT_EQ(d.state, models::BlockState::completed);
    // A span holds its lane as an index into the list of lane names that comes with the stretch.
    EXPECT_EQ(spans->lanes[d.lane], "default");
    EXPECT_EQ(spans->lanes[spans->spans[2].lane], "l2");
    // Each span picks its own block, and one gone since picks none.
    QStringList picked;
    for (const BlockSpan& s : spans->spans)
        picked.append(test::await(blockIdOfSpan(repo, s.row)).value_or(QString()));
    EXPECT_EQ(picked, (QStringList{"early", "done", "late", "next-day"}));
    data::TaskBlock dropped = *row("late");
    dropped.deleted = true;
    put(dropped);
    // The spans in hand were read before the deletion and still hold the row of "late"; looking it
    // up now must give no id.
    EXPECT_FALSE(test::await(blockIdOfSpan(repo, spans->spans[2].row)));

    ASSERT_EQ(spans->days.size(), 2);
    // The 10th counts 3 live blocks, 1 of them completed; the 11th counts 1 and none completed.
    EXPECT_EQ(spans->days[0], (models::DayDensity{at(0), 3, 1}));
    EXPECT_EQ(spans->days[1], (models::DayDensity{at(0, 0, 11), 1, 0}));
}

TEST_F(TimelineSpans, AStretchReadInSharesMissesNothingAndFollowsWrites)
{
    // One block at the start of every day of the stretch and one at its
    // last second: shares meet at day boundaries and at odd seconds.
    const SpanBucketKey key = stretchOfMarch();
    const DateTime first = DateTime::fromMillisecondsSinceEpoch(key.startMs());
    // The end of a stretch is not part of it, so its last whole second begins 1000 ms before.
    const DateTime last = DateTime::fromMillisecondsSinceEpoch(key.endMs() - 1000);
    int n = 0;
    // Steps of 23 hours shift the time of day by an hour each time, so the starts do not keep to
    // one hour. Over 7,864,319 seconds, steps of 82,800 give 95 blocks, b0 to b94.
    for (DateTime t = first; t < last; t = t + Duration::fromHours(23)) {
        put(QStringLiteral("b%1").arg(n++), t, t + Duration::fromMinutes(30));
    }
    put("last", last, last + Duration::fromMinutes(30));
    // Starts exactly at the end of the stretch and so belongs to the next one; the count of n + 1
    // takes in "last" but not this block.
    put("after", last + Duration::fromSeconds(1), last + Duration::fromMinutes(30));
    SpansPtr spans = spansOf(key);
    ASSERT_TRUE(spans);
    EXPECT_EQ(int(spans->spans.size()), n + 1);
    EXPECT_TRUE(std::is_sorted(spans->spans.begin(), spans->spans.end(),
                               [](const BlockSpan& a, const BlockSpan& b) { return a.start < b.start; }));
    int counted = 0;
    for (const models::DayDensity& d : spans->days)
        counted += d.count;
    // The day figures must add up to the same total, so a day cut between two shares is neither
    // lost nor counted twice.
    EXPECT_EQ(counted, n + 1);

    // A write that moves a block out of the stretch reads it again.
    data::TaskBlock moved = *row("b0");
    // Both start and end go before the stretch, which leaves n of the n + 1 spans.
    moved.start = first - Duration::fromDays(1);
    moved.end = moved.start + Duration::fromMinutes(30);
    put(moved);
    ASSERT_TRUE(waitUntil([&] {
        const AsyncValue<SpansPtr> v = container->read(blockSpansProvider(key));
        return v.hasValue() && int(v.value()->spans.size()) == n;
    }));
}

TEST_F(TimelineSpans, LongBlocksAreTheOnesAtLeastTheLeastLengthOverlappingTheWindow)
{
    put("short", at(9), at(10));
    put("day", at(0), at(0, 0, 11));
    put("week", at(0, 0, 5), at(0, 0, 12));
    put("before", at(0, 0, 1), at(0, 0, 8));
    put("far", at(0, 0, 20), at(0, 0, 27));
    // The window runs from the 9th to the 12th and the least length is 16,384 s, about four and a
    // half hours. "short" has only 3600 s, "before" ends on the 8th and "far" starts on the 20th.
    const LongBlocksKey key{at(0, 0, 9).millisecondsSinceEpoch(), at(0, 0, 12).millisecondsSinceEpoch(), 16384};
    subs.push_back(container->listen(longBlocksProvider(key), [](const AsyncValue<QList<data::TaskBlock>>&) {}));
    QStringList ids;
    ASSERT_TRUE(waitUntil([&] {
        const AsyncValue<QList<data::TaskBlock>> v = container->read(longBlocksProvider(key));
        // The lambda runs again on each poll, so ids from an earlier round are dropped first.
        ids.clear();
        if (v.hasValue())
            for (const data::TaskBlock& b : v.value())
                ids.append(b.id);
        return v.hasValue();
    }));
    // "week" starts on the 5th and "day" on the 10th, so the earlier start comes first although it
    // was written second.
    EXPECT_EQ(ids, (QStringList{"week", "day"}));
}

TEST(SpanWindow, TheStretchesAreTheVisibleRangeBucketsAndTheLeastLengthIsAPowerOfTwo)
{
    struct Case {
        double pps;
        std::int64_t least; // seconds
    };
    // The least length is the largest power of two within the seconds that 3 px cover: 13,957 lies
    // between 8192 and 16,384, so 8192 is taken.
    const Case cases[] = {
        {0.00021494708994708995, 8192},     // Weeks: 3 px are 13,957 s
        {0.00005401234567901235, 32768},    // Months: 55,543 s
        {0.000005707762557077626, 524288},  // Years: 525,600 s
    };
    for (const Case& c : cases) {
        TimelineViewport v;
        v.viewStart = DateTime::local(2025, 3, 10, 8);
        v.pixelsPerSecond = c.pps;
        v.viewportWidth = 1338;
        const SpanWindow w = spanWindowFor(v);
        const BlockRangeKey range = blockRangeKeyFor(v);
        EXPECT_EQ(w.buckets[0].startMs(), range.bucketStartMs) << c.pps;
        EXPECT_EQ(w.buckets[1].startMs(), w.buckets[0].endMs()) << c.pps;
        EXPECT_EQ(w.buckets[2].endMs(), range.bucketEndMs) << c.pps;
        EXPECT_EQ(w.longBlocks.minSeconds, c.least) << c.pps;
        EXPECT_LE(double(w.longBlocks.minSeconds) * c.pps, kRunWidth) << c.pps;
        EXPECT_TRUE(drawsSpans(c.pps));
    }
    // At 90 px a day the scale is too fine for spans, while the three coarser scales above all
    // draw them.
    EXPECT_FALSE(drawsSpans(0.0010416666666666667)); // Days
}

TEST(SpanWindow, ADaySplitBetweenTwoStretchesCountsOnce)
{
    const DateTime day = DateTime::local(2025, 3, 10);
    auto a = std::make_shared<BlockSpans>();
    a->days = {{day - Duration::fromDays(1), 2, 0}, {day, 1, 1}};
    auto b = std::make_shared<BlockSpans>();
    b->days = {{day, 3, 0}, {day.addDays(1), 1, 0}};
    // The day in both stretches is added up figure by figure, 1 + 3 and 1 + 0, and the null
    // stretch between them is passed over.
    EXPECT_EQ(daysOf({a, nullptr, b}),
              (QList<models::DayDensity>{{day - Duration::fromDays(1), 2, 0}, {day, 4, 1}, {day.addDays(1), 1, 0}}));
}

} // namespace
