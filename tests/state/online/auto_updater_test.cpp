/*
 * Exercises the updater from its pure decisions to the start of an installer, against a scripted
 * loopback host and a temporary home. checkNow reads the manifest, downloads the named installer,
 * compares its digest and leaves pending.json in the updates folder; _apply and restartNow later
 * read that record, verify it again and hand the installer to the launcher, leaving attempt.json
 * after a start that worked. The updater, the running build, the platform profile and the online
 * addresses are process-wide, so the fixture sets them before each test and resets them
 * afterwards. A test of the apply step first needs a pending record, which pending16 makes through
 * a real check.
 */
#include "platform/desktop/platform_profile.h"
#include "platform/net/online_addresses.h"
#include "platform/time/clock.h"
#include "state/online/auto_updater.h"
#include "support/debug_lines.h"
#include "support/fake_cloud.h"
#include "support/test_env.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace tavrin::state {
namespace {

using test::FakeDownloadHost;

QString q(const char* s) { return QString::fromUtf8(s); }

TEST(AutoUpdatePlan, ReadsBuildsNamesAndDigestsStrictly)
{
    struct Number {
        const char* text;
        std::optional<qint64> numberIn, buildOf;
    };
    // The two readers are not interchangeable. numberIn takes the digits after the last plus, so
    // "1+2+3" gives 3, but spaces spoil it. buildOf wants a single plus and trims, so it refuses
    // "1+2+3" and reads "1.0+ 17 " as 17. Neither accepts a bare "16".
    const Number numbers[] = {
        {"1.3.2+15", 15, 15},     {"1.3.3+16", 16, 16},     {"16", std::nullopt, std::nullopt},
        {"1.0+", std::nullopt, std::nullopt}, {"1+2+3", 3, std::nullopt}, {"1.0+ 17 ", std::nullopt, 17},
        {"1.0+x", std::nullopt, std::nullopt},
    };
    for (const Number& n : numbers) {
        EXPECT_EQ(InstallFacts::numberIn(q(n.text)), n.numberIn) << n.text;
        EXPECT_EQ(AutoUpdatePlan::buildOf(q(n.text)), n.buildOf) << n.text;
    }
    EXPECT_EQ(AutoUpdatePlan::buildOf(std::nullopt), std::nullopt);

    struct Name {
        const char* manifest;
        std::optional<QString> installer;
    };
    // A name is returned exactly as written, and its extension may be in either case. Path parts,
    // spaces, another extension or a value of the wrong type give null and do not throw, so a
    // manifest cannot steer the download to a place outside the folder.
    const Name names[] = {
        {R"({"files":{"windows":"Setup-16.EXE"}})", q("Setup-16.EXE")},
        {R"({"files":{"windows":"tavrix_1.3.3.exe"}})", q("tavrix_1.3.3.exe")},
        {R"({"files":{"windows":"../x.exe"}})", std::nullopt},
        {R"({"files":{"windows":"a b.exe"}})", std::nullopt},
        {R"({"files":{"windows":"setup.msi"}})", std::nullopt},
        {R"({"files":{"windows":7}})", std::nullopt},
        {R"({"files":"setup.exe"})", std::nullopt},
        {R"([1])", std::nullopt},
    };
    for (const Name& n : names)
        EXPECT_EQ(AutoUpdatePlan::installerIn(json::parse(n.manifest)), n.installer) << n.manifest;
    // The name has 117 letters and ".exe", 121 characters in all. Its characters and extension are
    // fine, so length alone is the reason for the refusal.
    EXPECT_EQ(AutoUpdatePlan::installerIn(json::parse(QByteArray(R"({"files":{"windows":")") + QByteArray(117, 'a') +
                                                      R"(.exe"}})")),
              std::nullopt);

    const QString digest = QString(64, u'a');
    // The digest is the first word of the checksum text. White space before it, a file name after
    // it and the case of the letters on either side make no difference.
    EXPECT_TRUE(AutoUpdatePlan::checksumMatches(QString(64, u'A') + q("  Setup-16.exe\n"), digest));
    EXPECT_TRUE(AutoUpdatePlan::checksumMatches(q("\n ") + digest, digest.toUpper()));
    // Both sides are the same 63 characters, so a plain comparison would accept them; a digest
    // must also have its full 64.
    EXPECT_FALSE(AutoUpdatePlan::checksumMatches(QString(63, u'a'), digest.left(63)));
    EXPECT_FALSE(AutoUpdatePlan::checksumMatches(q(""), digest));
    EXPECT_FALSE(AutoUpdatePlan::checksumMatches(QString(64, u'b'), digest));
}

TEST(AutoUpdatePlan, OnlyTheInstalledProgramIsEligibleAndRetriesWaitADay)
{
    struct Case {
        std::optional<qint64> build;
        const char* path;
        bool eligible;
    };
    // Three things are needed: a known build number, a file named tavrix.exe in either case, and a
    // folder outside WindowsApps. Each refused row breaks at least one of them.
    const Case cases[] = {
        {15, R"(C:\Program Files\Tavrin\tavrix.exe)", true},
        {15, R"(C:\Users\a\AppData\Local\Programs\Tavrin\TAVRIX.EXE)", true},
        {15, R"(C:\Program Files\WindowsApps\Tavrin_1.3.2\tavrix.exe)", false},
        {15, R"(C:\Program Files\Tavrin\tavrix2.exe)", false},
        {std::nullopt, R"(C:\Program Files\Tavrin\tavrix.exe)", false},
        {15, "/usr/bin/tavrix", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AutoUpdatePlan::eligible(c.build, q(c.path)), c.eligible) << c.path;

    const DateTime now = DateTime::local(2025, 3, 11, 8, 0);
    const DateTime dayAgo = DateTime::fromMicrosecondsSinceEpoch(now.microsecondsSinceEpoch() - 86'400'000'000);
    // The day is inclusive: at exactly 86,400,000,000 microseconds a retry is still refused, and
    // one microsecond more allows it.
    const DateTime justOver = DateTime::fromMicrosecondsSinceEpoch(dayAgo.microsecondsSinceEpoch() - 1);
    const DateTime hoursAgo = DateTime::fromMicrosecondsSinceEpoch(now.microsecondsSinceEpoch() - 23 * 3'600'000'000LL);
    // The arguments are the time of the last attempt, the build it was for, the build on offer and
    // the present time. Only an attempt for the same build blocks, so a failed 15 does not hold
    // back 16, and a record lacking its time or its build blocks nothing.
    EXPECT_FALSE(AutoUpdatePlan::mayAttempt(hoursAgo, 16, 16, now));
    EXPECT_FALSE(AutoUpdatePlan::mayAttempt(dayAgo, 16, 16, now));
    EXPECT_TRUE(AutoUpdatePlan::mayAttempt(justOver, 16, 16, now));
    EXPECT_TRUE(AutoUpdatePlan::mayAttempt(hoursAgo, 15, 16, now));
    EXPECT_TRUE(AutoUpdatePlan::mayAttempt(std::nullopt, 16, 16, now));
    EXPECT_TRUE(AutoUpdatePlan::mayAttempt(hoursAgo, std::nullopt, 16, now));
}

// The installed Windows program on a loopback download host, its updates
// folder under a temporary LOCALAPPDATA.
class UpdaterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AutoUpdater::resetForTests();
        install(q(R"(C:\Program Files\Tavrin\tavrix.exe)"));
        net::OnlineAddresses addresses;
        addresses.downloadHost = host.base();
        net::OnlineAddresses::install(addresses);
    }
    // This runs while the fixture's members still exist. The installed profile holds a launcher
    // that points back at the fixture, so it has to be replaced before they are destroyed.
    void TearDown() override
    {
        AutoUpdater::resetForTests();
        // A plain nullopt removes the override, and the real build 15 counts again. An empty
        // optional of qint64 is something else: an override that says the build is unknown.
        InstallFacts::setRunningBuildForTests(std::nullopt);
        desktop::PlatformProfile::install(desktop::PlatformProfile::linuxProfile());
        net::OnlineAddresses::install(net::OnlineAddresses{});
    }
    void install(const QString& executable)
    {
        desktop::PlatformProfile profile = desktop::PlatformProfile::windowsProfile();
        profile.setExecutablePath(executable);
        const QString local = home.path() + q("/Local");
        // The profile keeps this function after install returns, so the path is captured by value.
        // Every other variable reads as unset, which keeps the real environment out of the tests.
        profile.setEnvironment([local](const QString& name) -> std::optional<QString> {
            if (name == QLatin1String("LOCALAPPDATA"))
                return local;
            return std::nullopt;
        });
        // Nothing is started. The command is recorded as one line joined with spaces, and
        // launcherWorks is read at the moment of the call, so a test can make the next start fail.
        profile.setLauncher([this](const QString& program, const QStringList& arguments) {
            launched.append(program + u' ' + arguments.join(u' '));
            return launcherWorks;
        });
        desktop::PlatformProfile::install(std::move(profile));
    }
    // The path is spelled out here and not taken from the updater, so the file checks also prove
    // where the updater writes.
    QString folder() const { return home.path() + q("/Local/Tavrin Pro/updates"); }
    QString file(const char* name) const { return folder() + u'/' + q(name); }
    // A file that cannot be opened reads as empty, so comparing with expected text also proves
    // that the file exists.
    static QByteArray read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void write(const QString& path, const QByteArray& bytes)
    {
        // Tests place files before any check has run, when the updates folder may not exist yet.
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Build 16 downloaded and recorded as pending.
    void offer16(const QByteArray& bytes = "installer 16")
    {
        // This only prepares the host's answers; nothing is fetched before checkNow. The capital
        // extension is deliberate input: the file on disk must keep the manifest's spelling.
        host.manifest(R"({"build":"1.3.3+16","files":{"windows":"Setup-16.EXE"}})");
        host.installer("Setup-16.EXE", bytes);
    }
    // Going through a real check gives a record whose path and digest are right, so a test can
    // then spoil exactly one thing.
    void pending16()
    {
        offer16();
        test::await(AutoUpdater::checkNow());
        ASSERT_EQ(AutoUpdater::ready().value(), 16);
    }
    void attempt(qint64 build, const DateTime& at)
    {
        // This is the form the updater writes itself, with the time as ISO text.
        write(file("attempt.json"),
              QByteArray(R"({"build":)") + QByteArray::number(build) + R"(,"at":")" + at.toIso8601().toUtf8() + "\"}");
    }

    test::TempHome home;
    // Time stands still, so the age of an attempt and the time written in attempt.json can be
    // compared exactly.
    ScopedClock clock{DateTime::local(2025, 3, 11, 8, 0)};
    FakeDownloadHost host;
    QStringList launched;
    bool launcherWorks = true;
};

TEST_F(UpdaterTest, ANewerBuildIsDownloadedVerifiedAndRecorded)
{
    // Three leftovers: an older installer that must go, a partial file under the coming name whose
    // bytes must not end up in the new installer, and a stranger's file that must stay.
    write(file("Setup-15.exe"), "old");
    write(file("Setup-16.EXE.part"), "stale part");
    write(file("notes.txt"), "keep");
    offer16();
    test::await(AutoUpdater::checkNow());

    EXPECT_EQ(read(file("Setup-16.EXE")), QByteArray("installer 16"));
    EXPECT_FALSE(QFile::exists(file("Setup-15.exe")));
    EXPECT_TRUE(QFile::exists(file("notes.txt")));
    EXPECT_EQ(AutoUpdater::ready().value(), 16);
    const QByteArray digest = FakeDownloadHost::digestOf("installer 16");
    // The record is compared byte for byte, so key order and the absence of spaces count as well
    // as the values.
    EXPECT_EQ(read(file("pending.json")), QByteArray(R"({"build":16,"path":")") + file("Setup-16.EXE").toUtf8() +
                                              R"(","sha256":")" + digest + R"("})");
    // Only the read bits of group and others are kept by the mask, and both must be off.
    EXPECT_EQ(QFile::permissions(folder()) & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());

    // The next check finds the record: nothing is fetched again.
    AutoUpdater::ready().set(std::nullopt);
    // The value was cleared by hand, so 16 can come back only from pending.json or a new download;
    // the count of one rules out the download.
    test::await(AutoUpdater::checkNow());
    EXPECT_EQ(AutoUpdater::ready().value(), 16);
    EXPECT_EQ(host.downloads("Setup-16.EXE"), 1);
}

TEST_F(UpdaterTest, ChecksThatFindNothingOrFailWriteNothing)
{
    struct Case {
        const char* manifest;
        int status;
        QByteArray digest; // empty: the honest one
        const char* line;  // the start of the one debug line; null: silent
    };
    // The first four rows are readable answers that offer nothing to install, so they pass
    // silently. A build given as the number 16 is a type error and is reported, unlike a build
    // that is absent. Only the last row gets as far as comparing a digest, and its downloaded file
    // must be gone afterwards.
    const Case cases[] = {
        {R"({"build":"1.3.2+15","files":{"windows":"Setup.exe"}})", 200, {}, nullptr},
        {R"({"build":"1.3.3+16","files":{"windows":"../x.exe"}})", 200, {}, nullptr},
        {R"({"build":"1.3.3+16","files":{"windows":"Setup.msi"}})", 200, {}, nullptr},
        {R"({"files":{"windows":"Setup.exe"}})", 200, {}, nullptr},
        {R"({"build":16,"files":{"windows":"Setup.exe"}})", 200, {}, "Tavrin: update check skipped — "},
        {R"({"build":"1.3.3+16",)", 200, {}, "Tavrin: update check skipped — "},
        {R"({"build":"1.3.3+16","files":{"windows":"Setup.exe"}})", 500, {}, "Tavrin: update check skipped — HTTP 500"},
        {R"({"build":"1.3.3+16","files":{"windows":"Setup.exe"}})", 200, QByteArray(64, 'f'),
         "Tavrin: downloaded update did not match its checksum; discarded"},
    };
    for (const Case& c : cases) {
        // A new collector for each row makes the count of exactly one line hold without clearing.
        test::DebugLines lines;
        host.clear();
        host.script("GET", "/pro/latest.json", {test::FakeReply{c.status, c.manifest}});
        host.installer("Setup.exe", "payload");
        // This comes after installer, which already offers the matching digest, so that the false
        // one takes its place.
        if (!c.digest.isEmpty())
            host.digest("Setup.exe", c.digest);
        test::await(AutoUpdater::checkNow());
        EXPECT_EQ(AutoUpdater::ready().value(), std::nullopt) << c.manifest;
        EXPECT_FALSE(QFile::exists(file("pending.json"))) << c.manifest;
        EXPECT_FALSE(QFile::exists(file("Setup.exe"))) << c.manifest;
        if (c.line) {
            ASSERT_EQ(lines.all.size(), 1) << c.manifest;
            EXPECT_TRUE(lines.all.first().startsWith(q(c.line))) << lines.all.first().toStdString();
        } else {
            EXPECT_TRUE(lines.all.isEmpty()) << c.manifest;
            // Silence is not enough for these rows: the check must also stop before asking for the
            // installer.
            EXPECT_EQ(host.downloads("Setup.exe"), 0) << c.manifest;
        }
    }
}

TEST_F(UpdaterTest, ACheckRunsOnceAtATimeAndOnlyForTheInstalledProgram)
{
    host.manifest(R"({"build":"1.3.3+16","files":{"windows":"Setup-16.exe"}})");
    // The delay keeps the first check busy long enough for a second one to start beside it.
    host.installer("Setup-16.exe", "slow installer", 300);
    bool done = false;
    // The coroutine uses its captures through this closure, so the closure is a named local that
    // lives until done is set; a temporary would be gone at the first suspension.
    auto first = [&]() -> Task<void> {
        co_await AutoUpdater::checkNow();
        done = true;
    };
    fireAndLog(q("first check"), first());
    // Waiting for the download request makes sure that the first check is in the middle of its
    // work when the second is called.
    ASSERT_TRUE(test::waitUntil([&] { return host.downloads("Setup-16.exe") == 1; }));
    EXPECT_TRUE(AutoUpdater::checking());
    const qsizetype before = host.requests().size();
    test::await(AutoUpdater::checkNow());
    // An unchanged count shows that the second call returned without asking the host anything.
    EXPECT_EQ(host.requests().size(), before);
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    EXPECT_EQ(AutoUpdater::ready().value(), 16);

    // A store copy, another executable name, a build without a number.
    for (const char* exe : {R"(C:\Program Files\WindowsApps\T\tavrix.exe)", R"(C:\T\tavrix2.exe)"}) {
        install(q(exe));
        host.clear();
        test::await(AutoUpdater::checkNow());
        EXPECT_TRUE(host.requests().isEmpty()) << exe;
        EXPECT_FALSE(test::await(AutoUpdater::_apply(true))) << exe;
    }
    install(q(R"(C:\T\tavrix.exe)"));
    // The path is eligible again, so the unknown build is now the only thing that can stop the
    // check.
    InstallFacts::setRunningBuildForTests(std::optional<qint64>());
    test::await(AutoUpdater::checkNow());
    EXPECT_TRUE(host.requests().isEmpty());
}

TEST_F(UpdaterTest, ApplyStartsTheVerifiedInstallerWithItsSwitches)
{
    pending16();
    EXPECT_TRUE(test::await(AutoUpdater::_apply()));
    EXPECT_EQ(launched, QStringList{file("Setup-16.EXE") + q(" /VERYSILENT /SUPPRESSMSGBOXES /NORESTART /CLOSEAPPLICATIONS /LOG")});
    EXPECT_EQ(read(file("attempt.json")), QByteArray(R"({"build":16,"at":"2025-03-11T08:00:00.000"})"));
    // Tried now: the automatic step waits a day; a user's request does not.
    EXPECT_FALSE(test::await(AutoUpdater::_apply()));
    EXPECT_TRUE(test::await(AutoUpdater::restartNow()));
    // The first start and the user's request make two; the refused automatic step in between added
    // none.
    EXPECT_EQ(launched.size(), 2);
}

TEST_F(UpdaterTest, AnAttemptBlocksTheSameBuildForADayInclusive)
{
    pending16();
    const qint64 now = clock.fixed().now().microsecondsSinceEpoch();
    struct Case {
        qint64 build;
        qint64 ageUs;
        bool starts;
    };
    // The age passes through the text in attempt.json, so the row one microsecond past the day
    // holds only if that text keeps microseconds.
    const Case cases[] = {
        {16, 23 * 3'600'000'000LL, false},
        {16, 86'400'000'000, false},
        {16, 86'400'000'001, true},
        {15, 3'600'000'000, true},
    };
    for (const Case& c : cases) {
        // The record is written anew for every row, since a start that works replaces it with one
        // for build 16 at the present time.
        attempt(c.build, DateTime::fromMicrosecondsSinceEpoch(now - c.ageUs));
        EXPECT_EQ(test::await(AutoUpdater::_apply()), c.starts) << c.build << " " << c.ageUs;
    }
    // An unreadable attempt record counts as none.
    write(file("attempt.json"), "{");
    // This start, like those in the rows above, uses the one pending record from the beginning:
    // starting an installer does not remove it.
    EXPECT_TRUE(test::await(AutoUpdater::_apply()));
}

TEST_F(UpdaterTest, ApplyClearsStaleOrUntrustedRecordsAndRefusesOddOnes)
{
    test::DebugLines lines;
    // Installed already: the record goes.
    pending16();
    // With 16 running, the pending 16 is no longer newer.
    InstallFacts::setRunningBuildForTests(std::optional<qint64>(16));
    EXPECT_FALSE(test::await(AutoUpdater::_apply()));
    EXPECT_FALSE(QFile::exists(file("pending.json")));
    EXPECT_EQ(AutoUpdater::ready().value(), std::nullopt);
    // Build 15 must count again, or the checks below would not find 16 newer and pending16 would
    // fail.
    InstallFacts::setRunningBuildForTests(std::nullopt);

    // The installer changed on disk, or the record points outside the folder.
    const QString outside = home.path() + q("/elsewhere/Setup-16.EXE");
    // The copy has the same bytes and so the same digest, which leaves its place as the only
    // ground for refusing it.
    write(outside, "installer 16");
    for (int i = 0; i < 3; ++i) {
        host.clear();
        AutoUpdater::ready().set(std::nullopt);
        // Each refusal deletes the record, so every round needs a new one before it is spoiled.
        pending16();
        if (i == 0)
            write(file("Setup-16.EXE"), "tampered");
        else if (i == 1)
            write(file("pending.json"), QByteArray(R"({"build":16,"path":")") + outside.toUtf8() + R"(","sha256":")" +
                                             FakeDownloadHost::digestOf("installer 16") + R"("})");
        else
            write(file("pending.json"), QByteArray(R"({"build":16,"path":")") + folder().toUtf8() +
                                             R"(/../../elsewhere/Setup-16.EXE","sha256":")" +
                                             FakeDownloadHost::digestOf("installer 16") + R"("})");
        EXPECT_FALSE(test::await(AutoUpdater::restartNow())) << i;
        EXPECT_FALSE(QFile::exists(file("pending.json"))) << i;
        EXPECT_EQ(AutoUpdater::ready().value(), std::nullopt) << i;
    }
    EXPECT_TRUE(launched.isEmpty());

    // A record of the wrong shape stays and is refused; broken JSON says so.
    write(file("pending.json"), R"({"build":"16","path":"x","sha256":"y"})");
    EXPECT_FALSE(test::await(AutoUpdater::restartNow()));
    // Valid JSON of the wrong shape is refused but kept, in contrast to the records above that
    // failed verification and were deleted.
    EXPECT_TRUE(QFile::exists(file("pending.json")));
    lines.all.clear();
    write(file("pending.json"), "{");
    EXPECT_FALSE(test::await(AutoUpdater::restartNow()));
    ASSERT_EQ(lines.all.size(), 1);
    EXPECT_TRUE(lines.all.first().startsWith(q("Tavrin: update could not be applied — ")));
    // A check treats it as absent and downloads afresh.
    test::await(AutoUpdater::checkNow());
    // The last refusal in the loop left this null, so the 16 comes from the new check.
    EXPECT_EQ(AutoUpdater::ready().value(), 16);
}

TEST_F(UpdaterTest, AFailedStartRestoresTheEarlierAttemptRecord)
{
    test::DebugLines lines;
    pending16();
    const DateTime old = DateTime::local(2025, 3, 1, 9, 0);
    attempt(15, old);
    const QByteArray before = read(file("attempt.json"));
    launcherWorks = false;
    install(q(R"(C:\Program Files\Tavrin\tavrix.exe)"));
    EXPECT_FALSE(test::await(AutoUpdater::restartNow()));
    // A start that failed must not count as an attempt, or the automatic step would be held back
    // from build 16 for a day.
    EXPECT_EQ(read(file("attempt.json")), before);
    // The download is still good, so the record and the offer stay for another try.
    EXPECT_TRUE(QFile::exists(file("pending.json")));
    EXPECT_EQ(AutoUpdater::ready().value(), 16);
    ASSERT_FALSE(lines.all.isEmpty());
    // Other lines may come earlier, so only the last one is compared.
    EXPECT_TRUE(lines.all.last().startsWith(q("Tavrin: update could not be applied — ")));

    // Without an earlier record, none is left behind.
    QFile::remove(file("attempt.json"));
    EXPECT_FALSE(test::await(AutoUpdater::_apply()));
    EXPECT_FALSE(QFile::exists(file("attempt.json")));
}

TEST(UpdatesFolder, IsPerUserAndNeverTheSharedTemporaryFolder)
{
    test::TempHome home;
    desktop::PlatformProfile profile = desktop::PlatformProfile::windowsProfile();
    // Every variable is unset, LOCALAPPDATA included, so the folder has to come from the fallback,
    // which must lie under the user's home.
    profile.setEnvironment([](const QString&) { return std::nullopt; });
    desktop::PlatformProfile::install(std::move(profile));
    const QString folder = AutoUpdater::updatesFolder();
    EXPECT_TRUE(folder.endsWith(q("/Tavrin Pro/updates"))) << folder.toStdString();
    EXPECT_TRUE(folder.startsWith(home.path())) << folder.toStdString();
    // There is no fixture to restore the profile here, so the test does it, and the check below
    // relies on it too.
    desktop::PlatformProfile::install(desktop::PlatformProfile::linuxProfile());
    // On Linux nothing is eligible.
    EXPECT_FALSE(AutoUpdater::_eligible());
}

} // namespace
} // namespace tavrin::state
