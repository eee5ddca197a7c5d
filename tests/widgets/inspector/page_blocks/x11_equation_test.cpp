// An equation typed by the X server's own keyboard into a page over a real
// database: run by the page_blocks_x11_equation check under Xvfb, which sets
// TAVRIN_X11_EQUATION; skipped in the offscreen suite.
#include "widgets/inspector/repo_section_fixture.h"

#include "widgets/inspector/page_blocks/block_card.h"
#include "widgets/inspector/page_blocks/equation_editor.h"

#include "support/x11_tools.h"

#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QTextEdit>

namespace tavrin::widgets {
namespace {

using namespace test;
using models::PageBlockKind;
using page_blocks::EquationEditor;

// Names the environment flag that switches the test on and the check that runs it. X11Check does
// the rest on top of the database fixture.
class X11Equation : public test::X11Check<RepoSectionTest> {
protected:
    QString flag() const override { return QStringLiteral("TAVRIN_X11_EQUATION"); }
    QString check() const override { return QStringLiteral("page_blocks_x11_equation"); }
    void SetUp() override
    {
        X11Check::SetUp();
        if (!ready())
            return;
    }
    static void xdotool(const QStringList& args) { test::xdotool(args); }
};

// The longest run of light pixels on one row of the image, and that row.
std::pair<int, int> longestLightRun(const QImage& image)
{
    // An image with no pixel brighter than 120 gives {0, -1}, so a caller has to look at the
    // length before it trusts the row.
    int best = 0, bestRow = -1;
    for (int y = 0; y < image.height(); ++y) {
        int run = 0;
        for (int x = 0; x < image.width(); ++x) {
            // A dark pixel ends the run, and run starts again at 0 on each row, so a run cannot
            // wrap from one row into the next.
            run = qGray(image.pixel(x, y)) > 120 ? run + 1 : 0;
            // A tie keeps the earlier run, so for a bar two pixels thick the upper row is
            // reported.
            if (run > best) {
                best = run;
                bestRow = y;
            }
        }
    }
    return {best, bestRow};
}

bool lightBetween(const QImage& image, int fromRow, int toRow)
{
    // Rows outside the image are cut off and toRow itself is not looked at. A range that is empty
    // after that, such as 0 to -1, gives false.
    for (int y = std::max(0, fromRow); y < std::min(image.height(), toRow); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) > 120)
                return true;
    return false;
}

TEST_F(X11Equation, ATypedFractionIsLaidOutAndStored)
{
    models::PageBlock eq;
    eq.id = QStringLiteral("E");
    eq.kind = PageBlockKind::equation;
    open({eq});
    host->setGeometry(100, 100, 600, 700);
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host));
    auto* editor = qobject_cast<EquationEditor*>(section->card(QStringLiteral("E"))->editor());
    ASSERT_TRUE(editor);
    QTextEdit* field = editor->sourceField()->editor();
    // The X server's pointer moves in screen coordinates, so the middle of the field is mapped to
    // the screen first.
    const QPoint at = field->mapToGlobal(QPoint(field->width() / 2, field->height() / 2));
    // The click gives the field the focus before the typing starts, and the delay spaces the keys
    // 30 milliseconds apart.
    xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "sleep", "0.2", "click", "1", "sleep",
             "0.2", "type", "--delay", "30", "\\frac{a}{b}"});

    // The whole text is compared, so a lost, doubled or added character would keep this from
    // passing.
    ASSERT_TRUE(waitUntil([&] {
        const auto blocks = stored();
        return !blocks.isEmpty() && blocks[0].body == QStringLiteral("\\frac{a}{b}");
    })) << storedText().toStdString();
    // The formula is laid out apart from the storing, so it gets a wait of its own.
    ASSERT_TRUE(waitUntil([&] { return editor->formula()->showsFormula() && editor->formula()->height() > 20; }))
        << editor->formula()->showsFormula() << " " << editor->formula()->height() << " "
        << editor->formula()->result().error.toStdString();
    EXPECT_EQ(repo->undoManager()->state().undoLabel.value_or(QString()), QStringLiteral("Edit page blocks"));
    // Lets the painted formula reach the screen before the picture is taken.
    drainEvents(200);

    page_blocks::FormulaView* formula = editor->formula();
    const QPoint origin = formula->mapToGlobal(QPoint(0, 0));
    // Taken from the screen and not rendered from the widget, so the check covers what the X
    // server really shows.
    const QImage shot = host->screen()
                            ->grabWindow(0, origin.x(), origin.y(), formula->width(), formula->height())
                            .toImage();
    const auto [run, row] = longestLightRun(shot);
    // The fraction bar, with a letter over it and one under it.
    EXPECT_GE(run, 6) << "no bar in the shot";
    // The longest level run is taken to be the bar. A run of 40 pixels or more would be something
    // wider than a bar under single letters.
    EXPECT_LT(run, 40);
    // A margin around the bar keeps its own thickness and soft edges from counting as letters.
    // With the bar on row 20, rows 0 to 17 and rows 23 to the end are searched.
    EXPECT_TRUE(lightBetween(shot, 0, row - 2));
    EXPECT_TRUE(lightBetween(shot, row + 3, shot.height()));
}

} // namespace
} // namespace tavrin::widgets
