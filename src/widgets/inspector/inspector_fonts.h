#pragma once

// The inspector's text, set by pixel size as its layouts measure it.

#include <QFont>

#include <algorithm>
#include <cmath>

namespace tavrin::widgets::inspector {

inline QFont px(double size, int weight = QFont::Normal)
{
    QFont f;
    f.setPixelSize(std::max(1, int(std::lround(size))));
    f.setWeight(QFont::Weight(weight));
    return f;
}

} // namespace tavrin::widgets::inspector
