/*
 * Checks how files are copied into the attachment store, how a stored name is turned back into the
 * user's own, which paths count as managed, and how a file is shown in the file manager. Each test
 * works in a temporary home with the clock frozen, so the time stamp in a stored name is known in
 * advance. The clock and the platform profile are shared by the whole process; tests replace them
 * and the fixture puts them back. The store's copying and the reveal call are asynchronous, so
 * their results are awaited before anything is checked.
 */
#include "platform/base/debug_log.h"
#include "platform/desktop/platform_profile.h"
#include "platform/files/attachment_store.h"
#include "platform/time/clock.h"
#include "support/test_env.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tavrin {
namespace {

using desktop::PlatformProfile;

class AttachmentStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(home.appSupport()));
        // With time standing still, two copies of one file get the same stamp and only the counter
        // can tell them apart. The replaced clock is kept for TearDown.
        previous = Clock::install(std::make_shared<FixedClock>(DateTime::local(2026, 3, 4, 5, 6, 7, 89)));
        // Has to be read after the fixed clock is installed, because the expected names are built
        // from it.
        ms = DateTime::now().millisecondsSinceEpoch();
    }
    void TearDown() override
    {
        Clock::install(previous);
        // TearDown also runs after a failed assertion, so a test may leave the Windows profile or
        // its own launcher installed.
        PlatformProfile::install(PlatformProfile::linuxProfile());
    }

    // Writes the file into the home folder itself, outside the store. The QFile closes on return,
    // so the bytes are on disk before a caller copies them. EXPECT is used because ASSERT cannot
    // stand in a function that returns a value.
    QString source(const QString& name, const QByteArray& bytes = "bytes")
    {
        const QString path = QDir(home.path()).filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    test::TempHome home;
    std::shared_ptr<Clock> previous;
    qint64 ms = 0;
};

TEST_F(AttachmentStoreTest, KeepsCopiesUnderOwnerNameStampAndCounter)
{
    const QString sketch = source(QStringLiteral("Sketch.final.png"), "png!");
    // In the names, %1 is the stamp. An owner is cut to eight characters, so task-42-xyz gives
    // task-42-, while the shorter ab stays whole. The stamp goes before the last extension only,
    // and the leading dot of .env starts no extension. The second case gets its -1 because the
    // first case's copy is already there, so the order matters.
    const struct {
        QString source;
        std::optional<QString> owner;
        QString name;
    } cases[] = {
        {sketch, QStringLiteral("task-42-xyz"), QStringLiteral("task-42-_Sketch.final-%1.png")},
        {sketch, QStringLiteral("task-42-xyz"), QStringLiteral("task-42-_Sketch.final-%1-1.png")},
        {sketch, std::nullopt, QStringLiteral("Sketch.final-%1.png")},
        {source(QStringLiteral(".env")), std::nullopt, QStringLiteral(".env-%1")},
        {source(QStringLiteral("README")), QStringLiteral("ab"), QStringLiteral("ab_README-%1")},
    };
    for (const auto& c : cases) {
        const QString kept = test::await(AttachmentStore::keep(c.source, c.owner));
        EXPECT_EQ(QFileInfo(kept).fileName(), c.name.arg(ms));
        EXPECT_EQ(QFileInfo(kept).absolutePath(), QFileInfo(AttachmentStore::folder()).absoluteFilePath());
        EXPECT_TRUE(QFileInfo::exists(c.source)); // copied, not moved
    }
}

TEST_F(AttachmentStoreTest, AKeptCopyIsShownUnderTheFilesOwnName)
{
    const QString owner = QStringLiteral("3f2a9c1e-0b7d-4e55-9a21-6c0f1d2e3b4a");
    // These names resemble what the store adds. In holidays_2024.png, eight characters stand
    // before an underscore just as an owner would, yet they must stay. The shot's name already
    // ends in a stamp, so only the one added by the store may go.
    const struct {
        const char* name;
        std::optional<QString> owner;
    } kept[] = {
        {"Sketch.final.png", owner}, {"Sketch.final.png", owner}, // the second with a counter
        {"holidays_2024.png", std::nullopt}, {"report-2024.pdf", owner}, {"shot-1700000000000.png", owner},
        {".env", owner}, {"README", std::nullopt}, {"Ünïcode name.txt", owner},
    };
    for (const auto& c : kept) {
        const QString stored = test::await(AttachmentStore::keep(source(QString::fromUtf8(c.name)), c.owner));
        // If the stored name were the original, the check below would pass without displayName()
        // undoing anything.
        ASSERT_NE(QFileInfo(stored).fileName(), QString::fromUtf8(c.name)) << "a stored name of its own";
        EXPECT_EQ(AttachmentStore::displayName(stored), QString::fromUtf8(c.name)) << stored.toStdString();
    }
    // A path outside the store is named by its last component as it is.
    const std::pair<const char*, const char*> outside[] = {
        {"/home/u/3f2a9c1e_plan-1700000000000.pdf", "3f2a9c1e_plan-1700000000000.pdf"},
        {"C:\\Users\\a\\q3.final.pdf", "q3.final.pdf"},
        {"C:\\data\\attachments\\3f2a9c1e_q3-1700000000000-2.pdf", "q3.pdf"},
        {"/data/attachments/plain.pdf", "plain.pdf"},
        {"plain.pdf", "plain.pdf"},
        {"", ""},
    };
    // The same kind of name is cleaned under an attachments folder and left alone elsewhere:
    // 3f2a9c1e_q3-1700000000000-2.pdf becomes q3.pdf by losing owner, stamp and counter. Backslash
    // paths are split although the Linux profile is in force.
    for (const auto& [path, shown] : outside)
        EXPECT_EQ(AttachmentStore::displayName(QString::fromUtf8(path)), QString::fromUtf8(shown)) << path;
}

TEST_F(AttachmentStoreTest, NeverWritesThroughAPlantedLink)
{
    const QString file = source(QStringLiteral("x.txt"), "new");
    const QString victim = source(QStringLiteral("victim"), "keep me");
    ASSERT_TRUE(QDir().mkpath(AttachmentStore::folder()));
    // This is exactly the name that keep() would choose first, known because the clock is fixed.
    // The link points at the victim, so opening that name for writing would overwrite the victim's
    // content; keep() has to treat the name as taken and go on to -1.
    const QString planted = QDir(AttachmentStore::folder()).filePath(QStringLiteral("x-%1.txt").arg(ms));
    ASSERT_TRUE(QFile::link(victim, planted));

    const QString kept = test::await(AttachmentStore::keep(file));
    EXPECT_EQ(QFileInfo(kept).fileName(), QStringLiteral("x-%1-1.txt").arg(ms));
    QFile v(victim);
    ASSERT_TRUE(v.open(QIODevice::ReadOnly));
    EXPECT_EQ(v.readAll(), QByteArray("keep me"));
}

TEST_F(AttachmentStoreTest, ManagedPathsHaveASegmentNamedAttachments)
{
    // A whole segment must match, in lower case, and it may be the last one. Backslashes separate
    // segments only under the Windows profile, so C:\a\attachments\b is one long name on Linux;
    // forward slashes separate on both.
    const struct {
        QString path;
        bool onLinux;
        bool onWindows;
    } cases[] = {
        {QStringLiteral("/home/u/.local/share/app/attachments/x"), true, true},
        {QStringLiteral("C:\\a\\attachments\\b"), false, true},
        {QStringLiteral("C:/a/attachments/b"), true, true},
        {QStringLiteral("attachments"), true, true},
        {QStringLiteral("/data/my-attachments/x"), false, false},
        {QStringLiteral("/data/attachments.txt"), false, false},
        {QStringLiteral("/data/Attachments/x"), false, false},
        {QString(), false, false},
    };
    for (const auto& c : cases) {
        PlatformProfile::install(PlatformProfile::linuxProfile());
        EXPECT_EQ(AttachmentStore::isManaged(c.path), c.onLinux) << c.path.toStdString();
        PlatformProfile::install(PlatformProfile::windowsProfile());
        EXPECT_EQ(AttachmentStore::isManaged(c.path), c.onWindows) << c.path.toStdString();
    }
}

TEST_F(AttachmentStoreTest, RevealStartsTheFileManagerAtTheFile)
{
    const QString file = source(QStringLiteral("shown.pdf"));
    QStringList started;
    bool starts = true;
    // Installs a profile whose launcher records the command instead of running it. The launcher
    // holds references to started and starts, so changing starts later affects the profile already
    // installed, and the profile must not be used once this test's locals are gone.
    auto profileWith = [&](PlatformProfile profile) {
        profile.setLauncher([&](const QString& program, const QStringList& arguments) {
            started = QStringList{program} + arguments;
            return starts;
        });
        PlatformProfile::install(std::move(profile));
    };

    profileWith(PlatformProfile::windowsProfile());
    EXPECT_TRUE(test::await(revealFile(file)));
    EXPECT_EQ(started, (QStringList{QStringLiteral("explorer.exe"), QStringLiteral("/select,"),
                                    QString(QFileInfo(file).absoluteFilePath()).replace(u'/', u'\\')}));

    profileWith(PlatformProfile::linuxProfile());
    EXPECT_TRUE(test::await(revealFile(file)));
    // On Linux the folder is opened, not the file, since xdg-open would start the file's own
    // application.
    EXPECT_EQ(started, (QStringList{QStringLiteral("xdg-open"), QFileInfo(file).absolutePath()}));

    // A missing file starts nothing.
    started.clear();
    EXPECT_FALSE(test::await(revealFile(QDir(home.path()).filePath(QStringLiteral("gone.pdf")))));
    EXPECT_TRUE(started.isEmpty());

    // A file manager that does not start is told in one debug line.
    starts = false;
    QStringList lines;
    const DebugSink old = setDebugSink([&](const QString& line) { lines << line; });
    EXPECT_FALSE(test::await(revealFile(file)));
    // The sink writes to a local list, so the old one goes back as soon as the call is over.
    setDebugSink(old);
    EXPECT_EQ(lines, QStringList{QStringLiteral("Tavrin: could not reveal ") + file +
                                 QStringLiteral(" — the file manager did not start")});
}

} // namespace
} // namespace tavrin
