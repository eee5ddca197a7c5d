/*
 * Feeds stored reward lists to the decoder and pins what survives, then encodes the survivors and
 * reads them back. Bad input gives a shorter or empty list, not an error.
 */
#include "models/habits/rewards.h"

#include <gtest/gtest.h>

#include <ostream>

static void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

using namespace tavrin;
using namespace tavrin::models;

namespace {
QString q(const char* utf8) { return QString::fromUtf8(utf8); }
}

TEST(Reward, DecodeDropsUnusableEntries)
{
    // A lone object is refused even with valid fields, because the root must be an array.
    for (const char* text : {"", "not json", R"({"id":"a","name":"x","cost":3})", "null"})
        EXPECT_TRUE(Reward::decode(q(text)).isEmpty()) << text;
    EXPECT_TRUE(Reward::decode(std::nullopt).isEmpty());

    // Two of the thirteen entries survive. Costs are cut to whole numbers before the check for a
    // positive cost: 12.9 becomes 12, while 0.5 becomes 0 and its entry goes. 1e300 is dropped,
    // not clamped.
    const QList<Reward> read = Reward::decode(q(R"([
        {"id":"1","name":"  Coffee  ","cost":12.9},
        {"id":"2","name":"   ","cost":5},
        {"id":"3","name":"Free","cost":0},
        {"id":"4","name":"Owed","cost":-2},
        {"id":"5","name":"Priceless"},
        {"id":"","name":"No id","cost":3},
        {"id":6,"name":"Numeric id","cost":3},
        {"id":"7","name":"Half","cost":0.5},
        {"id":"8","name":"Text cost","cost":"9"},
        {"id":"9","name":["odd"],"cost":9},
        {"id":"10","name":"Huge","cost":1e300},
        "loose",
        {"id":"11","name":"Movie night","cost":40}
    ])"));
    ASSERT_EQ(read.size(), 2);
    EXPECT_EQ(read[0], (Reward{q("1"), q("Coffee"), 12}));
    EXPECT_EQ(read[1], (Reward{q("11"), q("Movie night"), 40}));
    EXPECT_EQ(Reward::encode(read), q(R"([{"id":"1","name":"Coffee","cost":12},{"id":"11","name":"Movie night","cost":40}])"));
    EXPECT_EQ(Reward::decode(Reward::encode(read)), read);
    EXPECT_EQ(Reward::encode({}), q("[]"));
}
