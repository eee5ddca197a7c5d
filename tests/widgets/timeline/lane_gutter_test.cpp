/*
 * Drives the lane gutter with synthetic mouse, key and enter events and checks both the widgets
 * and the database behind them. The fixture adds two lanes to the starting one, and a click on the
 * chevron opens the gutter, which has no tiles while collapsed. Edits go from a tile through the
 * repository to the store, and the result comes back to the tile as the canvas rebuilds. Stored
 * results are therefore waited for, and the tests call settle() before reading what the widgets
 * show.
 */
#include "widgets/timeline/chrome_fixture.h"

#include "state/online/cospaces.h"
#include "state/workspace/timeline_chrome_state.h"
#include "widgets/timeline/lane_gutter.h"
#include "widgets/timeline/lane_header_tile.h"

#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

namespace tavrin::widgets {
namespace {

QString q(const char* s) { return QString::fromUtf8(s); }

// Holds three lanes, "default", "a" and "b", in that order from the top.
class LaneGutterTest : public test::ChromeCanvasTest {
protected:
    void SetUp() override
    {
        // The base class must run first, since it makes the canvas and chrome that settle()
        // refreshes once the lanes are in.
        ChromeCanvasTest::SetUp();
        // Beside the lane every store starts with.
        lane(q("a"), 1);
        lane(q("b"), 2);
        settle();
    }
    TrackHeaderGutter* body() { return chrome.gutterBody; }
    void expand()
    {
        // The click toggles, so a second call collapses the gutter again.
        QTest::mouseClick(chrome.gutterHeader, Qt::LeftButton, Qt::NoModifier,
                          chrome.gutterHeader->chevronCenter().toPoint());
        settle();
    }
    std::optional<data::Track> track(const QString& id)
    {
        // Reads the database and not the tiles, so it proves that a change was stored. A lane that
        // is gone gives no value, so callers that dereference the result need the lane to exist.
        for (const data::Track& t : wait(db->getAllTracks())) {
            if (t.id == id)
                return t;
        }
        return std::nullopt;
    }
    TrackHeaderTile* tile(const QString& id) { return body()->tile(id); }
    void edit(TrackHeaderTile* t)
    {
        QTest::mouseDClick(t, Qt::LeftButton, Qt::NoModifier, t->nameRect().center().toPoint());
        // A failed assertion here leaves only this helper; the calling test carries on.
        ASSERT_TRUE(t->editing());
    }
};

TEST_F(LaneGutterTest, StartsCollapsedAndTheChevronShowsOneTilePerBandAndTheAddRow)
{
    EXPECT_EQ(canvas->frame().gutterWidth, 22);
    EXPECT_TRUE(chrome.gutterHeader->collapsed());
    EXPECT_EQ(chrome.gutterHeader->chevronToolTip(), q("Show lane names"));
    EXPECT_TRUE(body()->tiles().isEmpty());
    // isHidden() reads the button's own flag. The fixture does not show its window, so isVisible()
    // would be no use for telling the two states apart.
    EXPECT_TRUE(body()->addButton()->isHidden());

    expand();
    EXPECT_FALSE(container().read(state::trackGutterCollapsedProvider));
    EXPECT_EQ(canvas->frame().gutterWidth, 116);
    EXPECT_EQ(chrome.gutterHeader->chevronToolTip(), q("Collapse lane names"));
    const QList<TrackHeaderTile*> tiles = body()->tiles();
    ASSERT_EQ(tiles.size(), 3);
    // Tiles stack without gaps at 0, 58 and 116, which puts the add row at 3 * 58 = 174.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(tiles[i]->geometry(), QRect(0, 58 * i, 116, 58)) << i;
    EXPECT_EQ(tiles[0]->laneId(), q("default"));
    EXPECT_EQ(tiles[1]->laneId(), q("a"));
    EXPECT_EQ(tiles[1]->objectName(), q("lane:a"));
    EXPECT_FALSE(body()->addButton()->isHidden());
    EXPECT_EQ(body()->addButton()->geometry(), QRect(0, 174, 116, 34));

    // Tapping the chevron again collapses it.
    expand();
    EXPECT_TRUE(container().read(state::trackGutterCollapsedProvider));
    EXPECT_TRUE(body()->tiles().isEmpty());
}

TEST_F(LaneGutterTest, EnterCommitsATrimmedNewNameAndNothingElse)
{
    expand();
    struct Case {
        const char* typed;
        const char* stored;
    } cases[] = {
        {"  Deep work  ", "Deep work"},
        {"   ", "Deep work"},       // blank: no write, the old name comes back
        {"Deep work", "Deep work"}, // unchanged
        {"", "Deep work"},
    };
    // The cases build on each other: the first stores "Deep work" and the others must leave it as
    // it is.
    for (const Case& c : cases) {
        TrackHeaderTile* t = tile(q("a"));
        edit(t);
        t->field()->setText(q(c.typed));
        QTest::keyClick(t->field(), Qt::Key_Return);
        EXPECT_FALSE(t->editing());
        // For the cases that write nothing this holds at once. The settle() that follows gives a
        // stray write time to reach the tile before its texts are checked.
        ASSERT_TRUE(test::waitUntil([&] { return track(q("a"))->name == q(c.stored); })) << c.typed;
        settle();
        EXPECT_EQ(tile(q("a"))->editText(), q(c.stored)) << c.typed;
        EXPECT_EQ(tile(q("a"))->name(), q(c.stored)) << c.typed;
    }
}

TEST_F(LaneGutterTest, APressOutsideCommitsAndTypingSurvivesARenameFromElsewhere)
{
    expand();
    TrackHeaderTile* t = tile(q("b"));
    edit(t);
    t->field()->setText(q("Errands"));
    // Renames the lane through the repository while the field is open. The tile's name has to
    // follow the store without touching the typed text.
    wait(repo->renameTrack(q("b"), q("Renamed over MCP")));
    settle();
    EXPECT_EQ(t->name(), q("Renamed over MCP"));
    EXPECT_EQ(t->editText(), q("Errands")); // the user's typing stays

    // The point is far right of the 116 px gutter, so the press lands outside the tile. The typed
    // name then replaces the one stored in between.
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(700, 500));
    EXPECT_FALSE(t->editing());
    ASSERT_TRUE(test::waitUntil([&] { return track(q("b"))->name == q("Errands"); }));

    // Not editing, the field follows the stored name.
    wait(repo->renameTrack(q("default"), q("Later")));
    settle();
    EXPECT_EQ(tile(q("default"))->editText(), q("Later"));
}

TEST_F(LaneGutterTest, OnlyAnEmptyLaneIsDeletedTrashedTasksNotCounting)
{
    expand();
    auto gone = put(q("gone"), at(9), at(10), q("a"));
    // The task is stored a second time as deleted, so lane "a" holds nothing but trash while "b"
    // has a live task.
    gone.deleted = true;
    put(gone);
    put(q("soon"), at(11), at(12), q("b"));

    // The close button shows while the pointer is over the tile; a tap on it deletes.
    TrackHeaderTile* a = tile(q("a"));
    EXPECT_FALSE(a->closeShown());
    // The enter event is sent by hand because no real pointer moves here, and the button must be
    // showing before it is clicked.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(a, &enter);
    ASSERT_TRUE(a->closeShown());
    QTest::mouseClick(a, Qt::LeftButton, Qt::NoModifier, a->closeRect().center().toPoint());
    ASSERT_TRUE(test::waitUntil([&] { return !track(q("a")); }));
    settle();
    EXPECT_EQ(body()->tile(q("a")), nullptr);

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(tile(q("b")), &enter);
    QCoreApplication::sendEvent(tile(q("b")), &leave);
    EXPECT_FALSE(tile(q("b"))->closeShown());
    // Called directly, because the close button is hidden again after the leave event. The lane
    // must refuse even so.
    tile(q("b"))->deleteLane();
    QLabel* notice = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        // Looked up on every poll, as the notice may not exist until the refusal comes through.
        notice = window->findChild<QLabel*>(q("TimedNotice"));
        return notice && !notice->isHidden();
    }));
    EXPECT_EQ(notice->text(), q("Move or delete this lane's tasks first"));
    EXPECT_EQ(notice->textFormat(), Qt::PlainText);
    auto* timer = notice->findChild<QTimer*>();
    ASSERT_NE(timer, nullptr);
    // The range fits a four-second timer started less than 200 ms ago. A stopped timer reports -1
    // and fails here.
    EXPECT_GT(timer->remainingTime(), 3800);
    EXPECT_LE(timer->remainingTime(), 4000);
    EXPECT_TRUE(track(q("b")));
}

TEST_F(LaneGutterTest, AddLaneTwiceGivesConsecutiveNumbersAndALongNameTakesTwoLines)
{
    expand();
    AddTrackButton* add = body()->addButton();
    // Takes the number after "Lane ", so "Lane 4" gives 4, and sorts by value so that 10 comes
    // after 9 and the last entry is the highest.
    const auto laneNumbers = [&] {
        QList<int> numbers;
        for (const data::Track& t : wait(db->getAllTracks())) {
            if (t.name.startsWith(q("Lane ")))
                numbers.append(t.name.mid(5).toInt());
        }
        std::sort(numbers.begin(), numbers.end());
        return numbers;
    };
    const QList<int> before = laneNumbers();
    ASSERT_EQ(wait(db->getAllTracks()).size(), 3);
    QTest::mouseClick(add, Qt::LeftButton);
    // Waiting for each lane to be stored shows that one click adds exactly one.
    ASSERT_TRUE(test::waitUntil([&] { return wait(db->getAllTracks()).size() == 4; }));
    QTest::mouseClick(add, Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return wait(db->getAllTracks()).size() == 5; }));
    const QList<int> numbers = laneNumbers();
    ASSERT_EQ(numbers.size(), before.size() + 2);
    // With no numbered lanes before, the new ones must be 1 and 2; if the highest was 3, they must
    // be 4 and 5.
    EXPECT_EQ(numbers[numbers.size() - 2], (before.isEmpty() ? 0 : before.last()) + 1);
    EXPECT_EQ(numbers.last(), numbers[numbers.size() - 2] + 1);
    settle();
    EXPECT_EQ(body()->tiles().size(), 5);
    EXPECT_EQ(body()->addButton()->geometry().top(), 5 * 58);

    // One name is a single unbroken word and the other has many spaces, so both kinds of line
    // break are tried.
    wait(repo->renameTrack(q("default"), QString(300, QLatin1Char('w'))));
    wait(repo->renameTrack(q("b"), q("Deep work and the long slow thinking it needs, every morning before noon")));
    settle();
    for (const char* id : {"b", "default"}) {
        const QStringList lines = tile(q(id))->nameLines();
        ASSERT_EQ(lines.size(), 2) << id;
        EXPECT_TRUE(lines[1].endsWith(QChar(0x2026))) << id;
        // Measures with the font the names are laid out in; the half pixel allows for fractional
        // text widths.
        const QFontMetricsF fm(laneNameFont());
        for (const QString& line : lines)
            EXPECT_LE(fm.horizontalAdvance(line), tile(q(id))->nameRect().width() + 0.5) << id;
    }
    // A name that fits stays on one line and gets no ellipsis.
    EXPECT_EQ(elideToLines(q("Deep work"), laneNameFont(), 96, 2), QStringList{q("Deep work")});
}

class SharedLaneGutterTest : public LaneGutterTest {
protected:
    // The fixture asks for these while building its scope in SetUp(), so the mode is already on
    // when the chrome is installed.
    std::vector<Override> extraOverrides() override { return {state::inClanModeProvider.overrideWithValue(true)}; }
};

TEST_F(SharedLaneGutterTest, HasNoAddRow)
{
    expand();
    // Hands the gutter a single band directly. The one tile shows that the gutter is expanded, so
    // the missing add row is not just the collapsed state.
    body()->setBands(TrackBands::compute({test::RepoTest::lane(q("x"), 0)}, 58));
    EXPECT_EQ(body()->tiles().size(), 1);
    EXPECT_TRUE(body()->addButton()->isHidden());
}

} // namespace
} // namespace tavrin::widgets
