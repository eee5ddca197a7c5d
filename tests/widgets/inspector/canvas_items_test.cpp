// The sketch canvas's items, artboards and saving: where new items go, what
// each item call does to the content and when it saves, the text field's
// pause and blank removal, dragging and resizing in Select mode, the
// thumbnail's crop, the tool bar's controller, own saves coming back, the
// idle chrome and the withdrawal.
#include "widgets/inspector/canvas_fixture.h"

#include "exchange/fake_dialogs.h"
#include "state/workspace/toolbar_channels.h"
#include "widgets/inspector/canvas/item_rules.h"
#include "widgets/inspector/canvas/item_views.h"
#include "widgets/inspector/canvas/text_item_editor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QTest>

#include <cmath>

namespace tavrin::test {
namespace {

using widgets::DrawingCanvasSection;
namespace wc = widgets::canvas;

// The path is made from the id, so image a gets /nowhere/a.png, and tests can check that a change
// to the item leaves its path alone. The default size of 160 × 120 is the one a newly picked
// picture gets.
models::CanvasImageItem imageItem(const QString& id, CanvasPoint at = {}, double w = 160, double h = 120)
{
    models::CanvasImageItem i;
    i.id = id;
    i.position = at;
    i.width = w;
    i.height = h;
    i.path = QStringLiteral("/nowhere/") + id + QStringLiteral(".png");
    return i;
}

// Works for any list whose items have an id, and keeps the list's order, so a comparison checks
// the stacking as well as which items are there.
QStringList idsOf(const auto& list)
{
    QStringList out;
    for (const auto& item : list)
        out.append(item.id);
    return out;
}

TEST(CanvasItemRules, TheNextSpotCountsTextsAndPicturesOnly)
{
    struct Case {
        int texts, pictures, videos;
        CanvasPoint spot;
    };
    // With k as texts plus pictures, modulo 7, the spot is (24 + 26k, 24 + 22k). One text and two
    // pictures give k = 3 and (102, 90), and the four videos add nothing; two and five make 7,
    // which wraps to (24, 24); four and five make 9, so k = 2 and (76, 68).
    const Case cases[] = {
        {0, 0, 0, {24, 24}}, {2, 5, 0, {24, 24}}, {1, 2, 4, {102, 90}}, {4, 5, 0, {76, 68}}, {1, 0, 3, {50, 46}},
    };
    for (const Case& c : cases) {
        CanvasContent content;
        for (int i = 0; i < c.texts; ++i)
            content.texts.append(textItem(QString::number(i), {}, QStringLiteral("t")));
        for (int i = 0; i < c.pictures; ++i)
            content.images.append(imageItem(QStringLiteral("p") + QString::number(i)));
        for (int i = 0; i < c.videos; ++i)
            content.videos.append(videoItem(QStringLiteral("v") + QString::number(i)));
        EXPECT_EQ(wc::nextItemSpot(content), c.spot) << c.texts << " " << c.pictures;
    }
}

TEST(CanvasItemRules, TheThumbnailCropBoxesStrokesTextsAndPictures)
{
    CanvasContent c;
    c.strokes.append(penStroke({{100, 100}}));
    c.texts.append(textItem(QStringLiteral("t"), {300, 50}, QStringLiteral("x")));
    // The rectangle is left, top, right, bottom. The text sets the top, 50 less a margin of 12,
    // while the stroke, further left, sets the left edge.
    EXPECT_EQ(wc::thumbnailCrop(c), (models::CropRect{87, 38, 432, 113})); // 345 × 75

    CanvasContent videoOnly;
    videoOnly.videos.append(videoItem(QStringLiteral("v")));
    videoOnly.artboards.append(artboard(QStringLiteral("a")));
    EXPECT_EQ(wc::thumbnailCrop(videoOnly), models::CropRect{});

    CanvasContent framed = c;
    framed.frame.crop = models::CropRect{1, 2, 3, 4};
    EXPECT_EQ(wc::thumbnailCrop(framed), (models::CropRect{1, 2, 3, 4}));

    CanvasContent picture;
    picture.images.append(imageItem(QStringLiteral("p"), {10, 20}, 100, 50));
    picture.strokes.append(penStroke({{std::nan(""), 5}})); // an unreadable point counts for nothing
    // The picture spans 10 to 110 across and 20 to 70 down; a margin of 12 on each side gives -2,
    // 8, 122 and 82. Had the NaN point been counted, it could have spoiled the whole box.
    EXPECT_EQ(wc::thumbnailCrop(picture), (models::CropRect{-2, 8, 122, 82}));
}

TEST(CanvasItemRules, ItemSizesAreHeldToEachKindsLimits)
{
    // Width and height are held separately, with no regard to the proportions: 2000 × 10 becomes
    // 640 × 42, the widest and the lowest a picture may be.
    EXPECT_EQ(wc::clampedItemSize(wc::ItemKind::image, {2000, 10}), QSizeF(640, 42));
    EXPECT_EQ(wc::clampedItemSize(wc::ItemKind::image, {10, 2000}), QSizeF(56, 640));
    EXPECT_EQ(wc::clampedItemSize(wc::ItemKind::video, {10, 10}), QSizeF(120, 90));
    EXPECT_EQ(wc::clampedItemSize(wc::ItemKind::video, {999, 999}), QSizeF(720, 720));
    EXPECT_EQ(wc::clampedItemSize(wc::ItemKind::audio, {10, 10}), QSizeF(160, 56));
    EXPECT_EQ(wc::clampedItemSize(wc::ItemKind::audio, {999, 999}), QSizeF(480, 140));
    // A NaN compares false with both limits, so it needs its own treatment; here it ends at the
    // smallest width, 56, while the height of 50 is in range and stays.
    EXPECT_EQ(wc::clampedItemSize(wc::ItemKind::image, {std::nan(""), 50}), QSizeF(56, 50));
}

TEST_F(CanvasTest, PickedPicturesStepFromTheSpotAndSaveOnce)
{
    CanvasContent c;
    c.texts.append(textItem(QStringLiteral("t"), {}, QStringLiteral("note")));
    for (const char* id : {"v1", "v2", "v3"})
        c.videos.append(videoItem(QString::fromLatin1(id)));
    open(c);
    // The eraser is turned on first so that the checks below can show that adding pictures turns
    // it off and Select mode on.
    canvas->toggleEraser();
    InstalledDialogs dialogs;
    dialogs.fake->openAnswer = {QStringLiteral("/p/a.png"), QString(), QStringLiteral("/p/b.png"),
                                QStringLiteral("/p/c.png"), QStringLiteral("/p/d.png")};
    canvas->addImages();
    ASSERT_TRUE(waitUntil([&] { return !saves.isEmpty(); }));
    // Events run on for a while after the first save, so that a second one, such as a save per
    // picture, would show in the count.
    drainEvents(20);
    ASSERT_EQ(dialogs.fake->opens.size(), 1);
    EXPECT_EQ(dialogs.fake->opens[0].title, QStringLiteral("Add to canvas"));
    EXPECT_TRUE(dialogs.fake->opens[0].multiple);
    EXPECT_TRUE(dialogs.fake->opens[0].extensions.contains(QStringLiteral("png")));
    ASSERT_EQ(saves.size(), 1);
    const QList<models::CanvasImageItem> images = saved().images;
    ASSERT_EQ(images.size(), 4); // the file without a path is skipped
    // One text and no pictures make the first spot (50, 46); the three videos don't count. The
    // following files step by 22 both ways from there, and the entry with no path takes up no
    // step, so b.png lands at (72, 68).
    const QList<CanvasPoint> spots{{50, 46}, {72, 68}, {94, 90}, {116, 112}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(images[i].position, spots[i]);
        EXPECT_EQ(images[i].width, 160);
        EXPECT_EQ(images[i].height, 120);
    }
    EXPECT_EQ(images[0].path, QStringLiteral("/p/a.png")); // as picked, never copied
    EXPECT_EQ(canvas->selectedItemId(), images[3].id);
    EXPECT_TRUE(canvas->selecting());
    EXPECT_FALSE(canvas->erasing());

    // Videos and audio clips: their sizes, no spot of their own counted.
    canvas->addPicked(wc::ItemKind::video, {QStringLiteral("/v/x.mp4")});
    canvas->addPicked(wc::ItemKind::audio, {QStringLiteral("/a/y.mp3")});
    ASSERT_EQ(saves.size(), 3);
    // The text and the four pictures now on the canvas make 5, so the video goes to (154, 134).
    EXPECT_EQ(saved().videos.last().position, (CanvasPoint{24 + 26 * 5, 24 + 22 * 5}));
    EXPECT_EQ(saved().videos.last().width, 240);
    EXPECT_EQ(saved().videos.last().positionMs, 0);
    EXPECT_EQ(saved().audios.last().height, 64);

    // A cancelled dialog, or one with no path, adds and saves nothing.
    dialogs.fake->openAnswer = {QString()};
    canvas->addVideo();
    drainEvents(30);
    EXPECT_EQ(saves.size(), 3);
}

TEST_F(CanvasTest, APickAnsweredAfterTheCanvasWentIsIgnored)
{
    open();
    InstalledDialogs dialogs;
    dialogs.fake->openAnswer = {QStringLiteral("/p/a.png")};
    QPointer<DrawingCanvasSection> gone(canvas);
    canvas->addImages(); // the fake answers at once; a real dialog answers later
    // The canvas goes before the event loop runs again, so an answer delivered through the loop
    // finds it gone. The member is cleared because it would otherwise point at a deleted widget.
    delete canvas;
    canvas = nullptr;
    drainEvents(30);
    EXPECT_TRUE(gone.isNull());
}

TEST_F(CanvasTest, ItemCallsChangeTheirItemAndSaveAsTheTableSays)
{
    CanvasContent c;
    c.images = {imageItem(QStringLiteral("a"), {0, 0}), imageItem(QStringLiteral("b"), {5, 5})};
    c.texts = {textItem(QStringLiteral("t"), {1, 1}, QStringLiteral("hello")), textItem(QStringLiteral("u"), {}, {})};
    c.videos = {videoItem(QStringLiteral("v"))};
    c.videos[0].loopStartMs = 10;
    c.videos[0].loopEndMs = 20;
    c.videos[0].muted = true;
    open(c);

    canvas->selectItem(QStringLiteral("a"));
    EXPECT_EQ(canvas->selectedItemId(), QStringLiteral("a"));
    EXPECT_TRUE(saves.isEmpty());

    canvas->moveItem(QStringLiteral("a"), {40, 50});
    EXPECT_EQ(saved().images[0].position, (CanvasPoint{40, 50}));
    EXPECT_EQ(saved().images[0].path, c.images[0].path);
    canvas->resizeItem(QStringLiteral("v"), {300, 200});
    EXPECT_EQ(saved().videos[0].width, 300);
    // Loop bounds and muting come only from the store, and stay.
    EXPECT_EQ(saved().videos[0].loopEndMs, 20);
    EXPECT_TRUE(saved().videos[0].muted);
    canvas->changeText(QStringLiteral("t"), QStringLiteral("  spaced  "));
    EXPECT_EQ(saved().texts[0].text, QStringLiteral("  spaced  ")); // not trimmed

    // Bring to front: within its own kind only; the last one keeps the order and still saves.
    canvas->bringToFront(QStringLiteral("a"));
    EXPECT_EQ(idsOf(saved().images), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    const qsizetype before = saves.size();
    canvas->bringToFront(QStringLiteral("a"));
    EXPECT_EQ(saves.size(), before + 1);
    EXPECT_EQ(idsOf(saved().images), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));

    // An id that is gone changes nothing and still saves.
    const CanvasContent now = canvas->content();
    for (const auto& call : std::initializer_list<std::function<void()>>{
             [&] { canvas->moveItem(QStringLiteral("gone"), {1, 1}); },
             [&] { canvas->resizeItem(QStringLiteral("gone"), {1, 1}); },
             [&] { canvas->deleteItem(QStringLiteral("gone")); },
             [&] { canvas->bringToFront(QStringLiteral("gone")); }}) {
        // The count is taken anew in every round, so each of the four calls has to save by itself;
        // the content stays equal to the copy taken before the loop.
        const qsizetype n = saves.size();
        call();
        EXPECT_EQ(saves.size(), n + 1);
        EXPECT_EQ(canvas->content(), now);
    }

    canvas->deleteItem(QStringLiteral("u"));
    EXPECT_EQ(idsOf(saved().texts), QStringList{QStringLiteral("t")});

    // The pencil badge: Select mode on, the item selected, the eraser as it was, no save.
    canvas->toggleEraser();
    const qsizetype n = saves.size();
    canvas->editText(QStringLiteral("t"));
    EXPECT_TRUE(canvas->selecting());
    EXPECT_TRUE(canvas->erasing());
    EXPECT_EQ(canvas->selectedItemId(), QStringLiteral("t"));
    EXPECT_EQ(saves.size(), n);
}

TEST_F(CanvasTest, ANewTextLeftEmptyIsRemovedWhenItsFieldLosesTheFocus)
{
    host->activateWindow();
    open();
    canvas->setInkColor(0xFF2DD4C7);
    canvas->addText();
    EXPECT_TRUE(saves.isEmpty()); // not saved until typed into
    ASSERT_EQ(canvas->content().texts.size(), 1);
    const models::CanvasTextItem t = canvas->content().texts[0];
    EXPECT_EQ(t.position, (CanvasPoint{24, 24}));
    EXPECT_EQ(t.color, 0xFF2DD4C7u);
    EXPECT_EQ(t.fontSize, 15);
    EXPECT_EQ(canvas->selectedItemId(), t.id);
    ASSERT_TRUE(canvas->textEditor());
    EXPECT_EQ(canvas->textEditor()->itemId(), t.id);

    // A save of anything else meanwhile holds it, empty.
    canvas->togglePaper();
    ASSERT_EQ(saves.size(), 1);
    EXPECT_EQ(saved().texts.value(0).text, QString());

    // Spaces only, then the focus goes: removed, and that removal is saved.
    QTest::keyClicks(canvas->textEditor(), QStringLiteral("   "));
    // The focus loss is sent by hand to the field, so the outcome doesn't depend on which window
    // the desktop has made active.
    QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
    QApplication::sendEvent(canvas->textEditor(), &out);
    drainEvents(20);
    EXPECT_TRUE(canvas->content().texts.isEmpty());
    EXPECT_TRUE(saved().texts.isEmpty());
    EXPECT_FALSE(canvas->textEditor());
}

TEST_F(CanvasTest, TypingSavesOnce400MsAfterTheLastKey)
{
    open();
    canvas->addText();
    wc::TextItemEditor* editor = canvas->textEditor();
    ASSERT_TRUE(editor);
    for (const char* key : {"h", "e", "l", "l", "o"}) {
        QTest::keyClicks(editor, QString::fromLatin1(key));
        // The 100 ms between keys is shorter than the pause, and the five together last longer
        // than it. No save by then shows that a further key restarts the wait.
        drainEvents(100);
    }
    EXPECT_TRUE(saves.isEmpty());
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(waitUntil([&] { return !saves.isEmpty(); }, 2000));
    // The clock starts about 100 ms after the last key, because of the drain that follows it, so
    // some 300 ms of the 400 are left; 250 allows for an early timer.
    EXPECT_GE(clock.elapsed(), 250);
    drainEvents(500);
    ASSERT_EQ(saves.size(), 1);
    EXPECT_EQ(saved().texts.value(0).text, QStringLiteral("hello"));

    // A field that goes within the pause hands its text over first.
    QTest::keyClicks(editor, QStringLiteral("!"));
    canvas->tap({700, 500}); // Select mode: a tap on empty canvas clears the selection
    // No events are drained between the key and this check, so the text has not waited for the
    // timer; the tap itself hands it over.
    EXPECT_EQ(saved().texts.value(0).text, QStringLiteral("hello!"));
    EXPECT_FALSE(canvas->textEditor());
}

TEST_F(CanvasTest, InSelectModeTheFirstDragSelectsAndTheNextMovesOrResizes)
{
    CanvasContent c;
    c.images = {imageItem(QStringLiteral("a"), {100, 100})};
    open(c);
    canvas->toggleSelecting();
    // Goes by way of the halfway point, so a drag arrives in two steps, and the release gets false
    // because the pointer moved. An ASSERT in here leaves just the lambda, not the test.
    const auto dragItem = [&](QPointF from, QPointF to) {
        ASSERT_TRUE(canvas->itemPress(from));
        canvas->itemDrag((from + to) / 2);
        canvas->itemDrag(to);
        canvas->itemRelease(false);
    };
    // The picture covers 100 to 260 across and 100 to 220 down, so the press lands on it; as it
    // isn't selected yet, the whole drag is spent on selecting it.
    dragItem({150, 150}, {190, 170});
    EXPECT_EQ(canvas->selectedItemId(), QStringLiteral("a"));
    EXPECT_TRUE(saves.isEmpty());
    EXPECT_EQ(canvas->content().images[0].position, (CanvasPoint{100, 100}));

    dragItem({150, 150}, {190, 170});
    ASSERT_EQ(saves.size(), 1);
    // The same drag on the selected picture moves it by (40, 20), from (100, 100) to (140, 120),
    // with one save for the whole drag.
    EXPECT_EQ(saved().images[0].position, (CanvasPoint{140, 120}));

    // The grip: far beyond the limit stops at 640 × 640; the stored size is the clamped one.
    const QRectF grip = wc::gripRect(canvas->itemLayout().find(QStringLiteral("a"))->box);
    dragItem(grip.center(), grip.center() + QPointF(5000, 5000));
    EXPECT_EQ(saved().images[0].width, 640);
    EXPECT_EQ(saved().images[0].height, 640);

    // A click without a move neither selects nor moves a picture.
    canvas->selectItem(QStringLiteral("nothing"));
    const qsizetype n = saves.size();
    ASSERT_TRUE(canvas->itemPress({150, 150}));
    canvas->itemRelease(true);
    EXPECT_EQ(saves.size(), n);
    EXPECT_EQ(canvas->selectedItemId(), QStringLiteral("nothing"));

    // Outside Select mode a picture takes no press: the pen draws over it.
    canvas->toggleSelecting();
    EXPECT_FALSE(canvas->itemPress({150, 150}));
}

TEST_F(CanvasTest, TheDragFollowsThePointerAtAnyZoom)
{
    CanvasContent c;
    c.images = {imageItem(QStringLiteral("a"), {100, 100})};
    open(c);
    canvas->scrollAt({0, 0}, -1); // zoom 1.1 at the origin
    canvas->scrollAt({0, 0}, -1); // 1.21
    canvas->toggleSelecting();
    // Selected beforehand, as the first drag on an unselected picture would only select it.
    canvas->selectItem(QStringLiteral("a"));
    const QPointF at = canvas->view().toSurface({150, 150});
    ASSERT_TRUE(canvas->itemPress(at));
    // At zoom 1.21 a pointer path of 121 covers 100 on the canvas, so x goes from 100 to 200.
    // Without the division by the zoom it would end at 221.
    canvas->itemDrag(at + QPointF(121, 0));
    canvas->itemRelease(false);
    EXPECT_NEAR(saved().images[0].position.x, 200, 1e-9);
}

TEST_F(CanvasTest, TheControllerCarriesTheCanvasAndItsCallsReachIt)
{
    open();
    // Reads the provider anew at each call, since the canvas publishes a new controller when its
    // state changes; a copy held in the test would keep the old values.
    auto current = [&] { return scope->container().read(state::canvasToolbarProvider); };
    ASSERT_TRUE(waitUntil([&] { return current().has_value(); }));
    EXPECT_FALSE(current()->hasStrokes);
    EXPECT_FALSE(current()->hasContent);
    EXPECT_EQ(current()->palette.value(5), 0xFFEDEAF6u);
    EXPECT_EQ(current()->palette.value(0), 0xFF8B5CF6u);

    current()->onTogglePaper();
    ASSERT_TRUE(waitUntil([&] { return current()->ruledPaper; }));
    EXPECT_TRUE(current()->hasContent); // ruled paper alone
    EXPECT_FALSE(current()->hasStrokes);
    current()->onAddArtboard();
    current()->onAddArtboard();
    ASSERT_TRUE(waitUntil([&] { return current()->artboardCount == 2; }));
    EXPECT_EQ(canvas->content().artboards[1].position, models::nextArtboardPosition({canvas->content().artboards[0]}));
    current()->onRotateLastArtboard();
    EXPECT_TRUE(canvas->content().artboards[1].landscape);
    current()->onRemoveLastArtboard();
    EXPECT_EQ(canvas->content().artboards.size(), 1);
    current()->onBackground(0xFF112233u);
    ASSERT_TRUE(waitUntil([&] { return current()->background == 0xFF112233u; }));
    current()->onBackground(std::nullopt);
    EXPECT_FALSE(canvas->content().backgroundColor);
    drag({{10, 10}, {30, 30}});
    ASSERT_TRUE(waitUntil([&] { return current()->hasStrokes; }));
    current()->onAddText();
    EXPECT_EQ(canvas->content().texts.size(), 1);
    EXPECT_EQ(saves.size(), 8); // paper, two pages, turn, drop, two backgrounds, the stroke; not the text
}

// Unlike the item calls, which save even for an id that is gone, these return without a save when
// there is no artboard.
TEST_F(CanvasTest, ArtboardTurnsAndDropsWithoutArtboardsDoNothing)
{
    open();
    canvas->rotateLastArtboard();
    canvas->removeLastArtboard();
    EXPECT_TRUE(saves.isEmpty());
    canvas->addArtboard();
    ASSERT_EQ(saves.size(), 1);
    const models::Artboard a = saved().artboards.value(0);
    EXPECT_FALSE(a.landscape);
    EXPECT_TRUE(a.name.isEmpty());
    EXPECT_EQ(a.id.size(), 36);
    EXPECT_EQ(a.id[14], QLatin1Char('4')); // a version 4 UUID
}

TEST_F(CanvasTest, TwoStrokesDrawnBeforeTheFirstSaveReturnsBothStay)
{
    open();
    drag({{10, 10}, {20, 20}});
    drag({{30, 30}, {40, 40}});
    ASSERT_EQ(saves.size(), 2);
    // The store hands back the first save, then the second.
    canvas->setCanvasJson(saves[0]);
    EXPECT_EQ(canvas->content().strokes.size(), 2);
    drag({{50, 50}, {60, 60}});
    canvas->setCanvasJson(saves[1]);
    EXPECT_EQ(canvas->content().strokes.size(), 3);
    EXPECT_EQ(saved().strokes.size(), 3);
    // Text from elsewhere still replaces it.
    CanvasContent other;
    other.strokes.append(penStroke({{1, 1}}));
    // The canvas never saved this text, so it is taken as a change from outside and replaces the
    // three strokes with one.
    canvas->setCanvasJson(other.encode());
    EXPECT_EQ(canvas->content(), other);
}

TEST_F(CanvasTest, WithAVideoTheChromeHidesAfterTwoAndAHalfSecondsAlone)
{
    CanvasContent c;
    c.videos.append(videoItem(QStringLiteral("v")));
    open(c);
    auto current = [&] { return scope->container().read(state::canvasToolbarProvider); };
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(waitUntil([&] { return canvas->idle(); }, 4000));
    // The wait allows 4000 ms, well past the expected time, so a late hide is measured here and
    // not reported as a bare timeout.
    EXPECT_NEAR(double(clock.elapsed()), 2500, 150);
    ASSERT_TRUE(waitUntil([&] { return current() && current()->idle; }));
    QMouseEvent move(QEvent::MouseMove, QPointF(300, 300), QPointF(300, 300), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(canvas, &move);
    EXPECT_FALSE(canvas->idle());
    ASSERT_TRUE(waitUntil([&] { return current() && !current()->idle; }));
    // The tool row's hover wakes it too.
    ASSERT_TRUE(waitUntil([&] { return canvas->idle(); }, 4000));
    current()->onWake();
    EXPECT_FALSE(canvas->idle());
}

TEST_F(CanvasTest, WithoutAVideoTheChromeNeverHides)
{
    CanvasContent c;
    c.audios.append(audioItem(QStringLiteral("a")));
    open(c);
    // Longer than the 2500 ms after which a canvas with a video hides its chrome; an audio clip
    // must not start that count.
    drainEvents(2800);
    EXPECT_FALSE(canvas->idle());
}

TEST_F(CanvasTest, DisposalWithdrawsOnlyItsOwnControllerAndLetsAPausedVideoGo)
{
    CanvasContent c;
    c.videos.append(videoItem(QStringLiteral("v")));
    open(c);
    auto current = [&] { return scope->container().read(state::canvasToolbarProvider); };
    ASSERT_TRUE(waitUntil([&] { return current().has_value(); }));
    // Both channels must be filled before the canvas is deleted; otherwise the checks for empty
    // ones below could pass on values that were never published.
    ASSERT_TRUE(waitUntil([&] { return scope->container().read(state::activeCanvasVideoProvider).has_value(); }));
    delete canvas;
    canvas = nullptr;
    drainEvents(20);
    EXPECT_FALSE(current().has_value());
    EXPECT_FALSE(scope->container().read(state::activeCanvasVideoProvider).has_value());
    ASSERT_EQ(videoPlayers.size(), 1);
    EXPECT_TRUE(videoPlayers[0].isNull()); // disposed and let go

    // Another canvas's controller stays when this one goes.
    open();
    ASSERT_TRUE(waitUntil([&] { return current().has_value(); }));
    state::CanvasToolbarController other;
    other.owner = state::makeChannelOwner();
    // This takes the place of the open canvas's controller. Its owner differs, and that is what
    // keeps the canvas from clearing the channel on its way out.
    scope->container().read(state::canvasToolbarProvider.notifier()).set(other);
    delete canvas;
    canvas = nullptr;
    drainEvents(20);
    ASSERT_TRUE(current().has_value());
    EXPECT_EQ(current()->owner, other.owner);
}

TEST_F(CanvasTest, TheCardsEyeHidesTheCanvasFromThePdf)
{
    CanvasContent c;
    c.strokes.append(penStroke({{100, 100}}));
    c.texts.append(textItem(QStringLiteral("t"), {300, 50}, QStringLiteral("x")));
    open(c.encode(), false);
    const wc::CollapsedCanvas card = canvas->card();
    // The same stroke and text as in the crop rule's test, so the card has to show the same
    // rectangle.
    EXPECT_EQ(card.crop, (models::CropRect{87, 38, 432, 113}));
    ASSERT_TRUE(card.onVisibility);
    card.onVisibility();
    ASSERT_EQ(saves.size(), 1);
    EXPECT_TRUE(saved().frame.hidden);
}

} // namespace
} // namespace tavrin::test
