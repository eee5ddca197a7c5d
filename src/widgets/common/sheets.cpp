/*
 * Maps each sheet's number to its opener and keeps the adaptive review's opener in a slot of its
 * own. Showing copies the opener out before calling it, so one that replaces or removes its own
 * registration while running stays alive until it returns.
 */
#include "widgets/common/sheets.h"

#include <QHash>

#include <utility>

namespace tavrin::widgets {

namespace {
QHash<int, SheetOpener>& openers()
{
    static QHash<int, SheetOpener> map;
    return map;
}

AdaptiveReviewOpener& reviewOpener()
{
    static AdaptiveReviewOpener opener;
    return opener;
}
} // namespace

SheetOpener setSheetOpener(Sheet sheet, SheetOpener opener)
{
    SheetOpener previous = openers().value(int(sheet));
    // Removes the key instead of storing an empty function, since hasSheetOpener tests only for
    // the key.
    if (opener)
        openers().insert(int(sheet), std::move(opener));
    else
        openers().remove(int(sheet));
    return previous;
}

bool hasSheetOpener(Sheet sheet)
{
    return openers().contains(int(sheet));
}

bool showSheet(Sheet sheet, QWidget* context)
{
    const SheetOpener opener = openers().value(int(sheet));
    if (!opener)
        return false;
    opener(context);
    return true;
}

AdaptiveReviewOpener setAdaptiveReviewOpener(AdaptiveReviewOpener opener)
{
    return std::exchange(reviewOpener(), std::move(opener));
}

bool hasAdaptiveReviewOpener() { return bool(reviewOpener()); }

bool showAdaptiveReviewOf(QWidget* context, const data::TaskBlock& task)
{
    const AdaptiveReviewOpener opener = reviewOpener();
    if (!opener)
        return false;
    opener(context, task);
    return true;
}

} // namespace tavrin::widgets
