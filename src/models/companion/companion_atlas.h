#pragma once

// The companion's sprite atlas: named rectangles of one sheet image
// (regions) and the animations made of them (sequences), read from the
// atlas JSON that ships beside the sheet.

#include "platform/text/json.h"
#include "platform/time/date_time.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace tavrin::models {

struct AtlasRegion {
    int x = 0, y = 0, w = 0, h = 0; // on the sheet
    int offX = 0, offY = 0;         // the top-left corner inside the frame square

    bool operator==(const AtlasRegion&) const = default;
};

struct CompanionFrame {
    std::optional<QString> body; // a region name; none draws nothing

    bool operator==(const CompanionFrame&) const = default;
};

struct CompanionSequence {
    int fps = 1; // > 0
    bool loop = true;
    QList<CompanionFrame> frames; // at least one

    bool operator==(const CompanionSequence&) const = default;

    // frames × 1 s / fps, to the nearest whole microsecond.
    Duration duration() const;
    // Not looping, and elapsed has reached the duration.
    bool isComplete(Duration elapsed) const;
    // The frame shown that long after the start: a looping sequence wraps, a
    // non-looping one holds its last frame.
    const CompanionFrame& frameAt(Duration elapsed) const;
};

struct CompanionAtlas {
    int frameSize = 0; // side of the square a frame is composed in, sheet pixels
    QMap<QString, AtlasRegion> regions;
    QMap<QString, CompanionSequence> sequences; // always holds "idle"

    bool operator==(const CompanionAtlas&) const = default;

    // Throws FormatError naming the first fault: text that is not JSON, a
    // required key missing or of the wrong kind (an integer written with a
    // fraction, say), an fps below 1, a sequence without frames, or no
    // "idle" sequence.
    static CompanionAtlas parse(const QString& text);
    static CompanionAtlas fromJson(const json::Json& value);

    // The named sequence, or null.
    const CompanionSequence* sequence(const QString& name) const;
    const CompanionSequence& idle() const;
};

} // namespace tavrin::models
