/*
 * Runs the repository's marker and occasion calls against the fixture's database and its settable
 * clock. The tests of writes go through repo and then compare whole rows read back from db, so a
 * column changed by accident fails as surely as one that was never written. Each asynchronous call
 * is finished by wait() before the next one starts, which keeps the order of writes and reads
 * fixed. The last two tests turn to reading: a live range query that must follow later inserts,
 * and the calculation of which occasions are due at a given moment.
 */
#include "repository_fixture.h"

#include "models/time/occasions.h"
#include "platform/base/errors.h"
#include "state/repository/task_repository_markers.h"
#include "support/wait.h"

using namespace tavrin;
using namespace tavrin::state;
using tavrin::test::RepoTest;
using models::MarkerRecurrence;

namespace {

class MarkersTest : public RepoTest {
protected:
    // Reads past the repository, so the assertions see the table itself and not what a repository
    // call reports about it.
    QList<data::Marker> stored() { return wait(db->getAllMarkers()); }
};

TEST_F(MarkersTest, AddedMarkersAndOccasionsAreStoredWhole)
{
    const auto plain = wait(repo->addMarker(at(9, 30), QStringLiteral("Stand-up"), true));
    EXPECT_FALSE(plain.id.isEmpty());
    EXPECT_EQ(plain.time, at(9, 30));
    EXPECT_EQ(plain.label, QStringLiteral("Stand-up"));
    EXPECT_TRUE(plain.notify);
    // The creation stamp is the clock's time, 08:00, not the 09:30 the marker is set for.
    EXPECT_EQ(plain.createdAt, at(8));
    EXPECT_EQ(plain.updatedAt, std::nullopt);
    EXPECT_EQ(plain.recurrence, QStringLiteral("none"));
    EXPECT_EQ(plain.leadDays, 0);

    const auto birthday = wait(repo->addOccasion(DateTime::local(1990, 7, 4, 9), QStringLiteral("Ada"), 3, false,
                                                 MarkerRecurrence::yearly));
    EXPECT_NE(birthday.id, plain.id);
    EXPECT_EQ(birthday.recurrence, QStringLiteral("yearly"));
    EXPECT_EQ(birthday.leadDays, 3);
    EXPECT_FALSE(birthday.notify);

    // The birthday was added second but comes first, because rows are ordered by marker time and
    // 1990 lies before the stand-up. Comparing whole rows also proves that the values returned by
    // the add calls are what was stored.
    EXPECT_EQ(stored(), (QList<data::Marker>{birthday, plain}));
    EXPECT_EQ(undo->undoCount(), 0); // marker edits are not undoable

    // A negative lead time is refused before anything is written, so the row count below stays at
    // 2.
    EXPECT_THROW(wait(repo->addOccasion(at(9), QStringLiteral("x"), -1, true, MarkerRecurrence::monthly)),
                 InvalidArgument);
    EXPECT_EQ(stored().size(), 2);
}

TEST_F(MarkersTest, SettersChangeOneFieldAndIgnoreMissingIds)
{
    auto m = wait(repo->addOccasion(at(9), QStringLiteral("Rent"), 2, false, MarkerRecurrence::monthly));
    // A stored updated time that the setters must leave alone.
    m.updatedAt = at(7);
    wait(db->upsertMarker(m.toCompanion()));

    wait(repo->moveMarker(m.id, at(11, 15)));
    wait(repo->renameMarker(m.id, QStringLiteral("Rent due")));
    wait(repo->setMarkerNotify(m.id, true));
    // The copy is taken after updatedAt was set to 07:00. Comparing it whole therefore also checks
    // that the stamp, the monthly recurrence and the 2 lead days survive the three setters.
    auto expected = m;
    expected.time = at(11, 15);
    expected.label = QStringLiteral("Rent due");
    expected.notify = true;
    EXPECT_EQ(stored(), QList<data::Marker>{expected});

    // An unknown id neither throws nor creates a row: the table must still hold the one expected
    // marker.
    wait(repo->moveMarker(QStringLiteral("missing"), at(12)));
    wait(repo->renameMarker(QStringLiteral("missing"), QStringLiteral("Ghost")));
    wait(repo->setMarkerNotify(QStringLiteral("missing"), false));
    wait(repo->updateOccasion(QStringLiteral("missing"), 5, true, MarkerRecurrence::yearly));
    EXPECT_EQ(stored(), QList<data::Marker>{expected});
}

TEST_F(MarkersTest, UpdateOccasionWritesOnlyTheGivenColumns)
{
    auto m = wait(repo->addOccasion(at(9), QStringLiteral("Renewal"), 4, false, MarkerRecurrence::yearly));
    m.updatedAt = at(7);
    wait(db->upsertMarker(m.toCompanion()));

    // An empty optional means "leave this column alone", so only notify changes here and the 4
    // lead days and yearly recurrence stay.
    wait(repo->updateOccasion(m.id, std::nullopt, true, std::nullopt));
    auto expected = m;
    expected.notify = true;
    EXPECT_EQ(stored(), QList<data::Marker>{expected});

    // Zero is a real value and not the same as an absent one: the lead days go from 4 to 0 while
    // notify keeps the true written before.
    wait(repo->updateOccasion(m.id, 0, std::nullopt, MarkerRecurrence::monthly));
    expected.leadDays = 0;
    expected.recurrence = QStringLiteral("monthly");
    EXPECT_EQ(stored(), QList<data::Marker>{expected});

    // With nothing given the call is accepted and changes nothing. A negative lead time is
    // refused, as it is when adding.
    wait(repo->updateOccasion(m.id, std::nullopt, std::nullopt, std::nullopt));
    EXPECT_THROW(wait(repo->updateOccasion(m.id, -2, std::nullopt, std::nullopt)), InvalidArgument);
    EXPECT_EQ(stored(), QList<data::Marker>{expected});
}

TEST_F(MarkersTest, DeleteRemovesTheRowAndLeavesATombstone)
{
    const auto a = wait(repo->addMarker(at(9), QStringLiteral("a"), true));
    const auto b = wait(repo->addMarker(at(10), QStringLiteral("b"), true));
    wait(repo->deleteMarker(a.id));
    EXPECT_EQ(stored(), QList<data::Marker>{b});
    // The tombstone keeps the table name and the row id, which is what remains to identify a
    // marker once its row is gone.
    const auto tombstones = wait(db->getTombstones());
    ASSERT_EQ(tombstones.size(), 1);
    EXPECT_EQ(tombstones[0].entity, QStringLiteral("markers"));
    EXPECT_EQ(tombstones[0].rowId, a.id);
}

TEST_F(MarkersTest, RangeStreamIncludesBothEndsAndFollowsEdits)
{
    // The first two markers sit exactly on the bounds of the range watched below, and the third
    // lies one minute past its end.
    wait(repo->addMarker(at(9), QStringLiteral("start"), true));
    wait(repo->addMarker(at(12), QStringLiteral("end"), true));
    wait(repo->addMarker(at(12, 1), QStringLiteral("after"), true));

    // The listener captures this list by reference, so it is declared before the subscription and
    // outlives it.
    QList<QList<QString>> seen;
    auto sub = repo->watchMarkersInRange(at(9), at(12)).listen([&](const QList<data::Marker>& ms) {
        QList<QString> labels;
        for (const auto& m : ms)
            labels.append(m.label);
        seen.append(labels);
    });
    ASSERT_TRUE(test::waitUntil([&] { return !seen.isEmpty(); }));
    EXPECT_EQ(seen.last(), (QList<QString>{QStringLiteral("start"), QStringLiteral("end")}));

    wait(repo->addMarker(at(10), QStringLiteral("middle"), false));
    // The stream delivers on its own schedule, so the test waits for a list of three. Reading
    // seen.last() is valid because the first wait already required an entry. The new label is
    // found at index 1, which shows time order, since insertion order would put it last.
    ASSERT_TRUE(test::waitUntil([&] { return seen.last().size() == 3; }));
    EXPECT_EQ(seen.last()[1], QStringLiteral("middle"));
}

TEST_F(MarkersTest, OccasionsDueAtNowOrAtAGivenTime)
{
    const auto birthday = wait(repo->addOccasion(DateTime::local(1990, 7, 4, 9), QStringLiteral("Ada"), 3, false,
                                                 MarkerRecurrence::yearly));
    const auto meeting = wait(repo->addMarker(DateTime::local(2025, 7, 2, 8), QStringLiteral("Call"), true));

    // On 2 July the birthday of 4 July is within its 3 lead days, which begin on 1 July. The call
    // at 08:00 is already two hours past, yet it still counts as due on its day.
    clock.fixed().set(DateTime::local(2025, 7, 2, 10));
    const auto due = wait(repo->occasionsDue());
    ASSERT_EQ(due.size(), 2);
    // In marker time order: the occasion's first date comes first.
    EXPECT_EQ(due[0], (models::DueOccasion{DateTime::local(2025, 7, 4, 9), true, birthday}));
    EXPECT_EQ(due[1], (models::DueOccasion{meeting.time, false, meeting}));

    // At 18:00 the birthday's 09:00 has passed, but the day itself still counts, now without the
    // lead-up flag. The call of 2 July has dropped out.
    const auto onTheDay = wait(repo->occasionsDue(DateTime::local(2025, 7, 4, 18)));
    ASSERT_EQ(onTheDay.size(), 1);
    EXPECT_FALSE(onTheDay[0].isLeadUp);
    // One day later the birthday is over, and its next date, 4 July 2026, is far beyond the 3 lead
    // days.
    EXPECT_TRUE(wait(repo->occasionsDue(DateTime::local(2025, 7, 5, 8))).isEmpty());
    EXPECT_EQ(TaskRepository::nextOccurrenceOf(birthday, DateTime::local(2025, 7, 5, 8)),
              DateTime::local(2026, 7, 4, 9));
}

} // namespace
