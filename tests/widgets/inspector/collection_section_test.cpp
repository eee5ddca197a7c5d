// A task acting as a table in a real panel over the app's repository: its
// columns, kinds, figures and formulas, cell edits, rows and columns added,
// and the public form dialog over the fake web API.
#include "widgets/inspector/inspector_fixture.h"

#include "models/tasks/collection.h"
#include "models/tasks/tags_properties.h"
#include "models/tasks/task_block_x.h"
#include "state/online/web_api.h"
#include "state/repository/undo_manager.h"
#include "state/workspace/workspace_state.h"
#include "support/fake_web_api.h"
#include "widgets/common/snack_bar.h"
#include "widgets/inspector/collection_dialogs.h"
#include "widgets/inspector/collection_form_dialog.h"
#include "widgets/inspector/collection_section.h"
#include "widgets/inspector/task_sections.h"
#include "widgets/views/trash_dialog.h"

#include <QCheckBox>
#include <QPointer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace tavrin::widgets::inspector {
namespace {

using models::TaskProperty;
using test::FakeReply;
using test::FakeWebApi;

QString s(const char* text) { return QString::fromUtf8(text); }

Task<std::optional<QString>> tokenTok() { co_return QStringLiteral("tok"); }
Task<std::optional<QString>> noToken() { co_return std::nullopt; }

// Encodes through TaskProperty::encode, the same call the app's own types offer, so the rows carry
// properties in their stored form. The pairs keep their order and names are passed on as typed.
QString props(std::initializer_list<std::pair<const char*, const char*>> pairs)
{
    QList<TaskProperty> list;
    for (const auto& [name, value] : pairs)
        list.append({s(name), s(value)});
    return TaskProperty::encode(list);
}

// Makes a row in memory only; nothing reaches the repository until collection() copies it there.
// The minute is the one part of createdAt that differs between rows, so it decides which row is
// older.
data::TaskBlock rowOf(const char* id, int minute, QString properties)
{
    data::TaskBlock b;
    b.id = s(id);
    b.title = s("Row ") + s(id);
    b.createdAt = DateTime::local(2025, 3, 1, 9, minute);
    b.propertiesJson = std::move(properties);
    return b;
}

// Builds the definition without encoding it, so the table tests can hand it straight to
// buildCollectionTable. Omitting the second argument means no formulas.
models::Collection collectionOf(QStringList fields, QList<models::ComputedColumn> computed = {})
{
    models::Collection c;
    c.fields = std::move(fields);
    c.computed = std::move(computed);
    return c;
}

// Calls the table builder directly, with no panel or store, so a failure here lies in the
// derivation of columns, kinds and figures and not in the refresh of the widget.
TEST(CollectionTable, ColumnsKindsAndFiguresComeFromTheRowsOwnValues)
{
    // Row c holds a blank price and row d has no price at all. Both must be passed over: the
    // column still reads as numbers and its total is 3 + 4.5 = 7.5.
    const QList<data::TaskBlock> rows{
        rowOf("a", 1, props({{"price", "3"}, {"author", "Ann"}, {"status", "1"}, {"due date", "2026-05-01"}})),
        rowOf("b", 2, props({{"price", "4.5"}, {"status", "0"}, {"due date", "2026-04-20"}})),
        rowOf("c", 3, props({{"price", ""}, {"status", "1"}})),
        rowOf("d", 4, props({{"status", "1"}})),
    };
    // The chosen name has stray spaces and capitals, while the rows say "due date". Both must meet
    // in one column, or the table would show the dates twice, once under each spelling.
    const CollectionTable t =
        buildCollectionTable(rows, collectionOf({s("  Due  Date"), s("status")}), DateTime::local(2026, 3, 1));
    EXPECT_EQ(t.columns, (QStringList{"due date", "status", "author", "price"}))
        << "chosen fields first, normalised; then the used names sorted";
    struct Case {
        const char* column;
        const char* kind;
        const char* label;
        // Left as nullopt where the test checks the label but not the figure, as for author.
        std::optional<QString> figure;
    };
    // Status is 1, 0, 1, 1, which gives "3 of 4". Of the two dates, 2026-04-20 is the lower
    // although it is in the later row, so the figure cannot come from row order.
    const Case cases[] = {
        {"price", "Number", "TOTAL", s("7.5")},
        {"status", "Yes / no", "DONE", s("3 of 4")},
        {"due date", "Date", "LOWEST", s("Apr 20, 2026")},
        {"author", "Text", "FILLED", std::nullopt},
    };
    for (const Case& c : cases) {
        // Kinds and rollups run parallel to columns, so one index serves for all three. It is
        // looked up by name because the column order is checked separately above.
        const qsizetype i = t.columns.indexOf(s(c.column));
        // A missing column gives -1, which must stop the test before it is used as an index.
        ASSERT_GE(i, 0) << c.column;
        EXPECT_EQ(collectionKindLabel(t.kinds[i]), s(c.kind)) << c.column;
        EXPECT_EQ(rollupLabel(t.rollups[i].first), s(c.label)) << c.column;
        if (c.figure)
            EXPECT_EQ(t.rollups[i].second, c.figure) << c.column;
    }
    // A name only one row uses is a column of every row, blank elsewhere.
    EXPECT_EQ(t.rows[1].cells[t.columns.indexOf(s("author"))], QString());
}

// A formula that cannot be worked out yields nullopt for that cell. That differs from zero and
// from an empty string, and it must not spoil the other rows.
TEST(CollectionTable, FormulasGiveTheirFigureOrAnEmptyCell)
{
    // The currency sign after 12.50 must not stop the cell from being read as a number: 12.5 * 3 =
    // 37.5. Row b has a blank qty, so neither the product nor the quotient can be formed there.
    const QList<data::TaskBlock> rows{
        rowOf("a", 1, props({{"price", "12.50 \u20ac"}, {"qty", "3"}})),
        rowOf("b", 2, props({{"price", "10"}, {"qty", ""}})),
    };
    // The order here is the order of the computed cells: index 0 is Total and index 1 is Per.
    const QList<models::ComputedColumn> formulas{{s("Total"), s("price * qty")}, {s("Per"), s("price / qty")}};
    const CollectionTable t = buildCollectionTable(rows, collectionOf({}, formulas), DateTime::local(2026, 3, 1));
    EXPECT_EQ(t.rows[0].computed[0], s("37.5"));
    EXPECT_EQ(t.rows[1].computed[0], std::nullopt) << "a blank value gives an empty cell";
    EXPECT_EQ(t.rows[1].computed[1], std::nullopt) << "a division by an empty cell gives an empty cell";
    // A row whose properties cannot be read holds none; the rest still count.
    QList<data::TaskBlock> damaged = rows;
    // The array is never closed, so the text is not valid JSON. The row must stay in the table
    // with no values instead of dropping out, hence the check on two rows before they are indexed.
    damaged[1].propertiesJson = s("[{\"name\": 5}");
    const CollectionTable d = buildCollectionTable(damaged, collectionOf({}, formulas), DateTime::local(2026, 3, 1));
    ASSERT_EQ(d.rows.size(), 2);
    EXPECT_EQ(d.rows[0].computed[0], s("37.5"));
}

// Puts a stored collection into a panel and waits for its table. withService and token are read
// when moreOverrides builds the overrides, so a subclass sets them in its constructor, which
// GoogleTest runs before SetUp. Changing them inside a test body would come after the set-up.
class CollectionSections : public test::InspectorTest {
protected:
    std::vector<Override> moreOverrides() override
    {
        // The explicit conversion in the first branch is needed: pointers to WorkerApi and
        // AbsentApi have no common type of their own, and the conditional would not compile.
        return {state::tavrinApiProvider.overrideWithValue(std::shared_ptr<state::TavrinApi>(
            withService ? std::shared_ptr<state::TavrinApi>(std::make_shared<state::WorkerApi>(fake.base(), token))
                        : std::make_shared<state::AbsentApi>()))};
    }
    void SetUp() override
    {
        InspectorTest::SetUp();
        // The makers are set through free functions, so they do not belong to the fixture object.
        // TearDown has to take them out again by hand.
        registerTaskSections();
    }
    void TearDown() override
    {
        // Without this loop the makers would stay registered for later tests in the same process.
        // A section added to registerTaskSections needs its entry here too.
        for (InspectorSection section : {InspectorSection::checklist, InspectorSection::timeLog,
                                         InspectorSection::subtasks, InspectorSection::comments,
                                         InspectorSection::taskStack, InspectorSection::board,
                                         InspectorSection::recurrence, InspectorSection::collection,
                                         InspectorSection::voice, InspectorSection::attachments})
            setSectionMaker(section, nullptr);
        InspectorTest::TearDown();
    }
    // The collection "c" with those rows filed under it.
    void collection(models::Collection definition, const QList<data::TaskBlock>& children)
    {
        // The parent is stored before its rows, so parentId never points at a task that is not
        // there yet.
        data::TaskBlock c = block(s("c"), at(9), at(10));
        c.title = s("Books");
        c.collectionJson = definition.encode();
        put(c);
        for (data::TaskBlock child : children) {
            // Starts from the fixture's own block and copies over just the title, the creation
            // time and the properties. Anything else set on a row passed in is dropped, so a test
            // needing another field must extend this list.
            data::TaskBlock b = block(child.id, at(9), at(10));
            b.title = child.title;
            b.createdAt = child.createdAt;
            b.propertiesJson = child.propertiesJson;
            b.parentId = s("c");
            put(b);
        }
    }
    // Opens the panel on the first call and reuses it afterwards, so call collection() first. It
    // then waits for the table to reach the given row count. If the wait runs out, the section
    // last found is returned, or null when there was none.
    CollectionSection* section(qsizetype rows)
    {
        if (!panel)
            panel = open(s("c"), 1100);
        CollectionSection* found = nullptr;
        // The section is looked up anew in each pass, since it may not exist yet in the first
        // ones, and is refreshed at once so the count is taken from current rows.
        test::waitUntil([&] {
            settle(panel);
            found = panel->findChild<CollectionSection*>();
            if (found)
                found->refreshNow();
            // The order of the tests matters: neither the section nor its table may be there yet,
            // and both are pointers.
            return found && found->table() && found->table()->rows.size() == rows;
        });
        return found;
    }
    // Events are drained first so that the provider can catch up with the write. No undo step
    // reads as an empty string.
    QString undoLabel()
    {
        test::drainEvents(20);
        return c().read(state::undoManagerProvider).undoLabel.value_or(QString());
    }

    bool withService = true;
    state::BearerSource token = &tokenTok;
    // moreOverrides takes its address from here, so WorkerApi sends real requests that end in the
    // canned replies.
    FakeWebApi fake;
    InspectorPanel* panel = nullptr;
};

// Follows one cell from typing to store, undo step and column figure, then the two ends that write
// differently: an unchanged text writes nothing, a cleared one removes the property.
TEST_F(CollectionSections, ATypedCellIsOneWriteAndOnlyAChangedTextIsCommitted)
{
    collection(collectionOf({s("price")}), {rowOf("r1", 1, props({{"price", "3"}})), rowOf("r2", 2, props({}))});
    CollectionSection* table = section(2);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->table()->rows[0].id, s("r1")) << "rows come oldest created first";
    // A property cell is named by row id, hyphen and column; a title cell by "title-" and the row
    // id.
    ASSERT_TRUE(table->editCell(s("r2-price")));
    ASSERT_TRUE(table->cellEditor());
    table->cellEditor()->setText(s("8"));
    QTest::keyClick(table->cellEditor(), Qt::Key_Return);
    // waitRow is given a condition because the commit is not finished when the key press returns.
    // The value_or keeps a property that is still missing from being dereferenced; it simply
    // compares unequal.
    ASSERT_TRUE(waitRow(s("r2"), [](const data::TaskBlock& r) {
        return models::TaskBlockX::property(r, u"price").value_or(TaskProperty{}).value == s("8");
    }));
    EXPECT_EQ(undoLabel(), s("Set field"));
    // The total was 3 and becomes 3 + 8 = 11. Price is the only column, so its figure is at index
    // 0, and value(0) tolerates an empty list during a rebuild.
    ASSERT_TRUE(test::waitUntil([&] {
        settle(panel);
        return table->table()->rollups.value(0).second == s("11");
    })) << "the figure did not follow the store";

    // Opened and left unchanged: nothing is written.
    const int steps = int(appRepo()->undoManager()->undoCount());
    ASSERT_TRUE(table->editCell(s("title-r1")));
    QTest::keyClick(table->cellEditor(), Qt::Key_Return);
    // Gives a stray write the time to arrive; counting straight after the key press would pass
    // even if one were on its way.
    test::drainEvents(50);
    EXPECT_EQ(int(appRepo()->undoManager()->undoCount()), steps);
    // Cleared: the property goes.
    ASSERT_TRUE(table->editCell(s("r1-price")));
    table->cellEditor()->clear();
    QTest::keyClick(table->cellEditor(), Qt::Key_Return);
    // The property itself must be absent. An entry left behind with an empty value would fail
    // here.
    ASSERT_TRUE(waitRow(s("r1"), [](const data::TaskBlock& r) { return !models::TaskBlockX::property(r, u"price"); }));

    // A click lands on the cell under it: the second row's price, then the
    // first row's open control.
    const int secondRow = 28 + 6 + 38 + 32 + 16;
    // The sum gives y = 120, the middle of the second row; a row is 32 high, so the first row's
    // middle is at 88. If the section's heights or column widths change, these numbers have to
    // follow.
    QTest::mouseClick(table, Qt::LeftButton, Qt::NoModifier, QPoint(190 + 60, secondRow));
    ASSERT_TRUE(table->cellEditor());
    // The 8 was typed into r2 earlier and r1 has no price any more, so the text proves which row
    // was hit.
    EXPECT_EQ(table->cellEditor()->text(), s("8"));
    QTest::mouseClick(table, Qt::LeftButton, Qt::NoModifier, QPoint(12, secondRow - 32));
    // The click at the left edge makes r1 the sole selection instead of opening an editor.
    EXPECT_EQ(c().read(state::selectionProvider).soleId(), s("r1"));
}

// An open editor owns its text. A change to the same property from elsewhere refreshes the table
// underneath but not the editor, and the later commit wins.
TEST_F(CollectionSections, TypedTextOutlivesAChangeElsewhereAndIsCommittedOverIt)
{
    collection(collectionOf({s("price")}), {rowOf("r1", 1, props({{"price", "3"}}))});
    CollectionSection* table = section(1);
    ASSERT_TRUE(table);
    ASSERT_TRUE(table->editCell(s("r1-price")));
    table->cellEditor()->setText(s("5"));
    // Goes through the repository and not the table, as a change made in another place would.
    test::await(appRepo()->setProperty(s("r1"), s("price"), s("9")));
    // Waits until the table itself shows the 9. Only then does an editor still saying 5 prove that
    // a refresh passed it by.
    ASSERT_TRUE(test::waitUntil([&] {
        settle(panel);
        return table->table()->rows[0].cells[0] == s("9");
    }));
    ASSERT_TRUE(table->cellEditor());
    EXPECT_EQ(table->cellEditor()->text(), s("5")) << "the typing was overwritten";
    table->cellEditor()->clearFocus();
    // The signal is invoked by name so that the commit does not depend on the test window ever
    // having held the keyboard focus.
    QMetaObject::invokeMethod(table->cellEditor(), "editingFinished");
    ASSERT_TRUE(waitRow(s("r1"), [](const data::TaskBlock& r) {
        return models::TaskBlockX::property(r, u"price").value_or(TaskProperty{}).value == s("5");
    }));
}

// The limit on formulas is tested from both sides: with five the action is still there, with six
// it is gone.
TEST_F(CollectionSections, TheTopLineCountsRowsAndOffersWhatTheCollectionAllows)
{
    QList<models::ComputedColumn> five;
    for (int i = 0; i < 5; ++i)
        five.append({s("f") + QString::number(i), s("price * 2")});
    // No rows are filed, so section(0) returns as soon as an empty table exists and the one row
    // seen later must be the new one.
    collection(collectionOf({s("price")}, five), {});
    CollectionSection* table = section(0);
    ASSERT_TRUE(table);
    EXPECT_TRUE(table->hit(s("formula"))) << "five formulas still offer another";
    EXPECT_TRUE(table->hit(s("form")));
    EXPECT_TRUE(table->hit(s("column")));
    ASSERT_TRUE(table->tap(s("new-row")));
    ASSERT_TRUE(test::waitUntil([&] {
        settle(panel);
        table->refreshNow();
        return table->table() && table->table()->rows.size() == 1;
    })) << "New row added nothing";
    // The new row's id is made by the app, so the cell name has to be put together from the table.
    ASSERT_TRUE(table->editCell(s("title-") + table->table()->rows[0].id));

    // A sixth formula takes the action away.
    test::await(appRepo()->addComputedColumn(s("c"), s("f5"), s("price + 1")));
    // The action depends on the definition shown, so the sixth formula must have reached the table
    // before hit is asked.
    ASSERT_TRUE(test::waitUntil([&] {
        settle(panel);
        return table->table()->computed.size() == 6;
    }));
    EXPECT_FALSE(table->hit(s("formula")));
}

// The first half calls the step behind the dialog directly, to reach the refusal; the second goes
// through the dialog to show that a good formula is accepted in the same collection.
TEST_F(CollectionSections, ARefusedFormulaWritesNothingAndSaysSo)
{
    collection(collectionOf({s("price")}), {rowOf("r1", 1, props({{"price", "3"}}))});
    CollectionSection* table = section(1);
    ASSERT_TRUE(table);
    // The collection has a price but no tax, so the formula names something that no column
    // supplies.
    test::await(table->addFormulaNamed(s("Total"), s("price * tax")));
    const auto* bar = panel->window()->findChild<SnackBar*>();
    ASSERT_TRUE(bar);
    // Compares the beginning only, because the reason after the dash depends on the formula.
    EXPECT_TRUE(bar->text().startsWith(s("That formula doesn't work \u2014 ")));
    EXPECT_EQ(bar->durationMs(), 4000);
    // Reads the stored definition and not the table, which could merely be out of date.
    EXPECT_TRUE(models::TaskBlockX::collection(*row(s("c")))->computed.isEmpty());

    // Through the dialog: a name and a formula that reads.
    fireAndLog(s("test"), table->addFormula());
    // addFormula stays pending until the dialog is answered. Awaiting it here would block the
    // test, so it is started on its own and the dialog is searched for.
    CollectionInputDialog* dialog = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (dialog = panel->window()->findChild<CollectionInputDialog*>()); }));
    // Field 0 takes the name and field 1 the formula; Return in the formula field submits both.
    dialog->field(0)->setText(s("Double"));
    dialog->field(1)->setText(s("price * 2"));
    QTest::keyClick(dialog->field(1), Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] {
        settle(panel);
        return table->table()->computed.size() == 1 && table->table()->rows[0].computed[0] == s("6");
    }));
}

TEST_F(CollectionSections, ABlankColumnNameAddsNothingAndANewOneComesLast)
{
    collection(collectionOf({s("price")}), {});
    CollectionSection* table = section(0);
    ASSERT_TRUE(table);
    // The blank name goes first, so that a column wrongly added for it would stand before "rating"
    // in the final list.
    for (const char* typed : {"   ", "Rating"}) {
        fireAndLog(s("test"), table->addColumn());
        CollectionInputDialog* dialog = nullptr;
        ASSERT_TRUE(test::waitUntil([&] { return (dialog = panel->window()->findChild<CollectionInputDialog*>()); }));
        dialog->field(0)->setText(s(typed));
        // The pointer turns null when the dialog is destroyed. Without this wait the next pass
        // could find the old dialog still among the window's children and type into that.
        QPointer<CollectionInputDialog> asked(dialog);
        dialog->addButton()->click();
        ASSERT_TRUE(test::waitUntil([&] { return !asked; })) << "the dialog stayed";
    }
    // Comparing the whole list shows both results at once: nothing came of the spaces, and
    // "Rating" was stored in lower case after price.
    ASSERT_TRUE(waitRow(s("c"), [](const data::TaskBlock& r) {
        return models::TaskBlockX::collection(r)->fields == QStringList{"price", "rating"};
    }));
}

// A definition that cannot be read must never be replaced by an empty one, as that would lose what
// the user has stored.
TEST_F(CollectionSections, AnUnreadableDefinitionIsLeftAsStoredAndOffersNothing)
{
    // Stored by hand, because collection() can only write a definition that encodes properly. The
    // text is valid JSON with a string where a list is needed.
    data::TaskBlock c = block(s("c"), at(9), at(10));
    c.collectionJson = s(R"({"f": "not a list"})");
    put(c);
    // Does not go through section(), which waits for a table with a set number of rows.
    panel = open(s("c"), 1100);
    CollectionSection* table = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        settle(panel);
        return (table = panel->findChild<CollectionSection*>());
    }));
    table->refreshNow();
    EXPECT_TRUE(table->unreadable());
    EXPECT_FALSE(table->hit(s("new-row")));
    EXPECT_FALSE(table->hit(s("column")));
    // Opening and refreshing must leave the stored text exactly as it was, character for
    // character.
    EXPECT_EQ(row(s("c"))->collectionJson, s(R"({"f": "not a list"})"));
}

// ---- the public form ----

class FormDialog : public CollectionSections {
protected:
    // Opens the dialog by itself, without a panel, and waits for its first load to end. Register
    // the replies on the fake before calling this, since the list of forms is requested while it
    // waits. The dialog is a child of host, which deletes it.
    CollectionFormDialog* dialog(const QStringList& columns = {}, const models::PropertySchema& schema = {},
                                 const char* title = "Books")
    {
        // The id is what the target of a form is matched against, so replies meant for this
        // collection must say "c".
        data::TaskBlock task;
        task.id = s("c");
        task.title = s(title);
        auto* d = new CollectionFormDialog(task, columns, schema, host);
        d->show();
        test::waitUntil([&] { return !d->loading(); });
        return d;
    }
};

class NoTokenForm : public FormDialog {
protected:
    // Done in the constructor because the overrides are built from token later.
    NoTokenForm() { token = &noToken; }
};

// Being signed out gives the same message as an unreachable server, yet the publish button
// remains, so the questions can still be edited.
TEST_F(NoTokenForm, WithoutATokenItSaysSoAndStaysALocalEditor)
{
    CollectionFormDialog* d = dialog();
    ASSERT_FALSE(d->loading());
    EXPECT_EQ(d->error(), s("Couldn't reach Tavrin's server. Check you're signed in and online."));
    // isVisibleTo asks whether the button would show within the dialog, so the answer does not
    // depend on the window being on screen.
    EXPECT_TRUE(d->publishButton()->isVisibleTo(d));
    // The missing token is noticed before anything is sent.
    EXPECT_TRUE(fake.requests().isEmpty());
}

TEST_F(FormDialog, ATruncatedListOfFormsIsNoAnswer)
{
    // The status is 200 and the body names a form for "c", so taking the reply at face value would
    // fill d->form(). The dialog must treat it as a failed call instead.
    fake.on("GET", "/v1/forms", {FakeReply{200, R"({"forms":[{"id":"f1","url":"u","target":"c","title":"x"}]})", 0, 20}});
    CollectionFormDialog* d = dialog();
    EXPECT_FALSE(d->form());
    EXPECT_EQ(d->error(), s("Couldn't reach Tavrin's server. Check you're signed in and online."));
}

// Runs from the derived questions through editing to publishing. Once published, the dialog
// describes the form the server returned and no longer the local list.
TEST_F(FormDialog, QuestionsFollowTheColumnsAndABlankTitleIsSentAsUntitled)
{
    fake.on("GET", "/v1/forms",
            {FakeWebApi::ok(R"({"forms":[{"id":"f0","url":"https://f/0","target":"other","title":"x"}]})")});
    // The reply holds a single field although four questions were offered, which lets the later
    // check tell the two sources apart.
    fake.on("POST", "/v1/forms",
            {FakeWebApi::ok(R"({"id":"f1","url":"https://forms.test/f1","target":"c","title":"Untitled form",
                               "fields":[{"name":"Name","kind":"text","required":true}]})")});
    // The kinds of genre and link are then set by hand, so the test does not depend on what would
    // be inferred from two rows.
    models::PropertySchema schema = models::PropertySchema::from(
        {{{s("author"), s("Ann")}, {s("genre"), s("crime")}, {s("link"), s("[[x]]")}, {s("rating"), s("4")}},
         {{s("author"), s("Bo")}, {s("genre"), s("crime")}, {s("link"), s("[[y]]")}, {s("rating"), s("5")}}});
    schema.kinds[s("genre")] = models::PropertyKind::select;
    schema.options[s("genre")] = {s("crime")};
    schema.kinds[s("link")] = models::PropertyKind::relation;
    CollectionFormDialog* d = dialog({s("author"), s("genre"), s("link"), s("rating")}, schema, "  ");
    EXPECT_FALSE(d->form()) << "a form of another collection was taken";
    // Name is put in front and the relation column link gets no question, so the indices are 0
    // Name, 1 author, 2 genre, 3 rating.
    QStringList shown;
    for (int i = 0; i < d->fields().size(); ++i)
        shown.append(d->findChild<QCheckBox*>(s("question-") + QString::number(i))->text().replace(s("\n"), s(" | ")));
    EXPECT_EQ(shown, (QStringList{s("Name | Short answer \u00b7 required"), s("author | Short answer"), s("genre | Pick one"),
                                  s("rating | Number")}));
    EXPECT_EQ(d->titleField()->text(), s("Untitled form"));
    // The title is blank twice: first from the task, where the field is filled with a default, and
    // now by typing, where the default must be applied again on sending.
    d->titleField()->setText(s("   "));
    d->setRequired(0, false);
    // Index 3 is rating, not link, as it counts questions and not the columns passed in.
    d->setRequired(3, true);
    EXPECT_TRUE(d->fields()[0].required) << "Name cannot be toggled";
    EXPECT_TRUE(d->fields()[3].required);
    test::await(d->publish());
    ASSERT_TRUE(d->form());
    // One question, as in the server's reply, not the four shown before.
    EXPECT_EQ(d->questionsLine(), s("1 questions: Name"));
    EXPECT_FALSE(d->publishButton()->isVisibleTo(d));
    const auto posted = fake.requests().last();
    ASSERT_EQ(posted.path, "/v1/forms");
    EXPECT_TRUE(posted.body.contains(R"("title":"Untitled form")")) << posted.body.toStdString();
    EXPECT_TRUE(posted.body.contains(R"("target":"c")"));
}

// A failed call must leave both the form and its switch as they were, since the form on the server
// has not changed.
TEST_F(FormDialog, AFailedDeleteOrCloseLeavesTheFormAndAYesDeletesIt)
{
    fake.on("GET", "/v1/forms",
            {FakeWebApi::ok(R"({"forms":[{"id":"f1","url":"https://forms.test/f1","target":"c","title":"B","open":true}]})")});
    fake.on("PUT", "/v1/forms/f1", {FakeReply{500, "{}"}});
    // The replies are used in order: the first delete fails with 500, the second succeeds with
    // 204.
    fake.on("DELETE", "/v1/forms/f1", {FakeReply{500, "{}"}, FakeReply{204, {}}});
    CollectionFormDialog* d = dialog();
    ASSERT_TRUE(d->form());
    test::await(d->setOpen(false));
    EXPECT_TRUE(d->form()->open);
    EXPECT_TRUE(d->openSwitch()->isChecked()) << "the switch moved though the call failed";
    EXPECT_FALSE(d->busy());
    // Each pass asks again and answers yes; what differs is the server's reply.
    for (bool gone : {false, true}) {
        fireAndLog(s("test"), d->deleteForm());
        views::ConfirmDialog* ask = nullptr;
        ASSERT_TRUE(test::waitUntil([&] { return (ask = d->findChild<views::ConfirmDialog*>()); }));
        EXPECT_EQ(ask->noButton()->text(), s("Keep it"));
        ask->yesButton()->click();
        // The count is by path, so the earlier PUT is included: 1 + 1 = 2 after the failed delete
        // and 3 after the second.
        ASSERT_TRUE(test::waitUntil([&] { return !d->busy() && fake.count("/v1/forms/f1") == (gone ? 3 : 2); }));
        // Lets the reply take effect and the answered question go away before the form is checked
        // and the next pass looks for a new one.
        test::drainEvents(30);
        EXPECT_EQ(d->form().has_value(), !gone);
    }
    EXPECT_FALSE(d->error()) << "a failed delete showed an error";
    EXPECT_TRUE(d->publishButton()->isVisibleTo(d));
}

class NoService : public CollectionSections {
protected:
    // Makes moreOverrides supply AbsentApi in place of the fake service.
    NoService() { withService = false; }
};

// Only what needs the service goes; adding a column works on local data and must stay.
TEST_F(NoService, WithoutTheServiceThereIsNoFormAction)
{
    collection(collectionOf({s("price")}), {rowOf("r1", 1, props({{"price", "3"}}))});
    CollectionSection* table = section(1);
    ASSERT_TRUE(table);
    EXPECT_FALSE(table->hit(s("form")));
    EXPECT_TRUE(table->hit(s("column")));
}

} // namespace
} // namespace tavrin::widgets::inspector
