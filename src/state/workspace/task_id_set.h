#pragma once

// Values by task id as a holder hands them out after every change: kept in
// parts gathered in groups, so that a new map made from the one before
// copies only the groups and parts whose ids changed, and telling two such
// maps apart looks at those alone.

#include <QHash>
#include <QHashFunctions>
#include <QList>
#include <QSet>
#include <QString>

#include <initializer_list>

namespace tavrin::state {

template <typename V>
class TaskIdMap {
    using Part = QHash<QString, V>;
    using Group = QList<Part>;

public:
    const V* find(const QString& id) const
    {
        if (m_groups.isEmpty())
            return nullptr;
        const Place at = placeOf(id);
        const Part& part = m_groups.at(at.group).at(at.part);
        const auto it = part.constFind(id);
        return it == part.constEnd() ? nullptr : &*it;
    }
    bool contains(const QString& id) const { return find(id) != nullptr; }
    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }

    // False when it held that value already.
    bool insert(const QString& id, const V& value)
    {
        if (m_groups.isEmpty())
            m_groups.resize(kGroups, Group(kPartsPerGroup));
        const Place at = placeOf(id);
        // Looked at first: a look copies nothing, a write copies the shared
        // group and part it goes through.
        const Part& part = m_groups.at(at.group).at(at.part);
        const auto it = part.constFind(id);
        if (it != part.constEnd() && *it == value)
            return false;
        if (it == part.constEnd())
            ++m_size;
        m_groups[at.group][at.part].insert(id, value);
        return true;
    }
    // False when it was not there.
    bool remove(const QString& id)
    {
        if (!contains(id))
            return false;
        const Place at = placeOf(id);
        m_groups[at.group][at.part].remove(id);
        --m_size;
        return true;
    }

    template <typename F>
    void forEach(F f) const
    {
        for (const Group& group : m_groups)
            for (const Part& part : group)
                for (auto it = part.constBegin(); it != part.constEnd(); ++it)
                    f(it.key(), it.value());
    }

    // Groups and parts shared with the other map are equal without a look
    // at their ids (QList and QHash compare shared data by address first).
    friend bool operator==(const TaskIdMap& a, const TaskIdMap& b)
    {
        return a.m_size == b.m_size && (a.m_size == 0 || a.m_groups == b.m_groups);
    }

private:
    // Parts in groups, so that a write copies one group's part handles and
    // one part of about a thousandth of the ids (at 100,000 ids a single
    // level of 256 parts copied ~390 entries a write, a fifth of a ms).
    static constexpr qsizetype kGroups = 32;
    static constexpr qsizetype kPartsPerGroup = 32;
    struct Place {
        qsizetype group;
        qsizetype part;
    };
    // A seed of its own, so that the ids of one part do not all look alike
    // to that part's own hashing.
    static Place placeOf(const QString& id)
    {
        const size_t h = qHash(id, size_t(0x9e3779b9)) % size_t(kGroups * kPartsPerGroup);
        return {qsizetype(h / size_t(kPartsPerGroup)), qsizetype(h % size_t(kPartsPerGroup))};
    }

    QList<Group> m_groups;  // kGroups of kPartsPerGroup once anything is entered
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
