#pragma once

// The canvas items as the sketch canvas draws them in its content layer:
// each text, picture, video and audio clip with its outline, its controls
// while selected and what it shows, and the hit rectangles through which
// the canvas routes a press to an item. Canvas units throughout; the views
// keep no state (the canvas holds the gesture's offset and the players).

#include "models/board/canvas_content.h"
#include "theme/tavrix_colors.h"
#include "widgets/inspector/canvas/item_rules.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

class QPainter;

namespace tavrin::widgets::canvas {

enum class ItemPart {
    body,     // a picture, a video's or a clip's frame (moves in Select mode)
    handle,   // a text's header row
    field,    // a text's text
    front,    // "Bring to front"
    close,    // the close button
    grip,     // the resize grip
    badge,    // a text's pencil badge (outside Select mode)
    play,     // a clip's play button, a video's tap area
    track,    // a video's scrub track
    waveform, // a clip's waveform
};

struct ItemHit {
    ItemKind kind = ItemKind::text;
    QString id;
    ItemPart part = ItemPart::body;
    QRectF rect; // the part's box
    QRectF box;  // the item's box

    bool operator==(const ItemHit&) const = default;
};

// A text view's box: 96..220 wide to fit the text (or the hint), 16 of
// header, the wrapped text, 8 below.
QSizeF textBoxSize(const models::CanvasTextItem& item, const QString& shownText);
QRectF textFieldRect(const QRectF& box);
QFont textItemFont(double fontSize);
// The controls around an item's box.
QRectF frontButtonRect(const QRectF& box);
QRectF closeButtonRect(const QRectF& box);
QRectF gripRect(const QRectF& box);
QRectF badgeRect(const QRectF& box);
// A text's header controls, inside its box while selected.
QRectF textFrontRect(const QRectF& box);
QRectF textCloseRect(const QRectF& box);
// A video's scrub bar and its track row; a clip's play button and waveform.
QRectF videoScrubRect(const QRectF& box);
QRectF videoTrackRect(const QRectF& box);
QRectF audioPlayRect(const QRectF& box);
QRectF audioWaveformRect(const QRectF& box);

// What a video or clip shows now, from its player.
struct MediaLook {
    bool ready = false;    // the player is there (a video: its own)
    bool playing = false;
    qint64 positionMs = 0;
    qint64 durationMs = 0;
    QImage frame;          // a video's picture
    double spinner = 0;    // 0..1, the loading indicator's turn
    double pulse = 0;      // 0..1, a clip's wave
};

// Everything the canvas lays out for its items, in drawing order (pictures,
// videos, clips, texts), with the gesture's live offset and resize applied.
struct ItemLayout {
    struct Entry {
        ItemKind kind;
        QString id;
        QRectF box;
        qsizetype index = 0; // in its kind's list
    };
    QList<Entry> entries;

    std::optional<Entry> find(const QString& id) const;
};

struct ItemLive {
    QString id;           // the item under a gesture, if any
    QPointF offset;       // its drag offset
    QSizeF resize;        // its resize delta
    QString editingId;    // the text whose live editor shows
    QString editingText;  // what that editor holds
};

ItemLayout layoutItems(const models::CanvasContent& content, const ItemLive& live);

// The topmost item part at a canvas point: controls of the selected item
// first, then the items from the top. Outside Select mode only a text's
// badge, a video's tap area and track, and a clip's play button and
// waveform take a press.
std::optional<ItemHit> itemHitAt(const models::CanvasContent& content, const ItemLayout& layout, QPointF at,
                                 bool selectMode, const std::optional<QString>& selected);

struct ItemPaint {
    const models::CanvasContent* content = nullptr;
    const ItemLayout* layout = nullptr;
    bool selectMode = false;
    std::optional<QString> selected;
    QString editingId;
    theme::TavrixColors colors;
    // Per video and clip id.
    std::function<MediaLook(ItemKind, const QString&)> look;
};
// The layout must be of this content.
void paintItems(QPainter& painter, const ItemPaint& paint);

} // namespace tavrin::widgets::canvas
