/*
 * Turns a task into display values and paints them as the card. TaskFlexContent::of settles every
 * text, figure and cell up front, so painting needs no task. The widget's paintEvent and the
 * off-screen render both end in the static paint, which keeps the screen and the saved picture
 * alike. The widget passes its own CardBackdrop, while render makes a fresh one for each picture.
 * Layout runs from two ends: the header and title go down from the top inset, and the signature,
 * cells and hero go up from the bottom one.
 */
#include "widgets/share/task_flex_card.h"

#include "models/tasks/task_block_x.h"
#include "models/time/formatting.h"
#include "theme/app_theme.h"
#include "widgets/share/card_paint.h"
#include "widgets/share/card_signature.h"
#include "widgets/views/view_cells.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tavrin::widgets {

using models::TaskFlexHeroKind;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }


constexpr double kHeaderPx = 13;
constexpr double kDatePx = 11;
constexpr double kHeaderHeight = 18;
constexpr double kTitlePx = 20;
constexpr double kTitleLineHeight = 1.15;
constexpr double kFigurePx = 56;
constexpr double kFigureLineHeight = 0.95;
constexpr double kUnitPx = 15;
constexpr double kSubtitlePx = 13;
constexpr double kSubtitleHeight = 17;
constexpr double kStarPx = 28;
constexpr double kCellValuePx = 15;
constexpr double kCellLabelPx = 10;
constexpr double kCellValueHeight = 19;
constexpr double kCellLabelHeight = 13;

constexpr qint64 kMicrosPerMinute = 60'000'000;
constexpr qint64 kMicrosPerHour = 3'600'000'000;

// Letter spacing is in absolute pixels and may be negative to tighten the text; 0 leaves the
// font's own spacing alone.
QFont cardFont(double px, QFont::Weight weight, double spacing = 0)
{
    QFont font = theme::AppTheme::bodyFont(px);
    font.setWeight(weight);
    if (spacing != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return font;
}

QString priorityText(models::TaskPriority priority)
{
    switch (priority) {
    case models::TaskPriority::low:
        return s("Low priority");
    case models::TaskPriority::medium:
        return s("Medium priority");
    case models::TaskPriority::high:
        return s("High priority");
    case models::TaskPriority::anyhow:
        return s("Anyhow — no matter what");
    case models::TaskPriority::none:
        // No priority gives an empty string, which TaskFlexContent::of reads as "add no cell".
        break;
    }
    return {};
}

// A five-pointed star in box, filled or drawn as an outline.
void paintStar(QPainter& p, const QRectF& box, bool filled)
{
    QPainterPath star;
    const QPointF c = box.center();
    const double outer = box.width() * 0.46;
    const double inner = outer * 0.45;
    for (int i = 0; i < 10; ++i) {
        // Starts at -90 degrees, which points up because y grows downwards, and moves 36 degrees a
        // step. Even steps lie on the outer radius and odd ones on the inner: a 28 px box gives
        // 12.88 and about 5.8 px.
        const double angle = -M_PI / 2 + i * M_PI / 5;
        const double r = i % 2 == 0 ? outer : inner;
        const QPointF point = c + QPointF(std::cos(angle) * r, std::sin(angle) * r);
        if (i == 0)
            star.moveTo(point);
        else
            star.lineTo(point);
    }
    star.closeSubpath();
    if (filled) {
        p.fillPath(star, Qt::white);
    } else {
        // The outline's width follows the box, so a smaller star keeps its proportions: 1.96 px
        // for a 28 px box.
        QPen pen(Qt::white, box.width() * 0.07);
        pen.setJoinStyle(Qt::RoundJoin);
        p.strokePath(star, pen);
    }
}

// Tells whether the big figure needs a shadow: over a photo or a transparent ground, what lies
// behind the white glyphs isn't known in advance.
bool shadowed(const CardBackground& background)
{
    return isBackground<CardPhotoBackground>(background) || isBackground<CardTransparentBackground>(background);
}

} // namespace

// Builds the values in a fixed order: date, icon, title, hero, then cells. The cells depend on the
// hero, so it must be chosen before them.
TaskFlexContent TaskFlexContent::of(const data::TaskBlock& task)
{
    TaskFlexContent c;
    if (const std::optional<DateTime> done = models::TaskBlockX::completedAt(task))
        c.date = models::formatDate(*done);
    if (task.icon && !task.icon->trimmed().isEmpty())
        c.icon = task.icon;
    QString title = task.title.trimmed();
    // Line breaks become spaces so that the title wraps by width alone; a "\r\n" pair leaves two
    // spaces.
    title.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    c.title = title.isEmpty() ? s("Untitled") : title;
    c.hero = models::TaskBlockX::flexHeroKind(task);
    switch (c.hero) {
    case TaskFlexHeroKind::duration: {
        const qint64 us = models::TaskBlockX::actualDuration(task).inMicroseconds();
        // Whole units, rounded down: 59 min 59 s shows "59 min", and 90 minutes is 5,400,000,000 /
        // 3,600,000,000 = "1 hour". The minutes beyond a full hour are dropped.
        const qint64 hours = us / kMicrosPerHour;
        if (hours < 1) {
            c.figure = QString::number(us / kMicrosPerMinute);
            c.unit = s("min");
        } else {
            c.figure = QString::number(hours);
            c.unit = hours == 1 ? s("hour") : s("hours");
        }
        c.subtitle = s("spent on this");
        break;
    }
    case TaskFlexHeroKind::rating:
        // A missing rating counts as no stars. The clamp comes before the cast to int, so an
        // outsized stored value cannot overflow it.
        c.stars = int(std::clamp<qint64>(task.rating.value_or(0), 0, 5));
        break;
    case TaskFlexHeroKind::done:
        c.figure = s("✓");
        c.unit = s("done");
        break;
    }
    // When the rating is the hero, the stars already show it, so it gets no cell of its own.
    if (c.hero != TaskFlexHeroKind::rating && task.rating)
        c.cells.append({QString::number(*task.rating) + s("/5"), s("rating")});
    const QString priority = priorityText(models::TaskBlockX::taskPriority(task));
    if (!priority.isEmpty())
        c.cells.append({priority, QString()});
    if (c.cells.size() > 3)
        c.cells.resize(3);
    return c;
}

// The content is read from m_task and not from the parameter, which has been moved from by then.
// This relies on m_task being declared before m_content, since members are initialised in
// declaration order.
TaskFlexCard::TaskFlexCard(data::TaskBlock task, CardBackground background, quint32 accent, quint32 teal,
                           QWidget* parent)
    : QWidget(parent), m_task(std::move(task)), m_content(TaskFlexContent::of(m_task)),
      m_background(std::move(background)), m_accent(accent), m_teal(teal)
{
    setObjectName(s("TaskFlexCard"));
    setFixedSize(kWidth, kHeight);
    setAttribute(Qt::WA_TranslucentBackground);
}

void TaskFlexCard::setBackground(CardBackground background)
{
    // An equal ground costs no repaint.
    if (background == m_background)
        return;
    m_background = std::move(background);
    update();
}

void TaskFlexCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintCard(p, CardMarkScope::shownOf(this));
}

QImage TaskFlexCard::capture(bool markShown, double pixelRatio) const
{
    return render(m_content, m_background, m_accent, m_teal, markShown, pixelRatio);
}

QImage TaskFlexCard::render(const TaskFlexContent& content, const CardBackground& background, quint32 accent,
                            quint32 teal, bool markShown, double pixelRatio)
{
    // A null canvas goes back unpainted, and callers have to check for it.
    QImage image = cardCanvas(kWidth, kHeight, pixelRatio);
    if (image.isNull())
        return image;
    // A local backdrop keeps this call apart from the widget's m_backdrop, which belongs to the UI
    // thread's painting.
    CardBackdrop backdrop;
    QPainter p(&image);
    paint(p, content, background, accent, teal, markShown, backdrop);
    // Painting ends before the image is handed on, because a painter must not outlive its device.
    p.end();
    return image;
}

void TaskFlexCard::paintCard(QPainter& p, bool markShown)
{
    paint(p, m_content, m_background, m_accent, m_teal, markShown, m_backdrop);
}

void TaskFlexCard::paint(QPainter& p, const TaskFlexContent& c, const CardBackground& background, quint32 accent,
                         quint32 teal, bool markShown, CardBackdrop& backdrop)
{
    const QRectF card(0, 0, kWidth, kHeight);
    // Pairs with the restore at the end, so the clip, hints, font and pen set here don't leak into
    // the caller's painter.
    p.save();
    p.setClipRect(card);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    backdrop.paint(p, card, background, accent, teal);
    // Painted after the ground and before the texts, so the texts lie over it.
    CardMark(kCardMarkSize).paint(p, card, kCardMarkAlign);

    const QRectF inset = card.adjusted(kCardInsetX, kCardInsetTop, -kCardInsetX, -kCardInsetBottom);

    // The top group: the header, 20 px, the title line.
    const QFont header = cardFont(kHeaderPx, QFont::Bold, 1.4);
    p.setFont(header);
    p.setPen(Qt::white);
    p.drawText(QRectF(inset.left(), inset.top(), inset.width(), kHeaderHeight),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, s("COMPLETED"));
    // The date shares the header's box and is aligned to its right edge, so an empty one moves
    // nothing.
    if (!c.date.isEmpty()) {
        p.setFont(cardFont(kDatePx, QFont::Medium));
        p.setPen(cardWhite(0.75));
        p.drawText(QRectF(inset.left(), inset.top(), inset.width(), kHeaderHeight),
                   Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, c.date);
    }
    const double titleTop = inset.top() + kHeaderHeight + 20;
    const double line = kTitlePx * kTitleLineHeight;
    const QFont titleFont = cardFont(kTitlePx, QFont::Bold);
    double titleLeft = inset.left();
    {
        // Measure the title's lines first so the icon centres on them.
        const QFontMetricsF metrics(titleFont);
        const double room = inset.right() - titleLeft;
        // An estimate from the unwrapped width, with 28 px less room when there is an icon. It
        // sets the height the icon is centred in: 20 * 1.15 = 23 px for one line, 46 px for two.
        const int lines = metrics.horizontalAdvance(c.title) > room - (c.icon ? 28 : 0) ? 2 : 1;
        const double rowHeight = lines * line;
        if (c.icon) {
            const QFont iconFont = cardFont(kTitlePx, QFont::Normal);
            const double iconWidth = QFontMetricsF(iconFont).horizontalAdvance(*c.icon);
            p.setFont(iconFont);
            p.setPen(Qt::white);
            p.drawText(QRectF(titleLeft, titleTop, iconWidth + 2, rowHeight),
                       Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, *c.icon);
            titleLeft += iconWidth + 8;
        }
        // The title's box has the height of two lines in either case and starts at titleTop, so a
        // short title stays at the top. The icon has already moved titleLeft by its width and 8
        // px.
        views::drawLines(p, QRectF(titleLeft, titleTop, inset.right() - titleLeft, 2 * line), c.title, titleFont,
                         Qt::white, 2, line);
    }

    // The bottom group from the foot up: the signature, 20 px, the small
    // figures, 18 px, the big one.
    const CardSignature signature(Qt::white);
    const QSizeF signatureSize = signature.size(markShown);
    // The foot of the space still free. Each block below draws upwards from it and then lowers its
    // value, so the order of the blocks is their order from the foot up.
    double bottom = inset.bottom();
    if (signatureSize.height() > 0) {
        signature.paint(p, QRectF(inset.left(), bottom - signatureSize.height(), inset.width(), signatureSize.height()),
                        markShown);
        bottom -= signatureSize.height();
    }
    // Taken off even when the signature has no height, so the cells then stand 20 px above the
    // inset's foot.
    bottom -= 20;
    if (!c.cells.isEmpty()) {
        // One labelled cell gives the whole row the label's height, so the values share a line. A
        // rating beside a priority makes the row 19 + 13 = 32 px high; a priority alone makes it
        // 19 px.
        const bool labelled = std::any_of(c.cells.begin(), c.cells.end(), [](const auto& cell) { return !cell.label.isEmpty(); });
        const double height = kCellValueHeight + (labelled ? kCellLabelHeight : 0);
        const double top = bottom - height;
        const double each = inset.width() / c.cells.size();
        const QFont valueFont = cardFont(kCellValuePx, QFont::Bold);
        const QFont labelFont = cardFont(kCellLabelPx, QFont::Medium);
        for (qsizetype i = 0; i < c.cells.size(); ++i) {
            // Equal columns, each giving up 20 px on its right as the gap to the next. The max
            // keeps a narrow column from getting a negative width.
            const QRectF cell(inset.left() + i * each, top, std::max(0.0, each - 20), height);
            views::drawLine(p, QRectF(cell.left(), cell.top(), cell.width(), kCellValueHeight), c.cells[i].value,
                            valueFont, Qt::white);
            if (!c.cells[i].label.isEmpty())
                views::drawLine(p, QRectF(cell.left(), cell.top() + kCellValueHeight, cell.width(), kCellLabelHeight),
                                c.cells[i].label, labelFont, cardWhite(0.75));
        }
        bottom = top;
    }
    bottom -= 18;

    if (c.hero == TaskFlexHeroKind::rating) {
        // Five stars, scaled down (never up) to the width, from the left.
        const double row = 5 * kStarPx;
        // The row is 5 * 28 = 140 px at full size, so it shrinks when the inset is narrower than
        // that.
        const double scale = std::min(1.0, inset.width() / row);
        const double size = kStarPx * scale;
        // i counts from 1 so that it compares directly with the star count: with 3 stars, the
        // first three are filled and two are outlined.
        for (int i = 1; i <= 5; ++i)
            paintStar(p, QRectF(inset.left() + (i - 1) * size, bottom - size, size, size), i <= c.stars);
    } else {
        double heroBottom = bottom;
        if (!c.subtitle.isEmpty()) {
            views::drawLine(p, QRectF(inset.left(), bottom - kSubtitleHeight, inset.width(), kSubtitleHeight),
                            c.subtitle, cardFont(kSubtitlePx, QFont::Medium), cardWhite(0.8));
            // Lifts the figure above the subtitle; without one, the figure stands on the foot
            // itself.
            heroBottom -= kSubtitleHeight;
        }
        const QFont figureFont = cardFont(kFigurePx, QFont::ExtraBold, -1.2);
        const QFont unitFont = cardFont(kUnitPx, QFont::Bold);
        const QFontMetricsF figureMetrics(figureFont);
        const QFontMetricsF unitMetrics(unitFont);
        const double figureWidth = figureMetrics.horizontalAdvance(c.figure);
        const double unitWidth = unitMetrics.horizontalAdvance(c.unit);
        const double rowWidth = figureWidth + 5 + unitWidth;
        const double rowHeight = kFigurePx * kFigureLineHeight;
        // The figure, a 5 px gap and the unit shrink together when they are wider than the inset.
        const double scale = rowWidth > inset.width() ? inset.width() / rowWidth : 1.0;
        p.save();
        // The origin moves to the row's left foot before scaling, so a shrunk row keeps its left
        // edge and foot in place.
        p.translate(inset.left(), heroBottom);
        p.scale(scale, scale);
        // The figure's glyphs sit on the row's foot, as a tight line box does.
        const double figureBaseline = -(rowHeight - figureMetrics.ascent() - figureMetrics.descent()) / 2 -
                                      figureMetrics.descent();
        // As a path, the same outline serves both the shadowed and the plain fill.
        QPainterPath figure;
        figure.addText(QPointF(0, figureBaseline), figureFont, c.figure);
        if (shadowed(background))
            fillWithShadow(p, figure, Qt::white, cardValueShadow(), QPointF(0, 2), 8);
        else
            p.fillPath(figure, Qt::white);
        p.setFont(unitFont);
        p.setPen(cardWhite(0.9));
        // Sets the bottom of the unit's descent 9 px above the row's foot.
        p.drawText(QPointF(figureWidth + 5, -9 - unitMetrics.descent()), c.unit);
        p.restore();
    }
    p.restore();
}

} // namespace tavrin::widgets
