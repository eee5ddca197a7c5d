/*
 * Draws a recap as a fixed-size share card, on screen or into an image. The figures come either
 * from the highlighted tasks or from overall statistics, and layoutOf() turns them into rectangles
 * in card coordinates for one of two templates, poster or stack. paint() then draws the backdrop,
 * the mark and whatever the layout filled in. The widget's paintEvent() and render() both go
 * through paint(), so the picture handed out is laid out like the one shown.
 */
#include "widgets/recap/recap_card.h"

#include "models/tasks/rollups.h"
#include "models/tasks/task_block_x.h"
#include "models/time/formatting.h"
#include "widgets/share/card_paint.h"
#include "widgets/share/card_signature.h"
#include "widgets/views/view_cells.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tavrin::widgets {

namespace {

// Decodes as UTF-8, which the middle dot and the dash in the labels need.
QString s(const char* text) { return QString::fromUtf8(text); }


constexpr double kStackMarkSize = 24;

constexpr double kEyebrowTitlePx = 11;
constexpr double kEyebrowRangePx = 10;
constexpr double kEyebrowTitleHeight = 16;
constexpr double kEyebrowRangeHeight = 14;
constexpr double kEyebrowGap = 26;

constexpr double kHeroLabelPx = 11;
constexpr double kHeroValuePx = 52;
constexpr double kStackLabelPx = 9;
constexpr double kStackValuePx = 34;
// Line heights are multiples of the font size: a hero value takes 52 × 1.02 = 53.04 px.
constexpr double kValueLineHeight = 1.02;
constexpr double kLabelLineHeight = 1.3;

constexpr double kRowLabelPx = 8;
constexpr double kRowLabelLineHeight = 1.25;
constexpr double kRowValuePx = 16;
constexpr double kRowValueLineHeight = 1.1;
constexpr double kRowColumnGap = 14;
// The space kept under the grid and under the row, towards whatever lies below them.
constexpr double kAfterBlock = 18;

constexpr int kGridPerLine = 7;
constexpr double kGridSquare = 12;
constexpr double kGridGap = 4;

// One hero and a row of three fill the poster, hence four; the stack shows at most three.
constexpr qsizetype kMaxFigures = 4;
constexpr qsizetype kRowMax = 3;
constexpr qsizetype kStackMax = 3;

QFont cardFont(double px, int weight, double spacing)
{
    QFont font(s("SpaceGrotesk"));
    // Pixel sizes are whole numbers and Qt refuses zero or less, so the size is rounded and kept
    // at 1 or above.
    font.setPixelSize(std::max(1, int(std::lround(px))));
    font.setWeight(QFont::Weight(weight));
    if (spacing != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return font;
}

QFont labelFont(double size) { return cardFont(size, QFont::Medium, 2.0); }
QFont valueFont(double size) { return cardFont(size, QFont::Bold, -0.5); }
// layoutOf() measures with this font and paint() draws with it; the two must stay the same, or the
// choice between one and two lines would no longer fit the text.
QFont rowLabelFont() { return cardFont(kRowLabelPx, QFont::DemiBold, 0.9); }
QFont rowValueFont() { return cardFont(kRowValuePx, QFont::Bold, 0); }

// Rounds to whole percent: 0.876 becomes "88%".
QString percent(double ratio) { return QString::number(std::lround(ratio * 100)) + s("%"); }

void paintLabel(QPainter& p, const QRectF& box, const QString& text, double opacity, double size, bool leftAligned)
{
    views::drawLine(p, box, text, labelFont(size), cardWhite(opacity),
                    (leftAligned ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter);
}

} // namespace

QString recapPeriodName(RecapPeriod period)
{
    switch (period) {
    case RecapPeriod::day:
        return s("Today");
    case RecapPeriod::week:
        return s("This week");
    case RecapPeriod::month:
        return s("This month");
    }
    // Reached only by a value outside the enum. With no default in the switch, a compiler that
    // checks enum switches can point out a period added later.
    return s("Today");
}

// ---- figures ----

QList<RecapFigure> RecapCard::highlightFigures(const Recap& recap)
{
    QList<RecapFigure> out;
    for (const auto& task : recap.highlights) {
        // A title of nothing but spaces counts as empty, so the figure never stands without a
        // label.
        const QString title = task.title.trimmed();
        out.append({title.isEmpty() ? s("UNTITLED") : title.toUpper(),
                    models::formatDuration(models::TaskBlockX::actualDuration(task))});
    }
    return out;
}

QList<RecapFigure> RecapCard::statisticFigures(const Recap& recap)
{
    // The order is the order of importance: on the poster the first figure becomes the hero and
    // the next ones the row. A figure with nothing to tell is left out, and the following ones
    // move up.
    QList<RecapFigure> out;
    if (recap.consistency) {
        const QString label = recap.consistencyDays < 1
                                  ? s("CONSISTENCY")
                                  : s("CONSISTENCY · ") + models::formatCount(recap.consistencyDays) + s(" DAYS");
        out.append({label, percent(*recap.consistency)});
    } else if (recap.plannedCount >= 1) {
        out.append({recapPeriodName(recap.period).toUpper() + s(" FINISHED"),
                    percent(double(recap.finishedCount) / double(recap.plannedCount))});
    }
    if (recap.finishedAllTime >= 1)
        out.append({s("TASKS FINISHED"), models::formatCount(recap.finishedAllTime)});
    const qint64 hours = recap.focusedAllTime.inHours();
    if (hours >= 1)
        out.append({s("HOURS ON TASKS"), models::formatCount(hours) + s("h")});
    // A top title with less than a minute on it does not count, and the streak gets the place
    // instead; the two never appear together.
    if (recap.topTitle && recap.topTitle->focused >= Duration::fromMinutes(1))
        out.append({recap.topTitle->title.toUpper(), models::formatDuration(recap.topTitle->focused)});
    else if (recap.bestStreak > 0)
        out.append({s("CURRENT STREAK"), QString::number(recap.bestStreak) + s(" DAYS")});
    if (out.size() > kMaxFigures)
        out.resize(kMaxFigures);
    return out;
}

QList<RecapFigure> RecapCard::figuresOf(const Recap& recap)
{
    // One kind or the other, never mixed: a single highlight is enough to replace all the
    // statistics.
    return recap.highlights.isEmpty() ? statisticFigures(recap) : highlightFigures(recap);
}

bool RecapCard::shadowedOn(const CardBackground& background)
{
    // A photo or whatever lies behind a transparent card can be as light as the white values, so
    // there they get a shadow to stand out.
    return isBackground<CardPhotoBackground>(background) || isBackground<CardTransparentBackground>(background);
}

// ---- layout ----

RecapCardLayout RecapCard::layoutOf(const Recap& recap, RecapTemplate layout, bool markShown)
{
    // Only the fields of the chosen template are filled: the stack leaves hero, row and grid
    // empty, the poster leaves the stack empty. paint() relies on this and goes through all of
    // them without asking which template it has.
    RecapCardLayout out;
    out.eyebrowTitle = recapPeriodName(recap.period).toUpper();
    out.eyebrowRange = models::formatDate(recap.firstDay) + s(" – ") + models::formatDate(recap.lastDay);
    const QRectF inset =
        QRectF(0, 0, kWidth, kHeight).adjusted(kCardInsetX, kCardInsetTop, -kCardInsetX, -kCardInsetBottom);
    const QList<RecapFigure> figures = figuresOf(recap);
    // Made only to be measured. A height of zero means no signature, and its rectangle then stays
    // empty.
    const QSizeF signature = CardSignature(Qt::white).size(markShown);

    if (layout == RecapTemplate::stack) {
        // The eyebrow stacked and centred; the figures and the mark between
        // two gaps that share the free height.
        out.eyebrowTitleRect = QRectF(inset.left(), inset.top(), inset.width(), kEyebrowTitleHeight);
        out.eyebrowRangeRect =
            QRectF(inset.left(), out.eyebrowTitleRect.bottom() + 4, inset.width(), kEyebrowRangeHeight);
        const qsizetype count = std::min(figures.size(), kStackMax);
        const double labelHeight = kStackLabelPx * kLabelLineHeight;
        const double valueHeight = kStackValuePx * kValueLineHeight;
        // Each figure carries its 28 px of space below: 11.7 + 4 + 34.68 + 28 = 78.38, so three
        // figures take 235.14.
        const double figureHeight = labelHeight + 4 + valueHeight + 28;
        const double markHeight = CardMark(kStackMarkSize).size().height();
        const double fixed = count * figureHeight + markHeight + 20 + signature.height();
        // What is left after the fixed parts is split in two, one gap above the figures and one
        // below: 100 px free gives 50 each. When the content is too tall the gap stays at 0, as a
        // negative one would pull the figures up into the eyebrow.
        const double gap = std::max(0.0, (inset.bottom() - out.eyebrowRangeRect.bottom() - fixed) / 2);
        double y = out.eyebrowRangeRect.bottom() + gap;
        for (qsizetype i = 0; i < count; ++i) {
            RecapCardLayout::Placed placed{figures[i], QRectF(inset.left(), y, inset.width(), labelHeight),
                                           QRectF(inset.left(), y + labelHeight + 4, inset.width(), valueHeight)};
            out.stack.append(placed);
            y += figureHeight;
        }
        // The second gap comes after the last figure and pushes the mark and signature down to the
        // foot.
        y += gap;
        out.mark = QRectF(inset.left(), y, inset.width(), markHeight);
        out.markSize = kStackMarkSize;
        y += markHeight + 20;
        if (signature.height() > 0)
            out.signature = QRectF(inset.left(), y, signature.width(), signature.height());
        return out;
    }

    // The poster: the eyebrow on one line, the hero under it; from the foot
    // up the signature, the grid and the row.
    out.eyebrowTitleRect = QRectF(inset.left(), inset.top(), inset.width(), kEyebrowTitleHeight);
    // Both texts share one rectangle; paint() sets the title to the left and the dates to the
    // right.
    out.eyebrowRangeRect = out.eyebrowTitleRect;
    // The mark gets the whole card as its box, and markAlignY settles its height within it.
    out.mark = QRectF(0, 0, kWidth, kHeight);
    out.markSize = kCardMarkSize;
    out.markAlignY = kCardMarkAlign;
    if (!figures.isEmpty()) {
        const double top = out.eyebrowTitleRect.bottom() + kEyebrowGap;
        const double labelHeight = kHeroLabelPx * kLabelLineHeight;
        out.hero = RecapCardLayout::Placed{
            figures[0], QRectF(inset.left(), top, inset.width(), labelHeight),
            QRectF(inset.left(), top + labelHeight + 4, inset.width(), kHeroValuePx * kValueLineHeight)};
    }
    // Holds the top edge of what has been placed so far. Each block sits above it and then moves
    // it up, so a missing signature or grid leaves no hole: the next block just slides down.
    double bottom = inset.bottom();
    if (signature.height() > 0) {
        out.signature = QRectF(inset.left(), bottom - signature.height(), signature.width(), signature.height());
        bottom = out.signature.top();
    }
    // A single cell would say nothing as a grid, so it takes at least two.
    if (recap.cells.size() > 1) {
        // Division rounded up: 31 cells make (31 + 6) / 7 = 5 lines, which are 5 × 12 + 4 × 4 = 76
        // px high.
        const qsizetype lines = (recap.cells.size() + kGridPerLine - 1) / kGridPerLine;
        const double height = lines * kGridSquare + (lines - 1) * kGridGap;
        const double top = bottom - kAfterBlock - height;
        // Filled line by line from the left with a step of 16 px: cell 9 lands in the third column
        // of the second line, 32 px in and 16 px down. The order matches recap.cells, which
        // paintGrid() depends on.
        for (qsizetype i = 0; i < recap.cells.size(); ++i)
            out.gridCells.append(QRectF(inset.left() + (i % kGridPerLine) * (kGridSquare + kGridGap),
                                        top + (i / kGridPerLine) * (kGridSquare + kGridGap), kGridSquare,
                                        kGridSquare));
        bottom = top;
    }
    if (figures.size() >= 2) {
        // The first figure is already the hero, so the row has one less to place, three at most.
        // The width is then divided by that number, so two figures get wider columns than three.
        const qsizetype count = std::min(figures.size() - 1, kRowMax);
        const double column = inset.width() / double(count);
        // The gap is taken off each column's right side to keep neighbouring labels apart.
        const double room = std::max(0.0, column - kRowColumnGap);
        const QFontMetricsF metrics(rowLabelFont());
        // One label that is too wide gives the whole row two lines, 20 px instead of 10, so the
        // values below still stand on one level.
        int lines = 1;
        for (qsizetype i = 1; i <= count; ++i)
            if (metrics.horizontalAdvance(figures[i].label) > room)
                lines = 2;
        const double labelHeight = lines * kRowLabelPx * kRowLabelLineHeight;
        const double valueHeight = kRowValuePx * kRowValueLineHeight;
        // Counted up from the bottom edge: with two label lines the row starts 18 + 17.6 + 3 + 20
        // = 58.6 px above it.
        const double top = bottom - kAfterBlock - valueHeight - 3 - labelHeight;
        for (qsizetype i = 0; i < count; ++i) {
            const double left = inset.left() + i * column;
            out.row.append({figures[i + 1], QRectF(left, top, room, labelHeight),
                            QRectF(left, top + labelHeight + 3, room, valueHeight), lines});
        }
    }
    return out;
}

// ---- painting ----

void RecapCard::paintGrid(QPainter& p, const RecapCardLayout& layout, const Recap& recap)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Bounded by both lists, so a layout without grid cells, as the stack's is, draws nothing
    // here.
    for (qsizetype i = 0; i < layout.gridCells.size() && i < recap.cells.size(); ++i) {
        const std::optional<double> value = recap.cells[i].share;
        // No value and a value of zero look different: 0.1 for none, 0.22 for zero, then 0.57 for
        // a half and 0.92 for a full share. Shares outside 0 to 1 are clamped so the opacity stays
        // in that range.
        p.setBrush(cardWhite(value ? 0.22 + 0.7 * std::clamp(*value, 0.0, 1.0) : 0.1));
        p.drawRoundedRect(layout.gridCells[i], 2, 2);
    }
    p.restore();
}

void RecapCard::paintValue(QPainter& p, const QRectF& box, const QString& text, double size, bool shadowed,
                           bool leftAligned)
{
    // A box without width would make the scale 0, and the shadow sizes below are divided by it.
    if (text.isEmpty() || box.width() <= 0)
        return;
    const QFont font = valueFont(size);
    const QFontMetricsF metrics(font);
    const double advance = metrics.horizontalAdvance(text);
    // Only ever shrinks: a text 300 px wide in a 240 px box is drawn at 0.8, while a narrow one
    // keeps its size.
    const double scale = advance > box.width() ? box.width() / advance : 1.0;
    QPainterPath path;
    // Centred on the box's middle line; the scale keeps that anchor.
    path.addText(QPointF(leftAligned ? 0 : -advance / 2, (metrics.ascent() - metrics.descent()) / 2), font, text);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The origin goes to the left edge or the centre of the box before scaling, so a shrunk value
    // stays against that edge or stays centred.
    p.translate(leftAligned ? box.left() : box.center().x(), box.center().y());
    p.scale(scale, scale);
    if (shadowed)
        fillWithShadow(p, path, Qt::white, cardValueShadow(), QPointF(0, 2 / scale),
                       8 / scale);
    else
        p.fillPath(path, Qt::white);
    p.restore();
}

void RecapCard::paint(QPainter& p, const Recap& recap, const CardBackground& background, quint32 accent,
                      quint32 teal, RecapTemplate layout, bool markShown, CardBackdrop& backdrop)
{
    const QRectF card(0, 0, kWidth, kHeight);
    const RecapCardLayout l = layoutOf(recap, layout, markShown);
    const bool shadowed = shadowedOn(background);
    p.save();
    // Keeps everything within the card's edges, whatever the backdrop or a long text would draw
    // beyond them.
    p.setClipRect(card);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The backdrop covers the card and the mark lies over it, so both have to come before the
    // texts. The backdrop object belongs to the caller, which lets the widget keep one from paint
    // to paint.
    backdrop.paint(p, card, background, accent, teal);
    CardMark(l.markSize).paint(p, l.mark, l.markAlignY);

    const QFont title = cardFont(kEyebrowTitlePx, QFont::Bold, 2.2);
    const QFont range = cardFont(kEyebrowRangePx, QFont::Normal, 0.6);
    const bool stacked = layout == RecapTemplate::stack;
    views::drawLine(p, l.eyebrowTitleRect, l.eyebrowTitle, title, Qt::white,
                    (stacked ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
    views::drawLine(p, l.eyebrowRangeRect, l.eyebrowRange, range, cardWhite(0.6),
                    (stacked ? Qt::AlignHCenter : Qt::AlignRight) | Qt::AlignVCenter);

    if (l.hero) {
        paintLabel(p, l.hero->label, l.hero->figure.label, 0.72, kHeroLabelPx, true);
        paintValue(p, l.hero->value, l.hero->figure.value, kHeroValuePx, shadowed, true);
    }
    for (const auto& placed : l.row) {
        // Two lines is also the most that layoutOf() makes room for.
        views::drawLines(p, placed.label, placed.figure.label, rowLabelFont(), cardWhite(0.62), 2,
                         kRowLabelPx * kRowLabelLineHeight);
        views::drawLine(p, placed.value, placed.figure.value, rowValueFont(), Qt::white);
    }
    for (const auto& placed : l.stack) {
        paintLabel(p, placed.label, placed.figure.label, 0.62, kStackLabelPx, false);
        paintValue(p, placed.value, placed.figure.value, kStackValuePx, shadowed, false);
    }
    paintGrid(p, l, recap);
    if (!l.signature.isEmpty())
        CardSignature(Qt::white).paint(p, l.signature, markShown);
    p.restore();
}

QImage RecapCard::render(const Recap& recap, const CardBackground& background, quint32 accent, quint32 teal,
                         RecapTemplate layout, bool markShown, double pixelRatio)
{
    QImage image = cardCanvas(kWidth, kHeight, pixelRatio);
    // A canvas that could not be made is returned as it is, so callers have to test for a null
    // image.
    if (image.isNull())
        return image;
    CardBackdrop backdrop;
    QPainter p(&image);
    paint(p, recap, background, accent, teal, layout, markShown, backdrop);
    // Ended by hand because the return value is formed before p would be destroyed, and the
    // painter has to be done with the image by then.
    p.end();
    return image;
}

// ---- the widget ----

RecapCard::RecapCard(Recap recap, quint32 accent, quint32 teal, CardBackground background, RecapTemplate layout,
                     QWidget* parent)
    : QWidget(parent), m_recap(std::move(recap)), m_accent(accent), m_teal(teal),
      m_background(std::move(background)), m_template(layout)
{
    setObjectName(s("RecapCard"));
    // The widget is exactly the size of the card's own coordinates, so paint() needs no scaling
    // here.
    setFixedSize(kWidth, kHeight);
    // Leaves the widget's ground unfilled, so a transparent background shows what lies behind it.
    setAttribute(Qt::WA_TranslucentBackground);
}

void RecapCard::setRecap(Recap recap)
{
    // Repaints without comparing, unlike the two setters below, which return early when nothing
    // changes.
    m_recap = std::move(recap);
    update();
}

void RecapCard::setBackground(CardBackground background)
{
    if (background == m_background)
        return;
    m_background = std::move(background);
    update();
}

void RecapCard::setTemplate(RecapTemplate layout)
{
    if (layout == m_template)
        return;
    m_template = layout;
    update();
}

void RecapCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Whether the mark shows is asked of the scope at each paint instead of being stored. Nothing
    // here repaints when that answer changes; it takes effect with the next paint.
    paint(p, m_recap, m_background, m_accent, m_teal, m_template, CardMarkScope::shownOf(this), m_backdrop);
}

} // namespace tavrin::widgets
