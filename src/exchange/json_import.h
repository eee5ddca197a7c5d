#pragma once

// Reads the JSON export back: tasks it does not know are added and placed on
// a free lane, tasks it knows are overwritten, as one undo step.

#include "data/tables.h"
#include "platform/base/async.h"
#include "platform/text/json.h"
#include "platform/time/date_time.h"

#include <QString>

#include <memory>
#include <optional>

namespace tavrin::data {
class AppDatabase;
}
namespace tavrin::sql {
class Executor;
}
namespace tavrin::state {
class UndoManager;
}

namespace tavrin::exchange {

struct ImportOutcome {
    qint64 added = 0;
    qint64 updated = 0;
    qint64 skipped = 0;
    qint64 lostMedia = 0;

    bool operator==(const ImportOutcome&) const = default;
    // The notice text: "2 added, 1 updated", "Nothing to import — …".
    QString describe() const;
};

class JsonImport {
public:
    // The whole file is one transaction with a savepoint per entry, so an
    // entry that fails rolls back alone and a stop halfway writes nothing;
    // the undo step "Import JSON" is recorded once it committed.
    static Task<ImportOutcome> apply(QString text, std::shared_ptr<data::AppDatabase> db,
                                     std::shared_ptr<state::UndoManager> undo);

    // One decoded entry as a complete row (lane "default", on the timeline),
    // or nothing when its id, start or end is unusable. Throws FormatError
    // for a value of the wrong kind.
    static std::optional<data::TaskBlock> _toBlock(const json::Json& entry, const DateTime& now);
    // A new row on the first free lane, or in the tray when every lane is
    // busy at its time; inside the caller's transaction.
    static data::TaskBlock _placeNew(sql::Executor& e, data::TaskBlock block);
    // The same over the lanes that take new rows, in placement order.
    static data::TaskBlock _placeNew(sql::Executor& e, data::TaskBlock block, const QList<data::Track>& lanes);
    static QList<data::Track> _openLanes(sql::Executor& e);
    static QString _parseState(const json::Json& value);
    static std::optional<quint32> _parseColor(const json::Json& value);
};

} // namespace tavrin::exchange
