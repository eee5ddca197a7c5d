// A list in shared chunks: every patch gives exactly the list a plain copy
// with the same changes would, leaves the list it came from as it was, and
// copies only the rows near its changes.
#include "data/shared_rows.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <vector>

using tavrin::data::SharedRows;

namespace {

// A row that counts its copies.
struct Counted {
    int value = 0;
    static inline int copies = 0;

    Counted(int v = 0) : value(v) {}
    Counted(const Counted& o) : value(o.value) { ++copies; }
    Counted(Counted&&) noexcept = default;
    Counted& operator=(const Counted& o)
    {
        value = o.value;
        ++copies;
        return *this;
    }
    Counted& operator=(Counted&&) noexcept = default;
    bool operator==(const Counted&) const = default;
};

using Rows = SharedRows<Counted>;

std::vector<int> valuesOf(const Rows& rows)
{
    std::vector<int> out;
    for (const Counted& r : rows)
        out.push_back(r.value);
    return out;
}

Rows counting(int n, int first = 0)
{
    Rows::Builder b;
    for (int i = 0; i < n; ++i)
        b.append(Counted(first + i));
    return b.take();
}

// The same change on a plain vector.
std::vector<int> applied(const std::vector<int>& was, const std::vector<qsizetype>& drop,
                         const std::vector<std::pair<qsizetype, int>>& put, std::vector<qsizetype>& putAt)
{
    std::vector<int> out;
    std::size_t d = 0, p = 0;
    for (qsizetype i = 0; i <= qsizetype(was.size()); ++i) {
        while (p < put.size() && put[p].first == i) {
            putAt.push_back(qsizetype(out.size()));
            out.push_back(put[p++].second);
        }
        if (i == qsizetype(was.size()))
            break;
        if (d < drop.size() && drop[d] == i) {
            ++d;
            continue;
        }
        out.push_back(was[std::size_t(i)]);
    }
    return out;
}

TEST(SharedRows, ReadsAsTheRowsItWasMadeOf)
{
    for (const int n : {0, 1, 127, 128, 129, 1000}) {
        SCOPED_TRACE(n);
        const Rows rows = counting(n);
        ASSERT_EQ(rows.size(), n);
        EXPECT_EQ(rows.isEmpty(), n == 0);
        std::vector<int> expected(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
            expected[std::size_t(i)] = i;
        EXPECT_EQ(valuesOf(rows), expected);
        for (int i = 0; i < n; i += 7)
            EXPECT_EQ(rows.at(i).value, i);
        // Iterators move both ways and jump across chunks.
        if (n) {
            auto it = rows.begin() + (n - 1);
            EXPECT_EQ(it->value, n - 1);
            EXPECT_EQ((it - (n - 1))->value, 0);
            EXPECT_EQ(rows.end() - rows.begin(), n);
            --it;
            if (n > 1)
                EXPECT_EQ(it->value, n - 2);
            EXPECT_EQ((--rows.end())->value, n - 1);
            EXPECT_EQ(rows.back().value, n - 1);
        }
        EXPECT_EQ(rows.toList().size(), n);
    }
}

// Random patches of every size over lists of every size, each list kept:
// each new list is the plain result, each kept one what it was, and the
// rows far from the changes are the very rows of the list before.
TEST(SharedRows, PatchesAsAPlainCopyWouldAndLeavesHeldListsAlone)
{
    QRandomGenerator random(58);
    for (const int n : {0, 5, 40, 300, 3000}) {
        SCOPED_TRACE(n);
        Rows rows = counting(n);
        std::vector<int> plain = valuesOf(rows);
        std::vector<std::pair<Rows, std::vector<int>>> held;
        int next = 100000;
        for (int round = 0; round < 60; ++round) {
            const qsizetype size = qsizetype(plain.size());
            // Mostly a few rows; now and then many, or every row dropped.
            const int kind = int(random.bounded(10));
            const qsizetype changes = kind < 7 ? 1 + random.bounded(3) : kind < 9 ? size / 2 + 1 : size;
            std::vector<qsizetype> drop;
            for (qsizetype i = 0; i < size; ++i)
                if ((kind == 9 && size) || qsizetype(random.bounded(size ? int(size) : 1)) < changes / 2)
                    drop.push_back(i);
            std::vector<std::pair<qsizetype, int>> put;
            for (qsizetype k = 0; k < (kind == 9 ? 0 : changes); ++k)
                put.push_back({qsizetype(random.bounded(int(size) + 1)), next++});
            std::stable_sort(put.begin(), put.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

            std::vector<Rows::Put> puts;
            for (const auto& [at, v] : put)
                puts.push_back({at, Counted(v)});
            std::vector<qsizetype> putAt, expectedAt;
            const Rows patched = rows.patched(drop, puts, &putAt);
            const std::vector<int> expected = applied(plain, drop, put, expectedAt);
            ASSERT_EQ(valuesOf(patched), expected) << "round " << round;
            ASSERT_EQ(patched.size(), qsizetype(expected.size()));
            EXPECT_EQ(putAt, expectedAt);
            for (qsizetype i = 0; i < patched.size(); i += 11)
                ASSERT_EQ(patched.at(i).value, expected[std::size_t(i)]);

            if (drop.empty() && put.size() == 1 && size >= 2 * Rows::kMax) {
                // One row put: rows a chunk or more away keep their address.
                const qsizetype at = put.front().first;
                const qsizetype far = at < size / 2 ? size - 1 : 0;
                EXPECT_EQ(&patched.at(far < at ? far : far + 1), &rows.at(far));
            }
            held.push_back({rows, plain});
            rows = patched;
            plain = expected;
        }
        for (const auto& [list, was] : held)
            EXPECT_EQ(valuesOf(list), was);
    }
}

// One row changed in a long list held elsewhere costs a chunk or two of
// copies, not the list.
TEST(SharedRows, APatchCopiesOnlyTheChunksItTouches)
{
    const Rows rows = counting(100000);
    const struct {
        const char* name;
        std::vector<qsizetype> drop;
        std::vector<std::pair<qsizetype, int>> put;
        int mostCopies;
    } cases[] = {
        {"a row read again in place", {50000}, {{50000, -1}}, int(Rows::kMax)},
        {"a row moved far", {10}, {{90000, -1}}, 2 * int(Rows::kMax)},
        {"a row put at the end", {}, {{100000, -1}}, int(Rows::kMax)},
        {"the first row dropped", {0}, {}, 2 * int(Rows::kMax)},
        {"many rows put at one place", {}, {{500, -1}, {500, -2}, {500, -3}}, int(Rows::kMax)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Rows::Put> puts;
        for (const auto& [at, v] : c.put)
            puts.push_back({at, Counted(v)});
        Counted::copies = 0;
        const Rows patched = rows.patched(c.drop, puts);
        EXPECT_LE(Counted::copies, c.mostCopies);
        EXPECT_EQ(patched.size(), rows.size() - qsizetype(c.drop.size()) + qsizetype(c.put.size()));
    }
    EXPECT_EQ(valuesOf(rows), valuesOf(counting(100000)));
}

// Chunks stay bounded however the list is patched: a list grown one row at
// a time at one place, then emptied one row at a time, costs a chunk per
// patch all along.
TEST(SharedRows, ChunksStayBoundedUnderLongRunsOfEdits)
{
    Rows rows = counting(1000);
    int most = 0;
    for (int i = 0; i < 3000; ++i) {
        std::vector<Rows::Put> puts{{500, Counted(-i)}};
        Counted::copies = 0;
        rows = rows.patched({}, puts);
        most = std::max(most, Counted::copies);
    }
    EXPECT_LE(most, int(Rows::kMax) + int(Rows::kMin));
    std::vector<Rows::Put> none;
    while (!rows.isEmpty()) {
        Counted::copies = 0;
        rows = rows.patched({rows.size() / 3}, none);
        most = std::max(most, Counted::copies);
    }
    EXPECT_LE(most, 2 * int(Rows::kMax) + int(Rows::kMin));
}

TEST(SharedRows, FindsItsRowsByAddress)
{
    const Rows rows = counting(1000);
    const Rows::Addresses places(rows);
    for (qsizetype i = 0; i < rows.size(); i += 13)
        EXPECT_EQ(places.placeOf(&rows.at(i)), i);
    const Counted outside(3);
    EXPECT_EQ(places.placeOf(&outside), -1);
}

} // namespace
