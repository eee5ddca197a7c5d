// The ambient loop over fake players on a hand-driven clock: a WAV loops in
// one player; a longer MP3 crossfades into a fresh start 3.2 s before its
// end on equal-power curves, and every pass ends in the next crossfade; a
// short one loops natively; pause freezes a fade; only the last start plays.
#include "state/atmosphere/ambient_sound_engine.h"

#include "support/fake_clip_player.h"
#include "support/wait.h"

#include <QCoroTimer>

#include <gtest/gtest.h>

#include <cmath>

using namespace tavrin;
using state::RealAmbientSoundEngine;
using test::FakeClipPlayer;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

class EngineTest : public testing::Test {
protected:
    std::shared_ptr<RealAmbientSoundEngine> makeEngine(qint64 durationMs)
    {
        return std::make_shared<RealAmbientSoundEngine>(
            [this, durationMs] {
                auto p = std::make_unique<FakeClipPlayer>();
                p->setDuration(durationMs);
                players.append(p.get());
                return std::unique_ptr<media::ClipPlayer>(std::move(p));
            },
            poll, fade, [this](models::AmbientSound sound) -> Task<std::optional<QString>> {
                if (!files.contains(sound))
                    co_return std::nullopt;
                co_return files.value(sound);
            });
    }

    // 50 ms of the clock: the players move on, then the timers whose
    // period ends now fire (a fade the poll starts has its first step a
    // period later).
    void step50()
    {
        elapsed += 50;
        for (FakeClipPlayer* p : players)
            p->advance(50);
        if (elapsed % 100 == 0)
            fade->fire();
        if (elapsed % 150 == 0)
            poll->fire();
    }
    void runUntil(qint64 ms)
    {
        while (elapsed < ms)
            step50();
    }

    std::shared_ptr<ManualTicker> poll = std::make_shared<ManualTicker>();
    std::shared_ptr<ManualTicker> fade = std::make_shared<ManualTicker>();
    QHash<models::AmbientSound, QString> files{{models::AmbientSound::rain, s("/sounds/rain.v2.mp3")},
                                               {models::AmbientSound::lofiRain, s("/sounds/lofi_rain.v2.wav")}};
    QList<FakeClipPlayer*> players;
    qint64 elapsed = 0;
};

TEST_F(EngineTest, AWavLoopsInOnePlayerWithoutTimersAndTakesVolumeAtOnce)
{
    auto engine = makeEngine(20000);
    test::await(engine->start(models::AmbientSound::lofiRain, 0.5));
    ASSERT_EQ(players.size(), 2);
    EXPECT_TRUE(engine->active());
    EXPECT_TRUE(players[0]->looping);
    EXPECT_TRUE(players[0]->playing());
    EXPECT_FALSE(players[1]->playing());
    EXPECT_EQ(poll->running(), 0u);
    runUntil(45000); // past two wraps
    EXPECT_TRUE(players[0]->playing());
    EXPECT_FALSE(players[1]->playing());
    engine->setVolume(0.3);
    EXPECT_DOUBLE_EQ(players[0]->volume, 0.3);
    // Out of range is clamped, also while nothing plays.
    engine->setVolume(7);
    EXPECT_DOUBLE_EQ(players[0]->volume, 1.0);
    engine->setVolume(-0.2);
    EXPECT_DOUBLE_EQ(players[0]->volume, 0.0);
}

TEST_F(EngineTest, ATenSecondMp3CrossfadesFromThe46thPollOnEqualPowerCurves)
{
    auto engine = makeEngine(10000);
    test::await(engine->start(models::AmbientSound::rain, 0.5));
    state::RealAmbientPlayer& pair = engine->players();
    FakeClipPlayer* a = players[0];
    FakeClipPlayer* b = players[1];
    EXPECT_FALSE(a->looping); // stops at its end: the crossfade makes the loop
    runUntil(6750); // the 45th poll: 6.75 s, before 10 - 3.2
    EXPECT_FALSE(pair.fading());
    runUntil(6900); // the 46th
    ASSERT_TRUE(pair.fading());
    EXPECT_TRUE(b->playing());
    EXPECT_EQ(b->position(), 0);
    EXPECT_EQ(pair.front(), b);
    // Fade steps every 100 ms from here; the 8th is a quarter of the way.
    const qint64 fadeStart = elapsed;
    while (pair.fadeStep() < 8)
        step50();
    EXPECT_NEAR(b->volume, 0.19134, 1e-5);
    EXPECT_NEAR(a->volume, 0.46194, 1e-5);
    while (pair.fadeStep() < 30)
        step50();
    EXPECT_TRUE(a->playing());
    EXPECT_EQ(a->calls.filter(QStringLiteral("stop")).size(), 0);
    while (pair.fadeStep() < 32)
        step50();
    EXPECT_FALSE(pair.fading());
    EXPECT_FALSE(a->playing());
    EXPECT_EQ(a->calls.filter(QStringLiteral("stop")).size(), 1);
    EXPECT_NEAR(b->volume, 0.5, 1e-12);
    EXPECT_EQ(elapsed - fadeStart, 3200);
    // The fresh pass ends in the next crossfade, 6.9 s after it began.
    runUntil(13650);
    EXPECT_FALSE(pair.fading());
    runUntil(13800);
    EXPECT_TRUE(pair.fading());
    EXPECT_EQ(pair.front(), a);
    EXPECT_TRUE(a->playing());
}

TEST_F(EngineTest, AnMp3OfAtMostTwiceTheFadeLoopsNativelyAfterTheFirstPoll)
{
    auto engine = makeEngine(6400);
    test::await(engine->start(models::AmbientSound::rain, 0.5));
    EXPECT_EQ(poll->running(), 1u);
    runUntil(150);
    EXPECT_EQ(poll->running(), 0u);
    EXPECT_TRUE(players[0]->looping);
    runUntil(20000);
    EXPECT_TRUE(players[0]->playing());
    EXPECT_FALSE(players[1]->playing());
}

TEST_F(EngineTest, APlayerThatTellsItsLengthLateIsAskedAgain)
{
    auto engine = makeEngine(0);
    test::await(engine->start(models::AmbientSound::rain, 0.5));
    FakeClipPlayer* a = players[0];
    runUntil(2400); // the backend has not told the length yet
    EXPECT_EQ(poll->running(), 1u);
    EXPECT_FALSE(a->looping);
    a->setDuration(10000);
    runUntil(6750);
    EXPECT_FALSE(engine->players().fading());
    runUntil(6900);
    EXPECT_TRUE(engine->players().fading());
    // Playing for two fades' length without telling it: a plain loop from
    // then on.
    auto other = makeEngine(0);
    test::await(other->start(models::AmbientSound::rain, 0.5));
    ASSERT_EQ(players.size(), 4);
    FakeClipPlayer* c = players[2];
    const qint64 started = elapsed;
    runUntil(started + 6300);
    EXPECT_FALSE(c->looping);
    runUntil(started + 6450);
    EXPECT_TRUE(c->looping);
    // A file that ends before telling its length starts again, looped.
    auto shortOne = makeEngine(0);
    test::await(shortOne->start(models::AmbientSound::rain, 0.5));
    FakeClipPlayer* d = players[4];
    d->setDuration(0);
    runUntil(elapsed + 600);
    d->finishClip();
    EXPECT_FALSE(d->playing());
    runUntil(elapsed + 150);
    EXPECT_TRUE(d->looping);
    EXPECT_TRUE(d->playing());
}

TEST_F(EngineTest, PauseFreezesAFadeAndResumeGoesOnFromItsStep)
{
    auto engine = makeEngine(10000);
    test::await(engine->start(models::AmbientSound::rain, 0.8));
    state::RealAmbientPlayer& pair = engine->players();
    runUntil(6900);
    while (pair.fadeStep() < 10)
        step50();
    const double newVolume = players[1]->volume, oldVolume = players[0]->volume;
    engine->pause();
    EXPECT_FALSE(players[0]->playing());
    EXPECT_FALSE(players[1]->playing());
    runUntil(elapsed + 2000);
    EXPECT_EQ(pair.fadeStep(), 10);
    EXPECT_DOUBLE_EQ(players[1]->volume, newVolume);
    EXPECT_DOUBLE_EQ(players[0]->volume, oldVolume);
    engine->resume();
    EXPECT_TRUE(players[0]->playing());
    EXPECT_TRUE(players[1]->playing());
    while (pair.fadeStep() < 11)
        step50();
    EXPECT_GT(players[1]->volume, newVolume);
    // A volume given during the fade is applied by its next step.
    engine->setVolume(0.4);
    while (pair.fadeStep() < 12)
        step50();
    EXPECT_NEAR(players[1]->volume, 0.4 * std::sin(12.0 / 32 * M_PI / 2), 1e-12);
}

TEST_F(EngineTest, StopAndAMissingFileSilenceItAndOnlyTheLastStartPlays)
{
    auto engine = makeEngine(10000);
    test::await(engine->start(models::AmbientSound::rain, 0.5));
    runUntil(6900);
    engine->stop();
    EXPECT_FALSE(engine->active());
    EXPECT_FALSE(players[0]->playing());
    EXPECT_FALSE(players[1]->playing());
    EXPECT_EQ(poll->running() + fade->running(), 0u);

    // No file for the sound: the engine stops.
    test::await(engine->start(models::AmbientSound::rain, 0.5));
    EXPECT_TRUE(engine->active());
    test::await(engine->start(models::AmbientSound::ocean, 0.5));
    EXPECT_FALSE(engine->active());
    EXPECT_FALSE(players[0]->playing());

    // A start whose file arrives after a newer start does not play.
    QList<std::function<void()>> pending;
    auto slow = std::make_shared<RealAmbientSoundEngine>(
        [this] {
            auto p = std::make_unique<FakeClipPlayer>();
            players.append(p.get());
            return std::unique_ptr<media::ClipPlayer>(std::move(p));
        },
        poll, fade, [](models::AmbientSound sound) -> Task<std::optional<QString>> {
            if (sound == models::AmbientSound::calm)
                co_await QCoro::sleepFor(std::chrono::milliseconds(100));
            co_return toName(sound) + QStringLiteral(".wav");
        });
    players.clear();
    auto first = slow->start(models::AmbientSound::calm, 0.5);
    test::await(slow->start(models::AmbientSound::lofiRain, 0.5));
    test::await(std::move(first));
    ASSERT_EQ(players.size(), 2);
    EXPECT_TRUE(players[0]->calls.contains(s("load lofiRain.wav")));
    EXPECT_FALSE(players[0]->calls.contains(s("load calm.wav")));
}

} // namespace
