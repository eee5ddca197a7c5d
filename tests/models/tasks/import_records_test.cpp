/*
 * Checks the one-line summary of an import against a table of counts and skipped events, where the
 * wording for a skip depends on whether anything else was counted.
 */
#include "models/tasks/import_records.h"

#include <gtest/gtest.h>

using namespace tavrin;
using models::IcsImportSummary;

namespace {

TEST(IcsImportSummaryTest, DescribesTheCountsAboveZeroAndTheSkippedEvents)
{
    const QStringList one{QStringLiteral("no start")};
    const QStringList two{QStringLiteral("no start"), QStringLiteral("bad start")};
    // With all three counts at zero the skips read "could not be read"; after a count they shrink
    // to "skipped", so {0, 0, 5, two} gives "5 unchanged, 2 skipped".
    const struct {
        IcsImportSummary summary;
        const char* text;
    } cases[] = {
        {{0, 0, 0, {}}, "No events found in that file"},
        {{0, 0, 0, one}, "1 event could not be read"},
        {{0, 0, 0, two}, "2 events could not be read"},
        {{3, 0, 0, {}}, "3 added"},
        {{2, 1, 4, {}}, "2 added, 1 updated, 4 unchanged"},
        {{0, 0, 5, two}, "5 unchanged, 2 skipped"},
        {{1, 0, 0, one}, "1 added, 1 skipped"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.summary.describe(), QString::fromUtf8(c.text));
}

} // namespace
