/*
 * Turns settings, sign-in state, imported sources and the daily-backup state into the rows of a
 * card, and hands its data actions to the functions of local_data_actions. The work is split so
 * that rebuild() copies provider values into members, fill() builds every row from those members
 * alone, and loadBackupState() reads the backup folder off the thread and then calls fill() again.
 * Because fill() watches nothing itself, the constructor can call it before the first rebuild(),
 * when the members still hold their defaults. The stored settings are not changed here; a chip tap
 * only starts an action.
 */
#include "widgets/settings/local_data_card.h"

#include "exchange/auto_backup.h"
#include "platform/base/off_thread.h"
#include "platform/reactive/provider_scope.h"
#include "state/online/account_providers.h"
#include "state/settings/app_stats_provider.h"
#include "state/settings/imported_sources_provider.h"
#include "theme/app_colors.h"
#include "widgets/settings/local_data_actions.h"

#include <QDesktopServices>
#include <QUrl>

namespace tavrin::widgets::settings {

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

struct PolicyOption {
    const char* label;
    models::ClearAttachmentsPolicy policy;
};
constexpr PolicyOption kPolicyOptions[] = {
    {"Never", models::ClearAttachmentsPolicy::never},
    {"24 hours after finished", models::ClearAttachmentsPolicy::after24h},
    {"1 week after finished", models::ClearAttachmentsPolicy::weekly},
};

} // namespace

LocalDataCard::LocalDataCard(QWidget* parent) : ControlColumn(parent)
{
    setObjectName(s("LocalDataCard"));
    fill();
}

void LocalDataCard::rebuild()
{
    ControlColumn::rebuild();
    const state::AppStatsValue stats = watch(state::appStatsProvider);
    // The row can be null; the fallbacks then are 0 days, which matches the "Forever" chip, and
    // the policy name "never".
    const data::AppStat* row = state::appStatsRow(stats);
    m_retentionDays = row ? int(row->retentionDays) : 0;
    m_policy = row ? row->clearAttachmentsPolicy : s("never");
    m_signedIn = watch(state::accountProvider).has_value();
    const AsyncValue<QList<QString>> sources = watch(state::importedSourcesProvider);
    // Loading or failed: no buttons.
    m_sources = sources.hasValue() && !sources.hasError() ? sources.value() : QList<QString>();
    // Filling before the load starts shows the new settings at once. The backup line meanwhile
    // keeps the result of the previous load, or is absent if there was none.
    fill();
    loadBackupState();
}

void LocalDataCard::loadBackupState()
{
    // Each load takes a number so that only the newest may write its result. If loads 1 and 2
    // overlap and 1 ends last, 1 no longer equals m_backupLoads, which is 2, and its state is
    // dropped.
    const int load = ++m_backupLoads;
    QPointer<LocalDataCard> self(this);
    // The coroutine lambda captures nothing and gets its values as parameters, which are copied
    // into the coroutine frame. Captures would live in the temporary closure and be gone once the
    // coroutine resumes after its first suspension.
    fireAndLog(s("reading the daily backups"), [](QPointer<LocalDataCard> self, int load) -> Task<void> {
        // The work off the thread fills only its own local BackupState and touches no member of
        // the widget. The last backup is looked up only when there is a folder.
        BackupState state = co_await offThread([] {
            BackupState out;
            out.folder = exchange::AutoBackup::folder();
            if (out.folder)
                out.last = exchange::AutoBackup::lastBackup();
            return out;
        });
        // The card may have been destroyed during the wait, so self is tested before its counter
        // is read.
        if (!self || load != self->m_backupLoads)
            co_return;
        self->m_backup = std::move(state);
        self->fill();
    }(self, load));
}

void LocalDataCard::fill()
{
    const View view(this);
    // Wraps an action as a tap handler. The scope is looked up at the tap, not while filling, and
    // needs a live view, hence the test. The text is kept as a bare pointer until then, so pass
    // string literals only.
    auto run = [view](const char* what, auto start) {
        return [view, what, start] {
            if (view)
                fireAndLog(s(what), start(view, Scope(&ProviderScope::of(view.data()))));
        };
    };
    QList<ControlRow> rows;
    // Said to a signed-out user it would claim a backup that does not exist.
    if (m_signedIn)
        rows.append(Paragraph{s("Signed in, the text of your tasks is backed up to your account (Settings, Account). "
                                "Pictures, files and voice notes stay on this device, so export a backup of those "
                                "below.")});
    // exportTasks takes a third argument, so the format is bound here to give run the two-argument
    // call it makes.
    auto exportAs = [run](exchange::ExportFormat format) {
        return run("exporting the tasks", [format](View v, Scope sc) { return exportTasks(v, sc, format); });
    };
    rows.append(Label{s("EXPORT")});
    rows.append(ButtonRow{{
        {Glyph::share, s("JSON"), exportAs(exchange::ExportFormat::json)},
        {Glyph::description, s("Markdown"), exportAs(exchange::ExportFormat::markdown)},
        {Glyph::calendarEdit, s("Calendar"), exportAs(exchange::ExportFormat::ics)},
        {Glyph::pictureAsPdf, s("PDF"), run("exporting a PDF", exportPdf)},
        {settings_glyph::board, s("Moodboard"), run("exporting the moodboard", exportBoard)},
    }});
    rows.append(Label{s("IMPORT")});
    rows.append(ButtonRow{{
        {Glyph::description, s("Markdown / Obsidian"), run("importing notes", importFromAnotherApp)},
        {settings_glyph::calendarCheck, s("Calendar"), run("importing a calendar", importCalendar)},
        {settings_glyph::upload, s("JSON"), run("importing a JSON export", importJsonBackup)},
        {settings_glyph::flag, s("Challenge"), run("importing a challenge pack", importChallengePack)},
    }});
    rows.append(Label{s("LOCAL ARCHIVE & RESET")});
    rows.append(ButtonRow{{
        {settings_glyph::download, s("Export local archive"), run("backing up everything", backupEverything)},
        {settings_glyph::restore, s("Import local archive"), run("restoring a backup", confirmRestore), true},
        {settings_glyph::deleteForever, s("Reset all data"), run("resetting all data", confirmReset), true},
    }});
    if (m_backup) {
        if (const auto text = autoBackupText(m_backup->folder.has_value(), m_backup->last)) {
            // Dereferencing the folder relies on autoBackupText() returning nothing when there is
            // none. The handler keeps its own copy, since a later load replaces m_backup.
            const QString folder = *m_backup->folder;
            rows.append(InfoLine{settings_glyph::shield, *text, s("Open folder"),
                                 [folder] { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); }});
        }
    }
    rows.append(Label{s("KEEP OLD TASKS")});
    ChipRow retention;
    for (const RetentionOption& option : kRetentionOptions) {
        const int days = option.days;
        // A chip is marked only on an exact match: 365 stored days mark "After a year", while 30
        // would mark none of the four.
        retention.chips.append({s(option.label), option.days == m_retentionDays,
                                run("choosing how long to keep old tasks",
                                    [days](View v, Scope sc) { return pickRetention(v, sc, days); })});
    }
    rows.append(retention);
    rows.append(Label{s("CLEAR ATTACHMENTS")});
    // The policy is held as its stored name and decoded here, so that the chips compare enum
    // values.
    const models::ClearAttachmentsPolicy stored = models::ClearAttachmentsPolicyX::fromName(m_policy);
    ChipRow policies;
    for (const PolicyOption& option : kPolicyOptions) {
        const models::ClearAttachmentsPolicy policy = option.policy;
        policies.chips.append({s(option.label), policy == stored,
                               run("choosing when to clear attachments",
                                   [policy](View v, Scope sc) { return pickAttachmentPolicy(v, sc, policy); })});
    }
    rows.append(policies);
    if (!m_sources.isEmpty()) {
        ButtonRow forget;
        // Each handler captures its source by value, because the next rebuild() replaces
        // m_sources.
        for (const QString& source : std::as_const(m_sources))
            forget.buttons.append({Glyph::eventBusy, s("Forget ") + source,
                                   run("forgetting a calendar", [source](View v, Scope sc) {
                                       return forgetCalendar(v, sc, source);
                                   })});
        rows.append(forget);
    }
    setRows(std::move(rows));
}

} // namespace tavrin::widgets::settings
