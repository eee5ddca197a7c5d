/*
 * Turns a column of cell texts into one summary figure and writes numbers the way the table shows
 * them. Rollups::compute checks the rollup against the kind's list, trims the cells and answers
 * the counting rollups itself, while sum, average, min and max go on to _numeric. That reads the
 * filled cells as dates or numbers and formats the outcome. Counts and numbers share one thousands
 * grouping, and nothing is kept between calls but constant tables.
 */
#include "models/tasks/rollups.h"

#include "models/tasks/cell_number.h"
#include "models/tasks/task_name_table.h"
#include "models/time/formatting.h"
#include "platform/text/number_text.h"
#include "platform/time/date_time.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tavrin::models {

namespace {

constexpr detail::NameTable<Rollup, 9> kRollups{
    "Rollup", {"count", "filled", "empty", "sum", "average", "min", "max", "done", "distinct"}};

// Two whole numbers are added as integers, so a sum past 2^53 keeps digits that a double would
// round away.
CellNumber add(const CellNumber& a, const CellNumber& b)
{
    if (a.whole && b.whole) {
        qint64 sum = 0;
        if (!__builtin_add_overflow(a.integer, b.integer, &sum))
            return CellNumber::of(sum);
    }
    // Past the int64 range the sum goes on as a real instead of wrapping.
    return CellNumber::of(a.value() + b.value());
}

// Takes bare digits, since each character counts toward a group of three; callers put the minus
// sign in front afterwards. For "1234567" n is 7, so commas go in before indexes 1 and 4, giving
// "1,234,567".
QString grouped(const QString& digits)
{
    QString out;
    out.reserve(digits.size() + digits.size() / 3);
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += QLatin1Char(',');
        out += digits[i];
    }
    return out;
}

// A whole real, grouped; exponent form where plain digits would run past 21.
QString wholeText(double r)
{
    // The bound lies just under 2^63, about 9.22e18, so the cast to qint64 cannot overflow.
    if (std::fabs(r) < 9.0e18)
        return formatCount(static_cast<qint64>(r));
    if (std::fabs(r) < 1e21) {
        const QString digits = formatFixed(std::fabs(r), 0);
        return (r < 0 ? QStringLiteral("-") : QString()) + grouped(digits);
    }
    return formatShortest(r);
}

} // namespace

QString toName(Rollup value) { return kRollups.name(value); }
QString toDebugText(Rollup value) { return kRollups.debugText(value); }

namespace RollupX {
std::optional<Rollup> tryFromName(QStringView name) { return kRollups.find(name); }
} // namespace RollupX

// The lists are static, so the returned reference stays valid after the call.
const QList<Rollup>& Rollups::forKind(PropertyKind kind)
{
    using R = Rollup;
    // The first entry of a list is what defaultFor returns, so reordering changes a column's
    // default: sum for numbers, the earliest date for dates. Removing an entry also makes compute
    // refuse that rollup for the kind.
    static const QList<Rollup> number{R::sum, R::average, R::max, R::min, R::filled, R::empty, R::count};
    static const QList<Rollup> date{R::min, R::max, R::filled, R::empty, R::count};
    static const QList<Rollup> checkbox{R::done, R::count};
    static const QList<Rollup> choice{R::distinct, R::filled, R::empty, R::count};
    static const QList<Rollup> plain{R::filled, R::empty, R::count};
    switch (kind) {
    case PropertyKind::number:
        return number;
    case PropertyKind::date:
        return date;
    case PropertyKind::checkbox:
        return checkbox;
    case PropertyKind::select:
    case PropertyKind::relation:
        return choice;
    case PropertyKind::url:
    case PropertyKind::text:
        break;
    }
    return plain;
}

Rollup Rollups::defaultFor(PropertyKind kind) { return forKind(kind).first(); }

bool Rollups::suits(Rollup rollup, PropertyKind kind) { return forKind(kind).contains(rollup); }

std::optional<QString> Rollups::compute(Rollup rollup, const QStringList& cells, PropertyKind kind)
{
    if (cells.isEmpty() || !suits(rollup, kind))
        return std::nullopt;
    QStringList trimmed;
    QStringList filled;
    trimmed.reserve(cells.size());
    for (const QString& cell : cells) {
        trimmed.append(cell.trimmed());
        // Blankness is judged after trimming, so the cells "3", " " and "" give count 3, filled 1
        // and empty 2.
        if (!trimmed.last().isEmpty())
            filled.append(trimmed.last());
    }
    const qint64 total = trimmed.size();
    switch (rollup) {
    case Rollup::count:
        return formatCount(total);
    case Rollup::filled:
        return formatCount(filled.size());
    case Rollup::empty:
        return formatCount(total - filled.size());
    case Rollup::done: {
        // asCheck has three outcomes, and comparing with true takes the ticked cells alone.
        // Unreadable ones still count in the total: "yes", "no", "maybe" gives "1 of 3".
        const auto ticked = std::count_if(trimmed.cbegin(), trimmed.cend(),
                                          [](const QString& cell) { return asCheck(cell) == true; });
        return formatCount(ticked) + QStringLiteral(" of ") + formatCount(total);
    }
    case Rollup::distinct: {
        if (filled.isEmpty())
            return std::nullopt;
        QSet<QString> seen;
        // Case is ignored, so "Red", "red" and "Blue" count as 2.
        for (const QString& cell : filled)
            seen.insert(cell.toLower());
        return formatCount(seen.size());
    }
    case Rollup::sum:
    case Rollup::average:
    case Rollup::min:
    case Rollup::max:
        break;
    }
    return _numeric(rollup, filled, kind);
}

std::optional<QString> Rollups::_numeric(Rollup rollup, const QStringList& filled, PropertyKind kind)
{
    if (filled.isEmpty())
        return std::nullopt;

    // Through compute only min and max get here, because date columns offer neither sum nor
    // average. Anything other than min gives the latest date.
    if (kind == PropertyKind::date) {
        QList<DateTime> dates;
        for (const QString& cell : filled) {
            if (const std::optional<DateTime> date = DateTime::tryParse(cell.trimmed()))
                dates.append(*date);
        }
        if (dates.isEmpty())
            return std::nullopt;
        // The iterators are dereferenced below, which needs at least one date; the check above
        // sees to that.
        const auto [earliest, latest] = std::minmax_element(
            dates.cbegin(), dates.cend(), [](const DateTime& a, const DateTime& b) { return a.isBefore(b); });
        return formatDateYear(rollup == Rollup::min ? *earliest : *latest);
    }

    QList<CellNumber> numbers;
    for (const QString& cell : filled) {
        if (const std::optional<CellNumber> n = CellNumber::read(cell.trimmed()))
            numbers.append(*n);
    }
    if (numbers.isEmpty())
        return std::nullopt;

    CellNumber result;
    switch (rollup) {
    case Rollup::sum:
    case Rollup::average: {
        CellNumber sum = numbers.first();
        for (qsizetype i = 1; i < numbers.size(); ++i)
            sum = add(sum, numbers[i]);
        // The average divides by the numbers that were read, not by the rows: "2", "x", "" and "4"
        // give 6 / 2 = 3.
        result = rollup == Rollup::sum ? sum : CellNumber::of(sum.value() / double(numbers.size()));
        break;
    }
    case Rollup::min:
    case Rollup::max: {
        // NaN compares false with everything, so the outcome of the loop below would depend on
        // where it stood in the column. One NaN therefore leaves the figure out.
        const bool anyNaN = std::any_of(numbers.cbegin(), numbers.cend(),
                                        [](const CellNumber& n) { return n.isNaN(); });
        if (anyNaN)
            return std::nullopt;
        result = numbers.first();
        for (const CellNumber& n : numbers) {
            if (rollup == Rollup::min ? n < result : result < n)
                result = n;
        }
        break;
    }
    default:
        return std::nullopt;
    }
    // A whole result goes out through the integer overload, which skips the rounding and keeps all
    // its digits.
    if (result.whole)
        return tidyNumber(result.integer);
    if (!std::isfinite(result.real))
        return std::nullopt;
    return tidyNumber(result.real);
}

QString Rollups::tidyNumber(qint64 value) { return formatCount(value); }

QString Rollups::tidyNumber(double value)
{
    if (!std::isfinite(value))
        return formatShortest(value);
    // From 2^52 on a double has no fraction left to round, and times 100 it
    // could leave the range.
    const double r = std::fabs(value) >= 4503599627370496.0 ? value : std::round(value * 100) / 100;
    // A small negative such as -0.001 rounds to -0.0, which wholeText casts to the integer 0, so
    // the text is "0" and not "-0".
    if (r == std::trunc(r))
        return wholeText(r);
    // Whole values have returned above, so at most one of the two decimals is a zero: 2.5 is
    // written "2.50" and cut to "2.5", while 2.05 stays. The sign is left off until the whole part
    // has been grouped.
    QString fixed = formatFixed(std::fabs(r), 2);
    if (fixed.endsWith(QLatin1Char('0')))
        fixed.chop(1);
    const qsizetype point = fixed.indexOf(QLatin1Char('.'));
    return (r < 0 ? QStringLiteral("-") : QString()) + grouped(fixed.left(point)) + fixed.mid(point);
}

QString formatCount(qint64 n)
{
    // Negating in unsigned arithmetic also works for the smallest qint64, whose magnitude of 2^63
    // does not fit the signed type.
    const std::uint64_t magnitude = n < 0 ? std::uint64_t(0) - std::uint64_t(n) : std::uint64_t(n);
    const QString digits = QString::number(magnitude);
    return (n < 0 ? QStringLiteral("-") : QString()) + grouped(digits);
}

std::optional<bool> asCheck(const QString& text)
{
    const QString t = text.trimmed().toLower();
    // isCheckWord in tags_properties.cpp holds the same words. A word added here alone would be
    // counted as ticked, yet a column using it would not be inferred as a checkbox.
    static const QSet<QString> yes{QStringLiteral("yes"), QStringLiteral("y"), QStringLiteral("true"),
                                   QStringLiteral("done"), QStringLiteral("x"), QStringLiteral("\u2713"),
                                   QStringLiteral("1")};
    static const QSet<QString> no{QStringLiteral("no"), QStringLiteral("n"), QStringLiteral("false"),
                                  QStringLiteral("todo"), QStringLiteral("0")};
    if (yes.contains(t))
        return true;
    if (t.isEmpty() || no.contains(t))
        return false;
    return std::nullopt;
}

namespace Relations {

std::optional<BlockLink> linkIn(const QString& text)
{
    const QList<BlockLink> links = BlockLink::parseAll(text);
    if (links.size() != 1)
        return std::nullopt;
    return links.first();
}

} // namespace Relations

} // namespace tavrin::models
