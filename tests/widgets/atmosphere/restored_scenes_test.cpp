/*
 * Checks that file paths stored in the database follow the data folder when a backup from one data
 * home is restored in another. The first test goes the whole way: it stores scene, attachment and
 * voice paths through the repository, zips the folder, restores it under a second home, reads the
 * columns back with the sqlite3 program and paints a backdrop from the restored data. The second
 * calls the path rewriting directly with a hand-made file list, to show which paths move and which
 * stay. It closes the database first, as the rewriting works on the file by its path.
 */
#include "widgets/app_scope_fixture.h"

#include "exchange/backup_service.h"
#include "exchange/restored_paths.h"
#include "models/atmosphere/ambient_records.h"
#include "platform/reactive/provider_scope.h"
#include "platform/text/json.h"
#include "state/repository/database_provider.h"
#include "state/settings/atmosphere_providers.h"
#include "support/test_env.h"
#include "widgets/atmosphere/ambient_backdrops.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tavrin::widgets {
namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

// One value read back by the sqlite3 program, as it stands in the file.
QString stored(const QString& database, const QString& sql)
{
    QProcess p;
    p.start(s("sqlite3"), {database, sql});
    // This also catches a program that could not be started, so sqlite3 has to be on the PATH. An
    // SQL error goes to the error channel instead, and the result is then empty.
    if (!p.waitForFinished(60000))
        return s("<sqlite3 hung>");
    // Trimming drops the line end the program prints after the value.
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// A file that cannot be opened reads as empty, which fails a comparison with real content such as
// "notes".
QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns void because ASSERT_TRUE needs it; a failure there leaves this helper, not the calling
// test. The file is closed on return, so its bytes can be read at once.
void write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class RestoredScenesTest : public test::AppScopeTest {};

// A backup made under one data home and restored under another (another
// user's folder) keeps its photo on screen and every stored file in reach.
TEST_F(RestoredScenesTest, ABackupRestoredUnderAnotherDataHomeKeepsEveryStoredFileInReach)
{
    const QString from = home.appSupport();
    const QString photo = from + s("/attachments/white-1.png");
    const QString video = from + s("/attachments/rain-2.mp4");
    const QString thumb = from + s("/attachments/ambient-thumb-3.png");
    const QString doc = from + s("/attachments/t1_notes-4.txt");
    const QString voice = from + s("/voice/t1-5.m4a");
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.filePath(s("kept-where-it-was.txt")); // a copy that failed stays a source path
    QImage white(80, 60, QImage::Format_ARGB32_Premultiplied);
    white.fill(Qt::white);
    // QImage::save does not create folders, unlike the write helper, so this has to come before
    // the two images are saved.
    QDir().mkpath(from + s("/attachments"));
    ASSERT_TRUE(white.save(photo));
    ASSERT_TRUE(white.save(thumb));
    write(video, "video bytes");
    write(doc, "notes");
    write(voice, "voice bytes");
    write(outside, "outside");

    put(s("t1"), at(9), at(10));
    // The order matters below: the video becomes scenes[0] and the photo scenes[1]. The photo is
    // added as the active scene, so its path is stored twice, in the list and in a column of its
    // own.
    wait(repo->addAmbientScene(s("video"), video, false, thumb));
    wait(repo->addAmbientScene(s("image"), photo, true));
    wait(repo->setAttachments(s("t1"), {doc, outside}));
    wait(repo->setVoiceNote(s("t1"), voice));
    const QString zip = elsewhere.filePath(s("tavrin-backup.zip"));
    wait(exchange::BackupService::writeBackupTo(from, zip));
    wait(db->close());

    // Another data home, as another user on another machine would have.
    test::TempHome other;
    const QString to = other.appSupport();
    // If both homes were the same folder, paths left untouched would pass the checks that follow.
    ASSERT_NE(to, from);
    // No target is passed: the restore goes to the data home now in force, so the second home has
    // to be set up before this call.
    wait(exchange::BackupService::restoreBackup(zip));
    const QString file = to + s("/tavrix.sqlite");

    const QString active = stored(file, s("SELECT ambient_active_scene_path FROM app_stats"));
    EXPECT_EQ(active, to + s("/attachments/white-1.png"));
    const auto scenes = models::decodeAmbientScenes(stored(file, s("SELECT ambient_scenes_json FROM app_stats")));
    ASSERT_EQ(scenes.size(), 2);
    EXPECT_EQ(scenes[0].path, to + s("/attachments/rain-2.mp4"));
    EXPECT_EQ(scenes[0].thumbPath, to + s("/attachments/ambient-thumb-3.png"));
    // The list and the active path are separate columns and must be rewritten alike, or the active
    // scene would no longer match an entry in the list.
    EXPECT_EQ(scenes[1].path, active);
    const json::Json attachments = json::parse(stored(file, s("SELECT attachments_json FROM task_blocks WHERE id='t1'")));
    ASSERT_EQ(attachments.size(), 2u);
    EXPECT_EQ(json::toQString(attachments[0]), to + s("/attachments/t1_notes-4.txt"));
    EXPECT_EQ(json::toQString(attachments[1]), outside) << "a path outside the data folder is left alone";
    const QString voiceNote = stored(file, s("SELECT voice_note_path FROM task_blocks WHERE id='t1'"));
    EXPECT_EQ(voiceNote, to + s("/voice/t1-5.m4a"));

    // Every stored path opens, with the bytes it had.
    EXPECT_EQ(bytesOf(scenes[0].path), bytesOf(video));
    EXPECT_FALSE(QImage(*scenes[0].thumbPath).isNull());
    EXPECT_EQ(bytesOf(json::toQString(attachments[0])), QByteArray("notes"));
    EXPECT_EQ(bytesOf(voiceNote), QByteArray("voice bytes"));

    // The app on the restored file shows the photo: white under the 0.3 wash.
    auto restored = std::make_shared<data::AppDatabase>(data::openAppConnection());
    {
        // The window and all that reads the database live in this block, so they are gone before
        // the connection is closed after it.
        QWidget window;
        window.resize(300, 200);
        auto* scope = new ProviderScope({state::databaseProvider.overrideWithValue(restored)}, &window);
        ProviderContainer& c = scope->container();
        auto sub = c.listen(state::ambientBackgroundProvider, [](const auto&) {});
        ASSERT_TRUE(test::waitUntil([&] { return c.read(state::ambientBackgroundProvider).has_value(); }));
        auto* backdrop = new AmbientBackdrop(*c.read(state::ambientBackgroundProvider), &window);
        backdrop->setGeometry(window.rect());
        QImage shot(backdrop->size(), QImage::Format_ARGB32_Premultiplied);
        shot.fill(Qt::transparent);
        backdrop->render(&shot);
        const QRgb px = shot.pixel(150, 100);
        // White under a black wash of 0.3 gives 255 × 0.7 = 178.5, hence 178 give or take 1.
        // Without the photo the centre would not come out this light.
        EXPECT_NEAR(qRed(px), 178, 1) << "the restored photo shows";
        EXPECT_NEAR(qBlue(px), 178, 1);
    }
    test::await(restored->close());
}

// Restoring where the backup was made changes nothing; a file the backup
// does not hold keeps its path.
TEST_F(RestoredScenesTest, OnlyPathsToFilesTheBackupHoldsMove)
{
    const QString from = home.appSupport();
    write(from + s("/attachments/a.png"), "a");
    wait(repo->addAmbientScene(s("image"), from + s("/attachments/a.png"), true));
    wait(repo->addAmbientScene(s("image"), s("/old/Tavrin Pro/attachments/gone.png"), false));
    wait(db->close());
    const QString file = dbPath();
    // Names are relative to the data folder, as a backup would hold them. a.png is listed and
    // gone.png is not, which decides what happens to each path.
    const QSet<QString> files{s("tavrix.sqlite"), s("attachments/a.png")};
    EXPECT_EQ(exchange::formerDataFolders(file, from, files), QStringList());
    EXPECT_EQ(exchange::rebaseStoredPaths(file, from, files), 0);
    // A folder counts as a former home when a stored path under it leads to a listed file.
    // "/old/Tavrin Pro" has just the unlisted gone.png, so it is not reported. This is asked
    // before the next call, which rewrites the paths it looks at.
    EXPECT_EQ(exchange::formerDataFolders(file, s("/new/home"), files), QStringList{from});
    // The result counts stored values, not paths: the scene list is one value, although one of its
    // two scenes stays as it was.
    EXPECT_EQ(exchange::rebaseStoredPaths(file, s("/new/home"), files), 2) << "the scene list and the active path";
    const auto scenes = models::decodeAmbientScenes(stored(file, s("SELECT ambient_scenes_json FROM app_stats")));
    ASSERT_EQ(scenes.size(), 2);
    EXPECT_EQ(scenes[0].path, s("/new/home/attachments/a.png"));
    EXPECT_EQ(scenes[1].path, s("/old/Tavrin Pro/attachments/gone.png"));
}

} // namespace
} // namespace tavrin::widgets
