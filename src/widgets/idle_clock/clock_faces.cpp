/*
 * Turns a moment into clock texts, arranges them as one of four faces and paints the result.
 * clockParts() makes the strings, layoutClockFace() picks a builder that places them from the
 * face's top left corner, and paintClockShapes() and paintClockTexts() draw the resulting
 * ClockFaceLayout without measuring its arrangement again. Layout and painting share cellWidth()
 * and unspaced(), so the width reserved for a text matches the width it is drawn at; the two sides
 * must change together. No state is kept between calls.
 */
#include "widgets/idle_clock/clock_faces.h"

#include "theme/app_theme.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tavrin::widgets {

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }
QString two(int n) { return QString::number(n).rightJustified(2, u'0'); }

// Scales the colour's own alpha instead of replacing it: an ink at 0.74 faded by 0.62 ends near
// 0.46.
QColor faded(QColor c, double opacity)
{
    c.setAlphaF(float(std::clamp(c.alphaF() * opacity, 0.0, 1.0)));
    return c;
}

const char* const kWeekdays[] = {"MONDAY", "TUESDAY", "WEDNESDAY", "THURSDAY", "FRIDAY", "SATURDAY", "SUNDAY"};
const char* const kMonths[] = {"JANUARY", "FEBRUARY", "MARCH",     "APRIL",   "MAY",      "JUNE",
                               "JULY",    "AUGUST",   "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};

// The widest digit of the font, without its letter spacing.
double cellWidth(const QFont& font)
{
    const QFontMetricsF fm(font);
    double w = 0;
    for (char16_t d = u'0'; d <= u'9'; ++d)
        w = std::max(w, fm.horizontalAdvance(QChar(d)));
    return w;
}

// Font metrics count letter spacing into a character's advance, so it is taken out here and added
// by hand where texts are measured and drawn.
QFont unspaced(QFont font)
{
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    return font;
}

// Where the baseline sits in a line box of `height` for the font (the
// leading split evenly above and below).
double baselineIn(const QFont& font, double height)
{
    const QFontMetricsF fm(font);
    // With an ascent of 80 and a descent of 20, a box 110 high leaves 5 above the text and puts
    // the baseline at 85.
    return (height - (fm.ascent() + fm.descent())) / 2 + fm.ascent();
}

} // namespace

// ---- texts ----

ClockParts clockParts(const DateTime& now, bool twentyFour, bool withSeconds)
{
    const DateTime::Fields f = now.fields();
    ClockParts parts;
    // In the 12-hour display both midnight and noon read 12, and 13 becomes 1, which is then
    // padded to "01".
    const int hour = twentyFour ? f.hour : (f.hour % 12 == 0 ? 12 : f.hour % 12);
    parts.hours = two(hour);
    parts.minutes = two(f.minute);
    if (withSeconds)
        parts.seconds = two(f.second);
    if (!twentyFour)
        parts.marker = f.hour < 12 ? s("AM") : s("PM");
    return parts;
}

QString clockDateLine(const DateTime& now)
{
    const DateTime::Fields f = now.fields();
    // Weekdays count from 1 for Monday. The clamps keep the indexes within the two tables whatever
    // the fields hold.
    return s(kWeekdays[std::clamp(f.weekday, 1, 7) - 1]) + s("  \u00b7  ") + s(kMonths[std::clamp(f.month, 1, 12) - 1]) +
           u' ' + QString::number(f.day);
}

QString formatShortTime(const DateTime& at, bool twentyFour)
{
    const DateTime::Fields f = at.fields();
    if (twentyFour)
        return two(f.hour) + u':' + two(f.minute);
    const int hour = f.hour % 12 == 0 ? 12 : f.hour % 12;
    // Unlike in clockParts(), the 12-hour form leaves the hour unpadded.
    return QString::number(hour) + u':' + two(f.minute) + (f.hour < 12 ? s(" AM") : s(" PM"));
}

QString formatElapsed(Duration elapsed)
{
    // A negative duration reads as zero, "00:00".
    const std::int64_t total = std::max<std::int64_t>(0, elapsed.inSeconds());
    // 4025 seconds give 1 hour, 67 % 60 = 7 minutes and 5 seconds, shown as "1:07:05".
    const std::int64_t h = total / 3600, m = total / 60 % 60, sec = total % 60;
    if (h == 0)
        return two(int(m)) + u':' + two(int(sec));
    return QString::number(h) + u':' + two(int(m)) + u':' + two(int(sec));
}

QString clockStyleLabel(const QString& style)
{
    if (style == u"editorial")
        return s("Editorial");
    if (style == u"minimal")
        return s("Minimal");
    if (style == u"bold")
        return s("Studio");
    return s("Glass");
}

Duration clockTickDelay(const DateTime& now, bool withSeconds)
{
    const DateTime::Fields f = now.fields();
    // Milliseconds left in the current second, from 1000 down to 1 and so never zero.
    const std::int64_t toSecond = 1000 - f.millisecond;
    if (withSeconds)
        return Duration::fromMilliseconds(toSecond + 15);
    // At 58.250 s this is 1000 + 750 + 25 = 1775 ms, which lands 25 ms into the next minute.
    // Waking a little late makes the fresh reading show the new value; waking early would show the
    // old one again.
    return Duration::fromMilliseconds((59 - f.second) * 1000 + toSecond + 25);
}

// ---- colours ----

ClockInk ClockInk::of(const theme::TavrixColors& colors)
{
    ClockInk ink;
    ink.colors = colors;
    ink.dark = colors.brightness == theme::Brightness::dark;
    if (ink.dark) {
        ink.primary = QColor::fromRgba(0xFFF8F6F2);
        ink.secondary = theme::withOpacity(0xFFF4F1EB, 0.74);
        // Each shadow is a colour, a downward offset and a blur: a wide soft one first, then a
        // tighter one drawn over it.
        ink.shadows = {{QColor(0, 0, 0, 135), 4, 28}, {QColor(0, 0, 0, 84), 1, 8}};
    } else {
        ink.primary = theme::color(colors.text);
        ink.secondary = theme::withOpacity(colors.text, 0.70);
        ink.shadows = {{QColor(255, 255, 255, 184), 0, 24}, {QColor(255, 255, 255, 102), 0, 6}};
    }
    return ink;
}

// ---- faces ----

QFont clockFont(bool serif, double px, int weight, double spacing)
{
    QFont font = serif ? QFont(s("Cinzel")) : theme::AppTheme::bodyFont(px);
    // Qt refuses a pixel size of zero or less, so tiny sizes end at 1.
    font.setPixelSize(std::max(1, int(std::lround(px))));
    font.setWeight(QFont::Weight(weight));
    font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return font;
}

double clockTextWidth(const QString& text, const QFont& font, bool cells)
{
    // Without this the spacing term below would count minus one gaps and give an empty text a
    // width.
    if (text.isEmpty())
        return 0;
    const QFont plain = unspaced(font);
    const QFontMetricsF fm(plain);
    const double cell = cells ? cellWidth(plain) : 0;
    // Spacing is counted between characters and not after the last one, so two digits at -4 lose 4
    // px and not 8.
    double w = font.letterSpacing() * double(text.size() - 1);
    for (QChar ch : text)
        w += cells && ch.isDigit() ? cell : fm.horizontalAdvance(ch);
    return w;
}

namespace {

// A pen for the faces set on one baseline: text() places a text at x and moves x on by its
// measured width, and the builders widen x themselves for gaps. When all is placed, x is the width
// of the face.
struct Row {
    ClockFaceLayout face;
    double x = 0;
    void text(const QString& t, const QFont& font, const QColor& color, double baseline, bool shadowed,
              bool cells = true)
    {
        face.texts.push_back({t, font, color, QPointF(x, baseline), cells, shadowed});
        x += clockTextWidth(t, font, cells);
    }
};

// The tiles are 138 px squares with the dots between them: 138 + 12 + 5 + 12 + 138 = 305 px wide,
// or 399 with the seconds tile. They are appended as hours, minutes, seconds, and the overlay
// picks a blur cache for a tile by that position.
ClockFaceLayout glassFace(const ClockParts& parts, const ClockInk& ink)
{
    constexpr double tile = 138, small = 84, smallHeight = 88;
    ClockFaceLayout f;
    const QFont digits = clockFont(false, 78, 500, -2);
    const QFont marker = clockFont(false, 10, 600, 1.4);
    auto tileText = [&](const QString& text, const QRectF& box, const QFont& font) {
        const QFontMetricsF fm(unspaced(font));
        const double w = clockTextWidth(text, font, true);
        // Centres the text by its ascent and descent. The baseline lies below the middle of the
        // box by half of their difference.
        f.texts.push_back({text, font, ink.primary,
                           QPointF(box.center().x() - w / 2, box.center().y() + (fm.ascent() - fm.descent()) / 2), true,
                           false});
    };
    const QRectF hours(0, 0, tile, tile);
    f.tiles.push_back({hours, 22, 52});
    tileText(parts.hours, hours, digits);
    // The marker sits in the corner of the hours tile, 12 px in and 10 px down, and takes no width
    // of its own.
    if (!parts.marker.isEmpty())
        f.texts.push_back({parts.marker, marker, faded(ink.primary, 0.62),
                           QPointF(12, 10 + QFontMetricsF(marker).ascent()), false, false});
    const double dotX = tile + 12 + 2.5;
    // The dots mirror each other about the tile's middle at 69, with their centres at 58.5 and
    // 79.5.
    f.dots = {{QPointF(dotX, tile / 2 - 8 - 2.5), 2.5}, {QPointF(dotX, tile / 2 + 8 + 2.5), 2.5}};
    f.dotColor = ink.dark ? QColor(255, 255, 255, 140) : theme::withOpacity(ink.colors.text, 0.45);
    const QRectF minutes(tile + 12 + 5 + 12, 0, tile, tile);
    f.tiles.push_back({minutes, 22, 52});
    tileText(parts.minutes, minutes, digits);
    double right = minutes.right();
    if (!parts.seconds.isEmpty()) {
        // The seconds tile is 88 high and starts at 50, so its bottom lines up with the large
        // tiles.
        const QRectF secs(right + 10, tile - smallHeight, small, smallHeight);
        f.tiles.push_back({secs, 16, 32});
        tileText(parts.seconds, secs, clockFont(false, 40, 500, -2));
        right = secs.right();
    }
    f.size = QSizeF(right, tile);
    f.baseline = tile / 2;
    return f;
}

ClockFaceLayout baselineFace(bool serif, const ClockParts& parts, const ClockInk& ink)
{
    // Editorial serif, else minimal.
    const QFont main = serif ? clockFont(true, 108, 400, 3) : clockFont(false, 118, 300, -3.5);
    const QFont colon = serif ? clockFont(true, 88, 400, 0) : clockFont(false, 102, 300, 0);
    const QFont secs = serif ? clockFont(true, 32, 400, 1.5) : clockFont(false, 38, 300, -1);
    const QFont mark = serif ? clockFont(true, 17, 400, 3.2) : clockFont(false, 17, 500, 2.6);
    const double clear = serif ? 10 : 6;
    const double height = main.pixelSize() * (serif ? 0.96 : 0.95);
    // One baseline from the main font serves all the texts, so the smaller seconds and marker
    // stand on the same line as the digits.
    const double base = baselineIn(main, height);
    Row row;
    row.text(parts.hours, main, ink.primary, base, true);
    row.x += clear;
    row.text(s(":"), colon, faded(ink.secondary, serif ? 0.62 : 0.5), base, true, false);
    row.x += clear;
    row.text(parts.minutes, main, ink.primary, base, true);
    if (!parts.seconds.isEmpty()) {
        row.x += 10;
        row.text(parts.seconds, secs, ink.secondary, base, true);
    }
    if (!parts.marker.isEmpty()) {
        row.x += 14;
        row.text(parts.marker, mark, ink.secondary, base, true, false);
    }
    row.face.size = QSizeF(row.x, height);
    row.face.baseline = base;
    return row.face;
}

ClockFaceLayout studioFace(const ClockParts& parts, const ClockInk& ink)
{
    const QFont hours = clockFont(false, 112, 700, -4);
    const QFont minutes = clockFont(false, 112, 300, -4);
    const QFont mark = clockFont(false, 15, 600, 2.2);
    const QFont secs = clockFont(false, 28, 300, 0);
    const double lineHeight = 112 * 0.95;
    const QFontMetricsF mm(mark), sm(secs);
    const bool hasMark = !parts.marker.isEmpty(), hasSecs = !parts.seconds.isEmpty();
    // The marker and the seconds are stacked, and the 6 px gap counts only when both are there.
    const double column =
        (hasMark ? mm.height() : 0) + (hasMark && hasSecs ? 6 : 0) + (hasSecs ? sm.height() : 0);
    const double height = std::max(lineHeight, column);
    // If the stack is taller than the digits' line, the line is centred in the greater height and
    // the baseline moves down with it.
    const double base = (height - lineHeight) / 2 + baselineIn(hours, lineHeight);
    Row row;
    row.text(parts.hours, hours, ink.primary, base, true);
    row.x += 20;
    // With no taller stack the face is 106.4 high, so the 64 px bar starts at 21.2.
    row.face.bars.push_back(QRectF(row.x, (height - 64) / 2, 1.5, 64));
    row.face.barColor = theme::withOpacity(ink.colors.accent, 0.85);
    row.x += 1.5 + 20;
    row.text(parts.minutes, minutes, faded(ink.primary, 0.92), base, true);
    if (hasMark || hasSecs) {
        row.x += 14;
        const double left = row.x;
        double y = (height - column) / 2;
        double wide = 0;
        if (hasMark) {
            row.face.texts.push_back({parts.marker, mark, ink.secondary, QPointF(left, y + mm.ascent()), false, true});
            wide = clockTextWidth(parts.marker, mark, false);
            y += mm.height() + (hasSecs ? 6 : 0);
        }
        if (hasSecs) {
            row.face.texts.push_back({parts.seconds, secs, faded(ink.secondary, 0.85), QPointF(left, y + sm.ascent()),
                                      true, true});
            wide = std::max(wide, clockTextWidth(parts.seconds, secs, true));
        }
        // The stack's texts were placed without Row::text(), so x is moved on here by the wider of
        // the two.
        row.x = left + wide;
    }
    row.face.size = QSizeF(row.x, height);
    row.face.baseline = base;
    return row.face;
}

} // namespace

ClockFaceLayout layoutClockFace(const QString& style, const ClockParts& parts, const ClockInk& ink)
{
    if (style == u"minimal")
        return baselineFace(false, parts, ink);
    if (style == u"editorial")
        return baselineFace(true, parts, ink);
    if (style == u"bold")
        return studioFace(parts, ink);
    return glassFace(parts, ink);
}

void paintGlassTile(QPainter& p, const GlassTile& tile, const ClockInk& ink, const TileBlur& blur)
{
    QPainterPath path;
    path.addRoundedRect(tile.rect, tile.radius, tile.radius);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Intersecting keeps a clip the caller has already set; replacing it would let the tile paint
    // outside the area being updated.
    p.setClipPath(path, Qt::IntersectClip);
    if (blur) {
        QRectF at;
        const QImage behind = blur(tile.rect, &at);
        // With no picture from the callback, the tint and sheen below still make a complete tile.
        if (!behind.isNull()) {
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(at, behind);
        }
    }
    p.fillPath(path, ink.dark ? theme::withOpacity(0xFF0A0D14, 0.44) : QColor(255, 255, 255, 148));
    QLinearGradient sheen(tile.rect.topLeft(), QPointF(tile.rect.left(), tile.rect.top() + tile.sheen));
    sheen.setColorAt(0, ink.dark ? QColor(255, 255, 255, 20) : QColor(255, 255, 255, 92));
    sheen.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(QRectF(tile.rect.topLeft(), QSizeF(tile.rect.width(), tile.sheen)), sheen);
    const QColor split = ink.dark ? QColor(255, 255, 255, 20) : theme::withOpacity(ink.colors.text, 0.08);
    p.fillRect(QRectF(tile.rect.left(), tile.rect.center().y() - 0.4, tile.rect.width(), 0.8), split);
    // The rounded clip ends here because the border is centred on the path, and the clip would cut
    // off its outer half.
    p.restore();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(ink.dark ? QColor(255, 255, 255, 36) : theme::withOpacity(ink.colors.border, 0.55), 1));
    p.drawPath(path);
    p.restore();
}

void paintClockShapes(QPainter& p, const ClockFaceLayout& face, const ClockInk& ink, const TileBlur& blur)
{
    for (const GlassTile& tile : face.tiles)
        paintGlassTile(p, tile, ink, blur);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(face.dotColor);
    for (const auto& [centre, radius] : face.dots)
        p.drawEllipse(centre, radius, radius);
    for (const QRectF& bar : face.bars) {
        QLinearGradient g(bar.topLeft(), bar.bottomLeft());
        QColor clear = face.barColor;
        // The ends use the bar's own colour at zero alpha, so the bar fades out at both ends in
        // its own hue.
        clear.setAlpha(0);
        g.setColorAt(0, clear);
        g.setColorAt(0.5, face.barColor);
        g.setColorAt(1, clear);
        p.setBrush(g);
        p.drawRoundedRect(bar, 2, 2);
    }
    p.restore();
}

void paintClockTexts(QPainter& p, const QList<ClockText>& texts)
{
    p.save();
    p.setRenderHint(QPainter::TextAntialiasing);
    for (const ClockText& t : texts) {
        p.setPen(t.color);
        // A text not in cells is drawn in one call, and the font applies its own letter spacing.
        if (!t.cells) {
            p.setFont(t.font);
            p.drawText(t.baseline, t.text);
            continue;
        }
        const QFont plain = unspaced(t.font);
        const QFontMetricsF fm(plain);
        const double cell = cellWidth(plain);
        p.setFont(plain);
        double x = t.baseline.x();
        for (QChar ch : t.text) {
            const double advance = fm.horizontalAdvance(ch);
            const double w = ch.isDigit() ? cell : advance;
            // A digit narrower than its cell is centred in it: an advance of 20 in a cell of 30 is
            // shifted by 5. Other characters have a cell as wide as their advance and are not
            // shifted.
            p.drawText(QPointF(x + (w - advance) / 2, t.baseline.y()), QString(ch));
            // Adds the spacing that was taken out of the font, the same sum clockTextWidth()
            // makes.
            x += w + t.font.letterSpacing();
        }
    }
    p.restore();
}

} // namespace tavrin::widgets
