#pragma once

// The task search as one job, what it is asked to hand back and what it
// kept of its late answers, by the state of the file and the words asked for.

#include "data/app_database.h"
#include "data/held_rows.h"
#include "platform/sql/executor.h"
#include "state/repository/task_repository_search_words.h"

#include <QList>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace tavrin::state::search_kept {

// How many of the rows found a search hands back, latest start first (all
// when none), and how many of those first ones are whole (all when none);
// the others hold only what a hit shows: id, title, description and start.
struct Wanted {
    std::optional<qsizetype> keep;
    std::optional<qsizetype> whole;

    bool everyRowWhole() const { return !keep && !whole; }
};

// The rows a search hands back and how many it found.
struct Found {
    QList<data::TaskBlock> rows;
    qsizetype total = 0;
};

// Set by the caller once it no longer wants a search's answer: the rows
// left to test are then passed over, and the answer is empty.
using Dropped = std::shared_ptr<const std::atomic<bool>>;

inline bool isDropped(const Dropped& dropped)
{
    return dropped && dropped->load(std::memory_order_relaxed);
}

// The task search as one job: the exact pass, and the typo pass only when
// that found nothing, so a search costs one trip to its connection.
std::function<Found(sql::Executor&)> taskSearchJob(const QStringList& words, const DateTime& at, QSet<QString> unsealedIds,
                                                   const data::AppDatabase::HeldTasks& held, search_words::DayText dayText,
                                                   Wanted wanted = {}, Dropped dropped = {});

// What a search's outcome hangs on when no row with a seal came to its test:
// the state its connection reads, the words and the page asked for.
struct SearchKey {
    quint64 executor;
    qint64 version;
    quint64 mark;
    QStringList words;
    std::optional<qsizetype> keep;
    std::optional<qsizetype> whole;

    bool operator==(const SearchKey&) const = default;

    // None when the file's version cannot be read.
    static std::optional<SearchKey> of(sql::Executor& e, const QStringList& words, const Wanted& wanted)
    {
        const qint64 version = data::fileVersion(e);
        if (version < 0)
            return std::nullopt;
        return SearchKey{e.serial(), version, e.changeMark(), words, wanted.keep, wanted.whole};
    }
};

// What was worked out of late, by the state and the words it hangs on: a
// client asks the same again and again while nothing is written, and each
// answer costs thousands of rows read. The values are shared with the
// callers, not copied.
template <typename T>
class KeptByState {
public:
    std::optional<T> find(const SearchKey& key)
    {
        const std::lock_guard lock(m_mutex);
        const auto it = std::find_if(m_kept.begin(), m_kept.end(), [&](const Kept& k) { return k.key == key; });
        if (it == m_kept.end())
            return std::nullopt;
        std::rotate(m_kept.begin(), it, it + 1);
        return m_kept.front().value;
    }

    // rows: how many rows the value holds, which bounds what is kept.
    void keep(const SearchKey& key, const T& value, qsizetype rows)
    {
        if (rows > kMostRows)
            return;
        const std::lock_guard lock(m_mutex);
        // What an executor kept of a state it has moved on from is of no more use.
        std::erase_if(m_kept, [&](const Kept& k) {
            return k.key.executor == key.executor && (k.key.version != key.version || k.key.mark != key.mark);
        });
        m_kept.insert(m_kept.begin(), Kept{key, value, rows});
        qsizetype held = 0;
        const auto last = std::find_if(m_kept.begin(), m_kept.end(), [&](const Kept& k) { return (held += k.rows) > kMostRows; });
        m_kept.erase(last, m_kept.end());
        if (m_kept.size() > kMostKept)
            m_kept.erase(m_kept.begin() + std::ptrdiff_t(kMostKept), m_kept.end());
    }

private:
    // A client's few searches on each read connection, and a few MiB of rows.
    static constexpr std::size_t kMostKept = 32;
    static constexpr qsizetype kMostRows = 8192;
    struct Kept {
        SearchKey key;
        T value;
        qsizetype rows;
    };
    std::mutex m_mutex;
    std::vector<Kept> m_kept;
};

} // namespace tavrin::state::search_kept
