/*
 * Tests the figures computed over a column of cell texts: which rollups a property kind offers,
 * what each one gives, and how numbers are rounded and grouped for display. Cells go in as plain
 * text and are read according to the kind, and a figure comes out as text or as nothing. The
 * readers of ticks and of links between tasks are tested on their own at the end.
 */
#include "models/tasks/rollups.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>

using namespace tavrin;
using namespace tavrin::models;

// GoogleTest finds these printers by argument-dependent lookup, so they have to be in the global
// namespace, where QString lives, and not in the unnamed one below.
[[maybe_unused]] static void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
[[maybe_unused]] static void PrintTo(const std::optional<QString>& text, std::ostream* os)
{
    if (text)
        PrintTo(*text, os);
    else
        *os << "(nothing)";
}

namespace {

// Returns an optional so that a figure and none fit the same field of the table.
std::optional<QString> text(const char* utf8) { return QString::fromUtf8(utf8); }
const std::optional<QString> none;

QStringList cells(std::initializer_list<const char*> list)
{
    QStringList out;
    for (const char* c : list)
        out.append(QString::fromUtf8(c));
    return out;
}

} // namespace

TEST(Rollups, OfferedPerKind)
{
    using R = Rollup;
    // The order matters, because the first rollup of a kind is also its default: sum for numbers,
    // min for dates, distinct for selects.
    const std::pair<PropertyKind, QList<Rollup>> cases[] = {
        {PropertyKind::number, {R::sum, R::average, R::max, R::min, R::filled, R::empty, R::count}},
        {PropertyKind::date, {R::min, R::max, R::filled, R::empty, R::count}},
        {PropertyKind::checkbox, {R::done, R::count}},
        {PropertyKind::select, {R::distinct, R::filled, R::empty, R::count}},
        {PropertyKind::relation, {R::distinct, R::filled, R::empty, R::count}},
        {PropertyKind::url, {R::filled, R::empty, R::count}},
        {PropertyKind::text, {R::filled, R::empty, R::count}},
    };
    for (const auto& [kind, offered] : cases) {
        EXPECT_EQ(Rollups::forKind(kind), offered) << toName(kind).toStdString();
        EXPECT_EQ(Rollups::defaultFor(kind), offered.first());
        // Also proves that a rollup not listed for the kind is refused. The loop ends at distinct,
        // so a value declared after it would go untested.
        for (int r = 0; r <= int(Rollup::distinct); ++r)
            EXPECT_EQ(Rollups::suits(Rollup(r), kind), offered.contains(Rollup(r)));
    }
    EXPECT_EQ(toName(Rollup::average), "average");
    EXPECT_EQ(RollupX::tryFromName(u"distinct"), Rollup::distinct);
    // Names are matched with their case, so "Sum" is not sum.
    EXPECT_EQ(RollupX::tryFromName(u"Sum"), std::nullopt);
}

TEST(Rollups, Compute)
{
    using R = Rollup;
    using K = PropertyKind;
    struct Case {
        R rollup;
        K kind;
        QStringList cells;
        std::optional<QString> figure;
    };
    // Only 10 and 2.5 read as numbers, so the sum is 12.5 and the average divides by 2, not by 4,
    // which gives 6.25. The word still counts as filled: 3 filled, 1 empty, 4 in all.
    const QStringList mixed = cells({"10", "2.5", "abc", ""});
    // A cell of spaces counts as empty, like one without text.
    const QStringList blank = cells({"", "   ", ""});
    // No figure is not the same as zero: over blank cells filled gives "0" but sum gives nothing,
    // and over no rows even count gives nothing. A rollup the kind does not offer gives nothing
    // either, though the cells of a text column may read as numbers. Distinct ignores case, outer
    // spaces and blanks, so Red, red and Blue make 2, while done counts blanks in its total, as in
    // "0 of 3".
    const Case cases[] = {
        // A number column with a word and an empty cell.
        {R::sum, K::number, mixed, text("12.5")},
        {R::average, K::number, mixed, text("6.25")},
        {R::min, K::number, mixed, text("2.5")},
        {R::max, K::number, mixed, text("10")},
        {R::filled, K::number, mixed, text("3")},
        {R::empty, K::number, mixed, text("1")},
        {R::count, K::number, mixed, text("4")},
        {R::average, K::number, cells({"1", "2", "2"}), text("1.67")},
        {R::sum, K::number, cells({"1000000", "0.5"}), text("1,000,000.5")},
        {R::sum, K::number, cells({"0.1", "0.2"}), text("0.3")},
        {R::sum, K::number, cells({" 7 ", "-1234.567"}), text("-1,227.57")},
        {R::max, K::number, cells({"-3", "-0.5"}), text("-0.5")},
        // Separators and units are not numbers here.
        {R::sum, K::number, cells({"1,200", "12 kg", "3"}), text("3")},
        {R::sum, K::number, cells({"1,200", "12 kg"}), none},
        {R::sum, K::number, cells({"0x10", "+1"}), text("17")},
        // Whole numbers stay whole: exact past 2^53, and no wrap past int64.
        {R::sum, K::number, cells({"9007199254740993", "1"}), text("9,007,199,254,740,994")},
        {R::sum, K::number, cells({"9223372036854775807", "1"}), text("9,223,372,036,854,775,808")},
        {R::min, K::number, cells({"9223372036854775807", "9223372036854775806"}), text("9,223,372,036,854,775,806")},
        {R::sum, K::number, cells({"1e300"}), text("1e+300")},
        // NaN and Infinity read as numbers, and give no figure where they win.
        {R::sum, K::number, cells({"1", "NaN"}), none},
        {R::max, K::number, cells({"1", "Infinity"}), none},
        {R::min, K::number, cells({"1", "Infinity"}), text("1")},
        {R::min, K::number, cells({"NaN", "1"}), none},
        {R::average, K::number, cells({"-Infinity", "Infinity"}), none},
        // No rows at all.
        {R::count, K::number, {}, none},
        {R::done, K::checkbox, {}, none},
        // Only empty cells.
        {R::count, K::number, blank, text("3")},
        {R::filled, K::number, blank, text("0")},
        {R::empty, K::number, blank, text("3")},
        {R::sum, K::number, blank, none},
        {R::done, K::checkbox, blank, text("0 of 3")},
        {R::distinct, K::select, blank, none},
        // Dates.
        {R::min, K::date, cells({"2026-03-05", "2025-12-31", "tomorrow"}), text("Dec 31, 2025")},
        {R::max, K::date, cells({"2026-03-05", "2025-12-31", "tomorrow"}), text("Mar 5, 2026")},
        {R::max, K::date, cells({"2026-03-05T09:30:00", "2026-03-05"}), text("Mar 5, 2026")},
        {R::min, K::date, cells({"soon", "later"}), none},
        {R::sum, K::date, cells({"2026-03-05"}), none},
        // Ticks, distinct values, rollups a kind does not offer.
        {R::done, K::checkbox, cells({"yes", "X", "✓", "nope"}), text("3 of 4")},
        {R::distinct, K::select, cells({"Red", "red", " Blue", ""}), text("2")},
        {R::sum, K::text, cells({"1", "2"}), none},
        {R::done, K::number, cells({"yes"}), none},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Rollups::compute(c.rollup, c.cells, c.kind), c.figure)
            << toName(c.rollup).toStdString() << " over [" << c.cells.join('|').toStdString() << "]";
    }
}

TEST(Rollups, TidyNumber)
{
    // At most two decimals stay, without trailing zeros. 0.125 is exact in binary and rounds up to
    // 0.13, 999.999 is rounded before it is grouped and so gains a separator, and -0.001 loses its
    // sign along with its digits. 1e20 is past the range of qint64 and is still written out, while
    // 1e300 turns to an exponent.
    const std::pair<double, const char*> reals[] = {
        {-0.5, "-0.5"},
        {12345.5, "12,345.5"},
        {2.05, "2.05"},
        {2.5, "2.5"},
        {1.0, "1"},
        {0.1 + 0.2, "0.3"},
        {0.125, "0.13"},
        {999.999, "1,000"},
        {-1234.567, "-1,234.57"},
        {-0.001, "0"},
        {1234567.0, "1,234,567"},
        {1e20, "100,000,000,000,000,000,000"},
        {-1e20, "-100,000,000,000,000,000,000"},
        {1e300, "1e+300"},
    };
    for (const auto& [x, want] : reals)
        EXPECT_EQ(Rollups::tidyNumber(x), QString::fromUtf8(want)) << x;

    EXPECT_EQ(Rollups::tidyNumber(0), "0");
    EXPECT_EQ(Rollups::tidyNumber(qint64(-1234567)), "-1,234,567");
    // The magnitude of this value does not fit in a qint64, so the sign cannot simply be removed
    // by negating it.
    EXPECT_EQ(Rollups::tidyNumber(std::numeric_limits<qint64>::min()), "-9,223,372,036,854,775,808");
}

TEST(Rollups, FormatCount)
{
    // A separator appears from four digits on. The minus sign must not count as a digit, or -999
    // would come out as "-,999".
    const std::pair<qint64, const char*> cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {1234567, "1,234,567"},
        {-999, "-999"},
        {-1000, "-1,000"},
        {std::numeric_limits<qint64>::max(), "9,223,372,036,854,775,807"},
        {std::numeric_limits<qint64>::min(), "-9,223,372,036,854,775,808"},
    };
    for (const auto& [n, want] : cases)
        EXPECT_EQ(formatCount(n), QString::fromUtf8(want)) << n;
}

TEST(Rollups, AsCheck)
{
    // Case and outer spaces are ignored.
    for (const char* yes : {"yes", "Y", " TRUE ", "Done", "x", "X", "✓", "1"})
        EXPECT_EQ(asCheck(QString::fromUtf8(yes)), true) << yes;
    // A blank text is a clear no, not an unknown.
    for (const char* no : {"no", "N", "false", "todo", "0", "", "   "})
        EXPECT_EQ(asCheck(QString::fromUtf8(no)), false) << no;
    // The whole text has to match, so "yes please" is neither. The heavy check mark here is a
    // different character from the one accepted above.
    for (const char* neither : {"nope", "2", "✔", "yes please"})
        EXPECT_EQ(asCheck(QString::fromUtf8(neither)), std::nullopt) << neither;
}

TEST(Relations, LinkIn)
{
    // The words around the link are ignored, and an empty title, as in the next check, is allowed.
    EXPECT_EQ(Relations::linkIn(QStringLiteral("see @[Plan](t-1) soon")), (BlockLink{"Plan", "t-1"}));
    EXPECT_EQ(Relations::linkIn(QStringLiteral("@[](t-2)")), (BlockLink{"", "t-2"}));
    // Exactly one link is required: two give nothing, even when both are the same.
    EXPECT_EQ(Relations::linkIn(QStringLiteral("@[A](a) and @[B](b)")), std::nullopt);
    EXPECT_EQ(Relations::linkIn(QStringLiteral("@[A](a) @[A](a)")), std::nullopt);
    // Without the leading @ the brackets are ordinary text.
    EXPECT_EQ(Relations::linkIn(QStringLiteral("no link [x](y)")), std::nullopt);
    EXPECT_EQ(Relations::linkIn(QString()), std::nullopt);
}
