/*
 * Runs a guided product tour as an overlay on its parent: a dimming scrim with a lit hole round
 * the feature of the current stop, and a card with text, demo and buttons. The tour starts on a
 * provider request, or once by itself after the settings load; clicks and keys both end in next(),
 * back() or close(). Each move makes a new card through showStop(), and place() then works out
 * hole and card position from the published anchors. The stop index, the visible flag and the
 * hole's from, to and now rectangles are shared by these steps. Closing stores a marker that stops
 * later automatic starts.
 */
#include "widgets/onboarding/pro_tour.h"

#include "platform/base/async.h"
#include "platform/base/debug_log.h"
#include "state/repository/task_repository.h"
#include "state/repository/task_repository_provider.h"
#include "state/settings/companion_settings_provider.h"
#include "theme/bunny_coat.h"
#include "widgets/companion/companion_view.h"
#include "state/workspace/shell_flags.h"
#include "theme/app_colors.h"
#include "theme/app_theme.h"
#include "theme/soft_blur.h"

#include <QFontMetricsF>
#include <QApplication>
#include <QHash>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace tavrin::widgets {

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

constexpr int kAnimMs = 320;
constexpr int kEntryMs = 260;
constexpr int kCompanionSize = 44;
// Placement reckons with this fixed height, not the card's real one, so the choice between below
// and above the hole does not change with the text of a stop.
constexpr double kCardCountsAs = 330;
constexpr int kPadding = 16;
// The cut in the scrim, the ring and the glow share this radius so their edges coincide. It must
// stay below kGlowCorner, or the curve would reach into the stretched slices of the glow.
constexpr double kHoleRadius = 14;
// Our test main sets this; the tour never starts by itself under it.
constexpr char kTestMarker[] = "TAVRIN_TEST_RUN";

// The spline runs from an implied (0, 0) to (1, 1), as QEasingCurve needs; it starts fast and
// settles slowly.
QEasingCurve outCubic()
{
    QEasingCurve c(QEasingCurve::BezierSpline);
    c.addCubicBezierSegment(QPointF(0.215, 0.61), QPointF(0.355, 1.0), QPointF(1.0, 1.0));
    return c;
}

QRectF lerpRect(const QRectF& a, const QRectF& b, double t)
{
    auto l = [t](double x, double y) { return x + (y - x) * t; };
    return QRectF(QPointF(l(a.left(), b.left()), l(a.top(), b.top())),
                  QPointF(l(a.right(), b.right()), l(a.bottom(), b.bottom())));
}

QFont fontAt(double px, int weight, bool display)
{
    QFont f;
    if (display)
        if (auto family = theme::AppTheme::currentDisplayFamily())
            f.setFamily(*family);
    // Qt accepts only pixel sizes above zero, hence the floor of 1 after rounding.
    f.setPixelSize(std::max(1, int(std::lround(px))));
    f.setWeight(QFont::Weight(weight));
    return f;
}

// The glow under the ring: the rounded outline at stroke 8, a quarter of
// the accent, blurred with sigma 6. Drawn from a small blurred sprite in
// nine slices (the straight runs stretch without change), one sprite per
// colour.
constexpr double kGlowSigma = 6;
constexpr int kGlowCorner = 16; // corner slice inside the hole's edge

QImage glowSprite(quint32 accent, QSizeF core)
{
    // Half of the 8 px stroke lies outside the outline, so 4 px plus the reach of the blur keeps
    // the glow from being cut off at the image's edge. drawGlow() computes the same margin and the
    // two must agree.
    const int m = 4 + theme::blurSpread(kGlowSigma);
    QImage img(int(std::ceil(core.width())) + 2 * m, int(std::ceil(core.height())) + 2 * m,
               QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(theme::withOpacity(accent, 0.25), 8));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(QPointF(m, m), core), kHoleRadius, kHoleRadius);
    }
    theme::blurImageInPlace(img, kGlowSigma);
    return img;
}

void drawGlow(QPainter& p, const QRectF& hole, quint32 accent)
{
    const int m = 4 + theme::blurSpread(kGlowSigma);
    const QRectF outer = hole.adjusted(-m, -m, m, m);
    // Two 16 px corners and a 2 px run need 34 px. A hole below that in either direction would
    // make the slices overlap, so it gets a sprite of its own size, blurred anew at each paint.
    if (hole.width() < 2 * kGlowCorner + 2 || hole.height() < 2 * kGlowCorner + 2) {
        p.drawImage(outer.topLeft(), glowSprite(accent, hole.size()));
        return;
    }
    static QHash<quint32, QImage> sprites;
    auto it = sprites.find(accent);
    if (it == sprites.end()) {
        // The cache empties itself before an insert once it holds nine colours, so it never grows
        // past nine. The iterator is set again by the insert, as clear() makes the old one
        // invalid.
        if (sprites.size() > 8)
            sprites.clear();
        it = sprites.insert(accent, glowSprite(accent, QSizeF(2 * kGlowCorner + 2, 2 * kGlowCorner + 2)));
    }
    const QImage& sprite = *it;
    // A corner slice covers the outer margin plus 16 px inside the edge. The cached sprite's core
    // is 34 px wide, so exactly 2 px remain between its corners to be stretched along the straight
    // runs.
    const double c = m + kGlowCorner;                  // corner slice size
    const double sw = sprite.width(), sh = sprite.height();
    const double xs[] = {0, c, sw - c, sw}, ys[] = {0, c, sh - c, sh};
    const double xd[] = {outer.left(), outer.left() + c, outer.right() - c, outer.right()};
    const double yd[] = {outer.top(), outer.top() + c, outer.bottom() - c, outer.bottom()};
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) {
            if (r == 1 && k == 1)
                continue; // the middle is empty
            p.drawImage(QRectF(QPointF(xd[k], yd[r]), QPointF(xd[k + 1], yd[r + 1])), sprite,
                        QRectF(QPointF(xs[k], ys[r]), QPointF(xs[k + 1], ys[r + 1])));
        }
}

} // namespace

// Built once on first use and then shared. Cards read it with at(m_index), so kTourStops must
// equal the number of entries here. A stop with no target gets no hole and a centred card.
const QList<TourStop>& tourStops()
{
    using state::TourTarget;
    static const QList<TourStop> stops{
        {s("Your life, on one line"), s("Plan it, live it, look back on it."), TourDemo::hello, {}, std::nullopt},
        {s("Drag to make a block"), s("A meeting, a run, a whole project."), TourDemo::create,
         {s("Drag on the timeline"), s("+ Block")}, TourTarget::timeline},
        {s("Move it. Stretch it."), s("Plans change; blocks move with them."), TourDemo::resize,
         {s("Drag the middle"), s("Drag an edge"), s("Ctrl+Z")}, TourTarget::timeline},
        {s("Open one, get a page"), s("Notes, lists, sketches, pictures."), TourDemo::page,
         {s("Click a block"), s("[[link]]")}, TourTarget::timeline},
        {s("Zoom an hour to a year"), s("Scroll to travel, pinch to zoom."), TourDemo::zoom,
         {s("Scroll"), s("Ctrl + scroll"), s("Pinch")}, TourTarget::timeline},
        {s("Tools that follow you"), s("Cut, split, lanes, pins, undo."), TourDemo::tools,
         {s("Pick a tool"), s("Click a block")}, TourTarget::toolbar},
        {s("Focus up here"), s("Timer, streaks and any widget you like."), TourDemo::top,
         {s("Start the timer"), s("Open the dock")}, TourTarget::widgets},
        {s("Find anything"), s("Every page and every command."), TourDemo::search, {s("Ctrl+K")}, TourTarget::search},
        {s("Make it yours"), s("Scenes, sounds, fonts. Motion when you want it."), TourDemo::themes,
         {s("Themes"), s("Live wallpaper"), s("Rain, lo-fi, forest")}, TourTarget::settings},
        {s("Ready"), s("Everything stays on this device."), TourDemo::done,
         {s("F1 all shortcuts"), s("Ctrl+K search"), s("Redare Dev for a break")}, std::nullopt},
    };
    return stops;
}

// ---- spotlight ----

void SpotlightPainter::paint(QPainter& p, QSizeF size) const
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF window(QPointF(0, 0), size);
    // A hole under 4 px on a side counts as none, so a spotlight shrinking to or growing from a
    // point does not leave a dot of ring and glow. drawnHole() uses the same limit.
    const bool lit = hole && hole->width() >= 4 && hole->height() >= 4;
    if (!lit) {
        p.fillRect(window, QColor::fromRgba(kScrim));
        p.restore();
        return;
    }
    QPainterPath all, cut;
    all.addRect(window);
    cut.addRoundedRect(*hole, kHoleRadius, kHoleRadius);
    // The scrim goes first with the hole cut out, so the app shows through undimmed; the glow and
    // then the sharp ring are laid over its edge.
    p.fillPath(all.subtracted(cut), QColor::fromRgba(kScrim));
    drawGlow(p, *hole, accent);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor::fromRgba(accent), 2));
    p.drawRoundedRect(*hole, kHoleRadius, kHoleRadius);
    p.restore();
}

// Grows the anchor by 8 px on each side and clips it to the window. An anchor at (0, 100) sized 50
// x 20 becomes (-8, 92) sized 66 x 36, then (0, 92) sized 58 x 36. One wholly outside the window
// gives no hole.
std::optional<QRectF> tourHole(std::optional<QRectF> anchor, QSizeF window)
{
    if (!anchor)
        return std::nullopt;
    const QRectF r = anchor->adjusted(-8, -8, 8, 8).intersected(QRectF(QPointF(0, 0), window));
    if (!(r.left() < r.right()) || !(r.top() < r.bottom()))
        return std::nullopt;
    return r;
}

// The width returned does not depend on cardHeight. place() relies on this: it asks once with
// height 0 to learn the width, measures the text at that width and asks again.
QRectF placeTourCard(std::optional<QRectF> hole, QSizeF window, double cardHeight)
{
    const double W = window.width(), H = window.height();
    // A narrow window gets a sheet along the bottom, wherever the hole is, with 16 px at the sides
    // and 20 px below.
    if (W < 600)
        return QRectF(16, H - 20 - cardHeight, std::max(0.0, W - 32), cardHeight);
    const double cw = std::min(W - 32, 360.0);
    if (!hole) {
        const double w = std::min(W - 32, 420.0);
        return QRectF((W - w) / 2, (H - cardHeight) / 2, w, cardHeight);
    }
    // Too narrow to fit beside the edges: keep the card at the left margin.
    const double left = std::max(16.0, std::min(hole->center().x() - cw / 2, W - cw - 16));
    double top = hole->bottom() + 14;
    // Below the hole is tried first, then above it. In a window 700 high with a hole from 500 to
    // 560, 574 + 330 passes 684, so the top becomes 500 - 14 - 330 = 156. With a hole from 100 to
    // 600 neither side fits, and the card lies over the hole at 100 + 24 = 124.
    if (!(top + kCardCountsAs < H - 16)) {
        top = hole->top() - 14 - kCardCountsAs;
        // Over the hole; a window too short for the card keeps it at 16.
        if (!(top > 16))
            top = std::max(16.0, std::min(hole->top() + 24, H - 346));
    }
    return QRectF(left, top, cw, cardHeight);
}

// ---- card ----

TourCard::TourCard(int index, QWidget* parent) : QWidget(parent), m_index(index)
{
    setObjectName(s("TourCard"));
    const TourStop& stop = tourStops().at(index);
    m_demo = new TourDemoView(stop.demo, index == 0 ? 150 : 132, this);
    if (index == 0) {
        // A child of the demo, not of the card, so its position in layOut() is in the demo's
        // coordinates. Only the first stop has one; elsewhere the pointer stays null and is
        // checked before use.
        m_companion = new companion::CompanionView(s("happy"), kCompanionSize, m_demo);
        m_companion->setAnimation(s("happy"), s("idle"));
        m_companion->setMirrored(false);
        m_companion->setCue(0);
    }
    m_entryAnimation.setDuration(kEntryMs);
    m_entryAnimation.setStartValue(0.0);
    m_entryAnimation.setEndValue(1.0);
    m_entryAnimation.setEasingCurve(outCubic());
    connect(&m_entryAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_entry = v.toDouble();
        if (auto* parentWidget = this->parentWidget())
            parentWidget->update(geometry().adjusted(0, 0, 0, 12));
        update();
    });
    m_entryAnimation.start();
}

QString TourCard::primaryLabel() const
{
    if (m_index == 0)
        return s("Show me");
    if (m_index + 1 == kTourStops)
        return s("Start planning");
    return s("Next");
}

void TourCard::setCoat(quint32 coat)
{
    if (m_companion)
        m_companion->setCoat(coat);
}

void TourCard::setColors(const theme::TavrixColors& colors)
{
    m_colors = colors;
    update();
}

// Measuring is also laying out: the call moves the demo and sets the text, chip and button
// rectangles for this width. The card should then be given the same width, or resizeEvent() lays
// it out again.
int TourCard::heightFor(int width)
{
    layOut(width);
    return m_height;
}

// Works down the card with y as the running top edge and ends with the total height. The font
// sizes here must match those in paintEvent(), which draws into these rectangles without measuring
// again, and the demo heights must match the constructor's.
void TourCard::layOut(int width)
{
    const TourStop& stop = tourStops().at(m_index);
    const bool first = m_index == 0, last = m_index + 1 == kTourStops;
    const double inner = width - 2 * kPadding;
    double y = 0;
    // The demo spans the card's full width at its top.
    const int demoHeight = first ? 150 : 132;
    m_demo->setGeometry(0, 0, width, demoHeight);
    // The companion stands in the demo's lower right corner.
    if (m_companion)
        m_companion->setGeometry(width - 10 - kCompanionSize, demoHeight - 6 - kCompanionSize, kCompanionSize,
                                 kCompanionSize);
    y = demoHeight + 14;
    const QFontMetricsF title(fontAt(first ? 22 : 17, QFont::Bold, true));
    m_titleRect = QRectF(kPadding, y, inner, title.height());
    y += title.height() + 4;
    const QFontMetricsF body(fontAt(13, QFont::Normal, false));
    // The 1000 px height is only room for wrapping; the height kept is that of the wrapped text.
    const QRectF bodyBox = body.boundingRect(QRectF(0, 0, inner, 1000), Qt::TextWordWrap, stop.body);
    m_bodyRect = QRectF(kPadding, y, inner, bodyBox.height());
    y += bodyBox.height();
    m_chips.clear();
    if (!stop.keyHints.isEmpty()) {
        y += 10;
        const QFontMetricsF chip(fontAt(11, QFont::DemiBold, false));
        const double ch = chip.height() + 8;
        double x = kPadding;
        for (const QString& hint : stop.keyHints) {
            // A hint wider than the row is capped at the row's width and is elided when painted.
            const double w = std::min(inner, chip.horizontalAdvance(hint) + 16);
            // A chip moves to the next row if it would pass the right padding, except when it is
            // first in its row, where wrapping would only leave an empty row. On a 360 px card the
            // limit is 16 + 328 = 344, so a 100 px chip at x = 250 wraps.
            if (x > kPadding && x + w > kPadding + inner) {
                x = kPadding;
                y += ch + 6;
            }
            m_chips.append({hint, QRectF(x, y, w, ch)});
            x += w + 6;
        }
        y += ch;
    }
    y += 16;
    const QFontMetricsF button(fontAt(13, QFont::DemiBold, false));
    const int bh = 34;
    const int primaryWidth = int(std::ceil(button.horizontalAdvance(primaryLabel()))) + 32;
    m_primary = QRect(width - kPadding - primaryWidth, int(y), primaryWidth, bh);
    // Cleared on each layout because the optionals also say which buttons exist: painting and
    // clicks both skip an empty one. The first stop has no Back, the last has neither Back nor
    // Skip.
    m_back.reset();
    m_skip.reset();
    if (!first && !last) {
        const int bw = int(std::ceil(button.horizontalAdvance(s("Back")))) + 28;
        m_back = QRect(m_primary.left() - 8 - bw, int(y), bw, bh);
    }
    if (!last) {
        const int sw = int(std::ceil(button.horizontalAdvance(s("Skip")))) + 16;
        // Starts 8 px left of the padding and is 16 px wider than its text, so the centred word
        // lines up with the text above at x = 16 while the clickable area is larger.
        m_skip = QRect(kPadding - 8, int(y), sw, bh);
    }
    y += bh;
    m_dots = {};
    if (!first && !last) {
        y += 12;
        m_dots = QRectF(kPadding, y, inner, 6);
        y += 6;
    }
    m_height = int(std::ceil(y + kPadding));
}

void TourCard::resizeEvent(QResizeEvent*) { layOut(width()); }

void TourCard::paintEvent(QPaintEvent*)
{
    const theme::TavrixColors& c = m_colors;
    const TourStop& stop = tourStops().at(m_index);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_entry);
    // While entering, the drawing slides up from 10 px below and fades in. Only the painter is
    // moved; the rectangles used for clicks stay at their resting place.
    p.translate(0, (1 - m_entry) * 10);
    // Half a pixel inwards puts the 1 px outline on pixel centres and keeps it inside the widget.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(theme::withOpacity(c.accent, 0.45), 1));
    p.setBrush(QColor::fromRgba(c.surfaceRaised));
    p.drawRoundedRect(frame, 16, 16);

    p.setPen(QColor::fromRgba(c.text));
    p.setFont(fontAt(m_index == 0 ? 22 : 17, QFont::Bold, true));
    p.drawText(m_titleRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
               QFontMetricsF(p.font()).elidedText(stop.title, Qt::ElideRight, m_titleRect.width()));
    p.setPen(QColor::fromRgba(c.textMuted));
    p.setFont(fontAt(13, QFont::Normal, false));
    p.drawText(m_bodyRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, stop.body);

    p.setFont(fontAt(11, QFont::DemiBold, false));
    for (const Chip& chip : m_chips) {
        p.setPen(QPen(theme::withOpacity(c.accent, 0.30), 1));
        p.setBrush(theme::withOpacity(c.accent, 0.12));
        p.drawRoundedRect(chip.rect.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        p.setPen(QColor::fromRgba(c.text));
        p.drawText(chip.rect.adjusted(8, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetricsF(p.font()).elidedText(chip.text, Qt::ElideRight, chip.rect.width() - 16));
    }

    p.setFont(fontAt(13, QFont::DemiBold, false));
    if (m_skip) {
        p.setPen(QColor::fromRgba(c.textFaint));
        p.drawText(*m_skip, Qt::AlignCenter, s("Skip"));
    }
    if (m_back) {
        p.setPen(QPen(QColor::fromRgba(c.border), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(*m_back).adjusted(0.5, 0.5, -0.5, -0.5), 17, 17);
        p.setPen(QColor::fromRgba(c.text));
        p.drawText(*m_back, Qt::AlignCenter, s("Back"));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(c.accent));
    p.drawRoundedRect(QRectF(m_primary), 17, 17);
    p.setPen(QColor::fromRgba(contrastOn(c.accent)));
    p.drawText(m_primary, Qt::AlignCenter, primaryLabel());

    if (!m_dots.isEmpty()) {
        // Eight bars: the current one wide.
        const int count = kTourStops - 2, current = m_index - 1;
        // The total counts a 6 px gap after every bar, the last one included: for eight bars 7 * 6
        // + 18 + 8 * 6 = 108. The first stop has no bars, so stop 1 lights bar 0.
        const double total = (count - 1) * 6.0 + 18 + count * 6.0;
        double x = m_dots.center().x() - total / 2;
        p.setPen(Qt::NoPen);
        for (int i = 0; i < count; ++i) {
            const double w = i == current ? 18 : 6;
            p.setBrush(theme::withOpacity(c.accent, i == current ? 1.0 : 0.3));
            p.drawRoundedRect(QRectF(x, m_dots.top(), w, 6), 3, 3);
            x += w + 6;
        }
    }
}

// QWidget ignores presses by default, which would pass them on to the overlay; accepting keeps
// them with the card.
void TourCard::mousePressEvent(QMouseEvent* event) { event->accept(); }

// The signals lead straight to the overlay, which may hide and replace this card before emit
// returns. Nothing after an emit should rely on the card still being the current one.
void TourCard::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    if (m_primary.contains(at))
        emit nextClicked();
    else if (m_back && m_back->contains(at))
        emit backClicked();
    else if (m_skip && m_skip->contains(at))
        emit skipClicked();
}

// ---- overlay ----

ProTourOverlay::ProTourOverlay(QWidget* parent) : ConsumerWidget(parent)
{
    setObjectName(s("ProTourOverlay"));
    setFocusPolicy(Qt::StrongFocus);
    // Both animations run only from 0 to 1, and their handlers map that onto the from and to
    // rectangles. A new goal therefore needs only new rectangles and a restart.
    for (QVariantAnimation* a : {&m_holeAnimation, &m_cardAnimation}) {
        a->setDuration(kAnimMs);
        a->setStartValue(0.0);
        a->setEndValue(1.0);
        a->setEasingCurve(outCubic());
    }
    connect(&m_holeAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_holeNow = lerpRect(m_holeFrom, m_holeTo, v.toDouble());
        update();
    });
    connect(&m_cardAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        if (m_card)
            m_card->setGeometry(lerpRect(m_cardFrom, m_cardTo, v.toDouble()).toRect());
    });
    listen(state::proTourRequestProvider, [this](int) { start(); });
    hide();
}

// An overlay destroyed in mid-tour still clears the shared running flag. Whatever that throws is
// logged here, as an exception leaving a destructor would end the program.
ProTourOverlay::~ProTourOverlay()
{
    try {
        if (m_visible)
            container().read(state::tourRunningProvider.notifier()).set(false);
    } catch (...) {
        debugLine(s("ending the product tour"), std::current_exception());
    }
}

bool ProTourOverlay::inTest() { return qEnvironmentVariableIsSet(kTestMarker); }

std::optional<QRectF> ProTourOverlay::drawnHole() const
{
    if (!m_visible || m_holeNow.width() < 4 || m_holeNow.height() < 4)
        return std::nullopt;
    return m_holeNow;
}

void ProTourOverlay::rebuild()
{
    m_colors = watch(theme::appColorsProvider);
    // The overlay itself paints with the accent alone, so other colour changes need no repaint
    // here; the card gets the full set below.
    if (m_accent != m_colors.accent) {
        m_accent = m_colors.accent;
        update();
    }
    m_coat = watch(theme::bunnyCoatProvider);
    if (m_card) {
        m_card->setColors(m_colors);
        m_card->setCoat(m_coat);
    }
    // Considered once per overlay, and not before the settings are loaded, as the marker could not
    // be judged earlier. If reading it throws, seen stays 0 and the tour does start.
    if (!m_autoStartConsidered && watch(state::companionSettingsLoadedProvider)) {
        m_autoStartConsidered = true;
        qint64 seen = 0;
        try {
            seen = read(state::companionSettingsProvider).guideSeenVersion;
        } catch (...) {
            debugLine(s("reading the tour marker"), std::current_exception());
        }
        if (seen < 10 && !inTest())
            QTimer::singleShot(0, this, [self = QPointer<ProTourOverlay>(this)] {
                if (self && !self->m_visible)
                    self->start();
            });
    }
    const state::TourAnchors anchors = watch(state::tourAnchorsProvider);
    if (anchors != m_anchors) {
        m_anchors = anchors;
        // Anchors can change while a stop is shown, for example when the layout shifts; hole and
        // card then glide to the new place.
        if (m_visible)
            place(true);
    }
}

// Gives the anchor in this widget's coordinates. With the overlay's corner at (200, 100) on
// screen, an anchor at (260, 140) becomes (60, 40). A target with no published anchor is treated
// like a stop without one.
std::optional<QRectF> ProTourOverlay::anchorFor(const TourStop& stop) const
{
    if (!stop.target)
        return std::nullopt;
    const auto it = m_anchors.find(*stop.target);
    if (it == m_anchors.end())
        return std::nullopt;
    // Anchors are kept in global coordinates.
    const QPointF origin = mapToGlobal(QPointF(0, 0));
    return it->translated(-origin);
}

// May be called while the tour is running: it then goes back to the first stop, keeps the one
// event filter and lets the hole glide from where it is.
void ProTourOverlay::start()
{
    const bool wasVisible = m_visible;
    // Set before the geometry and show(), since the resize they cause calls place() only when the
    // tour counts as visible. On a first start there is no card yet and place() returns at once.
    m_visible = true;
    m_index = 0;
    container().read(state::tourRunningProvider.notifier()).set(true);
    if (auto* p = parentWidget())
        setGeometry(p->rect());
    // Made in its place in the parent's stack (under the gate): no raise.
    show();
    if (!wasVisible)
        qApp->installEventFilter(this);
    // The first frame after a start shows the hole at once.
    m_holeAnimation.stop();
    // An empty rectangle at the centre is also what place() aims at when a stop has no target, so
    // a stop without a hole starts no animation.
    if (!wasVisible)
        m_holeNow = m_holeTo = QRectF(QPointF(width() / 2.0, height() / 2.0), QSizeF(0, 0));
    showStop();
    QTimer::singleShot(0, this, [self = QPointer<ProTourOverlay>(this)] {
        if (self && self->m_visible)
            self->setFocus(Qt::OtherFocusReason);
    });
    // showStop() may just have started the hole moving from the centre; on a fresh start it is
    // stopped and put at its goal.
    if (!wasVisible) {
        m_holeAnimation.stop();
        m_holeNow = m_holeTo;
    }
    update();
}

void ProTourOverlay::next()
{
    if (!m_visible)
        return;
    if (m_index < kTourStops - 1) {
        ++m_index;
        showStop();
    } else {
        close();
    }
}

void ProTourOverlay::back()
{
    if (!m_visible || m_index <= 0)
        return;
    --m_index;
    showStop();
}

// The flag falls first, so a second call does nothing and events arriving during the teardown find
// the tour closed. Reached from Skip, Escape and next() on the last stop alike.
void ProTourOverlay::close()
{
    if (!m_visible)
        return;
    m_visible = false;
    m_holeAnimation.stop();
    m_cardAnimation.stop();
    if (m_card) {
        m_card->hide();
        // The call often comes from the card's own mouse handler, which is still on the stack, so
        // the card may only be deleted once control is back in the event loop.
        m_card->deleteLater();
        m_card = nullptr;
    }
    hide();
    qApp->removeEventFilter(this);
    ProviderContainer& c = container();
    c.read(state::tourRunningProvider.notifier()).set(false);
    qint64 seen = 0;
    try {
        seen = c.read(state::companionSettingsProvider).guideSeenVersion;
    } catch (...) {
        debugLine(s("reading the tour marker"), std::current_exception());
    }
    // The same limit as in rebuild(): from 10 on the tour does not start by itself and there is
    // nothing to store. A failed read leaves 0 and so leads to a write.
    if (seen >= 10)
        return;
    // Not awaited: the tour is closed whatever the write does.
    try {
        const auto repository = c.read(state::taskRepositoryProvider);
        fireAndLog(s("storing the tour marker"),
                   repository->updateCompanionSettings([](models::CompanionSettings& settings) {
                       // Checked again on the settings being updated, so that a marker already at
                       // 10 or more is never lowered to 11 or overwritten.
                       if (settings.guideSeenVersion < 10)
                           settings.guideSeenVersion = 11;
                   }));
    } catch (...) {
        debugLine(s("storing the tour marker"), std::current_exception());
    }
}

void ProTourOverlay::showStop()
{
    if (m_card) {
        m_card->hide();
        m_card->deleteLater();
    }
    // A new card per stop: its entry plays and its demo starts over.
    m_card = new TourCard(m_index, this);
    m_card->setColors(m_colors);
    // A tour asked for before the first build reads the coat itself.
    m_coat = container().read(theme::bunnyCoatProvider);
    m_card->setCoat(m_coat);
    connect(m_card, &TourCard::nextClicked, this, &ProTourOverlay::next);
    connect(m_card, &TourCard::backClicked, this, &ProTourOverlay::back);
    connect(m_card, &TourCard::skipClicked, this, &ProTourOverlay::close);
    // Placed before it is shown, so the card appears at its final position and height; the hole
    // still glides from the last stop.
    place(false);
    m_card->show();
}

// Moves the hole, and the card as well, to where the current stop needs them. `animate` concerns
// the card only: a visible card glides if it is true and jumps otherwise.
void ProTourOverlay::place(bool animate)
{
    if (!m_card)
        return;
    const QSizeF window = size();
    const std::optional<QRectF> hole = tourHole(anchorFor(tourStops().at(m_index)), window);
    const QRectF target = hole ? *hole : QRectF(QPointF(window.width() / 2, window.height() / 2), QSizeF(0, 0));
    // An unchanged goal leaves a running animation alone. A changed one starts from the hole as
    // now drawn, so a change halfway does not make it jump.
    if (target != m_holeTo) {
        m_holeFrom = m_holeNow;
        m_holeTo = target;
        m_holeAnimation.stop();
        m_holeAnimation.start();
    }
    // The height depends on the width and the position on the height, hence two passes. In a 1000
    // x 700 window without a hole the probe gives width 420; if the text then needs 300, the card
    // lands at (290, 200).
    const QRectF probe = placeTourCard(hole, window, 0);
    const int h = m_card->heightFor(int(probe.width()));
    const QRectF next = placeTourCard(hole, window, h);
    if (animate && m_card->isVisible() && QRectF(m_card->geometry()) != next) {
        m_cardFrom = m_card->geometry();
        m_cardTo = next;
        m_cardAnimation.stop();
        m_cardAnimation.start();
    } else {
        m_cardAnimation.stop();
        m_cardTo = next;
        m_card->setGeometry(next.toRect());
    }
}

void ProTourOverlay::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    SpotlightPainter{drawnHole(), m_accent}.paint(p, QSizeF(size()));
}

void ProTourOverlay::resizeEvent(QResizeEvent*)
{
    // No animation here, so the card keeps up with the window's edge while it is being resized.
    if (m_visible)
        place(false);
}

bool ProTourOverlay::event(QEvent* event)
{
    // Our keys beat the app's shortcuts while the tour has focus.
    if (event->type() == QEvent::ShortcutOverride && m_visible && tourKey(static_cast<QKeyEvent*>(event)->key())) {
        event->accept();
        return true;
    }
    return ConsumerWidget::event(event);
}

// onKey() treats each key listed here as next unless it has a case of its own there, so a key
// added here moves the tour forward by default.
bool ProTourOverlay::tourKey(int key)
{
    switch (key) {
    case Qt::Key_Right:
    case Qt::Key_Left:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_Escape:
        return true;
    default:
        return false;
    }
}

bool ProTourOverlay::onKey(QKeyEvent& event)
{
    if (!m_visible || !tourKey(event.key()))
        return false;
    // A held key moves one stop: its repeats stop here and do nothing.
    if (!event.isAutoRepeat()) {
        switch (event.key()) {
        case Qt::Key_Left:
            back();
            break;
        case Qt::Key_Escape:
            close();
            break;
        default:
            next();
            break;
        }
    }
    event.accept();
    return true;
}

void ProTourOverlay::keyPressEvent(QKeyEvent* event)
{
    if (!onKey(*event))
        event->ignore();
}

bool ProTourOverlay::eventFilter(QObject* watched, QEvent* event)
{
    // Ahead of the window's own key handlers (filters installed later run
    // first), so the timeline's arrows do not move under the tour.
    if (event->type() != QEvent::KeyPress || !m_visible || !watched->isWidgetType())
        return false;
    auto* target = static_cast<QWidget*>(watched);
    // Keys of other windows, such as a dialog, pass through untouched. When some widget has focus
    // only its own event counts, so a press handed up to its parents is not taken as a second one.
    if (target->window() != window() || (QApplication::focusWidget() && target != QApplication::focusWidget()))
        return false;
    return onKey(*static_cast<QKeyEvent*>(event));
}

// The scrim takes every tap and does nothing with it.
void ProTourOverlay::mousePressEvent(QMouseEvent* event) { event->accept(); }
void ProTourOverlay::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
// Accepted as well, so scrolling over the scrim is not passed up to the parent.
void ProTourOverlay::wheelEvent(QWheelEvent* event) { event->accept(); }

} // namespace tavrin::widgets
