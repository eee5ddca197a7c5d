#pragma once

#include "models/board/board_layout.h"
#include "platform/text/json.h"

#include <QList>
#include <QString>

#include <optional>

namespace tavrin::models {

inline constexpr quint32 kDefaultCanvasInk = 0xFF8B5CF6;

enum class CanvasTool { pen, line, arrow, rect, ellipse };
enum class CanvasPaper { plain, ruled };

namespace CanvasToolX {
const QList<CanvasTool>& values();
QString toName(CanvasTool tool);
std::optional<CanvasTool> fromName(const QString& name);
// Exact name (case matters), else pen.
CanvasTool parse(const QString& name);
} // namespace CanvasToolX

namespace CanvasPaperX {
const QList<CanvasPaper>& values();
QString toName(CanvasPaper paper);
std::optional<CanvasPaper> fromName(const QString& name);
// Exact name (case matters), else plain.
CanvasPaper parse(const QString& name);
} // namespace CanvasPaperX

// Readers below throw FormatError for a present value of the wrong kind
// (a text as a coordinate, a number as an id, a number out of range where
// an integer is read); CanvasContent turns that into the empty canvas.

// One drawn stroke; also the stored form of a drawn signature.
struct CanvasStroke {
    QList<CanvasPoint> points;
    quint32 color = kDefaultCanvasInk; // ARGB
    double width = 2.4;
    CanvasTool tool = CanvasTool::pen;
    bool filled = false;

    bool operator==(const CanvasStroke&) const = default;

    // {"pts":[[x,y],...],"c":ARGB,"w":width,"t":tool,"fl":true}
    json::Json toJson() const;
    // An object, or a bare point list (older form). Nothing for other
    // values and for a stroke left without a point.
    static std::optional<CanvasStroke> fromJson(const json::Json& value);

    static json::Json encodeAll(const QList<CanvasStroke>& strokes);
    // A non-list gives no strokes; entries that give nothing are dropped.
    static QList<CanvasStroke> decodeAll(const json::Json& value);
};

struct CanvasTextItem {
    QString id;
    CanvasPoint position;
    QString text;
    quint32 color = kDefaultCanvasInk;
    double fontSize = 15.0;

    bool operator==(const CanvasTextItem&) const = default;
    json::Json toJson() const;
    static std::optional<CanvasTextItem> fromJson(const json::Json& value);
};

struct CanvasImageItem {
    QString id;
    CanvasPoint position;
    double width = 0.0;
    double height = 0.0;
    QString path;

    bool operator==(const CanvasImageItem&) const = default;
    json::Json toJson() const;
    static std::optional<CanvasImageItem> fromJson(const json::Json& value);
};

struct CanvasVideoItem {
    QString id;
    CanvasPoint position;
    double width = 0.0;
    double height = 0.0;
    QString path;
    qint64 positionMs = 0; // playback position
    bool muted = false;
    std::optional<qint64> loopStartMs;
    std::optional<qint64> loopEndMs;

    bool operator==(const CanvasVideoItem&) const = default;
    json::Json toJson() const;
    static std::optional<CanvasVideoItem> fromJson(const json::Json& value);
};

struct CanvasAudioItem {
    QString id;
    CanvasPoint position;
    double width = 0.0;
    double height = 0.0;
    QString path;
    qint64 positionMs = 0;

    bool operator==(const CanvasAudioItem&) const = default;
    json::Json toJson() const;
    static std::optional<CanvasAudioItem> fromJson(const json::Json& value);
};

// Everything on one sketch canvas.
struct CanvasContent {
    QList<CanvasStroke> strokes;
    QList<CanvasTextItem> texts;
    QList<CanvasImageItem> images;
    QList<CanvasVideoItem> videos;
    QList<CanvasAudioItem> audios;
    CanvasPaper paper = CanvasPaper::plain;
    ContentFrame frame;
    QList<Artboard> artboards;
    std::optional<quint32> backgroundColor; // ARGB

    bool operator==(const CanvasContent&) const = default;

    // Nothing on it at all, paper, frame and background included.
    bool isEmpty() const;
    // At least one stroke, item or artboard; paper, frame and background do not count.
    bool hasContent() const;

    // The stored object: s, t and i always, the other keys only when set.
    json::Json toJson() const;
    // A list reads as strokes only (older form); an object key by key; any
    // other value, or a value of the wrong kind under a known key, gives the
    // empty canvas. Never throws.
    static CanvasContent fromJson(const json::Json& value);

    // Nothing for an empty canvas, so that the owner stores null.
    std::optional<QString> encode() const;
    // Null or empty text gives the empty canvas. Text that is not JSON
    // throws FormatError; everything else reads as fromJson does.
    static CanvasContent decode(const std::optional<QString>& text);
    // For the canvas editors, which show whatever they can: as decode, but
    // text that is not JSON gives the empty canvas too. Never throws.
    static CanvasContent decodeOrEmpty(const std::optional<QString>& text);
};

} // namespace tavrin::models
