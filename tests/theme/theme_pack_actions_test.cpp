/*
 * Runs the install and remove actions for theme packs on a real widget, with a task repository
 * behind it and a folder picker that answers at once. Each test writes a manifest into a source
 * folder, runs an action, then compares the notice shown, the pack id stored in the database and,
 * for removal, the files on disk. The actions find the repository through the ProviderScope placed
 * under the view.
 */
#include "state/repository/repository_fixture.h"

#include "platform/reactive/provider_scope.h"
#include "state/repository/task_repository_provider.h"
#include "theme/theme_pack_installer.h"
#include "widgets/common/snack_bar.h"
#include "widgets/theme/theme_pack_actions.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QWidget>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace tavrin::widgets {
namespace {

// Opening for writing empties an existing file, so a test can call this again on the same folder
// to offer a pack with another id.
void writeManifest(const QString& folder, const QString& id)
{
    QDir().mkpath(folder);
    QFile f(folder + "/theme.json");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral(R"({"id": "%1", "name": "Pack %1"})").arg(id).toUtf8());
}

// Nothing in the folder can be deleted while it lives, for root as well
// (root ignores permissions; the immutable flag holds it).
class Undeletable {
public:
    explicit Undeletable(QString folder) : m_folder(std::move(folder))
    {
        // Deleting an entry needs write permission on its folder, so mode 0555 is enough for an
        // ordinary user.
        if (geteuid() == 0)
            m_ok = QProcess::execute("chattr", {"+i", m_folder}) == 0;
        else
            m_ok = ::chmod(QFile::encodeName(m_folder).constData(), 0555) == 0;
    }
    // Lifts the hold again, so that later removals and the clean-up of the temporary folders can
    // succeed.
    ~Undeletable()
    {
        if (geteuid() == 0)
            QProcess::execute("chattr", {"-i", m_folder});
        else
            ::chmod(QFile::encodeName(m_folder).constData(), 0755);
    }
    // Has to be checked before relying on the hold: chattr can be absent, or the file system may
    // not support the flag.
    bool ok() const { return m_ok; }

private:
    QString m_folder;
    bool m_ok = false;
};

Task<std::optional<QString>> answer(std::optional<QString> folder)
{
    co_return folder;
}

theme::FolderPicker picks(std::optional<QString> folder)
{
    // A plain lambda that calls a coroutine, not a coroutine itself. The folder is copied into the
    // frame of answer(), so the task doesn't depend on this lambda still existing when it runs.
    return [folder]() -> Task<std::optional<QString>> { return answer(folder); };
}

class ThemePackActions : public test::RepoTest {
protected:
    void SetUp() override
    {
        RepoTest::SetUp();
        view.resize(800, 600);
        scope = new ProviderScope(
            {state::taskRepositoryProvider.overrideWithValue(std::shared_ptr<state::TaskRepository>(repo))}, &view);
        view.show();
    }
    void TearDown() override
    {
        // The scope goes first, while the view and the repository still exist, and the queued
        // events are handled before the base class tears down.
        delete scope;
        test::drainEvents(20);
        RepoTest::TearDown();
    }
    QString notice() const
    {
        const SnackBar* bar = shownSnackBar(const_cast<QWidget*>(&view));
        return bar ? bar->text() : QString();
    }
    std::optional<QString> storedPack() { return wait(db->getAppStats())->themePackId; }
    QString themes() const { return home.appSupport() + "/themes"; }

    QWidget view;
    ProviderScope* scope = nullptr;
    QTemporaryDir source;
};

TEST_F(ThemePackActions, InstallShowsItsNoticeAndMakesThePackActive)
{
    writeManifest(source.path(), "sunny");
    test::await(installThemePackIn(&view, picks(source.path())));
    EXPECT_EQ(notice(), QStringLiteral("Installed \"Pack sunny\""));
    EXPECT_EQ(storedPack(), QStringLiteral("sunny"));
    // QRect's bottom is top + height - 1, so a gap of 16 in a view 600 high puts it at 583.
    EXPECT_EQ(shownSnackBar(&view)->geometry().bottom(), view.height() - 16 - 1);

    // A failure is told with its reason, and replaces the earlier notice.
    writeManifest(source.path(), "bunny");
    test::await(installThemePackIn(&view, picks(source.path())));
    EXPECT_EQ(notice(), QStringLiteral(
                            R"(Couldn't install that pack: "bunny" is a built-in pack id and can't be replaced by an install.)"));
    EXPECT_EQ(view.findChildren<SnackBar*>().size(), 1);
    EXPECT_EQ(storedPack(), QStringLiteral("sunny"));

    // Cancelled, or the picker no longer shown: no notice.
    delete shownSnackBar(&view);
    test::await(installThemePackIn(&view, picks(std::nullopt)));
    // Hiding the view silences the notice only; the install still runs and its pack becomes the
    // stored one.
    view.hide();
    writeManifest(source.path(), "later");
    test::await(installThemePackIn(&view, picks(source.path())));
    EXPECT_EQ(notice(), QString());
    EXPECT_EQ(storedPack(), QStringLiteral("later"));
}

TEST_F(ThemePackActions, ARemovalThatFailsIsToldAndKeepsTheActivePack)
{
    writeManifest(source.path(), "stuck");
    const theme::ThemePack installed = test::await(theme::ThemePackInstaller::installFrom(source.path()));
    wait(repo->setThemePack(QStringLiteral("stuck")));
    {
        // The hold ends with this block, which lets the same removal succeed afterwards.
        Undeletable hold(installed.folder);
        ASSERT_TRUE(hold.ok()) << "could not make " << installed.folder.toStdString() << " undeletable";
        test::await(removeThemePackIn(&view, installed, true));
        EXPECT_TRUE(notice().startsWith(QStringLiteral("Couldn't remove \"Pack stuck\": "))) << notice().toStdString();
        // The failed removal must leave both the manifest and the stored id as they were.
        EXPECT_TRUE(QFile::exists(themes() + "/stuck/theme.json"));
        EXPECT_EQ(storedPack(), QStringLiteral("stuck"));
    }
    test::await(removeThemePackIn(&view, installed, true));
    EXPECT_EQ(notice(), QStringLiteral("Removed \"Pack stuck\""));
    EXPECT_FALSE(QFileInfo::exists(themes() + "/stuck"));
    // Removing the active pack also clears the stored id, so no id of a deleted pack is left
    // behind.
    EXPECT_EQ(storedPack(), std::nullopt);
}

} // namespace
} // namespace tavrin::widgets
