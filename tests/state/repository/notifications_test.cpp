/*
 * Checks what a notification sweep hands to the notification service and when it adds a nudge to
 * the user. A fake service records the calls it gets and can be told to fail, while the repository
 * under test runs on the fixture's database and fixed clock. A typical test stores settings and
 * tasks, sets the time, sweeps, and then looks at the recorded calls and the stored nudge memory.
 * That memory carries over from one sweep to the next, so the order and times of the sweeps within
 * a test matter.
 */
#include "repository_fixture.h"

#include "models/companion/companion_settings.h"
#include "models/companion/nudges.h"
#include "models/time/occasions.h"
#include "models/time/quiet_hours.h"
#include "platform/base/errors.h"
#include "state/repository/task_repository_markers.h"
#include "state/repository/task_repository_settings.h"
#include "state/workspace/notification_service.h"

using namespace tavrin;
using namespace tavrin::state;
using tavrin::test::RepoTest;
using tavrin::test::TestRepository;
using models::NudgeMemory;

namespace {

class FakeNotifications : public NotificationService {
public:
    // The arguments of one call, held by value so they can be examined after the sweep has ended.
    struct Sweep {
        QList<data::TaskBlock> tasks;
        bool allowed = false;
        QHash<QString, QString> laneSpaces;
        QList<data::Marker> markers;
        DateTime now;
        QList<models::DueOccasion> occasions;
    };
    struct Notice {
        QString title;
        bool allowed = false;
        QString body;
        bool operator==(const Notice&) const = default;
    };

    Task<void> sweep(QList<data::TaskBlock> tasks, bool allowed, QHash<QString, QString> laneSpaces,
                     QList<data::Marker> markers, DateTime now, QList<models::DueOccasion> occasions) override
    {
        // Recorded before the failure is thrown, so a failing sweep still shows up in the list.
        sweeps.append(Sweep{tasks, allowed, laneSpaces, markers, now, occasions});
        if (failSweep)
            throw BadState(QStringLiteral("sweep failed"));
        co_return;
    }
    Task<void> announce(QString title, bool allowed, QString body) override
    {
        // Thrown before the notice is recorded, the other way round from sweep: a failed
        // announcement leaves no notice behind.
        if (failAnnounce)
            throw BadState(QStringLiteral("no notifier"));
        notices.append(Notice{title, allowed, body});
        co_return;
    }

    QList<Sweep> sweeps;
    QList<Notice> notices;
    bool failSweep = false;
    bool failAnnounce = false;
};

// Makes the nudge callable by itself, so a test can run it without the sweep that normally comes
// before it.
class NotifyingRepository : public TestRepository {
public:
    using TestRepository::TestRepository;
    using TaskRepository::_nudge;
};

class NotificationsTest : public RepoTest {
protected:
    void SetUp() override
    {
        // The base set-up has to run first, since the database, undo and hooks passed on below
        // belong to it.
        RepoTest::SetUp();
        notify = std::make_shared<NotifyingRepository>(db, undo, CompanionHooks{learning, tutor},
                                                       UuidSource::counting(), 7);
        // Given explicitly, so that these tests do not reach the service shared by the whole
        // process.
        notify->setNotificationService(service);
    }

    // Needs at least one recorded sweep, because it reads the last one without checking.
    QStringList sweptIds() const
    {
        QStringList ids;
        for (const auto& t : service->sweeps.last().tasks)
            ids.append(t.id);
        return ids;
    }

    // Writes only the columns that the callback fills in. The others keep what an earlier call
    // stored, so a test can build up its settings step by step.
    void settings(const std::function<void(data::AppStatsCompanion&)>& fill)
    {
        data::AppStatsCompanion c = data::appStatsInsert(QStringLiteral("singleton"));
        fill(c);
        wait(db->upsertAppStats(c));
    }

    // The clock stays at this time afterwards, so a later sweep without a time of its own runs at
    // the same moment.
    void sweepAt(const DateTime& now)
    {
        clock.fixed().set(now);
        wait(notify->sweepNotifications());
    }

    std::shared_ptr<FakeNotifications> service = std::make_shared<FakeNotifications>();
    std::shared_ptr<NotifyingRepository> notify;
};

data::Marker markerAt(const QString& id, const DateTime& time, const char* recurrence = "none", qint64 lead = 0)
{
    data::Marker m;
    m.id = id;
    m.time = time;
    m.label = id;
    m.createdAt = time;
    m.recurrence = QString::fromLatin1(recurrence);
    m.leadDays = lead;
    return m;
}

TEST_F(NotificationsTest, SweepHandsOverWhatStartsWithinTenMinutes)
{
    lane("shared", 1, QStringLiteral("space-1"));
    auto archived = lane("old", 2, QStringLiteral("space-2"));
    archived.archivedAt = at(7);
    wait(db->upsertTrack(archived.toCompanion()));

    // With the clock at 8:00 the window runs from 7:50 to 8:10 with both ends included; 8:11 is
    // just outside.
    put("early", at(7, 50), at(8, 30));          // exactly 10 minutes ago
    put("soon", at(8, 9), at(8, 30));
    put("edge", at(8, 10), at(8, 40), "shared"); // exactly 10 minutes ahead
    put("late", at(8, 11), at(9));
    put("archived", at(8, 5), at(8, 30), "old");
    // This task and the trashed one start inside the window, so only their flags can keep them
    // out.
    auto tray = block("tray", at(8, 5), at(8, 30));
    tray.unscheduled = true;
    put(tray);
    auto trashed = block("trashed", at(8, 5), at(8, 30));
    trashed.deleted = true;
    put(trashed);

    const auto near = markerAt("near", at(7, 55));
    const auto edge = markerAt("m-edge", at(8, 10));
    const auto far = markerAt("far", at(8, 11));
    // First held in 1990 and repeated yearly, it next falls on 12 March 2025. With a lead of two
    // days it is already due on 10 March, marked as ahead of its day.
    const auto occasion = markerAt("birthday", DateTime::local(1990, 3, 12, 9), "yearly", 2);
    for (const auto& m : {near, edge, far, occasion})
        wait(db->upsertMarker(m.toCompanion()));

    wait(notify->sweepNotifications());
    ASSERT_EQ(service->sweeps.size(), 1);
    const auto& s = service->sweeps.last();
    EXPECT_EQ(sweptIds(), (QStringList{"early", "soon", "edge"}));
    EXPECT_TRUE(s.allowed); // no settings row: on, no quiet hours
    // Only the live lane that belongs to a space is listed. The archived lane has a space too but
    // is left out.
    EXPECT_EQ(s.laneSpaces, (QHash<QString, QString>{{QStringLiteral("shared"), QStringLiteral("space-1")}}));
    // "far" is missing here because it lies past the ten minutes, yet it is among the occasions
    // below, which go by the day.
    EXPECT_EQ(s.markers, (QList<data::Marker>{near, edge}));
    EXPECT_EQ(s.now, at(8));
    // Every marker of today is due today, whatever its notify flag.
    EXPECT_EQ(s.occasions, (QList<models::DueOccasion>{{DateTime::local(2025, 3, 12, 9), true, occasion},
                                                       {near.time, false, near},
                                                       {edge.time, false, edge},
                                                       {far.time, false, far}}));
    // A sweep must leave nothing for the user to undo.
    EXPECT_EQ(undo->undoCount(), 0);
}

TEST_F(NotificationsTest, AllowedVerdictFollowsTheSwitchAndQuietHours)
{
    struct Case {
        const char* quiet; // stored quiet_hours_json, or null
        bool enabled;
        int hour, minute;
        bool allowed;
    };
    // The limits are minutes of the day: 1320 is 22:00 and 480 is 8:00, so this range passes
    // midnight. The start belongs to it and the end does not: 7:59 is quiet and 8:00 is not.
    const char* night = R"({"from":1320,"to":480,"on":true})";
    // From 9:00 to 17:00 within a single day. Equal limits, as in the case from 600 to 600, make
    // an empty range and not a whole quiet day.
    const char* office = R"({"from":540,"to":1020,"on":true})";
    const Case cases[] = {
        {night, true, 23, 30, false},
        {night, true, 7, 59, false},
        {night, true, 8, 0, true},
        {night, true, 21, 59, true},
        {office, true, 9, 0, false},
        {office, true, 16, 59, false},
        {office, true, 17, 0, true},
        {R"({"from":600,"to":600,"on":true})", true, 10, 0, true},
        {R"({"from":1500,"to":480,"on":true})", true, 23, 30, true}, // unreadable: the default, off
        {R"({"from":1320,"to":480,"on":false})", true, 23, 30, true},
        {"not json", true, 23, 30, true},
        {nullptr, false, 12, 0, false},
        {R"({"from":1320,"to":480,"on":false})", false, 12, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.quiet ? c.quiet : "none") << " enabled " << c.enabled << " at "
                                        << c.hour << ":" << c.minute);
        settings([&](data::AppStatsCompanion& s) {
            s.notificationsEnabled = c.enabled;
            s.quietHoursJson = c.quiet ? std::optional<QString>(QString::fromLatin1(c.quiet)) : std::nullopt;
        });
        // The cases jump back and forth in time. That does no harm here, since there are no tasks
        // and so no nudge that would leave a memory behind.
        sweepAt(at(c.hour, c.minute));
        EXPECT_EQ(service->sweeps.last().allowed, c.allowed);
    }
}

TEST_F(NotificationsTest, ReadersFallBackToDefaultsAndWritersTouchOneColumn)
{
    // There is no settings row at this point, so the readers must supply the defaults themselves.
    EXPECT_EQ(wait(notify->quietHours()), models::QuietHours{});
    EXPECT_EQ(wait(notify->nudgeMemory()), NudgeMemory{});

    settings([](data::AppStatsCompanion& s) {
        s.rewardPoints = qint64(5);
        // The value 1500 is past the 1440 minutes of a day, so the whole setting is refused and
        // not just that limit.
        s.quietHoursJson = QStringLiteral(R"({"from":1500,"to":480,"on":true})");
        s.nudgeJson = QStringLiteral("{}");
    });
    EXPECT_EQ(wait(notify->quietHours()), models::QuietHours{});
    EXPECT_EQ(wait(notify->nudgeMemory()), NudgeMemory{});

    settings([](data::AppStatsCompanion& s) { s.quietHoursJson = QStringLiteral(R"({"from":540,"to":1020,"on":true})"); });
    EXPECT_EQ(wait(notify->quietHours()), (models::QuietHours{540, 1020, true}));

    const NudgeMemory memory{at(10), 2, false};
    wait(notify->setNudgeMemory(memory));
    wait(notify->setNotificationsEnabled(false));
    EXPECT_EQ(wait(notify->nudgeMemory()), memory);
    const auto stats = wait(db->getAppStats());
    ASSERT_TRUE(stats);
    EXPECT_FALSE(stats->notificationsEnabled);
    // Neither writer may disturb its neighbours: the points and the quiet hours stored earlier
    // must still be there.
    EXPECT_EQ(stats->rewardPoints, 5);
    EXPECT_EQ(stats->quietHoursJson, QStringLiteral(R"({"from":540,"to":1020,"on":true})"));

    // With no row yet, the writers insert one.
    wait(db->run([](sql::Executor& e) { data::deleteRows<data::AppStat>(e, std::nullopt); }));
    wait(notify->setNotificationsEnabled(false));
    EXPECT_FALSE(wait(db->getAppStats())->notificationsEnabled);
}

// The companion as the nudge reads it: completions at the given hours on
// earlier days, the user last seen at `seen`, called "Sam".
QString companionJson(const QList<int>& completionHours, std::optional<DateTime> seen)
{
    models::CompanionSettings c;
    // Each completion gets its own day in February, at twenty past the given hour: 14, 14, 9
    // become the 1st at 14:20, the 2nd at 14:20 and the 3rd at 9:20.
    int day = 1;
    for (int hour : completionHours)
        c.episodes.append(models::CompanionEpisode{models::EpisodeKind::taskCompleted, QStringLiteral("done"),
                                                   std::nullopt, std::nullopt, DateTime::local(2025, 2, day++, hour, 20)});
    // Without a time last seen no bond is stored at all, which is not the same as a bond with an
    // old time.
    if (seen) {
        models::CompanionBond bond;
        bond.met = DateTime::local(2025, 1, 1);
        bond.seen = *seen;
        c.bond = bond;
    }
    c.onboarding.o = QStringLiteral("Sam");
    return c.encode();
}

TEST_F(NotificationsTest, ItsYourTimeAroundTheUsualHour)
{
    settings([](data::AppStatsCompanion& s) {
        // Five of the seven completions are in hour 14 and two in hour 9. The user was seen this
        // morning, so a long absence cannot be what sets off the nudge.
        s.companionJson = companionJson({14, 14, 9, 14, 14, 9, 14}, at(7)); // usual hour 14
    });
    put("open", at(16), at(17));
    // Nothing here marks this task as completed, whatever its id says, which fits the 2 passed to
    // the text of the nudge below.
    put("done-earlier", DateTime::local(2025, 3, 9, 9), DateTime::local(2025, 3, 9, 10));

    sweepAt(at(12, 29));
    EXPECT_TRUE(service->notices.isEmpty());
    EXPECT_EQ(wait(notify->nudgeMemory()), NudgeMemory{});

    // The nudge opens 90 minutes before the usual hour: at 12:30 for 14:00, and not yet at 12:29.
    sweepAt(at(12, 30));
    const auto [title, body] = models::Nudges::lines(models::NudgeKind::itsYourTime, QStringLiteral("Sam"), 2);
    ASSERT_EQ(service->notices.size(), 1);
    EXPECT_EQ(service->notices[0], (FakeNotifications::Notice{title, true, body}));
    // The memory holds the time of the nudge, the number sent so far, and whether nudging has
    // ended.
    EXPECT_EQ(wait(notify->nudgeMemory()), (NudgeMemory{at(12, 30), 1, false}));
}

TEST_F(NotificationsTest, NoNudgeWhileNotAllowedOrWithNothingOpenToday)
{
    // Nine days away, which is reason enough for a nudge. Each silence below therefore comes from
    // the one condition being tested.
    settings([](data::AppStatsCompanion& s) { s.companionJson = companionJson({}, DateTime::local(2025, 3, 1)); });
    auto done = block("done", at(9), at(10));
    done.state = QStringLiteral("completed");
    put(done);
    put("tomorrow", at(9, 0, 11), at(10, 0, 11));
    auto tray = block("tray", at(9), at(10));
    tray.unscheduled = true;
    put(tray);
    sweepAt(at(10));
    EXPECT_TRUE(service->notices.isEmpty()); // only the tray task and a finished one are today

    // There is now an open task today, and only the switch holds the nudge back.
    put("today", at(15), at(16));
    settings([](data::AppStatsCompanion& s) { s.notificationsEnabled = false; });
    sweepAt(at(10, 1));
    EXPECT_TRUE(service->notices.isEmpty());
    EXPECT_EQ(wait(notify->nudgeMemory()), NudgeMemory{});

    settings([](data::AppStatsCompanion& s) { s.notificationsEnabled = true; });
    // With notifications on again, a running task is the last thing in the way. Once it is deleted
    // the nudge goes out.
    auto running = block("running", at(10), at(11));
    running.state = QStringLiteral("active");
    put(running);
    sweepAt(at(10, 2));
    EXPECT_TRUE(service->notices.isEmpty());

    wait(db->hardDeleteBlock(QStringLiteral("running")));
    sweepAt(at(10, 3));
    ASSERT_EQ(service->notices.size(), 1);
    EXPECT_EQ(service->notices[0].title, QStringLiteral("the timeline missed you"));
}

TEST_F(NotificationsTest, TwentyHoursApartThenGivesUpForGood)
{
    // Away for over 48 hours, so each eligible sweep may nudge.
    settings([](data::AppStatsCompanion& s) { s.companionJson = companionJson({}, DateTime::local(2025, 3, 1)); });
    // One open task late on each day, so that the rule about nothing open today does not stop any
    // of the sweeps.
    for (int day = 10; day <= 16; ++day)
        put(QStringLiteral("d%1").arg(day), at(23, 0, day), at(23, 30, day));

    sweepAt(at(10));
    sweepAt(at(5, 59, 11)); // 19 h 59 min later
    EXPECT_EQ(service->notices.size(), 1);
    // Exactly 20 hours after the first nudge, so it is allowed, and 2:00 on the 12th is again
    // exactly 20 hours later. The time is counted from the last nudge sent, not from the sweep at
    // 5:59 that sent none.
    sweepAt(at(6, 0, 11));
    sweepAt(at(2, 0, 12));
    EXPECT_EQ(service->notices.size(), 3);
    EXPECT_EQ(wait(notify->nudgeMemory()), (NudgeMemory{at(2, 0, 12), 3, false}));

    // After three nudges the fourth notice is a farewell. It sets the final flag and the time but
    // leaves the count at 3.
    sweepAt(at(22, 0, 12));
    ASSERT_EQ(service->notices.size(), 4);
    EXPECT_EQ(service->notices[3].title, QStringLiteral("i'll stop nudging"));
    EXPECT_EQ(wait(notify->nudgeMemory()), (NudgeMemory{at(22, 0, 12), 3, true}));

    // Two days later the 20 hours are long past, and only the final flag keeps it silent.
    sweepAt(at(22, 0, 14));
    EXPECT_EQ(service->notices.size(), 4);
}

TEST_F(NotificationsTest, OverlappingSweepsNudgeOnce)
{
    settings([](data::AppStatsCompanion& s) { s.companionJson = companionJson({}, DateTime::local(2025, 3, 1)); });
    put("open", at(15), at(16));
    // Both sweeps are started before either is waited for. The second must still take account of
    // the nudge of the first, or the user would be told twice.
    auto first = notify->sweepNotifications();
    auto second = notify->sweepNotifications();
    wait(std::move(first));
    wait(std::move(second));
    EXPECT_EQ(service->sweeps.size(), 2);
    EXPECT_EQ(service->notices.size(), 1);
    EXPECT_EQ(wait(notify->nudgeMemory()).count, 1);
}

TEST_F(NotificationsTest, FailuresInTheNudgeAreSwallowedAndChangeNothing)
{
    settings([](data::AppStatsCompanion& s) { s.companionJson = companionJson({}, DateTime::local(2025, 3, 1)); });
    put("open", at(15), at(16));
    service->failAnnounce = true;
    EXPECT_NO_THROW(sweepAt(at(10)));
    // The memory is written only once the notice is out, so a failed one does not use up the 20
    // hours or count towards giving up.
    EXPECT_EQ(wait(notify->nudgeMemory()), NudgeMemory{});

    // Unreadable companion data gives no bond and no completions: no nudge.
    settings([](data::AppStatsCompanion& s) { s.companionJson = QStringLiteral("{broken"); });
    service->failAnnounce = false;
    // Called directly with notifications allowed, so the nudge itself has to cope with the broken
    // data.
    EXPECT_NO_THROW(wait(notify->_nudge(at(10), true)));
    EXPECT_TRUE(service->notices.isEmpty());
}

TEST_F(NotificationsTest, AFailingSweepSkipsTheNudge)
{
    settings([](data::AppStatsCompanion& s) { s.companionJson = companionJson({}, DateTime::local(2025, 3, 1)); });
    put("open", at(15), at(16));
    service->failSweep = true;
    // Unlike a failed announcement, a failed sweep reaches the caller, and the nudge that would
    // follow it is not tried.
    EXPECT_THROW(wait(notify->sweepNotifications()), BadState);
    EXPECT_TRUE(service->notices.isEmpty());
    service->failSweep = false;
    // The same data now gives a notice, which proves that the silence before came from the failure
    // and not from a missing condition.
    wait(notify->sweepNotifications());
    EXPECT_EQ(service->notices.size(), 1);
}

TEST_F(NotificationsTest, TheProcessWideServiceIsUsedUnlessOneIsGiven)
{
    const auto installed = std::make_shared<FakeNotifications>();
    // Installing gives back the service that was there before, which has to be kept so it can be
    // restored below.
    const auto previous = NotificationService::install(installed);
    EXPECT_EQ(NotificationService::instance(), installed);
    // Null means that no service is given, so the repository turns to the one installed for the
    // process.
    notify->setNotificationService(nullptr);
    wait(notify->sweepNotifications());
    EXPECT_EQ(installed->sweeps.size(), 1);
    EXPECT_TRUE(service->sweeps.isEmpty());

    // Put back so that later tests in the same process do not send their calls to this fake.
    NotificationService::install(previous);
    EXPECT_NE(NotificationService::instance(), installed);
    EXPECT_NO_THROW(wait(NotificationService::instance()->announce(QStringLiteral("t"), true, QStringLiteral("b"))));
}

} // namespace
