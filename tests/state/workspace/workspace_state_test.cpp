/*
 * Exercises the workspace providers over a real store: viewport, clock, selection, view lens,
 * playhead notes, moodboard, toolbar channels, range keys and task streams. Tests change state
 * through notifiers or repository writes and read it back from the same container. Time moves only
 * when a test advances the fixed clock and then fires the manual ticker, in that order. Store
 * results arrive later and are waited for, while counts of notifications are taken after the event
 * loop has been drained.
 */
#include "state/repository/repository_fixture.h"

#include "models/time/time_scale.h"
#include "platform/reactive/provider_scope.h"
#include "state/online/cospaces.h"
#include "state/repository/task_repository_provider.h"
#include "state/workspace/moodboard_state.h"
#include "state/workspace/task_streams.h"
#include "state/workspace/timeline_viewport.h"
#include "state/workspace/toolbar_channels.h"
#include "state/workspace/workspace_state.h"
#include "wait.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tavrin;
using namespace tavrin::state;
using models::ViewLens;

namespace {

// Monday 10 March 2025, 08:00 local, as the repository tests.
const DateTime kNow = DateTime::local(2025, 3, 10, 8, 0);

// Joins the fixture's repository with a ticker that fires only on demand, so clock ticks happen
// where a test asks for them. Both enter the container as overrides, which leaves the other
// providers as they are.
class WorkspaceTest : public test::RepoTest {
protected:
    void SetUp() override
    {
        // The base is set up first, since the overrides below take its repository.
        RepoTest::SetUp();
        ticker = std::make_shared<ManualTicker>();
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            taskRepositoryProvider.overrideWithValue(std::shared_ptr<TaskRepository>(repo)),
            clockTickerProvider.overrideWithValue(std::shared_ptr<Ticker>(ticker))});
    }
    void TearDown() override
    {
        // The container goes before the repository fixture, because its providers still read from
        // that store.
        container->dispose();
        RepoTest::TearDown();
    }

    // Changes go through the notifier and view() reads the state anew, so a viewport kept in a
    // variable does not follow later changes.
    TimelineViewportNotifier& viewport() { return container->read(timelineViewportProvider.notifier()); }
    TimelineViewport view() { return container->read(timelineViewportProvider); }

    template <typename P>
    auto valueOf(const P& provider)
    {
        // A failed wait is only recorded here: ASSERT_TRUE returns without a value and so cannot
        // stand in a function that returns one.
        EXPECT_TRUE(test::waitUntil([&] { return container->read(provider).hasValue(); }));
        return container->read(provider).value();
    }

    std::shared_ptr<ManualTicker> ticker;
    std::unique_ptr<ProviderContainer> container;
};

// ---- viewport ----

TEST(TimelineViewportFollow, LayoutsByWidthTouchAndTasks)
{
    const DateTime now = kNow;
    const DateTime midnight = now.dateOnly();

    // With tasks, a wide view spans two days and puts midnight a tenth of the way in: 1600 px give
    // 800 px a day, with midnight at 160.
    const auto withTasks = TimelineViewportNotifier::followViewport(true, 1600, false, now);
    EXPECT_DOUBLE_EQ(withTasks.pixelsPerSecond, 800.0 / 86400);
    EXPECT_NEAR(withTasks.xFor(midnight), 160, 1e-9);
    EXPECT_TRUE(withTasks.autoFollow);

    // Without tasks the present time takes that place instead, here at 100 of 1000 px.
    const auto noTasks = TimelineViewportNotifier::followViewport(false, 1000, false, now);
    EXPECT_NEAR(noTasks.xFor(now), 100, 0.01);

    // Touch shows 12 hours with the present a quarter of the way in. The upper bound lets it stand
    // up to a minute further right, and a minute is 60 x 1000 / 43200, or 1.39 px.
    const auto touch = TimelineViewportNotifier::followViewport(true, 1000, true, now + Duration::fromSeconds(37));
    EXPECT_DOUBLE_EQ(touch.pixelsPerSecond, 1000.0 / 43200);
    const double touchX = touch.xFor(now + Duration::fromSeconds(37));
    EXPECT_GE(touchX, 250);
    EXPECT_LE(touchX, 251.4);

    // Compact views use the same quarter, 125 of 500 px. At 56 px an hour a minute is 0.93 px,
    // hence the bound of 126.
    const auto narrow = TimelineViewportNotifier::followViewport(true, 500, false, now + Duration::fromSeconds(59));
    EXPECT_NEAR(narrow.pixelsPerSecond * 3600, 56, 1e-9);
    const double narrowX = narrow.xFor(now + Duration::fromSeconds(59));
    EXPECT_GE(narrowX, 125);
    EXPECT_LE(narrowX, 126);

    // 599 px is compact (56 px an hour, at least four hours), 600 px spans two days.
    EXPECT_NEAR(TimelineViewportNotifier::followViewport(true, 599, false, now).pixelsPerSecond * 3600, 56, 1e-9);
    // 56 px an hour would show less than two hours in 100 px, so the floor of four hours, 14,400
    // s, sets the scale.
    EXPECT_NEAR(TimelineViewportNotifier::followViewport(true, 100, false, now).pixelsPerSecond, 100.0 / 14400, 1e-12);
    EXPECT_DOUBLE_EQ(TimelineViewportNotifier::followViewport(true, 600, false, now).pixelsPerSecond, 300.0 / 86400);
}

TEST_F(WorkspaceTest, ViewportStartsFollowingAtTheDefaultWidthAndZoomsAndPans)
{
    // The start state is the follow layout for 1200 px, so midnight stands at a tenth, 120 px. The
    // figures further down rest on this width.
    EXPECT_EQ(view(), TimelineViewportNotifier::followViewport(true, 1200, false, kNow));
    EXPECT_NEAR(view().xFor(kNow.dateOnly()), 120, 1e-9);

    // A zoom by hand ends the following; only jumpToToday at the end brings it back.
    viewport().zoomToPps(0.5);
    EXPECT_FALSE(view().autoFollow);
    viewport().zoomInStep();
    EXPECT_EQ(view().pixelsPerSecond, 40);
    viewport().zoomInStep(); // stays at "Seconds"
    EXPECT_EQ(view().pixelsPerSecond, 40);

    viewport().setTouch(true);
    viewport().zoomToPps(0.5);
    viewport().zoomInStep();
    // With touch on, the step goes no finer than 0.25, and here it even comes down from the 0.5
    // set before.
    EXPECT_EQ(view().pixelsPerSecond, 0.25);
    viewport().setTouch(false);

    const DateTime start = kNow + Duration::fromHours(3);
    viewport().setVisibleRange(start, start + Duration::fromSeconds(10));
    // Ten seconds in 1200 px would need 120 px a second, but the scale stops at 80. The start is
    // kept and the end gives way, so 15 seconds are visible.
    EXPECT_EQ(view().pixelsPerSecond, 80);
    EXPECT_EQ(view().viewStart, start);
    EXPECT_EQ(view().viewEnd(), start + Duration::fromSeconds(15));

    viewport().zoomToPps(models::zoomPresets()[2].pixelsPerSecond);
    const DateTime before = view().viewStart;
    viewport().panByPixels(120);
    // A pan by positive pixels moves the view back in time. At this preset, 70 px an hour, 120 px
    // are 6171.4286 s, rounded to the nearest millisecond.
    EXPECT_EQ((before - view().viewStart).inMilliseconds(), 6171429);

    viewport().jumpToToday();
    EXPECT_TRUE(view().autoFollow);
}

TEST_F(WorkspaceTest, ViewportIgnoresValuesThatAreNotFinite)
{
    int heard = 0;
    auto sub = container->listen(timelineViewportProvider, [&](const TimelineViewport&) { ++heard; });
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const TimelineViewport at = view();
    viewport().zoomToPps(nan);
    viewport().zoomToPps(inf);
    viewport().setViewportWidth(nan);
    viewport().setViewportWidth(inf);
    viewport().panByPixels(nan);
    viewport().panByPixels(-inf);
    viewport().pinchStep(nan, 10, 2);
    viewport().zoomAtPixel(10, nan);
    // This number is finite, but no date lies that far away, so the pan is dropped whole like the
    // ones above.
    viewport().panByPixels(1e300);
    // Listeners may be told only once the event loop runs, so it is drained before the count is
    // taken as final.
    test::drainEvents(10);
    EXPECT_EQ(heard, 0);
    EXPECT_EQ(view(), at);

    // The same width twice publishes once.
    viewport().setViewportWidth(900);
    viewport().setViewportWidth(900);
    test::drainEvents(10);
    EXPECT_EQ(heard, 1);
}

TEST_F(WorkspaceTest, HistoryFloorStopsPansAndReclampsWhenItMovesLater)
{
    viewport().zoomToPps(models::zoomPresets()[2].pixelsPerSecond);
    const DateTime floor = view().viewStart - Duration::fromHours(1);
    viewport().setHistoryFloor(floor);
    // The view stands one hour after the floor, so a pan of five hours back is cut to one.
    viewport().panByDuration(-Duration::fromHours(5));
    EXPECT_EQ(view().viewStart, floor);
    // The view now rests on the old floor, two hours before the new one. Setting the floor must
    // move it by itself, without another pan.
    viewport().setHistoryFloor(floor + Duration::fromHours(2));
    EXPECT_EQ(view().viewStart, floor + Duration::fromHours(2));
}

TEST_F(WorkspaceTest, ClockGivesTheTimeAtOnceAndOnEveryTick)
{
    auto sub = container->listen(clockProvider, [](const AsyncValue<DateTime>&) {});
    // Read with no wait and no tick in between: listening alone already gives a first value.
    EXPECT_EQ(container->read(clockProvider).value(), kNow);
    // The clock is moved before the tick, because the tick is what makes the provider take up the
    // time.
    clock.fixed().advance(Duration::fromSeconds(1));
    ticker->fire();
    EXPECT_EQ(container->read(clockProvider).value(), kNow + Duration::fromSeconds(1));
}

// ---- selection and view modes ----

TEST_F(WorkspaceTest, SelectionKeepsOrderWithoutDuplicates)
{
    SelectionNotifier& sel = container->read(selectionProvider.notifier());
    int heard = 0;
    auto sub = container->listen(selectionProvider, [&](const SelectionState&) { ++heard; });
    // Clearing an empty selection changes nothing, so no listener is woken.
    sel.clear();
    test::drainEvents(5);
    EXPECT_EQ(heard, 0);

    // A repeated id keeps its first place, so b, a, b becomes b, a.
    EXPECT_EQ(sel.selectMany({"b", "a", "b"}).ids, QStringList({"b", "a"}));
    // Ids that are already selected keep their place and only new ones go to the end.
    EXPECT_EQ(sel.addMany({"a", "c"}).ids, QStringList({"b", "a", "c"}));
    test::drainEvents(5);
    EXPECT_EQ(heard, 2);
    // Equal states wake nobody, but a removal is heard even when none of
    // its ids was selected.
    sel.addMany({"a"});
    test::drainEvents(5);
    EXPECT_EQ(heard, 2);
    sel.removeIfPresent({"zz"});
    test::drainEvents(5);
    EXPECT_EQ(heard, 3);
    EXPECT_EQ(container->read(selectionProvider).ids, QStringList({"b", "a", "c"}));

    sel.selectOnly("a");
    // Toggling the only selected id empties the selection, which is then neither single nor multi
    // and has no sole id.
    sel.toggle("a");
    const SelectionState empty = container->read(selectionProvider);
    EXPECT_FALSE(empty.isSingle());
    EXPECT_FALSE(empty.isMulti());
    EXPECT_FALSE(empty.soleId());
}

TEST_F(WorkspaceTest, ViewLensAppliesWhatMatchesAndCapturesAllFour)
{
    EXPECT_EQ(captureViewLens(*container), (ViewLens{"timeline", "day", "start", false}));

    // Grouping is moved off its start value "day" first, so a lens that fell back to the default
    // would be noticed.
    container->read(boardGroupingProvider.notifier()).set(models::BoardGrouping::tag);
    // "month" is applied, while "Tag" with a capital leaves the grouping at tag. The lens's true
    // comes out as false in TableSort, so the two flags run opposite ways.
    applyViewLens(*container, ViewLens{"month", "Tag", "due", true});
    EXPECT_EQ(container->read(workspaceViewProvider), WorkspaceView::month);
    EXPECT_EQ(container->read(boardGroupingProvider), models::BoardGrouping::tag);
    EXPECT_EQ(container->read(tableSortProvider), TableSort("due", false));

    // "Board" matches no view because of its capital, so month stays. Fields without a value leave
    // the sort alone, and "priority" is still applied: each field stands for itself.
    applyViewLens(*container, ViewLens{"Board", "priority", std::nullopt, std::nullopt});
    EXPECT_EQ(container->read(workspaceViewProvider), WorkspaceView::month);
    EXPECT_EQ(container->read(boardGroupingProvider), models::BoardGrouping::priority);
    EXPECT_EQ(container->read(tableSortProvider), TableSort("due", false));
}

TEST_F(WorkspaceTest, PlayheadNotesCatchUpInOneTickAndHideAfterThreeSeconds)
{
    // The block runs from 07:35 to 08:15 and it is now 08:00. Ten minutes in was 07:45, halfway
    // 07:55 and fifteen minutes left is 08:00, so all of them are due by the first tick.
    const DateTime start = kNow - Duration::fromMinutes(25);
    put("running", start, start + Duration::fromMinutes(40));
    QStringList notes;
    // Firing at once records the empty state as "-", so the list shows that there was no note
    // before the tick.
    auto sub = container->listen(
        playheadNudgeProvider, [&](const std::optional<QString>& note) { notes.append(note.value_or("-")); },
        ListenOptions{.fireImmediately = true, .onError = {}});
    // The block arrives from the store later; a tick fired before then would find no active task
    // to measure.
    ASSERT_TRUE(test::waitUntil([&] { return container->read(activeTaskProvider).has_value(); }));
    clock.fixed().advance(Duration::fromSeconds(1));
    ticker->fire();
    ASSERT_TRUE(test::waitUntil([&] { return container->read(playheadNudgeProvider).has_value(); }));
    EXPECT_EQ(*container->read(playheadNudgeProvider), "15 minutes left — let's go");
    QStringList due;
    for (const models::PlayheadMilestone& m : models::milestonesFor(start, start + Duration::fromMinutes(40)))
        due.append(m.text);
    EXPECT_EQ(due, QStringList({"Started", "10m in", "Halfway there", "15 minutes left — let's go"}));
    // Every note missed passes through in order within the single tick, and the last one stays on
    // view.
    EXPECT_EQ(notes, QStringList({"-", "Started", "10m in", "Halfway there", "15 minutes left — let's go"}));

    // Still there after 2.5 s and gone within the next 1.5 s, which brackets the three seconds
    // without relying on exact timing.
    test::drainEvents(2500);
    EXPECT_TRUE(container->read(playheadNudgeProvider).has_value());
    ASSERT_TRUE(test::waitUntil([&] { return !container->read(playheadNudgeProvider).has_value(); }, 1500));
    clock.fixed().advance(Duration::fromSeconds(1));
    ticker->fire(); // nothing new is due
    EXPECT_FALSE(container->read(playheadNudgeProvider).has_value());
}

// ---- moodboard ----

TEST_F(WorkspaceTest, MoodboardZoomKeepsThePointAndCloseKeepsOnlyTheViewport)
{
    MoodboardController& board = container->read(moodboardControllerProvider.notifier());
    openBoard(*container, QStringLiteral("t1"));
    board.setViewSize({400, 200});
    // The zoom asked for is 8 but the scale stops at 4. To keep (200, 100) in place, the offset
    // becomes 200 - 4 x 200 = -600 and 100 - 4 x 100 = -300.
    const MoodboardState zoomed = board.zoomAt({200, 100}, 8);
    EXPECT_EQ(zoomed.viewport.scale, 4.0);
    EXPECT_EQ(zoomed.viewport.offset, (models::CanvasPoint{-600, -300}));

    // Selecting the item being edited leaves the editing on; selecting another item, or toggling
    // the edited one, ends it.
    board.beginEditing("c1");
    EXPECT_EQ(board.selectItem("c1").editingId, std::optional<QString>("c1"));
    EXPECT_FALSE(board.selectItem("c2").editingId);
    board.beginEditing("c1");
    board.toggleItemSelection("c1");
    EXPECT_FALSE(container->read(moodboardControllerProvider).editingId);

    closeBoard(*container);
    EXPECT_FALSE(container->read(moodboardOpenProvider));
    EXPECT_FALSE(container->read(openBoardBlockProvider));
    const MoodboardState closed = container->read(moodboardControllerProvider);
    EXPECT_EQ(closed.viewport, zoomed.viewport);
    EXPECT_FALSE(closed.hasSelection());
    // Undoing the viewport gives (0 + 600) / 4 = 150 and (0 + 300) / 4 = 75, the canvas point
    // under the view's origin. The middle of the 400 by 200 view would have given (200, 100), so
    // that size no longer counts after the close.
    EXPECT_EQ(board.dropPoint(), (models::CanvasPoint{150, 75}));
}

// ---- toolbar channels ----

TEST(ToolbarChannels, AWithdrawalNeverRemovesAnotherEditorsChannel)
{
    ProviderScope scope;
    ProviderContainer& c = scope.container();
    const ChannelOwner a = makeChannelOwner();
    const ChannelOwner b = makeChannelOwner();
    publishChannelLater(scope, canvasToolbarProvider, CanvasToolbarController{.owner = a});
    publishChannelLater(scope, canvasToolbarProvider, CanvasToolbarController{.owner = b});
    // This is the case of one editor replacing another: the old one withdraws after the new one
    // has published. The withdrawal names its owner and takes effect only if that owner still
    // holds the channel.
    withdrawChannelLater(scope, canvasToolbarProvider, a);
    EXPECT_FALSE(c.read(canvasToolbarProvider)); // nothing happens at once
    test::drainEvents(10);
    ASSERT_TRUE(c.read(canvasToolbarProvider));
    EXPECT_EQ(c.read(canvasToolbarProvider)->owner, b);

    // This form acts at once, so the channel is empty with no drain in between.
    withdrawChannel(c, canvasToolbarProvider, b);
    EXPECT_FALSE(c.read(canvasToolbarProvider));

    // Zero, one and several each have their own wording.
    EXPECT_EQ(pageLayoutTooltip(0), "Page layout — leave sections out");
    EXPECT_EQ(pageLayoutTooltip(1), "1 section left out of this page");
    EXPECT_EQ(pageLayoutTooltip(3), "3 sections left out of this page");
}

// There is nothing to compare here: the test passes if none of the steps fails on a disposed
// container.
TEST(ToolbarChannels, AWithdrawalAfterTheContainerWentIsSkipped)
{
    auto scope = std::make_unique<ProviderScope>();
    const ChannelOwner a = makeChannelOwner();
    publishChannel(scope->container(), pageLayoutToolbarProvider, PageLayoutController{.owner = a});
    // Queued while the container is still alive, so that it comes to run after the dispose on the
    // next line.
    withdrawChannelLater(*scope, pageLayoutToolbarProvider, a);
    scope->container().dispose();
    test::drainEvents(10);
    // The immediate form has to cope with a disposed container too, not only the queued one.
    withdrawChannel(scope->container(), pageLayoutToolbarProvider, a);
    scope.reset();
    test::drainEvents(10);
}

// ---- range keys ----

TimelineViewport viewAt(std::int64_t ms, double pps, double width)
{
    return TimelineViewport{DateTime::fromMillisecondsSinceEpoch(ms), pps, width, false};
}

TEST(BlockRangeKeys, BucketsByTheVisibleSpan)
{
    const double hours = models::zoomPresets()[2].pixelsPerSecond;
    const BlockRangeKey key = blockRangeKeyFor(viewAt(1700000000000, hours, 1000));
    // The range is the bucket that holds the view's start and one on either side. Buckets here are
    // 122,880,000 ms, two minutes times 2^10; the start falls in number 13,834, so the range
    // begins with 13,833.
    EXPECT_EQ(key.bucketStartMs, 1699799040000);
    EXPECT_EQ(key.bucketEndMs, 1700167680000);
    EXPECT_EQ(key.bucketEndMs - key.bucketStartMs, 3 * 122880000);
    // An hour later the start is still in the same bucket. Equal keys are what let small pans go
    // on using the same query.
    EXPECT_EQ(blockRangeKeyFor(viewAt(1700000000000 + 3600000, hours, 1000)), key);

    // Two days at 1200 px: k = 12.
    const BlockRangeKey twoDays = blockRangeKeyFor(viewAt(1700000000000, 1200.0 / 172800, 1200));
    EXPECT_EQ(twoDays.bucketEndMs - twoDays.bucketStartMs, 3 * 491520000LL);
    // Under a minute: two-minute buckets.
    const BlockRangeKey seconds = blockRangeKeyFor(viewAt(1700000000000, 40, 1200));
    EXPECT_EQ(seconds.bucketEndMs - seconds.bucketStartMs, 360000);
    // Before 1970 the bucket still holds the start.
    const BlockRangeKey early = blockRangeKeyFor(viewAt(-1, 40, 1200));
    // A start of -1 belongs to the bucket from -120,000 to 0, so the range begins at -240,000.
    // Division that rounds towards zero would pick the bucket after it.
    EXPECT_EQ(early, (BlockRangeKey{-240000, 120000}));
}

TEST_F(WorkspaceTest, RangeKeyLeftForGoodIsDisposedWithItsQuery)
{
    put("a", at(9), at(10));
    auto& conn = db->connection();
    BlockRangeKey shown;
    std::vector<Subscription> canvas;
    // The canvas: watches the key, then the blocks of that key.
    auto showKey = [&] {
        // The key is read before the old subscriptions are dropped, and the new ones are taken on
        // that same key, so key and blocks belong together.
        shown = container->read(visibleRangeKeyProvider);
        canvas.clear();
        canvas.push_back(container->listen(visibleRangeKeyProvider, [](const BlockRangeKey&) {}));
        canvas.push_back(container->listen(visibleBlocksProvider(shown), [](const AsyncValue<TaskList>&) {}));
    };
    viewport().setViewportWidth(1000);
    viewport().zoomToPps(models::zoomPresets()[2].pixelsPerSecond);
    showKey();
    const BlockRangeKey first = shown;
    EXPECT_EQ(valueOf(visibleBlocksProvider(first)).size(), 1);
    // Counted once the first key's blocks are loaded, so later counts can be compared with a
    // single range on view.
    const int baseline = conn.watchedQueryCount();

    viewport().panByDuration(Duration::fromHours(1));
    showKey();
    EXPECT_EQ(shown, first);

    // A bucket at this scale is a little over 34 hours, so a pan of two days is sure to reach
    // another one.
    viewport().panByDuration(Duration::fromDays(2)); // across a boundary: the last key stays
    showKey();
    const BlockRangeKey second = shown;
    ASSERT_NE(second, first);
    test::drainEvents(20);
    EXPECT_TRUE(container->exists(visibleBlocksProvider(first)));

    viewport().panByDuration(Duration::fromDays(2));
    showKey();
    ASSERT_NE(shown, second);
    test::drainEvents(20);
    // After the second change the first key lies two steps back and is let go, while the one just
    // left is kept for a quick return.
    EXPECT_FALSE(container->exists(visibleBlocksProvider(first)));
    EXPECT_TRUE(container->exists(visibleBlocksProvider(second)));
    EXPECT_LE(conn.watchedQueryCount(), baseline + 2); // current and last keys' blocks and markers at most
}

// ---- task streams ----

TEST(PropertySchemaOf, NamesAreOneInNormalForm)
{
    data::TaskBlock a;
    a.propertiesJson = QStringLiteral(R"([{"name":"  Due   Date","value":"2025-03-01"}])");
    data::TaskBlock b;
    b.propertiesJson = QStringLiteral(R"([{"name":"due date","value":"2025-04-01"}])");
    data::TaskBlock broken;
    broken.propertiesJson = QStringLiteral(R"([{"name":3}])");
    // The broken block stands between the two good ones, so its bad name must neither add an entry
    // nor stop the reading of what follows.
    const models::PropertySchema schema = propertySchemaOf({a, broken, b});
    EXPECT_EQ(schema.names, QStringList({"due date"}));
    // Lookup takes any spelling of the name, and the kind is date because both values read as
    // dates.
    EXPECT_EQ(schema.kindOf(u"Due Date"), models::PropertyKind::date);
}

TEST_F(WorkspaceTest, StreamsFollowEditsAndDeriveTheirFigures)
{
    // Kept to the end of the test, so that the providers stay listened to while the writes below
    // come through.
    auto subs = std::vector<Subscription>();
    subs.push_back(container->listen(hasAnyBlocksProvider, [](const AsyncValue<bool>&) {}));
    subs.push_back(container->listen(propertySchemaProvider, [](const models::PropertySchema&) {}));
    subs.push_back(container->listen(tagsInUseProvider, [](const AsyncValue<UseCounts>&) {}));
    subs.push_back(container->listen(existingBlockIdsProvider, [](const AsyncValue<TaskIdSet>&) {}));
    EXPECT_FALSE(valueOf(hasAnyBlocksProvider));
    EXPECT_TRUE(valueOf(existingBlockIdsProvider).isEmpty());
    EXPECT_TRUE(container->read(propertySchemaProvider).isEmpty());

    put("a", at(9), at(10));
    put("b", at(11), at(12));
    wait(repo->addTag("a", "home"));
    wait(repo->addTag("b", "home"));
    wait(repo->setProperty("b", "Status", "open"));
    ASSERT_TRUE(test::waitUntil([&] {
        const auto tags = container->read(tagsInUseProvider);
        // Each entry is a count and a name: both blocks carry "home", so there is one entry with
        // 2.
        return tags.hasValue() && tags.value() == UseCounts{{2, "home"}};
    }));
    ASSERT_TRUE(test::waitUntil([&] { return !container->read(propertySchemaProvider).isEmpty(); }));
    // The property was written as "Status" and is listed in lower case, the normal form that names
    // are compared in.
    EXPECT_EQ(container->read(propertySchemaProvider).names, QStringList({"status"}));
    EXPECT_TRUE(valueOf(hasAnyBlocksProvider));
    // valueOf is content with any value, even one from before the writes, so it is polled until
    // both ids are in.
    ASSERT_TRUE(test::waitUntil([&] { return valueOf(existingBlockIdsProvider).toSet() == QSet<QString>({"a", "b"}); }));
}

TEST_F(WorkspaceTest, DerivedHoldersFollowRemovalsRewritesAndRelinkedLanes)
{
    auto subs = std::vector<Subscription>();
    subs.push_back(container->listen(existingBlockIdsProvider, [](const AsyncValue<TaskIdSet>&) {}));
    subs.push_back(container->listen(propertySchemaProvider, [](const models::PropertySchema&) {}));
    subs.push_back(container->listen(personalBlocksProvider, [](const AsyncValue<TaskRows>&) {}));
    // Compares as sets, so the order in which ids arrive plays no part.
    const auto idsAre = [&](QSet<QString> want) {
        return test::waitUntil([&] { return container->read(existingBlockIdsProvider).hasValue() &&
                                            container->read(existingBlockIdsProvider).value().toSet() == want; });
    };
    const auto personalAre = [&](QStringList want) {
        return test::waitUntil([&] {
            const auto rows = container->read(personalBlocksProvider);
            if (!rows.hasValue())
                return false;
            QStringList ids;
            for (const auto& r : rows.value())
                ids.append(r.id);
            // Sorting takes the order of the rows out of the comparison, which means that callers
            // must give their ids sorted.
            ids.sort();
            return ids == want;
        });
    };
    const auto schemaNames = [&] { return container->read(propertySchemaProvider).names; };

    put("a", at(9), at(10));
    put("b", at(11), at(12));
    put("c", at(13), at(14));
    EXPECT_TRUE(idsAre({"a", "b", "c"}));
    EXPECT_TRUE(personalAre({"a", "b", "c"}));
    wait(repo->deleteBlock("b"));
    EXPECT_TRUE(idsAre({"a", "c"})) << "a removal";
    wait(repo->setTitle("a", "rewritten"));
    put("d", at(15), at(16));
    EXPECT_TRUE(idsAre({"a", "c", "d"})) << "a rewritten row keeps its id, an added one joins";

    wait(repo->setProperty("a", "Status", "open"));
    wait(repo->setProperty("c", "Effort", "3"));
    ASSERT_TRUE(test::waitUntil([&] { return schemaNames() == QStringList({"status", "effort"}); }));
    // No other block has this property, so its name must leave the schema, while "effort" from
    // block c stays.
    wait(repo->removeProperty("a", "Status"));
    EXPECT_TRUE(test::waitUntil([&] { return schemaNames() == QStringList({"effort"}); }))
        << schemaNames().join(u',').toStdString();

    // Linking a lane to a shared space takes its tasks out; unlinking puts them back.
    lane("shared", 1, QStringLiteral("space-1"));
    put("theirs", at(9), at(10), "shared");
    EXPECT_TRUE(personalAre({"a", "c", "d"}));
    // Only the lane is written here, not the block in it, so the personal list has to follow lanes
    // as well as blocks.
    lane("shared", 1, std::nullopt);
    EXPECT_TRUE(personalAre({"a", "c", "d", "theirs"}));
}

TEST_F(WorkspaceTest, PersonalAndCanvasLanesLeaveSharedSpacesOut)
{
    lane("shared", 1, QStringLiteral("space-1"));
    // A link made of spaces alone counts as none, so this lane stays among the personal ones.
    lane("blank", 2, QStringLiteral("   "));
    put("mine", at(9), at(10));
    put("theirs", at(9), at(10), "shared");
    auto subs = std::vector<Subscription>();
    subs.push_back(container->listen(personalBlocksProvider, [](const AsyncValue<TaskRows>&) {}));
    subs.push_back(container->listen(canvasTracksProvider, [](const AsyncValue<TrackList>&) {}));
    subs.push_back(container->listen(personalTracksProvider, [](const AsyncValue<TrackList>&) {}));

    // Ids are kept in the order given, so the comparisons below also check the order of the lanes.
    const auto ids = [](const auto& rows) {
        QStringList out;
        for (const auto& r : rows)
            out.append(r.id);
        return out;
    };
    EXPECT_EQ(ids(valueOf(personalBlocksProvider)), QStringList({"mine"}));
    EXPECT_EQ(ids(valueOf(personalTracksProvider)), QStringList({"default", "blank"}));
    EXPECT_EQ(ids(valueOf(canvasTracksProvider)), QStringList({"default", "blank"}));

    // With this space active and clan mode on, the canvas turns round: it shows the lane linked to
    // the space and leaves the personal ones out.
    container->read(activeCospaceIdProvider.notifier()).set(QStringLiteral("space-1"));
    // clan mode goes off whenever the active space changes, so it is switched on after
    container->read(clanModeProvider.notifier()).set(true);
    EXPECT_EQ(ids(valueOf(canvasTracksProvider)), QStringList({"shared"}));
}

} // namespace
