#pragma once

// Backups of the application-support folder as zip archives, and restoring
// one over it.

#include "platform/base/async.h"
#include "platform/docs/zip_archive.h"
#include "platform/time/date_time.h"

#include <QList>

#include <QString>

#include <memory>
#include <optional>

namespace tavrin::exchange {

// A backup unpacked and checked beside the application-support folder, not
// yet moved into it; what is left of it goes with the last owner.
struct StagedRestore {
    StagedRestore() = default;
    StagedRestore(const StagedRestore&) = delete;
    StagedRestore& operator=(const StagedRestore&) = delete;
    ~StagedRestore();
    void removeFiles();

    QString target; // the folder it replaces
    QString stage;  // the unpacked archive
    QString old;    // where replaced files wait until the end
};

class BackupService {
public:
    // The database file; it is copied through SQLite, never as raw bytes.
    static inline const QString kDatabaseName = QStringLiteral("tavrix.sqlite");
    // The saved sign-in file: it holds a refresh token, so no backup carries it.
    static inline const QString kSessionFileName = QStringLiteral("tavrin_session.json");

    // The application-support folder.
    static QString supportFolder();

    // Offers "tavrin-backup-<date>.zip" in the save dialog "Back up Tavrin"
    // and writes the backup there; the chosen path, or nothing when cancelled.
    static Task<std::optional<QString>> exportBackup();
    // Zips the whole folder into output, off the UI thread.
    static Task<void> writeBackupTo(QString folder, QString output);
    // The zip chosen in "Restore from a Tavrin backup", or nothing.
    static Task<std::optional<QString>> pickBackupFile();
    // Unpacks the zip over the application-support folder; the database must
    // be closed. Throws with the reason, leaving every file as it was.
    static Task<void> restoreBackup(QString zipPath);
    // The two halves of restoreBackup, so that a refused archive is known
    // before the database closes: unpacking and checking (throws with the
    // reason, nothing changed), then the moves into place (the database
    // must be closed; a failure puts back every file it moved).
    static Task<std::shared_ptr<StagedRestore>> prepareRestore(QString zipPath);
    static Task<void> finishRestore(std::shared_ptr<StagedRestore> staged);

    // The synchronous cores, for any thread. withCaches false leaves out the
    // render caches and the top-level folder entries, as the daily copy does.
    static void writeBackup(const QString& folder, const QString& output, bool withCaches);
    static void restoreInto(const QString& zipPath, const QString& folder);
    static std::shared_ptr<StagedRestore> stageRestore(const QString& zipPath, const QString& folder);
    static void commitRestore(StagedRestore& staged);

    // The restore's check of an archive's entries: FormatError for a name
    // that would leave the folder, a link, or no database; else the size
    // the entries take unpacked.
    static quint64 _checkEntries(const QList<docs::ZipEntry>& entries);

    // The local date of now as YYYY-MM-DD.
    static QString _stamp(const DateTime& now);
};

} // namespace tavrin::exchange
