#pragma once

// The columns of the kanban board: which columns there are, their order,
// titles and subtitles, the tasks each holds and which one is emphasised.

#include "data/shared_rows.h"
#include "data/tables.h"

#include <QList>
#include <QString>

#include <optional>

namespace tavrin::models {

enum class BoardGrouping { day, priority, state, tag, property };

QString toName(BoardGrouping value);
QString toDebugText(BoardGrouping value);

namespace BoardGroupingX {
// Exact name, or nothing.
std::optional<BoardGrouping> tryFromName(QStringView name);
} // namespace BoardGroupingX

struct BoardColumn {
    QString title;
    QString subtitle;
    QList<data::TaskBlock> blocks; // display order
    bool emphasised = false;       // drawn in the accent colour

    bool operator==(const BoardColumn&) const = default;
};

// The board's columns in display order. Tray (unscheduled) rows form a
// leading "Unscheduled" column and appear nowhere else; the others are
// grouped and, inside each column, ordered by start. Reads the current time
// once, from the installed clock. propertyName is used by the property
// grouping only. May throw FormatError when a row's properties do not read
// (property grouping only).
QList<BoardColumn> buildBoardColumns(const QList<data::TaskBlock>& rows, BoardGrouping grouping,
                                     const std::optional<QString>& propertyName = std::nullopt);

// The same columns with their tasks as indexes into rows: nothing is copied.
struct BoardColumnIndexes {
    QString title;
    QString subtitle;
    QList<qsizetype> rows; // display order
    bool emphasised = false;

    bool operator==(const BoardColumnIndexes&) const = default;
};
QList<BoardColumnIndexes> boardColumnIndexes(const QList<data::TaskBlock>& rows, BoardGrouping grouping,
                                             const std::optional<QString>& propertyName = std::nullopt);
QList<BoardColumnIndexes> boardColumnIndexes(const data::SharedRows<data::TaskBlock>& rows, BoardGrouping grouping,
                                             const std::optional<QString>& propertyName = std::nullopt);

} // namespace tavrin::models
