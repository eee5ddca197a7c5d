/*
 * Keeps workspace state in reactive providers and carries part of it to and from a saved view
 * lens. Selection edits build a new id list from the current one and publish it whole; lists that
 * are merged or passed in go through one helper that drops repeats. Views are turned into names
 * and back by one pair of functions, which the lens functions use together with the board grouping
 * and the table sort. The playhead notifier is driven by the clock: a tick looks up the running
 * task, publishes the milestones that are due and starts a timer that clears the note.
 */
#include "state/workspace/workspace_state.h"

#include "state/workspace/timeline_viewport.h"

#include <QHashFunctions>
#include <QSet>
#include <QTimer>

namespace tavrin::state {

using models::BoardGrouping;
using models::ViewLens;

// ---- selection ----

namespace {

// The first occurrence of an id fixes its place, so a, b, a gives a, b. The set answers the
// membership test while the list keeps the order.
QStringList withoutDuplicates(const QStringList& ids)
{
    QStringList out;
    QSet<QString> seen;
    for (const QString& id : ids)
        if (!seen.contains(id)) {
            seen.insert(id);
            out.append(id);
        }
    return out;
}

} // namespace

SelectionState SelectionNotifier::build(Ref&)
{
    return {};
}

SelectionState SelectionNotifier::selectOnly(const QString& id)
{
    setState(SelectionState{{id}});
    return state();
}

SelectionState SelectionNotifier::selectMany(const QStringList& ids)
{
    setState(SelectionState{withoutDuplicates(ids)});
    return state();
}

SelectionState SelectionNotifier::addMany(const QStringList& ids)
{
    // The current ids go first so that they win over repeats: a, b plus b, c gives a, b, c.
    setState(SelectionState{withoutDuplicates(state().ids + ids)});
    return state();
}

void SelectionNotifier::toggle(const QString& id)
{
    QStringList ids = state().ids;
    // Removing one occurrence is enough because the list holds no duplicates. An id that was
    // absent goes to the end, so switching an id off and on again moves it behind the others.
    if (!ids.removeOne(id))
        ids.append(id);
    setState(SelectionState{std::move(ids)});
}

void SelectionNotifier::removeIfPresent(const QStringList& ids)
{
    const QSet<QString> gone(ids.cbegin(), ids.cend());
    QStringList kept;
    for (const QString& id : state().ids)
        if (!gone.contains(id))
            kept.append(id);
    setStateAndNotify(SelectionState{std::move(kept)});
}

void SelectionNotifier::clear()
{
    if (state().hasSelection())
        setState({});
}

const NotifierProvider<SelectionNotifier> selectionProvider(QStringLiteral("selection"));

// ---- view modes and tools ----

namespace {

// Name lookup walks this list, so a view left out of it could be written by toName but not read
// back.
constexpr WorkspaceView kViews[] = {WorkspaceView::timeline, WorkspaceView::board, WorkspaceView::table,
                                    WorkspaceView::month, WorkspaceView::gallery};

} // namespace

QString toName(WorkspaceView value)
{
    switch (value) {
    case WorkspaceView::timeline:
        return QStringLiteral("timeline");
    case WorkspaceView::board:
        return QStringLiteral("board");
    case WorkspaceView::table:
        return QStringLiteral("table");
    case WorkspaceView::month:
        return QStringLiteral("month");
    case WorkspaceView::gallery:
        return QStringLiteral("gallery");
    }
    // Reached only by a value outside the enumerators, since each of them returns above.
    return QStringLiteral("timeline");
}

std::optional<WorkspaceView> workspaceViewFromName(const std::optional<QString>& name)
{
    if (!name)
        return std::nullopt;
    // Comparing against toName keeps both directions in step. The match is exact, so "Board" finds
    // nothing.
    for (WorkspaceView v : kViews)
        if (toName(v) == *name)
            return v;
    return std::nullopt;
}

std::size_t qHash(const OpenCanvas& value, std::size_t seed) noexcept
{
    // Hashes the same two fields that equality compares, so equal values get equal hashes.
    return qHashMulti(seed, value.taskId, value.page);
}

const StateProvider<WorkspaceView> workspaceViewProvider(WorkspaceView::timeline, QStringLiteral("workspaceView"));
const StateProvider<BoardGrouping> boardGroupingProvider(BoardGrouping::day, QStringLiteral("boardGrouping"));
const StateProvider<std::optional<QString>> boardGroupPropertyProvider(std::optional<QString>(),
                                                                       QStringLiteral("boardGroupProperty"));
const StateProvider<TableSort> tableSortProvider(TableSort(QStringLiteral("start"), true), QStringLiteral("tableSort"));
const StateProvider<TimelineTool> timelineToolProvider(TimelineTool::select, QStringLiteral("timelineTool"));
const StateProvider<bool> timelineLockedProvider(false, QStringLiteral("timelineLocked"));
const StateProvider<std::optional<QString>> bottomInspectorProvider(std::optional<QString>(),
                                                                    QStringLiteral("bottomInspector"));
const StateProvider<std::optional<OpenCanvas>> openCanvasProvider(std::optional<OpenCanvas>(),
                                                                  QStringLiteral("openCanvas"));

ViewLens captureViewLens(ProviderContainer& container)
{
    const TableSort sort = container.read(tableSortProvider);
    ViewLens lens;
    lens.view = toName(container.read(workspaceViewProvider));
    lens.grouping = models::toName(container.read(boardGroupingProvider));
    lens.sort = sort.first;
    // The provider stores ascending while the lens stores descending, hence the negation: the
    // starting sort ("start", true) is saved as descending = false.
    lens.descending = !sort.second;
    return lens;
}

void applyViewLens(ProviderContainer& container, const std::optional<ViewLens>& lens)
{
    if (!lens)
        return;
    if (const auto view = workspaceViewFromName(lens->view))
        container.read(workspaceViewProvider.notifier()).set(*view);
    if (lens->grouping)
        if (const auto grouping = models::BoardGroupingX::tryFromName(*lens->grouping))
            container.read(boardGroupingProvider.notifier()).set(*grouping);
    // The flag is flipped back here. A lens with a column but no direction sorts ascending.
    if (lens->sort)
        container.read(tableSortProvider.notifier()).set(TableSort(*lens->sort, !lens->descending.value_or(false)));
}

// ---- playhead notes ----

PlayheadNudgeNotifier::PlayheadNudgeNotifier() : m_hide(std::make_unique<QTimer>())
{
    m_hide->setSingleShot(true);
    m_hide->setInterval(kPlayheadNoteMs);
    // The timer is also the context object, so the connection ends with the timer this notifier
    // owns and the captured pointer is not used after that.
    QObject::connect(m_hide.get(), &QTimer::timeout, m_hide.get(), [this] {
        if (ref().mounted())
            setState(std::nullopt);
    });
}

// Defined here because the header only forward-declares QTimer, and deleting it through the
// unique_ptr needs the complete type.
PlayheadNudgeNotifier::~PlayheadNudgeNotifier() = default;

std::optional<QString> PlayheadNudgeNotifier::build(Ref& ref)
{
    ref.listen(
        clockProvider,
        [this](const AsyncValue<DateTime>& now) {
            if (now.status() == AsyncValue<DateTime>::Status::Data)
                tick(now.value());
        },
        ListenOptions{.fireImmediately = true, .onError = {}});
    // The timer belongs to the notifier and not to the built state, so a pending timeout has to be
    // stopped when that state is disposed.
    ref.onDispose([timer = m_hide.get()] { timer->stop(); });
    return std::nullopt;
}

void PlayheadNudgeNotifier::tick(const DateTime& now)
{
    const std::optional<data::TaskBlock> active = ref().read(activeTaskProvider);
    const std::optional<QString> id = active ? std::optional<QString>(active->id) : std::nullopt;
    // A change of running task, to none included, replaces the milestones and starts again at the
    // first. With no task the list is empty and the loop below does nothing.
    if (id != m_taskId) {
        m_taskId = id;
        m_milestones = active ? models::milestonesFor(active->start, active->end) : QList<models::PlayheadMilestone>();
        m_next = 0;
    }
    // Stops at the first milestone still ahead, so it relies on time order. If a first tick comes
    // after two milestones, both are published in turn and the second stays. Restarting the timer
    // gives that note its full 3000 ms.
    while (m_next < m_milestones.size() && now >= m_milestones[m_next].at) {
        m_hide->stop();
        setState(m_milestones[m_next].text);
        m_hide->start();
        ++m_next;
    }
}

const NotifierProvider<PlayheadNudgeNotifier> playheadNudgeProvider(QStringLiteral("playheadNudge"));

} // namespace tavrin::state
