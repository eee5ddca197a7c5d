// The calendar import from text: the parser lives above the store, so this
// form of the store's import is defined here.
#include "exchange/ics_parser.h"
#include "models/tasks/import_records.h"
#include "platform/base/off_thread.h"
#include "state/repository/task_repository.h"

namespace tavrin::state {

Task<models::IcsImportSummary> TaskRepository::importIcs(QString text, QString source)
{
    const auto keep = _self();
    // A large calendar is read off the UI thread.
    models::IcsParseResult parsed = co_await offThread([text = std::move(text)] { return exchange::parseIcs(text); });
    co_return co_await importIcs(std::move(parsed), std::move(source));
}

} // namespace tavrin::state
