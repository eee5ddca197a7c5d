/*
 * Drives the import, export, backup, restore, reset and housekeeping actions of the settings page
 * end to end, against a database, temporary files and faked file dialogs. Pure text builders are
 * checked first from tables. The remaining tests share a fixture: each sets the paths the fake
 * dialogs will answer with, then either awaits the action outright or, when it stops at a
 * question, starts it, finds the dialog, clicks a button and waits for it to finish. Results are
 * read back from the snack bar, the stored rows and the recorded process exits.
 */
#include "widgets/settings/local_data_actions.h"

#include "exchange/backup_service.h"
#include "exchange/fake_dialogs.h"
#include "exchange/import_file.h"
#include "models/pages/page_block.h"
#include "platform/docs/zip_archive.h"
#include "state/repository/task_repository_provider.h"
#include "state/workspace/shell_state.h"
#include "state/workspace/timeline_viewport.h"
#include "state/workspace/workspace_state.h"
#include "widgets/app_scope_fixture.h"
#include "widgets/picking_date.h"
#include "widgets/common/snack_bar.h"
#include "widgets/controls/date_time_pickers.h"
#include "widgets/views/trash_dialog.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tavrin::widgets::settings {
namespace {

// Decodes literals as UTF-8, which the Japanese titles and the dashes in the expected notices
// depend on.
QString s(const char* text) { return QString::fromUtf8(text); }

// The glyph list is cut at six: four missing glyphs are all named, seven become six "and 1 more",
// and nine become six "and 3 more". With no missing glyph the notice ends at the path, without the
// warning.
TEST(LocalDataTexts, NoticesAndQuestions)
{
    const QString path = s("/h/t.pdf");
    const QString tail = s(", so those titles are blank in the file. Export as Markdown or JSON to keep them.");
    // autoBackupText returns no value when backups are off, so value_or turns that into "none" and
    // lets the case sit in a table of plain strings. The left(n) cases compare only an opening: 41
    // characters reach just past "task ", so a wrong plural would show, and the plural case needs
    // 42.
    const struct {
        QString got;
        QString want;
    } cases[] = {
        {pdfSavedText(path, {}), s("Saved to /h/t.pdf")},
        {pdfSavedText(path, {s("日"), s("本"), s("語"), s("の")}),
         s("Saved to /h/t.pdf \u2014 but the PDF font has no glyph for 日 本 語 の") + tail},
        {pdfSavedText(path, {s("a"), s("b"), s("c"), s("d"), s("e"), s("f"), s("g")}),
         s("Saved to /h/t.pdf \u2014 but the PDF font has no glyph for a b c d e f and 1 more") + tail},
        {pdfSavedText(path, {s("1"), s("2"), s("3"), s("4"), s("5"), s("6"), s("7"), s("8"), s("9")}),
         s("Saved to /h/t.pdf \u2014 but the PDF font has no glyph for 1 2 3 4 5 6 and 3 more") + tail},
        {forgetQuestion(1), s("Removes the 1 task this calendar added. Nothing you made yourself is touched.")},
        {forgetQuestion(3), s("Removes the 3 tasks this calendar added. Nothing you made yourself is touched.")},
        {forgetDoneText(s("work.ics"), 1), s("work.ics \u2014 1 task removed")},
        {forgetDoneText(s("work.ics"), 3), s("work.ics \u2014 3 tasks removed")},
        {backupFileName(s("C:\\b\\x.zip")), s("x.zip")},
        {backupFileName(s("/h/x.zip")), s("x.zip")},
        {backupFileName(s("x.zip")), s("x.zip")},
        {autoBackupText(true, DateTime::local(2026, 11, 11, 9, 30)).value_or(s("none")),
         s("Daily backup is on \u00b7 last Nov 11 \u00b7 7 kept")},
        {autoBackupText(true, std::nullopt).value_or(s("none")),
         s("Daily backup is on. The first copy is made shortly after launch.")},
        {autoBackupText(false, std::nullopt).value_or(s("none")), s("none")},
        {retentionQuestion(1).left(41), s("This immediately reduces 1 finished task ")},
        {retentionQuestion(2).left(42), s("This immediately reduces 2 finished tasks ")},
        {attachmentQuestion(1).left(67), s("This immediately strips files and voice notes off 1 finished task \u2014")},
        {attachmentQuestion(2).left(68), s("This immediately strips files and voice notes off 2 finished tasks \u2014")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.want);

    // Builds a pack entry where only the day offset matters; title and length are fillers.
    const auto day = [](int d, int minutes = 30) {
        models::ChallengeDay out;
        out.day = d;
        out.title = s("t");
        out.minutes = minutes;
        return out;
    };
    // The first number counts entries, not distinct days, and the second is the highest offset
    // plus one, because offsets start at 0. Days 0, 3 and 3 therefore give "3 days over 4 days",
    // and a lone day 0 gives 1 over 1, both in the singular.
    const struct {
        QList<models::ChallengeDay> days;
        const char* text;
    } packs[] = {
        {{day(0), day(3), day(3)}, "3 days over 4 days of your timeline."},
        {{day(0), day(2), day(6)}, "3 days over 7 days of your timeline."},
        {{day(0)}, "1 day over 1 day of your timeline."},
    };
    for (const auto& p : packs)
        EXPECT_EQ(packSpanText(models::ChallengePack{s("P"), {}, p.days}), s(p.text));
}

// Gives each test a visible view for the actions to show their notices on, fake file dialogs, a
// temporary folder, and a process-end hook that records exit codes instead of ending the test run.
class LocalDataActions : public test::AppScopeTest {
protected:
    // The base set-up must come first, since the view is created inside its host. The hook that
    // was installed before is kept so that TearDown can put it back.
    void SetUp() override
    {
        AppScopeTest::SetUp();
        host->show();
        view = new QWidget(host);
        view->setGeometry(0, 0, 600, 400);
        view->show();
        previousEnd = setProcessEnd([this](int code) { ended.append(code); });
    }
    // The installed hook captures this fixture, so it has to be replaced before the fixture goes
    // away.
    void TearDown() override
    {
        setProcessEnd(previousEnd);
        AppScopeTest::TearDown();
    }

    // Holds an action that is still under way. The outcome is shared between this struct and the
    // coroutine that fills it, and the runner keeps the task alive until the test has finished
    // with it.
    struct Running {
        std::shared_ptr<test::detail::SettledVoid> out = std::make_shared<test::detail::SettledVoid>();
        QCoro::Task<void> runner;
    };
    // Starts an action that may stop at a dialog.
    std::unique_ptr<Running> start(Task<void> action)
    {
        // The action is wrapped so that its completion, or the exception it ended with, lands in
        // the shared outcome. The test can then go on to click buttons while the action waits at a
        // dialog.
        auto run = std::make_unique<Running>();
        run->runner = test::detail::settleVoid(std::move(action), run->out);
        return run;
    }
    // Waits up to 20 seconds for the action to settle, then rethrows what it threw, so that a
    // failure inside the action fails the test. An action still waiting at an unanswered dialog
    // runs into the time limit here.
    void finish(const std::unique_ptr<Running>& run)
    {
        ASSERT_TRUE(test::waitUntil([&] { return run->out->done; }, 20000));
        if (run->out->error)
            std::rethrow_exception(run->out->error);
    }
    // Polls until a dialog of the wanted type exists under the host and is visible, because the
    // action may open it only after some asynchronous work. The result is null when no such dialog
    // was found, so callers assert on it before use.
    template <typename D = views::ConfirmDialog>
    D* dialog()
    {
        D* found = nullptr;
        test::waitUntil([&] { return (found = host->findChild<D*>()) && found->isVisible(); });
        return found;
    }
    // An empty string stands for no snack bar at all, which is how a test can check that an action
    // stayed silent.
    QString notice() const
    {
        SnackBar* bar = shownSnackBar(view);
        return bar ? bar->text() : QString();
    }
    // Zero when no snack bar is shown.
    int noticeMs() const
    {
        SnackBar* bar = shownSnackBar(view);
        return bar ? bar->durationMs() : 0;
    }
    // Writes an input file into the test's temporary folder and returns its full path, ready to be
    // handed to the open dialog. The same name gives the same path again.
    QString file(const QString& name, const QByteArray& bytes)
    {
        const QString path = files.filePath(name);
        test::writeBytes(path, bytes);
        return path;
    }
    // Empty both when there is no statistics row yet and when the row has no export time.
    std::optional<DateTime> lastExport()
    {
        const auto stat = test::await(db->getAppStats());
        return stat ? stat->lastExportedAt : std::nullopt;
    }
    Scope sc() { return Scope(scope); }
    std::shared_ptr<state::TaskRepository> appRepo() { return c().read(state::taskRepositoryProvider); }

    QWidget* view = nullptr;
    // The fake records each save request in saves. It replies with answer to save dialogs and
    // openAnswer to open dialogs; with no answer set, a save dialog counts as cancelled.
    test::InstalledDialogs dialogs;
    QTemporaryDir files;
    // Exit codes the actions asked for, in order. Empty means the app would still be running.
    QList<int> ended;
    ProcessEnd previousEnd;
};

TEST_F(LocalDataActions, PdfExportNamesItsFileStampsOnlyWhenSavedAndWarnsOfMissingGlyphs)
{
    // The proposed file name and the export stamp both come from this clock, so it is fixed to a
    // date that differs from the other tests.
    clock.fixed().set(DateTime::local(2027, 1, 9, 10, 0));
    auto b = block(s("a"), DateTime::local(2027, 1, 9, 11, 0), DateTime::local(2027, 1, 9, 12, 0));
    // Five characters, of which 本 occurs twice. The notice below names four glyphs, so each
    // missing one is listed once, in order of first appearance.
    b.title = s("日本語の本");
    put(b);

    // No answer is set yet, so this export is cancelled at the save dialog. The dialog must have
    // been asked, but neither a stamp nor a notice may follow.
    test::await(exportPdf(view, sc()));
    ASSERT_EQ(dialogs.fake->saves.size(), 1);
    EXPECT_EQ(dialogs.fake->saves[0].title, s("Export PDF"));
    EXPECT_EQ(dialogs.fake->saves[0].proposedName, s("tavrin-timeline-2027-01-09.pdf"));
    EXPECT_FALSE(lastExport());
    EXPECT_TRUE(notice().isEmpty());

    const QString path = files.filePath(s("t.pdf"));
    dialogs.fake->answer = path;
    test::await(exportPdf(view, sc()));
    EXPECT_EQ(lastExport(), DateTime::local(2027, 1, 9, 10, 0));
    // A PDF file begins with this marker, so the check shows that real output was written and not
    // just a path reported.
    EXPECT_TRUE(test::fileBytes(path).startsWith("%PDF"));
    EXPECT_EQ(notice(), s("Saved to ") + path +
                            s(" \u2014 but the PDF font has no glyph for 日 本 語 の, so those titles are blank in "
                              "the file. Export as Markdown or JSON to keep them."));
    EXPECT_EQ(noticeMs(), 8000);
}

TEST_F(LocalDataActions, TheMoodboardExportTakesOnlyTheFreeBoard)
{
    // Builds a note card. Leaving blockId unset makes it part of the free board, while setting it
    // ties the card to a task.
    auto card = [](const char* id, std::optional<QString> task) {
        data::BoardItemsCompanion item;
        item.id = s(id);
        item.kind = s("note");
        item.x = 0.0;
        item.y = 0.0;
        item.width = 10.0;
        item.height = 10.0;
        item.createdAt = DateTime::local(2025, 3, 1);
        item.updatedAt = DateTime::local(2025, 3, 1);
        if (task)
            item.blockId = *task;
        return item;
    };
    put(s("a"), at(9), at(10));
    // The board table is not empty now, but its one card belongs to a task. The export must still
    // call the moodboard empty, and must do so before asking for a file name.
    test::await(db->upsertBoardItem(card("on-a-task", s("a"))));
    test::await(exportBoard(view, sc()));
    EXPECT_EQ(notice(), s("The moodboard is empty"));
    EXPECT_TRUE(dialogs.fake->saves.isEmpty());

    test::await(db->upsertBoardItem(card("free", std::nullopt)));
    const QString path = files.filePath(s("board.md"));
    dialogs.fake->answer = path;
    test::await(exportBoard(view, sc()));
    // One request in total, which also confirms that the earlier, empty export never reached the
    // save dialog.
    ASSERT_EQ(dialogs.fake->saves.size(), 1);
    EXPECT_EQ(dialogs.fake->saves[0].title, s("Export moodboard"));
    EXPECT_EQ(dialogs.fake->saves[0].proposedName, s("tavrin-moodboard-2025-03-10.md"));
    EXPECT_EQ(notice(), s("Moodboard exported to ") + path);
    EXPECT_TRUE(lastExport());
}

TEST_F(LocalDataActions, NotesImportSummarisesForSixSeconds)
{
    // Three images across the two files, two in the first and one in the second, give the "3
    // image(s)" of the notice. The text around them still comes in.
    dialogs.fake->openAnswer = {
        file(s("one.md"), "# One\n\nfirst\n\nsecond\n\n![a](a.png) ![b](b.png) third\n"),
        file(s("two.md"), "# Two\n\n![c](c.png)\n"),
    };
    test::await(importFromAnotherApp(view, sc()));
    EXPECT_EQ(notice(), s("imported 2 page(s), all unscheduled. 3 image(s) stayed behind \u2014 only the text travels."));
    EXPECT_EQ(noticeMs(), 6000);
    // The block ids of one run count on from file to file.
    QList<models::PageBlock> one, two;
    // Rows are told apart by title, so the check does not depend on the order in which they are
    // returned.
    for (const auto& r : rows())
        (r.title == s("One") ? one : two) = models::decodePageBlocks(r.pageBlocksJson.value_or(QString()));
    ASSERT_FALSE(one.isEmpty());
    ASSERT_FALSE(two.isEmpty());
    // Ids run i0, i1, i2 and so on through the first file, and the second file starts at the
    // number the first one stopped at. Restarting at i0 would give two pages of one import the
    // same block ids.
    for (qsizetype i = 0; i < one.size(); ++i)
        EXPECT_EQ(one[i].id, s("i") + QString::number(i));
    EXPECT_EQ(two[0].id, s("i") + QString::number(one.size()));

    // Three ways to be unreadable: a byte that cannot occur in UTF-8, a path with no file behind
    // it, and a single byte that opens a two-byte UTF-8 sequence without its second half. Each one
    // counts towards the 3 in the notice.
    dialogs.fake->openAnswer = {file(s("bad.md"), "\xff\xfe\x00x"), files.filePath(s("missing.md")),
                                file(s("huge.txt"), QByteArray("\xc3", 1))};
    test::await(importFromAnotherApp(view, sc()));
    EXPECT_EQ(notice(), s("nothing came in \u2014 3 file(s) couldn't be read."));
}

TEST_F(LocalDataActions, CalendarImportThenForgetIt)
{
    // One event with a one-hour span, the smallest calendar that still yields a task.
    const QByteArray ics = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:e1\r\nDTSTART:20250311T090000\r\n"
                           "DTEND:20250311T100000\r\nSUMMARY:Stand-up\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    // Not UTF-8: refused whole, nothing imported.
    dialogs.fake->openAnswer = {file(s("work.ics"), QByteArray(ics).replace("Stand-up", "Stand\xe9up"))};
    test::await(importCalendar(view, sc()));
    EXPECT_EQ(notice(), s("work.ics could not be read"));
    EXPECT_TRUE(rows().isEmpty());

    dialogs.fake->openAnswer = {file(s("work.ics"), ics)};
    test::await(importCalendar(view, sc()));
    EXPECT_EQ(notice(), s("work.ics \u2014 1 added"));
    ASSERT_EQ(rows().size(), 1);

    // The calendar is identified by the file name it was imported from. The action counts its
    // tasks for the question, so it has to be started and not awaited: it stays open until a
    // button is clicked.
    auto run = start(forgetCalendar(view, sc(), s("work.ics")));
    views::ConfirmDialog* ask = dialog();
    ASSERT_TRUE(ask);
    EXPECT_EQ(ask->text(), s("Removes the 1 task this calendar added. Nothing you made yourself is touched."));
    EXPECT_EQ(ask->noButton()->text(), s("Keep"));
    ask->yesButton()->click();
    finish(run);
    EXPECT_EQ(notice(), s("work.ics \u2014 1 task removed"));
    EXPECT_TRUE(rows().isEmpty());
}

TEST_F(LocalDataActions, JsonImportRefusesAnOversizedFileAndAsksBeforeImporting)
{
    // Brackets around nothing but spaces form valid JSON, an empty array, so the size is what sets
    // this file apart. It is over the limit by 1 MiB plus the two brackets.
    QByteArray big(int(exchange::kMaxImportBytes + (1 << 20)), ' ');
    big.prepend('[');
    big.append(']');
    dialogs.fake->openAnswer = {file(s("big.json"), big)};
    test::await(importJsonBackup(view, sc()));
    EXPECT_TRUE(notice().startsWith(s("Could not read that file \u2014 "))) << notice().toStdString();
    // The refusal comes before the question, so no confirmation may be open.
    EXPECT_FALSE(host->findChild<views::ConfirmDialog*>());
    big.clear();

    dialogs.fake->openAnswer = {file(s("tasks.json"),
                                     "[{\"id\":\"j1\",\"title\":\"From JSON\",\"start\":\"2025-03-10T09:00:00.000\","
                                     "\"end\":\"2025-03-10T10:00:00.000\"}]")};
    // A readable file does lead to a question. It is not styled as dangerous, and its detail text
    // warns of what a JSON file cannot bring back.
    auto run = start(importJsonBackup(view, sc()));
    views::ConfirmDialog* ask = dialog();
    ASSERT_TRUE(ask);
    EXPECT_FALSE(ask->yesIsDanger());
    EXPECT_TRUE(ask->detail().startsWith(s("Voice notes and drawings can't come back")));
    ask->yesButton()->click();
    finish(run);
    EXPECT_EQ(notice(), s("1 added"));
    EXPECT_TRUE(row(s("j1")));
}

TEST_F(LocalDataActions, ChallengePackIsLaidFromTheChosenDay)
{
    // "at" is in minutes after midnight, so 420 is 07:00. The spaces around the name are there to
    // be trimmed, and two entries share day 3 to show that entries, not dates, are counted.
    dialogs.fake->openAnswer = {file(
        s("pack.json"),
        "{\"tavrixPack\":1,\"name\":\"  Morning  \",\"days\":[{\"day\":0,\"title\":\"Run\",\"at\":420,\"minutes\":30},"
        "{\"day\":3,\"title\":\"Swim\",\"at\":420,\"minutes\":30},{\"day\":3,\"title\":\"Stretch\",\"minutes\":15}]}")};
    auto run = start(importChallengePack(view, sc()));
    auto* ask = dialog<PackStartDialog>();
    ASSERT_TRUE(ask);
    // Accepts the pack name either as the window title or, when that is empty, as the dialog's
    // first label.
    EXPECT_EQ(ask->windowTitle().isEmpty() ? ask->findChild<QLabel*>()->text() : ask->windowTitle(), s("Morning"));
    EXPECT_EQ(ask->spanText(), s("3 days over 4 days of your timeline."));
    EXPECT_EQ(ask->startText(), s("Starts Mar 10, 2025"));
    ask->addButton()->click();
    finish(run);
    EXPECT_EQ(notice(), s("Morning \u2014 3 days added"));
    const QList<data::TaskBlock> made = rows();
    ASSERT_EQ(made.size(), 3);
    const auto first = std::find_if(made.begin(), made.end(), [](const auto& b) { return b.title == s("Run"); });
    ASSERT_NE(first, made.end());
    EXPECT_EQ(first->start, DateTime::local(2025, 3, 10, 7, 0));
    // After the import the first task alone is selected and the timeline is centred on its start,
    // give or take a minute.
    EXPECT_EQ(c().read(state::selectionProvider).ids, QStringList{first->id});
    const DateTime centre = c().read(state::timelineViewportProvider).centerTime();
    EXPECT_LE(std::abs(centre.secondsSinceEpoch() - first->start.secondsSinceEpoch()), 60);
    // Without "at", the current time of day of the untouched choice.
    const auto stretch = std::find_if(made.begin(), made.end(), [](const auto& b) { return b.title == s("Stretch"); });
    // Offset 3 from Mar 10 lands on Mar 13, and the hour is the one carried by the start choice.
    EXPECT_EQ(stretch->start, DateTime::local(2025, 3, 13, 8, 0));
}

using test::PickingDate;

TEST_F(LocalDataActions, APickedStartDayLaysThePackFromMidnight)
{
    // Stands in for the date picker and records what it was asked. Installing it returns the
    // previous pickers, which are put back once the import is done.
    auto pickers = std::make_shared<PickingDate>();
    const auto previous = DateTimePickers::install(pickers);
    dialogs.fake->openAnswer = {
        file(s("pack.json"), "{\"tavrixPack\":1,\"name\":\"Swim\",\"days\":[{\"day\":1,\"title\":\"Lengths\"}]}")};
    auto run = start(importChallengePack(view, sc()));
    auto* ask = dialog<PackStartDialog>();
    ASSERT_TRUE(ask);
    // The single entry is on day 1, not day 0, and still spans 2 days: the span is measured from
    // the chosen start, not from the first entry.
    EXPECT_EQ(ask->spanText(), s("1 day over 2 days of your timeline."));
    // Cancelled: the choice stays as it was.
    test::await(ask->pickStart());
    EXPECT_EQ(ask->startText(), s("Starts Mar 10, 2025"));
    pickers->answer = QDate(2025, 4, 2);
    test::await(ask->pickStart());
    // Both calls reached the picker, the cancelled one included. The first was offered the current
    // choice, Mar 10, as its initial date.
    ASSERT_EQ(pickers->asked.size(), 2);
    EXPECT_EQ(pickers->asked[0].help, s("Start on which day?"));
    EXPECT_EQ(pickers->asked[0].initial, QDate(2025, 3, 10));
    EXPECT_EQ(pickers->asked[0].first, QDate(2024, 1, 1));
    EXPECT_EQ(pickers->asked[0].last, QDate(2030, 1, 1));
    EXPECT_EQ(ask->startText(), s("Starts Apr 2, 2025"));
    ask->addButton()->click();
    finish(run);
    DateTimePickers::install(previous);
    const QList<data::TaskBlock> made = rows();
    ASSERT_EQ(made.size(), 1);
    // Without "at", the picked day's midnight, one day on; 30 minutes long.
    EXPECT_EQ(made[0].start, DateTime::local(2025, 4, 3));
    EXPECT_EQ(made[0].end, DateTime::local(2025, 4, 3, 0, 30));
}

// Packs are refused at two points. Wrong structure or encoding is caught while reading, before any
// dialog; a day or time out of range is caught only when the tasks are laid, after the start day
// was confirmed. asksStart says which path a case takes.
TEST_F(LocalDataActions, BadPacksGiveAClearNoticeAndMakeNothing)
{
    const struct {
        const char* name;
        QByteArray text;
        bool asksStart;
        const char* notice;
    } cases[] = {
        {"a title of the wrong type",
         "{\"tavrixPack\":1,\"name\":\"P\",\"days\":[{\"day\":0,\"title\":5}]}", false,
         "That isn't a Tavrin challenge pack"},
        {"no marker", "{\"name\":\"P\",\"days\":[{\"day\":0,\"title\":\"t\"}]}", false,
         "That isn't a Tavrin challenge pack"},
        {"a day past a century", "{\"tavrixPack\":1,\"name\":\"P\",\"days\":[{\"day\":40000,\"title\":\"t\"}]}", true,
         "Couldn't add that pack \u2014 "},
        {"at out of range", "{\"tavrixPack\":1,\"name\":\"P\",\"days\":[{\"day\":0,\"title\":\"t\",\"at\":1440}]}",
         true, "Couldn't add that pack \u2014 "},
        {"not UTF-8", "{\"tavrixPack\":1,\"name\":\"\xff\"}", false, "Could not read that file \u2014 "},
    };
    // 40000 days is more than 109 years, and 1440 is one past the last minute of a day, 1439. No
    // case may leave rows behind.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.fake->openAnswer = {file(s("p.json"), c.text)};
        auto run = start(importChallengePack(view, sc()));
        if (c.asksStart) {
            auto* ask = dialog<PackStartDialog>();
            ASSERT_TRUE(ask);
            ask->addButton()->click();
        }
        finish(run);
        EXPECT_TRUE(notice().startsWith(s(c.notice))) << notice().toStdString();
        EXPECT_TRUE(rows().isEmpty());
    }
}

TEST_F(LocalDataActions, RestoreRefusesABadArchiveAndEndsAfterAGoodOne)
{
    put(s("kept"), at(9), at(10));
    // A backup holding "kept", made while it existed.
    const QString good = files.filePath(s("good.zip"));
    // The order matters: the backup is written between the two puts, so it holds one task while
    // the live database holds two. The row count then tells which of the two is in use.
    exchange::BackupService::writeBackup(exchange::BackupService::supportFolder(), good, true);
    put(s("later"), at(11), at(12));

    // An archive whose second entry climbs out of the target folder with "..". The good zip merely
    // serves as file content for both entries.
    const QString escaping = files.filePath(s("escape.zip"));
    {
        docs::ZipWriter zip(escaping);
        zip.addFile(good, s("tavrix.sqlite"), DateTime::local(2025, 3, 1), 0644);
        zip.addFile(good, s("../x"), DateTime::local(2025, 3, 1), 0644);
        zip.close();
    }
    // A zip keeps its central directory at the end, so dropping the second half removes the index
    // needed to list its entries.
    QByteArray cut = test::fileBytes(good);
    cut.chop(cut.size() / 2);
    const QString truncated = file(s("cut.zip"), cut);

    for (const QString& bad : {escaping, truncated}) {
        SCOPED_TRACE(bad.toStdString());
        dialogs.fake->openAnswer = {bad};
        auto run = start(confirmRestore(view, sc()));
        views::ConfirmDialog* ask = dialog();
        ASSERT_TRUE(ask);
        EXPECT_TRUE(ask->yesIsDanger());
        EXPECT_EQ(ask->yesButton()->text(), s("Restore and close Tavrin"));
        ask->yesButton()->click();
        finish(run);
        EXPECT_TRUE(notice().startsWith(s("Couldn't restore that backup \u2014 "))) << notice().toStdString();
        // Both archives must be turned down before anything is touched: no exit, the database
        // still open, both tasks present, and no file written one level above the support folder.
        EXPECT_TRUE(ended.isEmpty());
        EXPECT_FALSE(db->isClosed());
        EXPECT_EQ(rows().size(), 2);
        EXPECT_FALSE(QFile::exists(exchange::BackupService::supportFolder() + s("/../x")));
    }

    dialogs.fake->openAnswer = {good};
    auto run = start(confirmRestore(view, sc()));
    views::ConfirmDialog* ask = dialog();
    ASSERT_TRUE(ask);
    EXPECT_TRUE(ask->text().contains(s("with what's in \"good.zip\".")));
    ask->yesButton()->click();
    finish(run);
    // A good restore closes the database and asks for exactly one exit, with code 0.
    EXPECT_EQ(ended, QList<int>{0});
    EXPECT_TRUE(db->isClosed());
    // The next start reads the restored file.
    auto next = std::make_shared<data::AppDatabase>(data::openAppConnection());
    // The fixture's database is closed by now, so the result is read through a new connection. One
    // row, "kept", shows that the backup replaced the later state.
    const QList<data::TaskBlock> restored = test::await(next->getAllBlocks());
    test::await(next->close());
    ASSERT_EQ(restored.size(), 1);
    EXPECT_EQ(restored[0].id, s("kept"));
}

// Covers a failure in the middle of the swap, where the restore has to undo what it already moved.
// A file entry that collides with a folder of the same name brings this about.
TEST_F(LocalDataActions, ARestoreThatFailsAfterTheCloseTellsWhyAndPutsEveryFileBack)
{
    put(s("kept"), at(9), at(10));
    const QString support = exchange::BackupService::supportFolder();
    const QString zip = files.filePath(s("late.zip"));
    exchange::BackupService::writeBackup(support, zip, true);
    {
        // The same archive with a file, last in order, where the folder
        // now holds a folder.
        const QString withNote = files.filePath(s("with-note.zip"));
        docs::ZipReader reader(zip);
        QTemporaryDir unpacked;
        docs::ZipWriter out(withNote);
        // The archive is copied entry by entry, since the extra file has to come after all the
        // others for the failure to strike late.
        for (const auto& e : reader.entries()) {
            if (e.isFolder)
                continue;
            // Entry names may contain folders; hashing them gives flat file names that need no
            // subfolders in the temporary directory.
            const QString path = unpacked.filePath(QString::number(qHash(e.name)));
            reader.extract(e, path);
            out.addFile(path, e.name, e.modified, 0600);
        }
        out.addFile(zip, s("zz-notes.txt"), DateTime::local(2025, 3, 1), 0600);
        out.close();
        // QFile::rename does not overwrite an existing file, so the old archive has to be removed
        // first.
        QFile::remove(zip);
        QFile::rename(withNote, zip);
    }
    // A folder with the name of the last entry. The restore cannot put a file there, and the
    // folder itself must survive, as checked further down.
    ASSERT_TRUE(QDir(support).mkpath(s("zz-notes.txt")));
    put(s("later"), at(11), at(12));

    dialogs.fake->openAnswer = {zip};
    auto run = start(confirmRestore(view, sc()));
    views::ConfirmDialog* ask = dialog();
    ASSERT_TRUE(ask);
    ask->yesButton()->click();
    finish(run);
    EXPECT_TRUE(notice().startsWith(s("Couldn't restore that backup \u2014 "))) << notice().toStdString();
    EXPECT_TRUE(ended.isEmpty());
    // It failed after the close: the database had been moved aside already.
    EXPECT_TRUE(db->isClosed());
    // The database went back in place as it was, and nothing was left beside the folder.
    auto reopened = std::make_shared<data::AppDatabase>(data::openAppConnection());
    // Two rows mean the live database came back, because the archive was made when only "kept"
    // existed.
    EXPECT_EQ(test::await(reopened->getAllBlocks()).size(), 2);
    test::await(reopened->close());
    EXPECT_TRUE(QFileInfo(support + s("/zz-notes.txt")).isDir());
    // The restore's working folders would sit next to the support folder, so its parent is
    // searched for leftovers by their name markers.
    const QStringList beside = QDir(QFileInfo(support).absolutePath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : beside)
        EXPECT_FALSE(name.contains(s(".restore-")) || name.contains(s(".replaced-"))) << name.toStdString();
}

TEST_F(LocalDataActions, ResetBacksUpFirstOrDeletesEverything)
{
    put(s("a"), at(9), at(10));
    // Settings are marked as open so that the test can see them stay open after a cancelled reset
    // and close after a completed one.
    c().read(state::settingsOpenProvider.notifier()).set(true);

    // "Back up first", then the save dialog cancelled: nothing deleted.
    auto run = start(confirmReset(view, sc()));
    views::ConfirmDialog* ask = dialog();
    ASSERT_TRUE(ask);
    ASSERT_TRUE(ask->middleButton());
    EXPECT_EQ(ask->middleButton()->text(), s("Back up first"));
    // The middle button leads to the save dialog, and with no answer set that is a cancel. A reset
    // without the backup that was asked for must not go ahead, so the task remains.
    ask->middleButton()->click();
    finish(run);
    EXPECT_EQ(dialogs.fake->saves.size(), 1);
    EXPECT_EQ(rows().size(), 1);
    EXPECT_TRUE(c().read(state::settingsOpenProvider));

    run = start(confirmReset(view, sc()));
    ask = dialog();
    ASSERT_TRUE(ask);
    ask->yesButton()->click();
    finish(run);
    EXPECT_TRUE(rows().isEmpty());
    // Even after a reset one lane exists, with its default name, so the timeline has somewhere to
    // put new tasks.
    const QList<data::Track> lanes = test::await(db->getAllTracks());
    ASSERT_EQ(lanes.size(), 1);
    EXPECT_EQ(lanes[0].name, s("Lane 1"));
    EXPECT_FALSE(c().read(state::settingsOpenProvider));
}

TEST_F(LocalDataActions, HousekeepingChoicesAskWhenTasksAreAffected)
{
    // Finished long ago, with a description to trim and a file to strip.
    auto old = block(s("old"), DateTime::local(2024, 1, 1, 9), DateTime::local(2024, 1, 1, 10));
    old.state = s("completed");
    old.description = s("notes");
    old.attachmentsJson = s("[{\"path\":\"/f.png\"}]");
    old.historyJson = s("[{\"timestamp\":\"2024-01-01T10:00:00.000\",\"type\":\"completed\",\"detail\":\"\"}]");
    put(old);
    // Finished nine days ago: too young to trim, old enough to strip.
    auto other = old;
    other.id = s("other");
    other.rootTaskId = s("other");
    other.start = DateTime::local(2025, 3, 1, 9);
    other.end = DateTime::local(2025, 3, 1, 10);
    other.historyJson = s("[{\"timestamp\":\"2025-03-01T10:00:00.000\",\"type\":\"completed\",\"detail\":\"\"}]");
    put(other);

    // Each pick is a function because it runs twice, and a started task cannot be started again.
    // Keeping 90 days affects only the 2024 task, hence "Trim 1"; the weekly policy reaches both,
    // hence "Clear 2", even though the first was trimmed just before.
    const struct {
        const char* name;
        std::function<Task<void>()> pick;
        const char* yes;
    } cases[] = {
        {"retention", [&] { return pickRetention(view, sc(), 90); }, "Trim 1"},
        {"attachments", [&] { return pickAttachmentPolicy(view, sc(), models::ClearAttachmentsPolicy::weekly); },
         "Clear 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declining comes first: it must leave the setting and the tasks alone, so the accepting
        // round meets the same question with the same count.
        for (const bool accept : {false, true}) {
            auto run = start(c.pick());
            views::ConfirmDialog* ask = dialog();
            ASSERT_TRUE(ask);
            EXPECT_EQ(ask->yesButton()->text(), s(c.yes));
            EXPECT_TRUE(ask->yesIsDanger());
            (accept ? ask->yesButton() : ask->noButton())->click();
            finish(run);
            const auto stat = test::await(db->getAppStats());
            if (std::string(c.name) == "retention")
                EXPECT_EQ(stat ? stat->retentionDays : 0, accept ? 90 : 0);
            else
                EXPECT_EQ(stat ? stat->clearAttachmentsPolicy : s("never"), accept ? s("weekly") : s("never"));
        }
    }
    // "Forever" stores at once.
    test::await(pickRetention(view, sc(), 0));
    // The accepted round left 90 in place, so reading 0 here shows that the value was really
    // written. The call is awaited directly, as no question is expected.
    EXPECT_EQ(test::await(db->getAppStats())->retentionDays, 0);
}

} // namespace
} // namespace tavrin::widgets::settings
