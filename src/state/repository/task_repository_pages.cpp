/*
 * Edits the pages of a task: texts, block layouts, checklists, canvases and nesting, along with
 * saved text versions. Page 1 lives in the task row's own columns, while pages 2 and up share one
 * JSON list on that row, so many methods branch on pageIndex < 2. The coroutines open an _edit and
 * pass its scope to the cores, which read the task through the scope and write it through
 * _mutateSyncedIn. Description edits that keep versions save the replaced text inside the same
 * edit, before writing the new one; learning hears of page 1's text only after the edit has
 * finished.
 */
#include "state/repository/task_repository_edit.h"
#include "state/repository/task_repository_pages.h"

#include "data/indexes.h"
#include "data/table_ops.h"
#include "models/pages/block_page.h"
#include "models/pages/page_block.h"
#include "models/pages/page_layout.h"
#include "models/pages/synced_blocks.h"
#include "platform/base/debug_log.h"
#include "platform/base/errors.h"

#include <QSet>

#include <algorithm>
#include <exception>
#include <functional>
#include <limits>

namespace tavrin::state {

using data::ContentVersion;
using data::TaskBlock;
using models::BlockPage;
using models::PageLayout;
using sql::col;
using sql::val;

namespace {

// Counted per task and page, not per task: _snapshotIn trims the list of the one page it has just
// added to.
constexpr int kKeptVersions = 20;
// The test against this is strict. With a version saved at 10:00, a text offered at 10:03 is
// skipped and one offered at 10:05 is saved.
const Duration kVersionGap = Duration::fromMinutes(5);

// Gives _edit the same label that the cores set later on the scope: _updatePageIn always says
// "Edit page", and only page 1 uses the caller's wording.
QString pageLabel(int pageIndex, const QString& mainPageLabel)
{
    return pageIndex < 2 ? mainPageLabel : QStringLiteral("Edit page");
}

// Versions of page 1 are kept under 1, whatever index below 2 named it.
int versionPage(qint64 pageIndex)
{
    // The stored index is 64 bits wide and page numbers are int, so the value is capped before the
    // cast; a huge index then cannot wrap round to some small page. 0 and -3 both give 1.
    return pageIndex < 1 ? 1 : int(std::min<qint64>(pageIndex, std::numeric_limits<int>::max()));
}

// Page n of the list sits at position n - 2. With three additional pages, 2, 3 and 4 are valid,
// and 5 is not because 5 - 2 = 3 is past the last position. Page 1 is never valid here, so callers
// must deal with it first.
bool validPage(const QList<BlockPage>& pages, int pageIndex)
{
    return pageIndex >= 2 && pageIndex - 2 < pages.size();
}

// Newest first, and _snapshotIn leans on that order twice: the first entry is the one it compares
// with, and the tail is what it deletes. The page is matched exactly, so pass a number that has
// been through versionPage.
QList<ContentVersion> storedVersions(sql::Executor& e, const QString& taskId, int pageIndex)
{
    return data::selectRows<ContentVersion>(
        e, col(u"block_id") == val(taskId) && col(u"page_index") == val(qint64(pageIndex)),
        {sql::OrderTerm{col(u"saved_at"), true}});
}

// What the edit of a description gives back to the UI thread.
struct DescriptionEdit {
    // Read from the task inside the edit, so that the choice to learn belongs to the same state
    // the text was written to.
    bool excluded = false;
    // Empty when the edit found nothing to write to, for instance a page past the end of the list.
    std::optional<TaskBlock> row;
};

} // namespace

// ---- the cores ----

QString TaskRepository::_pageText(const TaskBlock& task, int pageIndex)
{
    // A page that does not exist reads as empty text. _snapshotIn drops blank text, so a wrong
    // index leaves no version behind.
    if (pageIndex < 2)
        return task.description;
    const QList<BlockPage> pages = models::TaskBlockX::additionalPages(task);
    return validPage(pages, pageIndex) ? pages[pageIndex - 2].description : QString();
}

// Replaces the stored list rather than merging into it. Callers must read the full list in the
// same scope, change it and hand it all back; a page left out of the list is a page deleted.
std::optional<TaskBlock> TaskRepository::_writePagesIn(EditScope& scope, const TaskBlock& task,
                                                       const QList<BlockPage>& pages) const
{
    // Every part gets the named task's list whole; page edits leave the
    // update time alone.
    const std::optional<QString> encoded = models::encodeAdditionalPages(pages);
    return _mutateSyncedIn(scope, task.id, [encoded](const TaskBlock& row) {
        TaskBlock out = row;
        out.additionalPagesJson = encoded;
        return out;
    });
}

// Reads the list, changes one page and writes the list back, all in the caller's scope. An empty
// result with nothing written means that the task or the page was not found.
std::optional<TaskBlock> TaskRepository::_updatePageIn(EditScope& scope, const QString& taskId, int pageIndex,
                                                       const PageEdit& edit) const
{
    const auto task = scope.block(taskId);
    if (!task)
        return std::nullopt;
    QList<BlockPage> pages = models::TaskBlockX::additionalPages(*task);
    if (!validPage(pages, pageIndex))
        return std::nullopt;
    // The page is replaced by whatever the edit returns. An edit has to start from a copy of its
    // argument, or the page loses its id, its parent and its other contents.
    pages[pageIndex - 2] = edit(pages[pageIndex - 2]);
    // Set only once the page is known to exist, so a call that changes nothing leaves the scope's
    // label alone.
    scope.setLabel(QStringLiteral("Edit page"));
    return _writePagesIn(scope, *task, pages);
}

// The edit runs differently for the two kinds of page. For page 2 and up it runs once, on the
// named task's page, and the resulting list goes to every part. For page 1 it runs on each part's
// own layout, so it must build its result from its argument and be fit to run more than once.
std::optional<TaskBlock> TaskRepository::_mutatePageLayoutIn(EditScope& scope, const QString& taskId, int pageIndex,
                                                             const QString& label, const LayoutEdit& edit) const
{
    if (pageIndex >= 2) {
        return _updatePageIn(scope, taskId, pageIndex, [&edit](const BlockPage& page) {
            BlockPage out = page;
            out.blocksJson = edit(PageLayout::decode(page.blocksJson)).encode();
            return out;
        });
    }
    scope.setLabel(label);
    // Taken once outside the lambda, so that all parts written by this edit carry the same update
    // time.
    const DateTime now = DateTime::now();
    // Each part keeps what the edit does not replace of its own layout.
    return _mutateSyncedIn(scope, taskId, [&edit, now](const TaskBlock& row) {
        TaskBlock out = row;
        out.pageBlocksJson = edit(PageLayout::decode(row.pageBlocksJson)).encode();
        out.updatedAt = now;
        return out;
    });
}

// Adds a version and then trims the page's history. Blank text is not stored, nor is text equal to
// the newest version, and despiteGap does not lift either rule: it lifts only the five minute
// spacing.
void TaskRepository::_snapshotIn(sql::Executor& e, const QString& taskId, const QString& text, int pageIndex,
                                 const QString& versionId, const DateTime& now, bool despiteGap)
{
    if (text.trimmed().isEmpty())
        return;
    // Reading, inserting and trimming must all use this number. With the raw index, page 1 saved
    // as 0 and as 1 would have two separate histories.
    const int page = versionPage(pageIndex);
    const QList<ContentVersion> before = storedVersions(e, taskId, page);
    if (!before.isEmpty()) {
        const ContentVersion& newest = before.first();
        // Only the newest version is compared, so a text that comes back later is stored again: A,
        // B, A gives three versions if the spacing allows them.
        if (newest.description == text || (!despiteGap && now - newest.savedAt < kVersionGap))
            return;
    }
    data::ContentVersionsCompanion c;
    c.id = versionId;
    c.blockId = taskId;
    c.pageIndex = qint64(page);
    c.description = text;
    c.savedAt = now;
    data::insertRow(e, c);
    // Read again so that the new row counts towards the limit. With 20 versions before the insert
    // there are now 21, and the loop starts at position 20, which holds the oldest.
    const QList<ContentVersion> after = storedVersions(e, taskId, page);
    for (qsizetype i = kKeptVersions; i < after.size(); ++i)
        data::deleteRows<ContentVersion>(e, data::byId(after[i].id));
}

// Saves the outgoing text as a version, then writes the new one. The snapshot has to come first,
// since the old text is read from the row about to be overwritten. basis is the text the writer
// began from: if it was "a", the row now holds "b" and "c" is being written, then "b" is kept even
// when the newest version is a minute old.
std::optional<TaskBlock> TaskRepository::_setPageDescriptionIn(EditScope& scope, const QString& taskId,
                                                               int pageIndex, const QString& text,
                                                               const QString& versionId, const DateTime& now,
                                                               const std::optional<QString>& basis) const
{
    if (const auto task = scope.block(taskId)) {
        const QString current = _pageText(*task, pageIndex);
        // The text before the edit is what gets saved; one the writer never
        // saw is kept whatever the spacing, so nothing goes unseen.
        if (current != text)
            _snapshotIn(scope.executor(), taskId, current, pageIndex, versionId, now, basis && *basis != current);
    }
    // Additional pages go through the shared list, which leaves the task's update time as it is;
    // the page 1 branch below moves it.
    if (pageIndex >= 2) {
        return _updatePageIn(scope, taskId, pageIndex, [&text](const BlockPage& page) {
            BlockPage out = page;
            out.description = text;
            return out;
        });
    }
    scope.setLabel(QStringLiteral("Edit description"));
    return _mutateSyncedIn(scope, taskId, [&text, now](const TaskBlock& row) {
        TaskBlock out = row;
        out.description = text;
        out.updatedAt = now;
        return out;
    });
}

void TaskRepository::_learnDescription(const QString& taskId, const QString& text, bool excluded)
{
    if (excluded)
        return;
    // The text is stored already; a companion failure must not undo that.
    try {
        // The key holds the task id and no page number, so only page 1's text may be sent under
        // it; the callers that take a page index check for that.
        m_companion.learning->sawText(text, QStringLiteral("desc:") + taskId);
    } catch (...) {
        debugLine(QStringLiteral("companion on a description"), std::current_exception());
    }
}

// ---- the page list ----

Task<int> TaskRepository::addPage(QString taskId, std::optional<int> under)
{
    // Held until the coroutine ends, because the edit runs with a bare this while this body is
    // suspended. The other coroutines here do the same.
    const auto keep = _self();
    co_return co_await _edit(QStringLiteral("Add page"), [this, taskId, under](EditScope& s) {
        const auto task = s.block(taskId);
        // 1 is the main page, so a caller that opens the returned page number lands there when the
        // task is gone.
        if (!task)
            return 1;
        QList<BlockPage> pages = models::TaskBlockX::additionalPages(*task);
        std::optional<QString> parent;
        // Page 1 and numbers out of range are not valid parents, so the new page then has none and
        // stands at the top level.
        if (under && validPage(pages, *under))
            parent = pages[*under - 2].id;
        QSet<QString> taken;
        for (const BlockPage& p : pages)
            taken.insert(p.id);
        // Counting alone is not enough once pages have been deleted. With p0 and p2 left, n starts
        // at 2, p2 is taken, and the new page becomes p3. A repeated id would make parentId
        // ambiguous, since children name their parent by id.
        qsizetype n = pages.size();
        while (taken.contains(QStringLiteral("p") + QString::number(n)))
            ++n;
        BlockPage page;
        page.id = QStringLiteral("p") + QString::number(n);
        page.parentId = parent;
        pages.append(page);
        _writePagesIn(s, *task, pages);
        // The size already includes the new page: the first page added gives 1 + 1 = 2, which is
        // its page number.
        return int(pages.size()) + 1;
    });
}

Task<void> TaskRepository::deletePage(QString taskId, int pageIndex)
{
    const auto keep = _self();
    co_await _edit(QStringLiteral("Delete page"), [this, taskId, pageIndex](EditScope& s) {
        // The main page cannot be deleted: an index below 2 leaves the task empty and ends the
        // edit without a write.
        const auto task = pageIndex >= 2 ? s.block(taskId) : std::nullopt;
        if (!task)
            return Nothing{};
        QList<BlockPage> pages = models::TaskBlockX::additionalPages(*task);
        if (!validPage(pages, pageIndex))
            return Nothing{};
        // Never a page without the pages nested under it.
        QList<int> positions;
        // pageSubtree speaks in page numbers, while removeAt needs list positions.
        for (int number : models::pageSubtree(pages, pageIndex))
            positions.append(number - 2);
        // Removed from the back so that the positions still to come stay right: taking out 0 first
        // would shift the page at 2 to 1. Sorting also brings equal positions together, as
        // std::unique needs; a position left in twice would remove a neighbour as well.
        std::sort(positions.begin(), positions.end(), std::greater<int>());
        positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
        for (int position : positions)
            pages.removeAt(position);
        // Pages behind a removed one move down in number, so page numbers read before the delete
        // no longer hold. Parent links are by id and do not shift.
        _writePagesIn(s, *task, pages);
        return Nothing{};
    });
}

Task<void> TaskRepository::movePage(QString taskId, int pageIndex, std::optional<int> newParent)
{
    const auto keep = _self();
    co_await _edit(QStringLiteral("Move page"), [this, taskId, pageIndex, newParent](EditScope& s) {
        // An empty newParent never equals pageIndex, so a move to the top level passes this test.
        if (pageIndex < 2 || newParent == pageIndex)
            return Nothing{};
        const auto task = s.block(taskId);
        if (!task)
            return Nothing{};
        QList<BlockPage> pages = models::TaskBlockX::additionalPages(*task);
        if (!validPage(pages, pageIndex))
            return Nothing{};
        // Never under one of its own descendants.
        if (newParent && models::pageSubtree(pages, pageIndex).contains(*newParent))
            return Nothing{};
        // Only the parent link changes. The page keeps its place in the list and so its number,
        // and numbers held elsewhere stay good after a move.
        BlockPage& page = pages[pageIndex - 2];
        // A newParent of 1, or one past the end, clears the link just as an empty one does, and
        // the page goes to the top level.
        if (newParent && validPage(pages, *newParent))
            page.parentId = pages[*newParent - 2].id;
        else
            page.parentId.reset();
        _writePagesIn(s, *task, pages);
        return Nothing{};
    });
}

Task<int> TaskRepository::pagesUnder(QString taskId, int pageIndex)
{
    const auto keep = _self();
    if (pageIndex < 2)
        co_return 0;
    // Read outside any edit, so the count may be out of date by the time of a delete; deletePage
    // works out the subtree again for itself.
    const auto task = co_await m_db->getBlock(taskId);
    if (!task)
        co_return 0;
    co_return int(models::pageSubtree(models::TaskBlockX::additionalPages(*task), pageIndex).size());
}

// ---- page contents ----

Task<void> TaskRepository::_updatePage(QString taskId, int pageIndex, PageEdit edit)
{
    // Meant for page 2 and up. With a lower index _updatePageIn finds no valid page and nothing is
    // written, which is why callers send page 1 elsewhere first.
    const auto keep = _self();
    co_await _edit(QStringLiteral("Edit page"), [this, taskId, pageIndex, edit = std::move(edit)](EditScope& s) {
        _updatePageIn(s, taskId, pageIndex, edit);
        return Nothing{};
    });
}

Task<void> TaskRepository::_mutatePageLayout(QString taskId, int pageIndex, QString label, LayoutEdit edit)
{
    const auto keep = _self();
    // The label goes in twice: here in the form that fits the page, and raw to the core, which
    // ignores it for additional pages.
    co_await _edit(pageLabel(pageIndex, label),
                   [this, taskId, pageIndex, label, edit = std::move(edit)](EditScope& s) {
                       _mutatePageLayoutIn(s, taskId, pageIndex, label, edit);
                       return Nothing{};
                   });
}

// Overwrites the blocks without looking at the stored ones, so the last writer wins;
// editPageBlocks is the one for changes that build on the current blocks. Hidden sections are kept
// from the stored layout.
Task<void> TaskRepository::setPageBlocks(QString taskId, int pageIndex, QList<models::PageBlock> blocks)
{
    const auto keep = _self();
    co_await _mutatePageLayout(std::move(taskId), pageIndex, QStringLiteral("Edit page blocks"),
                               [blocks](const PageLayout& layout) { return PageLayout{blocks, layout.hidden}; });
}

Task<std::optional<TaskBlock>> TaskRepository::editPageBlocks(QString taskId, int pageIndex, PageBlocksChange change)
{
    const auto keep = _self();
    co_return co_await _edit(
        pageLabel(pageIndex, QStringLiteral("Edit page blocks")),
        [this, taskId, pageIndex, change = std::move(change)](EditScope& s) -> std::optional<TaskBlock> {
            const auto task = s.block(taskId);
            // Checked before change is called, so the callback never runs for a missing task or
            // page.
            if (!task || (pageIndex >= 2 && pageIndex > models::TaskBlockX::pageCount(*task)))
                return std::nullopt;
            // Read and written in one transaction: no overlapping edit is lost.
            const QList<models::PageBlock> blocks = change(models::TaskBlockX::pageBlocksFor(*task, pageIndex));
            // change has run once, on the named task's blocks. Its result goes to every part,
            // while on page 1 each part keeps its own hidden sections.
            return _mutatePageLayoutIn(s, taskId, pageIndex, QStringLiteral("Edit page blocks"),
                                       [&blocks](const PageLayout& layout) { return PageLayout{blocks, layout.hidden}; });
        });
}

Task<void> TaskRepository::setHiddenSections(QString taskId, int pageIndex, QList<models::PageSection> hidden)
{
    const auto keep = _self();
    // A set: each section once, in the order first given.
    QList<models::PageSection> sections;
    for (models::PageSection section : hidden) {
        if (!sections.contains(section))
            sections.append(section);
    }
    // Replaces the whole hidden list. To flip one section and leave the rest of each layout alone,
    // setSectionShown is the method to use.
    co_await _mutatePageLayout(std::move(taskId), pageIndex, QStringLiteral("Page layout"),
                               [sections](const PageLayout& layout) { return PageLayout{layout.blocks, sections}; });
}

Task<void> TaskRepository::setSectionShown(QString taskId, int pageIndex, models::PageSection section, bool shown)
{
    const auto keep = _self();
    const QString label = QStringLiteral("Page layout");
    co_await _edit(pageLabel(pageIndex, label), [this, taskId, pageIndex, section, shown, label](EditScope& s) {
        const auto task = s.block(taskId);
        // Nothing is written when the named task already shows the section as asked, so its update
        // time does not move either.
        if (!task || models::TaskBlockX::pageLayoutFor(*task, pageIndex).shows(section) == shown)
            return Nothing{};
        // Each part ends up with the section in the asked state, whatever
        // else its layout hides.
        _mutatePageLayoutIn(s, taskId, pageIndex, label, [section, shown](const PageLayout& layout) {
            PageLayout out = layout;
            // Taken out before it may be added again, so a section is never listed twice. Hiding A
            // when the list is A, B gives B, A.
            out.hidden.removeAll(section);
            if (!shown)
                out.hidden.append(section);
            return out;
        });
        return Nothing{};
    });
}

Task<void> TaskRepository::updatePageBlockAnywhere(models::PageBlock block)
{
    const auto keep = _self();
    co_await _edit(QStringLiteral("Edit page blocks"), [this, block](EditScope& s) {
        // Only tasks whose page texts hold the id can hold the block: the text
        // index finds them, read in the order of all live tasks (ties by
        // rowid, as the whole read gives them), unless the id is one it
        // cannot look for.
        const QList<TaskBlock> tasks =
            data::textIndexFinds(block.id)
                ? data::selectRows<TaskBlock>(
                      s.executor(),
                      data::inTextIndex({block.id},
                                        {QStringLiteral("page_blocks_json"), QStringLiteral("additional_pages_json")}),
                      _byStartThenRow())
                : data::q::getAllBlocks(s.executor());
        // The index only tells which task and page hold the block. The row to edit is then read
        // through the scope, like in the other edits.
        const auto index = models::SyncedBlocks::index(tasks, DateTime::now());
        const models::PageBlockHome* home = index.find(block.id);
        if (!home)
            return Nothing{};
        const auto task = s.block(home->taskId);
        if (!task)
            return Nothing{};
        QList<models::PageBlock> blocks = models::TaskBlockX::pageBlocksFor(*task, home->page);
        // replaceDescendant returns the changed block, so the result has to be assigned back to
        // the top-level entry.
        for (models::PageBlock& top : blocks)
            top = top.replaceDescendant(block.id, [&block](const models::PageBlock&) { return block; });
        _mutatePageLayoutIn(s, home->taskId, home->page, QStringLiteral("Edit page blocks"),
                            [&blocks](const PageLayout& layout) { return PageLayout{blocks, layout.hidden}; });
        return Nothing{};
    });
}

Task<void> TaskRepository::setPageChecklist(QString taskId, int pageIndex, QList<models::ChecklistItem> items)
{
    const auto keep = _self();
    // Page 1's checklist is a column of the task itself, and setChecklist also moves the update
    // time; the route for additional pages does not.
    if (pageIndex < 2) {
        co_await setChecklist(std::move(taskId), std::move(items));
        co_return;
    }
    const QString encoded = models::encodeChecklist(items);
    co_await _updatePage(std::move(taskId), pageIndex, [encoded](const BlockPage& page) {
        BlockPage out = page;
        out.checklistJson = encoded;
        return out;
    });
}

Task<std::optional<TaskBlock>> TaskRepository::setChecklist(QString taskId, QList<models::ChecklistItem> items)
{
    const auto keep = _self();
    const QString encoded = models::encodeChecklist(items);
    co_return co_await _mutateSynced(
        std::move(taskId),
        [encoded](const TaskBlock& row) {
            TaskBlock out = row;
            out.checklistJson = encoded;
            out.updatedAt = DateTime::now();
            return out;
        },
        QStringLiteral("Edit checklist"));
}

Task<void> TaskRepository::setPageCanvasStrokes(QString taskId, int pageIndex, std::optional<QString> content)
{
    const auto keep = _self();
    if (pageIndex < 2) {
        co_await setCanvasStrokes(std::move(taskId), std::move(content));
        co_return;
    }
    co_await _updatePage(std::move(taskId), pageIndex, [content](const BlockPage& page) {
        BlockPage out = page;
        // An empty content is stored as such and clears the page's canvas.
        out.canvasStrokesJson = content;
        return out;
    });
}

Task<std::optional<TaskBlock>> TaskRepository::setCanvasStrokes(QString taskId, std::optional<QString> content)
{
    const auto keep = _self();
    co_return co_await _mutateSynced(
        std::move(taskId),
        [content](const TaskBlock& row) {
            TaskBlock out = row;
            out.canvasStrokesJson = content;
            out.updatedAt = DateTime::now();
            return out;
        },
        QStringLiteral("Edit canvas"));
}

// Hands the stored strokes to change inside the edit, so overlapping edits build on each other;
// setPageCanvasStrokes overwrites instead.
Task<std::optional<TaskBlock>> TaskRepository::editPageCanvas(QString taskId, int pageIndex, CanvasChange change)
{
    const auto keep = _self();
    co_return co_await _edit(
        pageLabel(pageIndex, QStringLiteral("Edit canvas")),
        [this, taskId, pageIndex, change = std::move(change)](EditScope& s) -> std::optional<TaskBlock> {
            if (pageIndex >= 2) {
                return _updatePageIn(s, taskId, pageIndex, [&change](const BlockPage& page) {
                    BlockPage out = page;
                    out.canvasStrokesJson = change(page.canvasStrokesJson);
                    return out;
                });
            }
            const auto task = s.block(taskId);
            if (!task)
                return std::nullopt;
            // Worked out once from the named task and then given to every part, so change is not
            // run again for each of them.
            const std::optional<QString> content = change(task->canvasStrokesJson);
            const DateTime now = DateTime::now();
            return _mutateSyncedIn(s, taskId, [&content, now](const TaskBlock& row) {
                TaskBlock out = row;
                out.canvasStrokesJson = content;
                out.updatedAt = now;
                return out;
            });
        });
}

Task<void> TaskRepository::setPageCanvasPlayback(QString taskId, int pageIndex, std::optional<QString> content)
{
    const auto keep = _self();
    co_await _edit(pageLabel(pageIndex, QStringLiteral("Edit canvas")),
                   [this, taskId, pageIndex, content](EditScope& s) -> std::optional<TaskBlock> {
                       // Comes before the branch so that it covers both kinds of page. The content
                       // itself goes into the same field as drawn strokes and replaces them.
                       s.skipUndo();
                       if (pageIndex >= 2) {
                           return _updatePageIn(s, taskId, pageIndex, [&content](const BlockPage& page) {
                               BlockPage out = page;
                               out.canvasStrokesJson = content;
                               return out;
                           });
                       }
                       if (!s.block(taskId))
                           return std::nullopt;
                       const DateTime now = DateTime::now();
                       return _mutateSyncedIn(s, taskId, [&content, now](const TaskBlock& row) {
                           TaskBlock out = row;
                           out.canvasStrokesJson = content;
                           out.updatedAt = now;
                           return out;
                       });
                   });
}

// ---- notes text and versions ----

Task<void> TaskRepository::setPageDescription(QString taskId, int pageIndex, QString text,
                                              std::optional<QString> basis)
{
    const auto keep = _self();
    const QString versionId = _newId();
    // One time for both the saved version and the row's update time.
    const DateTime now = DateTime::now();
    const DescriptionEdit done = co_await _edit(
        pageLabel(pageIndex, QStringLiteral("Edit description")),
        [this, taskId, pageIndex, text, versionId, now, basis](EditScope& s) {
            DescriptionEdit out;
            if (const auto task = s.block(taskId))
                out.excluded = task->excludeFromLearning;
            out.row = _setPageDescriptionIn(s, taskId, pageIndex, text, versionId, now, basis);
            return out;
        });
    // The companion hears only what was stored.
    if (pageIndex < 2 && done.row)
        _learnDescription(taskId, text, done.excluded);
}

Task<std::optional<TaskBlock>> TaskRepository::setDescription(QString taskId, QString text)
{
    const auto keep = _self();
    const DateTime now = DateTime::now();
    // Unlike setPageDescription, no version is saved.
    const auto body = [this, taskId, text, now](EditScope& s) {
        DescriptionEdit out;
        if (const auto task = s.block(taskId))
            out.excluded = task->excludeFromLearning;
        out.row = _mutateSyncedIn(s, taskId, [&text, now](const TaskBlock& row) {
            TaskBlock edited = row;
            edited.description = text;
            edited.updatedAt = now;
            return edited;
        });
        return out;
    };
    const DescriptionEdit done = co_await _edit(QStringLiteral("Edit description"), body);
    if (done.row)
        _learnDescription(taskId, text, done.excluded);
    co_return done.row;
}

Task<void> TaskRepository::snapshotContent(QString taskId, QString text, int pageIndex)
{
    const auto keep = _self();
    const QString versionId = _newId();
    const DateTime now = DateTime::now();
    // A plain transaction rather than an _edit, because only the versions change and the task row
    // is not touched. The text comes from the caller and is not compared with the stored one.
    co_await m_db->transaction([taskId, text, pageIndex, versionId, now](sql::Executor& e) {
        _snapshotIn(e, taskId, text, pageIndex, versionId, now);
        return Nothing{};
    });
}

Task<QList<ContentVersion>> TaskRepository::versionsFor(QString taskId, int pageIndex)
{
    const auto keep = _self();
    // Uses the same mapping as saving does, so asking for page 0 finds the versions kept under 1.
    co_return co_await m_db->versionsFor(std::move(taskId), versionPage(pageIndex));
}

Task<void> TaskRepository::restoreVersion(QString taskId, ContentVersion version)
{
    const auto keep = _self();
    const int page = versionPage(version.pageIndex);
    // Two ids because two snapshots are attempted, one here and one in _setPageDescriptionIn. The
    // second normally finds the text just saved as the newest version and adds nothing.
    const QString firstId = _newId();
    const QString secondId = _newId();
    const DateTime now = DateTime::now();
    const auto done = co_await _edit(
        pageLabel(page, QStringLiteral("Edit description")),
        [this, taskId, page, version, firstId, secondId, now](EditScope& s) -> std::optional<DescriptionEdit> {
            const auto task = s.block(taskId);
            if (!task)
                return std::nullopt;
            // The text being replaced is kept however young the newest version.
            _snapshotIn(s.executor(), taskId, _pageText(*task, page), page, firstId, now, true);
            DescriptionEdit out;
            out.excluded = task->excludeFromLearning;
            // The version was captured by value, which matters when the history is full: restoring
            // the oldest of 20 first saves the current text, and that trims the very row being
            // restored, yet its text is still here to write.
            out.row = _setPageDescriptionIn(s, taskId, page, version.description, secondId, now);
            return out;
        });
    if (done && page < 2)
        _learnDescription(taskId, version.description, done->excluded);
}

// ---- export ----

namespace {

// The source ids of the synced blocks in a page tree, as resolving walks it.
void collectSources(const QList<models::PageBlock>& blocks, QStringList& out)
{
    // Blocks are visited in page order. A synced block gives only its source id, and its children
    // are not entered.
    for (const auto& block : blocks) {
        if (block.kind == models::PageBlockKind::synced)
            out.append(block.sourceId);
        else
            collectSources(block.children, out);
    }
}

QStringList syncedSourcesOf(const TaskBlock& task)
{
    QStringList out;
    collectSources(PageLayout::decode(task.pageBlocksJson).blocks, out);
    // Pages that cannot be decoded throw here; the sources already found on page 1 are kept, so
    // that page is still resolved.
    try {
        for (const BlockPage& page : models::decodeAdditionalPages(task.additionalPagesJson))
            collectSources(PageLayout::decode(page.blocksJson).blocks, out);
    } catch (const FormatError&) {
        // Such pages are left as they are when resolving.
    }
    // Several synced blocks may share a source, and one lookup for each id is enough.
    out.removeDuplicates();
    return out;
}

} // namespace

Task<TaskBlock> TaskRepository::resolvedForExport(TaskBlock task)
{
    const auto keep = _self();
    const QStringList sources = syncedSourcesOf(task);
    // With no sources there is nothing to look up, so the database is not read.
    if (sources.isEmpty())
        co_return models::SyncedBlocks::resolveTask(task, {});
    // A source's id is in its task's page text: the text index finds the
    // tasks to index, unless an id is one it cannot look for.
    std::optional<sql::Expr> where = _live();
    // A single id that the index cannot look for rules the search out for all of them, since the
    // home of that one would be missed; every live task is read instead. anyWord is needed because
    // different sources may live in different tasks, and no one task need hold them all.
    if (std::all_of(sources.cbegin(), sources.cend(), data::textIndexFinds)) {
        where = data::inTextIndex(sources, {QStringLiteral("page_blocks_json"), QStringLiteral("additional_pages_json")},
                                            data::TextMatch::anyWord);
    }
    const QList<TaskBlock> homes = co_await m_db->select<TaskBlock>(where, {_byStart()});
    // The result is a resolved task handed to the caller; nothing is written back to the database.
    co_return models::SyncedBlocks::resolveTask(task, models::SyncedBlocks::index(homes, DateTime::now()));
}

} // namespace tavrin::state
