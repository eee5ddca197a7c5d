/*
 * Draws the top bar with its centred wordmark and places the edge strip, the sign-in button and
 * the settings button. rebuild takes the pack and colours from the providers it watches, while
 * place does all the sizing and runs after a rebuild, a resize of the bar, or a resize or show of
 * the sign-in button. paintEvent only draws the wordmark from the style and mark size those two
 * have stored. The helpers above tint and cache the wordmark image and build the gear's outline.
 */
#include "widgets/top_bar/top_bar.h"

#include "state/workspace/shell_state.h"
#include "theme/app_colors.h"
#include "theme/chrome_tint.h"
#include "theme/theme_assets.h"
#include "theme/theme_pack_providers.h"
#include "theme/ui_metrics.h"
#include "widgets/account/log_in_button.h"
#include "widgets/common/tour_anchor.h"
#include "widgets/theme/themed_icon.h"
#include "widgets/theme/themed_surfaces.h"

#include <QCache>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace tavrin::widgets {

namespace {

// The lockup scaled to `size` and tinted, kept for the few sizes and colours
// in use.
QImage tintedLockup(QSize size, QColor color)
{
    // Costs are counted in KiB, so the limit is 8 MiB of images.
    static QCache<QString, QImage> cache(8 * 1024);
    const QString key = QStringLiteral("%1x%2/%3").arg(size.width()).arg(size.height()).arg(color.rgba());
    if (const QImage* hit = cache.object(key))
        return *hit;
    QImage image = theme::wordmarkLockup().scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    {
        QPainter p(&image);
        // SourceIn keeps the image's alpha and replaces its colour, so the fill tints the shape
        // and leaves the background clear.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image.rect(), color);
    }
    // The cache owns the copy and may drop it at any later insert, so callers get a QImage by
    // value. The cost is at least 1, so small images count too: 24000 bytes cost 23.
    cache.insert(key, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes() / 1024));
    return image;
}

QPainterPath gearPath(const QPointF& c, double size)
{
    const double outer = size * 0.5;
    const double inner = size * 0.36;
    QPainterPath gear;
    constexpr int teeth = 8;
    for (int i = 0; i < teeth * 2; ++i) {
        // Sixteen steps of 22.5 degrees take turns between the outer and inner radius, which makes
        // eight teeth. Step 0 runs from -11.25 to 11.25 degrees, so one tooth points right. At
        // size 17 the radii are 8.5 and 6.12, with a hole of 2.72.
        const double a0 = (i - 0.5) * std::numbers::pi / teeth;
        const double a1 = (i + 0.5) * std::numbers::pi / teeth;
        const double r = i % 2 == 0 ? outer : inner;
        const QPointF p0 = c + QPointF(std::cos(a0), std::sin(a0)) * r;
        const QPointF p1 = c + QPointF(std::cos(a1), std::sin(a1)) * r;
        if (i == 0)
            gear.moveTo(p0);
        else
            gear.lineTo(p0);
        gear.lineTo(p1);
    }
    gear.closeSubpath();
    QPainterPath hole;
    hole.addEllipse(c, size * 0.16, size * 0.16);
    return gear.subtracted(hole);
}

} // namespace

QSizeF logomarkSize(double size)
{
    const double height = size * 1.24;
    return {height * theme::kWordmarkAspect, height};
}

void paintLogomark(QPainter& p, const QRectF& box, const theme::WordmarkStyle& style, quint32 highlight)
{
    const QColor color = QColor::fromRgba(style.color.value_or(highlight));
    const QRect pixels = box.toAlignedRect();
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Scaled to device pixels to stay sharp: at a ratio of 2, a 150 x 24 box uses a 300 x 48
    // image, drawn back into the same box.
    p.drawImage(box, tintedLockup(pixels.size() * p.device()->devicePixelRatioF(), color));
    p.restore();
}

void paintGear(QPainter& p, const QRectF& box, const QColor& color)
{
    // The shorter side sets the size, so the gear stays round and centred in a box that is not
    // square.
    p.fillPath(gearPath(box.center(), std::min(box.width(), box.height())), color);
}

SettingsIconButton::SettingsIconButton(QWidget* parent) : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("SettingsButton"));
    setToolTip(QStringLiteral("Settings"));
    setAccessibleName(QStringLiteral("Settings"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    // Comes before the icon is placed, which reads width() and height(): (25 - 17) / 2 puts the
    // gear at 4, 4.
    setFixedSize(sizeHint());
    constexpr int kGear = 17;
    m_icon = new ThemedIcon(paintGear, kGear, 0xFF8A8595, this);
    m_icon->move((width() - kGear) / 2, (height() - kGear) / 2);
}

void SettingsIconButton::setIconColor(quint32 color)
{
    m_icon->setColor(color);
    update();
}

void SettingsIconButton::paintEvent(QPaintEvent*)
{
    // The gear is a child that paints itself; the button adds only the disc behind it, on hover or
    // while pressed.
    if (!underMouse() && !isDown())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The disc takes the colour the gear really shows, so a change of icon colour needs a repaint
    // here as well.
    QColor ink = m_icon->shownColor();
    ink.setAlphaF(isDown() ? 0.22f : 0.12f);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawEllipse(QRectF(rect()).center(), 12.5, 12.5);
}

TopBar::TopBar(QWidget* parent) : ConsumerWidget(parent)
{
    setObjectName(QStringLiteral("TopBar"));
    m_strip = new ThemedEdgeStrip([](const theme::ThemePack& pack) { return pack.topBarEdge; },
                                  theme::metricsOf(this).topBarHeight, this);
    // The visitor's sign-in buttons; the log-in button hides itself once
    // someone is signed in.
    m_firstTimer = new LogInButton(this);
    // The slot sizes itself once the sign-in state is known, after the bar
    // has placed it: it is centred again whenever its size changes.
    m_firstTimer->installEventFilter(this);
    m_settings = new SettingsIconButton(this);
    new TourAnchor(state::TourTarget::settings, m_settings);
    connect(m_settings, &QAbstractButton::clicked, this, [this] {
        // Read at the click, so the toggle starts from the panel's present state.
        auto& open = container().read(state::settingsOpenProvider.notifier());
        open.set(!open.state());
    });
}

QRectF TopBar::logomarkRect() const
{
    // Centred on the whole bar, whatever the widths of the buttons at its sides.
    const QSizeF size = logomarkSize(m_markSize);
    return {QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size};
}

void TopBar::rebuild()
{
    const theme::ThemePack pack = watch(theme::activeThemePackProvider);
    const theme::TavrixColors colors = watch(theme::appColorsProvider);
    m_wordmarkColor = watch(theme::wordmarkColorProvider);
    // The pack's own colour, followed by the coat, is in the one above.
    m_style = pack.wordmark;
    m_style.color = m_wordmarkColor;
    m_settings->setIconColor(colors.textMuted);
    place();
    // A new colour may leave all geometry as it was, so place() alone would not bring a repaint.
    update();
}

void TopBar::resizeEvent(QResizeEvent*)
{
    place();
}

bool TopBar::eventFilter(QObject* watched, QEvent* event)
{
    // place() moves the button, which sends neither of these events, so the move itself does not
    // lead back here.
    if (watched == m_firstTimer && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        place();
    return ConsumerWidget::eventFilter(watched, event);
}

void TopBar::place()
{
    // The preset goes with the window's width, which is not known yet when
    // the bar is made: everything sized by it is sized here.
    const theme::UiMetrics& metrics = theme::metricsOf(this);
    m_markSize = metrics.compact ? 14 : 19;
    // Set before height() is used below. A changed height can bring a resizeEvent and so a second
    // place(), which finds the height already right and goes no deeper.
    setFixedHeight(metrics.topBarHeight);
    m_strip->setStripHeight(metrics.topBarHeight);
    m_firstTimer->setTopBarHeight(metrics.topBarHeight);
    // Without a texture the strip gets height 0 and covers nothing.
    m_strip->setGeometry(0, 0, width(), m_strip->hasTexture() ? height() : 0);
    const QSize first = m_firstTimer->size();
    m_firstTimer->move(12, (height() - first.height()) / 2);
    const QSize button = m_settings->size();
    // Both buttons sit 12 px in from their side: in a bar 800 wide the 25 px settings button
    // starts at 763.
    m_settings->move(width() - 12 - button.width(), (height() - button.height()) / 2);
}

void TopBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintLogomark(p, logomarkRect(), m_style, m_wordmarkColor);
}

} // namespace tavrin::widgets
