/*
 * Checks how cards, groups, connections and page layouts on boards are edited, and which edits can
 * be undone. Cards are mostly set up by writing rows directly, stamped 07:00, so that an edit made
 * at the clock's 08:00 shows in updatedAt and the setup adds no undo step. Duplicating, resizing,
 * rotating, moving, grouping, locking and changing a layout each record a step, while adding,
 * text, colour, stacking order and connections record none. Stacking order and free spots are
 * worked out per board, where an absent blockId is a board of its own.
 */
#include "repository_fixture.h"

#include "models/board/board_layout.h"
#include "models/board/board_rules.h"
#include "models/tasks/task_block_x.h"
#include "platform/base/errors.h"
#include "state/repository/task_repository_moodboard.h"

#include <cmath>
#include <limits>
#include <numbers>

using namespace tavrin;
using namespace tavrin::state;
using tavrin::test::RepoTest;
using models::BoardItemKind;
using models::CanvasPoint;

namespace {

constexpr double kPi = std::numbers::pi;

class MoodboardTest : public RepoTest {
protected:
    // A card written straight to the table.
    data::BoardItem card(const QString& id, double x, double y, qint64 z = 1,
                         std::optional<QString> board = std::nullopt, double w = 100, double h = 100)
    {
        // Fields not set here keep their defaults, so a card starts unlocked, ungrouped and not
        // turned. The returned copy matches the stored row and can serve later as the expected
        // state after an undo.
        data::BoardItem c;
        c.id = id;
        c.blockId = board;
        c.kind = QStringLiteral("note");
        c.x = x;
        c.y = y;
        c.width = w;
        c.height = h;
        c.z = z;
        c.createdAt = at(7);
        c.updatedAt = at(7);
        wait(db->upsertBoardItem(c.toCompanion()));
        return c;
    }

    // The id must name a stored card, since the result is dereferenced without a check. Tests for
    // absent cards ask db directly.
    data::BoardItem item(const QString& id) { return *wait(db->getBoardItem(id)); }

    // Gives the stacking positions in the order of the ids asked for, not in stacking order, so an
    // expected list reads card by card.
    QList<qint64> zs(const QStringList& ids)
    {
        QList<qint64> out;
        for (const auto& id : ids)
            out.append(item(id).z);
        return out;
    }
};

TEST_F(MoodboardTest, NewCardsTakeTheNextFreeSpotAndTheTop)
{
    // On an empty board the card takes exactly the point asked for, and its position in the stack
    // starts at 1.
    const auto first = wait(repo->addBoardItem(std::nullopt, BoardItemKind::note, {40, 50}, "Hi", "Label"));
    EXPECT_EQ(first.x, 40);
    EXPECT_EQ(first.y, 50);
    EXPECT_EQ(first.width, 220);
    EXPECT_EQ(first.height, 140);
    EXPECT_EQ(first.z, 1);
    EXPECT_EQ(first.kind, QStringLiteral("note"));
    EXPECT_EQ(first.content, QStringLiteral("Hi"));
    EXPECT_FALSE(first.blockId);
    EXPECT_EQ(item(first.id), first);

    // 220 x 140 on top of the first: 28-unit steps until y reaches 190.
    const auto second = wait(repo->addBoardItem(std::nullopt, BoardItemKind::note, {40, 50}));
    // The first card spans y 50 to 190. Four steps give y = 162, which still overlaps, and the
    // fifth gives 190, where the cards merely touch. At x = 180 they still overlap sideways, so
    // being clear in one direction is enough.
    EXPECT_EQ(second.x, 40 + 5 * 28);
    EXPECT_EQ(second.y, 50 + 5 * 28);
    EXPECT_EQ(second.z, 2);

    // Another board is empty.
    put("t", at(9), at(10));
    // The same point is free here and z starts at 1 again, because cards of another board count
    // neither as obstacles nor for the top. The width differs from a note's since default sizes
    // depend on the kind.
    const auto own = wait(repo->addBoardItem(QStringLiteral("t"), BoardItemKind::image, {40, 50}));
    EXPECT_EQ(own.x, 40);
    EXPECT_EQ(own.z, 1);
    EXPECT_EQ(own.width, 280);
    EXPECT_EQ(undo->undoCount(), 0);

    // A position that is not a number is refused, as no overlap or bounds comparison with it could
    // hold.
    EXPECT_THROW(wait(repo->addBoardItem(std::nullopt, BoardItemKind::note, {std::nan(""), 0})), InvalidArgument);
}

TEST_F(MoodboardTest, ADuplicateLandsBesideItsOriginalUnlockedAndUngrouped)
{
    // The original gets a value in each field whose fate matters: the lock and group must be
    // dropped by the copy, the colour and angle must be kept.
    auto source = card("a", 100, 100, 3);
    source.locked = true;
    source.groupId = "g";
    source.colorValue = 0xFF00FF00;
    source.angle = 1.5;
    wait(db->upsertBoardItem(source.toCompanion()));

    const auto copy = wait(repo->duplicateBoardItem("a"));
    ASSERT_TRUE(copy);
    // The copy is offset by 24 both ways. That spot still overlaps the original, which spans 100
    // to 200, so the original does not count as taking it. The z of 4 is one above the highest
    // card, here the original at 3.
    EXPECT_EQ(copy->x, 124);
    EXPECT_EQ(copy->y, 124);
    EXPECT_EQ(copy->z, 4);
    EXPECT_FALSE(copy->locked);
    EXPECT_FALSE(copy->groupId);
    EXPECT_EQ(copy->colorValue, source.colorValue);
    EXPECT_EQ(copy->angle, 1.5);
    EXPECT_EQ(copy->createdAt, at(8));
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Duplicate card"));

    // A spot taken by another card pushes the copy on.
    card("b", 124, 124, 5);
    const auto pushed = wait(repo->duplicateBoardItem("a"));
    // The first copy and b both span 124 to 224. Three steps of 28 give 208, still inside, and the
    // fourth gives 236, which is clear.
    EXPECT_EQ(pushed->x, 124 + 4 * 28);

    // Undo takes the copy away with the connection it gained meanwhile.
    wait(repo->connectBoardItems("a", pushed->id));
    wait(undo->undo());
    EXPECT_FALSE(wait(db->getBoardItem(pushed->id)));
    EXPECT_TRUE(wait(db->getBoardConnections()).isEmpty());
    wait(undo->redo());
    // Redo restores the copy with the same id, place and stamps, not as a newly made card.
    EXPECT_EQ(item(pushed->id), *pushed);

    // An unknown id gives an empty result and does not throw.
    EXPECT_FALSE(wait(repo->duplicateBoardItem("missing")));
}

TEST_F(MoodboardTest, ResizingKeepsTheMinimumAndTheCentreOfATurnedCard)
{
    card("upright", 10, 20);
    // The size asked for is below the minimum for an image, so each side is raised on its own, to
    // 64 and 48. An upright card keeps its top left corner.
    wait(repo->resizeBoardItem("upright", {10, 10}, BoardItemKind::image));
    auto upright = item("upright");
    EXPECT_EQ(upright.width, 64);
    EXPECT_EQ(upright.height, 48);
    EXPECT_EQ(upright.x, 10);
    EXPECT_EQ(upright.y, 20);
    EXPECT_EQ(upright.updatedAt, at(8));
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Resize card"));

    auto turned = card("turned", 0, 0);
    turned.angle = kPi / 4;
    wait(db->upsertBoardItem(turned.toCompanion()));
    // The height of 50 is raised to 64, the minimum for a note. A turned card keeps its centre at
    // 50, 50 instead of its corner, so x becomes 50 - 100 = -50 and y becomes 50 - 32 = 18.
    wait(repo->resizeBoardItem("turned", {200, 50}, BoardItemKind::note));
    const auto t = item("turned");
    EXPECT_EQ(t.width, 200);
    EXPECT_EQ(t.height, 64);
    EXPECT_EQ(t.x + t.width / 2, 50);
    EXPECT_EQ(t.y + t.height / 2, 50);

    wait(undo->undo());
    // One undo has to restore position as well as size, since resizing a turned card changes both.
    EXPECT_EQ(item("turned"), turned);
    const auto steps = undo->undoCount();
    // Resizing a card that does not exist must not leave an empty step for the user to undo.
    wait(repo->resizeBoardItem("missing", {300, 300}, BoardItemKind::note));
    EXPECT_EQ(undo->undoCount(), steps);
    EXPECT_THROW(wait(repo->resizeBoardItem("upright", {std::numeric_limits<double>::infinity(), 1},
                                            BoardItemKind::note)),
                 InvalidArgument);
}

TEST_F(MoodboardTest, AnglesAreKeptWithinOneTurn)
{
    struct Case {
        double given;
        double stored;
    };
    // Negative angles and whole extra turns are brought into the range from 0 up to a full turn:
    // -90 degrees becomes 270, and 5 pi becomes pi. Angles a tiny amount from either end of the
    // range are stored as exactly 0, so a nearly straight card counts as upright.
    const QList<Case> cases = {
        {-kPi / 2, 3 * kPi / 2}, {2 * kPi, 0}, {2 * kPi - 0.0000005, 0}, {0.0000005, 0},
        {5 * kPi, kPi},          {kPi / 3, kPi / 3},
    };
    card("c", 0, 0);
    for (const auto& c : cases) {
        wait(repo->rotateBoardItem("c", c.given));
        EXPECT_NEAR(item("c").angle, c.stored, 1e-12) << c.given;
    }
    // The last case left pi / 3 stored. It is compared exactly, because an angle already in range
    // must be kept without rounding. Adding a case after it would break this line.
    EXPECT_EQ(item("c").angle, kPi / 3);
    wait(repo->rotateBoardItem("c", -kPi / 2));
    EXPECT_DOUBLE_EQ(item("c").angle, 3 * kPi / 2);
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Rotate card"));
    EXPECT_THROW(wait(repo->rotateBoardItem("c", std::nan(""))), InvalidArgument);
}

TEST_F(MoodboardTest, MovesAreOneStepUnderTheCallersLabel)
{
    const auto a = card("a", 0, 0);
    const auto b = card("b", 200, 0);
    wait(repo->moveBoardItem("a", {5, 6}));
    EXPECT_EQ(item("a").x, 5);
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Move card"));

    // The unknown id is skipped and does not stop the other two from moving.
    QHash<QString, CanvasPoint> moves;
    moves.insert("a", {50, 60});
    moves.insert("b", {70, 80});
    moves.insert("missing", {1, 1});
    wait(repo->moveBoardItems(moves, QStringLiteral("Move 2 items")));
    EXPECT_EQ(item("b").y, 80);
    EXPECT_EQ(undo->undoCount(), 2);
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Move 2 items"));
    // An empty set of moves records no step, even though a label was given.
    wait(repo->moveBoardItems({}, QStringLiteral("Nothing")));
    EXPECT_EQ(undo->undoCount(), 2);

    // The first undo takes back both cards together. Card a returns to x = 5, where the single
    // move had left it, and needs a second undo to reach its original row.
    wait(undo->undo());
    EXPECT_EQ(item("a").x, 5);
    EXPECT_EQ(item("b"), b);
    wait(undo->undo());
    EXPECT_EQ(item("a"), a);
}

TEST_F(MoodboardTest, GroupsFormAndDissolveWhole)
{
    card("a", 0, 0);
    card("b", 0, 0);
    card("c", 0, 0);
    card("other", 0, 0, 1, QStringLiteral("task"));
    // A group needs two different ids, so naming the same card twice is no better than naming it
    // once.
    EXPECT_FALSE(wait(repo->groupBoardItems({"a"})));
    EXPECT_FALSE(wait(repo->groupBoardItems({"a", "a"})));
    EXPECT_EQ(undo->undoCount(), 0);

    // The count is taken over the ids, not the cards found: two different ids are enough even
    // though one names no card, and a ends up grouped alone.
    const auto lone = wait(repo->groupBoardItems({"a", "missing"}));
    ASSERT_TRUE(lone);
    EXPECT_EQ(item("a").groupId, *lone);
    // Card a leaves its earlier group for the new one. A group may also span boards, as other sits
    // on a different one.
    const auto group = wait(repo->groupBoardItems({"a", "b", "c", "other"}));
    ASSERT_TRUE(group);
    EXPECT_NE(*group, *lone);
    EXPECT_EQ(item("other").groupId, *group);
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Group cards"));

    // One named member dissolves the whole group on the first card's board;
    // the member on another board keeps it.
    wait(repo->ungroupBoardItems({"b"}));
    for (const char* id : {"a", "b", "c"})
        EXPECT_FALSE(item(QString::fromLatin1(id)).groupId) << id;
    EXPECT_EQ(item("other").groupId, *group);
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Ungroup cards"));

    const auto steps = undo->undoCount();
    // Neither call records a step: the first list opens with an id that names no card, and a is no
    // longer in a group.
    wait(repo->ungroupBoardItems({"missing", "other"}));
    wait(repo->ungroupBoardItems({"a"}));
    EXPECT_EQ(undo->undoCount(), steps);
    // Card c was never named in the ungrouping, yet it gets its group back, because the step
    // covers the members it changed and not just the ids passed in.
    wait(undo->undo());
    EXPECT_EQ(item("c").groupId, *group);
}

TEST_F(MoodboardTest, LockColourAndText)
{
    const auto a = card("a", 0, 0);
    wait(repo->setBoardItemLocked("a", true));
    EXPECT_TRUE(item("a").locked);
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Lock card"));
    wait(repo->setBoardItemLocked("a", false));
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Unlock card"));

    wait(repo->setBoardItemColor("a", 0xFF123456));
    wait(repo->setBoardItemText("a", QStringLiteral("Body")));
    // An absent content leaves the stored text alone, so the label can be set without losing
    // "Body".
    wait(repo->setBoardItemText("a", std::nullopt, QStringLiteral("Tag")));
    auto c = item("a");
    EXPECT_EQ(c.colorValue, 0xFF123456);
    EXPECT_EQ(c.content, QStringLiteral("Body"));
    EXPECT_EQ(c.label, QStringLiteral("Tag"));
    // For colour an absent value means "clear it", unlike for text, where it means "keep it".
    wait(repo->setBoardItemColor("a", std::nullopt));
    EXPECT_FALSE(item("a").colorValue);
    // The two steps are the lock and the unlock. The colour and text edits between and after them
    // add none.
    EXPECT_EQ(undo->undoCount(), 2);

    // Undoing the lock writes back what the two steps changed; the text
    // written since without a step stays.
    wait(undo->undo());
    wait(undo->undo());
    // Starting from the original card means updatedAt must return to 07:00 as well, while the two
    // text fields stay as written.
    auto expected = a;
    expected.content = QStringLiteral("Body");
    expected.label = QStringLiteral("Tag");
    EXPECT_EQ(item("a"), expected);
}

TEST_F(MoodboardTest, SendingToTheBackMakesRoomAtZero)
{
    card("a", 0, 0, 1);
    card("b", 0, 0, 2);
    card("c", 0, 0, 3);
    card("elsewhere", 0, 0, -4, QStringLiteral("task"));
    // The lowest card is at 1, so c can take 0 without moving the others. Sending it back again
    // changes nothing, as it already lies alone at the bottom.
    wait(repo->sendBoardItemToBack("c"));
    EXPECT_EQ(zs({"a", "b", "c"}), (QList<qint64>{1, 2, 0}));
    wait(repo->sendBoardItemToBack("c"));
    EXPECT_EQ(zs({"a", "b", "c"}), (QList<qint64>{1, 2, 0}));
    // Now 0 is taken by c, so the other cards of the board move up by one before b goes there: a
    // goes from 1 to 2 and c from 0 to 1. The card on the other board keeps its -4.
    wait(repo->sendBoardItemToBack("b"));
    EXPECT_EQ(zs({"a", "b", "c"}), (QList<qint64>{2, 0, 1}));
    EXPECT_EQ(item("elsewhere").z, -4);

    // Cards below 0 from elsewhere still end up above the one sent back.
    card("d", 0, 0, -3, QStringLiteral("task"));
    wait(repo->sendBoardItemToBack("d"));
    // The remaining card is at -4 and has to end above 0, so it is raised by 5 to reach 1.
    EXPECT_EQ(zs({"d", "elsewhere"}), (QList<qint64>{0, 1}));
    EXPECT_EQ(undo->undoCount(), 0);
}

TEST_F(MoodboardTest, BringingToTheFrontOnlyWhenNotAloneOnTop)
{
    card("a", 0, 0, 1);
    card("b", 0, 0, 3);
    card("c", 0, 0, 3);
    card("d", 0, 0, 9, QStringLiteral("task"));
    const auto before = item("b");
    // Cards b and c share the top at 3, which leaves their order open, so b goes one higher to 4.
    // The 9 on the other board does not count.
    wait(repo->bringBoardItemToFront("b"));
    EXPECT_EQ(zs({"a", "b", "c"}), (QList<qint64>{1, 4, 3}));
    EXPECT_EQ(item("b").updatedAt, at(8));
    // Once b is alone on top, the call leaves it at 4, so repeated calls do not push the number
    // up.
    wait(repo->bringBoardItemToFront("b"));
    EXPECT_EQ(item("b").z, 4);
    wait(repo->bringBoardItemToFront("a"));
    EXPECT_EQ(item("a").z, 5);
    // Card d is the sole card on its board, hence already on top.
    wait(repo->bringBoardItemToFront("d"));
    EXPECT_EQ(item("d").z, 9);
    EXPECT_NE(item("b"), before);
    EXPECT_EQ(undo->undoCount(), 0);
}

TEST_F(MoodboardTest, ConnectionsJoinTwoCardsOnce)
{
    card("a", 0, 0);
    card("b", 0, 0);
    // A card cannot be connected to itself.
    EXPECT_FALSE(wait(repo->connectBoardItems("a", "a")));
    const auto link = wait(repo->connectBoardItems("b", "a", QStringLiteral("why")));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->style, QStringLiteral("bezier"));
    EXPECT_EQ(link->label, QStringLiteral("why"));
    EXPECT_FALSE(link->updatedAt);
    // The existing link runs from b to a. It rules out a second one in either direction, since a
    // pair is the same pair whichever end comes first.
    EXPECT_FALSE(wait(repo->connectBoardItems("a", "b")));
    EXPECT_FALSE(wait(repo->connectBoardItems("b", "a")));

    wait(repo->setConnectionStyle(link->id, models::BoardConnectionStyle::elbow));
    wait(repo->setConnectionLabel(link->id, QStringLiteral("because")));
    wait(repo->setConnectionColor(link->id, 0xFFABCDEF));
    auto stored = wait(db->getBoardConnections());
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].style, QStringLiteral("elbow"));
    EXPECT_EQ(stored[0].label, QStringLiteral("because"));
    EXPECT_EQ(stored[0].colorValue, 0xFFABCDEF);
    // The three setters write their own column and leave the stamp empty, as it was on creation.
    EXPECT_FALSE(stored[0].updatedAt);

    // Deleting a card takes its connections with it.
    wait(repo->deleteBoardItem("a"));
    EXPECT_TRUE(wait(db->getBoardConnections()).isEmpty());
    EXPECT_EQ(undo->undoCount(), 0);
}

TEST_F(MoodboardTest, BoardLayoutsTouchOnlyTheNamedPart)
{
    put("t", at(9), at(10));
    // This row belongs to t through rootTaskId. It must come out unchanged, because a layout is
    // written to the named row alone.
    auto part = block("t2", at(11), at(12));
    part.rootTaskId = "t";
    put(part);

    models::ContentFrame frame;
    frame.hidden = true;
    wait(repo->setBoardFrame("t", frame));
    EXPECT_EQ(models::TaskBlockX::boardLayout(*row("t")).frame, frame);
    EXPECT_EQ(row("t")->updatedAt, at(8));
    EXPECT_EQ(row("t2"), part);
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Board pages"));

    // The layout is read back first so that it carries the hidden frame along. Setting a layout
    // replaces it whole, and starting from an empty one would lose the frame.
    models::BoardLayout layout = models::TaskBlockX::boardLayout(*row("t"));
    layout.backgroundColor = 0xFF000000;
    wait(repo->setBoardLayout("t", layout));
    EXPECT_EQ(models::TaskBlockX::boardLayout(*row("t")), layout);
    // Back to the default frame with nothing else: the column is cleared.
    wait(repo->setBoardLayout("t", models::BoardLayout{}));
    EXPECT_FALSE(row("t")->boardFrameJson);
    wait(repo->setBoardFrame("missing", frame));
    // The three steps are the frame, the layout with a background and the cleared layout. The
    // unknown id adds none.
    EXPECT_EQ(undo->undoCount(), 3);
}

TEST_F(MoodboardTest, AnEditedLayoutChangesTheLayoutAsStoredWhenTheEditRuns)
{
    put("t", at(9), at(10));
    models::Artboard first;
    first.id = QStringLiteral("p1");
    models::BoardLayout layout;
    layout.artboards = {first};
    wait(repo->setBoardLayout("t", layout));

    // A second page is written while the move is on its way: the move
    // changes the layout as it is then, so the page stays.
    models::Artboard second;
    second.id = QStringLiteral("p2");
    second.position = {0, 900};
    layout.artboards.append(second);
    // This write is started but not waited for, so the edit that follows is requested while it may
    // still be under way.
    auto adding = repo->setBoardLayout("t", layout);
    // The function receives the layout stored when the edit runs and returns a changed copy. A
    // caller that passed a layout read earlier would write back a single page and lose p2.
    wait(repo->editBoardLayout("t", [](const models::BoardLayout& stored) {
        models::BoardLayout out = stored;
        for (models::Artboard& page : out.artboards)
            if (page.id == QStringLiteral("p1"))
                page.position = {80, 40};
        return out;
    }));
    // Waiting here makes sure both writes are finished before the row is read, and that a failure
    // of the first would surface.
    wait(std::move(adding));

    const auto pages = models::TaskBlockX::boardLayout(*row("t")).artboards;
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(pages[0].position, (CanvasPoint{80, 40}));
    EXPECT_EQ(pages[1], second);
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Board pages"));
    wait(undo->undo());
    // Undo takes back the edit alone: p1 returns to its default position.
    EXPECT_EQ(models::TaskBlockX::boardLayout(*row("t")).artboards[0].position, (CanvasPoint{0, 0}));

    const int steps = undo->undoCount();
    // For an unknown id the edit records nothing, even though a function was supplied.
    wait(repo->editBoardLayout("missing", [](const models::BoardLayout& stored) { return stored; }));
    EXPECT_EQ(undo->undoCount(), steps);
}

} // namespace
