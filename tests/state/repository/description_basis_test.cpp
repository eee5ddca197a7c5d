// A notes save that names the text it was based on: a stored text written
// meanwhile by someone else is kept as a version however recent the newest.
#include "repository_fixture.h"

#include "platform/time/clock.h"

namespace tavrin::test {
namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

class DescriptionBasis : public RepoTest {
protected:
    QStringList versions(int page = 1)
    {
        QStringList out;
        for (const auto& v : wait(repo->versionsFor(s("t"), page)))
            out.append(v.description);
        return out;
    }
};

TEST_F(DescriptionBasis, AnUnseenTextIsKeptDespiteTheSpacingAndASeenOneIsNot)
{
    struct Case {
        const char* name;
        std::optional<QString> basis;
        QStringList kept;
    };
    const Case cases[] = {
        // "theirs" landed a minute after "mine" was kept: the editor never saw it.
        {"unseen", s("mine"), {s("theirs"), s("mine")}},
        {"seen", s("theirs"), {s("mine")}},
        {"no basis", std::nullopt, {s("mine")}},
    };
    for (const Case& k : cases) {
        auto task = block(s("t"), at(9), at(10));
        task.description = s("mine");
        put(task);
        wait(db->run([](sql::Executor& e) { e.exec(QStringLiteral("DELETE FROM content_versions")); }));
        wait(repo->setPageDescription(s("t"), 1, s("theirs"))); // keeps "mine"
        clock.fixed().advance(Duration::fromMinutes(1));
        wait(repo->setPageDescription(s("t"), 1, s("mine, edited"), k.basis));
        EXPECT_EQ(versions(), k.kept) << k.name;
        EXPECT_EQ(row(s("t"))->description, s("mine, edited")) << k.name;
    }
}

TEST_F(DescriptionBasis, OnALaterPageToo)
{
    auto task = block(s("t"), at(9), at(10));
    put(task);
    wait(repo->addPage(s("t")));
    wait(repo->setPageDescription(s("t"), 2, s("one")));
    wait(repo->setPageDescription(s("t"), 2, s("two"))); // keeps "one"
    wait(repo->setPageDescription(s("t"), 2, s("three"), s("one")));
    EXPECT_EQ(versions(2), (QStringList{s("two"), s("one")}));
}

} // namespace
} // namespace tavrin::test
