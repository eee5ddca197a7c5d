/*
 * Makes files on demand and lets requests for the same name share one making. file keeps a future
 * per name in m_inFlight while produce prepares the folder, reuses a file that is long enough, or
 * awaits the maker and writes its bytes on a worker.
 */
#include "audio/render_cache.h"

#include "platform/base/off_thread.h"
#include "platform/files/whole_file.h"

#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QPromise>
#include <QStandardPaths>

#include <memory>

namespace tavrin::audio {

RenderCache::RenderCache(Options options) : m_options(std::move(options)) {}

std::optional<QString> RenderCache::folder()
{
    const QString support = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (support.isEmpty())
        return std::nullopt;
    const QString path = QDir(support).filePath(m_options.folderName);
    // A folder deleted during the run fails this test and is created again, but without a second
    // first-use sweep.
    if (m_folder == path && QFileInfo(path).isDir())
        return m_folder;
    if (!QDir().mkpath(path))
        return std::nullopt;
    const bool first = m_folder != path;
    // Set before the sweep, which does nothing while m_folder is empty.
    m_folder = path;
    if (first && m_options.sweepOnFirstUse)
        sweep();
    return m_folder;
}

void RenderCache::sweep()
{
    if (!m_folder || !m_options.isStale)
        return;
    const QDir dir(*m_folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (m_options.isStale(name) && !QFile::remove(dir.filePath(name)))
            return;
    }
}

Task<std::optional<QString>> RenderCache::file(QString name, qint64 stubBytes, Maker make, std::function<void()> before)
{
    if (const auto it = m_inFlight.constFind(name); it != m_inFlight.constEnd()) {
        // The future is copied, because its entry is removed from the hash while this request
        // waits.
        QFuture<std::optional<QString>> shared = *it;
        co_return co_await shared;
    }
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    promise->start();
    // Entered before the first wait, so that a request arriving meanwhile finds it.
    m_inFlight.insert(name, promise->future());
    std::optional<QString> out;
    try {
        out = co_await produce(name, stubBytes, std::move(make), std::move(before));
    } catch (...) {
        // A throw counts as no file, so the promise is still finished and the waiting requests go
        // on.
        out.reset();
    }
    m_inFlight.remove(name);
    promise->addResult(out);
    promise->finish();
    co_return out;
}

Task<std::optional<QString>> RenderCache::produce(QString name, qint64 stubBytes, Maker make, std::function<void()> before)
{
    const std::optional<QString> dir = folder();
    if (!dir)
        co_return std::nullopt;
    const QString path = QDir(*dir).filePath(name);
    const QFileInfo info(path);
    // With a stub size of 1024, a file of 1024 bytes is made again and one of 1025 is kept.
    if (info.isFile() && info.size() > stubBytes)
        co_return path;
    if (before)
        before();
    const QByteArray bytes = co_await make();
    if (bytes.isEmpty())
        co_return std::nullopt;
    // Megabytes of samples: the write stays off the UI thread too.
    if (!co_await offThread([path, bytes] { return files::writeWholeFile(path, bytes); }))
        co_return std::nullopt;
    co_return path;
}

} // namespace tavrin::audio
