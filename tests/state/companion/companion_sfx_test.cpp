// The companion's blip: its volumes under the user's level and the alert's
// gap, the one copy on disk (whole, under its versioned name, never when
// silent), silence and a fresh try when the asset is missing, and the
// alerts of the reminder sweep blipping unless reminder sounds are off.
#include "state/companion/companion_sfx.h"

#include "audio/touch_sounds.h"
#include "platform/files/app_assets.h"
#include "platform/time/clock.h"
#include "platform/time/one_shot_timers.h"
#include "state/workspace/desktop_notifications.h"
#include "support/fake_clip_player.h"
#include "support/test_env.h"
#include "support/wait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tavrin;
using state::CompanionSfx;

namespace {

QString q(const char* s) { return QString::fromUtf8(s); }

// Notes each play with its volume and the time since the test began.
class TimedPlayer : public test::FakeClipPlayer {
    Q_OBJECT
public:
    // Keeps a reference to the clock, so the clock must outlive the player. The fixture owns it,
    // while the players die with the CompanionSfx made inside a test.
    explicit TimedPlayer(const QElapsedTimer& clock) : m_clock(clock) {}
    void play() override
    {
        // The volume is read at the moment of play, so each entry shows what that blip sounded
        // like even if the volume changes afterwards.
        FakeClipPlayer::play();
        plays.append({volume, m_clock.elapsed()});
    }
    QList<std::pair<double, qint64>> plays;

private:
    const QElapsedTimer& m_clock;
};

// Puts a real blip file into a temporary asset folder and starts the clock that the players' times
// refer to. Each test has its own home folder, so no copy from an earlier test is found.
class CompanionSfxTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(assets.isValid());
        writeBlip(audio::companionBlipWav());
        files::setAppAssetFolder(assets.path());
        clock.start();
    }
    void TearDown() override
    {
        // The instance is a plain pointer to an object that lives in the test body. A failed
        // assertion can leave that body early, so the pointer is cleared here as well.
        CompanionSfx::setInstanceForTests(nullptr);
        files::setAppAssetFolder({});
    }

    void writeBlip(const QByteArray& bytes)
    {
        QDir(assets.path()).mkpath(q("companion/sfx"));
        QFile f(QDir(assets.path()).filePath(q("companion/sfx/blip.wav")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    void removeBlipAsset() { QFile::remove(QDir(assets.path()).filePath(q("companion/sfx/blip.wav"))); }

    // The factory runs when the sfx first needs a player, so an empty players list means that no
    // blip got that far. The pointers collected there belong to the returned object and die with
    // it.
    std::unique_ptr<CompanionSfx> makeSfx(double level)
    {
        auto sfx = std::make_unique<CompanionSfx>([this] {
            auto player = std::make_unique<TimedPlayer>(clock);
            players.append(player.get());
            return std::unique_ptr<media::ClipPlayer>(std::move(player));
        });
        sfx->setLevel(level);
        return sfx;
    }

    QString blipCopy() const { return QDir(home.appSupport()).filePath(q("sfx/v3-blip.wav")); }
    // Reads the first player only and gives an empty list while there is none. Blips of a second
    // sfx in the same test do not show up here.
    QList<std::pair<double, qint64>> plays() const { return players.isEmpty() ? decltype(plays()){} : players[0]->plays; }

    test::TempHome home;
    QTemporaryDir assets;
    QElapsedTimer clock;
    QList<TimedPlayer*> players;
};

TEST_F(CompanionSfxTest, AnAlertBlipsTwiceAGapApartAndAKeyQuieter)
{
    auto sfx = makeSfx(0.8);
    test::await(sfx->notify());
    // The second blip may come after notify() is done, so the test waits for it and then checks
    // that there are exactly two.
    ASSERT_TRUE(test::waitUntil([&] { return plays().size() >= 2; }));
    ASSERT_EQ(players.size(), 1);
    const auto alert = plays();
    ASSERT_EQ(alert.size(), 2);
    // At level 0.8 the first blip is 0.8 × 0.28 = 0.224. The second is softer by a further factor
    // of 0.8, which gives 0.1792.
    EXPECT_NEAR(alert[0].first, 0.224, 1e-9);
    EXPECT_NEAR(alert[1].first, 0.1792, 1e-9);
    EXPECT_GE(alert[1].second - alert[0].second, CompanionSfx::kAlertGapMs);
    EXPECT_LT(alert[1].second - alert[0].second, 2000);

    test::await(sfx->typing());
    ASSERT_EQ(plays().size(), 3);
    // A key press uses a smaller factor than an alert: 0.8 × 0.12 = 0.096.
    EXPECT_NEAR(plays()[2].first, 0.096, 1e-9);
    // One player, one load: later blips restart the same file.
    EXPECT_EQ(players.size(), 1);
    EXPECT_EQ(players[0]->calls.filter(q("load ")), QStringList{q("load ") + blipCopy()});
    EXPECT_FALSE(players[0]->looping);

    // A level above 1 still plays at most at full loudness.
    sfx->setLevel(5);
    test::await(sfx->play(0.5));
    // The cap applies to the product: 5 × 0.5 = 2.5 is cut to 1.0. Cutting the level to 1 first
    // would have given 0.5.
    EXPECT_DOUBLE_EQ(plays().last().first, 1.0);
}

// Tests the two ways to silence separately: first level 0 with the switches untouched, then an
// audible level with both switches off. Turning typing back on alone must bring one blip.
TEST_F(CompanionSfxTest, SwitchesAndALevelOfZeroKeepItSilent)
{
    auto sfx = makeSfx(0.0);
    test::await(sfx->notify());
    test::await(sfx->typing());
    EXPECT_TRUE(players.isEmpty());
    // Looks at the folder and not just the file, so even creating an empty sfx folder at level 0
    // would fail.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(blipCopy()).path())) << "nothing copied at level 0";

    sfx->setLevel(0.55);
    sfx->setNotifyOn(false);
    sfx->setTypingOn(false);
    test::await(sfx->notify());
    test::await(sfx->typing());
    EXPECT_TRUE(plays().isEmpty());
    sfx->setTypingOn(true);
    test::await(sfx->typing());
    ASSERT_EQ(plays().size(), 1);
    // 0.55 × 0.12 = 0.066, the same key factor as at the higher level.
    EXPECT_NEAR(plays()[0].first, 0.066, 1e-9);
}

TEST_F(CompanionSfxTest, TheFirstBlipLeavesOneWholeCopyThatLaterBlipsReuse)
{
    auto sfx = makeSfx(0.55);
    test::await(sfx->typing());
    QFile copy(blipCopy());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), audio::companionBlipWav());
    copy.close();
    // The folder holds the final name and nothing else, so no partly written helper file may stay
    // behind.
    EXPECT_EQ(QDir(QFileInfo(blipCopy()).path()).entryList(QDir::Files), QStringList{q("v3-blip.wav")});

    // Deleted during the run: not noticed, not copied again, the blip goes
    // to the same path (and the player is silent).
    ASSERT_TRUE(QFile::remove(blipCopy()));
    test::await(sfx->typing());
    EXPECT_FALSE(QFileInfo::exists(blipCopy()));
    EXPECT_EQ(plays().size(), 2);

    // The next run copies it again.
    auto nextRun = makeSfx(0.55);
    test::await(nextRun->typing());
    EXPECT_TRUE(QFileInfo::exists(blipCopy()));
}

// The failure must not be remembered: the same sfx object stays silent while the asset is gone and
// blips once the file is back, without being made anew.
TEST_F(CompanionSfxTest, AMissingAssetIsSilentAndTriedAgainAtTheNextBlip)
{
    removeBlipAsset();
    auto sfx = makeSfx(0.55);
    test::await(sfx->typing());
    EXPECT_FALSE(sfx->_fileFor());
    EXPECT_TRUE(plays().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(blipCopy()));

    writeBlip(audio::companionBlipWav());
    test::await(sfx->typing());
    EXPECT_EQ(plays().size(), 1);
    EXPECT_TRUE(QFileInfo::exists(blipCopy()));
}

// Runs the reminder sweep with the sfx installed as the shared instance, once with its notify
// switch on and once off. The alert must be listed both times; the switch decides the sound and
// nothing else.
TEST_F(CompanionSfxTest, TheSweepsAlertBlipsUnlessReminderSoundsAreOff)
{
    const DateTime now = DateTime::local(2025, 3, 10, 13, 55, 5);
    ScopedClock fixed{now};
    data::TaskBlock task;
    task.id = q("t1");
    task.rootTaskId = task.id;
    task.title = q("Dentist");
    // The start is 4 minutes 55 seconds after the fixed time of 13:55:05, and the alert's title
    // below gives that as 5 minutes.
    task.start = DateTime::local(2025, 3, 10, 14, 0, 0);
    task.end = DateTime::local(2025, 3, 10, 14, 20, 0);
    task.createdAt = DateTime::local(2025, 3, 9, 14, 0, 0);
    task.updatedAt = task.createdAt;
    task.state = q("upcoming");

    struct Case {
        bool reminderSounds;
        int blips;
    };
    for (const Case& c : {Case{true, 2}, Case{false, 0}}) {
        // The pointers from the previous round belong to an sfx that has already been destroyed,
        // and plays() would read the first of them.
        players.clear();
        auto sfx = makeSfx(0.8);
        sfx->setNotifyOn(c.reminderSounds);
        CompanionSfx::setInstanceForTests(sfx.get());
        auto service = std::make_shared<state::DesktopNotificationService>(
            nullptr, std::make_shared<ManualOneShotTimers>(), UuidSource::counting());
        // The first sweep only learns what is due; the next one shows it.
        test::await(service->sweep({}, true, {}, {}, now, {}));
        test::await(service->sweep({task}, true, {}, {}, now, {}));
        ASSERT_EQ(service->alertList().size(), 1) << c.reminderSounds;
        EXPECT_EQ(service->alertList()[0].title, q("In 5 minutes \u2014 Dentist"));
        // Leaves time for the second blip of the alert. In the silent case the same wait gives an
        // unwanted blip the chance to show up.
        test::drainEvents(300);
        EXPECT_EQ(plays().size(), c.blips) << c.reminderSounds;
        // Must happen before the round ends, since sfx is destroyed there and the shared pointer
        // would be left behind.
        CompanionSfx::setInstanceForTests(nullptr);
    }
}

} // namespace

#include "companion_sfx_test.moc"
