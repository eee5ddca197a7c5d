/*
 * Checks how lanes become horizontal bands and how task blocks then become rectangles in them,
 * shaped by time, lane, priority, selection and an optional drag. The placement tests go through a
 * fixture with three 58 px bands and a view of 70 px an hour from 08:00, so an expected x is the
 * hours after 08:00 times 70. A culled block is missing from the result, so lookups by id can give
 * null.
 */
#include "support/test_env.h"
#include "widgets/timeline/block_placement.h"
#include "widgets/timeline/timeline_blocks.h"
#include "widgets/timeline/track_bands.h"

#include <gtest/gtest.h>

namespace tavrin::widgets {
namespace {

using test::at;
using test::lane;
using test::timelineBlock;

// Ids count from l1 while positions count from 0, so l3 is the third band and starts at 2 × 58 =
// 116.
QList<data::Track> lanes(int n)
{
    QList<data::Track> out;
    for (int i = 0; i < n; ++i)
        out.append(lane(QStringLiteral("l") + QString::number(i + 1), i));
    return out;
}

TEST(TrackBands, OneRowPerLaneAndLookups)
{
    const TrackBands bands = TrackBands::compute(lanes(5), 58);
    EXPECT_EQ(bands.totalHeight, 290);
    ASSERT_EQ(bands.bands.size(), 5);
    EXPECT_EQ(bands.bands[2].top, 116);
    // A y outside the bands gives the last one, above as well as below: -5, 290 and 1e6 all
    // resolve to band 4. A band owns its top edge but not its bottom, so 57.9 is in band 0 and 58
    // in band 1.
    struct Case {
        double y;
        int band;
    } cases[] = {{-5, 4}, {0, 0}, {57.9, 0}, {58, 1}, {289, 4}, {290, 4}, {1e6, 4}};
    for (const Case& c : cases)
        EXPECT_EQ(bands.bandForY(c.y)->lane.id, bands.bands[c.band].lane.id) << c.y;
    EXPECT_EQ(bands.bandForTrackId(QStringLiteral("l3"))->top, 116);
    EXPECT_FALSE(bands.bandForTrackId(QStringLiteral("gone")));
    EXPECT_FALSE(TrackBands::empty().bandForY(10));
    EXPECT_EQ(TrackBands::compute({}, 58), TrackBands::empty());
}

class PlacementTest : public ::testing::Test {
protected:
    BlockPlacement place(const QList<data::TaskBlock>& blocks, const DateTime& now = at(12),
                         const state::SelectionState& selection = {}, const BlockDrag* drag = nullptr)
    {
        return placeBlocks(blocks, bands, test::hourViewport(), selection, 58, now, drag);
    }
    // The pointer looks into p.blocks, so it must not outlive p. Null means that no block with
    // this id was placed.
    const PlacedBlock* find(const BlockPlacement& p, const char* id)
    {
        for (const PlacedBlock& b : p.blocks) {
            if (b.id == QLatin1String(id))
                return &b;
        }
        return nullptr;
    }

    TrackBands bands = TrackBands::compute(lanes(3), 58);
};

TEST_F(PlacementTest, PlacesByTimeAndLane)
{
    const BlockPlacement p = place({timelineBlock("a", at(13), at(14, 30), "l2")});
    ASSERT_EQ(p.blocks.size(), 1);
    // x is 5 h × 70 = 350 and the width 1.5 h × 70 = 105. The block keeps 3 px clear of its band
    // at top and bottom: 58 + 3 = 61, and 58 - 6 = 52 high.
    EXPECT_EQ(p.blocks[0].rect, QRectF(350, 61, 105, 52));
    EXPECT_EQ(p.rects.value("a"), p.blocks[0].rect);
    EXPECT_EQ(p.blockAt(QPointF(400, 80))->id, "a");
    EXPECT_EQ(p.blockAt(QPointF(400, 20)), nullptr);
}

TEST_F(PlacementTest, CullsBlocksFarOutsideTheView)
{
    // 05:05 ends 206 px left of the view, 05:10 198 px.
    const BlockPlacement p = place({timelineBlock("gone", at(4), at(5, 5)), timelineBlock("kept", at(4), at(5, 10)),
                                    timelineBlock("right", at(8) + Duration::fromSeconds(std::int64_t(1539.0 / 70 * 3600)),
                                                  at(23, 59)),
                                    timelineBlock("edge", at(8) + Duration::fromSeconds(std::int64_t(1537.0 / 70 * 3600)),
                                                  at(23, 59))});
    // The margin is about 200 px on both sides. The right-hand pair start at 1539 and 1537 px,
    // either side of 1338 + 200. Those starts fall on the next morning, after the 23:59 end, so
    // the left edge decides.
    EXPECT_FALSE(find(p, "gone"));
    EXPECT_TRUE(find(p, "kept"));
    EXPECT_FALSE(find(p, "right"));
    EXPECT_TRUE(find(p, "edge"));
}

TEST_F(PlacementTest, OddBlocksStillGetARectangle)
{
    const BlockPlacement p = place({timelineBlock("short", at(10), at(10, 0, 1)),
                                    timelineBlock("backwards", at(11), at(10)),
                                    timelineBlock("stray", at(9), at(10), "nowhere")});
    EXPECT_EQ(find(p, "short")->rect.width(), kMinBlockWidth);
    EXPECT_EQ(find(p, "backwards")->rect.width(), kMinBlockWidth);
    EXPECT_EQ(find(p, "stray")->rect.top(), 3); // the first lane
    EXPECT_TRUE(placeBlocks({timelineBlock("a", at(9), at(10))}, TrackBands::empty(), test::hourViewport(), {}, 58,
                            at(12))
                    .blocks.isEmpty());
}

TEST_F(PlacementTest, ActiveTasksRunOverToNowWithinTheirGrace)
{
    const auto active = [](const char* id, const char* priority) {
        data::TaskBlock b = timelineBlock(id, at(9), at(10));
        b.state = QStringLiteral("active");
        b.priority = QString::fromLatin1(priority);
        return b;
    };
    data::TaskBlock upcoming = timelineBlock("up", at(9), at(10));
    const BlockPlacement p = place({active("high", "high"), active("medium", "medium"), upcoming}, at(10, 20));
    // High has run on to now: 80 minutes × 70 / 60 = 93.333. overrunStart counts from the block's
    // own left edge, so the planned hour puts it at 70, although 10:00 lies at 140 in the view.
    EXPECT_NEAR(find(p, "high")->rect.width(), 93.333, 0.01);
    EXPECT_NEAR(*find(p, "high")->overrunStart, 70, 1e-9);
    EXPECT_NEAR(find(p, "medium")->rect.width(), 84, 1e-9); // grace ends 10:12
    EXPECT_FALSE(find(p, "up")->overrunStart);
    EXPECT_EQ(find(p, "up")->rect.width(), 70);
    EXPECT_EQ(drawnEnd(active("x", "high"), at(9, 30)), at(10)); // not yet over
}

TEST_F(PlacementTest, SelectionAndDragsShapeThePlacement)
{
    const QList<data::TaskBlock> blocks = {timelineBlock("a", at(9), at(10)), timelineBlock("b", at(11), at(12)),
                                           timelineBlock("c", at(13), at(14))};
    state::SelectionState selection{{"a"}};
    BlockDrag drag;
    drag.blockId = "a";
    drag.startBefore = at(9);
    drag.previewStart = at(9, 30);
    drag.previewEnd = at(10, 30);
    // Followers move by previewStart less startBefore, here 30 minutes: b goes from 11:00 to
    // 11:30, which is 3.5 h into the view. c is not listed and stays put.
    drag.rippleFollowers = {"b"};
    const BlockPlacement p = place(blocks, at(12), selection, &drag);
    EXPECT_TRUE(find(p, "a")->selected);
    EXPECT_TRUE(find(p, "b")->dimmed);
    EXPECT_EQ(find(p, "a")->rect.left(), 1.5 * 70);
    EXPECT_EQ(find(p, "b")->rect.left(), 3.5 * 70); // shifted with it
    EXPECT_EQ(find(p, "c")->rect.left(), 5 * 70);

    BlockDrag alone;
    alone.blockId = "c";
    alone.targetLane = "l3";
    // The temporary placement lives until the end of this statement, long enough for the pointer
    // that find returns.
    EXPECT_EQ(find(place(blocks, at(12), {}, &alone), "c")->rect.top(), 116 + 3);
}

} // namespace
} // namespace tavrin::widgets
