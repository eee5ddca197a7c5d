// The recap sheet over a real repository: what it opens with, when it asks
// for a new recap and which answer it shows, the highlight picker, and the
// PNG it saves.
#include "state/repository/repository_fixture.h"

#include "exchange/fake_dialogs.h"
#include "models/tasks/task_block_x.h"
#include "platform/base/errors.h"
#include "platform/reactive/provider_scope.h"
#include "state/repository/task_repository_provider.h"
#include "support/debug_lines.h"
#include "widgets/common/snack_bar.h"
#include "widgets/share/watermark_control.h"
#include "widgets/recap/recap_sheet.h"
#include "widgets/share/card_background_picker.h"
#include "widgets/share/card_sheet_saving.h"
#include "widgets/share/card_signature.h"
#include "widgets/share/task_flex_sheet.h"

#include <QAction>
#include <QCoroSignal>
#include <QImageReader>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace tavrin::widgets {
namespace {

// Drives a real RecapSheet with clicks, keys and direct calls, then reads back its card, its
// request counter and the image it writes. The fixture puts finished tasks into a repository,
// hands that repository to the sheet through a ProviderScope on the host window, and waits for
// loading to end before a built card is checked. One test swaps the repository for a builder whose
// answers are held back by Gate objects, so the test decides in which order they land. Teardown
// removes the sheet first, then the scope, then the repository.
QString q(const char* s) { return QString::fromUtf8(s); }

// Keeps the order of the blocks, so a comparison checks the ranking as well as which tasks are
// there.
QStringList idsOf(const QList<data::TaskBlock>& blocks)
{
    QStringList out;
    for (const auto& b : blocks)
        out.append(b.id);
    return out;
}

// A build the test lets finish: with `recap`, or failing.
struct Gate {
    // The period and the picks record what the sheet asked for; the remaining fields carry the
    // answer the test gives.
    RecapPeriod period;
    std::optional<QStringList> chosen;
    // Serves only as a signal source: trigger() emits the signal that gated() is waiting for.
    QAction open;
    Recap recap;
    bool fail = false;

    // The answer is stored before the trigger, because the waiting coroutine may resume inside
    // trigger() and read it at once. refuse() sets its flag first for the same reason.
    void release(Recap answer)
    {
        recap = std::move(answer);
        open.trigger();
    }
    void refuse()
    {
        fail = true;
        open.trigger();
    }
};

// Takes the pointer by value so that the suspended coroutine shares ownership of the gate. The
// outcome is read only after the signal, so one gate can end either in a recap or in a thrown
// Error.
Task<Recap> gated(std::shared_ptr<Gate> gate)
{
    co_await qCoro(&gate->open, &QAction::triggered);
    if (gate->fail)
        throw Error(q("refused"));
    co_return gate->recap;
}

class RecapSheetTest : public test::RepoTest {
protected:
    void SetUp() override
    {
        RepoTest::SetUp();
        host.resize(1200, 1000);
        // The sheet finds its repository through this scope on the host, so the scope has to exist
        // before open() is called.
        scope = new ProviderScope(
            {state::taskRepositoryProvider.overrideWithValue(std::shared_ptr<state::TaskRepository>(repo))}, &host);
        host.show();
    }
    // The sheet goes before the scope it reads from, and both go before the base class takes the
    // repository down. A sheet that already closed itself leaves a null pointer here, which delete
    // accepts. Deleting the scope also takes it off the host's child list, so the host won't
    // delete it again.
    void TearDown() override
    {
        delete sheet.data();
        delete scope;
        test::drainEvents(20);
        RepoTest::TearDown();
    }

    // A finished task on `day` of March with that many minutes recorded.
    void finished(const char* id, int day, int minutes, const char* title = "Task")
    {
        auto b = block(q(id), at(9, 0, day), at(10, 0, day));
        b.title = q(title);
        b.state = q("completed");
        b.completedSegmentsJson =
            models::encodeCompletedSegments({{b.start, b.start + Duration::fromMinutes(minutes)}});
        put(b);
    }
    // Five finished tasks this week, a the longest worked, e the shortest.
    void fiveFinished()
    {
        finished("a", 9, 50, "Deep work");
        finished("b", 8, 40);
        finished("c", 10, 30);
        finished("d", 7, 20);
        finished("e", 10, 10);
    }

    // With an empty builder the recaps come from the fixture's repository; a test passes its own
    // to control the answers.
    RecapSheet* open(RecapBuilder builder = {})
    {
        sheet = new RecapSheet(&host, std::move(builder));
        sheet->show();
        test::drainEvents(10);
        return sheet;
    }
    // True once the request has ended, also when it failed, so a test that needs a card checks
    // showsCard() too. A sheet that is gone, or still loading after ten seconds, gives false.
    bool settled()
    {
        return test::waitUntil([&] { return sheet && !sheet->isLoading(); }, 10000);
    }
    void tap(QWidget* widget, QPointF at)
    {
        QTest::mouseClick(widget, Qt::LeftButton, {}, at.toPoint());
        test::drainEvents(5);
    }
    // The click returns while the dialog is still open, so the test can go on to work it. The
    // result may be null and is asserted by each caller.
    HighlightPickerDialog* pickerOpened()
    {
        tap(sheet->highlightButton(), QRectF(sheet->highlightButton()->rect()).center());
        return sheet->openPicker();
    }
    void saveAndWait() { test::pressSaveAndWait(sheet); }

    QWidget host;
    ProviderScope* scope = nullptr;
    // Turns null when the sheet deletes itself on closing, which is how the tests notice that it
    // is gone.
    QPointer<RecapSheet> sheet;
    test::InstalledDialogs dialogs;
    QTemporaryDir dir;
};

TEST_F(RecapSheetTest, OpensOnTheWeekPosterWithTheMarkAndAsksAgainOnlyForANewPeriod)
{
    fiveFinished();
    open();
    EXPECT_FALSE(sheet->showsCard()) << "the spinner box until the first answer";
    EXPECT_EQ(sheet->spinner()->height(), 300);
    ASSERT_TRUE(settled());
    EXPECT_TRUE(sheet->showsCard());
    EXPECT_EQ(sheet->period(), RecapPeriod::week);
    EXPECT_EQ(sheet->cardTemplate(), RecapTemplate::poster);
    EXPECT_TRUE(sheet->markShown());
    EXPECT_TRUE(sheet->markControl()->value());
    EXPECT_EQ(sheet->background(), CardBackground(CardLuxeBackground{0, 0}));
    EXPECT_EQ(sheet->requests(), 1u);
    // Ranked by worked minutes: 50, 40, 30 and 20 fill the four places, and e with its 10 is left
    // out.
    EXPECT_EQ(idsOf(sheet->card()->recap().highlights), (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(sheet->highlightButton()->text(), q("Flexing 4 of 4"));
    EXPECT_TRUE(sheet->highlightButton()->isVisibleTo(sheet));

    // The shown period builds nothing; another one does.
    RecapPeriodSwitcher* chips = sheet->periodSwitcher();
    tap(chips, chips->chipRect(RecapPeriod::week).center());
    EXPECT_EQ(sheet->requests(), 1u);
    tap(chips, chips->chipRect(RecapPeriod::month).center());
    EXPECT_EQ(sheet->period(), RecapPeriod::month);
    EXPECT_EQ(sheet->requests(), 2u);
    ASSERT_TRUE(settled());
    EXPECT_EQ(sheet->card()->recap().period, RecapPeriod::month);

    // Template, ground and mark only redraw.
    RecapTemplateSwitcher* templates = sheet->templateSwitcher();
    tap(templates, templates->arrowRect(true).center());
    EXPECT_EQ(sheet->cardTemplate(), RecapTemplate::stack);
    EXPECT_EQ(templates->name(), q("Stacked"));
    EXPECT_EQ(sheet->card()->cardTemplate(), RecapTemplate::stack);
    tap(templates, templates->arrowRect(false).center());
    EXPECT_EQ(sheet->card()->cardTemplate(), RecapTemplate::poster);
    // Going back from the poster wraps round to Stacked, the same template that one step forward
    // gives.
    tap(templates, templates->arrowRect(false).center());
    EXPECT_EQ(templates->name(), q("Stacked"));
    sheet->markControl()->toggle();
    EXPECT_FALSE(CardMarkScope::shownOf(sheet->card()));
    sheet->picker()->tap(CardBackgroundPicker::transparent);
    EXPECT_TRUE(sheet->isCheckered());
    EXPECT_EQ(sheet->card()->background(), CardBackground(CardTransparentBackground{}));
    // Still the two requests from opening and from the month chip: the redraws above reuse the
    // recap already built.
    EXPECT_EQ(sheet->requests(), 2u);

    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_TRUE(test::waitUntil([&] { return !sheet; })) << "Escape closes the sheet";
}

TEST_F(RecapSheetTest, ThePickerKeepsTickingOrderCapsAtFourAndAPeriodChangeDropsThePicks)
{
    fiveFinished();
    open();
    ASSERT_TRUE(settled());
    HighlightPickerDialog* picker = pickerOpened();
    ASSERT_TRUE(picker);
    // It starts from the card's highlights; the fifth row is inert.
    EXPECT_EQ(picker->selection(), (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(picker->rowOrder(), (QStringList{"a", "b", "c", "d", "e"}));
    EXPECT_FALSE(picker->isRowEnabled(q("e")));
    // Toggling a fifth task while four are ticked is ignored; it doesn't push out an earlier pick.
    picker->toggle(q("e"));
    EXPECT_EQ(picker->selection().size(), 4);
    // Unticking moves a row down and frees the fifth; ticked rows go first.
    picker->toggle(q("b"));
    EXPECT_TRUE(picker->isRowEnabled(q("e")));
    EXPECT_EQ(picker->rowOrder(), (QStringList{"a", "c", "d", "b", "e"}));
    // Goes through the list widget with a real click, so the row's rectangle and the hit test have
    // to agree as well.
    QTest::mouseClick(sheet->openPicker()->findChild<QWidget*>(q("HighlightPickerList")), Qt::LeftButton, {},
                      picker->rowRect(q("e")).center().toPoint());
    EXPECT_EQ(picker->selection(), (QStringList{"a", "c", "d", "e"}));
    // Unticking and ticking again moves a to the end of the selection: a, c, d, e becomes c, d, e
    // and then c, d, e, a. The rows don't follow that order; ticked rows stay ranked by worked
    // time, ahead of the unticked b.
    picker->toggle(q("a"));
    picker->toggle(q("a"));
    EXPECT_EQ(picker->selection(), (QStringList{"c", "d", "e", "a"}));
    EXPECT_EQ(picker->rowOrder(), (QStringList{"a", "c", "d", "e", "b"}));
    picker->findChild<QPushButton*>(q("HighlightPickerDone"))->click();
    EXPECT_EQ(sheet->chosenHighlights(), (QStringList{"c", "d", "e", "a"}));
    EXPECT_EQ(sheet->requests(), 2u);
    ASSERT_TRUE(settled());
    // The card takes over the ticking order, so a comes last although it has the most minutes.
    EXPECT_EQ(idsOf(sheet->card()->recap().highlights), (QStringList{"c", "d", "e", "a"}));

    // Cancel changes nothing.
    picker = pickerOpened();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->selection(), (QStringList{"c", "d", "e", "a"}));
    picker->toggle(q("c"));
    picker->findChild<QPushButton*>(q("HighlightPickerCancel"))->click();
    test::drainEvents(5);
    EXPECT_EQ(sheet->requests(), 2u);
    EXPECT_EQ(sheet->chosenHighlights(), (QStringList{"c", "d", "e", "a"}));

    // "Done" with nothing ticked: the statistics, and the plain prompt.
    picker = pickerOpened();
    ASSERT_TRUE(picker);
    for (const QString& id : QStringList{"c", "d", "e", "a"})
        picker->toggle(id);
    picker->findChild<QPushButton*>(q("HighlightPickerDone"))->click();
    ASSERT_TRUE(settled());
    // An empty list is a choice of its own, meaning no highlights. It differs from nullopt, which
    // lets the period pick its defaults.
    EXPECT_EQ(sheet->chosenHighlights(), QStringList{});
    EXPECT_TRUE(sheet->card()->recap().highlights.isEmpty());
    EXPECT_EQ(sheet->highlightButton()->text(), q("Choose what to flex"));
    EXPECT_TRUE(sheet->highlightButton()->isVisibleTo(sheet));
    // Without highlights the card's figures fall back to the statistics, so it is not left empty.
    EXPECT_EQ(RecapCard::figuresOf(sheet->card()->recap()),
              RecapCard::statisticFigures(sheet->card()->recap()));
    EXPECT_FALSE(RecapCard::figuresOf(sheet->card()->recap()).isEmpty());

    // Another period: back to the default picks of that period.
    sheet->setPeriod(RecapPeriod::day);
    EXPECT_EQ(sheet->chosenHighlights(), std::nullopt);
    ASSERT_TRUE(settled());
    // The day is 10 March, where only c with 30 minutes and e with 10 were finished.
    EXPECT_EQ(idsOf(sheet->card()->recap().highlights), (QStringList{"c", "e"}));
    EXPECT_EQ(sheet->highlightButton()->text(), q("Flexing 2 of 4"));
}

TEST_F(RecapSheetTest, PicksOfTasksDeletedMeanwhileAreLeftOut)
{
    fiveFinished();
    open();
    ASSERT_TRUE(settled());
    HighlightPickerDialog* picker = pickerOpened();
    ASSERT_TRUE(picker);
    picker->toggle(q("a"));
    picker->toggle(q("c"));
    EXPECT_EQ(picker->selection(), (QStringList{"b", "d"}));
    // The deletion happens while the dialog is open, so the picker still holds b when Done is
    // clicked. The build has to drop the id; the card is left with d and its single figure.
    wait(repo->deleteBlock(q("b")));
    picker->findChild<QPushButton*>(q("HighlightPickerDone"))->click();
    ASSERT_TRUE(settled());
    EXPECT_EQ(idsOf(sheet->card()->recap().highlights), QStringList{"d"});
    EXPECT_EQ(RecapCard::figuresOf(sheet->card()->recap()).size(), 1);
}

TEST_F(RecapSheetTest, APeriodWithoutFinishedTasksHasNoHighlightButton)
{
    put(q("open"), at(9), at(10));
    open();
    ASSERT_TRUE(settled());
    EXPECT_TRUE(sheet->showsCard());
    // isVisibleTo asks about the button's own state relative to the sheet, whether or not the
    // window is on screen.
    EXPECT_FALSE(sheet->highlightButton()->isVisibleTo(sheet));
    EXPECT_EQ(RecapCard::figuresOf(sheet->card()->recap()).value(0),
              (RecapFigure{q("THIS WEEK FINISHED"), q("0%")}));
}

TEST_F(RecapSheetTest, SavingWritesTheCardAsAnAlphaPngAndACancelShowsNothing)
{
    fiveFinished();
    open();
    ASSERT_TRUE(settled());
    sheet->setBackground(CardTransparentBackground{});
    const QString path = dir.filePath(q("recap.png"));
    dialogs.fake->answer = path;
    saveAndWait();
    const QImage saved =
        test::savedCardPng(*dialogs.fake, path, q("Save recap image"), q("tavrin-recap-2025-03-10.png"));
    ASSERT_EQ(saved.size(), QSize(1080, 1920));
    EXPECT_EQ(qAlpha(saved.pixel(0, 0)), 0) << "no checkerboard in the file";
    EXPECT_EQ(qAlpha(saved.pixel(30, 1500)), 0);
    // The file must match a fresh render with the same inputs, pixel for pixel. Both sides are
    // converted first, because QImage's comparison also fails when only the pixel formats differ.
    EXPECT_EQ(saved.convertToFormat(QImage::Format_ARGB32),
              RecapCard::render(sheet->card()->recap(), CardTransparentBackground{}, sheet->card()->accent(),
                                sheet->card()->teal(), RecapTemplate::poster, true)
                  .convertToFormat(QImage::Format_ARGB32));
    ASSERT_TRUE(shownSnackBar(&host));
    EXPECT_EQ(shownSnackBar(&host)->text(), q("Saved to ") + path);
    EXPECT_EQ(shownSnackBar(&host)->durationMs(), 4000);
    EXPECT_TRUE(sheet->saveButton()->isEnabled());
    // Removed by hand, since it would stay for four seconds and the next check expects no notice.
    delete shownSnackBar(&host);

    // A cancelled dialog: no notice, the button back.
    dialogs.fake->answer.reset();
    saveAndWait();
    EXPECT_FALSE(shownSnackBar(&host));
    EXPECT_EQ(sheet->saveButton()->text(), q("Save image"));
    EXPECT_TRUE(sheet->saveButton()->isEnabled());

    // A write that fails: one line, no notice, the sheet still usable.
    test::DebugLines lines;
    // The folder doesn't exist, so the dialog gives a path but the write can't succeed.
    dialogs.fake->answer = dir.filePath(q("missing/folder/recap.png"));
    saveAndWait();
    EXPECT_FALSE(shownSnackBar(&host));
    ASSERT_EQ(lines.all.size(), 1);
    EXPECT_TRUE(lines.all[0].startsWith(q("Tavrin: could not save the recap image — "))) << lines.all[0].toStdString();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(sheet->saveButton()->isEnabled());
}

TEST_F(RecapSheetTest, AFailedBuildShowsTheSpinnerBoxAndLeavesTheSheetUsable)
{
    fiveFinished();
    open();
    ASSERT_TRUE(settled());
    ASSERT_TRUE(sheet->showsCard());
    auto broken = block(q("broken"), at(9, 0, 9), at(10, 0, 9));
    broken.state = q("completed");
    // Text that can't be decoded as segments makes the next build throw. The week's card is
    // already up, so the test sees what a failure does to a card on show.
    broken.completedSegmentsJson = q("not a list");
    put(broken);
    test::DebugLines lines;
    sheet->setPeriod(RecapPeriod::month);
    ASSERT_TRUE(settled());
    EXPECT_FALSE(sheet->showsCard()) << "a card shown before gives way to the spinner box";
    EXPECT_TRUE(sheet->spinner()->isVisibleTo(sheet));
    EXPECT_FALSE(sheet->shownRecap());
    ASSERT_EQ(lines.all.size(), 1);
    EXPECT_TRUE(lines.all[0].startsWith(q("Tavrin: could not build the recap — "))) << lines.all[0].toStdString();
    // Still usable: saving does nothing, another period asks again.
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    EXPECT_FALSE(sheet->isSaving());
    // No save was ever asked of the dialogs: without a card the click ends before a file name is
    // requested.
    EXPECT_TRUE(dialogs.fake->saves.isEmpty());
    broken.completedSegmentsJson = q("[]");
    put(broken);
    sheet->setPeriod(RecapPeriod::day);
    ASSERT_TRUE(settled());
    EXPECT_TRUE(sheet->showsCard());
    EXPECT_EQ(sheet->card()->recap().period, RecapPeriod::day);
}

TEST_F(RecapSheetTest, OnlyTheNewestRequestIsShownWhateverOrderTheAnswersLand)
{
    // Each call of the builder adds one gate, so the index is the number of the request: 0 for the
    // opening week, 1 for the month, and so on.
    QList<std::shared_ptr<Gate>> gates;
    open([&gates](RecapPeriod period, std::optional<QStringList> chosen) {
        auto gate = std::make_shared<Gate>();
        gate->period = period;
        gate->chosen = std::move(chosen);
        gates.append(gate);
        return gated(gate);
    });
    // The streak marks which answer reached the card. The cells are sized to the period's number
    // of days, as the card is drawn from them.
    const auto recapOf = [](RecapPeriod period, int streak) {
        Recap r;
        r.period = period;
        r.bestStreak = streak;
        r.cells = QList<state::TaskRepository::RecapCell>(state::TaskRepository::recapDays(period));
        return r;
    };
    ASSERT_EQ(gates.size(), 1);
    EXPECT_EQ(gates[0]->period, RecapPeriod::week);
    EXPECT_EQ(gates[0]->chosen, std::nullopt);
    // Before the first answer there is nothing to save.
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    EXPECT_FALSE(sheet->isSaving());
    EXPECT_TRUE(dialogs.fake->saves.isEmpty());
    sheet->setPeriod(RecapPeriod::month);
    ASSERT_EQ(gates.size(), 2);
    // The slow week lands after the month was asked for: not shown.
    gates[0]->release(recapOf(RecapPeriod::week, 1));
    test::drainEvents(10);
    EXPECT_FALSE(sheet->shownRecap());
    EXPECT_FALSE(sheet->showsCard());
    // The stale answer must not end the loading state either, because the month is still being
    // built.
    EXPECT_TRUE(sheet->isLoading());
    gates[1]->release(recapOf(RecapPeriod::month, 2));
    test::drainEvents(10);
    ASSERT_TRUE(sheet->shownRecap());
    EXPECT_EQ(sheet->card()->recap().period, RecapPeriod::month);

    // While the next one is built the card stays; a late failure of an
    // older request is ignored, the newest one's is shown.
    sheet->setPeriod(RecapPeriod::day);
    sheet->setPeriod(RecapPeriod::week);
    ASSERT_EQ(gates.size(), 4);
    EXPECT_TRUE(sheet->showsCard());
    test::DebugLines lines;
    gates[2]->refuse();
    test::drainEvents(10);
    EXPECT_TRUE(lines.all.isEmpty()) << "an answer nobody waits for is dropped";
    EXPECT_TRUE(sheet->showsCard());
    EXPECT_EQ(sheet->card()->recap().period, RecapPeriod::month);
    gates[3]->release(recapOf(RecapPeriod::week, 3));
    test::drainEvents(10);
    EXPECT_EQ(sheet->card()->recap().bestStreak, 3);
    EXPECT_FALSE(sheet->isLoading());

    // Closed before its answer: nothing lands on a deleted sheet.
    sheet->setPeriod(RecapPeriod::month);
    ASSERT_EQ(gates.size(), 5);
    sheet->reject();
    ASSERT_TRUE(test::waitUntil([&] {
        // A deferred deletion can stay queued while no event loop runs, so each poll delivers it
        // explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !sheet;
    }));
    // Resumes the coroutine after the sheet is gone. There is no value to compare; the test passes
    // if the late answer touches nothing that was deleted.
    gates[4]->release(recapOf(RecapPeriod::month, 4));
    test::drainEvents(10);
}

} // namespace
} // namespace tavrin::widgets
