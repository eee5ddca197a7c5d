#pragma once

// What a job on the worker needs to read rows of a watched list it holds:
// where each rowid is, and whether another connection wrote the file.

#include "data/shared_rows.h"
#include "platform/sql/executor.h"

#include <utility>
#include <vector>

namespace tavrin::data {

// Made once per list. A table's rowids are mostly dense, so they index a
// table of places (4 bytes per rowid in their range); when they are spread
// too far, sorted pairs are searched instead (16 bytes per row).
class RowidPlaces {
public:
    RowidPlaces() = default;
    explicit RowidPlaces(const SharedRows<qint64>& rowidOfPlace);

    // The place of the rowid, or -1 when the list does not hold it.
    qsizetype placeOf(qint64 rowid) const;

private:
    qint64 m_first = 0;
    std::vector<qint32> m_dense;  // place + 1 at rowid - m_first; 0: none
    std::vector<std::pair<qint64, qsizetype>> m_sorted;
};

// The count of commits other connections made to the file as this one sees
// it now (its own writes leave it alone); -1 when it cannot be read.
qint64 fileVersion(sql::Executor& e);

} // namespace tavrin::data
