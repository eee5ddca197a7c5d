#pragma once

// The keyboard-first sheets that open over the app (quick capture, focus
// templates, the day plan, the command palette, the link graph and the
// shortcut sheet). The views that draw them register an opener each; a sheet
// without one opens nothing.

#include <QString>

#include <functional>

class QWidget;

namespace tavrin::widgets {

enum class Sheet { quickCapture, focusTemplates, dayPlan, commandPalette, linkGraph, shortcutSheet };

using SheetOpener = std::function<void(QWidget* context)>;

// Replaces the opener of that sheet (null removes it); the previous one.
SheetOpener setSheetOpener(Sheet sheet, SheetOpener opener);
// Opens the sheet over the context; false when no opener is registered.
bool showSheet(Sheet sheet, QWidget* context);

} // namespace tavrin::widgets
