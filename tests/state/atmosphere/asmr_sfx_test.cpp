// The touch sound player: gains under the user's level, the pool of four
// players taken in turn, the copies on disk (whole or not at all), silence
// when off or when an asset is missing, and the done counter, also through a
// task completed in the repository.
#include "state/atmosphere/asmr_sfx.h"

#include "audio/touch_sounds.h"
#include "platform/files/app_assets.h"
#include "state/repository/database_provider.h"
#include "state/repository/repository_fixture.h"
#include "state/repository/task_repository_fields.h"
#include "state/repository/task_repository_provider.h"
#include "support/fake_clip_player.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace tavrin;
using state::AsmrSfx;
using test::FakeClipPlayer;

namespace {

// An asset folder of the real sounds, a home to copy them into, and a sound
// player whose players are fakes the test can read.
class AsmrSfxTest : public testing::Test {
protected:
    // The assets are the real generated WAVs, one for each stem, written before the app's asset
    // folder is pointed at them. Tests can then remove or rewrite a single file without touching
    // anything outside the temporary folder.
    void SetUp() override
    {
        ASSERT_TRUE(assets.isValid());
        QDir(assets.path()).mkpath(QStringLiteral("sfx"));
        for (const QString& stem : audio::touchSoundStems())
            writeAsset(stem, audio::touchSoundWav(stem));
        files::setAppAssetFolder(assets.path());
    }
    // The asset folder is a setting outside the fixture, so it is cleared here, before the
    // temporary folder it names is deleted with the members.
    void TearDown() override { files::setAppAssetFolder({}); }

    // Replaces a file that is already there. A failed ASSERT leaves this helper but not the test
    // that called it.
    void writeAsset(const QString& stem, const QByteArray& bytes)
    {
        QFile f(QDir(assets.path()).filePath(QStringLiteral("sfx/") + stem + QStringLiteral(".wav")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    std::unique_ptr<AsmrSfx> makeSfx()
    {
        // The factory hands ownership to the AsmrSfx and keeps a bare pointer for reading. Those
        // pointers dangle once that AsmrSfx is gone, which is why tests that make several clear
        // the list first.
        return std::make_unique<AsmrSfx>([this] {
            auto player = std::make_unique<FakeClipPlayer>();
            players.append(player.get());
            return std::unique_ptr<media::ClipPlayer>(std::move(player));
        });
    }

    QString sfxFolder() const { return QDir(home.appSupport()).filePath(QStringLiteral("sfx")); }

    test::TempHome home;
    QTemporaryDir assets;
    QList<FakeClipPlayer*> players;
};

TEST_F(AsmrSfxTest, EachSoundPlaysItsGainUnderTheUserLevel)
{
    // volume is the user's level and expected is what the player must get: the sound's own gain
    // times that level. A prefix ending in an underscore leaves open which numbered variant was
    // picked.
    struct Case {
        const char* name;
        std::function<void(AsmrSfx&)> play;
        const char* prefix;
        double volume;
        double expected;
    };
    // Pop at level 0.8 gives 0.44, a gain of 0.55; chime at 0.55 gives 0.22, a gain of 0.4. The
    // last case shows that the product is what is held at 1: thunder's 0.6 times 3.0 is 1.8,
    // played at 1.0, whereas holding the level first would give 0.6.
    const Case cases[] = {
        {"pop", [](AsmrSfx& s) { test::await(s.pop()); }, "asmr2-pop_", 0.8, 0.44},
        {"thunder", [](AsmrSfx& s) { test::await(s.thunder()); }, "asmr2-thunder.wav", 0.8, 0.48},
        {"done", [](AsmrSfx& s) { s.done(); }, "asmr2-done.wav", 0.8, 0.4},
        {"chime", [](AsmrSfx& s) { test::await(s.chime()); }, "asmr2-chime_", 0.55, 0.22},
        {"thunder at full level", [](AsmrSfx& s) { test::await(s.thunder()); }, "asmr2-thunder.wav", 1.0, 0.6},
        {"crunch", [](AsmrSfx& s) { test::await(s.crunch()); }, "asmr2-crunch_", 1.0, 0.5},
        {"crackle", [](AsmrSfx& s) { test::await(s.crackle()); }, "asmr2-crackle_", 1.0, 0.5},
        {"drip", [](AsmrSfx& s) { test::await(s.drip()); }, "asmr2-drip_", 1.0, 0.5},
        {"a level above 1 is held at 1", [](AsmrSfx& s) { test::await(s.thunder()); }, "asmr2-thunder.wav", 3.0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        players.clear();
        auto sfx = makeSfx();
        sfx->setVolume(c.volume);
        c.play(*sfx);
        // One sound makes one player: the pool grows as it is needed and is not filled up front.
        ASSERT_EQ(players.size(), 1);
        EXPECT_NEAR(players[0]->volume, c.expected, 1e-9);
        // The first call is left unchecked; what counts is that the load comes before the play and
        // nothing follows it.
        ASSERT_EQ(players[0]->calls.size(), 3);
        EXPECT_TRUE(players[0]->calls[1].startsWith(QStringLiteral("load ") + sfxFolder() + QStringLiteral("/") +
                                                    QString::fromUtf8(c.prefix)))
            << players[0]->calls[1].toStdString();
        EXPECT_EQ(players[0]->calls[2], QStringLiteral("play"));
    }
}

TEST_F(AsmrSfxTest, QuickSoundsTakeThePoolOfFourInTurn)
{
    auto sfx = makeSfx();
    for (int i = 0; i < 7; ++i)
        test::await(sfx->chime());
    // Seven chimes make no fifth player: once the pool is full, the sounds go back to the players
    // already made.
    ASSERT_EQ(players.size(), AsmrSfx::kPoolSize);
    QList<int> plays;
    for (FakeClipPlayer* p : players)
        plays.append(int(p->calls.count(QStringLiteral("play"))));
    // Players 1, 2, 3, 4, 1, 2, 3.
    EXPECT_EQ(plays, (QList<int>{2, 2, 2, 1}));
}

TEST_F(AsmrSfxTest, TheFirstPlayLeavesAWholeCopyAndNoPartFile)
{
    auto sfx = makeSfx();
    // fileFor takes the asset key and returns the path of the copy on disk, making it if needed;
    // no player takes part.
    const auto path = sfx->fileFor(QStringLiteral("sfx/drip_1.wav"));
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, QDir(sfxFolder()).filePath(QStringLiteral("asmr2-drip_1.wav")));
    QFile copy(*path);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), audio::touchSoundWav(QStringLiteral("drip_1")));
    // Lists the whole folder, so a temporary file left over from writing the copy would show up as
    // a second entry.
    EXPECT_EQ(QDir(sfxFolder()).entryList(QDir::Files), QStringList{QStringLiteral("asmr2-drip_1.wav")});

    // A copy cut short by an earlier run (no more than a header) is made again.
    auto later = makeSfx();
    QFile cut(QDir(sfxFolder()).filePath(QStringLiteral("asmr2-pop_0.wav")));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    // 44 bytes is the length of a plain WAV header with no samples after it. The file exists, so a
    // check for existence alone would accept it and play nothing.
    cut.write(QByteArray(44, '\0'));
    cut.close();
    ASSERT_TRUE(later->fileFor(QStringLiteral("sfx/pop_0.wav")));
    // The size is read from disk again after fileFor, so it shows that the short file was replaced
    // by the full sound.
    EXPECT_EQ(QFileInfo(cut.fileName()).size(), audio::touchSoundWav(QStringLiteral("pop_0")).size());
}

TEST_F(AsmrSfxTest, OffOrSilentPlaysNothingAndCopiesNothingYetDoneStillCounts)
{
    struct Case {
        const char* name;
        bool enabled;
        double volume;
    };
    // NaN needs its own case: comparisons such as volume <= 0 are false for it, so a simple test
    // for silence would let it through.
    for (const Case& c : {Case{"disabled", false, 0.55}, Case{"level 0", true, 0.0}, Case{"level NaN", true, NAN}}) {
        SCOPED_TRACE(c.name);
        players.clear();
        auto sfx = makeSfx();
        sfx->setEnabled(c.enabled);
        sfx->setVolume(c.volume);
        int heard = 0;
        // Connected before any sound is asked for, so heard holds the count sent with done's
        // signal.
        QObject::connect(sfx.get(), &AsmrSfx::taskDoneChanged, [&](int n) { heard = n; });
        test::await(sfx->chime());
        test::await(sfx->thunder());
        sfx->done();
        // Being off is decided before the pool is touched, so not even an idle player is made.
        EXPECT_TRUE(players.isEmpty());
        // The folder may exist, but it must hold nothing. All three cases share one home, so a
        // copy made by an earlier case would fail here too.
        EXPECT_FALSE(QDir(sfxFolder()).exists() && !QDir(sfxFolder()).isEmpty());
        // The counter belongs to the AsmrSfx and starts from zero with each new one, so it is 1 in
        // all three cases. Chime and thunder do not raise it.
        EXPECT_EQ(sfx->taskDone(), 1);
        EXPECT_EQ(heard, 1);
    }
}

TEST_F(AsmrSfxTest, AMissingAssetIsSilentAndTriedAgain)
{
    QFile::remove(QDir(assets.path()).filePath(QStringLiteral("sfx/thunder.wav")));
    auto sfx = makeSfx();
    test::await(sfx->thunder());
    // The file is looked for before a player is made, so a missing asset costs no place in the
    // pool.
    EXPECT_TRUE(players.isEmpty());
    EXPECT_FALSE(QFile::exists(QDir(sfxFolder()).filePath(QStringLiteral("asmr2-thunder.wav"))));

    writeAsset(QStringLiteral("thunder"), audio::touchSoundWav(QStringLiteral("thunder")));
    // The same AsmrSfx is asked again: a failed copy is not remembered, and the sound plays as
    // soon as its asset is there.
    test::await(sfx->thunder());
    ASSERT_EQ(players.size(), 1);
    EXPECT_EQ(players[0]->calls.last(), QStringLiteral("play"));

    // A key that climbs out of the asset folder is no asset.
    EXPECT_FALSE(files::readAppAsset(QStringLiteral("../sfx/thunder.wav")));
    EXPECT_FALSE(files::readAppAsset(QStringLiteral("/etc/passwd")));
    EXPECT_FALSE(files::readAppAsset(QString()));
}

TEST_F(AsmrSfxTest, EverySoundIsAShortMonoWav)
{
    ASSERT_EQ(audio::touchSoundStems().size(), 17);
    for (const QString& stem : audio::touchSoundStems()) {
        SCOPED_TRACE(stem.toStdString());
        const QByteArray wav = audio::touchSoundWav(stem);
        // One second is 2 * 22050 bytes of 16-bit mono, so the limits are 2249 and 176444 bytes
        // with the header. The lower one is an ASSERT because the loop below needs samples to
        // read.
        ASSERT_GT(wav.size(), 44 + 2 * 22050 / 20); // more than 50 ms
        EXPECT_LT(wav.size(), 44 + 2 * 22050 * 4);  // less than 4 s
        EXPECT_EQ(wav.left(4), QByteArray("RIFF"));
        // Not silence: some sample reaches a tenth of full scale.
        const auto* samples = reinterpret_cast<const qint16*>(wav.constData() + 44);
        int peak = 0;
        // Samples are widened to int before abs, since -32768 has no positive counterpart in 16
        // bits.
        for (qsizetype i = 0; i < (wav.size() - 44) / 2; ++i)
            peak = std::max(peak, std::abs(int(samples[i])));
        EXPECT_GT(peak, 3276);
    }
    // An unknown stem gives an empty array, not an error.
    EXPECT_TRUE(audio::touchSoundWav(QStringLiteral("chime_4")).isEmpty());
}

// Works without the asset folder of the other fixture, because the counter rises whether or not a
// sound can be played.
class AsmrSfxRepositoryTest : public test::RepoTest {};

TEST_F(AsmrSfxRepositoryTest, CompletingOneTaskThroughTheAppRepositoryRaisesTheCounterOnce)
{
    // Shared, because the container holds it as the repository's CompletionSound while the test
    // reads the counter from the same object.
    auto sfx = std::make_shared<AsmrSfx>([] { return std::make_unique<FakeClipPlayer>(); });
    ProviderContainer container({state::databaseProvider.overrideWithValue(db),
                                 state::completionSoundProvider.overrideWithValue(
                                     std::shared_ptr<state::CompletionSound>(sfx))});
    auto repository = container.read(state::taskRepositoryProvider);
    put(QStringLiteral("t"), at(9), at(10));
    ASSERT_TRUE(wait(repository->complete(QStringLiteral("t"))));
    EXPECT_EQ(sfx->taskDone(), 1);
    wait(repository->complete(QStringLiteral("t"))); // already completed: no second sound
    EXPECT_EQ(sfx->taskDone(), 1);
    // Ends the providers while the fixture's database is still open.
    container.dispose();
}

} // namespace
