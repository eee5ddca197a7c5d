/*
 * Runs the settings actions on local data: exports, imports, full backup and restore, reset, the
 * housekeeping choices, and the dialog that picks a challenge pack's start. Each action is a
 * coroutine that takes the view it speaks through and the scope whose container gives it the
 * repository. A file dialog, a question or a database call may outlast either one, so the
 * container is reached again after a wait only behind a usable() check, and notices are dropped
 * once the view is gone or hidden. Wording is kept in plain functions apart from the steps, which
 * mostly gather input, ask, change data and then report.
 */
#include "widgets/settings/local_data_actions.h"

#include "exchange/auto_backup.h"
#include "exchange/backup_service.h"
#include "exchange/board_export.h"
#include "exchange/foreign_import.h"
#include "exchange/import_file.h"
#include "exchange/json_import.h"
#include "exchange/pdf_export.h"
#include "models/time/formatting.h"
#include "platform/base/errors.h"
#include "platform/base/off_thread.h"
#include "platform/desktop/file_dialogs.h"
#include "platform/reactive/provider_scope.h"
#include "platform/time/clock.h"
#include "state/repository/database_provider.h"
#include "state/repository/task_repository.h"
#include "state/repository/task_repository_provider.h"
#include "state/workspace/shell_state.h"
#include "state/workspace/task_streams.h"
#include "state/workspace/timeline_viewport.h"
#include "state/workspace/workspace_state.h"
#include "widgets/common/snack_bar.h"
#include "widgets/controls/date_time_pickers.h"
#include "widgets/theme/icon_font.h"
#include "widgets/views/trash_dialog.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>
#include <unistd.h>

namespace tavrin::widgets::settings {

namespace {

// Literals here contain characters such as the em dash, so they are decoded as UTF-8; a Latin-1
// conversion would turn each into several wrong characters.
QString s(const char* text) { return QString::fromUtf8(text); }

// Notice lengths in milliseconds: the default, the longer tally of a multi-file import, and the
// PDF message that lists missing glyphs.
constexpr int kNotice = 4000;
constexpr int kSummaryNotice = 6000;
constexpr int kWarningNotice = 8000;

// A view that still exists but is hidden counts as gone, so a closed settings page gets neither
// notices nor questions.
bool shown(const View& view) { return view && view->isVisible(); }

// The null test must come first, as the container is reached through the scope. An answer holds
// only until the next co_await, after which it has to be asked again.
bool usable(const Scope& scope) { return scope && !scope->container().isDisposed(); }

// Needs a usable scope; it is dereferenced unchecked. The shared pointer keeps the repository
// object alive across later waits, which is why several steps fetch it once and hold on to it.
std::shared_ptr<state::TaskRepository> repoOf(const Scope& scope)
{
    return scope->container().read(state::taskRepositoryProvider);
}

// A notice with no visible view is silently dropped, so callers may report after any wait without
// a check of their own.
void notice(const View& view, const QString& text, int ms = kNotice)
{
    if (shown(view))
        showSnackBar(view, text, ms);
}

QString why(const Error& e)
{
    const QString message = e.message();
    return message.isEmpty() ? s("unknown error") : message;
}

// Adds a plain "s" except for exactly one: 1 gives "1 day", 0 gives "0 days", 3 gives "3 days".
// Words with irregular plurals don't fit.
QString plural(int n, const char* word) { return QString::number(n) + s(" ") + s(word) + (n == 1 ? s("") : s("s")); }

// Hands out a reference to the one stored function, so setProcessEnd can replace what the end of a
// restore calls.
ProcessEnd& processEnd()
{
    // _exit runs no atexit handlers or static destructors and does not flush stdio, hence the
    // explicit fflush of all output streams before it.
    static ProcessEnd end = [](int code) {
        // At once: no clean-up of the interface may write over what was
        // just restored.
        std::fflush(nullptr);
        ::_exit(code);
    };
    return end;
}

// The one file of an open dialog with that title, or nothing.
Task<std::optional<QString>> pickOne(QString title, QString extension)
{
    const QStringList paths =
        co_await desktop::FileDialogs::current()->open(desktop::OpenRequest{title, {extension}, false});
    // Anything but exactly one non-empty path, a cancelled dialog included, counts as no choice.
    if (paths.size() != 1 || paths.first().isEmpty())
        co_return std::nullopt;
    co_return paths.first();
}

// Asks the question over the view's window; its answer, Rejected when the
// view is gone before it was shown.
Task<int> ask(View view, views::ConfirmText text)
{
    if (!shown(view))
        co_return QDialog::Rejected;
    // open() returns at once and the answer arrives through the awaited DialogAnswer, so the event
    // loop keeps running meanwhile. The dialog deletes itself on closing; nothing here may use the
    // pointer after the await.
    auto* dialog = new views::ConfirmDialog(text, view->window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    // Besides Accepted and Rejected this can be ConfirmDialog::kMiddle when the question has a
    // middle button, as the reset's has.
    co_return co_await views::DialogAnswer(dialog);
}

// The file's text; nothing after the notice of why it could not be read
// (missing, too large, not UTF-8).
Task<std::optional<QString>> readOrSay(View view, QString path)
{
    // A failure is reported here, so callers simply stop on an empty result. An empty file that
    // reads without error still gives a present, empty string.
    try {
        co_return co_await exchange::readImportFile(path);
    } catch (const Error& e) {
        notice(view, s("Could not read that file \u2014 ") + why(e));
    }
    co_return std::nullopt;
}

void refreshAnyBlocks(const Scope& scope)
{
    // Checks the scope itself, so it can be called straight after a wait.
    if (usable(scope))
        scope->container().invalidate(state::hasAnyBlocksProvider);
}

} // namespace

ProcessEnd setProcessEnd(ProcessEnd end)
{
    // The old function is taken out before the assignment overwrites it, so the caller can put it
    // back later.
    ProcessEnd previous = processEnd();
    processEnd() = std::move(end);
    return previous;
}

// ---- texts ----

QString pdfSavedText(const QString& path, const QStringList& missing)
{
    if (missing.isEmpty())
        return s("Saved to ") + path;
    // At most six missing characters are listed. With 8 missing the text names six and adds " and
    // 2 more"; with exactly 6 it names all and adds nothing.
    QString text = s("Saved to ") + path + s(" \u2014 but the PDF font has no glyph for ") +
                   missing.mid(0, 6).join(QLatin1Char(' '));
    if (missing.size() > 6)
        text += s(" and ") + QString::number(missing.size() - 6) + s(" more");
    return text + s(", so those titles are blank in the file. Export as Markdown or JSON to keep them.");
}

QString forgetQuestion(int count)
{
    if (count == 1)
        return s("Removes the 1 task this calendar added. Nothing you made yourself is touched.");
    return s("Removes the ") + QString::number(count) +
           s(" tasks this calendar added. Nothing you made yourself is touched.");
}

QString forgetDoneText(const QString& source, int removed)
{
    return source + s(" \u2014 ") + (removed == 1 ? s("1 task") : QString::number(removed) + s(" tasks")) +
           s(" removed");
}

QString backupFileName(const QString& path)
{
    // Takes the later of the two separators, so both slash styles work, even mixed. With neither
    // present both searches give -1, cut + 1 is 0 and the whole string is returned.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

QString restoreQuestion(const QString& fileName)
{
    return s("This replaces everything currently in Tavrin \u2014 tasks, boards, attachments, settings \u2014 with "
             "what's in \"") +
           fileName +
           s("\". Tavrin will close so it can finish; open it again afterward. This cannot be undone.");
}

std::optional<QString> autoBackupText(bool hasFolder, const std::optional<DateTime>& last)
{
    // No folder means no line at all, as opposed to a folder without a first copy, which gets its
    // own sentence.
    if (!hasFolder)
        return std::nullopt;
    if (!last)
        return s("Daily backup is on. The first copy is made shortly after launch.");
    // Converted to local time first, so the date shown is the user's calendar day.
    return s("Daily backup is on \u00b7 last ") + models::formatDate(last->toLocal()) + s(" \u00b7 ") +
           QString::number(exchange::AutoBackup::kKept) + s(" kept");
}

QString retentionQuestion(int count)
{
    return s("This immediately reduces ") + QString::number(count) + s(" finished task") +
           (count == 1 ? s("") : s("s")) +
           s(" to a title, times and state \u2014 descriptions, checklists, drawings, extra pages and attachments "
             "come off. Undo (Ctrl+Z) reverses it right after, but not once you've done something else.");
}

QString attachmentQuestion(int count)
{
    return s("This immediately strips files and voice notes off ") + QString::number(count) + s(" finished task") +
           (count == 1 ? s("") : s("s")) +
           s(" \u2014 the text stays. Undo (Ctrl+Z) reverses it right after, but not once you've done something "
             "else.");
}

QString packSpanText(const models::ChallengePack& pack)
{
    // The first number counts the pack's entries, the second the stretch of timeline they cover: 5
    // entries over a length of 7 read "5 days over 7 days of your timeline."
    const qint64 length = pack.length();
    return plural(int(pack.days.size()), "day") + s(" over ") + QString::number(length) + s(" day") +
           (length == 1 ? s("") : s("s")) + s(" of your timeline.");
}

// ---- exports ----

Task<void> exportTasks(View view, Scope scope, exchange::ExportFormat format)
{
    Q_UNUSED(view);
    if (!usable(scope))
        co_return;
    const auto repo = repoOf(scope);
    const std::optional<QString> path = co_await exchange::ExportService::exportEverything(repo->database(), format);
    // Recorded only when a path came back; an export that produced no file must not count as one.
    if (path)
        co_await repo->recordExport();
}

Task<void> exportPdf(View view, Scope scope)
{
    if (!usable(scope))
        co_return;
    const auto repo = repoOf(scope);
    const QList<data::TaskBlock> tasks = co_await repo->getAllBlocks();
    const QByteArray bytes = co_await exchange::PdfExport::build(tasks);
    const std::optional<QString> path =
        co_await exchange::ExportService::writeBytes(bytes, s("Export PDF"), s("pdf"), s("tavrin-timeline"));
    if (!path)
        co_return;
    co_await repo->recordExport();
    // The glyph check runs on another thread, with the task list captured by value so that the
    // thread has its own copy. It comes after recordExport because the file is already written and
    // missing glyphs don't undo the export.
    const QStringList missing =
        co_await offThread([tasks] { return exchange::PdfExport::undrawableInTimeline(tasks); });
    notice(view, pdfSavedText(*path, missing), missing.isEmpty() ? kNotice : kWarningNotice);
}

Task<void> exportBoard(View view, Scope scope)
{
    if (!usable(scope))
        co_return;
    const auto repo = repoOf(scope);
    const auto db = repo->database();
    const QList<data::BoardItem> items = co_await db->getBoardItems();
    const QList<data::BoardConnection> connections = co_await db->getBoardConnections();
    // Items alone decide whether the board is empty. Leaving here means no file is written and no
    // export is recorded.
    if (items.isEmpty()) {
        notice(view, s("The moodboard is empty"));
        co_return;
    }
    const std::optional<QString> path = co_await exchange::ExportService::writeText(
        exchange::buildBoardMarkdown(connections, items), s("Export moodboard"), s("md"), s("tavrin-moodboard"));
    if (!path)
        co_return;
    co_await repo->recordExport();
    notice(view, s("Moodboard exported to ") + *path);
}

// ---- imports ----

Task<void> importFromAnotherApp(View view, Scope scope)
{
    const QStringList paths = co_await desktop::FileDialogs::current()->open(
        desktop::OpenRequest{s("Import Markdown / Obsidian / CSV notes"),
                             {s("md"), s("markdown"), s("csv"), s("txt")},
                             true});
    if (paths.isEmpty() || !usable(scope))
        co_return;
    // Files are read one after another in the order chosen, before anything is imported. They then
    // go in as one batch, so a single tally covers them all.
    QList<exchange::ForeignFile> files;
    for (const QString& path : paths)
        files.append(co_await exchange::readForeignFile(path));
    // Checked a second time because reading the files waited, and the scope may have been disposed
    // in between.
    if (!usable(scope))
        co_return;
    const exchange::ImportTally tally = co_await exchange::importForeignFiles(repoOf(scope), files);
    refreshAnyBlocks(scope);
    notice(view, tally.describe(), kSummaryNotice);
}

Task<void> importCalendar(View view, Scope scope)
{
    const std::optional<QString> path = co_await pickOne(s("Import calendar"), s("ics"));
    if (!path || !usable(scope))
        co_return;
    // The name without its folder becomes the import's source: "/home/a/work.ics" gives
    // "work.ics". Files of the same name from different folders therefore share one source.
    const QString source = QFileInfo(*path).fileName();
    QString text;
    try {
        text = co_await exchange::readImportFile(*path);
    } catch (const Error&) {
        // Missing, too large or not UTF-8.
        notice(view, source + s(" could not be read"));
        co_return;
    }
    if (!usable(scope))
        co_return;
    const models::IcsImportSummary summary = co_await repoOf(scope)->importIcs(text, source);
    refreshAnyBlocks(scope);
    notice(view, source + s(" \u2014 ") + summary.describe());
}

Task<void> importJsonBackup(View view, Scope scope)
{
    const std::optional<QString> path = co_await pickOne(s("Choose a Tavrin JSON export"), s("json"));
    if (!path)
        co_return;
    // Read before the question is asked, so an unreadable file ends the step without a pointless
    // confirmation.
    const std::optional<QString> text = co_await readOrSay(view, *path);
    if (!text)
        co_return;
    views::ConfirmText question{
        s("Import this export?"),
        s("Tasks are matched by id: anything already here is updated rather than duplicated, so importing the same "
          "file twice is safe. Ctrl+Z undoes the whole import in one step if the file turns out to be the wrong one."),
        s("Import")};
    question.detail = s("Voice notes and drawings can't come back \u2014 a JSON export records that they existed, not "
                        "the audio or the strokes themselves.");
    question.danger = false;
    if (co_await ask(view, question) != QDialog::Accepted || !usable(scope))
        co_return;
    const auto repo = repoOf(scope);
    // The undo manager goes in along with the database, since the question above promises that one
    // Ctrl+Z takes the whole import back.
    const exchange::ImportOutcome outcome =
        co_await exchange::JsonImport::apply(*text, repo->database(), repo->undoManager());
    refreshAnyBlocks(scope);
    notice(view, outcome.describe());
}

Task<void> importChallengePack(View view, Scope scope)
{
    const std::optional<QString> path = co_await pickOne(s("Choose a challenge pack"), s("json"));
    if (!path)
        co_return;
    const std::optional<QString> text = co_await readOrSay(view, *path);
    // The view matters here as well as the text, because the next step opens a dialog over its
    // window.
    if (!text || !shown(view))
        co_return;
    const std::optional<models::ChallengePack> pack = models::ChallengePack::decode(*text);
    if (!pack) {
        notice(view, s("That isn't a Tavrin challenge pack"));
        co_return;
    }
    // Empty when the dialog was cancelled; nothing has been written up to this point.
    const std::optional<DateTime> start = co_await askStart(view, *pack);
    if (!start || !shown(view) || !usable(scope))
        co_return;
    QList<data::TaskBlock> created;
    // InvalidArgument alone becomes a notice; any other error leaves the coroutine for its caller
    // to handle.
    try {
        created = co_await repoOf(scope)->importChallengePack(*pack, *start);
    } catch (const InvalidArgument& e) {
        notice(view, s("Couldn't add that pack \u2014 ") + why(e));
        co_return;
    }
    refreshAnyBlocks(scope);
    if (!shown(view) || !usable(scope))
        co_return;
    // Scrolls to the first created block and selects it, replacing the earlier selection. If
    // nothing was created there is no first() to read, so viewport and selection stay as they are.
    if (!created.isEmpty()) {
        ProviderContainer& c = scope->container();
        c.read(state::timelineViewportProvider.notifier()).centerOn(created.first().start);
        c.read(state::selectionProvider.notifier()).selectOnly(created.first().id);
    }
    notice(view, pack->name + s(" \u2014 ") + QString::number(created.size()) + s(" days added"));
}

Task<void> forgetCalendar(View view, Scope scope, QString source)
{
    if (!usable(scope))
        co_return;
    const auto repo = repoOf(scope);
    // Fetched just to put a number in the question. The notice afterwards uses the count
    // forgetSource returns, which may differ if tasks changed while the question was open.
    const QList<data::TaskBlock> tasks = co_await repo->blocksFromSource(source);
    views::ConfirmText question{s("Forget ") + source + s("?"), forgetQuestion(int(tasks.size())), s("Forget"),
                                s("Keep")};
    if (co_await ask(view, question) != QDialog::Accepted || !usable(scope))
        co_return;
    const int removed = co_await repo->forgetSource(source);
    notice(view, forgetDoneText(source, removed));
}

// ---- archive and reset ----

Task<void> backupEverything(View view, Scope scope)
{
    const std::optional<QString> path = co_await exchange::BackupService::exportBackup();
    // The backup file already exists when the scope is checked; the scope is needed just to record
    // it.
    if (!path || !usable(scope))
        co_return;
    co_await repoOf(scope)->recordExport();
    notice(view, s("Backup saved to ") + *path);
}

Task<void> confirmRestore(View view, Scope scope)
{
    const std::optional<QString> path = co_await exchange::BackupService::pickBackupFile();
    if (!path || !shown(view))
        co_return;
    views::ConfirmText question{s("Restore from backup?"), restoreQuestion(backupFileName(*path)),
                                s("Restore and close Tavrin")};
    if (co_await ask(view, question) != QDialog::Accepted || !usable(scope))
        co_return;
    // Unpacked and checked while the database is still open: a refused
    // archive changes nothing.
    std::shared_ptr<exchange::StagedRestore> staged;
    try {
        staged = co_await exchange::BackupService::prepareRestore(*path);
    } catch (const Error& e) {
        notice(view, s("Couldn't restore that backup \u2014 ") + why(e));
        co_return;
    }
    if (!usable(scope))
        co_return;
    // The last way to back out is behind us. The database is closed before finishRestore so that
    // no open connection sits on the files being replaced.
    co_await repoOf(scope)->database()->close();
    try {
        co_await exchange::BackupService::finishRestore(staged);
    } catch (const Error& e) {
        // Every file is back as it was: the app goes on with the database
        // opened again.
        if (usable(scope))
            scope->container().invalidate(state::databaseProvider);
        notice(view, s("Couldn't restore that backup \u2014 ") + why(e));
        co_return;
    }
    // Reached only after a successful restore, with the database closed and not reopened. A
    // replacement function that returns simply lets the coroutine finish in that state.
    processEnd()(0);
}

Task<void> confirmReset(View view, Scope scope)
{
    views::ConfirmText question{
        s("Reset all data?"),
        s("This permanently deletes every block, marker, board, saved checklist, habit stack and daily note. This "
          "cannot be undone."),
        s("Delete everything")};
    question.middle = s("Back up first");
    // Three outcomes: Rejected, which a hidden view also gives, stops; the middle button makes a
    // backup and then deletes without asking again; Accepted deletes directly.
    const int answer = co_await ask(view, question);
    if (answer == QDialog::Rejected)
        co_return;
    if (answer == views::ConfirmDialog::kMiddle) {
        const std::optional<QString> path = co_await exchange::BackupService::exportBackup();
        // No backup file means no deletion. An error thrown by the backup also leaves the
        // coroutine before wipeAllData is reached.
        if (!path)
            co_return;
    }
    if (!usable(scope))
        co_return;
    co_await repoOf(scope)->wipeAllData();
    if (!usable(scope))
        co_return;
    refreshAnyBlocks(scope);
    scope->container().read(state::settingsOpenProvider.notifier()).set(false);
}

// ---- housekeeping choices ----

Task<void> pickRetention(View view, Scope scope, int days)
{
    if (!usable(scope))
        co_return;
    const auto repo = repoOf(scope);
    // Looked up with the newly chosen number of days, not the stored one, so the question tells
    // what this choice would affect. With no candidates the setting is saved without asking.
    const QList<data::TaskBlock> candidates = co_await repo->retentionCandidates(days);
    if (!candidates.isEmpty()) {
        const int n = int(candidates.size());
        if (co_await ask(view, views::ConfirmText(s("Trim old tasks now?"), retentionQuestion(n), s("Trim ") + QString::number(n))) !=
            QDialog::Accepted)
            co_return;
    }
    // The setting is stored last, so declining the question leaves the previous choice in place.
    // The repository held since the start is used, so the scope needs no new check.
    co_await repo->setRetentionDays(days);
}

Task<void> pickAttachmentPolicy(View view, Scope scope, models::ClearAttachmentsPolicy policy)
{
    if (!usable(scope))
        co_return;
    const auto repo = repoOf(scope);
    // Works in the same order as pickRetention: candidates under the new policy, a question if
    // there are any, and the policy saved unless it is declined.
    const QList<data::TaskBlock> candidates = co_await repo->attachmentClearCandidates(policy);
    if (!candidates.isEmpty()) {
        const int n = int(candidates.size());
        if (co_await ask(view, views::ConfirmText(s("Clear attachments now?"), attachmentQuestion(n),
                                                  s("Clear ") + QString::number(n))) !=
            QDialog::Accepted)
            co_return;
    }
    co_await repo->setClearAttachmentsPolicy(policy);
}

// ---- the start of a pack ----

namespace {

// The framed row "Starts Mar 5, 2026" with a calendar icon.
class StartRow : public QWidget {
    Q_OBJECT

public:
    StartRow(const views::Look& look, QWidget* parent) : QWidget(parent), m_look(look)
    {
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(40);
        setFocusPolicy(Qt::TabFocus);
    }
    // Assigning this does not repaint the row; call update() after changing it once the row is on
    // screen.
    QString text;
    // May stay empty; a click then does nothing.
    std::function<void()> onTap;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto& c = m_look.colors;
        p.setPen(QPen(theme::color(c.border), 1));
        p.setBrush(theme::withOpacity(c.text, underMouse() ? 0.06 : 0.03));
        // The half-pixel inset puts the centre of the 1-pixel pen in the middle of a pixel, so the
        // border stays crisp and inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        paintGlyph(p, QRectF(12, (height() - 18) / 2.0, 18, 18), Glyph::calendarToday, theme::color(c.textMuted));
        // The icon spans x 12 to 30 and the text starts at 40. In the 380-wide dialog the row is
        // 380 - 44 = 336 wide, so the text gets 284 and ends 12 short of the right edge.
        views::drawLine(p, QRectF(40, 0, width() - 52, height()), text, m_look.font(13, QFont::Medium),
                        theme::color(c.text));
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The pointer may have been dragged off the row since the press; releasing outside it
        // cancels the click.
        if (rect().contains(event->position().toPoint()) && onTap)
            onTap();
    }
    // paintEvent picks its fill by underMouse(), so entering and leaving each need a repaint.
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }

private:
    views::Look m_look;
};

} // namespace

// The choice starts as the given `now`, so accepting without opening the date picker keeps that
// moment, time of day included.
PackStartDialog::PackStartDialog(models::ChallengePack pack, DateTime now, QWidget* parent)
    : DialogFrame(parent), m_pack(std::move(pack)), m_choice(now), m_add(new QPushButton(s("Add to my timeline"), this)),
      m_cancel(new QPushButton(s("Cancel"), this))
{
    setObjectName(s("PackStartDialog"));
    setFixedWidth(380);
    const auto& c = m_look.colors;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 20, 22, 16);
    layout->addWidget(makeHeading(m_pack.name));
    layout->addSpacing(10);
    auto addText = [&](const QString& text, const char* name) {
        auto* label = new QLabel(text, this);
        label->setObjectName(s(name));
        // The description comes from a file, so any markup in it is shown as typed rather than
        // interpreted.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setStyleSheet(s("color: %1;").arg(theme::color(c.textMuted).name()));
        layout->addWidget(label);
        layout->addSpacing(8);
    };
    if (!m_pack.description.isEmpty())
        addText(m_pack.description, "description");
    addText(spanText(), "span");
    auto* row = new StartRow(m_look, this);
    row->text = startText();
    // The tap starts a coroutine and does not wait for it, so the dialog can be closed while the
    // date picker is still open; pickStart guards against that.
    row->onTap = [this] { fireAndLog(s("choosing the start of a pack"), pickStart()); };
    // Kept under a more general type because StartRow is known only within this source file;
    // pickStart casts it back.
    m_row = row;
    layout->addWidget(row);
    layout->addSpacing(14);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_cancel->setStyleSheet(views::flatButtonStyle(c.textMuted));
    m_add->setStyleSheet(views::flatButtonStyle(c.accent));
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_add);
    layout->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_add, &QPushButton::clicked, this, &QDialog::accept);
}

QString PackStartDialog::spanText() const { return packSpanText(m_pack); }

QString PackStartDialog::startText() const { return s("Starts ") + models::formatDateYear(m_choice); }

Task<void> PackStartDialog::pickStart()
{
    // The dialog may be deleted during the wait below. After it, members are reached through this
    // guard and not through `this`.
    QPointer<PackStartDialog> self(this);
    const DateTime local = m_choice.toLocal();
    const QDate initial(local.year(), local.month(), local.day());
    // The range follows the current choice, not today: a choice in 2026 allows 2025-01-01 to
    // 2031-01-01, and after picking a day in 2027 the next range is 2026-01-01 to 2032-01-01.
    const std::optional<QDate> picked = co_await DateTimePickers::current()->pickDate(
        this, DatePickRequest{s("Start on which day?"), initial, QDate(local.year() - 1, 1, 1),
                              QDate(local.year() + 5, 1, 1)});
    if (!self || !picked)
        co_return;
    // A picked day becomes local midnight, unlike the initial choice, which carries a time of day.
    self->m_choice = DateTime::local(picked->year(), picked->month(), picked->day());
    // The cast holds because the constructor stores a StartRow in m_row.
    auto* row = static_cast<StartRow*>(self->m_row);
    row->text = self->startText();
    row->update();
}

Task<std::optional<DateTime>> askStart(View view, models::ChallengePack pack)
{
    if (!shown(view))
        co_return std::nullopt;
    auto* dialog = new PackStartDialog(std::move(pack), Clock::current().now(), view->window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<PackStartDialog> guard(dialog);
    // The choice is read when the dialog finishes, before it is deleted.
    auto choice = std::make_shared<std::optional<DateTime>>();
    // Connected to accepted alone: cancelling leaves the value empty, and the caller gets nothing
    // back.
    QObject::connect(dialog, &QDialog::accepted, dialog, [dialog, choice] { *choice = dialog->choice(); });
    dialog->open();
    co_await views::DialogAnswer(dialog);
    co_return *choice;
}

} // namespace tavrin::widgets::settings

#include "local_data_actions.moc"
