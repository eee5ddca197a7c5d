#pragma once

// The moodboard as a Markdown document.

#include "data/tables.h"

#include <QList>
#include <QString>

namespace tavrin::exchange {

// Front matter with the export time and counts, then one section per item,
// row by row, with the connections that leave and reach it.
QString buildBoardMarkdown(const QList<data::BoardConnection>& connections, const QList<data::BoardItem>& items);

// The item's label, or a title made from its kind and content.
QString boardItemTitle(const data::BoardItem& item);

} // namespace tavrin::exchange
