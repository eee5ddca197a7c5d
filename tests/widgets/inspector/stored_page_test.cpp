// What the page block list's owner stores in the database, read back by
// the sqlite3 shell and jq.
#include "widgets/inspector/repo_section_fixture.h"

#include "models/pages/page_templates.h"
#include "widgets/inspector/page_blocks/add_block_bar.h"

#include <QProcess>
#include <QStandardPaths>

namespace tavrin::widgets {
namespace {

using namespace test;
using models::PageBlockKind;

class StoredPage : public RepoSectionTest {
protected:
    // The stored page of "t" put through jq.
    QString query(const QString& filter)
    {
        // The stored column goes from the sqlite3 shell straight into jq, so the check does not
        // depend on the program's own decoder. With -c jq prints compact JSON, which lets callers
        // compare whole strings.
        QProcess sqlite;
        sqlite.start(QStringLiteral("sqlite3"),
                     {dbPath(), QStringLiteral("SELECT page_blocks_json FROM task_blocks WHERE id = 't'")});
        EXPECT_TRUE(sqlite.waitForFinished(10000));
        QProcess jq;
        jq.start(QStringLiteral("jq"), {QStringLiteral("-c"), filter});
        jq.write(sqlite.readAllStandardOutput());
        // jq reads until its input ends; with the channel left open it would keep waiting and the
        // wait below would time out.
        jq.closeWriteChannel();
        EXPECT_TRUE(jq.waitForFinished(10000));
        EXPECT_EQ(jq.exitCode(), 0) << jq.readAllStandardError().toStdString();
        return QString::fromUtf8(jq.readAllStandardOutput()).trimmed();
    }
};

TEST_F(StoredPage, ATemplateIsStoredAsOneEditWithFreshIds)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty()) << "sqlite3 is missing";
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("jq")).isEmpty()) << "jq is missing";
    models::PageBlock a;
    a.id = QStringLiteral("a");
    a.kind = PageBlockKind::text;
    open({a});
    auto* bar = section->addBar();
    bar->setOpen(true);
    bar->showTemplates();
    bar->pickTemplate(models::pageTemplates().at(2));
    // One block was there before and the template adds five, so six means the whole template has
    // been stored.
    ASSERT_TRUE(waitUntil([&] { return stored().size() == 6; })) << storedText().toStdString();
    // The slice skips the block "a", and the ids are dropped because they differ on each run. What
    // is left can be compared exactly.
    EXPECT_EQ(query(".[1:] | map(del(.id))"),
              "[{\"k\":\"heading\",\"t\":\"Agenda\"},{\"k\":\"bullets\",\"l\":[\"\"]},"
              "{\"k\":\"heading\",\"t\":\"Decisions\"},{\"k\":\"text\"},{\"k\":\"checklist\",\"c\":[{\"t\":\"\"}]}]");
    EXPECT_EQ(query("[.[].id] | unique | length"), "6");
    // The pattern is that of a random (version 4) UUID: a 4 opens the third group and 8, 9, a or b
    // the fourth. Block "a" is skipped, since its id was set by hand.
    EXPECT_EQ(query(".[1:] | map(.id | test(\"^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$\")) | all"),
              "true");
    EXPECT_EQ(repo->undoManager()->state().undoLabel.value_or(QString()), "Edit page blocks");
}

TEST_F(StoredPage, TheOwnWriteComingBackKeepsTheWorkingCopyAndSelection)
{
    models::PageBlock a, b;
    a.id = QStringLiteral("a");
    b.id = QStringLiteral("b");
    a.kind = b.kind = PageBlockKind::text;
    open({a, b});
    section->select(QStringLiteral("b"));
    section->move(QStringLiteral("b"), -1);
    ASSERT_TRUE(waitUntil([&] { return stored().size() == 2 && stored()[0].id == "b"; }));
    // Taken after the move but before the stored list is handed back. The same pointer afterwards
    // shows that the card was kept, not built anew.
    auto* card = section->card(QStringLiteral("b"));
    section->setBlocks(stored());
    EXPECT_EQ(section->card(QStringLiteral("b")), card);
    EXPECT_EQ(section->selectedId(), "b");
}

} // namespace
} // namespace tavrin::widgets
