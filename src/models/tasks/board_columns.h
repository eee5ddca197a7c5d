#pragma once

// The columns of the kanban board: which columns there are, their order,
// titles and subtitles, the tasks each holds and which one is emphasised.

#include "data/shared_rows.h"
#include "data/tables.h"
#include "platform/time/date_time.h"

#include <QList>
#include <QString>

#include <limits>
#include <optional>
#include <utility>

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

// The same columns kept one by one, for a board that follows the rows an
// edit changed. A column's key: the tray first, then days, priorities or
// statuses in board order; under tags and fields a text (rank 0) and the
// column of rows without one (rank 1), put in board order by
// boardColumnsInOrder.
struct BoardColumnKey {
    static constexpr qint64 kTray = std::numeric_limits<qint64>::min();
    qint64 rank = 0;  // for a day, its number since 1970-01-01
    QString text;

    bool operator==(const BoardColumnKey&) const = default;
    friend bool operator<(const BoardColumnKey& a, const BoardColumnKey& b)
    {
        return a.rank != b.rank ? a.rank < b.rank : a.text < b.text;
    }
};
// The normal form of the field a board groups by (empty for none).
QString boardFieldName(const std::optional<QString>& propertyName);
// The columns a row is in. May throw FormatError (field grouping only).
QList<BoardColumnKey> boardColumnKeys(const data::TaskBlock& row, BoardGrouping grouping, const QString& field);
// A column's title, subtitle and emphasis, for `rows` tasks (its rows are
// left empty); `today` is the day number of now.
BoardColumnIndexes boardColumnHead(const BoardColumnKey& key, qsizetype rows, BoardGrouping grouping,
                                   const QString& field, qint64 today);
qint64 boardDayOf(const DateTime& at);
// Keys with their task counts, in key order, put in the board's order.
void boardColumnsInOrder(QList<std::pair<BoardColumnKey, qsizetype>>& columns, BoardGrouping grouping);

} // namespace tavrin::models
