/*
 * Keeps the inspector for one task in step with stored and shared state, and turns what the user
 * does into repository writes. A rebuild takes a snapshot of everything shown, stops if it equals
 * the last one, and otherwise creates, updates or deletes the child widgets before laying the
 * panel out. Edits do not change the snapshot: they go to the repository, and the changed row
 * comes back through the watched stream. Pages are held by id and their number is looked up at the
 * moment of writing, because numbers shift when pages are added, moved or deleted.
 */
#include "widgets/inspector/inspector_panel.h"

#include "data/app_database.h"
#include "models/pages/page_layout.h"
#include "models/tasks/tags_properties.h"
#include "models/tasks/task_block_x.h"
#include "platform/base/errors.h"
#include "platform/reactive/provider_scope.h"
#include "state/read_models/day_brief_providers.h"
#include "state/repository/task_repository.h"
#include "state/repository/task_repository_provider.h"
#include "state/workspace/shell_state.h"
#include "state/workspace/task_streams.h"
#include "state/workspace/timeline_viewport.h"
#include "state/workspace/workspace_state.h"
#include "theme/app_colors.h"
#include "widgets/common/mention_bar.h"
#include "widgets/common/named_views.h"
#include "widgets/controls/emoji_code_pad.h"
#include "widgets/inspector/canvas_pane.h"
#include "widgets/inspector/drawing_canvas_section.h"
#include "widgets/inspector/export_task_pdf.h"
#include "widgets/inspector/multi_select_pane.h"
#include "widgets/inspector/page_blocks_place.h"
#include "widgets/inspector/notes_sections.h"
#include "widgets/inspector/reading_view.h"
#include "widgets/inspector/task_sections.h"
#include "widgets/inspector/title_field.h"
#include "widgets/views/dialog_frame.h"
#include "widgets/views/trash_dialog.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>

namespace tavrin::widgets::inspector {

namespace X = models::TaskBlockX;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

// Gives null once the scope is gone or its container is disposed, so late saves and callbacks test
// the result instead of reading from a dead container.
std::shared_ptr<state::TaskRepository> repoOf(const QPointer<ProviderScope>& scope)
{
    return scope && !scope->container().isDisposed() ? scope->container().read(state::taskRepositoryProvider) : nullptr;
}

} // namespace

// Makes no child widgets; they come with the first rebuild, when the kind of content is known.
InspectorPanel::InspectorPanel(QString taskId, QWidget* parent) : ConsumerWidget(parent), m_taskId(std::move(taskId))
{
    setObjectName(s("InspectorPanel"));
    setMouseTracking(true);
}

InspectorPanel::~InspectorPanel()
{
    // The title and the sections save what was typed before the panel goes.
    delete m_title;
    m_title = nullptr;
    // Deleting the scroll area deletes the column inside it, so the column's pointer is just
    // cleared. These deletions are done by hand, while the panel's members still exist; left to
    // the QWidget destructor they would come after the members are gone.
    delete m_scroll;
    m_scroll = nullptr;
    m_columnView = nullptr;
    // Takes back the layout control that publishLayoutControl put up under the same owner.
    if (m_scope)
        state::withdrawChannelLater(*m_scope, state::pageLayoutToolbarProvider, m_owner);
}

// The pointer leads into m_hits and is good only until the next layOut, which clears the list.
// Keep the key, not the pointer, over anything that may lay the panel out.
const InspectorPanel::Hit* InspectorPanel::hit(const QString& key) const
{
    for (const Hit& h : m_hits) {
        if (h.key == key)
            return &h;
    }
    return nullptr;
}

// Runs the control with this key as if it had been tapped. False means that it is not in the
// current layout or is disabled.
bool InspectorPanel::tap(const QString& key)
{
    const Hit* h = hit(key);
    if (!h || !h->onTap)
        return false;
    const auto run = h->onTap; // the tap may lay the panel out again
    run();
    return true;
}

// The message layOutBanner draws, or an empty string when no banner is shown.
QString InspectorPanel::bannerText() const
{
    return m_snap.kind == PanelSnapshot::Kind::open && m_snap.locked ? bannerMessage(m_snap.banner.kind) : QString();
}

// Numbers below 1 are taken as the task page. The id belonging to the number is looked up in the
// current snapshot, so from then on the request follows the page and not its position.
void InspectorPanel::showPage(int page)
{
    const QList<models::BlockPage>& pages = m_snap.pages;
    m_requestedPage = std::max(1, page);
    m_requestedPageId = pageIdOf(pages, m_requestedPage);
    // The task page has no id of its own; an empty one is dropped, and the request is then held by
    // its number alone.
    if (m_requestedPageId && m_requestedPageId->isEmpty())
        m_requestedPageId.reset();
    rebuildNow();
}

void InspectorPanel::setReading(bool reading)
{
    m_reading = reading;
    rebuildNow();
}

// ---- the build ----

PanelSnapshot InspectorPanel::takeSnapshot()
{
    // Reads through watch, so a change in any of these sources leads to a rebuild. The snapshot is
    // filled in stages with early returns: a missing or deleted row leaves just the colours, a
    // sealed task adds only the row and the kind, and the page fields are set for an open one
    // alone.
    PanelSnapshot snap;
    snap.colors = watch(theme::appColorsProvider);
    const AsyncValue<std::optional<data::TaskBlock>> row = watch(state::blockStreamProvider(m_taskId));
    if (!row.hasValue() || !row.value() || row.value()->deleted)
        return snap;
    const data::TaskBlock& task = *row.value();
    snap.task = task;
    const AsyncValue<DateTime> clock = watch(state::clockProvider);
    // Until the clock provider has delivered a first value, the system time decides about sealing
    // and locking.
    const DateTime now = clock.hasValue() ? clock.value() : DateTime::now();
    const QSet<QString> unsealed = watch(state::unsealedForSessionProvider);
    // This check comes before any page, text or checklist is read, so a sealed snapshot carries
    // none of them as separate fields.
    if (showsSealed(task, now, unsealed.contains(m_taskId))) {
        snap.kind = PanelSnapshot::Kind::sealed;
        return snap;
    }
    snap.kind = PanelSnapshot::Kind::open;
    snap.locked = isInspectorLocked(task, now, m_reading, watch(state::unlockedActiveTaskIdProvider));
    if (snap.locked)
        snap.banner = lockedBanner(task, now, m_reading);
    QString fault;
    try {
        snap.pages = X::additionalPages(task);
    } catch (const FormatError& error) {
        // Unreadable pages stay as stored: nothing here offers to write them.
        snap.pagesReadable = false;
        // Kept for the debug line below; the panel goes on with an empty page list and so shows
        // the task page's data.
        fault = s("the pages of ") + m_taskId + s(" — ") + QString::fromUtf8(error.what());
    }
    snap.page = shownPage(snap.pages, m_requestedPage, m_requestedPageId);
    snap.pageId = pageIdOf(snap.pages, snap.page).value_or(QString());
    // A page reached by its number is followed by its id from then on, so
    // a page deleted elsewhere does not hand its number to the one shown.
    if (!m_requestedPageId && snap.page == m_requestedPage && snap.page >= 2)
        m_requestedPageId = snap.pageId;
    else if (m_requestedPageId && pageNumberOf(snap.pages, *m_requestedPageId))
        m_requestedPage = snap.page;
    snap.layout = X::pageLayoutFor(task, snap.page);
    const bool taskPage = snap.page == 1;
    // Additional pages start at number 2 but at index 0 in the list: page 2 is pages.at(0), page 4
    // is pages.at(2). Page 1 takes its text from the task itself.
    snap.pageText = taskPage ? task.description : snap.pages.at(snap.page - 2).description;
    // Read apart from the pages, so a broken checklist hides only the checklist while the rest of
    // the page stays editable.
    try {
        snap.checklist = taskPage ? X::checklist(task) : snap.pages.at(snap.page - 2).checklist();
    } catch (const FormatError& error) {
        snap.checklistReadable = false;
        // One fault is reported per snapshot, and one in the pages comes first.
        if (fault.isEmpty())
            fault = s("the checklist of ") + m_taskId + s(" — ") + QString::fromUtf8(error.what());
    }
    // The same fault is logged once and not on each clock tick. When the data can be read again
    // the remembered text becomes empty, so a later return of the fault is logged anew.
    if (!fault.isEmpty() && fault != m_reportedFault)
        debugLine(s("could not read ") + fault);
    m_reportedFault = fault;
    if (task.groupId) {
        const QList<data::TaskBlock> siblings = watch(state::groupSiblingsProvider(task.groupId));
        // A group of one is left as an empty list, which the sibling row treats as nothing to
        // show.
        if (siblings.size() > 1)
            snap.siblings = siblings;
    }
    snap.contentScale = watch(state::contentScaleProvider);
    snap.widthCap = state::pageWidthLimit(watch(state::pageWidthProvider));
    return snap;
}

void InspectorPanel::rebuild()
{
    m_scope = &ProviderScope::of(this);
    PanelSnapshot next = takeSnapshot();
    // m_built lets the first snapshot through even if it equals a default one, since no child has
    // been made yet. Later, equal snapshots end here, which spares the widgets a pass on every
    // tick.
    if (m_built && next == m_snap)
        return; // a tick that changes nothing shown
    // Stored before applySnapshot, which reads m_snap throughout, as do the helpers it calls.
    m_snap = std::move(next);
    m_built = true;
    ++m_builds;
    applySnapshot();
}

// Brings the children in line with m_snap. A widget that is still wanted is kept and given new
// data; one that no longer fits the state is deleted and its pointer cleared, because later code
// tests these pointers for null.
void InspectorPanel::applySnapshot()
{
    const bool open = m_snap.kind == PanelSnapshot::Kind::open;
    const bool sealed = m_snap.kind == PanelSnapshot::Kind::sealed;
    // Leaving the sealed state also drops the error, so an old message does not show up when the
    // task is sealed again.
    if (!sealed && m_pad) {
        delete m_pad;
        m_pad = nullptr;
        m_sealError.clear();
    }
    if (sealed && !m_pad) {
        QPointer<InspectorPanel> self(this);
        m_pad = new EmojiCodePad(s("Unseal"), [self](QString code) {
            if (self)
                self->unseal(code);
        }, this);
        // Qt does not show a child added to a parent that is already visible, so every child made
        // here needs its own show().
        m_pad->show();
    }
    // Without an open task no editor or view of its content may stay, neither behind the code pad
    // nor on an empty panel.
    if (!open) {
        delete m_title;
        m_title = nullptr;
        delete m_tagField;
        m_tagField = nullptr;
        delete m_readingView;
        m_readingView = nullptr;
        delete m_scroll;
        m_scroll = nullptr;
        m_columnView = nullptr;
    } else {
        const data::TaskBlock& task = *m_snap.task;
        // The header has the title only if the layout shows it and it is not placed as a card on
        // the page; otherwise there would be two fields for one title.
        const bool titleShown = m_snap.layout.shows(models::PageSection::title)
            && !m_snap.layout.isPlaced(models::PageSection::title);
        if (titleShown && !m_title) {
            m_title = new TitleField(titleSaver(), this);
            m_title->show();
        } else if (!titleShown && m_title) {
            delete m_title;
            m_title = nullptr;
        }
        if (m_title) {
            m_title->setLook(m_snap.colors.text, m_snap.colors.textFaint, m_snap.contentScale);
            // The same field is kept from rebuild to rebuild and told of the new row and the lock,
            // so an ordinary save does not replace the widget being typed in.
            m_title->setTask(task.id, task.title, task.icon && !task.icon->isEmpty(), m_snap.locked);
        }
        if (m_snap.locked) {
            // The editable column goes before the reading view is made, which keeps the two from
            // sharing the body.
            delete m_scroll;
            m_scroll = nullptr;
            m_columnView = nullptr;
            if (!m_readingView) {
                m_readingView = new ReadingView(this);
                m_readingView->show();
            }
            // A checklist that could not be read is shown as empty and gets an empty toggle
            // function, so no tick can write over the stored text.
            QList<models::ChecklistItem> checklist = m_snap.checklistReadable ? m_snap.checklist : QList<models::ChecklistItem>();
            ReadingContent content = readingContent(task.icon.value_or(QString()), task.title, m_snap.page == 1,
                                                    m_snap.layout, m_snap.pageText, checklist);
            auto writes = writesFor(m_snap.pageId);
            m_readingView->setContent(std::move(content), checklist,
                                      m_snap.checklistReadable ? writes->checklist : ReadingView::Toggle(), m_snap.colors);
        } else {
            delete m_readingView;
            m_readingView = nullptr;
            if (!m_scroll) {
                m_scroll = new QScrollArea(this);
                // A press on the column keeps the focus where it is, in the
                // notes or a field's value.
                m_scroll->setFocusPolicy(Qt::NoFocus);
                m_scroll->setFrameShape(QFrame::NoFrame);
                m_scroll->setWidgetResizable(true);
                m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
                m_scroll->viewport()->setAutoFillBackground(false);
                // Made without a parent because setWidget hands it to the scroll area, which owns
                // and deletes it from then on.
                m_columnView = new SectionColumn;
                m_scroll->setWidget(m_columnView);
                m_scroll->show();
            }
            const SectionContext base = sectionBase();
            QList<SectionSlot> places = sectionSlots(task, base.taskPage, m_snap.layout, m_snap.pageId);
            // With its slot removed there is no editor whose save could replace a checklist that
            // was not understood.
            if (!m_snap.checklistReadable)
                places.removeIf([](const SectionSlot& p) { return p.section == InspectorSection::checklist; });
            // The column's own sections are set first, then those living in cards on the page get
            // the same base, so both show one state.
            m_columnView->setSlots(places, base, m_snap.widthCap);
            updatePlaced(base);
        }
        // Published for open tasks, locked ones included.
        publishLayoutControl();
    }
    // Needed on each path through here, since the painted parts depend on the snapshot too. layOut
    // only prepares the steps, and update() brings them to the screen.
    layOut();
    update();
}

TitleField::Save InspectorPanel::titleSaver()
{
    // The repository of the panel's start, so that a save from the field's
    // last moments still has somewhere to go.
    auto repo = repoOf(m_scope);
    // The closure holds the repository and not the panel, so it needs no check whether the panel
    // still exists.
    return [repo](const QString& id, const QString& title) {
        if (repo)
            fireAndLog(s("renaming a task"), repo->setTitle(id, title));
    };
}

TitleField* InspectorPanel::titleField() const
{
    if (m_title)
        return m_title;
    // A placed field whose card is on its way out, or whose page hides the
    // title, is no title one can type into.
    for (const QPointer<PlacedTitle>& placed : m_placedTitles)
        if (placed && placed->field()->isVisibleTo(this))
            return placed->field();
    return nullptr;
}

// What every section gets, whether in the column or in a card; the key is left for the caller to
// set. Call it with an open snapshot, as it reads the task without testing it.
SectionContext InspectorPanel::sectionBase()
{
    const data::TaskBlock& task = *m_snap.task;
    SectionContext base;
    base.task = task;
    base.page = m_snap.page;
    base.pageId = m_snap.pageId;
    base.taskPage = m_snap.page == 1;
    base.layout = m_snap.layout;
    base.pageText = m_snap.pageText;
    base.checklist = m_snap.checklist;
    // The same offset as for the page text: page 2 is at index 0.
    base.canvas = base.taskPage ? task.canvasStrokesJson : m_snap.pages.at(m_snap.page - 2).canvasStrokesJson;
    base.writes = writesFor(m_snap.pageId);
    base.contentScale = m_snap.contentScale;
    QPointer<InspectorPanel> self(this);
    // Bound to the page it was made for. If another page is shown by the time a card asks,
    // placedSection sees the different id and returns null.
    base.placedSection = [self, pageId = m_snap.pageId](models::PageBlockKind kind) -> QWidget* {
        return self ? self->placedSection(kind, pageId) : nullptr;
    };
    return base;
}

// Makes the widget for a card that holds one of the page's own sections. It returns null for a
// card of another page, for a locked or closed panel, for a kind with no section, and for a
// section that only the task page has. Ownership goes to the caller; the panel keeps a weak
// pointer for updates.
QWidget* InspectorPanel::placedSection(models::PageBlockKind kind, const QString& pageId)
{
    using K = models::PageBlockKind;
    if (m_snap.kind != PanelSnapshot::Kind::open || !m_snap.task || m_snap.locked || m_snap.pageId != pageId)
        return nullptr;
    const data::TaskBlock& task = *m_snap.task;
    const bool taskPage = m_snap.page == 1;
    if (kind == K::pageTitle) {
        if (!taskPage)
            return nullptr;
        // Made even while the layout hides the title, taking no room then,
        // so that showing it again needs no new card.
        auto* title = new PlacedTitle(titleSaver());
        // Remembered so that updatePlaced can refresh it and titleField can find it. The list
        // drops it once the widget is gone.
        m_placedTitles.append(title);
        title->setShown(m_snap.layout.shows(models::PageSection::title));
        title->field()->setLook(m_snap.colors.text, m_snap.colors.textFaint, m_snap.contentScale);
        title->field()->setTask(task.id, task.title, task.icon && !task.icon->isEmpty(), false);
        return title;
    }
    struct Place {
        InspectorSection section;
        const char* prefix;
        bool taskPageOnly;
    };
    // Stays empty for kinds that stand for no section of the page. The last field marks sections
    // whose data belongs to the task, not to a page: board, voice and attachments.
    std::optional<Place> place;
    switch (kind) {
    case K::pageNotes: place = Place{InspectorSection::description, "desc-placed-", false}; break;
    case K::pageChecklist: place = Place{InspectorSection::checklist, "checklist-placed-", false}; break;
    case K::pageCanvas: place = Place{InspectorSection::canvas, "canvas-placed-", false}; break;
    case K::pageBoard: place = Place{InspectorSection::board, "board-placed-", true}; break;
    case K::pageVoice: place = Place{InspectorSection::voice, "voice-placed-", true}; break;
    case K::pageAttachments: place = Place{InspectorSection::attachments, "attachments-placed-", true}; break;
    default: break;
    }
    if (!place || (place->taskPageOnly && !taskPage))
        return nullptr;
    // An unreadable checklist is left as stored, placed or not.
    if (place->section == InspectorSection::checklist && !m_snap.checklistReadable)
        return nullptr;
    const SectionMaker* make = sectionMaker(place->section);
    if (!make)
        return nullptr;
    SectionContext context = sectionBase();
    // Sets a placed section apart from others of the same task: notes of task "t1" on page "p2"
    // get "desc-placed-t1-p2". On the task page the page id is empty and the key ends in the
    // hyphen.
    context.key = s(place->prefix) + task.id + s("-") + pageId;
    context.placed = true;
    SectionView* view = (*make)(context, nullptr);
    if (view)
        m_placed.append({context.key, view});
    return view;
}

// Hands a new snapshot to the sections and titles already sitting in cards, so the cards need not
// be built again.
void InspectorPanel::updatePlaced(const SectionContext& base)
{
    // Entries whose widget has been destroyed must go first, because the loops below use the
    // pointers without testing them.
    m_placed.removeIf([](const auto& p) { return !p.second; });
    m_placedTitles.removeIf([](const QPointer<PlacedTitle>& p) { return !p; });
    for (const auto& [key, view] : m_placed) {
        SectionContext context = base;
        // The base has no key of its own, so each view gets back the one it was created with.
        context.key = key;
        context.placed = true;
        view->setContext(context);
    }
    const data::TaskBlock& task = *m_snap.task;
    for (const QPointer<PlacedTitle>& title : m_placedTitles) {
        title->setShown(m_snap.layout.shows(models::PageSection::title));
        title->field()->setLook(m_snap.colors.text, m_snap.colors.textFaint, m_snap.contentScale);
        title->field()->setTask(task.id, task.title, task.icon && !task.icon->isEmpty(), false);
    }
}

// Offers the toolbar a way to show and hide sections of the page now shown. The callback keeps the
// page's id and finds its number when used, so it still reaches the right page after others have
// moved.
void InspectorPanel::publishLayoutControl()
{
    if (!m_scope)
        return;
    state::PageLayoutController controller;
    controller.owner = m_owner;
    controller.layout = m_snap.layout;
    controller.isFirstPage = m_snap.page == 1;
    QPointer<InspectorPanel> self(this);
    const QString pageId = m_snap.pageId;
    controller.onChanged = [self, pageId](const models::PageLayout& layout) {
        if (!self)
            return;
        const auto number = self->currentNumber(pageId);
        auto repo = repoOf(self->m_scope);
        // Only the list of hidden sections is written; the rest of the layout passed in is not
        // used.
        if (number && repo)
            fireAndLog(s("changing the page layout"), repo->setHiddenSections(self->m_taskId, *number, layout.hidden));
    };
    state::publishChannelLater(*m_scope, state::pageLayoutToolbarProvider, std::move(controller));
}

// Turns a page id into its number as the row stands now, not as it was in the last snapshot. If
// page 2 is deleted, the page that was number 3 is found as 2. Empty means that the row is not
// there, the page is gone or the pages cannot be read, and callers then write nothing.
std::optional<int> InspectorPanel::currentNumber(const QString& pageId)
{
    if (!m_scope || m_scope->container().isDisposed())
        return std::nullopt;
    const AsyncValue<std::optional<data::TaskBlock>> row =
        m_scope->container().read(state::blockStreamProvider(m_taskId));
    if (!row.hasValue() || !row.value())
        return std::nullopt;
    // Answered before the pages are parsed, so the task page can still be saved when the
    // additional ones are unreadable.
    if (pageId.isEmpty())
        return 1;
    try {
        return pageNumberOf(X::additionalPages(*row.value()), pageId);
    } catch (const FormatError&) {
        return std::nullopt;
    }
}

// Makes the set of write functions for one page. They hold the page's id and a weak pointer to the
// panel, so a section may call them late: a write for a page or panel that is gone does nothing,
// and one for a page that has moved goes to its new number.
std::shared_ptr<const PageWrites> InspectorPanel::writesFor(const QString& pageId)
{
    QPointer<InspectorPanel> self(this);
    const QString id = m_taskId;
    // Runs a page write on the page's number now; nothing once it is gone.
    const auto onPage = [self, pageId](const char* what, auto write) {
        if (!self)
            return;
        const auto number = self->currentNumber(pageId);
        auto repo = repoOf(self->m_scope);
        if (number && repo)
            fireAndLog(s(what), write(*repo, *number));
    };
    // For data that belongs to the task as a whole. No page number is involved, so it works
    // whatever has become of the page.
    const auto onTask = [self](const char* what, auto write) {
        if (!self)
            return;
        if (auto repo = repoOf(self->m_scope))
            fireAndLog(s(what), write(*repo));
    };
    auto w = std::make_shared<PageWrites>();
    w->description = [onPage, id](QString text, std::optional<QString> basis) {
        onPage("saving the notes",
               [&](state::TaskRepository& r, int n) { return r.setPageDescription(id, n, text, basis); });
    };
    w->checklist = [onPage, id](QList<models::ChecklistItem> items) {
        onPage("saving the checklist", [&](state::TaskRepository& r, int n) { return r.setPageChecklist(id, n, items); });
    };
    w->saveChecklistSnippet = [self, pageId](QString name) {
        if (!self)
            return;
        auto repo = repoOf(self->m_scope);
        // The items come from the snapshot, not from the caller. Without the comparison of ids, a
        // call left over from another page would save the checklist of the page now shown.
        if (repo && self->m_snap.checklistReadable && self->m_snap.pageId == pageId)
            fireAndLog(s("saving a checklist"), repo->saveChecklistSnippet(name, self->m_snap.checklist));
    };
    w->insertChecklistSnippet = [onPage, id](data::ChecklistSnippet snippet) {
        onPage("inserting a checklist",
               [&](state::TaskRepository& r, int n) { return r.insertChecklistSnippet(id, n, snippet); });
    };
    w->canvas = [onPage, id](std::optional<QString> canvas) {
        onPage("saving the canvas", [&](state::TaskRepository& r, int n) { return r.setPageCanvasStrokes(id, n, canvas); });
    };
    w->openCanvas = [self, pageId, id] {
        if (!self || !self->m_scope)
            return;
        // The canvas is opened by number, so the number is looked up at the tap and nothing opens
        // if the page has gone.
        if (const auto number = self->currentNumber(pageId))
            self->m_scope->container().read(state::openCanvasProvider.notifier()).set(state::OpenCanvas{id, *number});
    };
    w->blocks = [onPage, id](QList<models::PageBlock> blocks) {
        onPage("saving the page blocks", [&](state::TaskRepository& r, int n) { return r.setPageBlocks(id, n, blocks); });
    };
    w->editBlocks = [onPage, id](state::TaskRepository::PageBlocksChange change) {
        onPage("adding a page block", [&](state::TaskRepository& r, int n) { return r.editPageBlocks(id, n, change); });
    };
    w->voiceNote = [onTask, id](std::optional<QString> path) {
        onTask("saving the voice note", [&](state::TaskRepository& r) { return r.setVoiceNote(id, path); });
    };
    w->attachments = [onTask, id](QStringList paths) {
        onTask("saving the attachments", [&](state::TaskRepository& r) { return r.setAttachments(id, paths); });
    };
    w->logTime = [onTask, id](DateTime start, DateTime end) {
        onTask("logging time", [&](state::TaskRepository& r) { return r.logTimeSegment(id, start, end); });
    };
    // Starts from the hidden list in the snapshot, which is why the page must still be the one
    // shown; otherwise one page's list would be written to another. A section already hidden is
    // not added twice.
    const auto hide = [self, onPage, id, pageId](models::PageSection section) {
        if (!self || self->m_snap.pageId != pageId)
            return;
        QList<models::PageSection> hidden = self->m_snap.layout.hidden;
        if (!hidden.contains(section))
            hidden.append(section);
        onPage("hiding a section", [&](state::TaskRepository& r, int n) { return r.setHiddenSections(id, n, hidden); });
    };
    w->hideSection = hide;
    // Removing a card hides the section it stood for. Kinds that belong to no section are ignored.
    w->placementRemoved = [hide](models::PageBlockKind kind) {
        if (const auto section = models::PageSectionX::placedBy(kind))
            hide(*section);
    };
    return w;
}

// ---- page actions ----

Task<void> InspectorPanel::addPage(std::optional<int> under)
{
    // After the wait the panel may be gone, so members are reached through this pointer once it
    // has been tested. The repository is held by the local shared pointer meanwhile.
    QPointer<InspectorPanel> self(this);
    auto repo = repoOf(m_scope);
    if (!repo)
        co_return;
    const int added = co_await repo->addPage(m_taskId, under);
    if (!self)
        co_return;
    // Shown once the row holding it comes back, then followed by its id.
    self->m_requestedPage = added;
    self->m_requestedPageId.reset();
    self->requestRebuild();
}

// Deletes the page shown and whatever lies under it, asking first if more than one page is
// affected. The panel is tested again after each wait, and the page is carried through by id, not
// by number.
Task<void> InspectorPanel::deletePage()
{
    QPointer<InspectorPanel> self(this);
    auto repo = repoOf(m_scope);
    const int m = m_snap.page;
    // Page 1 is the task itself and cannot be deleted.
    if (!repo || m < 2 || !m_snap.pagesReadable)
        co_return;
    const QString pageId = m_snap.pageId;
    const QString id = m_taskId;
    const int n = co_await repo->pagesUnder(id, m);
    if (!self)
        co_return;
    // A count of 1 deletes at once without a question; from 2 on the user is told how many pages
    // go.
    if (n > 1) {
        auto* question = new views::ConfirmDialog(s("Delete this page?"), deletePageText(n), deletePageYes(n), window(),
                                                  s("Keep"));
        question->setAttribute(Qt::WA_DeleteOnClose);
        self->m_deleteQuestion = question;
        question->open();
        const int answer = co_await views::DialogAnswer(question);
        if (!self || answer != QDialog::Accepted)
            co_return;
    }
    // The page may have moved while the question was open.
    const auto number = self->currentNumber(pageId);
    // No number means that the page has already been removed elsewhere, or that its place can no
    // longer be read.
    if (!number)
        co_return;
    co_await repo->deletePage(id, *number);
    if (!self)
        co_return;
    // Read from the database, because the snapshot may still hold the row from before the
    // deletion.
    const std::optional<data::TaskBlock> after = co_await repo->database()->getBlock(id);
    if (!self)
        co_return;
    // Stays 0 if the row is missing or its pages cannot be read, and pageAfterDelete then works as
    // if no additional page were left.
    int remaining = 0;
    if (after) {
        try {
            remaining = int(X::additionalPages(*after).size());
        } catch (const FormatError&) {
        }
    }
    self->m_requestedPage = pageAfterDelete(*number, remaining);
    // The old id names the deleted page; kept, it would hold the request to a page that no longer
    // exists.
    self->m_requestedPageId.reset();
    self->requestRebuild();
}

Task<void> InspectorPanel::redo()
{
    QPointer<InspectorPanel> self(this);
    auto repo = repoOf(m_scope);
    if (!repo)
        co_return;
    const data::TaskBlock copy = co_await repo->duplicateBlock(m_taskId, true);
    if (!self)
        co_return;
    // The panel's own state is put back before the selection changes, since that change may end
    // this panel.
    self->m_reading = false;
    self->m_requestedPage = 1;
    self->m_requestedPageId.reset();
    if (self->m_scope)
        self->m_scope->container().read(state::selectionProvider.notifier()).selectOnly(copy.id);
    // Tested again because selecting the copy can lead to the panel being destroyed.
    if (self)
        self->requestRebuild();
}

void InspectorPanel::unseal(const QString& code)
{
    if (!m_snap.task || !m_scope)
        return;
    // The error is not part of the snapshot, so no rebuild would show it; the panel is laid out
    // and repainted here instead.
    if (!state::TaskRepository::checkSealCode(*m_snap.task, code)) {
        m_sealError = s("That's not the code");
        layOut();
        update();
        return;
    }
    auto& holder = m_scope->container().read(state::unsealedForSessionProvider.notifier());
    // A copy of the set is extended and put back, which keeps the other tasks already unsealed.
    // takeSnapshot watches this set, so the change brings the rebuild that removes the pad.
    QSet<QString> ids = m_scope->container().read(state::unsealedForSessionProvider);
    ids.insert(m_taskId);
    holder.set(ids);
}

// ---- tags ----

void InspectorPanel::startTagEditing()
{
    // One field at a time: a second call would otherwise replace the pointer and leave the first
    // field on screen.
    if (m_tagField || !m_snap.task)
        return;
    m_tagField = new QLineEdit(X::tags(*m_snap.task).join(s(", ")), this);
    m_tagField->setObjectName(s("InspectorTags"));
    m_tagField->setPlaceholderText(s("tag, another"));
    m_tagField->setFrame(false);
    const auto& c = m_snap.colors;
    m_tagField->setStyleSheet(s("QLineEdit { background: %1; border: 1px solid %2; border-radius: 13px; "
                                "padding: 0 10px; color: %3; font-size: 12px; }")
                                  .arg(theme::color(c.surfaceRaised).name(), theme::color(c.border).name(),
                                       theme::color(c.text).name()));
    // Return makes QLineEdit emit both signals, and losing the focus emits the second alone. The
    // null test in commitTags turns the repeated call into nothing.
    connect(m_tagField, &QLineEdit::returnPressed, this, [this] { commitTags(); });
    connect(m_tagField, &QLineEdit::editingFinished, this, [this] { commitTags(); });
    // Comes before show() so the field appears in its place in the header and not at the panel's
    // corner; it also takes the pill and its hit away.
    layOut();
    m_tagField->show();
    m_tagField->setFocus();
    update();
}

void InspectorPanel::commitTags()
{
    if (!m_tagField)
        return;
    const QString text = m_tagField->text();
    // Deleted later and not at once, because this can run inside one of the field's own signals.
    // Clearing the pointer right after makes the next layout draw the pill again.
    m_tagField->deleteLater();
    m_tagField = nullptr;
    // The typed text is split by parseInput and replaces the task's tags as a whole. The pill
    // shows the old ones until the changed row comes back.
    if (auto repo = repoOf(m_scope))
        fireAndLog(s("setting tags"), repo->setTags(m_taskId, models::TaskTag::parseInput(text)));
    layOut();
    update();
}

} // namespace tavrin::widgets::inspector

namespace tavrin::widgets::inspector {

// Registers the inspector's sections and views with the shared registries, so other code can
// create them by name without including their headers. It has to run before the first of them is
// asked for.
void registerInspectorViews()
{
    registerPageBlocksSection();
    registerNotesSections();
    setMentionBarMaker([](QString sourceId, MentionLink onLink, QWidget* parent) -> MentionBarView* {
        return new TavMentionBar(std::move(sourceId), std::move(onLink), parent);
    });
    registerView(s("InspectorPanel"),
                 [](const ViewArgs& args, QWidget* parent) { return new InspectorPanel(args.taskId, parent); });
    registerView(s("MultiSelectToolbar"),
                 [](const ViewArgs& args, QWidget* parent) { return new MultiSelectToolbar(args.ids, parent); });
    registerCanvasSection();
    registerCanvasPane();
    registerTaskSections();
}

} // namespace tavrin::widgets::inspector
