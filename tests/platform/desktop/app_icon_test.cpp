// The app icon: which copy an id uses, when a copy is written, and what a
// failing window setter leaves alone.
#include "platform/desktop/app_icon.h"

#include "platform/files/app_assets.h"
#include "support/test_env.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tavrin {
namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

// Gives each test its own asset folder with one icon per known id, and records the paths handed to
// the window and tray setters, so a test can read off which copies were applied and in what order.
class AppIconTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(assets.filePath(s("app_icons"))));
        for (const QString& id : AppIcon::ids()) {
            QImage image(32, 32, QImage::Format_ARGB32);
            image.fill(0xFF336699);
            QImageWriter writer(assets.filePath(s("app_icons/") + id + s(".ico")), "ico");
            ASSERT_TRUE(writer.write(image)) << writer.errorString().toStdString();
        }
        files::setAppAssetFolder(assets.path());
        // Drops what an earlier test applied; otherwise applying the same id again could be
        // skipped as unchanged.
        AppIcon::_forget();
        AppIcon::setWindowSetter([this](const QString& path) {
            // The path is recorded before the throw, so a failed attempt still counts in windows.
            windows.append(path);
            if (windowFails)
                throw std::runtime_error("no window");
        });
        AppIcon::setTraySetter([this](const QString& path) { trays.append(path); });
    }
    void TearDown() override
    {
        // The setters capture this fixture, so they must be replaced before it is destroyed.
        AppIcon::setWindowSetter({});
        AppIcon::setTraySetter({});
        AppIcon::_forget();
        files::setAppAssetFolder({});
    }
    void apply(const char* id) { test::await(AppIcon::apply(s(id))); }
    // Spells out the expected file name, including the v1- prefix, instead of asking AppIcon for
    // it.
    QString copyOf(const char* id) { return home.appSupport() + s("/app_icons/v1-") + s(id) + s(".ico"); }

    test::TempHome home;
    QTemporaryDir assets;
    QStringList windows, trays;
    bool windowFails = false;
};

TEST_F(AppIconTest, AnUnknownIdAppliesTheDefaultCopy)
{
    apply("teal");
    ASSERT_EQ(windows, QStringList{copyOf("default")});
    EXPECT_EQ(trays, windows);
    EXPECT_TRUE(QFile::exists(copyOf("default")));
    EXPECT_TRUE(AppIcon::copyPath(s("teal")).endsWith(s("app_icons/v1-default.ico")));
    // "default" is what was applied: nothing again.
    apply("default");
    EXPECT_EQ(windows.size(), 1);
}

TEST_F(AppIconTest, EachIdIsCopiedOnceAndAppliedOnlyWhenItChanges)
{
    apply("ocean");
    // A copy already there is used as it is, never written again.
    QFile mark(copyOf("ocean"));
    ASSERT_TRUE(mark.open(QIODevice::Append));
    mark.write("mark");
    mark.close();
    // The marker makes the copy longer than its asset, so writing it again would change this size.
    const qint64 marked = QFileInfo(copyOf("ocean")).size();
    apply("ocean");
    apply("rose");
    apply("ocean");
    // Four calls leave three entries, because the second ocean in a row changes nothing. Going
    // back to ocean after rose does count, though its copy already exists.
    EXPECT_EQ(windows, (QStringList{copyOf("ocean"), copyOf("rose"), copyOf("ocean")}));
    EXPECT_EQ(trays, windows);
    EXPECT_EQ(QFileInfo(copyOf("ocean")).size(), marked);
    EXPECT_EQ(QDir(home.appSupport() + s("/app_icons")).entryList(QDir::Files).size(), 2);

    // A copy deleted meanwhile is written anew when its id comes back.
    QFile::remove(copyOf("rose"));
    apply("rose");
    EXPECT_TRUE(QFile::exists(copyOf("rose")));
    // The fourth entry is the rose applied just now.
    EXPECT_EQ(windows.size(), 4);
}

TEST_F(AppIconTest, AFailingWindowSetterLeavesTheTrayAndIsNotRetried)
{
    windowFails = true;
    apply("mint");
    // The window setter runs first, and its exception keeps the tray setter from being called.
    EXPECT_EQ(windows.size(), 1);
    EXPECT_TRUE(trays.isEmpty());
    apply("mint");
    // A failed id still counts as applied, so asking for mint again makes no second attempt.
    EXPECT_EQ(windows.size(), 1);
    windowFails = false;
    apply("sunset");
    EXPECT_EQ(trays, QStringList{copyOf("sunset")});
}

TEST_F(AppIconTest, AMissingAssetChangesNothing)
{
    // SetUp wrote an asset for each known id, so this one has to go before apply looks for it.
    QFile::remove(assets.filePath(s("app_icons/pastel.ico")));
    apply("pastel");
    EXPECT_TRUE(windows.isEmpty());
    EXPECT_FALSE(QFile::exists(copyOf("pastel")));
}

} // namespace
} // namespace tavrin
