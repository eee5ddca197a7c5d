// The canvas card in the inspector's column over a real store: it shows the
// stored canvas and follows a save, opens the canvas in the top pane, and
// its cross hides the page's canvas section.
#include "widgets/inspector/inspector_fixture.h"

#include "models/board/canvas_content.h"
#include "models/pages/page_layout.h"
#include "models/pages/block_page.h"
#include "state/workspace/workspace_state.h"
#include "widgets/inspector/drawing_canvas_section.h"
#include "widgets/inspector/inspector_sections.h"

#include <QTest>

namespace tavrin::widgets::inspector {
namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

// Stroke i is shifted 10 to the right of the one before, so strokes(2) holds (0, 10) to (40, 60)
// and (10, 10) to (50, 60). Contents built with different counts encode differently, which lets
// the test tell one save from another.
models::CanvasContent strokes(int n)
{
    models::CanvasContent c;
    for (int i = 0; i < n; ++i) {
        models::CanvasStroke stroke;
        stroke.points = {{10.0 * i, 10}, {10.0 * i + 40, 60}};
        c.strokes.append(stroke);
    }
    return c;
}

class CanvasInInspector : public test::InspectorTest {
protected:
    void SetUp() override
    {
        InspectorTest::SetUp();
        // The call hands back the maker it replaces, kept so that TearDown can put it back;
        // without that, later tests in this process would find this one.
        previous = setSectionMaker(InspectorSection::canvas, makeCanvasSectionView);
    }
    void TearDown() override
    {
        setSectionMaker(InspectorSection::canvas, previous);
        InspectorTest::TearDown();
    }
    CanvasSectionView* cardView(InspectorPanel* panel)
    {
        // The search sits inside the wait because the panel has to settle before the view is
        // there. A wait that runs out leaves null, so callers must assert the result before using
        // it.
        CanvasSectionView* view = nullptr;
        test::waitUntil([&] {
            settle(panel);
            view = panel->findChild<CanvasSectionView*>();
            return view != nullptr;
        });
        return view;
    }
    SectionMaker previous;
};

TEST_F(CanvasInInspector, TheCardShowsTheStoredCanvasFollowsASaveOpensAndHides)
{
    auto t = block(s("t"), at(14), at(16));
    t.canvasStrokesJson = strokes(2).encode();
    put(t);
    clock.fixed().set(at(14, 1));
    InspectorPanel* panel = open(s("t"));
    CanvasSectionView* view = cardView(panel);
    ASSERT_TRUE(view);
    DrawingCanvasSection* card = view->section();
    EXPECT_EQ(card->stage(), DrawingCanvasSection::Stage::thumbnail);
    EXPECT_EQ(card->card().countText(), s("Canvas · 2"));

    // The save goes to the repository and not through the card, so the new count can reach the
    // card only by way of the store.
    test::await(appRepo()->setPageCanvasStrokes(s("t"), 1, strokes(3).encode()));
    ASSERT_TRUE(test::waitUntil([&] {
        settle(panel);
        return card->card().countText() == s("Canvas · 3");
    })) << "the card did not follow the save";

    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(75, 50));
    EXPECT_EQ(c().read(state::openCanvasProvider), (state::OpenCanvas{s("t"), 1}));

    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(150 - 12, 12));
    // The stored row is awaited before the column is looked at, which tells a hide that was not
    // saved apart from a card that stayed.
    ASSERT_TRUE(waitRow(s("t"), [](const data::TaskBlock& r) {
        return !models::TaskBlockX::pageLayoutFor(r, 1).shows(models::PageSection::canvas);
    })) << "the cross did not hide the canvas";
    EXPECT_TRUE(test::waitUntil([&] {
        settle(panel);
        return !panel->findChild<CanvasSectionView*>();
    })) << "the hidden canvas is still in the column";
    EXPECT_EQ(row(s("t"))->canvasStrokesJson, strokes(3).encode()); // hiding keeps the canvas
}

} // namespace
} // namespace tavrin::widgets::inspector
