// The reminder sweep, the alert list with its snoozes and the toasts of the
// running app's notification service.
#include "support/wait.h"

#include "models/notices/app_alert.h"
#include "models/time/formatting.h"
#include "models/time/occasions.h"
#include "platform/base/random.h"
#include "platform/desktop/desktop_toast.h"
#include "platform/time/clock.h"
#include "platform/time/one_shot_timers.h"
#include "state/workspace/desktop_notifications.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace tavrin;
using namespace tavrin::state;
using models::AlertKind;
using models::AppAlert;

namespace {

QString q(const char* s) { return QString::fromUtf8(s); }

// The day comes after the seconds and defaults to 10 March 2025, so at(14, 0, 0, 9) is 14:00 on
// the day before.
DateTime at(int hour, int minute, int second = 0, int day = 10, int month = 3, int year = 2025)
{
    return DateTime::local(year, month, day, hour, minute, second);
}

// Every task made here has the id t1, so tasks within one test differ by their times, not by their
// ids. The creation time matters: a task made too shortly before its start is not reminded.
data::TaskBlock task(const char* title, DateTime start, DateTime end, DateTime created,
                     const char* state = "upcoming")
{
    data::TaskBlock b;
    b.id = q("t1");
    b.rootTaskId = b.id;
    b.start = start;
    b.end = end;
    b.updatedAt = created;
    b.title = q(title);
    b.createdAt = created;
    b.state = q(state);
    b.colorValue = 0xFF4C8BF5;
    return b;
}

// Stands in for the desktop's toasts. It records each set-up and each toast, and a test can make
// the set-up fail through `works`.
class FakeChannel : public desktop::ToastChannel {
public:
    struct Shown {
        QString title, body, action;
        std::function<void()> onClick, onAction;
    };
    Task<bool> setUp(QString appName) override
    {
        // Noted before the answer is given, so a failed set-up is counted as well.
        appNames.append(appName);
        co_return works;
    }
    Task<void> notify(QString title, QString body, QString actionText, std::function<void()> onClick,
                      std::function<void()> onAction) override
    {
        // The callbacks are kept, so that a test can press a toast's button by calling them.
        shown.append({title, body, actionText, std::move(onClick), std::move(onAction)});
        co_return;
    }
    bool works = true;
    QStringList appNames;
    QList<Shown> shown;
};

class NoticesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        toast = std::make_shared<desktop::DesktopToast>(channel);
        service = std::make_shared<DesktopNotificationService>(toast, timers, UuidSource::counting());
        // Records every list published from here on, so a test can compare the last one with the
        // one before it.
        follow = service->alerts().listen([this](const QList<AppAlert>& list) { published.append(list); });
    }

    // One sweep of the given tasks at now; the titles it showed.
    QStringList sweepAt(const DateTime& now, const QList<data::TaskBlock>& tasks, bool allowed = true,
                        const QList<models::DueOccasion>& occasions = {})
    {
        // The clock and the argument to sweep give the same time, so code that reads the clock
        // agrees with the sweep.
        clock.fixed().set(now);
        // Titles from this index on are the new ones, which relies on new alerts going to the end
        // of the list.
        const qsizetype before = service->alertList().size();
        test::await(service->sweep(tasks, allowed, {}, {}, now, occasions));
        QStringList titles;
        for (qsizetype i = before; i < service->alertList().size(); ++i)
            titles.append(service->alertList()[i].title);
        return titles;
    }

    // Declared first, so time is fixed before the service is built and stays fixed until the
    // service is gone.
    ScopedClock clock{at(8, 0)};
    std::shared_ptr<FakeChannel> channel = std::make_shared<FakeChannel>();
    std::shared_ptr<ManualOneShotTimers> timers = std::make_shared<ManualOneShotTimers>();
    std::shared_ptr<desktop::DesktopToast> toast;
    std::shared_ptr<DesktopNotificationService> service;
    QList<QList<AppAlert>> published;
    // Declared last and so destroyed first: listening ends before the list it appends to goes
    // away.
    Subscription follow;
};

TEST(Reminders, CandidatesFollowTheWindowsAndTheRules)
{
    const DateTime start = at(14, 0);
    // Far enough before the start that the rule on freshly made tasks does not come into play.
    const DateTime yesterday = at(14, 0, 0, 9);
    struct Case {
        const char* name;
        data::TaskBlock task;
        DateTime now;
        QStringList titles;
    };
    // Most cases sit on either side of a limit. The heads-up for 14:00 falls due at 13:55:00 and
    // holds through 13:57:00, 120 s on, but not at 13:57:01. A task needs 900 s of length for a
    // heads-up. One made at 13:58:00 has 120 s to its start and is reminded; one made at 13:58:01
    // has 119 s and is not.
    const QList<Case> cases{
        {"heads-up at start - 5 min", task("Dentist", start, at(14, 20), yesterday), at(13, 55),
         {q("In 5 minutes \u2014 Dentist")}},
        {"heads-up still due 120 s on", task("Dentist", start, at(14, 20), yesterday), at(13, 57), {q("In 5 minutes \u2014 Dentist")}},
        {"heads-up gone after 120 s", task("Dentist", start, at(14, 20), yesterday), at(13, 57, 1), {}},
        {"899 s long: no heads-up", task("Short", start, start + Duration::fromSeconds(899), yesterday), at(13, 55), {}},
        {"900 s long: heads-up", task("Short", start, start + Duration::fromSeconds(900), yesterday), at(13, 55),
         {q("In 5 minutes \u2014 Short")}},
        {"made 119 s before its start: nothing", task("New", start, at(14, 20), at(13, 58, 1)), at(14, 0), {}},
        {"made 120 s before its start: reminded", task("New", start, at(14, 20), at(13, 58)), at(14, 0),
         {q("Starting now \u2014 New")}},
        {"blank title", task("   ", start, at(14, 20), yesterday), at(14, 0, 5), {q("Starting now \u2014 Untitled task")}},
        {"active: start only", task("Run", start, at(14, 20), yesterday, "active"), at(14, 0), {q("Starting now \u2014 Run")}},
        {"active: no heads-up", task("Run", start, at(14, 20), yesterday, "active"), at(13, 55), {}},
        {"completed: none", task("Done", start, at(14, 20), yesterday, "completed"), at(14, 0), {}},
        {"missed: none", task("Gone", start, at(14, 20), yesterday, "missed"), at(14, 0), {}},
        {"end before start: start notice only", task("Odd", start, at(13, 0), yesterday), at(14, 0),
         {q("Starting now \u2014 Odd")}},
    };
    for (const Case& c : cases) {
        QStringList titles;
        for (const auto& cand : models::Reminders::candidates({c.task}, {}, {}, c.now))
            titles.append(cand.title);
        // Whole lists are compared, so an extra reminder fails a case just as a missing one does.
        EXPECT_EQ(titles, c.titles) << c.name;
    }
}

TEST(Reminders, MarkersNeedTheirNotifyFlag)
{
    data::Marker m;
    m.id = q("m1");
    m.time = at(9, 30);
    // A label of spaces counts as blank, and the title falls back to "Marker".
    m.label = q("  ");
    m.createdAt = at(8, 0);
    auto list = models::Reminders::candidates({}, {m}, {}, at(9, 31));
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].title, q("Marker"));
    EXPECT_EQ(list[0].body, q("Marker at 09:30"));
    // The key holds the time as well as the id, so a marker moved to another time has another key.
    EXPECT_EQ(list[0].key, q("marker:m1:") + at(9, 30).toIso8601());
    // The flag was not set above and a reminder came, so it is on by default.
    m.notify = false;
    EXPECT_TRUE(models::Reminders::candidates({}, {m}, {}, at(9, 31)).isEmpty());
}

TEST_F(NoticesTest, EachReminderShowsOnceAtTheFirstSweepThatSeesIt)
{
    const data::TaskBlock dentist = task("Dentist", at(14, 0), at(14, 20), at(14, 0, 0, 9));
    QStringList shown;
    // Sweeps every 20 s, five seconds off the minute. The heads-up's 120 s window from 13:55:00
    // takes in six of them, 13:55:05 to 13:56:45, yet only the first may show it.
    for (DateTime now = at(13, 50, 5); now <= at(14, 3, 5); now = now + Duration::fromSeconds(20))
        for (const QString& title : sweepAt(now, {dentist}))
            shown.append(models::formatClock(now, true) + u' ' + title);
    EXPECT_EQ(shown, (QStringList{q("13:55:05 In 5 minutes \u2014 Dentist"), q("14:00:05 Starting now \u2014 Dentist")}));
    EXPECT_EQ(service->alertList().first().body, q("14:00 to 14:20"));
    EXPECT_EQ(service->alertList().first().raisedAt, at(13, 55, 5));
    EXPECT_EQ(service->alertList().first().kind, AlertKind::soon);
    EXPECT_EQ(service->alertList().first().color, std::optional<quint32>(0xFF4C8BF5));
    EXPECT_EQ(service->alertList().first().blockId, std::optional<QString>(q("t1")));

    // The 12-hour clock writes the hours without padding.
    models::setUse12HourClock(true);
    const auto twelve = models::Reminders::candidates({dentist}, {}, {}, at(13, 55));
    // The setting is shared by the whole process, so it is put back before anything is checked.
    models::setUse12HourClock(false);
    EXPECT_EQ(twelve.value(0).body, q("2:00 to 2:20"));

    // Moved to a later start: new keys, reminded again.
    data::TaskBlock moved = dentist;
    moved.start = at(15, 0);
    moved.end = at(15, 30);
    // Only the start notice comes: the heads-up fell due at 14:55 and its 120 s are long over at
    // 15:00:10.
    EXPECT_EQ(sweepAt(at(15, 0, 10), {moved}), QStringList{q("Starting now \u2014 Dentist")});
}

TEST_F(NoticesTest, WhatTheFirstSweepOrASilentOneSeesNeverComesLater)
{
    const data::TaskBlock early = task("Early", at(10, 0), at(10, 30), at(9, 0, 0, 9));
    // What is already due at the first sweep is taken as seen, so starting the app does not bring
    // up reminders for what began before it.
    EXPECT_TRUE(sweepAt(at(10, 1), {early}).isEmpty()); // the app's first sweep
    EXPECT_TRUE(sweepAt(at(10, 1, 20), {early}).isEmpty());

    const data::TaskBlock quiet = task("Quiet", at(11, 0), at(11, 30), at(9, 0, 0, 9));
    // The first sweep is already spent above, so it is the missing permission alone that keeps
    // this one silent. The reminder is still marked as seen, and allowing reminders 20 s later
    // does not bring it.
    EXPECT_TRUE(sweepAt(at(11, 0, 5), {quiet}, false).isEmpty());
    EXPECT_TRUE(sweepAt(at(11, 0, 25), {quiet}, true).isEmpty());
    EXPECT_TRUE(service->alertList().isEmpty());
    EXPECT_TRUE(channel->shown.isEmpty());
}

TEST_F(NoticesTest, OccasionsCountCalendarDaysAcrossTheClockChange)
{
    // TZ belongs to the whole process, so the old value is kept here and put back at the end.
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    data::Marker ana;
    ana.id = q("ana");
    ana.label = q("Ana");
    // The clocks in Berlin go forward on 29 March 2026. Between the midnights of the 28th and the
    // 30th lie 47 hours, and dividing those by 24 would give one day instead of two.
    ana.time = DateTime::local(2026, 3, 30, 9, 0);
    ana.createdAt = DateTime::local(2025, 1, 1);
    ana.recurrence = q("yearly");
    ana.leadDays = 2;
    // Sweeps without tasks, so whatever is added to the list comes from the occasion alone.
    auto sweepDay = [&](int day, int hour) {
        const DateTime now = DateTime::local(2026, 3, day, hour, 0);
        QStringList out;
        const qsizetype before = service->alertList().size();
        (void)sweepAt(now, {}, true, models::Occasions::due({ana}, now));
        for (qsizetype i = before; i < service->alertList().size(); ++i)
            out.append(service->alertList()[i].title + q(" / ") + service->alertList()[i].body);
        return out;
    };
    // Uses up the silent first sweep an hour before the two lead days begin; otherwise the notice
    // of the 28th would be swallowed.
    EXPECT_TRUE(sweepDay(27, 23).isEmpty()); // first sweep
    // 28 March to 30 March is 47 hours here, and two days.
    EXPECT_EQ(sweepDay(28, 0), QStringList{q("Ana in 2 days / On Mar 30")});
    // Neither later on the same day nor on the day between is the occasion raised again.
    EXPECT_EQ(sweepDay(28, 12), QStringList());
    EXPECT_EQ(sweepDay(29, 8), QStringList());
    EXPECT_EQ(sweepDay(30, 0), QStringList{q("Ana / Today")});
    EXPECT_EQ(sweepDay(30, 12), QStringList());
    // A null array means that TZ was not set at all, which is not the same as set to an empty
    // value. The checks above are EXPECTs, so a failure still gets here.
    if (zone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zone);
}

TEST_F(NoticesTest, SnoozesBringAnEqualAlertBackUnderANewKey)
{
    test::await(toast->init());
    for (int i = 1; i <= 5; ++i)
        test::await(service->announce(q("Notice %1").arg(i), true, q("body")));
    ASSERT_EQ(service->alertList().size(), 5);
    EXPECT_EQ(channel->appNames.value(0), q("Tavrin"));
    ASSERT_EQ(channel->shown.size(), 5); // no window in front
    EXPECT_EQ(channel->shown[0].action, q("Snooze 10 min"));

    // "15 min" on the third.
    const AppAlert third = service->alertList()[2];
    // Works on a copy of the alert, since snoozing takes it off the list at once and leaves one
    // timer to bring it back.
    service->snooze(third, Duration::fromSeconds(900));
    EXPECT_EQ(service->alertList().size(), 4);
    ASSERT_EQ(timers->pending().size(), 1);
    EXPECT_EQ(timers->pending()[0].delay, Duration::fromSeconds(900));
    // The clock moves by the same 900 s before the timer fires, because the returning alert takes
    // its raised time from the clock.
    clock.fixed().advance(Duration::fromSeconds(900));
    ASSERT_TRUE(timers->fire(Duration::fromSeconds(900)));
    const AppAlert back = service->alertList().last();
    EXPECT_EQ(back.title, third.title);
    EXPECT_NE(back.key, third.key);
    EXPECT_EQ(back.raisedAt, third.raisedAt + Duration::fromSeconds(900));
    // Five toasts from the announcements and one for the alert that came back.
    EXPECT_EQ(channel->shown.size(), 6);

    // The toast's action snoozes for ten minutes.
    const AppAlert first = service->alertList().first();
    // The first toast still belongs to the first alert in the list, as only the third was taken
    // out.
    channel->shown[0].onAction();
    EXPECT_FALSE(service->alertList().contains(first));
    // The earlier timer has fired and is gone, so the single one left is the ten-minute snooze.
    ASSERT_EQ(timers->pending().size(), 1);
    EXPECT_EQ(timers->pending()[0].delay, Duration::fromSeconds(600));

    // Dismissing an unknown key publishes an equal list.
    const qsizetype count = published.size();
    service->dismissAlert(q("nobody"));
    EXPECT_EQ(published.size(), count + 1);
    // Index count - 1 is the last list published before the call.
    EXPECT_EQ(published.last(), published[count - 1]);
}

TEST_F(NoticesTest, NoServerMeansCardsOnly)
{
    channel->works = false;
    // Nothing called init here: the announcement tries the set-up itself, and when that fails the
    // alert still goes on the list.
    test::await(service->announce(q("Break time"), true, q("Nice work")));
    EXPECT_FALSE(toast->ready());
    EXPECT_EQ(service->alertList().size(), 1);
    EXPECT_TRUE(channel->shown.isEmpty());
    // A later announcement tries the set-up again.
    channel->works = true;
    test::await(service->announce(q("Back to work"), true, q("Break's over.")));
    EXPECT_TRUE(toast->ready());
    // Only the new announcement became a toast; the one made while the set-up failed is not shown
    // afterwards.
    EXPECT_EQ(channel->shown.size(), 1);
    // Not allowed: nothing at all.
    test::await(service->announce(q("Hush"), false, q("")));
    // Still the two allowed alerts, so the third left no card either.
    EXPECT_EQ(service->alertList().size(), 2);
}

} // namespace

// The settings' test notice: shown with reminders off, as an in-app card
// only while the window is in front, as a toast otherwise.
TEST_F(NoticesTest, TheTestNoticeIgnoresTheSwitchAndToastsOnlyBehindOtherWindows)
{
    QWidget window;
    window.show();
    QApplication::setActiveWindow(&window);
    toast->setWindow(&window);
    // Asserted, because the card-only result below means nothing unless the window really counts
    // as in front.
    ASSERT_TRUE(toast->windowInFront());
    test::await(service->showTest());
    ASSERT_EQ(service->alertList().size(), 1);
    EXPECT_EQ(service->alertList()[0].title, QStringLiteral("Tavrin notifications are on"));
    EXPECT_EQ(service->alertList()[0].body, QStringLiteral("This is what a reminder will look like."));
    // The channel is set up even though no toast follows, so the set-up does not depend on where
    // the window is.
    EXPECT_EQ(channel->appNames.size(), 1);
    EXPECT_TRUE(channel->shown.isEmpty());

    // A hidden window is not in front, so the second notice gives a toast as well as a card.
    window.hide();
    test::await(service->showTest());
    // Lets pending events run before the toasts are counted.
    test::drainEvents(5);
    ASSERT_EQ(channel->shown.size(), 1);
    EXPECT_EQ(channel->shown[0].title, QStringLiteral("Tavrin notifications are on"));
    EXPECT_EQ(service->alertList().size(), 2);
}
