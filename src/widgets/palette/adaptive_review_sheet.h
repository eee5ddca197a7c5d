#pragma once

// The adaptive review: grades one repetition of a task with spaced review.
// A grade completes the task and schedules its next occurrence further out
// the better it went; the sheet can also switch spacing off for the task.

#include "data/tables.h"
#include "models/habits/habit_progress.h"
#include "widgets/palette/palette_shell.h"
#include "widgets/palette/sheet_body.h"

namespace tavrin::widgets::palette {

class AdaptiveReviewSheet : public PaletteSheet {
    Q_OBJECT

public:
    AdaptiveReviewSheet(QWidget* context, data::TaskBlock task);

    SheetBody* body() const { return m_body; }
    const data::TaskBlock& task() const { return m_task; }
    // Both close the sheet once the repository answers, if it is still open.
    void grade(models::AdaptiveGrade grade);
    void turnOff();

private:
    double layOut(SheetBody& body, double width);
    Task<void> runGrade(models::AdaptiveGrade grade);
    Task<void> runTurnOff();

    data::TaskBlock m_task;
    SheetBody* m_body;
};

Task<void> showAdaptiveReview(QWidget* context, data::TaskBlock task);

} // namespace tavrin::widgets::palette
