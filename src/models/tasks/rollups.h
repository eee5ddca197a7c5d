#pragma once

// The summary figure under each column of a collection table (a rollup), the
// number format it shares with the table, and two small cell readers: the
// checkbox reading of a text and the one task link of a relation cell.

#include "models/tasks/tags_properties.h"
#include "models/text/block_link.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace tavrin::models {

enum class Rollup { count, filled, empty, sum, average, min, max, done, distinct };

QString toName(Rollup value);
QString toDebugText(Rollup value);

namespace RollupX {
// Exact name, or nothing.
std::optional<Rollup> tryFromName(QStringView name);
} // namespace RollupX

class Rollups {
public:
    // The rollups a column of that kind offers, its default first.
    static const QList<Rollup>& forKind(PropertyKind kind);
    static Rollup defaultFor(PropertyKind kind);
    static bool suits(Rollup rollup, PropertyKind kind);

    // The figure over a column's cells (one per row, the empty text where a
    // row has no value); nothing for no rows, a rollup the kind does not
    // offer, or a figure there is nothing to make from.
    static std::optional<QString> compute(Rollup rollup, const QStringList& cells, PropertyKind kind);
    // sum, average, min and max over the filled (trimmed, non-empty) cells:
    // dates as "Mar 5, 2026", numbers through tidyNumber; cells that do not
    // read are skipped, and a result that is not finite gives nothing.
    static std::optional<QString> _numeric(Rollup rollup, const QStringList& filled, PropertyKind kind);

    // Rounded to two decimals (halves away from zero), one trailing zero
    // dropped, the whole part grouped by thousands: "12,345.5", "2.05",
    // "-0.5", "1,000". Magnitudes of 1e21 and more, which have no place for
    // decimals, come in exponent form ("1e+300").
    static QString tidyNumber(double value);
    static QString tidyNumber(qint64 value);
    static QString tidyNumber(int value) { return tidyNumber(qint64(value)); }
};

// The digits of n with "," between groups of three: "1,234,567", "-1,000".
QString formatCount(qint64 n);

// Trimmed and lower-cased: yes, y, true, done, x, ✓ and 1 are ticked; no, n,
// false, todo, 0 and the empty text are not; anything else is neither.
std::optional<bool> asCheck(const QString& text);

namespace Relations {
// The task link of a cell that holds exactly one; nothing for none or
// several.
std::optional<BlockLink> linkIn(const QString& text);
} // namespace Relations

} // namespace tavrin::models
