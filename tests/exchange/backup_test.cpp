/*
 * Checks that backups of the support folder hold the right files and that a restore either
 * completes or changes nothing. The fixture fills the folder with a database row, attachments,
 * caches, a session file and a symbolic link. Tests then write an archive by the daily or the
 * manual path, or have Python craft a bad one. The results are read back with ZipReader and with
 * the unzip and sqlite3 programs, so archives and databases are also judged by tools outside the
 * application. Tests that restore close the database first, since its file is about to be
 * replaced.
 */
#include "fake_dialogs.h"
#include "state/repository/repository_fixture.h"

#include "exchange/auto_backup.h"
#include "exchange/backup_service.h"
#include "platform/docs/zip_archive.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace tavrin;
using namespace tavrin::exchange;
using tavrin::test::fileBytes;

namespace {

// Gives the exit code, or -1 when the program cannot be started or runs past two minutes. In that
// case out stays untouched, so a caller that ignores the code still fails when it compares the
// output.
int run(const QString& program, const QStringList& args, QByteArray* out = nullptr)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(120000))
        return -1;
    if (out)
        *out = p.readAllStandardOutput();
    return p.exitCode();
}

// Folder entries keep their closing slash, which is how tests tell "cache/" from a file.
QStringList entryNames(const QString& zip)
{
    QStringList names;
    const docs::ZipReader reader(zip);
    for (const auto& e : reader.entries())
        names.append(e.name);
    return names;
}

class BackupTest : public test::RepoTest {
protected:
    // A thousand single-row writes, one after another.
    static Task<void> editMany(std::shared_ptr<data::AppDatabase> db, bool* done)
    {
        // Each write is awaited before the next begins, and done is set only after the last. The
        // task holds its own share of the database, but done must outlive it.
        for (int i = 0; i < 1000; ++i)
            co_await db->upsertBlock(block(QStringLiteral("e%1").arg(i), DateTime::local(2025, 3, 10, 11),
                                                         DateTime::local(2025, 3, 10, 12))
                                         .toCompanion());
        *done = true;
    }

    void SetUp() override
    {
        RepoTest::SetUp();
        put(QStringLiteral("a"), at(9), at(10));
        support = home.appSupport();
        // generated_music and chiptune stay empty, so for these two only the folder entry itself
        // could show up in an archive.
        for (const char* f : {"attachments/sub", "cache", "focus", "generated_music", "chiptune", "voice"})
            QDir().mkpath(support + QLatin1Char('/') + QLatin1String(f));
        test::writeBytes(support + QStringLiteral("/attachments/sub/pic.png"), "png");
        test::writeBytes(support + QStringLiteral("/cache/c.bin"), "cache");
        test::writeBytes(support + QStringLiteral("/focus/f.wav"), "wav");
        test::writeBytes(support + QStringLiteral("/tavrin_session.json"), "{\"refresh\":\"secret\"}");
        test::writeBytes(support + QStringLiteral("/mcp_endpoint.json"), "{}");
        // The link points outside the support folder, so a backup that followed it would take in a
        // foreign file.
        QFile::link(QStringLiteral("/etc/passwd"), support + QStringLiteral("/attachments/link"));
        // Only the path is set here; a test that needs the folder beforehand makes it itself.
        backups = home.path() + QStringLiteral("/Documents/Tavrin Backups");
    }

    QString zipOf(const QString& name) const { return home.path() + QLatin1Char('/') + name; }

    // An archive written by Python, with entries it is told to hold.
    QString craft(const QString& name, const QString& script)
    {
        // With python3 -c the path after the code arrives as sys.argv[1]. The script is pasted
        // between top-level lines, so it must not be indented.
        const QString path = zipOf(name);
        const QString code = QStringLiteral("import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w')\n") + script +
                             QStringLiteral("\nz.close()\n");
        // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_EQ(run(QStringLiteral("python3"), {QStringLiteral("-c"), code, path}), 0);
        return path;
    }

    QString support;
    QString backups;
};

TEST_F(BackupTest, DailyBackupNamesPrunesAndLeavesOutCachesLinksAndTheSignIn)
{
    QDir().mkpath(backups);
    // Eight old archives and the new one make nine. Seven are kept, so the two oldest, of 1 and 2
    // December, have to go.
    for (int day = 1; day <= 8; ++day)
        test::writeBytes(backups + QStringLiteral("/tavrin-backup-2024-12-0%1.zip").arg(day), "old");
    // Pruning must pass over files that are not backups.
    test::writeBytes(backups + QStringLiteral("/unrelated.part"), "x");

    AutoBackup::runIn(support, backups, DateTime::local(2025, 1, 5, 10));
    const QString today = backups + QStringLiteral("/tavrin-backup-2025-01-05.zip");
    ASSERT_TRUE(QFileInfo::exists(today));
    EXPECT_EQ(AutoBackup::_zips(backups).size(), 7);
    EXPECT_FALSE(QFileInfo::exists(backups + QStringLiteral("/tavrin-backup-2024-12-01.zip")));
    EXPECT_FALSE(QFileInfo::exists(backups + QStringLiteral("/tavrin-backup-2024-12-02.zip")));
    EXPECT_TRUE(QFileInfo::exists(backups + QStringLiteral("/unrelated.part")));
    // The mask keeps the owner, group and other bits and drops Qt's separate bits for the current
    // user. What remains must be read and write for the owner alone.
    EXPECT_EQ(QFileInfo(today).permissions() & 0x7077, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    const QStringList names = entryNames(today);
    EXPECT_TRUE(names.contains(QStringLiteral("tavrix.sqlite")));
    EXPECT_TRUE(names.contains(QStringLiteral("attachments/sub/")));
    EXPECT_TRUE(names.contains(QStringLiteral("attachments/sub/pic.png")));
    EXPECT_TRUE(names.contains(QStringLiteral("mcp_endpoint.json")));
    for (const auto& n : names) {
        // The prefixes carry no slash, so they catch the folder entry as well as the files in it.
        EXPECT_FALSE(n.startsWith(QLatin1String("cache")) || n.startsWith(QLatin1String("focus")) ||
                     n.startsWith(QLatin1String("generated_music")) || n.startsWith(QLatin1String("chiptune")))
            << n.toStdString();
        // The -wal and -shm files belong to the live database and would not match the copy in the
        // archive.
        EXPECT_FALSE(n.contains(QLatin1String("tavrin_session")) || n.endsWith(QLatin1String("-wal")) ||
                     n.endsWith(QLatin1String("-shm")) || n.endsWith(QLatin1String("link")))
            << n.toStdString();
    }
    // unzip -t reads every entry and compares its checksum, and exits with 0 only if all are
    // intact.
    EXPECT_EQ(run(QStringLiteral("unzip"), {QStringLiteral("-tq"), today}), 0);

    // A second run that day writes nothing.
    const auto modified = QFileInfo(today).lastModified();
    // A new file gives the second run something to pick up, so its absence below shows that the
    // archive was not written again.
    test::writeBytes(support + QStringLiteral("/voice/new.m4a"), "new");
    AutoBackup::runIn(support, backups, DateTime::local(2025, 1, 5, 22));
    EXPECT_EQ(QFileInfo(today).lastModified(), modified);
    EXPECT_FALSE(entryNames(today).contains(QStringLiteral("voice/new.m4a")));
}

TEST_F(BackupTest, TheCopiedDatabaseHoldsCommittedRowsAndPassesTheCheckDuringEdits)
{
    // Edits keep landing in the write-ahead log while the backup reads.
    bool done = false;
    auto edits = editMany(db, &done);
    const QString out = zipOf(QStringLiteral("during.zip"));
    // Both tasks exist before either is waited for, which lets the writes and the copying overlap.
    auto backup = BackupService::writeBackupTo(support, out);
    wait(std::move(backup));
    wait(std::move(edits));
    ASSERT_TRUE(done);
    EXPECT_EQ(run(QStringLiteral("unzip"), {QStringLiteral("-tq"), out}), 0);

    // The database is unpacked alone into a folder of its own, so sqlite3 has no log beside it to
    // draw rows from.
    const QString unpacked = home.path() + QStringLiteral("/unpacked");
    QDir().mkpath(unpacked);
    ASSERT_EQ(run(QStringLiteral("unzip"), {QStringLiteral("-q"), out, QStringLiteral("tavrix.sqlite"), QStringLiteral("-d"), unpacked}), 0);
    QByteArray check, count;
    run(QStringLiteral("sqlite3"), {unpacked + QStringLiteral("/tavrix.sqlite"), QStringLiteral("PRAGMA integrity_check")}, &check);
    EXPECT_EQ(check.trimmed(), QByteArray("ok"));
    // Only row a is counted, as it was stored before the backup began. How many of the edits got
    // in depends on timing.
    run(QStringLiteral("sqlite3"), {unpacked + QStringLiteral("/tavrix.sqlite"),
                                    QStringLiteral("SELECT count(*) FROM task_blocks WHERE id = 'a'")}, &count);
    EXPECT_EQ(count.trimmed(), QByteArray("1"));
}

TEST_F(BackupTest, ManualBackupHoldsCachesAndRefusesATargetInsideTheFolder)
{
    test::InstalledDialogs dialogs;
    // The proposed file name carries the date, so the clock is held still.
    ScopedClock fixed(DateTime::local(2025, 3, 7, 9));
    const QString out = zipOf(QStringLiteral("manual.zip"));
    dialogs.fake->answer = out;
    EXPECT_EQ(wait(BackupService::exportBackup()), out);
    EXPECT_EQ(dialogs.fake->saves.at(0).proposedName, QStringLiteral("tavrin-backup-2025-03-07.zip"));
    EXPECT_EQ(dialogs.fake->saves.at(0).title, QStringLiteral("Back up Tavrin"));
    const QStringList names = entryNames(out);
    // Unlike the daily backup, the manual one takes the caches along, yet it leaves out the
    // session file too.
    EXPECT_TRUE(names.contains(QStringLiteral("cache/")));
    EXPECT_TRUE(names.contains(QStringLiteral("cache/c.bin")));
    EXPECT_TRUE(names.contains(QStringLiteral("focus/f.wav")));
    EXPECT_FALSE(names.contains(QStringLiteral("tavrin_session.json")));

    // An archive inside the folder being packed could end up taking in itself. The refusal must
    // come before any file is made.
    dialogs.fake->answer = support + QStringLiteral("/attachments/inside.zip");
    EXPECT_THROW(wait(BackupService::exportBackup()), InvalidArgument);
    EXPECT_FALSE(QFileInfo::exists(support + QStringLiteral("/attachments/inside.zip")));

    // No answer from the dialog means the user cancelled, which gives an empty result and no
    // error.
    dialogs.fake->answer = std::nullopt;
    EXPECT_EQ(wait(BackupService::exportBackup()), std::nullopt);
}

TEST_F(BackupTest, RestoreReplacesFilesKeepsOthersAndDropsAStaleLog)
{
    const QString out = zipOf(QStringLiteral("good.zip"));
    wait(BackupService::writeBackupTo(support, out));
    wait(db->close());

    test::writeBytes(support + QStringLiteral("/attachments/sub/pic.png"), "changed");
    test::writeBytes(support + QStringLiteral("/extra.txt"), "mine");
    // A log left from another database must not stay beside the restored file, where SQLite could
    // try to apply it.
    test::writeBytes(support + QStringLiteral("/tavrix.sqlite-wal"), "stale");
    BackupService::restoreInto(out, support);
    EXPECT_EQ(fileBytes(support + QStringLiteral("/attachments/sub/pic.png")), QByteArray("png"));
    EXPECT_EQ(fileBytes(support + QStringLiteral("/extra.txt")), QByteArray("mine"));
    EXPECT_FALSE(QFileInfo::exists(support + QStringLiteral("/tavrix.sqlite-wal")));
    // The support folder must be the only folder in its parent, so no working folder is left
    // behind by the restore.
    EXPECT_EQ(QDir(QFileInfo(support).absolutePath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList{QFileInfo(support).fileName()});

    QByteArray count;
    run(QStringLiteral("sqlite3"), {support + QStringLiteral("/tavrix.sqlite"), QStringLiteral("SELECT count(*) FROM task_blocks")}, &count);
    EXPECT_EQ(count.trimmed(), QByteArray("1"));
}

TEST_F(BackupTest, RestoreRefusesUnsafeOrBrokenArchivesAndChangesNothing)
{
    const QString good = zipOf(QStringLiteral("good.zip"));
    wait(BackupService::writeBackupTo(support, good));
    wait(db->close());
    // Read after the close, since closing can still move rows from the log into the main file.
    const QByteArray dbBefore = fileBytes(support + QStringLiteral("/tavrix.sqlite"));
    const QByteArray goodBytes = fileBytes(good);
    const QString truncated = zipOf(QStringLiteral("truncated.zip"));
    // A zip keeps its directory at the end, so the first half has lost it.
    test::writeBytes(truncated, goodBytes.left(goodBytes.size() / 2));
    // The file begins with the SQLite header and goes on with filler, so looking at the header
    // alone would not expose it.
    const QString garbageDb = QStringLiteral("z.writestr('tavrix.sqlite', b'SQLite format 3\\x00' + b'x'*5000)");
    // The first four pair a database entry with a bad second one: a parent path, an absolute path,
    // a drive prefix and a Unix symbolic link, whose mode sits in the upper 16 bits of
    // external_attr.
    const QStringList archives = {
        craft(QStringLiteral("dotdot.zip"), QStringLiteral("z.writestr('tavrix.sqlite', b'')\nz.writestr('../x', b'evil')")),
        craft(QStringLiteral("absolute.zip"), QStringLiteral("z.writestr('tavrix.sqlite', b'')\nz.writestr('/x', b'evil')")),
        craft(QStringLiteral("drive.zip"), QStringLiteral("z.writestr('tavrix.sqlite', b'')\nz.writestr('C:x', b'evil')")),
        craft(QStringLiteral("link.zip"),
              QStringLiteral("z.writestr('tavrix.sqlite', b'')\ni=zipfile.ZipInfo('attachments/l')\n"
                             "i.create_system=3\ni.external_attr=(0o120777<<16)\nz.writestr(i, '/etc/passwd')")),
        craft(QStringLiteral("nodb.zip"), QStringLiteral("z.writestr('notes.txt', b'hello')")),
        craft(QStringLiteral("baddb.zip"), garbageDb + QStringLiteral("\nz.writestr('extra.txt', b'new')")),
        truncated,
        zipOf(QStringLiteral("missing.zip")),
    };
    for (const auto& zip : archives) {
        EXPECT_THROW(BackupService::restoreInto(zip, support), Error) << zip.toStdString();
        EXPECT_EQ(fileBytes(support + QStringLiteral("/tavrix.sqlite")), dbBefore) << zip.toStdString();
        // extra.txt comes with the broken database, so this shows that its neighbours are not
        // unpacked either.
        EXPECT_FALSE(QFileInfo::exists(support + QStringLiteral("/extra.txt")));
        // This is where '../x' would land.
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(support).absolutePath() + QStringLiteral("/x")));
        EXPECT_FALSE(QFileInfo::exists(support + QStringLiteral("/attachments/l")));
        EXPECT_EQ(QDir(QFileInfo(support).absolutePath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
    }
}

TEST_F(BackupTest, DailyRunsThroughTheDocumentsFolderAndSwallowsFailures)
{
    wait(AutoBackup::runIfDue(DateTime::local(2025, 1, 5, 10)));
    ASSERT_TRUE(AutoBackup::folder());
    EXPECT_TRUE(QFileInfo::exists(*AutoBackup::folder() + QStringLiteral("/tavrin-backup-2025-01-05.zip")));
    EXPECT_TRUE(AutoBackup::lastBackup());
    // The folder also needs the execute bit, without which its owner could not enter it.
    EXPECT_EQ(QFileInfo(*AutoBackup::folder()).permissions() & 0x7077,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // A folder that cannot be made ends the run quietly.
    QDir(*AutoBackup::folder()).removeRecursively();
    test::writeBytes(*AutoBackup::folder(), "a file in the way");
    // wait passes on what a task throws, so simply returning here shows that the failure was
    // swallowed.
    wait(AutoBackup::runIfDue(DateTime::local(2025, 1, 6, 10)));
    // The earlier archive went with the removed folder, so there is no last backup to report.
    EXPECT_FALSE(AutoBackup::lastBackup());
}

} // namespace
