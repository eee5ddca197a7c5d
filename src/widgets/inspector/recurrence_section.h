#pragma once

// How a repeating task has gone: a strip of squares for the last 30
// instances of its family with the done and missed counts, and seven bars
// of how often it gets done on each weekday.

#include "widgets/inspector/painted_section.h"

namespace tavrin::widgets::inspector {

// "20 done · 5 missed of 37".
QString familyCounts(const QList<data::TaskBlock>& family);
// "May 20 · done".
QString dayCellTooltip(const data::TaskBlock& instance);
// The first weekday holding the highest ratio; none when every ratio is 0.
std::optional<int> bestWeekday(const QList<double>& ratios);
// One weekday bar in its box (the 34 px tall area above the label).
void paintDayBar(QPainter& p, const QRectF& box, double ratio, bool best, const theme::TavrixColors& c);
QString dayBarTooltip(double ratio);

class RecurrenceSection : public PaintedSection {
    Q_OBJECT

public:
    explicit RecurrenceSection(const SectionContext& context, QWidget* parent = nullptr);

    const QList<data::TaskBlock>& family() const { return m_family; }
    // The ids of the squares shown, in order.
    QStringList squareIds() const;
    bool showsHistory() const { return m_family.size() >= 2; }
    bool showsPattern() const;
    QString countsText() const { return familyCounts(m_family); }

protected:
    void pull() override;
    double layOut(double width) override;
    bool redrawsFor(const SectionContext& previous) const override { return !sameFrame(previous); }

private:
    QList<data::TaskBlock> m_family;
    std::optional<QList<double>> m_pattern;
};

} // namespace tavrin::widgets::inspector
