/*
 * Builds the PDF of one task in memory and passes the bytes to a save step, all in one coroutine
 * shared by two thin entry points. Their only difference is the fillable flag, which reaches the
 * document builder, the dialog title, the file name and the notice. The window matters only at the
 * end, for the notice.
 */
#include "widgets/inspector/export_task_pdf.h"

#include "data/app_database.h"
#include "exchange/export_service.h"
#include "exchange/pdf_export.h"
#include "state/repository/task_repository.h"
#include "widgets/common/snack_bar.h"
#include "widgets/inspector/inspector_rules.h"

#include <QSet>

namespace tavrin::widgets::inspector {

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

// Parameters are taken by value so that they live in the coroutine's frame across every co_await;
// a reference could dangle once the caller returns.
Task<std::optional<QString>> exportTask(QPointer<QWidget> context, std::shared_ptr<state::TaskRepository> repo,
                                        data::TaskBlock task, bool fillable)
{
    const auto db = repo->database();
    const std::optional<data::TaskBlock> stored = co_await db->getBlock(task.id);
    const data::TaskBlock resolved = co_await repo->resolvedForExport(stored ? *stored : task);
    const QList<data::BoardItem> items = co_await db->getBoardItems(resolved.id);
    QSet<QString> ids;
    for (const data::BoardItem& item : items)
        ids.insert(item.id);
    QList<data::BoardConnection> kept;
    // The query takes no task id, so links are filtered here. Both ends must be on this board:
    // with items A and B, A to B stays and A to C is dropped.
    for (const data::BoardConnection& link : co_await db->getBoardConnections()) {
        if (ids.contains(link.fromItemId) && ids.contains(link.toItemId))
            kept.append(link);
    }
    QByteArray bytes = co_await exchange::PdfExport::buildTaskDocument(resolved, kept, items, fillable);
    const QString base = pdfBaseName(resolved.title, fillable ? s("tavrin-form") : s("tavrin-task"));
    const std::optional<QString> path = co_await exchange::ExportService::writeBytes(
        std::move(bytes), fillable ? s("Send as fillable form") : s("Export page as PDF"), s("pdf"), base);
    // The QPointer turns null if the widget was destroyed during the awaits; the path is still
    // returned, just without a notice.
    if (!path || !context)
        co_return path;
    const QStringList undrawable = exchange::PdfExport::undrawableInTask(resolved);
    showSnackBar(context, pdfSavedNotice(*path, undrawable, fillable), pdfNoticeMs(undrawable));
    co_return path;
}

} // namespace

Task<std::optional<QString>> exportTaskAsPdf(QPointer<QWidget> context, std::shared_ptr<state::TaskRepository> repo,
                                             data::TaskBlock task)
{
    return exportTask(std::move(context), std::move(repo), std::move(task), false);
}

Task<std::optional<QString>> exportFillablePage(QPointer<QWidget> context, std::shared_ptr<state::TaskRepository> repo,
                                                data::TaskBlock task)
{
    return exportTask(std::move(context), std::move(repo), std::move(task), true);
}

} // namespace tavrin::widgets::inspector
