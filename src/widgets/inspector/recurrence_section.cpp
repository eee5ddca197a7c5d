/*
 * Draws how a repeating task has gone: a square for each of the last instances of its family, then
 * a bar per weekday. pull reads both data sets from providers into m_family and m_pattern, and
 * layOut turns them into paint steps and hits, so pull has to run first; the base class sees to
 * that on a refresh. The free functions work out the counts, words, colours and bar heights.
 * Tapping a square selects that instance and centres the timeline on its start.
 */
#include "widgets/inspector/recurrence_section.h"

#include "models/tasks/task_block_x.h"
#include "models/time/formatting.h"
#include "state/workspace/task_streams.h"
#include "state/workspace/timeline_viewport.h"
#include "state/workspace/workspace_state.h"
#include "widgets/inspector/inspector_fonts.h"

#include <QPainter>
#include <QPointer>

#include <algorithm>

#include <cmath>

namespace tavrin::widgets::inspector {

namespace X = models::TaskBlockX;
using data::TaskBlock;
using models::BlockState;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

constexpr int kSquares = 30;
constexpr double kSquare = 18;
constexpr double kSquareGap = 3;
// Holds the tallest bar paintDayBar draws, 4 + 30 px, so the two have to change together.
constexpr double kBarBox = 34;

quint32 fillOf(BlockState state, const theme::TavrixColors& c)
{
    switch (state) {
    case BlockState::completed:
        return 0xFF34D399;
    case BlockState::missed:
        return 0xFFEF4A6E;
    case BlockState::partial:
        return 0xFFF5A623;
    case BlockState::cancelled:
        return c.border;
    case BlockState::upcoming:
    case BlockState::active:
        break;
    }
    return c.surface;
}

QString wordOf(BlockState state)
{
    switch (state) {
    case BlockState::completed:
        return s("done");
    case BlockState::missed:
        return s("missed");
    case BlockState::partial:
        return s("partly done");
    case BlockState::cancelled:
        return s("cancelled");
    case BlockState::upcoming:
    case BlockState::active:
        break;
    }
    return s("still to come");
}

QFont capsFont()
{
    QFont f = px(10, QFont::DemiBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    return f;
}

} // namespace

QString familyCounts(const QList<TaskBlock>& family)
{
    int done = 0;
    int missed = 0;
    for (const TaskBlock& t : family) {
        const BlockState state = X::blockState(t);
        // The bools add 0 or 1. Partly done, cancelled and coming instances count only in the
        // total: three done, one missed and one still to come give 3 done, 1 missed of 5.
        done += state == BlockState::completed;
        missed += state == BlockState::missed;
    }
    return QString::number(done) + s(" done \u00B7 ") + QString::number(missed) + s(" missed of ")
        + QString::number(family.size());
}

QString dayCellTooltip(const TaskBlock& instance)
{
    return models::formatDate(instance.start) + s(" \u00B7 ") + wordOf(X::blockState(instance));
}

std::optional<int> bestWeekday(const QList<double>& ratios)
{
    std::optional<int> best;
    for (int i = 0; i < ratios.size(); ++i) {
        // Strictly greater, so the earliest day wins a tie: 0.5, 0.8, 0.8 gives index 1.
        if (!best || ratios[i] > ratios[*best])
            best = i;
    }
    if (!best || ratios[*best] <= 0)
        return std::nullopt;
    return best;
}

QString dayBarTooltip(double ratio)
{
    if (ratio <= 0)
        return s("nothing resolved on this day");
    return QString::number(std::lround(ratio * 100)) + s("% done");
}

void paintDayBar(QPainter& p, const QRectF& box, double ratio, bool best, const theme::TavrixColors& c)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // A ratio of zero or less keeps a 2 px stub. Otherwise 0.5 gives 19 px and 1 gives 34; higher
    // ratios are capped there.
    const double h = ratio <= 0 ? 2 : 4 + 30 * std::min(1.0, ratio);
    const QColor color = ratio <= 0 ? theme::color(c.border)
                                    : best ? theme::color(c.success) : theme::withOpacity(c.accent, 0.55);
    p.setBrush(color);
    p.drawRoundedRect(QRectF(box.left(), box.bottom() - h, box.width(), h), 2, 2);
    p.restore();
}

RecurrenceSection::RecurrenceSection(const SectionContext& context, QWidget* parent) : PaintedSection(context, parent)
{
    setObjectName(s("RecurrenceSection"));
}

void RecurrenceSection::pull()
{
    const QString id = context().task.id;
    const AsyncValue<QList<TaskBlock>> family = watch(state::recurrenceFamilyProvider(id));
    // No value means an empty family rather than the one read before, which could belong to
    // another task.
    m_family = family.hasValue() ? family.value() : QList<TaskBlock>();
    const AsyncValue<QList<double>> pattern = watch(state::weekdayPatternProvider(id));
    m_pattern.reset();
    if (pattern.hasValue())
        m_pattern = pattern.value();
}

bool RecurrenceSection::showsPattern() const
{
    // layOut indexes ratios 0 to 6, so any other size hides the bars, as does a week of zeros.
    return m_pattern && m_pattern->size() == 7 && std::any_of(m_pattern->begin(), m_pattern->end(), [](double r) { return r != 0; });
}

QStringList RecurrenceSection::squareIds() const
{
    QStringList out;
    if (!showsHistory())
        return out;
    // Starts at the last 30: a family of 42 begins at index 12, one of 5 at 0, as the signed
    // subtraction may go below zero. layOut walks the same range, and the two must agree for the
    // ids to match the squares.
    for (qsizetype i = std::max<qsizetype>(0, m_family.size() - kSquares); i < m_family.size(); ++i)
        out.append(m_family[i].id);
    return out;
}

double RecurrenceSection::layOut(double w)
{
    const theme::TavrixColors& c = colors();
    QPointer<RecurrenceSection> self(this);
    double y = 0;
    bool any = false;
    if (showsHistory()) {
        any = true;
        const QRectF header(0, y, w, 16);
        const QString counts = familyCounts(m_family);
        paintWith([header, counts, c](QPainter& p) {
            p.setFont(capsFont());
            p.setPen(theme::color(c.textMuted));
            p.drawText(header, Qt::AlignLeft | Qt::AlignVCenter, s("HOW IT HAS GONE"));
            p.setFont(px(11));
            p.drawText(header, Qt::AlignRight | Qt::AlignVCenter, counts);
        });
        y += 16 + 6;
        double x = 0;
        const QString shownId = context().task.id;
        for (qsizetype i = std::max<qsizetype>(0, m_family.size() - kSquares); i < m_family.size(); ++i) {
            const TaskBlock& t = m_family[i];
            // At a width of 100 the squares start at 0, 21, 42 and 63; the next would end at 102
            // and wraps. Testing x > 0 keeps the first square of a row in place even when the
            // width is below 18.
            if (x > 0 && x + kSquare > w) {
                x = 0;
                y += kSquare + kSquareGap;
            }
            const QRectF square(x, y, kSquare, kSquare);
            const bool self_ = t.id == shownId;
            const quint32 fill = fillOf(X::blockState(t), c);
            paintWith([square, self_, fill, c](QPainter& p) {
                p.setBrush(QColor::fromRgba(fill));
                const double b = self_ ? 1.6 : 1;
                p.setPen(QPen(self_ ? theme::color(c.highlight) : theme::withOpacity(c.border, 0.6), b));
                p.drawRoundedRect(square.adjusted(b / 2, b / 2, -b / 2, -b / 2), 4, 4);
            }, square);
            // Copies, since t refers into m_family, which the next pull replaces.
            const QString id = t.id;
            const DateTime start = t.start;
            addHit(s("day:") + id, square, dayCellTooltip(t), [self, id, start] {
                if (!self || !self->container())
                    return;
                ProviderContainer& box = *self->container();
                box.read(state::selectionProvider.notifier()).selectOnly(id);
                box.read(state::timelineViewportProvider.notifier()).centerOn(start);
            });
            x += kSquare + kSquareGap;
        }
        // The last row adds its height here, because y moves in the loop only when a square wraps.
        y += kSquare + 18;
    }
    if (showsPattern()) {
        any = true;
        const QList<double> ratios = *m_pattern;
        const std::optional<int> best = bestWeekday(ratios);
        y += 2;
        paintWith([y, w, c](QPainter& p) {
            p.setFont(capsFont());
            p.setPen(theme::color(c.textMuted));
            p.drawText(QRectF(0, y, w, 14), Qt::AlignLeft | Qt::AlignVCenter, s("BY WEEKDAY"));
        });
        y += 14 + 6;
        // A width of 280 gives slots of 40 with 36 px bars, 4 px apart.
        const double slot = w / 7;
        static const char* const letters[] = {"M", "T", "W", "T", "F", "S", "S"};
        for (int d = 0; d < 7; ++d) {
            const QRectF box(d * slot + 2, y, slot - 4, kBarBox);
            const QRectF label(d * slot, y + kBarBox + 4, slot, 14);
            // An empty best equals no index, so then no bar is marked.
            const bool isBest = best == d;
            const double ratio = ratios[d];
            paintWith([box, label, ratio, isBest, letter = s(letters[d]), c](QPainter& p) {
                paintDayBar(p, box, ratio, isBest, c);
                p.setFont(px(10, isBest ? QFont::Bold : QFont::Medium));
                p.setPen(theme::color(isBest ? c.success : c.textMuted));
                p.drawText(label, Qt::AlignCenter, letter);
            });
            // The hit covers the full bar box and the letter, so a short bar is easy to reach;
            // with no tap it only shows its tooltip.
            addHit(s("weekday:") + QString::number(d), box.united(label), dayBarTooltip(ratio), {});
        }
        y += kBarBox + 4 + 14;
    }
    // With neither part shown the section takes no height at all.
    return any ? y + 16 : 0;
}

} // namespace tavrin::widgets::inspector
