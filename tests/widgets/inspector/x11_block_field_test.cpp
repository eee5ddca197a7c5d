// Typing into page blocks and the notes by the X server's own keyboard and
// pointer, over the app's repository on a real database (read back with
// sqlite3): run by the inspector_x11_block_field check under Xvfb, which
// sets TAVRIN_X11_CLICKS; skipped in the offscreen suite.
#include "widgets/app_scope_fixture.h"

#include "models/tasks/task_block_x.h"
#include "state/repository/task_repository.h"
#include "state/repository/task_repository_provider.h"
#include "theme/app_colors.h"
#include "widgets/common/mention_bar.h"
#include "widgets/inspector/description_editor.h"
#include "widgets/inspector/inspector_panel.h"
#include "widgets/inspector/page_blocks/block_card.h"
#include "widgets/inspector/page_blocks/text_editors.h"
#include "widgets/inspector/page_blocks_section.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QTextEdit>

namespace tavrin::widgets {
namespace {

using namespace test;
using models::PageBlock;
using models::PageBlockKind;

QString s(const char* text) { return QString::fromUtf8(text); }

// Keys and clicks come from another process and reach whichever window is active, so each test
// shows and activates the host and focuses its field before typing.
class X11BlockField : public AppScopeTest {
protected:
    void SetUp() override
    {
        // Skipping before the base setup means that no host or database is made in the offscreen
        // suite.
        if (qEnvironmentVariable("TAVRIN_X11_CLICKS") != s("1"))
            GTEST_SKIP() << "runs under Xvfb as inspector_x11_block_field";
        for (const char* tool : {"xdotool", "sqlite3"})
            ASSERT_FALSE(QStandardPaths::findExecutable(s(tool)).isEmpty()) << tool << " is missing (scripts/setup)";
        AppScopeTest::SetUp();
        // A fixed place on the screen keeps the whole host within reach of the pointer, which is
        // moved in screen coordinates.
        host->setGeometry(100, 100, 700, 700);
    }
    void TearDown() override
    {
        // TearDown also runs after a skip or a failed tool check. There is no host then, and
        // nothing for the base to take down.
        if (host)
            AppScopeTest::TearDown();
    }
    std::vector<Override> moreOverrides() override
    {
        std::vector<Override> out;
        out.push_back(theme::appColorsProvider.overrideWithValue(theme::TavrixColors::dark()));
        return out;
    }
    // Blocks until the tool has exited, without running the application's event loop. The input it
    // sent is handled only once the test runs events again, so callers follow it with a wait.
    static void xdotool(const QStringList& args)
    {
        QProcess run;
        run.start(s("xdotool"), args);
        ASSERT_TRUE(run.waitForFinished(15000));
        ASSERT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    }
    static void typeKeys(const QString& text) { xdotool({s("type"), s("--delay"), s("40"), text}); }
    static void click(QPoint at)
    {
        // Move, pause and click go in one command; the 0.2 s lets the pointer arrive before button
        // 1 is pressed. The point must be in screen coordinates.
        xdotool({s("mousemove"), QString::number(at.x()), QString::number(at.y()), s("sleep"), s("0.2"), s("click"),
                 s("1")});
    }
    // Reads the database file from a separate process, so it sees only what has been committed. A
    // failed query gives empty text and no failure here, so callers must check the result.
    QString sql(const QString& query)
    {
        QProcess run;
        run.start(s("sqlite3"), {dbPath(), query});
        run.waitForFinished(10000);
        return QString::fromUtf8(run.readAllStandardOutput()).trimmed();
    }
    // The task "t" with these blocks, in a page list that stores its changes.
    PageBlocksSection* open(const QList<PageBlock>& blocks)
    {
        data::TaskBlock t = block(s("t"), at(9), at(10));
        // The row and the section start from the same list, so a later difference in the row comes
        // from an edit.
        t.pageBlocksJson = models::encodePageBlocks(blocks);
        put(t);
        PageBlocksSectionArgs args;
        args.blocks = blocks;
        auto appRepo = c().read(state::taskRepositoryProvider);
        // Captures the repository and not the section, and hands the whole list over on each
        // change.
        args.onChanged = [appRepo](QList<PageBlock> list) { return appRepo->setPageBlocks(s("t"), 1, std::move(list)); };
        args.taskId = s("t");
        auto* section = new PageBlocksSection(std::move(args), host);
        section->setGeometry(0, 0, 700, 700);
        section->rebuildNow();
        host->show();
        // EXPECT is used because a function that returns a value cannot hold a fatal assertion.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(host));
        host->activateWindow();
        // The X server sends keys to the active window; typing before this point could be lost.
        EXPECT_TRUE(QTest::qWaitForWindowActive(host));
        return section;
    }
    QList<PageBlock> stored()
    {
        const auto r = row(s("t"));
        // A missing row and a row without blocks both give an empty list, so callers test the size
        // before they index.
        return r && r->pageBlocksJson ? models::decodePageBlocks(*r->pageBlocksJson) : QList<PageBlock>();
    }
    // The id must belong to a block in the section. A block whose editor is not a text editor
    // gives null.
    static page_blocks::BlockField* textField(PageBlocksSection* section, const QString& id)
    {
        auto* editor = qobject_cast<page_blocks::TextEditor*>(section->card(id)->editor());
        return editor ? editor->bodyField() : nullptr;
    }
};

TEST_F(X11BlockField, ATypedMentionsCreateRowMakesANoteAndLinksIt)
{
    PageBlock text;
    text.id = s("b1");
    text.kind = PageBlockKind::text;
    auto* section = open({text});
    page_blocks::BlockField* field = textField(section, s("b1"));
    ASSERT_NE(field, nullptr);
    field->editor()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return field->editor()->hasFocus(); }));
    typeKeys(s("see @Osl"));
    // Fetched once, outside the wait: a null here stays null, and the wait then fails and prints
    // the field's text.
    TavMentionBar* bar = field->mentionBar();
    ASSERT_TRUE(waitUntil([&] { return bar && !bar->isHidden() && bar->shownRows().contains(s("create")); }))
        << field->text().toStdString();
    // Lets the bar finish its layout, since the click goes to a point measured once from the row's
    // rectangle.
    drainEvents(100);
    click(bar->mapToGlobal(bar->rowRect(s("create")).center().toPoint()));

    ASSERT_TRUE(waitUntil([&] {
        const auto blocks = stored();
        // The new note's id is not known yet, so only the part of the link before it is matched.
        return !blocks.isEmpty() && blocks[0].body.startsWith(s("see @[Osl]("));
    })) << (stored().isEmpty() ? std::string() : stored()[0].body.toStdString());
    // The task "t" has a start and an end, so the single unscheduled row is the note just made; a
    // second one would mean the click created it twice.
    EXPECT_EQ(sql(s("SELECT count(*) FROM task_blocks WHERE unscheduled = 1")), s("1"));
    const QString id = sql(s("SELECT id FROM task_blocks WHERE unscheduled = 1 AND title = 'Osl'"));
    ASSERT_FALSE(id.isEmpty());
    EXPECT_EQ(stored()[0].body, s("see @[Osl](") + id + s(")"));
}

TEST_F(X11BlockField, EnterAfterASlashCommandAddsTheBlockWhenThePauseEnds)
{
    PageBlock text;
    text.id = s("b1");
    text.kind = PageBlockKind::text;
    auto* section = open({text});
    page_blocks::BlockField* field = textField(section, s("b1"));
    ASSERT_NE(field, nullptr);
    field->editor()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return field->editor()->hasFocus(); }));
    typeKeys(s("Groceries"));
    xdotool({s("key"), s("Return")});
    typeKeys(s("/li"));
    xdotool({s("key"), s("Return")});
    // The blocks are written some time after the last key, so the stored list is polled until the
    // second one shows up.
    ASSERT_TRUE(waitUntil([&] { return stored().size() == 2; })) << stored().size();
    const auto blocks = stored();
    // The line with the command is gone along with its line break: "Groceries", Return, "/li"
    // leaves just "Groceries".
    EXPECT_EQ(blocks[0].body, s("Groceries"));
    EXPECT_EQ(blocks[1].kind, PageBlockKind::bullets);
    // The new list starts with one empty item and not with none.
    EXPECT_EQ(blocks[1].links, QStringList{QString()});
    // The open field must have dropped the command as well, not just the stored copy.
    EXPECT_EQ(field->text(), s("Groceries"));
}

TEST_F(X11BlockField, TheNotesShowTheBarForABracketMention)
{
    // The views are registered by hand because this fixture, unlike the inspector's own, is built
    // on the plain app scope.
    inspector::registerInspectorViews();
    inspector::SectionContext ctx;
    ctx.task = block(s("t"), at(9), at(10));
    put(ctx.task);
    data::TaskBlock project = block(s("p"), at(11), at(12));
    // The title begins with the letters typed after the brackets, so this task is a match to
    // offer.
    project.title = s("project plan");
    put(project);
    auto* editor = new inspector::DescriptionEditor(ctx, host);
    editor->setGeometry(0, 0, 600, 300);
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host));
    host->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(host));
    editor->field()->setFocus();
    typeKeys(s("[[pro"));
    // The bar is looked up afresh on each round, as it may not exist until the mention has been
    // recognised.
    ASSERT_TRUE(waitUntil([&] { return editor->shownMention() && editor->mentionBar() && !editor->mentionBar()->isHidden(); }));
    // The query leaves out the two opening brackets.
    EXPECT_EQ(editor->shownMention()->query, s("pro"));
    auto* bar = static_cast<TavMentionBar*>(editor->mentionBar());
    // A row's key is "row:" and the task's id. Rows may come later than the bar itself, hence a
    // second wait.
    ASSERT_TRUE(waitUntil([&] { return bar->shownRows().contains(s("row:p")); }));
}

} // namespace
} // namespace tavrin::widgets
