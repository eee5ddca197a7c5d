#pragma once

#include "platform/text/json.h"

#include <QList>
#include <QString>

#include <optional>

namespace tavrin::models {

// A point in canvas or board units. Compared exactly (QPointF compares fuzzily).
struct CanvasPoint {
    double x = 0.0;
    double y = 0.0;
    bool operator==(const CanvasPoint&) const = default;
};

// A rectangle by its edges, kept as given so that stored edges read back
// bit for bit; a crop always has right > left and bottom > top.
struct CropRect {
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;
    bool operator==(const CropRect&) const = default;

    double width() const { return right - left; }
    double height() const { return bottom - top; }
    CanvasPoint center() const { return {left + width() / 2, top + height() / 2}; }
    // Nothing inside it: left >= right or top >= bottom.
    bool isEmpty() const { return !(left < right && top < bottom); }
    CropRect united(const CropRect& other) const;
};

// What a canvas or a board gives the PDF export: an optional crop and a
// flag that leaves it out altogether.
struct ContentFrame {
    std::optional<CropRect> crop;
    bool hidden = false;

    bool operator==(const ContentFrame&) const = default;

    bool isDefault() const { return !crop && !hidden; }

    // {"c":[l,t,r,b],"h":true}, each key only when it differs from the default.
    json::Json toJson() const;
    // Never fails: anything unreadable gives the default frame or no crop.
    static ContentFrame fromJson(const json::Json& value);
};

// An A4 page placed on a canvas or a board.
struct Artboard {
    static constexpr double kShortSide = 595.28; // A4 in points
    static constexpr double kLongSide = 841.89;
    static constexpr double kStackGap = 48.0;

    QString id;
    CanvasPoint position; // top-left corner
    bool landscape = false;
    QString name;

    bool operator==(const Artboard&) const = default;

    double width() const { return landscape ? kLongSide : kShortSide; }
    double height() const { return landscape ? kShortSide : kLongSide; }
    double bottom() const { return position.y + height(); }

    // "Artboard " + (index + 1).
    static QString defaultName(qsizetype index);
    // The trimmed name, or the default name of its place in the list.
    QString label(qsizetype index) const;

    json::Json toJson() const;
    // Nothing for a non-object, a missing or null id/x/y, or a coordinate
    // that is not finite. Throws FormatError for a present value of the wrong
    // kind, which fails the whole record that holds the artboard.
    static std::optional<Artboard> fromJson(const json::Json& value);
};

// A list's artboards, entries that give nothing skipped; a non-list gives
// none. Throws FormatError as Artboard::fromJson does.
QList<Artboard> decodeArtboards(const json::Json& value);
json::Json encodeArtboards(const QList<Artboard>& artboards);

// Below the lowest artboard (largest bottom edge, earliest on a tie), with
// the stacking gap; (0, 0) when there are none.
CanvasPoint nextArtboardPosition(const QList<Artboard>& artboards);

// The layout of a task's own moodboard, kept in board_frame_json.
struct BoardLayout {
    ContentFrame frame;
    QList<Artboard> artboards;
    std::optional<quint32> backgroundColor; // ARGB

    bool operator==(const BoardLayout&) const = default;

    bool isDefault() const { return frame.isDefault() && artboards.isEmpty() && !backgroundColor; }

    // {"f":...,"a":[...],"bg":ARGB}, each key only when not the default.
    json::Json toJson() const;
    // Never fails: every unreadable value gives the default layout.
    static BoardLayout fromJson(const json::Json& value);

    // Nothing for the default layout, so that the column is cleared.
    std::optional<QString> encode() const;
    // Never fails; also reads the older form, a bare frame object.
    static BoardLayout decode(const std::optional<QString>& text);
};

} // namespace tavrin::models
