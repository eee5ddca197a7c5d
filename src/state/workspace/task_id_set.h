#pragma once

// Values by task id as a holder hands them out after every change: a tree of
// small shared nodes over the ids' hashes, so that a new map made from the
// one before copies only the path to the ids that changed (three nodes of
// sixteen handles and a leaf of a few dozen ids at 100,000 tasks), and
// telling two such maps apart looks at what they do not share. A copy of a
// part touches every handle in it, and those are cold in a large store; a
// path of small nodes keeps that to a few dozen.

#include <QHash>
#include <QHashFunctions>
#include <QList>
#include <QSet>
#include <QString>

#include <array>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace tavrin::state {

template <typename V>
class TaskIdMap {
    static constexpr int kBits = 4;
    static constexpr std::size_t kFan = std::size_t(1) << kBits;

    struct Entry {
        std::size_t hash;
        QString id;
        V value;
    };
    // By hash, then id.
    struct Leaf {
        std::vector<Entry> entries;
    };
    template <typename Child>
    struct Node {
        std::array<std::shared_ptr<const Child>, kFan> at;
    };
    using Bottom = Node<Leaf>;
    using Middle = Node<Bottom>;
    using Top = Node<Middle>;

public:
    const V* find(const QString& id) const
    {
        const std::size_t h = hashOf(id);
        const Leaf* leaf = leafOf(h);
        if (!leaf)
            return nullptr;
        const auto it = lowerBound(*leaf, h, id);
        return it != leaf->entries.end() && it->hash == h && it->id == id ? &it->value : nullptr;
    }
    bool contains(const QString& id) const { return find(id) != nullptr; }
    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }

    // False when it held that value already.
    bool insert(const QString& id, const V& value)
    {
        const std::size_t h = hashOf(id);
        // Looked at first: a look copies nothing.
        if (const V* was = find(id); was && *was == value)
            return false;
        change(h, [&](Leaf& leaf) {
            auto it = lowerBound(leaf, h, id);
            if (it != leaf.entries.end() && it->hash == h && it->id == id) {
                it->value = value;
            } else {
                leaf.entries.insert(it, Entry{h, id, value});
                ++m_size;
            }
        });
        return true;
    }
    // False when it was not there.
    bool remove(const QString& id)
    {
        if (!contains(id))
            return false;
        const std::size_t h = hashOf(id);
        change(h, [&](Leaf& leaf) {
            leaf.entries.erase(lowerBound(leaf, h, id));
            --m_size;
        });
        return true;
    }

    template <typename F>
    void forEach(F f) const
    {
        if (!m_top)
            return;
        for (const auto& middle : m_top->at)
            if (middle)
                for (const auto& bottom : middle->at)
                    if (bottom)
                        for (const auto& leaf : bottom->at)
                            if (leaf)
                                for (const Entry& e : leaf->entries)
                                    f(e.id, e.value);
    }

    // Nodes shared with the other map are equal without a look at their ids.
    friend bool operator==(const TaskIdMap& a, const TaskIdMap& b)
    {
        return a.m_size == b.m_size && same(a.m_top, b.m_top);
    }

private:
    // A seed of its own, so that the ids of one leaf do not all look alike
    // to other hashes of the same ids.
    static std::size_t hashOf(const QString& id) { return qHash(id, std::size_t(0x9e3779b9)); }
    static std::size_t slot(std::size_t h, int level) { return (h >> (kBits * level)) & (kFan - 1); }

    const Leaf* leafOf(std::size_t h) const
    {
        if (!m_top)
            return nullptr;
        const Middle* middle = m_top->at[slot(h, 0)].get();
        const Bottom* bottom = middle ? middle->at[slot(h, 1)].get() : nullptr;
        return bottom ? bottom->at[slot(h, 2)].get() : nullptr;
    }

    template <typename L>
    static auto lowerBound(L& leaf, std::size_t h, const QString& id)
    {
        auto it = leaf.entries.begin();
        while (it != leaf.entries.end() && (it->hash < h || (it->hash == h && it->id < id)))
            ++it;
        return it;
    }

    // A node to change: this map's own when no other holds it, else a copy.
    template <typename T>
    static T* own(std::shared_ptr<const T>& p)
    {
        if (!p)
            p = std::make_shared<T>();
        else if (p.use_count() > 1)
            p = std::make_shared<T>(*p);
        return const_cast<T*>(p.get());
    }
    template <typename T>
    static bool empty(const Node<T>& n)
    {
        for (const auto& c : n.at)
            if (c)
                return false;
        return true;
    }

    // Runs f on the leaf of the hash, copying the path to it that is shared;
    // what is left empty goes.
    template <typename F>
    void change(std::size_t h, F f)
    {
        Top* top = own(m_top);
        auto& middleSlot = top->at[slot(h, 0)];
        Middle* middle = own(middleSlot);
        auto& bottomSlot = middle->at[slot(h, 1)];
        Bottom* bottom = own(bottomSlot);
        auto& leafSlot = bottom->at[slot(h, 2)];
        Leaf* leaf = own(leafSlot);
        f(*leaf);
        if (!leaf->entries.empty())
            return;
        leafSlot.reset();
        if (empty(*bottom))
            bottomSlot.reset();
        if (!bottomSlot && empty(*middle))
            middleSlot.reset();
        if (!middleSlot && empty(*top))
            m_top.reset();
    }

    static bool same(const std::shared_ptr<const Leaf>& a, const std::shared_ptr<const Leaf>& b)
    {
        if (a == b)
            return true;
        if (!a || !b || a->entries.size() != b->entries.size())
            return false;
        for (std::size_t i = 0; i < a->entries.size(); ++i) {
            const Entry& x = a->entries[i];
            const Entry& y = b->entries[i];
            if (x.hash != y.hash || x.id != y.id || !(x.value == y.value))
                return false;
        }
        return true;
    }
    template <typename T>
    static bool same(const std::shared_ptr<const Node<T>>& a, const std::shared_ptr<const Node<T>>& b)
    {
        if (a == b)
            return true;
        if (!a || !b)
            return false;  // an empty node is never kept
        for (std::size_t i = 0; i < kFan; ++i)
            if (!same(a->at[i], b->at[i]))
                return false;
        return true;
    }

    std::shared_ptr<const Top> m_top;  // none when empty
    qsizetype m_size = 0;
};

// The ids of all tasks.
class TaskIdSet {
public:
    TaskIdSet() = default;
    TaskIdSet(std::initializer_list<QString> ids)
    {
        for (const QString& id : ids)
            insert(id);
    }

    bool contains(const QString& id) const { return m_ids.contains(id); }
    qsizetype size() const { return m_ids.size(); }
    bool isEmpty() const { return m_ids.isEmpty(); }
    // False when it was there already.
    bool insert(const QString& id) { return m_ids.insert(id, true); }
    // False when it was not there.
    bool remove(const QString& id) { return m_ids.remove(id); }
    // Every id: reads the whole set.
    QSet<QString> toSet() const
    {
        QSet<QString> out;
        out.reserve(size());
        m_ids.forEach([&out](const QString& id, bool) { out.insert(id); });
        return out;
    }

    friend bool operator==(const TaskIdSet& a, const TaskIdSet& b) { return a.m_ids == b.m_ids; }

private:
    TaskIdMap<bool> m_ids;
};

} // namespace tavrin::state
