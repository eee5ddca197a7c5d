/*
 * Shows one text field over a list whose rows are built on request from three lists kept in a
 * fixed order: ranked commands, task hits and other hits. A change of the field goes through
 * onQueryChanged, which ranks the commands at once in rebuild and leaves the hits to runSearch,
 * one search at a time. m_searchNumber tells a finished search whether its query is still the
 * current one. Running a row ends in revealBlock, openHit or one of the command endings. The
 * coroutines hold the sheet through a QPointer, because it may be gone when they resume.
 */
#include "widgets/palette/command_palette.h"

#include "data/app_database.h"
#include "exchange/export_service.h"
#include "models/tasks/task_records.h"
#include "models/text/palette_ranking.h"
#include "models/time/formatting.h"
#include "state/repository/task_repository.h"
#include "state/repository/task_repository_imports.h"
#include "state/repository/task_repository_provider.h"
#include "state/workspace/shell_flags.h"
#include "state/workspace/shell_state.h"
#include "state/workspace/task_streams.h"
#include "state/workspace/timeline_viewport.h"
#include "state/workspace/toolbar_channels.h"
#include "state/workspace/workspace_state.h"
#include "widgets/common/sheets.h"
#include "widgets/views/saved_selections_dialog.h"
#include "widgets/views/trash_dialog.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>

namespace tavrin::widgets::palette {

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

// Glyphs of the set's codepoints that it has no name for.
constexpr Glyph kAddCircle = Glyph(0xe147);
constexpr Glyph kNoteAdd = Glyph(0xe89c);
constexpr Glyph kScience = Glyph(0xea4b);
constexpr Glyph kZoomIn = Glyph(0xe8ff);
constexpr Glyph kZoomOut = Glyph(0xe900);
constexpr Glyph kDeselect = Glyph(0xebb6);
constexpr Glyph kKeyboard = Glyph(0xe312);
constexpr Glyph kGiftCard = Glyph(0xe8f6);
constexpr Glyph kBookmark = Glyph(0xe866);
constexpr Glyph kDownload = Glyph(0xf090);
constexpr Glyph kEventAvailable = Glyph(0xe614);
constexpr Glyph kFolderUpload = Glyph(0xe9a3);
constexpr Glyph kSchool = Glyph(0xe80c);
constexpr Glyph kGamepad = Glyph(0xea28);
constexpr Glyph kSettings = Glyph(0xe8b8);
constexpr Glyph kFrame169 = Glyph(0xe43c);
constexpr Glyph kPushPin = Glyph(0xf10d);
constexpr Glyph kSunny = Glyph(0xe430);
constexpr Glyph kDashboard = Glyph(0xe871);
constexpr Glyph kAttach = Glyph(0xe226);

// The benchmark of typing to the list reads what the palette prints under
// this, on the steady clock.
void traceLine(const char* what, qsizetype value)
{
    // The variable is looked up once per process and the answer kept, so setting it later has no
    // effect.
    static const bool traced = qEnvironmentVariableIsSet("TAVRIN_FRAME_TIMES");
    if (!traced)
        return;
    // The steady clock has no fixed origin, so only differences between two printed times mean
    // anything.
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    std::fprintf(stderr, "%s %lld %lld\n", what, static_cast<long long>(us.count()), static_cast<long long>(value));
}

// The row height follows the text scale but stays between 46 and 120: a factor of 1.5 gives 69,
// 0.8 gives 36.8 and is raised to 46, and 3 gives 138 and is cut to 120.
double rowExtentFor(const views::Look& look) { return std::clamp(46 * look.scale.factor(), 46.0, 120.0); }

QString kindWord(models::SearchHitKind kind)
{
    switch (kind) {
    case models::SearchHitKind::task: return s("Task");
    case models::SearchHitKind::pin: return s("Pin");
    case models::SearchHitKind::dailyNote: return s("Daily note");
    case models::SearchHitKind::boardNote: return s("Board");
    case models::SearchHitKind::attachment: return s("File");
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // that checks enum switches can point out a kind added later.
    return {};
}

Glyph kindIcon(models::SearchHitKind kind)
{
    switch (kind) {
    case models::SearchHitKind::pin: return kPushPin;
    case models::SearchHitKind::dailyNote: return kSunny;
    case models::SearchHitKind::boardNote: return kDashboard;
    case models::SearchHitKind::attachment: return kAttach;
    case models::SearchHitKind::task: return kFrame169;
    }
    return kFrame169;
}

// Adds half the length to the start: a task from 09:00 to 10:30 lasts 90 minutes, so the result is
// 09:45. revealBlock centres the timeline there.
DateTime midpoint(const data::TaskBlock& task)
{
    // The half truncated to whole microseconds.
    return task.start + Duration::fromMicroseconds((task.end - task.start).inMicroseconds() / 2);
}

} // namespace

// The field's callbacks use m_list, which is created after the field. That works because they
// capture this and read the member only when they are called. rebuild has to come last, since it
// writes to both m_list and m_empty.
CommandPalette::CommandPalette(QWidget* context) : PaletteSheet(context)
{
    setObjectName(s("CommandPalette"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_field = new PaletteField(s("Search tasks, or run a command\u2026"), Glyph::search,
                               {[this](const QString& text) { onQueryChanged(text); },
                                [this] { m_list->runHighlighted(); }, [this] { m_list->move(-1); },
                                [this] { m_list->move(+1); }},
                               look(), this);
    layout->addWidget(m_field);
    layout->addWidget(makePaletteDivider(look(), this));
    m_list = new PaletteList(
        rowExtentFor(look()),
        [this](QPainter& p, const QRectF& rect, int row, bool highlighted) {
            // The list learns its row count in rebuild, while the hit lists change just before
            // that, so the two can differ for a moment. Without this test entryAt would index past
            // the end of m_otherHits.
            if (row >= rowCount())
                return;
            const Entry entry = entryAt(row);
            const auto& c = look().colors;
            if (highlighted)
                paintRowHighlight(p, rect, look(), 0.16);
            const QRectF inner = rect.adjusted(10, 0, -10, 0);
            paintGlyph(p, QRectF(inner.left(), inner.center().y() - 8, 16, 16), entry.icon,
                       theme::color(entry.tint.value_or(c.textMuted)));
            // The text starts 27 to the right of the icon's left edge, 16 for the icon and 11 for
            // the gap, and its width loses the same 27.
            const QRectF text(inner.left() + 16 + 11, inner.top(), inner.width() - 27, inner.height());
            const QFont labelFont = look().font(13, highlighted ? QFont::DemiBold : QFont::Medium);
            const QFontMetricsF labelMetrics(labelFont);
            // A row without a hint gives its label the full row height.
            if (!entry.hint) {
                views::drawLine(p, text, entry.label, labelFont, theme::color(c.text));
                return;
            }
            const QFont hintFont = look().font(11);
            // Label and hint are centred as one block. With a label 16 high and a hint line of 10
            // * 1.3 = 13, the block is 29 high and starts 14.5 above the middle of the row.
            const double hintHeight = QFontMetricsF(hintFont).height() * 1.3;
            const double top = text.center().y() - (labelMetrics.height() + hintHeight) / 2;
            views::drawLine(p, QRectF(text.left(), top, text.width(), labelMetrics.height()), entry.label, labelFont,
                            theme::color(c.text));
            views::drawLine(p, QRectF(text.left(), top + labelMetrics.height(), text.width(), hintHeight), *entry.hint,
                            hintFont, theme::color(c.textFaint));
        },
        [this](int row) {
            if (row >= rowCount())
                return;
            // The entry is a copy, so its run function stays alive through the call even when
            // running it closes the sheet or replaces the lists.
            const Entry entry = entryAt(row);
            if (entry.run)
                entry.run();
        },
        this);
    layout->addWidget(m_list, 1);
    m_empty = makePaletteMessage(look(), 28, this);
    layout->addWidget(m_empty);
    m_footer = new PaletteFooter(s("\u2191\u2193 to move \u00b7 Enter to run \u00b7 Esc to close"), look(), this);
    layout->addWidget(m_footer);
    rebuild();
}

int CommandPalette::rowCount() const { return int(m_commands.size() + m_taskHits.size() + m_otherHits.size()); }

// Walks the three lists by subtracting the size of each one passed. With 3 commands and 5 task
// hits, row 9 becomes 6 after the commands and then index 1 of m_otherHits. The row must be below
// rowCount(), as the last step has no check of its own.
CommandPalette::Entry CommandPalette::entryAt(int row)
{
    if (row < m_commands.size())
        return m_commands.at(row);
    row -= int(m_commands.size());
    if (row < m_taskHits.size()) {
        const data::TaskBlock& task = m_taskHits.at(row);
        // The closure takes its own copy of the task, because the reference points into
        // m_taskHits, which the next answer replaces.
        return {taskLabel(task), taskHint(task, DateTime::now()), kFrame169, quint32(task.colorValue), [this, task] { revealBlock(task); }};
    }
    const models::SearchHit& hit = m_otherHits.at(row - m_taskHits.size());
    QString hint = kindWord(hit.kind);
    if (!hit.detail.isEmpty())
        hint += s(" \u00b7 ") + hit.detail;
    // Capturing hit copies the whole SearchHit, although the local is a reference. The missing
    // tint makes the painter fall back to the muted text colour.
    return {hit.title, hint, kindIcon(hit.kind), std::nullopt, [this, hit] { openHit(hit); }};
}

QList<CommandPalette::Entry> CommandPalette::entries()
{
    QList<Entry> out;
    for (int row = 0; row < rowCount(); ++row)
        out.append(entryAt(row));
    return out;
}

QStringList CommandPalette::labels()
{
    QStringList out;
    for (const Entry& entry : entries())
        out.append(entry.label);
    return out;
}

// isVisibleTo asks whether the label would show if the sheet did, so the answer is also right
// before the sheet itself is on screen.
QString CommandPalette::emptyMessage() const { return m_empty->isVisibleTo(this) ? m_empty->text() : QString(); }

// Trimming only decides whether there is a title at all. A title of blanks gets the placeholder,
// while any other is returned with its outer spaces kept.
QString CommandPalette::taskLabel(const data::TaskBlock& task)
{
    const QString title = task.title.trimmed();
    return title.isEmpty() ? s("Untitled block") : task.title;
}

QString CommandPalette::taskHint(const data::TaskBlock& task, const DateTime& now)
{
    return models::formatDateNear(task.start, now) + s(" \u00b7 ") + models::formatTimeRange(task.start, task.end) +
           s(" \u00b7 ") + models::BlockStateX::label(models::BlockStateX::fromName(task.state));
}

// The table is built anew for every rebuild, so the accent is that of the current look. Building
// it runs no command: each entry only carries a closure for later.
QList<CommandPalette::Entry> CommandPalette::commands()
{
    const quint32 accent = look().colors.accent;
    // Makes the run function of a command that opens a sheet. The inner callback captures just the
    // sheet's kind and works on the context handed to it, so it keeps no pointer to this palette.
    const auto sheet = [this](Sheet which) {
        return [this, which] { closeThen([which](QWidget* context) { showSheet(which, context); }); };
    };
    const auto exportAs = [this](exchange::ExportFormat format) {
        return [this, format] {
            // The repository is read while the palette is still there and held by a shared
            // pointer, so the export does not need the palette once it has closed.
            const std::shared_ptr<state::TaskRepository> repo = container().read(state::taskRepositoryProvider);
            closeThen([repo, format](QWidget*) {
                // The coroutine takes the repository and format as parameters, not captures.
                // Parameters are copied into the coroutine's frame, while captures live in the
                // lambda object, which is destroyed at the end of this statement, before a
                // suspended export resumes.
                fireAndLog(s("exporting everything"), [](std::shared_ptr<state::TaskRepository> repo,
                                                         exchange::ExportFormat format) -> Task<void> {
                    const std::optional<QString> path =
                        co_await exchange::ExportService::exportEverything(repo->database(), format);
                    // No path means that no file was reported, and then the export is not
                    // recorded.
                    if (path)
                        co_await repo->recordExport();
                }(repo, format));
            });
        };
    };
    // The closures below capture this pointer and not the palette's accessor, because several of
    // them use the container after the palette has begun to close. The container must outlive the
    // palette.
    ProviderContainer* c = &container();
    const auto repo = [c] { return c->read(state::taskRepositoryProvider); };
    return {
        {s("New task\u2026"), s("Ctrl+N \u00b7 type a time in plain language"), kAddCircle, accent,
         sheet(Sheet::quickCapture)},
        {s("New note\u2026"), s("Ctrl+Shift+N \u00b7 unscheduled page (no time required)"), kNoteAdd, std::nullopt,
         [this, repo] {
             // The shared pointer travels inside the create function, which createAndSelect keeps
             // in its frame, so the repository lives until the new task has been made.
             auto r = repo();
             createThenSelect([r] { return r->createUnscheduled(); });
         }},
        {s("New collection\u2026"), s("A table of your own \u2014 books, clients, applications"), Glyph::tableRows,
         std::nullopt,
         [this, repo] {
             auto r = repo();
             createThenSelect([r] { return r->createCollection(QString()); });
         }},
        {s("Speak a task\u2026"), s("Records what you say and creates a task from it"), Glyph::mic, accent,
         sheet(Sheet::voiceCapture)},
        {s("Plan today\u2026"), s("Ctrl+P"), Glyph::sunrise, std::nullopt, sheet(Sheet::dayPlan)},
        {s("Start a focus session\u2026"), s("Ctrl+F \u00b7 sprints and breaks, laid out for you"), Glyph::flame,
         accent, sheet(Sheet::focusTemplates)},
        {s("Suggestions\u2026"), s("Reorder today by energy \u00b7 revisit long-lapsed tasks"), kScience,
         std::nullopt, sheet(Sheet::energyReview)},
        {s("Jump to today"), s("T"), Glyph::calendarToday, std::nullopt,
         [this, c] { actThenClose([c] { c->read(state::timelineViewportProvider.notifier()).jumpToToday(); }); }},
        {s("Zoom in"), s("Ctrl+="), kZoomIn, std::nullopt,
         [this, c] { actThenClose([c] { c->read(state::timelineViewportProvider.notifier()).zoomInStep(); }); }},
        {s("Zoom out"), s("Ctrl+-"), kZoomOut, std::nullopt,
         [this, c] { actThenClose([c] { c->read(state::timelineViewportProvider.notifier()).zoomOutStep(); }); }},
        {s("Undo"), s("Ctrl+Z"), Glyph::undo, std::nullopt,
         [this, c] {
             // The undo is started but not awaited, so the palette closes without waiting for it
             // to finish.
             actThenClose([c] { fireAndLog(s("undoing"), c->read(state::undoManagerProvider.notifier()).undo()); });
         }},
        {s("Redo"), s("Ctrl+Shift+Z"), Glyph::redo, std::nullopt,
         [this, c] {
             actThenClose([c] { fireAndLog(s("redoing"), c->read(state::undoManagerProvider.notifier()).redo()); });
         }},
        {s("Clear selection"), s("Esc"), kDeselect, std::nullopt,
         [this, c] { actThenClose([c] { c->read(state::selectionProvider.notifier()).clear(); }); }},
        {s("Keyboard shortcuts"), s("F1"), kKeyboard, std::nullopt, sheet(Sheet::shortcutSheet)},
        {s("Rewards"), s("Spend earned points on something you decided"), kGiftCard, std::nullopt,
         sheet(Sheet::rewards)},
        {s("Recap"), s("A shareable card \u2014 streak, consistency, best moment"), Glyph::sparkle, std::nullopt,
         sheet(Sheet::recap)},
        {s("Knowledge graph"), s("Ctrl+G \u00b7 map of linked notes, tags, and orphans"), Glyph::hub, std::nullopt,
         sheet(Sheet::linkGraph)},
        {s("Trash"), s("Put back something you deleted"), Glyph::deleteBin, std::nullopt,
         [this] { closeThen([](QWidget* context) { views::openTrashDialog(context); }); }},
        {s("Saved selections"), s("A reusable named group of blocks, frozen or smart"), kBookmark, std::nullopt,
         [this] { closeThen([](QWidget* context) { views::openSavedSelectionsDialog(context); }); }},
        {s("Export everything as JSON"), std::nullopt, kDownload, std::nullopt, exportAs(exchange::ExportFormat::json)},
        {s("Export everything as CSV"), std::nullopt, Glyph::tableChart, std::nullopt,
         exportAs(exchange::ExportFormat::csv)},
        {s("Export everything as Markdown"), s("Opens in Obsidian, Logseq, anything"), Glyph::description,
         std::nullopt, exportAs(exchange::ExportFormat::markdown)},
        {s("Export as calendar"), s("An .ics file for Google, Outlook, Apple"), Glyph::agenda, std::nullopt,
         exportAs(exchange::ExportFormat::ics)},
        {s("Import calendar"), s("An .ics file from Google, Outlook, Apple"), kEventAvailable, std::nullopt,
         sheet(Sheet::calendarImport)},
        {s("Import notes from another app"), s("Markdown and CSV \u2014 a Notion, Obsidian or Bear export"),
         kFolderUpload, std::nullopt, sheet(Sheet::notesImport)},
        {s("Take the tour"), s("A quick walk through Tavrin"), kSchool, std::nullopt,
         [this, c] { closeThen([c](QWidget*) { state::startProTour(*c); }); }},
        {s("Play a game"), s("Redare Dev (ASMR) or Zedoz Oraz"), kGamepad, std::nullopt,
         [this, c] { closeThen([c](QWidget*) { c->read(state::gameHubOpenProvider.notifier()).set(true); }); }},
        {s("Settings"), std::nullopt, kSettings, std::nullopt,
         [this, c] { closeThen([c](QWidget*) { c->read(state::settingsOpenProvider.notifier()).set(true); }); }},
    };
}

// Ranks the commands for the current query and brings the list and the message in line with all
// three lists. It has to be called after any change to m_query or the hits, or the list keeps an
// old row count.
void CommandPalette::rebuild()
{
    const QString query = m_query.trimmed().toLower();
    // Ranking gets the query trimmed and in lower case, while the message below quotes it as
    // typed: " Foo " is ranked as "foo" and shown as "Foo".
    m_commands = models::PaletteRank::rank(commands(), query, [](const Entry& entry) { return entry.label; });
    const int rows = rowCount();
    m_list->setRowCount(rows);
    // The count includes the hits, so the message appears only when no command matches and no hit
    // is held, not even one left from the previous query.
    const bool empty = rows == 0;
    m_empty->setText(s("Nothing matches \"") + m_query.trimmed() + s("\""));
    m_list->setVisible(!empty);
    m_empty->setVisible(empty);
    traceLine("palette-list", rows);
}

void CommandPalette::onQueryChanged(const QString& text)
{
    traceLine("palette-query", text.size());
    // The number goes up for an empty text too, which is what makes the answer of a search still
    // running count as outdated.
    const int number = ++m_searchNumber;
    // The search running, if any, answers a query no longer asked.
    if (m_dropped)
        m_dropped->store(true, std::memory_order_relaxed);
    m_query = text;
    // The rows are about to change, so the old highlighted index would point at an unrelated
    // entry. The first row is taken instead.
    m_list->setHighlight(0);
    if (text.trimmed().isEmpty()) {
        // With nothing typed the hits go at once and no search starts.
        m_taskHits.clear();
        m_otherHits.clear();
        rebuild();
        return;
    }
    // The commands follow each key immediately. Hits of the earlier query stay below them until a
    // new answer replaces them.
    rebuild();
    // One search at a time: the keys typed while one runs are searched as
    // the field then reads once it has stopped, instead of each in its turn.
    if (!m_searching)
        fireAndLog(s("searching from the palette"), runSearch(text, number));
}

// Searches for one query and, if it was overtaken, starts again with the field's current text.
// Typing "a", "ab", "abc" while the first search runs gives numbers 1, 2 and 3: the search for "a"
// ends, sees 1 against 3 and starts one for "abc", so "ab" is never searched. Text and number are
// taken by value, since the caller's may be gone after the first suspension.
Task<void> CommandPalette::runSearch(QString text, int number)
{
    QPointer<CommandPalette> self(this);
    m_searching = true;
    m_dropped = std::make_shared<std::atomic<bool>>(false);
    // The coroutine keeps its own share of the flag, so the flag outlives the palette if that is
    // destroyed during the search.
    const std::shared_ptr<const std::atomic<bool>> dropped = m_dropped;
    traceLine("palette-search", text.size());
    Answers answers;
    bool answered = false;
    try {
        if (m_search) {
            // The function is copied into the frame, so a call to setSearch or the end of the
            // palette cannot destroy it while its task is awaited.
            const Search search = m_search;
            answers = co_await search(text);
        } else {
            const std::shared_ptr<state::TaskRepository> repo = container().read(state::taskRepositoryProvider);
            const QSet<QString> unsealed = container().read(state::unsealedForSessionProvider);
            answers = co_await state::searchTasksAndOthers(repo, text, unsealed, dropped);
        }
        answered = true;
    } catch (...) {
        // The hits stay as they were; nothing for the user to act on.
        debugLine(s("searching from the palette"), std::current_exception());
    }
    if (!self)
        co_return;
    // Both are reset whether the search succeeded, failed or was overtaken. Left true, m_searching
    // would block every later search. They must also come before the restart below, which sets
    // them again for itself.
    self->m_searching = false;
    self->m_dropped.reset();
    if (number != self->m_searchNumber) {
        // No new search is needed when the palette has closed or the field was emptied in the
        // meantime. Otherwise the newest text and number are used.
        if (self->isOpen() && !self->m_query.trimmed().isEmpty())
            fireAndLog(s("searching from the palette"), self->runSearch(self->m_query, self->m_searchNumber));
        co_return;
    }
    if (!answered || !self->isOpen())
        co_return;
    self->m_taskHits = std::move(answers.first);
    self->m_otherHits.clear();
    // Task rows come from answers.first alone, so hits of the task kind in the second list are
    // skipped.
    for (models::SearchHit& hit : answers.second)
        if (hit.kind != models::SearchHitKind::task)
            self->m_otherHits.append(std::move(hit));
    self->rebuild();
}

// Selects the task and centres the timeline on its middle, then closes. The reference has to stay
// valid up to that point; callers pass a copy held by the row's closure or by a coroutine's frame.
void CommandPalette::revealBlock(const data::TaskBlock& task)
{
    ProviderContainer& c = container();
    c.read(state::selectionProvider.notifier()).selectOnly(task.id);
    c.read(state::timelineViewportProvider.notifier()).centerOn(midpoint(task));
    close();
}

void CommandPalette::revealTaskId(const QString& id) { fireAndLog(s("opening a search hit"), revealStored(id)); }

// Board and file hits carry only a task id, so the task is read from the database before it can be
// revealed. The id is taken by value because the hit it came from may be gone by then.
Task<void> CommandPalette::revealStored(QString id)
{
    QPointer<CommandPalette> self(this);
    const std::shared_ptr<state::TaskRepository> repo = container().read(state::taskRepositoryProvider);
    std::optional<data::TaskBlock> task;
    try {
        task = co_await repo->database()->getBlock(id);
    } catch (...) {
        debugLine(s("reading the task of a search hit"), std::current_exception());
    }
    // If the user closed the palette during the read, the selection and the timeline are left
    // alone.
    if (!self || !self->isOpen())
        co_return;
    // A task that was not found and a read that failed end the same way: the palette closes and
    // nothing is selected.
    if (!task) {
        self->close();
        co_return;
    }
    self->revealBlock(*task);
}

void CommandPalette::openHit(const models::SearchHit& hit)
{
    switch (hit.kind) {
    case models::SearchHitKind::boardNote:
    case models::SearchHitKind::attachment:
        // A board note or file that belongs to no task has nothing to reveal, so the palette just
        // closes.
        if (hit.taskId)
            revealTaskId(*hit.taskId);
        else
            close();
        return;
    case models::SearchHitKind::dailyNote:
        if (hit.day)
            container().read(state::dailyNoteDayProvider.notifier()).set(*hit.day);
        close();
        return;
    case models::SearchHitKind::pin:
    case models::SearchHitKind::task:
        close();
        return;
    }
}

// For commands that act on the workspace behind the palette and need no other sheet. If the action
// throws, close is not reached and the palette stays open.
void CommandPalette::actThenClose(const std::function<void()>& action)
{
    action();
    close();
}

void CommandPalette::createThenSelect(std::function<Task<data::TaskBlock>()> create)
{
    // One run at a time: a second Enter while the task is made does nothing.
    if (m_busy)
        return;
    // Set before the coroutine starts and cleared by createAndSelect once the creation has ended,
    // in success or failure.
    m_busy = true;
    fireAndLog(s("creating from the palette"), createAndSelect(std::move(create)));
}

// Holds the create function by value, so its captures live as long as the awaited task. The
// container pointer is taken before the wait, because the palette may not be there afterwards to
// ask.
Task<void> CommandPalette::createAndSelect(std::function<Task<data::TaskBlock>()> create)
{
    QPointer<CommandPalette> self(this);
    ProviderContainer* c = &container();
    std::optional<data::TaskBlock> made;
    try {
        made = co_await create();
    } catch (...) {
        debugLine(s("creating from the palette"), std::current_exception());
    }
    if (!self)
        co_return;
    // Cleared before the checks below, so that after a failure the palette, still open, accepts
    // another try. If it was closed meanwhile, the new task exists but is not selected.
    self->m_busy = false;
    if (!made || !self->isOpen())
        co_return;
    self->close();
    // The selection goes through the pointer taken earlier, so it does not touch the palette after
    // close.
    c->read(state::selectionProvider.notifier()).selectOnly(made->id);
}

// A null context completes at once without creating a palette.
Task<void> showCommandPalette(QWidget* context)
{
    if (!context)
        co_return;
    co_await openPalette(context, new CommandPalette(context));
}

} // namespace tavrin::widgets::palette
