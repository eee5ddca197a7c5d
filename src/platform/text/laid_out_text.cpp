/*
 * Draws and measures single-line text through three bounded caches that live in one store, created
 * on first use. Both draw overloads first hand the cases they don't cover to QPainter, then have
 * keptLine find or build a laid-out line, and draw its glyphs at an offset worked out from the
 * target. The key holds the size of a box but not its position, so a label that moves still finds
 * its line. The store has no lock: callers test for the UI thread before they reach it, and on
 * other threads the text is drawn or measured directly.
 */
#include "platform/text/laid_out_text.h"

#include <QCache>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHashFunctions>
#include <QPaintDevice>
#include <QPainter>
#include <QTextLayout>
#include <QThread>

#include <cmath>
#include <limits>

namespace tavrin {

namespace {

// What a kept line is told apart by. A line drawn at a baseline has no box
// (a NaN width and height).
struct LineKey {
    QString text;
    QFont font;
    double width;
    double height;
    int flags;
    int dpi;
    Qt::LayoutDirection direction;

    bool operator==(const LineKey& o) const
    {
        // NaN is unequal to itself, so with a plain == a baseline line would never match its own
        // key and would be laid out again on each draw.
        const auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
        return flags == o.flags && dpi == o.dpi && direction == o.direction && same(width, o.width) && same(height, o.height) &&
               text == o.text && font == o.font;
    }
};

size_t qHash(const LineKey& k, size_t seed = 0)
{
    // Equal keys must hash alike. A box that really is -1 wide merely shares the hash, since
    // operator== still tells it from NaN.
    return qHashMulti(seed, k.text, k.font, std::isnan(k.width) ? -1.0 : k.width,
                      std::isnan(k.height) ? -1.0 : k.height, k.flags, k.dpi, int(k.direction));
}

// Key for the elision and advance caches. An advance has no target width and stores 0 there; as
// the two caches are separate, that can't be taken for an elision to width 0.
struct MeasureKey {
    QString text;
    QFont font;
    double width;

    bool operator==(const MeasureKey&) const = default;
};

size_t qHash(const MeasureKey& k, size_t seed = 0) { return qHashMulti(seed, k.text, k.font, k.width); }

struct Line {
    QTextLayout layout;
    // Where drawText puts the text in a box of the key's size at the origin.
    QRectF bounds;
    // Used to centre the line, while ascent turns a baseline into the line's top.
    double advance = 0;
    double ascent = 0;
};

struct Kept {
    // QCache owns what is inserted and counts a cost of 1 per entry by default, so the limit is a
    // number of entries.
    QCache<LineKey, Line> lines{kLaidOutTextLimit};
    QCache<MeasureKey, QString> elided{kLaidOutTextLimit};
    QCache<MeasureKey, double> advances{kLaidOutTextLimit};

    void clear()
    {
        lines.clear();
        elided.clear();
        advances.clear();
    }
};

bool onUiThread()
{
    // Without an application object the answer is no, and callers take the uncached way.
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

Kept& kept()
{
    // Allocated once and not deleted, so no fonts or layouts are torn down during static
    // destruction, after the application object may be gone.
    static Kept* k = [] {
        auto* made = new Kept;
        // A font added later may stand where a kept line found a fallback.
        if (qGuiApp)
            QObject::connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, qGuiApp, [made] { made->clear(); });
        return made;
    }();
    return *k;
}

// The flags this draws itself (a right-to-left painter turns the
// horizontal ones round); anything else goes to QPainter.
constexpr int kPlainFlags = Qt::AlignLeft | Qt::AlignHCenter | Qt::AlignTop | Qt::AlignVCenter | Qt::AlignBottom |
                            Qt::TextSingleLine | Qt::TextDontClip;

bool plainText(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\n' || u == u'\r' || u == u'\t' || u == u'\x9c' || u == QChar::LineSeparator ||
            u == QChar::ParagraphSeparator)
            return false;
    }
    return true;
}

bool plainFont(const QFont& f) { return !f.underline() && !f.overline() && !f.strikeOut(); }

// Lays the line out once, as drawText does, keeping its glyphs.
Line* layOut(const QString& text, const QFont& font, Qt::LayoutDirection direction)
{
    auto* line = new Line;
    line->layout.setText(text);
    line->layout.setFont(font);
    QTextOption option;
    option.setTextDirection(direction);
    // The line is far wider than its text, so any other alignment would push the glyphs away from
    // the origin. Centring is added at draw time.
    option.setAlignment(Qt::AlignLeft);
    line->layout.setTextOption(option);
    // Keeps the shaped glyphs after endLayout; without it a later draw would have to shape them
    // again.
    line->layout.setCacheEnabled(true);
    line->layout.beginLayout();
    QTextLine l = line->layout.createLine();
    // Wide enough that a label stays on one line, which is why the draw functions can rely on
    // lineAt(0).
    l.setLineWidth(0x01000000);
    l.setPosition(QPointF(0, 0));
    line->layout.endLayout();
    line->advance = l.horizontalAdvance();
    line->ascent = l.ascent();
    return line;
}

Line* keptLine(QPainter& p, const QString& text, double width, double height, int flags)
{
    Kept& k = kept();
    // The resolution is part of the key because the same point size covers a different number of
    // pixels on another device.
    LineKey key{text, p.font(), width, height, flags, p.device() ? p.device()->logicalDpiY() : 0, p.layoutDirection()};
    // A lookup also marks the line as recently used, which decides what is evicted first.
    if (Line* found = k.lines.object(key))
        return found;
    Line* line = layOut(text, key.font, key.direction);
    if (!std::isnan(width))
        line->bounds = QFontMetricsF(key.font).boundingRect(QRectF(0, 0, width, height), flags, text);
    // The cache takes ownership and may delete older lines here. The new one stays, but the
    // returned pointer is good only until a later insert or clear, so callers draw at once and
    // don't store it.
    k.lines.insert(std::move(key), line);
    return line;
}

bool drawsItself(QPainter& p, const QString& text)
{
    return onUiThread() && p.layoutDirection() != Qt::RightToLeft && plainFont(p.font()) && plainText(text);
}

} // namespace

void drawLaidOutText(QPainter& p, const QRectF& rect, int flags, const QString& text)
{
    if (!p.isActive() || text.isEmpty() || p.pen().style() == Qt::NoPen)
        return;
    if ((flags & ~kPlainFlags) || !drawsItself(p, text)) {
        p.drawText(rect, flags, text);
        return;
    }
    // Clipped to an empty box nothing could show, but with TextDontClip the text still appears.
    if (rect.isEmpty() && !(flags & Qt::TextDontClip))
        return;
    const Line* line = keptLine(p, text, rect.width(), rect.height(), flags);
    const QRectF bounds = line->bounds.translated(rect.topLeft());
    // A 40 wide line in a 100 wide box starts at 30; in a 30 wide box it starts at -5 and
    // overhangs both sides equally.
    const double x = (flags & Qt::AlignHCenter) ? (rect.width() - line->advance) / 2 : 0.0;
    // Saving and clipping the painter is skipped when the text fits inside the box.
    const bool clip = !(flags & Qt::TextDontClip) && !rect.contains(bounds);
    if (clip) {
        p.save();
        p.setClipRect(rect, Qt::IntersectClip);
    }
    // The vertical alignment is already in bounds.y(), which was measured with the same flags and
    // box height.
    line->layout.lineAt(0).draw(&p, QPointF(rect.x() + x, rect.y() + line->bounds.y()));
    if (clip)
        p.restore();
}

void drawLaidOutText(QPainter& p, const QPointF& baseline, const QString& text)
{
    if (!p.isActive() || text.isEmpty() || p.pen().style() == Qt::NoPen)
        return;
    if (!drawsItself(p, text)) {
        p.drawText(baseline, text);
        return;
    }
    constexpr double none = std::numeric_limits<double>::quiet_NaN();
    const Line* line = keptLine(p, text, none, none, 0);
    // QTextLine::draw wants the top of the line, not its baseline: baseline 50 with ascent 12
    // draws at 38.
    line->layout.lineAt(0).draw(&p, QPointF(baseline.x(), baseline.y() - line->ascent));
}

double laidOutAdvance(const QFont& font, const QString& text)
{
    if (!onUiThread())
        return QFontMetricsF(font).horizontalAdvance(text);
    Kept& k = kept();
    MeasureKey key{text, font, 0};
    if (const double* found = k.advances.object(key))
        return *found;
    const double advance = QFontMetricsF(font).horizontalAdvance(text);
    k.advances.insert(std::move(key), new double(advance));
    return advance;
}

QString laidOutElided(const QString& text, const QFont& font, double width)
{
    if (!onUiThread())
        return QFontMetricsF(font).elidedText(text, Qt::ElideRight, width);
    Kept& k = kept();
    MeasureKey key{text, font, width};
    // Returned as a copy, so a later eviction can't affect the caller.
    if (const QString* found = k.elided.object(key))
        return *found;
    const QString elided = QFontMetricsF(font).elidedText(text, Qt::ElideRight, width);
    k.elided.insert(std::move(key), new QString(elided));
    return elided;
}

int laidOutTextKept()
{
    return onUiThread() ? int(kept().lines.size()) : 0;
}

void clearLaidOutText()
{
    if (onUiThread())
        kept().clear();
}

} // namespace tavrin
