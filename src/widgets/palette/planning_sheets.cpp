/*
 * Ties the planning and review sheets to the functions that show them. Five openers are filed
 * under a Sheet value; the adaptive review has a setter of its own, because its opener also takes
 * the task to review. Each opener hands its show call to fireAndLog with a label and returns
 * nothing, so whoever opens a sheet this way gets no result back.
 */
#include "widgets/palette/planning_sheets.h"

#include "data/tables.h"
#include "widgets/common/sheets.h"
#include "widgets/palette/adaptive_review_sheet.h"
#include "widgets/palette/day_plan_sheet.h"
#include "widgets/palette/energy_review.h"
#include "widgets/palette/focus_template_picker.h"
#include "widgets/palette/link_graph_sheet.h"
#include "widgets/palette/rewards_sheet.h"

namespace tavrin::widgets::palette {

void registerPlanningSheets()
{
    setSheetOpener(Sheet::dayPlan, [](QWidget* context) {
        fireAndLog(QStringLiteral("opening the day plan"), showDayPlan(context));
    });
    setSheetOpener(Sheet::focusTemplates, [](QWidget* context) {
        fireAndLog(QStringLiteral("opening the focus-session picker"), showFocusTemplates(context));
    });
    setSheetOpener(Sheet::linkGraph, [](QWidget* context) {
        fireAndLog(QStringLiteral("opening the knowledge graph"), showLinkGraph(context));
    });
    setSheetOpener(Sheet::energyReview, [](QWidget* context) {
        fireAndLog(QStringLiteral("opening the suggestions"), showEnergyReview(context));
    });
    setSheetOpener(Sheet::rewards, [](QWidget* context) {
        fireAndLog(QStringLiteral("opening the rewards"), showRewards(context));
    });
    setAdaptiveReviewOpener([](QWidget* context, const data::TaskBlock& task) {
        fireAndLog(QStringLiteral("opening the adaptive review"), showAdaptiveReview(context, task));
    });
}

void unregisterPlanningSheets()
{
    // This list has to name the same sheets as the registrations above: one left out would keep
    // its opener after this call.
    for (Sheet sheet : {Sheet::dayPlan, Sheet::focusTemplates, Sheet::linkGraph, Sheet::energyReview, Sheet::rewards})
        setSheetOpener(sheet, nullptr);
    setAdaptiveReviewOpener(nullptr);
}

} // namespace tavrin::widgets::palette
