/*
 * Shows the current quote, scrolls it when it is too long, and draws the parts that fit the tile's
 * size. pull() takes the quote, layOut() places the button and limits m_scroll, and paintContent()
 * draws at that offset. quoteHeight() and paintContent() must use the same fonts and line heights,
 * or the scroll range no longer matches the text.
 */
#include "widgets/hero/quote_tile.h"

#include "state/settings/quote_provider.h"
#include "widgets/common/sheets.h"
#include "widgets/hero/stat_pill.h"
#include "widgets/views/view_cells.h"

#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace tavrin::widgets {

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

constexpr Glyph kMore = Glyph(0xe5d3);

QFont face(const char* family, double px, int weight)
{
    QFont f(s(family));
    f.setPixelSize(std::max(1, int(std::lround(px))));
    f.setWeight(QFont::Weight(weight));
    return f;
}


} // namespace

QuoteTile::QuoteTile(QWidget* parent) : HeroPaintedTile(parent)
{
    setObjectName(s("QuoteTile"));
    // The quotes button's tooltip comes a little later than the others'.
    setTipDelay(500);
}

// A width of 260 px gives 14.4 px text; below 198 px it stays at 11, above 468 px at 26.
double QuoteTile::fontSize() const { return std::clamp(width() / 18.0, 11.0, 26.0); }

void QuoteTile::pull()
{
    const models::Quote next = watch(state::currentQuoteProvider);
    // An edit of the same quote keeps the scroll position; layOut() limits it if the text got
    // shorter.
    if (next.id != m_quote.id)
        m_scroll = 0;
    m_quote = next;
}

// The space between the header and the author. At 260 x 150 with an author, the bottom gives up
// 9.8 * 1.4 + 6, about 19.8 px, so the area runs from 28 to about 130. On a very low tile the
// height stops at 0.
QRectF QuoteTile::quoteRect() const
{
    const double top = kHeaderHeight + 8;
    double bottom = height();
    if (showsAuthor())
        bottom -= std::clamp(fontSize() * 0.68, 9.0, 14.0) * 1.4 + 6;
    return {0, top, double(width()), std::max(0.0, bottom - top)};
}

double QuoteTile::quoteHeight() const
{
    const double size = fontSize();
    const double w = width();
    double h = wrappedLines(m_quote.text, face("Cinzel", size, 600), w) * size * 1.4;
    if (m_quote.ja)
        h += 4 + wrappedLines(*m_quote.ja, face("ZenOldMincho", size * 0.7, 400), w) * size * 0.7 * 1.5;
    return h;
}

double QuoteTile::maxScroll() const { return std::max(0.0, quoteHeight() - quoteRect().height()); }

void QuoteTile::layOut()
{
    addHit(s("quotes"), QRectF(width() - kCornerClear - 22, -1, 22, 22), s("Your quotes — add, edit, and set how often they shuffle"),
           [this] { showSheet(Sheet::quotes, this); });
    m_scroll = std::clamp(m_scroll, 0.0, maxScroll());
}

void QuoteTile::wheelEvent(QWheelEvent* event)
{
    if (maxScroll() <= 0)
        return event->ignore();
    // One notch of 120 moves one line of the quote, about 20 px at 14.4 px text. The event is
    // accepted at either end too, so the wheel does not reach the parent there.
    const double next = std::clamp(m_scroll - event->angleDelta().y() / 120.0 * fontSize() * 1.4, 0.0, maxScroll());
    if (next != m_scroll) {
        m_scroll = next;
        redraw();
    }
    event->accept();
}

void QuoteTile::paintContent(QPainter& p)
{
    const theme::TavrixColors& c = colors();
    const QColor ink = theme::color(c.glassInk);
    const double w = width();
    if (showsIcon())
        paintGlyph(p, QRectF(kCornerClear, (kHeaderHeight - 14) / 2, 14, 14), Glyph::quote,
                   theme::withOpacity(c.glassInk, 0.8));
    if (wide()) {
        QFont caption = pill_font::body(10, QFont::Bold);
        caption.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
        drawLine(p, QRectF(kCornerClear + 20, 0, 80, kHeaderHeight), s("QUOTES"), caption,
                 theme::withOpacity(c.glassInk, 0.8));
        const QFont mincho = face("ZenOldMincho", 12, 400);
        p.setFont(mincho);
        p.setPen(theme::withOpacity(c.glassInk, 0.7));
        p.drawText(QRectF(w - kCornerClear - 22 - 6 - 40, 0, 40, kHeaderHeight), Qt::AlignRight | Qt::AlignVCenter,
                   s("格言"));
    }
    if (const Hit* button = hit(s("quotes"))) {
        if (hovered() == button->key) {
            p.setPen(Qt::NoPen);
            p.setBrush(theme::withOpacity(c.glassInk, 0.10));
            p.drawEllipse(button->rect.center(), 11, 11);
        }
        paintGlyph(p, QRectF(button->rect.center().x() - 7, button->rect.center().y() - 7, 14, 14), kMore,
                   theme::withOpacity(c.glassInk, 0.8));
    }

    const double size = fontSize();
    const QRectF area = quoteRect();
    // Scrolled text is cut at the area's edges, so it cannot run over the header or the author.
    // The clip is lifted before the author is drawn, whose line lies outside it.
    p.save();
    p.setClipRect(area);
    const QFont serif = face("Cinzel", size, 600);
    const int lines = wrappedLines(m_quote.text, serif, w);
    double top = area.top() - m_scroll;
    views::drawLines(p, QRectF(0, top, w, lines * size * 1.4), m_quote.text, serif, ink, std::max(1, lines), size * 1.4);
    // The same 4 px before the Japanese line as in quoteHeight().
    top += lines * size * 1.4 + 4;
    if (m_quote.ja) {
        const QFont mincho = face("ZenOldMincho", size * 0.7, 400);
        const int jaLines = wrappedLines(*m_quote.ja, mincho, w);
        views::drawLines(p, QRectF(0, top, w, jaLines * size * 0.7 * 1.5), *m_quote.ja, mincho,
                         theme::withOpacity(c.glassInk, 0.75), std::max(1, jaLines), size * 0.7 * 1.5);
    }
    p.restore();
    if (showsAuthor()) {
        const double px = std::clamp(size * 0.68, 9.0, 14.0);
        drawLine(p, QRectF(0, height() - px * 1.4, w, px * 1.4), s("— ") + m_quote.author, face("Cinzel", px, 700),
                 theme::withOpacity(c.glassInk, 0.7));
    }
}

} // namespace tavrin::widgets
