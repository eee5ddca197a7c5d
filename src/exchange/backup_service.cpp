/*
 * Packs a folder into a zip, and puts such a zip back over a folder in a way that can be undone.
 * writeBackup walks the tree, sending the database through copyDatabase and other files straight
 * to the zip writer. A restore has two halves joined by a StagedRestore: stageRestore checks entry
 * names, unpacks beside the target and tests the database; commitRestore then renames files into
 * place while Moves records the steps. The database must be closed for the second half only. The
 * Task functions run these synchronous cores through offThread.
 */
#include "exchange/backup_service.h"

#include "exchange/restored_paths.h"

#include "platform/base/errors.h"
#include "platform/base/off_thread.h"
#include "platform/desktop/file_dialogs.h"
#include "platform/docs/zip_archive.h"
#include "platform/time/clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <sqlite3.h>
#include <sys/stat.h>
#include <utime.h>

#include <functional>
#include <limits>

namespace tavrin::exchange {

namespace {

const QStringList kCaches = {QStringLiteral("focus"), QStringLiteral("generated_music"), QStringLiteral("chiptune"),
                             QStringLiteral("cache")};

QByteArray native(const QString& path) { return QFile::encodeName(path); }

struct LinkInfo {
    bool exists = false;
    bool isLink = false;
    bool isDir = false;
    bool isFile = false;
    quint32 mode = 0;
};

// Looks at the path itself without following a link, so a link to a folder has isLink set and
// isDir clear. When lstat fails for whatever reason, exists stays false.
LinkInfo inspect(const QString& path)
{
    struct stat st {};
    LinkInfo out;
    if (::lstat(native(path).constData(), &st) != 0)
        return out;
    out.exists = true;
    out.isLink = S_ISLNK(st.st_mode);
    out.isDir = S_ISDIR(st.st_mode);
    out.isFile = S_ISREG(st.st_mode);
    out.mode = quint32(st.st_mode);
    return out;
}

// Hidden brings in dot files, and System brings in broken links and special files, so callers must
// expect entries that are neither file nor folder.
QFileInfoList childrenOf(const QString& folder)
{
    return QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                      QDir::Name);
}

DateTime modifiedOf(const QFileInfo& info) { return DateTime::fromQDateTime(info.lastModified()); }

// The file at path may not exist yet, so it is the parent folder that gets resolved through links.
// If either side cannot be resolved, the answer is false.
bool isInside(const QString& path, const QString& folder)
{
    const QString f = QFileInfo(folder).canonicalFilePath();
    QFileInfo p(path);
    const QString dir = QFileInfo(p.absolutePath()).canonicalFilePath();
    if (f.isEmpty() || dir.isEmpty())
        return false;
    // The added slash keeps siblings apart: with the folder /d/app, a file in /d/app2 is not
    // inside, although /d/app2 starts with /d/app.
    return dir == f || dir.startsWith(f + QLatin1Char('/'));
}

// A consistent copy of a database that may be open and in use: the file
// alone lacks what its write-ahead log still holds.
void copyDatabase(const QString& from, const QString& to)
{
    sqlite3* src = nullptr;
    sqlite3* dst = nullptr;
    // SQLite usually hands out a handle even when opening fails, so both are closed on an error;
    // closing a null one does nothing. The message is read first because it belongs to the handle.
    auto fail = [&](const QString& what) {
        const QString why = QString::fromUtf8(sqlite3_errmsg(dst ? dst : src));
        sqlite3_close(src);
        sqlite3_close(dst);
        throw Error(QStringLiteral("cannot copy the database: ") + what + QStringLiteral(": ") + why);
    };
    if (sqlite3_open_v2(native(from).constData(), &src, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        fail(QStringLiteral("open"));
    sqlite3_busy_timeout(src, 10000);
    if (sqlite3_open_v2(native(to).constData(), &dst, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK)
        fail(QStringLiteral("create"));
    sqlite3_backup* b = sqlite3_backup_init(dst, "main", src, "main");
    if (!b)
        fail(QStringLiteral("start"));
    int rc = SQLITE_OK;
    // A busy or locked step is repeated after 50 ms, at most 200 times, so these pauses add up to
    // 10 seconds at the longest.
    for (int tries = 0; tries < 200; ++tries) {
        // All pages in one step: one read transaction, one snapshot.
        rc = sqlite3_backup_step(b, -1);
        if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED)
            break;
        QThread::msleep(50);
    }
    // The backup has to end before its connections can close, whatever the result was. Only
    // SQLITE_DONE means that all pages were copied; SQLITE_OK would mean that some remain.
    sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE)
        fail(QString::fromUtf8(sqlite3_errstr(rc)));
    sqlite3_close(src);
    if (sqlite3_close(dst) != SQLITE_OK)
        throw Error(QStringLiteral("cannot copy the database"));
}

bool passesIntegrityCheck(const QString& path)
{
    sqlite3* db = nullptr;
    bool ok = false;
    if (sqlite3_open_v2(native(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK) {
            // An intact database yields a single row with the text "ok", while problems are
            // reported as other rows. Hence the check of both the text and the end right after it.
            ok = sqlite3_step(st) == SQLITE_ROW &&
                 QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) == "ok" &&
                 sqlite3_step(st) == SQLITE_DONE;
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return ok;
}

// Adds the content of folder recursively; prefix ends in a slash, so "music/" and "a.mp3" give
// "music/a.mp3". Links are skipped, which keeps the walk from looping or leaving the folder.
// Sockets and other special files match neither branch and are left out.
void addTree(docs::ZipWriter& zip, const QString& folder, const QString& prefix)
{
    for (const QFileInfo& info : childrenOf(folder)) {
        const LinkInfo li = inspect(info.absoluteFilePath());
        const QString name = prefix + info.fileName();
        if (li.isLink)
            continue;
        if (li.isDir) {
            zip.addFolder(name, modifiedOf(info), li.mode);
            addTree(zip, info.absoluteFilePath(), name + QLatin1Char('/'));
        } else if (li.isFile) {
            zip.addFile(info.absoluteFilePath(), name, modifiedOf(info), li.mode);
        }
    }
}

// An entry name that stays inside the folder it is unpacked into.
bool isSafeName(const QString& name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QChar(0)))
        return false;
    // "a/b/" splits into "a", "b" and an empty last part, which is dropped. "a//b" keeps its empty
    // middle part and is refused below, as is "a/../b".
    QStringList segments = name.split(QLatin1Char('/'));
    if (segments.last().isEmpty())
        segments.removeLast(); // a folder's trailing "/"
    if (segments.isEmpty() || segments.first().contains(QLatin1Char(':')))
        return false;
    for (const auto& s : segments)
        if (s.isEmpty() || s == QLatin1String(".") || s == QLatin1String(".."))
            return false;
    return true;
}

void setTimes(const QString& path, const DateTime& modified)
{
    struct utimbuf times {};
    // utime takes whole seconds, so 1,500,000 microseconds become 1. Its result is not looked at:
    // a time that cannot be set does not stop a restore.
    times.actime = times.modtime = time_t(modified.microsecondsSinceEpoch() / 1000000);
    ::utime(native(path).constData(), &times);
}

void makeFolder(const QString& path)
{
    if (!QDir().mkpath(path))
        throw Error(QStringLiteral("cannot create the folder ") + path);
}

void rename(const QString& from, const QString& to)
{
    if (::rename(native(from).constData(), native(to).constData()) != 0)
        throw Error(QStringLiteral("cannot move ") + from + QStringLiteral(" to ") + to);
}

// The staged tree's folders (parents first) and files, relative to base.
void collect(const QString& base, const QString& rel, QStringList& folders, QStringList& files)
{
    const QString here = rel.isEmpty() ? base : base + QLatin1Char('/') + rel;
    for (const QFileInfo& info : childrenOf(here)) {
        const QString r = rel.isEmpty() ? info.fileName() : rel + QLatin1Char('/') + info.fileName();
        // A folder is listed before its content is walked, which gives the parents-first order. A
        // link to a folder goes with the files, so it would be moved as a link and not entered.
        if (info.isDir() && !info.isSymLink()) {
            folders.append(r);
            collect(base, r, folders, files);
        } else {
            files.append(r);
        }
    }
}

// The moves of one restore, undone in reverse order when a later one fails.
class Moves {
public:
    void move(const QString& from, const QString& to)
    {
        // Recorded only once the rename has worked, so undo does not try to reverse a move that
        // never happened.
        rename(from, to);
        m_done.append({from, to});
    }
    void created(const QString& folder) { m_folders.append(folder); }
    void undo() noexcept
    {
        // For a replaced file the restored one must first leave the target for the stage, and then
        // the old one can return. In the other order the old file would overwrite the restored one
        // and be carried off to the stage itself.
        for (auto it = m_done.crbegin(); it != m_done.crend(); ++it)
            ::rename(native(it->second).constData(), native(it->first).constData());
        // rmdir removes empty folders only, so this comes after the files have left, and children
        // go before their parents.
        for (auto it = m_folders.crbegin(); it != m_folders.crend(); ++it)
            QDir().rmdir(*it);
    }

private:
    QList<std::pair<QString, QString>> m_done;
    QStringList m_folders;
};

} // namespace

QString BackupService::supportFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (folder.isEmpty())
        throw BadState(QStringLiteral("no application-support folder"));
    return folder;
}

QString BackupService::_stamp(const DateTime& now) { return now.toLocal().toDateKey(); }

void BackupService::writeBackup(const QString& folder, const QString& output, bool withCaches)
{
    if (!QFileInfo(folder).isDir())
        throw Error(QStringLiteral("no folder to back up at ") + folder);
    if (isInside(output, folder))
        throw InvalidArgument(QStringLiteral("The backup cannot be saved inside the folder it backs up."));
    // Declared before the zip writer and so destroyed after it: the database copy inside outlives
    // the writer that was given its path.
    QTemporaryDir scratch;
    if (!scratch.isValid())
        throw Error(QStringLiteral("cannot make a temporary folder"));

    docs::ZipWriter zip(output);
    // copyDatabase already takes in what the log holds. Restored beside that copy, these side
    // files would describe a different state of the database.
    const QStringList journals = {kDatabaseName + QStringLiteral("-wal"), kDatabaseName + QStringLiteral("-shm"),
                                  kDatabaseName + QStringLiteral("-journal")};
    // The exclusions by name apply to the top level only; a folder called "cache" further down is
    // packed by addTree like the rest.
    for (const QFileInfo& info : childrenOf(folder)) {
        const QString name = info.fileName();
        const LinkInfo li = inspect(info.absoluteFilePath());
        if (li.isLink || name == kSessionFileName || journals.contains(name))
            continue;
        if (!withCaches && kCaches.contains(name))
            continue;
        if (li.isDir) {
            // A top-level folder without its own entry still comes back if something in it was
            // packed, because stageRestore creates the parent folders of each file.
            if (withCaches)
                zip.addFolder(name, modifiedOf(info), li.mode);
            addTree(zip, info.absoluteFilePath(), name + QLatin1Char('/'));
        } else if (name == kDatabaseName && li.isFile) {
            const QString copy = scratch.filePath(name);
            copyDatabase(info.absoluteFilePath(), copy);
            // The bytes come from the scratch copy, but the time and mode are those of the
            // original database.
            zip.addFile(copy, name, modifiedOf(info), li.mode);
        } else if (li.isFile) {
            zip.addFile(info.absoluteFilePath(), name, modifiedOf(info), li.mode);
        }
    }
    zip.close();
    QFile::setPermissions(output, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

Task<void> BackupService::writeBackupTo(QString folder, QString output)
{
    co_await offThread([folder, output] {
        writeBackup(folder, output, true);
        return true;
    });
}

Task<std::optional<QString>> BackupService::exportBackup()
{
    // Looked up before the dialog opens, so a missing support folder fails before the user is
    // asked for a place.
    const QString folder = supportFolder();
    const QString name = QStringLiteral("tavrin-backup-") + _stamp(Clock::current().now()) + QStringLiteral(".zip");
    auto dialogs = desktop::FileDialogs::current();
    const auto chosen =
        co_await dialogs->save(desktop::SaveRequest{QStringLiteral("Back up Tavrin"), name, QStringLiteral("zip"), {}});
    if (!chosen)
        co_return std::nullopt;
    co_await writeBackupTo(folder, *chosen);
    co_return chosen;
}

Task<std::optional<QString>> BackupService::pickBackupFile()
{
    auto dialogs = desktop::FileDialogs::current();
    const QStringList paths = co_await dialogs->open(
        desktop::OpenRequest{QStringLiteral("Restore from a Tavrin backup"), {QStringLiteral("zip")}, false});
    if (paths.isEmpty() || paths.first().isEmpty())
        co_return std::nullopt;
    co_return paths.first();
}

quint64 BackupService::_checkEntries(const QList<docs::ZipEntry>& entries)
{
    quint64 total = 0;
    bool hasDatabase = false;
    for (const auto& e : entries) {
        if (!isSafeName(e.name) || e.isLink)
            throw FormatError(QStringLiteral("This backup holds an entry that would land outside the app's folder: ") +
                              e.name);
        // The whole name must match, so a database inside a subfolder does not make the archive a
        // backup.
        if (!e.isFolder && e.name == kDatabaseName)
            hasDatabase = true;
        // Compared by subtraction because the sum could wrap round: with total 10 below the
        // maximum, a size of 11 is refused before it is added.
        if (e.size > std::numeric_limits<quint64>::max() - total)
            throw FormatError(QStringLiteral("This backup states impossible sizes."));
        total += e.size;
    }
    if (!hasDatabase)
        throw FormatError(QStringLiteral("This file is not a Tavrin backup: it holds no ") + kDatabaseName +
                          QStringLiteral("."));
    return total;
}

StagedRestore::~StagedRestore() { removeFiles(); }

void StagedRestore::removeFiles()
{
    // An empty path must not reach QDir, which would take it for the current directory and delete
    // that. Clearing both paths afterwards makes a second call, such as the destructor's after
    // commitRestore, do nothing.
    if (!stage.isEmpty())
        QDir(stage).removeRecursively();
    if (!old.isEmpty())
        QDir(old).removeRecursively();
    stage.clear();
    old.clear();
}

std::shared_ptr<StagedRestore> BackupService::stageRestore(const QString& zipPath, const QString& folder)
{
    std::unique_ptr<docs::ZipReader> reader;
    try {
        reader = std::make_unique<docs::ZipReader>(zipPath);
    } catch (const FormatError& e) {
        throw FormatError(QStringLiteral("This file is not a readable backup (") + e.message() + QStringLiteral(")."));
    }
    // Runs before anything is written to disk; the total then serves the check of free space.
    const quint64 total = _checkEntries(reader->entries());

    // Exists before the stage folder does, so when a later step throws, its destructor removes
    // what has been unpacked so far.
    auto staged = std::make_shared<StagedRestore>();
    staged->target = QFileInfo(folder).absoluteFilePath();
    const QString parent = QFileInfo(staged->target).absolutePath();
    makeFolder(parent);
    const QStorageInfo storage(parent);
    if (storage.isValid() && quint64(storage.bytesAvailable()) < total)
        throw Error(QStringLiteral("There is not enough free space to restore this backup."));

    // Staged beside the folder, on the same disk, so that the files move in
    // by rename and a failure can put back what was there.
    const QString tag = QUuid::createUuid().toString(QUuid::Id128).left(12);
    staged->stage = staged->target + QStringLiteral(".restore-") + tag;
    staged->old = staged->target + QStringLiteral(".replaced-") + tag;
    makeFolder(staged->stage);
    QFile::setPermissions(staged->stage, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    for (const auto& e : reader->entries()) {
        QString rel = e.name;
        if (rel.endsWith(QLatin1Char('/')))
            rel.chop(1);
        const QString path = staged->stage + QLatin1Char('/') + rel;
        if (e.isFolder) {
            makeFolder(path);
            continue;
        }
        // An archive may list a file before its folder or have no entry for the folder at all.
        makeFolder(QFileInfo(path).absolutePath());
        // The mode set next leaves the owner able to read and write: a stored 04755 becomes 0755,
        // 0444 becomes 0644, and 0 becomes 0600.
        reader->extract(e, path);
        // Permission bits only: no set-id or sticky bits from an archive.
        const mode_t mode = e.mode ? mode_t(e.mode & 0777) | 0600 : 0600;
        ::chmod(native(path).constData(), mode);
        // Comes after the extraction, since writing the content would set a new modification time.
        setTimes(path, e.modified);
    }
    if (!passesIntegrityCheck(staged->stage + QLatin1Char('/') + kDatabaseName))
        throw FormatError(QStringLiteral("The database in this backup is damaged."));
    // Rows name their files by absolute path: one made under another folder
    // would point at nothing here.
    QSet<QString> files;
    for (const auto& e : reader->entries())
        if (!e.isFolder)
            files.insert(e.name);
    // Done after the integrity check and still in the stage, so the live database is not touched.
    // It is given folder and not the stage, because that is where the files will end up.
    rebaseStoredPaths(staged->stage + QLatin1Char('/') + kDatabaseName, folder, files);
    return staged;
}

// Merges the stage into the target: files that the archive lacks stay, apart from the log files
// handled below. The staged paths are used up on success and on failure alike, so a retry needs a
// new stageRestore.
void BackupService::commitRestore(StagedRestore& staged)
{
    const QString& target = staged.target;
    QStringList folders, files;
    collect(staged.stage, QString(), folders, files);
    Moves moves;
    try {
        if (!QFileInfo::exists(target)) {
            makeFolder(target);
            ::chmod(native(target).constData(), 0700);
            // Recorded ahead of the subfolders, so that undo, going backwards, comes to it last.
            moves.created(target);
        }
        for (const auto& rel : folders) {
            const QString t = target + QLatin1Char('/') + rel;
            const LinkInfo li = inspect(t);
            // Renames through a link would put the restored files wherever it points, so a link is
            // refused just as a plain file is.
            if (li.isLink || (li.exists && !li.isDir))
                throw Error(QStringLiteral("cannot restore into ") + t + QStringLiteral(": not a folder"));
            if (!li.exists) {
                makeFolder(t);
                moves.created(t);
            }
        }
        // Names to clear from the target. A log file added here but absent from files is only
        // moved aside, and nothing takes its place.
        QStringList replaced = files;
        // A database without its own log must not meet a stale one.
        for (const QString& journal : {kDatabaseName + QStringLiteral("-wal"), kDatabaseName + QStringLiteral("-shm")})
            if (!files.contains(journal) && inspect(target + QLatin1Char('/') + journal).exists)
                replaced.append(journal);
        for (const auto& rel : replaced) {
            const QString t = target + QLatin1Char('/') + rel;
            const LinkInfo li = inspect(t);
            if (li.isDir)
                throw Error(QStringLiteral("cannot restore ") + rel + QStringLiteral(": a folder is in its place"));
            if (li.exists) {
                // Moved aside and not overwritten, so that undo has the old file to put back.
                const QString aside = staged.old + QLatin1Char('/') + rel;
                makeFolder(QFileInfo(aside).absolutePath());
                moves.move(t, aside);
            }
            if (files.contains(rel))
                moves.move(staged.stage + QLatin1Char('/') + rel, t);
        }
    } catch (...) {
        // Must come before removeFiles, which deletes the folder where the replaced files wait.
        moves.undo();
        staged.removeFiles();
        throw;
    }
    // The process may end right after this: nothing is left for later.
    staged.removeFiles();
}

void BackupService::restoreInto(const QString& zipPath, const QString& folder)
{
    const auto staged = stageRestore(zipPath, folder);
    commitRestore(*staged);
}

Task<std::shared_ptr<StagedRestore>> BackupService::prepareRestore(QString zipPath)
{
    const QString folder = supportFolder();
    co_return co_await offThread([zipPath, folder] { return stageRestore(zipPath, folder); });
}

Task<void> BackupService::finishRestore(std::shared_ptr<StagedRestore> staged)
{
    // The captured pointer keeps the staged files from being removed while the moves run, even if
    // the caller lets go of its own.
    co_await offThread([staged] {
        commitRestore(*staged);
        return true;
    });
}

Task<void> BackupService::restoreBackup(QString zipPath)
{
    const QString folder = supportFolder();
    co_await offThread([zipPath, folder] {
        restoreInto(zipPath, folder);
        return true;
    });
}

} // namespace tavrin::exchange
