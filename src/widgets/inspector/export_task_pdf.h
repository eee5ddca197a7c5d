#pragma once

// Saving one task as a PDF, from the inspector header and the share popover:
// the row read again (the caller's copy when it is gone), synced blocks
// resolved, its board and the connections inside it, the save step, and a
// notice in the caller's window naming what the font could not draw.

#include "data/tables.h"
#include "platform/base/async.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace tavrin::state {
class TaskRepository;
}

namespace tavrin::widgets::inspector {

// The path saved to; nothing when the save step was cancelled.
Task<std::optional<QString>> exportTaskAsPdf(QPointer<QWidget> context, std::shared_ptr<state::TaskRepository> repo,
                                             data::TaskBlock task);
// The same with the questions as fillable form fields.
Task<std::optional<QString>> exportFillablePage(QPointer<QWidget> context, std::shared_ptr<state::TaskRepository> repo,
                                                data::TaskBlock task);

} // namespace tavrin::widgets::inspector
