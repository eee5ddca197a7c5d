/*
 * Exercises the copying of an older edition's data folder into this edition's folder, using real
 * files in a temporary home. Most tests build a source folder, run moveLiteData through a blocking
 * wrapper and then compare both folders by path and content. The last two call migrateFromLite,
 * which takes no paths, and judge it by the files that arrive and the lines it logs. The database
 * in the target marks a finished copy: while it is absent a further attempt goes ahead, and once
 * it is there the copy declines.
 */
#include "data/lite_migration.h"

#include "platform/base/errors.h"
#include "support/test_env.h"
#include "support/wait.h"

#include <QCoroTask>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <exception>
#include <map>
#include <optional>

namespace tavrin::data {
namespace {

using test::TempHome;

using test::await;

// ASSERT macros return from the function they stand in, which must therefore return void. A failed
// one ends only this helper, and the calling test carries on.
void writeFile(const QString& path, const QByteArray& content)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The content is flushed when f goes out of scope and closes, so a later reader sees all of
    // it.
    f.write(content);
}

// Gives a marker instead of failing, so a comparison with the expected text shows "<missing>" in
// its message. An empty file gives an empty array and stays distinct from one that cannot be
// opened.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "<missing>";
    return f.readAll();
}

// exists() follows links and is false for a dangling one, so the second test is needed to notice a
// link that was copied without its target.
bool presentNoFollow(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Every entry under a folder, links included, with the content of files.
std::map<QString, QByteArray> tree(const QString& root)
{
    std::map<QString, QByteArray> out;
    // Hidden brings in names with a leading dot and System brings in broken links, which Qt
    // otherwise leaves out. FollowSymlinks is not given, so the walk does not enter linked folders
    // and stays inside root.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        const QString rel = QDir(root).relativeFilePath(path);
        if (info.isSymLink())
            out[rel] = "<link>";
        else if (info.isDir())
            out[rel] = "<dir>";
        else
            out[rel] = readFile(path);
    }
    return out;
}

// True means data was brought across, false that the copy declined. A failure comes out as an
// exception, which the EXPECT_THROW below relies on.
bool move(const QString& lite, const QString& pro)
{
    return await(moveLiteData(lite, pro));
}

class LiteMigrationTest : public ::testing::Test {
protected:
    QString lite() const { return home.dataHome() + QStringLiteral("/Tavrin Lite"); }
    QString pro() const { return home.appSupport(); }

    // A small older edition: database with its log and index, attachments in
    // nested folders, an empty folder and a hidden file.
    void makeLite()
    {
        // Each file has its own content, so a test can tell which source a copy came from.
        writeFile(lite() + "/tavrix.sqlite", "lite database");
        writeFile(lite() + "/tavrix.sqlite-wal", "lite log");
        writeFile(lite() + "/tavrix.sqlite-shm", "lite index");
        writeFile(lite() + "/attachments/a.png", "picture a");
        writeFile(lite() + "/attachments/deep/b.txt", "text b");
        writeFile(lite() + "/.settings", "hidden");
        ASSERT_TRUE(QDir().mkpath(lite() + "/voice"));
    }

    TempHome home;
};

// The name comes from the last part of the path, with a trailing slash ignored. "Tavrin Pro" is
// changed only when it is the whole name, while lower-case "tavrinpro" is replaced wherever it
// occurs, twice in one of the rows. Other names come back as they are.
TEST(LiteFolderName, DerivesTheOlderEditionsName)
{
    const struct {
        const char* path;
        const char* expected;
    } cases[] = {
        {"/home/u/.local/share/Tavrin Pro", "Tavrin Lite"},
        {"/home/u/.local/share/Tavrin Pro/", "Tavrin Lite"},
        {"Tavrin Pro", "Tavrin Lite"},
        {"/data/com.tavrinpro.app", "com.tavrinlite.app"},
        {"/data/tavrinpro-tavrinpro", "tavrinlite-tavrinlite"},
        {"/data/TavrinPro", "TavrinPro"},  // case counts
        {"/data/Tavrin Pro 2", "Tavrin Pro 2"},
        {"/data/Other", "Other"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(liteFolderName(QString::fromUtf8(c.path)), QString::fromUtf8(c.expected)) << c.path;
}

TEST_F(LiteMigrationTest, CopiesTheWholeTreeIntoAMissingFolderAndLeavesTheOlderOneAlone)
{
    makeLite();
    const auto before = tree(lite());
    // Neither "not" nor "yet" exists, so the copy has to create the parent folders as well.
    const QString deepPro = home.dataHome() + QStringLiteral("/not/yet/Tavrin Pro");

    EXPECT_TRUE(move(lite(), deepPro));

    auto expected = before;
    expected.erase(QStringLiteral("tavrix.sqlite-shm"));  // SQLite rebuilds it
    // Comparing whole maps also catches extra entries, such as a leftover temporary file, and
    // confirms that the empty voice folder arrived.
    EXPECT_EQ(tree(deepPro), expected);
    EXPECT_EQ(tree(lite()), before);
}

// Declining means returning false, not throwing. The cases build on each other: the later ones
// need the real database gone from the source. In the same-folder case a trailing slash makes the
// two strings differ, so comparing the text alone would not be enough.
TEST_F(LiteMigrationTest, DeclinesWithoutTouchingAnything)
{
    makeLite();

    // This edition already has its database.
    writeFile(pro() + "/tavrix.sqlite", "pro database");
    EXPECT_FALSE(move(lite(), pro()));
    EXPECT_EQ(tree(pro()), (std::map<QString, QByteArray>{{"tavrix.sqlite", "pro database"}}));
    // Clears the target, so that the cases below are not declined merely because a database is
    // already there.
    ASSERT_TRUE(QFile::remove(pro() + "/tavrix.sqlite"));

    // The same folder on both sides, and an older folder that is missing.
    EXPECT_FALSE(move(lite(), lite() + "/"));
    EXPECT_FALSE(move(home.dataHome() + "/Nowhere", pro()));

    // An older folder without a database.
    ASSERT_TRUE(QFile::remove(lite() + "/tavrix.sqlite"));
    EXPECT_FALSE(move(lite(), pro()));
    EXPECT_TRUE(tree(pro()).empty());

    // A database that is only a link counts as none.
    ASSERT_TRUE(QFile::link(lite() + "/attachments/a.png", lite() + "/tavrix.sqlite"));
    // The link leads to an existing file, so a check that follows links would accept it.
    EXPECT_FALSE(move(lite(), pro()));
    EXPECT_TRUE(tree(pro()).empty());
}

// The merge goes file by file: the target's a.png wins, while deep/b.txt in the same attachments
// folder still arrives. Only a database in the target stops the copy as a whole.
TEST_F(LiteMigrationTest, KeepsFilesThisEditionAlreadyHas)
{
    makeLite();
    writeFile(pro() + "/attachments/a.png", "pro picture");
    writeFile(pro() + "/notes.txt", "pro only");

    EXPECT_TRUE(move(lite(), pro()));

    EXPECT_EQ(readFile(pro() + "/attachments/a.png"), "pro picture");
    EXPECT_EQ(readFile(pro() + "/notes.txt"), "pro only");
    EXPECT_EQ(readFile(pro() + "/attachments/deep/b.txt"), "text b");
    EXPECT_EQ(readFile(pro() + "/tavrix.sqlite"), "lite database");
    EXPECT_EQ(readFile(pro() + "/tavrix.sqlite-wal"), "lite log");
}

// The links cover a folder, a file in a subfolder and a target that does not exist. Skipping them
// is no failure: the copy still returns true and the plain files arrive.
TEST_F(LiteMigrationTest, SkipsLinks)
{
    makeLite();
    const QString outside = home.path() + QStringLiteral("/outside");
    writeFile(outside + "/secret.txt", "not ours");
    ASSERT_TRUE(QFile::link(outside, lite() + "/linked-folder"));
    ASSERT_TRUE(QFile::link(outside + "/secret.txt", lite() + "/attachments/linked.txt"));
    ASSERT_TRUE(QFile::link(home.path() + "/dangling", lite() + "/dangling"));

    EXPECT_TRUE(move(lite(), pro()));

    EXPECT_FALSE(presentNoFollow(pro() + "/linked-folder"));
    EXPECT_FALSE(presentNoFollow(pro() + "/linked-folder/secret.txt"));
    EXPECT_FALSE(presentNoFollow(pro() + "/attachments/linked.txt"));
    EXPECT_FALSE(presentNoFollow(pro() + "/dangling"));
    EXPECT_EQ(readFile(pro() + "/attachments/a.png"), "picture a");
}

TEST_F(LiteMigrationTest, ACopyCutShortBeforeTheDatabaseIsTriedAgain)
{
    makeLite();
    // Something in the way of the database's temporary copy makes the first
    // attempt fail after everything else, the log included, has arrived.
    ASSERT_TRUE(QDir().mkpath(pro() + "/tavrix.sqlite.lite.part/blocker"));

    EXPECT_THROW(move(lite(), pro()), Error);
    EXPECT_FALSE(presentNoFollow(pro() + "/tavrix.sqlite"));
    // What arrived before the failure stays in place and is not rolled back.
    EXPECT_EQ(readFile(pro() + "/attachments/a.png"), "picture a");

    // Meanwhile the older edition ran again and its log changed.
    writeFile(lite() + "/tavrix.sqlite-wal", "newer lite log");
    writeFile(lite() + "/tavrix.sqlite", "newer lite database");
    ASSERT_TRUE(QDir(pro() + "/tavrix.sqlite.lite.part").removeRecursively());

    EXPECT_TRUE(move(lite(), pro()));
    EXPECT_EQ(readFile(pro() + "/tavrix.sqlite"), "newer lite database");
    // The first attempt had already put a log here, yet the newer one replaces it. A SQLite log
    // belongs to the database it was written for, so the rule of keeping existing files cannot
    // hold for it.
    EXPECT_EQ(readFile(pro() + "/tavrix.sqlite-wal"), "newer lite log");
    EXPECT_FALSE(presentNoFollow(pro() + "/tavrix.sqlite-shm"));
    for (const auto& [path, content] : tree(pro()))
        EXPECT_FALSE(path.endsWith(".part")) << path.toStdString();

    // Once the database is there, nothing more is copied.
    writeFile(lite() + "/late.txt", "late");
    EXPECT_FALSE(move(lite(), pro()));
    EXPECT_FALSE(presentNoFollow(pro() + "/late.txt"));
}

TEST_F(LiteMigrationTest, ReplacesLeftoversOfAnEarlierAttempt)
{
    makeLite();
    // With no log at the source, nothing would overwrite the stale one in the target. It has to be
    // removed, or SQLite would find a log beside a database it does not belong to.
    ASSERT_TRUE(QFile::remove(lite() + "/tavrix.sqlite-wal"));
    // A half-written temporary copy, and a log whose database is not here.
    writeFile(pro() + "/tavrix.sqlite.lite.part", "half");
    writeFile(pro() + "/attachments/a.png.lite.part", "ha");
    writeFile(pro() + "/tavrix.sqlite-wal", "stale log");

    EXPECT_TRUE(move(lite(), pro()));

    EXPECT_EQ(readFile(pro() + "/tavrix.sqlite"), "lite database");
    EXPECT_EQ(readFile(pro() + "/attachments/a.png"), "picture a");
    EXPECT_FALSE(presentNoFollow(pro() + "/tavrix.sqlite-wal"));
    EXPECT_FALSE(presentNoFollow(pro() + "/tavrix.sqlite.lite.part"));
    EXPECT_FALSE(presentNoFollow(pro() + "/attachments/a.png.lite.part"));
}

// A Qt message handler is a plain function pointer without state, so it reaches the list through
// this global. While it is null, messages are dropped.
QStringList* capturedLines = nullptr;

void captureMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (capturedLines)
        capturedLines->append(message);
}

// Diverts Qt's log messages into lines for as long as the object lives. There can be one at a
// time, since the instances share capturedLines.
class CaptureDebug {
public:
    // lines is declared before m_previous and so already exists when the handler goes in.
    CaptureDebug() : m_previous(qInstallMessageHandler(captureMessage)) { capturedLines = &lines; }
    ~CaptureDebug()
    {
        // The earlier handler returns before the pointer is cleared, and lines is destroyed only
        // after this body.
        qInstallMessageHandler(m_previous);
        capturedLines = nullptr;
    }
    QStringList lines;

private:
    QtMessageHandler m_previous;
};

// With no arguments, the function must arrive at the same folders as lite() and pro() by itself. A
// successful copy logs nothing.
TEST_F(LiteMigrationTest, StartUpCopyFindsTheFoldersThroughThePathService)
{
    makeLite();
    CaptureDebug debug;
    QCoro::waitFor(migrateFromLite());

    EXPECT_EQ(readFile(pro() + "/tavrix.sqlite"), "lite database");
    EXPECT_EQ(readFile(pro() + "/attachments/deep/b.txt"), "text b");
    EXPECT_TRUE(debug.lines.isEmpty()) << debug.lines.join('\n').toStdString();
}

// The plain file named attachments blocks the creation of that folder. The error ends up in the
// log and the coroutine still completes normally, so waitFor does not throw.
TEST_F(LiteMigrationTest, StartUpCopyReportsAFailureAndCompletes)
{
    makeLite();
    writeFile(pro() + "/attachments", "a file where the folder should go");
    CaptureDebug debug;

    QCoro::waitFor(migrateFromLite());

    ASSERT_EQ(debug.lines.size(), 1);
    EXPECT_TRUE(debug.lines[0].startsWith("Tavrin Pro: could not bring Lite data across: cannot create the folder "))
        << debug.lines[0].toStdString();
    EXPECT_TRUE(debug.lines[0].contains(pro() + "/attachments")) << debug.lines[0].toStdString();
    EXPECT_FALSE(presentNoFollow(pro() + "/tavrix.sqlite"));

    // The next start, with the obstacle gone, brings the rest across.
    ASSERT_TRUE(QFile::remove(pro() + "/attachments"));
    QCoro::waitFor(migrateFromLite());
    // Still the single line from the first attempt, so the second one logged nothing.
    EXPECT_EQ(debug.lines.size(), 1);
    EXPECT_EQ(readFile(pro() + "/tavrix.sqlite"), "lite database");
    EXPECT_EQ(readFile(pro() + "/attachments/a.png"), "picture a");
}

} // namespace
} // namespace tavrin::data
