// The moodboard's tool row in the tool bar over the app's repository: the
// creation tools, the tools of one card or string and of several cards,
// the layers panel and the colour sheet.

#include "widgets/toolbar/toolbar_fixture.h"

#include "exchange/fake_dialogs.h"
#include "models/tasks/task_block_x.h"
#include "platform/files/attachment_store.h"
#include "state/repository/task_repository_moodboard.h"
#include "state/repository/task_repository_provider.h"
#include "state/workspace/moodboard_state.h"
#include "widgets/board/board_dialogs.h"
#include "widgets/board/layers_panel.h"
#include "widgets/board/moodboard_tools.h"
#include "widgets/common/pickers.h"
#include "widgets/common/snack_bar.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

#include <cmath>

namespace tavrin::widgets::board {
namespace {

// Runs the tool row's handlers against a real database and checks both sides: which tools the bar
// offers for the current selection, and what a tap leaves in the stored rows. Tools are found by
// their tooltip text, so a tooltip that changes with the state is part of what is tested. The bar
// has to settle after a change of state before its tools are read. Stored results are waited for,
// because the writes finish later.
QString s(const char* text) { return QString::fromUtf8(text); }
// Tools are looked up by their full tooltip, so a changed wording or dash makes the lookup fail as
// if the tool were missing.
QString key(const char* tooltip) { return s("board:") + s(tooltip); }

// Puts the moodboard's tools into the tool bar fixture, with shortcuts for cards, layouts, dialogs
// and taps. Cards written through card() go straight to the database, while the taps go through
// the app's own path.
class MoodboardTools : public test::ToolbarTest {
protected:
    void SetUp() override
    {
        ToolbarTest::SetUp();
        registerMoodboardTools();
        host->show();
    }
    void TearDown() override
    {
        // The builder is registered outside the fixture and would outlive it, so it is taken out
        // again before the base class tears down.
        setToolGroupBuilder(ToolGroup::moodboardTools, nullptr);
        ToolbarTest::TearDown();
    }
    void openFreeBoard()
    {
        state::openBoard(c());
        // No canvas reports a size in these tests, so one is set by hand. The drop point at the
        // view's centre depends on it.
        board().setViewSize({1000, 600});
        settle();
    }
    void openTaskBoard(const QString& id)
    {
        put(id, at(9), at(10));
        state::openBoard(c(), id);
        board().setViewSize({1000, 600});
        settle();
    }
    void settle()
    {
        // Several rounds, because one rebuild can set off another: a row arrives, the state
        // changes, and the bar follows.
        for (int i = 0; i < 5; ++i)
            settleBar();
    }
    state::MoodboardController& board() { return c().read(state::moodboardControllerProvider.notifier()); }
    data::BoardItem card(const QString& id, double x, double y, double w, double h, const char* kind = "note",
                         std::optional<QString> onBoard = std::nullopt)
    {
        data::BoardItem item;
        item.id = id;
        item.blockId = std::move(onBoard);
        item.kind = s(kind);
        item.x = x;
        item.y = y;
        item.width = w;
        item.height = h;
        // Rising z values make the order of creation the stacking order as well.
        item.z = ++m_z;
        item.createdAt = at(7);
        item.updatedAt = at(7);
        wait(db->upsertBoardItem(item.toCompanion()));
        return item;
    }
    // Reads the cards of all boards, not just the free one, so stored() also finds cards lying on
    // a task's board.
    QList<data::BoardItem> cards() { return wait(db->getBoardItems(std::nullopt, true)); }
    bool cardsBecome(qsizetype count)
    {
        return test::waitUntil([&] { return cards().size() == count; });
    }
    // Gives nothing for a missing id. Tests that read through the result directly rely on the card
    // having been written before.
    std::optional<data::BoardItem> stored(const QString& id)
    {
        for (const data::BoardItem& item : cards())
            if (item.id == id)
                return item;
        return std::nullopt;
    }
    models::BoardLayout layoutOf(const QString& id)
    {
        const auto row = wait(db->getBlock(id));
        // A task without a row reads as an empty layout, so a check for no pages would pass for a
        // mistyped id too.
        return row ? models::TaskBlockX::boardLayout(*row) : models::BoardLayout{};
    }
    // Waits for a visible top-level window of this type and returns null when none turns up, so
    // callers assert on the result before using it.
    template <typename T>
    T* dialog()
    {
        T* found = nullptr;
        test::waitUntil([&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<T*>(top); d && d->isVisible())
                    found = d;
            return found != nullptr;
        });
        return found;
    }
    QString newestStepLabel() { return c().read(state::undoManagerProvider).undoLabel.value_or(QString()); }
    QString shownNotice()
    {
        SnackBar* bar = shownSnackBar(&toolRow());
        return bar ? bar->text() : QString();
    }
    // The tool's tap, as the row would run it.
    void tap(const QString& k)
    {
        const ToolIcon* i = icon(k);
        // A failed assertion leaves this helper but not the calling test, which then goes on and
        // usually fails a second time at its next check.
        ASSERT_TRUE(i) << k.toStdString() << " is not on the bar: " << keys().join(s(", ")).toStdString();
        // A disabled tool is on the bar without a handler, so calling it unchecked would throw.
        ASSERT_TRUE(i->onTap) << k.toStdString() << " is disabled";
        i->onTap();
        settle();
    }

private:
    qint64 m_z = 0;
};

TEST_F(MoodboardTools, TheFreeBoardHasNoPagesOrBackgroundAndANoteLandsAtTheViewCentre)
{
    openFreeBoard();
    ASSERT_EQ(bar->choice().group, ToolGroup::moodboardTools);
    EXPECT_TRUE(icon(key("Select \u2014 move and resize"))->active);
    EXPECT_FALSE(enabled(key("Page")));
    // Two kinds of unavailable are told apart here: "Page" is refused by enabled(), while "Turn"
    // and "Drop page" are not on the bar at all.
    EXPECT_FALSE(icon(key("Turn")));
    EXPECT_FALSE(icon(key("Drop page")));
    EXPECT_FALSE(enabled(key("Background \u2014 open a task's own board to set one")));
    EXPECT_FALSE(enabled(key("Layers \u2014 everything on this board, by name")));
    EXPECT_FALSE(icon(key("Select everything on this board")));
    EXPECT_EQ(tip(key("Fit everything")), s("Fit everything"));

    // Read before the tap, so the expected place does not depend on anything the new note changes.
    const models::CanvasPoint drop = board().dropPoint();
    tap(key("Note"));
    ASSERT_TRUE(cardsBecome(1));
    const data::BoardItem note = cards().first();
    EXPECT_EQ(note.kind, s("note"));
    EXPECT_FALSE(note.blockId);
    EXPECT_DOUBLE_EQ(note.x, drop.x);
    EXPECT_DOUBLE_EQ(note.y, drop.y);

    // Connect mode lights the connect tool and unlights the select tool,
    // which leaves it.
    tap(key("Connect"));
    // The tool's tooltip changes with the mode, so the lookup itself already shows that connecting
    // is on.
    EXPECT_TRUE(icon(key("Connecting"))->active);
    EXPECT_FALSE(icon(key("Select \u2014 move and resize"))->active);
    tap(key("Select \u2014 move and resize"));
    EXPECT_FALSE(c().read(state::moodboardControllerProvider).connecting);
}

TEST_F(MoodboardTools, PagesAreAddedTurnedAndDroppedOnATasksBoard)
{
    openTaskBoard(s("t"));
    ASSERT_TRUE(enabled(key("Page")));
    EXPECT_FALSE(icon(key("Turn")));
    // Two quick taps build on each other.
    icon(key("Page"))->onTap();
    // The bar is not settled between the taps. The second one has to build on the first one's page
    // and not on the layout the bar was last drawn with, otherwise one page would be lost.
    icon(key("Page"))->onTap();
    ASSERT_TRUE(test::waitUntil([&] { return layoutOf(s("t")).artboards.size() == 2; }));
    const auto pages = layoutOf(s("t")).artboards;
    EXPECT_EQ(pages[0].position, (models::CanvasPoint{0, 0}));
    // An upright page is as high as its long side, and the next one starts 48 units below it.
    EXPECT_DOUBLE_EQ(pages[1].position.y, models::Artboard::kLongSide + 48);
    EXPECT_EQ(newestStepLabel(), s("Board pages"));
    settle();
    tap(key("Turn"));
    // The page added last is the one that turns.
    ASSERT_TRUE(test::waitUntil([&] { return layoutOf(s("t")).artboards.last().landscape; }));
    tap(key("Drop page"));
    tap(key("Drop page"));
    ASSERT_TRUE(test::waitUntil([&] { return layoutOf(s("t")).artboards.isEmpty(); }));
    settle();
    EXPECT_FALSE(icon(key("Turn")));
    EXPECT_FALSE(icon(key("Drop page")));
    EXPECT_TRUE(enabled(key("Board background")));
}

TEST_F(MoodboardTools, PicturesStepFromTheDropPointAndMissingFilesStillLand)
{
    test::InstalledDialogs dialogs;
    // The empty path in the middle is skipped without leaving a gap: two cards come from three
    // answers, and they lie one step apart.
    dialogs.fake->openAnswer = {s("/nowhere/a.png"), QString(), s("/nowhere/b.png")};
    openFreeBoard();
    const models::CanvasPoint drop = board().dropPoint();
    tap(key("Images"));
    ASSERT_TRUE(cardsBecome(2));
    ASSERT_EQ(dialogs.fake->opens.size(), 1);
    EXPECT_EQ(dialogs.fake->opens.first().title, s("Add to board"));
    EXPECT_TRUE(dialogs.fake->opens.first().multiple);
    QList<data::BoardItem> images = cards();
    // Sorted by z, because the rows are not taken to come back in the order they were added.
    std::sort(images.begin(), images.end(), [](const auto& a, const auto& b) { return a.z < b.z; });
    EXPECT_EQ(images[0].kind, s("image"));
    EXPECT_EQ(images[0].content, s("/nowhere/a.png"));
    EXPECT_DOUBLE_EQ(images[0].x, drop.x);
    EXPECT_DOUBLE_EQ(images[1].x - images[0].x, 220);
    EXPECT_DOUBLE_EQ(images[1].y - images[0].y, 214);

    // An empty answer stands for a cancelled dialog. It is still opened, which the title checked
    // below shows, but no card is added.
    dialogs.fake->openAnswer = {};
    tap(key("File"));
    test::drainEvents(10);
    EXPECT_EQ(cards().size(), 2);
    EXPECT_EQ(dialogs.fake->opens.last().title, s("Embed on board"));
}

TEST_F(MoodboardTools, TheStickerToolKeepsThePickedPictureAndPutsItOnTheBoard)
{
    // The picker is kept outside the fixture, so the previous one is remembered here and put back
    // at the end. The empty one leaves the tool visible but disabled.
    const StickerPicker before = setStickerPicker({});
    openFreeBoard();
    EXPECT_FALSE(enabled(key("Sticker \u2014 animated, fetched from the web"))) << "no picker, no tool";

    const QString picture = home.path() + s("/noto-1f525.webp");
    // The format is named explicitly, so the file holds a PNG despite its .webp ending.
    QImage(8, 8, QImage::Format_ARGB32).save(picture, "PNG");
    QStringList labels;
    // Stands in for the web picker and hands over the local file at once. The lambda refers to
    // locals of this test, so it must be replaced before they go out of scope.
    setStickerPicker([&](QWidget*, StickerPick pick) -> Task<void> {
        labels.append(s("fire"));
        co_await pick(picture, s("fire"));
    });
    // Switched on and off again, which leaves the mode as it was but gives the bar a change to
    // rebuild for. Setting the picker alone is not a change of state.
    c().read(state::moodboardControllerProvider.notifier()).toggleConnecting();
    c().read(state::moodboardControllerProvider.notifier()).toggleConnecting();
    settle();
    tap(key("Sticker \u2014 animated, fetched from the web"));
    ASSERT_TRUE(cardsBecome(1));
    const data::BoardItem sticker = cards().first();
    EXPECT_EQ(sticker.kind, s("image"));
    // The card points to a copy in the attachment folder and not to the picked file, so the
    // sticker does not depend on that file staying where it was.
    EXPECT_TRUE(sticker.content.startsWith(AttachmentStore::folder() + s("/"))) << sticker.content.toStdString();
    EXPECT_TRUE(QFile::exists(sticker.content));
    EXPECT_EQ(labels, QStringList{s("fire")});
    setStickerPicker(before);
}

TEST_F(MoodboardTools, PasteTellsLinksFromNotesAndALinkAnswerMustBeAWebAddress)
{
    openFreeBoard();
    struct Case {
        const char* clipboard;
        const char* kind; // none: nothing is added
        const char* content;
    };
    // The surrounding blanks go and the scheme is matched in any case, but the address is stored
    // as written. Schemes other than the web's make a note.
    const Case cases[] = {
        {"  HTTPS://Example.org/a  ", "link", "HTTPS://Example.org/a"},
        {"ftp://x.org", "note", "ftp://x.org"},
        {"   ", nullptr, nullptr},
    };
    // Counts the cards expected so far. The blank clipboard must not raise it.
    qsizetype count = 0;
    for (const Case& each : cases) {
        QGuiApplication::clipboard()->setText(s(each.clipboard));
        tap(key("Paste"));
        if (!each.kind) {
            EXPECT_EQ(shownNotice(), s("Nothing on the clipboard"));
            continue;
        }
        ASSERT_TRUE(cardsBecome(++count)) << each.clipboard;
        QList<data::BoardItem> all = cards();
        // The newest card has the highest z, so after sorting it is the last one.
        std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.z < b.z; });
        EXPECT_EQ(all.last().kind, s(each.kind));
        EXPECT_EQ(all.last().content, s(each.content));
    }
    // A whole megabyte is only a long note.
    QGuiApplication::clipboard()->setText(QString(1 << 20, QLatin1Char('x')));
    tap(key("Paste"));
    ASSERT_TRUE(cardsBecome(++count));

    tap(key("Link"));
    auto* ask = dialog<TextAskDialog>();
    ASSERT_TRUE(ask);
    EXPECT_EQ(ask->field()->placeholderText(), s("https://\u2026"));
    // Without a scheme the answer is refused with a notice, and the count below shows that no card
    // was made of it, not even a note.
    ask->field()->setText(s("www.example.org"));
    ask->saveButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return shownNotice() == s("That does not look like a web link"); }));
    EXPECT_EQ(cards().size(), count);
}

TEST_F(MoodboardTools, OneCardsToolsTurnAlignAndName)
{
    openTaskBoard(s("t"));
    // The lambda is called on the spot to build the layout. The page starts at x 1000, so the
    // aligned card cannot be confused with one left near the origin.
    wait(repo->setBoardLayout(s("t"), [] {
        models::BoardLayout layout;
        models::Artboard page;
        page.id = s("p");
        page.position = {1000, 0};
        page.landscape = true;
        layout.artboards = {page};
        return layout;
    }()));
    data::BoardItem tall = card(s("tall"), 0, 50, 300, 700, "note", s("t"));
    // 1 radian is 57.3 degrees, which the tooltip below shows as 57. card() takes no angle, hence
    // the second write.
    tall.angle = 1.0;
    wait(db->upsertBoardItem(tall.toCompanion()));
    board().selectItem(s("tall"));
    settle();
    EXPECT_EQ(tip(key("Done")), s("Done"));
    EXPECT_TRUE(icon(key("Rotate right (57\u00B0)")));
    EXPECT_TRUE(icon(key("Straighten")));
    EXPECT_TRUE(icon(key("Write in this note")));
    EXPECT_EQ(tip(key("Fit selection")), s("Fit selection"));
    tap(key("Align to page"));
    // The card goes to 24 units inside the page's corner: 1000 + 24 across and 0 + 24 down.
    ASSERT_TRUE(test::waitUntil([&] { return stored(s("tall"))->x == 1024; }));
    EXPECT_DOUBLE_EQ(stored(s("tall"))->y, 24);

    tap(key("Straighten"));
    ASSERT_TRUE(test::waitUntil([&] { return stored(s("tall"))->angle == 0; }));
    settle();
    EXPECT_FALSE(icon(key("Straighten")));
    tap(key("Rotate left"));
    // Waits until the first turn is stored before the second tap, so that the second starts from
    // the new angle.
    ASSERT_TRUE(test::waitUntil([&] { return stored(s("tall"))->angle != 0; }));
    settle();
    tap(key("Rotate left"));
    // Two turns of 15 degrees to the left from 0 end at 330, not -30. The angle is kept in
    // radians, so it is rounded before comparing.
    ASSERT_TRUE(test::waitUntil([&] { return std::lround(stored(s("tall"))->angle * 180 / M_PI) == 330; }));
    EXPECT_EQ(newestStepLabel(), s("Rotate card"));
    settle();
    EXPECT_TRUE(icon(key("Rotate right (330\u00B0)")));

    // A string: its shape and name.
    card(s("b"), 600, 0, 100, 100, "note", s("t"));
    const auto link = wait(repo->connectBoardItems(s("tall"), s("b"), s("cites")));
    ASSERT_TRUE(link);
    // Selecting the string replaces the card's tools with the string's own, so the bar must settle
    // before they are looked up.
    board().selectConnection(link->id);
    settle();
    EXPECT_TRUE(icon(key("Shape: bezier \u2014 tap for straight")));
    EXPECT_TRUE(icon(s("board:Rename \"cites\"")));
    EXPECT_TRUE(icon(key("Remove this string")));
    EXPECT_EQ(tip(key("Fit everything")), s("Fit everything"));
    // The remaining wordings are checked on the functions directly: a blank name counts as none,
    // the shapes go round from elbow to bezier, and an upright card shows no degrees.
    EXPECT_EQ(nameTooltip(s("   ")), s("Name this string"));
    EXPECT_EQ(shapeTooltip(models::BoardConnectionStyle::elbow), s("Shape: elbow \u2014 tap for bezier"));
    EXPECT_EQ(rotateRightTooltip(0), s("Rotate right"));
}

TEST_F(MoodboardTools, SeveralCardsAlignDistributeAndGroupAsOne)
{
    openFreeBoard();
    card(s("a"), 0, 0, 100, 100);
    card(s("b"), 150, 40, 100, 100);
    card(s("c"), 500, 80, 100, 100);
    board().selectItems({s("a"), s("b")});
    settle();
    EXPECT_TRUE(icon(key("Align left")));
    // With two cards there is nothing between the outer ones to space out, so the tool appears
    // from three on.
    EXPECT_FALSE(icon(key("Distribute horizontally")));
    board().selectItems({s("a"), s("b"), s("c")});
    settle();
    EXPECT_TRUE(icon(key("Group these 3 \u2014 they move and align as one")));
    EXPECT_TRUE(icon(key("Remove 3 from board")));
    tap(key("Distribute horizontally"));
    // The outer cards stay. From 0 to 600 there are 600 units, of which the cards take 300, so two
    // gaps of 150 remain and "b" starts at 100 + 150 = 250.
    ASSERT_TRUE(test::waitUntil([&] { return stored(s("b"))->x == 250; }));
    EXPECT_EQ(newestStepLabel(), s("Distribute horizontally"));
    tap(key("Align top"));
    // All three take the highest top edge, which is y 0 of "a".
    ASSERT_TRUE(test::waitUntil([&] { return stored(s("c"))->y == 0; }));

    tap(key("Group these 3 \u2014 they move and align as one"));
    ASSERT_TRUE(test::waitUntil([&] { return stored(s("c"))->groupId.has_value(); }));
    settle();
    // Grouping keeps the three selected, so the bar can offer to ungroup them straight away.
    EXPECT_EQ(c().read(state::moodboardControllerProvider).selectedItemIds.size(), 3);
    EXPECT_TRUE(icon(key("Ungroup")));

    // A card gone meanwhile is left out of N.
    wait(repo->deleteBoardItem(s("c")));
    settle();
    EXPECT_FALSE(icon(key("Remove 3 from board")));
    EXPECT_TRUE(icon(key("Remove 2 from board")));
}

TEST_F(MoodboardTools, TheLayersPanelListsTopmostFirstAndOpensAboveTheTool)
{
    openFreeBoard();
    // card() assigns its own z and no content, so the row is written again with the values the
    // test needs.
    auto write = [&](const QString& id, qint64 z, const char* kind, const QString& content) {
        data::BoardItem item = card(id, 0, 0, 100, 100, kind);
        item.z = z;
        item.content = content;
        wait(db->upsertBoardItem(item.toCompanion()));
        return item;
    };
    const auto section = write(s("section7"), 7, "section", {});
    const auto three = write(s("card3"), 3, "note", s("  milk\neggs"));
    const auto nine = write(s("card9"), 9, "link", s("https://example.org"));
    QStringList order;
    for (const data::BoardItem& item : layerOrder({section, three, nine}))
        order << item.id;
    // The section comes last although its z of 7 is above the note's 3, so z decides within the
    // cards and sections stay below them.
    EXPECT_EQ(order, (QStringList{s("card9"), s("card3"), s("section7")}));
    // The title is the first line of the note with the blanks around it removed.
    EXPECT_EQ(layerTitle(three), s("milk"));
    data::BoardItem windows = three;
    windows.kind = s("file");
    windows.content = s("C:\\Users\\me\\plan.pdf");
    // The backslashes must be understood on any platform, since a board may hold paths written on
    // another one.
    EXPECT_EQ(layerTitle(windows), s("plan.pdf"));
    windows.content = AttachmentStore::folder() + s("/3f2a9c1e_plan-1746000000000-2.pdf");
    EXPECT_EQ(layerTitle(windows), s("plan.pdf")) << "a stored copy by the file's own name";
    EXPECT_EQ(layerTitle(section), s("Section"));
    EXPECT_EQ(layersPopoverHeight(5), 260);
    EXPECT_EQ(layersPopoverHeight(8), 360);

    settle();
    const QString layers = key("Layers \u2014 everything on this board, by name");
    // Taken before the tap, because the panel's position is later checked against the tool's place
    // on the bar.
    const auto toolRect = toolRow().rectOf(layers);
    ASSERT_TRUE(toolRect);
    tap(layers);
    LayersPanel* panel = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* found = top->findChild<LayersPanel*>(); found && found->isVisible())
                panel = found;
        return panel != nullptr;
    }));
    panel->rebuildNow();
    EXPECT_EQ(panel->header(), s("3 on this board"));
    EXPECT_EQ(panel->list()->titles(), (QList<QString>{s("https://example.org"), s("milk"), s("Section")}));
    const QPoint toolTop = toolRow().mapToGlobal(toolRect->topLeft().toPoint());
    // The panel's lower edge meets the tool's upper one. The 8 keeps the panel from leaving the
    // screen at the top when there is too little room.
    EXPECT_EQ(panel->window()->geometry().top(), std::max(8, toolTop.y() - layersPopoverHeight(3)));

    // Send to back on the lowest changes nothing; a row's tap selects it and closes.
    LayerList* list = panel->list();
    QTest::mouseClick(list, Qt::LeftButton, {}, list->centreOf(0, LayerList::Part::back).toPoint());
    // Row 0 is "card9", the topmost. Sent back, it drops below "card3" but stays above the
    // section, which makes it row 1 for the tap that follows.
    ASSERT_TRUE(test::waitUntil([&] {
        panel->rebuildNow();
        return panel->list()->rows().first().id == s("card3");
    }));
    QTest::mouseClick(list, Qt::LeftButton, {}, list->centreOf(1, LayerList::Part::row).toPoint());
    EXPECT_EQ(c().read(state::moodboardControllerProvider).selectedItemIds, QStringList{s("card9")});
}

TEST_F(MoodboardTools, TheColourSheetMarksTheCurrentToneAndAnswersNoColour)
{
    const QList<SwatchChoice> swatches = colourSheetSwatches(theme::TavrixColors::dark().palette, 0xFF4E6B4A);
    ASSERT_EQ(swatches.size(), 17);
    QList<int> selected;
    for (int i = 0; i < swatches.size(); ++i)
        if (swatches[i].selected)
            selected << i;
    // Exactly one swatch may be marked. The last of the 17 stands for no colour and is marked when
    // no colour is set.
    EXPECT_EQ(selected, QList<int>{8 + 3});
    EXPECT_TRUE(colourSheetSwatches({}, std::nullopt).last().selected);

    // The rings as painted: 2 px in the contrast colour, else 1 px line.
    const theme::TavrixColors colors = theme::TavrixColors::dark();
    for (const bool on : {true, false}) {
        QImage image(30, 30, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter p(&image);
        paintSwatch(p, QRectF(0, 0, 30, 30), {0xFF4E6B4A, on}, colors);
        p.end();
        const quint32 ring = on ? colors.accent : colors.border;
        // Within the blur of the edge's anti-aliasing.
        const auto near = [](QRgb got, quint32 want) {
            // Allows 12 levels per channel, since the ring's curved edge is blended with what lies
            // beneath it.
            return std::abs(qRed(got) - qRed(want)) <= 12 && std::abs(qGreen(got) - qGreen(want)) <= 12 &&
                   std::abs(qBlue(got) - qBlue(want)) <= 12;
        };
        EXPECT_TRUE(near(image.pixel(15, 0), ring)) << on << " " << std::hex << image.pixel(15, 0);
        // The second pixel row tells the two widths apart: it is still ring when the swatch is
        // selected and already the swatch's own colour when it is not.
        EXPECT_TRUE(near(image.pixel(15, 1), on ? ring : 0xFF4E6B4A)) << on << " " << std::hex << image.pixel(15, 1);
        // The centre is far from any edge, so here the colour must match exactly.
        EXPECT_EQ(image.pixel(15, 15), 0xFF4E6B4A);
    }

    // Over a task's board: the no-colour swatch clears the background.
    openTaskBoard(s("t"));
    // The function receives the current layout and returns a changed copy, so the other settings
    // of the board are kept.
    wait(repo->editBoardLayout(s("t"), [](const models::BoardLayout& now) {
        models::BoardLayout next = now;
        next.backgroundColor = 0xFF4E6B4A;
        return next;
    }));
    tap(key("Board background"));
    auto* sheet = dialog<BoardColourSheet>();
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->swatches().size(), 17);
    // Index 11 is the tone found in the list above, now read from the open sheet, which took it
    // from the stored background.
    EXPECT_TRUE(sheet->swatches()[11]->swatch().selected);
    // The last swatch removes the stored colour altogether instead of writing some neutral tone.
    QTest::mouseClick(sheet->swatches().last(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !layoutOf(s("t")).backgroundColor; }));
}

} // namespace
} // namespace tavrin::widgets::board
