/*
 * Drives the month, table, board and gallery views as a user would, with real mouse clicks on
 * hosted widgets, and checks what the click changed in the shared providers: selection, active
 * view, sort, grouping or visible month. Most tests set provider state, show one view, click,
 * settle and read back. A few compare a fast computation with a plain one over the same tasks. The
 * last test puts all four views over one source that changes, including the deletion of a view
 * during its work. Background work makes settling before a read part of the order.
 */
#include "views_fixture.h"

#include "widgets/views/board_view.h"
#include "widgets/views/gallery_view.h"
#include "widgets/views/month_view.h"
#include "widgets/views/painted_area.h"
#include "widgets/views/task_table_view.h"

#include <QScrollBar>
#include <QTest>

#include <algorithm>

#include <gtest/gtest.h>

namespace tavrin::widgets::views {
namespace {

using test::viewTask;
using test::ViewHost;
using test::byStart;
using state::WorkspaceView;

QString q(const char* s) { return QString::fromUtf8(s); }
const DateTime kMay20 = DateTime::local(2026, 5, 20);

// Takes a point in the scrolled content, as cardRect and cellRect give it, and subtracts the
// scroll offset to reach the viewport.
void click(PaintedArea* area, QPointF contentPoint)
{
    QTest::mouseClick(area->viewport(), Qt::LeftButton, Qt::NoModifier,
                      (contentPoint - QPointF(area->offset())).toPoint());
}
// Takes a point in the coordinates of the whole view, as dayRect gives it, and maps it into the
// area's viewport.
void clickIn(QWidget* view, PaintedArea* area, QPointF viewPoint)
{
    QTest::mouseClick(area->viewport(), Qt::LeftButton, Qt::NoModifier,
                      area->viewport()->mapFrom(view, viewPoint.toPoint()));
}

// ---- month ----

TEST(MonthViewTest, DaysCountTheirScheduledTasksAndATapOpensTheTimelineAtNoon)
{
    QList<data::TaskBlock> tasks;
    for (int i = 0; i < 4; ++i) {
        auto t = viewTask(q("m%1").arg(i), kMay20 + Duration::fromHours(8 + i));
        t.state = q(i == 0 ? "completed" : "upcoming");
        tasks.append(t);
    }
    auto tray = viewTask(q("tray"), kMay20 + Duration::fromDays(1));
    // The tray task has a date on the 21st but is not scheduled, so that day must stay without a
    // count.
    tray.unscheduled = true;
    tasks.append(tray);
    ViewHost host(tasks);
    // Starts on the month view, so that the switch to the timeline after the tap is a visible
    // change.
    host.container().read(state::workspaceViewProvider.notifier()).set(WorkspaceView::month);
    auto* view = host.show<MonthView>(QSize(1000, 700));
    EXPECT_FALSE(view->scrollsWhole());
    EXPECT_EQ(MonthView::monthLabel(view->grid().firstDay), q("May 2026"));
    EXPECT_EQ(view->cellFor(kMay20).countText(), q("1/4"));
    EXPECT_TRUE(view->cellFor(kMay20).today);
    EXPECT_EQ(view->cellFor(kMay20 + Duration::fromDays(1)).countText(), QString());

    clickIn(view, view->area(), view->dayRect(20).center());
    EXPECT_EQ(host.container().read(state::workspaceViewProvider), WorkspaceView::timeline);
    EXPECT_EQ(host.viewport().centerTime(), DateTime::local(2026, 5, 20, 12, 0));
}

// A month's counts come from its own stretch of the list by start, and are
// what counting every task gives for that month's days: tasks on the first
// and last moments of a month, one starting just before it and ending in it,
// tray and deleted rows.
TEST(MonthViewTest, AMonthsCountsAreThoseOfEveryTaskForItsDays)
{
    const DateTime may = DateTime::local(2026, 5, 1);
    const DateTime june = DateTime::local(2026, 6, 1);
    QList<data::TaskBlock> all;
    // The returned pointer is good until the next add, since appending may move the list's
    // storage. The edits to tray and gone therefore follow directly on their own add.
    const auto add = [&](const char* id, const DateTime& start, const char* state = "upcoming") {
        auto t = viewTask(q(id), start);
        t.state = q(state);
        all.append(t);
        return &all.last();
    };
    add("april", may - Duration::fromHours(2));  // ends in May, counts in April
    add("first", may, "completed");
    add("first-b", may + Duration::fromMinutes(30));
    add("mid", kMay20);
    data::TaskBlock* tray = add("tray", kMay20 + Duration::fromHours(1));
    tray->unscheduled = true;
    data::TaskBlock* gone = add("gone", kMay20 + Duration::fromHours(2));
    gone->deleted = true;
    add("last", june - Duration::fromSeconds(1), "completed");
    add("june", june);
    add("july", DateTime::local(2026, 7, 3));
    // The tasks were added in ascending start order, which the search for a month's stretch relies
    // on; a new row belongs at its place in time.
    const state::TaskRows rows(all);
    // April and July hold a single task each and August none, so short and empty stretches are
    // covered as well.
    for (const DateTime& month : {DateTime::local(2026, 4, 1), may, june, DateTime::local(2026, 7, 1),
                                  DateTime::local(2026, 8, 1)}) {
        const DateTime next = MonthView::stepMonth(month, 1);
        QHash<qint64, models::DayDensity> expected;
        // The plain way: count all tasks, then keep the days from the first of the month up to but
        // not including the first of the next.
        for (const models::DayDensity& d : models::buildDayDensities(all))
            if (d.day >= month && d.day < next)
                expected.insert(d.day.microsecondsSinceEpoch(), d);
        EXPECT_EQ(monthDensities(rows, month), expected) << month.toIso8601().toStdString();
    }
    // The two tasks at 00:00 and 00:30 on the first. Without this number the comparison above
    // would also pass if both sides missed them.
    EXPECT_EQ(monthDensities(rows, may).value(may.microsecondsSinceEpoch()).count, 2);
}

TEST(MonthViewTest, HeaderButtonsStepAndJumpBack)
{
    ViewHost host({});
    auto* view = host.show<MonthView>(QSize(900, 600));
    const auto month = [&] { return MonthView::monthLabel(host.container().read(visibleMonthProvider)); };
    // Button 0 jumps back to the current month, 1 steps back and 2 steps forward. Settling after
    // the click lets the new month arrive before the next button's position is read.
    const auto tap = [&](int i) {
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, view->navRect(i).center().toPoint());
        host.settle(view);
    };
    tap(2);
    EXPECT_EQ(month(), q("June 2026"));
    tap(1);
    tap(1);
    EXPECT_EQ(month(), q("April 2026"));
    tap(0);
    EXPECT_EQ(month(), q("May 2026"));
}

TEST(MonthViewTest, UnderTheTallLayoutTheWholeViewScrolls)
{
    ViewHost host({});
    // August 2026 needs six rows, which gives the tallest content. The month is set before the
    // view exists, so its first build already uses it.
    host.container().read(visibleMonthProvider.notifier()).set(DateTime::local(2026, 8, 1));
    // 259 is one pixel short of the fixed layout; the resize to 260 further down crosses the limit
    // with the same view.
    auto* view = host.show<MonthView>(QSize(420, 259));
    EXPECT_TRUE(view->scrollsWhole());
    // In this mode the painted area covers the whole view, header included, so clicks on the
    // header have to go to the area's viewport rather than to the view.
    EXPECT_EQ(view->area()->geometry(), view->rect());
    // Header, weekday row and gap, six rows of the 56 px floor, the bottom inset.
    EXPECT_EQ(view->area()->contentSize().height(), 72 + 6 * 56 + 12);
    // The header's buttons scroll with it and still work.
    QTest::mouseClick(view->area()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      view->area()->viewport()->mapFrom(view, view->navRect(2).center().toPoint()));
    EXPECT_EQ(MonthView::monthLabel(host.container().read(visibleMonthProvider)), q("September 2026"));

    view->resize(420, 260);
    host.settle(view);
    EXPECT_FALSE(view->scrollsWhole());
}

// ---- table ----

TEST(TaskTableViewTest, HeaderTapsSortAndReverse)
{
    QList<data::TaskBlock> tasks;
    const char* priorities[] = {"high", "none", "anyhow", "low", "medium"};
    for (int i = 0; i < 5; ++i) {
        auto t = viewTask(q(priorities[i]), kMay20 + Duration::fromHours(i));
        t.priority = q(priorities[i]);
        tasks.append(t);
    }
    // One field in use, "cost" on one task, adds a column between Status and the unlabelled last
    // one.
    ViewHost host(tasks, {{1, q("cost")}});
    auto* view = host.show<TaskTableView>(QSize(1000, 600));
    QStringList labels;
    for (const HeaderCell& cell : view->headerCells())
        labels.append(cell.label);
    EXPECT_EQ(labels, (QStringList{q("Title"), q("Scheduled"), q("Due"), q("Priority"), q("Status"), q("cost"), {}}));
    // Settles before reading, because a header tap starts a sort in the background and rows()
    // holds the old order until it is done.
    const auto ids = [&] {
        host.settle(view);
        QStringList out;
        for (qsizetype i = 0; i < view->rows().size(); ++i)
            out.append(view->rows().at(i).id);
        return out;
    };
    EXPECT_EQ(ids(), (QStringList{q("high"), q("none"), q("anyhow"), q("low"), q("medium")})); // by start
    // "Priority" is the fourth column: 12 + 253.14 + 2 × 126.57 in.
    const QPoint priority(12 + 253 + 2 * 127 + 40, 16);
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, priority);
    // Priorities sort by rank, not by letter: none, low, medium, high, anyhow. The second tap on
    // the same column reverses the order.
    EXPECT_EQ(ids(), (QStringList{q("none"), q("low"), q("medium"), q("high"), q("anyhow")}));
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, priority);
    EXPECT_EQ(ids(), (QStringList{q("anyhow"), q("high"), q("medium"), q("low"), q("none")}));
    EXPECT_EQ(host.container().read(state::tableSortProvider), state::TableSort(q("priority"), false));
    // A tap on another column starts ascending again, although the priority sort was descending.
    view->tapHeader(q("title"));
    EXPECT_EQ(host.container().read(state::tableSortProvider), state::TableSort(q("title"), true));
}

TEST(TaskTableViewTest, ARowTapSelectsAndOpensOnlyAScheduledTask)
{
    auto tray = viewTask(q("a-tray"), kMay20);
    tray.unscheduled = true;
    auto planned = viewTask(q("b-planned"), kMay20 + Duration::fromHours(15));
    ViewHost host({tray, planned});
    // Sorting by title fixes which task lies in which row: a-tray in the first, b-planned in the
    // second.
    host.container().read(state::tableSortProvider.notifier()).set({q("title"), true});
    host.container().read(state::workspaceViewProvider.notifier()).set(WorkspaceView::table);
    auto* view = host.show<TaskTableView>(QSize(1000, 600));
    // Half a row height down is the middle of the first row and one and a half the middle of the
    // second. The content starts below the header, so no header height is added.
    click(view->area(), QPointF(300, TaskTableView::kRowHeight * 0.5));
    EXPECT_EQ(host.container().read(state::selectionProvider).ids, QStringList{q("a-tray")});
    // A tray task has no place on the timeline, so the tap selects it and the table stays.
    EXPECT_EQ(host.container().read(state::workspaceViewProvider), WorkspaceView::table);
    click(view->area(), QPointF(300, TaskTableView::kRowHeight * 1.5));
    EXPECT_EQ(host.container().read(state::selectionProvider).ids, QStringList{q("b-planned")});
    EXPECT_EQ(host.container().read(state::workspaceViewProvider), WorkspaceView::timeline);
    // The timeline centres on the start of the task, 15:00, unlike a tap on a day in the month
    // view, which centres on noon.
    EXPECT_EQ(host.viewport().centerTime(), planned.start);
}

TEST(TaskTableViewTest, NoTasksShowsOnlyTheHeader)
{
    ViewHost host({});
    auto* view = host.show<TaskTableView>(QSize(800, 400));
    EXPECT_TRUE(view->rows().isEmpty());
    EXPECT_FALSE(view->area()->isVisible());
}

// ---- board ----

TEST(BoardViewTest, ChipsFollowTheGroupableFieldsAndTheGrouping)
{
    auto t = viewTask(q("one"), kMay20 + Duration::fromHours(2));
    // The task has a Stage value, but without a schema the field has no kind that can be grouped
    // by, so the first host shows four chips.
    t.propertiesJson = q(R"([{"name":"Stage","value":"draft"}])");
    {
        ViewHost host({t});
        auto* view = host.show<BoardView>(QSize(1000, 600));
        ASSERT_EQ(view->chips().size(), 4);
        EXPECT_EQ(view->chips()[0].chip.label, q("By day"));
        EXPECT_TRUE(view->chips()[0].chip.selected);
        EXPECT_EQ(view->chips()[3].chip.label, q("By tag"));
        EXPECT_EQ(view->countText(), q("1 task"));
    }
    models::PropertySchema schema;
    schema.names = {q("stage"), q("area")};
    schema.kinds.insert(q("stage"), models::PropertyKind::select);
    // A select and a checkbox can both be grouped by, which brings up the fifth chip.
    schema.kinds.insert(q("area"), models::PropertyKind::checkbox);
    ViewHost host({t}, {}, schema);
    auto* view = host.show<BoardView>(QSize(1000, 600));
    ASSERT_EQ(view->chips().size(), 5);
    EXPECT_EQ(view->chips()[4].chip.label, q("By field"));
    // The chip strip starts at x = 14; tap "By field" there.
    QTest::mouseClick(view->chipStrip()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(int(view->chipStrip()->contentSize().width()) - 10, 12));
    host.settle(view);
    EXPECT_EQ(host.container().read(state::boardGroupingProvider), models::BoardGrouping::property);
    // The tap also picks a field. The fields are offered by name, so area comes first although the
    // schema lists stage before it.
    EXPECT_EQ(host.container().read(state::boardGroupPropertyProvider), q("area"));
    QStringList labels;
    for (const auto& chip : view->chips())
        labels.append(chip.chip.label + (chip.chip.selected ? q("*") : QString()));
    EXPECT_EQ(labels, (QStringList{q("By day"), q("By priority"), q("By status"), q("By tag"), q("By field*"),
                                   q("area*"), q("stage")}));
}

TEST(BoardViewTest, ShortColumnsScrollTheirHeaderAndACardTapSelectsIt)
{
    QList<data::TaskBlock> tasks;
    for (int i = 0; i < 6; ++i)
        tasks.append(viewTask(q("t%1").arg(i), kMay20 + Duration::fromHours(i)));
    // 140 is the lowest body height at which a column header stays in place while the cards
    // scroll.
    EXPECT_FALSE(BoardView::keepsHeader(139));
    EXPECT_TRUE(BoardView::keepsHeader(140));
    for (const int bodyHeight : {139, 140}) {
        ViewHost host(tasks);
        // Top bar, body and a 12 px bottom inset make up the view's height; the assertion below
        // confirms that the body got exactly the height under test.
        auto* view = host.show<BoardView>(QSize(1000, int(BoardView::kTopBarHeight) + bodyHeight + 12));
        ASSERT_EQ(view->body()->viewport()->height(), bodyHeight);
        // Six cards overflow so low a column, so the full 40 px can be scrolled. At 139 the header
        // moves up with the cards to -40, at 140 it stays at 0.
        view->scrollColumn(0, 40);
        EXPECT_EQ(view->headerTop(0), bodyHeight < 140 ? -40.0 : 0.0) << bodyHeight;
    }
    ViewHost host(tasks);
    // Two tasks are selected first, so the tap shows that it replaces a selection instead of
    // adding to it. The second tap on the same card keeps it selected; a tap does not toggle.
    host.container().read(state::selectionProvider.notifier()).selectMany({q("t0"), q("t1")});
    auto* view = host.show<BoardView>(QSize(1000, 600));
    ASSERT_EQ(view->columns().size(), 1);
    EXPECT_EQ(view->columns()[0].title, q("Today"));
    click(view->body(), view->cardRect(0, 2).center());
    EXPECT_EQ(host.container().read(state::selectionProvider).ids, QStringList{q("t2")});
    click(view->body(), view->cardRect(0, 2).center());
    EXPECT_EQ(host.container().read(state::selectionProvider).ids, QStringList{q("t2")});
}

TEST(BoardViewTest, ColumnIndexesAreTheColumnsWithoutCopies)
{
    ScopedClock clock{DateTime::local(2026, 5, 20, 10, 0)};
    QList<data::TaskBlock> tasks;
    const char* priorities[] = {"high", "none", "low"};
    for (int i = 0; i < 9; ++i) {
        // Starts run backwards from 06:00 on the 21st to 22:00 on the 18th in steps of seven
        // hours, so the input is not in start order and the day grouping gets several columns.
        auto t = viewTask(q("t%1").arg(i), kMay20 + Duration::fromHours(30 - 7 * i));
        t.priority = q(priorities[i % 3]);
        t.state = q(i % 2 ? "completed" : "upcoming");
        t.unscheduled = i == 4;
        // Tasks with tags carry two, so under the tag grouping one task can stand in more than one
        // column; every third task has none.
        t.tagsJson = i % 3 ? q(R"(["a","b"])") : q("[]");
        t.propertiesJson = q(R"([{"name":"Stage","value":"%1"}])").arg(i % 2 ? "draft" : "");
        tasks.append(t);
    }
    using models::BoardGrouping;
    for (const BoardGrouping g :
         {BoardGrouping::day, BoardGrouping::priority, BoardGrouping::state, BoardGrouping::tag, BoardGrouping::property}) {
        const auto copies = models::buildBoardColumns(tasks, g, q("stage"));
        const auto indexes = models::boardColumnIndexes(tasks, g, q("stage"));
        // The loop below uses one index for both lists, so unequal sizes have to stop the test
        // here.
        ASSERT_EQ(indexes.size(), copies.size()) << models::toName(g).toStdString();
        for (qsizetype c = 0; c < copies.size(); ++c) {
            EXPECT_EQ(indexes[c].title, copies[c].title);
            EXPECT_EQ(indexes[c].subtitle, copies[c].subtitle);
            EXPECT_EQ(indexes[c].emphasised, copies[c].emphasised);
            QStringList a, b;
            // The indexes point into tasks, which therefore must not be reordered or changed
            // between building the columns and reading them.
            for (const qsizetype i : indexes[c].rows)
                a.append(tasks.at(i).id);
            for (const auto& t : copies[c].blocks)
                b.append(t.id);
            EXPECT_EQ(a, b) << models::toName(g).toStdString() << " " << c;
        }
    }
}

// A store of years opens "By day" at today, not at the oldest day; the
// column it opens at is today's, else the next day after it, else the last.
TEST(BoardViewTest, ByDayOpensAtToday)
{
    ScopedClock clock{DateTime::local(2026, 5, 20, 10, 0)};
    QList<data::TaskBlock> tasks;
    // Steps of three days from -900 to 30 make 311 days, day 0 among them, so today has a column
    // of its own far from the left edge.
    for (int d = -900; d <= 30; d += 3)
        tasks.append(viewTask(q("d%1").arg(d), kMay20 + Duration::fromDays(d) + Duration::fromHours(9)));
    auto tray = viewTask(q("tray"), kMay20);
    tray.unscheduled = true;
    tasks.append(tray);
    ViewHost host(tasks);
    auto* view = host.show<BoardView>(QSize(1000, 600));
    // Divides the scroll offset by the width of a column with its gap and rounds to the nearest
    // column. An index past the end gives an empty title, which fails the comparison instead of
    // crashing.
    const auto leftmost = [&] {
        const double step = BoardView::kColumnWidth + BoardView::kColumnGap;
        return view->columns().value(int(std::lround(view->body()->offset().x() / step))).title;
    };
    // Shows that the board really is long; with a few columns today could be leftmost without any
    // scrolling.
    ASSERT_GT(view->columns().size(), 300);
    EXPECT_EQ(leftmost(), q("Today"));

    // Scrolled away, another grouping is chosen and then "By day" again: it
    // opens at today again.
    view->body()->horizontalScrollBar()->setValue(0);
    host.container().read(state::boardGroupingProvider.notifier()).set(models::BoardGrouping::priority);
    host.settle(view);
    EXPECT_EQ(view->body()->offset().x(), 0);
    host.container().read(state::boardGroupingProvider.notifier()).set(models::BoardGrouping::day);
    host.settle(view);
    EXPECT_EQ(leftmost(), q("Today"));

    // Builds columns that have a day key and nothing else, since the choice of the opening column
    // is tested on the keys.
    const auto columns = [](std::initializer_list<qint64> days) {
        QList<state::BoardColumnRows> out;
        for (const qint64 d : days)
            out.append(state::BoardColumnRows{models::BoardColumnKey{d, {}}, {}, {}, false, {}});
        return out;
    };
    constexpr qint64 kTrayKey = models::BoardColumnKey::kTray;
    const struct {
        const char* name;
        QList<state::BoardColumnRows> columns;
        // The index counts the tray, which stands first. With today as 10, the keys tray, 5, 9,
        // 12, 14 open at 12, index 3; tray, 5, 9 has nothing from today on and opens at 9, index
        // 2. An empty board gives 0, so a caller cannot take the result as proof that the column
        // exists.
        int opening;
    } cases[] = {
        {"today's", columns({kTrayKey, 5, 9, 10, 12}), 3},
        {"the next day", columns({kTrayKey, 5, 9, 12, 14}), 3},
        {"the last day", columns({kTrayKey, 5, 9}), 2},
        {"the tray alone", columns({kTrayKey}), 0},
        {"none", {}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BoardView::openingColumn(c.columns, 10), c.opening) << c.name;
}

TEST(BoardViewTest, NoTasksReadsZeroTasks)
{
    ViewHost host({});
    auto* view = host.show<BoardView>(QSize(800, 400));
    EXPECT_EQ(view->countText(), q("0 tasks"));
    EXPECT_TRUE(view->columns().isEmpty());
    // With no columns the body is hidden as a whole.
    EXPECT_FALSE(view->body()->isVisible());
}

// ---- gallery ----

TEST(GalleryViewTest, NewestCreatedFirstAndATapSelects)
{
    // The task created first starts six days later than the other, so sorting by latest start
    // would give the opposite order.
    auto old = viewTask(q("old"), kMay20 + Duration::fromDays(3));
    old.createdAt = kMay20 - Duration::fromDays(1);
    auto fresh = viewTask(q("fresh"), kMay20 - Duration::fromDays(3));
    fresh.createdAt = DateTime::local(2026, 5, 20, 9, 59);
    ViewHost host({old, fresh});
    auto* view = host.show<GalleryView>(QSize(1000, 600));
    ASSERT_EQ(view->tasks().size(), 2);
    EXPECT_EQ(view->tasks().at(0).id, q("fresh"));
    // The second cell starts after the left inset of 14, one cell of 186.4 and a gap of 10.
    EXPECT_NEAR(view->cellRect(1).left(), 14 + 186.4 + 10, 1e-6);
    click(view->area(), view->cellRect(1).center());
    EXPECT_EQ(host.container().read(state::selectionProvider).ids, QStringList{q("old")});
}

// ---- all four over a changing list ----

const StateProvider<state::TaskRows> sourceRows(state::TaskRows{}, QStringLiteral("sourceRows"));

TEST(TaskViewsTest, ANewListReachesEveryViewAndAnUnchangedOneIsNotWorkedAgain)
{
    QWidget window;
    window.resize(1360, 860);
    ScopedClock clock{DateTime::local(2026, 5, 20, 10, 0)};
    auto ticker = std::make_shared<ManualTicker>();
    auto* scope = new ProviderScope(
        {state::personalBlocksProvider.overrideWith(
             [](Ref& ref) { return AsyncValue<state::TaskRows>::data(ref.watch(sourceRows)); }),
         state::propertyNamesInUseProvider.overrideWithValue(AsyncValue<state::UseCounts>::data({})),
         state::hasAnyBlocksProvider.overrideWithValue(AsyncValue<bool>::data(true)),
         state::clockTickerProvider.overrideWithValue(std::shared_ptr<Ticker>(ticker))},
        &window);
    auto& source = scope->container().read(sourceRows.notifier());
    auto* board = new BoardView(&window);
    auto* gallery = new GalleryView(&window);
    auto* month = new MonthView(&window);
    auto* table = new TaskTableView(&window);
    const QList<TaskViewBase*> views{board, gallery, month, table};
    for (TaskViewBase* v : views)
        v->setGeometry(0, 0, 1000, 600);
    window.show();
    // Events are pumped before busy() is asked, so that changes still queued reach the views and
    // start their work first.
    const auto settled = [&] {
        return test::waitUntil([&] {
            QCoreApplication::processEvents();
            return std::none_of(views.begin(), views.end(), [](TaskViewBase* v) { return v->busy(); });
        });
    };
    ASSERT_TRUE(settled());
    EXPECT_TRUE(table->rows().isEmpty());

    QList<data::TaskBlock> rows;
    for (int i = 0; i < 3; ++i) {
        // Start and creation run in opposite directions: n2 starts first, n0 was created last. The
        // table and the gallery therefore have to show different first tasks from the same list.
        auto t = viewTask(q("n%1").arg(i), kMay20 + Duration::fromHours(3 - i));
        t.createdAt = kMay20 - Duration::fromDays(i);
        t.state = q(i == 0 ? "completed" : "upcoming");
        rows.append(t);
    }
    source.set(byStart(rows));
    // Waits for the rows themselves and then for idle views, because views that have not yet heard
    // of the new list are idle too.
    ASSERT_TRUE(test::waitUntil([&] { return table->rows().size() == 3; }));
    ASSERT_TRUE(settled());
    EXPECT_EQ(table->rows().at(0).id, q("n2")); // by start
    EXPECT_EQ(gallery->tasks().at(0).id, q("n0")); // newest created
    ASSERT_EQ(board->columns().size(), 1);
    EXPECT_EQ(board->columns()[0].rows.size(), 3);
    EXPECT_EQ(board->taskAt(0, 0).id, q("n2"));
    EXPECT_EQ(board->countText(), q("3 tasks"));
    EXPECT_EQ(month->cellFor(kMay20).countText(), q("1/3"));

    // A change that leaves the list as it was asks for no work.
    for (TaskViewBase* v : views)
        v->rebuildNow();
    // Checked without pumping events in between, since a job is busy from the moment of its
    // request and any needless work would show here.
    EXPECT_FALSE(std::any_of(views.begin(), views.end(), [](TaskViewBase* v) { return v->busy(); }));

    // Deleting a view while its work runs is safe.
    rows.removeFirst();
    source.set(byStart(rows));
    // Lets the views take up the new list, so that the board has work under way when it is
    // deleted.
    QCoreApplication::processEvents();
    // The views list still holds this pointer, so neither settled() nor a loop over views may run
    // after this point.
    delete board;
    EXPECT_TRUE(test::waitUntil([&] { return table->rows().size() == 2; }));
    EXPECT_TRUE(test::waitUntil([&] { return month->cellFor(kMay20).countText() == q("0/2"); }));
    // Deleting the scope by hand also takes it out of the window's children, so the window does
    // not delete it a second time.
    delete scope;
}

} // namespace
} // namespace tavrin::widgets::views
