/*
 * Edits and draws a block's bars as a line chart, a pie with legend, figure tiles or filled
 * tracks, with a row per bar below. Rows are painted text except for one live BlockField, which
 * openBar moves to the label or value being edited. An edit copies m_block, alters the copy and
 * passes it to changed(); refresh() brings fields and cached lines in step with the block.
 * arrange() stores the positions that painting and hit tests read, so it has to run before them. A
 * linked block shows a note instead of rows and add button.
 */
#include "widgets/inspector/page_blocks/chart_editor.h"

#include "models/pages/chart_palette.h"
#include "theme/app_colors.h"
#include "widgets/inspector/page_blocks/painted_line.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QToolTip>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>
#include <utility>

namespace tavrin::widgets::page_blocks {

using models::PageBlock;
using models::PageBlockBar;
using models::PageBlockKind;

namespace {

// Read as UTF-8 because some of the texts hold an em dash.
QString s(const char* text) { return QString::fromUtf8(text); }

// Sizes in pixels. A row runs from left to right as label, gap, track, gap, value and remove slot,
// and the track takes what the fixed widths leave.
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
constexpr int kRowPad = 2;
constexpr double kRemoveGlyph = 12;
// A radius around the centre of the remove slot, whereas kRemoveGlyph is the side of the drawn
// cross.
constexpr double kRemoveTouch = 12;
constexpr int kLegendLineGap = 3;

// Pixel sizes are whole and must be above 0 for Qt, so 10.6 becomes 11 and anything that rounds
// below 1 becomes 1.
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
    // Zero becomes empty text, so an untouched value shows the field's "0" hint instead of a digit
    // to delete first.
    if (value == 0 || !std::isfinite(value))
        return {};
    // Whole numbers are written out in full; the 'g' format below could turn 100000000 into 1e+08.
    // At 1e15 and beyond the exponent form is accepted.
    if (value == std::trunc(value) && std::abs(value) < 1e15)
        return QString::number(value, 'f', 0);
    // The shortest text that reads back as the same double, so showing a value and reading it
    // again does not alter it.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString pieShare(double value, double total)
{
    // Guards the division; a pie without positive bars has a total of 0.
    if (total <= 0)
        return s("0%");
    // Shares are rounded one by one and need not add up to 100: three equal bars give 33% each.
    return QString::number(std::llround(value / total * 100)) + s("%");
}

// ---- painters ----

LineChartPainter::LineChartPainter(QList<PageBlockBar> bars, quint32 line, quint32 grid)
    : m_bars(std::move(bars)), m_line(line), m_grid(grid)
{
}

// Positions are relative to the box's corner, with 8 pixels kept free on all sides for dots and
// line width. Values 0, 5 and 10 in a box of 116 by 116 give (8, 108), (58, 58) and (108, 8).
QList<QPointF> LineChartPainter::points(const QSizeF& size) const
{
    QList<QPointF> out;
    if (m_bars.isEmpty() || size.width() <= 0 || size.height() <= 0)
        return out;
    const double w = size.width() - 16;
    const double h = size.height() - 16;
    // Both ends start at 0, so the scale includes zero even when all values lie above or below it.
    double lowest = 0;
    double highest = 0;
    for (const PageBlockBar& bar : m_bars) {
        lowest = std::min(lowest, bar.value);
        highest = std::max(highest, bar.value);
    }
    // When all bars are 0 the span is too; taking 1 avoids dividing by zero and puts the points on
    // the bottom line.
    double span = highest - lowest;
    if (std::abs(span) < 0.0001)
        span = 1;
    const qsizetype n = m_bars.size();
    out.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        // A single bar sits in the middle, which also keeps n - 1 from being a zero divisor.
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
    // points() knows nothing of where the box lies, so the painter is moved to its corner; save
    // and restore undo this for the caller.
    p.translate(box.topLeft());
    p.setRenderHint(QPainter::Antialiasing);
    const double w = box.width() - 16;
    const double h = box.height() - 16;
    // Grid lines at the top, middle and bottom of the inset area: at 8, 55 and 102 in a box 110
    // high.
    for (const double f : {0.0, 0.5, 1.0})
        p.fillRect(QRectF(8, 8 + f * h, w, 1), theme::color(m_grid));
    if (pts.size() > 1) {
        // Segment by segment: one stroked path through hundreds of points
        // costs the rasteriser tens of milliseconds (seconds at 10,000),
        // and the round caps of an opaque line meet as round joins would.
        p.setPen(QPen(theme::color(m_line), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        for (qsizetype i = 1; i < pts.size(); ++i)
            p.drawLine(pts[i - 1], pts[i]);
    }
    // The dots come after the line so that they cover its joints; with a single bar the dot is all
    // there is besides the grid.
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
    // The 18 pixel pen is centred on the circle, so the radius is 9 less than the outer edge. A
    // box of 118 gives outer 56 and radius 47, and the ring covers 38 to 56.
    const double radius = outer - 9;
    const QRectF circle(box.center().x() - radius, box.center().y() - radius, 2 * radius, 2 * radius);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    // Nothing to divide up: a plain full ring stands in for the slices.
    if (m_total <= 0) {
        p.setPen(QPen(theme::color(m_ring), 18, Qt::SolidLine, Qt::FlatCap));
        p.drawEllipse(circle);
        p.restore();
        return;
    }
    // Qt's angles run counter-clockwise from three o'clock in 1/16 degrees.
    double start = 90;
    // The negative span draws clockwise from twelve o'clock. With values 1 and 3 and a total of 4,
    // the first arc starts at 90 degrees and sweeps 90, the second starts at 0 and sweeps 270.
    for (qsizetype i = 0; i < m_bars.size(); ++i) {
        const double value = m_bars[i].value;
        if (value <= 0)
            continue;
        const double sweep = value / m_total * 360;
        // The colour follows the bar's place in the list, skipped bars included, so the legend
        // finds the same one by the same index. From the eighth bar on they share slot 7.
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
    // Move events are needed with no button held, for the remove glyph's highlight and the cursor
    // shape.
    setMouseTracking(true);
    // Built before refresh(), which shows or hides it and sets its colours. A click appends a
    // default bar to a copy of the block.
    m_add = new GhostButton(Glyph::add, m_block.kind == PageBlockKind::stats ? s("Add figure") : s("Add bar"), true,
                            [this] {
                                PageBlock b = m_block;
                                b.bars.append(PageBlockBar{});
                                changed(b);
                            },
                            this);
    m_legendBar = new QScrollBar(Qt::Vertical, this);
    m_legendBar->hide();
    // Scrolling moves nothing but the legend lines, so just that area is repainted.
    connect(m_legendBar, &QScrollBar::valueChanged, this, [this] { update(legendRect().toAlignedRect()); });
    refresh();
}

// The field callbacks reach members through this; they are still alive while this body runs.
ChartEditor::~ChartEditor() { closeFields(); }

QString ChartEditor::linkedNote() const
{
    return m_block.isLinked() ? s("Reading from a table \u2014 edit the numbers there") : QString();
}

// The value that fills a whole track: 100 for progress, else the largest bar. Negative bars do not
// lower it below 0.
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
    // With bars 20 and 50 the first fills 0.4 of its track. A progress of 130 is held at 1 and a
    // negative value at 0; a scale of 0 gives 0 instead of a division by zero.
    const double most = scaleMax();
    if (bar < 0 || bar >= m_block.bars.size() || most <= 0)
        return 0;
    return std::clamp(m_block.bars[bar].value / most, 0.0, 1.0);
}

QList<std::pair<QString, QString>> ChartEditor::legend() const
{
    // Negative bars stay out of the total as they do out of the ring: 30, -10 and 10 give a total
    // of 40 and the shares 75% and 25%.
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

namespace {

std::pair<QString, QString> tileOf(const PageBlockBar& bar)
{
    // barValueText leaves 0 empty for the fields' sake; a tile has no hint, so it gets its "0"
    // here.
    const QString value = barValueText(bar.value);
    return {value.isEmpty() ? s("0") : value, bar.label.isEmpty() ? s("\u2014") : bar.label};
}

} // namespace

QList<std::pair<QString, QString>> ChartEditor::tiles() const
{
    QList<std::pair<QString, QString>> out;
    out.reserve(m_block.bars.size());
    for (const PageBlockBar& bar : m_block.bars)
        out.append(tileOf(bar));
    return out;
}

void ChartEditor::set(int index, const PageBlockBar& bar)
{
    PageBlock b = m_block;
    // Field callbacks carry the index they were made with, and the list may have become shorter
    // since.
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

// ---- the bar rows ----

int ChartEditor::barRows() const { return m_block.isLinked() ? 0 : int(m_block.bars.size()); }

// The row is as tall as the taller of field and track; the other one is centred in it.
int ChartEditor::rowHeight() const { return std::max(m_fieldHeight, kTrackH); }

// Rows follow at a pitch of rowHeight() + 4, two pixels of padding above and below. With a row
// height of 20, the first two start 2 and 26 below m_rowsTop.
int ChartEditor::rowTop(int bar) const { return m_rowsTop + kRowPad + bar * (rowHeight() + 2 * kRowPad); }

QRect ChartEditor::partRect(int bar, BarPart part) const
{
    // An index outside the rows, such as the -1 of rowAt, gives an empty rectangle that contains
    // no point, so callers can pass it on unchecked.
    if (bar < 0 || bar >= barRows())
        return {};
    const int top = rowTop(bar) + (rowHeight() - m_fieldHeight) / 2;
    if (part == BarPart::label)
        return {0, top, kLabelW, m_fieldHeight};
    return {width() - kRemove - kValueW, top, kValueW, m_fieldHeight};
}

QRect ChartEditor::removeRect(int bar) const
{
    if (bar < 0 || bar >= barRows())
        return {};
    return {width() - kRemove, rowTop(bar) + (rowHeight() - kRemove) / 2, kRemove, kRemove};
}

// At a width of 400 the value starts at 330 and the track at 84, which leaves the track 330 - 6 -
// 84 = 240. In a narrow widget the width stops at 0.
QRectF ChartEditor::trackRect(int bar) const
{
    const int valueX = width() - kRemove - kValueW;
    const int trackX = kLabelW + kGap;
    return {double(trackX), rowTop(bar) + (rowHeight() - kTrackH) / 2.0, double(std::max(0, valueX - kGap - trackX)),
            double(kTrackH)};
}

int ChartEditor::rowAt(double y) const
{
    const int pitch = rowHeight() + 2 * kRowPad;
    // Points above the rows are turned away first, since the cast below rounds toward zero and
    // would count a point just above as row 0.
    if (pitch <= 0 || y < m_rowsTop)
        return -1;
    const int bar = int((y - m_rowsTop) / pitch);
    return bar < barRows() ? bar : -1;
}

int ChartEditor::removeAt(const QPointF& at) const
{
    const int bar = rowAt(at.y());
    if (bar < 0)
        return -1;
    // The hit area is a circle, so the corners of the 24 pixel square do not count.
    const QPointF d = at - QRectF(removeRect(bar)).center();
    return std::hypot(d.x(), d.y()) <= kRemoveTouch ? bar : -1;
}

// The live field if it currently stands on this part, else null; paintRows asks this to avoid
// drawing text beneath it.
BlockField* ChartEditor::liveAt(int bar, BarPart part) const
{
    return m_live && !m_live->isHidden() && m_liveBar == bar && m_livePart == part ? m_live : nullptr;
}

// The index must be valid, as the bar is read here without a check. The callbacks do check,
// because they run later, when the list may have changed.
BlockFieldParams ChartEditor::barParams(int bar, BarPart part)
{
    const theme::TavrixColors& c = colors();
    const PageBlockBar& shown = m_block.bars[bar];
    if (part == BarPart::label) {
        return params(shown.label, s("label"), styled(12, c.textMuted), false, [this, bar](const QString& text) {
            if (bar >= m_block.bars.size())
                return;
            PageBlockBar changedBar = m_block.bars[bar];
            changedBar.label = text;
            set(bar, changedBar);
        });
    }
    // The bar is read afresh from m_block when the edit arrives, so writing the value keeps a
    // label changed in the meantime, and the other way round.
    return params(barValueText(shown.value), s("0"), styled(12, c.text), false, [this, bar](const QString& text) {
        if (bar >= m_block.bars.size())
            return;
        PageBlockBar changedBar = m_block.bars[bar];
        changedBar.value = readBarValue(text);
        set(bar, changedBar);
    });
}

// Brings the one live field to a part of a row and returns it, or null when there is no field or
// no such row. A part that is already live keeps its text and undo history.
BlockField* ChartEditor::openBar(int bar, BarPart part, bool focus)
{
    if (!m_live || bar < 0 || bar >= barRows())
        return nullptr;
    if (m_liveBar != bar || m_livePart != part) {
        // What was typed reaches its own bar first; the bars may change
        // under the handover.
        m_live->flushPending();
        // The flush can pass an edited block on through changed(), so the index is tested a second
        // time.
        if (bar >= barRows())
            return nullptr;
        // Taken before the move: the place the field leaves has to be repainted with its text as a
        // painted line.
        const QRect old = partRect(m_liveBar, m_livePart);
        m_liveBar = bar;
        m_livePart = part;
        BlockFieldParams p = barParams(bar, part);
        // Copied because the parameters are moved away on the next line.
        const QString text = p.text;
        m_live->setParams(std::move(p));
        // Shown even while focused, and with nothing of the old one to undo.
        m_live->replaceText(text);
        m_live->editor()->document()->clearUndoRedoStacks();
        placeLive();
        update(old.adjusted(-2, -2, 2, 2));
    }
    // The nearest scroll area above brings the row into view, as keyboard steps can lead to rows
    // outside it.
    for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(up)) {
            area->ensureWidgetVisible(m_live, 0, kRowPad + 4);
            break;
        }
    }
    if (focus)
        m_live->editor()->setFocus(Qt::OtherFocusReason);
    return m_live;
}

void ChartEditor::placeLive() const
{
    // Does nothing without a live row, so layout may call it for a chart with no bars.
    if (m_live && m_liveBar >= 0 && m_liveBar < barRows())
        m_live->setGeometry(partRect(m_liveBar, m_livePart));
}

// Returns true if the key moved the live field. On false the event filter passes the key on to the
// base class.
bool ChartEditor::step(int key, Qt::KeyboardModifiers modifiers)
{
    // Combinations with Ctrl, Alt or Meta are left to the text editor and to shortcuts.
    if (!m_live || m_liveBar < 0 || (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    const bool shift = modifiers & Qt::ShiftModifier;
    // Label, value, next label: the order Tab walks.
    const int at = m_liveBar * 2 + (m_livePart == BarPart::value ? 1 : 0);
    // Positions count two per row. From the value of row 1, which is 3, Tab goes to 4, the label
    // of row 2, and Up goes to 1, the value of row 0. Shift with Up or Down leaves -1, so the
    // editor can extend its selection.
    int to = -1;
    switch (key) {
    case Qt::Key_Tab: to = shift ? at - 1 : at + 1; break;
    case Qt::Key_Backtab: to = at - 1; break;
    case Qt::Key_Up:
        if (!shift)
            to = at - 2;
        break;
    case Qt::Key_Down:
        if (!shift)
            to = at + 2;
        break;
    default: break;
    }
    // Past the first or the last row the key leaves the rows as from any field.
    if (to < 0 || to >= 2 * barRows())
        return false;
    // Even positions are labels and odd ones values; half the position is the row.
    return openBar(to / 2, to % 2 ? BarPart::value : BarPart::label, true) != nullptr;
}

bool ChartEditor::eventFilter(QObject* watched, QEvent* event)
{
    // A filter sees the key before the text editor does, so Tab and the arrows can change rows
    // before the editor acts on them.
    if (m_live && watched == m_live->editor() && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (step(key->key(), key->modifiers()))
            return true;
    }
    return FieldEditor::eventFilter(watched, event);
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
    // No width is negative, so this makes tileRects measure the new bars at its next call.
    m_tilesFor = -1;
    const int rows = barRows();
    // Only the lines whose text changed are laid out again, when painted.
    m_labelLines.resize(rows);
    m_valueLines.resize(rows);
    for (int i = 0; i < rows; ++i) {
        setShownLine(m_labelLines[i], m_block.bars[i].label);
        setShownLine(m_valueLines[i], barValueText(m_block.bars[i].value));
    }
    if (rows > 0) {
        // The live field keeps its place while the row is there, else it
        // goes back to the first label.
        if (m_liveBar < 0 || m_liveBar >= rows) {
            // True when the live field stood on a row that is now gone. Its pending text is
            // flushed before the parameters change, so it is reported under the old index, where
            // the callback drops it if that bar no longer exists.
            const bool moved = m_liveBar >= 0;
            m_liveBar = 0;
            m_livePart = BarPart::label;
            if (m_live && moved) {
                m_live->flushPending();
                m_live->setParams(barParams(0, BarPart::label));
                m_live->replaceText(m_block.bars[0].label);
                m_live->editor()->document()->clearUndoRedoStacks();
            }
        }
        if (!m_live) {
            m_live = new BlockField(barParams(m_liveBar, m_livePart), this);
            // A Tab that step() declines then moves the focus onward instead of typing a tab
            // character.
            m_live->editor()->setTabChangesFocus(true);
            m_live->editor()->installEventFilter(this);
        } else {
            m_live->setParams(barParams(m_liveBar, m_livePart));
        }
        m_live->show();
        // Measured after the parameters are set. The painted rows take this height, so they line
        // up with the live one.
        m_fieldHeight = m_live->heightForWidth(kLabelW);
    } else if (m_live) {
        // The field is hidden, not deleted, and serves again when bars return; index -1 then
        // starts it at the first label.
        m_live->flushPending();
        m_live->hide();
        m_liveBar = -1;
    }
    // After a change the same index may mean another bar, so neither a highlight nor a
    // half-finished click is carried over.
    m_hoveredRemove = -1;
    m_pressedRemove = -1;
    m_add->setVisible(!m_block.isLinked());
    m_add->setColors(c);
    update();
}

QList<QRectF> ChartEditor::tileRects(int width) const
{
    // Measured once per width until the bars change: each layout pass and
    // each frame asks again.
    if (m_tilesFor == width)
        return m_tileRects;
    QList<QRectF> out;
    const QFont value = sized(20, QFont::Bold);
    const QFont label = sized(11);
    const QFontMetricsF vm(value);
    const QFontMetricsF lm(label);
    // Value line over label line, with 8 pixels above and below.
    const double h = 8 + vm.height() + lm.height() + 8;
    double x = 0;
    double y = 0;
    for (const PageBlockBar& bar : m_block.bars) {
        const auto [v, l] = tileOf(bar);
        const double w = std::max<double>(kTileMin, std::max(vm.horizontalAdvance(v), lm.horizontalAdvance(l)) + 24);
        // In a width of 200, tiles of 84 start at 0 and 92; a third at 184 would end at 268, so it
        // opens a new line. The test on x keeps a tile wider than the widget from leaving an empty
        // line before it.
        if (x > 0 && x + w > width) {
            x = 0;
            y += h + kTileGap;
        }
        // A long tile is cut to the widget's width but not below 84; the label is elided to fit
        // when painted.
        out.append(QRectF(x, y, std::min<double>(w, std::max(kTileMin, width)), h));
        x += w + kTileGap;
    }
    m_tilesFor = width;
    m_tileRects = out;
    return out;
}

// A height of 0 differs from -1: a stats block without bars still gets the gap that follows a
// picture, while kinds without a picture get none.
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

QRectF ChartEditor::legendRect() const
{
    if (m_block.kind != PageBlockKind::chartPie || m_picture.isNull())
        return {};
    // Right of the ring: at a width of 400 it starts at 118 + 14 = 132 and is 268 wide. m_picture
    // comes from arrange(), so before the first layout this is empty.
    const double left = m_picture.left() + kPie + kPieGap;
    return {left, m_picture.top(), std::max(0.0, m_picture.right() - left), double(kPie)};
}

// Measures the height for a width and, with apply, also places the children. Both kinds of call
// store m_picture, m_rowsTop and m_noteY, so painting and hit tests use the figures of the latest
// one.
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
    m_rowsTop = y;
    y += barRows() * (rowHeight() + 2 * kRowPad);
    m_noteY = y;
    if (apply) {
        placeLive();
        // The legend scrolls when its lines are taller than the ring.
        const QRectF legend = legendRect();
        qsizetype lines = 0;
        if (!legend.isNull()) {
            for (const PageBlockBar& bar : m_block.bars)
                lines += bar.value > 0 ? 1 : 0;
        }
        // At least 8, the height of the colour square; paintLegend computes the same line height,
        // and the two must stay equal for the scroll range to fit.
        const double lineH = std::max(8.0, QFontMetricsF(sized(11)).height());
        // No gap follows the last line. Ten lines of 13 need 10 * 16 - 3 = 157, which exceeds 118,
        // so the bar gets a range of 0 to 39.
        const int content = lines == 0 ? 0 : int(std::ceil(double(lines) * (lineH + kLegendLineGap) - kLegendLineGap));
        const bool scrolls = content > kPie && legend.width() > 0;
        if (scrolls) {
            const int barW = m_legendBar->sizeHint().width();
            m_legendBar->setRange(0, content - kPie);
            m_legendBar->setPageStep(kPie);
            m_legendBar->setSingleStep(int(std::ceil(lineH + kLegendLineGap)));
            m_legendBar->setGeometry(int(legend.right()) - barW, int(legend.top()), barW, kPie);
        } else {
            // paintLegend subtracts this value, so a legend that fits again has to start at 0.
            m_legendBar->setValue(0);
        }
        m_legendBar->setVisible(scrolls);
    }
    // A linked block has no rows, so the note begins right below the picture and takes the place
    // of the add button.
    if (m_block.isLinked())
        return y + int(std::ceil(QFontMetricsF(sized(11)).height())) + 4;
    const QSize add = m_add->sizeHint();
    if (apply)
        m_add->setGeometry(0, y, add.width(), add.height());
    return y + add.height();
}

// ---- painting ----

void ChartEditor::paintLegend(QPainter& p, double total, bool dark)
{
    const theme::TavrixColors& c = colors();
    const QFont f = sized(11);
    const QFontMetricsF fm(f);
    const QRectF box = legendRect();
    // Text stays clear of the scroll bar, with 4 pixels between, when the bar is shown.
    const double w = box.width() - (m_legendBar->isHidden() ? 0 : m_legendBar->width() + 4);
    if (w <= 0)
        return;
    const double lineH = std::max(8.0, fm.height());
    double y = box.top() - m_legendBar->value();
    p.save();
    // Lines scrolled partly past the top or bottom are cut at the edge of the ring's height.
    p.setClipRect(QRectF(box.left(), box.top(), w, box.height()));
    p.setFont(f);
    for (qsizetype i = 0; i < m_block.bars.size() && y < box.bottom(); ++i) {
        const PageBlockBar& bar = m_block.bars[i];
        if (bar.value <= 0)
            continue;
        // A line fully above the view is not drawn but still takes its height, else the lines
        // after it would move up.
        if (y + lineH <= box.top()) {
            y += lineH + kLegendLineGap;
            continue;
        }
        p.setPen(Qt::NoPen);
        p.setBrush(theme::color(models::ChartPalette::slot(int(std::min<qsizetype>(i, 7)), dark)));
        p.drawRoundedRect(QRectF(box.left(), y + (lineH - 8) / 2, 8, 8), 2, 2);
        const QString share = pieShare(bar.value, total);
        const double shareW = fm.horizontalAdvance(share);
        // The label gets what remains after the square with its gap (14), the share and 6 more:
        // 268 - 14 - 30 - 6 = 218 for a share 30 wide.
        const QRectF labelRect(box.left() + 14, y, std::max(0.0, w - 14 - shareW - 6), lineH);
        p.setPen(theme::color(c.text));
        p.drawText(labelRect, Qt::AlignLeft | Qt::AlignVCenter,
                   fm.elidedText(bar.label.isEmpty() ? s("\u2014") : bar.label, Qt::ElideRight, labelRect.width()));
        p.setPen(theme::color(c.textFaint));
        p.drawText(QRectF(box.left(), y, w, lineH), Qt::AlignRight | Qt::AlignVCenter, share);
        y += lineH + kLegendLineGap;
    }
    p.restore();
}

// The rows the paint asks for: track, label, value and remove glyph; the
// live field draws its own part.
void ChartEditor::paintRows(QPainter& p, const QRect& dirty)
{
    const int rows = barRows();
    const int pitch = rowHeight() + 2 * kRowPad;
    // The live field is needed even for painted rows, because they borrow its font.
    if (rows == 0 || pitch <= 0 || !m_live)
        return;
    const theme::TavrixColors& c = colors();
    // Just the rows touched by the dirty area are drawn, which keeps long lists cheap. With a
    // pitch of 24 and rows from 150, an area from 180 to 230 covers rows 1 to 3.
    const int first = std::max(0, (dirty.top() - m_rowsTop) / pitch);
    const int last = std::min(rows - 1, (dirty.bottom() - m_rowsTop) / pitch);
    QFont font = m_live->editor()->font();
    font.setWeight(QFont::Normal);
    const QColor muted = theme::color(c.textMuted);
    const QColor ink = theme::color(c.text);
    const QColor faint = theme::color(c.textFaint);
    const bool tracks = m_block.kind != PageBlockKind::stats;
    for (int i = first; i <= last; ++i) {
        if (tracks) {
            const QRectF track = trackRect(i);
            QPainterPath shape;
            shape.addRoundedRect(track, 4, 4);
            p.setPen(Qt::NoPen);
            p.setBrush(theme::color(c.surface));
            p.drawPath(shape);
            const double fill = fillOf(i);
            if (fill > 0) {
                p.save();
                // Clipped to the track's rounded outline, since a very narrow fill would otherwise
                // stick out at the left corners.
                p.setClipPath(shape);
                p.setBrush(theme::withOpacity(c.accent, 0.65));
                p.drawRoundedRect(QRectF(track.left(), track.top(), track.width() * fill, track.height()), 4, 4);
                p.restore();
            }
        }
        p.save();
        p.setFont(font);
        for (const BarPart part : {BarPart::label, BarPart::value}) {
            if (liveAt(i, part))
                continue;
            const QStaticText& line = part == BarPart::label ? m_labelLines[i] : m_valueLines[i];
            const QRect box = partRect(i, part);
            // An empty line gets the same hint the live field shows, so the row looks alike
            // whether or not it is being edited.
            if (line.text().isEmpty()) {
                p.setPen(faint);
                paintFieldHint(p, box, part == BarPart::label ? s("label") : s("0"));
            } else {
                p.setPen(part == BarPart::label ? muted : ink);
                paintFieldLine(p, box, line);
            }
        }
        p.restore();
        const QRectF remove = QRectF(removeRect(i));
        const QRectF glyph(remove.center().x() - kRemoveGlyph / 2, remove.center().y() - kRemoveGlyph / 2, kRemoveGlyph,
                           kRemoveGlyph);
        paintGlyph(p, glyph, Glyph::close, theme::color(m_hoveredRemove == i ? c.textMuted : c.textFaint));
    }
}

// The picture for the block's kind comes first, then the rows, then the note of a linked block.
// Pictures outside the dirty area are skipped, so typing in a row need not redraw the chart.
void ChartEditor::paintEvent(QPaintEvent* event)
{
    const theme::TavrixColors& c = colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = c.brightness == theme::Brightness::dark;
    switch (m_block.kind) {
    case PageBlockKind::chartLine:
        if (m_picture.intersects(event->rect()))
            LineChartPainter(m_block.bars, c.accent, c.borderSoft).paint(p, m_picture);
        break;
    case PageBlockKind::chartPie: {
        if (!m_picture.intersects(event->rect()))
            break;
        // Summed over positive bars, the same ones the ring draws, so the arcs close the full
        // circle.
        double total = 0;
        for (const PageBlockBar& bar : m_block.bars)
            total += bar.value > 0 ? bar.value : 0;
        const QRectF ring(m_picture.left(), m_picture.top(), kPie, kPie);
        PieChartPainter(m_block.bars, total, dark, c.borderSoft).paint(p, ring);
        // The legend beside the ring, one line per bar above 0.
        paintLegend(p, total, dark);
        break;
    }
    case PageBlockKind::stats: {
        if (!m_picture.intersects(event->rect()))
            break;
        const QList<QRectF> rects = tileRects(width());
        for (qsizetype i = 0; i < rects.size() && i < m_block.bars.size(); ++i) {
            // tileRects counts from the top of the picture, not of the widget.
            const QRectF r = rects[i].translated(0, m_picture.top());
            if (!r.intersects(QRectF(event->rect())))
                continue;
            const auto [shownValue, shownLabel] = tileOf(m_block.bars[i]);
            p.setPen(QPen(theme::color(c.borderSoft), 1));
            p.setBrush(theme::color(c.surface));
            // Half a pixel inward puts the one pixel border on whole pixels inside the tile.
            p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
            const QFont value = sized(20, QFont::Bold);
            const QFont label = sized(11);
            const double vh = QFontMetricsF(value).height();
            p.setFont(value);
            p.setPen(theme::color(c.text));
            p.drawText(QRectF(r.left(), r.top() + 8, r.width(), vh), Qt::AlignCenter, shownValue);
            p.setFont(label);
            p.setPen(theme::color(c.textFaint));
            p.drawText(QRectF(r.left(), r.top() + 8 + vh, r.width(), r.height() - 16 - vh), Qt::AlignCenter,
                       QFontMetricsF(label).elidedText(shownLabel, Qt::ElideRight, r.width() - 24));
        }
        break;
    }
    default: break;
    }

    paintRows(p, event->rect());

    if (m_block.isLinked()) {
        const QFont f = sized(11);
        const double h = QFontMetricsF(f).height();
        paintGlyph(p, QRectF(0, m_noteY + (h - 12) / 2, 12, 12), Glyph::link, theme::color(c.accentAlt));
        p.setFont(f);
        p.setPen(theme::color(c.textFaint));
        // The text starts at 17, behind the 12 pixel link glyph and a gap of 5.
        p.drawText(QRectF(17, m_noteY, width() - 17, h), Qt::AlignLeft | Qt::AlignVCenter, linkedNote());
    }
}

// ---- pointer ----

void ChartEditor::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    // A press on a remove glyph just notes its row; the bar goes on release, and moving off before
    // that cancels it.
    m_pressedRemove = event->button() == Qt::LeftButton ? removeAt(event->position()) : -1;
    if (m_pressedRemove >= 0 || event->button() != Qt::LeftButton) {
        FieldEditor::mousePressEvent(event);
        return;
    }
    const int bar = rowAt(at.y());
    for (int i = 0; i < 2; ++i) {
        const BarPart part = i == 0 ? BarPart::label : BarPart::value;
        if (!partRect(bar, part).contains(at))
            continue;
        if (BlockField* field = openBar(bar, part, true)) {
            // The caret goes where the click fell, as in a field of its own.
            QTextEdit* edit = field->editor();
            // cursorForPosition expects viewport coordinates, so the point is mapped from this
            // widget after openBar has placed the field.
            edit->setTextCursor(edit->cursorForPosition(edit->viewport()->mapFrom(this, at)));
        }
        return;
    }
    FieldEditor::mousePressEvent(event);
}

void ChartEditor::mouseReleaseEvent(QMouseEvent* event)
{
    // Cleared before removeBar, which hands the block on through changed(), so no stale row index
    // outlives the click.
    const int pressed = std::exchange(m_pressedRemove, -1);
    if (event->button() == Qt::LeftButton && pressed >= 0 && removeAt(event->position()) == pressed) {
        removeBar(pressed);
        return;
    }
    const QPoint at = event->position().toPoint();
    const int bar = rowAt(at.y());
    // A release after a cancelled removal, or over a label or value, ends here and does not reach
    // the base class as a click on the block.
    if (event->button() == Qt::LeftButton && (pressed >= 0 || labelRect(bar).contains(at) || valueRect(bar).contains(at))) {
        event->accept();
        return;
    }
    FieldEditor::mouseReleaseEvent(event);
}

void ChartEditor::mouseMoveEvent(QMouseEvent* event)
{
    const int hovered = removeAt(event->position());
    // Repaints just the slot that loses the highlight and the one that gains it; for -1 the
    // rectangle is empty and nothing is repainted.
    if (hovered != m_hoveredRemove) {
        update(removeRect(m_hoveredRemove));
        m_hoveredRemove = hovered;
        update(removeRect(hovered));
    }
    const QPoint at = event->position().toPoint();
    const int bar = rowAt(at.y());
    if (hovered >= 0)
        setCursor(Qt::PointingHandCursor);
    else if (labelRect(bar).contains(at) || valueRect(bar).contains(at))
        setCursor(Qt::IBeamCursor);
    else
        unsetCursor();
    FieldEditor::mouseMoveEvent(event);
}

void ChartEditor::leaveEvent(QEvent* event)
{
    // No move event follows once the pointer is outside, so the highlight has to be cleared here.
    if (m_hoveredRemove >= 0) {
        update(removeRect(m_hoveredRemove));
        m_hoveredRemove = -1;
    }
    FieldEditor::leaveEvent(event);
}

void ChartEditor::wheelEvent(QWheelEvent* event)
{
    // Over a legend that scrolls, the wheel moves the legend until it ends,
    // then the page.
    if (!m_legendBar->isHidden() && legendRect().contains(event->position())) {
        const int before = m_legendBar->value();
        // A usual wheel notch of 120 moves three lines; turning it away from the user gives a
        // positive delta and lowers the value, toward the top.
        const int lines = event->angleDelta().y() / 40;
        m_legendBar->setValue(before - lines * m_legendBar->singleStep());
        // The scroll bar holds its value within the range, so an unchanged value at an end lets
        // the event go on to the base class.
        if (m_legendBar->value() != before) {
            event->accept();
            return;
        }
    }
    FieldEditor::wheelEvent(event);
}

bool ChartEditor::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        // The remove glyphs are painted, not widgets, so their tooltip is found by position. The
        // rectangle passed along makes the tip disappear when the pointer leaves that slot.
        const int bar = removeAt(help->pos());
        if (bar >= 0)
            QToolTip::showText(help->globalPos(), s("Remove this bar"), this, removeRect(bar));
        else
            QToolTip::hideText();
        return true;
    }
    return FieldEditor::event(event);
}

} // namespace tavrin::widgets::page_blocks
