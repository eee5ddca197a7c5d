// A card's header dragged onto a drop slot by the X server's own pointer,
// over a real database: run by the page_blocks_x11_drag check under Xvfb,
// which sets TAVRIN_X11_PAGE_BLOCKS; skipped in the offscreen suite.
#include "widgets/inspector/repo_section_fixture.h"
#include "support/x11_tools.h"

#include "widgets/inspector/page_blocks/block_card.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>

namespace tavrin::widgets {
namespace {

using namespace test;
using models::PageBlockKind;

// These tests show a section of block cards in a real window and let a separate xdotool process
// press a card's header, move and let go. Screen points come from the live widgets, so each test
// opens its blocks, shows the host and waits until it is exposed before it calls drag(). The
// outcome is then read from the stored blocks as well as from the section's own selection and drag
// state.
class X11PageBlocks : public test::X11Check<RepoSectionTest> {
protected:
    QString flag() const override { return QStringLiteral("TAVRIN_X11_PAGE_BLOCKS"); }
    QString check() const override { return QStringLiteral("page_blocks_x11_drag"); }
    void SetUp() override
    {
        X11Check::SetUp();
        if (!ready())
            return;
    }
    // Presses at one screen point, moves to the other in steps, lets go.
    static void drag(QPoint from, QPoint to)
    {
        // One xdotool call runs the whole chain, with its sleeps keeping the move, the press and
        // the first step apart in time.
        QStringList args{"mousemove", QString::number(from.x()), QString::number(from.y()), "sleep", "0.2",
                         "mousedown", "1", "sleep", "0.1"};
        // Multiplying before dividing by 6 makes the last step land exactly on the target: a
        // distance of 10 gives offsets 1, 3, 5, 6, 8 and 10.
        for (int step = 1; step <= 6; ++step)
            args << "mousemove" << QString::number(from.x() + (to.x() - from.x()) * step / 6)
                 << QString::number(from.y() + (to.y() - from.y()) * step / 6) << "sleep" << "0.05";
        args << "sleep" << "0.15" << "mouseup" << "1";
        QProcess xdotool;
        xdotool.start(QStringLiteral("xdotool"), args);
        // The sleeps add up to 0.75 s, far below the limit. This wait runs no event loop, so the
        // caller must wait or drain events afterwards for the window to handle the input. A failed
        // assertion here leaves only drag(), not the calling test.
        ASSERT_TRUE(xdotool.waitForFinished(10000));
        ASSERT_EQ(xdotool.exitCode(), 0) << xdotool.readAllStandardError().toStdString();
    }
    static models::PageBlock of(const QString& id, PageBlockKind kind, const QString& title = {})
    {
        models::PageBlock b;
        b.id = id;
        b.kind = kind;
        b.title = title;
        return b;
    }
    static models::PageBlock text(const QString& id) { return of(id, PageBlockKind::text); }
    // Joins the ids of stored() in their order, such as "1 3 2", so a comparison shows what was
    // saved and not what the cards display.
    QString order()
    {
        QStringList ids;
        for (const auto& b : stored())
            ids.append(b.id);
        return ids.join(QLatin1Char(' '));
    }
    // xdotool moves in screen coordinates, hence the mapping to global; the point depends on the
    // header's present size and place.
    QPoint headerPoint(const QString& id)
    {
        auto* header = section->card(id)->header();
        return header->mapToGlobal(QPoint(header->width() / 3, header->height() / 2));
    }
    QPoint slotPoint(const QString& afterId)
    {
        auto* slot = section->slotAfter(afterId);
        return slot->mapToGlobal(QPoint(slot->width() / 2, slot->height() / 2));
    }
};

TEST_F(X11PageBlocks, AHeaderDroppedOnTheSlotUnderTheFirstCardIsStoredThere)
{
    open({text("1"), text("2"), text("3")});
    host->setGeometry(100, 100, 600, 700);
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host));
    drag(headerPoint("3"), slotPoint("1"));

    // The write follows from events still queued when drag() returns, so the order is polled
    // rather than read once.
    ASSERT_TRUE(waitUntil([&] { return order() == "1 3 2"; })) << "stored " << order().toStdString();
    EXPECT_EQ(section->selectedId(), "3");
    EXPECT_FALSE(section->dragging());
    EXPECT_EQ(repo->undoManager()->state().undoLabel.value_or(QString()), "Edit page blocks");
}

// Cards of several kinds, their editors' own widgets under the pointer on
// the way: only a drop slot takes the block.
TEST_F(X11PageBlocks, AHeaderLetGoOverAnotherCardStoresNothingAndOnASlotMovesIt)
{
    models::PageBlock table = of("2", PageBlockKind::table);
    table.cells = {{"Item", "Cost"}, {"Tea", "4"}};
    models::PageBlock chart = of("4", PageBlockKind::chart);
    // The chart draws on the table above by its id, "2".
    chart.sourceId = QStringLiteral("2");
    open({of("1", PageBlockKind::heading, QStringLiteral("Plan")), table, of("3", PageBlockKind::checklist), chart});
    const QString before = storedText();
    host->setGeometry(100, 100, 600, 700);
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host));
    QWidget* body = section->card("2")->editor();
    ASSERT_TRUE(body);
    drag(headerPoint("4"), body->mapToGlobal(body->rect().center()));
    // No change is expected, so there is no condition to wait for; a fixed 300 ms handles the
    // queued input and gives a mistaken write time to show.
    drainEvents(300);
    EXPECT_FALSE(section->dragging());
    EXPECT_EQ(storedText(), before);

    // The same header now goes to a slot, which shows that the first drag failed to store because
    // of its target: 1 2 3 4 becomes 1 4 2 3.
    drag(headerPoint("4"), slotPoint("1"));
    ASSERT_TRUE(waitUntil([&] { return order() == "1 4 2 3"; })) << "stored " << order().toStdString();
    EXPECT_EQ(section->selectedId(), "4");
}

TEST_F(X11PageBlocks, AHeaderDroppedUnderItsOwnCardStoresNothing)
{
    open({text("1"), text("2"), text("3")});
    const QString before = storedText();
    host->setGeometry(100, 100, 600, 700);
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host));
    // The slot after block 2 is where that block already stands, so the order would stay 1 2 3.
    drag(headerPoint("2"), slotPoint("2"));
    drainEvents(300);
    EXPECT_FALSE(section->dragging());
    EXPECT_EQ(storedText(), before);
    EXPECT_FALSE(repo->undoManager()->state().canUndo);
    // The drag still selected the block.
    EXPECT_EQ(section->selectedId(), "2");
}

} // namespace
} // namespace tavrin::widgets
