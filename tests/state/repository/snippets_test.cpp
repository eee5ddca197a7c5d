/*
 * Covers the collections a user keeps beside tasks: checklist snippets, recipes, saved selections
 * and filters, daily notes and pins. Tests seed rows through the fixture or the database, call the
 * repository and read the tables back. Operations that change tasks, such as inserting a snippet
 * or running a recipe, must form a single undo step, while saving or deleting the collections
 * themselves must record none. The fixture's clock is moved by hand where a timestamp is checked.
 */
#include "repository_fixture.h"

#include "models/pages/block_page.h"
#include "models/tasks/recipe_step.h"
#include "models/tasks/tags_properties.h"
#include "models/tasks/task_block_x.h"
#include "models/tasks/view_lens.h"
#include "state/repository/task_repository_collections.h"

#include <algorithm>

using namespace tavrin;
using namespace tavrin::state;
using tavrin::test::RepoTest;
using models::ChecklistItem;
using models::RecipeStep;
using models::RecipeStepKind;

namespace {

class SnippetsTest : public RepoTest {
protected:
    static ChecklistItem item(const QString& id, const QString& text, std::optional<QString> parent = std::nullopt)
    {
        ChecklistItem i;
        i.id = id;
        i.text = text;
        i.parentId = parent;
        return i;
    }

    // Both helpers read the tables directly, so tests see what was stored rather than what the
    // repository reports.
    QList<data::ChecklistSnippet> snippets() { return wait(db->select<data::ChecklistSnippet>()); }
    QList<data::Recipe> recipes() { return wait(db->select<data::Recipe>()); }

    QString saveRecipe(const QString& name, const QList<RecipeStep>& steps)
    {
        wait(repo->saveRecipe(name, steps));
        // The save call's result is not used, so the id is looked up by name, trimmed because that
        // is how names are stored. The first match wins, so a test should not reuse a recipe name.
        // An empty id means nothing was saved.
        for (const auto& r : recipes())
            if (r.name == name.trimmed())
                return r.id;
        return {};
    }
};

RecipeStep step(RecipeStepKind kind, std::optional<QString> tag = std::nullopt,
                std::optional<models::TaskPriority> priority = std::nullopt)
{
    return RecipeStep{kind, tag, priority};
}

TEST_F(SnippetsTest, SnippetsNeedANameAndItems)
{
    // A name that is blank after trimming, or an empty item list, makes the save do nothing.
    wait(repo->saveChecklistSnippet(QStringLiteral("   "), {item("a", "Pack")}));
    wait(repo->saveChecklistSnippet(QStringLiteral("Trip"), {}));
    EXPECT_TRUE(snippets().isEmpty());

    wait(repo->saveChecklistSnippet(QStringLiteral("  Trip  "), {item("a", "Pack"), item("b", "Socks", "a")}));
    const auto stored = snippets();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].name, QStringLiteral("Trip"));
    EXPECT_EQ(models::decodeChecklist(stored[0].itemsJson).size(), 2);
    EXPECT_EQ(stored[0].createdAt, at(8));
    EXPECT_EQ(undo->undoCount(), 0);

    wait(repo->deleteChecklistSnippet(stored[0].id));
    EXPECT_TRUE(snippets().isEmpty());
}

TEST_F(SnippetsTest, InsertingASnippetCopiesItsTreeUnderFreshIdsOnEveryPart)
{
    auto first = block("t1", at(9), at(10));
    first.checklistJson = models::encodeChecklist({item("old", "Existing")});
    put(first);
    auto second = block("t2", at(11), at(12));
    // Makes t2 a further part of t1, so a checklist edit on t1 has to reach it as well.
    second.rootTaskId = "t1";
    put(second);

    ChecklistItem parent = item("p", "Pack");
    // The parent carries done and effort and the child a target time, to show what a copy keeps:
    // effort survives, while done and targetAt are cleared.
    parent.done = true;
    parent.effort = models::TaskEffort::high;
    ChecklistItem child = item("c", "Socks", "p");
    child.targetAt = at(9);
    // A repeated id still gives each copy its own.
    ChecklistItem orphan = item("c", "Passport", "elsewhere");
    data::ChecklistSnippet snippet;
    snippet.id = "s";
    snippet.name = "Trip";
    snippet.itemsJson = models::encodeChecklist({parent, child, orphan});

    // Page 1 is the task's own checklist. The three copies go after the existing item, giving
    // four.
    wait(repo->insertChecklistSnippet("t1", 1, snippet));
    const auto items = models::TaskBlockX::checklist(*row("t1"));
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0].id, QStringLiteral("old"));
    EXPECT_EQ(items[1].text, QStringLiteral("Pack"));
    EXPECT_EQ(items[1].effort, models::TaskEffort::high);
    EXPECT_FALSE(items[1].done);
    EXPECT_EQ(items[2].text, QStringLiteral("Socks"));
    // The child named "p" as its parent; the link has to follow that item to its new id or the
    // tree would fall apart.
    EXPECT_EQ(items[2].parentId, items[1].id);
    EXPECT_FALSE(items[2].targetAt);
    EXPECT_FALSE(items[3].parentId);
    QStringList ids;
    for (const auto& i : items)
        ids.append(i.id);
    ids.removeDuplicates();
    EXPECT_EQ(ids.size(), 4);
    for (const char* old : {"p", "c", "o"})
        EXPECT_FALSE(ids.contains(QString::fromLatin1(old)));
    // Equal JSON means equal ids, so the copies are made once and the same list goes to both
    // parts. It also brings "old" to t2, which did not have it before.
    EXPECT_EQ(row("t2")->checklistJson, row("t1")->checklistJson);
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Edit checklist"));
    EXPECT_EQ(undo->undoCount(), 1);

    // One undo has to restore both parts, so their writes belong to the same step.
    wait(undo->undo());
    EXPECT_EQ(row("t1"), first);
    EXPECT_EQ(row("t2"), second);
}

TEST_F(SnippetsTest, InsertingIntoAnAdditionalPageOrAMissingPlace)
{
    auto task = block("t", at(9), at(10));
    models::BlockPage page;
    page.id = "p0";
    page.checklistJson = models::encodeChecklist({item("x", "First")});
    task.additionalPagesJson = models::encodeAdditionalPages({page});
    put(task);
    data::ChecklistSnippet snippet;
    snippet.itemsJson = models::encodeChecklist({item("a", "Added")});

    // Pages are counted from 1 with the task's own page first, so 2 means the first entry of
    // additionalPagesJson.
    wait(repo->insertChecklistSnippet("t", 2, snippet));
    const auto pages = models::TaskBlockX::additionalPages(*row("t"));
    ASSERT_EQ(pages.size(), 1);
    const auto items = pages[0].checklist();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[1].text, QStringLiteral("Added"));
    EXPECT_NE(items[1].id, QStringLiteral("a"));
    // The task's own checklist stays empty; only the addressed page changes.
    EXPECT_EQ(row("t")->checklistJson, QStringLiteral("[]"));
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Edit page"));

    const auto before = row("t");
    // With two pages, 3 is past the end and 0 is before the start. These and an unknown task
    // change nothing and add no undo step.
    wait(repo->insertChecklistSnippet("t", 3, snippet));
    wait(repo->insertChecklistSnippet("t", 0, snippet));
    wait(repo->insertChecklistSnippet("missing", 1, snippet));
    EXPECT_EQ(row("t"), before);
    EXPECT_EQ(undo->undoCount(), 1);
}

TEST_F(SnippetsTest, RecipesNeedANameAndSteps)
{
    EXPECT_TRUE(saveRecipe(" ", {step(RecipeStepKind::unschedule)}).isEmpty());
    EXPECT_TRUE(saveRecipe("Tidy", {}).isEmpty());
    EXPECT_TRUE(recipes().isEmpty());
    const QString id = saveRecipe(" Tidy ", {step(RecipeStepKind::unschedule)});
    ASSERT_FALSE(id.isEmpty());
    EXPECT_EQ(models::decodeSteps(recipes()[0].stepsJson), (QList<RecipeStep>{step(RecipeStepKind::unschedule)}));
    wait(repo->deleteRecipe(id));
    EXPECT_TRUE(recipes().isEmpty());
}

TEST_F(SnippetsTest, ARecipeCountsOnlyTheTasksItChangesAsOneStep)
{
    // Already tagged in normal form: the capitalised tag changes nothing.
    auto tagged = block("a", at(9), at(10));
    tagged.tagsJson = models::TaskTag::encode({"deep-work"});
    tagged.priority = "high";
    put(tagged);
    const auto plain = put("b", at(10), at(11));
    const auto other = put("c", at(11), at(12));

    // "Deep Work!" is normalised to "deep-work". Task a already has that tag and high priority, so
    // neither step alters it.
    const QString id = saveRecipe("Focus", {step(RecipeStepKind::addTag, QStringLiteral("Deep Work!")),
                                            step(RecipeStepKind::setPriority, std::nullopt, models::TaskPriority::high)});
    clock.fixed().set(at(9));
    // Of the five ids, a needs no change, "missing" has no row and the second b is a repeat, which
    // leaves b and c: 2.
    EXPECT_EQ(wait(repo->runRecipe(id, {"a", "b", "missing", "c", "b"})), 2);
    // Comparing the whole row also covers updatedAt, so an unaffected task must not be rewritten
    // with a new time.
    EXPECT_EQ(row("a"), tagged);
    EXPECT_EQ(models::TaskBlockX::tags(*row("b")), QStringList{"deep-work"});
    EXPECT_EQ(row("b")->priority, QStringLiteral("high"));
    EXPECT_EQ(row("b")->updatedAt, at(9));
    EXPECT_EQ(row("c")->priority, QStringLiteral("high"));
    EXPECT_EQ(undo->undoCount(), 1);
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Run recipe \"Focus\""));

    wait(undo->undo());
    EXPECT_EQ(row("b"), plain);
    EXPECT_EQ(row("c"), other);

    // Nothing to change, or nothing to run: 0 and no step.
    EXPECT_EQ(wait(repo->runRecipe(id, {"a"})), 0);
    EXPECT_EQ(wait(repo->runRecipe("nope", {"b"})), 0);
    // The undo above emptied the stack, so 0 here shows that neither run pushed a step.
    EXPECT_EQ(undo->undoCount(), 0);
}

TEST_F(SnippetsTest, RecipeStepsToTheTrayTagsAndFiles)
{
    // Already in the tray, with no tags or files to remove, so every step of the recipe leaves it
    // alone and it is not counted.
    auto inTray = block("tray", at(9), at(10));
    inTray.unscheduled = true;
    put(inTray);
    auto busy = block("busy", at(10), at(11));
    busy.tagsJson = models::TaskTag::encode({"old", "keep"});
    busy.attachmentsJson = models::encodeAttachments({"/tmp/a.png"});
    put(busy);
    auto voice = block("voice", at(11), at(12));
    voice.voiceNotePath = "/tmp/v.m4a";
    put(voice);

    // "OLD" still matches the stored tag "old", because removal ignores case.
    const QString id = saveRecipe("Clear", {step(RecipeStepKind::unschedule), step(RecipeStepKind::removeTag, "OLD"),
                                            step(RecipeStepKind::clearAttachments)});
    EXPECT_EQ(wait(repo->runRecipe(id, {"tray", "busy", "voice"})), 2);
    EXPECT_EQ(row("tray"), inTray);

    const auto b = *row("busy");
    EXPECT_TRUE(b.unscheduled);
    EXPECT_EQ(models::TaskBlockX::tags(b), QStringList{"keep"});
    EXPECT_EQ(b.attachmentsJson, QStringLiteral("[]"));
    const auto history = models::TaskBlockX::history(b);
    ASSERT_FALSE(history.isEmpty());
    // Moving a task to the tray also leaves a history event whose text names the recipe as the
    // cause.
    EXPECT_EQ(history.last().type, models::HistoryEventType::moved);
    EXPECT_EQ(history.last().detail, QStringLiteral("Moved to the tray by a recipe"));

    const auto v = *row("voice");
    EXPECT_TRUE(v.unscheduled);
    // clearAttachments removes the voice note too, not just the attachment list. This task has no
    // attachments.
    EXPECT_FALSE(v.voiceNotePath);
}

TEST_F(SnippetsTest, SelectionsListLiveTasksAndFiltersIgnoreTheirList)
{
    put("late", at(15), at(16));
    put("early", at(9), at(10));
    auto gone = block("gone", at(11), at(12));
    gone.deleted = true;
    put(gone);
    auto high = block("high", at(12), at(13));
    high.priority = "high";
    put(high);

    // The name is kept with its spaces, unlike those of snippets and recipes, and the ids are
    // stored as given, including a deleted task and an unknown one. They are dropped only when the
    // selection is resolved.
    const auto selection = wait(repo->saveSelection(QStringLiteral(" Mine "), {"late", "gone", "early", "nope"}));
    EXPECT_EQ(selection.name, QStringLiteral(" Mine "));
    EXPECT_EQ(selection.blockIdsJson, QStringLiteral("[\"late\",\"gone\",\"early\",\"nope\"]"));
    EXPECT_FALSE(selection.ruleJson);
    QStringList ids;
    for (const auto& r : wait(repo->resolveSelection(selection)))
        ids.append(r.id);
    // The result does not follow the saved order: early, at 9:00, comes before late, at 15:00.
    EXPECT_EQ(ids, (QStringList{"early", "late"}));

    models::FilterRule rule;
    rule.priorities = {models::TaskPriority::high};
    models::ViewLens lens;
    lens.view = QStringLiteral("table");
    const auto filter = wait(repo->saveFilter(QStringLiteral("Urgent"), rule, lens));
    EXPECT_EQ(filter.blockIdsJson, QStringLiteral("[]"));
    EXPECT_EQ(filter.lensJson, models::ViewLens::encode(lens));
    auto withList = filter;
    // The list names early but the rule asks for high priority. Getting only "high" back shows
    // that a rule, once present, decides alone.
    withList.blockIdsJson = QStringLiteral("[\"early\"]");
    const auto matched = wait(repo->resolveSelection(withList));
    ASSERT_EQ(matched.size(), 1);
    EXPECT_EQ(matched[0].id, QStringLiteral("high"));

    // The lens is written with the caller's copy; an empty lens clears it.
    auto renamed = filter;
    renamed.name = QStringLiteral("Renamed");
    wait(repo->setSelectionLens(renamed, models::ViewLens{}));
    const auto stored = wait(db->select<data::SavedSelection>(data::byId(filter.id)));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].name, QStringLiteral("Renamed"));
    EXPECT_FALSE(stored[0].lensJson);
    // Clearing the lens must leave the filter's rule in place.
    EXPECT_EQ(stored[0].ruleJson, rule.encode());

    wait(repo->deleteSavedSelection(filter.id));
    // The plain selection saved first is the one that remains.
    EXPECT_EQ(wait(db->select<data::SavedSelection>()).size(), 1);
    EXPECT_EQ(undo->undoCount(), 0);
}

TEST_F(SnippetsTest, OneNotePerDayKeepsTheOtherHalf)
{
    // The time is reduced to its day: 9:00 is stored under midnight, and a note created by its
    // checklist starts with an empty description.
    wait(repo->setDailyNoteChecklist({item("a", "Water plants")}, at(9)));
    auto note = wait(db->getDailyNote(at(0)));
    ASSERT_TRUE(note);
    EXPECT_EQ(note->description, QString());
    EXPECT_EQ(note->day, at(0));

    clock.fixed().set(at(9, 30));
    wait(repo->setDailyNote(QStringLiteral("Morning"), at(9)));
    // 21:00 falls on the same day as 9:00, so this replaces "Morning" in the existing note and
    // leaves the checklist item alone.
    wait(repo->setDailyNote(QStringLiteral("Evening"), at(21)));
    const auto notes = wait(db->getAllDailyNotes());
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes[0].description, QStringLiteral("Evening"));
    EXPECT_EQ(models::decodeChecklist(notes[0].checklistJson).size(), 1);
    // The update time comes from the clock, at 9:30, not from the 21:00 passed in to pick the day.
    EXPECT_EQ(notes[0].updatedAt, at(9, 30));
    // The learning hook receives the note's text under a key made from its day.
    EXPECT_TRUE(learning->texts.contains(QStringLiteral("note:2025-03-10=Evening")));

    // One in the morning on the 11th belongs to the next day, so a second note is created, and it
    // does not inherit the first one's checklist.
    wait(repo->setDailyNote(QStringLiteral("Next"), at(1, 0, 11)));
    EXPECT_EQ(wait(db->getDailyNote(at(0, 0, 11)))->checklistJson, QStringLiteral("[]"));
    EXPECT_EQ(wait(db->getAllDailyNotes()).size(), 2);
    EXPECT_EQ(undo->undoCount(), 0);
}

TEST_F(SnippetsTest, PinsGoLastAndSettersTouchOneColumn)
{
    const auto first = wait(repo->addPin(QStringLiteral("Hello")));
    EXPECT_EQ(first.position, 0);
    // No colour was passed, so the repository picks one. The test accepts any of these eight
    // rather than relying on which.
    const QList<quint32> palette = {0xFF8B5CF6, 0xFF2DD4C7, 0xFF4C8BF5, 0xFF34D399,
                                    0xFFF5A623, 0xFFEF4A6E, 0xFF6366F1, 0xFFEC4899};
    EXPECT_TRUE(palette.contains(quint32(first.colorValue)));

    data::Pin far = first;
    far.id = "far";
    // Position 5 leaves a gap after 0. The next pin must get the highest position plus one, 6, and
    // not the number of pins, 2.
    far.position = 5;
    wait(db->upsertPin(far.toCompanion()));
    const auto next = wait(repo->addPin({}, 0xFF112233));
    EXPECT_EQ(next.position, 6);
    EXPECT_EQ(next.colorValue, 0xFF112233);
    EXPECT_FALSE(next.collapsed);

    wait(repo->setPinText(first.id, QStringLiteral("Bye")));
    wait(repo->setPinColor(first.id, 0xFF000001));
    wait(repo->setPinCollapsed(first.id, true));
    // Setting text on an unknown id must not create a pin; the count of 3 below confirms it.
    wait(repo->setPinText("missing", QStringLiteral("x")));
    auto pins = wait(db->getAllPins());
    ASSERT_EQ(pins.size(), 3);
    // Starting from the pin as first returned means its position and other fields must have
    // survived all three setters.
    auto expected = first;
    expected.body = "Bye";
    expected.colorValue = 0xFF000001;
    expected.collapsed = true;
    EXPECT_EQ(pins[0], expected);

    wait(repo->deletePin(first.id));
    EXPECT_EQ(wait(db->getAllPins()).size(), 2);
    EXPECT_EQ(undo->undoCount(), 0);
}

} // namespace
