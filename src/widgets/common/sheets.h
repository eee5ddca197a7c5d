#pragma once

// The sheets and dialogs that open over the app (quick capture, focus
// templates, the day plan, the command palette, the link graph, the
// shortcut sheet, files, the recap, voice capture, the quotes dialog, the
// energy review, the rewards, the calendar and notes imports and the ambient
// photo or video). The views that draw them register an opener each; a
// sheet without one opens nothing.

#include <QString>

#include <functional>

class QWidget;

namespace tavrin::data {
struct TaskBlock;
}

namespace tavrin::widgets {

enum class Sheet {
    quickCapture,
    focusTemplates,
    dayPlan,
    commandPalette,
    linkGraph,
    shortcutSheet,
    files,
    recap,
    voiceCapture,
    quotes,
    energyReview,
    rewards,
    calendarImport,
    notesImport,
    ambientScene,
};

using SheetOpener = std::function<void(QWidget* context)>;

// Replaces the opener of that sheet (null removes it); the previous one.
SheetOpener setSheetOpener(Sheet sheet, SheetOpener opener);
// Whether an opener is registered (a control for a sheet without one is
// drawn disabled).
bool hasSheetOpener(Sheet sheet);
// Opens the sheet over the context; false when no opener is registered.
bool showSheet(Sheet sheet, QWidget* context);

// The adaptive review of one task (the review button of a task under spaced
// review opens it); the same seam for a sheet that needs its task.
using AdaptiveReviewOpener = std::function<void(QWidget* context, const data::TaskBlock& task)>;
AdaptiveReviewOpener setAdaptiveReviewOpener(AdaptiveReviewOpener opener);
bool hasAdaptiveReviewOpener();
bool showAdaptiveReviewOf(QWidget* context, const data::TaskBlock& task);

} // namespace tavrin::widgets
