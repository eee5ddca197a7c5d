#pragma once

// Lists of task rows as the patched list of all tasks hands them out: a row
// read again has texts of its own, every other row shares its texts with
// the list before; and what such a list names as changed between two lists.

#include "data/shared_rows.h"
#include "data/tables.h"

#include <gtest/gtest.h>

#include <vector>

namespace tavrin::models::test {

inline qsizetype rowAt(const QList<data::TaskBlock>& rows, const char* id)
{
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (rows[i].id == QString::fromUtf8(id))
            return i;
    ADD_FAILURE() << "no task " << id;
    return 0;
}

// The row read again at another place, before the row `before` (or last).
template <typename Reread>
void moveRowBefore(QList<data::TaskBlock>& rows, const char* id, const char* before, Reread reread)
{
    const data::TaskBlock row = reread(rows.takeAt(rowAt(rows, id)));
    rows.insert(before ? rowAt(rows, before) : rows.size(), row);
}

// The places in the list before of the rows that left it or were read
// again, those rows, and the places in the list after of the rows read
// afresh.
struct NamedRows {
    std::vector<qsizetype> left, read;
    data::RowsAt<data::TaskBlock> leftRows;
};

// What a patched list would name between two lists: each row of `after`
// kept when `before` holds it further on (the rows passed over there left),
// else read afresh. `shared` tells a row kept (its texts shared).
template <typename Shared>
NamedRows namedBetween(const QList<data::TaskBlock>& before, const QList<data::TaskBlock>& after, Shared shared)
{
    NamedRows out;
    qsizetype j = 0;
    const auto leave = [&](qsizetype k) {
        out.left.push_back(k);
        out.leftRows.append(before[k]);
    };
    for (qsizetype i = 0; i < after.size(); ++i) {
        qsizetype k = j;
        while (k < before.size() && !shared(before[k], after[i]))
            ++k;
        if (k == before.size()) {
            out.read.push_back(i);
            continue;
        }
        for (; j < k; ++j)
            leave(j);
        j = k + 1;
    }
    for (; j < before.size(); ++j)
        leave(j);
    return out;
}

} // namespace tavrin::models::test
