#pragma once

// The state container: providers (global constants that say how a value is
// built), families keyed by argument, notifiers that publish immutable
// states, and the container that owns the values.
//
//   inline const Provider<std::shared_ptr<TaskRepository>> taskRepositoryProvider(
//       [](Ref& ref) { return std::make_shared<TaskRepository>(ref.watch(databaseProvider)); },
//       QStringLiteral("taskRepository"));
//   inline const NotifierProvider<SelectionNotifier> selectionProvider;
//   inline const auto blockProvider = StreamProviderFamily<std::optional<TaskBlock>, QString>(
//       [](Ref& ref, const QString& id) { return ref.watch(databaseProvider)->watchBlock(id); }).autoDispose();
//
//   ProviderContainer c({databaseProvider.overrideWithValue(testDb)});
//   c.read(selectionProvider.notifier()).toggle(id);
//   auto sub = c.listen(selectionProvider.select([](const SelectionState& s) { return s.ids.size(); }),
//                       [](int count) { ... });
//
// The rules:
// - A value is built on its first read. When something it watched changes it
//   is only marked, and builds again on its next read; a value that is
//   listened to (directly, or through what watches it) builds again at the
//   end of the operation that changed it. Diamonds build each value once.
// - A change is a new value that differs by == (for types that have it; any
//   rebuild counts for those that do not). Equal values wake nobody.
// - Listeners are called once the change has settled, never inside a build.
// - Dispose callbacks run once per build, latest first: when the value is
//   marked for a rebuild (so resources go at once) or when it is disposed.
// - An auto-dispose value goes on the next event-loop turn after its last
//   watcher or listener left; a plain read does not keep it.
// - Builders run on the UI thread. Coroutine builders take their parameters
//   by value: [](Ref ref, QString id) -> Task<T>.

#include "platform/reactive/async_value.h"
#include "platform/reactive/notifier.h"
#include "platform/reactive/provider.h"
#include "platform/reactive/provider_container.h"
#include "platform/reactive/stream.h"
