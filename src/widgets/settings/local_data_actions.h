#pragma once

// What the local data card does: exports, imports, the local archive and
// its restore, the reset, the two housekeeping choices and forgetting an
// imported calendar. Each action takes the view that started it and the
// scope of its holders; after every awaited step it shows a dialog or a
// notice only while that view is still shown, else it ends quietly.

#include "exchange/export_service.h"
#include "models/habits/challenge_pack.h"
#include "models/tasks/task_records.h"
#include "platform/base/async.h"
#include "platform/time/date_time.h"
#include "widgets/views/dialog_frame.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;

namespace tavrin {
class ProviderScope;
}

namespace tavrin::widgets::settings {

using View = QPointer<QWidget>;
using Scope = QPointer<ProviderScope>;

// ---- exports ----
// JSON, Markdown or calendar of every task; a chosen path stamps the export.
Task<void> exportTasks(View view, Scope scope, exchange::ExportFormat format);
Task<void> exportPdf(View view, Scope scope);
Task<void> exportBoard(View view, Scope scope);

// ---- imports ----
Task<void> importFromAnotherApp(View view, Scope scope);
Task<void> importCalendar(View view, Scope scope);
Task<void> importJsonBackup(View view, Scope scope);
Task<void> importChallengePack(View view, Scope scope);
Task<void> forgetCalendar(View view, Scope scope, QString source);

// ---- archive and reset ----
Task<void> backupEverything(View view, Scope scope);
Task<void> confirmRestore(View view, Scope scope);
Task<void> confirmReset(View view, Scope scope);

// ---- housekeeping choices ----
Task<void> pickRetention(View view, Scope scope, int days);
Task<void> pickAttachmentPolicy(View view, Scope scope, models::ClearAttachmentsPolicy policy);

// ---- texts ----
// "Saved to <path>", with the warning about characters the PDF font lacks.
QString pdfSavedText(const QString& path, const QStringList& missing);
QString forgetQuestion(int count);
QString forgetDoneText(const QString& source, int removed);
// The last part of the path after the last "/" or "\".
QString backupFileName(const QString& path);
QString restoreQuestion(const QString& fileName);
// The daily-backup line; nothing when there is no backup folder.
std::optional<QString> autoBackupText(bool hasFolder, const std::optional<DateTime>& last);
QString retentionQuestion(int count);
QString attachmentQuestion(int count);
// "3 days over 4 days of your timeline."
QString packSpanText(const models::ChallengePack& pack);

// The end of the process after a restore; tests put their own in place.
using ProcessEnd = std::function<void(int code)>;
ProcessEnd setProcessEnd(ProcessEnd end);

// Choosing the start day of a pack: the description, its span and the
// start, which a tap on the framed row changes through the date picker.
class PackStartDialog : public views::DialogFrame {
    Q_OBJECT

public:
    PackStartDialog(models::ChallengePack pack, DateTime now, QWidget* parent);

    DateTime choice() const { return m_choice; }
    QString spanText() const;
    QString startText() const;
    QPushButton* addButton() const { return m_add; }
    QPushButton* cancelButton() const { return m_cancel; }
    QWidget* startRow() const { return m_row; }
    // Opens the date picker, as a tap on the row does.
    Task<void> pickStart();

private:
    models::ChallengePack m_pack;
    DateTime m_choice;
    QWidget* m_row;
    QPushButton* m_add;
    QPushButton* m_cancel;
};

// The start day chosen for the pack, or nothing.
Task<std::optional<DateTime>> askStart(View view, models::ChallengePack pack);

} // namespace tavrin::widgets::settings
