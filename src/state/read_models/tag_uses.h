#pragma once

// How often each tag is used and which tasks carry it, kept from the list of
// all tasks the app holds: each list changes them by the rows its write
// named, off the UI thread, instead of a pass over the table.

#include "data/app_database.h"
#include "data/shared_rows.h"
#include "data/tables.h"
#include "platform/base/async.h"
#include "state/read_models/all_tasks_follower.h"
#include "state/read_models/use_counts.h"

#include <QHash>
#include <QSet>

#include <memory>
#include <optional>

namespace tavrin::state {

class TagUses {
public:
    struct Figures {
        UseCounts counts;                       // as the store's tagsInUse answers
        QHash<QString, QSet<QString>> idsByTag; // each decoded tag's live tasks

        bool operator==(const Figures&) const = default;
    };

    // The figures of a whole list, afresh.
    static Figures of(const data::SharedRows<data::TaskBlock>& rows);

    // Follows db's list of all tasks from now on.
    explicit TagUses(std::shared_ptr<data::AppDatabase> db);
    ~TagUses();
    TagUses(const TagUses&) = delete;
    TagUses& operator=(const TagUses&) = delete;

    // The figures as of every write announced so far, once the list has
    // caught up with them; none when the list is not listened to or failed.
    Task<std::optional<Figures>> current();

private:
    struct Tally;
    std::unique_ptr<AllTasksFollower<Tally>> m_follower;
};

} // namespace tavrin::state
