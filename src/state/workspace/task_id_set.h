#pragma once

// Values by task id as a holder hands them out after every change: kept in
// parts, so that a new map made from the one before copies only the parts
// whose ids changed, and telling two such maps apart looks at those parts
// alone.

#include <QHash>
#include <QHashFunctions>
#include <QList>
#include <QSet>
#include <QString>

#include <initializer_list>

namespace tavrin::state {

template <typename V>
class TaskIdMap {
public:
    const V* find(const QString& id) const
    {
        if (m_parts.isEmpty())
            return nullptr;
        const QHash<QString, V>& part = m_parts.at(partOf(id));
        const auto it = part.constFind(id);
        return it == part.constEnd() ? nullptr : &*it;
    }
    bool contains(const QString& id) const { return find(id) != nullptr; }
    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }

    // False when it held that value already.
    bool insert(const QString& id, const V& value)
    {
        if (m_parts.isEmpty())
            m_parts.resize(kParts);
        const qsizetype p = partOf(id);
        // Looked at first: a look copies no part, a write copies a shared one.
        const auto& part = m_parts.at(p);
        const auto it = part.constFind(id);
        if (it != part.constEnd() && *it == value)
            return false;
        if (it == part.constEnd())
            ++m_size;
        m_parts[p].insert(id, value);
        return true;
    }
    // False when it was not there.
    bool remove(const QString& id)
    {
        if (!contains(id))
            return false;
        m_parts[partOf(id)].remove(id);
        --m_size;
        return true;
    }

    template <typename F>
    void forEach(F f) const
    {
        for (const QHash<QString, V>& part : m_parts)
            for (auto it = part.constBegin(); it != part.constEnd(); ++it)
                f(it.key(), it.value());
    }

    // Parts shared with the other map are equal without a look at their ids
    // (QList and QHash compare shared data by address first).
    friend bool operator==(const TaskIdMap& a, const TaskIdMap& b)
    {
        return a.m_size == b.m_size && (a.m_size == 0 || a.m_parts == b.m_parts);
    }

private:
    static constexpr qsizetype kParts = 256;
    // A seed of its own, so that the ids of one part do not all look alike
    // to that part's own hashing.
    static qsizetype partOf(const QString& id) { return qsizetype(qHash(id, size_t(0x9e3779b9)) % size_t(kParts)); }

    QList<QHash<QString, V>> m_parts;  // kParts of them once anything is entered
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
