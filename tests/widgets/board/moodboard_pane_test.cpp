// The moodboard pane's title and its close button.
#include "widgets/board/board_fixture.h"

#include "state/workspace/workspace_state.h"
#include "widgets/board/moodboard_pane.h"

#include <QPushButton>
#include <QTest>

namespace tavrin::widgets::board {
namespace {

// Covers the title as a plain function over a table, then the pane itself over the workspace
// state. The pane tests open a board through the state first and build the pane afterwards. The
// close button's effect is read back from the providers, not from the widget.
QString s(const char* text) { return QString::fromUtf8(text); }

TEST(BoardPaneTitle, NamesTheFreeBoardOrTheTasksBoard)
{
    struct Case {
        std::optional<QString> task;
        // The outer optional tells whether an answer has come, the inner one whether there is such
        // a task. std::nullopt empties the outer one, while std::optional<QString>() fills it with
        // an empty inner one.
        std::optional<std::optional<QString>> title;
        const char* shown;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, "Visual Board"},
        {s("t"), std::nullopt, "Visual Board"},                 // the row has not arrived
        {s("t"), std::optional<QString>(), "Visual Board"},     // no such task
        {s("t"), std::optional<QString>(s("  Atlas  ")), "Atlas · Board"},
        {s("t"), std::optional<QString>(s("   ")), "Task Board"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(boardPaneTitle(c.task, c.title), s(c.shown)) << c.shown;
}

class MoodboardPaneTest : public test::BoardTest {};

TEST_F(MoodboardPaneTest, DoneClosesATasksBoardAndSelectsTheTaskAgain)
{
    data::TaskBlock t = block(s("t"), at(9), at(10));
    t.title = s("  Atlas  ");
    put(t);
    state::openBoard(c(), s("t"));
    auto* pane = new MoodboardPane(host);
    pane->setGeometry(0, 0, 1360, 860);
    // The title depends on a database row that arrives later, so the pane is rebuilt on each try
    // until the trimmed name shows.
    ASSERT_TRUE(test::waitUntil([&] {
        pane->rebuildNow();
        return pane->title() == s("Atlas · Board");
    }));
    EXPECT_EQ(pane->closeButton()->text(), s("Done"));
    QTest::mouseClick(pane->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(c().read(state::moodboardOpenProvider));
    EXPECT_EQ(c().read(state::openBoardBlockProvider), std::nullopt);
    // Opening the task's board and closing it again must lead back to the task, so its id is
    // selected once more.
    EXPECT_EQ(c().read(state::selectionProvider).ids, QStringList{s("t")});
}

TEST_F(MoodboardPaneTest, CloseLeavesTheFreeBoardAndSelectsNothing)
{
    state::openBoard(c());
    auto* pane = new MoodboardPane(host);
    // One rebuild is enough here, since the free board's title needs no row.
    pane->rebuildNow();
    EXPECT_EQ(pane->title(), s("Visual Board"));
    EXPECT_EQ(pane->closeButton()->text(), s("Close"));
    QTest::mouseClick(pane->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(c().read(state::moodboardOpenProvider));
    EXPECT_TRUE(c().read(state::selectionProvider).ids.isEmpty());
}

} // namespace
} // namespace tavrin::widgets::board
