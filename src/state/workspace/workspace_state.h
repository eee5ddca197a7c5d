#pragma once

// Workspace state that many views share and none owns: the selection, the
// lower pane's view and how the board and table are arranged, the timeline
// tool and lock, what the bottom inspector and the drawing canvas show, and
// the notes at the playhead. It starts the same at every start and is never
// stored; only a view lens is, inside a saved selection.

#include "models/tasks/board_columns.h"
#include "models/tasks/view_lens.h"
#include "models/time/gaps.h"
#include "platform/reactive/reactive.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <memory>
#include <optional>
#include <utility>

class QTimer;

namespace tavrin::state {

// ---- selection ----

// Task ids in the order they were selected, without duplicates.
struct SelectionState {
    QStringList ids;

    bool operator==(const SelectionState&) const = default;

    bool hasSelection() const { return !ids.isEmpty(); }
    bool isSingle() const { return ids.size() == 1; }
    bool isMulti() const { return ids.size() > 1; }
    std::optional<QString> soleId() const { return isSingle() ? std::optional<QString>(ids.first()) : std::nullopt; }
    bool isSelected(const QString& id) const { return ids.contains(id); }
};

class SelectionNotifier : public Notifier<SelectionState> {
public:
    SelectionState build(Ref& ref) override;

    SelectionState selectOnly(const QString& id);
    SelectionState selectMany(const QStringList& ids);
    // Ids already selected keep their place.
    SelectionState addMany(const QStringList& ids);
    void toggle(const QString& id);
    // Publishes even when none of them was selected.
    void removeIfPresent(const QStringList& ids);
    // Nothing is published when the selection is already empty.
    void clear();
};

extern const NotifierProvider<SelectionNotifier> selectionProvider;

// ---- view modes and tools ----

enum class WorkspaceView { timeline, board, table, month, gallery };
QString toName(WorkspaceView value);
std::optional<WorkspaceView> workspaceViewFromName(const std::optional<QString>& name);

enum class TimelineTool { select, split, cut, ping, gapFinder };

// A task page whose drawing canvas is open in the top pane.
struct OpenCanvas {
    QString taskId;
    int page = 1;

    bool operator==(const OpenCanvas&) const = default;
};
std::size_t qHash(const OpenCanvas& value, std::size_t seed = 0) noexcept;

// (column key, ascending)
using TableSort = std::pair<QString, bool>;

extern const StateProvider<WorkspaceView> workspaceViewProvider;
extern const StateProvider<models::BoardGrouping> boardGroupingProvider;
extern const StateProvider<std::optional<QString>> boardGroupPropertyProvider;
extern const StateProvider<TableSort> tableSortProvider;
extern const StateProvider<TimelineTool> timelineToolProvider;
extern const StateProvider<bool> timelineLockedProvider;
extern const StateProvider<std::optional<QString>> bottomInspectorProvider;
extern const StateProvider<std::optional<OpenCanvas>> openCanvasProvider;

// The view, the grouping, the sort column and its direction, all filled.
models::ViewLens captureViewLens(ProviderContainer& container);
// Each name that matches a value exactly is applied; the others are ignored
// one by one. Nothing for no lens.
void applyViewLens(ProviderContainer& container, const std::optional<models::ViewLens>& lens);

// ---- playhead notes ----

inline constexpr int kPlayheadNoteMs = 3000;

// The note on show at the playhead while a task runs: each milestone of the
// running task as the clock reaches it, hidden 3 s after the last one.
class PlayheadNudgeNotifier : public Notifier<std::optional<QString>> {
public:
    PlayheadNudgeNotifier();
    ~PlayheadNudgeNotifier() override;
    std::optional<QString> build(Ref& ref) override;

private:
    void tick(const DateTime& now);

    std::optional<QString> m_taskId;
    QList<models::PlayheadMilestone> m_milestones;
    int m_next = 0;
    std::unique_ptr<QTimer> m_hide;
};

extern const NotifierProvider<PlayheadNudgeNotifier> playheadNudgeProvider;

} // namespace tavrin::state
