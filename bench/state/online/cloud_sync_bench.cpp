// The cloud backup over loopback HTTP against the fake sync service: a fresh
// account pushing 10,000 local rows (two passes of at most 40 batches of
// 150), and a pull of 40 pages of 100 rows from another device into a
// database of 10,000 tasks.
#include "data/app_database.h"
#include "state/online/cloud_sync.h"

#include "bench_store.h"
#include "support/fake_cloud.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace tavrin;
using namespace tavrin::data;

namespace {

using bench::run;

constexpr int kTasks = 10000;
const DateTime kBase = DateTime::local(2025, 1, 1, 8);

// Returns without awaiting anything, so handing out the token adds no waiting of its own to the
// timed passes.
Task<std::optional<QString>> token() { co_return QStringLiteral("tok"); }

struct Store : bench::Store {
    Store()
        : bench::Store([](sql::Executor& e) {
              for (int i = 0; i < kTasks; ++i) {
                  // Edited over the year, a few rows to a second.
                  TaskBlock b = bench::taskRow(i, kBase + Duration::fromMinutes(i * 30), Duration::fromMinutes(25), kBase);
                  // Integer division puts three rows on each stamp: rows 0 to 2 share kBase and
                  // row 9999 lands 3,333 s later. The pull benchmark needs its remote stamps to
                  // lie above this range.
                  b.updatedAt = kBase + Duration::fromSeconds(i / 3);
                  upsertRow(e, b.toCompanion());
              }
          })
    {
    }
};

void BM_PushTenThousandAsAFreshAccount(benchmark::State& state)
{
    Store store;
    for (auto _ : state) {
        state.PauseTiming();
        // A new service each iteration keeps the account empty and the push count at zero, while
        // the seeded store is reused.
        auto service = std::make_unique<test::FakeSyncService>();
        state::CloudSync sync(store.db, std::make_shared<state::HttpCloudSync>(service->base(), &token));
        state.ResumeTiming();
        auto [first, after] = run(sync.run(QStringLiteral("u1"), {}));
        // Carries on from the state the first pass returned. At 150 rows a batch, 40 batches cover
        // 6,000 rows and the other 4,000 take 27, hence the 67 pushes checked below.
        auto [second, done] = run(sync.run(QStringLiteral("u1"), after));
        state.PauseTiming();
        if (first.failed || second.failed || service->rows().size() != kTasks || service->pushes.size() != 67)
            state.SkipWithError("the backup did not take every row in two passes");
        // Destroyed while the clock is paused; left to the end of the scope, its teardown would be
        // timed.
        service.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kTasks);
}
BENCHMARK(BM_PushTenThousandAsAFreshAccount)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PullFortyPages(benchmark::State& state)
{
    Store store;
    test::FakeSyncService service;
    // One stored row in its outbound form serves as the template, so pulled rows carry the table's
    // real columns and differ only in the three fields set below.
    const json::Json shape = [&] {
        const sql::Rows rows = run(store.db->customSelect(QStringLiteral("SELECT * FROM task_blocks LIMIT 1")));
        return state::SyncScope::outbound(rows[0].names(), rows[0].values());
    }();
    state::CloudSync sync(store.db, std::make_shared<state::HttpCloudSync>(service.base(), &token));
    int round = 0;
    qint64 cursor = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // 4,000 rows written elsewhere since the last pull: half new, half
        // newer versions of local rows.
        ++round;
        for (int i = 0; i < 4000; ++i) {
            json::Json row = shape;
            // Odd i gives task-2, task-6 up to task-7998, all below kTasks. The ids are the same
            // in every round.
            const QString id = i % 2 ? QStringLiteral("task-%1").arg(i * 2) : QStringLiteral("remote-%1").arg(i);
            row["id"] = json::fromQString(id);
            row["title"] = "Edited elsewhere";
            // Round 1 starts 100,000 s after kBase and round 2 at 200,000 s, so each round's
            // stamps are later than the seeded ones and those of the round before.
            row["updated_at"] = kBase.secondsSinceEpoch() + 100'000 * round + i;
            service.put(id, row, row["updated_at"].get<qint64>());
        }
        const state::CloudSyncState from{false, QStringLiteral("u1"), cursor, std::numeric_limits<qint64>::max() / 2,
                                         std::nullopt, false};
        state.ResumeTiming();
        auto [pass, after] = run(sync.run(QStringLiteral("u1"), from));
        state.PauseTiming();
        // The service outlives the rounds, so its request count is cumulative: 40, 80, 120. The
        // cursor must move by one per row, to 4,000, 8,000 and 12,000.
        if (pass.failed || after.cursor != cursor + 4000 || service.count("/sync/v1/pull") != 40 * round)
            state.SkipWithError("the pull did not take 40 pages");
        cursor = after.cursor;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 4000);
}
BENCHMARK(BM_PullFortyPages)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    return tavrin::bench::runBenchmarks(argc, argv);
}
