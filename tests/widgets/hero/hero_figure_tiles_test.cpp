// The dashboard's figure, list, timer, opener, brief and tray tiles over a
// real store at the fixture's clock (Monday 10 March 2025, 08:00).
#include "widgets/app_scope_fixture.h"

#include "data/tables.h"
#include "models/board/board_kinds.h"
#include "models/board/board_layout.h"
#include "models/tasks/task_records.h"
#include "state/read_models/insight_providers.h"
#include "state/read_models/statistics_providers.h"
#include "state/repository/task_repository_provider.h"
#include "state/repository/undo_manager.h"
#include "state/workspace/focus_timer.h"
#include "state/workspace/workspace_state.h"
#include "widgets/hero/day_brief_panel.h"
#include "widgets/hero/hero_full_tiles.h"
#include "widgets/hero/hero_list_tiles.h"
#include "widgets/hero/hero_openers.h"
#include "widgets/hero/hero_stat_tiles.h"
#include "widgets/hero/stat_pill.h"
#include "widgets/hero/timer_pill.h"
#include "widgets/hero/unscheduled_tray.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include <functional>

namespace tavrin::widgets {
namespace {

using models::HeroTile;

QString s(const char* text) { return QString::fromUtf8(text); }

// The tiles become children of the fixture's host widget, which owns them, so the tests keep plain
// pointers and need not delete them. Figures arrive through queued updates, which is why the tests
// wait for a state before they check it.
class HeroFigureTilesTest : public test::AppScopeTest {
protected:
    template <typename W>
    W* shown(W* widget)
    {
        // Setting a parent hides a widget, so show() has to come after it. The child becomes
        // visible once the host is shown as well.
        widget->setParent(host);
        widget->show();
        host->show();
        return widget;
    }
    HeroStatTile* stat(HeroTile tile) { return shown(new HeroStatTile(tile)); }
    HeroListTile* list(HeroTile tile) { return shown(new HeroListTile(tile)); }

    void stats(const std::function<void(data::AppStatsCompanion&)>& fill)
    {
        // The statistics live in one row under a fixed key, so a second call writes to the same
        // row again. The callback sets just the fields that a test cares about.
        data::AppStatsCompanion c = data::appStatsInsert(s("singleton"));
        fill(c);
        wait(db->upsertAppStats(c));
    }
    // Empty while no row has been stored. The tests below dereference it unchecked, so they call
    // it only after a write has been seen.
    std::optional<data::AppStat> statsRow() { return wait(db->getAppStats()); }

    static QString history(const QList<models::HistoryEventType>& types, const DateTime& at)
    {
        // All events get the same time, so their order in the list is what tells the latest: the
        // last type given is the last event.
        QList<models::HistoryEvent> events;
        for (models::HistoryEventType t : types)
            events.append({at, t, {}});
        return models::encodeHistory(events);
    }
    data::TaskBlock done(const QString& id, const DateTime& start, const DateTime& end)
    {
        // Sets the state alone and records no worked segments. Such a task counts as completed but
        // adds no focus time.
        data::TaskBlock b = block(id, start, end);
        b.state = s("completed");
        return b;
    }
    // Moves the fixture's clock, for tests whose result depends on the time at which an action
    // runs.
    void setClock(const DateTime& at) { clock.fixed().set(at); }

    // Pill value and caption, as the card shows them.
    static std::pair<QString, QString> face(const HeroStatTile* t)
    {
        // A missing caption reads as an empty one, so a card without a caption compares equal to
        // f(value, "").
        return {t->pill().value, t->pill().caption.value_or(QString())};
    }
    using Face = std::pair<QString, QString>;
    static Face f(const char* value, const char* caption) { return {s(value), s(caption)}; }
};

TEST_F(HeroFigureTilesTest, AnEmptyDatabaseShowsEveryCardsFallback)
{
    struct Want {
        HeroTile tile;
        Face face;
    };
    // The two hour figures differ on purpose of their formats: the focus card shows "0h" for
    // nothing, the load card "0.0h". The second clock without an offset shows the fixture's own
    // 08:00.
    const Want wants[] = {
        {HeroTile::focused, f("0h", "today 0h")},
        {HeroTile::consistency, f("—", "no results yet")},
        {HeroTile::personalBest, f("—", "no focus logged yet")},
        {HeroTile::lastCompleted, f("Nothing yet", "")},
        {HeroTile::sessionRing, f("—", "none running")},
        {HeroTile::dailyStreak, f("0", "best 0")},
        {HeroTile::taskStreaks, f("0", "all repeats combined")},
        {HeroTile::dayLoad, f("0.0h", "scheduled")},
        {HeroTile::secondClock, f("08:00", "tap to set an offset")},
    };
    for (const Want& w : wants) {
        HeroStatTile* tile = stat(w.tile);
        // Value and caption are compared together, so a card that has updated only one of them
        // keeps the wait going.
        EXPECT_TRUE(test::waitUntil([&] { return face(tile) == w.face; }))
            << models::toName(w.tile).toStdString() << ": " << face(tile).first.toStdString() << " / "
            << face(tile).second.toStdString();
    }
    HeroStatTile* level = stat(HeroTile::level);
    ASSERT_TRUE(test::waitUntil([&] { return level->pill().value == s("Lv 1"); }));
    // A progress of zero is not the same as none: the level card has a bar at its start, while an
    // empty optional would mean no bar.
    EXPECT_EQ(level->pill().progress, std::optional(0.0));

    // This card shows three lines of text instead of a value and caption, and is wider than the
    // others checked here: 204 px against 168 and 128.
    HeroStatTile* companion = stat(HeroTile::companion);
    EXPECT_TRUE(test::waitUntil([&] {
        return companion->lines() == QStringList{s("0 stars"), s("0/5 this week · 0/5 weeks"), s("show up 5 days")};
    })) << companion->lines().join(u'|').toStdString();
    EXPECT_EQ(companion->size(), QSize(204, 66));
    EXPECT_EQ(stat(HeroTile::lastCompleted)->size(), QSize(168, 66));

    TimerPill* timer = shown(new TimerPill);
    ASSERT_TRUE(test::waitUntil([&] { return timer->clock() == s("00:00"); }));
    EXPECT_EQ(timer->line(), s("start a session"));

    UnscheduledTray* tray = shown(new UnscheduledTray);
    EXPECT_TRUE(test::waitUntil([&] { return tray->countLine() == s("Nothing waiting"); }));
}

TEST_F(HeroFigureTilesTest, TodaysLoadTellsWhenTheDayIsOverFull)
{
    // One card lives through all the cases, so each step also tests the change from the figure
    // before it.
    HeroStatTile* load = stat(HeroTile::dayLoad);
    struct Case {
        int minutes;
        Face face;
        bool warned;
    };
    // 600 and 601 minutes both print as 10h, so the caption and its colour alone tell them apart.
    // The limit itself still fits. The last case goes back under it to see the warning disappear.
    const Case cases[] = {
        {600, f("10h", "scheduled"), false},
        {601, f("10h", "more than fits"), true},
        {150, f("2.5h", "scheduled"), false},
    };
    for (const Case& c : cases) {
        // The id stays the same, so each write replaces the task and the loads do not add up.
        put(block(s("load"), at(9), at(9).add(Duration::fromMinutes(c.minutes))));
        ASSERT_TRUE(test::waitUntil([&] { return face(load) == c.face; }))
            << c.minutes << ": " << face(load).first.toStdString() << " / " << face(load).second.toStdString();
        // Without a warning the colour must be unset, not merely different.
        EXPECT_EQ(load->pill().captionColor, c.warned ? std::optional(QColor::fromRgba(kWarningColor)) : std::nullopt);
    }
}

TEST_F(HeroFigureTilesTest, ConsistencyLevelAndStreakFigures)
{
    // Three completed and one missed give 3 of 4, or 75%. None of them has worked segments, so
    // they add nothing to the level's points further down.
    put(done(s("a"), at(1), at(2)));
    put(done(s("b"), at(2), at(3)));
    put(done(s("c"), at(3), at(4)));
    auto missed = block(s("d"), at(4), at(5));
    missed.state = s("missed");
    put(missed);
    // A missed focus session must not count against the figure: with it the result would be 3 of
    // 5, or 60%.
    auto focus = block(s("e"), at(5), at(6));
    focus.title = s("Focus session 2");
    focus.state = s("missed");
    put(focus);
    HeroStatTile* consistency = stat(HeroTile::consistency);
    EXPECT_TRUE(test::waitUntil([&] { return face(consistency) == f("75%", "last 30 days"); }))
        << face(consistency).first.toStdString();

    stats([](data::AppStatsCompanion& c) {
        c.totalOpenDays = 9;
        c.openStreak = 3;
        c.bestOpenStreak = 6;
    });
    HeroStatTile* level = stat(HeroTile::level);
    HeroStatTile* daily = stat(HeroTile::dailyStreak);
    ASSERT_TRUE(test::waitUntil([&] { return level->pill().value == s("Lv 4"); })) << level->pill().value.toStdString();
    // The fallback of -1 makes a missing bar fail the comparison, where reading an empty optional
    // would be undefined.
    EXPECT_NEAR(level->pill().progress.value_or(-1), 0.0, 1e-9) << "9 points: level 4 just reached";
    EXPECT_TRUE(test::waitUntil([&] { return face(daily) == f("3", "best 6"); }));

    // 11 open days and half a day worked: 11.5 points, half of level 4's span.
    stats([](data::AppStatsCompanion& c) { c.totalOpenDays = 11; });
    // Twelve hours in a completed segment are half a day and so half a point. Level 4 starts at 9
    // points, and 11.5 being its middle puts the next level at 14.
    auto worked = block(s("w"), DateTime::local(2025, 3, 8, 0, 0), DateTime::local(2025, 3, 8, 12, 0));
    worked.completedSegmentsJson = models::encodeCompletedSegments({{worked.start, worked.end}});
    put(worked);
    EXPECT_TRUE(test::waitUntil([&] { return std::abs(level->pill().progress.value_or(-1) - 0.5) < 1e-6; }))
        << level->pill().progress.value_or(-1);
}

TEST_F(HeroFigureTilesTest, TheSecondClockCyclesItsStoredOffsetByTaps)
{
    HeroStatTile* clockCard = stat(HeroTile::secondClock);
    // The card has no click targets until it has been built with its data, so the wait comes
    // before the first tap.
    ASSERT_TRUE(test::waitUntil([&] { return clockCard->hit(s("offset")) != nullptr; }));
    EXPECT_EQ(clockCard->hit(s("offset"))->rect, QRectF(0, 0, 128, 66)) << "the whole card";
    // Each face follows from 08:00: -480 minutes is midnight, +330 is 13:30. The last step stores
    // zero, and the caption returns to the hint.
    const struct {
        qint64 stored;
        Face face;
    } steps[] = {
        {-480, f("00:00", "-8h from here")}, {-300, f("03:00", "-5h from here")}, {-60, f("07:00", "-1h from here")},
        {60, f("09:00", "+1h from here")},   {330, f("13:30", "+5:30 from here")}, {480, f("16:00", "+8h from here")},
        {540, f("17:00", "+9h from here")},  {0, f("08:00", "tap to set an offset")},
    };
    for (const auto& step : steps) {
        ASSERT_TRUE(clockCard->tap(s("offset")));
        ASSERT_TRUE(test::waitUntil([&] { return face(clockCard) == step.face; }))
            << step.stored << ": " << face(clockCard).first.toStdString() << " / " << face(clockCard).second.toStdString();
        // Checks the stored row as well as the card, because a card that changed only its own
        // display would otherwise pass. A null counts as zero here.
        EXPECT_EQ(statsRow()->secondClockOffsetMinutes.value_or(0), step.stored);
    }

    // 90 minutes is not one of the offsets that taps go through. The card still shows it as
    // stored, and the next tap goes to zero instead of guessing a neighbour.
    stats([](data::AppStatsCompanion& c) { c.secondClockOffsetMinutes = std::optional<qint64>(90); });
    ASSERT_TRUE(test::waitUntil([&] { return face(clockCard).second == s("+1:30 from here"); }));
    clockCard->tap(s("offset"));
    // With -1 as the fallback, a null does not pass: the tap must have stored a real zero.
    EXPECT_TRUE(test::waitUntil([&] { return statsRow()->secondClockOffsetMinutes.value_or(-1) == 0; }));

    // An offset of ten million minutes is 6,944 days and 10:40 h: the time still shows.
    stats([](data::AppStatsCompanion& c) { c.secondClockOffsetMinutes = std::optional<qint64>(10000000); });
    // The caption gives the full offset, 166,666 hours and 40 minutes, while the time moves by the
    // remaining 640 minutes: 08:00 + 10:40 = 18:40.
    EXPECT_TRUE(test::waitUntil([&] { return face(clockCard) == f("18:40", "+166666:40 from here"); }))
        << face(clockCard).first.toStdString() << " / " << face(clockCard).second.toStdString();
}

TEST_F(HeroFigureTilesTest, TheTimerPillStartsPausesAndStops)
{
    TimerPill* pill = shown(new TimerPill);
    // Waits for the button to exist; before that, tooltipOf and tap have no target to work on.
    ASSERT_TRUE(test::waitUntil([&] { return pill->hit(s("primary")) != nullptr; }));
    EXPECT_EQ(pill->tooltipOf(s("primary")), s("Start"));
    EXPECT_EQ(pill->hit(s("stop")), nullptr) << "idle: play alone";

    ASSERT_TRUE(pill->tap(s("primary")));
    // Waits for both the status and the stop button, so the checks that follow see the pill after
    // it has taken in the new state.
    ASSERT_TRUE(test::waitUntil([&] { return pill->status() == state::TimerStatus::running && pill->hit(s("stop")); }));
    EXPECT_EQ(pill->tooltipOf(s("primary")), s("Pause"));
    EXPECT_EQ(pill->line(), s("recording…"));
    // Starting a session also writes a task. That write finishes on its own, so the rows are read
    // again until it appears.
    EXPECT_TRUE(test::waitUntil([&] {
        for (const auto& r : rows())
            if (r.title == s("Focus session"))
                return true;
        return false;
    })) << "the session's task";

    // The same key stands for play and pause; which one a tap does depends on the status at that
    // moment.
    pill->tap(s("primary"));
    ASSERT_TRUE(test::waitUntil([&] { return pill->line() == s("paused"); }));
    EXPECT_EQ(pill->tooltipOf(s("primary")), s("Start"));
    EXPECT_EQ(pill->tooltipOf(s("stop")), s("Stop"));

    pill->tap(s("stop"));
    // Stopping must remove the stop button too, which brings the pill back to the layout it had at
    // the start.
    EXPECT_TRUE(test::waitUntil([&] { return pill->status() == state::TimerStatus::idle && !pill->hit(s("stop")); }));
    EXPECT_EQ(pill->line(), s("start a session"));
}

TEST_F(HeroFigureTilesTest, TheTimerPillsKeptCardIsDrawnAgainForANewStateAndAHover)
{
    TimerPill* pill = shown(new TimerPill);
    ASSERT_TRUE(test::waitUntil([&] { return pill->hit(s("primary")) != nullptr; }));
    const auto picture = [](QWidget* w) { return w->grab().toImage(); };
    // The same state drawn by a pill that never drew before.
    const auto fresh = [&] {
        // The second pill reads the same state, so its picture is the reference for what the kept
        // card should look like. The wait makes sure it has the status and buttons before it is
        // grabbed.
        TimerPill* other = shown(new TimerPill);
        EXPECT_TRUE(test::waitUntil([&] { return other->status() == pill->status() && other->hit(s("primary")); }));
        const QImage image = picture(other);
        // Deleted by hand so that it does not stay in the host beside the pill under test.
        delete other;
        return image;
    };
    // Lets the queued rebuilds run out first; one that came later would raise the pull count and
    // look like a fault of the repaint.
    test::drainEvents(200);
    const QImage idle = picture(pill);
    const int pulls = pill->pulls();
    EXPECT_TRUE(pill->keepsDrawing());
    pill->update();
    test::drainEvents(50);
    EXPECT_TRUE(pill->keepsDrawing()) << "a repaint alone copies the card";
    // An unchanged count shows that the repaint did not read the state again, and the equal
    // picture shows that the copy is complete.
    EXPECT_EQ(pill->pulls(), pulls);
    EXPECT_EQ(picture(pill), idle);

    ASSERT_TRUE(pill->tap(s("primary")));
    ASSERT_TRUE(test::waitUntil([&] { return pill->status() == state::TimerStatus::running; }));
    pill->tap(s("primary"));
    ASSERT_TRUE(test::waitUntil([&] { return pill->line() == s("paused") && pill->hit(s("stop")); }));
    const QImage paused = picture(pill);
    EXPECT_NE(paused, idle) << "the stop button shows";
    // Differing from the idle picture is not enough, since a partly outdated card would differ
    // too. It has to match a pill drawn from nothing.
    EXPECT_EQ(paused, fresh());

    // The pointer over the stop button rings it; leaving takes the ring away.
    const QPointF over = pill->hit(s("stop"))->rect.center();
    // The event goes straight to the widget with no button pressed, so the result does not depend
    // on where the real pointer is.
    QMouseEvent move(QEvent::MouseMove, over, pill->mapToGlobal(over), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(pill, &move);
    ASSERT_EQ(pill->hovered(), s("stop"));
    EXPECT_NE(picture(pill), paused);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(pill, &leave);
    // The exact match with the earlier picture shows that the ring was not left behind in the kept
    // drawing.
    EXPECT_EQ(picture(pill), paused);

    pill->tap(s("stop"));
    EXPECT_TRUE(test::waitUntil([&] { return pill->status() == state::TimerStatus::idle; }));
}

TEST_F(HeroFigureTilesTest, ListsTakeTheFirstFourRowsOfTheirSource)
{
    // Five finished exactly one week ago: the four newest.
    for (int h = 1; h <= 5; ++h)
        put(done(QString::number(h), at(h, 0, 3), at(h, 30, 3)));
    // The third argument of at() is the day of the month, so the five tasks lie on 3 March, one
    // week before the clock's 10 March.
    HeroListTile* onThisDay = list(HeroTile::onThisDay);
    ASSERT_TRUE(test::waitUntil([&] { return onThisDay->rows().size() == 4; }));
    // With rows the list has a different header from its empty form, which says "On this day".
    EXPECT_EQ(onThisDay->header(), s("You finished"));
    QStringList titles;
    for (const auto& row : onThisDay->rows()) {
        titles.append(row.title);
        EXPECT_EQ(row.detail, s("a week ago"));
    }
    // Newest first, so Task 1, the earliest to finish, is the one that falls off.
    EXPECT_EQ(titles, (QStringList{s("Task 5"), s("Task 4"), s("Task 3"), s("Task 2")}));

    auto four = block(s("m4"), at(12, 0, 12), at(13, 0, 12));
    // The list holds four equal events, and the count of moves is what matters. The other task has
    // three and stays below the limit.
    four.historyJson = history(QList<models::HistoryEventType>(4, models::HistoryEventType::moved), at(7));
    auto three = block(s("m3"), at(14, 0, 12), at(15, 0, 12));
    three.historyJson = history(QList<models::HistoryEventType>(3, models::HistoryEventType::moved), at(7));
    put(four);
    put(three);
    HeroListTile* pushed = list(HeroTile::pushed);
    // Both tasks are stored before the tile is made, so the first rows to arrive have already had
    // the chance to include the one with three moves.
    ASSERT_TRUE(test::waitUntil([&] { return !pushed->rows().isEmpty(); }));
    EXPECT_EQ(pushed->header(), s("Still want these?"));
    EXPECT_EQ(pushed->rows(), (QList<MiniListRow>{{s("Task m4"), s("moved 4×")}}));
}

TEST_F(HeroFigureTilesTest, EmptyListsShowTheirOwnHeadersAndTexts)
{
    const struct {
        HeroTile tile;
        const char* header;
        const char* empty;
    } cases[] = {
        {HeroTile::onThisDay, "On this day", "Come back once there's some history to look back on."},
        {HeroTile::pushed, "Kept postponing", "Tasks you keep moving will show up here."},
        {HeroTile::activity, "Recently", "Nothing has happened yet."},
        {HeroTile::trackBreakdown, "Today by lane", "Nothing scheduled today."},
    };
    for (const auto& c : cases) {
        HeroListTile* tile = list(c.tile);
        // Waits for the header, then checks the text and the rows of the same state.
        ASSERT_TRUE(test::waitUntil([&] { return tile->header() == s(c.header); })) << c.header;
        EXPECT_EQ(tile->emptyText(), s(c.empty));
        EXPECT_TRUE(tile->rows().isEmpty());
        EXPECT_GT(tile->height(), 30) << "the header and the wrapped text";
    }
    HeroListTile* trend = list(HeroTile::trend);
    // The sparkline pointer is null until there is data, so the first half of the condition guards
    // the second.
    ASSERT_TRUE(test::waitUntil([&] { return trend->sparkline() && trend->sparkline()->values.size() == 28; }));
    EXPECT_EQ(trend->sparkline()->values, QList<double>(28, 0.0)) << "the baseline alone";
    HeroListTile* heatmap = list(HeroTile::heatmap);
    // 280 counts are 40 columns of 7. The grid has them all even though not one task exists, so
    // its size does not depend on the data.
    ASSERT_TRUE(test::waitUntil([&] { return heatmap->grid() && heatmap->grid()->counts.size() == 280; }));
    EXPECT_EQ(heatmap->header(), s("Days you finished something"));
}

TEST_F(HeroFigureTilesTest, RecentlyLeavesOutTasksWithoutHistoryAmongTheFourNewest)
{
    const QString created = history({models::HistoryEventType::created, models::HistoryEventType::completed}, at(7));
    for (int i = 1; i <= 5; ++i) {
        auto t = block(QString::number(i), at(9 + i), at(10 + i));
        // The update times run from 07:01 to 07:05, which makes Task 5 the newest.
        t.updatedAt = at(7, i);
        // An empty list and text that is not JSON must both count as no history, and the broken
        // one must not stop the other rows from showing.
        t.historyJson = i == 4 ? s("[]") : i == 3 ? s("{not json") : created;
        put(t);
    }
    HeroListTile* recent = list(HeroTile::activity);
    ASSERT_TRUE(test::waitUntil([&] { return !recent->rows().isEmpty(); }));
    // The cut to four comes before the filter. The newest four are 5, 4, 3 and 2; dropping 4 and 3
    // leaves two rows, and Task 1 does not move up to fill a place.
    EXPECT_EQ(recent->rows(), (QList<MiniListRow>{{s("Task 5"), s("completed")}, {s("Task 2"), s("completed")}}))
        << "3 and 4 have no readable history; 1 is the fifth newest";

    // A write that names one task moves it to the top.
    auto first = block(s("1"), at(10), at(11));
    // At 07:30 this task is the newest, so the four are now 1, 5, 4 and 3, of which only 1 and 5
    // have a history to show. Its blank title appears as "Untitled".
    first.updatedAt = at(7, 30);
    first.title = s("  ");
    first.historyJson = history({models::HistoryEventType::moved}, at(7));
    put(first);
    EXPECT_TRUE(test::waitUntil([&] {
        return recent->rows() ==
               QList<MiniListRow>{{s("Untitled"), s("moved")}, {s("Task 5"), s("completed")}};
    })) << "2 is now the fifth newest";
}

TEST_F(HeroFigureTilesTest, ALaneWhoseOnlyTaskIsInTheTrayIsNotListed)
{
    lane(s("Alpha"), 0);
    lane(s("Beta"), 1);
    auto tray = block(s("t"), at(9), at(10));
    tray.trackId = s("Alpha");
    // The task still has times today, so without the check for the tray its lane would be listed
    // with 0/1.
    tray.unscheduled = true;
    put(tray);
    // One finished and one open task today give the lane 1/2.
    auto finished = done(s("b1"), at(6), at(7));
    finished.trackId = s("Beta");
    put(finished);
    put(s("b2"), at(9), at(10), s("Beta"));
    HeroListTile* lanes = list(HeroTile::trackBreakdown);
    // Compares the whole list, so an extra row for the other lane would keep the wait from ending.
    EXPECT_TRUE(test::waitUntil([&] { return lanes->rows() == QList<MiniListRow>{{s("Beta"), s("1/2")}}; }))
        << (lanes->rows().isEmpty() ? std::string("none") : lanes->rows().first().title.toStdString());
}

TEST_F(HeroFigureTilesTest, OpenersTellWhatAClickOpens)
{
    HeroOpenerTile* board = shown(new HeroOpenerTile(HeroTile::moodboard));
    // An empty board shows the hint in place of a count; the count takes over with the first item,
    // in the singular for one.
    ASSERT_TRUE(test::waitUntil([&] { return board->status() == s("double-click to open"); }));
    EXPECT_EQ(board->title(), s("Moodboard"));
    EXPECT_TRUE(board->testAttribute(Qt::WA_TransparentForMouseEvents)) << "the canvas takes the clicks";
    wait(repo->addBoardItem(std::nullopt, models::BoardItemKind::note, {10, 10}, s("hello")));
    EXPECT_TRUE(test::waitUntil([&] { return board->status() == s("1 thing on it"); })) << board->status().toStdString();
    wait(repo->addBoardItem(std::nullopt, models::BoardItemKind::note, {40, 10}, s("again")));
    EXPECT_TRUE(test::waitUntil([&] { return board->status() == s("2 things on it"); }));

    HeroOpenerTile* media = shown(new HeroOpenerTile(HeroTile::ambientVideo));
    // The title stands for the state here, unlike on the board, where the title stays and the
    // status changes.
    ASSERT_TRUE(test::waitUntil([&] { return media->title() == s("No media set"); }));
    EXPECT_EQ(media->status(), s("double-click to add"));
    HeroOpenerTile* games = shown(new HeroOpenerTile(HeroTile::games));
    EXPECT_TRUE(test::waitUntil([&] { return games->status() == s("click to play"); }));
}

TEST_F(HeroFigureTilesTest, ABriefPanelWithOneBriefNeverMovesOn)
{
    DayBriefPanel* panel = shown(new DayBriefPanel(models::BriefSlot::now));
    ASSERT_TRUE(test::waitUntil([&] { return panel->shown().has_value(); }));
    EXPECT_EQ(panel->rotationTimer()->interval(), 7000);
    // The timer runs even though there is nothing to turn to, so each of its ticks has to be
    // harmless by itself.
    EXPECT_TRUE(panel->rotationTimer()->isActive());
    EXPECT_EQ(panel->shown()->text, s("Nothing running"));
    EXPECT_EQ(panel->briefs().size(), 1);
    for (int tick = 0; tick < 3; ++tick) {
        // Called directly, because waiting for real ticks would take seven seconds each.
        panel->advance();
        EXPECT_FALSE(panel->animating()) << "tick " << tick;
    }
    EXPECT_EQ(panel->shown()->text, s("Nothing running"));
    // No task named: a click selects nothing.
    ASSERT_TRUE(panel->hit(s("brief")));
    // The target exists and takes the click, but tap() reports false because there was nothing for
    // it to do.
    EXPECT_FALSE(panel->tap(s("brief")));
    EXPECT_FALSE(c().read(state::selectionProvider).hasSelection());
}

TEST_F(HeroFigureTilesTest, ABriefPanelShowsThreeBriefsInTurnAndSelectsTheirTasks)
{
    // At 08:00 the first task is under way, the second has ended without being completed, and the
    // third is completed today. Each gives one brief.
    put(s("run"), at(7, 30), at(9)); // NOW
    put(s("late"), at(6), at(7));    // OVERDUE
    put(done(s("done"), at(5), at(6))); // DONE TODAY
    DayBriefPanel* panel = shown(new DayBriefPanel(models::BriefSlot::now));
    ASSERT_TRUE(test::waitUntil([&] { return panel->briefs().size() == 3; }));
    QStringList labels;
    // Reads the label before moving on, so the first one is the panel's opening text, which
    // nothing has slid in. The fourth shows that the turn starts over.
    for (int tick = 0; tick < 4; ++tick) {
        labels.append(panel->shown()->label);
        if (tick > 0)
            EXPECT_TRUE(panel->animating()) << "a new text slides in";
        panel->advance();
    }
    EXPECT_EQ(labels, (QStringList{s("NOW"), s("OVERDUE"), s("DONE TODAY"), s("NOW")}));
    // Four moves from index 0 through three briefs end at index 1, which is the overdue one and
    // decides what the tap below selects.
    EXPECT_EQ(panel->shownIndex(), 1);
    // The colours are ARGB, so the first byte is the opacity: 0xB3 is 179 of 255, about 70%.
    EXPECT_EQ(DayBriefPanel::accentOf(s("DONE TODAY")), 0xB3FFFFFFu) << "white at 70 %";
    EXPECT_EQ(DayBriefPanel::accentOf(s("NOW")), 0xFF8BE28Bu);

    EXPECT_TRUE(panel->tap(s("brief")));
    EXPECT_EQ(c().read(state::selectionProvider).ids, QStringList{s("late")});
}

TEST_F(HeroFigureTilesTest, TheTrayAddsOpensAndSchedulesAtTheNextHalfHour)
{
    UnscheduledTray* tray = shown(new UnscheduledTray);
    ASSERT_TRUE(test::waitUntil([&] { return tray->countLine() == s("Nothing waiting"); }));
    EXPECT_EQ(tray->tooltipOf(s("add")), s("Add something without picking a time"));

    // Set before the task is added, exactly on a half hour, to test the edge of the rounding
    // further down.
    setClock(at(10, 0));
    tray->addTask();
    ASSERT_TRUE(test::waitUntil([&] { return tray->countLine() == s("1 unscheduled"); }));
    EXPECT_EQ(tray->titles(), QStringList{s("Untitled")});
    // The new task is selected by the tray itself, and that selection is the simplest way for the
    // test to learn its id.
    ASSERT_TRUE(test::waitUntil([&] { return c().read(state::selectionProvider).isSingle(); }));
    const QString id = c().read(state::selectionProvider).ids.first();
    EXPECT_TRUE(row(id)->unscheduled);
    EXPECT_EQ(tray->tooltipOf(s("schedule:") + id), s("Put this on the timeline"));

    // Emptied so that the check after scheduling proves a new selection and not the one left from
    // adding.
    c().read(state::selectionProvider.notifier()).clear();
    ASSERT_TRUE(tray->tap(s("schedule:") + id));
    ASSERT_TRUE(test::waitUntil([&] { return tray->countLine() == s("Nothing waiting"); }));
    EXPECT_FALSE(row(id)->unscheduled);
    // A time exactly on the half hour moves on to the following one: 10:00 gives 10:30, not 10:00.
    EXPECT_EQ(row(id)->start, at(10, 30));
    EXPECT_TRUE(test::waitUntil([&] { return c().read(state::selectionProvider).ids == QStringList{id}; }));

    // One minute before the hour gives 11:00, so the rounding has to carry into the next hour.
    setClock(at(10, 59));
    // Sends the same task back to the tray, so that it can be scheduled a second time at another
    // hour.
    wait(repo->unscheduleBlock(id));
    ASSERT_TRUE(test::waitUntil([&] { return tray->countLine() == s("1 unscheduled"); }));
    tray->scheduleTask(id);
    ASSERT_TRUE(test::waitUntil([&] { return !row(id)->unscheduled; }));
    EXPECT_EQ(row(id)->start, at(11, 0));
}

TEST_F(HeroFigureTilesTest, ATrayLongerThanItsRegionScrolls)
{
    for (int i = 0; i < 12; ++i) {
        auto t = block(QString::number(i), at(9), at(10));
        t.unscheduled = true;
        // A title of spaces alone counts as missing and shows as "Untitled", as an empty one does.
        t.title = i == 0 ? s("   ") : t.title;
        put(t);
    }
    UnscheduledTray* tray = shown(new UnscheduledTray);
    ASSERT_TRUE(test::waitUntil([&] { return tray->countLine() == s("12 unscheduled"); }));
    EXPECT_EQ(tray->titles().first(), s("Untitled"));
    // The rows are capped at their maximum height, and the rest is the 26 px above them. The sum
    // is rounded up to whole pixels.
    EXPECT_EQ(tray->height(), int(std::ceil(26 + UnscheduledTray::kRowsMaxHeight)));
    EXPECT_GT(tray->maxScroll(), 0);
    int targets = 0;
    // Counts the targets that open a task; each row can have others, such as the one that
    // schedules it.
    for (const auto& h : tray->hits())
        targets += h.key.startsWith(s("open:")) ? 1 : 0;
    EXPECT_LT(targets, 12) << "only the rows in view take clicks";
}

TEST_F(HeroFigureTilesTest, TheFullFormWrapsTheStatisticCardsInAFixedShell)
{
    auto* content = makeFullTileContent(HeroTile::focused);
    // The content is returned as a general widget, so the cast checks its type before the shell's
    // own methods are used.
    auto* shell = qobject_cast<StatPillShell*>(content);
    ASSERT_TRUE(shell);
    EXPECT_EQ(shell->sizeHint(), QSize(128, 66));
    EXPECT_FALSE(shell->insideGlass());
    // The same shell said no just before. The answer follows from where it sits, so it changes
    // once the glass has taken it in.
    auto* glass = new HeroGlass(content, host);
    EXPECT_TRUE(shell->insideGlass()) << "the dashboard glass draws the surface";
    glass->resize(glass->sizeHint());
    // The glass adds 24 px to the width and 20 px to the height of its content.
    EXPECT_EQ(glass->sizeHint(), QSize(128 + 24, 66 + 20));
    auto* inner = new StatPillShell(new QWidget, 50, 20);
    auto* outer = new StatPillShell(inner, 80, 40, host);
    EXPECT_FALSE(outer->insideGlass());
    EXPECT_TRUE(inner->insideGlass()) << "no second glass inside a shell";
}

// Replaces the provider of the progress with fixed figures, so the card can be tested without
// storing weeks of tasks first.
class ShowUpTileTest : public HeroFigureTilesTest {
protected:
    std::vector<Override> moreOverrides() override
    {
        return {state::showUpProgressProvider.overrideWithValue(models::ShowUpProgress{3, 17, 2, 4, true})};
    }
};

TEST_F(ShowUpTileTest, TheShowUpCardTellsStarsWeeksAndTheWeek)
{
    HeroStatTile* card = stat(HeroTile::companion);
    ASSERT_TRUE(test::waitUntil([&] { return card->lines().size() == 3; }));
    // The card and its tooltip must agree with the same figures: 4 of 5 days leave one more day,
    // and 2 of 5 weeks lead to the next star.
    EXPECT_EQ(card->lines(), (QStringList{s("3 stars"), s("4/5 this week · 2/5 weeks"), s("1 more day this week")}));
    EXPECT_TRUE(card->tooltipOf(s("stars")).startsWith(s("3 stars · 2/5 weeks toward the next")));
    EXPECT_FALSE(card->tap(s("stars"))) << "a tap shows the tooltip, nothing else";
    // tap() returns false although something happens, so the tip shown is checked separately.
    EXPECT_EQ(card->shownTip(), card->tooltipOf(s("stars")));
}

// Calls onPaint before each paint of the widgets it watches.
class PaintWatch : public QObject {
    Q_OBJECT

public:
    // Must be set before the first paint arrives: calling an empty std::function throws.
    std::function<void()> onPaint;

protected:
    // A filter runs before the widget handles the event, so what the callback reads is the state
    // this paint is about to draw. Returning false lets the paint go on.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            onPaint();
        return false;
    }
};

// The figures over a repository whose file opens only when the test lets
// it: until then every read it starts waits, as a read of years of tasks
// does at start. The list of all tasks stays held throughout.
class HeldReadTilesTest : public HeroFigureTilesTest {
protected:
    std::vector<Override> moreOverrides() override
    {
        // The function gives the path only once the flag is set, so opening, and each read behind
        // it, waits until then. It sleeps in a loop and so must not run on the test's thread,
        // which is the one that sets the flag.
        held = std::make_shared<data::AppDatabase>([this] {
            while (!opened.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            // This is the fixture's own file, so the tasks that a test stores through the
            // fixture's database are there when this second one opens.
            return dbPath();
        });
        // Set before the repository is handed out, so that no read of the whole list can start
        // ahead of it.
        held->holdWholeReads();
        // The undo manager works on the same held database as the repository; with another one it
        // would get round the wait.
        return {state::taskRepositoryProvider.overrideWithValue(
            std::make_shared<state::TaskRepository>(held, std::make_shared<state::UndoManager>(held)))};
    }
    void TearDown() override
    {
        // The order matters. The flag comes first, because a test that failed early may have left
        // the opener waiting, and close() could then not finish. The tiles go next, before the
        // database they read from. Clearing the pointer keeps the base class from using the
        // deleted host.
        opened = true;
        delete host;
        host = nullptr;
        test::drainEvents(20);
        wait(held->close());
        HeroFigureTilesTest::TearDown();
    }
    // Written by the test's thread and read by the opener on another, hence atomic.
    std::atomic<bool> opened{false};
    std::shared_ptr<data::AppDatabase> held;
};

TEST_F(HeldReadTilesTest, ATileShowsItsFallbackUntilItsReadAnswersAndItsFigureInTheFrameAfter)
{
    // Three completed tasks and a missed one make 75%. The last completed is Task c, although the
    // missed one ends later.
    put(done(s("a"), at(1), at(2)));
    put(done(s("b"), at(2), at(3)));
    put(done(s("c"), at(3), at(4)));
    auto missed = block(s("d"), at(4), at(5));
    missed.state = s("missed");
    // The missed task carries the only worked segment, 90 minutes, which is the whole 1.5h on the
    // focus card. A task's state and its worked time are separate.
    missed.completedSegmentsJson = models::encodeCompletedSegments({{at(4), at(4).add(Duration::fromMinutes(90))}});
    put(missed);

    // Holds what a card should show before and after its read, a test for whether its source has
    // answered, and what the paint watch records.
    struct Card {
        HeroTile tile;
        Face fallback;
        Face figure;
        std::function<bool(ProviderContainer&)> answered;
        HeroStatTile* shown = nullptr;
        std::optional<Face> firstPaintAfter;
        std::optional<int> pullsAtAnswer; // its pulls while every read waits
    };
    // Filled in one go and not extended later: the paint callbacks keep references to its
    // elements, which a reallocation would leave dangling.
    std::vector<Card> cards{
        {HeroTile::consistency, f("—", "no results yet"), f("75%", "last 30 days"),
         [](ProviderContainer& c) { return c.read(state::consistencyProvider).hasValue(); }, nullptr, std::nullopt, std::nullopt},
        {HeroTile::focused, f("0h", "today 0h"), f("1.5h", "today 1.5h"),
         [](ProviderContainer& c) { return c.read(state::focusStatsProvider).hasValue(); }, nullptr, std::nullopt, std::nullopt},
        {HeroTile::lastCompleted, f("Nothing yet", ""), f("Task c", ""),
         [](ProviderContainer& c) { return c.read(state::lastCompletedProvider).hasValue(); }, nullptr, std::nullopt, std::nullopt},
    };
    // What each card shows at its first paint after its source answered
    // and the card took it in (a rebuild is queued: a paint already due
    // may come between).
    std::vector<std::unique_ptr<PaintWatch>> watches;
    for (Card& card : cards) {
        card.shown = stat(card.tile);
        auto watch = std::make_unique<PaintWatch>();
        watch->onPaint = [this, &card] {
            // Records once, and only when the source has answered and the card has read its data
            // since the count was taken. An earlier paint would still show the fallback and fail
            // the test without reason.
            if (!card.firstPaintAfter && card.pullsAtAnswer && card.answered(c()) &&
                card.shown->pulls() > *card.pullsAtAnswer)
                card.firstPaintAfter = face(card.shown);
        };
        // The watches are destroyed at the end of the test body, before TearDown deletes the host.
        // Qt drops a destroyed filter by itself, so later paints do not reach it.
        card.shown->installEventFilter(watch.get());
        watches.push_back(std::move(watch));
    }

    // Gives the reads time to answer if they were not really held; without it the checks below
    // would pass too easily.
    test::drainEvents(300);
    for (const Card& card : cards) {
        EXPECT_FALSE(card.answered(c())) << models::toName(card.tile).toStdString();
        EXPECT_EQ(face(card.shown), card.fallback) << models::toName(card.tile).toStdString() << " while held: "
                                                    << face(card.shown).first.toStdString();
    }

    // Nothing answers before the file opens.
    for (Card& card : cards)
        card.pullsAtAnswer = card.shown->pulls();
    // Comes after the pull counts are noted. The other way round, a quick answer could already be
    // in the count, and the card's first paint with its figure would go unrecorded.
    opened = true;
    for (const Card& card : cards) {
        SCOPED_TRACE(models::toName(card.tile).toStdString());
        ASSERT_TRUE(test::waitUntil([&] { return card.firstPaintAfter.has_value(); }))
            << "no answer while the list of all tasks is held";
        // The figure must be complete in the very first paint that is recorded; waiting for it to
        // turn up later would hide a frame with the old one.
        EXPECT_EQ(*card.firstPaintAfter, card.figure) << card.firstPaintAfter->first.toStdString();
    }
}

} // namespace
} // namespace tavrin::widgets

#include "hero_figure_tiles_test.moc"
