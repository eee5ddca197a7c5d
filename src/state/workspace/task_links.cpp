/*
 * Finds the links between tasks in both directions. Backlinks start from a repository read and are
 * then patched with the rows each new list names; when a list doesn't follow on from the last one,
 * the repository is read again. Outbound links are parsed from the source task's texts, and the
 * rows of the ids found are followed in the list of all tasks. The backlinks provider runs its
 * work as a queue of jobs, while the outbound one joins two listeners over one shared state.
 */
#include "state/workspace/task_links.h"

#include "data/patched_rows.h"
#include "models/text/block_link.h"
#include "models/text/link_targets.h"
#include "platform/base/off_thread.h"
#include "state/repository/task_repository.h"
#include "state/repository/task_repository_imports.h"
#include "state/repository/task_repository_provider.h"
#include "state/workspace/stream_steps.h"

#include <algorithm>
#include <utility>

namespace tavrin::state {

using data::TaskBlock;

namespace {

// Whether the id stands as it is in the JSON of a task's pages: no JSON
// writer escapes printable ASCII other than these.
bool plainInJson(const QString& id)
{
    // A slash may be written as \/ in JSON, so a search for a/b could miss a\/b. Answering false
    // only costs the shortcut in linksTo(), which then parses the texts.
    return !id.isEmpty() && std::all_of(id.cbegin(), id.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        return u > 0x20 && u < 0x7F && u != u'"' && u != u'\\' && u != u'/';
    });
}

bool sameLinkableTexts(const TaskBlock& a, const TaskBlock& b)
{
    return a.description == b.description && a.pageBlocksJson == b.pageBlocksJson &&
           a.additionalPagesJson == b.additionalPagesJson;
}

Task<TaskList> nextBacklinks(std::shared_ptr<TaskRepository> repo, std::shared_ptr<Backlinks> links, TaskRows tasks)
{
    // Patching needs the last list's serial to lead to this one; the first list has none before it
    // and goes to the repository.
    if (links->follows(tasks))
        co_return co_await offThread([links, tasks] {
            // The answer of take() isn't used: the rows are handed on for each list, changed or
            // not.
            links->take(tasks);
            return links->rows();
        });
    // If this read throws, links stays as it was and the failure reaches the listeners as a stream
    // error.
    const TaskList read = co_await repo->backlinksTo(links->target());
    links->reset(tasks, read);
    co_return links->rows();
}

} // namespace

bool linksTo(const TaskBlock& task, const QString& id)
{
    // Most tasks hold no link at all: a plain look at the texts first.
    if (plainInJson(id)) {
        const auto holds = [&id](const std::optional<QString>& text) { return text && text->contains(id); };
        // A missing id rules a link out, but a hit proves nothing: t1 is also found inside t12.
        // Only the parsed comparison below decides.
        if (!task.description.contains(id) && !holds(task.pageBlocksJson) && !holds(task.additionalPagesJson))
            return false;
    }
    for (const QString& text : models::linkableTextsOf(task))
        for (const models::BlockLink& link : models::BlockLink::parseAll(text))
            if (link.id == id)
                return true;
    return false;
}

// ======== OutboundLinks ========

bool OutboundLinks::takeSource(const std::optional<TaskBlock>& source)
{
    // Tells a source that has not arrived from one that arrived as absent; m_source is empty in
    // both cases.
    const bool first = !m_sourceKnown;
    m_sourceKnown = true;
    // Edits that leave the three texts alone, such as a new start time, can't change the targets
    // and are not parsed again.
    if (!first && source.has_value() == m_source.has_value() && (!source || sameLinkableTexts(*source, *m_source)))
        return false;
    m_source = source;
    // New targets start with no rows, so they are filled at once from the last list if there is
    // one, without waiting for the next write.
    m_targets.emplace(source ? models::linkTargetsOf(*source) : QStringList());
    if (m_tasks)
        m_targets->take(*m_tasks);
    return ready();
}

bool OutboundLinks::takeTasks(std::shared_ptr<const TimedRows> tasks)
{
    // Kept even while the source is unknown, so that takeSource() can use it later.
    m_tasks = std::move(tasks);
    if (!m_targets || !m_tasks)
        return false;
    // take() stands first so that the follower sees each list, whatever ready() answers.
    return m_targets->take(*m_tasks) && ready();
}

// ======== Backlinks ========

bool Backlinks::follows(const TaskRows& tasks) const
{
    // Serial 0 means there is nothing to patch: no reset yet, or a last list that carried no
    // change.
    return m_serial != 0 && state::follows(tasks.change.get(), m_serial) != Follows::no;
}

void Backlinks::reset(const TaskRows& tasks, const QList<TaskBlock>& sources)
{
    m_sources.clear();
    // A task that links to itself is not its own backlink; take() keeps the same rule.
    for (const TaskBlock& row : sources)
        if (row.id != m_target)
            m_sources.insert(row.id, row);
    m_serial = tasks.change ? tasks.change->serial : 0;
    sort();
}

bool Backlinks::take(const TaskRows& tasks)
{
    const data::RowsChange<TaskBlock>* change = tasks.change.get();
    bool changed = false;
    // For a list that doesn't follow, the rows stay as they are and only the serial moves on, so
    // callers must ask follows() first and use reset() instead.
    if (state::follows(change, m_serial) == Follows::named) {
        // A row read again leaves at its old place too.
        for (const TaskBlock& gone : change->leftRows)
            changed = m_sources.remove(gone.id) || changed;
        // Rows dropped above return only if they still link here: one whose link was deleted stays
        // out, an edited one comes back with its new text.
        for (const qsizetype place : change->read) {
            const TaskBlock& row = tasks.at(place);
            if (row.id != m_target && linksTo(row, m_target)) {
                m_sources.insert(row.id, row);
                changed = true;
            }
        }
    }
    m_serial = change ? change->serial : 0;
    if (changed)
        sort();
    return changed;
}

void Backlinks::sort()
{
    QList<TaskBlock> out = m_sources.values();
    std::sort(out.begin(), out.end(), [](const TaskBlock& a, const TaskBlock& b) {
        // The id breaks ties between equal starts, which keeps the order steady although the
        // container's own order is not.
        return a.start != b.start ? a.start < b.start : a.id < b.id;
    });
    m_rows = std::move(out);
}

// ======== providers ========

const StreamProviderFamily<TaskList, QString> backlinksProvider =
    StreamProviderFamily<TaskList, QString>(
        [](Ref& ref, const QString& id) {
            auto repo = ref.watch(taskRepositoryProvider);
            // One job at a time, so the follower is never shared between two.
            auto links = std::make_shared<Backlinks>(id);
            // Lists that arrive during a job wait in the queue, so their changes are applied one
            // after another in order.
            return eachInOrder<TaskRows, TaskList>(valuesOf<TaskRows>(ref, allBlocksProvider),
                                                   [repo, links](TaskRows tasks) {
                                                       return nextBacklinks(repo, links, std::move(tasks));
                                                   });
        },
        QStringLiteral("backlinks"))
        .autoDispose();

const StreamProviderFamily<TaskList, QString> outboundLinksProvider =
    StreamProviderFamily<TaskList, QString>(
        [](Ref& ref, const QString& id) {
            StreamController<TaskList> controller;
            // Shared, so that both callbacks and their copies work on the same state.
            auto links = std::make_shared<OutboundLinks>();
            auto onSource = [controller, links](const AsyncValue<std::optional<TaskBlock>>& value) mutable {
                if (value.hasValue()) {
                    if (links->takeSource(value.value()))
                        controller.add(links->rows());
                } else if (value.hasError()) {
                    controller.addError(value.error());
                }
            };
            auto onTasks = [controller, links](const AsyncValue<std::shared_ptr<const TimedRows>>& value) mutable {
                if (value.hasValue() && value.value()) {
                    if (links->takeTasks(value.value()))
                        controller.add(links->rows());
                } else if (value.hasError()) {
                    controller.addError(value.error());
                }
            };
            // Source and list may become ready in either order, as OutboundLinks keeps whichever
            // comes first until the other is there.
            onSource(ref.read(blockStreamProvider(id)));
            ref.listen(blockStreamProvider(id), onSource);
            onTasks(ref.read(timedRowsProvider));
            ref.listen(timedRowsProvider, onTasks);
            return controller.stream();
        },
        QStringLiteral("outboundLinks"))
        .autoDispose();

} // namespace tavrin::state
