// The question block: yes and no toggle, an option stores its trimmed text
// and an empty one is never chosen, ticks flip one entry, and switching
// the type keeps every answer.
#include "widgets/inspector/page_blocks/editors_fixture.h"

#include "widgets/inspector/page_blocks/question_editor.h"

#include <QApplication>
#include <QTest>
#include <QTextEdit>

namespace tavrin::widgets::page_blocks {
namespace {

using models::PageBlockKind;
using models::QuestionType;

// The first argument is the stored answer and the second the one tapped. Tapping the answer that
// is already chosen clears it, and tapping another replaces it. Spaces around either text are
// ignored in the comparison, but Yes and yes are different answers.
TEST(QuestionRules, AnswersMatchTrimmedAndCaseExact)
{
    EXPECT_EQ(question::afterYesNoTap(QString(), QStringLiteral("no")), QStringLiteral("no"));
    EXPECT_EQ(question::afterYesNoTap(QStringLiteral("no"), QStringLiteral("no")), QString());
    EXPECT_EQ(question::afterYesNoTap(QStringLiteral(" yes "), QStringLiteral("no")), QStringLiteral("no"));
    EXPECT_TRUE(question::yesNoChosen(QStringLiteral(" yes "), QStringLiteral("yes")));
    EXPECT_FALSE(question::yesNoChosen(QStringLiteral("Yes"), QStringLiteral("yes")));
    // The option is trimmed before it is stored, so a second tap on the same untrimmed option
    // finds its match and clears it.
    EXPECT_EQ(question::afterOptionTap(QString(), QStringLiteral(" Blue ")), QStringLiteral("Blue"));
    EXPECT_EQ(question::afterOptionTap(QStringLiteral("Blue"), QStringLiteral(" Blue ")), QString());
    EXPECT_FALSE(question::optionChosen(QStringLiteral("  "), QString())) << "an empty option is never chosen";
    // Both texts are empty after trimming and would be equal, so emptiness has to be ruled out
    // before they are compared.
    EXPECT_FALSE(question::optionChosen(QString(), QStringLiteral(" ")));
}

class QuestionEditorTest : public test::EditorTest {
protected:
    // Gives the block a title, because a question with a blank one takes the caret when it is
    // shown.
    models::PageBlock question(QuestionType type)
    {
        models::PageBlock b = block(PageBlockKind::question);
        b.title = QStringLiteral("Which?");
        b.question = type;
        return b;
    }
};

TEST_F(QuestionEditorTest, NoTwiceLeavesTheQuestionUnanswered)
{
    QuestionEditor* e = show<QuestionEditor>(question(QuestionType::yesNo));
    ASSERT_TRUE(e);
    ASSERT_TRUE(e->noButton());
    QTest::mouseClick(e->noButton(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen.last().body, QStringLiteral("no"));
    // Lets the editor finish its update after the first tap. The button is then asked for again,
    // so the test holds no pointer across a possible rebuild.
    test::drainEvents(5);
    ASSERT_TRUE(e->noButton());
    QTest::mouseClick(e->noButton(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // Each tap reports once, and clearing is reported like any other answer, as an empty body.
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen.last().body, QString());
}

TEST_F(QuestionEditorTest, AChosenOptionStoresItsTrimmedTextAndAnEmptyOneNeverShowsChosen)
{
    models::PageBlock b = question(QuestionType::choice);
    // The first and the last option differ only in their spaces, and the one between them is
    // empty.
    b.links = {QStringLiteral(" Blue "), QString(), QStringLiteral("Blue")};
    QuestionEditor* e = show<QuestionEditor>(b);
    ASSERT_TRUE(e && e->options());
    ASSERT_EQ(e->options()->rowCount(), 3);
    EXPECT_EQ(e->options()->field(0)->objectName(), QStringLiteral("option-0"));
    e->options()->marker(0)->tap();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen.last().body, QStringLiteral("Blue"));
    // The tooltip tells whether a marker is chosen: a chosen one offers to clear the answer, any
    // other offers to choose it.
    EXPECT_EQ(e->options()->marker(0)->toolTip(), QStringLiteral("Clear this answer"));
    EXPECT_EQ(e->options()->marker(2)->toolTip(), QStringLiteral("Clear this answer")) << "same text, both chosen";
    EXPECT_EQ(e->options()->marker(1)->toolTip(), QStringLiteral("Choose this option"));

    // Removing the chosen option leaves the answer stored.
    e->options()->removeButton(0)->tap();
    EXPECT_EQ(seen.last().links, (QStringList{QString(), QStringLiteral("Blue")}));
    // The answer is stored as text and not as a position, so it survives the removal. Here it
    // still matches the remaining Blue, which has moved from row 2 to row 1.
    EXPECT_EQ(seen.last().body, QStringLiteral("Blue"));
    test::drainEvents(5);
    // The reported block changes at once, while the rows are counted after the pending events have
    // run.
    EXPECT_EQ(e->options()->rowCount(), 2);

    // An empty option tapped with an empty answer stays unchosen.
    models::PageBlock empty = question(QuestionType::choice);
    // A second id makes this a block of its own beside the one already shown.
    empty.id = QStringLiteral("b2");
    empty.links = {QString()};
    QuestionEditor* e2 = show<QuestionEditor>(empty);
    ASSERT_TRUE(e2);
    e2->options()->marker(0)->tap();
    // The last report before this one carried Blue, so the empty body comes from this tap.
    EXPECT_EQ(seen.last().body, QString());
    EXPECT_EQ(e2->options()->marker(0)->toolTip(), QStringLiteral("Choose this option"));
}

TEST_F(QuestionEditorTest, TicksFlipOneEntryAndOptionAddsAnEmptyOne)
{
    models::PageBlock b = question(QuestionType::checkboxes);
    // Checkboxes keep their options in checks, each with its own mark, and not in links with one
    // answer in the body. Starting with one ticked and one clear shows that a tap on the first
    // leaves the second as it was.
    b.checks = {models::PageBlockCheck{QStringLiteral("a"), false}, models::PageBlockCheck{QStringLiteral("b"), true}};
    QuestionEditor* e = show<QuestionEditor>(b);
    ASSERT_TRUE(e && e->options());
    e->options()->marker(0)->tap();
    EXPECT_TRUE(seen.last().checks[0].done);
    EXPECT_TRUE(seen.last().checks[1].done);
    QTest::mouseClick(e->options()->addButton(), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    ASSERT_EQ(seen.last().checks.size(), 3);
    // The new entry goes to the end and equals a default one: no text and no tick.
    EXPECT_EQ(seen.last().checks[2], models::PageBlockCheck{});
}

// The types read the same block: the choice matches its options against the body, and the text
// type shows that body in its field. Changing the type therefore only changes which controls are
// shown, and the answer Red is there in both.
TEST_F(QuestionEditorTest, SwitchingTheTypeKeepsEveryAnswer)
{
    models::PageBlock b = question(QuestionType::choice);
    b.links = {QStringLiteral("Red")};
    b.body = QStringLiteral("Red");
    QuestionEditor* e = show<QuestionEditor>(b);
    ASSERT_TRUE(e);
    b.question = QuestionType::text;
    e->showBlock(b, std::nullopt);
    // The controls are replaced by the time the pending events have run, so the new field is
    // looked up after that.
    test::drainEvents(5);
    ASSERT_TRUE(e->answerField());
    EXPECT_EQ(e->answerField()->text(), QStringLiteral("Red"));
    // The options are gone while the text type is shown, though the block still holds them in its
    // links.
    EXPECT_FALSE(e->options());
    b.question = QuestionType::choice;
    e->showBlock(b, std::nullopt);
    test::drainEvents(5);
    ASSERT_TRUE(e->options());
    EXPECT_EQ(e->options()->marker(0)->toolTip(), QStringLiteral("Clear this answer"));
    EXPECT_TRUE(seen.isEmpty()) << "switching writes nothing";
}

TEST_F(QuestionEditorTest, ABlankQuestionTakesTheCaret)
{
    // A widget has the keyboard focus only in an active window, so the host is shown and activated
    // before the editor is created.
    host->show();
    host->activateWindow();
    test::waitUntil([&] { return host->isActiveWindow(); }, 500);
    QuestionEditor* e = show<QuestionEditor>(block(PageBlockKind::question));
    ASSERT_TRUE(e);
    // The focus may arrive after the editor is shown, so the test waits for it instead of checking
    // once.
    EXPECT_TRUE(test::waitUntil([&] { return e->questionField()->editor()->hasFocus(); }, 1000));
}

} // namespace
} // namespace tavrin::widgets::page_blocks
