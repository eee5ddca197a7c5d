#pragma once

// The typed blocks of a task page and their short-key JSON.

#include "platform/text/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tavrin::models {

// Stored by name; the order is also the picker's tie order.
enum class PageBlockKind {
    heading,
    subtitle,
    text,
    checklist,
    links,
    code,
    table,
    chart,
    callout,
    quote,
    divider,
    question,
    spacer,
    image,
    bullets,
    numbered,
    chartLine,
    chartPie,
    progress,
    signature,
    signatureDrawn,
    tableOfContents,
    pageTitle,
    pageNotes,
    pageChecklist,
    pageCanvas,
    pageBoard,
    pageVoice,
    pageAttachments,
    frame,
    toggle,
    button,
    gallery,
    file,
    voiceClip,
    synced,
    equation,
    embed,
    profile,
    stats,
    countdown,
};

enum class PageBlockGroup { write, show, sign, page };
enum class QuestionType { text, longText, number, date, choice, checkboxes, yesNo };
enum class FrameDirection { column, row };
enum class FrameAlign { start, center, end, stretch };
enum class PageImageFit { contain, cover };

QString toName(PageBlockKind kind);
QString toName(PageBlockGroup group);
QString toName(QuestionType type);
QString toName(FrameDirection direction);
QString toName(FrameAlign align);
QString toName(PageImageFit fit);

namespace PageBlockKindX {
inline constexpr int kCount = 41;
// Every kind in enumeration order.
const QList<PageBlockKind>& all();
// Exact, case-sensitive name match; anything else gives heading.
PageBlockKind parse(const std::optional<QString>& name);
std::optional<PageBlockKind> fromName(QStringView name);
PageBlockGroup group(PageBlockKind kind);
bool isChart(PageBlockKind kind);
bool isPlacement(PageBlockKind kind);
// The display label ("Title & text", "Bar chart", "Synced block" ...).
QString label(PageBlockKind kind);
} // namespace PageBlockKindX

namespace QuestionTypeX {
// Exact name match; anything else gives text.
QuestionType parse(const std::optional<QString>& name);
} // namespace QuestionTypeX

// A function that gives a fresh id on every call.
using IdSource = std::function<QString()>;
// Random version-4 UUID texts.
IdSource randomIds();

struct PageBlockCheck {
    QString text;
    bool done = false;

    bool operator==(const PageBlockCheck&) const = default;
    json::Json toJson() const;
    // Nothing for a non-object or an object without a text "t".
    static std::optional<PageBlockCheck> fromJson(const json::Json& value);
};

struct PageBlockBar {
    QString label;
    double value = 0;

    bool operator==(const PageBlockBar&) const = default;
    json::Json toJson() const;
    // Nothing unless "l" is a text and "v" a finite number.
    static std::optional<PageBlockBar> fromJson(const json::Json& value);
};

struct PageFrame {
    FrameDirection direction = FrameDirection::column;
    double gap = 10;
    double padding = 0;
    FrameAlign align = FrameAlign::stretch;
    quint32 fill = 0;
    double radius = 0;
    quint32 border = 0;
    bool wrap = true;

    bool operator==(const PageFrame&) const = default;

    bool hasBorder() const { return border != 0; }
    bool hasFill() const { return fill != 0; }
    bool isDecorated() const { return fill != 0 || border != 0 || radius > 0; }
    bool isRow() const { return direction == FrameDirection::row; }

    // Only the values that differ from the default; the default frame is {}.
    json::Json toJson() const;
    static PageFrame fromJson(const json::Json& value);
};

struct PageImage {
    QString path;
    PageImageFit fit = PageImageFit::contain;
    double height = 0;

    bool operator==(const PageImage&) const = default;

    double drawHeight() const { return height > 0 ? height : 220; }
    bool hasPicture() const;

    json::Json toJson() const;
    static PageImage fromJson(const json::Json& value);
};

struct PageBlock {
    // Blocks nested deeper than this below a page's top level are dropped on
    // reading and not written.
    static constexpr int kMaxDepth = 32;
    static constexpr double kDefaultSpace = 24;

    QString id;
    PageBlockKind kind = PageBlockKind::heading;
    QString title;
    QString body;
    QStringList links;
    QList<PageBlockCheck> checks;
    QList<QStringList> cells;
    QList<PageBlockBar> bars;
    bool hidden = false;
    QList<PageBlock> children;
    PageFrame frame;
    PageImage image;
    bool totals = false;
    QuestionType question = QuestionType::text;
    QString sourceId;
    double space = kDefaultSpace;
    bool grow = false;
    bool expanded = true;

    bool operator==(const PageBlock&) const = default;

    json::Json toJson() const;
    // Nothing for a non-object or an object whose "id" is not a text.
    static std::optional<PageBlock> fromJson(const json::Json& value, int depth = 0);

    // The block, then each child's descendants: depth first, pre-order.
    QList<PageBlock> descendants() const;
    // Every block of that id in the tree (the root included) replaced by
    // change(block); a replaced block's subtree is not searched further.
    PageBlock replaceDescendant(const QString& id,
                                const std::function<PageBlock(const PageBlock&)>& change) const;
    // A copy without any nested block of that id (and its subtree); the
    // block itself always stays.
    PageBlock removeDescendant(const QString& id) const;

    bool isEmpty() const;
    bool isLinked() const;
    int rowCount() const;
    int columnCount() const;
    // Every row padded with empty texts or cut to the first row's length.
    QList<QStringList> normalizedCells() const;
};

// The empty list gives nothing; otherwise the bare JSON array.
std::optional<QString> encodePageBlocks(const QList<PageBlock>& blocks);
// The empty text gives no blocks. Reads the bare block array and the page
// layout object whose "b" holds it; any other value gives no blocks; text
// that is not JSON throws FormatError.
QList<PageBlock> decodePageBlocks(const QString& text);

// A new task's page: pageTitle, a frame holding pageNotes and pageChecklist,
// pageCanvas, pageBoard.
QList<PageBlock> defaultPageBlocks(const IdSource& nextId);
// The same as stored in a task row.
QString defaultPageText(const IdSource& nextId = randomIds());
// A new block of the kind with its starter content.
PageBlock blankPageBlock(PageBlockKind kind, const IdSource& nextId = randomIds());

} // namespace tavrin::models
