#include "theme/palettes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <numeric>

namespace tavrin::theme {

quint32 ChartPalette::slot(int i, bool dark)
{
    static constexpr std::array<quint32, 8> darkList{0xFF3987E5, 0xFFD95926, 0xFF199E70, 0xFFC98500,
                                                     0xFFD55181, 0xFF008300, 0xFF9085E9, 0xFFE66767};
    static constexpr std::array<quint32, 8> lightList{0xFF2A78D6, 0xFFEB6834, 0xFF1BAF7A, 0xFFEDA100,
                                                      0xFFE87BA4, 0xFF008300, 0xFF4A3AA7, 0xFFE34948};
    const int k = std::clamp(i, 0, 7);
    return dark ? darkList[k] : lightList[k];
}

quint32 gameColorFor(int i)
{
    static constexpr std::array<quint32, 8> colors{0xFFFF5C7A, 0xFFFF9F43, 0xFFFFD93D, 0xFF6BCB77,
                                                   0xFF4D96FF, 0xFFB388FF, 0xFFFF6EC7, 0xFF2EC4B6};
    // Widened first, so the lowest int has an absolute value too.
    return colors[std::size_t(std::llabs(static_cast<long long>(i)) % 8)];
}

QList<models::PageBlockBar> foldToSlots(const QList<models::PageBlockBar>& bars)
{
    QList<models::PageBlockBar> positive;
    for (const auto& bar : bars)
        if (bar.value > 0) // NaN fails too
            positive.append(bar);
    if (positive.size() <= 8)
        return positive;
    std::vector<int> order(positive.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return positive[a].value > positive[b].value; });
    std::vector<bool> kept(positive.size(), false);
    for (int k = 0; k < 7; ++k)
        kept[order[k]] = true;
    QList<models::PageBlockBar> out;
    double other = 0;
    for (int i = 0; i < positive.size(); ++i) {
        if (kept[i])
            out.append(positive[i]);
        else
            other += positive[i].value;
    }
    out.append(models::PageBlockBar{QStringLiteral("Other"), other});
    return out;
}

} // namespace tavrin::theme
