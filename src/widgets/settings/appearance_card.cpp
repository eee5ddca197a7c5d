/*
 * Draws and runs the Appearance card's pickers. The ClockRows pickers share one cycle: rebuild()
 * reads settings through watch() into members and ends in relayout(), and layOut() walks the rows,
 * painting if it has a painter and registering tap areas either way. A tap writes to the store and
 * leaves the picker's selection members alone, so a highlight moves only when rebuild() reads the
 * new value back. The exception is the category filter, which lives only in the theme picker.
 * Theme previews come from two static image caches that outlive the widgets.
 */
#include "widgets/settings/appearance_card.h"

#include "state/read_models/statistics_providers.h"
#include "state/repository/task_repository_provider.h"
#include "state/settings/app_stats_provider.h"
#include "state/settings/atmosphere_providers.h"
#include "state/settings/companion_settings_provider.h"
#include "theme/app_colors.h"
#include "theme/app_theme.h"
#include "theme/theme_assets.h"
#include "theme/theme_network_images.h"
#include "theme/theme_pack_providers.h"
#include "theme/ui_metrics.h"
#include "widgets/common/sheets.h"
#include "widgets/atmosphere/scenes/live_scene_painter.h"
#include "widgets/settings/card_parts.h"
#include "widgets/settings/settings_controls.h"
#include "widgets/settings/settings_panel.h"
#include "widgets/theme/theme_pack_actions.h"

#include <QFontMetricsF>
#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>
#include <QRadialGradient>
#include <QWindow>

#include <cmath>

namespace tavrin::widgets::settings {

namespace {

// Decodes as UTF-8, which the ellipsis in the button labels below needs.
QString s(const char* text) { return QString::fromUtf8(text); }

// Shared by the theme grid, the space above the remove buttons and the font tiles. cardWidthFor()
// and the grid in layOut() must use the same gap, or the last column would miss the right edge.
constexpr double kGap = 8;

using theme::ThemeCategory;
// Chips appear in this order after "All". A pack whose category is not listed here gets no chip of
// its own and shows up under "All".
constexpr ThemeCategory kChipCategories[] = {ThemeCategory::seasonsNature, ThemeCategory::calmAsmr,
                                             ThemeCategory::darkNeon, ThemeCategory::kawaiiCandy,
                                             ThemeCategory::animeDreams};

// The surface one level above the card's body.
QColor upperSurface(const theme::TavrixColors& c, double opacity)
{
    // Mixing in a little of the text colour moves the surface towards the text, so it stands out
    // on both light and dark palettes. The opacity is applied afterwards and does not affect the
    // mix.
    QColor out = theme::color(theme::blend(c.surfaceRaised, c.text, 0.07));
    out.setAlphaF(float(opacity));
    return out;
}

ProviderContainer& containerOf(QWidget* w) { return ProviderScope::of(w).container(); }

// A card's still scene, painted once per kind, size and clock: the sheet
// over it repaints the grid whenever its own fill moves, and a screenful of
// scenes painted afresh cost tens of milliseconds a frame.
QImage scenePreview(models::LiveSceneKind kind, QSizeF size, double dpr, double sceneTime)
{
    // Two requests share an image only if all five fields match. Time is compared exactly, which
    // works because the picker passes the constant kPreviewClock; a running clock would miss on
    // each frame and push the other scenes out.
    struct Key {
        int kind, width, height, dprTenths;
        double time;
        bool operator==(const Key&) const = default;
    };
    struct Kept {
        Key key;
        QImage image;
    };
    // Static, so it is shared by all callers and survives the card being closed. It has no lock
    // and belongs to the painting thread alone.
    static QList<Kept> kept;
    // Rounds up so that a fractional card width is fully covered: 134.67 px at a scale of 1.25 is
    // 168.33, which becomes 169 pixels.
    const QSize pixels(int(std::ceil(size.width() * dpr)), int(std::ceil(size.height() * dpr)));
    const Key key{int(kind), pixels.width(), pixels.height(), int(std::lround(dpr * 10)), sceneTime};
    for (const Kept& k : kept)
        if (k.key == key)
            return k.image;
    // An image with a zero side would be null and could not be painted on, hence the minimum of
    // one pixel. The ratio set next lets the scene painter work in logical units, the same ones as
    // `size`.
    QImage image(pixels.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    {
        // The block ends the painter before the image is stored and returned; copying a QImage
        // that is still being painted on forces a deep copy.
        QPainter ip(&image);
        ip.setRenderHint(QPainter::Antialiasing);
        LiveScenePainter painter;
        painter.kind = kind;
        painter.paint(ip, size, sceneTime);
    }
    // Every kind at a size or two; older sizes go.
    constexpr qsizetype kMostKept = 64;
    // Drops the entry made first, not the one used least recently, since a hit does not reorder
    // the list. It never holds more than 64 images.
    if (kept.size() >= kMostKept)
        kept.removeFirst();
    kept.append({key, image});
    return image;
}

// The backdrop decoded 480 px wide and cut to cover the strip, made once per
// image and size: a smooth scale of every photo on every frame of the live
// previews is what the grid's frames would otherwise spend.
QImage coverImage(const theme::ThemeImageRef& ref, QSizeF size, double dpr)
{
    static QHash<QString, QImage> cache;
    // The image source, the logical size and the pixel ratio all go into the key, so resizing the
    // panel or moving to a screen with another scale makes a new entry instead of stretching an
    // old one.
    const QString key = ref.assetName.value_or(QString()) + u'|' + ref.filePath.value_or(QString()) + u'|' +
                        ref.url.value_or(QString()) + u'|' + QString::number(size.width()) + u'x' +
                        QString::number(size.height()) + u'@' + QString::number(dpr);
    if (const auto found = cache.constFind(key); found != cache.constEnd())
        return *found;
    const QImage picture = theme::loadThemeImage(ref, 480);
    // A network image still on its way is asked for again next frame.
    if (picture.isNull())
        return {};
    const QSize pixels = (size * dpr).toSize();
    QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    {
        QPainter ip(&out);
        ip.setRenderHint(QPainter::SmoothPixmapTransform);
        // The larger of the two ratios covers the strip, and the overhang is cut equally on both
        // sides. A 480x270 picture on a 200x64 strip gives max(0.417, 0.237) = 0.417, so it is
        // drawn 200x112.5 at y = -24.25.
        const double scale = std::max(double(pixels.width()) / picture.width(), double(pixels.height()) / picture.height());
        const QSizeF shown = QSizeF(picture.size()) * scale;
        ip.drawImage(QRectF(QPointF(pixels.width() - shown.width(), pixels.height() - shown.height()) / 2, shown), picture);
    }
    // Set only after painting, because the code above works in device pixels. Set earlier, it
    // would scale the drawing a second time.
    out.setDevicePixelRatio(dpr);
    // The whole cache is emptied rather than trimmed, so the pictures in view are made again on
    // their next paint. The check comes before the insert, so up to 97 entries can be held.
    if (cache.size() > 96)
        cache.clear();
    cache.insert(key, out);
    return out;
}

} // namespace

// ---- the theme card ----

double ThemeCard::height() { return kStripHeight + 48; }

// Paints from back to front: card fill, clipped preview strip with its badges, the two text lines,
// then the border. Two palettes are in play: `own` is the pack's and colours details of the
// preview, while `current` is the app's and colours the card around it, so that unselected packs
// still match the panel.
void ThemeCard::paint(QPainter& p, const QRectF& rect, const theme::ThemePack& pack, bool selected,
                      const theme::TavrixColors& current, double sceneTime)
{
    const theme::TavrixColors& own = pack.tokens();
    const bool light = own.brightness == theme::Brightness::light;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath frame;
    frame.addRoundedRect(rect, kRadius, kRadius);
    p.fillPath(frame, upperSurface(current, selected ? 0.92 : 0.52));

    // The preview strip, clipped to the card's corners.
    const QRectF strip(rect.left(), rect.top(), rect.width(), kStripHeight);
    // This inner save holds the strip's clip, and its restore must come before the name and
    // tagline, which lie below the strip and would otherwise be cut away.
    p.save();
    p.setClipPath(frame);
    // Intersecting keeps the rounded top corners. Replacing the clip would let the preview fill
    // them square.
    p.setClipRect(strip, Qt::IntersectClip);
    const theme::HeroBackdrop& backdrop = pack.backdrop;
    QList<quint32> stops = backdrop.gradientColors.value_or(QList<quint32>());
    // The loop below divides by size - 1, so a single colour would give 0/0 as its position. With
    // the three fallback colours the positions are 0, 0.5 and 1.
    if (stops.size() < 2)
        stops = {0xFF141418, 0xFF2E2E38, 0xFF0A0A0D};
    QLinearGradient g(strip.topLeft(), strip.bottomRight());
    for (qsizetype i = 0; i < stops.size(); ++i)
        g.setColorAt(double(i) / double(stops.size() - 1), theme::color(stops[i]));
    // The gradient is painted under photos and scenes too, so it shows while a network picture is
    // still on its way and through transparent parts of a scene.
    p.fillRect(strip, g);
    const bool image = backdrop.hasImage();
    if (image) {
        const QImage picture = coverImage(*backdrop.image, strip.size(), p.device()->devicePixelRatioF());
        if (!picture.isNull())
            p.drawImage(strip, picture);
        // Darkens the top and bottom edges and leaves the middle clear. It is drawn even when the
        // picture is still missing, so only the photo itself changes when it arrives.
        QLinearGradient shade(strip.topLeft(), strip.bottomLeft());
        shade.setColorAt(0, QColor(0, 0, 0, int(0.16 * 255)));
        shade.setColorAt(0.5, QColor(0, 0, 0, 0));
        shade.setColorAt(1, QColor(0, 0, 0, int(0.28 * 255)));
        p.fillRect(strip, shade);
    } else if (backdrop.scene) {
        // Drawn at a point, not into a rectangle: the image carries its pixel ratio and so comes
        // out at its logical size without being resampled to fit.
        p.drawImage(strip.topLeft(), scenePreview(*backdrop.scene, strip.size(), p.device()->devicePixelRatioF(), sceneTime));
    } else {
        // The accent's soft glow, its box 10 px above and 8 px beyond the
        // top-right corner.
        const QRectF box(strip.right() - 44 + 8, strip.top() - 10, 44, 44);
        QRadialGradient glow(box.center(), 22);
        glow.setColorAt(0, theme::withOpacity(own.accent, 0.55));
        glow.setColorAt(1, theme::withOpacity(own.accent, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(box);
    }
    // A one-pixel line between preview and text, dark for a light pack and white for a dark one so
    // it shows on either.
    p.fillRect(QRectF(strip.left(), strip.bottom() - 1, strip.width(), 1),
               light ? QColor(0, 0, 0, int(0.08 * 255)) : QColor(255, 255, 255, int(0.08 * 255)));
    // The default pack is marked LIVE even when it has neither a picture nor a scene. A pack with
    // both counts as a photo, matching the order of the branches above.
    if (image || backdrop.scene || pack.id == QLatin1String("default")) {
        const QFont badgeFont = cardFont(8.5, QFont::Bold);
        const QString text = image ? s("PHOTO") : s("LIVE");
        const double tw = QFontMetricsF(badgeFont).horizontalAdvance(text);
        // Width is 6 px of padding, the 5 px dot, a 4 px gap, the text and 7 px of padding. The
        // dot's centre at 8.5 (6 + 2.5) and the text's start at 15 (6 + 5 + 4) below follow from
        // these numbers and must change with them.
        const QRectF pill(strip.left() + 7, strip.top() + 7, 6 + 5 + 4 + tw + 7, 16);
        p.setPen(QPen(QColor(255, 255, 255, int(0.18 * 255)), 0.8));
        p.setBrush(QColor(0, 0, 0, int(0.56 * 255)));
        p.drawRoundedRect(pill, 8, 8);
        p.setPen(Qt::NoPen);
        p.setBrush(theme::color(own.accent));
        p.drawEllipse(QPointF(pill.left() + 8.5, pill.center().y()), 2.5, 2.5);
        p.setFont(badgeFont);
        p.setPen(Qt::white);
        p.drawText(QRectF(pill.left() + 15, pill.top(), tw + 2, pill.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
    }
    if (selected) {
        const QRectF badge(strip.right() - 7 - 17, strip.top() + 7, 17, 17);
        p.setPen(Qt::NoPen);
        p.setBrush(theme::color(current.accent));
        p.drawEllipse(badge);
        // The tick turns black on a bright accent and white on a dark one, so it stays readable
        // whatever accent the current theme has.
        const QColor mark = theme::relativeLuminance(current.accent) > 0.5 ? Qt::black : Qt::white;
        QPainterPath tick;
        tick.moveTo(badge.left() + 4.6, badge.center().y() + 0.2);
        tick.lineTo(badge.left() + 7.4, badge.top() + 11.8);
        tick.lineTo(badge.right() - 4.2, badge.top() + 5.4);
        p.setPen(QPen(mark, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
    }
    p.restore();

    // Name (with a sun for a light pack) and tagline.
    const QFont name = cardFont(12.5, selected ? QFont::Bold : QFont::DemiBold);
    const QFont tag = cardFont(11, QFont::Normal);
    const double left = rect.left() + 10, right = rect.right() - 10;
    // The name starts 71 px below the card's top. The 48 px that height() adds to the strip must
    // hold this 7 px gap, the name, 2 px and the tagline, so larger fonts here need a larger
    // height().
    const double nameTop = strip.bottom() + 7;
    // Room kept free for the sun, so that a long name is elided before it rather than drawn under
    // it. The sun follows the elided text, not the full name.
    const double sun = light ? 14 : 0;
    p.setFont(name);
    p.setPen(theme::color(selected ? current.text : current.textMuted));
    const QString nameText = elidedTo(pack.name, name, right - left - sun);
    const QRectF nameRect(left, nameTop, right - left - sun, QFontMetricsF(name).height());
    p.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, nameText);
    if (light) {
        const double x = left + QFontMetricsF(name).horizontalAdvance(nameText) + 4;
        paintGlyph(p, QRectF(x, nameRect.center().y() - 6, 12, 12), card_glyph::sunny, theme::color(current.textMuted));
    }
    p.setFont(tag);
    p.setPen(theme::color(current.textFaint));
    p.drawText(QRectF(left, nameRect.bottom() + 2, right - left, QFontMetricsF(tag).height()),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, elidedTo(pack.tagline, tag, right - left));

    // The border over everything.
    p.setClipping(false);
    // The border is inset by half its pen width, and the radius shrinks by the same amount: a 1.5
    // px pen is moved in 0.75 px, so the stroke stays inside `rect` and does not touch the next
    // card.
    p.setBrush(Qt::NoBrush);
    if (selected) {
        p.setPen(QPen(theme::color(current.accent), 1.5));
        p.drawRoundedRect(rect.adjusted(0.75, 0.75, -0.75, -0.75), kRadius - 0.75, kRadius - 0.75);
    } else {
        p.setPen(QPen(theme::color(current.border), 1));
        p.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), kRadius - 0.5, kRadius - 0.5);
    }
    p.restore();
}

// ---- the theme pack picker ----

ThemePackPicker::ThemePackPicker(QWidget* parent) : ClockRows(parent)
{
    setObjectName(s("ThemePackPicker"));
    // An online pack's picture shows once it has arrived.
    connect(&theme::NetworkThemeImages::instance(), &theme::NetworkThemeImages::arrived, this, [this] { redraw(); });
}

ThemePackPicker::~ThemePackPicker() = default;

int ThemePackPicker::columnsFor(double width) { return width >= 420 ? 3 : 2; }

// Splits what the gaps leave over evenly: 420 px gives (420 - 16) / 3 = 134.67 px for each of
// three cards, while 419 px gives (419 - 8) / 2 = 205.5 px for each of two.
double ThemePackPicker::cardWidthFor(double width)
{
    const int n = columnsFor(width);
    return (width - (n - 1) * kGap) / n;
}

// Returns copies in the order of m_all. A category without packs gives an empty list, which
// layOut() accepts.
QList<theme::ThemePack> ThemePackPicker::shownPacks() const
{
    if (!m_category)
        return m_all;
    QList<theme::ThemePack> out;
    for (const theme::ThemePack& pack : m_all)
        if (pack.category == *m_category)
            out.append(pack);
    return out;
}

// The filter is not stored and needs no provider, so a new layout is enough. rebuild() leaves it
// alone, and it therefore survives a theme change.
void ThemePackPicker::setCategory(std::optional<theme::ThemeCategory> category)
{
    m_category = category;
    relayout();
}

void ThemePackPicker::rebuild()
{
    m_colors = watch(theme::appColorsProvider);
    const state::AppStatsValue stats = watch(state::appStatsProvider);
    const data::AppStat* row = state::appStatsRow(stats);
    // A missing row and a missing id both mean the default pack. choose() relies on this when it
    // stores no id for "default".
    m_current = row && row->themePackId ? *row->themePackId : s("default");
    m_all = theme::builtInThemePacks();
    const AsyncValue<QList<theme::ThemePack>> installed = watch(theme::installedThemePacksProvider);
    // A failed reload counts as empty even if an earlier value is still there. The list is also
    // kept apart from m_all because only installed packs get a remove button.
    m_installed = installed.hasValue() && !installed.hasError() ? installed.value() : QList<theme::ThemePack>();
    m_all.append(m_installed);
    const AsyncValue<QList<theme::RemoteTheme>> remote = watch(theme::remoteThemesProvider);
    if (remote.hasValue() && !remote.hasError())
        for (const theme::RemoteTheme& entry : remote.value())
            m_all.append(entry.pack);
    relayout();
}

// Stores the pack, then drops the particle and sound overrides, so that choices made for the
// previous theme do not carry over to the new one. m_current is left for rebuild() to update.
void ThemePackPicker::choose(const theme::ThemePack& pack)
{
    ProviderContainer& c = containerOf(this);
    const auto repo = c.read(state::taskRepositoryProvider);
    fireAndLog(s("choosing a theme pack"),
               repo->setThemePack(pack.id == QLatin1String("default") ? std::nullopt : std::optional<QString>(pack.id)));
    models::AmbientTuning tuning = c.read(state::ambientTuningProvider);
    // Skips the second write when there is nothing to clear. The other tuning values are written
    // back as they were read.
    if (tuning.particleOverride || tuning.soundOverride) {
        tuning.particleOverride.reset();
        tuning.soundOverride.reset();
        fireAndLog(s("clearing the theme overrides"), repo->setAmbientTuning(std::move(tuning)));
    }
}

// Places chips, grid and buttons from top to bottom and returns the total height. A null painter
// means nothing is painted, but positions and tap areas are worked out the same way, so measuring
// and painting cannot disagree.
double ThemePackPicker::layOut(double width, QPainter* p)
{
    const ControlFonts fonts = controlFonts(theme::textScaleOf(this));
    // The tap actions run later, possibly after the picker is gone. The guarded pointer then reads
    // as null and the action does nothing; a plain `this` would dangle.
    QPointer<ThemePackPicker> self(this);
    double y = 0;

    // Category chips.
    QList<PolicyChip> chips;
    // Counts the full list, so the number stays the same while a category is chosen.
    chips.append({s("All (") + QString::number(m_all.size()) + u')', !m_category, [self] {
                      if (self)
                          self->setCategory(std::nullopt);
                  }});
    for (ThemeCategory cat : kChipCategories)
        chips.append({theme::categoryLabel(cat), m_category == cat, [self, cat] {
                          if (self)
                              self->setCategory(cat);
                      }});
    y = chipRowAt(p, chips, width, 0, m_colors, fonts, [this](const PolicyChip& chip, const QRectF& r) {
            addHit(s("chip/") + chip.label, r, chip.action, chip.selected);
        }) + 12;

    // The grid.
    const int columns = columnsFor(width);
    const double cardW = cardWidthFor(width);
    const double cardH = ThemeCard::height();
    const QList<theme::ThemePack> shown = shownPacks();
    // Cards outside the exposed part (scrolled out of the panel) are not painted.
    const QRectF visible = p ? paintedPart() : QRectF();
    for (qsizetype i = 0; i < shown.size(); ++i) {
        // Integer division gives the row and the remainder the column: with three columns, card 4
        // sits in column 1 of row 1, both counted from 0.
        const QRectF r((i % columns) * (cardW + kGap), y + (i / columns) * (cardH + kGap), cardW, cardH);
        const theme::ThemePack& pack = shown[i];
        const bool selected = pack.id == m_current;
        // An empty exposed part is taken as "unknown" and paints everything. Tap areas are added
        // below for unpainted cards as well, so the set of targets does not depend on scrolling.
        if (p && (visible.isEmpty() || visible.intersects(r)))
            ThemeCard::paint(*p, r, pack, selected, m_colors, kPreviewClock);
        // The pack is captured by value because rebuild() replaces m_all, which would leave a
        // reference dangling.
        addHit(s("pack/") + pack.id, r, [self, pack] {
            if (self)
                self->choose(pack);
        }, selected);
    }
    // Rounds the row count up and takes off the gap after the last row. Seven cards in three
    // columns make (7 + 2) / 3 = 3 rows, and 3 * 120 - 8 = 352 px. With no cards the grid takes no
    // height; without the check it would come out as -8.
    if (!shown.isEmpty())
        y += ((shown.size() + columns - 1) / columns) * (cardH + kGap) - kGap;
    y += 12;

    // The buttons.
    auto buttonRow = [&](const QList<Btn>& buttons) {
        // Moves the shared `y` to the value the row returns, so each call places its buttons below
        // the previous ones.
        y = buttonRowAt(p, buttons, width, y, m_colors, fonts,
                        [this](const Btn& b, const QRectF& r) { addHit(s("button/") + b.label, r, b.action); });
    };
    buttonRow({{card_glyph::wallpaper, s("Customize wallpaper, particles & sound\u2026"),
                [self] {
                    if (self)
                        showSheet(Sheet::ambientScene, self);
                }},
               {card_glyph::palette, s("Install theme\u2026"), [self] {
                    if (self)
                        fireAndLog(s("installing a theme pack"),
                                   installThemePackIn(QPointer<QWidget>(self.data()), platformFolderPicker(self->window())));
                }}});
    if (!m_installed.isEmpty()) {
        y += kGap;
        QList<Btn> removes;
        for (const theme::ThemePack& pack : std::as_const(m_installed)) {
            // Tells the removal whether the pack being removed is the one in use. It is fixed at
            // layout time, and rebuild() lays out again whenever it reads a new current pack.
            const bool active = pack.id == m_current;
            removes.append({Glyph::deleteBin, s("Remove ") + pack.name, [self, pack, active] {
                                if (self)
                                    fireAndLog(s("removing a theme pack"),
                                               removeThemePackIn(QPointer<QWidget>(self.data()), pack, active));
                            }});
        }
        buttonRow(removes);
    }
    return y;
}

// ---- font tiles ----

double FontChoice::height() { return 66; }

// Of the 66 px height, "Aa" takes 8 to 38 and the label 40 to 58. Long labels are elided to the
// tile width less 6 px on each side.
void FontChoice::paint(QPainter& p, const QRectF& rect, const QString& display, const std::optional<QString>& body,
                       const QString& label, bool selected, const theme::TavrixColors& c)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (selected) {
        p.setPen(QPen(theme::color(c.accent), 1.5));
        p.setBrush(theme::withOpacity(c.accent, 0.14));
        p.drawRoundedRect(rect.adjusted(0.75, 0.75, -0.75, -0.75), 10, 10);
    } else {
        p.setPen(QPen(theme::color(c.border), 1));
        p.setBrush(upperSurface(c, 0.6));
        p.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
    const QFont aa = cardFont(22, QFont::DemiBold, display);
    p.setFont(aa);
    p.setPen(theme::color(c.text));
    p.drawText(QRectF(rect.left(), rect.top() + 8, rect.width(), 30), Qt::AlignCenter, s("Aa"));
    const QFont small = cardFont(11, QFont::DemiBold, body);
    p.setFont(small);
    p.setPen(theme::color(selected ? c.accent : c.textMuted));
    const QRectF labelRect(rect.left() + 6, rect.top() + 40, rect.width() - 12, 18);
    p.drawText(labelRect, Qt::AlignCenter | Qt::TextSingleLine, elidedTo(label, small, labelRect.width()));
    p.restore();
}

namespace {

// Tiles of FontChoice::kWidth in a wrapping row from `y`; the bottom.
template <typename Row, typename Tile>
double tileRow(const QList<Row>& rows, double width, double y, Tile tile)
{
    // All tiles have one size, so wrapRow() alone decides the line breaks. Its rectangles start at
    // 0 and are shifted down by `y`; with no rows the result is `y` itself.
    QList<QSizeF> sizes(rows.size(), QSizeF(FontChoice::kWidth, FontChoice::height()));
    const QList<QRectF> rects = wrapRow(sizes, width, kGap);
    double bottom = y;
    for (qsizetype i = 0; i < rects.size(); ++i) {
        const QRectF r = rects[i].translated(0, y);
        tile(rows[i], r);
        bottom = std::max(bottom, r.bottom());
    }
    return bottom;
}

} // namespace

FontPicker::FontPicker(QWidget* parent) : ClockRows(parent) { setObjectName(s("FontPicker")); }

void FontPicker::rebuild()
{
    m_colors = watch(theme::appColorsProvider);
    // Passes the stored id through the font lookup and keeps the id of the font found, so the
    // highlight follows the font the lookup gives rather than the raw setting.
    m_selected = theme::AppTheme::fontById(watch(state::companionSettingsProvider).appFont).id;
    relayout();
}

double FontPicker::layOut(double width, QPainter* p)
{
    QPointer<FontPicker> self(this);
    return tileRow(theme::AppTheme::appFonts(), width, 0, [&](const theme::AppFont& font, const QRectF& r) {
        const bool selected = font.id == m_selected;
        if (p)
            FontChoice::paint(*p, r, font.displayFamily, font.bodyFamily, font.label, selected, m_colors);
        // A copy for the stored action, which must not refer to `font` once the loop has moved on.
        const QString id = font.id;
        addHit(s("font/") + font.id, r, [self, id] {
            if (self)
                storeCompanionSettings(self, "choosing the app font", [id](models::CompanionSettings& c) { c.appFont = id; });
        }, selected, font.description);
    });
}

// ---- app icons ----

AppIconPicker::AppIconPicker(QWidget* parent) : ClockRows(parent) { setObjectName(s("AppIconPicker")); }

void AppIconPicker::rebuild()
{
    m_colors = watch(theme::appColorsProvider);
    // Kept exactly as stored, without a lookup. An id that is not in kAppIcons simply leaves all
    // tiles unmarked.
    m_stored = watch(state::companionSettingsProvider).appIcon;
    relayout();
}

double AppIconPicker::layOut(double width, QPainter* p)
{
    QPointer<AppIconPicker> self(this);
    // A 52 px picture with 3 px around it for the selection ring. The 2 px pen is inset by 1 px
    // below, so the ring fills the outer 2 px and leaves 1 px before the picture.
    constexpr double kTile = 52 + 2 * 3;
    QList<QSizeF> sizes(std::size(kAppIcons), QSizeF(kTile, kTile));
    const QList<QRectF> rects = wrapRow(sizes, width, 10);
    double bottom = 0;
    for (qsizetype i = 0; i < rects.size(); ++i) {
        const AppIconChoice& icon = kAppIcons[i];
        const QString id = s(icon.id);
        const bool selected = m_stored == id;
        const QRectF r = rects[i];
        if (p) {
            p->save();
            p->setRenderHint(QPainter::Antialiasing);
            p->setRenderHint(QPainter::SmoothPixmapTransform);
            // The file name is built from the icon's id, so a new entry in kAppIcons needs a
            // picture of the same name. Without one the tile shows a plain fill and can still be
            // chosen.
            const QImage preview = previewImage(s("app_icons/") + id + s(".png"));
            const QRectF inner = r.adjusted(3, 3, -3, -3);
            if (!preview.isNull())
                p->drawImage(inner, preview);
            else
                p->fillRect(inner, upperSurface(m_colors, 0.6));
            p->setPen(QPen(selected ? theme::color(m_colors.accent) : QColor(Qt::transparent), 2));
            p->setBrush(Qt::NoBrush);
            p->drawRoundedRect(r.adjusted(1, 1, -1, -1), 14, 14);
            p->restore();
        }
        addHit(s("icon/") + id, r, [self, id] {
            if (self)
                storeCompanionSettings(self, "choosing the app icon", [id](models::CompanionSettings& c) { c.appIcon = id; });
        }, selected, s(icon.label));
        bottom = std::max(bottom, r.bottom());
    }
    const QFont caption = cardFont(theme::textScaleOf(this).px(11.5), QFont::Normal);
    // Called with or without a painter, since the wrapped text's height is part of the returned
    // total. The rectangle's height of 0 is not a limit; the real height comes back as `h`.
    const double h = paintWrapped(p, QRectF(0, bottom + 8, width, 0),
                                  s("Changes the window, taskbar and tray icon while Tavrin runs."), caption,
                                  theme::color(m_colors.textFaint));
    return bottom + 8 + h;
}

// ---- writing ----

WritingPicker::WritingPicker(QWidget* parent) : ClockRows(parent) { setObjectName(s("WritingPicker")); }

void WritingPicker::rebuild()
{
    m_colors = watch(theme::appColorsProvider);
    const models::CompanionSettings settings = watch(state::companionSettingsProvider);
    m_font = settings.writingFont;
    m_size = settings.writingSize;
    relayout();
}

// Falls back to the app's body family both when the chosen font has no family of its own and when
// the stored id matches no font.
std::optional<QString> WritingPicker::chipFamily() const
{
    for (const theme::WritingFont& font : theme::AppTheme::writingFonts())
        if (font.id == m_font && font.family)
            return font.family;
    return theme::AppTheme::currentBodyFamily();
}

double WritingPicker::layOut(double width, QPainter* p)
{
    QPointer<WritingPicker> self(this);
    const double tiles = tileRow(theme::AppTheme::writingFonts(), width, 0,
                                 [&](const theme::WritingFont& font, const QRectF& r) {
        const bool selected = font.id == m_font;
        if (p) {
            // A writing font without a family follows the app font, so its tile previews the app's
            // current display and body families.
            const QString display = font.family ? *font.family
                                                : theme::AppTheme::currentDisplayFamily().value_or(QString());
            const std::optional<QString> body = font.family ? font.family : theme::AppTheme::currentBodyFamily();
            FontChoice::paint(*p, r, display, body, font.label, selected, m_colors);
        }
        const QString id = font.id;
        addHit(s("writing/") + font.id, r, [self, id] {
            if (self)
                storeCompanionSettings(self, "choosing the writing font",
                              [id](models::CompanionSettings& c) { c.writingFont = id; });
        }, selected, font.description);
    });
    const double y = tiles + 12;
    const QFont word = cardFont(theme::textScaleOf(this).px(12.5), QFont::Normal);
    // Includes the 12 px between the word and the first chip. The word is measured in the scaled
    // font, so the chips move right as the text scale grows.
    const double wordW = QFontMetricsF(word).horizontalAdvance(s("Size")) + 12;
    if (p) {
        p->setFont(word);
        p->setPen(theme::color(m_colors.textMuted));
        p->drawText(QRectF(0, y, wordW, 30), Qt::AlignLeft | Qt::AlignVCenter, s("Size"));
    }
    const std::optional<QString> family = chipFamily();
    double x = wordW;
    for (double size : kSizes) {
        const QRectF r(x, y, 34, 30);
        // An exact comparison: a stored size that is not one of kSizes marks no chip, and the
        // value stays as it is until a chip is tapped.
        const bool selected = m_size == size;
        if (p) {
            p->save();
            p->setRenderHint(QPainter::Antialiasing);
            p->setPen(QPen(theme::color(selected ? m_colors.accent : m_colors.border), 1));
            p->setBrush(selected ? theme::withOpacity(m_colors.accent, 0.14) : QColor(Qt::transparent));
            p->drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
            // Each "A" is drawn at the size it stands for and without the text scale, unlike the
            // word "Size" beside it.
            p->setFont(cardFont(size, QFont::Normal, family));
            p->setPen(theme::color(selected ? m_colors.accent : m_colors.text));
            p->drawText(r, Qt::AlignCenter, s("A"));
            p->restore();
        }
        addHit(s("size/") + QString::number(size), r, [self, size] {
            if (self)
                storeCompanionSettings(self, "choosing the writing size",
                              [size](models::CompanionSettings& c) { c.writingSize = size; });
        }, selected);
        x += 34 + 6;
    }
    return y + 30;
}

// ---- ambient glow ----

AmbientGlowToggle::AmbientGlowToggle(QWidget* parent) : ClockRows(parent) { setObjectName(s("AmbientGlowToggle")); }

void AmbientGlowToggle::rebuild()
{
    m_colors = watch(theme::appColorsProvider);
    m_on = watch(state::ambientGlowEnabledProvider);
    relayout();
}

double AmbientGlowToggle::layOut(double width, QPainter* p)
{
    QPointer<AmbientGlowToggle> self(this);
    // The state this layout shows. The tap stores its opposite, and the switch itself turns only
    // when rebuild() has read the new value.
    const bool on = m_on;
    return switchRow(p, width, s("Ambient glow"),
                     on ? s("The scene above lights the rest of the window, softly.")
                        : s("The window keeps its own background. The scene itself is unchanged."),
                     on, m_colors, theme::textScaleOf(this), [&](const QRectF& r) {
                         addHit(s("glow"), r, [self, on] {
                             if (self)
                                 fireAndLog(s("switching the ambient glow"),
                                            containerOf(self).read(state::taskRepositoryProvider)
                                                ->setAmbientGlowEnabled(!on));
                         }, on);
                     });
}

// ---- the card ----

QWidget* makeAppearanceCard(QWidget* parent)
{
    // The list order is the order of the rows on the card. Each row is created with `body` as its
    // parent, and the label rows stand directly before the picker they name.
    return stackedCard(parent, s("AppearanceCard"), [](QWidget* body) -> QList<QWidget*> {
        return {new ThemePackPicker(body),      labelRow(s("FONT"), body),
                new FontPicker(body),           labelRow(s("APP ICON"), body),
                new AppIconPicker(body),        labelRow(s("WRITING (NOTES & PAGES)"), body),
                new WritingPicker(body),        new AmbientGlowToggle(body),
                new ClockStyleToggle(body),     dividerRow(body),
                new ClockWidgetSettings(body)};
    });
}

void registerAppearanceCard()
{
    // Hands over the function rather than a finished widget, so a body can be built for whichever
    // parent is given later.
    setSettingsCardBody(SettingsCard::appearance, &makeAppearanceCard);
}

} // namespace tavrin::widgets::settings
