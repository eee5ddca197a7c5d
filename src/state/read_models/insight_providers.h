#pragma once

// The dashboard's insight figures: each holder runs its store query again
// after every change of the tasks and publishes the result. They are dropped
// as soon as no tile watches them; nothing is kept between two lives.

#include "platform/reactive/reactive.h"
#include "platform/time/ticker.h"
#include "state/repository/task_repository.h"
#include "state/repository/task_repository_collections.h"
#include "state/repository/task_repository_focus.h"
#include "state/repository/task_repository_insights.h"

#include <chrono>
#include <memory>
#include <optional>

namespace tavrin::state {

// Scheduled time today, and whether it is more than 10 hours.
struct TodayLoad {
    Duration load;
    bool over = false;

    bool operator==(const TodayLoad&) const = default;
};

inline constexpr Duration kOverloadedDay = Duration::fromMicroseconds(10LL * 3600 * 1000000);

// The figures about today (lane breakdown, both activity lists, the personal
// best, today's load, on this day) also run again when the local date changes.
extern const StreamProvider<std::optional<data::TaskBlock>> lastCompletedProvider;
extern const StreamProvider<QList<TaskRepository::TrackBreakdown>> trackBreakdownProvider;
// 28 days, the last one today.
extern const StreamProvider<QList<TaskRepository::DailyActivity>> dailyActivityProvider;
// 280 days, the last one today.
extern const StreamProvider<QList<TaskRepository::DailyActivity>> heatmapActivityProvider;
extern const StreamProvider<std::optional<TaskRepository::PersonalBest>> personalBestProvider;
extern const StreamProvider<QList<data::TaskBlock>> chronicallyPushedProvider;
extern const StreamProvider<TodayLoad> todayLoadProvider;
extern const StreamProvider<QList<data::TaskBlock>> onThisDayProvider;

inline constexpr std::chrono::seconds kLiveSessionPeriod{20};
// What re-reads the running session; tests override it with a ManualTicker.
extern const Provider<std::shared_ptr<Ticker>> liveSessionTickerProvider;
// The focus session under way, read at once, after every change and every 20 s, so a
// session that starts or ends by the clock shows without a write. A failed
// read publishes nothing: the last value stays.
extern const StreamProvider<std::optional<TaskRepository::LiveFocusSession>> liveSessionProvider;

// Read once per life of the holder; task changes do not refresh it.
extern const FutureProvider<TaskRepository::StorageUsage> voiceStorageProvider;

} // namespace tavrin::state
