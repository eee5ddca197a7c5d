// The dashboard's editing tiles at scale: among 100,000 own tasks with 2,000
// habit instances (20 habits over 100 days), one write of another task and
// one of a habit instance until the habits tile has read the habits again
// and repainted; and at 100,000 tasks of the realistic store, one key typed
// into a pin until the store's echo has reached the card and it repainted.
// Both beside the bare QPainter anchor of the same run.

#include "bare_painter_anchor.h"
#include "bench_data.h"
#include "bench_store.h"
#include "widget_benchmarks.h"

#include "platform/reactive/provider_scope.h"
#include "state/repository/database_provider.h"
#include "state/repository/task_repository_provider.h"
#include "widgets/hero/habits_tile.h"
#include "widgets/hero/pin_board.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QKeyEvent>

#include <benchmark/benchmark.h>

#include <memory>

using namespace tavrin;

namespace {

// Read once, so the seeded rows and the later writes agree on the day even if midnight passes
// during the run.
const DateTime kNow = DateTime::now();
constexpr int kHabits = 20;
constexpr int kHabitDays = 100;

// Keeps the event loop turning until the condition holds. There is no time limit, so pass only a
// condition that work already under way will bring about.
template <typename P>
void spinUntil(P done)
{
    while (!done())
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

void spinFor(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The id depends on habit and day alone, so writing the same pair again updates that instance
// instead of adding one. Day 0 is today and higher days lie further back, each starting at 7:00.
data::TaskBlock habitRow(int habit, int day, bool done)
{
    const DateTime start = kNow.dateOnly().addDays(-day) + Duration::fromHours(7);
    // The number stays unique while days are below 1000: habit 3 on day 42 gives 1003042.
    data::TaskBlock b = bench::taskRow(1000000 + habit * 1000 + day, start, Duration::fromMinutes(20), start);
    b.id = QStringLiteral("habit-%1-%2").arg(habit).arg(day);
    b.title = QStringLiteral("Habit %1").arg(habit);
    b.trackId = QStringLiteral("default");
    b.recurrenceId = QStringLiteral("habit-series-%1").arg(habit);
    b.tagsJson = QStringLiteral("[\"habit\"]");
    b.state = done ? QStringLiteral("completed") : QStringLiteral("missed");
    return b;
}

// Filled on first use and then shared, as seeding 100,000 rows is slow: 98,000 realistic ones and
// 20 × 100 habit instances.
bench::Store& habitStore()
{
    static std::unique_ptr<bench::Store> store;
    if (!store) {
        store = std::make_unique<bench::Store>([](sql::Executor& e) {
            bench::RealisticRows::fill(e, 100000 - kHabits * kHabitDays, 42, kNow);
            for (int h = 0; h < kHabits; ++h)
                for (int d = 0; d < kHabitDays; ++d)
                    data::upsertRow(e, habitRow(h, d, (d + h) % 3 != 0).toCompanion());
        });
        // A static would otherwise live until after main returns, so the store is registered to be
        // closed while the application still exists.
        bench::beforeAppEnds().push_back([] { store.reset(); });
    }
    return *store;
}

void write(bench::Store& store, const data::TaskBlock& row)
{
    bench::run(store.db->upsertBlock(row.toCompanion()).then([] { return 0; }));
}

// The host must stay declared before the scope: members are built in that order, and the scope
// takes the host as its parent. The host then deletes it. The store is only borrowed and has to
// outlive this.
struct Shown {
    QWidget host;
    ProviderScope* scope;

    explicit Shown(bench::Store& store)
        : scope(new ProviderScope({state::databaseProvider.overrideWithValue(store.db),
                                   state::taskRepositoryProvider.overrideWithValue(store.repo)},
                                  &host))
    {
        host.resize(1360, 860);
    }
};

void habitWriteUntilTileRepaints(benchmark::State& state)
{
    bench::Store& store = habitStore();
    Shown shown(store);
    auto* tile = new widgets::HabitsTile(&shown.host);
    tile->setGeometry(0, 0, 280, 400);
    shown.host.show();
    spinUntil([&] { return tile->habits().size() == kHabits; });
    // Gives reads still on their way from the start a second to finish, so that none is taken for
    // the answer to the first write.
    spinFor(1000);
    bool done = false;
    QImage image(280, 400, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // Counted before the write, since a read that came back before the count was taken would
        // leave the wait without an end.
        const int before = tile->pulls();
        // Flipped each time so that every write really changes the row. Today's instance of habit
        // 0 is seeded as missed, so the first write completes it.
        done = !done;
        write(store, habitRow(0, 0, done));
        spinUntil([&] { return tile->pulls() > before; });
        QPainter p(&image);
        tile->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    state.counters["habits"] = double(tile->habits().size());
}

void pinKeyUntilEchoRepaints(benchmark::State& state)
{
    bench::Store& store = bench::realisticStore(100000, kNow);
    Shown shown(store);
    auto* board = new widgets::PinBoard(&shown.host);
    board->setGeometry(0, 0, 420, 200);
    shown.host.show();
    board->addPin();
    // Waits for exactly one card, so it counts on a store that holds no pins yet.
    spinUntil([&] { return board->cards().size() == 1; });
    widgets::PinCard* card = board->cards().first();
    QImage image(420, 200, QImage::Format_ARGB32_Premultiplied);
    int keys = 0;
    for (auto _ : state) {
        const int before = board->pulls();
        // The letters alternate while the key code stays the same, as a text field inserts the
        // event's text. The pin's text grows by one letter per iteration.
        const QString key(QLatin1Char(keys++ % 2 ? 'b' : 'a'));
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, key);
        // Delivered directly to the field before the call returns, so the window needs no keyboard
        // focus.
        QApplication::sendEvent(card->field(), &press);
        // The echo: the board has read the pins back after the write.
        spinUntil([&] { return board->pulls() > before; });
        QPainter p(&image);
        board->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    }
}

} // namespace

BENCHMARK(bench::barePainterAnchor)->Unit(benchmark::kMillisecond);
// Wall time is used because the wait for the store is part of what is measured. The fixed, even
// count bounds the writes and leaves the flipped habit as it was seeded.
BENCHMARK(habitWriteUntilTileRepaints)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(pinKeyUntilEchoRepaints)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);

int main(int argc, char** argv)
{
    return tavrin::bench::runWidgetBenchmarks(argc, argv);
}
