/*
 * Picks one of eight chart colours by slot and reduces a bar list to at most eight bars, so that a
 * slot per bar is enough.
 */
#include "models/pages/chart_palette.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <vector>

namespace tavrin::models {

quint32 ChartPalette::slot(int i, bool dark)
{
    static constexpr std::array<quint32, 8> darkList{0xFF3987E5, 0xFFD95926, 0xFF199E70, 0xFFC98500,
                                                     0xFFD55181, 0xFF008300, 0xFF9085E9, 0xFFE66767};
    static constexpr std::array<quint32, 8> lightList{0xFF2A78D6, 0xFFEB6834, 0xFF1BAF7A, 0xFFEDA100,
                                                      0xFFE87BA4, 0xFF008300, 0xFF4A3AA7, 0xFFE34948};
    const int k = std::clamp(i, 0, 7);
    return dark ? darkList[k] : lightList[k];
}

QList<PageBlockBar> foldToSlots(const QList<PageBlockBar>& bars)
{
    QList<PageBlockBar> positive;
    for (const auto& bar : bars)
        if (bar.value > 0) // NaN fails too
            positive.append(bar);
    // Up to eight bars fit as they are; from nine on, seven are kept to leave the eighth place for
    // "Other".
    if (positive.size() <= 8)
        return positive;
    std::vector<int> order(positive.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return positive[a].value > positive[b].value; });
    // Ranking works on positions, so the kept bars can come out in input order. For values 9, 1,
    // 8, 2, 7, 3, 6, 4, 5 the 1 and the 2 fall out and "Other" is 3.
    std::vector<bool> kept(positive.size(), false);
    for (int k = 0; k < 7; ++k)
        kept[order[k]] = true;
    QList<PageBlockBar> out;
    double other = 0;
    for (int i = 0; i < positive.size(); ++i) {
        if (kept[i])
            out.append(positive[i]);
        else
            other += positive[i].value;
    }
    out.append(PageBlockBar{QStringLiteral("Other"), other});
    return out;
}

} // namespace tavrin::models
