// The countdown block in Berlin: the pick stored in UTC and shown in local
// time, a dismissed time picker meaning midnight, the time left, a ticker
// that rebuilds only with a target, and a pick that outlives its view.
#include "widgets/inspector/section_fixture.h"

#include "models/text/palette_ranking.h"
#include "platform/time/clock.h"
#include "support/test_env.h"
#include "widgets/controls/date_time_pickers.h"
#include "widgets/inspector/page_blocks/countdown_editor.h"
#include "widgets/inspector/page_blocks/ghost_button.h"

#include <QCoroTimer>
#include <QLabel>

namespace tavrin::widgets {
namespace {

using namespace test;
using page_blocks::CountdownEditor;

// Stands in for the real dialogs: a test sets the answers beforehand and reads back what the
// editor asked for. An empty day or time plays a dismissed picker.
struct FakePickers : DateTimePickers {
    std::optional<QDate> day;
    std::optional<QTime> time;
    std::optional<DatePickRequest> askedDate;
    std::optional<TimePickRequest> askedTime;
    // Delays the date answer alone, to keep a pick open while the test does something else.
    int slowMs = 0;
    Task<std::optional<QDate>> pickDate(QWidget*, DatePickRequest request) override
    {
        // Recorded before the wait, so the request can be read even while the pick is still
        // suspended.
        askedDate = request;
        if (slowMs)
            co_await QCoro::sleepFor(std::chrono::milliseconds(slowMs));
        co_return day;
    }
    Task<std::optional<QTime>> pickTime(QWidget*, TimePickRequest request) override
    {
        askedTime = request;
        co_return time;
    }
};

class CountdownBlock : public ::testing::Test {
protected:
    void SetUp() override
    {
        // install() hands back the pickers it replaces; TearDown needs them to restore the state
        // for later tests.
        previous = DateTimePickers::install(pickers);
        host = new QWidget;
        host->resize(420, 300);
        new ProviderScope({theme::appColorsProvider.overrideWithValue(theme::TavrixColors::dark())}, host);
    }
    void TearDown() override
    {
        // The editors go with their host first, and the events they leave behind run while the
        // fake pickers are still installed.
        delete host;
        drainEvents(10);
        DateTimePickers::install(previous);
    }
    // May be called several times in one test. An earlier editor stays under the host until it is
    // deleted, while editor and block follow the newest one.
    CountdownEditor* make(QStringList links = {})
    {
        block = blk("K", PageBlockKind::countdown);
        block.links = std::move(links);
        editor = new CountdownEditor(block, [this](const PageBlock& changed) {
            reported.append(changed);
            block = changed;
        }, host);
        editor->setGeometry(0, 0, 400, editor->heightForWidth(400));
        host->show();
        return editor;
    }
    // Runs the whole pick to its end, then lets queued events through, so the label and the
    // reports are settled when it returns.
    void pick()
    {
        await(editor->_pick());
        drainEvents(5);
    }
    QString label() const { return editor->pickButton()->label(); }

    // Must stand before clock: members are built in the order of declaration, and DateTime::local
    // has to read noon as Berlin time, which is 10:00 UTC in July.
    ScopedTimeZone berlin{"Europe/Berlin"};
    ScopedClock clock{DateTime::local(2027, 7, 1, 12, 0)};
    std::shared_ptr<FakePickers> pickers = std::make_shared<FakePickers>();
    std::shared_ptr<DateTimePickers> previous;
    QWidget* host = nullptr;
    // Turns null by itself once the editor is deleted, by a test or with the host.
    QPointer<CountdownEditor> editor;
    PageBlock block;
    QList<PageBlock> reported;
};

TEST_F(CountdownBlock, APickIsStoredInUtcAndShownInLocalTime)
{
    make();
    EXPECT_EQ(label(), QStringLiteral("Pick the date"));
    EXPECT_FALSE(editor->timeLeft()->isVisibleTo(editor));
    pickers->day = QDate(2027, 7, 14);
    pickers->time = QTime(18, 30);
    pick();
    ASSERT_EQ(reported.size(), 1);
    // Berlin is two hours ahead of UTC in July, so 18:30 is stored as 16:30.
    EXPECT_EQ(reported[0].links, QStringList{"2027-07-14T16:30:00.000Z"});
    EXPECT_EQ(label(), QStringLiteral("2027-07-14 18:30"));
    EXPECT_TRUE(editor->timeLeft()->isVisibleTo(editor));
    // From 1 July 12:00 to 14 July 18:30 is 13 days, 6 hours and 30 minutes; the minutes are a
    // third unit and fall away.
    EXPECT_EQ(editor->timeLeft()->text(), QStringLiteral("13d 6h"));
    // Asked: a week from now at nine, within last year to ten years ahead.
    EXPECT_EQ(pickers->askedDate->initial, QDate(2027, 7, 8));
    // Both ends are a first of January, counted from the clock's year 2027: one year back and ten
    // years on.
    EXPECT_EQ(pickers->askedDate->first, QDate(2026, 1, 1));
    EXPECT_EQ(pickers->askedDate->last, QDate(2037, 1, 1));
    EXPECT_EQ(pickers->askedTime->initial, QTime(9, 0));

    // Again: the pickers start at the target; a dismissed time is midnight.
    pickers->time.reset();
    pick();
    EXPECT_EQ(pickers->askedDate->initial, QDate(2027, 7, 14));
    EXPECT_EQ(pickers->askedTime->initial, QTime(18, 30));
    // Midnight in Berlin on 14 July is 22:00 UTC of the day before, so the stored date differs
    // from the picked one.
    EXPECT_EQ(reported.last().links, QStringList{"2027-07-13T22:00:00.000Z"});
    EXPECT_EQ(label(), QStringLiteral("2027-07-14 00:00"));

    // A dismissed date changes nothing.
    pickers->day.reset();
    pick();
    // The two reports are those of the picks above.
    EXPECT_EQ(reported.size(), 2);
}

TEST_F(CountdownBlock, TheTimeLeftReadsInTheLargestTwoUnits)
{
    struct Case {
        int seconds;
        const char* reads;
    };
    // 90061 seconds are one day, one hour, one minute and one second, of which the first two units
    // are shown. A second unit of zero stays ("1h 0m"), and a target reached or passed reads
    // "Now".
    const Case cases[] = {{90061, "1d 1h"}, {3600, "1h 0m"}, {3599, "59m 59s"}, {0, "Now"}, {-50, "Now"}};
    for (const Case& c : cases) {
        // The fixed clock doesn't move between encoding and display, so the seconds come out
        // exact.
        make({models::PageCountdown::encode(DateTime::now().add(Duration::fromSeconds(c.seconds)))});
        EXPECT_EQ(editor->timeLeft()->text(), QString::fromLatin1(c.reads)) << c.seconds;
        delete editor;
    }
    // In January Berlin is one hour ahead, against two in the July cases, so the offset has to
    // come from the date shown.
    EXPECT_EQ(CountdownEditor::_when(DateTime::utc(2027, 1, 5, 8, 0)), QStringLiteral("2027-01-05 09:00"));
}

TEST_F(CountdownBlock, TheTickerRebuildsOnlyWithATarget)
{
    make();
    EXPECT_TRUE(editor->ticker().isActive());
    EXPECT_EQ(editor->ticker().interval(), 1000);
    const int builds = editor->builds();
    // Called by hand instead of waiting for the timer. Without a target the ticker runs on, but a
    // tick builds nothing.
    editor->tick();
    editor->tick();
    EXPECT_EQ(editor->builds(), builds);

    make({models::PageCountdown::encode(DateTime::now().add(Duration::fromSeconds(125)))});
    EXPECT_EQ(editor->timeLeft()->text(), QStringLiteral("2m 5s"));
    // Moving the clock leaves the text as it is until the next tick, which reads 124 seconds as 2m
    // 4s.
    clock.fixed().advance(Duration::fromSeconds(1));
    const int before = editor->builds();
    editor->tick();
    EXPECT_EQ(editor->builds(), before + 1);
    EXPECT_EQ(editor->timeLeft()->text(), QStringLiteral("2m 4s"));
}

TEST_F(CountdownBlock, AnUnreadableOrFarTargetCountsAsNoneOrOpensAtTheRangesEnd)
{
    // Text that is no date is treated like an empty block, and the next pick replaces it.
    make({QStringLiteral("next summer")});
    EXPECT_EQ(label(), QStringLiteral("Pick the date"));
    EXPECT_FALSE(editor->timeLeft()->isVisibleTo(editor));
    pickers->day = QDate(2027, 8, 1);
    pickers->time = QTime(7, 5);
    pick();
    EXPECT_EQ(reported.last().links, QStringList{"2027-08-01T05:05:00.000Z"});

    delete editor;
    make({QStringLiteral("2019-03-01T10:00:00.000Z")});
    // The answers are still those of 1 August; what counts here is the day the picker opens at.
    // The 2019 target lies before the range and is moved to its first day, the 2090 one below to
    // its last.
    pick();
    EXPECT_EQ(pickers->askedDate->initial, QDate(2026, 1, 1));
    delete editor;
    make({QStringLiteral("2090-03-01T10:00:00.000Z")});
    pick();
    EXPECT_EQ(pickers->askedDate->initial, QDate(2037, 1, 1));
}

TEST_F(CountdownBlock, APickEndingAfterTheViewWentStoresNothing)
{
    make();
    pickers->day = QDate(2027, 7, 20);
    pickers->time = QTime(10, 0);
    pickers->slowMs = 30;
    // Started without waiting, so the pick is suspended in the date picker when the editor is
    // deleted. The 80 ms of draining outlast the 30 ms delay, which lets the coroutine resume and
    // finish inside the test.
    fireAndLog(QStringLiteral("pick"), editor->_pick());
    delete editor;
    drainEvents(80);
    EXPECT_TRUE(reported.isEmpty());
}

} // namespace
} // namespace tavrin::widgets
