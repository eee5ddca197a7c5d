#pragma once

// The PDF documents: the timeline of all tasks and the document of one task
// (its pages, board and artboards). What both share lives here too: the
// folding of typographic characters, the check for characters the built-in
// faces cannot draw, the footer, colours, bullets and the picture loader.

#include "data/tables.h"
#include "models/board_layout.h"
#include "models/canvas_content.h"
#include "models/page_block.h"
#include "platform/async.h"
#include "platform/date_time.h"
#include "platform/docs/pdf_flow.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace tavrin::utils {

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

    // ---- canvases and the board ----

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

} // namespace tavrin::utils
