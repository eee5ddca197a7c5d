#pragma once

// What the import readers hand to the store: calendar events and the result
// of reading a calendar file, the summary of a calendar import, and a page
// read from Markdown or a table read from CSV.

#include "models/pages/page_block.h"
#include "platform/time/date_time.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tavrin::models {

// One calendar event.
struct IcsEvent {
    QString uid;     // trimmed; made from the start and summary when missing
    QString title;   // trimmed summary, "Untitled event" when empty
    DateTime start;
    DateTime end; // always after the start
    std::optional<QString> description;
    std::optional<QString> location;

    bool operator==(const IcsEvent&) const = default;
};

struct IcsParseResult {
    QList<IcsEvent> events;
    QStringList problems; // one per event that could not be read

    bool operator==(const IcsParseResult&) const = default;
};

struct IcsImportSummary {
    int added = 0;
    int updated = 0;
    int unchanged = 0;
    QStringList problems;

    bool operator==(const IcsImportSummary&) const = default;

    // The one-line notice of the import, such as "2 added, 1 unchanged, 1
    // skipped" or "No events found in that file".
    QString describe() const;
};

// A page read from a Markdown file.
struct ImportedPage {
    QString title;
    QList<PageBlock> blocks;
    int skippedMedia = 0; // images and embeds left out
    QStringList tags;

    bool operator==(const ImportedPage&) const = default;
};

// A table read from a CSV file. The first column gives the row titles.
struct ImportedTable {
    QString title;
    QStringList columns;
    QList<QHash<QString, QString>> rows; // column name → cell text

    bool operator==(const ImportedTable&) const = default;
};

} // namespace tavrin::models
