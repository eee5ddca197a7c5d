// The holders over all tasks that follow only the rows each list names as
// changed (tags and field names in use, the property schema, the ids of all
// tasks) stay what the store's own queries, or a reading of every row, give
// after every kind of change.
#include "state/repository/repository_fixture.h"

#include "state/repository/task_repository_provider.h"
#include "state/workspace/task_streams.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tavrin;
using namespace tavrin::state;
using tavrin::test::waitUntil;

namespace {

// Keeps four holders listened to over one repository and compares them, after each change, with a
// fresh reading of the table. The same holders live through a whole test, so they have to carry
// their state from one change to the next.
class NamedRowsHolders : public test::RepoTest {
protected:
    void SetUp() override
    {
        RepoTest::SetUp();
        container = std::make_unique<ProviderContainer>(
            std::vector<Override>{taskRepositoryProvider.overrideWithValue(std::shared_ptr<TaskRepository>(repo))});
        // Listening starts before the test writes its first task, so the holders are already in
        // use when the changes come. The callbacks are empty because the values are read from the
        // container instead.
        subs.push_back(container->listen(tagsInUseProvider, [](const AsyncValue<UseCounts>&) {}));
        subs.push_back(container->listen(propertyNamesInUseProvider, [](const AsyncValue<UseCounts>&) {}));
        subs.push_back(container->listen(existingBlockIdsProvider, [](const AsyncValue<TaskIdSet>&) {}));
        subs.push_back(container->listen(propertySchemaProvider, [](const models::PropertySchema&) {}));
    }
    void TearDown() override
    {
        // The subscriptions end first, then the container, and the repository they all rest on
        // goes last with the base class.
        subs.clear();
        container->dispose();
        RepoTest::TearDown();
    }

    // T comes first because it cannot be deduced and has to be named by the caller, while P
    // follows from the argument. A provider without a value gives nullopt, which compares unequal
    // to any expected counts, even empty ones.
    template <typename T, typename P>
    static std::optional<T> valueIn(ProviderContainer& c, const P& p)
    {
        const AsyncValue<T> v = c.read(p);
        return v.hasValue() ? std::optional<T>(v.value()) : std::nullopt;
    }

    // Once the holders caught up: what the table gives now.
    ::testing::AssertionResult matchTable()
    {
        // The expected values are read once, before the wait. That is enough because each step
        // awaits its writes before this runs, so the table no longer changes while the holders
        // catch up.
        const UseCounts tags = wait(repo->tagsInUse());
        const UseCounts names = wait(repo->propertyNamesInUse());
        const QList<data::TaskBlock> all = rows();
        QSet<QString> ids;
        for (const data::TaskBlock& t : all)
            ids.insert(t.id);
        // The schema is worked out from every row here, as the slow but plain answer that the
        // holder's row-by-row following has to equal.
        const models::PropertySchema schema = propertySchemaOf(all);
        // All four holders must agree in one and the same check; one that matches only before
        // another has caught up is not enough. The ids fall back to an empty set while there is no
        // value, unlike the counts.
        const bool ok = waitUntil([&] {
            return valueIn<UseCounts>(*container, tagsInUseProvider) == tags &&
                   valueIn<UseCounts>(*container, propertyNamesInUseProvider) == names &&
                   valueIn<TaskIdSet>(*container, existingBlockIdsProvider).value_or(TaskIdSet()).toSet() == ids &&
                   container->read(propertySchemaProvider) == schema;
        });
        if (ok)
            return ::testing::AssertionSuccess();
        // Writes counts as name×number, such as home×2. A holder without a value shows as nothing,
        // just as empty counts do.
        const auto show = [](const std::optional<UseCounts>& counts) {
            QStringList out;
            for (const auto& [n, name] : counts.value_or(UseCounts{}))
                out << QStringLiteral("%1×%2").arg(name).arg(n);
            return out.join(u' ').toStdString();
        };
        // The holders are read again for the message, so it may show a later state than the last
        // check of the wait saw.
        return ::testing::AssertionFailure()
               << "tags " << show(valueIn<UseCounts>(*container, tagsInUseProvider)) << " (table " << show(tags)
               << "), names " << show(valueIn<UseCounts>(*container, propertyNamesInUseProvider)) << " (table "
               << show(names) << "), " << valueIn<TaskIdSet>(*container, existingBlockIdsProvider).value_or(TaskIdSet()).size()
               << " ids (table " << ids.size() << "), schema "
               << container->read(propertySchemaProvider).names.join(u' ').toStdString() << " (rows give "
               << schema.names.join(u' ').toStdString() << ")";
    }

    std::unique_ptr<ProviderContainer> container;
    // Declared after the container so that, by the reverse order of destruction, the subscriptions
    // go first even without a TearDown.
    std::vector<Subscription> subs;
};

} // namespace

TEST_F(NamedRowsHolders, FollowEveryKindOfChange)
{
    // Starts interleave with the ids: t0 is at 9:00, t4 at 9:12, t1 at 10:03 and t9 at 10:27. An
    // order by time thus differs from an order by id.
    for (int i = 0; i < 12; ++i)
        put(QStringLiteral("t%1").arg(i), at(9 + i % 4, i * 3), at(9 + i % 4, i * 3 + 20));
    // A shared tag and one field make the first comparison one of filled holders, not of empty
    // ones.
    wait(repo->addTag(QStringLiteral("t1"), QStringLiteral("home")));
    wait(repo->addTag(QStringLiteral("t2"), QStringLiteral("home")));
    wait(repo->setProperty(QStringLiteral("t3"), QStringLiteral("Status"), QStringLiteral("open")));
    ASSERT_TRUE(matchTable());

    // Filled in by the step that makes a new task and read by the one that tags it, so both
    // capture it by reference.
    QString created;
    // The steps run in order over the same rows and later ones lean on earlier ones, so they
    // cannot be shuffled. Moving t9 back five hours, from 10:27 to 5:27, puts it before every
    // other task; its field Alpha then comes ahead of Effort, which t1 holds at 10:03.
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"a tag added", [&] { wait(repo->addTag(QStringLiteral("t4"), QStringLiteral("work"))); }},
        {"the same tag on another task", [&] { wait(repo->addTag(QStringLiteral("t5"), QStringLiteral("work"))); }},
        {"a tag's last use removed", [&] { wait(repo->removeTag(QStringLiteral("t4"), QStringLiteral("work"))); }},
        {"and the other", [&] { wait(repo->removeTag(QStringLiteral("t5"), QStringLiteral("work"))); }},
        {"a field set", [&] { wait(repo->setProperty(QStringLiteral("t1"), QStringLiteral("Effort"), QStringLiteral("3"))); }},
        {"a field removed", [&] { wait(repo->removeProperty(QStringLiteral("t3"), QStringLiteral("Status"))); }},
        {"a field on a later task", [&] { wait(repo->setProperty(QStringLiteral("t9"), QStringLiteral("Alpha"), QStringLiteral("x"))); }},
        {"that task moved first (the names' order changes)",
         [&] { wait(repo->moveBlock(QStringLiteral("t9"), Duration::fromHours(-5))); }},
        {"a select's options", [&] { wait(repo->setProperty(QStringLiteral("t10"), QStringLiteral("Alpha"), QStringLiteral("y"))); }},
        {"a title (nothing counted changes)", [&] { wait(repo->setTitle(QStringLiteral("t1"), QStringLiteral("Plan"))); }},
        {"moved", [&] { wait(repo->moveBlock(QStringLiteral("t2"), Duration::fromHours(3))); }},
        {"trashed (its tag leaves the counts)", [&] { wait(repo->deleteBlock(QStringLiteral("t2"))); }},
        {"restored", [&] { wait(repo->restoreBlock(QStringLiteral("t2"))); }},
        {"trashed and deleted for good",
         [&] {
             // The task goes to the trash and is then purged, within one step. It takes a use of
             // "home" and the only use of Effort with it.
             wait(repo->deleteBlock(QStringLiteral("t1")));
             wait(repo->purgeTrashedBlock(QStringLiteral("t1")));
         }},
        {"a new task", [&] { created = wait(repo->createBlock(at(14), at(15))).id; }},
        {"tagged", [&] { wait(repo->addTag(created, QStringLiteral("home"))); }},
        {"undone", [&] { wait(undo->undo()); }},
        {"a write whose rows are not named",
         [&] {
             wait(db->run([](sql::Executor& e) {
                 // Goes around the repository. Of the numbered tasks the pattern matches t10 and
                 // t11, since t1 was purged above, and it replaces their whole tag list.
                 e.exec(QStringLiteral("UPDATE \"task_blocks\" SET \"tags_json\" = '[\"all\"]' WHERE \"id\" LIKE 't1%'"));
                 // Names the table but no rows, so the holders cannot keep to a few changed ids.
                 // The step after this one checks that they go on following named rows afterwards.
                 e.markChanged({QStringLiteral("task_blocks")});
             }));
         }},
        {"a tag after that", [&] { wait(repo->addTag(QStringLiteral("t6"), QStringLiteral("all"))); }},
    };
    for (const auto& [name, change] : steps) {
        // Names the step in a failure. The check below is an EXPECT, so the remaining steps still
        // run.
        SCOPED_TRACE(name);
        change();
        EXPECT_TRUE(matchTable());
    }
}

// The schema holder follows writes to fields through the rows each list
// names, and keeps exactly what a reading of every row gives: the names in
// the order of their first task, each one's kind and options.
TEST_F(NamedRowsHolders, SchemaFollowsWritesToFields)
{
    // One task an hour from 8:00, so here the ids are in time order and the first holder of a
    // field can be read off the ids.
    for (int i = 0; i < 10; ++i)
        put(QStringLiteral("t%1").arg(i), at(8 + i), at(8 + i, 30));
    // Status is first held by t2 and also by t4, Client by t4 and Effort by t6, which gives the
    // names in the order Status, Client, Effort.
    wait(repo->setProperty(QStringLiteral("t2"), QStringLiteral("Status"), QStringLiteral("open")));
    wait(repo->setProperty(QStringLiteral("t4"), QStringLiteral("Status"), QStringLiteral("open")));
    wait(repo->setProperty(QStringLiteral("t4"), QStringLiteral("Client"), QStringLiteral("Acme")));
    wait(repo->setProperty(QStringLiteral("t6"), QStringLiteral("Effort"), QStringLiteral("3")));
    ASSERT_TRUE(matchTable());

    const auto set = [this](const char* id, const char* name, const char* value) {
        wait(repo->setProperty(QString::fromUtf8(id), QString::fromUtf8(name), QString::fromUtf8(value)));
    };
    const auto remove = [this](const char* id, const char* name) {
        wait(repo->removeProperty(QString::fromUtf8(id), QString::fromUtf8(name)));
    };
    // The moves are chosen to cross t4, at 12:00, which by then is the first holder of Status.
    // Effort's task t6 goes from 14:00 to 11:00, ahead of it, and then five hours on to 16:00,
    // behind it again.
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"a field added before the first holder of others", [&] { set("t1", "Due", "2024-05-01"); }},
        {"a value changed (the select's options)", [&] { set("t4", "Status", "done"); }},
        {"a value making a number text", [&] { set("t6", "Effort", "lots"); }},
        {"a field renamed",
         [&] {
             // A rename is two writes, and only the state after both is compared.
             remove("t4", "Client");
             set("t4", "Customer", "Acme");
         }},
        {"the first holder of a field others hold drops it", [&] { remove("t2", "Status"); }},
        {"the last holder of a field drops it", [&] { remove("t1", "Due"); }},
        {"a task moved before the first holder", [&] { wait(repo->moveBlock(QStringLiteral("t6"), Duration::fromHours(-3))); }},
        {"the first holder moved after the others",
         [&] { wait(repo->moveBlock(QStringLiteral("t6"), Duration::fromHours(5))); }},
        {"the first holder trashed", [&] { wait(repo->deleteBlock(QStringLiteral("t4"))); }},
        {"and restored", [&] { wait(repo->restoreBlock(QStringLiteral("t4"))); }},
        {"undone", [&] { wait(undo->undo()); }},
        {"a write whose rows are not named",
         [&] {
             wait(db->run([](sql::Executor& e) {
                 // Gives t0, the earliest task, a field spelled "zone". The next step sets "Zone"
                 // on t9, so the holder must treat the two spellings as a reading of every row
                 // does.
                 e.exec(QStringLiteral(
                     R"(UPDATE "task_blocks" SET "properties_json" = '[{"name":"zone","value":"a"}]' WHERE "id" = 't0')"));
                 e.markChanged({QStringLiteral("task_blocks")});
             }));
         }},
        {"a field after that", [&] { set("t9", "Zone", "a"); }},
        {"a title (no field changes)", [&] { wait(repo->setTitle(QStringLiteral("t9"), QStringLiteral("Plan"))); }},
    };
    for (const auto& [name, change] : steps) {
        SCOPED_TRACE(name);
        change();
        EXPECT_TRUE(matchTable());
    }
}
