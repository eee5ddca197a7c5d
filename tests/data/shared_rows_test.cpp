// A list in shared chunks: every patch gives exactly the list a plain copy
// with the same changes would, leaves the list it came from as it was, and
// copies only the rows near its changes.
#include "data/shared_rows.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <algorithm>
#include <functional>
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

// Long lists keep their chunks in groups. A table of edits that land at
// group edges, empty a group, grow one far past its bound or cut across
// many, each over the list the one before made and held meanwhile: every
// new list reads as the same edits on a flat vector would give, by index,
// by iterator in both directions and by address, and every held list stays
// what it was.
TEST(SharedRows, GroupedChunksPatchAsAFlatListWould)
{
    constexpr int n = 100000;
    const qsizetype group = Rows::kTarget * Rows::kGroupTarget;  // rows of a group as built
    Rows rows = counting(n);
    std::vector<int> plain = valuesOf(rows);
    int next = -1;
    const auto puts = [&next](std::vector<qsizetype> at) {
        std::vector<std::pair<qsizetype, int>> out;
        for (qsizetype a : at)
            out.push_back({a, next--});
        return out;
    };
    const auto range = [](qsizetype from, qsizetype to) {
        std::vector<qsizetype> out;
        for (qsizetype i = from; i < to; ++i)
            out.push_back(i);
        return out;
    };
    struct Edit {
        const char* name;
        std::function<std::vector<qsizetype>(qsizetype size)> drop;
        std::function<std::vector<qsizetype>(qsizetype size)> putAt;
    };
    const auto none = [](qsizetype) { return std::vector<qsizetype>{}; };
    const Edit edits[] = {
        // First, while groups and chunks lie where the list was cut: a group
        // left with two whole chunks before one nothing touches.
        {"a group's rows but its first two chunks dropped",
         [&](qsizetype) { return range(6 * group + 2 * Rows::kTarget, 7 * group); }, none},
        {"the last row of a group read again", [&](qsizetype) { return std::vector<qsizetype>{group - 1}; },
         [&](qsizetype) { return std::vector<qsizetype>{group - 1}; }},
        {"a row put at a group's edge", none, [&](qsizetype) { return std::vector<qsizetype>{2 * group}; }},
        {"a row moved from the first group to the last", [](qsizetype) { return std::vector<qsizetype>{3}; },
         [](qsizetype size) { return std::vector<qsizetype>{size - 2}; }},
        {"a row put after the last", none, [](qsizetype size) { return std::vector<qsizetype>{size}; }},
        {"the first and the last row dropped", [](qsizetype size) { return std::vector<qsizetype>{0, size - 1}; },
         none},
        {"a whole group and a few rows around it dropped",
         [&](qsizetype) { return range(3 * group - 5, 4 * group + 5); }, none},
        {"many rows put at one place", none,
         [&](qsizetype) { return std::vector<qsizetype>(std::size_t(3 * group), 5 * group + 7); }},
        {"every other row of a stretch across groups dropped",
         [&](qsizetype) {
             std::vector<qsizetype> out;
             for (qsizetype i = group / 2; i < 3 * group; i += 2)
                 out.push_back(i);
             return out;
         },
         none},
        {"one row in every group read again",
         [&](qsizetype size) {
             std::vector<qsizetype> out;
             for (qsizetype i = 17; i < size; i += group)
                 out.push_back(i);
             return out;
         },
         [&](qsizetype size) {
             std::vector<qsizetype> out;
             for (qsizetype i = 17; i < size; i += group)
                 out.push_back(i);
             return out;
         }},
        {"most rows of a stretch inside the list dropped",
         [&](qsizetype) { return range(6 * group + 10, 8 * group - 10); }, none},
        {"all but the last few rows dropped", [&](qsizetype size) { return range(0, size - 3); }, none},
        {"the list grown again at its start", none,
         [&](qsizetype) { return std::vector<qsizetype>(std::size_t(2 * group + 3), 0); }},
    };
    std::vector<std::pair<Rows, std::vector<int>>> held;
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.name);
        const qsizetype size = qsizetype(plain.size());
        const std::vector<qsizetype> drop = e.drop(size);
        const std::vector<std::pair<qsizetype, int>> put = puts(e.putAt(size));
        std::vector<Rows::Put> made;
        for (const auto& [at, v] : put)
            made.push_back({at, Counted(v)});
        std::vector<qsizetype> putAt, expectedAt;
        const Rows patched = rows.patched(drop, made, &putAt);
        const std::vector<int> expected = applied(plain, drop, put, expectedAt);
        ASSERT_EQ(valuesOf(patched), expected);
        EXPECT_EQ(putAt, expectedAt);
        for (qsizetype i = 0; i < patched.size(); i += 97)
            ASSERT_EQ(patched.at(i).value, expected[std::size_t(i)]) << i;
        // Backwards from the end and in jumps across groups.
        qsizetype i = patched.size();
        for (auto it = patched.end(); it != patched.begin() && i > patched.size() - 3 * group;) {
            --it;
            --i;
            ASSERT_EQ(it->value, expected[std::size_t(i)]) << i;
        }
        for (qsizetype at = 0; at < patched.size(); at += group - 1)
            ASSERT_EQ((patched.begin() + at)->value, expected[std::size_t(at)]) << at;
        const Rows::Addresses places(patched);
        for (qsizetype at = 0; at < patched.size(); at += 251)
            ASSERT_EQ(places.placeOf(&patched.at(at)), at);
        held.push_back({rows, plain});
        rows = patched;
        plain = expected;
    }
    for (const auto& [list, was] : held)
        EXPECT_EQ(valuesOf(list), was);
}

// Wide rows are cut into short chunks; random patches over a list of many
// groups of them give the flat result too.
TEST(SharedRows, WideRowsInShortChunksPatchAsAFlatListWould)
{
    struct Wide {
        int value = 0;
        char padding[508] = {};
        bool operator==(const Wide& o) const { return value == o.value; }
    };
    using WideRows = SharedRows<Wide>;
    static_assert(WideRows::kTarget < Rows::kTarget);
    QRandomGenerator random(580);
    WideRows::Builder b;
    std::vector<int> plain;
    for (int i = 0; i < 20000; ++i) {
        b.append(Wide{i, {}});
        plain.push_back(i);
    }
    WideRows rows = b.take();
    int next = -1;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        const qsizetype size = qsizetype(plain.size());
        std::vector<qsizetype> drop;
        const int drops = int(random.bounded(round % 5 == 4 ? 3000 : 4));
        for (int k = 0; k < drops && size; ++k)
            drop.push_back(qsizetype(random.bounded(int(size))));
        std::sort(drop.begin(), drop.end());
        drop.erase(std::unique(drop.begin(), drop.end()), drop.end());
        std::vector<std::pair<qsizetype, int>> put;
        const int puts = int(random.bounded(round % 7 == 6 ? 2000 : 4));
        for (int k = 0; k < puts; ++k)
            put.push_back({qsizetype(random.bounded(int(size) + 1)), next--});
        std::stable_sort(put.begin(), put.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
        std::vector<WideRows::Put> made;
        for (const auto& [at, v] : put)
            made.push_back({at, Wide{v, {}}});
        std::vector<qsizetype> putAt, expectedAt;
        const WideRows patched = rows.patched(drop, made, &putAt);
        const std::vector<int> expected = applied(plain, drop, put, expectedAt);
        std::vector<int> got;
        for (const Wide& w : patched)
            got.push_back(w.value);
        ASSERT_EQ(got, expected);
        EXPECT_EQ(putAt, expectedAt);
        for (qsizetype i = 0; i < patched.size(); i += 37)
            ASSERT_EQ(patched.at(i).value, expected[std::size_t(i)]);
        rows = patched;
        plain = expected;
    }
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

// Rows at places of a list read where the list holds them: none is copied,
// they stay readable once the list is let go, and rows appended follow them.
TEST(RowsAt, ReadsTheRowsAtItsPlacesWithoutCopyingAny)
{
    const struct {
        int rows;
        std::vector<qsizetype> places;
        std::vector<int> appended;
    } cases[] = {
        {0, {}, {}},
        {0, {}, {7, 8}},
        {10, {0, 9}, {}},
        {5000, {1, 2, 3, 700, 701, 4999}, {-1}},
    };
    for (const auto& c : cases) {
        tavrin::data::RowsAt<Counted> at;
        {
            Rows list = counting(c.rows);
            Counted::copies = 0;
            at = tavrin::data::RowsAt<Counted>(list, c.places);
            EXPECT_EQ(Counted::copies, 0);
        }
        for (int v : c.appended)
            at.append(Counted(v));
        std::vector<int> expected;
        for (qsizetype p : c.places)
            expected.push_back(int(p));
        expected.insert(expected.end(), c.appended.begin(), c.appended.end());
        std::vector<int> read;
        for (const Counted& r : at)
            read.push_back(r.value);
        EXPECT_EQ(read, expected) << c.rows;
        ASSERT_EQ(at.size(), qsizetype(expected.size()));
        for (qsizetype k = 0; k < at.size(); ++k)
            EXPECT_EQ(at[k].value, expected[std::size_t(k)]);
    }
}
