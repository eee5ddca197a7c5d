#pragma once

// What the canvas section's sources share beside its class: the zoom chip's
// measure, which its read-outs and its painting must agree on.

#include "widgets/inspector/inspector_fonts.h"

#include <QFont>

namespace tavrin::widgets::canvas_section {

constexpr double kChipHeight = 24;

inline QFont chipFont() { return inspector::px(11, QFont::DemiBold); }

} // namespace tavrin::widgets::canvas_section
