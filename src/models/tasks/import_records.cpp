/*
 * Words the outcome of a calendar import as one line, built from the three counts and the number
 * of problems; the problem texts themselves do not appear in it.
 */
#include "models/tasks/import_records.h"

namespace tavrin::models {

QString IcsImportSummary::describe() const
{
    if (added == 0 && updated == 0 && unchanged == 0) {
        if (problems.isEmpty())
            return QStringLiteral("No events found in that file");
        if (problems.size() == 1)
            return QStringLiteral("1 event could not be read");
        return QString::number(problems.size()) + QStringLiteral(" events could not be read");
    }
    QStringList parts;
    if (added > 0)
        parts.append(QString::number(added) + QStringLiteral(" added"));
    if (updated > 0)
        parts.append(QString::number(updated) + QStringLiteral(" updated"));
    if (unchanged > 0)
        parts.append(QString::number(unchanged) + QStringLiteral(" unchanged"));
    QString out = parts.join(QStringLiteral(", "));
    // The all-zero case has returned above, so with counts of zero or more some text comes before
    // this comma.
    if (!problems.isEmpty())
        out += QStringLiteral(", ") + QString::number(problems.size()) + QStringLiteral(" skipped");
    return out;
}

} // namespace tavrin::models
