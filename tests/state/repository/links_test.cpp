/*
 * Checks how tasks refer to each other through link tokens in their text. Each test stores tasks
 * whose text carries tokens, then asks in both directions: which tasks a source mentions, and
 * which tasks mention a target. Links live only in the text, so trashing or restoring a task
 * changes the answers without any text being edited.
 */
#include "repository_fixture.h"

#include "models/pages/block_page.h"
#include "models/pages/page_block.h"
#include "models/tasks/task_records.h"
#include "models/text/block_link.h"
#include "state/repository/task_repository_imports.h"

using namespace tavrin;
using tavrin::test::RepoTest;

namespace {

class LinksTest : public RepoTest {
protected:
    // All tokens share the label x, so only the id inside can tell one target from another.
    static QString link(const QString& id) { return models::BlockLink::token(QStringLiteral("x"), id); }

    // Only builds the row; the caller still has to put it.
    data::TaskBlock task(const QString& id, int hour, const QString& description = {})
    {
        auto b = block(id, at(hour), at(hour, 30));
        b.description = description;
        return b;
    }

    QStringList ids(const QList<data::TaskBlock>& rows)
    {
        QStringList out;
        for (const auto& r : rows)
            out.append(r.id);
        return out;
    }
    QStringList outbound(const QString& id) { return ids(wait(repo->outboundLinksOf(id))); }
    QStringList backlinks(const QString& id) { return ids(wait(repo->backlinksTo(id))); }
};

TEST_F(LinksTest, OutboundLinksComeOnceEachInOrderOfFirstMention)
{
    // The mentions are c, b, c, missing, a, c. Repeats fold into the first mention, the id without
    // a row drops out and the link to itself stays, leaving c, b, a.
    put(task(QStringLiteral("a"), 9,
             link(QStringLiteral("c")) + QStringLiteral(" then ") + link(QStringLiteral("b")) + link(QStringLiteral("c")) +
                 link(QStringLiteral("missing")) + link(QStringLiteral("a")) + link(QStringLiteral("c"))));
    put(task(QStringLiteral("b"), 10));
    put(task(QStringLiteral("c"), 11));
    EXPECT_EQ(outbound(QStringLiteral("a")), (QStringList{QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a")}));
    EXPECT_TRUE(outbound(QStringLiteral("b")).isEmpty());
    EXPECT_TRUE(outbound(QStringLiteral("nobody")).isEmpty());
}

TEST_F(LinksTest, ATrashedTargetIsLeftOutUntilRestoredAndATrashedSourceStillAnswers)
{
    put(task(QStringLiteral("a"), 9, link(QStringLiteral("b"))));
    put(task(QStringLiteral("b"), 10));
    // The token in a is untouched by this, so restoring b is enough to bring the link back.
    wait(repo->deleteBlock(QStringLiteral("b")));
    EXPECT_TRUE(outbound(QStringLiteral("a")).isEmpty());
    wait(repo->restoreBlock(QStringLiteral("b")));
    EXPECT_EQ(outbound(QStringLiteral("a")), QStringList{QStringLiteral("b")});

    wait(repo->deleteBlock(QStringLiteral("a")));
    EXPECT_EQ(outbound(QStringLiteral("a")), QStringList{QStringLiteral("b")});
    EXPECT_TRUE(backlinks(QStringLiteral("b")).isEmpty()); // a trashed task is never a backlink
}

TEST_F(LinksTest, BacklinksAreOtherLiveTasksByStartAndNeedNoTarget)
{
    put(task(QStringLiteral("late"), 14, link(QStringLiteral("t"))));
    put(task(QStringLiteral("t"), 12, link(QStringLiteral("t"))));
    put(task(QStringLiteral("early"), 9, link(QStringLiteral("t"))));
    put(task(QStringLiteral("other"), 10, link(QStringLiteral("x"))));
    // Sorted by start, 09:00 before 14:00, although late was stored first. The link of t to itself
    // is left out here but kept among its outbound links below.
    EXPECT_EQ(backlinks(QStringLiteral("t")), (QStringList{QStringLiteral("early"), QStringLiteral("late")}));
    EXPECT_EQ(outbound(QStringLiteral("t")), QStringList{QStringLiteral("t")});
    // No task x exists, yet its backlink is found. The tasks whose tokens merely carry the label x
    // are not mistaken for mentions of it.
    EXPECT_EQ(backlinks(QStringLiteral("x")), QStringList{QStringLiteral("other")});
}

TEST_F(LinksTest, PageBlockChecksLinkButTheMainChecklistDoesNot)
{
    // A link in an item of the task's own checklist counts in neither direction.
    auto inChecklist = task(QStringLiteral("list"), 9);
    models::ChecklistItem item;
    item.id = QStringLiteral("i");
    item.text = link(QStringLiteral("t"));
    inChecklist.checklistJson = models::encodeChecklist({item});
    put(inChecklist);

    auto inPage = task(QStringLiteral("page"), 10);
    models::PageBlock checks;
    checks.id = QStringLiteral("k");
    checks.kind = models::PageBlockKind::checklist;
    checks.checks = {models::PageBlockCheck{link(QStringLiteral("t")), false}};
    models::PageBlock frame;
    frame.id = QStringLiteral("f");
    frame.kind = models::PageBlockKind::frame;
    // The check sits inside a checklist inside a frame on an additional page, so it is found only
    // if the search goes down into nested blocks.
    frame.children = {checks};
    models::BlockPage extra;
    extra.id = QStringLiteral("p0");
    extra.blocksJson = models::encodePageBlocks({frame});
    inPage.additionalPagesJson = models::encodeAdditionalPages({extra});
    put(inPage);

    put(task(QStringLiteral("t"), 11));
    EXPECT_EQ(backlinks(QStringLiteral("t")), QStringList{QStringLiteral("page")});
    EXPECT_TRUE(outbound(QStringLiteral("list")).isEmpty());
}

} // namespace
