// The dashboard tiles that edit: the daily note and its list, the pin board,
// the habits tile and its grid, the quotes tile and dialog, over a real
// store at the fixture's clock (Monday 10 March 2025, 08:00).
#include "widgets/app_scope_fixture.h"
#include "widgets/picking_date.h"

#include "data/tables.h"
#include "models/tasks/task_records.h"
#include "platform/base/quit_steps.h"
#include "state/workspace/task_streams.h"
#include "support/test_env.h"
#include "theme/tavrix_colors.h"
#include "widgets/common/sheets.h"
#include "widgets/controls/date_time_pickers.h"
#include "widgets/hero/daily_note_tile.h"
#include "widgets/hero/habits_tile.h"
#include "widgets/hero/hero_panel.h"
#include "widgets/hero/pin_board.h"
#include "widgets/hero/quote_tile.h"
#include "widgets/hero/quotes_dialog.h"
#include "state/settings/quote_provider.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTest>
#include <QWheelEvent>

#include <cmath>

#include <gtest/gtest.h>

namespace tavrin::widgets {
namespace {

using models::HabitDay;

// The expected texts hold characters such as the middle dot and the long dash, so literals are
// decoded as UTF-8; read byte by byte as Latin-1, each would turn into several characters and no
// comparison would match.
QString s(const char* text) { return QString::fromUtf8(text); }

using test::PickingDate;

// Stored changes reach the widgets through the event loop. A test that expects something to happen
// therefore polls with waitUntil, while one that expects nothing to happen runs drainEvents for a
// set time first; checking at once would pass before the unwanted change had a chance to arrive.
class HeroEditingTilesTest : public test::AppScopeTest {
protected:
    // Qt hides a widget when its parent changes, so show() has to come after setParent(). From
    // then on host owns the widget, and a test deletes it by hand when the deletion is part of
    // what it checks or it is done with it early.
    template <typename W>
    W* shown(W* widget)
    {
        widget->setParent(host);
        widget->show();
        host->show();
        return widget;
    }
    // Returns once the tile has read its data and has a label, so a test can type straight away
    // without the first load replacing its text.
    DailyNoteTile* noteTile()
    {
        auto* tile = shown(new DailyNoteTile);
        EXPECT_TRUE(test::waitUntil([&] { return tile->pulls() > 0 && !tile->label().isEmpty(); }));
        return tile;
    }
    std::optional<data::DailyNote> note(const DateTime& day) { return wait(db->getDailyNote(day)); }
    QString noteText(const DateTime& day)
    {
        const auto row = note(day);
        return row ? row->description : s("<none>");
    }
    static DateTime today() { return DateTime::local(2025, 3, 10); }
    void type(QWidget* field, const QString& text)
    {
        field->setFocus();
        QTest::keyClicks(field, text);
    }
    QList<data::Pin> pins() { return wait(db->getAllPins()); }
};

// ---- the daily note ----

TEST_F(HeroEditingTilesTest, TheDayLabelCountsCalendarDays)
{
    // The afternoon hour matters. Midnight of 5 March is only 8.5 hours ahead and midnight of 3
    // March is 39.5 hours back, so counting elapsed hours could miss the day names, while
    // comparing calendar dates gives Tomorrow and Yesterday. Two days back the label already falls
    // to the full date with its year, even within the same year.
    const DateTime now = DateTime::local(2026, 3, 4, 15, 30);
    struct Case {
        DateTime day;
        const char* label;
    };
    const Case cases[] = {
        {DateTime::local(2026, 3, 4), "Today · Mar 4"},     {DateTime::local(2026, 3, 3), "Yesterday · Mar 3"},
        {DateTime::local(2026, 3, 5), "Tomorrow · Mar 5"}, {DateTime::local(2026, 3, 2), "Mar 2, 2026"},
        {DateTime::local(2025, 3, 4), "Mar 4, 2025"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DailyNoteTile::dayLabel(c.day, now), s(c.label)) << c.label;
}

TEST_F(HeroEditingTilesTest, TheStoredListIsReadElementByElement)
{
    struct Case {
        const char* json;
        QStringList texts;
    };
    // A top-level object and text that does not parse both give an empty list. In the mixed array
    // the number, the plain string and the object without an id are skipped one at a time, so a
    // bad element costs only itself and milk and eggs survive in their order.
    const Case cases[] = {
        {"", {}},
        {"{\"id\":\"a\",\"text\":\"x\",\"done\":false}", {}},
        {"not json", {}},
        {"[1, \"two\", {\"id\":\"a\",\"text\":\"milk\",\"done\":true}, {\"text\":\"no id\"}, "
         "{\"id\":\"b\",\"text\":\"eggs\",\"done\":false}]",
         {s("milk"), s("eggs")}},
    };
    for (const Case& c : cases) {
        QStringList texts;
        for (const auto& item : DailyNoteTile::checklistOf(s(c.json)))
            texts.append(item.text);
        EXPECT_EQ(texts, c.texts) << c.json;
    }
}

TEST_F(HeroEditingTilesTest, KeysWithinTheDelayWriteOnceForTheDayShown)
{
    DailyNoteTile* tile = noteTile();
    EXPECT_EQ(tile->label(), s("Today · Mar 10"));
    EXPECT_FALSE(tile->hit(s("today"))) << "no way back to today from today";
    type(tile->field(), s("abc"));
    EXPECT_TRUE(tile->savePending());
    // The save delay has to be longer than these 300 ms for the next check to hold; shortening it
    // in the tile means shortening this wait too.
    test::drainEvents(300);
    EXPECT_FALSE(note(today())) << "nothing before the delay ends";
    ASSERT_TRUE(test::waitUntil([&] { return noteText(today()) == s("abc"); }));
    EXPECT_FALSE(tile->savePending());
    // A pending save counts as work that holds up a quit, so it must be taken off again once the
    // text is stored, or the application would go on waiting for nothing.
    EXPECT_FALSE(quitWorkPending());
}

TEST_F(HeroEditingTilesTest, GoingToAnotherDayWritesTheEarlierDayAtOnce)
{
    DailyNoteTile* tile = noteTile();
    type(tile->field(), s("xy"));
    ASSERT_TRUE(tile->tap(s("after")));
    // The pending save is given up for an immediate write as part of the tap itself, which is why
    // this is checked without a wait. The write must keep the day it was typed for, since the
    // tile's day moves on right after.
    EXPECT_FALSE(tile->savePending());
    ASSERT_TRUE(test::waitUntil([&] { return noteText(today()) == s("xy"); }));
    ASSERT_TRUE(test::waitUntil([&] { return tile->label() == s("Tomorrow · Mar 11"); }));
    EXPECT_EQ(c().read(state::dailyNoteDayProvider), DateTime::local(2025, 3, 11));
    EXPECT_TRUE(test::waitUntil([&] { return tile->field()->toPlainText().isEmpty(); })) << "the next day's empty note";
    // Leaves time for a leftover save to run. If the tile looked up its current day only when
    // saving, xy would land under 11 March here.
    test::drainEvents(700);
    EXPECT_FALSE(note(DateTime::local(2025, 3, 11))) << "nothing to the next day";
    EXPECT_EQ(tile->tooltipOf(s("today")), s("Back to today"));

    // Back with the text unchanged: no write.
    ASSERT_TRUE(tile->tap(s("before")));
    ASSERT_TRUE(test::waitUntil([&] { return tile->field()->toPlainText() == s("xy"); }));
    // The time stamp is the witness for a write that leaves the text the same. The clock moves to
    // 09:00 before the tile leaves the day, so a needless save would show as a changed updatedAt.
    // The date stays 10 March, so today() still names the same row.
    const DateTime stamped = note(today())->updatedAt;
    clock.fixed().set(DateTime::local(2025, 3, 10, 9, 0));
    ASSERT_TRUE(tile->tap(s("before")));
    test::drainEvents(100);
    EXPECT_EQ(note(today())->updatedAt, stamped);
    EXPECT_FALSE(note(DateTime::local(2025, 3, 9)));
}

TEST_F(HeroEditingTilesTest, ALeavingTileAndAQuitStillStoreWhatWasTyped)
{
    DailyNoteTile* tile = noteTile();
    type(tile->field(), s("gone"));
    // The tile goes while its save is still pending, so the write must be started on the way out
    // and must not depend on the widget to finish.
    delete tile;  // a task selected: the inspector takes the dashboard's place
    ASSERT_TRUE(test::waitUntil([&] { return noteText(today()) == s("gone"); }));

    tile = noteTile();
    ASSERT_TRUE(test::waitUntil([&] { return tile->field()->toPlainText() == s("gone"); }));
    type(tile->field(), s("!"));
    EXPECT_TRUE(quitWorkPending());
    // The row is read right after this await, with no polling, because finishBeforeQuit may
    // complete only when the write has landed; once the process ends there is no later moment for
    // it.
    test::await(finishBeforeQuit());
    EXPECT_EQ(noteText(today()), s("gone!")) << "written before the quit went on";
    EXPECT_FALSE(tile->savePending());
}

TEST_F(HeroEditingTilesTest, AChangeElsewhereWaitsWhileTheFieldHasTheFocus)
{
    DailyNoteTile* tile = noteTile();
    ASSERT_TRUE(test::waitUntil([&] { return tile->pulls() > 1 || note(today()) == std::nullopt; }));
    QApplication::setActiveWindow(host);
    tile->field()->setFocus();
    wait(repo->setDailyNote(s("from a tool"), today()));
    test::drainEvents(200);
    // Whether a window can be activated depends on the platform the tests run on, so the held-back
    // text is checked only if the field really got the focus.
    if (tile->field()->hasFocus())
        EXPECT_EQ(tile->field()->toPlainText(), QString());
    tile->field()->clearFocus();
    // Losing the focus lifts the hold, and the rebuild asked for here lets the tile take over the
    // text it had kept back.
    tile->requestRebuild();
    EXPECT_TRUE(test::waitUntil([&] { return tile->field()->toPlainText() == s("from a tool"); }));
}

TEST_F(HeroEditingTilesTest, TheDayPickerSpansTenYearsEitherSide)
{
    auto pickers = std::make_shared<PickingDate>();
    // install hands back the pickers it replaces; the last line puts them back so that the fake
    // does not answer for later tests.
    const auto previous = DateTimePickers::install(pickers);
    wait(repo->setDailyNote(s("old"), DateTime::local(2025, 1, 2)));
    DailyNoteTile* tile = noteTile();
    tile->pickDay();
    test::drainEvents(50);
    ASSERT_EQ(pickers->asked.size(), 1);
    EXPECT_EQ(pickers->asked.first().help, s("Which day's note?"));
    EXPECT_EQ(pickers->asked.first().initial, QDate(2025, 3, 10));
    // The bounds are whole years counted from the current one: 2025 - 10 and 2025 + 10, each on 1
    // January. The range therefore ends on the first day of 2035, not the last.
    EXPECT_EQ(pickers->asked.first().first, QDate(2015, 1, 1));
    EXPECT_EQ(pickers->asked.first().last, QDate(2035, 1, 1));
    EXPECT_EQ(c().read(state::dailyNoteDayProvider), today()) << "dismissed: nothing changes";
    // Until now the fake had no answer and the picker counted as dismissed. With a day set, the
    // same call moves the tile there and loads the note stored above.
    pickers->answer = QDate(2025, 1, 2);
    tile->pickDay();
    ASSERT_TRUE(test::waitUntil([&] { return tile->label() == s("Jan 2, 2025"); }));
    EXPECT_TRUE(test::waitUntil([&] { return tile->field()->toPlainText() == s("old"); }));
    DateTimePickers::install(previous);
}

TEST_F(HeroEditingTilesTest, TheArrowsStepOneCalendarDayOverTheClockChange)
{
    // Berlin's clocks go forward on 29 March 2026, so that day has 23 hours. Adding 24 hours to
    // its midnight would give 01:00 on 30 March, which both the list of wanted days and the
    // dateOnly check would catch. The zone is set before any local time is built, since those
    // depend on it.
    test::ScopedTimeZone tz("Europe/Berlin");
    clock.fixed().set(DateTime::local(2026, 3, 28, 12, 0));
    c().read(state::dailyNoteDayProvider.notifier()).set(DateTime::local(2026, 3, 28));
    DailyNoteTile* tile = noteTile();
    QList<DateTime> days{c().read(state::dailyNoteDayProvider)};
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(tile->tap(s("after")));
        test::drainEvents(20);
        days.append(c().read(state::dailyNoteDayProvider));
    }
    const QList<DateTime> want{DateTime::local(2026, 3, 28), DateTime::local(2026, 3, 29), DateTime::local(2026, 3, 30)};
    EXPECT_EQ(days, want);
    for (const DateTime& d : days)
        EXPECT_EQ(d, d.dateOnly());
}

TEST_F(HeroEditingTilesTest, TheListCountsWhatIsLeftAndSkipsBlanks)
{
    DailyNoteTile* tile = noteTile();
    EXPECT_EQ(tile->tooltipOf(s("list")), s("A list for today"));
    ASSERT_TRUE(tile->tap(s("list")));
    EXPECT_TRUE(tile->listMode());
    tile->addField()->setText(s("   "));
    tile->addItem();
    // A refused entry stays in the field, whereas an accepted one clears it, as the loop below
    // checks after each Return.
    EXPECT_EQ(tile->addField()->text(), s("   ")) << "blanks add nothing";
    test::drainEvents(50);
    EXPECT_FALSE(note(today()));
    for (const char* text : {"milk", " eggs ", "bread"}) {
        tile->addField()->setText(s(text));
        QTest::keyClick(tile->addField(), Qt::Key_Return);
        EXPECT_TRUE(tile->addField()->text().isEmpty());
    }
    // Three quick adds: none lost to an echo of the one before.
    ASSERT_TRUE(test::waitUntil([&] {
        const auto row = note(today());
        return row && DailyNoteTile::checklistOf(row->checklistJson).size() == 3 && tile->items().size() == 3;
    }));
    EXPECT_EQ(tile->items().at(1).text, s("eggs"));
    tile->toggleItem(tile->items().first().id);
    ASSERT_TRUE(test::waitUntil([&] { return tile->openCount() == 2; }));
    EXPECT_EQ(tile->tooltipOf(s("list")), s("2 left today"));
    EXPECT_EQ(note(today())->description, QString()) << "the list keeps the note's text";
    // Two ticks in a row, again without a wait between them. The tile counts them at once, so the
    // condition also reads the stored list to see that the second write did not carry the first
    // item as still open.
    tile->toggleItem(tile->items().at(1).id);
    tile->toggleItem(tile->items().at(2).id);
    ASSERT_TRUE(test::waitUntil([&] {
        const auto stored = DailyNoteTile::checklistOf(note(today())->checklistJson);
        return tile->openCount() == 0 && std::all_of(stored.begin(), stored.end(), [](const auto& i) { return i.done; });
    })) << tile->openCount() << " " << note(today())->checklistJson.toStdString();
    // The tooltip goes by open items, not by items: three ticked ones leave a count of 0 and the
    // same text as an empty list.
    EXPECT_EQ(tile->tooltipOf(s("list")), s("A list for today"));
    tile->removeItem(tile->items().first().id);
    ASSERT_TRUE(test::waitUntil([&] { return tile->items().size() == 2; }));

    // Plain SQL puts an object where the tile expects an array. The repository write after it
    // changes the same row, which gives the tile a change to react to and makes it read the bad
    // list.
    wait(db->run([](sql::Executor& e) { e.exec(QStringLiteral("UPDATE daily_notes SET checklist_json = '{\"a\":1}'")); }));
    wait(repo->setDailyNote(s("poke"), today()));
    EXPECT_TRUE(test::waitUntil([&] { return tile->items().isEmpty(); })) << "an object reads as no list";
}

TEST_F(HeroEditingTilesTest, AHundredThousandCharacterNoteSavesAndReloadsWhole)
{
    const QString longText = QString(100000, u'w');
    DailyNoteTile* tile = noteTile();
    // Setting the text in one go still counts as an edit and starts the save, without sending
    // 100,000 key events. The wait compares lengths only, as it polls; the full text is compared
    // after a fresh tile has loaded it.
    tile->field()->setPlainText(longText);
    ASSERT_TRUE(test::waitUntil([&] { return noteText(today()).size() == longText.size(); }));
    delete tile;
    tile = noteTile();
    EXPECT_TRUE(test::waitUntil([&] { return tile->field()->toPlainText() == longText; }));
}

// ---- pins ----

TEST_F(HeroEditingTilesTest, ThePinBoardAddsFocusesAndWritesEveryKey)
{
    // A widget reports focus only inside the active window, so the check on the new pin's field
    // needs this.
    QApplication::setActiveWindow(host);
    auto* board = shown(new PinBoard);
    ASSERT_TRUE(test::waitUntil([&] { return board->addLabel() == s("Pin a note"); }));
    EXPECT_TRUE(board->cards().isEmpty());
    board->addPin();
    ASSERT_TRUE(test::waitUntil([&] { return board->cards().size() == 1; }));
    EXPECT_EQ(board->addLabel(), s("Pin another"));
    PinCard* card = board->cards().first();
    EXPECT_TRUE(test::waitUntil([&] { return card->field()->hasFocus(); })) << "a new pin is ready for typing";
    const QString id = card->pin().id;
    QString typed;
    // Unlike the daily note, a pin has no delay: each key must reach the store before the next is
    // sent, so the body is seen as m, mi, mil and milk in turn.
    for (const char* key : {"m", "i", "l", "k"}) {
        typed += s(key);
        QTest::keyClicks(card->field(), s(key));
        ASSERT_TRUE(test::waitUntil([&] { return !pins().isEmpty() && pins().first().body == typed; })) << key;
    }
    test::drainEvents(50);
    EXPECT_EQ(card->field()->toPlainText(), s("milk")) << "the echoes leave the text alone";
    // Position 4 is the end of milk. Setting the field's text again from an echo would leave the
    // same characters but send the cursor back to 0, so the text alone would not reveal it.
    EXPECT_EQ(card->field()->textCursor().position(), 4);
    EXPECT_EQ(card->foldTooltip(), s("Roll up"));
    EXPECT_EQ(card->tooltipOf(s("remove")), s("Remove pin"));

    // Changed elsewhere while another card has the focus.
    card->field()->clearFocus();
    wait(repo->setPinText(id, s("oat milk")));
    EXPECT_TRUE(test::waitUntil([&] { return card->field()->toPlainText() == s("oat milk"); }));

    card->toggleCollapsed();
    ASSERT_TRUE(test::waitUntil([&] { return card->pin().collapsed; }));
    EXPECT_EQ(card->foldTooltip(), s("Expand"));
    EXPECT_FALSE(card->field()->isVisible());
    EXPECT_EQ(card->collapsedText(), s("oat milk"));
    wait(repo->setPinText(id, QString()));
    EXPECT_TRUE(test::waitUntil([&] { return card->collapsedText() == s("Empty note"); }));

    card->remove();
    ASSERT_TRUE(test::waitUntil([&] { return board->cards().isEmpty(); }));
    EXPECT_EQ(board->addLabel(), s("Pin a note"));
}

TEST_F(HeroEditingTilesTest, ManyPinsScrollAboveTheAddButton)
{
    for (int i = 0; i < 9; ++i)
        wait(repo->addPin(s("note ") + QString::number(i)));
    auto* board = shown(new PinBoard);
    ASSERT_TRUE(test::waitUntil([&] { return board->cards().size() == 9; }));
    EXPECT_GT(board->maxScroll(), 0);
    // The pins scroll in a region of limited height, with a gap of 10 and the add button below it,
    // so the board stops growing however many pins there are. The extra 1 allows for rounding to
    // whole pixels.
    EXPECT_LE(board->height(), int(PinBoard::kRegionMaxHeight + 10 + PinBoard::kAddHeight + 1));
    EXPECT_EQ(board->cards().first()->field()->toPlainText(), s("note 0")) << "in position order";
}

TEST_F(HeroEditingTilesTest, APinCardIsItsColourDarkenedOverBlack)
{
    // Painting onto black shows the colour as it ends up, whatever share of the darkening comes
    // from alpha. The channels 139, 92 and 246 come out as 87, 58 and 154, each about 0.63 of the
    // original.
    const QColor fill = PinCard::fillOf(0xFF8B5CF6);
    QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter p(&image);
    p.fillRect(image.rect(), fill);
    p.end();
    const QColor got = image.pixelColor(1, 1);
    EXPECT_NEAR(got.red(), 87, 2);
    EXPECT_NEAR(got.green(), 58, 2);
    EXPECT_NEAR(got.blue(), 154, 2);
}

// ---- habits ----

TEST_F(HeroEditingTilesTest, TheGridPutsTodayBottomRight)
{
    // The 70 marks are ten columns of seven, oldest first and filled downwards. Index 69 is column
    // 9, row 6, the bottom right cell for today; index 68 is the one above it for yesterday.
    QList<HabitDay> marks(70, HabitDay::notAsked);
    marks[68] = HabitDay::done;
    marks[69] = HabitDay::missed;
    const HabitGridPainter grid{marks, QColor(0xFF34D399), QColor(0xFFEF4A6E), QColor(0xFF242424)};
    // Seven cells and six gaps of 2 share the height: (34 - 6 × 2) / 7 = 22 / 7, about 3.14. A
    // cell and its gap take about 5.14, so today's cell starts near x 46.3 and y 30.9, and the
    // pixel at 47, 32 lies inside it.
    EXPECT_NEAR(HabitGridPainter::cellSide(34), 22.0 / 7, 1e-9);
    QImage image(60, 34, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    grid.paint(p, QRectF(0, 0, 60, 34));
    p.end();
    const double cell = 22.0 / 7;
    EXPECT_NEAR(9 * (cell + 2), 46.3, 0.05);
    EXPECT_NEAR(6 * (cell + 2), 30.9, 0.05);
    const QColor today = image.pixelColor(47, 32);
    EXPECT_NEAR(today.alphaF(), 0.30, 0.02);
    // The image stores colours multiplied by alpha, and at 0.30 one stored step is worth more than
    // three steps of the real colour. Red 239 can therefore come back slightly off, which the
    // tolerance of 2 allows for.
    EXPECT_NEAR(QColor::fromRgb(today.rgb()).red(), 0xEF, 2);
    const QColor yesterday = image.pixelColor(47, 27);
    EXPECT_EQ(yesterday.rgba(), 0xFF34D399u);
    const QColor untouched = image.pixelColor(1, 1);
    EXPECT_NEAR(untouched.alphaF(), 0.35, 0.02);
    EXPECT_EQ(image.pixelColor(59, 1).alpha(), 0) << "ten columns only";
}

TEST_F(HeroEditingTilesTest, TheHabitsTileFollowsTheTasks)
{
    auto* tile = shown(new HabitsTile);
    ASSERT_TRUE(test::waitUntil([&] { return tile->pulls() > 0 && tile->lines().isEmpty(); }));
    // The shared recurrence id makes the blocks of different days one habit with one line. The tag
    // is written with a capital and a trailing space on purpose: it must still count as the habit
    // tag.
    const auto habit = [&](const QString& id, int day, const char* state) {
        data::TaskBlock b = block(id, at(7, 0, day), at(7, 30, day));
        b.title = s("Stretch");
        b.tagsJson = s("[\"Habit \"]");
        b.recurrenceId = s("series");
        b.state = s(state);
        return b;
    };
    put(habit(s("h8"), 8, "completed"));
    put(habit(s("h9"), 9, "completed"));
    put(habit(s("h10"), 10, "upcoming"));
    // A line is title, start time and run, split by bars. With the 8th and 9th done and today's
    // still open it gives the best run of 2; completing the 10th below joins all three days into a
    // current run of 3.
    ASSERT_TRUE(test::waitUntil([&] { return tile->lines() == QStringList{s("Stretch|07:00|best run 2")}; }))
        << tile->lines().join(u',').toStdString();
    // A write to another task keeps the habits as they were.
    put(block(s("other"), at(9), at(10)));
    test::drainEvents(100);
    EXPECT_EQ(tile->lines().first(), s("Stretch|07:00|best run 2"));
    data::TaskBlock done = habit(s("h10"), 10, "completed");
    put(done);
    EXPECT_TRUE(test::waitUntil([&] { return tile->lines() == QStringList{s("Stretch|07:00|3 days running")}; }))
        << tile->lines().join(u',').toStdString();

    // In the tray only: no time, never done.
    data::TaskBlock tray = block(s("t"), at(12), at(13));
    tray.title = s("Read");
    tray.tagsJson = s("[\"habit\"]");
    tray.unscheduled = true;
    put(tray);
    EXPECT_TRUE(test::waitUntil([&] { return tile->lines().size() == 2; }));
    EXPECT_EQ(tile->lines().last(), s("Read||not started yet"));
}

// Five habits: the column shows the whole rows that fit in 240 px and a
// wheel notch scrolls by a row, so no row shows cut through; the grid's
// cells are big enough to read a day by.
TEST_F(HeroEditingTilesTest, TheHabitsColumnShowsWholeRowsOfReadableCells)
{
    // Five pixels a cell need a grid of at least 7 × 5 + 6 × 2 = 47 pixels in height.
    EXPECT_GE(HabitGridPainter::cellSide(HabitsTile::kGridHeight), 5.0);
    auto* tile = shown(new HabitsTile);
    for (int i = 0; i < 5; ++i) {
        data::TaskBlock b = block(s("h%1").arg(i), at(7 + i, 0, 9), at(7 + i, 30, 9));
        b.title = s("Habit %1").arg(i);
        b.tagsJson = s("[\"habit\"]");
        b.state = s("completed");
        put(b);
    }
    ASSERT_TRUE(test::waitUntil([&] { return tile->lines().size() == 5; }));
    tile->resize(tile->sizeHint());
    const double step = HabitsTile::rowHeight() + HabitsTile::kRowGap;
    const double rows = tile->height() - (HabitsTile::kHeaderHeight + 10);
    EXPECT_LE(rows, HabitsTile::kUnboundedRowsHeight);
    // There is one gap fewer than rows, so n rows measure n × step less a gap. Adding that gap
    // back before dividing gives n itself, and a fraction would mean a row cut through at the
    // bottom.
    const double whole = (rows + HabitsTile::kRowGap) / step;
    EXPECT_NEAR(whole, std::round(whole), 0.02) << rows << " px of rows is not whole rows";
    EXPECT_GE(std::round(whole), 1);
    EXPECT_NEAR(tile->maxScroll(), (5 - std::round(whole)) * step, 1.0);

    // Qt reports 120 for one ordinary wheel notch, negative for scrolling down. The finer events
    // of 40 must be added up: the first moves nothing, and the third completes 120 and takes the
    // column back one row to the top.
    QWheelEvent down(QPointF(20, 60), tile->mapToGlobal(QPointF(20, 60)), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(tile, &down);
    EXPECT_DOUBLE_EQ(tile->scrollOffset(), step);
    QWheelEvent fine(QPointF(20, 60), tile->mapToGlobal(QPointF(20, 60)), QPoint(), QPoint(0, 40), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(tile, &fine);
    EXPECT_DOUBLE_EQ(tile->scrollOffset(), step) << "a third of a notch";
    QApplication::sendEvent(tile, &fine);
    QApplication::sendEvent(tile, &fine);
    EXPECT_DOUBLE_EQ(tile->scrollOffset(), 0) << "three thirds make a notch";
}

// ---- quotes ----

TEST_F(HeroEditingTilesTest, TheQuoteTileShowsWhatItsSizeHolds)
{
    auto* tile = shown(new QuoteTile);
    ASSERT_TRUE(test::waitUntil([&] { return tile->pulls() > 0; }));
    struct Case {
        QSize size;
        bool icon;
        bool wide;
    };
    // The two features drop out at different widths: the wide layout somewhere between 260 and
    // 200, the icon between 200 and 160.
    const Case cases[] = {{{260, 150}, true, true}, {{200, 150}, true, false}, {{160, 150}, false, false}};
    for (const Case& c : cases) {
        tile->resize(c.size);
        EXPECT_EQ(tile->showsIcon(), c.icon) << c.size.width();
        EXPECT_EQ(tile->wide(), c.wide) << c.size.width();
        EXPECT_TRUE(tile->hit(s("quotes"))) << "the button always shows";
    }
    tile->resize(400, 100);
    EXPECT_FALSE(tile->showsAuthor());
    EXPECT_DOUBLE_EQ(tile->fontSize(), 22.2222222222222222);
    tile->resize(600, 200);
    // The height doubled and the width grew by half, so a size in step with either would be 33 or
    // more; 26 is the upper limit.
    EXPECT_DOUBLE_EQ(tile->fontSize(), 26);
    EXPECT_TRUE(tile->quote().ja) << "the built-in quote has its Japanese line";
    EXPECT_EQ(tile->tooltipOf(s("quotes")), s("Your quotes — add, edit, and set how often they shuffle"));
}

TEST_F(HeroEditingTilesTest, TheQuotesDialogAddsEditsAndRemoves)
{
    // The opener exists only after this registration, so it has to run before the check.
    registerHeroViews();
    EXPECT_TRUE(hasSheetOpener(Sheet::quotes)) << "the tool bar's Quotes tool opens it";
    QStringList labels;
    for (int h : QuotesDialog::kHours)
        labels.append(QuotesDialog::hourLabel(h));
    // From 24 hours on the label changes to days, so the 48 hour chip tapped below is the one that
    // reads 2d.
    EXPECT_EQ(labels, (QStringList{s("1h"), s("3h"), s("6h"), s("12h"), s("1d"), s("2d")}));

    auto* dialog = new QuotesDialog(host);
    ASSERT_TRUE(test::waitUntil([&] { return dialog->countLine() == s("In the pool (1)"); }));
    EXPECT_TRUE(dialog->showsNote());
    EXPECT_EQ(dialog->selectedChip(), s("6h"));
    EXPECT_EQ(dialog->hit(s("lock:seed-00"))->tooltip, s("Tavrin's own line — always in the pool"));
    EXPECT_FALSE(dialog->hit(s("edit:seed-00")));
    EXPECT_FALSE(dialog->hit(s("remove:seed-00")));

    ASSERT_TRUE(dialog->tap(s("chip:48")));
    ASSERT_TRUE(test::waitUntil([&] { return dialog->selectedChip() == s("2d"); }));
    // Five hours is not among the offered choices. The dialog keeps the stored value and selects
    // no chip, instead of marking the nearest one as if it had been chosen.
    wait(repo->setQuoteShuffleHours(5));
    ASSERT_TRUE(test::waitUntil([&] { return dialog->storedHours() == 5; }));
    EXPECT_EQ(dialog->selectedChip(), QString());

    // Spaces save nothing.
    ASSERT_TRUE(dialog->tap(s("add")));
    ASSERT_TRUE(test::waitUntil([&] { return dialog->editor() != nullptr; }));
    dialog->editor()->textField()->setPlainText(s("   "));
    dialog->editor()->accept();
    test::drainEvents(100);
    EXPECT_EQ(dialog->pool().size(), 1);

    ASSERT_TRUE(dialog->tap(s("add")));
    // Waits for an editor that is visible, not merely present, so the text goes into the fields of
    // the one just opened.
    ASSERT_TRUE(test::waitUntil([&] { return dialog->editor() != nullptr && dialog->editor()->isVisible(); }));
    dialog->editor()->textField()->setPlainText(s("  Less, but better. "));
    dialog->editor()->authorField()->setText(s(" D. R. "));
    dialog->editor()->accept();
    ASSERT_TRUE(test::waitUntil([&] { return dialog->countLine() == s("In the pool (2)"); }));
    EXPECT_FALSE(dialog->showsNote());
    const models::Quote added = dialog->pool().last();
    // Text and author are both trimmed before storing, by the same rule that turns a text of
    // spaces into nothing to save.
    EXPECT_EQ(added.text, s("Less, but better."));
    EXPECT_EQ(added.author, s("D. R."));
    EXPECT_EQ(dialog->hit(s("edit:") + added.id)->tooltip, s("Edit this quote"));

    // Editing with only spaces leaves it; cancelling too.
    ASSERT_TRUE(dialog->tap(s("edit:") + added.id));
    ASSERT_TRUE(test::waitUntil([&] { return dialog->editor() && dialog->editor()->isVisible(); }));
    EXPECT_EQ(dialog->editor()->textField()->toPlainText(), added.text);
    dialog->editor()->textField()->setPlainText(s("  "));
    dialog->editor()->accept();
    test::drainEvents(100);
    EXPECT_EQ(dialog->pool().last().text, s("Less, but better."));
    ASSERT_TRUE(dialog->tap(s("edit:") + added.id));
    ASSERT_TRUE(test::waitUntil([&] { return dialog->editor() && dialog->editor()->isVisible(); }));
    dialog->editor()->textField()->setPlainText(s("More"));
    dialog->editor()->reject();
    test::drainEvents(100);
    EXPECT_EQ(dialog->pool().last().text, s("Less, but better."));

    ASSERT_TRUE(dialog->tap(s("remove:") + added.id));
    EXPECT_TRUE(test::waitUntil([&] { return dialog->countLine() == s("In the pool (1)"); }));
    delete dialog;
}

TEST_F(HeroEditingTilesTest, RemovingTheShownQuoteSwitchesTheTileAtOnce)
{
    wait(repo->addQuote(s("First"), {}));
    auto* tile = shown(new QuoteTile);
    ASSERT_TRUE(test::waitUntil([&] { return tile->pulls() > 0; }));
    // Period 1 of a cycle of two shows the user's quote.
    clock.fixed().set(DateTime::local(2026, 8, 25, 7, 0));
    // Moving the fixed clock notifies nobody. Invalidating the provider makes it read the new
    // time, and the tile then works out the period again.
    c().invalidate(state::quoteClockProvider);
    ASSERT_TRUE(test::waitUntil([&] { return tile->quote().text == s("First"); }))
        << tile->quote().text.toStdString();
    wait(repo->removeQuote(tile->quote().id));
    // The clock is not touched after the removal: the smaller pool alone must make the tile choose
    // again, and only the built-in quote is left in it.
    EXPECT_TRUE(test::waitUntil([&] { return tile->quote().id == s("seed-00"); }));
}

} // namespace
} // namespace tavrin::widgets
