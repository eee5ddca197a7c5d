/*
 * Ties the undo history and the task store to the current database. When the database provider
 * changes, the notifier builds a new undo manager and the store is rebuilt with both, so edits and
 * their history refer to the same database. The manager must be fetched through manager(), which
 * brings the notifier up to date first.
 */
#include "state/repository/task_repository_provider.h"

#include "state/repository/database_provider.h"

namespace tavrin::state {

UndoState UndoNotifier::build(Ref& ref)
{
    m_manager = std::make_shared<UndoManager>(ref.watch(databaseProvider));
    auto subscription = std::make_shared<Subscription>(
        m_manager->states().listen([this](const UndoState& state) { setState(state); }));
    // The listener captures this and would go on publishing the old manager's states after a
    // rebuild, so it is cancelled with the build that made it.
    ref.onDispose([subscription] { subscription->cancel(); });
    return m_manager->state();
}

std::shared_ptr<UndoManager> UndoNotifier::manager() const
{
    (void)state(); // builds anew first when the database changed
    return m_manager;
}

Task<void> UndoNotifier::undo()
{
    return manager()->undo();
}

Task<void> UndoNotifier::redo()
{
    return manager()->redo();
}

const NotifierProvider<UndoNotifier> undoManagerProvider(QStringLiteral("undoManager"));

const Provider<CompanionHooks> companionHooksProvider(
    [](Ref&) { return CompanionHooks{CompanionLearning::instance(), CompanionTutor::instance()}; },
    QStringLiteral("companionHooks"));

const Provider<std::shared_ptr<CompletionSound>> completionSoundProvider(
    [](Ref&) { return std::shared_ptr<CompletionSound>(); }, QStringLiteral("completionSound"));

const Provider<std::shared_ptr<TaskRepository>> taskRepositoryProvider(
    [](Ref& ref) {
        auto db = ref.watch(databaseProvider);
        auto undo = ref.watch(undoManagerProvider.notifier()).manager();
        auto repository =
            std::make_shared<TaskRepository>(std::move(db), std::move(undo), ref.watch(companionHooksProvider));
        // The default provider gives an empty pointer, in which case the store is left without a
        // sound.
        if (auto sound = ref.watch(completionSoundProvider))
            repository->setCompletionSound(std::move(sound));
        return repository;
    },
    QStringLiteral("taskRepository"));

} // namespace tavrin::state
