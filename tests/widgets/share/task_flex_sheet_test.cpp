// The share sheet over a real repository: the name it proposes, the PNG it
// saves (size, alpha, the checkerboard left out), a cancelled or failed save,
// and what it starts with.
#include "state/repository/repository_fixture.h"

#include "exchange/fake_dialogs.h"
#include "platform/reactive/provider_scope.h"
#include "state/repository/task_repository_provider.h"
#include "state/settings/atmosphere_providers.h"
#include "support/debug_lines.h"
#include "widgets/share/card_sheet_saving.h"
#include "widgets/common/snack_bar.h"
#include "widgets/share/watermark_control.h"
#include "widgets/share/card_background_picker.h"
#include "widgets/share/card_signature.h"
#include "widgets/share/task_flex_card.h"
#include "widgets/share/task_flex_sheet.h"

#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace tavrin::widgets {
namespace {

// Drives the share sheet inside a host window, with a fake dialog that supplies the save path,
// then reads the PNG back from disk and compares it with what the card paints. The fixture pins
// the date, puts the repository and an optional ambient scene into a provider scope, and only then
// opens a sheet, because the sheet takes its first background from that scope. A separate table
// checks how titles become file names.
QString q(const char* s) { return QString::fromUtf8(s); }

TEST(FlexFileNames, TheTitleBecomesASafeBaseNameThatFitsAFileName)
{
    struct Case {
        QString title;
        QString base;
    };
    const QString longLatin(300, QLatin1Char('a'));
    QString longWide;
    for (int i = 0; i < 300; ++i)
        longWide += q("語");
    QString emoji;
    for (int i = 0; i < 120; ++i)
        emoji += q("🎉");
    // Two limits apply after trimming and replacing: 100 characters and 200 bytes of UTF-8. Latin
    // text meets the first at 100 letters. An emoji takes 4 bytes, so 50 of them fill 200 bytes,
    // and left(100) is those 50, since it counts UTF-16 units. Titles with nothing left after
    // trimming take the fixed name.
    const QList<Case> cases = {
        {q("Plan: a/b?"), q("Plan- a-b-")},
        {q("  \\*\"<>|  "), q("------")},
        {q("   "), q("tavrin-flex")},
        {QString(), q("tavrin-flex")},
        {q("Tab\there"), q("Tab-here")},
        {longLatin, QString(100, QLatin1Char('a'))},
        // "x-" and 66 wide characters are 200 bytes; a 67th would pass it.
        {q("x\n") + longWide, q("x-") + longWide.left(66)},
        // Emoji are two UTF-16 units and four bytes: cut between them.
        {emoji, emoji.left(100)},
    };
    for (const Case& c : cases) {
        const QString base = flexBaseName(c.title);
        EXPECT_EQ(base, c.base) << c.title.left(20).toStdString();
        EXPECT_LE(base.toUtf8().size(), 200);
        // toUcs4 counts whole code points, where QString::size would count an emoji twice.
        EXPECT_LE(base.toUcs4().size(), 100);
    }
    // The plain replacement keeps everything else, however long.
    EXPECT_EQ(flexFileSafe(longLatin + q(":")), longLatin + q("-"));
}

// Each test gets a fresh host, scope and temporary folder. The scope has to exist before a sheet
// is opened and has to outlive it.
class TaskFlexSheetTest : public test::RepoTest {
protected:
    void SetUp() override
    {
        // The base class comes first, because the repository and the clock used below belong to
        // it.
        RepoTest::SetUp();
        // The proposed file name ends in the current date, so the day must be fixed for the name
        // to be compared.
        clock.fixed().set(DateTime::local(2026, 12, 19, 9, 0));
        host.resize(1200, 1000);
        std::vector<Override> overrides{
            state::taskRepositoryProvider.overrideWithValue(std::shared_ptr<state::TaskRepository>(repo))};
        // The override is added only when a scene was set, and it is read just once here. A
        // derived fixture therefore has to fill in ambient before it calls this method.
        if (ambient)
            overrides.push_back(state::ambientBackgroundProvider.overrideWithValue(ambient));
        scope = new ProviderScope(std::move(overrides), &host);
        host.show();
    }
    void TearDown() override
    {
        // The sheet goes before the scope it reads from. If it has already been destroyed, the
        // QPointer is null and the delete does nothing.
        delete sheet.data();
        delete scope;
        // Lets queued events run out while the repository is still there; the base class tears
        // down after that.
        test::drainEvents(20);
        RepoTest::TearDown();
    }

    TaskFlexSheet* open(const QString& title, bool completed = true)
    {
        data::TaskBlock b = block(q("t1"), at(9), at(10));
        b.title = title;
        if (completed)
            b.state = q("completed");
        sheet = new TaskFlexSheet(b, &host);
        sheet->show();
        test::drainEvents(10);
        return sheet;
    }
    void saveAndWait() { test::pressSaveAndWait(sheet); }

    std::optional<state::AmbientBackground> ambient;
    QWidget host;
    ProviderScope* scope = nullptr;
    // A guarded pointer, as the sheet may be destroyed before TearDown gets to it; a raw pointer
    // would then be deleted twice.
    QPointer<TaskFlexSheet> sheet;
    test::InstalledDialogs dialogs;
    QTemporaryDir dir;
};

TEST_F(TaskFlexSheetTest, SavingWritesTheCardAsAnAlphaPngUnderTheProposedName)
{
    open(q("Plan: a/b?"));
    sheet->setBackground(CardTransparentBackground{});
    EXPECT_TRUE(sheet->isCheckered());
    EXPECT_EQ(sheet->picker()->current(), CardBackground(CardTransparentBackground{}));
    const QString path = dir.filePath(q("card.png"));
    dialogs.fake->answer = path;
    saveAndWait();

    // The double hyphen is right: the title's question mark became one, and the second joins the
    // date to the name.
    const QImage saved = test::savedCardPng(*dialogs.fake, path, q("Save as image"), q("Plan- a-b--2026-12-19.png"));
    ASSERT_EQ(saved.size(), QSize(1080, 1920));
    // No checkerboard: the corner and the margins are clear.
    EXPECT_EQ(qAlpha(saved.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(saved.pixel(30, 960)), 0);
    ASSERT_TRUE(shownSnackBar(&host));
    EXPECT_EQ(shownSnackBar(&host)->text(), q("Saved to ") + path);
    EXPECT_EQ(sheet->saveButton()->text(), q("Save image"));
    EXPECT_TRUE(sheet->saveButton()->isEnabled());
    EXPECT_TRUE(sheet->isVisible());

    // With the mark off the signature leaves the file; the wordmark stays.
    sheet->markControl()->toggle();
    EXPECT_FALSE(sheet->markShown());
    // The switch has to reach the card through its scope, not just change the sheet's own flag.
    EXPECT_FALSE(CardMarkScope::shownOf(sheet->card()));
    const QString bare = dir.filePath(q("bare.png"));
    dialogs.fake->answer = bare;
    saveAndWait();
    const QImage plain(bare);
    ASSERT_EQ(plain.size(), QSize(1080, 1920));
    // Both sides are brought to one format first, because QImage calls pictures of different
    // formats unequal even when their colours match.
    EXPECT_EQ(plain.convertToFormat(QImage::Format_ARGB32),
              sheet->card()->capture(false).convertToFormat(QImage::Format_ARGB32));
    // Guards against a toggle that changes the screen but not the file: the two saved pictures
    // must differ.
    EXPECT_NE(plain.convertToFormat(QImage::Format_ARGB32),
              saved.convertToFormat(QImage::Format_ARGB32));
    EXPECT_EQ(cardSignatureLoads(), 1);
}

TEST_F(TaskFlexSheetTest, ACancelledOrFailedSaveLeavesTheSheetUsable)
{
    open(q("   "));
    // The fake has no answer yet, so this is a cancel. The dialog must still have been asked, with
    // the fallback name for a blank title.
    saveAndWait();
    ASSERT_EQ(dialogs.fake->saves.size(), 1);
    EXPECT_EQ(dialogs.fake->saves[0].proposedName, q("tavrin-flex-2026-12-19.png"));
    EXPECT_FALSE(shownSnackBar(&host));
    EXPECT_TRUE(sheet->saveButton()->isEnabled());

    // A path in a folder that does not exist: the write fails, the line
    // names it, the button comes back and no notice claims a save.
    test::DebugLines lines;
    dialogs.fake->answer = dir.filePath(q("missing/folder/card.png"));
    saveAndWait();
    EXPECT_FALSE(shownSnackBar(&host));
    ASSERT_EQ(lines.all.size(), 1);
    EXPECT_TRUE(lines.all[0].startsWith(q("Tavrin: could not save the share image — "))) << lines.all[0].toStdString();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(sheet->saveButton()->isEnabled());

    // Closed while saving: the save still finishes, quietly.
    const QString path = dir.filePath(q("late.png"));
    dialogs.fake->answer = path;
    // A plain click and not saveAndWait, since the sheet must be closed while the save is still
    // under way.
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    sheet->reject();
    ASSERT_TRUE(test::waitUntil([&] { return QFileInfo::exists(path); }, 20000));
    // The file can appear before the code that would show a notice has run, so events get a little
    // longer before its absence is checked.
    test::drainEvents(10);
    EXPECT_FALSE(shownSnackBar(&host));
}

class AmbientFlexSheetTest : public TaskFlexSheetTest {
protected:
    void SetUp() override
    {
        // Must be set before the base SetUp, which builds the overrides from it; set afterwards,
        // the sheet would not see the scene.
        ambient = state::AmbientBackground{q("/scenes/a.mp4"), models::AmbientSceneKind::video, true, q("/scenes/a.png")};
        TaskFlexSheetTest::SetUp();
    }
};

TEST_F(AmbientFlexSheetTest, TheAmbientStillIsTheFirstBackgroundAndTheMarkStartsOn)
{
    open(q("Walk"));
    EXPECT_EQ(sheet->background(), CardBackground(CardPhotoBackground{q("/scenes/a.png"), true}));
    EXPECT_EQ(CardBackgroundPicker::caption(sheet->picker()->current()), q("From your ambient scene"));
    EXPECT_FALSE(sheet->isCheckered());
    EXPECT_TRUE(sheet->markShown());
    EXPECT_TRUE(sheet->markControl()->value());
    // The photo is gone from disk: the card still paints, the shade alone.
    const QImage picture = sheet->card()->capture(true, 1);
    EXPECT_EQ(picture.size(), QSize(360, 640));
    // Two rows below the top the shade is still close to its full 65 %, an alpha of about 166, so
    // 150 leaves room for the gradient's fall.
    EXPECT_GT(qAlpha(picture.pixel(5, 2)), 150);
    EXPECT_EQ(qAlpha(picture.pixel(5, 320)), 0);
}

} // namespace
} // namespace tavrin::widgets
