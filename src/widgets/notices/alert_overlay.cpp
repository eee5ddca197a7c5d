/*
 * Shows the last three alerts of the notification service as a column of cards in the parent's
 * bottom right corner. Each published list goes through follow(), which builds or keeps the cards,
 * and then place(), which sizes the widget around them. A frame timer repaints the cards and asks
 * the service to dismiss those whose time is up; pointing at a card stops its time. Clicks are
 * resolved to a card and a part, then passed to the service as a dismissal or a snooze. Cards are
 * not removed directly: they go when the service publishes a list without them.
 */
#include "widgets/notices/alert_overlay.h"

#include "models/time/formatting.h"
#include "platform/base/debug_log.h"
#include "platform/time/clock.h"
#include "state/workspace/notification_service.h"
#include "state/workspace/workspace_state.h"
#include "theme/app_colors.h"
#include "theme/app_theme.h"
#include "theme/soft_blur.h"
#include "widgets/timeline/lane_header_tile.h"

#include <QEasingCurve>
#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tavrin::widgets {

namespace {

using models::AlertKind;
using models::AppAlert;

QString s(const char* text) { return QString::fromUtf8(text); }

// Room for the shadows left of and above the cards.
constexpr double kPad = 40;
constexpr double kRadius = 14;
// Left margin, tile and gap: text starts 53 px from the card's left edge. layoutCard() places the
// tile with the same 12 and 30.
constexpr double kTextLeft = 12 + 30 + 11;
// A 15 px cross with 4 px of clickable padding on each side, 23 px in all.
constexpr double kCloseSize = 15 + 2 * 4;
constexpr double kCloseRight = 8;
// Fixed line heights, used both for measuring and for painting, so the card height doesn't depend
// on the font's own metrics. Both come to 15.6 px.
constexpr double kTitleLine = 13 * 1.2;
constexpr double kBodyLine = 12 * 1.3;
constexpr double kChipLeft = 52;
constexpr double kChipRight = 10;
constexpr double kChipGap = 6;
constexpr int kFadeMs = 220;
constexpr int kSlideMs = 260;

QFont titleFont() { return theme::TextStyle{13, 700, 0, 0, true}.font(13); }
QFont bodyFont() { return theme::TextStyle{12, 400, 0, 0, false}.font(12); }
QFont chipFont() { return theme::TextStyle{11, 600, 0, 0, false}.font(11); }

// The 12 px icon sets the least height, so a chip is at least 20 px high; a font 14 px high makes
// it 22.
double chipHeight() { return 4 + std::max(12.0, QFontMetricsF(chipFont()).height()) + 4; }

// At most two lines of plain text, the second elided when more follows.
QStringList twoLines(QString text, const QFont& font, double width)
{
    // Line breaks become spaces, so the text wraps by width alone and a break in the message can't
    // use up one of the two lines.
    text.replace(u'\n', u' ');
    text.replace(u'\r', u' ');
    return elideToLines(text, font, width, 2);
}

// An alert's own colour wins over the theme's accent.
QColor accentOf(const AppAlert& alert, const theme::TavrixColors& colors)
{
    return theme::color(alert.color.value_or(colors.accent));
}

// Scales the alpha the colour already has: half-transparent ink at 0.16 ends up at 0.08.
QColor faded(QColor c, double opacity)
{
    c.setAlphaF(float(c.alphaF() * opacity));
    return c;
}

// The kind's glyph, drawn in a 17 px box centred on `c`.
void paintKindIcon(QPainter& p, AlertKind kind, QPointF c, const QColor& ink)
{
    // Some kinds switch to a filled brush below; saving the painter keeps that from leaking into
    // the rest of the card.
    p.save();
    QPen pen(ink, 1.7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const double r = 7;
    switch (kind) {
    case AlertKind::soon:
        p.drawEllipse(c, r, r);
        p.drawLine(c, c + QPointF(0, -4.5));
        p.drawLine(c, c + QPointF(3.2, 2));
        break;
    case AlertKind::start: {
        p.drawEllipse(c, r, r);
        QPainterPath play;
        play.moveTo(c + QPointF(-2.2, -3.6));
        play.lineTo(c + QPointF(3.8, 0));
        play.lineTo(c + QPointF(-2.2, 3.6));
        play.closeSubpath();
        // The brush is filled only now, after the circle, so the circle stays an outline and just
        // the triangle is solid.
        p.setBrush(ink);
        p.drawPath(play);
        break;
    }
    case AlertKind::marker: {
        p.drawLine(c + QPointF(-4.5, -7), c + QPointF(-4.5, 7.5));
        QPainterPath flag;
        flag.moveTo(c + QPointF(-4.5, -6.5));
        flag.lineTo(c + QPointF(5.5, -6.5));
        flag.lineTo(c + QPointF(3, -3.2));
        flag.lineTo(c + QPointF(5.5, 0));
        flag.lineTo(c + QPointF(-4.5, 0));
        flag.closeSubpath();
        p.setBrush(ink);
        p.drawPath(flag);
        break;
    }
    case AlertKind::occasion:
        p.drawRoundedRect(QRectF(c + QPointF(-6.5, -1), QSizeF(13, 7.5)), 1.5, 1.5);
        p.drawLine(c + QPointF(-6.5, 2.5), c + QPointF(6.5, 2.5));
        p.drawLine(c + QPointF(0, -1), c + QPointF(0, -4.5));
        p.setBrush(ink);
        p.drawEllipse(c + QPointF(0, -6.3), 1.2, 1.6);
        break;
    case AlertKind::general: {
        QPainterPath bell;
        bell.moveTo(c + QPointF(-6, 4));
        bell.lineTo(c + QPointF(-4.6, 2));
        bell.lineTo(c + QPointF(-4.6, -1.5));
        bell.cubicTo(c + QPointF(-4.6, -5.6), c + QPointF(4.6, -5.6), c + QPointF(4.6, -1.5));
        bell.lineTo(c + QPointF(4.6, 2));
        bell.lineTo(c + QPointF(6, 4));
        bell.closeSubpath();
        p.drawPath(bell);
        p.drawLine(c + QPointF(-1.6, 6.3), c + QPointF(1.6, 6.3));
        p.drawLine(c + QPointF(0, -5.6), c + QPointF(0, -7));
        break;
    }
    }
    p.restore();
}

// Draws an arrow leaving a box for `open`, otherwise a clock. The strokes are placed around `c`,
// so the caller passes the icon's centre, not its corner.
void paintChipIcon(QPainter& p, bool open, QPointF c, const QColor& ink)
{
    p.save();
    p.setPen(QPen(ink, 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    if (open) {
        p.drawRoundedRect(QRectF(c + QPointF(-5, -4), QSizeF(9, 9)), 1.5, 1.5);
        p.drawLine(c + QPointF(-0.5, 0.5), c + QPointF(5, -5));
        p.drawLine(c + QPointF(1.5, -5), c + QPointF(5, -5));
        p.drawLine(c + QPointF(5, -5), c + QPointF(5, -1.5));
    } else {
        // A small clock with "z": snooze.
        p.drawEllipse(c + QPointF(0, 0.6), 4.6, 4.6);
        p.drawLine(c + QPointF(0, 0.6), c + QPointF(0, -2));
        p.drawLine(c + QPointF(0, 0.6), c + QPointF(2, 1.6));
        p.drawLine(c + QPointF(-4.6, -4.2), c + QPointF(-2.8, -5.6));
        p.drawLine(c + QPointF(4.6, -4.2), c + QPointF(2.8, -5.6));
    }
    p.restore();
}

// The curve is built once and shared by all calls. Progress is clamped because callers pass
// elapsed time over duration, which keeps growing past 1 once the slide is over.
double easeOutCubic(double t)
{
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.215, 0.61), QPointF(0.355, 1.0), QPointF(1.0, 1.0));
        return c;
    }();
    return curve.valueForProgress(std::clamp(t, 0.0, 1.0));
}

} // namespace

// Measures a card in coordinates relative to its own top left corner. Painting and hit testing
// both read this result, so what is drawn and what is clicked stay in step. The height follows
// from the wrapped text and the number of chip rows.
AlertCardLayout AlertOverlay::layoutCard(const AppAlert& alert, bool canOpen)
{
    AlertCardLayout out;
    // The text column ends where the close button begins. paintCard() works out the same width
    // from the close rectangle; if the two differed, lines wrapped here would not fit there.
    const double textWidth = kCardWidth - kCloseRight - kCloseSize - kTextLeft;
    out.titleLines = twoLines(alert.title, titleFont(), textWidth);
    out.bodyLines = twoLines(alert.body + s(" \u00b7 ") + models::formatClock(alert.raisedAt), bodyFont(), textWidth);
    const double textHeight = out.titleLines.size() * kTitleLine + 3 + out.bodyLines.size() * kBodyLine;
    out.tile = QRectF(12, 12, 30, 30);
    // Starts 4 px above the 12 px margin, so that the cross inside its padding lines up with the
    // top of the tile.
    out.close = QRectF(kCardWidth - kCloseRight - kCloseSize, 12 - 4, kCloseSize, kCloseSize);
    // The tile's 30 px is the least height. One title and one body line need 15.6 + 3 + 15.6 =
    // 34.2, which puts the chips at 54.2; two of each need 65.4 and put them at 85.4.
    double y = 12 + std::max(30.0, textHeight) + 8;

    QStringList labels;
    if (canOpen)
        labels << s("Open");
    labels << s("5 min") << s("15 min");
    const QFontMetricsF fm(chipFont());
    const double h = chipHeight();
    double x = kChipLeft;
    for (const QString& label : labels) {
        // Padding, icon, gap, label, padding: a label 30 px wide makes a chip of 64 px.
        const double w = 9 + 12 + 4 + fm.horizontalAdvance(label) + 9;
        // Wraps to a new row when the chip would cross the right margin. The first test keeps a
        // chip that is too wide by itself on its row instead of leaving an empty row above it.
        if (x > kChipLeft && x + w > kCardWidth - kChipRight) {
            x = kChipLeft;
            y += h + kChipGap;
        }
        // The last value marks the chip as emphasised, which also selects the open icon when it is
        // painted.
        out.chips.append({label, QRectF(x, y, w, h), label == s("Open")});
        x += w + kChipGap;
    }
    // Whole pixels, so that the column keeps its margins exactly.
    out.height = std::ceil(y + h + 10);
    return out;
}

// Needs no widget state: everything comes in as arguments. `rect` is in the painter's coordinates,
// `life` runs from 0 for new to 1 for over, and `hoveredPart` uses the part numbers that hit()
// returns.
void AlertOverlay::paintCard(QPainter& p, const QRectF& rect, const AppAlert& alert, const AlertCardLayout& layout,
                             const theme::TavrixColors& colors, double life, int hoveredPart)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = accentOf(alert, colors);
    const bool light = colors.brightness == theme::Brightness::light;
    // Blur radii are twice the sigma.
    theme::drawBlurredRoundedRect(p, rect.translated(0, 10), kRadius, 13, QColor(0, 0, 0, light ? 36 : 115));
    // A second, unshifted glow in the alert's own colour around the card.
    theme::drawBlurredRoundedRect(p, rect, kRadius, 9, faded(accent, 0.14));

    QPainterPath shape;
    shape.addRoundedRect(rect, kRadius, kRadius);
    p.fillPath(shape, theme::color(colors.surface));
    // From here on the origin is the card's corner, so the layout's rectangles can be used as they
    // are. The shadows and the background above still needed the untranslated `rect`.
    p.translate(rect.topLeft());
    const QRectF local(QPointF(0, 0), rect.size());
    QPainterPath localShape;
    localShape.addRoundedRect(local, kRadius, kRadius);

    // Tile and icon.
    QPainterPath tile;
    tile.addRoundedRect(layout.tile, 9, 9);
    p.fillPath(tile, faded(accent, 0.16));
    paintKindIcon(p, alert.kind, layout.tile.center(), accent);

    // Title and body.
    const double textWidth = layout.close.left() - kTextLeft;
    // Starts and advances exactly as layoutCard() counted: 12 px down, the title lines, 3 px, the
    // body lines. A change here needs the same change there, or the text runs into the chips.
    double y = 12;
    p.setFont(titleFont());
    p.setPen(theme::color(colors.text));
    for (const QString& line : layout.titleLines) {
        p.drawText(QRectF(kTextLeft, y, textWidth, kTitleLine), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   line);
        y += kTitleLine;
    }
    y += 3;
    p.setFont(bodyFont());
    p.setPen(theme::color(colors.textMuted));
    for (const QString& line : layout.bodyLines) {
        p.drawText(QRectF(kTextLeft, y, textWidth, kBodyLine), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   line);
        y += kBodyLine;
    }

    // Close button.
    const QPointF cc = layout.close.center();
    if (hoveredPart == closePart) {
        p.setPen(Qt::NoPen);
        p.setBrush(faded(theme::color(colors.text), 0.08));
        // The hover disc is 32 px across, larger than the 23 px square that takes the click.
        p.drawEllipse(cc, 16, 16);
    }
    p.setPen(QPen(theme::color(colors.textFaint), 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(cc + QPointF(-4, -4), cc + QPointF(4, 4));
    p.drawLine(cc + QPointF(4, -4), cc + QPointF(-4, 4));

    // Chips.
    p.setFont(chipFont());
    for (int i = 0; i < layout.chips.size(); ++i) {
        const AlertCardLayout::Chip& chip = layout.chips[i];
        const QColor ink = chip.emphasised ? accent : theme::color(colors.textMuted);
        QPainterPath box;
        const QRectF r = chip.rect.adjusted(0.5, 0.5, -0.5, -0.5);
        box.addRoundedRect(r, r.height() / 2, r.height() / 2);
        if (chip.emphasised)
            p.fillPath(box, faded(ink, 0.16));
        // Chips are numbered from chip0 in layout order, the same numbering hit() uses. The hover
        // tint is laid over the emphasis fill, so an emphasised chip darkens further.
        if (hoveredPart == chip0 + i)
            p.fillPath(box, faded(ink, 0.10));
        p.strokePath(box, QPen(faded(ink, chip.emphasised ? 0.5 : 0.28), 1));
        paintChipIcon(p, chip.emphasised, QPointF(chip.rect.left() + 9 + 6, chip.rect.center().y()), ink);
        p.setPen(ink);
        p.drawText(QRectF(chip.rect.left() + 9 + 12 + 4, chip.rect.top(), chip.rect.width() - 9 - 12 - 4 - 9 + 1,
                          chip.rect.height()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, chip.label);
    }

    // Life bar, inside the rounded shape.
    p.save();
    // Without the clip the bar's square ends would stick out past the rounded bottom corners.
    p.setClipPath(localShape);
    // The bar shows the time left: at a life of 0.25 it still covers three quarters of the card's
    // width.
    const double width = (1 - std::clamp(life, 0.0, 1.0)) * local.width();
    p.fillRect(QRectF(0, local.height() - 2.5, width, 2.5), faded(accent, 0.75));
    p.restore();

    // The border last, over the bar's ends.
    const QColor border = theme::color(theme::blend(colors.border, accent.rgba(), 0.45));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(border, 1));
    p.drawRoundedRect(local.adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    p.restore();
}

// Without a service the shared instance is used. The dark colours serve until rebuild() reads the
// current ones. The widget stays hidden until place() finds a card to show.
AlertOverlay::AlertOverlay(QWidget* parent, std::shared_ptr<state::NotificationService> service)
    : ConsumerWidget(parent), m_service(service ? std::move(service) : state::NotificationService::instance()),
      m_colors(theme::TavrixColors::dark())
{
    setObjectName(s("AlertOverlay"));
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    // About 30 frames a second, which drives the fade, the slide and the life bars.
    m_frames.setInterval(33);
    connect(&m_frames, &QTimer::timeout, this, [this] { tick(); });
    // The overlay is positioned from the parent's size, so it has to hear of the parent's resizes.
    if (parent)
        parent->installEventFilter(this);
    m_follow = m_service->alerts().listen([this](const QList<AppAlert>& alerts) { follow(alerts); });
    hide();
}

AlertOverlay::~AlertOverlay() = default;

void AlertOverlay::rebuild()
{
    m_colors = watch(theme::appColorsProvider);
    update();
}

// Cards are matched by key. One that is already shown is carried over whole, with its text,
// layout, elapsed time and pause, so a new arrival doesn't restart its neighbours.
void AlertOverlay::follow(const QList<AppAlert>& alerts)
{
    const DateTime now = Clock::current().now();
    QList<Card> next;
    // Takes the end of the list: of five alerts, those at 2, 3 and 4. The lower bound of 0 covers
    // lists shorter than three.
    for (qsizetype i = std::max<qsizetype>(0, alerts.size() - 3); i < alerts.size(); ++i) {
        const AppAlert& a = alerts[i];
        const auto kept = std::find_if(m_cards.begin(), m_cards.end(), [&](const Card& c) { return c.alert.key == a.key; });
        if (kept != m_cards.end()) {
            next.append(*kept);
            continue;
        }
        // A card that comes into view starts a fresh life.
        next.append(Card{a, layoutCard(a, a.blockId.has_value()), Duration::zero(), now, now});
    }
    m_cards = std::move(next);
    if (m_hoverCard >= m_cards.size())
        m_hoverCard = -1;
    // The press is stored as an index. It is dropped because after the change that index could
    // stand for another card, and the release would then act on the wrong alert.
    m_pressed = {-1, none};
    // The timer runs only while there are cards. A running one is not started again, since that
    // would restart its interval with each new list.
    if (m_cards.isEmpty())
        m_frames.stop();
    else if (!m_frames.isActive())
        m_frames.start();
    place();
}

// Counts a gap above every card, the first included. cardRect() walks the column the same way, so
// both must change together.
double AlertOverlay::columnHeight() const
{
    double h = 0;
    for (const Card& c : m_cards)
        h += kGap + c.layout.height;
    return h;
}

QPointF AlertOverlay::origin() const { return {kPad, kPad}; }

// Adds up the cards above: with heights of 90 and 100, the second card starts at kPad + 2 * kGap +
// 90. An index outside the list gives an empty rectangle.
QRectF AlertOverlay::cardRect(int index) const
{
    double y = kPad;
    for (int i = 0; i < m_cards.size(); ++i) {
        y += kGap;
        if (i == index)
            return QRectF(kPad, y, kCardWidth, m_cards[i].layout.height);
        y += m_cards[i].layout.height;
    }
    return {};
}

QStringList AlertOverlay::shownKeys() const
{
    QStringList keys;
    for (const Card& c : m_cards)
        keys.append(c.alert.key);
    return keys;
}

// Adds the time banked before pauses to the current run, if one is going. A paused card has no
// running start, so its value stands still. The limit is in milliseconds and the time in
// microseconds, hence the factor of 1000.
double AlertOverlay::lifeOf(int index) const
{
    if (index < 0 || index >= m_cards.size())
        return 0;
    const Card& c = m_cards[index];
    Duration lived = c.banked;
    if (c.runningSince)
        lived += Clock::current().now() - *c.runningSince;
    return std::clamp(double(lived.inMicroseconds()) / (kLifeMs * 1000.0), 0.0, 1.0);
}

void AlertOverlay::place()
{
    QWidget* parent = parentWidget();
    if (m_cards.isEmpty() || !parent) {
        hide();
        return;
    }
    // The left and top get room for the shadows, the right and bottom the margin to the parent's
    // edge. Rounding up keeps a fraction of a pixel from cutting the column off.
    const int w = int(std::ceil(kPad + kCardWidth + kMargin));
    const int h = int(std::ceil(kPad + columnHeight() + kMargin));
    setGeometry(parent->width() - w, parent->height() - h, w, h);
    show();
    // Brings the overlay above siblings that were created or raised since the last call.
    raise();
    update();
}

void AlertOverlay::tick()
{
    // Keys are collected before anything is dismissed: a dismissal may lead to a new list and so
    // to follow() replacing m_cards, which must not happen while the loop walks it by index.
    QStringList ended;
    for (int i = 0; i < m_cards.size(); ++i)
        if (lifeOf(i) >= 1)
            ended.append(m_cards[i].alert.key);
    for (const QString& key : ended)
        m_service->dismissAlert(key);
    update();
}

void AlertOverlay::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const DateTime now = Clock::current().now();
    for (int i = 0; i < m_cards.size(); ++i) {
        const Card& c = m_cards[i];
        // Counts from when the card came into view and, unlike its life, goes on while the pointer
        // rests on it, so hovering doesn't freeze the entrance.
        const double ms = double((now - c.shownAt).inMilliseconds());
        p.save();
        // Fully opaque after 220 ms; at 110 ms the card is half visible.
        p.setOpacity(std::clamp(ms / kFadeMs, 0.0, 1.0));
        // Starts a quarter of a card's width to the right and eases to no offset within 260 ms.
        p.translate(kCardWidth / 4 * (1 - easeOutCubic(ms / kSlideMs)), 0);
        paintCard(p, cardRect(i), c.alert, c.layout, m_colors, lifeOf(i), i == m_hoverCard ? m_hoverPart : int(none));
        p.restore();
    }
}

// Gives the card's index and the part under the point. The card's own surface gives its index with
// `none`; the gaps and the shadow margin give -1. Rectangles are tested relative to the card, as
// the layout stores them.
std::pair<int, int> AlertOverlay::hit(QPointF pos) const
{
    for (int i = 0; i < m_cards.size(); ++i) {
        const QRectF r = cardRect(i);
        if (!r.contains(pos))
            continue;
        const QPointF local = pos - r.topLeft();
        const AlertCardLayout& l = m_cards[i].layout;
        if (l.close.contains(local))
            return {i, closePart};
        for (int k = 0; k < l.chips.size(); ++k)
            if (l.chips[k].rect.contains(local))
                return {i, chip0 + k};
        return {i, none};
    }
    return {-1, none};
}

// Moves the pause from one card to another. A card that ran 2 s and is then hovered for 5 s has 2
// s banked, and goes on from there once the pointer leaves.
void AlertOverlay::setHovered(int card, int part)
{
    const DateTime now = Clock::current().now();
    // Moving between parts of the same card changes only the highlight and the cursor, not its
    // time.
    if (card != m_hoverCard) {
        // The card left runs on from where it stopped; the one entered stops.
        if (m_hoverCard >= 0 && m_hoverCard < m_cards.size() && !m_cards[m_hoverCard].runningSince)
            m_cards[m_hoverCard].runningSince = now;
        if (card >= 0) {
            Card& c = m_cards[card];
            // Adds the finished run to the bank before the start is cleared; otherwise the time
            // since the last resume would be lost.
            if (c.runningSince)
                c.banked += now - *c.runningSince;
            c.runningSince.reset();
        }
    }
    m_hoverCard = card;
    m_hoverPart = part;
    setCursor(part != none ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void AlertOverlay::mouseMoveEvent(QMouseEvent* event)
{
    const auto [card, part] = hit(event->position());
    setHovered(card, part);
}

void AlertOverlay::leaveEvent(QEvent*)
{
    // No further move event comes once the pointer is outside, so the card would stay paused
    // without this.
    setHovered(-1, none);
}

void AlertOverlay::mousePressEvent(QMouseEvent* event)
{
    m_pressed = hit(event->position());
    // A press beside the cards is passed on to the parent, as the widget also covers the margins
    // and gaps.
    if (m_pressed.first < 0)
        event->ignore();
}

void AlertOverlay::mouseReleaseEvent(QMouseEvent* event)
{
    // The stored press is cleared before any test, so it serves one release at most. Press and
    // release must hit the same part: pressing "5 min" and letting go on "15 min" does nothing.
    const auto pressed = std::exchange(m_pressed, {-1, none});
    if (event->button() != Qt::LeftButton || pressed.first < 0 || hit(event->position()) != pressed)
        return;
    activate(pressed.first, pressed.second);
}

void AlertOverlay::activate(int card, int part)
{
    if (card < 0 || card >= m_cards.size() || part == none)
        return;
    // A copy, because dismissing or snoozing may bring a new list that replaces m_cards, and a
    // reference into it would dangle.
    const AppAlert alert = m_cards[card].alert;
    if (part == closePart) {
        m_service->dismissAlert(alert.key);
        return;
    }
    // The chip is told by its label, since its position varies: "5 min" is chip 1 when "Open" is
    // there and chip 0 when not. An index out of range gives an empty label, which matches no
    // branch.
    const QString label = m_cards[card].layout.chips.value(part - chip0).label;
    if (label == s("Open")) {
        // Makes the alert's block the sole selection before the alert is dismissed.
        if (alert.blockId)
            container().read(state::selectionProvider.notifier()).selectOnly(*alert.blockId);
        m_service->dismissAlert(alert.key);
    } else if (label == s("5 min")) {
        m_service->snooze(alert, Duration::fromSeconds(300));
    } else if (label == s("15 min")) {
        m_service->snooze(alert, Duration::fromSeconds(900));
    }
}

bool AlertOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    // Returning false lets the parent handle its own resize as usual.
    return false;
}

} // namespace tavrin::widgets
