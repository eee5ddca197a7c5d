#pragma once

// An immutable list of rows kept in shared chunks of a few dozen to a few
// hundred, the chunks in shared groups of a few dozen. A copy costs one
// count; a list made from another by a few changes shares every chunk and
// every group those changes leave alone, so making it costs the rows
// changed (and the pointers of a group and of the groups), however long the
// list and whoever still holds the list it came from.

#include <QList>
#include <QtGlobal>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace tavrin::data {

template <typename T>
class SharedRows {
    using Chunk = std::vector<T>;
    using ChunkPtr = std::shared_ptr<const Chunk>;

    struct Group {
        std::vector<ChunkPtr> chunks;
        std::vector<qsizetype> ends;  // rows from the group's start to the end of each chunk
        qsizetype rows() const { return ends.back(); }
    };
    using GroupPtr = std::shared_ptr<const Group>;

    struct Spine {
        std::vector<GroupPtr> groups;
        std::vector<qsizetype> ends;  // rows up to the end of each group
    };

public:
    // Rows per chunk: lists are cut at kTarget; a patched chunk stays between
    // kMin and kMax rows (a list shorter than kMin is one chunk). A patch
    // copies every row of the chunks it touches, so wide rows get short chunks.
    static constexpr qsizetype kTarget = std::clamp<qsizetype>(qsizetype(4096 / sizeof(T)), 16, 128);
    static constexpr qsizetype kMin = kTarget / 4;
    static constexpr qsizetype kMax = 2 * kTarget;
    // Chunks per group, the same way (a list of fewer than kGroupMin chunks is one group).
    static constexpr qsizetype kGroupTarget = 32;
    static constexpr qsizetype kGroupMin = 8;
    static constexpr qsizetype kGroupMax = 64;

    using value_type = T;
    using size_type = qsizetype;
    using difference_type = qsizetype;
    using const_reference = const T&;
    using reference = const T&;

    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = T;
        using difference_type = qsizetype;
        using pointer = const T*;
        using reference = const T&;

        const_iterator() = default;

        reference operator*() const { return *m_at; }
        pointer operator->() const { return m_at; }
        reference operator[](difference_type n) const { return *(*this + n); }

        const_iterator& operator++()
        {
            ++m_index;
            if (++m_at == m_chunkEnd)
                enter(m_group, m_chunk + 1);
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator was = *this;
            ++*this;
            return was;
        }
        const_iterator& operator--()
        {
            if (m_index == 0)
                return *this;
            --m_index;
            if (m_at && m_at != m_chunkBegin)
                --m_at;
            else
                seek(m_index);
            return *this;
        }
        const_iterator operator--(int)
        {
            const_iterator was = *this;
            --*this;
            return was;
        }
        const_iterator& operator+=(difference_type n)
        {
            if (n == 1)
                return ++*this;
            if (n)
                seek(m_index + n);
            return *this;
        }
        const_iterator& operator-=(difference_type n) { return *this += -n; }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) { return a.m_index - b.m_index; }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.m_index == b.m_index; }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.m_index <=> b.m_index; }

        // The place in the list.
        qsizetype index() const { return m_index; }

    private:
        friend class SharedRows;
        const_iterator(const Spine* spine, qsizetype index) : m_spine(spine) { seek(index); }

        qsizetype groupCount() const { return m_spine ? qsizetype(m_spine->groups.size()) : 0; }
        // Onto a chunk of a group (past a group's last chunk: the next group's first).
        void enter(qsizetype group, qsizetype chunk)
        {
            for (; group < groupCount(); ++group, chunk = 0) {
                const Group& g = *m_spine->groups[std::size_t(group)];
                if (chunk < qsizetype(g.chunks.size())) {
                    m_group = group;
                    m_chunk = chunk;
                    const Chunk& c = *g.chunks[std::size_t(chunk)];
                    m_at = m_chunkBegin = c.data();
                    m_chunkEnd = c.data() + c.size();
                    return;
                }
            }
            m_group = groupCount();
            m_chunk = 0;
            m_at = m_chunkBegin = m_chunkEnd = nullptr;
        }
        void seek(qsizetype index)
        {
            m_index = index;
            if (!m_spine || index < 0 || index >= m_spine->ends.back()) {
                enter(groupCount(), 0);
                return;
            }
            const auto& ends = m_spine->ends;
            const std::size_t g = std::size_t(std::upper_bound(ends.begin(), ends.end(), index) - ends.begin());
            const qsizetype local = index - (g ? ends[g - 1] : 0);
            const auto& inGroup = m_spine->groups[g]->ends;
            const std::size_t c = std::size_t(std::upper_bound(inGroup.begin(), inGroup.end(), local) - inGroup.begin());
            enter(qsizetype(g), qsizetype(c));
            m_at += local - (c ? inGroup[c - 1] : 0);
        }

        const Spine* m_spine = nullptr;
        qsizetype m_index = 0;
        qsizetype m_group = 0;
        qsizetype m_chunk = 0;
        const T* m_at = nullptr;
        const T* m_chunkBegin = nullptr;
        const T* m_chunkEnd = nullptr;
    };
    using iterator = const_iterator;

    SharedRows() = default;
    explicit SharedRows(const QList<T>& rows) : SharedRows(rows.cbegin(), rows.cend()) {}
    explicit SharedRows(std::vector<T> rows)
    {
        Builder b;
        for (T& r : rows)
            b.append(std::move(r));
        *this = b.take();
    }
    SharedRows(std::initializer_list<T> rows) : SharedRows(rows.begin(), rows.end()) {}
    template <typename It>
    SharedRows(It from, It to)
    {
        Builder b;
        for (; from != to; ++from)
            b.append(*from);
        *this = b.take();
    }

    qsizetype size() const { return m_spine ? m_spine->ends.back() : 0; }
    qsizetype count() const { return size(); }
    bool isEmpty() const { return size() == 0; }
    bool empty() const { return isEmpty(); }

    const T& at(qsizetype i) const
    {
        Q_ASSERT(i >= 0 && i < size());
        // Most lists that are read one row at a time are one group, often one chunk.
        const auto& ends = m_spine->ends;
        const std::size_t g = i < ends.front() ? 0 : std::size_t(std::upper_bound(ends.begin(), ends.end(), i) - ends.begin());
        const qsizetype local = i - (g ? ends[g - 1] : 0);
        const Group& group = *m_spine->groups[g];
        const auto& inGroup = group.ends;
        const std::size_t c = local < inGroup.front()
                                  ? 0
                                  : std::size_t(std::upper_bound(inGroup.begin(), inGroup.end(), local) - inGroup.begin());
        return (*group.chunks[c])[std::size_t(local - (c ? inGroup[c - 1] : 0))];
    }
    const T& operator[](qsizetype i) const { return at(i); }
    const T& front() const { return at(0); }
    const T& back() const { return at(size() - 1); }
    const T& first() const { return front(); }
    const T& last() const { return back(); }

    const_iterator begin() const { return const_iterator(m_spine.get(), 0); }
    const_iterator end() const { return const_iterator(m_spine.get(), size()); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }

    // A copy as one list, for callers that truly need one.
    QList<T> toList() const
    {
        QList<T> out;
        out.reserve(size());
        for (const T& row : *this)
            out.append(row);
        return out;
    }

    // The same list, not merely equal rows: what a copy of it gives.
    bool isSharedWith(const SharedRows& other) const { return m_spine == other.m_spine; }

    friend bool operator==(const SharedRows& a, const SharedRows& b)
    {
        return a.isSharedWith(b) || (a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin()));
    }
    friend bool operator==(const SharedRows& a, const QList<T>& b)
    {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }

private:
    // Chunks as a new list takes them in, gathered into groups: whole groups
    // of the list before, or chunks (shared or new) to be grouped afresh.
    class Out {
    public:
        qsizetype rows() const { return m_made + m_openRows; }
        bool hasOpenChunks() const { return !m_open.chunks.empty(); }
        qsizetype openChunks() const { return qsizetype(m_open.chunks.size()); }

        void keepChunk(ChunkPtr c)
        {
            m_openRows += qsizetype(c->size());
            m_open.chunks.push_back(std::move(c));
            m_open.ends.push_back(m_openRows);
        }
        // Only with no chunk open, which would have to come first.
        void keepGroup(GroupPtr g)
        {
            Q_ASSERT(m_open.chunks.empty());
            m_made += g->rows();
            m_spine.groups.push_back(std::move(g));
            m_spine.ends.push_back(m_made);
        }
        // Takes back the chunk kept last; none when nothing was kept.
        ChunkPtr takeLastChunk()
        {
            if (m_open.chunks.empty())
                reopenLastGroup();
            if (m_open.chunks.empty())
                return {};
            ChunkPtr c = std::move(m_open.chunks.back());
            m_open.chunks.pop_back();
            m_open.ends.pop_back();
            m_openRows -= qsizetype(c->size());
            return c;
        }
        // Cuts the open chunks into groups once there are kGroupMin of them
        // (at the end, however few: too few to stand alone join the group
        // before).
        void closeGroups(bool last)
        {
            const qsizetype m = openChunks();
            if (m == 0 || (m < kGroupMin && !last))
                return;
            if (m < kGroupMin)
                reopenLastGroup();
            cutOpen();
        }
        // As a list is built: a group each kGroupTarget chunks.
        void closeFull()
        {
            if (openChunks() >= kGroupTarget)
                cutOpen();
        }
        SharedRows take()
        {
            closeGroups(true);
            SharedRows out;
            if (!m_spine.groups.empty())
                out.m_spine = std::make_shared<const Spine>(std::move(m_spine));
            m_spine = {};
            m_made = 0;
            return out;
        }

    private:
        // The last group's chunks open again, before those open now.
        void reopenLastGroup()
        {
            if (m_spine.groups.empty())
                return;
            const GroupPtr g = std::move(m_spine.groups.back());
            m_spine.groups.pop_back();
            m_spine.ends.pop_back();
            m_made -= g->rows();
            Group open;
            open.chunks.reserve(g->chunks.size() + m_open.chunks.size());
            open.ends.reserve(open.chunks.capacity());
            qsizetype at = 0;
            for (const ChunkPtr& c : g->chunks) {
                at += qsizetype(c->size());
                open.chunks.push_back(c);
                open.ends.push_back(at);
            }
            for (ChunkPtr& c : m_open.chunks) {
                at += qsizetype(c->size());
                open.chunks.push_back(std::move(c));
                open.ends.push_back(at);
            }
            m_open = std::move(open);
            m_openRows = at;
        }
        void cutOpen()
        {
            const qsizetype m = openChunks();
            const qsizetype pieces = m <= kGroupMax ? 1 : (m + kGroupTarget - 1) / kGroupTarget;
            qsizetype at = 0;
            for (qsizetype k = 0; k < pieces; ++k) {
                const qsizetype next = m * (k + 1) / pieces;
                const qsizetype base = at ? m_open.ends[std::size_t(at - 1)] : 0;
                Group g;
                g.chunks.reserve(std::size_t(next - at));
                g.ends.reserve(std::size_t(next - at));
                for (qsizetype i = at; i < next; ++i) {
                    g.chunks.push_back(std::move(m_open.chunks[std::size_t(i)]));
                    g.ends.push_back(m_open.ends[std::size_t(i)] - base);
                }
                m_made += g.rows();
                m_spine.groups.push_back(std::make_shared<const Group>(std::move(g)));
                m_spine.ends.push_back(m_made);
                at = next;
            }
            m_open = {};
            m_openRows = 0;
        }

        Spine m_spine;
        qsizetype m_made = 0;  // rows in the spine's groups
        Group m_open;
        qsizetype m_openRows = 0;
    };

public:
    // Appends rows in order, cut into chunks as they come.
    class Builder {
    public:
        void reserve(qsizetype) {}
        void append(T row)
        {
            if (m_open.size() == std::size_t(kTarget))
                close();
            if (m_open.capacity() == 0)
                m_open.reserve(std::size_t(kTarget));
            m_open.push_back(std::move(row));
        }
        qsizetype size() const { return m_out.rows() + qsizetype(m_open.size()); }
        SharedRows take()
        {
            close();
            return m_out.take();
        }

    private:
        void close()
        {
            if (m_open.empty())
                return;
            m_out.keepChunk(std::make_shared<const Chunk>(std::move(m_open)));
            m_open = {};
            m_out.closeFull();
        }

        Out m_out;
        Chunk m_open;
    };

    // A row to put into a new list at a place of this one: before the row
    // that is there now (at size(), after the last).
    struct Put {
        qsizetype before;
        T row;
    };

    // This list without the rows at `drop` and with `put` in their places,
    // both in ascending order of place (puts at one place keep their order).
    // Only the chunks holding those places are copied, and the groups
    // holding those chunks; every other chunk and group is shared with this
    // list. When putAt is given, the place of each put in the new list is
    // appended to it.
    SharedRows patched(const std::vector<qsizetype>& drop, std::vector<Put>& put,
                       std::vector<qsizetype>* putAt = nullptr) const
    {
        std::vector<qsizetype> before;
        before.reserve(put.size());
        for (const Put& p : put)
            before.push_back(p.before);
        return patchedBy(drop, before, [&put](std::size_t k) { return std::move(put[k].row); }, putAt);
    }

    // The same with the put rows made by make(k) for the k-th place of
    // `before`, each as it goes into its chunk, so that no row is made
    // twice.
    template <typename Make>
    SharedRows patchedBy(const std::vector<qsizetype>& drop, const std::vector<qsizetype>& before, Make make,
                         std::vector<qsizetype>* putAt = nullptr) const
    {
        if (drop.empty() && before.empty())
            return *this;
        if (!m_spine) {
            Builder b;
            for (std::size_t k = 0; k < before.size(); ++k) {
                if (putAt)
                    putAt->push_back(b.size());
                b.append(make(k));
            }
            return b.take();
        }
        const Spine& s = *m_spine;
        const qsizetype n = size();
        const std::size_t groupCount = s.groups.size();
        Out out;
        Chunk pending;  // rows of touched chunks not yet cut into out
        pending.reserve(std::size_t(kMax + kTarget));
        auto keep = [&out](ChunkPtr c) { out.keepChunk(std::move(c)); };
        // Cuts what is pending into chunks of kTarget or so, each at least
        // kMin, once it holds kMin rows (or at the end, however few).
        auto flush = [&](bool last) {
            const qsizetype m = qsizetype(pending.size());
            if (m == 0 || (m < kMin && !last))
                return;
            if (m < kMin) {
                // Too few to stand alone: into the chunk before.
                if (const ChunkPtr chunkBefore = out.takeLastChunk())
                    pending.insert(pending.begin(), chunkBefore->begin(), chunkBefore->end());
            }
            flushWhole(pending, keep);
        };
        // Whether a put before `at` lands in a stretch ending at `to`.
        const auto putsBy = [&](qsizetype at, qsizetype to, bool last) { return at < to || (last && at <= n); };
        std::size_t d = 0, p = 0;
        for (std::size_t g = 0; g < groupCount; ++g) {
            const qsizetype groupFrom = g ? s.ends[g - 1] : 0;
            const bool lastGroup = g + 1 == groupCount;
            const bool groupTouched = (d < drop.size() && drop[d] < s.ends[g]) ||
                                      (p < before.size() && putsBy(before[p], s.ends[g], lastGroup));
            if (!groupTouched && pending.empty() && !out.hasOpenChunks()) {
                out.keepGroup(s.groups[g]);
                continue;
            }
            const Group& group = *s.groups[g];
            const std::size_t chunkCount = group.chunks.size();
            for (std::size_t c = 0; c < chunkCount; ++c) {
                const qsizetype from = groupFrom + (c ? group.ends[c - 1] : 0);
                const qsizetype to = groupFrom + group.ends[c];
                const bool lastChunk = lastGroup && c + 1 == chunkCount;
                const bool touched =
                    (d < drop.size() && drop[d] < to) || (p < before.size() && putsBy(before[p], to, lastChunk));
                const Chunk& chunk = *group.chunks[c];
                if (!touched) {
                    if (pending.empty()) {
                        keep(group.chunks[c]);
                    } else {
                        // Rows left over from the chunk before take this one in.
                        pending.insert(pending.end(), chunk.begin(), chunk.end());
                        flush(false);
                    }
                    continue;
                }
                for (qsizetype i = from; i < to; ++i) {
                    while (p < before.size() && before[p] == i) {
                        if (putAt)
                            putAt->push_back(out.rows() + qsizetype(pending.size()));
                        pending.push_back(make(p++));
                    }
                    if (d < drop.size() && drop[d] == i) {
                        ++d;
                        continue;
                    }
                    pending.push_back(chunk[std::size_t(i - from)]);
                }
                if (lastChunk)
                    while (p < before.size()) {
                        if (putAt)
                            putAt->push_back(out.rows() + qsizetype(pending.size()));
                        pending.push_back(make(p++));
                    }
                flush(false);
            }
            out.closeGroups(false);
        }
        flush(true);
        return out.take();
    }

    // The places of rows of this list found by their address, for readers
    // that gathered pointers to them. Holds the list it was made from.
    class Addresses {
    public:
        explicit Addresses(const SharedRows& rows) : m_rows(rows)
        {
            if (!rows.m_spine)
                return;
            const Spine& s = *rows.m_spine;
            for (std::size_t g = 0; g < s.groups.size(); ++g) {
                const Group& group = *s.groups[g];
                const qsizetype groupFrom = g ? s.ends[g - 1] : 0;
                for (std::size_t c = 0; c < group.chunks.size(); ++c)
                    m_spans.push_back({group.chunks[c]->data(), qsizetype(group.chunks[c]->size()),
                                       groupFrom + (c ? group.ends[c - 1] : 0)});
            }
            std::sort(m_spans.begin(), m_spans.end(),
                      [](const Span& a, const Span& b) { return std::less<const T*>()(a.first, b.first); });
        }
        // The place of the row at that address, or -1 when it is none of the list's.
        qsizetype placeOf(const T* row) const
        {
            auto it = std::upper_bound(m_spans.begin(), m_spans.end(), row,
                                       [](const T* r, const Span& s) { return std::less<const T*>()(r, s.first); });
            if (it == m_spans.begin())
                return -1;
            --it;
            const qsizetype off = qsizetype(row - it->first);
            return off < it->size ? it->start + off : -1;
        }

    private:
        struct Span {
            const T* first;
            qsizetype size;
            qsizetype start;
        };
        SharedRows m_rows;
        std::vector<Span> m_spans;
    };

private:
    template <typename Keep>
    static void flushWhole(Chunk& pending, Keep& keep)
    {
        const qsizetype m = qsizetype(pending.size());
        if (m <= kMax) {
            // Moved into a chunk of its own size: the pending buffer keeps
            // its room for the next chunk, and no chunk holds spare room.
            keep(std::make_shared<const Chunk>(std::make_move_iterator(pending.begin()),
                                               std::make_move_iterator(pending.end())));
        } else {
            const qsizetype pieces = (m + kTarget - 1) / kTarget;
            qsizetype at = 0;
            for (qsizetype k = 0; k < pieces; ++k) {
                const qsizetype next = m * (k + 1) / pieces;
                keep(std::make_shared<const Chunk>(std::make_move_iterator(pending.begin() + at),
                                                   std::make_move_iterator(pending.begin() + next)));
                at = next;
            }
        }
        pending.clear();
    }

    std::shared_ptr<const Spine> m_spine;  // none when empty
};

// Rows of a list at some of its places, in the order of those places, read
// where the list holds them: holding a list's rows costs no copy of any of
// them (a row copy touches every text it holds). Rows appended come after
// them and are its own.
template <typename T>
class RowsAt {
public:
    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = T;
        using difference_type = qsizetype;
        using pointer = const T*;
        using reference = const T&;

        const_iterator() = default;
        reference operator*() const { return m_rows->at(m_index); }
        pointer operator->() const { return &m_rows->at(m_index); }
        reference operator[](difference_type n) const { return m_rows->at(m_index + n); }
        const_iterator& operator++() { return ++m_index, *this; }
        const_iterator operator++(int) { return {m_rows, m_index++}; }
        const_iterator& operator--() { return --m_index, *this; }
        const_iterator operator--(int) { return {m_rows, m_index--}; }
        const_iterator& operator+=(difference_type n) { return m_index += n, *this; }
        const_iterator& operator-=(difference_type n) { return m_index -= n, *this; }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) { return a.m_index - b.m_index; }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.m_index == b.m_index; }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.m_index <=> b.m_index; }

    private:
        friend class RowsAt;
        const_iterator(const RowsAt* rows, qsizetype index) : m_rows(rows), m_index(index) {}
        const RowsAt* m_rows = nullptr;
        qsizetype m_index = 0;
    };
    using iterator = const_iterator;
    using value_type = T;
    using size_type = qsizetype;
    using const_reference = const T&;

    RowsAt() = default;
    // The rows at those places of the list (each a place of it).
    RowsAt(SharedRows<T> list, std::vector<qsizetype> places) : m_list(std::move(list)), m_places(std::move(places)) {}
    explicit RowsAt(QList<T> own) : m_own(std::move(own)) {}

    qsizetype size() const { return qsizetype(m_places.size()) + m_own.size(); }
    qsizetype count() const { return size(); }
    bool isEmpty() const { return size() == 0; }
    bool empty() const { return isEmpty(); }
    const T& at(qsizetype k) const
    {
        const qsizetype held = qsizetype(m_places.size());
        return k < held ? m_list.at(m_places[std::size_t(k)]) : m_own.at(k - held);
    }
    const T& operator[](qsizetype k) const { return at(k); }
    const T& front() const { return at(0); }
    const T& back() const { return at(size() - 1); }

    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }

    void reserve(qsizetype rows) { m_own.reserve(rows - qsizetype(m_places.size())); }
    void append(const T& row) { m_own.append(row); }

    QList<T> toList() const { return QList<T>(begin(), end()); }

    friend bool operator==(const RowsAt& a, const RowsAt& b)
    {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }

private:
    SharedRows<T> m_list;
    std::vector<qsizetype> m_places;
    QList<T> m_own;
};

} // namespace tavrin::data
