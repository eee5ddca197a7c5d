// The undo history's merge window: the steps of one label over the same
// rows recorded while it is open fold into one, even those whose edits
// were issued before it closed and landed after.
#include "repository_fixture.h"

#include <vector>

using namespace tavrin;
using tavrin::test::RepoTest;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

class UndoMerge : public RepoTest {};

TEST_F(UndoMerge, OneLabelOverTheSameRowsFoldsIntoTheFirstStep)
{
    put(s("a"), at(9), at(10));
    put(s("b"), at(11), at(12));
    {
        auto window = undo->openMergeWindow();
        for (const char* title : {"one", "two", "three"})
            wait(repo->setTitle(s("a"), s(title)));
        // Another row is a step of its own, and the next "a" does not fold
        // over it.
        wait(repo->setTitle(s("b"), s("other")));
        wait(repo->setTitle(s("a"), s("four")));
    }
    wait(repo->setTitle(s("a"), s("after")));
    EXPECT_EQ(undo->undoCount(), 4);
    wait(undo->undo());
    EXPECT_EQ(row(s("a"))->title, s("four"));
    wait(undo->undo());
    wait(undo->undo());
    EXPECT_EQ(row(s("b"))->title, s("Task b"));
    wait(undo->undo());
    EXPECT_EQ(row(s("a"))->title, s("Task a")) << "the first step's before-image";
    wait(undo->redo());
    EXPECT_EQ(row(s("a"))->title, s("three")) << "the last after-image";
}

TEST_F(UndoMerge, EditsIssuedBeforeTheCloseStillFoldAndANewWindowStartsAfresh)
{
    put(s("a"), at(9), at(10));
    auto window = undo->openMergeWindow();
    std::vector<Task<std::optional<data::TaskBlock>>> inFlight;
    for (int i = 0; i < 20; ++i)
        inFlight.push_back(repo->setTitle(s("a"), s("t%1").arg(i)));
    window.close();
    for (auto& edit : inFlight)
        wait(std::move(edit));
    EXPECT_EQ(undo->undoCount(), 1);
    EXPECT_EQ(row(s("a"))->title, s("t19"));

    auto second = undo->openMergeWindow();
    wait(repo->setTitle(s("a"), s("next")));
    second.close();
    wait(repo->setTitle(s("a"), s("unmerged")));
    EXPECT_EQ(undo->undoCount(), 3) << "a new window does not fold into the last one's step";
    wait(undo->undo());
    wait(undo->undo());
    EXPECT_EQ(row(s("a"))->title, s("t19"));
}

} // namespace
