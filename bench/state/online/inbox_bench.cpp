// Pulling the web inbox into a full database: 500 deliveries (half tasks from
// an outside tool, half form answers filed into a collection) into 10,000
// tasks, each made in its own transaction with its id stored beside it; and
// the pull that finds all 500 already taken and only acknowledges them.
#include "data/app_database.h"
#include "models/online/web_api_records.h"
#include "state/online/inbox_driver.h"
#include "state/online/web_api.h"
#include "state/repository/task_repository.h"

#include "bench_store.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace tavrin;
using namespace tavrin::data;

namespace {

using bench::run;

constexpr int kTasks = 10000;
constexpr int kItems = 500;
const DateTime kBase = DateTime::local(2025, 1, 1, 8);

struct Store : bench::Store {
    Store()
        : bench::Store([](sql::Executor& e) {
              for (int i = 0; i < kTasks; ++i)
                  upsertRow(e, bench::taskRow(i, kBase + Duration::fromMinutes(i * 30), Duration::fromMinutes(25), kBase)
                                   .toCompanion());
          })
    {
    }
};

// An inbox served from memory, so that the figure is the store's work.
class MemoryInbox final : public state::AbsentApi {
public:
    bool isAvailable() const override { return true; }
    Task<std::optional<QList<models::InboxItem>>> inbox() override
    {
        co_return std::optional<QList<models::InboxItem>>(items); // a copy: the promise moves from it
    }
    Task<bool> acknowledge(QStringList ids) override
    {
        acknowledged += ids.size();
        co_return true;
    }

    // 500 fresh items under the round's own ids.
    void fill(int round, const QString& collection)
    {
        items.clear();
        for (int i = 0; i < kItems; ++i) {
            const QString id = QStringLiteral("r%1-d%2").arg(round).arg(i);
            json::Json payload;
            if (i % 2 == 0) {
                payload = json::Json{{"title", "Delivered task"}, {"minutes", 30}, {"tags", {"inbox"}}, {"via", "CLI"}};
                items.append({id, QStringLiteral("api:t1"), payload});
            } else {
                payload = json::Json{{"title", "Respondent"},
                                     {"formTitle", "Feedback"},
                                     {"target", json::fromQString(collection)},
                                     {"values", {{"Name", "Respondent"}, {"Score", "4"}}}};
                items.append({id, QStringLiteral("form:f1"), payload});
            }
        }
    }

    QList<models::InboxItem> items;
    qint64 acknowledged = 0;
};

void BM_PullInbox500Into10k(benchmark::State& state)
{
    Store store;
    const QString collection = run(store.repo->createCollection(QStringLiteral("Feedback"))).id;
    auto api = std::make_shared<MemoryInbox>();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        api->fill(round++, collection);
        state.ResumeTiming();
        const auto adopted = run(state::pullInbox(api, store.repo));
        if (adopted.size() != kItems)
            state.SkipWithError("not every delivery was adopted");
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_PullInbox500Into10k)->Unit(benchmark::kMillisecond)->Iterations(3);

// The service kept the 500 (a lost acknowledgement): nothing is made again.
void BM_PullInbox500AlreadyTaken(benchmark::State& state)
{
    Store store;
    const QString collection = run(store.repo->createCollection(QStringLiteral("Feedback"))).id;
    auto api = std::make_shared<MemoryInbox>();
    api->fill(0, collection);
    run(state::pullInbox(api, store.repo));
    for (auto _ : state) {
        if (!run(state::pullInbox(api, store.repo)).isEmpty())
            state.SkipWithError("a delivery was adopted twice");
    }
}
BENCHMARK(BM_PullInbox500AlreadyTaken)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return tavrin::bench::runBenchmarks(argc, argv);
}
