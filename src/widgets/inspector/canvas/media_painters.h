#pragma once

// The painted parts of the canvas's video and audio views: the video's
// scrub bar (time text over a track with its loop band, played part and
// knob) and the audio clip's waveform, made up from the item's id. Plain
// structs that paint into the rectangle they are given.

#include "models/board/canvas_content.h"

#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

namespace tavrin::widgets::canvas {

// "03:07" below an hour, "1:02:05" from one.
QString scrubTimeText(qint64 ms);
// position / duration clamped to 0..1; 0 below 1 ms of duration.
double playbackProgress(qint64 positionMs, qint64 durationMs);
// Where a reported position sends the player: the loop start once the
// position reaches a loop end that lies after its start; none otherwise.
std::optional<qint64> loopSeekTarget(const models::CanvasVideoItem& item, qint64 positionMs);
// The position a seek fraction asks for, none without a duration.
std::optional<qint64> seekTarget(double fraction, qint64 durationMs);

// The row under the time text: 14 high, the track 3 high across it.
struct ScrubTrackRow {
    static constexpr double kHeight = 14;
    double progress = 0;
    qint64 durationMs = 0;
    std::optional<qint64> loopStartMs;
    std::optional<qint64> loopEndMs;
    quint32 color = 0; // the contrast colour

    // The loop band's x and width in a row of width w; none without a
    // duration or without both bounds.
    struct Band {
        double x = 0;
        double width = 0;
    };
    std::optional<Band> band(double w) const;
    double knobLeft(double w) const;
    void paint(QPainter& painter, const QRectF& row) const;
};

struct ScrubBar {
    static constexpr double kTextHeight = 14;
    qint64 positionMs = 0;
    qint64 durationMs = 0;
    std::optional<qint64> loopStartMs;
    std::optional<qint64> loopEndMs;
    quint32 color = 0;

    // "01:01 / 02:00"; none without a duration.
    std::optional<QString> timeText() const;
    double height() const { return kTextHeight + ScrubTrackRow::kHeight + 6; }
    // The track row inside the bar's rectangle.
    QRectF trackRow(const QRectF& bar) const;
    void paint(QPainter& painter, const QRectF& bar) const;
};

// A fixed hash of the id (the same on every run).
quint32 waveformSeed(const QString& id);
// The 28 bars' base heights, each 0.25..1 of the area's height.
QList<double> waveformHeights(quint32 seed);

struct WaveformPainter {
    static constexpr int kBars = 28;
    quint32 seed = 0;
    double progress = 0;
    bool playing = false;
    double pulse = 0;
    quint32 played = 0;
    quint32 unplayed = 0;

    bool operator==(const WaveformPainter&) const = default;
    bool shouldRepaint(const WaveformPainter& old) const
    {
        return progress != old.progress || pulse != old.pulse || playing != old.playing;
    }
    // Each bar's box in an area of that size (bars past the width left out).
    QList<QRectF> bars(QSizeF size) const;
    void paint(QPainter& painter, const QRectF& area) const;
};

} // namespace tavrin::widgets::canvas
