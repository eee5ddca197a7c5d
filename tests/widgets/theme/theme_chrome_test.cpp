/*
 * Tests how a theme pack colours the chrome and how the small custom-painted controls turn pointer
 * positions into values. The chrome tests put a pack into a ProviderScope on a host widget, build
 * a widget below it, force its build with rebuildNow, and then read its properties or grab its
 * pixels. Later changes go through the scope's container, as with a pack preview or a coat, and
 * the widget has to follow them. The colour wheel, emoji pad, scrub track and rating popover need
 * no pack and are driven directly through their methods, callbacks or events.
 */
#include "platform/reactive/provider_scope.h"
#include "state/online/account_providers.h"
#include "state/read_models/statistics_providers.h"
#include "state/repository/repository_fixture.h"
#include "state/settings/app_stats_provider.h"
#include "state/settings/atmosphere_providers.h"
#include "state/workspace/shell_state.h"
#include "state/workspace/workspace_state.h"
#include "support/paint_count.h"
#include "support/test_env.h"
#include "support/wait.h"
#include "theme/app_colors.h"
#include "theme/bunny_coat.h"
#include "theme/chrome_tint.h"
#include "theme/coat_tint.h"
#include "theme/theme_assets.h"
#include "theme/theme_pack_providers.h"
#include "widgets/account/log_in_button.h"
#include "widgets/controls/color_wheel.h"
#include "widgets/controls/completion_rating_dialog.h"
#include "widgets/controls/emoji_code_pad.h"
#include "widgets/controls/scrub_track.h"
#include "widgets/atmosphere/scenes/live_theme_scene.h"
#include "widgets/theme/themed_icon.h"
#include "widgets/theme/themed_surfaces.h"
#include "widgets/toolbar/toolbar_parts.h"
#include "widgets/top_bar/top_bar.h"

#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace tavrin::widgets {
namespace {

using theme::ThemePack;

// Transparent, so that the alpha of a pixel tells what a painter put there.
QImage canvas(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// The largest difference in a single channel, with alpha left out. For 0xFF808080 and 0xFF838079
// the channels differ by 3, 0 and 7, so the result is 7. Tests that care about opacity check
// qAlpha themselves.
int channelDistance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

ThemePack pack(const char* id)
{
    return theme::themePackById(QString::fromLatin1(id));
}

TEST(ButtonChrome, DepthGivesThreeStopsElsePlainColour)
{
    // The first number lightens towards white and the second darkens towards black. From 128, the
    // light stop is 128 + 0.5 × 127 = 191.5, about 0xBF, and the dark one is 128 × 0.65 = 83.2,
    // about 0x53. The allowed distance of 1 covers the rounding.
    const QGradientStops stops = buttonChromeStops(0xFF808080, {0.5, 0.35});
    ASSERT_EQ(stops.size(), 3);
    EXPECT_LE(channelDistance(stops[0].second.rgb(), 0xFFBFBFBF), 1);
    EXPECT_EQ(stops[1].second.rgb(), 0xFF808080u);
    EXPECT_LE(channelDistance(stops[2].second.rgb(), 0xFF535353), 1);

    ThemePack plain;
    QImage flat = canvas(40, 40);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter p(&flat);
        paintButtonChrome(p, QRectF(0, 0, 40, 40), plain, 0xFF808080, 8);
    }
    EXPECT_EQ(flat.pixel(5, 20), 0xFF808080u);
    EXPECT_EQ(flat.pixel(35, 20), 0xFF808080u);
    ThemePack deep;
    deep.buttonDepth = {0.18, 0.35};
    QImage shaded = canvas(40, 40);
    {
        QPainter p(&shaded);
        paintButtonChrome(p, QRectF(0, 0, 40, 40), deep, 0xFF808080, 8);
    }
    // Two points on the diagonal are compared, not exact colours: the upper left must be lighter
    // than the lower right.
    EXPECT_GT(qRed(shaded.pixel(8, 8)), qRed(shaded.pixel(32, 32)));
    // A pack without an icon tint gives back the colour passed in; skyline has a tint, which
    // replaces it.
    EXPECT_EQ(themedIconColor(plain, 0xFF123456), QColor::fromRgba(0xFF123456));
    EXPECT_EQ(themedIconColor(pack("skyline"), 0xFF123456), QColor::fromRgba(0xFFF5C518));
}

TEST(PopupSurface, FillFollowsThePackAndBrightness)
{
    ThemePack plain;
    // With nothing set for popups, the brightness alone decides. The packs below add one setting
    // at a time to show what goes first: gradient colours come before the brightness rule, and an
    // image comes before the gradient colours it is set beside.
    EXPECT_EQ(popupFillFor(plain, theme::Brightness::dark), PopupFill::water);
    EXPECT_EQ(popupFillFor(plain, theme::Brightness::light), PopupFill::tokenGradient);
    ThemePack gradient;
    gradient.popup.gradientColors = QList<quint32>{0xFF000000, 0xFFFFFFFF};
    EXPECT_EQ(popupFillFor(gradient, theme::Brightness::dark), PopupFill::gradient);
    ThemePack image = gradient;
    image.popup.image = theme::ThemeImageRef::file("/x.png");
    EXPECT_EQ(popupFillFor(image, theme::Brightness::light), PopupFill::image);

    // The water effect is the same picture for the same moment.
    QImage a = canvas(480, 320);
    QImage b = canvas(480, 320);
    {
        QPainter p(&a);
        WaterPainter{0.3}.paint(p, QSizeF(480, 320));
    }
    {
        QPainter p(&b);
        WaterPainter{0.3}.paint(p, QSizeF(480, 320));
    }
    EXPECT_EQ(a, b);
    // The water has to cover its whole area with opaque paint, up to the corner, or whatever lies
    // behind the popup would show through.
    EXPECT_EQ(qAlpha(a.pixel(0, 0)), 255);
    EXPECT_LE(channelDistance(a.pixel(479, 0), 0xFF08070C), 8);
}

// Gives each test its own home directory, host widget and scope. The host is declared after the
// home and so is destroyed before it. The scope is a child of the host and goes with it, while
// widgets on a test's stack go earlier still, when the test body ends, and so leave the host's
// children before the host deletes the rest.
class ChromeWidgets : public testing::Test {
protected:
    test::TempHome home;
    QWidget host;
    ProviderScope* scope = nullptr;

    // Puts the pack id and the glow setting in place of the stored stats; nullopt means that no
    // pack is chosen. The list of installed packs is made empty, so the result does not depend on
    // what the machine has. Tests call it before they build widgets under the host.
    void use(std::optional<QString> id, bool glow = true)
    {
        data::AppStat stat;
        stat.themePackId = std::move(id);
        stat.ambientGlowEnabled = glow;
        scope = new ProviderScope({state::appStatsProvider.overrideWithValue(std::optional(stat)),
                                   theme::installedThemePacksProvider.overrideWithValue(QList<ThemePack>{})},
                                  &host);
    }
};

TEST_F(ChromeWidgets, TopBarTintsTheWordmarkAndTogglesSettings)
{
    use(QStringLiteral("skyline"));
    host.resize(1000, 30);
    TopBar bar(&host);
    bar.resize(1000, 30);
    // Builds at once, so the checks below need not wait for the event loop.
    bar.rebuildNow();
    EXPECT_EQ(bar.wordmarkColor(), 0xFFF5C518u);
    EXPECT_EQ(bar.height(), 30);
    // 23.56 is 19 × 1.24. The compact bar in the log-in test uses the same factor with 14.
    EXPECT_NEAR(bar.logomarkRect().height(), 23.56, 1e-9);
    EXPECT_NEAR(bar.logomarkRect().width(), 157.69, 0.01);
    QImage shot = bar.grab().toImage();
    // Counts pixels of the wordmark's colour in the middle fifth of the bar. This shows that the
    // colour is really painted and not just reported by wordmarkColor().
    int gold = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 400; x < 600; ++x)
            gold += channelDistance(shot.pixel(x, y), 0xFFF5C518) <= 6 ? 1 : 0;
    EXPECT_GT(gold, 50);

    auto* settings = bar.findChild<SettingsIconButton*>();
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->toolTip(), QStringLiteral("Settings"));
    // The two clicks check both directions of the toggle, and the state is read from the
    // container, where other widgets would see it too.
    settings->click();
    EXPECT_TRUE(scope->container().read(state::settingsOpenProvider));
    settings->click();
    EXPECT_FALSE(scope->container().read(state::settingsOpenProvider));

    // Without a wordmark colour the highlight token shows.
    scope->container().read(theme::themePreviewProvider.notifier()).set(QStringLiteral("bat"));
    // The preview wins over the stored pack: the stats still name skyline, but the bar now takes
    // its colours from bat.
    bar.rebuildNow();
    EXPECT_EQ(bar.wordmarkColor(), pack("bat").colors->highlight);
}

TEST_F(ChromeWidgets, TheWashShowsTheBackdropOnlyWhileTheGlowIsOn)
{
    use(QStringLiteral("skyline"));
    QTemporaryDir generated;
    // Set before the wash is built, so that an image generated on first use would land in the
    // temporary directory, where the check below would find it.
    qputenv("TAVRIN_GENERATED_ASSETS", generated.path().toUtf8());
    host.resize(900, 600);
    AppBackdropWash wash(&host);
    wash.resize(900, 600);
    wash.rebuildNow();
    EXPECT_TRUE(wash.drawsScene());
    EXPECT_DOUBLE_EQ(wash.strength(), 0.22);
    // The built-in backdrop ships with the build: nothing is drawn on first use.
    EXPECT_FALSE(QFileInfo::exists(generated.filePath("assets/themes/skyline/backdrop.webp")));
    EXPECT_EQ(theme::loadThemeImage(*pack("skyline").backdrop.image).size(), QSize(1920, 1080));
    // Opening the bottom inspector dims the wash from 0.22 to 0.13.
    scope->container().read(state::bottomInspectorProvider.notifier()).set(QStringLiteral("t1"));
    wash.rebuildNow();
    EXPECT_DOUBLE_EQ(wash.strength(), 0.13);
    // Below 700 px wide the scene layer goes.
    host.resize(650, 600);
    // No rebuildNow follows, so drawsScene() has to answer for the new width without a forced
    // build.
    wash.resize(650, 600);
    EXPECT_FALSE(wash.drawsScene());
    // The variable belongs to the whole process and would otherwise reach the tests that run after
    // this one.
    qunsetenv("TAVRIN_GENERATED_ASSETS");

    // A second root with its own scope, because the stats of the first were fixed when its scope
    // was made. The width is a roomy 900 px again, so the glow setting is what keeps the scene
    // away.
    QWidget other;
    data::AppStat off;
    off.themePackId = QStringLiteral("skyline");
    off.ambientGlowEnabled = false;
    new ProviderScope({state::appStatsProvider.overrideWithValue(std::optional(off)),
                       theme::installedThemePacksProvider.overrideWithValue(QList<ThemePack>{})},
                      &other);
    other.resize(900, 600);
    AppBackdropWash dark(&other);
    dark.resize(900, 600);
    dark.rebuildNow();
    EXPECT_FALSE(dark.drawsScene());
}

TEST_F(ChromeWidgets, TheWashShowsALivePacksSceneFaintBlurredAndOnlyWhenRoomy)
{
    // Builds a wash for the koi pack under a parent with a scope of its own, so one test can
    // compare several settings side by side. The scope and the wash are children of that parent
    // and are deleted with it.
    const auto washFor = [&](QWidget& parent, bool glow, const models::AmbientTuning& tuning) {
        data::AppStat stat;
        stat.themePackId = QStringLiteral("koi");
        stat.ambientGlowEnabled = glow;
        new ProviderScope({state::appStatsProvider.overrideWithValue(std::optional(stat)),
                           theme::installedThemePacksProvider.overrideWithValue(QList<ThemePack>{}),
                           state::ambientTuningProvider.overrideWithValue(tuning)},
                          &parent);
        parent.resize(900, 600);
        auto* wash = new AppBackdropWash(&parent);
        wash->resize(900, 600);
        wash->rebuildNow();
        return wash;
    };
    // The rest of the test rests on this: with no still image in the pack, what the wash shows
    // must be the live scene.
    ASSERT_FALSE(pack("koi").backdrop.hasImage());
    models::AmbientTuning tuning;
    tuning.waveSpeed = 1.5;
    QWidget live;
    AppBackdropWash* wash = washFor(live, true, tuning);
    auto* scene = wash->findChild<LiveThemeScene*>();
    ASSERT_NE(scene, nullptr);
    // The tuned speed is slowed for the wash: 1.5 comes out as 0.9, six tenths of it.
    EXPECT_NEAR(scene->config().speed, 0.9, 1e-12);
    // The scene's own speed is put into the expected value because it was checked just above with
    // a tolerance; an exact comparison could fail on the last bits of the product. The other
    // fields must match exactly.
    EXPECT_EQ(scene->config(),
              (LiveThemeScene::Config{models::LiveSceneKind::koiPond, scene->config().speed, 18, true, false, false}));
    live.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&live));
    EXPECT_EQ(scene->geometry(), wash->rect());
    EXPECT_TRUE(wash->drawsScene());
    // Faint teal over nothing.
    QImage shot = canvas(900, 600);
    // DrawChildren alone leaves out the window background, so the alpha read below comes from what
    // the widgets paint themselves.
    wash->render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
    const QRgb px = shot.pixel(450, 20);
    // Between 10 and 30 of 255 is roughly 4 to 12 percent: enough to show that the scene is
    // painted, little enough to stay faint.
    EXPECT_GT(qAlpha(px), 10);
    EXPECT_LT(qAlpha(px), 30);
    live.resize(690, 600);
    wash->resize(690, 600);
    // Hiding is not enough: the animation must stop too, or it would use time on frames that
    // nobody sees.
    EXPECT_FALSE(scene->isVisibleTo(wash));
    EXPECT_FALSE(scene->isTicking());
    EXPECT_FALSE(wash->drawsScene());

    tuning.staticWallpaper = true;
    QWidget still;
    scene = washFor(still, true, tuning)->findChild<LiveThemeScene*>();
    ASSERT_NE(scene, nullptr);
    // A static wallpaper sets the speed to 0, although the tuning still holds a wave speed of 1.5,
    // and it changes the last flag. The scene itself is still made.
    EXPECT_EQ(scene->config(), (LiveThemeScene::Config{models::LiveSceneKind::koiPond, 0, 18, true, false, true}));

    QWidget off;
    wash = washFor(off, false, tuning);
    // With the glow off no scene is created at all, unlike the narrow window above, where it
    // exists but is hidden.
    EXPECT_EQ(wash->findChild<LiveThemeScene*>(), nullptr);
    EXPECT_FALSE(wash->drawsScene());
    tuning.useThemeBackground = false;
    QWidget unused;
    // The glow is on again here, so it is the unused theme background alone that keeps the scene
    // from being made.
    EXPECT_EQ(washFor(unused, true, tuning)->findChild<LiveThemeScene*>(), nullptr);
}

TEST_F(ChromeWidgets, AnEdgeStripWithoutAnImageTakesNoRoom)
{
    use(std::nullopt);
    ThemedEdgeStrip strip([](const ThemePack& p) { return p.topBarEdge; }, 30, &host);
    strip.rebuildNow();
    // The strip was given a thickness of 30, but without a texture it folds to nothing and leaves
    // no empty band.
    EXPECT_EQ(strip.height(), 0);
    EXPECT_FALSE(strip.hasTexture());
}

// The water keeps moving, yet an open popup with nothing else moving is not
// repainted every frame: each redraw repaints all that lies on it.
TEST_F(ChromeWidgets, ThePopupsWaterRedrawsOnceASecond)
{
    use(std::nullopt);
    ThemedPopupSurface surface(new QWidget, 14, &host);
    surface.resize(380, 300);
    host.resize(400, 320);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    surface.rebuildNow();
    // Lets the paints caused by showing the window pass before the counting starts.
    QTest::qWait(100);
    test::PaintCount count;
    surface.installEventFilter(&count);
    // At one redraw a second, 2.3 seconds hold about two. The limits of 1 and 3 leave room for
    // where the timer stands at the start and for a late tick, while repainting every frame at 60
    // Hz would give well over a hundred.
    QTest::qWait(2300);
    surface.removeEventFilter(&count);
    EXPECT_GE(count.paints, 1);
    EXPECT_LE(count.paints, 3);
}

TEST_F(ChromeWidgets, ThemedIconsTakeThePacksTintElseTheirOwnColour)
{
    // Takes the first built-in pack with an icon tint and the first without one, so the test names
    // no pack and keeps working when their tints change, as long as one of each kind remains.
    const ThemePack* tinted = nullptr;
    const ThemePack* plain = nullptr;
    for (const ThemePack& p : theme::builtInThemePacks()) {
        if (p.iconTint && !tinted)
            tinted = &p;
        if (!p.iconTint && !plain)
            plain = &p;
    }
    ASSERT_TRUE(tinted && plain);
    use(tinted->id);
    ThemedIcon icon(paintGear, 17, 0xFF102030, &host);
    icon.rebuildNow();
    EXPECT_EQ(icon.size(), QSize(17, 17));
    EXPECT_EQ(icon.shownColor(), QColor::fromRgba(*tinted->iconTint));
    const QImage shot = icon.grab().toImage();
    int inked = 0;
    // Counts only fully opaque pixels close to the tint, which leaves out the soft edges of the
    // gear.
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            inked += qAlpha(shot.pixel(x, y)) == 255 && channelDistance(shot.pixel(x, y), *tinted->iconTint) <= 2;
    EXPECT_GT(inked, 40);
    scope->container().read(theme::themePreviewProvider.notifier()).set(plain->id);
    // Only events are processed here, with no rebuildNow, so the icon has to notice the change of
    // pack by itself.
    test::drainEvents();
    EXPECT_EQ(icon.shownColor(), QColor::fromRgba(0xFF102030));

    // The top bar's gear is such an icon, falling back to the muted token.
    TopBar bar(&host);
    bar.rebuildNow();
    auto* gear = bar.findChild<SettingsIconButton*>()->icon();
    gear->rebuildNow();
    EXPECT_EQ(gear->shownColor(), QColor::fromRgba(plain->tokens().textMuted));
}

TEST_F(ChromeWidgets, ACoatTintsTheWordmarkTheGearAndTheActiveToolsButNotTheInk)
{
    // The bunny pack gives its own wordmark colour and icon tint.
    use(QStringLiteral("bunny"));
    ProviderContainer& c = scope->container();
    // The pack's tokens without a coat, kept as the measure for what the coat may change and what
    // it must leave alone.
    const theme::TavrixColors own = pack("bunny").tokens();
    host.resize(1000, 30);
    TopBar bar(&host);
    bar.resize(1000, 30);
    bar.rebuildNow();
    ThemedIcon* gear = bar.findChild<SettingsIconButton*>()->icon();
    gear->rebuildNow();
    // These two must hold before the coat goes on, or the later checks could pass without the coat
    // having changed anything.
    ASSERT_EQ(bar.wordmarkColor(), *pack("bunny").wordmark.color);
    ASSERT_EQ(gear->shownColor(), QColor::fromRgba(*pack("bunny").iconTint));

    constexpr quint32 kBlueCoat = 0xFF3B6FD8;
    // The expected tint comes from the same function the theme uses, so the test follows the
    // coat's rule without fixing a colour value. The blue coat must yield an accent, since the
    // result is dereferenced.
    const quint32 tint = *theme::coatAccent(kBlueCoat);
    c.read(theme::bunnyCoatPreviewProvider.notifier()).set(kBlueCoat);
    test::drainEvents();
    bar.rebuildNow();
    gear->rebuildNow();
    const theme::TavrixColors colors = c.read(theme::appColorsProvider);
    EXPECT_EQ(bar.wordmarkColor(), tint) << "the title";
    EXPECT_EQ(gear->shownColor(), QColor::fromRgba(tint)) << "the gear";
    EXPECT_EQ(toolIconLook({.enabled = true, .active = true}, colors).glyph, QColor::fromRgba(tint)) << "an active tool";
    EXPECT_EQ(colors.accent, tint);
    // Ink and the other tokens stay the pack's; a plain tool's glyph is ink.
    EXPECT_EQ(colors.text, own.text);
    // A coat that leaked into these tokens would change how readable text is and what a warning
    // looks like, so each is compared with the pack's own.
    EXPECT_EQ(colors.textMuted, own.textMuted);
    EXPECT_EQ(colors.background, own.background);
    EXPECT_EQ(colors.danger, own.danger);
    // The same call as for the active tool but without the active flag: the glyph then takes the
    // muted token, which the coat has left as it was.
    EXPECT_EQ(toolIconLook({.enabled = true}, colors).glyph, QColor::fromRgba(own.textMuted));
    QImage shot = bar.grab().toImage();
    int blue = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 400; x < 600; ++x)
            blue += channelDistance(shot.pixel(x, y), tint) <= 6 ? 1 : 0;
    EXPECT_GT(blue, 50) << "the wordmark is not drawn in the coat";

    // Back to ivory: the pack's own colours again.
    c.read(theme::bunnyCoatPreviewProvider.notifier()).set(theme::kIvoryCoat);
    // Ivory counts as no coat of its own, so the colours the pack defines return and no trace of
    // the blue may stay behind.
    test::drainEvents();
    bar.rebuildNow();
    gear->rebuildNow();
    EXPECT_EQ(bar.wordmarkColor(), *pack("bunny").wordmark.color);
    EXPECT_EQ(gear->shownColor(), QColor::fromRgba(*pack("bunny").iconTint));
    EXPECT_EQ(c.read(theme::appColorsProvider).highlight, own.highlight);
}

TEST_F(ChromeWidgets, TheLogInButtonSitsWhollyInTheBarOnceItShows)
{
    // Written out instead of calling use(), because the log-in requirement has to be overridden in
    // the same scope: the button shows for a guest.
    scope = new ProviderScope({state::appStatsProvider.overrideWithValue(std::optional(data::AppStat{})),
                               theme::installedThemePacksProvider.overrideWithValue(QList<ThemePack>{}),
                               state::loginRequirementProvider.overrideWithValue(state::LoginRequirement::guest)},
                              &host);
    TopBar bar(&host);
    host.resize(1360, 30);
    bar.resize(1360, 30);
    host.show();
    // The bar places its slot before the slot knows that it shows.
    bar.rebuildNow();
    // Lets the slot learn that it shows and the bar place it again. There is no second rebuildNow,
    // so the bar has to do this by itself.
    test::drainEvents(50);
    // Found by its C++ type: it shares the meta-object of ConsumerWidget.
    LogInButton* login = nullptr;
    // Keeps the first match and passes over the rest.
    for (QWidget* child : bar.findChildren<QWidget*>())
        login = login ? login : dynamic_cast<LogInButton*>(child);
    ASSERT_TRUE(login);
    ASSERT_TRUE(login->isVisible());
    // The button is centred in height: (30 - 22) / 2 = 4. In the compact bar further down it is
    // (44 - 34) / 2 = 5.
    EXPECT_EQ(login->geometry(), QRect(12, 4, login->sizeHint().width(), 22));
    EXPECT_TRUE(bar.rect().contains(login->geometry()));
    // Filled with the accent token, its label dark on that light fill.
    const QImage shot = login->grab().toImage();
    // Three pixels in from the left at half height lies before the label, so only the fill is seen
    // there.
    EXPECT_EQ(shot.pixel(3, 11), theme::TavrixColors::dark().accent);
    int dark = 0;
    // Scans the middle row through the label. The wide tolerance of 40 also counts letter edges
    // that are partly blended with the fill.
    for (int x = 0; x < shot.width(); ++x)
        dark += channelDistance(shot.pixel(x, 11), BarButtonLook::kDarkLabel) <= 40;
    EXPECT_GT(dark, 3);
    // Made while the window was narrow, the bar takes the desktop preset
    // once the window is wide, and the compact one when it narrows again.
    host.resize(650, 44);
    bar.resize(650, 44);
    test::drainEvents(20);
    EXPECT_EQ(bar.height(), 44);
    EXPECT_EQ(login->geometry(), QRect(12, 5, login->sizeHint().width(), 34));
    EXPECT_NEAR(bar.logomarkRect().height(), 14 * 1.24, 1e-9);
}

TEST(ColorWheelTest, PicksAndPaintsHueClockwiseFromTheRight)
{
    const QSizeF disc(168, 168);
    struct Case {
        QPointF at;
        double hue;
        double saturation;
    };
    // The disc has its centre at (84, 84) and a radius of 84. As y grows downwards, the angle runs
    // clockwise: right is 0, bottom 90, top 270. Saturation is the distance over the radius, so 42
    // px gives 0.5, and (-100, 84), which lies 184 px out, is held at 1. The centre has no
    // direction and gives hue 0.
    const Case cases[] = {
        {{84, 0}, 270, 1}, {{168, 84}, 0, 1}, {{84, 168}, 90, 1}, {{84, 84}, 0, 0}, {{-100, 84}, 180, 1},
        {{84 + 42, 84}, 0, 0.5},
    };
    const Hsv start{10, 0.2, 0.8, 1};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at.x() << "," << c.at.y());
        const Hsv picked = ColorDiscPainter::pick(start, c.at, disc);
        EXPECT_NEAR(picked.hue, c.hue, 1e-9);
        EXPECT_NEAR(picked.saturation, c.saturation, 1e-9);
        // The disc sets only hue and saturation; the value of the starting colour is carried over.
        EXPECT_EQ(picked.value, 0.8);
    }
    // Positions beyond either end of the 140 px track are held at 0 and 1, as happens when a drag
    // leaves it.
    EXPECT_EQ(ColorValuePainter::pick(start, -5, 140).value, 0);
    EXPECT_EQ(ColorValuePainter::pick(start, 500, 140).value, 1);
    // A grey has no hue of its own, so 0 is given instead of an undefined number.
    EXPECT_EQ(Hsv::of(0xFF808080).hue, 0);
    EXPECT_EQ(Hsv::of(0xFF808080).saturation, 0);

    QImage image = canvas(168, 168);
    {
        QPainter p(&image);
        ColorDiscPainter{Hsv::of(0xFFFFFFFF)}.paint(p, disc);
    }
    // Straight down at 95 percent of the radius means hue 90 and saturation 0.95. At full value
    // the largest channel is 255 and the smallest 255 × 0.05, about 13. Hue 90 is halfway between
    // yellow and green, so red is midway between those two, about 134.
    const QRgb below = image.pixel(84, qRound(84 + 0.95 * 84));
    EXPECT_LE(channelDistance(below, qRgb(134, 255, 13)), 4) << qRed(below) << " " << qGreen(below) << " " << qBlue(below);

    quint32 got = 0;
    ColorWheel wheel(0xFFFF0000, [&](quint32 c) { got = c; });
    wheel.resize(wheel.sizeHint());
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(84, 0), QPointF(84, 0), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // sendEvent delivers the press before it returns, so the callback has already filled got.
    QCoreApplication::sendEvent(&wheel, &press);
    // The tolerance is wider than for pick() because the colour has gone through 8-bit channels on
    // its way back.
    EXPECT_NEAR(Hsv::of(got).hue, 270, 0.5);
    EXPECT_NEAR(Hsv::of(got).saturation, 1, 1e-3);
}

TEST(EmojiCodePadTest, ThreeEmojiEnableTheButtonAndMakeTheCode)
{
    QString submitted;
    EmojiCodePad pad(QStringLiteral("Set code"), [&](const QString& code) { submitted = code; });
    ASSERT_EQ(EmojiCodePad::keys().size(), 24);
    EXPECT_FALSE(pad.confirmButton()->isEnabled());
    // The same key may be used more than once, and each tap counts towards the three.
    pad.tapKey(0);
    pad.tapKey(0);
    EXPECT_FALSE(pad.confirmButton()->isEnabled());
    pad.tapKey(8); // the high-voltage sign, without a variation selector
    EXPECT_TRUE(pad.confirmButton()->isEnabled());
    pad.confirmButton()->click();
    EXPECT_EQ(submitted, QString::fromUtf8("🍕🍕⚡"));
    // Counted in code points: the two pizzas take two UTF-16 units each and the bolt one, so
    // QString::size() would give 5.
    EXPECT_EQ(submitted.toUcs4().size(), 3);
    EXPECT_EQ(pad.entered().size(), 3); // the pad keeps its entry
    // Removes one whole emoji, which leaves two and disables the button again.
    pad.backspace();
    EXPECT_FALSE(pad.confirmButton()->isEnabled());
}

TEST(ScrubTrackTest, SeeksClampedAndIsInertWithoutACallback)
{
    QList<double> seeks;
    ScrubTrack track(0.5, [&](double f) { seeks.append(f); });
    track.seekAt(0, 140);
    track.seekAt(140, 140);
    track.seekAt(-20, 140);
    track.seekAt(300, 140);
    track.seekAt(35, 140);
    // A track without width has no fraction to give, so this call is dropped instead of dividing
    // by zero. That is why six calls leave five entries, the last being 35 / 140 = 0.25.
    track.seekAt(10, 0);
    EXPECT_EQ(seeks, (QList<double>{0, 1, 0, 1, 0.25}));
    ScrubTrack inert(0.5);
    inert.seekAt(10, 140); // nothing to call

    QImage full = canvas(140, 16);
    {
        QPainter p(&full);
        ScrubTrackPainter{1.0, 0xFFFFFFFF}.paint(p, QSizeF(140, 16));
    }
    // The knob stays within the track at both ends, so at 1.0 it reaches the last pixel column and
    // at 0.0 it still covers x = 3.
    EXPECT_GT(qAlpha(full.pixel(139, 8)), 100); // the knob touches the right end
    QImage empty = canvas(140, 16);
    {
        QPainter p(&empty);
        ScrubTrackPainter{0.0, 0xFFFFFFFF}.paint(p, QSizeF(140, 16));
    }
    EXPECT_LT(qAlpha(empty.pixel(100, 8)), 80); // only the faint rail
    EXPECT_GT(qAlpha(empty.pixel(3, 8)), 200);  // the knob at the left edge
}

// Adds nothing to the repository fixture; it only gives these tests a suite name of their own.
class RatingTest : public test::RepoTest {};

TEST_F(RatingTest, CopyByPriorityAndAStarRatesThenFinishes)
{
    // The second argument tells whether the block was done. With false the wording is for a missed
    // one, so the same priority has two titles.
    EXPECT_EQ(completionCopy(models::TaskPriority::high, false).title, QStringLiteral("This one mattered"));
    EXPECT_EQ(completionCopy(models::TaskPriority::anyhow, true).title, QStringLiteral("You said it had to happen"));
    EXPECT_EQ(completionCopy(models::TaskPriority::none, false).title, QStringLiteral("Not today?"));
    EXPECT_EQ(completionCopy(models::TaskPriority::none, true).title, QString::fromUtf8("Nice — that's done"));

    put(QStringLiteral("t1"), at(9), at(10));
    // Stores the rating and then finishes the block as two separate undo steps. The last step,
    // "Mark missed", is therefore on top, and one undo uncovers "Rate block" below it.
    test::await(rateAndFinish(repo, QStringLiteral("t1"), 5, false));
    const auto row = test::await(db->getBlock(QStringLiteral("t1")));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->rating, 5);
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Mark missed"));
    test::await(undo->undo());
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Rate block"));

    int rated = 0;
    CompletionRatingPopover popover(completionCopy(models::TaskPriority::high, true), [&](int n) { rated = n; });
    popover.enterStar(4);
    EXPECT_EQ(popover.hover(), 4);
    // Moving between stars may report the new star before the old one is left. hover() therefore
    // follows the latest star entered, and only leaving that very star sets it back to 0.
    popover.enterStar(3);
    popover.leaveStar(4); // leaving a star the pointer already left changes nothing
    EXPECT_EQ(popover.hover(), 3);
    popover.leaveStar(3);
    EXPECT_EQ(popover.hover(), 0);
    // The tap reports its own star number and does not depend on the hover, which is 0 at this
    // point.
    popover.tapStar(3);
    EXPECT_EQ(rated, 3);
}

} // namespace
} // namespace tavrin::widgets

