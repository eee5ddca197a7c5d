/*
 * Checks the look of the application from plain values up to painted pixels: text sizes, layout
 * presets, colours, fonts, chart slots and borders. The value tests call the theme functions
 * directly and compare exact results, or near ones where rounding enters. The app-wide tests build
 * an application root, let events run, then grab widgets that do not belong to it and sample their
 * pixels. The applied font and the QApplication style are shared by the whole process, so the
 * order of calls inside those tests matters.
 */
#include "platform/reactive/provider_scope.h"
#include "screens/app_root.h"
#include "state/settings/app_stats_provider.h"
#include "support/wait.h"
#include "theme/app_theme.h"
#include "theme/coat_tint.h"
#include "theme/gradient_box_border.h"
#include "theme/palettes.h"
#include "theme/tavrix_colors.h"
#include "theme/ui_metrics.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tavrin::theme {
namespace {

QString q(const char* s) { return QString::fromUtf8(s); }

// The stats provider is overridden with a present, default AppStat, so roots made here start from
// the same stats.
screens::AppRoot* makeRoot(QWidget* host)
{
    (void)host;
    auto* scope = new ProviderScope({state::appStatsProvider.overrideWithValue(std::optional(data::AppStat{}))});
    return new screens::AppRoot(scope, screens::AppRoot::Options{false, false});
}

TEST(TextLift, TheRootLiftsSmallTextBelow700PxThenAppliesTheSystemScale)
{
    std::unique_ptr<screens::AppRoot> root(makeRoot(nullptr));
    struct Case {
        int width;
        double dpiScale;
        double size;
        double expected;
    };
    // Below 700 px the expected values close 30 % of the gap up to 17, then multiply by the system
    // scale. Size 12 at scale 1.5 gives 12 + 0.3 * 5 = 13.5, then 20.25; at 700 px it is just 12 *
    // 1.5 = 18. Sizes of 17 and more are not lifted.
    const Case cases[] = {
        {699, 1.0, 11, 12.8}, {699, 1.0, 15, 15.6}, {699, 1.0, 17, 17}, {699, 1.0, 20, 20},
        {699, 1.0, 13, 14.2}, {699, 1.0, 10, 12.1}, {699, 1.0, 16, 16.3},
        {699, 1.5, 12, 20.25}, {700, 1.5, 12, 18},  {700, 1.0, 11, 11},
        {699, 2.0, 13, 28.4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " px, scale " << c.dpiScale << ", size " << c.size);
        // One root serves all the cases, so each case sets both the width and the scale and
        // inherits neither from the case before.
        root->resize(c.width, 500);
        setSystemTextScale(root.get(), c.dpiScale);
        EXPECT_NEAR(root->textScale().px(c.size), c.expected, 1e-9);
        EXPECT_EQ(root->textScale().lifted(), c.width < 700);
    }
    root->resize(699, 500);
    setSystemTextScale(root.get(), 1.0);
    // The single factor is the one for size 13: 13 + 0.3 * 4 = 14.2, divided by 13. Other sizes
    // have other ratios, so it cannot replace px().
    EXPECT_NEAR(root->textScale().factor(), 14.2 / 13, 1e-12);
    // A size that is not a number takes the same step (and stays NaN).
    EXPECT_TRUE(std::isnan(root->textScale().px(std::numeric_limits<double>::quiet_NaN())));
}

TEST(TextLift, ScalersAreEqualOnlyForTheSamePresetObjectAndScale)
{
    // The copy holds the same values at another address. Scalers compare the preset by pointer, so
    // equal contents are not enough.
    const UiMetrics copy = UiMetrics::compactPreset();
    EXPECT_EQ(LiftedTextScaler(1.0, &UiMetrics::compactPreset()), LiftedTextScaler(1.0, &UiMetrics::compactPreset()));
    EXPECT_FALSE(LiftedTextScaler(1.0, &UiMetrics::compactPreset()) == LiftedTextScaler(1.0, &copy));
    EXPECT_FALSE(LiftedTextScaler(1.0, &UiMetrics::compactPreset()) == LiftedTextScaler(2.0, &UiMetrics::compactPreset()));
    // The desktop preset lifts nothing even inside a lifted scaler.
    EXPECT_EQ(LiftedTextScaler(1.0, &UiMetrics::desktop()).scale(10), 10);
}

TEST(UiMetricsPresets, WidthAndTouchPickThePreset)
{
    EXPECT_TRUE(UiMetrics::forViewport(false, 699).compact);
    EXPECT_FALSE(UiMetrics::forViewport(false, 700).compact);
    // Touch picks the compact preset whatever the width, here at twice the 700 px limit.
    EXPECT_TRUE(UiMetrics::forViewport(true, 1400).compact);
    // A NaN width compares false with any limit, so it must land on the desktop preset.
    EXPECT_FALSE(UiMetrics::forViewport(false, std::numeric_limits<double>::quiet_NaN()).compact);
    const UiMetrics& c = UiMetrics::compactPreset();
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas.
    // Comparing whole arrays checks the eleven sizes in one expectation, so both lists must keep
    // the same order.
    EXPECT_EQ((std::array{c.topBarHeight, c.toolbarHeight, c.toolButtonSize, c.toolIconSize, c.hitTarget, c.laneHeight,
                          c.rulerHeight, c.gutterWidth, c.gutterCollapsedWidth, c.edgeGrab, c.playheadHeadWidth}),
              (std::array{44, 46, 36, 20, 44, 56, 32, 72, 26, 16, 26}));
    EXPECT_TRUE(c.liftSmallText);
    EXPECT_FALSE(UiMetrics::desktop().liftSmallText);
}

TEST(TavrixColorsTokens, InterpolationTakesThePaletteAtOnceAndTheBrightnessFromHalfway)
{
    // The target starts as a copy of the dark tokens, so only the three fields set below differ
    // between the two ends.
    TavrixColors light = TavrixColors::dark();
    light.background = 0xFFFFFFFF;
    light.palette = {0xFF000001};
    light.brightness = Brightness::light;
    const TavrixColors quarter = TavrixColors::dark().lerp(light, 0.25);
    EXPECT_EQ(quarter.brightness, Brightness::dark);
    EXPECT_EQ(quarter.palette, light.palette);
    // Colours blend by the fraction, while brightness has no middle value and the palette is not
    // mixed: at 0.25 the palette is already the target's but the brightness is still dark.
    EXPECT_EQ(quarter.background, blend(0xFF020202, 0xFFFFFFFF, 0.25));
    EXPECT_EQ(TavrixColors::dark().lerp(light, 0.5).brightness, Brightness::light);
    // NaN is not below 0.5, so it falls on the target's side of the brightness switch.
    EXPECT_EQ(TavrixColors::dark().lerp(light, std::numeric_limits<double>::quiet_NaN()).brightness, Brightness::light);
    // Three distinct small numbers show that each argument reaches its own field; a swap of two
    // would fail. The highlight is not among them and keeps its value.
    const TavrixColors tinted = TavrixColors::dark().copyWith(1, 2, 3);
    EXPECT_EQ((std::array{tinted.accent, tinted.accentAlt, tinted.playhead}), (std::array{1u, 2u, 3u}));
    EXPECT_EQ(tinted.highlight, TavrixColors::dark().highlight);
}

TEST(TavrixColorsTokens, TextOnAFillFallsBackToBlackOrWhiteBelowContrast3)
{
    const TavrixColors& c = TavrixColors::dark();
    // Near-white accent: the dark background reads on it.
    EXPECT_EQ(TavrixScheme::onColor(c, c.accent), c.background);
    EXPECT_EQ(TavrixScheme::onColor(c, 0xFF101010), c.text);
    // Mid grey: neither token reaches 3.0 against it.
    TavrixColors flat = c;
    // By the WCAG ratio these greys reach only about 1.5 against 0xFF7A7A7A, so the fallback
    // decides. Black gives about 4.9 there and white 4.3, hence black; on 0xFF606060 white wins
    // with about 6.3 to 3.3.
    flat.background = 0xFF606060;
    flat.text = 0xFF9A9A9A;
    EXPECT_EQ(TavrixScheme::onColor(flat, 0xFF7A7A7A), 0xFF000000u);
    EXPECT_EQ(TavrixScheme::onColor(flat, 0xFF606060), 0xFFFFFFFFu);
    const TavrixScheme s = TavrixScheme::of(c);
    // The container is the raised surface with 18 % of the accent mixed in, so it follows both
    // tokens.
    EXPECT_EQ(s.primaryContainer, blend(c.surfaceRaised, c.accent, 0.18));
    EXPECT_EQ(s.surfaceDim, c.background);
    EXPECT_EQ(s.inversePrimary, c.accentAlt);
}

TEST(CoatTint, OnlyACoatWithAHueTintsTheAccents)
{
    EXPECT_FALSE(coatHasHue(kIvoryCoat));
    EXPECT_FALSE(coatHasHue(0xFF808080)); // grey: no saturation
    EXPECT_FALSE(coatHasHue(0xFF8A8A80)); // under 0.12
    // A coat without a hue gives back the tokens unchanged, which whole-object equality checks in
    // every compared field.
    EXPECT_EQ(coatTinted(TavrixColors::dark(), kIvoryCoat), TavrixColors::dark());
    // Pure red has HSL saturation 1.0 and lightness 0.5; the accent comes out toned down to 0.85
    // and 0.45. The 0.01 tolerance covers rounding to 8-bit channels.
    const TavrixColors red = coatTinted(TavrixColors::dark(), 0xFFFF0000);
    const QColor accent = QColor::fromRgba(red.accent);
    EXPECT_NEAR(accent.hslSaturationF(), 0.85, 0.01);
    EXPECT_NEAR(accent.lightnessF(), 0.45, 0.01);
    EXPECT_EQ(red.playhead, red.accent);
    EXPECT_EQ(red.highlight, red.accent) << "focus, hover and active tools follow the coat";
    EXPECT_NEAR(QColor::fromRgba(red.accentAlt).lightnessF(), 0.8, 0.01);
    EXPECT_NEAR(QColor::fromRgba(red.accentAlt).hslSaturationF(), 1.0, 0.01);
    EXPECT_EQ(red.background, TavrixColors::dark().background);
    // A faint hue is raised to 0.35.
    EXPECT_NEAR(QColor::fromRgba(coatTinted(TavrixColors::dark(), 0xFF9A8070).accent).hslSaturationF(), 0.35, 0.01);
}

TEST(AppFonts, UnknownIdsFallBackAndWritingFontsFollowTheAppFont)
{
    EXPECT_EQ(AppTheme::fontById(q("nope")).label, q("Tavrin"));
    EXPECT_EQ(AppTheme::fontById(std::nullopt).displayFamily, q("SpaceGrotesk"));
    EXPECT_EQ(AppTheme::fontById(std::nullopt).bodyFamily, std::nullopt);
    // The applied font is process-wide: the static calls below read it without being handed it.
    AppTheme::applyFont(q("noble"));
    EXPECT_EQ(AppTheme::currentDisplayFamily(), q("Cinzel"));
    EXPECT_EQ(AppTheme::writingFamily(q("match")), q("Lora"));
    // An unknown writing font behaves like "match" and takes the app font's family, while a known
    // one such as "caveat" ignores the app font.
    EXPECT_EQ(AppTheme::writingFamily(q("unknown")), q("Lora"));
    EXPECT_EQ(AppTheme::writingFamily(q("caveat")), q("Caveat"));
    // Going back to the default also keeps "noble" from leaking into tests that run later in the
    // same process.
    AppTheme::applyFont(q("default"));
    EXPECT_EQ(AppTheme::writingFamily(q("match")), std::nullopt);
    // The named families reach installed faces.
    AppTheme::installFontSubstitutions();
    // QFont::substitute returns the name it was given when no substitution is registered, so these
    // lines fail unless the install call above has run.
    EXPECT_EQ(QFont::substitute(q("Cinzel")).toLower(), q("linux libertine display o"));
    EXPECT_EQ(QFont::substitute(q("Segoe Script")).toLower(), q("dancing script"));
}

// Whether some pixel of the image is within 3 of the colour in each channel.
bool holdsColour(const QImage& image, QColor c)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // Alpha is left out of the comparison, and the margin of 3 absorbs rounding in the
            // blend.
            const QColor p = image.pixelColor(x, y);
            if (std::abs(p.red() - c.red()) <= 3 && std::abs(p.green() - c.green()) <= 3 &&
                std::abs(p.blue() - c.blue()) <= 3)
                return true;
        }
    return false;
}

TEST(AppWideLook, TooltipsAndTextSelectionTakeTheTokensInEveryWindow)
{
    // The root is never shown. It has to exist before the field and the tooltip, which are outside
    // its widget tree and can only get the look through the application.
    std::unique_ptr<screens::AppRoot> root(makeRoot(nullptr));
    const TavrixColors c;

    // A field in a window of its own, as dialogs are: the selection is the
    // accent at 35 % over the field's fill, never the platform's blue.
    QLineEdit field;
    field.setText(q("selected words"));
    field.resize(220, 34);
    field.show();
    // Qt paints selections from different colour groups for active and inactive windows, so the
    // field is activated and focused before its text is selected and grabbed.
    field.activateWindow();
    field.setFocus();
    field.selectAll();
    test::drainEvents(20);
    const QImage fieldImage = field.grab().toImage();
    // Source-over blending per channel, with a as the weight of the upper colour: 255 over 0 at
    // 0.35 gives 89.
    const auto mix = [](quint32 over, quint32 under, double a) {
        const QColor o = QColor::fromRgba(over), u = QColor::fromRgba(under);
        return QColor(qRound(o.red() * a + u.red() * (1 - a)), qRound(o.green() * a + u.green() * (1 - a)),
                      qRound(o.blue() * a + u.blue() * (1 - a)));
    };
    EXPECT_TRUE(holdsColour(fieldImage, mix(c.accent, c.surfaceRaised, 0.35)));
    EXPECT_FALSE(holdsColour(fieldImage, QColor(0x30, 0x8C, 0xC6)));

    // A tooltip: the raised surface inside a 1 px border, 11 px text, after 600 ms.
    QToolTip::showText(QPoint(200, 200), q("Show the clock"));
    QWidget* tip = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        // Qt's tooltip label is a private class, so it is found by class name among the top-level
        // widgets. The assertion around the wait ends the test before a null tip could be used.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->inherits("QTipLabel") && w->isVisible())
                tip = w;
        return tip != nullptr;
    }));
    const QImage tipImage = tip->grab().toImage();
    // Guards the samples below, which count inwards from the right edge.
    ASSERT_GT(tipImage.width(), 20);
    EXPECT_EQ(tipImage.pixelColor(tipImage.width() / 2, 0), QColor::fromRgba(c.border));
    // Four pixels in from the right is past the border and beside the text, so the plain fill is
    // sampled.
    EXPECT_EQ(tipImage.pixelColor(tipImage.width() - 4, tipImage.height() / 2), QColor::fromRgba(c.surfaceRaised));
    EXPECT_FALSE(holdsColour(tipImage, QColor(0xFF, 0xFF, 0xDC)));
    EXPECT_EQ(QToolTip::font().pixelSize(), 11);
    EXPECT_EQ(tip->font().pixelSize(), 11);
    EXPECT_EQ(QToolTip::palette().color(QPalette::ToolTipText), QColor::fromRgba(c.text));
    // showText does not wait for the wake-up delay, so the delay is read from the style instead of
    // being timed.
    EXPECT_EQ(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 600);
    QToolTip::hideText();
}

// Counts the palette and style changes of the widget it filters.
struct StyleChangeCounter : QObject {
    Q_OBJECT

public:
    // Not owned; it must outlive the filter, which writes through it on each matching event.
    int* count;
    explicit StyleChangeCounter(int* c) : count(c) {}
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::PaletteChange || e->type() == QEvent::StyleChange)
            ++*count;
        // False passes the event on, so counting does not change how the widget reacts.
        return false;
    }
};

TEST(AppWideLook, ARebuildOfTheRootKeepsTheStyleItInstalled)
{
    std::unique_ptr<screens::AppRoot> root(makeRoot(nullptr));
    // The first rebuild comes before the style pointer is taken, so the comparison covers only the
    // later rebuilds.
    root->rebuildNow();
    QStyle* const style = QApplication::style();
    int paletteChanges = 0;
    QLineEdit field;
    StyleChangeCounter counter(&paletteChanges);
    // Installed after the field is built, so changes during its construction are not counted.
    field.installEventFilter(&counter);
    // The preferences change often: each change rebuilds the root.
    for (int i = 0; i < 3; ++i)
        root->rebuildNow();
    // Events still queued by the rebuilds must be delivered before the count is read.
    test::drainEvents(10);
    EXPECT_EQ(QApplication::style(), style);
    EXPECT_EQ(paletteChanges, 0);
}

TEST(ChartSlots, FoldsPastEightBarsIntoOther)
{
    using models::PageBlockBar;
    // Labels are the input positions, so a dropped bar leaves a visible gap in the numbering.
    auto bars = [](std::initializer_list<double> values) {
        QList<PageBlockBar> out;
        int i = 0;
        for (double v : values)
            out.append(PageBlockBar{QString::number(i++), v});
        return out;
    };
    auto describe = [](const QList<PageBlockBar>& list) {
        QStringList out;
        for (const auto& b : list)
            out.append(b.label + q("=") + QString::number(b.value));
        return out.join(u' ');
    };
    // With more than eight bars the first seven stay in input order and the rest are summed: 2 + 1
    // gives Other=3.
    EXPECT_EQ(describe(foldToSlots(bars({9, 8, 7, 6, 5, 4, 3, 2, 1}))), q("0=9 1=8 2=7 3=6 4=5 5=4 6=3 Other=3"));
    EXPECT_EQ(describe(foldToSlots(bars({5, 5, 5, 5, 5, 5, 5, 5, 1}))), q("0=5 1=5 2=5 3=5 4=5 5=5 6=5 Other=6"));
    // Zero, negative and NaN values are dropped before counting. Nine bars with one zero leave
    // eight, which fit without an Other.
    EXPECT_EQ(describe(foldToSlots(bars({1, 2, 0, 3, 4, 5, 6, 7, 8}))), q("0=1 1=2 3=3 4=4 5=5 6=6 7=7 8=8"));
    EXPECT_EQ(describe(foldToSlots(bars({1, std::numeric_limits<double>::quiet_NaN(), -2}))), q("0=1"));
    EXPECT_EQ(ChartPalette::slot(12, true), 0xFFE66767u);
    EXPECT_EQ(ChartPalette::slot(-3, false), 0xFF2A78D6u);
    EXPECT_EQ(gameColorFor(-9), gameColorFor(1));
    // The smallest int has no positive counterpart, so simply negating it would overflow; it must
    // still map to a colour.
    EXPECT_EQ(gameColorFor(std::numeric_limits<int>::min()), gameColorFor(0));
}

TEST(GradientBoxBorderPaint, StrokesTheGradientInsideTheBox)
{
    auto paint = [](const GradientBoxBorder& border, BoxShape shape) {
        QImage image(40, 40, QImage::Format_ARGB32);
        // Starting from full transparency makes an alpha of 0 mean that nothing was painted there.
        image.fill(Qt::transparent);
        QPainter p(&image);
        border.paint(p, QRectF(0, 0, 40, 40), shape);
        return image;
    };
    const QImage box = paint(GradientBoxBorder{0xFFFF0000, 0xFF0000FF, 2}, BoxShape::rectangle);
    // Red at the top left, blue at the bottom right, nothing inside.
    EXPECT_GT(qRed(box.pixel(0, 0)), 230);
    EXPECT_LT(qBlue(box.pixel(0, 0)), 25);
    EXPECT_GT(qBlue(box.pixel(39, 39)), 230);
    EXPECT_LT(qRed(box.pixel(39, 39)), 25);
    EXPECT_EQ(qAlpha(box.pixel(1, 20)), 255);
    // The stroke lies wholly inside the edge: width 2 fills columns 0 and 1 and leaves column 2
    // clear.
    EXPECT_EQ(qAlpha(box.pixel(2, 20)), 0);
    EXPECT_EQ(qAlpha(box.pixel(20, 20)), 0);
    // A circle leaves the corners empty.
    const QImage circle = paint(GradientBoxBorder{0xFFFF0000, 0xFF0000FF, 2}, BoxShape::circle);
    EXPECT_EQ(qAlpha(circle.pixel(1, 1)), 0);
    EXPECT_GT(qAlpha(circle.pixel(20, 1)), 200);
    // Width 0 paints nothing; scale multiplies the width.
    const QImage none = paint(GradientBoxBorder{0xFFFF0000, 0xFF0000FF, 2}.scale(0), BoxShape::rectangle);
    EXPECT_EQ(none, [] { QImage i(40, 40, QImage::Format_ARGB32); i.fill(Qt::transparent); return i; }());
    // Tripling gives 3.0, so the popup border's own width is 1.
    EXPECT_EQ(GradientBoxBorder::popup().scale(3).dimensions(), 3.0);
}

} // namespace
} // namespace tavrin::theme

#include "theme_test.moc"
