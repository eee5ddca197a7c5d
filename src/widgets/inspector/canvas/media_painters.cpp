/*
 * Turns playback times into scrub bar text, track geometry and seek positions, and an item's id
 * into a waveform that looks the same on each run. ScrubBar shades its rectangle, writes the time
 * and hands the row below to ScrubTrackRow. WaveformPainter sizes its bars from the seed and then
 * colours them by progress. The painters change nothing in themselves and restore the QPainter
 * they are given.
 */
#include "widgets/inspector/canvas/media_painters.h"

#include "theme/tavrix_colors.h"
#include "widgets/inspector/inspector_fonts.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tavrin::widgets::canvas {

namespace {

QString twoDigits(qint64 n) { return QString::number(n).rightJustified(2, QLatin1Char('0')); }

// Qt 6.4 offers no font features, so the figures are the font's own.
QFont timeFont() { return inspector::px(10, QFont::DemiBold); }

} // namespace

QString scrubTimeText(qint64 ms)
{
    // Part seconds are cut off, not rounded, so 59999 ms reads 00:59; a negative time reads 00:00.
    const qint64 seconds = std::max<qint64>(0, ms) / 1000;
    const qint64 hours = seconds / 3600, minutes = (seconds / 60) % 60, rest = seconds % 60;
    if (hours == 0)
        return twoDigits(minutes) + QLatin1Char(':') + twoDigits(rest);
    return QString::number(hours) + QLatin1Char(':') + twoDigits(minutes) + QLatin1Char(':') + twoDigits(rest);
}

double playbackProgress(qint64 positionMs, qint64 durationMs)
{
    if (durationMs < 1)
        return 0;
    return std::clamp(double(positionMs) / double(durationMs), 0.0, 1.0);
}

std::optional<qint64> loopSeekTarget(const models::CanvasVideoItem& item, qint64 positionMs)
{
    if (!item.loopStartMs || !item.loopEndMs)
        return std::nullopt;
    // A loop that ends at or before its start would seek on every report.
    if (*item.loopEndMs <= *item.loopStartMs)
        return std::nullopt;
    // With a loop from 2000 to 5000 ms, a report of 4999 plays on, while 5000 or anything later
    // goes back to 2000.
    if (positionMs < *item.loopEndMs)
        return std::nullopt;
    return *item.loopStartMs;
}

std::optional<qint64> seekTarget(double fraction, qint64 durationMs)
{
    // NaN has to be turned away here, because std::clamp would let it through and llround has no
    // defined result for it.
    if (durationMs <= 0 || std::isnan(fraction))
        return std::nullopt;
    return qint64(std::llround(double(durationMs) * std::clamp(fraction, 0.0, 1.0)));
}

// ---- scrub bar ----

std::optional<ScrubTrackRow::Band> ScrubTrackRow::band(double w) const
{
    if (durationMs <= 0 || !loopStartMs || !loopEndMs)
        return std::nullopt;
    const double d = double(durationMs);
    return Band{std::clamp(double(*loopStartMs) / d, 0.0, 1.0) * w,
                std::clamp(double(*loopEndMs - *loopStartMs) / d, 0.0, 1.0) * w};
}

// Centres the 8-wide knob on the progress but keeps it inside the row: at w 200 it goes from 0
// through 96 at half way to 192. The inner max is for rows narrower than 8, as std::clamp needs
// its upper bound at or above the lower.
double ScrubTrackRow::knobLeft(double w) const { return std::clamp(progress * w - 4, 0.0, std::max(0.0, w - 8)); }

void ScrubTrackRow::paint(QPainter& p, const QRectF& row) const
{
    const double w = row.width();
    const double y = row.top() + (kHeight - 3) / 2;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(theme::withOpacity(color, 0.24));
    p.drawRoundedRect(QRectF(row.left(), y, w, 3), 2, 2);
    // The band goes over the dim track and under the played part, which covers it as playback
    // passes.
    if (const std::optional<Band> b = band(w)) {
        p.setBrush(theme::withOpacity(0xFFFFD740, 0.55));
        p.drawRect(QRectF(row.left() + b->x, y, b->width, 3));
    }
    p.setBrush(QColor::fromRgba(color));
    p.drawRoundedRect(QRectF(row.left(), y, progress * w, 3), 2, 2);
    p.drawEllipse(QRectF(row.left() + knobLeft(w), row.top() + (kHeight - 8) / 2, 8, 8));
    p.restore();
}

std::optional<QString> ScrubBar::timeText() const
{
    if (durationMs <= 0)
        return std::nullopt;
    return scrubTimeText(positionMs) + QStringLiteral(" / ") + scrubTimeText(durationMs);
}

QRectF ScrubBar::trackRow(const QRectF& bar) const
{
    // In a bar of height() 34 the row starts 16 down, right where the text box of 2 + 14 ends.
    return {bar.left() + 8, bar.bottom() - 4 - ScrubTrackRow::kHeight, bar.width() - 16, ScrubTrackRow::kHeight};
}

void ScrubBar::paint(QPainter& p, const QRectF& bar) const
{
    p.save();
    QLinearGradient shade(bar.topLeft(), bar.bottomLeft());
    shade.setColorAt(0, QColor(0, 0, 0, 0));
    shade.setColorAt(1, QColor::fromRgba(0x8A000000));
    p.fillRect(bar, shade);
    if (const std::optional<QString> text = timeText()) {
        const QRectF box(bar.left() + 8, bar.top() + 2, bar.width() - 16, kTextHeight);
        p.setFont(timeFont());
        // A small shadow in place of a blurred one: the text stays legible over light frames.
        p.setPen(QColor(0, 0, 0, 160));
        p.drawText(box.translated(0, 1), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, *text);
        p.setPen(QColor::fromRgba(color));
        p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, *text);
    }
    ScrubTrackRow{playbackProgress(positionMs, durationMs), durationMs, loopStartMs, loopEndMs, color}.paint(
        p, trackRow(bar));
    p.restore();
}

// ---- waveform ----

quint32 waveformSeed(const QString& id)
{
    // FNV-1a over the UTF-16 units: the same on every run and platform.
    quint32 h = 2166136261u;
    for (QChar c : id) {
        h ^= c.unicode();
        h *= 16777619u;
    }
    return h;
}

QList<double> waveformHeights(quint32 seed)
{
    // xorshift32; a zero state would stay zero.
    quint32 x = seed ? seed : 0x9E3779B9u;
    QList<double> out;
    out.reserve(WaveformPainter::kBars);
    for (int i = 0; i < WaveformPainter::kBars; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // Dividing by 2^32 keeps r below 1, so the height stays in range: x = 2^31 gives r 0.5 and
        // a height of 0.625.
        const double r = double(x) / 4294967296.0;
        out.append(r * 0.75 + 0.25);
    }
    return out;
}

QList<QRectF> WaveformPainter::bars(QSizeF size) const
{
    QList<QRectF> out;
    // Written as a negated test so that a NaN size is refused as well.
    if (!(size.width() > 0 && size.height() > 0))
        return out;
    // 28 bars at a pitch of 1.6 bar widths make 44.8, so this number must change with kBars. An
    // area 448 wide gives bars of 10, placed 16 apart.
    const double d = size.width() / 44.8;
    const QList<double> heights = waveformHeights(seed);
    for (int i = 0; i < kBars; ++i) {
        const double x = i * 1.6 * d;
        if (x > size.width())
            break;
        double h = heights[i] * size.height();
        if (playing) {
            // Each bar runs 0.09 of a cycle ahead of the one before, so the swell travels along
            // the row; the factor moves between 0.75 and 1.
            const double phase = std::fmod(0.09 * i + pulse, 1.0);
            h *= 0.75 + 0.25 * (0.5 + 0.5 * std::sin(2 * std::numbers::pi * phase));
        }
        h = std::clamp(h, 3.0, size.height());
        out.append(QRectF(x, (size.height() - h) / 2, d, h));
    }
    return out;
}

void WaveformPainter::paint(QPainter& p, const QRectF& area) const
{
    const QList<QRectF> boxes = bars(area.size());
    if (boxes.isEmpty())
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (const QRectF& b : boxes) {
        // The boxes still count from x 0 here, so the test comes before the shift to the area. A
        // bar counts as played once progress reaches its left edge, which for the first one is at
        // 0.
        const bool done = b.left() / area.width() <= progress;
        p.setBrush(QColor::fromRgba(done ? played : unplayed));
        const double r = std::min(b.width(), b.height()) / 2;
        p.drawRoundedRect(b.translated(area.topLeft()), r, r);
    }
    p.restore();
}

} // namespace tavrin::widgets::canvas
