// The multi-selection's row (count, theme, priority for all, group, routine,
// pack, delete all) and the recipes button with its list and builder, over
// the app's repository.
#include "selection_fixture.h"

#include "exchange/fake_dialogs.h"
#include "models/habits/challenge_pack.h"
#include "models/tasks/recipe_step.h"
#include "models/tasks/task_block_x.h"
#include "state/repository/task_repository_provider.h"
#include "theme/app_theme.h"
#include "widgets/share/challenge_packs.h"
#include "widgets/toolbar/block_faces.h"
#include "widgets/toolbar/block_popovers.h"
#include "widgets/toolbar/selection_popovers.h"
#include "widgets/toolbar/toolbar_groups.h"

#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>

using namespace tavrin;
using namespace tavrin::widgets;
using models::RecipeStep;
using models::RecipeStepKind;
using models::TaskPriority;

namespace {

// The literals hold characters outside ASCII, such as the long dash, so they are read as UTF-8.
QString s(const char* text) { return QString::fromUtf8(text); }

class SelectionTools : public test::SelectionToolbarTest {
protected:
    std::shared_ptr<state::TaskRepository> appRepo() { return c().read(state::taskRepositoryProvider); }
    data::TaskBlock grouped(const QString& id, int hour, std::optional<QString> group)
    {
        // The first put() supplies a complete block; the second writes it again with the group
        // set.
        data::TaskBlock b = put(id, at(hour), at(hour, 30));
        b.groupId = std::move(group);
        put(b);
        return b;
    }
    QStringList ids(const char* prefix, int count, int firstHour = 9)
    {
        QStringList out;
        // Blocks start an hour apart and last half an hour, so they do not overlap: ids("u", 2,
        // 14) stores u0 from 14:00 to 14:30 and u1 from 15:00 to 15:30.
        for (int i = 0; i < count; ++i) {
            out << s(prefix) + QString::number(i);
            put(out.last(), at(firstHour + i), at(firstHour + i, 30));
        }
        return out;
    }
    // The control painted alone on black.
    QImage painted(const QString& key)
    {
        const ToolbarControl* control = toolRow().control(key);
        const QSize size = control->size(toolRow().look());
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(0xFF000000);
        QPainter p(&image);
        control->paint(p, QRectF(QPointF(0, 0), size), toolRow().look(), -1);
        return image;
    }
};

// The selection starts mixed: a and b share g1 while c has no group. Grouping must therefore be
// offered first, and ungrouping once the three hold one common id.
TEST_F(SelectionTools, TheRowCountsAndGroupsAndUngroupClearsTheWholeGroup)
{
    grouped(s("a"), 9, s("g1"));
    grouped(s("b"), 10, s("g1"));
    grouped(s("c"), 11, std::nullopt);
    select({s("a"), s("b"), s("c")});
    ASSERT_TRUE(shows(s("multi:count")));
    // Other controls of the bar are left out; the list comparison then checks the order of the
    // rest as well as their presence.
    QStringList shown;
    for (const QString& key : keys())
        if (key.startsWith(s("multi:")) || key == kRecipesButtonKey)
            shown << key;
    EXPECT_EQ(shown, (QStringList{s("multi:count"), s("multi:theme"), s("multi:priority"), s("multi:group"),
                                  s("multi:routine"), s("multi:pack"), s("multi:delete"), kRecipesButtonKey}));
    EXPECT_EQ(toolRow().control(s("multi:priority"))->tooltip(0), s("Priority for all"));
    for (const char* key : {"multi:theme", "multi:routine", "multi:pack", "multi:delete", "recipes"})
        EXPECT_TRUE(enabled(s(key))) << key;
    EXPECT_EQ(tip(s("multi:delete")), s("Delete All"));
    EXPECT_TRUE(icon(s("multi:delete"))->danger);

    // The count in 12 px semi-bold muted ink, as the text alone paints.
    const QImage count = painted(s("multi:count"));
    // Size, format and opaque black ground match those of painted(), so the smoothed edges of the
    // text blend alike and the images can be compared exactly.
    QImage expected(count.size(), QImage::Format_ARGB32_Premultiplied);
    expected.fill(0xFF000000);
    {
        QPainter p(&expected);
        QFont font = theme::AppTheme::bodyFont(12);
        font.setWeight(QFont::DemiBold);
        p.setFont(font);
        p.setPen(QColor::fromRgba(theme::TavrixColors::dark().textMuted));
        p.drawText(QRectF(QPointF(0, 0), count.size()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   s("3 selected"));
    }
    EXPECT_EQ(count, expected);

    // Two share a group, one has none: not grouped.
    EXPECT_EQ(tip(s("multi:group")), s("Group"));
    EXPECT_FALSE(icon(s("multi:group"))->active);
    click(s("multi:group"));
    // The wait is on c, the one block without a group; a and b already have g1, so waiting for
    // them to hold a group would pass before anything was written.
    ASSERT_TRUE(settled([&] { return row(s("c"))->groupId.has_value(); }));
    const QString fresh = *row(s("c"))->groupId;
    EXPECT_NE(fresh, s("g1"));
    EXPECT_EQ(row(s("a"))->groupId, fresh);
    EXPECT_EQ(row(s("b"))->groupId, fresh);
    EXPECT_EQ(undoLabel(), s("Group blocks"));
    // The rows can change before the bar does, so the new tooltip needs a wait of its own.
    ASSERT_TRUE(settled([&] {
        settleBar();
        return tip(s("multi:group")) == s("Ungroup");
    }));
    EXPECT_TRUE(icon(s("multi:group"))->active);

    // Two of a group of five: all five lose it.
    for (int i = 0; i < 5; ++i)
        grouped(s("g") + QString::number(i), 13 + i, s("five"));
    // These are block ids from the loop above; the g1 used earlier was a group id. Selecting two
    // of the five shows that ungrouping reaches members outside the selection.
    select({s("g1"), s("g3")});
    ASSERT_TRUE(settled([&] {
        settleBar();
        return tip(s("multi:group")) == s("Ungroup");
    }));
    click(s("multi:group"));
    // The wait covers g0, g2 and g4 too, which were not selected.
    ASSERT_TRUE(settled([&] {
        for (int i = 0; i < 5; ++i)
            if (row(s("g") + QString::number(i))->groupId)
                return false;
        return true;
    }));
    EXPECT_EQ(undoLabel(), s("Ungroup blocks"));
    EXPECT_EQ(row(s("a"))->groupId, fresh) << "another group is left alone";
}

// Three actions run in turn on overlapping selections: four blocks are recolored, those four and
// two more get a priority, then the first four are deleted. The undo label's count tells which
// selection an action used.
TEST_F(SelectionTools, ThemePriorityAndDeleteActOnTheWholeSelection)
{
    const QStringList four = ids("t", 4);
    select(four);
    ASSERT_TRUE(shows(s("multi:theme")));
    tapControl(s("multi:theme"));
    auto* theme = opened<ThemeColorPopover>();
    ASSERT_TRUE(theme);
    EXPECT_EQ(theme->title(), s("Theme 4 blocks"));
    EXPECT_EQ(theme->current(), 0x00000000u) << "no swatch is marked";
    const quint32 picked = theme::TavrixColors::dark().palette[2];
    theme->pick(picked);
    EXPECT_TRUE(goneAll<ThemeColorPopover>());
    // The new undo label serves as the sign that the change is stored; the rows are read after it.
    ASSERT_TRUE(settled([&] { return undoLabel() == s("Recolor 4 blocks"); }));
    for (const QString& id : four)
        EXPECT_EQ(models::TaskBlockX::color(*row(id)), picked) << id.toStdString();

    const QStringList six = four + ids("u", 2, 14);
    select(six);
    ASSERT_TRUE(shows(s("multi:priority")));
    tapControl(s("multi:priority"));
    QMenu* menu = nullptr;
    // The assignment inside the condition keeps the menu found, and a null pointer keeps the wait
    // going.
    ASSERT_TRUE(settled([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }));
    // This must be fatal, since entries 3 and 4 are indexed next.
    ASSERT_EQ(menu->actions().size(), 5);
    EXPECT_EQ(menu->actions()[4]->text(), s("Anyhow — no matter what"));
    menu->actions()[3]->trigger();
    // Triggering an action from code does not close its menu as a click would, and an open popup
    // would stand in the way of the next steps.
    menu->close();
    ASSERT_TRUE(settled([&] { return undoLabel() == s("Set priority on 6 blocks"); }));
    for (const QString& id : six)
        EXPECT_EQ(models::TaskBlockX::taskPriority(*row(id)), TaskPriority::high) << id.toStdString();

    select(four);
    ASSERT_TRUE(shows(s("multi:delete")));
    click(s("multi:delete"));
    EXPECT_FALSE(c().read(state::selectionProvider).hasSelection()) << "cleared at once";
    ASSERT_TRUE(settled([&] { return undoLabel() == s("Delete 4 blocks"); }));
    // Deletion marks the row and keeps it in the table, so row() still finds it.
    for (const QString& id : four)
        EXPECT_TRUE(row(id)->deleted);
    // The block u0 was in the priority selection but not in this one, so it must stay.
    EXPECT_FALSE(row(s("u0"))->deleted);
    settleBar();
    EXPECT_FALSE(keys().contains(s("multi:count")));
}

// The save dialog is replaced by a fake that gives a path in a temporary directory and records its
// requests. An empty record thus proves that the flow stopped at the name dialog.
TEST_F(SelectionTools, PackSavesThePackOfTheSelectionUnderItsName)
{
    test::InstalledDialogs dialogs;
    QTemporaryDir dir;
    dialogs.fake->answer = dir.filePath(s("reading.json"));
    const QStringList three = ids("p", 3);
    select(three);
    ASSERT_TRUE(shows(s("multi:pack")));
    EXPECT_EQ(tip(s("multi:pack")), s("Pack"));

    // A blank name saves nothing; Cancel neither.
    for (const char* typed : {static_cast<const char*>("   "), static_cast<const char*>(nullptr)}) {
        // The selection outlasts both a blank name and Cancel, so the button can be tapped again
        // without selecting anew.
        tapControl(s("multi:pack"));
        auto* dialog = opened<PackNameDialog>();
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->bodyText(),
                  s("These 3 tasks become a pack anyone can import, starting on whichever day they choose."));
        EXPECT_EQ(dialog->field()->placeholderText(), s("e.g. 30-day reading challenge"));
        // A null entry stands for pressing Cancel; the other entry is typed in and saved.
        if (typed) {
            dialog->field()->setText(s(typed));
            dialog->saveButton()->click();
        } else {
            dialog->cancelButton()->click();
        }
        ASSERT_TRUE(goneAll<PackNameDialog>());
        // There is no event to wait for when nothing should happen, so the loop gets a little time
        // to bring a wrong save to light.
        test::drainEvents(20);
        EXPECT_TRUE(dialogs.fake->saves.isEmpty()) << (typed ? typed : "cancel");
    }

    tapControl(s("multi:pack"));
    auto* dialog = opened<PackNameDialog>();
    ASSERT_TRUE(dialog);
    dialog->field()->setText(s("  Reading  "));
    // Return in the field must do the work of the save button, and the spaces around the name must
    // be gone from the stored pack.
    QTest::keyClick(dialog->field(), Qt::Key_Return);
    ASSERT_TRUE(settled([&] { return dialogs.fake->saves.size() == 1; }));
    EXPECT_EQ(dialogs.fake->saves[0].title, s("Save challenge pack"));
    EXPECT_EQ(dialogs.fake->saves[0].proposedName, s("tavrin-pack-2025-03-10.json"));
    EXPECT_EQ(dialogs.fake->saves[0].extension, s("json"));
    ASSERT_TRUE(noticeIs(s("Saved to ") + *dialogs.fake->answer));
    // The expected pack is built afresh from the same ids with the trimmed name. Comparing its
    // encoding with the file's bytes requires that building it twice gives the same text.
    const models::ChallengePack pack = test::await(appRepo()->buildPackFrom(three, s("Reading")));
    EXPECT_EQ(pack.name, s("Reading"));
    // The three tasks give three entries here, although ids() varies just their hour.
    EXPECT_EQ(pack.days.size(), 3);
    EXPECT_EQ(QString::fromUtf8(test::fileBytes(*dialogs.fake->answer)), pack.encode());
}

// A blank name is tried first and must leave the popover open with no stack stored; the same
// popover then takes a real name.
TEST_F(SelectionTools, RoutineTakesATrimmedNameAndClearsTheSelection)
{
    const QStringList three = ids("r", 3);
    select(three);
    ASSERT_TRUE(shows(s("multi:routine")));
    tapControl(s("multi:routine"));
    auto* popover = opened<RoutineNamePopover>();
    ASSERT_TRUE(popover);
    EXPECT_EQ(popover->bodyText(),
              s("These 3 tasks will share one streak — hold them all and it grows, drop one and it breaks."));
    EXPECT_EQ(popover->field()->placeholderText(), s("e.g. Morning routine"));
    popover->field()->setText(s("   "));
    popover->submit();
    test::drainEvents(20);
    // A single look is enough, and comparing pointers shows that it is the same popover, not a new
    // one.
    EXPECT_EQ(opened<RoutineNamePopover>(1), popover) << "a blank name keeps it open";
    EXPECT_TRUE(wait(db->getAllStacks()).isEmpty());

    popover->field()->setText(s("  Morning run  "));
    QTest::keyClick(popover->field(), Qt::Key_Return);
    // The cleared selection marks the end of the flow, so the stacks and rows are read after it.
    ASSERT_TRUE(settled([&] { return !c().read(state::selectionProvider).hasSelection(); }));
    const QList<data::HabitStack> stacks = wait(db->getAllStacks());
    ASSERT_EQ(stacks.size(), 1);
    EXPECT_EQ(stacks[0].name, s("Morning run"));
    // Membership is kept on the task: its streakGroupId holds the id of the one stack made.
    for (const QString& id : three)
        EXPECT_EQ(row(id)->streakGroupId, stacks[0].id) << id.toStdString();
    EXPECT_EQ(undoLabel(), s("Add to stack"));
}

// One recipe runs three times on the same three tasks, with the selection altered while the list
// is open. The notice counts tasks that really changed, not tasks selected.
TEST_F(SelectionTools, ARecipeRunsOnTheIdsTakenAtOpenAndSaysHowManyChanged)
{
    const QList<RecipeStep> steps{{RecipeStepKind::addTag, s("review"), std::nullopt},
                                  {RecipeStepKind::setPriority, std::nullopt, TaskPriority::high},
                                  {RecipeStepKind::unschedule, std::nullopt, std::nullopt}};
    test::await(appRepo()->saveRecipe(s("Weekly tidy"), steps));
    const QStringList three = ids("w", 3);
    // The third needs nothing.
    data::TaskBlock done = *row(s("w2"));
    done.tagsJson = s("[\"review\"]");
    done.priority = s("high");
    done.unscheduled = true;
    put(done);

    struct Run {
        const char* resetPriority; // puts this task's priority back first
        const char* notice;
    };
    // The first run changes w0 and w1, giving 2. Before the second, w1 loses its priority, giving
    // 1 and the singular word. By the third, nothing is left to do.
    const Run runs[] = {{nullptr, "Applied \"Weekly tidy\" to 2 tasks"},
                        {"w1", "Applied \"Weekly tidy\" to 1 task"},
                        {nullptr, "Nothing to change"}};
    for (const Run& run : runs) {
        if (run.resetPriority) {
            // The stored row is read back and only its priority altered, so the tag and tray flag
            // from the first run stay and priority is the one difference.
            data::TaskBlock back = *row(s(run.resetPriority));
            back.priority = s("none");
            put(back);
        }
        select(three);
        ASSERT_TRUE(shows(kRecipesButtonKey));
        tapControl(kRecipesButtonKey);
        auto* popover = opened<RecipesPopover>();
        ASSERT_TRUE(popover);
        // The popover can be shown before its recipes have arrived, so its rows are waited for.
        ASSERT_TRUE(settled([&] { return popover->rows().size() == 1; }));
        EXPECT_EQ(popover->rows()[0]->stepsLine(), s("Add #review · Set priority to High priority · Move to the tray"));
        // The selection changes while the list is open: the run keeps the first.
        c().read(state::selectionProvider.notifier()).selectOnly(s("w2"));
        test::drainEvents(10);
        // This point lies off the row's delete mark, so the tap runs the recipe instead of
        // removing it.
        tap(popover->rows()[0], {20, 20});
        // The selection is now w2 alone, which needs no change. Had the run read it afresh, the
        // first notice would be "Nothing to change" instead of 2 tasks.
        ASSERT_TRUE(noticeIs(s(run.notice))) << run.notice << " / " << notice().toStdString();
        c().read(state::selectionProvider.notifier()).clear();
    }
    for (const QString& id : three) {
        EXPECT_TRUE(row(id)->unscheduled);
        EXPECT_EQ(models::TaskBlockX::taskPriority(*row(id)), TaskPriority::high);
    }
    // The third run changed nothing, and the label still names the recipe.
    EXPECT_EQ(undoLabel(), s("Run recipe \"Weekly tidy\""));
    settleBar();
    EXPECT_EQ(tip(s("undo")), s("Undo Run recipe \"Weekly tidy\""));
}

// Saving needs both a name that is not blank and at least one step with content. The test breaks
// one condition at a time, then saves a full recipe and reads it back through a newly opened list.
TEST_F(SelectionTools, TheBuilderStoresTheStepsInTheirFixedOrder)
{
    ids("b", 2);
    select({s("b0"), s("b1")});
    ASSERT_TRUE(shows(kRecipesButtonKey));
    tapControl(kRecipesButtonKey);
    auto* list = opened<RecipesPopover>();
    ASSERT_TRUE(list);
    // No recipe has been saved yet, so the list shows its empty text instead of rows.
    EXPECT_TRUE(list->showsEmptyText());
    EXPECT_TRUE(list->rows().isEmpty());
    list->askNew();
    auto* builder = opened<RecipeBuilderPopover>();
    ASSERT_TRUE(builder);
    using Row = RecipeBuilderPopover::Row;
    EXPECT_FALSE(builder->canSave());
    EXPECT_FALSE(builder->saveButton()->isEnabled());

    // Spaces for a name keep it off; a letter turns it on at once.
    builder->nameField()->setText(s("   "));
    tap(builder->row(Row::moveToTray));
    EXPECT_TRUE(builder->row(Row::moveToTray)->isTicked());
    EXPECT_FALSE(builder->saveButton()->isEnabled());
    // Setting text from code emits textChanged but not textEdited, so the button has to react
    // without real typing.
    builder->nameField()->setText(s(" T"));
    EXPECT_TRUE(builder->saveButton()->isEnabled());

    // A ticked tag row with a blank tag adds nothing.
    builder->toggle(Row::moveToTray, false);
    builder->toggle(Row::addTag, true);
    builder->addTagField()->setText(s("  "));
    EXPECT_FALSE(builder->canSave());

    // Unticked, the typed tag waits hidden.
    builder->addTagField()->setText(s("  Deep Work "));
    builder->toggle(Row::addTag, false);
    // isVisibleTo() asks whether the field would show within the builder, whatever the state of
    // the window itself.
    EXPECT_FALSE(builder->addTagField()->isVisibleTo(builder));
    // The field still holds its text, so the steps must depend on the tick as well as on what was
    // typed.
    EXPECT_TRUE(builder->steps().isEmpty());

    // The rows are ticked in exactly the reverse of the expected stored order, so a builder that
    // recorded steps as they were ticked would fail.
    for (Row each : {Row::clearAttachments, Row::moveToTray, Row::setPriority, Row::removeTag, Row::addTag})
        builder->toggle(each, true);
    EXPECT_TRUE(builder->addTagField()->isVisibleTo(builder));
    EXPECT_EQ(builder->addTagField()->text(), s("  Deep Work "));
    builder->removeTagField()->setText(s("old"));
    builder->nameField()->setText(s("  Deep clean "));
    tap(builder->saveButton());
    EXPECT_TRUE(goneAll<RecipeBuilderPopover>());

    // The list is opened anew and its pointer replaced, so the recipe checked is the one the list
    // now loads.
    tapControl(kRecipesButtonKey);
    list = opened<RecipesPopover>();
    ASSERT_TRUE(list);
    ASSERT_TRUE(settled([&] { return list->rows().size() == 1; }));
    const data::Recipe stored = list->rows()[0]->recipe();
    EXPECT_EQ(stored.name, s("Deep clean"));
    const QList<RecipeStep> steps = models::decodeSteps(stored.stepsJson);
    QList<RecipeStepKind> kinds;
    for (const RecipeStep& step : steps)
        kinds << step.kind;
    EXPECT_EQ(kinds, (QList<RecipeStepKind>{RecipeStepKind::addTag, RecipeStepKind::removeTag,
                                             RecipeStepKind::setPriority, RecipeStepKind::unschedule,
                                             RecipeStepKind::clearAttachments}));
    // The outer spaces of "  Deep Work " are gone while the one between the words stays.
    EXPECT_EQ(steps[0].describe(), s("Add #Deep Work"));
    // A ticked priority row with no chip chosen still yields a step, one that sets the priority to
    // none.
    EXPECT_EQ(steps[2].priority, TaskPriority::none) << "the chips untouched";

    // Its delete mark takes it away and leaves the list open, nothing run.
    RecipeRow* row0 = list->rows()[0];
    // The mark's rectangle is in the row's own coordinates, as tap() expects.
    tap(row0, row0->deleteMark().center());
    ASSERT_TRUE(settled([&] { return list->showsEmptyText(); }));
    EXPECT_EQ(opened<RecipesPopover>(1), list);
    // "Run recipe" is ten characters long, so comparing the first ten catches a run of a recipe
    // under whatever name. With no undo label the text is empty and the check passes.
    EXPECT_NE(undoLabel().value_or(QString()).left(10), s("Run recipe"));
}

TEST_F(SelectionTools, AChosenPriorityChipIsFilledTheOthersAreNot)
{
    QImage chips(200, 30, QImage::Format_ARGB32_Premultiplied);
    chips.fill(0xFF000000);
    {
        QPainter p(&chips);
        // The chips span x from 0 to 90 and from 100 to 190, leaving a black gap between them.
        paintChip(p, QRectF(0, 0, 90, 30), s("High priority"), true, ChipStyle::delay, theme::TavrixColors::dark());
        paintChip(p, QRectF(100, 0, 90, 30), s("Low priority"), false, ChipStyle::delay, theme::TavrixColors::dark());
    }
    // The sample is halfway across the chip and close to its top, to read the fill and not the
    // label. The other chip is sampled at 145, the same spot shifted by 100.
    const QRgb on = chips.pixel(45, 3);
    // The tolerance of 2 allows for rounding when the fill is painted.
    EXPECT_NEAR(qRed(on), 29, 2);
    EXPECT_NEAR(qGreen(on), 28, 2);
    EXPECT_NEAR(qBlue(on), 27, 2);
    // An unfilled chip must leave the black ground untouched, so this comparison is exact.
    EXPECT_EQ(chips.pixel(145, 3), 0xFF000000u);
}

// Two kinds of bad input are met: a stored recipe whose steps cannot be decoded, and a task that
// vanishes between opening the list and tapping a recipe.
TEST_F(SelectionTools, BadRecipesDeletedTasksAndLongNames)
{
    // Unreadable steps list nothing and change nothing.
    data::Recipe broken;
    broken.id = s("broken");
    broken.name = QString(300, u'n');
    broken.stepsJson = s("[{");
    broken.createdAt = at(7);
    // The record goes straight to the database, because saveRecipe() takes steps already formed
    // and could not be handed this broken text.
    wait(db->upsertRecipe(broken.toCompanion()));
    const QStringList three = ids("x", 3);
    select(three);
    ASSERT_TRUE(shows(kRecipesButtonKey));
    tapControl(kRecipesButtonKey);
    auto* list = opened<RecipesPopover>();
    ASSERT_TRUE(list);
    ASSERT_TRUE(settled([&] { return list->rows().size() == 1; }));
    RecipeRow* shown = list->rows()[0];
    // The recipe keeps its row in the list even though no step can be described.
    EXPECT_EQ(shown->stepsLine(), QString());
    EXPECT_TRUE(shown->shownName().endsWith(QChar(0x2026))) << "a 300-character name elides";
    EXPECT_LT(shown->shownName().size(), 300);
    tap(shown, {20, 20});
    // A recipe without usable steps ends with the same notice as one whose tasks are already as
    // wanted.
    ASSERT_TRUE(noticeIs(s("Nothing to change")));

    // A task gone for good while the list is open is passed over.
    test::await(appRepo()->saveRecipe(s("Tray"), {{RecipeStepKind::unschedule, std::nullopt, std::nullopt}}));
    select(three);
    ASSERT_TRUE(shows(kRecipesButtonKey));
    tapControl(kRecipesButtonKey);
    list = opened<RecipesPopover>();
    ASSERT_TRUE(list);
    ASSERT_TRUE(settled([&] { return list->rows().size() == 2; }));
    // Plain SQL removes the row itself; the app's own delete, as tested above, would leave it
    // there marked as deleted.
    wait(db->run([](sql::Executor& e) {
        e.exec(QStringLiteral("DELETE FROM task_blocks WHERE id = 'x1'"));
        return 0;
    }));
    tap(list->rows()[1], {20, 20});
    // The list was opened on x0, x1 and x2. With x1 gone the other two still move to the tray, so
    // the count is 2 and the run does not stop at the gap.
    ASSERT_TRUE(noticeIs(s("Applied \"Tray\" to 2 tasks"))) << notice().toStdString();
    // No row comes back at all, so the run has not written the lost task again.
    EXPECT_FALSE(row(s("x1")));
}

} // namespace
