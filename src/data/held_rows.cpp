/*
 * Maps rowids to their places in a held list through one of two tables, chosen once at
 * construction, and reads SQLite's data_version, which changes when another connection commits.
 */
#include "data/held_rows.h"

#include <algorithm>
#include <limits>

namespace tavrin::data {

RowidPlaces::RowidPlaces(const SharedRows<qint64>& rowidOfPlace)
{
    if (rowidOfPlace.isEmpty())
        return;
    const auto [lo, hi] = std::minmax_element(rowidOfPlace.cbegin(), rowidOfPlace.cend());
    const quint64 range = quint64(*hi) - quint64(*lo) + 1;
    const std::size_t n = std::size_t(rowidOfPlace.size());
    // Ten rows may span up to 1064 rowids (4 * 10 + 1024) and still get the direct table; a wider
    // span is sorted instead.
    if (range <= 4 * quint64(n) + 1024 && n < std::size_t(std::numeric_limits<qint32>::max())) {
        m_first = *lo;
        m_dense.assign(std::size_t(range), 0);
        // Places are stored plus one, so the zero fill means no row: a list of rowids 5, 7 gives
        // 1, 0, 2, and looking up 6 yields -1.
        for (auto it = rowidOfPlace.begin(); it != rowidOfPlace.end(); ++it)
            m_dense[std::size_t(quint64(*it) - quint64(m_first))] = qint32(it.index() + 1);
        return;
    }
    m_sorted.reserve(n);
    for (auto it = rowidOfPlace.begin(); it != rowidOfPlace.end(); ++it)
        m_sorted.emplace_back(*it, it.index());
    std::sort(m_sorted.begin(), m_sorted.end());
}

qsizetype RowidPlaces::placeOf(qint64 rowid) const
{
    if (!m_dense.empty()) {
        const quint64 at = quint64(rowid) - quint64(m_first);
        if (rowid < m_first || at >= m_dense.size())
            return -1;
        return qsizetype(m_dense[std::size_t(at)]) - 1;
    }
    // An empty list leaves both tables empty, so the search ends here with -1.
    const auto it = std::lower_bound(m_sorted.cbegin(), m_sorted.cend(), rowid,
                                     [](const std::pair<qint64, qsizetype>& p, qint64 r) { return p.first < r; });
    return it != m_sorted.cend() && it->first == rowid ? it->second : -1;
}

qint64 fileVersion(sql::Executor& e)
{
    try {
        const sql::Rows rows = e.select(QStringLiteral("PRAGMA data_version"));
        if (!rows.isEmpty() && !rows.front().isEmpty())
            if (const auto* v = std::get_if<qint64>(&rows.front().at(0)))
                return *v;
    } catch (...) {
        // Unknown: nothing held counts as current.
    }
    return -1;
}

} // namespace tavrin::data
