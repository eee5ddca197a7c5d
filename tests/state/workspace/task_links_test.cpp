// The links holders of one task follow the rows each write names and stay
// what the store's own reading of the links gives after every kind of
// change; a write that names no row of theirs hands back the same list.
#include "state/repository/repository_fixture.h"

#include "models/pages/page_block.h"
#include "models/pages/page_layout.h"
#include "models/text/block_link.h"
#include "state/repository/task_repository_imports.h"
#include "state/repository/task_repository_provider.h"
#include "state/workspace/task_links.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tavrin;
using namespace tavrin::state;
using tavrin::test::waitUntil;

namespace {

// The label is the same for each link, since these tests turn on the id alone.
QString link(const QString& id)
{
    return models::BlockLink::token(QStringLiteral("x"), id);
}

// The title stands beside the id, as in a:A, so that a rename of a linked task shows although the
// ids stay the same.
QStringList idsOf(const QList<data::TaskBlock>& rows)
{
    QStringList out;
    for (const data::TaskBlock& r : rows)
        out << r.id + u':' + r.title;
    return out;
}

// Keeps the holders of both directions, links in and links out, listening for two tasks, and
// compares them with the repo's own reads after each change.
class LinkHolders : public test::RepoTest {
protected:
    void SetUp() override
    {
        RepoTest::SetUp();
        container = std::make_unique<ProviderContainer>(
            std::vector<Override>{taskRepositoryProvider.overrideWithValue(std::shared_ptr<TaskRepository>(repo))});
        // The other tasks are not watched themselves: they count as sources or targets in the
        // lists of t and s.
        for (const QString& id : kWatched) {
            subs.push_back(container->listen(backlinksProvider(id), [](const AsyncValue<TaskList>&) {}));
            subs.push_back(container->listen(outboundLinksProvider(id), [](const AsyncValue<TaskList>&) {}));
        }
    }
    void TearDown() override
    {
        // Subscriptions first, then the container, then the repo beneath it.
        subs.clear();
        container->dispose();
        RepoTest::TearDown();
    }

    // Serves both directions, as the two providers have the same type. It gives nullopt until
    // there is a value, so an empty list means that no links were found and not that the holder is
    // still loading.
    std::optional<TaskList> held(const StreamProviderFamily<TaskList, QString>& family, const QString& id)
    {
        const AsyncValue<TaskList> v = container->read(family(id));
        return v.hasValue() ? std::optional<TaskList>(v.value()) : std::nullopt;
    }

    // The title is the id in capitals, so a later rename is easy to see. Without a description the
    // task links to nothing.
    void task(const QString& id, int hour, const QString& description = {})
    {
        auto b = block(id, at(hour), at(hour, 30));
        b.title = id.toUpper();
        b.description = description;
        put(b);
    }

    // Once the holders caught up: what the store reads now, for every
    // watched task.
    ::testing::AssertionResult matchStore()
    {
        for (const QString& id : kWatched) {
            // Both store reads are done before the wait begins, and no write follows them, so the
            // holders have a fixed answer to reach.
            const QStringList in = idsOf(wait(repo->backlinksTo(id)));
            const QStringList out = idsOf(wait(repo->outboundLinksOf(id)));
            const bool ok = waitUntil([&] {
                const auto b = held(backlinksProvider, id);
                const auto o = held(outboundLinksProvider, id);
                // Both directions must be right at the same moment, in order too, since the texts
                // are joined from the rows as they stand.
                return b && o && idsOf(*b) == in && idsOf(*o) == out;
            });
            if (!ok)
                return ::testing::AssertionFailure()
                       << id.toStdString() << ": in " << idsOf(held(backlinksProvider, id).value_or(TaskList())).join(u' ').toStdString()
                       << " (store " << in.join(u' ').toStdString() << "), out "
                       << idsOf(held(outboundLinksProvider, id).value_or(TaskList())).join(u' ').toStdString() << " (store "
                       << out.join(u' ').toStdString() << ")";
        }
        return ::testing::AssertionSuccess();
    }

    const QStringList kWatched{QStringLiteral("t"), QStringLiteral("s")};
    std::unique_ptr<ProviderContainer> container;
    std::vector<Subscription> subs;
};

} // namespace

TEST_F(LinkHolders, FollowEveryKindOfChange)
{
    task(QStringLiteral("t"), 12);
    // One source with three targets: a and t exist, while gone has no row until a later step makes
    // it. The holder of s must then take it up although s itself was not written.
    task(QStringLiteral("s"), 8, link(QStringLiteral("a")) + link(QStringLiteral("t")) + link(QStringLiteral("gone")));
    task(QStringLiteral("a"), 9, link(QStringLiteral("t")));
    task(QStringLiteral("b"), 14);
    // A description without a link, until the raw SQL step writes one into it.
    task(QStringLiteral("c"), 15, QStringLiteral("no link"));
    ASSERT_TRUE(matchStore());

    // The changes reach a list from either end: the watched task, a source, or a target may be the
    // row written. The move takes b from 14:00 to 08:00, ahead of a at 09:00, which changes the
    // order and not the members.
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"a link written into another task", [&] { wait(repo->setDescription(QStringLiteral("b"), link(QStringLiteral("t")))); }},
        {"a source renamed (its row in the list changes)",
         [&] { wait(repo->setTitle(QStringLiteral("a"), QStringLiteral("Renamed"))); }},
        {"a target renamed", [&] { wait(repo->setTitle(QStringLiteral("a"), QStringLiteral("Again"))); }},
        {"a source moved before another", [&] { wait(repo->moveBlock(QStringLiteral("b"), Duration::fromHours(-6))); }},
        {"a link taken out", [&] { wait(repo->setDescription(QStringLiteral("a"), QStringLiteral("plain"))); }},
        {"the task links to itself (never its own backlink)",
         [&] { wait(repo->setDescription(QStringLiteral("t"), link(QStringLiteral("t")) + link(QStringLiteral("s")))); }},
        {"a source trashed", [&] { wait(repo->deleteBlock(QStringLiteral("b"))); }},
        {"and restored", [&] { wait(repo->restoreBlock(QStringLiteral("b"))); }},
        {"a target trashed", [&] { wait(repo->deleteBlock(QStringLiteral("a"))); }},
        {"the watched source trashed (its links still answer)", [&] { wait(repo->deleteBlock(QStringLiteral("s"))); }},
        {"and restored", [&] { wait(repo->restoreBlock(QStringLiteral("s"))); }},
        {"a missing target made", [&] { task(QStringLiteral("gone"), 16); }},
        {"the source's links reordered",
         [&] { wait(repo->setDescription(QStringLiteral("s"), link(QStringLiteral("gone")) + link(QStringLiteral("t")))); }},
        {"undone", [&] { wait(undo->undo()); }},
        {"a write whose rows are not named",
         [&] {
             wait(db->run([](sql::Executor& e) {
                 // Writes the link token by hand into c. Since no row is named below, the holder
                 // of t has to find the new source without being told of it.
                 e.exec(QStringLiteral("UPDATE \"task_blocks\" SET \"description\" = '@[x](t)' WHERE \"id\" = 'c'"));
                 e.markChanged({QStringLiteral("task_blocks")});
             }));
         }},
        {"a link after that", [&] { wait(repo->setDescription(QStringLiteral("gone"), link(QStringLiteral("t")))); }},
    };
    // The steps run in order on one database, so a restore or an undo relies on the step before
    // it.
    for (const auto& [name, change] : steps) {
        SCOPED_TRACE(name);
        change();
        EXPECT_TRUE(matchStore());
    }
}

// A write elsewhere leaves both lists as they were, shared, not made again.
TEST_F(LinkHolders, AWriteElsewhereHandsBackTheSameLists)
{
    // The tasks t and a link to each other, which gives t exactly one row in each direction.
    task(QStringLiteral("t"), 12, link(QStringLiteral("a")));
    task(QStringLiteral("s"), 8);
    task(QStringLiteral("a"), 9, link(QStringLiteral("t")));
    task(QStringLiteral("far"), 18);
    ASSERT_TRUE(matchStore());
    // Both lists are held until the end, so a list made anew cannot land at the same address.
    const TaskList in = *held(backlinksProvider, QStringLiteral("t"));
    const TaskList out = *held(outboundLinksProvider, QStringLiteral("t"));
    ASSERT_EQ(in.size(), 1);
    ASSERT_EQ(out.size(), 1);

    wait(repo->setTitle(QStringLiteral("far"), QStringLiteral("Elsewhere")));
    // The task s is watched and its text contains the letter t, but not as a link. Such a write
    // must not count as a new source of t.
    wait(repo->setDescription(QStringLiteral("s"), QStringLiteral("mentions t but links nothing")));
    ASSERT_TRUE(matchStore());
    // Compares addresses, not rows: a list made again with the same contents would be a different
    // one.
    EXPECT_EQ(held(backlinksProvider, QStringLiteral("t"))->constData(), in.constData());
    EXPECT_EQ(held(outboundLinksProvider, QStringLiteral("t"))->constData(), out.constData());
}

// Links stand in page blocks as JSON; an id that JSON escapes is still
// found there, and a page that cannot be read links nothing.
TEST_F(LinkHolders, LinksInPagesAndIdsJsonEscapes)
{
    // A task without a link in it links to nothing.
    EXPECT_FALSE(linksTo(block(QStringLiteral("x"), at(9), at(10)), QStringLiteral("t")));
    auto withPage = block(QStringLiteral("p"), at(9), at(10));
    models::PageBlock text = models::blankPageBlock(models::PageBlockKind::text);
    // The id is a/b\"c with a real backslash and a real quote. JSON writes both of them escaped,
    // so the id does not stand in the encoded page as it is given here, and a plain search for it
    // would miss the link.
    text.body = QStringLiteral("see ") + link(QStringLiteral("a/b\\\"c")) + QStringLiteral(" and ") + link(QStringLiteral("t"));
    models::PageLayout layout;
    layout.blocks = {text};
    withPage.pageBlocksJson = layout.encode();
    EXPECT_TRUE(linksTo(withPage, QStringLiteral("t")));
    // The same page must answer for the escaped id as well as for the plain one beside it.
    EXPECT_TRUE(linksTo(withPage, QStringLiteral("a/b\\\"c")));
    // The id of the block itself belongs to the page but is not the target of a link.
    EXPECT_FALSE(linksTo(withPage, text.id));
    // Only the beginning of a linked id, which must not pass for the whole.
    EXPECT_FALSE(linksTo(withPage, QStringLiteral("a")));

    auto broken = block(QStringLiteral("q"), at(9), at(10));
    // The text of a link to t stands here in full, but the page around it is not JSON, so it does
    // not count.
    broken.pageBlocksJson = QStringLiteral("{not json @[x](t)");
    EXPECT_FALSE(linksTo(broken, QStringLiteral("t")));
}
