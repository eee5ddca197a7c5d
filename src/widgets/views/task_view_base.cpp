/*
 * Refreshes the colours and text scale that a task view paints with, and ties four view names to
 * factories. Each factory builds its widget under the parent it is handed.
 */
#include "widgets/views/task_view_base.h"

#include "theme/app_colors.h"
#include "widgets/common/named_views.h"
#include "widgets/views/board_view.h"
#include "widgets/views/gallery_view.h"
#include "widgets/views/month_view.h"
#include "widgets/views/task_table_view.h"

namespace tavrin::widgets::views {

TaskViewBase::TaskViewBase(QWidget* parent) : ConsumerWidget(parent) {}

void TaskViewBase::readLook()
{
    // Both values are fetched afresh on each call, so m_look is only as recent as the last
    // readLook().
    m_look.colors = watch(theme::appColorsProvider);
    m_look.scale = theme::textScaleOf(this);
}

void registerTaskViews()
{
    // None of the four factories looks at its ViewArgs, so a view starts with nothing but its
    // parent.
    registerView(QStringLiteral("BoardView"), [](const ViewArgs&, QWidget* parent) { return new BoardView(parent); });
    registerView(QStringLiteral("GalleryView"),
                 [](const ViewArgs&, QWidget* parent) { return new GalleryView(parent); });
    registerView(QStringLiteral("MonthView"), [](const ViewArgs&, QWidget* parent) { return new MonthView(parent); });
    registerView(QStringLiteral("TaskTableView"),
                 [](const ViewArgs&, QWidget* parent) { return new TaskTableView(parent); });
}

} // namespace tavrin::widgets::views
