/*
 * Keeps running tag counts and the set of tasks behind each tag, so that a change of one row costs
 * only that row's tags. Each list goes from take to followRows together with the tally, whose add,
 * replace and remove adjust three maps that must stay in step. The result sorts the counts and
 * copies the sets. A whole list is counted from scratch through the same add.
 */
#include "state/read_models/tag_uses.h"

#include "models/tasks/tags_properties.h"

#include <QMap>

namespace tavrin::state {

using data::TaskBlock;

// Every live task's tags, their counts and who carries them; touched by one
// step at a time.
struct TagUses::Tally {
    QHash<QString, QStringList> tagsOf;  // only tasks with tags
    QMap<QString, int> counts;
    QHash<QString, QSet<QString>> idsByTag;
    quint64 serial = 0;  // of the list taken last
    bool valid = false;

    void add(const TaskBlock& row)
    {
        if (!listInUse(row.tagsJson))
            return;
        QStringList tags = tagsCounted(row.tagsJson);
        if (tags.isEmpty())
            return;
        // A tag listed twice in one task counts twice, while its id enters the set once.
        for (const QString& tag : tags) {
            ++counts[tag];
            idsByTag[tag].insert(row.id);
        }
        tagsOf.insert(row.id, std::move(tags));
    }

    // A changed row whose tags the write left alone changes nothing here.
    void replace(const TaskBlock& was, const TaskBlock& row)
    {
        if (sameStoredText(was.tagsJson, row.tagsJson))
            return;
        remove(was.id);
        add(row);
    }

    void remove(const QString& id)
    {
        const auto it = tagsOf.constFind(id);
        if (it == tagsOf.cend())
            return;
        for (const QString& tag : *it) {
            const auto count = counts.find(tag);
            if (--*count == 0)
                counts.erase(count);
            const auto ids = idsByTag.find(tag);
            // For a task listing "a" twice, the first pass may already have erased the set, so the
            // second finds none.
            if (ids != idsByTag.end()) {
                ids->remove(id);
                if (ids->isEmpty())
                    idsByTag.erase(ids);
            }
        }
        // The loop above reads the tags through this entry, so it goes last.
        tagsOf.erase(it);
    }

    void clear()
    {
        tagsOf.clear();
        counts.clear();
        idsByTag.clear();
        valid = false;
    }

    void take(const data::PatchedList<TaskBlock>& list, const DateTime&) { followRows(*this, list); }

    Figures result() const { return Figures{countedByUse(counts), idsByTag}; }
};

TagUses::Figures TagUses::of(const data::SharedRows<TaskBlock>& rows)
{
    Tally t;
    for (const TaskBlock& row : rows)
        t.add(row);
    return t.result();
}

TagUses::TagUses(std::shared_ptr<data::AppDatabase> db)
    : m_follower(std::make_unique<AllTasksFollower<Tally>>(std::move(db), QStringLiteral("tag uses")))
{
}

TagUses::~TagUses() = default;

Task<std::optional<TagUses::Figures>> TagUses::current()
{
    return m_follower->current();
}

} // namespace tavrin::state
