/*
 * Checks the geometry of strings drawn between two board cards: where they attach, how they bend
 * and which one lies under a point. The early tests compare anchors, curve controls and elbow
 * corners with values worked out by hand from small rectangles. The hit tests then place cards in
 * a map, join them by id and ask connectionAt for the nearest string within a tolerance, with idAt
 * reducing the answer to an id. A randomised test compares those answers with a plain measurement
 * of every string, so a change to the shared geometry functions moves both sides, while a wrong
 * shortcut in the search shows up as a mismatch.
 */
#include "models/board/board_connection.h"

#include "board_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

using namespace tavrin;
using namespace tavrin::models;
using tavrin::test::boardCard;
using tavrin::test::boardString;

namespace {

// The centres are (50, 30) and (250, 130). Between the cards lie 100 units across and 40 down, so
// there is a gap on both axes.
constexpr BoardRect kA{0, 0, 100, 60};
constexpr BoardRect kB{200, 100, 300, 160};

data::BoardItem cardAt(const QString& id, const BoardRect& r)
{
    return boardCard(id, r.left, r.top, r.width(), r.height());
}

// The tolerance of 0.01 suits expected values rounded to two decimals, such as 163.64.
void expectNear(CanvasPoint actual, CanvasPoint expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, 0.01) << what;
    EXPECT_NEAR(actual.y, expected.y, 0.01) << what;
}

// Reduces a hit to its id, so that a miss and a hit can be compared in one expectation.
std::optional<QString> idAt(const QList<data::BoardConnection>& connections, const QHash<QString, data::BoardItem>& items,
                            CanvasPoint p, double tolerance)
{
    const auto hit = connectionAt(connections, items, p, tolerance);
    return hit ? std::optional(hit->id) : std::nullopt;
}

} // namespace

TEST(BoardConnectionTest, AnchorsSitOnTheFacingSides)
{
    struct Case {
        const char* name;
        BoardRect from, to;
        CanvasPoint start, end;
    };
    // Both cards pick their own side from the offset between the centres. On an exact diagonal the
    // left or right side wins over top or bottom. With equal centres both anchors go to the right
    // side: x = 100 on the outer card and x = 75 on the inner one.
    const Case cases[] = {
        {"side by side", {0, 0, 100, 60}, {200, 0, 300, 60}, {100, 30}, {200, 30}},
        {"right to left", {200, 0, 300, 60}, {0, 0, 100, 60}, {200, 30}, {100, 30}},
        {"above", {0, 0, 100, 60}, {0, 200, 100, 260}, {50, 60}, {50, 200}},
        {"below", {0, 200, 100, 260}, {0, 0, 100, 60}, {50, 200}, {50, 60}},
        // Measured against the half sizes: 200 across a half width of 50
        // beats 100 down a half height of 30.
        {"mostly across", kA, kB, {100, 30}, {200, 130}},
        {"on the diagonal of a square", {0, 0, 100, 100}, {200, 200, 300, 300}, {100, 50}, {200, 250}},
        {"on the other diagonal", {0, 0, 100, 100}, {-200, -200, -100, -100}, {0, 50}, {-100, -150}},
        {"same centre", {0, 0, 100, 60}, {25, 15, 75, 45}, {100, 30}, {75, 30}},
    };
    for (const auto& c : cases) {
        const ConnectionGeometry g = connectionGeometry(c.from, c.to, BoardConnectionStyle::straight);
        EXPECT_EQ(g.start, c.start) << c.name;
        EXPECT_EQ(g.end, c.end) << c.name;
        // The ends of the parameter range must hit the anchors exactly, hence the comparison
        // without tolerance.
        EXPECT_EQ(pointOnConnection(g, 0), c.start) << c.name;
        EXPECT_EQ(pointOnConnection(g, 1), c.end) << c.name;
    }
}

TEST(BoardConnectionTest, CurveControlsByStyle)
{
    const ConnectionGeometry bezier = connectionGeometry(kA, kB, BoardConnectionStyle::bezier);
    // The anchors (100, 30) and (200, 130) are 141.42 apart, and 0.45 of that is 63.64. The first
    // control moves right by this much, the second left from 200 to 136.36.
    expectNear(bezier.control1, {163.64, 30}, "bezier first control");
    expectNear(bezier.control2, {136.36, 130}, "bezier second control");
    expectNear(pointOnConnection(bezier, 0.5), {150, 80}, "bezier middle");
    // An elbow's geometry carries the bezier controls; its real corners come from elbowPoints, so
    // pointOnConnection does not follow the elbow's route.
    EXPECT_EQ(connectionGeometry(kA, kB, BoardConnectionStyle::elbow), bezier);

    const ConnectionGeometry straight = connectionGeometry(kA, kB, BoardConnectionStyle::straight);
    // The controls stand at one third and two thirds of the segment. That makes the cubic linear
    // in its parameter, so 0.25 lands exactly a quarter of the way along, at (125, 55).
    expectNear(straight.control1, {133.33, 63.33}, "straight first control");
    expectNear(straight.control2, {166.67, 96.67}, "straight second control");
    expectNear(pointOnConnection(straight, 0.25), {125, 55}, "straight runs on the segment");

    // The reach along the normals is 0.45 of the anchors' distance within 40 … 220.
    const struct {
        double gap, reach;
    } reaches[] = {{50, 40}, {100, 45}, {1000, 220}};
    // Gap 50 would give 22.5 and is raised to 40, gap 100 gives 45, and gap 1000 would give 450
    // and is cut to 220. The second card is level with the first, so the gap equals the anchor
    // distance.
    for (const auto& r : reaches) {
        const ConnectionGeometry g = connectionGeometry(kA, {100 + r.gap, 0, 200 + r.gap, 60}, BoardConnectionStyle::bezier);
        expectNear(g.control1, {100 + r.reach, 30}, "reach out of the right side");
        expectNear(g.control2, {100 + r.gap - r.reach, 30}, "reach out of the left side");
    }
    const ConnectionGeometry down = connectionGeometry(kA, {0, 200, 100, 260}, BoardConnectionStyle::bezier);
    // The anchors are 140 apart, so the reach is 63: 60 + 63 = 123 downwards and 200 - 63 = 137
    // upwards.
    expectNear(down.control1, {50, 123}, "reach out of the bottom");
    expectNear(down.control2, {50, 137}, "reach out of the top");
}

TEST(BoardConnectionTest, ElbowRoutes)
{
    struct Case {
        const char* name;
        BoardRect from, to;
        QList<CanvasPoint> expected;
    };
    // Facing sides give four points, with the middle run halfway across the gap: (100 + 200) / 2 =
    // 150. Touching cards keep their repeated points. Without a gap the run goes along an outer
    // edge of the pair. A sideways and a vertical side together need a single corner. In "sideways
    // then down" the wide target has a half width of 100, so 200 / 100 loses to 100 / 30 and it is
    // entered from the top.
    const Case cases[] = {
        {"across a gap", kA, kB, {{100, 30}, {150, 30}, {150, 130}, {200, 130}}},
        {"across a gap, leftwards", kB, kA, {{200, 130}, {150, 130}, {150, 30}, {100, 30}}},
        {"touching", kA, {100, 50, 200, 110}, {{100, 30}, {100, 30}, {100, 80}, {100, 80}}},
        {"no gap: round the nearer outer edge", kA, {50, 10, 150, 70}, {{100, 30}, {0, 30}, {0, 40}, {50, 40}}},
        {"no gap: the right edge when nearer", {0, 0, 100, 60}, {90, 5, 150, 65}, {{100, 30}, {150, 30}, {150, 35}, {90, 35}}},
        {"down a gap", kA, {20, 200, 120, 260}, {{50, 60}, {50, 130}, {70, 130}, {70, 200}}},
        {"up a gap", {20, 200, 120, 260}, kA, {{70, 200}, {70, 130}, {50, 130}, {50, 60}}},
        {"no gap vertically", kA, {10, 40, 110, 100}, {{50, 60}, {50, 0}, {60, 0}, {60, 40}}},
        {"sideways then down", kA, {150, 100, 350, 160}, {{100, 30}, {250, 30}, {250, 100}}},
        {"down then sideways", {150, 100, 350, 160}, kA, {{250, 100}, {250, 30}, {100, 30}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(elbowPoints(c.from, c.to), c.expected) << c.name;
}

TEST(BoardConnectionTest, ConnectionAtFindsTheNearestWithinTolerance)
{
    const QHash<QString, data::BoardItem> items = {{"a", cardAt("a", kA)}, {"b", cardAt("b", kB)}};
    struct Case {
        const char* name;
        const char* style;
        CanvasPoint at;
        double tolerance;
        bool found;
    };
    // The straight string runs along y = x - 70, which puts (155, 75) about 7.07 away: inside 10
    // but outside 7. The point (100, 20) is exactly 10 from the start anchor and is not found,
    // because the distance must be strictly below the tolerance.
    const Case cases[] = {
        {"on the elbow's middle run", "elbow", {150, 80}, 1, true},
        {"on the bezier's middle", "bezier", {150, 80}, 1, true},
        {"off the bezier", "bezier", {120, 80}, 5, false},
        {"near the straight segment", "straight", {155, 75}, 10, true},
        {"just out of reach of it", "straight", {155, 75}, 7, false},
        {"exactly at the tolerance", "straight", {100, 20}, 10, false},
        {"unknown style draws a bezier", "Elbow", {150, 80}, 1, true},
        {"an elbow's corner", "elbow", {150, 30}, 0.5, true},
    };
    for (const auto& c : cases) {
        const QList<data::BoardConnection> one = {boardString("s", "a", "b", c.style)};
        EXPECT_EQ(idAt(one, items, c.at, c.tolerance).has_value(), c.found) << c.name;
    }

    // A string to a card that is not in the map is never hit, even under the point.
    const QList<data::BoardConnection> dangling = {boardString("x", "a", "gone", "straight"), boardString("s", "a", "b", "straight")};
    // The dangling string comes first in the list, so it must be skipped without ending the
    // search.
    EXPECT_EQ(idAt(dangling, items, {150, 80}, 10), "s");
    EXPECT_EQ(idAt({boardString("x", "gone", "b", "straight")}, items, {150, 80}, 10), std::nullopt);

    // The nearest wins; on equal distances the earlier string stays.
    const QHash<QString, data::BoardItem> row = {
        {"l", cardAt("l", {0, 0, 100, 60})}, {"m", cardAt("m", {200, 0, 300, 60})}, {"n", cardAt("n", {0, 100, 100, 160})},
        {"o", cardAt("o", {200, 100, 300, 160})}};
    // Both bottom strings cover the same segment at y = 130 in opposite directions, so they tie at
    // every point.
    const QList<data::BoardConnection> lines = {boardString("top", "l", "m", "straight"), boardString("bottom", "n", "o", "straight"),
                                                boardString("bottomAgain", "o", "n", "straight")};
    // The strings lie at y = 30 and y = 130. From y = 75 the distances are 45 and 55; from y = 80
    // both are 50, which a tolerance of 60 accepts and one of 50 rejects.
    EXPECT_EQ(idAt(lines, row, {150, 75}, 50), "top");
    EXPECT_EQ(idAt(lines, row, {150, 90}, 50), "bottom");
    EXPECT_EQ(idAt(lines, row, {150, 80}, 60), "top");
    EXPECT_EQ(idAt(lines, row, {150, 80}, 50), std::nullopt);
    EXPECT_EQ(idAt({}, row, {150, 80}, 50), std::nullopt);
}

TEST(BoardConnectionTest, HitMatchesTheFullWalkOverEveryString)
{
    // Skipping strings that lie out of reach must change no answer: compare
    // with measuring every string in full, 41 samples for a curve.
    const auto segment = [](CanvasPoint p, CanvasPoint a, CanvasPoint b) {
        // Projects the point onto the line and clamps to the segment's ends. The zero-length case
        // needs its own branch, because elbow routes may repeat a corner and the division would be
        // 0 / 0.
        const double abx = b.x - a.x, aby = b.y - a.y, len2 = abx * abx + aby * aby;
        const double t = len2 == 0 ? 0 : std::clamp(((p.x - a.x) * abx + (p.y - a.y) * aby) / len2, 0.0, 1.0);
        return std::hypot(p.x - (a.x + abx * t), p.y - (a.y + aby * t));
    };
    const auto fullDistance = [&](CanvasPoint p, const BoardRect& from, const BoardRect& to, BoardConnectionStyle style) {
        double d = std::numeric_limits<double>::infinity();
        const ConnectionGeometry g = connectionGeometry(from, to, style);
        if (style == BoardConnectionStyle::straight)
            return segment(p, g.start, g.end);
        if (style == BoardConnectionStyle::elbow) {
            const QList<CanvasPoint> corners = elbowPoints(from, to);
            for (qsizetype i = 1; i < corners.size(); ++i)
                d = std::min(d, segment(p, corners[i - 1], corners[i]));
            return d;
        }
        // Measures to the sample points, not to the pieces between them. The search has to use the
        // same 41 parameters, or answers near the tolerance would differ.
        for (int i = 0; i <= 40; ++i) {
            const CanvasPoint q = pointOnConnection(g, i / 40.0);
            d = std::min(d, std::hypot(p.x - q.x, p.y - q.y));
        }
        return d;
    };

    // A fixed seed repeats the same layout on every run with a given standard library. The
    // distributions may produce other numbers elsewhere, so expected hits are computed instead of
    // listed.
    std::mt19937 random(11);
    std::uniform_real_distribution<double> coord(-600, 600);
    std::uniform_real_distribution<double> extent(0, 200);
    // Bezier appears twice and so gets about half of the strings.
    const char* styles[] = {"bezier", "bezier", "straight", "elbow"};
    QHash<QString, data::BoardItem> items;
    for (int i = 0; i < 40; ++i) {
        const QString id = QString::number(i);
        items.insert(id, boardCard(id, coord(random), coord(random), extent(random), extent(random)));
    }
    QList<data::BoardConnection> connections;
    // Both ends are drawn independently, so a string may join a card to itself.
    for (int i = 0; i < 60; ++i)
        connections.append(
            boardString(QString::number(i), QString::number(random() % 40), QString::number(random() % 40), styles[random() % 4]));

    int hits = 0;
    for (int probe = 0; probe < 3000; ++probe) {
        const CanvasPoint p{coord(random), coord(random)};
        const double tolerance = 1 + extent(random) / 4;
        // Starting at the tolerance and accepting only smaller distances covers two rules at once:
        // a string exactly at the limit is missed, and the earlier string wins a tie.
        double best = tolerance;
        std::optional<QString> expected;
        for (const auto& c : connections) {
            const double d = fullDistance(p, BoardItemX::rect(items[c.fromItemId]), BoardItemX::rect(items[c.toItemId]),
                                          BoardConnectionStyleX::connectionStyle(c));
            if (d < best) {
                best = d;
                expected = c.id;
            }
        }
        hits += expected.has_value();
        ASSERT_EQ(idAt(connections, items, p, tolerance), expected) << p.x << ", " << p.y << " within " << tolerance;
    }
    // Guards against an empty success: if nearly every probe missed, agreement between the two
    // methods would prove little.
    EXPECT_GT(hits, 300);
}

TEST(BoardConnectionTest, StyleReadsByExactName)
{
    // Anything but an exact lower-case name, the empty text included, reads as bezier.
    const struct {
        const char* stored;
        BoardConnectionStyle style;
    } cases[] = {{"bezier", BoardConnectionStyle::bezier},
                 {"straight", BoardConnectionStyle::straight},
                 {"elbow", BoardConnectionStyle::elbow},
                 {"Elbow", BoardConnectionStyle::bezier},
                 {"", BoardConnectionStyle::bezier}};
    for (const auto& c : cases)
        EXPECT_EQ(BoardConnectionStyleX::connectionStyle(boardString("s", "a", "b", c.stored)), c.style) << c.stored;
}
