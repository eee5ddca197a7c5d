/*
 * Checks that the figures held by one TagUses stay equal to figures worked out from scratch while
 * the task table changes under it. The edits go through the repository, the fixture's put, an undo
 * and a raw SQL update. After each one the held figures are compared with TagUses::of over all
 * stored rows and with the repository's own tag queries. The steps build on one another, so their
 * order matters.
 */
#include "state/repository/repository_fixture.h"

#include "state/read_models/tag_uses.h"
#include "state/repository/task_repository_fields.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tavrin;
using namespace tavrin::state;

namespace {

class TagUsesTest : public test::RepoTest {
protected:
    // The task lasts one hour, and tagsJson is stored as given, so a step can plant text that is
    // not a JSON list.
    data::TaskBlock tagged(const QString& id, int hour, const QString& tagsJson, const QString& lane = QStringLiteral("default"))
    {
        auto b = block(id, at(hour), at(hour + 1));
        b.trackId = lane;
        b.tagsJson = tagsJson;
        return b;
    }

    TagUses::Figures afresh()
    {
        data::SharedRows<data::TaskBlock>::Builder rows;
        for (auto& row : wait(db->getAllBlocks()))
            rows.append(std::move(row));
        return TagUses::of(rows.take());
    }
};

// After each edit the held figures are those of the list read afresh, and
// they answer as the store's own questions do, asked at once after the write.
TEST_F(TagUsesTest, FollowsEveryEditAsAFreshReadingWouldSee)
{
    lane(QStringLiteral("clan"), 1, QStringLiteral("cospace-1"));
    put(tagged(QStringLiteral("a"), 8, QStringLiteral(R"(["home","work"])")));
    put(tagged(QStringLiteral("b"), 9, QStringLiteral(R"(["work"])")));
    put(tagged(QStringLiteral("c"), 10, QStringLiteral(R"(["work"])"), QStringLiteral("clan")));
    put(tagged(QStringLiteral("n"), 11, QStringLiteral("[]")));
    // Four rows are already stored here, so the first step, whose edit does nothing, compares the
    // figures for existing rows.
    TagUses uses(db);

    const struct {
        const char* name;
        std::function<void()> edit;
    } steps[] = {
        {"as stored", [] {}},
        {"a new tagged task", [&] { put(tagged(QStringLiteral("d"), 12, QStringLiteral(R"(["errand"])"))); }},
        {"a tag added", [&] { wait(repo->addTag(QStringLiteral("n"), QStringLiteral("Home"))); }},
        {"a tag removed", [&] { wait(repo->removeTag(QStringLiteral("a"), QStringLiteral("work"))); }},
        {"tags replaced",
         [&] { wait(repo->setTags(QStringLiteral("b"), {QStringLiteral("errand"), QStringLiteral("later")})); }},
        {"the last of a tag gone", [&] { wait(repo->setTags(QStringLiteral("d"), {})); }},
        {"one tag listed twice", [&] { put(tagged(QStringLiteral("e"), 13, QStringLiteral(R"(["x","x"])"))); }},
        {"a list that is not one", [&] { put(tagged(QStringLiteral("f"), 14, QStringLiteral("{oops"))); }},
        {"trashed", [&] { wait(repo->deleteBlock(QStringLiteral("b"))); }},
        {"undone", [&] { wait(undo->undo()); }},
        {"written past the repository (read whole)",
         [&] {
             // Moves c, the row in the clan lane, from work to home without any repository method.
             wait(db->customWrite(QStringLiteral("UPDATE \"task_blocks\" SET \"tags_json\" = '[\"home\"]' WHERE \"id\" = 'c'"),
                                  {}, {QStringLiteral("task_blocks")}));
         }},
    };
    for (const auto& step : steps) {
        step.edit();
        const auto held = wait(uses.current());
        ASSERT_TRUE(held) << step.name;
        const TagUses::Figures fresh = afresh();
        EXPECT_EQ(*held, fresh) << step.name;
        EXPECT_EQ(held->counts, wait(repo->tagsInUse())) << step.name;
        for (const auto& [count, tag] : held->counts) {
            QSet<QString> ids;
            for (const data::TaskBlock& row : wait(repo->tasksTagged(tag)))
                ids.insert(row.id);
            EXPECT_EQ(held->idsByTag.value(tag), ids) << step.name << " " << tag.toStdString();
        }
        // The loop visits only tags found in counts, where a tag missing from idsByTag would give
        // an empty set. Equal sizes also rule out a tag that idsByTag has and counts lacks.
        EXPECT_EQ(held->idsByTag.size(), held->counts.size()) << step.name;
    }
}

} // namespace
