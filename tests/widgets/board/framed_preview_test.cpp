// The framed preview's arithmetic without widgets, and the preview over a
// surface: its header buttons, a drag stored as the crop, and "Frame all
// of it" before the store has answered.

#include "widgets/board/board_surface.h"
#include "widgets/board/framed_preview.h"

#include "platform/reactive/provider_scope.h"
#include "support/wait.h"
#include "theme/app_colors.h"

#include <QTest>

#include <gtest/gtest.h>

namespace tavrin::widgets::board {
namespace {

// Checks the framing functions with plain numbers first, then drives a real preview over a board
// surface with simulated mouse events. The fixture supplies a host and colours, and make() builds
// the preview and waits for its first fit before a test touches it. The preview's callbacks end in
// the fixture's lists and counters, and no new frame is handed back. Whatever the preview shows
// after a press is therefore its own doing.
QString s(const char* text) { return QString::fromUtf8(text); }

using models::BoardRect;

TEST(FramedPreviewArithmetic, TheTargetFitsCentredAndADragMovesTheCrop)
{
    const BoardRect content{0, 0, 800, 260};
    // Width allows 400 / 800 = 0.5 and height 260 / 260 = 1, so the smaller wins. At 0.5 the
    // content is 130 px high, which leaves 130 px, or 65 above and 65 below.
    const auto fitted = framedTransform({400, 260}, content, std::nullopt);
    ASSERT_TRUE(fitted);
    EXPECT_DOUBLE_EQ(fitted->scale, 0.5);
    EXPECT_EQ(fitted->translation, QPointF(0, 65));
    const PreviewTransform dragged{0.5, fitted->translation + QPointF(40, 0)};
    // The visible rect is the view's corners taken back through the transform: x runs from (0 -
    // 40) / 0.5 = -80 to (400 - 40) / 0.5 = 720, and y from (0 - 65) / 0.5 = -130 to (260 - 65) /
    // 0.5 = 390. It may reach outside the content.
    EXPECT_EQ(visibleBoardRect({400, 260}, content, dragged), (BoardRect{-80, -130, 720, 390}));
    // What is shown is what gets stored: fitting a visible rect again gives it back.
    const auto again = framedTransform({400, 260}, content, visibleBoardRect({400, 260}, content, dragged));
    ASSERT_TRUE(again);
    // The stored rect is 800 × 520, the same proportions as the 400 × 260 view, so fitting it
    // leaves no spare band that would shift the result.
    EXPECT_EQ(*again, dragged);

    // A crop twice as wide as high: scale 400 / width, centred vertically.
    const auto cropped = framedTransform({400, 260}, {100, 100, 500, 300}, BoardRect{200, 150, 400, 250});
    ASSERT_TRUE(cropped);
    EXPECT_DOUBLE_EQ(cropped->scale, 2);
    // Translation counts from the content's corner at (100, 100). Across, the crop starts 100
    // units in, giving -200. Down, 100 units become 200 px of 260, so 30 px of centring minus 50 ×
    // 2 gives -70.
    EXPECT_EQ(cropped->translation, QPointF(-200, -70));

    // Degenerate sizes and targets change nothing.
    EXPECT_FALSE(framedTransform({0, 260}, content, std::nullopt));
    // This crop has no width, and the next one has its left edge beyond its right. Both must give
    // no transform instead of an infinite or negative scale.
    EXPECT_FALSE(framedTransform({400, 260}, content, BoardRect{10, 10, 10, 50}));
    EXPECT_FALSE(framedTransform({400, 260}, content, BoardRect{50, 10, 10, 50}));
    EXPECT_FALSE(visibleBoardRect({400, 260}, content, {0, {}}));
    // NaN needs its own case because a comparison such as scale <= 0 is false for it.
    EXPECT_FALSE(visibleBoardRect({400, 260}, content, {std::nan(""), {}}));

    // Zooming stops at 0.02 and 40 and keeps the point under the pointer.
    EXPECT_DOUBLE_EQ(zoomedTransform({0.03, {}}, {0, 0}, 0.1).scale, kPreviewMinScale);
    EXPECT_DOUBLE_EQ(zoomedTransform({30, {}}, {0, 0}, 10).scale, kPreviewMaxScale);
    // The pointer at (110, 60) is over board point (100, 50). At scale 2 that point lies 200 and
    // 100 px from the origin, so the origin has to move to (-90, -40).
    const PreviewTransform zoomed = zoomedTransform({1, {10, 10}}, {110, 60}, 2);
    EXPECT_EQ(zoomed.translation, QPointF(-90, -40));
}

// Host for one preview per test. The callbacks wired up in make() write to changes, opens and
// dones, so a test reads what the preview reported without any store behind it.
class FramedPreviewWidget : public ::testing::Test {
protected:
    void SetUp() override
    {
        host = new QWidget;
        host->resize(420, 400);
        scope = new ProviderScope({theme::appColorsProvider.overrideWithValue(theme::TavrixColors::dark())}, host);
    }
    void TearDown() override
    {
        // Deleting the host takes the widgets parented to it along. The events are drained
        // afterwards so that work still queued does not run into the next test.
        delete host;
        test::drainEvents(10);
    }
    FramedPreview* make(models::ContentFrame frame, bool editable)
    {
        data::BoardItem item;
        item.id = s("a");
        item.kind = s("note");
        // With 16 units of margin on each side the card fills the content exactly: 16 + 768 + 16 =
        // 800 and 16 + 228 + 16 = 260.
        item.width = 768;
        item.height = 228;
        item.x = 16;
        item.y = 16;
        FramedPreviewParams params;
        params.content = {0, 0, 800, 260};
        params.frame = frame;
        params.onChanged = [this](const models::ContentFrame& next) { changes.append(next); };
        params.onOpen = [this] { ++opens; };
        params.onDone = [this] { ++dones; };
        params.label = s("Board");
        params.height = 260;
        params.editable = editable;
        auto* preview = new FramedPreview(new BoardSurface({item}, {}, params.content), params, host);
        preview->setGeometry(0, 0, 400, preview->preferredHeight());
        host->show();
        // A scale of 1 is taken to mean that the first fit has not happened yet, so the frame
        // passed in must fit at some other scale. Here it is 400 / 800 = 0.5.
        test::waitUntil([&] { return preview->viewer()->transform().scale != 1; });
        return preview;
    }

    QWidget* host = nullptr;
    ProviderScope* scope = nullptr;
    QList<models::ContentFrame> changes;
    int opens = 0;
    int dones = 0;
};

TEST_F(FramedPreviewWidget, ADragStoresTheCropAndFrameAllShowsEverythingAtOnce)
{
    models::ContentFrame hidden;
    // Starting hidden lets the test see that changes to the crop carry this flag along unchanged.
    hidden.hidden = true;
    FramedPreview* preview = make(hidden, true);
    PreviewViewer* viewer = preview->viewer();
    ASSERT_EQ(viewer->size(), QSize(400, 260));
    EXPECT_DOUBLE_EQ(viewer->transform().scale, 0.5);
    EXPECT_EQ(preview->button(0)->toolTip(), s("Hidden from the PDF \u2014 show it again"));
    EXPECT_TRUE(preview->button(0)->isActive());

    // The same 40 px to the right as in the arithmetic test, so the same crop is expected. It is
    // reported once, not for every move.
    QTest::mousePress(viewer, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(viewer, QPoint(140, 100));
    QTest::mouseRelease(viewer, Qt::LeftButton, {}, QPoint(140, 100));
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes.last().crop, (BoardRect{-80, -130, 720, 390}));
    EXPECT_TRUE(changes.last().hidden);

    // The store has not answered: all of the content shows all the same.
    QTest::mouseClick(preview->button(1), Qt::LeftButton);
    ASSERT_EQ(changes.size(), 2);
    EXPECT_FALSE(changes.last().crop);
    EXPECT_TRUE(changes.last().hidden);
    EXPECT_EQ(viewer->transform(), (PreviewTransform{0.5, QPointF(0, 65)}));

    // The press flips the flag, and the tooltip follows although the fixture never passed the new
    // frame back.
    QTest::mouseClick(preview->button(0), Qt::LeftButton);
    EXPECT_FALSE(changes.last().hidden);
    EXPECT_EQ(preview->button(0)->toolTip(), s("Keep it here, leave it out of the PDF"));
    QTest::mouseClick(preview->button(2), Qt::LeftButton);
    QTest::mouseClick(preview->button(3), Qt::LeftButton);
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(dones, 1);
}

TEST_F(FramedPreviewWidget, ALockedTaskCannotBeOpened)
{
    FramedPreview* preview = make({}, false);
    PreviewButton* open = preview->button(2);
    EXPECT_EQ(open->toolTip(), s("Locked while this task runs \u2014 tap Edit on the toolbar"));
    EXPECT_FALSE(open->isUsable());
    // The click is sent all the same, to show that the button itself swallows it and onOpen is not
    // reached.
    QTest::mouseClick(open, Qt::LeftButton);
    EXPECT_EQ(opens, 0);
}

} // namespace
} // namespace tavrin::widgets::board
