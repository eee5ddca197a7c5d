/*
 * Keeps the chosen font families in one process-wide state, builds the theme data from colour
 * tokens and pushes the shared parts to the application. applyFont has to run before dark, because
 * dark copies the families current at that moment into its result. TextStyle::font reads them at
 * the time of its own call instead, so a style built earlier follows a later font change.
 * applyAppWide compares with what is already set before it touches the palette, the tooltips or
 * the style sheet.
 */
#include "theme/app_theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPointer>
#include <QProxyStyle>
#include <QToolTip>

namespace tavrin::theme {

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

struct FontState {
    std::optional<QString> body;
    std::optional<QString> display;
};

// Created on first use. Both families are empty until applyFont runs, and fonts built before then
// use the application's font.
FontState& fontState()
{
    static FontState state;
    return state;
}

// The platform's style with the app's own timings: tooltips after 600 ms.
class AppStyle final : public QProxyStyle {
    Q_OBJECT

public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override
    {
        // Only the wake-up delay is overridden; other hints go on to the wrapped style.
        if (hint == QStyle::SH_ToolTip_WakeUpDelay)
            return 600;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

} // namespace

const QList<AppFont>& AppTheme::appFonts()
{
    // The default entry has to stay first, because fontById falls back to the first one. Ids are
    // what callers pass to select a font, so renaming one makes an old id fall back too.
    static const QList<AppFont> fonts{
        {s("default"), s("Tavrin"), std::nullopt, s("SpaceGrotesk"), s("The original")},
        {s("inter"), s("Clean"), s("Inter"), s("Inter"), s("Crisp and modern")},
        {s("nunito"), s("Soft"), s("Nunito"), s("Nunito"), s("Round and friendly")},
        {s("quicksand"), s("Candy"), s("Quicksand"), s("Quicksand"), s("Light and cute")},
        {s("lora"), s("Journal"), s("Lora"), s("Lora"), s("A calm book serif")},
        {s("noble"), s("Noble"), s("Lora"), s("Cinzel"), s("Carved capitals, dark and grand")},
        {s("hand"), s("Handwritten"), s("Nunito"), s("Caveat"), s("Notes in your own hand")},
        {s("mono"), s("Mono"), s("JetBrainsMono"), s("JetBrainsMono"), s("For the terminal-minded")},
    };
    return fonts;
}

const QList<WritingFont>& AppTheme::writingFonts()
{
    static const QList<WritingFont> fonts{
        {s("match"), s("App font"), std::nullopt, s("Same as the rest of the app")},
        {s("lora"), s("Book"), s("Lora"), s("A calm serif for long writing")},
        {s("nunito"), s("Rounded"), s("Nunito"), s("Soft and friendly")},
        {s("inter"), s("Clean"), s("Inter"), s("Neutral and crisp")},
        {s("caveat"), s("Handwritten"), s("Caveat"), s("Like a paper notebook")},
        {s("mono"), s("Typewriter"), s("JetBrainsMono"), s("Monospaced drafts")},
    };
    return fonts;
}

// The reference points into a static list and stays valid for the rest of the program.
const AppFont& AppTheme::fontById(const std::optional<QString>& id)
{
    for (const AppFont& font : appFonts())
        if (id && font.id == *id)
            return font;
    return appFonts().first();
}

void AppTheme::applyFont(const std::optional<QString>& id)
{
    const AppFont& font = fontById(id);
    // The body may be none, as for "default", while the display family is set in each entry.
    fontState().body = font.bodyFamily;
    fontState().display = font.displayFamily;
}

std::optional<QString> AppTheme::writingFamily(const std::optional<QString>& id)
{
    // "match" is passed over on purpose, so it leaves the loop like an unknown id and ends at the
    // current body family.
    for (const WritingFont& font : writingFonts())
        if (id && font.id == *id && font.id != s("match"))
            return font.family;
    return fontState().body;
}

std::optional<QString> AppTheme::currentBodyFamily() { return fontState().body; }
std::optional<QString> AppTheme::currentDisplayFamily() { return fontState().display; }

QFont TextStyle::font(double px) const
{
    const std::optional<QString> family = display ? AppTheme::currentDisplayFamily() : AppTheme::currentBodyFamily();
    QFont f = family ? QFont(*family) : QGuiApplication::font();
    // QFont rejects pixel sizes of zero or less, so tiny sizes are raised to 1: 0.4 rounds to 0
    // and becomes 1, while 12.6 becomes 13.
    f.setPixelSize(qMax(1, qRound(px)));
    f.setWeight(QFont::Weight(weight));
    // The spacing is in absolute pixels and does not grow with px.
    if (letterSpacing != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return f;
}

QFont AppTheme::bodyFont(double px)
{
    return TextStyle{px, 400, 0, 0, false}.font(px);
}

void AppTheme::applyAppWide(const AppThemeData& theme)
{
    // The cast gives null both when no application exists and when it is not a widget application.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    // The root rebuilds on every change of the preferences: each setting
    // below reaches every widget, so it is made only when it changes.
    static std::optional<QPalette> appliedPalette;
    // The remembered palette is empty at first, so the first call gets through whatever the theme
    // holds.
    if (appliedPalette != theme.palette) {
        QApplication::setPalette(theme.palette);
        appliedPalette = theme.palette;
    }
    const TavrixColors& c = theme.colors;
    // Starting from the current tooltip palette keeps the roles that are not set here.
    QPalette tip = QToolTip::palette();
    tip.setColor(QPalette::ToolTipBase, QColor::fromRgba(c.surfaceRaised));
    tip.setColor(QPalette::ToolTipText, QColor::fromRgba(c.text));
    if (tip != QToolTip::palette())
        QToolTip::setPalette(tip);
    // Once a style sheet is set, QApplication::style() is the sheet's own
    // style around ours: ours is remembered, not looked for there.
    static QPointer<QStyle> appStyle;
    // QApplication owns the style once it is set. The QPointer turns null if that style is
    // deleted, and a new one is then made.
    if (!appStyle) {
        appStyle = new AppStyle;
        QApplication::setStyle(appStyle); // before the sheet, which wraps it
    }
    // Rounded corners and the outline need the style sheet; it names the
    // tooltip alone, so every other widget keeps its own painting.
    const auto hex = [](quint32 argb) { return QColor::fromRgba(argb).name(QColor::HexRgb); };
    // The colours are written as #rrggbb, so their alpha is dropped. Passing the three strings in
    // one arg call fills the places together, text, background and border in that order.
    const QString sheet = s("QToolTip { color: %1; background-color: %2; border: 1px solid %3; "
                            "border-radius: 6px; padding: 5px 8px; }")
                              .arg(hex(c.text), hex(c.surfaceRaised), hex(c.border));
    if (app->styleSheet() != sheet)
        app->setStyleSheet(sheet);
    // After the sheet: a new style puts the platform's fonts back.
    const QFont tipFont = bodyFont(11);
    // Compared first, like the palette and the sheet, so an unchanged font is not set again.
    if (QToolTip::font() != tipFont)
        QToolTip::setFont(tipFont);
}

AppThemeData AppTheme::dark(const TavrixColors& c)
{
    AppThemeData t;
    t.colors = c;
    t.palette = paletteOf(c);
    t.bodyFamily = currentBodyFamily();
    t.displayFamily = currentDisplayFamily();
    // The values are size, weight, colour, letter spacing and whether the display family is used.
    // Only the two largest styles use it; the rest take the body family.
    t.text.displaySmall = {28, 600, c.text, -0.5, true};
    t.text.titleLarge = {17, 600, c.text, -0.2, true};
    t.text.titleMedium = {15, 600, c.text, 0, false};
    t.text.titleSmall = {13, 600, c.textMuted, 0, false};
    t.text.bodyLarge = {13, 400, c.text, 0, false};
    t.text.bodyMedium = {13, 400, c.textMuted, 0, false};
    t.text.bodySmall = {12, 400, c.textFaint, 0, false};
    t.text.labelLarge = {13, 600, c.text, 0, false};
    t.text.labelMedium = {11, 500, c.textMuted, 0.2, false};
    t.text.labelSmall = {10, 500, c.textFaint, 0.3, false};
    return t;
}

void AppTheme::installFontSubstitutions()
{
    // The catalogues name the faces the product was drawn with; these are
    // the free faces of the same character that the setup installs.
    const QList<std::pair<const char*, const char*>> map{
        {"SpaceGrotesk", "Manrope"},
        {"Nunito", "Comfortaa"},
        {"Lora", "Gentium Book Plus"},
        {"Cinzel", "Linux Libertine Display O"},
        {"Caveat", "Dancing Script"},
        {"Segoe Script", "Dancing Script"},
        {"JetBrainsMono", "JetBrains Mono"},
        {"ZenOldMincho", "IPAexMincho"},
    };
    // Qt turns to a substitute only when the named family is not installed, so a face present
    // under its own name still wins. Inter has no entry and is asked for by its own name.
    for (const auto& [family, face] : map)
        QFont::insertSubstitution(s(family), s(face));
}

} // namespace tavrin::theme

#include "app_theme.moc"
