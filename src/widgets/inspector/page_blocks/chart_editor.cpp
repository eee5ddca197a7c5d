#include "widgets/inspector/page_blocks/chart_editor.h"

#include "models/pages/chart_palette.h"
#include "theme/app_colors.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace tavrin::widgets::page_blocks {

using models::PageBlock;
using models::PageBlockBar;
using models::PageBlockKind;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

constexpr int kLineHeight = 110;
constexpr int kPie = 118;
constexpr int kPieGap = 14;
constexpr int kLabelW = 78;
constexpr int kValueW = 46;
constexpr int kRemove = 24;
constexpr int kGap = 6;
constexpr int kTrackH = 16;
constexpr int kTileGap = 8;
constexpr int kTileMin = 84;

QFont sized(double size, int weight = QFont::Normal)
{
    QFont f;
    f.setPixelSize(std::max(1, int(std::lround(size))));
    f.setWeight(QFont::Weight(weight));
    return f;
}

} // namespace

// ---- values ----

double readBarValue(const QString& text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0;
}

QString barValueText(double value)
{
    if (value == 0 || !std::isfinite(value))
        return {};
    if (value == std::trunc(value) && std::abs(value) < 1e15)
        return QString::number(value, 'f', 0);
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString pieShare(double value, double total)
{
    if (total <= 0)
        return s("0%");
    return QString::number(std::llround(value / total * 100)) + s("%");
}

// ---- painters ----

LineChartPainter::LineChartPainter(QList<PageBlockBar> bars, quint32 line, quint32 grid)
    : m_bars(std::move(bars)), m_line(line), m_grid(grid)
{
}

QList<QPointF> LineChartPainter::points(const QSizeF& size) const
{
    QList<QPointF> out;
    if (m_bars.isEmpty() || size.width() <= 0 || size.height() <= 0)
        return out;
    const double w = size.width() - 16;
    const double h = size.height() - 16;
    double lowest = 0;
    double highest = 0;
    for (const PageBlockBar& bar : m_bars) {
        lowest = std::min(lowest, bar.value);
        highest = std::max(highest, bar.value);
    }
    double span = highest - lowest;
    if (std::abs(span) < 0.0001)
        span = 1;
    const qsizetype n = m_bars.size();
    out.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        const double x = n == 1 ? 8 + w / 2 : 8 + double(i) * w / double(n - 1);
        const double y = 8 + h - (m_bars[i].value - lowest) / span * h;
        out.append({x, y});
    }
    return out;
}

void LineChartPainter::paint(QPainter& p, const QRectF& box) const
{
    const QList<QPointF> pts = points(box.size());
    if (pts.isEmpty())
        return;
    p.save();
    p.translate(box.topLeft());
    p.setRenderHint(QPainter::Antialiasing);
    const double w = box.width() - 16;
    const double h = box.height() - 16;
    for (const double f : {0.0, 0.5, 1.0})
        p.fillRect(QRectF(8, 8 + f * h, w, 1), theme::color(m_grid));
    if (pts.size() > 1) {
        QPainterPath path(pts.first());
        for (qsizetype i = 1; i < pts.size(); ++i)
            path.lineTo(pts[i]);
        p.setPen(QPen(theme::color(m_line), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(theme::color(m_line));
    for (const QPointF& pt : pts)
        p.drawEllipse(pt, 2.8, 2.8);
    p.restore();
}

PieChartPainter::PieChartPainter(QList<PageBlockBar> bars, double total, bool dark, quint32 ring)
    : m_bars(std::move(bars)), m_total(total), m_dark(dark), m_ring(ring)
{
}

void PieChartPainter::paint(QPainter& p, const QRectF& box) const
{
    if (box.width() <= 0 || box.height() <= 0)
        return;
    const double outer = std::min(box.width(), box.height()) / 2 - 3;
    if (outer <= 0)
        return;
    const double radius = outer - 9;
    const QRectF circle(box.center().x() - radius, box.center().y() - radius, 2 * radius, 2 * radius);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    if (m_total <= 0) {
        p.setPen(QPen(theme::color(m_ring), 18, Qt::SolidLine, Qt::FlatCap));
        p.drawEllipse(circle);
        p.restore();
        return;
    }
    // Qt's angles run counter-clockwise from three o'clock in 1/16 degrees.
    double start = 90;
    for (qsizetype i = 0; i < m_bars.size(); ++i) {
        const double value = m_bars[i].value;
        if (value <= 0)
            continue;
        const double sweep = value / m_total * 360;
        p.setPen(QPen(theme::color(models::ChartPalette::slot(int(std::min<qsizetype>(i, 7)), m_dark)), 18,
                      Qt::SolidLine, Qt::FlatCap));
        p.drawArc(circle, int(std::lround(start * 16)), -int(std::lround(sweep * 16)));
        start -= sweep;
    }
    p.restore();
}

// ---- the editor ----

ChartEditor::ChartEditor(PageBlock block, BlockChanged onChanged, QWidget* parent)
    : FieldEditor(std::move(block), std::move(onChanged), QString(), 1, parent)
{
    m_add = new GhostButton(Glyph::add, m_block.kind == PageBlockKind::stats ? s("Add figure") : s("Add bar"), true,
                            [this] {
                                PageBlock b = m_block;
                                b.bars.append(PageBlockBar{});
                                changed(b);
                            },
                            this);
    refresh();
}

ChartEditor::~ChartEditor() { closeFields(); }

QString ChartEditor::linkedNote() const
{
    return m_block.isLinked() ? s("Reading from a table \u2014 edit the numbers there") : QString();
}

double ChartEditor::scaleMax() const
{
    if (m_block.kind == PageBlockKind::progress)
        return 100;
    double most = 0;
    for (const PageBlockBar& bar : m_block.bars)
        most = std::max(most, bar.value);
    return most;
}

double ChartEditor::fillOf(int bar) const
{
    const double most = scaleMax();
    if (bar < 0 || bar >= m_block.bars.size() || most <= 0)
        return 0;
    return std::clamp(m_block.bars[bar].value / most, 0.0, 1.0);
}

QList<std::pair<QString, QString>> ChartEditor::legend() const
{
    double total = 0;
    for (const PageBlockBar& bar : m_block.bars)
        total += bar.value > 0 ? bar.value : 0;
    QList<std::pair<QString, QString>> out;
    for (const PageBlockBar& bar : m_block.bars) {
        if (bar.value > 0)
            out.append({bar.label.isEmpty() ? s("\u2014") : bar.label, pieShare(bar.value, total)});
    }
    return out;
}

QList<std::pair<QString, QString>> ChartEditor::tiles() const
{
    QList<std::pair<QString, QString>> out;
    for (const PageBlockBar& bar : m_block.bars) {
        const QString value = barValueText(bar.value);
        out.append({value.isEmpty() ? s("0") : value, bar.label.isEmpty() ? s("\u2014") : bar.label});
    }
    return out;
}

void ChartEditor::set(int index, const PageBlockBar& bar)
{
    PageBlock b = m_block;
    if (index < 0 || index >= b.bars.size())
        return;
    b.bars[index] = bar;
    changed(b);
}

void ChartEditor::removeBar(int bar)
{
    if (bar < 0 || bar >= m_block.bars.size())
        return;
    PageBlock b = m_block;
    b.bars.removeAt(bar);
    changed(b);
}

void ChartEditor::refresh()
{
    const theme::TavrixColors& c = colors();
    place(m_title, params(m_block.title, s("What this measures"), styled(12, c.textMuted, QFont::DemiBold), false,
                          [this](const QString& text) {
                              PageBlock b = m_block;
                              b.title = text;
                              changed(b);
                          }));
    const bool linked = m_block.isLinked();
    const qsizetype n = linked ? 0 : m_block.bars.size();
    resizeFields(m_labels, n);
    resizeFields(m_values, n);
    while (m_removes.size() > n) {
        IconButton* gone = m_removes.takeLast();
        gone->hide();
        gone->deleteLater();
    }
    for (qsizetype i = 0; i < n; ++i) {
        const int row = int(i);
        const PageBlockBar& bar = m_block.bars[i];
        place(m_labels[i], params(bar.label, s("label"), styled(12, c.textMuted), false, [this, row](const QString& text) {
            if (row >= m_block.bars.size())
                return;
            PageBlockBar changedBar = m_block.bars[row];
            changedBar.label = text;
            set(row, changedBar);
        }));
        place(m_values[i], params(barValueText(bar.value), s("0"), styled(12, c.text), false, [this, row](const QString& text) {
            if (row >= m_block.bars.size())
                return;
            PageBlockBar changedBar = m_block.bars[row];
            changedBar.value = readBarValue(text);
            set(row, changedBar);
        }));
        if (i >= m_removes.size()) {
            auto* remove = new IconButton(Glyph::close, 12, s("Remove this bar"), {}, this);
            remove->show();
            m_removes.append(remove);
        }
        m_removes[i]->setOnTap([this, row] { removeBar(row); });
        m_removes[i]->setColors(c);
    }
    m_add->setVisible(!linked);
    m_add->setColors(c);
    update();
}

QList<QRectF> ChartEditor::tileRects(int width) const
{
    QList<QRectF> out;
    const QFont value = sized(20, QFont::Bold);
    const QFont label = sized(11);
    const QFontMetricsF vm(value);
    const QFontMetricsF lm(label);
    const double h = 8 + vm.height() + lm.height() + 8;
    double x = 0;
    double y = 0;
    for (const auto& [v, l] : tiles()) {
        const double w = std::max<double>(kTileMin, std::max(vm.horizontalAdvance(v), lm.horizontalAdvance(l)) + 24);
        if (x > 0 && x + w > width) {
            x = 0;
            y += h + kTileGap;
        }
        out.append(QRectF(x, y, std::min<double>(w, std::max(kTileMin, width)), h));
        x += w + kTileGap;
    }
    return out;
}

int ChartEditor::pictureHeight(int width) const
{
    switch (m_block.kind) {
    case PageBlockKind::chartLine: return kLineHeight;
    case PageBlockKind::chartPie: return kPie;
    case PageBlockKind::stats: {
        const QList<QRectF> rects = tileRects(width);
        return rects.isEmpty() ? 0 : int(std::ceil(rects.last().bottom()));
    }
    default: return -1; // none, and no gap after it
    }
}

int ChartEditor::arrange(int width, bool apply) const
{
    int y = 0;
    const int titleH = fieldHeight(m_title, width);
    if (apply)
        m_title->setGeometry(0, 0, width, titleH);
    y = titleH + 4;
    const int picture = pictureHeight(width);
    m_picture = QRectF();
    if (picture >= 0) {
        m_picture = QRectF(0, y, width, picture);
        y += picture + kGap;
    }
    if (apply)
        m_tracks.clear();
    for (qsizetype i = 0; i < m_labels.size(); ++i) {
        const int fh = std::max(fieldHeight(m_labels[i], kLabelW), fieldHeight(m_values[i], kValueW));
        const int rowH = std::max(fh, kTrackH);
        const int top = y + 2;
        if (apply) {
            m_labels[i]->setGeometry(0, top + (rowH - fh) / 2, kLabelW, fh);
            const int valueX = width - kRemove - kValueW;
            const int trackX = kLabelW + kGap;
            m_tracks.append(QRectF(trackX, top + (rowH - kTrackH) / 2.0, std::max(0, valueX - kGap - trackX), kTrackH));
            m_values[i]->setGeometry(valueX, top + (rowH - fh) / 2, kValueW, fh);
            m_removes[i]->setGeometry(width - kRemove, top + (rowH - kRemove) / 2, kRemove, kRemove);
        }
        y = top + rowH + 2;
    }
    m_noteY = y;
    if (m_block.isLinked())
        return y + int(std::ceil(QFontMetricsF(sized(11)).height())) + 4;
    const QSize add = m_add->sizeHint();
    if (apply)
        m_add->setGeometry(0, y, add.width(), add.height());
    return y + add.height();
}

void ChartEditor::paintEvent(QPaintEvent*)
{
    const theme::TavrixColors& c = colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = c.brightness == theme::Brightness::dark;
    switch (m_block.kind) {
    case PageBlockKind::chartLine:
        LineChartPainter(m_block.bars, c.accent, c.borderSoft).paint(p, m_picture);
        break;
    case PageBlockKind::chartPie: {
        double total = 0;
        for (const PageBlockBar& bar : m_block.bars)
            total += bar.value > 0 ? bar.value : 0;
        const QRectF ring(m_picture.left(), m_picture.top(), kPie, kPie);
        PieChartPainter(m_block.bars, total, dark, c.borderSoft).paint(p, ring);
        // The legend beside the ring, one line per bar above 0.
        const QFont f = sized(11);
        const QFontMetricsF fm(f);
        const double left = ring.right() + kPieGap;
        const double w = m_picture.right() - left;
        double y = m_picture.top();
        p.save();
        p.setClipRect(QRectF(left, m_picture.top(), std::max(0.0, w), kPie));
        p.setFont(f);
        for (qsizetype i = 0; i < m_block.bars.size() && y < m_picture.bottom(); ++i) {
            const PageBlockBar& bar = m_block.bars[i];
            if (bar.value <= 0)
                continue;
            const double lineH = std::max(8.0, fm.height());
            p.setPen(Qt::NoPen);
            p.setBrush(theme::color(models::ChartPalette::slot(int(std::min<qsizetype>(i, 7)), dark)));
            p.drawRoundedRect(QRectF(left, y + (lineH - 8) / 2, 8, 8), 2, 2);
            const QString share = pieShare(bar.value, total);
            const double shareW = fm.horizontalAdvance(share);
            const QRectF labelRect(left + 14, y, std::max(0.0, w - 14 - shareW - 6), lineH);
            p.setPen(theme::color(c.text));
            p.drawText(labelRect, Qt::AlignLeft | Qt::AlignVCenter,
                       fm.elidedText(bar.label.isEmpty() ? s("\u2014") : bar.label, Qt::ElideRight, labelRect.width()));
            p.setPen(theme::color(c.textFaint));
            p.drawText(QRectF(left, y, w, lineH), Qt::AlignRight | Qt::AlignVCenter, share);
            y += lineH + 3;
        }
        p.restore();
        break;
    }
    case PageBlockKind::stats: {
        const QList<QRectF> rects = tileRects(width());
        const auto shown = tiles();
        for (qsizetype i = 0; i < rects.size(); ++i) {
            const QRectF r = rects[i].translated(0, m_picture.top());
            if (!r.intersects(QRectF(rect())))
                continue;
            p.setPen(QPen(theme::color(c.borderSoft), 1));
            p.setBrush(theme::color(c.surface));
            p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
            const QFont value = sized(20, QFont::Bold);
            const QFont label = sized(11);
            const double vh = QFontMetricsF(value).height();
            p.setFont(value);
            p.setPen(theme::color(c.text));
            p.drawText(QRectF(r.left(), r.top() + 8, r.width(), vh), Qt::AlignCenter, shown[i].first);
            p.setFont(label);
            p.setPen(theme::color(c.textFaint));
            p.drawText(QRectF(r.left(), r.top() + 8 + vh, r.width(), r.height() - 16 - vh), Qt::AlignCenter,
                       QFontMetricsF(label).elidedText(shown[i].second, Qt::ElideRight, r.width() - 24));
        }
        break;
    }
    default: break;
    }

    if (m_block.kind != PageBlockKind::stats) {
        for (qsizetype i = 0; i < m_tracks.size(); ++i) {
            const QRectF track = m_tracks[i];
            if (!track.intersects(QRectF(rect())))
                continue;
            QPainterPath shape;
            shape.addRoundedRect(track, 4, 4);
            p.setPen(Qt::NoPen);
            p.setBrush(theme::color(c.surface));
            p.drawPath(shape);
            const double fill = fillOf(int(i));
            if (fill > 0) {
                p.save();
                p.setClipPath(shape);
                p.setBrush(theme::withOpacity(c.accent, 0.65));
                p.drawRoundedRect(QRectF(track.left(), track.top(), track.width() * fill, track.height()), 4, 4);
                p.restore();
            }
        }
    }

    if (m_block.isLinked()) {
        const QFont f = sized(11);
        const double h = QFontMetricsF(f).height();
        paintGlyph(p, QRectF(0, m_noteY + (h - 12) / 2, 12, 12), Glyph::link, theme::color(c.accentAlt));
        p.setFont(f);
        p.setPen(theme::color(c.textFaint));
        p.drawText(QRectF(17, m_noteY, width() - 17, h), Qt::AlignLeft | Qt::AlignVCenter, linkedNote());
    }
}

} // namespace tavrin::widgets::page_blocks
