// Hit tests of a moodboard per pointer move: the card and the string under
// the pointer over 2,000 cards and 2,000 bezier strings.
#include "models/board/board_connection.h"
#include "models/board/board_item.h"

#include <benchmark/benchmark.h>

#include <random>

using namespace tavrin;
using namespace tavrin::models;

namespace {

// Sets the number of cards and also of strings: strings() loops up to it and draws card indices
// below it, so both lists grow together.
constexpr int kCards = 2000;
constexpr double kBoardWidth = 8000;
constexpr double kBoardHeight = 6000;

const QList<data::BoardItem>& cards()
{
    // Built on the first call and shared from then on. The fixed seed gives the same board on each
    // run, provided the draws keep their order: kind, x, y, z. An extra draw shifts everything
    // after it.
    static const QList<data::BoardItem> rows = [] {
        std::mt19937 random(5);
        std::uniform_real_distribution<double> x(0, kBoardWidth), y(0, kBoardHeight);
        const char* kinds[] = {"note", "image", "link", "task", "file", "comment", "section"};
        QList<data::BoardItem> out;
        out.reserve(kCards);
        for (int i = 0; i < kCards; ++i) {
            data::BoardItem item;
            item.id = QStringLiteral("card-%1").arg(i);
            // The 7 has to match the length of kinds: a larger number would read past the array,
            // and a smaller one would leave kinds out.
            item.kind = kinds[random() % 7];
            const BoardSize size = defaultBoardItemSize(BoardItemKindX::parse(item.kind));
            item.x = x(random);
            item.y = y(random);
            item.width = size.width;
            item.height = size.height;
            // 2,000 cards share 500 possible z values, about four cards to a value, so the hit
            // test also meets cards of equal z.
            item.z = qint64(random() % 500);
            out.append(item);
        }
        return out;
    }();
    return rows;
}

const QHash<QString, data::BoardItem>& cardsById()
{
    static const QHash<QString, data::BoardItem> byId = [] {
        QHash<QString, data::BoardItem> out;
        for (const auto& item : cards())
            out.insert(item.id, item);
        return out;
    }();
    return byId;
}

// The card nearest to a card, other than itself.
int nearestTo(int index)
{
    // A plain scan over the whole board. With nearby set, strings() calls this once per string,
    // about 4 million distance checks, which is why the strings are built before the timed loop.
    const auto& all = cards();
    const auto& from = all[index];
    int nearest = index;
    double best = 1e300;
    for (int i = 0; i < all.size(); ++i) {
        const double dx = all[i].x - from.x, dy = all[i].y - from.y;
        // Squared distances order the cards as real ones would, without a square root. The strict
        // comparison keeps the lower index on a tie, and on a board of one card the result would
        // stay at index itself.
        if (i != index && dx * dx + dy * dy < best) {
            best = dx * dx + dy * dy;
            nearest = i;
        }
    }
    return nearest;
}

// Strings between any two cards (long, crossing the board) or from a card
// to its nearest neighbour (short, as boards are usually strung).
QList<data::BoardConnection> strings(bool nearby)
{
    // Both modes start from the same seed but do not string the same cards: the far mode takes two
    // draws per string and the nearby mode one, so their from cards differ after the first string.
    std::mt19937 random(9);
    QList<data::BoardConnection> out;
    out.reserve(kCards);
    for (int i = 0; i < kCards; ++i) {
        const int from = int(random() % kCards);
        // The far mode may draw the same card twice and tie a card to itself; nearestTo() rules
        // that out for the nearby mode.
        const int to = nearby ? nearestTo(from) : int(random() % kCards);
        data::BoardConnection c;
        c.id = QStringLiteral("string-%1").arg(i);
        c.fromItemId = cards()[from].id;
        c.toItemId = cards()[to].id;
        c.style = QStringLiteral("bezier");
        out.append(c);
    }
    return out;
}

QList<CanvasPoint> pointerPath()
{
    std::mt19937 random(3);
    std::uniform_real_distribution<double> x(0, kBoardWidth), y(0, kBoardHeight);
    QList<CanvasPoint> out;
    // Braces evaluate left to right, so x is drawn before y for each point and the path stays the
    // same from run to run.
    for (int i = 0; i < 256; ++i)
        out.append({x(random), y(random)});
    return out;
}

void itemAtPointer(benchmark::State& state)
{
    const auto& items = cards();
    const QList<CanvasPoint> path = pointerPath();
    qsizetype i = 0;
    for (auto _ : state) {
        // The path is walked in a circle, so after 256 iterations the same points return and the
        // time is an average over hits and misses.
        auto hit = itemAt(items, path[i++ % path.size()]);
        benchmark::DoNotOptimize(hit);
    }
    // The rate counts the full list for each lookup, however many cards itemAt() really looks at.
    state.SetItemsProcessed(state.iterations() * items.size());
}

void connectionAtPointer(benchmark::State& state)
{
    const bool nearby = state.range(0) != 0;
    const QList<data::BoardConnection> connections = strings(nearby);
    const auto& items = cardsById();
    const QList<CanvasPoint> path = pointerPath();
    // 10 screen pixels at a scale of 0.25, the zoomed-out worst case.
    const double tolerance = 10 / 0.25;
    qsizetype i = 0;
    for (auto _ : state) {
        auto hit = connectionAt(connections, items, path[i++ % path.size()], tolerance);
        benchmark::DoNotOptimize(hit);
    }
    state.SetLabel(nearby ? "strings between neighbours" : "strings across the board");
    state.SetItemsProcessed(state.iterations() * connections.size());
}

// The string under the pointer when the pointer is on one: the walk cannot
// skip the curves whose boxes hold the point.
void connectionAtOnString(benchmark::State& state)
{
    const QList<data::BoardConnection> connections = strings(false);
    const auto& items = cardsById();
    QList<CanvasPoint> onStrings;
    for (qsizetype k = 0; k < 256; ++k) {
        // The step of 7 spreads the picks over the list. The last one is 255 * 7 = 1785, still
        // below 2,000, so 256 different strings are taken.
        const auto& c = connections[k * 7 % connections.size()];
        // Reading a const QHash with an unknown key yields a default-built item and no error. That
        // cannot happen here, as the string ends are copied from cards().
        const ConnectionGeometry g = connectionGeometry(BoardItemX::rect(items[c.fromItemId]), BoardItemX::rect(items[c.toItemId]),
                                                        BoardConnectionStyle::bezier);
        onStrings.append(pointOnConnection(g, 0.5));
    }
    qsizetype i = 0;
    for (auto _ : state) {
        // The 40 equals the 10 / 0.25 of connectionAtPointer, which keeps the two benchmarks
        // comparable.
        auto hit = connectionAt(connections, items, onStrings[i++ % onStrings.size()], 40);
        benchmark::DoNotOptimize(hit);
    }
    state.SetItemsProcessed(state.iterations() * connections.size());
}

} // namespace

BENCHMARK(itemAtPointer)->Unit(benchmark::kMicrosecond);
BENCHMARK(connectionAtPointer)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(connectionAtOnString)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
