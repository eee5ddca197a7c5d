/*
 * Checks the ambient background dialog at two levels: plain tests call its caption and tile colour
 * functions on hand-built tunings, and the fixture tests drive a real dialog over the app scope's
 * host. A fixture test acts through the body's tap and slide, through the dialog's pick and save
 * coroutines or through the repository. Such a change comes back asynchronously, so the tests poll
 * while laying the body out again, and only then read the providers or the stored row. File
 * dialogs are replaced by fakes with prepared answers, and thumbnails by an override that records
 * the paths it is asked for.
 */
#include "widgets/app_scope_fixture.h"

#include "../../exchange/fake_dialogs.h"
#include "platform/time/clock.h"
#include "state/settings/app_stats_provider.h"
#include "state/settings/atmosphere_providers.h"
#include "theme/theme_pack.h"
#include "widgets/atmosphere/ambient_background_dialog.h"
#include "widgets/common/sheets.h"
#include "widgets/common/snack_bar.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tavrin::widgets::atmosphere {
namespace {

using models::AmbientTuning;

QString s(const char* text) { return QString::fromUtf8(text); }

theme::ThemePack pack(const char* id) { return theme::themePackById(s(id)); }

TEST(AmbientDialogTexts, SubtitlesFollowThePackAndTheTuning)
{
    // The wanted captions below spell the pack's name out, so a pack under another name stops here
    // instead of failing a row at a time.
    const theme::ThemePack koi = pack("koi");
    ASSERT_EQ(koi.name, s("Koi Pond"));
    // Each variant copies the live defaults and changes just the fields named, so a differing
    // caption can be traced to those fields.
    AmbientTuning live = AmbientTuning::defaults();
    AmbientTuning cafe = live.copyWith({.particleOverride = s("cafeLofi")});
    AmbientTuning hidden = live.copyWith({.useThemeParticles = false});
    AmbientTuning unknown = live.copyWith({.particleOverride = s("noSuchScene")});
    AmbientTuning sound = live.copyWith({.useThemeSound = true, .soundOverride = s("lofiRain")});
    AmbientTuning marble = live.copyWith({.useThemeBackground = false});
    const state::AmbientBackground photo{s("/p.png"), models::AmbientSceneKind::image, true, std::nullopt};
    const state::AmbientBackground video{s("/v.mp4"), models::AmbientSceneKind::video, true, std::nullopt};

    struct Case {
        QString got, want;
    };
    // A custom background wins over the tuning: the video row passes the marble tuning and still
    // reads as replaced. An unknown particle override reads like no override at all. Numbers are
    // rounded for display and not limited: 0.734 gives 73%, 1.234 gives 123%, 359.6 becomes 360°
    // without wrapping to 0, and a speed of 2.46 becomes 2.5×, while zero speed is a word.
    for (const Case& c : {
             Case{themeBackgroundSubtitle(std::nullopt, live, koi), s("Using Koi Pond backdrop")},
             Case{themeBackgroundSubtitle(std::nullopt, marble, koi), s("Using classic liquid marble")},
             Case{themeBackgroundSubtitle(photo, live, koi), s("Replaced by your custom photo")},
             Case{themeBackgroundSubtitle(video, marble, koi), s("Replaced by your custom video")},
             Case{themeParticlesSubtitle(live, koi), s("Matching Koi Pond (Koi pond)")},
             Case{themeParticlesSubtitle(cafe, koi), s("Overlay: Café steam")},
             Case{themeParticlesSubtitle(hidden, koi), s("Particles hidden")},
             Case{themeParticlesSubtitle(unknown, koi), s("Matching Koi Pond (Koi pond)")},
             Case{themeParticlesSubtitle(live, pack("monk")), s("Pick any live particle overlay below")},
             Case{themeSoundSubtitle(live, koi), s("Off · Koi Pond pairs with Koi pond")},
             Case{themeSoundSubtitle(sound, koi), s("Playing Rainy window beats")},
             Case{bunnySubtitle(false), s("Off · put the bunny in this scene")},
             Case{percentText(0.734), s("73%")},
             Case{hueText(359.6), s("360°")},
             Case{percentText(1.234), s("123%")},
             Case{motionSpeedText(2.46), s("2.5×")},
             Case{motionSpeedText(1), s("1.0×")},
             Case{motionSpeedText(0), s("Still")},
         })
        EXPECT_EQ(c.got, c.want);
}

TEST(AmbientDialogTexts, TheThemeTileTakesThePackGradientOrTheDarkFallback)
{
    // With no pack id the backdrop has no usable gradient, so the two fallback colours come back.
    EXPECT_EQ(themeTileColors(theme::themePackById(std::nullopt).backdrop), (QList<quint32>{0xFF141418, 0xFF2D2D38}));
    EXPECT_EQ(themeTileColors(pack("koi").backdrop), (QList<quint32>{0xFF081D2B, 0xFF164359}));
    theme::HeroBackdrop single;
    // One colour is not enough for a gradient: it is dropped in favour of the whole dark pair, not
    // combined with one of its colours.
    single.gradientColors = QList<quint32>{0xFF123456};
    EXPECT_EQ(themeTileColors(single), (QList<quint32>{0xFF141418, 0xFF2D2D38}));
}

// Keeps one shown dialog over the scope's host for each test. The tests reach its parts by string
// ids such as "slider:hue" or "tile:scene:0".
class AmbientDialogTest : public test::AppScopeTest {
protected:
    std::vector<Override> moreOverrides() override
    {
        // The path is recorded before the hook runs, so a hook that deletes the dialog still
        // leaves its request counted. The answer depends on that count: the first request gets a
        // picture path and later ones get nullopt, which stands for a failed thumbnail.
        return {videoThumbnailMakerProvider.overrideWithValue([this](QString path) -> Task<std::optional<QString>> {
            thumbnailsAskedFor.append(path);
            if (onThumbnail)
                onThumbnail();
            // The second video of a pick has no picture.
            std::optional<QString> out =
                thumbnailsAskedFor.size() == 1 ? std::optional<QString>(dir.filePath(s("thumb.png"))) : std::nullopt;
            co_return out;
        })};
    }
    // The base goes first because host comes from it. The closing refreshNow lays the body out at
    // once, so a test can look up hits and texts without waiting for a paint.
    void SetUp() override
    {
        AppScopeTest::SetUp();
        host->show();
        dialog = new AmbientBackgroundDialog(host);
        dialog->show();
        body()->refreshNow();
    }
    void TearDown() override
    {
        // A test may already have deleted the dialog. The QPointer is then null and deleting null
        // does nothing. The dialog goes before the base tears down the scope it works in.
        delete dialog.data();
        AppScopeTest::TearDown();
    }
    AmbientDialogBody* body() { return dialog->body(); }
    // Lays out again until the text shows (the write has come back).
    bool shows(const QString& text)
    {
        return test::waitUntil([&] {
            body()->refreshNow();
            return body()->texts().contains(text);
        });
    }
    AmbientTuning tuning() { return c().read(state::ambientTuningProvider); }
    // Makes a real file holding the single byte "x": enough to be picked and copied, but not a
    // decodable picture.
    QString file(const char* name)
    {
        const QString path = dir.filePath(s(name));
        QFile f(path);
        // EXPECT and not ASSERT, because the ASSERT macros can only be used in functions that
        // return void.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        return path;
    }

    // Turns null by itself when the dialog is destroyed, which TearDown and the test that closes
    // the dialog mid-pick both rely on.
    QPointer<AmbientBackgroundDialog> dialog;
    QTemporaryDir dir;
    QStringList thumbnailsAskedFor;
    // Runs inside a thumbnail request, while the pick that asked for it is still under way. When
    // empty it is skipped.
    std::function<void()> onThumbnail;
};

TEST_F(AmbientDialogTest, SlidersWriteTheirFieldAndShowTheirValue)
{
    // Starts from the live defaults because the static default of a new user has no motion speed
    // slider.
    wait(repo->setAmbientTuning(AmbientTuning::defaults()));
    ASSERT_TRUE(shows(s("Motion speed")));
    ASSERT_TRUE(body()->slide(s("slider:opacity"), 0.734));
    EXPECT_TRUE(shows(s("73%")));
    ASSERT_TRUE(body()->slide(s("slider:hue"), 359.6));
    EXPECT_TRUE(shows(s("360°")));
    EXPECT_FALSE(tuning().mono) << "a hue turns the black-and-white marble off";
    ASSERT_TRUE(body()->slide(s("slider:saturation"), 1.234));
    EXPECT_TRUE(shows(s("123%")));
    ASSERT_TRUE(body()->slide(s("slider:speed"), 2.46));
    EXPECT_TRUE(shows(s("2.5×")));
    ASSERT_TRUE(body()->slide(s("slider:speed"), 0));
    EXPECT_TRUE(shows(s("Still")));
    // Rounding belongs to the captions alone: the slider showed 73%, yet the tuning still holds
    // 0.734.
    EXPECT_NEAR(tuning().opacity, 0.734, 1e-9);
    EXPECT_NEAR(tuning().saturation, 1.234, 1e-9);
    EXPECT_EQ(tuning().waveSpeed, 0);
}

TEST_F(AmbientDialogTest, ANewUsersStaticDefaultOffersResetAndLiveTurnsParticlesOn)
{
    // Nothing has been written yet, so this is what the provider gives a fresh scope.
    ASSERT_EQ(tuning(), AmbientTuning::staticDefaults());
    ASSERT_TRUE(shows(s("Reset")));
    EXPECT_FALSE(body()->slider(s("slider:speed"))) << "no motion speed for a static wallpaper";
    ASSERT_TRUE(body()->tap(s("pill:live")));
    ASSERT_TRUE(test::waitUntil([&] { return !tuning().staticWallpaper; }));
    EXPECT_TRUE(tuning().useThemeParticles) << "live from static turns the particles on";
    ASSERT_TRUE(shows(s("Motion speed")));

    // Live again while live leaves the particles alone.
    wait(repo->setAmbientTuning(tuning().copyWith({.useThemeParticles = false})));
    ASSERT_TRUE(shows(s("Particles hidden")));
    body()->tap(s("pill:live"));
    // There is no change to wait for here, so events are run for a while to let a wrong write show
    // itself before the check.
    test::drainEvents(30);
    EXPECT_FALSE(tuning().useThemeParticles);

    wait(repo->setAmbientTuning(AmbientTuning::staticDefaults()));
    ASSERT_TRUE(shows(s("Reset")));
    ASSERT_TRUE(body()->tap(s("reset")));
    // Reset leads to the live defaults and not back to the static ones the test has just stored.
    ASSERT_TRUE(test::waitUntil([&] { return tuning() == AmbientTuning::defaults(); }));
    body()->refreshNow();
    EXPECT_FALSE(body()->hit(s("reset"))) << "the stored live default needs no reset";
    // The reset must leave an explicit value in the row. A fresh scope reads as the static
    // default, so storing nothing would not keep the live one.
    const std::optional<data::AppStat> row = wait(db->getAppStats());
    ASSERT_TRUE(row && row->ambientTuningJson);
    EXPECT_EQ(models::decodeAmbientTuning(row->ambientTuningJson), AmbientTuning::defaults());
}

TEST_F(AmbientDialogTest, TheThemeTileNamesThePackAndTheBackgroundSwitchClearsTheScene)
{
    wait(repo->setThemePack(s("koi")));
    // The hit is looked up again after each layout and may be null until the tile exists, hence
    // the pointer check before the tooltip.
    ASSERT_TRUE(test::waitUntil([&] {
        body()->refreshNow();
        const HitRect* tile = body()->hit(s("tile:theme"));
        return tile && tile->tooltip == s("Koi Pond theme wallpaper");
    }));
    wait(repo->addAmbientScene(s("image"), s("/photos/a.png"), true));
    ASSERT_TRUE(shows(s("Replaced by your custom photo")));
    EXPECT_FALSE(body()->hit(s("pill:live"))) << "no mode pills over a custom scene";
    EXPECT_EQ(body()->hit(s("tile:scene:0"))->tooltip, s("Photo scene"));
    ASSERT_TRUE(body()->tap(s("switch:background")));
    ASSERT_TRUE(shows(s("Using Koi Pond backdrop")));
    // The switch clears the active background but keeps the scene in the list, which is why its
    // tile can be tapped again below.
    EXPECT_FALSE(c().read(state::ambientBackgroundProvider));

    // The marble tile, then a scene tile, then its removal.
    ASSERT_TRUE(body()->tap(s("tile:marble")));
    ASSERT_TRUE(shows(s("Black & white marble")));
    ASSERT_TRUE(body()->tap(s("tile:scene:0")));
    ASSERT_TRUE(shows(s("Replaced by your custom photo")));
    ASSERT_TRUE(body()->tap(s("remove:0")));
    // Removing the scene that is showing must clear the background too, or the provider would
    // still name a scene no longer in the list.
    ASSERT_TRUE(test::waitUntil([&] { return c().read(state::ambientScenesProvider).isEmpty(); }));
    EXPECT_FALSE(c().read(state::ambientBackgroundProvider));
}

TEST_F(AmbientDialogTest, TwoPickedVideosAreAddedInOrderTheFirstActive)
{
    test::InstalledDialogs dialogs;
    // Both files come from one answer of the open dialog, so the test covers a single multiple
    // pick and not two picks.
    dialogs.fake->openAnswer = {file("one.mp4"), file("two.mp4")};
    test::await(dialog->pickVideos());
    ASSERT_EQ(dialogs.fake->opens.size(), 1);
    EXPECT_EQ(dialogs.fake->opens[0].title, s("Add background videos"));
    EXPECT_TRUE(dialogs.fake->opens[0].multiple);
    EXPECT_FALSE(dialog->busy());
    // Read from the database and not from a provider, so the order and paths checked are the
    // stored ones.
    const QList<models::AmbientScene> scenes = wait(db->getAppStats()).has_value()
                                                   ? models::decodeAmbientScenes(wait(db->getAppStats())->ambientScenesJson)
                                                   : QList<models::AmbientScene>{};
    ASSERT_EQ(scenes.size(), 2);
    EXPECT_TRUE(scenes[0].path.contains(s("/attachments/one-"))) << "the copy, not the source";
    EXPECT_TRUE(scenes[1].path.contains(s("/attachments/two-")));
    EXPECT_EQ(thumbnailsAskedFor, (QStringList{scenes[0].path, scenes[1].path})) << "of the stored copies";
    EXPECT_EQ(scenes[0].kind, models::AmbientSceneKind::video);
    EXPECT_EQ(scenes[0].thumbPath, dir.filePath(s("thumb.png")));
    EXPECT_EQ(scenes[1].thumbPath, std::nullopt) << "a failed thumbnail leaves none";
    // The second video is added after the first but must not take over as the active scene.
    EXPECT_EQ(wait(db->getAppStats())->ambientActiveScenePath, scenes[0].path);
    ASSERT_TRUE(test::waitUntil([&] {
        body()->refreshNow();
        return body()->hit(s("tile:scene:1")) && body()->texts().contains(s("Video audio muted"));
    }));
    EXPECT_EQ(body()->hit(s("tile:scene:1"))->tooltip, s("Video scene"));
}

TEST_F(AmbientDialogTest, ACancelledPickChangesNothingAndClosingMidPickAddsNothingMore)
{
    test::InstalledDialogs dialogs;
    // No answer was prepared, and the fake then acts as a cancelled dialog.
    test::await(dialog->pickImages());
    EXPECT_EQ(dialogs.fake->opens[0].title, s("Add background images"));
    EXPECT_FALSE(dialog->busy());
    EXPECT_TRUE(c().read(state::ambientScenesProvider).isEmpty());

    dialogs.fake->openAnswer = {file("one.mp4"), file("two.mp4")};
    // Deletes the dialog in the middle of its own pick, during the first video's thumbnail
    // request. The pick then resumes with its dialog gone.
    onThumbnail = [this] { delete dialog.data(); };
    // Serves only to start the pick. Once the await returns it dangles, so the checks after it use
    // the QPointer.
    AmbientBackgroundDialog* open = dialog;
    test::await(open->pickVideos());
    EXPECT_TRUE(dialog.isNull());
    EXPECT_EQ(thumbnailsAskedFor.size(), 1) << "it stopped at the next check";
    test::drainEvents(20);
    const std::optional<data::AppStat> row = wait(db->getAppStats());
    // Not even the first video is stored, although its thumbnail had been asked for. A scope
    // without any row counts as empty too.
    EXPECT_TRUE(!row || models::decodeAmbientScenes(row->ambientScenesJson).isEmpty());
}

TEST_F(AmbientDialogTest, TheTemplateIsOfferedUnderTodaysNameAndASavedOneIsAnnounced)
{
    auto clock = std::make_shared<FixedClock>(DateTime::local(2026, 5, 4, 10, 0));
    // The clock is shared by the whole process, so the previous one is kept and put back at the
    // end of the test.
    auto previous = Clock::install(clock);
    test::InstalledDialogs dialogs;
    const QString target = dir.filePath(s("template.png"));
    dialogs.fake->answer = target;
    test::await(dialog->saveTemplate());
    ASSERT_EQ(dialogs.fake->saves.size(), 1);
    EXPECT_EQ(dialogs.fake->saves[0].proposedName, s("tavrin-ambient-template-2026-05-04.png"));
    EXPECT_EQ(dialogs.fake->saves[0].title, s("Save the size template"));
    EXPECT_FALSE(dialog->busy());
    EXPECT_EQ(QImage(target).size(), QSize(1920, 1080));
    SnackBar* bar = shownSnackBar(host);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->text(), s("Saved to ") + target);
    // Removed so that the null check after the second save can be met only if that save raised no
    // notice of its own.
    delete bar;

    // An empty answer stands for a cancelled save dialog.
    dialogs.fake->answer.reset();
    test::await(dialog->saveTemplate());
    EXPECT_FALSE(dialog->busy());
    EXPECT_EQ(shownSnackBar(host), nullptr) << "a cancelled save says nothing";
    Clock::install(previous);
}

TEST_F(AmbientDialogTest, AFileThatWillNotReadOrPlayIsToldOnceAndKeptInTheList)
{
    // Told in the dialog's notice, once each time it fails.
    auto told = [&](const QString& text) {
        return test::waitUntil([&] {
            body()->refreshNow();
            const SnackBar* bar = shownSnackBar(host);
            return bar && bar->text() == text;
        });
    };
    test::InstalledDialogs dialogs;
    dialogs.fake->openAnswer = {file("letter.png")}; // a letter "x", no picture
    test::await(dialog->pickImages());
    ASSERT_TRUE(told(s("This photo could not be read, so the theme's backdrop shows instead.")));
    const std::optional<data::AppStat> row = wait(db->getAppStats());
    ASSERT_TRUE(row && row->ambientActiveScenePath);
    EXPECT_TRUE(row->ambientActiveScenePath->contains(s("/attachments/letter-"))) << "kept and active";
    EXPECT_EQ(models::decodeAmbientScenes(row->ambientScenesJson).size(), 1);
    EXPECT_EQ(c().read(state::ambientBackgroundProvider), std::nullopt) << "but not shown";
    // With the first notice gone, laying out again must not bring it back although the photo is
    // still unreadable.
    delete shownSnackBar(host);
    body()->refreshNow();
    test::drainEvents(20);
    EXPECT_EQ(shownSnackBar(host), nullptr) << "told once";

    // A video the player could not open, over the liquid marble.
    wait(repo->setAmbientTuning(tuning().copyWith({.useThemeBackground = false})));
    wait(repo->addAmbientScene(s("video"), s("/videos/broken.mp4"), true));
    // Reports the failure directly, in place of a player trying the file.
    state::markAmbientSceneUnplayable(c(), s("/videos/broken.mp4"));
    ASSERT_TRUE(told(s("This video could not be played, so the liquid marble shows instead.")));
    delete shownSnackBar(host);

    // Chosen again, it gets another try.
    ASSERT_TRUE(test::waitUntil([&] {
        body()->refreshNow();
        return body()->hit(s("tile:scene:1")) != nullptr;
    }));
    ASSERT_TRUE(body()->tap(s("tile:scene:1")));
    // Checked without waiting: the tap itself must take the path off the unplayable list. The
    // background follows later, once the choice has been written and read back, so that one is
    // polled.
    EXPECT_FALSE(c().read(state::unplayableAmbientScenesProvider).contains(s("/videos/broken.mp4")));
    ASSERT_TRUE(test::waitUntil([&] { return c().read(state::ambientBackgroundProvider).has_value(); }));
}

TEST_F(AmbientDialogTest, TheSheetOpensTheDialog)
{
    registerAmbientBackgroundDialog();
    ASSERT_TRUE(hasSheetOpener(Sheet::ambientScene));
    ASSERT_TRUE(showSheet(Sheet::ambientScene, host));
    AmbientBackgroundDialog* opened = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        // The fixture's own dialog is also a child of host, so it is skipped to find the one the
        // sheet opened.
        for (AmbientBackgroundDialog* d : host->findChildren<AmbientBackgroundDialog*>())
            if (d != dialog)
                opened = d;
        return opened != nullptr;
    }));
    EXPECT_TRUE(opened->isModal());
    EXPECT_LE(opened->width(), 440);
    EXPECT_LE(opened->height(), 680);
    opened->reject();
    // Openers are registered globally, so this one is cleared to keep it from reaching other
    // tests.
    setSheetOpener(Sheet::ambientScene, nullptr);
}

} // namespace
} // namespace tavrin::widgets::atmosphere
