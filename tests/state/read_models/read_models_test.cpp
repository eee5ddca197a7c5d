#include "state/repository/repository_fixture.h"

#include "models/tasks/task_records.h"
#include "platform/base/debug_log.h"
#include "state/read_models/day_brief_providers.h"
#include "state/read_models/insight_providers.h"
#include "state/read_models/read_model_steps.h"
#include "state/read_models/statistics_providers.h"
#include "state/repository/task_repository_provider.h"
#include "state/settings/app_stats_provider.h"
#include "state/workspace/task_streams.h"
#include "state/workspace/timeline_viewport.h"
#include "state/workspace/workspace_state.h"
#include "support/test_env.h"
#include "wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <QCoroTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <tuple>

using namespace tavrin;
using namespace tavrin::state;
using models::BriefSlot;
using models::GapCandidate;

namespace {

// A manual ticker that remembers the periods asked of it.
class RecordingTicker final : public Ticker {
public:
    Subscription every(std::chrono::milliseconds period, std::function<void()> onTick) override
    {
        periods.append(period);
        return manual.every(period, std::move(onTick));
    }
    void fire() { manual.fire(); }

    ManualTicker manual;
    QList<std::chrono::milliseconds> periods;
};

class ReadModelsTest : public test::RepoTest {
protected:
    void SetUp() override
    {
        RepoTest::SetUp();
        previousSink = setDebugSink([this](const QString& line) { debugLines.append(line); });
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            taskRepositoryProvider.overrideWithValue(std::shared_ptr<TaskRepository>(repo)),
            clockTickerProvider.overrideWithValue(std::shared_ptr<Ticker>(std::make_shared<ManualTicker>())),
            liveSessionTickerProvider.overrideWithValue(std::shared_ptr<Ticker>(liveTicker)),
            minuteTickerProvider.overrideWithValue(std::shared_ptr<Ticker>(minuteTicker))});
    }
    void TearDown() override
    {
        subs.clear();
        container->dispose();
        setDebugSink(previousSink);
        RepoTest::TearDown();
    }

    // Keeps the holder alive (as a watching tile would) and gives the value
    // once it satisfies the condition.
    template <typename P>
    auto settled(const P& provider, std::function<bool(const typename P::Value&)> ok = {})
    {
        keep(provider);
        EXPECT_TRUE(test::waitUntil([&] {
            const auto v = container->read(provider);
            return !v.isLoading() && (!ok || ok(v));
        }));
        return container->read(provider);
    }
    template <typename P>
    void keep(const P& provider)
    {
        subs.push_back(container->listen(provider, [](const auto&) {}));
    }

    void storeStats(const std::function<void(data::AppStatsCompanion&)>& fill)
    {
        data::AppStatsCompanion c = data::appStatsInsert(QStringLiteral("singleton"));
        fill(c);
        wait(db->upsertAppStats(c));
    }

    data::TaskBlock completed(const QString& id, const DateTime& start, const DateTime& end)
    {
        auto b = block(id, start, end);
        b.state = QStringLiteral("completed");
        return b;
    }

    QString writeFile(const QString& name, qsizetype bytes)
    {
        const QString path = QDir(home.appSupport()).filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(bytes, 'v'));
        return path;
    }

    FixedClock& now() { return clock.fixed(); }

    std::shared_ptr<RecordingTicker> liveTicker = std::make_shared<RecordingTicker>();
    std::shared_ptr<RecordingTicker> minuteTicker = std::make_shared<RecordingTicker>();
    std::unique_ptr<ProviderContainer> container;
    std::vector<Subscription> subs;
    QStringList debugLines;
    DebugSink previousSink;
};

template <typename T>
T valueOf(const AsyncValue<T>& v)
{
    return v.value();
}

// ---- insights ----

TEST_F(ReadModelsTest, WithNoTasksEveryFigureIsEmptyOrZero)
{
    EXPECT_EQ(valueOf(settled(lastCompletedProvider)), std::nullopt);
    EXPECT_TRUE(valueOf(settled(trackBreakdownProvider)).isEmpty());
    const auto daily = valueOf(settled(dailyActivityProvider));
    ASSERT_EQ(daily.size(), 28);
    EXPECT_EQ(daily.last().day, at(0));
    EXPECT_EQ(daily.last().completed, 0);
    EXPECT_EQ(valueOf(settled(heatmapActivityProvider)).size(), 280);
    EXPECT_EQ(valueOf(settled(personalBestProvider)), std::nullopt);
    EXPECT_TRUE(valueOf(settled(chronicallyPushedProvider)).isEmpty());
    EXPECT_EQ(valueOf(settled(todayLoadProvider)), (TodayLoad{Duration(), false}));
    EXPECT_TRUE(valueOf(settled(onThisDayProvider)).isEmpty());
    EXPECT_EQ(valueOf(settled(liveSessionProvider)), std::nullopt);
    EXPECT_EQ(valueOf(settled(bestStreakProvider)), std::nullopt);
    EXPECT_EQ(valueOf(settled(combinedTaskStreakProvider)), 0);
    EXPECT_EQ(valueOf(settled(consistencyProvider)), std::nullopt);
    EXPECT_EQ(valueOf(settled(focusStatsProvider)), (FocusStats{}));
    EXPECT_EQ(valueOf(settled(levelProgressProvider)), models::LevelProgress::fromXp(0));
    EXPECT_EQ(valueOf(settled(earliestBlockStartProvider)), std::nullopt);
    EXPECT_EQ(container->read(timelineHistoryFloorProvider), std::nullopt);
    // Before the settings row exists.
    EXPECT_EQ(container->read(showUpProgressProvider), models::ShowUpProgress{});
    EXPECT_TRUE(container->read(ambientGlowEnabledProvider));
    EXPECT_TRUE(debugLines.isEmpty());
}

TEST_F(ReadModelsTest, LoadCountsTodaysPartOfEachTaskAndIsOverOnlyPastTenHours)
{
    put(QStringLiteral("night"), at(20, 0, 9), at(3)); // 3 h of it today
    put(QStringLiteral("day"), at(8), at(15, 1));
    const auto overByAMinute = valueOf(settled(todayLoadProvider));
    EXPECT_EQ(overByAMinute.load, Duration::fromHours(10) + Duration::fromMinutes(1));
    EXPECT_TRUE(overByAMinute.over);

    put(QStringLiteral("day"), at(8), at(15)); // exactly 10 hours
    const auto exactly = valueOf(settled(todayLoadProvider, [](const auto& v) { return !v.value().over; }));
    EXPECT_EQ(exactly.load, Duration::fromHours(10));

    // A run left open past midnight moves on to the new day with no write.
    now().set(at(0, 1, 11));
    minuteTicker->fire();
    EXPECT_EQ(valueOf(settled(todayLoadProvider, [](const auto& v) { return v.value().load == Duration(); })).load,
              Duration());
}

TEST_F(ReadModelsTest, TodaysFiguresRunAgainWhenTheDateChanges)
{
    put(completed(QStringLiteral("done"), at(9), at(10)));
    ASSERT_EQ(valueOf(settled(trackBreakdownProvider)).size(), 1);
    ASSERT_EQ(valueOf(settled(dailyActivityProvider)).last().completed, 1);

    // Another tick on the same day changes nothing; the next day does.
    now().set(at(23, 59));
    minuteTicker->fire();
    test::drainEvents();
    EXPECT_EQ(valueOf(settled(trackBreakdownProvider)).size(), 1);
    now().set(at(0, 0, 11));
    minuteTicker->fire();
    EXPECT_TRUE(valueOf(settled(trackBreakdownProvider, [](const auto& v) { return v.value().isEmpty(); })).isEmpty());
    const auto daily = valueOf(settled(dailyActivityProvider, [&](const auto& v) { return v.value().last().day == at(0, 0, 11); }));
    EXPECT_EQ(daily.last().completed, 0);
    EXPECT_EQ(daily[26].completed, 1);
}

TEST_F(ReadModelsTest, VoiceStorageCountsFilesDirectlyInTheFolderOncePerLife)
{
    writeFile(QStringLiteral("voice/a.m4a"), 1000);
    writeFile(QStringLiteral("voice/b.m4a"), 24);
    writeFile(QStringLiteral("voice/old/c.m4a"), 500);
    EXPECT_EQ(valueOf(settled(voiceStorageProvider)), (TaskRepository::StorageUsage{1024, 2}));

    // Task changes do not refresh it; a new life reads the folder afresh.
    writeFile(QStringLiteral("voice/d.m4a"), 1);
    put(QStringLiteral("t"), at(9), at(10));
    test::drainEvents();
    EXPECT_EQ(valueOf(container->read(voiceStorageProvider)), (TaskRepository::StorageUsage{1024, 2}));
    subs.clear();
    test::drainEvents();
    EXPECT_EQ(valueOf(settled(voiceStorageProvider)), (TaskRepository::StorageUsage{1025, 3}));
}

TEST_F(ReadModelsTest, LiveSessionFollowsTheClockEveryTwentySecondsAndKeepsItsValueWhenAReadFails)
{
    auto sprint = block(QStringLiteral("s1"), at(7, 50), at(8, 5));
    sprint.groupId = QStringLiteral("session");
    sprint.title = QStringLiteral("Deep work");
    put(sprint);
    const TaskRepository::LiveFocusSession running{0, QStringLiteral("Deep work"), 1};
    EXPECT_EQ(valueOf(settled(liveSessionProvider)), running);
    EXPECT_EQ(liveTicker->periods, QList<std::chrono::milliseconds>{std::chrono::seconds(20)});

    // A failed read adds nothing and says so on the debug line.
    wait(db->run([](sql::Executor& e) { e.exec(QStringLiteral("ALTER TABLE task_blocks RENAME TO hidden_blocks")); }));
    liveTicker->fire();
    ASSERT_TRUE(test::waitUntil([&] { return !debugLines.isEmpty(); }));
    EXPECT_TRUE(debugLines.first().startsWith(QStringLiteral("Tavrin: could not read the running focus session — ")))
        << debugLines.first().toStdString();
    EXPECT_EQ(container->read(liveSessionProvider), AsyncValue<std::optional<TaskRepository::LiveFocusSession>>::data(running));
    wait(db->run([](sql::Executor& e) { e.exec(QStringLiteral("ALTER TABLE hidden_blocks RENAME TO task_blocks")); }));

    // The session's end passes without a write: the next tick drops it.
    now().set(at(8, 5, 10));
    liveTicker->fire();
    EXPECT_EQ(valueOf(settled(liveSessionProvider, [](const auto& v) { return !v.value(); })), std::nullopt);

    // Dropped when unwatched: its timer stops.
    subs.clear();
    test::drainEvents();
    EXPECT_EQ(liveTicker->manual.running(), 0u);
}

TEST_F(ReadModelsTest, AFailedQueryEndsTheHolderAndIsWrittenToTheDebugLine)
{
    auto bad = block(QStringLiteral("bad"), at(6), at(7));
    bad.completedSegmentsJson = QStringLiteral("{not a list");
    put(bad);
    keep(focusStatsProvider);
    ASSERT_TRUE(test::waitUntil([&] { return container->read(focusStatsProvider).hasError(); }));
    ASSERT_EQ(debugLines.size(), 1);
    EXPECT_TRUE(debugLines.first().startsWith(QStringLiteral("Tavrin: could not read the focused time — ")))
        << debugLines.first().toStdString();

    // Nothing further until the holder is made again.
    put(QStringLiteral("bad"), at(6), at(7));
    test::drainEvents(100);
    EXPECT_TRUE(container->read(focusStatsProvider).hasError());
    EXPECT_EQ(debugLines.size(), 1);
    subs.clear();
    test::drainEvents();
    EXPECT_EQ(valueOf(settled(focusStatsProvider)), (FocusStats{}));
}

// ---- the holders' runs ----

namespace {

// Counts its runs; each reads the store's tasks after a pause, so that
// writes can come while it runs.
Task<int> countedRun(std::shared_ptr<TaskRepository> repo, std::shared_ptr<int> runs)
{
    ++*runs;
    QTimer pause;
    pause.setSingleShot(true);
    pause.start(150);
    co_await pause;
    co_return int((co_await repo->getAllBlocks()).size());
}

bool isHabit(const data::TaskBlock& row)
{
    return row.streakGroupId.has_value();
}

} // namespace

TEST_F(ReadModelsTest, AFigureRunsAgainForWritesOfTheRowsItReadsAndOnceForThoseThatCameDuringARun)
{
    auto runs = std::make_shared<int>(0);
    const StreamProvider<int> habits = read_models::changeQueryProvider<int>(
        QStringLiteral("habitsProbe"), QStringLiteral("the habits probe"),
        [runs](std::shared_ptr<TaskRepository> r) { return countedRun(r, runs); }, read_models::AboutToday::no, isHabit);
    const auto habit = [](const QString& id, int hour) {
        auto b = block(id, at(hour), at(hour + 1));
        b.streakGroupId = QStringLiteral("walks");
        return b;
    };
    put(habit(QStringLiteral("h0"), 6));
    EXPECT_EQ(valueOf(settled(habits)), 1);
    EXPECT_EQ(*runs, 1);

    // Rows it does not read, new or changed: no run.
    put(QStringLiteral("plain"), at(9), at(10));
    put(QStringLiteral("plain"), at(11), at(12));
    test::drainEvents(400);
    EXPECT_EQ(*runs, 1);
    EXPECT_EQ(valueOf(container->read(habits)), 1) << "the figure as the last run left it";

    struct Case {
        const char* what;
        std::function<void()> write;
        int tasks;
    };
    const Case cases[] = {
        {"a new row it reads", [&] { put(habit(QStringLiteral("h1"), 13)); }, 3},
        {"a row that stops being one it reads", [&] { put(QStringLiteral("h1"), at(13), at(14)); }, 3},
        {"a row that becomes one", [&] { put(habit(QStringLiteral("plain"), 11)); }, 3},
        {"a row it reads, deleted", [&] {
             auto gone = habit(QStringLiteral("h0"), 6);
             gone.deleted = true;
             put(gone);
         }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = *runs;
        c.write();
        EXPECT_EQ(valueOf(settled(habits, [&](const auto& v) { return v.value() == c.tasks; })), c.tasks);
        test::drainEvents(400);
        EXPECT_EQ(*runs, before + 1);
    }

    // Ten writes while a run is under way: one run after it, over all of them.
    const int before = *runs;
    put(habit(QStringLiteral("burst0"), 15));
    for (int i = 1; i < 10; ++i)
        put(habit(QStringLiteral("burst%1").arg(i), 15 + i % 8));
    EXPECT_EQ(valueOf(settled(habits, [](const auto& v) { return v.value() == 12; })), 12);
    test::drainEvents(400);
    EXPECT_LE(*runs, before + 2);
}

// ---- statistics ----

TEST_F(ReadModelsTest, LevelAddsFocusedDaysOpenDaysAndHalfTheRepeatCompletions)
{
    auto focused = completed(QStringLiteral("f"), at(5), at(9));
    focused.streakGroupId = QStringLiteral("habit");
    // 3 h 0 min 50 s: 180 whole minutes.
    focused.completedSegmentsJson = models::encodeCompletedSegments({{at(5), at(8) + Duration::fromSeconds(50)}});
    put(focused);
    for (const char* id : {"r1", "r2"}) {
        auto again = completed(QString::fromLatin1(id), at(9), at(10, 0, 8));
        again.streakGroupId = QStringLiteral("habit");
        put(again);
    }
    storeStats([](data::AppStatsCompanion& c) { c.totalOpenDays = qint64(4); });

    // 0.125 + 4 + 1.5 = 5.625 points: level 3, 0.625 into a span of 4.
    const models::LevelProgress expected{3, 0.625, 4};
    EXPECT_EQ(valueOf(settled(levelProgressProvider, [&](const auto& v) { return v.value() == expected; })), expected);

    // A fourth completion is half a point more.
    auto fourth = completed(QStringLiteral("r3"), at(9, 0, 7), at(10, 0, 7));
    fourth.streakGroupId = QStringLiteral("habit");
    put(fourth);
    EXPECT_DOUBLE_EQ(valueOf(settled(levelProgressProvider, [](const auto& v) { return v.value().intoLevel > 0.7; }))
                         .intoLevel,
                     1.125);
}

TEST_F(ReadModelsTest, HistoryFloorIsTwoWeeksBeforeTheEarlierOfTheFirstShowUpDayAndTheFirstTask)
{
    test::ScopedTimeZone berlin("Europe/Berlin");
    now().set(DateTime::local(2025, 3, 10, 9, 0));
    wait(repo->recordAppOpen()); // the first show-up day
    now().set(DateTime::local(2025, 3, 12, 9, 0));
    put(QStringLiteral("first"), DateTime::local(2025, 3, 3, 9, 30), DateTime::local(2025, 3, 3, 10, 0));
    keep(timelineHistoryFloorProvider);
    settled(earliestBlockStartProvider);
    ASSERT_TRUE(test::waitUntil([&] {
        const AppStatsValue stats = container->read(appStatsProvider);
        return appStatsRow(stats) && appStatsRow(stats)->showUpDaysJson;
    }));

    const DateTime floor = DateTime::local(2025, 2, 17);
    EXPECT_EQ(container->read(timelineHistoryFloorProvider), floor);
    EXPECT_EQ(container->read(showUpProgressProvider).thisWeek, 1);

    // The canvas hands the floor on: no pan goes below it.
    auto& viewport = container->read(timelineViewportProvider.notifier());
    viewport.setHistoryFloor(container->read(timelineHistoryFloorProvider));
    viewport.panByDuration(-Duration::fromDays(365));
    EXPECT_EQ(container->read(timelineViewportProvider).viewStart, floor);

    // Unreadable show-up days leave the floor to the task and the empty progress.
    put(QStringLiteral("first"), DateTime::local(2025, 3, 20, 9, 30), DateTime::local(2025, 3, 20, 10, 0));
    storeStats([](data::AppStatsCompanion& c) { c.showUpDaysJson = std::optional<QString>("{oops"); });
    ASSERT_TRUE(test::waitUntil(
        [&] { return container->read(timelineHistoryFloorProvider) == DateTime::local(2025, 3, 6); }));
    EXPECT_EQ(container->read(showUpProgressProvider), models::ShowUpProgress{});
}

TEST_F(ReadModelsTest, SelectionKeysAreSortedAndTheSharedGroupFollowsTheTasks)
{
    EXPECT_EQ(groupSelectionKey({QStringLiteral("b"), QStringLiteral("a")}), QStringLiteral("a,b"));
    EXPECT_EQ(groupSelectionKey({QStringLiteral("a"), QStringLiteral("b")}), QStringLiteral("a,b"));
    EXPECT_EQ(groupSelectionKey({}), QString());

    // The empty key has its answer at once, without a query.
    keep(sharedGroupIdProvider(QString()));
    EXPECT_EQ(container->read(sharedGroupIdProvider(QString())),
              AsyncValue<std::optional<QString>>::data(std::nullopt));

    for (const char* id : {"a", "b"}) {
        auto t = block(QString::fromLatin1(id), at(9), at(10));
        t.groupId = QStringLiteral("g");
        put(t);
    }
    const QString key = groupSelectionKey({QStringLiteral("b"), QStringLiteral("a")});
    EXPECT_EQ(valueOf(settled(sharedGroupIdProvider(key))), QStringLiteral("g"));
    put(QStringLiteral("c"), at(11), at(12));
    EXPECT_EQ(valueOf(settled(sharedGroupIdProvider(QStringLiteral("a,b,c")))), std::nullopt);
    auto moved = block(QStringLiteral("b"), at(9), at(10));
    moved.groupId = QStringLiteral("other");
    put(moved);
    EXPECT_EQ(valueOf(settled(sharedGroupIdProvider(key), [](const auto& v) { return !v.value(); })), std::nullopt);
}

// ---- day brief, gaps and stacks ----

TEST_F(ReadModelsTest, GapFinderOffersFreeSlotsForTheSelectedTaskOnlyWhileItIsTheTool)
{
    put(QStringLiteral("early"), at(8, 30), at(9, 10));
    put(QStringLiteral("long"), at(9, 30), at(11));
    put(QStringLiteral("sel"), at(11, 10), at(11, 55));
    settled(allBlocksProvider);
    container->read(timelineViewportProvider.notifier()).setVisibleRange(at(8), at(12));
    ASSERT_DOUBLE_EQ(container->read(timelineViewportProvider).pixelsPerSecond, 1.0 / 12);
    container->read(selectionProvider.notifier()).selectOnly(QStringLiteral("sel"));

    int published = 0;
    subs.push_back(container->listen(gapCandidatesProvider, [&](const QList<GapCandidate>&) { ++published; }));
    EXPECT_TRUE(container->read(gapCandidatesProvider).isEmpty());
    container->read(timelineViewportProvider.notifier()).panByPixels(-60);
    container->read(timelineViewportProvider.notifier()).panByPixels(60);
    test::drainEvents(10);
    EXPECT_EQ(published, 0); // a pan with the tool off publishes nothing

    container->read(timelineToolProvider.notifier()).set(TimelineTool::gapFinder);
    // The selected task is not busy time for itself. The rows are indexed on
    // the pool, so the first slots come a moment after the tool.
    ASSERT_TRUE(test::waitUntil(
        [&] { return container->read(gapCandidatesProvider) == QList<GapCandidate>{{at(11), at(11, 45)}}; }));

    // Several tasks or none selected: nothing.
    container->read(selectionProvider.notifier()).selectMany({QStringLiteral("sel"), QStringLiteral("early")});
    EXPECT_TRUE(container->read(gapCandidatesProvider).isEmpty());
    container->read(selectionProvider.notifier()).selectOnly(QStringLiteral("sel"));
    // A pan recomputes them over the new window.
    const int before = published;
    container->read(timelineViewportProvider.notifier()).panByDuration(Duration::fromHours(-1));
    EXPECT_EQ(container->read(gapCandidatesProvider), (QList<GapCandidate>{{at(7), at(7, 45)}}));
    test::drainEvents(10);
    EXPECT_GT(published, before);
    // A write reaches them too.
    put(QStringLiteral("later"), at(7), at(7, 30));
    EXPECT_TRUE(test::waitUntil(
        [&] { return container->read(gapCandidatesProvider) == QList<GapCandidate>{{at(7, 30), at(8, 15)}}; }));

    // Turned off, it is empty again.
    container->read(timelineToolProvider.notifier()).set(TimelineTool::select);
    EXPECT_TRUE(container->read(gapCandidatesProvider).isEmpty());
}

TEST_F(ReadModelsTest, DayBriefMovesOnWithTheClockWithoutAWrite)
{
    put(QStringLiteral("soon"), at(8) + Duration::fromSeconds(20), at(9));
    keep(dayBriefsProvider(BriefSlot::now));
    ASSERT_TRUE(test::waitUntil([&] { return !container->read(dayBriefsProvider(BriefSlot::ahead)).isEmpty() &&
                                             container->read(dayBriefsProvider(BriefSlot::ahead)).first().taskId; }));
    EXPECT_EQ(container->read(dayBriefsProvider(BriefSlot::now)).first().taskId, std::nullopt);
    EXPECT_EQ(minuteTicker->periods, QList<std::chrono::milliseconds>{std::chrono::seconds(30)});

    now().set(at(8) + Duration::fromSeconds(30));
    minuteTicker->fire();
    const auto lines = container->read(dayBriefsProvider(BriefSlot::now));
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.first().label, QStringLiteral("NOW"));
    EXPECT_EQ(lines.first().taskId, QStringLiteral("soon"));
    for (const auto& line : lines)
        EXPECT_EQ(line.slot, BriefSlot::now);
}

TEST_F(ReadModelsTest, GroupGapsAndSiblingsFollowTheTasks)
{
    for (const auto& [id, from, to] : {std::tuple{"a", 9, 10}, std::tuple{"b", 11, 12}}) {
        auto t = block(QString::fromLatin1(id), at(from), at(to));
        t.trackId = QStringLiteral("default");
        t.groupId = QStringLiteral("g");
        put(t);
    }
    put(QStringLiteral("loose"), at(13), at(14));
    settled(allBlocksProvider, [](const auto& v) { return v.value().size() == 3; });
    EXPECT_EQ(container->read(groupGapsProvider),
              (QList<models::GroupGap>{{at(10), at(11), QStringLiteral("g"), QStringLiteral("default")}}));
    const auto group = groupSiblingsProvider(QStringLiteral("g"));
    keep(group);
    ASSERT_TRUE(test::waitUntil([&] { return container->read(group).size() == 2; }));
    const auto siblings = container->read(group);
    EXPECT_EQ(siblings[0].id, QStringLiteral("a"));
    EXPECT_EQ(siblings[1].id, QStringLiteral("b"));
    EXPECT_TRUE(container->read(groupSiblingsProvider(QStringLiteral("nobody"))).isEmpty());
    EXPECT_TRUE(container->read(groupSiblingsProvider(std::nullopt)).isEmpty());

    // A write outside the group hands back the same list; one inside is taken.
    wait(repo->setTitle(QStringLiteral("loose"), QStringLiteral("Elsewhere")));
    settled(allBlocksProvider, [](const auto& v) { return v.value().size() == 3 && v.value().at(2).title == QStringLiteral("Elsewhere"); });
    test::drainEvents(20);
    EXPECT_TRUE(container->read(group).isSharedWith(siblings));
    wait(repo->setTitle(QStringLiteral("b"), QStringLiteral("Renamed")));
    ASSERT_TRUE(test::waitUntil([&] {
        const auto now = container->read(group);
        return now.size() == 2 && now[1].title == QStringLiteral("Renamed");
    }));
    auto leaving = *row(QStringLiteral("a"));
    leaving.groupId.reset();
    put(leaving);
    ASSERT_TRUE(test::waitUntil([&] { return container->read(group).size() == 1; }));
    EXPECT_EQ(container->read(group).at(0).id, QStringLiteral("b"));
}

TEST_F(ReadModelsTest, StackOfABlockCountsItsMembersAndIsNoneForAMissingStack)
{
    put(QStringLiteral("a"), at(9), at(10));
    put(QStringLiteral("b"), at(11), at(12));
    const data::HabitStack stack = wait(repo->createStack(QStringLiteral("Morning"), {QStringLiteral("a"), QStringLiteral("b")}));
    const auto summary = valueOf(settled(stackForBlockProvider(QStringLiteral("a")), [](const auto& v) { return v.value().has_value(); }));
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->members, 2);
    EXPECT_EQ(summary->stack, stack);
    EXPECT_EQ(summary->streak, 0);

    // The stack row goes while the block still names it.
    wait(db->run([id = stack.id](sql::Executor& e) {
        e.exec(QStringLiteral("DELETE FROM habit_stacks WHERE id = '") + id + QStringLiteral("'"));
    }));
    put(QStringLiteral("c"), at(13), at(14)); // any write runs it again
    EXPECT_EQ(valueOf(settled(stackForBlockProvider(QStringLiteral("a")), [](const auto& v) { return !v.value(); })),
              std::nullopt);
    EXPECT_EQ(valueOf(settled(stackForBlockProvider(QStringLiteral("c")))), std::nullopt);
    EXPECT_EQ(valueOf(settled(stackForBlockProvider(QStringLiteral("missing")))), std::nullopt);
}

} // namespace
