/*
 * Asks the user through Qt's file dialogs where to save or what to open, and writes files whole.
 * Callers take the process-wide dialogs from current(), which makes the Qt ones on demand, while
 * install() swaps in others; one mutex guards the shared pointer. A save runs the dialog,
 * completes the file name and, when the request carries content, writes it before the path is
 * returned.
 */
#include "platform/desktop/file_dialogs.h"

#include "platform/base/errors.h"

#include <QDir>
#include <QFileDialog>
#include <QSaveFile>
#include <QStandardPaths>

#include <mutex>

namespace tavrin::desktop {

namespace {

std::mutex g_lock;
std::shared_ptr<FileDialogs> g_installed;

// Turns {"png", "jpg"} into "*.png *.jpg", the space-separated form Qt takes as a name filter; an
// empty list gives an empty filter.
QString filterFor(const QStringList& extensions)
{
    QStringList patterns;
    for (const auto& e : extensions)
        patterns.append(QStringLiteral("*.") + e);
    return patterns.join(QLatin1Char(' '));
}

} // namespace

FileDialogs::~FileDialogs() = default;

std::shared_ptr<FileDialogs> FileDialogs::current()
{
    std::lock_guard guard(g_lock);
    if (!g_installed)
        g_installed = std::make_shared<QtFileDialogs>();
    return g_installed;
}

std::shared_ptr<FileDialogs> FileDialogs::install(std::shared_ptr<FileDialogs> dialogs)
{
    std::lock_guard guard(g_lock);
    // Whoever got the old dialogs from current() shares their ownership, so a swap does not
    // destroy them in mid-use. The result is null when none had been made or installed yet.
    auto previous = std::move(g_installed);
    g_installed = std::move(dialogs);
    return previous;
}

Task<std::optional<QString>> QtFileDialogs::save(SaveRequest request)
{
    const QString start = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                              .filePath(request.proposedName);
    QString path = QFileDialog::getSaveFileName(nullptr, request.title, start, filterFor({request.extension}));
    if (path.isEmpty())
        co_return std::nullopt;
    // With the extension "pdf", "report" becomes "report.pdf" and "report.txt" becomes
    // "report.txt.pdf", while "report.PDF" stays as it is.
    if (!request.extension.isEmpty() && !path.endsWith(QLatin1Char('.') + request.extension, Qt::CaseInsensitive))
        path += QLatin1Char('.') + request.extension;
    if (request.content)
        writeFileWhole(path, *request.content);
    co_return path;
}

Task<QStringList> QtFileDialogs::open(OpenRequest request)
{
    const QString filter = filterFor(request.extensions);
    if (request.multiple)
        co_return QFileDialog::getOpenFileNames(nullptr, request.title, QString(), filter);
    const QString path = QFileDialog::getOpenFileName(nullptr, request.title, QString(), filter);
    co_return path.isEmpty() ? QStringList() : QStringList{path};
}

void writeFileWhole(const QString& path, const QByteArray& content)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw Error(QStringLiteral("cannot write ") + path + QStringLiteral(": ") + file.errorString());
    if (file.write(content) != content.size()) {
        // Read before cancelWriting(), which replaces the error text with its own.
        const QString why = file.errorString();
        file.cancelWriting();
        throw Error(QStringLiteral("cannot write ") + path + QStringLiteral(": ") + why);
    }
    if (!file.commit())
        throw Error(QStringLiteral("cannot write ") + path + QStringLiteral(": ") + file.errorString());
}

} // namespace tavrin::desktop
