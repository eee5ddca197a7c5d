#pragma once

// An immutable list of rows kept in shared chunks of a few hundred. A copy
// costs one count; a list made from another by a few changes shares every
// chunk those changes leave alone, so making it costs the rows changed (and
// a pointer per chunk), however long the list and whoever still holds the
// list it came from.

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

    struct Spine {
        std::vector<ChunkPtr> chunks;
        std::vector<qsizetype> ends;  // rows up to the end of each chunk
    };

public:
    // Chunk sizes: lists are cut at kTarget; a patched chunk stays between
    // kMin and kMax rows (a list shorter than kMin is one chunk).
    static constexpr qsizetype kTarget = 128;
    static constexpr qsizetype kMin = 32;
    static constexpr qsizetype kMax = 256;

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
                enterChunk(m_chunk + 1, m_index);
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
            if (m_chunk < chunkCount() && m_at != chunkBegin())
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

        qsizetype chunkCount() const { return m_spine ? qsizetype(m_spine->chunks.size()) : 0; }
        const T* chunkBegin() const { return m_spine->chunks[std::size_t(m_chunk)]->data(); }
        void enterChunk(qsizetype chunk, qsizetype index)
        {
            m_chunk = chunk;
            m_index = index;
            if (chunk >= chunkCount()) {
                m_at = m_chunkEnd = nullptr;
                return;
            }
            const Chunk& c = *m_spine->chunks[std::size_t(chunk)];
            m_at = c.data();
            m_chunkEnd = c.data() + c.size();
        }
        void seek(qsizetype index)
        {
            if (!m_spine || index < 0 || index >= m_spine->ends.back()) {
                enterChunk(chunkCount(), index);
                return;
            }
            const auto& ends = m_spine->ends;
            const qsizetype c = qsizetype(std::upper_bound(ends.begin(), ends.end(), index) - ends.begin());
            enterChunk(c, index);
            m_at += index - (c ? ends[std::size_t(c - 1)] : 0);
        }

        const Spine* m_spine = nullptr;
        qsizetype m_index = 0;
        qsizetype m_chunk = 0;
        const T* m_at = nullptr;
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
        const auto& ends = m_spine->ends;
        // Most lists that are read one row at a time are one or two chunks.
        const std::size_t c = i < ends.front() ? 0 : std::size_t(std::upper_bound(ends.begin(), ends.end(), i) - ends.begin());
        return (*m_spine->chunks[c])[std::size_t(i - (c ? ends[c - 1] : 0))];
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

    // Appends rows in order, cut into chunks as they come.
    class Builder {
    public:
        void reserve(qsizetype rows) { m_spine.chunks.reserve(std::size_t(rows / kTarget + 1)); }
        void append(T row)
        {
            if (m_open.size() == std::size_t(kTarget))
                close();
            if (m_open.capacity() == 0)
                m_open.reserve(std::size_t(kTarget));
            m_open.push_back(std::move(row));
        }
        qsizetype size() const { return m_count + qsizetype(m_open.size()); }
        SharedRows take()
        {
            close();
            SharedRows out;
            if (!m_spine.chunks.empty())
                out.m_spine = std::make_shared<const Spine>(std::move(m_spine));
            m_spine = {};
            m_count = 0;
            return out;
        }

    private:
        void close()
        {
            if (m_open.empty())
                return;
            m_count += qsizetype(m_open.size());
            m_spine.chunks.push_back(std::make_shared<const Chunk>(std::move(m_open)));
            m_spine.ends.push_back(m_count);
            m_open = {};
        }

        Spine m_spine;
        Chunk m_open;
        qsizetype m_count = 0;
    };

    // A row to put into a new list at a place of this one: before the row
    // that is there now (at size(), after the last).
    struct Put {
        qsizetype before;
        T row;
    };

    // This list without the rows at `drop` and with `put` in their places,
    // both in ascending order of place (puts at one place keep their order).
    // Only the chunks holding those places are copied; every other chunk is
    // shared with this list. When putAt is given, the place of each put in
    // the new list is appended to it.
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
        const std::size_t chunkCount = s.chunks.size();
        Spine out;
        out.chunks.reserve(chunkCount + before.size() / std::size_t(kTarget) + 1);
        out.ends.reserve(out.chunks.capacity());
        qsizetype made = 0;  // rows in out
        Chunk pending;       // rows of touched chunks not yet cut into out
        auto keep = [&](ChunkPtr c) {
            made += qsizetype(c->size());
            out.chunks.push_back(std::move(c));
            out.ends.push_back(made);
        };
        // Cuts what is pending into chunks of kTarget or so, each at least
        // kMin, once it holds kMin rows (or at the end, however few).
        auto flush = [&](bool last) {
            const qsizetype m = qsizetype(pending.size());
            if (m == 0 || (m < kMin && !last))
                return;
            if (m < kMin && !out.chunks.empty()) {
                // Too few to stand alone: into the chunk before.
                ChunkPtr before = std::move(out.chunks.back());
                out.chunks.pop_back();
                out.ends.pop_back();
                made -= qsizetype(before->size());
                pending.insert(pending.begin(), before->begin(), before->end());
                flushWhole(pending, keep);
                return;
            }
            flushWhole(pending, keep);
        };
        std::size_t d = 0, p = 0;
        for (std::size_t c = 0; c < chunkCount; ++c) {
            const qsizetype from = c ? s.ends[c - 1] : 0;
            const qsizetype to = s.ends[c];
            const bool lastChunk = c + 1 == chunkCount;
            const auto puttable = [&](qsizetype at) { return at < to || (lastChunk && at <= n); };
            const bool touched = (d < drop.size() && drop[d] < to) || (p < before.size() && puttable(before[p]));
            const Chunk& chunk = *s.chunks[c];
            if (!touched) {
                if (pending.empty()) {
                    keep(s.chunks[c]);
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
                        putAt->push_back(made + qsizetype(pending.size()));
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
                        putAt->push_back(made + qsizetype(pending.size()));
                    pending.push_back(make(p++));
                }
            flush(false);
        }
        flush(true);
        SharedRows result;
        if (!out.chunks.empty())
            result.m_spine = std::make_shared<const Spine>(std::move(out));
        return result;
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
            for (std::size_t c = 0; c < s.chunks.size(); ++c)
                m_spans.push_back({s.chunks[c]->data(), qsizetype(s.chunks[c]->size()), c ? s.ends[c - 1] : 0});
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
            keep(std::make_shared<const Chunk>(std::move(pending)));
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
        pending = {};
    }

    std::shared_ptr<const Spine> m_spine;  // none when empty
};

} // namespace tavrin::data
