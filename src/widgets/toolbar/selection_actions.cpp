// The row of a multi-selection and the recipes button that follows every
// selection's row.
#include "widgets/toolbar/toolbar_groups.h"

#include "platform/reactive/provider_scope.h"
#include "state/read_models/statistics_providers.h"
#include "state/repository/task_repository.h"
#include "state/repository/task_repository_provider.h"
#include "state/workspace/workspace_state.h"
#include "theme/app_theme.h"
#include "widgets/common/above_popover.h"
#include "widgets/common/snack_bar.h"
#include "widgets/share/challenge_packs.h"
#include "widgets/toolbar/block_faces.h"
#include "widgets/toolbar/selection_popovers.h"

#include <QPainter>

#include <cmath>
#include <memory>

namespace tavrin::widgets {

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

constexpr Glyph kPaletteGlyph = Glyph(0xe40a);   // palette
constexpr Glyph kGroupGlyph = Glyph(0xe886);     // group_work
constexpr Glyph kUngroupGlyph = Glyph(0xe16f);   // link_off
constexpr Glyph kRepeatGlyph = Glyph(0xe040);    // repeat
constexpr Glyph kFlagGlyph = Glyph(0xe153);      // flag
constexpr Glyph kMagicWandGlyph = Glyph(0xe663); // auto_fix_high

using Scope = QPointer<ProviderScope>;

// The QPointer turns null once the scope is destroyed, but a scope can still exist with its
// container disposed, so both are tested. Callbacks here run long after the build, when either may
// have happened.
bool live(const Scope& scope) { return scope && !scope->container().isDisposed(); }

// Dereferences the scope unchecked, so call live() first, and again after a co_await, since the
// scope can go while the coroutine is suspended.
std::shared_ptr<state::TaskRepository> repoOf(const Scope& scope)
{
    return scope->container().read(state::taskRepositoryProvider);
}

// Used both to measure the "N selected" text and to paint it. The two must stay on the same font
// or the text no longer fits its control.
QFont countFont()
{
    QFont font = theme::AppTheme::bodyFont(12);
    font.setWeight(QFont::DemiBold);
    return font;
}

// Takes its arguments by value because the coroutine frame has to own them across the co_await;
// references into the popover's callback could dangle by then.
Task<void> makeRoutine(Scope scope, QPointer<ToolbarRow> row, QString name, QStringList ids)
{
    if (!live(scope))
        co_return;
    co_await repoOf(scope)->createStack(name, ids);
    // The selection is cleared only after createStack() has finished, so an exception from it
    // leaves the tasks selected. Row and scope are tested again because both may have gone during
    // the wait.
    if (row && row->isVisible() && live(scope))
        scope->container().read(state::selectionProvider.notifier()).clear();
}

// Whether the recipes button is still on the bar.
bool recipesShown(const QPointer<ToolbarRow>& row)
{
    return row && row->isVisible() && row->rectOf(kRecipesButtonKey).has_value();
}

// Gives "Nothing to change" for zero or less. A count of 1 reads 'Applied "Tidy" to 1 task', and 3
// reads 'Applied "Tidy" to 3 tasks'.
QString appliedNotice(const QString& name, int changed)
{
    if (changed <= 0)
        return s("Nothing to change");
    return s("Applied \"") + name + s("\" to ") + QString::number(changed) + s(" task") +
           (changed == 1 ? QString() : s("s"));
}

} // namespace

// Gives code outside this file the same wording, since appliedNotice() is local to it.
QString recipeAppliedNotice(const QString& name, int changed) { return appliedNotice(name, changed); }

// Shows the recipe list, then does one of three things with the outcome: runs the picked recipe,
// opens the builder, or ends when neither was asked for. The popover's callbacks only record the
// choice; the work happens here after the wait.
Task<void> openRecipes(QPointer<ToolbarRow> row, QPointer<ProviderScope> scope)
{
    if (!row || !live(scope))
        co_return;
    // The run takes the selection as it is now, whatever happens meanwhile.
    const QStringList ids = scope->container().read(state::selectionProvider).ids;
    // Shared ownership lets the popover's callbacks and this coroutine use the same two results
    // whichever of them ends first.
    auto picked = std::make_shared<std::optional<data::Recipe>>();
    auto wantsNew = std::make_shared<bool>(false);
    co_await showAbovePopover(
        row->anchorFor(kRecipesButtonKey),
        new RecipesPopover([picked](const data::Recipe& recipe) { *picked = recipe; }, [wantsNew] { *wantsNew = true; }),
        RecipesPopover::kExpectedHeight);
    // A pick returns from inside this branch, so the builder can open only when no recipe was
    // chosen.
    if (*picked) {
        if (!live(scope))
            co_return;
        // Runs on the ids taken before the popover opened. The picked recipe stays readable
        // afterwards for the notice, because the frame still holds its shared pointer.
        const int changed = co_await repoOf(scope)->runRecipe((*picked)->id, ids);
        if (recipesShown(row))
            showSnackBar(row, appliedNotice((*picked)->name, changed));
        co_return;
    }
    // The builder hangs from the same button as the list did, so that button must still be on the
    // bar when the list has closed.
    if (*wantsNew && recipesShown(row))
        co_await showAbovePopover(row->anchorFor(kRecipesButtonKey), new RecipeBuilderPopover,
                                  RecipeBuilderPopover::kExpectedHeight);
}

void addRecipesButton(ToolbarBuild& build)
{
    // The tap comes after the build is over, so the callback keeps guarded pointers to the row and
    // scope and no reference to build.
    QPointer<ToolbarRow> row(&build.row());
    Scope scope(&ProviderScope::of(&build.row()));
    build.icon(kRecipesButtonKey, {iconGlyph(kMagicWandGlyph), s("Recipes"), [row, scope] {
                                       fireAndLog(s("running a recipe"), openRecipes(row, scope));
                                   }});
}

// Adds the controls from left to right with gaps between them. Each callback copies ids, so a tap
// acts on the tasks this row was built for, even if the selection has since changed.
void buildMultiBlockActions(ToolbarBuild& build, const QStringList& ids)
{
    const Scope scope(&ProviderScope::of(&build.row()));
    QPointer<ToolbarRow> row(&build.row());
    const AsyncValue<std::optional<QString>> shared =
        build.watch(state::sharedGroupIdProvider(state::groupSelectionKey(ids)));
    // While the lookup has no value the tasks count as ungrouped, so the button offers "Group"
    // until a shared id arrives.
    const std::optional<QString> groupId = shared.hasValue() ? shared.value() : std::nullopt;
    const int count = int(ids.size());

    const QString countText = QString::number(count) + s(" selected");
    // Rounded up to a whole pixel, so a text 61.2 wide gets a control of 62 and isn't cut off at
    // its end.
    const QSizeF countSize(std::ceil(QFontMetricsF(countFont()).horizontalAdvance(countText)),
                           build.look().metrics->toolButtonSize);
    build.add(std::make_shared<PaintedControl>(
        s("multi:count"), countSize, [countText](QPainter& painter, const QRectF& r, const ToolbarLook& look, bool) {
            painter.setFont(countFont());
            painter.setPen(QColor::fromRgba(look.colors.textMuted));
            painter.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, countText);
        }));
    build.gap(8);

    build.icon(s("multi:theme"), {iconGlyph(kPaletteGlyph), s("Theme"), [row, scope, ids, count] {
                                      if (!row || !live(scope))
                                          return;
                                      // The popover needs the row as its anchor, while the
                                      // recolouring needs only the scope. That is why the inner
                                      // callback tests live() again and leaves the row out.
                                      auto* popover = new ThemeColorPopover(
                                          s("Theme ") + QString::number(count) + s(" blocks"), 0x00000000u,
                                          [scope, ids](quint32 color) {
                                              if (live(scope))
                                                  fireAndLog(s("recolouring tasks"), repoOf(scope)->setColorMany(ids, color));
                                          });
                                      fireAndLog(s("showing the theme popover"),
                                                 showAbovePopover(row->anchorFor(s("multi:theme")), popover,
                                                                  ThemeColorPopover::kExpectedHeight));
                                  }});
    build.gap(2);

    const QSizeF box(build.look().metrics->toolButtonSize, build.look().metrics->toolButtonSize);
    build.add(std::make_shared<PaintedControl>(
        s("multi:priority"), box,
        [](QPainter& painter, const QRectF& r, const ToolbarLook& look, bool) {
            paintPriorityFace(painter, r, models::TaskPriority::none, look.colors);
        },
        s("Priority for all"), [row, scope, ids] {
            if (!row)
                return;
            // The anchor is looked up at the tap, not at the build, so the menu opens from where
            // the button is now.
            openPriorityMenu(row->anchorFor(s("multi:priority")), [scope, ids](models::TaskPriority priority) {
                if (live(scope))
                    fireAndLog(s("setting a priority"), repoOf(scope)->setPriorityMany(ids, priority));
            });
        }));
    build.gap(2);

    // Glyph, label and action all follow the groupId seen at this build. With an id the tap
    // dissolves that group; without one it groups the selected ids.
    ToolIcon group{iconGlyph(groupId ? kUngroupGlyph : kGroupGlyph), groupId ? s("Ungroup") : s("Group"),
                   [scope, ids, groupId] {
                       if (!live(scope))
                           return;
                       if (groupId)
                           fireAndLog(s("ungrouping tasks"), repoOf(scope)->ungroup(*groupId));
                       else
                           fireAndLog(s("grouping tasks"), repoOf(scope)->groupBlocks(ids));
                   }};
    group.active = groupId.has_value();
    build.icon(s("multi:group"), group);
    build.gap(2);

    build.icon(s("multi:routine"), {iconGlyph(kRepeatGlyph), s("Routine"), [row, scope, ids, count] {
                                        if (!row)
                                            return;
                                        // The popover supplies just the name. makeRoutine() then
                                        // does the write and clears the selection, testing the
                                        // scope itself, so there is no live() check here.
                                        auto* popover = new RoutineNamePopover(count, [row, scope, ids](const QString& name) {
                                            fireAndLog(s("making a routine"), makeRoutine(scope, row, name, ids));
                                        });
                                        fireAndLog(s("showing the routine popover"),
                                                   showAbovePopover(row->anchorFor(s("multi:routine")), popover,
                                                                    RoutineNamePopover::kExpectedHeight));
                                    }});
    build.gap(2);

    build.icon(s("multi:pack"), {iconGlyph(kFlagGlyph), s("Pack"), [row, scope, ids] {
                                     fireAndLog(s("saving a challenge pack"),
                                                exportChallengePack(QPointer<QWidget>(row.data()), scope, ids));
                                 }});
    build.gap(2);

    ToolIcon remove{iconGlyph(Glyph::deleteBin), s("Delete All"), [scope, ids] {
                        if (!live(scope))
                            return;
                        // Starts the delete without waiting for it, then clears the selection at
                        // once. The ids were copied into the callback, so clearing doesn't affect
                        // what is deleted.
                        fireAndLog(s("deleting tasks"), repoOf(scope)->deleteBlocks(ids));
                        scope->container().read(state::selectionProvider.notifier()).clear();
                    }};
    remove.danger = true;
    build.icon(s("multi:delete"), remove);
}

} // namespace tavrin::widgets
