#pragma once

// The global holders of the undo history and of the task store.

#include "platform/reactive/reactive.h"
#include "state/companion/companion_hooks.h"
#include "state/repository/completion_sound.h"
#include "state/repository/task_repository.h"
#include "state/repository/undo_manager.h"

#include <memory>

namespace tavrin::state {

// Publishes the UndoState of the one UndoManager, made anew with the database.
class UndoNotifier : public Notifier<UndoState> {
public:
    UndoState build(Ref& ref) override;

    // The manager of the current build.
    std::shared_ptr<UndoManager> manager() const;
    Task<void> undo();
    Task<void> redo();

private:
    std::shared_ptr<UndoManager> m_manager;
};

extern const NotifierProvider<UndoNotifier> undoManagerProvider;
// The companion's side of the store: the process-wide tutor and learning counters.
extern const Provider<CompanionHooks> companionHooksProvider;
// The sound of a completed task; none by default, the app's start-up gives
// its sound player.
extern const Provider<std::shared_ptr<CompletionSound>> completionSoundProvider;
extern const Provider<std::shared_ptr<TaskRepository>> taskRepositoryProvider;

} // namespace tavrin::state
