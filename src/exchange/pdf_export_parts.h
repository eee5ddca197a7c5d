#pragma once

// What the documents of the PDF export share among their sources: text
// styles and labels, the order of the timeline's tasks, and the pages of a
// task read from its decoded columns.

#include "data/tables.h"
#include "models/board/canvas_content.h"
#include "models/pages/block_page.h"
#include "models/pages/page_layout.h"
#include "platform/docs/pdf_flow.h"
#include "platform/time/date_time.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tavrin::exchange::pdf_parts {

inline constexpr quint32 kGrey61 = 0x616161;
inline constexpr quint32 kGrey75 = 0x757575;
inline constexpr quint32 kGrey9E = 0x9E9E9E;
inline constexpr quint32 kRuleGrey = 0xBDBDBD;
inline constexpr quint32 kBoxGrey = 0xF5F5F5;

docs::PdfTextStyle style(double size, quint32 rgb = 0, docs::PdfFont font = docs::PdfFont::helvetica);
docs::PdfElementPtr text(const QString& value, const docs::PdfTextStyle& s, double lineSpacing = 0);
// "PAGE 1", "BOARD": small grey capitals, spaced out.
docs::PdfElementPtr label(const QString& value);
bool isBlank(const QString& value);
// The text with its typographic characters folded to the faces' own.
docs::PdfElementPtr folded(const QString& value, const docs::PdfTextStyle& s, double lineSpacing = 0);
// The local calendar day of a time as a sortable key.
int dayKey(const DateTime& time);
QList<data::TaskBlock> scheduledByStart(const QList<data::TaskBlock>& tasks);
QList<data::TaskBlock> unscheduledOf(const QList<data::TaskBlock>& tasks);
void mergeUndrawable(QStringList& into, const QString& value);

// One page of a task read from pages decoded once: long documents would
// otherwise decode every additional page again for each page.
struct PageSource {
    models::PageLayout layout;
    const models::BlockPage* extra = nullptr; // the additional page, when it exists
};

PageSource pageSource(const data::TaskBlock& task, const QList<models::BlockPage>& pages, int page);
models::CanvasContent canvasOf(const data::TaskBlock& task, const PageSource& source, int page);
QList<models::Artboard> artboardsOf(const models::CanvasContent& canvas);
// One page's flow elements (the task document's source).
docs::PdfElements pageWidgets(const data::TaskBlock& task, const PageSource& source, int page, bool interactive,
                              bool showPageLabel);
docs::PdfPageFormat a4(double left, double top, double right, double bottom);
// A page of the artboard's size showing that part of the canvas.
docs::PdfPage& canvasArtboardPage(docs::PdfFlowDocument& doc, const models::CanvasContent& canvas,
                                  const models::Artboard& artboard);

// The first lines of a text, the rest dropped.
class FirstLines final : public docs::PdfElement {
public:
    FirstLines(docs::PdfElementPtr inner, int lines) : m_inner(std::move(inner)), m_lines(lines) {}
    docs::PdfSlices layout(double width, double pageHeight) const override
    {
        docs::PdfSlices slices = m_inner->layout(width, pageHeight);
        if (slices.size() > m_lines)
            slices.resize(m_lines);
        return slices;
    }
    double naturalWidth(double available) const override { return m_inner->naturalWidth(available); }

private:
    docs::PdfElementPtr m_inner;
    int m_lines;
};

// Pictures read while one document is built, by path: a file that many
// pages show is read, decoded and embedded once. While a scope lives on a
// thread, the picture loader of that thread reads through its cache.
struct PictureCache {
    QHash<QString, std::optional<docs::PdfPicture>> byPath;
};

class PictureCacheScope {
public:
    PictureCacheScope();
    ~PictureCacheScope();
    PictureCacheScope(const PictureCacheScope&) = delete;
    PictureCacheScope& operator=(const PictureCacheScope&) = delete;

private:
    PictureCache m_cache;
    PictureCache* m_outer;
};

} // namespace tavrin::exchange::pdf_parts
