// Formulas of computed columns. The input is the formula, then, after a
// line break, cells as "name=value" lines: parsing never fails other than
// by giving nothing, and evaluation gives a text or nothing.
#include "fuzz_support.h"

#include "models/tasks/computed_columns.h"

using namespace tavrin;
using namespace tavrin::models;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::fixZone();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString input = fuzz::text(data, size);
    const qsizetype cut = input.indexOf(QLatin1Char('\n'));
    const QString formula = cut < 0 ? input : input.left(cut);
    RowCells cells;
    QStringList names;
    if (cut >= 0) {
        for (const QString& line : input.mid(cut + 1).split(QLatin1Char('\n'))) {
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (eq < 0)
                continue;
            cells.append({line.left(eq), line.mid(eq + 1)});
            names.append(line.left(eq));
        }
    }
    const auto tree = formula::parse(formula);
    fuzz::check(tree.has_value() == ComputedColumns::parses(formula), "parse and parses disagree", formula);
    if (tree)
        (void)formula::toDebugText(**tree);
    const QStringList used = ComputedColumns::fieldsUsed(formula);
    fuzz::check(tree || used.isEmpty(), "fields of a formula that does not parse", formula);
    (void)ComputedColumns::valid(formula, names);
    const ComputedColumn column{QStringLiteral("f"), formula};
    const auto value = ComputedColumns::valueFor(column, cells, DateTime::utc(2025, 3, 10, 8));
    fuzz::check(tree || !value, "a value from a formula that does not parse", formula);
    return 0;
}
