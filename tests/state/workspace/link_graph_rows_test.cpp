// The rows the knowledge graph reads from the store give the graph that the
// list of every task gives, for each query and toggle.
#include "state/repository/repository_fixture.h"

#include "models/pages/block_page.h"
#include "models/pages/page_block.h"
#include "models/pages/page_layout.h"
#include "models/text/block_link.h"
#include "models/text/link_graph.h"
#include "state/workspace/link_graph_rows.h"

#include <gtest/gtest.h>

#include <optional>

using namespace tavrin;

namespace {

QString q(const char* text) { return QString::fromUtf8(text); }

QString link(const QString& id) { return models::BlockLink::token(q("x"), id); }

class LinkGraphRows : public test::RepoTest {
protected:
    data::TaskBlock task(int i)
    {
        auto b = block(QStringLiteral("t%1").arg(i, 3, 10, QLatin1Char('0')), at(9), at(10));
        // Some share an update time, so that ties at the graph's cut count.
        b.updatedAt = at(7, (i * 7) % 50);
        b.start = at(6 + i % 12);
        b.end = b.start + Duration::fromMinutes(30);
        b.title = i % 3 == 0 ? QStringLiteral("Reading %1").arg(i) : QStringLiteral("Plan %1").arg(i);
        if (i % 4 == 0)
            b.tagsJson = q("[\"books\"]");
        return b;
    }
    models::LinkGraph fromStore(const QString& query, std::optional<bool> choice)
    {
        const state::LinkGraphRows read =
            wait(db->run([query, choice](sql::Executor& e) { return state::linkGraphRowsIn(e, query, choice); }));
        // The targets read with the rows, and the rows' own texts, give the
        // same graph.
        const models::LinkGraph fromTexts = models::buildLinkGraph(read.rows, {choice.value_or(wholeHasNoLinks()), query});
        const models::LinkGraph graph =
            models::buildLinkGraph(read.rows, {choice.value_or(wholeHasNoLinks()), query, &read.targets});
        EXPECT_TRUE(graph == fromTexts);
        return graph;
    }
    bool wholeHasNoLinks() { return models::buildLinkGraph(rows()).edges.isEmpty(); }
    models::LinkGraph fromEveryTask(const QString& query, std::optional<bool> choice)
    {
        return models::buildLinkGraph(rows(), {choice.value_or(wholeHasNoLinks()), query});
    }
    void expectSameGraphs(const char* store)
    {
        for (const char* query : {"", "reading", "#books", "#", "plan 1", "nothing like it"})
            for (const std::optional<bool> choice : {std::optional<bool>(), std::optional(true), std::optional(false)}) {
                SCOPED_TRACE(std::string(store) + ", query \"" + query + "\", toggle " +
                             (choice ? (*choice ? "on" : "off") : "default"));
                const models::LinkGraph read = fromStore(q(query), choice);
                const models::LinkGraph whole = fromEveryTask(q(query), choice);
                EXPECT_EQ(read.nodes.size(), whole.nodes.size());
                EXPECT_EQ(read.edges.size(), whole.edges.size());
                EXPECT_TRUE(read == whole);
            }
    }
};

} // namespace

TEST_F(LinkGraphRows, GiveTheGraphOfEveryTaskForEachQueryAndToggle)
{
    // More unlinked tasks than the graph places.
    for (int i = 0; i < 120; ++i)
        put(task(i));
    expectSameGraphs("no links");

    // Links in a description, a page block, an extra page; one to itself,
    // one to a task in the trash, one to no task, and a second one between
    // the same two tasks.
    auto a = task(3);
    a.description = q("see ") + link(q("t010")) + q(" and ") + link(q("t003")) + link(q("t010"));
    put(a);
    auto b = task(20);
    models::PageBlock text = models::blankPageBlock(models::PageBlockKind::text);
    text.body = q("next ") + link(q("t021")) + link(q("gone"));
    models::PageLayout layout;
    layout.blocks = {text};
    b.pageBlocksJson = layout.encode();
    put(b);
    auto c = task(40);
    models::BlockPage page;
    page.id = q("p2");
    page.title = q("More");
    page.description = link(q("t003")) + link(q("t099"));
    c.additionalPagesJson = models::encodeAdditionalPages({page});
    put(c);
    auto trashed = task(99);
    trashed.deleted = true;
    put(trashed);
    // A note whose only link leads nowhere: it may hold links, yet it is unlinked.
    auto d = task(60);
    d.description = link(q("nobody"));
    d.updatedAt = at(8);
    put(d);
    expectSameGraphs("with links");
}
