/*
 * Checks the card that offers a restart into a downloaded update, from its first showing to the
 * end of the app. The fixture installs a Windows profile whose local data folder is a temporary
 * home and whose launcher only reports success or failure, so no installer runs. A test writes an
 * installer and its record to the updates folder, marks the build ready and calls restart(), then
 * looks at the card, the record on disk and the count of app endings. The updater, the profile and
 * the end hook are reached through static functions, so they are set before the pill is built and
 * reset after it is gone.
 */
#include "platform/desktop/platform_profile.h"
#include "platform/reactive/provider_scope.h"
#include "state/online/auto_updater.h"
#include "support/test_env.h"
#include "support/wait.h"
#include "theme/app_colors.h"
#include "widgets/online/update_ready_pill.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace tavrin::widgets {
namespace {

using state::AutoUpdater;

QString q(const char* s) { return QString::fromUtf8(s); }

// The pill over a plain screen, with the installed Windows program whose
// updates folder holds a pending build 16.
class PillTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AutoUpdater::resetForTests();
        desktop::PlatformProfile profile = desktop::PlatformProfile::windowsProfile();
        profile.setExecutablePath(q(R"(C:\Program Files\Tavrin\tavrix.exe)"));
        const QString local = home.path();
        // Every name but LOCALAPPDATA reads as unset, so the real environment cannot leak in. The
        // path is captured by value, which gives the installed profile its own copy.
        profile.setEnvironment([local](const QString& name) -> std::optional<QString> {
            return name == QLatin1String("LOCALAPPDATA") ? std::optional(local) : std::nullopt;
        });
        // The flag is read at each launch, not copied here, so a test can still turn the launcher
        // off after SetUp.
        profile.setLauncher([this](const QString&, const QStringList&) { return launcherWorks; });
        desktop::PlatformProfile::install(std::move(profile));
        UpdateReadyPill::setEndApp([this] { ++ended; });

        auto* scope = new ProviderScope({theme::appColorsProvider.overrideWithValue(theme::TavrixColors::dark())});
        pill = std::make_unique<UpdateReadyPill>();
        // The scope is made first and handed over once the pill exists. From then on the pill owns
        // it and deletes it.
        scope->setParent(pill.get());
        screen = new QWidget;
        pill->setChild(screen);
        pill->resize(900, 600);
        pill->show();
        test::drainEvents();
    }
    void TearDown() override
    {
        // The pill goes first, while the profile and hook it was built with are still in place.
        // The hook and the launcher both capture the fixture, so neither may outlive it.
        pill.reset();
        UpdateReadyPill::setEndApp(nullptr);
        AutoUpdater::resetForTests();
        desktop::PlatformProfile::install(desktop::PlatformProfile::linuxProfile());
    }
    // The record's hash is taken from the second argument, not from the bytes written as the
    // installer. Equal arguments give a matching pair, different ones an installer that fails its
    // check. A failed ASSERT in here leaves only this helper, and the test goes on.
    void pending(const QByteArray& installer, const QByteArray& recorded)
    {
        const QString folder = AutoUpdater::updatesFolder();
        QDir().mkpath(folder);
        QFile file(folder + q("/Setup-16.exe"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(installer);
        file.close();
        QFile record(folder + q("/pending.json"));
        ASSERT_TRUE(record.open(QIODevice::WriteOnly));
        record.write(QByteArray(R"({"build":16,"path":")") + file.fileName().toUtf8() + R"(","sha256":")" +
                     QCryptographicHash::hash(recorded, QCryptographicHash::Sha256).toHex() + R"("})");
        AutoUpdater::ready().set(16);
    }

    test::TempHome home;
    std::unique_ptr<UpdateReadyPill> pill;
    QWidget* screen = nullptr;
    bool launcherWorks = true;
    int ended = 0;
};

TEST_F(PillTest, ShowsForAReadyBuildUntilPutOffAndAgainForANewerOne)
{
    EXPECT_FALSE(pill->cardShown());
    EXPECT_EQ(screen->geometry(), pill->rect());

    AutoUpdater::ready().set(16);
    EXPECT_TRUE(pill->cardShown());
    EXPECT_EQ(pill->labelText(), q("Update ready"));
    EXPECT_EQ(pill->restartText(), q("Restart to update"));
    const QWidget* card = pill->findChild<QWidget*>(q("UpdateReadyCard"));
    ASSERT_TRUE(card);
    // QRect::right() is left + width - 1, so a margin of 16 puts the card's last column at 883,
    // not 884.
    EXPECT_EQ(card->geometry().right(), 900 - 16 - 1);
    EXPECT_EQ(card->geometry().bottom(), 600 - 16 - 1);

    pill->later();
    EXPECT_FALSE(pill->cardShown());
    AutoUpdater::ready().set(16);
    EXPECT_FALSE(pill->cardShown());
    AutoUpdater::ready().set(17);
    EXPECT_TRUE(pill->cardShown());
    AutoUpdater::ready().set(std::nullopt);
    EXPECT_FALSE(pill->cardShown());
}

TEST_F(PillTest, AFailedStartKeepsTheCardAndSaysToQuit)
{
    pending("installer", "installer");
    launcherWorks = false;
    pill->restart();
    ASSERT_TRUE(test::waitUntil([&] { return pill->labelText() != q("Update ready"); }));
    EXPECT_EQ(pill->labelText(), q("Couldn\u2019t start it. Quit to update."));
    EXPECT_TRUE(pill->cardShown());
    EXPECT_TRUE(pill->restartEnabled());
    EXPECT_EQ(pill->restartText(), q("Restart to update"));
    EXPECT_TRUE(QFile::exists(AutoUpdater::updatesFolder() + q("/pending.json")));
    // A started installer ends the app only after a delay, so the count is read after a long drain
    // to catch a late ending.
    test::drainEvents(500);
    EXPECT_EQ(ended, 0);
}

TEST_F(PillTest, AnInstallerThatNoLongerMatchesTakesTheCardAway)
{
    pending("tampered", "installer");
    pill->restart();
    ASSERT_TRUE(test::waitUntil([&] { return !pill->cardShown(); }));
    EXPECT_FALSE(QFile::exists(AutoUpdater::updatesFolder() + q("/pending.json")));
    EXPECT_EQ(ended, 0);
}

TEST_F(PillTest, AStartedInstallerEndsTheAppShortlyAfter)
{
    pending("installer", "installer");
    pill->restart();
    // Checked straight after restart() returns, with no events run: the button is off before the
    // installer is even started or refused.
    EXPECT_FALSE(pill->restartEnabled());
    EXPECT_EQ(pill->restartText(), q("Restarting\u2026"));
    test::drainEvents(200);
    EXPECT_EQ(ended, 0);
    ASSERT_TRUE(test::waitUntil([&] { return ended == 1; }));
}

} // namespace
} // namespace tavrin::widgets
