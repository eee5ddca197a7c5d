#pragma once

// The PDF documents: the timeline of all tasks and the document of one task
// (its pages, board and artboards). What both share lives here too: the
// folding of typographic characters, the check for characters the built-in
// faces cannot draw, the footer, colours, bullets and the picture loader.

#include "data/tables.h"
#include "models/board/board_layout.h"
#include "models/board/canvas_content.h"
#include "models/pages/page_block.h"
#include "models/text/inline_markup.h"
#include "platform/base/async.h"
#include "platform/docs/pdf_flow.h"
#include "platform/text/json.h"
#include "platform/time/date_time.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>

namespace tavrin::exchange {

class PdfExport {
public:
    // ---- the timeline ----

    // Every task of the list by day, then those not scheduled.
    static Task<QByteArray> build(QList<data::TaskBlock> tasks);
    // The characters the printed titles hold that the faces cannot draw.
    static QStringList undrawableInTimeline(const QList<data::TaskBlock>& tasks);

    // ---- one task ----

    // FormatError when the checklist or additional-pages column (of any
    // page) is damaged; nothing is produced then.
    static Task<QByteArray> buildTaskDocument(data::TaskBlock task, QList<data::BoardConnection> connections,
                                              QList<data::BoardItem> items, bool interactive = false);
    static QStringList undrawableInTask(const data::TaskBlock& task);

    // ---- shared ----

    // The distinct characters above code point 255 of the folded text.
    static QStringList undrawableCharacters(const QString& text);
    // Dashes, curly quotes, the ellipsis, the middle dot and stars as ASCII.
    static QString _latin(QString text);
    static docs::PdfElementPtr _footerFor(int page, int pageCount);
    static docs::PdfRgb _pdfColor(quint32 argb);
    // A filled circle, then the text beside it.
    static docs::PdfElementPtr _bullet(docs::PdfElementPtr content);
    // A picture file of at most 12 MiB drawn in the box; null when the file
    // is missing, empty, too large, unreadable or not a picture.
    static docs::PdfElementPtr _imageWidget(const QString& path, double height,
                                            std::optional<double> width = std::nullopt,
                                            docs::PdfFit fit = docs::PdfFit::cover);
    static constexpr qint64 kMaxPictureBytes = 12 * 1024 * 1024;
    // The decoded picture of the file under the same rules; while a document
    // is built, each file is read once.
    static std::optional<docs::PdfPicture> _loadPicture(const QString& path);

    // The whole documents, built where they are called; now is the export date.
    static QByteArray _timelineBytes(const QList<data::TaskBlock>& tasks, const DateTime& now);
    static QByteArray _taskBytes(const data::TaskBlock& task, const QList<data::BoardConnection>& connections,
                                 const QList<data::BoardItem>& items, bool interactive, const DateTime& now);

    // Scheduled tasks by start (the first 2000), then the unscheduled ones.
    static QList<data::TaskBlock> _printedInTimeline(const QList<data::TaskBlock>& tasks);
    static constexpr int kTimelineLimit = 2000;
    // Time range, title, outcome.
    static docs::PdfElements _row(const data::TaskBlock& task);
    // "Completed", then " · " and one "*" per rating point when rated.
    static QString _outcome(const data::TaskBlock& task);
    // The trimmed title, or "Untitled task".
    static QString _title(const data::TaskBlock& task);
    static QString _subtitle(const data::TaskBlock& task, const DateTime& now);

    // The elements a page's placement blocks print, by placement kind; a kind
    // is missing when its section has nothing to print.
    using SectionWidgets = QMap<models::PageBlockKind, docs::PdfElements>;

    // One page's flow elements; FormatError for a damaged checklist.
    static docs::PdfElements _taskPageWidgets(const data::TaskBlock& task, int page, bool interactive,
                                              bool showPageLabel);
    // The flow elements of one block; empty when it prints nothing.
    static docs::PdfElements _pageBlockWidgets(const models::PageBlock& block, bool interactive,
                                               const QList<models::PageBlock>& printed,
                                               const SectionWidgets& sections);

    // ---- page blocks ----

    // 11 pt, line spacing 2, with inline markup.
    static docs::PdfElementPtr _body(const QString& text);
    static docs::PdfTextStyle _inlineStyle(const models::MarkupStyle& markup, docs::PdfTextStyle base);
    // The title of a chart-like block and a 5 pt gap; nothing for a blank title.
    static docs::PdfElements _chartCaption(const models::PageBlock& block);
    static void _paintLine(docs::PdfPage& page, const QRectF& rect, const QList<models::PageBlockBar>& bars);
    static void _paintPie(docs::PdfPage& page, const QRectF& rect, const QList<models::PageBlockBar>& shares);
    static void _paintStrokes(docs::PdfPage& page, const QRectF& rect, const QList<models::CanvasStroke>& strokes);
    static docs::PdfElementPtr _signatureLine(const QString& name, bool interactive, double width);
    static docs::PdfElementPtr _interactiveQuestionField(const models::PageBlock& block, const QString& answer);
    static docs::PdfElementPtr _fillableChoiceField(const QString& name, const QStringList& options,
                                                    const std::optional<QString>& selected, double width);
    static docs::PdfElementPtr _fillableTextBox(const QString& name, bool multiline,
                                                const std::optional<QString>& value);
    static constexpr quint32 _seriesColor = 0xFF8B5CF6;
    static quint32 _sliceColor(int slot);
    // Nothing for a blank text or one that is not JSON.
    static std::optional<json::Json> _tryDecode(const QString& text);
    // After the last "/" once every "\" reads as "/".
    static QString _fileName(const QString& path);
    // "3", "-2", "2.5": no fraction when whole, else the shortest text that
    // reads back as the same number.
    static QString _num(double value);

    // ---- canvases and the board ----

    // The box around the strokes, texts and pictures with a margin of 10,
    // at least 40 square; nothing when there is none of them.
    static std::optional<models::CropRect> _canvasBounds(const models::CanvasContent& canvas);
    // Each stroke as an open line, its own colour opaque, its width times
    // the scale (at least 0.4), placed from the origin's top-left corner.
    static void _paintStrokesFitted(docs::PdfPage& page, const QPointF& at, const QList<models::CanvasStroke>& strokes,
                                    const models::CropRect& origin, double scale);
    static docs::PdfElementPtr _boardCard(const data::BoardItem& item, double scale);

    // The page's canvas as the document reads it: the empty canvas when the
    // layout hides it or its text is not JSON.
    static models::CanvasContent _pageCanvas(const data::TaskBlock& task, int page);
    // The inline figure of a canvas and its gap; empty for nothing to draw.
    static docs::PdfElements _canvasFigure(const models::CanvasContent& canvas);
    // The artboards of the page's canvas, none when its frame is hidden.
    static QList<models::Artboard> _artboardsFor(const data::TaskBlock& task, int page);
    // A page of the artboard's size, without footer.
    static docs::PdfPage& _artboardPage(docs::PdfFlowDocument& doc, const data::TaskBlock& task,
                                        const models::Artboard& artboard, int page);
    // The board as one figure; null when there is nothing to draw.
    static docs::PdfElementPtr _boardFigure(const QList<data::BoardItem>& items,
                                            const QList<data::BoardConnection>& connections,
                                            const models::ContentFrame& frame);
    static docs::PdfPage& _boardArtboardPage(docs::PdfFlowDocument& doc, const models::Artboard& artboard,
                                             const QList<data::BoardItem>& items,
                                             const QList<data::BoardConnection>& connections);
};

} // namespace tavrin::exchange
