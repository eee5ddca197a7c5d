/*
 * Drives the coat dialog with real mouse clicks on a shown host and checks three places a pick can
 * reach: the preview provider, the dialog's own controls and the stored settings row. A colour
 * goes to the preview at once and to storage only after a pause or on closing, while edge and chat
 * taps are stored without waiting for a close. The fixture listens to the stored colour before the
 * dialog exists, so its list holds each change in order. Writes finish later on the event loop, so
 * the tests wait for them or let a fixed time pass.
 */
#include "widgets/companion/bunny_coat_dialog.h"

#include "state/repository/task_repository_provider.h"
#include "state/settings/companion_settings_provider.h"
#include "theme/bunny_coat.h"
#include "widgets/app_scope_fixture.h"
#include "widgets/companion/companion_view.h"
#include "widgets/controls/color_wheel.h"
#include "widgets/share/sheet_chrome.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::widgets::companion;
using models::CompanionEdge;
using models::CompanionSettings;

namespace {

QString q(const char* text) { return QString::fromUtf8(text); }

// Gives -1 for a name that is not among the swatches; callers that click must check it first.
int swatchIndex(const char* name)
{
    for (std::size_t i = 0; i < kCoatSwatches.size(); ++i)
        if (q(kCoatSwatches[i].name) == q(name))
            return int(i);
    return -1;
}

class BunnyCoatDialogTest : public test::AppScopeTest {
protected:
    void SetUp() override
    {
        AppScopeTest::SetUp();
        host->show();
        stores = std::make_shared<QList<quint32>>();
        // The selection narrows the settings to the colour, so storing an edge or a sound level
        // adds nothing to the list. The callback holds its own share of the list rather than a
        // pointer to the fixture.
        colourWatch = c().listen(state::companionSettingsProvider.select(
                                     [](const CompanionSettings& settings) { return settings.colour; }),
                                 [list = stores](quint32 colour) { list->append(colour); });
        dialog = new BunnyCoatDialog(host);
        dialog->show();
        test::drainEvents(20);
    }
    void TearDown() override
    {
        // The subscription is dropped before the base fixture takes down what it listens to.
        colourWatch = {};
        AppScopeTest::TearDown();
    }

    // A failed assertion in here leaves only this helper; the calling test runs on without the
    // click.
    void tapSwatch(const char* name)
    {
        const int index = swatchIndex(name);
        ASSERT_GE(index, 0) << name;
        QTest::mouseClick(dialog->swatches(), Qt::LeftButton, {},
                          dialog->swatches()->swatchRect(index).center().toPoint());
    }
    static void tapCell(SegmentedChoice* choice, int index)
    {
        QTest::mouseClick(choice, Qt::LeftButton, {}, choice->cellRect(index).center().toPoint());
    }
    std::optional<quint32> preview() { return c().read(theme::bunnyCoatPreviewProvider); }
    // Decodes the database row itself instead of asking the settings provider, so it shows what
    // was really written.
    CompanionSettings stored() { return CompanionSettings::decode(test::await(db->getAppStats())->companionJson); }

    // Turns null when the dialog is destroyed, which is how the tests see that closing has
    // finished.
    QPointer<BunnyCoatDialog> dialog;
    std::shared_ptr<QList<quint32>> stores;
    Subscription colourWatch;
};

TEST_F(BunnyCoatDialogTest, QuickPicksStoreOnlyTheLastOne350MsAfterIt)
{
    // A press dragged off a swatch picks nothing.
    CoatSwatchRow* row = dialog->swatches();
    QTest::mousePress(row, Qt::LeftButton, {}, row->swatchRect(swatchIndex("sage")).center().toPoint());
    QTest::mouseRelease(row, Qt::LeftButton, {}, row->swatchRect(swatchIndex("sky")).center().toPoint());
    EXPECT_FALSE(preview().has_value());
    EXPECT_EQ(dialog->chosen(), CompanionSettings::kDefaultColour);

    QElapsedTimer clock;
    tapSwatch("sage");
    EXPECT_EQ(preview(), 0xFFC9D8C0u); // previewed at once
    EXPECT_EQ(dialog->bunny()->coat(), 0xFFC9D8C0u);
    EXPECT_EQ(dialog->wheel()->hsv(), widgets::Hsv::of(0xFFC9D8C0));
    test::drainEvents(200);
    tapSwatch("sky");
    test::drainEvents(200);
    tapSwatch("rose");
    clock.start();
    EXPECT_EQ(preview(), 0xFFF2C4CBu);
    EXPECT_EQ(dialog->chosen(), 0xFFF2C4CBu);
    // The picks come at about 0, 200 and 400 ms, and this point is about 650 ms. A delay that was
    // not restarted by each pick would have stored sage by now.
    test::drainEvents(250);
    EXPECT_TRUE(stores->isEmpty()); // nothing yet, though the first pick was 650 ms ago

    ASSERT_TRUE(test::waitUntil([&] { return !stores->isEmpty(); }, 3000));
    // The clock starts only after the click has been handled, so slightly less than the full 350
    // ms is accepted.
    EXPECT_GE(clock.elapsed(), 340);
    // Longer than one more delay, so a late write of an earlier pick would show up as a second
    // entry.
    test::drainEvents(400);
    EXPECT_EQ(*stores, QList<quint32>{0xFFF2C4CB});
    EXPECT_EQ(stored().colour, 0xFFF2C4CBu);
    EXPECT_EQ(preview(), 0xFFF2C4CBu); // still trying while open
}

TEST_F(BunnyCoatDialogTest, ClosingStoresThePickAtOnceAndClearsThePreviewAFrameLater)
{
    tapSwatch("sage");
    // Well inside the 350 ms delay, so the pick is still waiting to be stored when the button is
    // clicked.
    test::drainEvents(100);
    dialog->doneButton()->click();
    EXPECT_EQ(preview(), 0xFFC9D8C0u); // the closing frame still draws it
    ASSERT_TRUE(test::waitUntil([&] { return !preview().has_value(); }, 1000));
    // The dialog and its debounce are gone: only the close can have stored it.
    ASSERT_TRUE(test::waitUntil([&] { return dialog.isNull(); }, 1000));
    ASSERT_TRUE(test::waitUntil([&] { return !stores->isEmpty(); }, 3000));
    // Time enough for a leftover delayed write to appear; the list must still hold a single entry.
    test::drainEvents(500);
    EXPECT_EQ(*stores, QList<quint32>{0xFFC9D8C0});
    EXPECT_EQ(stored().colour, 0xFFC9D8C0u);
}

TEST_F(BunnyCoatDialogTest, APressBesideTheDialogClosesItLikeDone)
{
    tapSwatch("lilac");
    auto* barrier = host->findChild<widgets::SheetBarrier*>();
    ASSERT_NE(barrier, nullptr);
    // The barrier fills the whole host, so the point near its corner lies on it and beside the
    // dialog.
    EXPECT_EQ(barrier->geometry(), host->rect());
    QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(test::waitUntil([&] { return dialog.isNull(); }, 1000));
    ASSERT_TRUE(test::waitUntil([&] { return stored().colour == 0xFFD5C8E4u; }, 3000));
    EXPECT_TRUE(host->findChildren<widgets::SheetBarrier*>().isEmpty());
    EXPECT_FALSE(preview().has_value());
}

TEST_F(BunnyCoatDialogTest, EdgeAndChatTapsStoreTheirOneFieldAndTheLinesFollow)
{
    EXPECT_EQ(dialog->edges()->current(), int(CompanionEdge::spicy));
    EXPECT_EQ(dialog->edgeText()->text(), q("scheming and sassy. no swearing."));
    EXPECT_EQ(dialog->chatText()->text(), q("speaks up every minute or two."));
    EXPECT_EQ(dialog->edgeText()->textFormat(), Qt::PlainText);

    // Something else stored meanwhile survives the dialog's writes.
    test::await(repo->updateCompanionSettings([](CompanionSettings& s) { s.soundLevel = 0.2; }));
    tapCell(dialog->chats(), 2);
    ASSERT_TRUE(test::waitUntil([&] { return dialog->chats()->current() == 2; }, 3000));
    EXPECT_EQ(dialog->chatText()->text(), q("says something every half a minute or so."));
    tapCell(dialog->edges(), 3);
    ASSERT_TRUE(test::waitUntil([&] { return dialog->edges()->current() == int(CompanionEdge::unhinged); }, 3000));
    EXPECT_EQ(dialog->edgeText()->text(), q("chaotic gremlin. R+. you asked for this."));
    // Had the dialog written back the settings it opened with, the sound level of 0.2 stored in
    // between would be lost. Each tap may change just its own field.
    const CompanionSettings now = stored();
    EXPECT_EQ(now.edge, CompanionEdge::unhinged);
    EXPECT_EQ(now.bunnyChat, 2);
    EXPECT_EQ(now.soundLevel, 0.2);
    EXPECT_EQ(now.colour, CompanionSettings::kDefaultColour); // no colour was picked
}

TEST_F(BunnyCoatDialogTest, AFailedEdgeWriteShowsTheStoredEdge)
{
    test::await(repo->updateCompanionSettings([](CompanionSettings& s) { s.edge = CompanionEdge::unfiltered; }));
    ASSERT_TRUE(test::waitUntil([&] { return dialog->edges()->current() == int(CompanionEdge::unfiltered); }, 3000));
    // From here the database aborts each update of app_stats. The trigger comes after the
    // unfiltered edge is stored, because that write still has to succeed.
    test::await(db->customWrite(
        q("CREATE TRIGGER keep_stats BEFORE UPDATE ON app_stats BEGIN SELECT RAISE(ABORT, 'settings are kept'); END"),
        {}, {}));
    tapCell(dialog->edges(), 0);
    // The expected outcome is no change, so there is no condition to wait for, and a fixed time
    // passes instead.
    test::drainEvents(300);
    EXPECT_EQ(dialog->edges()->current(), int(CompanionEdge::unfiltered));
    EXPECT_EQ(dialog->edgeText()->text(), q("swears at you, lovingly. 17+ vibes."));
    EXPECT_EQ(stored().edge, CompanionEdge::unfiltered);
    EXPECT_TRUE(dialog->isVisible());
}

} // namespace
