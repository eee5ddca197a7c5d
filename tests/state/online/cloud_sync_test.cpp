/*
 * Runs the cloud backup of the task table against a fake sync service, reached through
 * HttpCloudSync. A pass takes an account id and a CloudSyncState, pulls, then pushes, and returns
 * the state for the next pass: cursor marks how far the pull has read, pushedTo the second up to
 * which local rows were sent. CloudSyncTest runs single passes and carries the state itself.
 * CloudDriverTest runs CloudSyncDriver, which keeps the state in the repository and publishes it
 * through a provider.
 */
#include "state/repository/repository_fixture.h"

#include "state/online/account_providers.h"
#include "state/online/cloud_sync.h"
#include "state/online/cloud_sync_driver.h"
#include "state/repository/database_provider.h"
#include "state/repository/task_repository_provider.h"
#include "support/debug_lines.h"
#include "support/fake_cloud.h"

#include <gtest/gtest.h>

namespace tavrin::state {
namespace {

using test::FakeSyncService;

QString q(const char* s) { return QString::fromUtf8(s); }

// The fake service accepts this token; wrongToken gets a 401, and with noToken no request leaves.
Task<std::optional<QString>> tokenTok() { co_return QStringLiteral("tok"); }
Task<std::optional<QString>> noToken() { co_return std::nullopt; }
Task<std::optional<QString>> wrongToken() { co_return QStringLiteral("nope"); }
Task<bool> answer(bool yes) { co_return yes; }

TEST(CloudSyncState, EncodesInOrderAndDecodesTolerantly)
{
    // Fields at their defaults are left out, apart from cursor and pushedTo. The whole text is
    // compared, so key order counts.
    EXPECT_EQ(CloudSyncState{}.encode(), q(R"({"cursor":0,"pushedTo":0})"));
    const CloudSyncState full{true, q("u1"), 3, 9, DateTime::local(2025, 3, 10, 8, 0), true};
    EXPECT_EQ(full.encode(), q(R"({"off":true,"uid":"u1","cursor":3,"pushedTo":9,"lastAt":"2025-03-10T08:00:00.000","full":true})"));
    EXPECT_EQ(CloudSyncState::decode(full.encode()), full);

    struct Case {
        std::optional<QString> text;
        CloudSyncState expected;
    };
    // A wrong type in uid, cursor or pushedTo discards the whole state: uid 7 beside cursor 3
    // yields cursor 0. A bad flag or an unreadable date text falls back alone and the other fields
    // stay. Fractions are cut toward zero, so -4.5 becomes -4.
    const Case cases[] = {
        {std::nullopt, {}},
        {q(""), {}},
        {q("[1]"), {}},
        {q("not json"), {}},
        {q(R"({"uid":7,"cursor":3})"), {}},
        {q(R"({"uid":"u","cursor":"3"})"), {}},
        {q(R"({"uid":"u","pushedTo":null})"), {}},
        {q(R"({"uid":"u","cursor":12.9,"pushedTo":-4.5})"), {false, q("u"), 12, -4, std::nullopt, false}},
        {q(R"({"off":1,"full":"true","cursor":2})"), {false, std::nullopt, 2, 0, std::nullopt, false}},
        {q(R"({"off":true,"full":true,"lastAt":"soon"})"), {true, std::nullopt, 0, 0, std::nullopt, true}},
        {q(R"({"lastAt":7})"), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CloudSyncState::decode(c.text), c.expected) << c.text.value_or(q("<none>")).toStdString();

    // copyWith touches cursor, off and pushedTo only.
    const CloudSyncState moved = full.copyWith(5, false, 11);
    EXPECT_EQ(moved, (CloudSyncState{false, q("u1"), 5, 11, full.lastAt, true}));
    // An absent cursor means keep the old one, not reset it to 0.
    EXPECT_EQ(full.copyWith(std::nullopt), full);
}

TEST(CloudSync, ConvertsValuesAsTheWireAndTheTableNeedThem)
{
    struct Seconds {
        json::Json value;
        std::optional<qint64> expected;
    };
    // Numbers, digit strings and ISO times all come down to whole seconds: 08:00:00.900Z loses its
    // 900 ms and gives 1741593600. Other input gives nothing instead of 0, which would read as a
    // real time.
    const Seconds seconds[] = {
        {42, 42},
        {-3, -3},
        {12.9, 12},
        {"1741593600", 1741593600},
        {"2025-03-10T08:00:00.900Z", 1741593600},
        {"yesterday", std::nullopt},
        {true, std::nullopt},
        {nullptr, std::nullopt},
        {json::Json::array(), std::nullopt},
    };
    for (const Seconds& c : seconds)
        EXPECT_EQ(CloudSync::_seconds(c.value), c.expected) << c.value.dump();

    // The number 1 counts in either numeric form, but text only as the exact lowercase word.
    for (const json::Json& yes : {json::Json(true), json::Json(1), json::Json(1.0), json::Json("true")})
        EXPECT_TRUE(CloudSync::_bool(yes)) << yes.dump();
    for (const json::Json& no : {json::Json(false), json::Json(2), json::Json("1"), json::Json("TRUE"), json::Json()})
        EXPECT_FALSE(CloudSync::_bool(no)) << no.dump();

    // SQLite has no boolean type, so flags bind as 0 or 1. Arrays and objects bind as compact JSON
    // text, the form the JSON columns hold.
    EXPECT_EQ(CloudSync::_variable(nullptr), sql::Value{});
    EXPECT_EQ(CloudSync::_variable(true), sql::Value{qint64(1)});
    EXPECT_EQ(CloudSync::_variable(false), sql::Value{qint64(0)});
    EXPECT_EQ(CloudSync::_variable(7), sql::Value{qint64(7)});
    EXPECT_EQ(CloudSync::_variable(0.5), sql::Value{0.5});
    EXPECT_EQ(CloudSync::_variable("x"), sql::Value{q("x")});
    EXPECT_EQ(CloudSync::_variable(json::parse(R"([1,{"a":"b"}])")), sql::Value{q(R"([1,{"a":"b"}])")});
}

// Gives the tests a CloudSync over the fixture's database. A test may replace runner to change the
// token or the service; pass() uses whatever it holds at that moment.
class CloudSyncTest : public test::RepoTest {
protected:
    void SetUp() override
    {
        RepoTest::SetUp();
        runner = sync();
    }
    // A transport passed in becomes owned by the result, so the caller must not delete it. With
    // null, requests go to fake with the accepted token.
    std::shared_ptr<CloudSync> sync(CloudSyncTransport* transport = nullptr)
    {
        std::shared_ptr<CloudSyncTransport> t = transport ? std::shared_ptr<CloudSyncTransport>(transport)
                                                          : std::make_shared<HttpCloudSync>(fake.base(), &tokenTok);
        return std::make_shared<CloudSync>(db, t);
    }
    // The state is not remembered here: to continue from a pass, hand its returned state to the
    // next call.
    std::pair<CloudPass, CloudSyncState> pass(CloudSyncState state = {}, const char* uid = "u1")
    {
        return wait(runner->run(q(uid), state));
    }
    // A row updated at the given second.
    data::TaskBlock at(const QString& id, qint64 updated)
    {
        data::TaskBlock b = block(id, DateTime::local(2025, 3, 10, 9, 0), DateTime::local(2025, 3, 10, 10, 0));
        b.updatedAt = DateTime::fromSecondsSinceEpoch(updated);
        return b;
    }
    void putAt(const QString& id, qint64 updated) { put(at(id, updated)); }
    // Builds a row as another device would send it. If the row exists here, its stored values are
    // used and updated is ignored, which is why callers then set updated_at themselves. Otherwise
    // the row is written, read back and hard-deleted, so the database no longer holds it when the
    // pull arrives.
    json::Json remote(const char* id, qint64 updated)
    {
        const data::TaskBlock b = at(q(id), updated);
        const sql::Rows rows = wait(db->customSelect(q("SELECT * FROM task_blocks WHERE id = ?"), {q(id)}));
        if (!rows.isEmpty())
            return SyncScope::outbound(rows[0].names(), rows[0].values());
        // The travelling columns of a row this device does not have.
        put(b);
        const sql::Rows made = wait(db->customSelect(q("SELECT * FROM task_blocks WHERE id = ?"), {q(id)}));
        json::Json out = SyncScope::outbound(made[0].names(), made[0].values());
        wait(db->hardDeleteBlock(q(id)));
        return out;
    }
    sql::Row local(const char* id)
    {
        const sql::Rows rows = wait(db->customSelect(q("SELECT * FROM task_blocks WHERE id = ?"), {q(id)}));
        return rows.value(0);
    }

    FakeSyncService fake;
    std::shared_ptr<CloudSync> runner;
};

// Comparing the sorted column names with the fate table's keys makes a new column fail here until
// someone decides whether it travels.
TEST_F(CloudSyncTest, TheFateTableCoversTheTableAndOnlyTravellersLeave)
{
    putAt(q("a"), 1000);
    const sql::Row row = local("a");
    QStringList columns = row.names();
    QStringList known = SyncScope::fates().keys();
    columns.sort();
    known.sort();
    EXPECT_EQ(columns, known);
    const json::Json out = SyncScope::outbound(row.names(), row.values());
    EXPECT_EQ(out.size(), 46u);
    for (const char* local : {"attachments_json", "voice_note_path", "canvas_strokes_json", "exclude_from_learning"}) {
        EXPECT_EQ(SyncScope::fateOf(q(local)), SyncFate::staysHere);
        EXPECT_FALSE(out.contains(local)) << local;
    }
    EXPECT_EQ(SyncScope::fateOf(q("nonsense")), std::nullopt);
    // Raw stored values: integers for times and flags, text for JSON columns.
    EXPECT_EQ(out.at("updated_at"), 1000);
    EXPECT_EQ(out.at("deleted"), 0);
    EXPECT_TRUE(out.at("tags_json").is_string());
}

// The state handed in belongs to another account. Its watermark of 5000 would hide rows at 1000 to
// 1002, so their arrival shows that a change of uid resets the progress. They leave by updated_at,
// not by id: a at 1000, c at 1001, b at 1002.
TEST_F(CloudSyncTest, AFreshAccountPushesEveryRowAndThenNothing)
{
    putAt(q("a"), 1000);
    putAt(q("b"), 1002);
    // Deleted rows have to be sent too, or other devices would not learn of the deletion.
    data::TaskBlock tray = at(q("c"), 1001);
    tray.unscheduled = true;
    tray.deleted = true;
    put(tray);

    const auto [first, state] = pass({true, q("someone else"), 50, 5000, DateTime::local(2025, 1, 1), true});
    EXPECT_FALSE(first.failed);
    EXPECT_EQ(state.uid, q("u1"));
    EXPECT_TRUE(state.off); // kept; the driver decides whether to run
    EXPECT_EQ(state.pushedTo, 1002);
    EXPECT_EQ(state.lastAt, DateTime::local(2025, 3, 10, 8, 0));
    EXPECT_FALSE(state.full);
    ASSERT_EQ(fake.rows().size(), 3);
    EXPECT_EQ(fake.pushes, (QList<QStringList>{{q("a"), q("c"), q("b")}}));
    const FakeSyncService::Stored& c = fake.rows()[q("c")];
    EXPECT_EQ(c.start, 1001); // a tray row starts when it was updated
    EXPECT_TRUE(c.deleted);
    EXPECT_EQ(fake.rows()[q("a")].start, DateTime::local(2025, 3, 10, 9, 0).secondsSinceEpoch());
    const json::Json data = json::parse(c.data);
    EXPECT_EQ(data.size(), 46u);
    EXPECT_EQ(data.at("id"), "c");

    // Nothing changed since: the pull finds only what was pushed, already held.
    const auto [again, next] = pass(state);
    EXPECT_FALSE(again.failed);
    EXPECT_EQ(fake.pushes.size(), 1);
    EXPECT_EQ(next.pushedTo, 1002);
    // The first pass pulled before it pushed and found the service empty; its own three entries
    // come back now and move the cursor to 3.
    EXPECT_EQ(next.cursor, 3);
}

// The later updated_at wins: older is replaced (1000 here, 2000 there), newer is kept (3000
// against 2000), and a tie at 1000 keeps the local row. A remote deletion is adopted by the same
// rule, but one for an id unknown here creates nothing.
TEST_F(CloudSyncTest, APullAdoptsOnlyNewerReadableRowsAndNeverItsLocalColumns)
{
    putAt(q("older"), 1000);
    putAt(q("tie"), 1000);
    putAt(q("newer"), 3000);
    putAt(q("gone"), 1000);
    wait(db->customWrite(q("UPDATE task_blocks SET attachments_json = '[\"mine\"]'"), {}, {q("task_blocks")}));

    json::Json older = remote("older", 2000);
    older["title"] = "From the laptop";
    older["updated_at"] = 2000;
    older["attachments_json"] = R"(["theirs"])";
    // A column this table lacks must not spoil the row; the title beside it is still adopted.
    older["no_such_column"] = 1;
    fake.put(q("older"), older, 2000);
    json::Json tie = remote("tie", 1000);
    tie["title"] = "Tie";
    fake.put(q("tie"), tie, 1000);
    json::Json stale = remote("newer", 2000);
    stale["title"] = "Stale";
    stale["updated_at"] = 2000;
    fake.put(q("newer"), stale, 2000);
    json::Json gone = remote("gone", 2000);
    gone["deleted"] = 1;
    gone["updated_at"] = 2000;
    fake.put(q("gone"), gone, 2000);
    json::Json ghost = remote("ghost", 2000);
    ghost["deleted"] = true;
    fake.put(q("ghost"), ghost, 2000);
    json::Json fresh = remote("fresh", 1500);
    fresh["title"] = "Made elsewhere";
    // For a row new to this device the remote value is dropped as well, and the column ends up as
    // "[]".
    fresh["attachments_json"] = R"(["theirs"])";
    fake.put(q("fresh"), fresh, 1500);
    // Unreadable entries: skipped, the cursor still moves past them.
    fake.putRaw(q("bad1"), q("not json"));
    // bad2 carries the id of another row, bad3 has a null end, and bad4 lacks the updated_at
    // needed for the comparison.
    fake.putRaw(q("bad2"), q(R"({"id":"other","updated_at":5,"start":1,"end":2})"));
    fake.putRaw(q("bad3"), q(R"({"id":"bad3","updated_at":5,"start":1,"end":null})"));
    fake.putRaw(q("bad4"), q(R"({"id":"bad4","start":1,"end":2})"));
    // Required columns missing: the table refuses it, the pass goes on.
    fake.putRaw(q("bad5"), q(R"({"id":"bad5","updated_at":5,"start":1,"end":2})"));
    fake.pushes.clear();

    const auto [result, state] = pass({false, q("u1"), 0, 0, std::nullopt, false});
    EXPECT_FALSE(result.failed);
    // Six readable entries and five bad ones make eleven.
    EXPECT_EQ(state.cursor, 11);
    EXPECT_EQ(std::get<QString>(local("older").value("title")), q("From the laptop"));
    EXPECT_EQ(std::get<QString>(local("older").value("attachments_json")), q(R"(["mine"])"));
    EXPECT_EQ(std::get<QString>(local("tie").value("title")), q("Task tie"));
    EXPECT_EQ(std::get<QString>(local("newer").value("title")), q("Task newer"));
    EXPECT_EQ(local("gone").value("deleted"), sql::Value{qint64(1)});
    EXPECT_TRUE(local("ghost").isEmpty());
    EXPECT_EQ(std::get<QString>(local("fresh").value("title")), q("Made elsewhere"));
    EXPECT_EQ(std::get<QString>(local("fresh").value("attachments_json")), q("[]"));
    for (const char* bad : {"bad1", "bad2", "bad3", "bad4", "bad5", "other"})
        EXPECT_TRUE(local(bad).isEmpty()) << bad;
    // What this pass adopted is not sent back, though the watermark is past it.
    EXPECT_EQ(fake.pushes, (QList<QStringList>{{q("tie"), q("newer")}}));
    EXPECT_EQ(state.pushedTo, 3000);
}

// All rows share second 5000, so a push that continued after the second alone would lose those
// beyond the first 150. With 160 rows the batches are 150 and 10; with exactly 150, no empty push
// follows.
TEST_F(CloudSyncTest, RowsSharingASecondGoInOnePassAcrossFullBatches)
{
    struct Case {
        int rows;
        QList<int> pushes;
    };
    const Case cases[] = {{160, {150, 10}}, {150, {150}}, {149, {149}}, {301, {150, 150, 1}}};
    for (const Case& c : cases) {
        wait(db->customWrite(q("DELETE FROM task_blocks"), {}, {q("task_blocks")}));
        FakeSyncService service;
        runner = std::make_shared<CloudSync>(db, std::make_shared<HttpCloudSync>(service.base(), &tokenTok));
        for (int i = 0; i < c.rows; ++i)
            putAt(q("r%1").arg(i, 3, 10, QChar(u'0')), 5000);
        const auto [result, state] = pass();
        EXPECT_FALSE(result.failed);
        QList<int> sizes;
        for (const QStringList& push : service.pushes)
            sizes.append(int(push.size()));
        EXPECT_EQ(sizes, c.pushes) << c.rows;
        EXPECT_EQ(service.rows().size(), c.rows);
        EXPECT_EQ(state.pushedTo, 5000) << c.rows;
        // The next pass has nothing to send.
        service.pushes.clear();
        EXPECT_EQ(pass(state).second.pushedTo, 5000);
        EXPECT_TRUE(service.pushes.isEmpty()) << c.rows;
    }
}

// Row i has second 6000 + i. The first batch ends with r149 at 6149, and the refusal of the other
// 50 leaves the watermark one lower, at 6148. A full service does not count as a failed pass.
TEST_F(CloudSyncTest, AFullSpaceKeepsTheWatermarkAndTheNextPassResends)
{
    for (int i = 0; i < 200; ++i)
        putAt(q("r%1").arg(i, 3, 10, QChar(u'0')), 6000 + i);
    fake.capacity = 160;
    const auto [result, state] = pass();
    EXPECT_FALSE(result.failed);
    EXPECT_TRUE(state.full);
    // The first batch was taken, the second refused. More rows of the first
    // batch's last second might have followed it, so that second goes again.
    EXPECT_EQ(state.pushedTo, 6148);
    EXPECT_EQ(fake.rows().size(), 150);

    fake.capacity = 1000;
    const auto [again, next] = pass(state);
    EXPECT_FALSE(next.full);
    EXPECT_EQ(next.pushedTo, 6199);
    EXPECT_EQ(fake.rows().size(), 200);
    // Reading on after 6148 starts with r149 again. It is stored under the same id, so the count
    // ends at 200, not 201.
    EXPECT_EQ(fake.pushes.last().first(), q("r149"));
}

// Another row may still be written in the clock's current second after the pass has read it, so
// the watermark stops one second short. Rows of that second are sent again until the clock has
// moved on, which is how b gets through.
TEST_F(CloudSyncTest, RowsOfThePassSecondAreOfferedAgainByTheNextPass)
{
    const qint64 now = clock.fixed().now().secondsSinceEpoch();
    putAt(q("old"), now - 10);
    putAt(q("a"), now);
    const auto [first, state] = pass();
    EXPECT_FALSE(first.failed);
    EXPECT_EQ(fake.pushes, (QList<QStringList>{{q("old"), q("a")}}));
    EXPECT_EQ(state.pushedTo, now - 1);

    // Written after that pass, still within its second.
    putAt(q("b"), now);
    const auto [second, again] = pass(state);
    EXPECT_EQ(fake.pushes.last(), (QStringList{q("a"), q("b")}));
    EXPECT_EQ(again.pushedTo, now - 1);

    // Once the second is over they go once more and the watermark passes them.
    clock.fixed().advance(Duration::fromSeconds(1));
    const auto [third, past] = pass(again);
    EXPECT_EQ(fake.pushes.last(), (QStringList{q("a"), q("b")}));
    EXPECT_EQ(past.pushedTo, now);
    fake.pushes.clear();
    EXPECT_EQ(pass(past).second.pushedTo, now);
    EXPECT_TRUE(fake.pushes.isEmpty());

    // A watermark never moves back, even under a clock set back.
    clock.fixed().advance(Duration::fromSeconds(-60));
    // The clock now stands at now - 59, which would cap the watermark at now - 60. The held value,
    // now, wins, and c is sent because now + 5 lies above it.
    putAt(q("c"), now + 5);
    EXPECT_EQ(pass(past).second.pushedTo, now);
    EXPECT_EQ(fake.pushes.last(), QStringList{q("c")});
}

// The callback is asked before the pull and before each push. 301 rows need four requests, so
// offAt 3 lets the pull and one push through. That batch ends at 7149, which leaves the watermark
// at 7148.
TEST_F(CloudSyncTest, TheSwitchIsAskedBeforeEveryRequestAndStopsThePassThere)
{
    struct Case {
        int offAt; // the asking that finds it off; 0: never
        int pulls;
        QList<int> pushes;
        qint64 pushedTo;
    };
    const Case cases[] = {
        {1, 0, {}, 0},
        {2, 1, {}, 0},
        {3, 1, {150}, 7148},
        {0, 1, {150, 150, 1}, 7300},
    };
    for (const Case& c : cases) {
        wait(db->customWrite(q("DELETE FROM task_blocks"), {}, {q("task_blocks")}));
        for (int i = 0; i < 301; ++i)
            putAt(q("r%1").arg(i, 3, 10, QChar(u'0')), 7000 + i);
        FakeSyncService service;
        // This entry is too incomplete to become a row, yet it moves the cursor to 1, so the
        // expected cursor equals the number of pulls.
        service.put(q("remote"), json::parse(R"({"id":"remote"})"), 1);
        runner = std::make_shared<CloudSync>(db, std::make_shared<HttpCloudSync>(service.base(), &tokenTok));
        int asked = 0;
        const CloudSyncState given{false, q("u1"), 0, 0, DateTime::local(2025, 1, 1), false};
        const auto [result, state] = wait(runner->run(q("u1"), given, [&asked, offAt = c.offAt] {
            return answer(++asked == offAt);
        }));
        EXPECT_FALSE(result.failed) << c.offAt;
        EXPECT_EQ(service.count("/sync/v1/pull"), c.pulls) << c.offAt;
        QList<int> sizes;
        for (const QStringList& push : service.pushes)
            sizes.append(int(push.size()));
        EXPECT_EQ(sizes, c.pushes) << c.offAt;
        EXPECT_EQ(state.pushedTo, c.pushedTo) << c.offAt;
        EXPECT_EQ(state.cursor, c.pulls) << c.offAt;
        // A stopped pass is no completed one.
        EXPECT_EQ(state.off, c.offAt != 0) << c.offAt;
        EXPECT_EQ(state.lastAt, c.offAt != 0 ? given.lastAt : clock.fixed().now()) << c.offAt;
    }
}

// Progress made before a failure is kept and the rest of the state stays as given. The log line
// depends on the cause: a refusing status is named with its path, while a missing token logs
// nothing.
TEST_F(CloudSyncTest, FailuresEndThePassKeepingWhatWasDone)
{
    test::DebugLines lines;
    putAt(q("a"), 1000);

    // Wrong token: the service refuses; nothing moves.
    runner = std::make_shared<CloudSync>(db, std::make_shared<HttpCloudSync>(fake.base(), &wrongToken));
    const CloudSyncState given{false, q("u1"), 4, 10, DateTime::local(2025, 1, 1), true};
    auto [refused, kept] = pass(given);
    EXPECT_TRUE(refused.failed);
    EXPECT_EQ(kept, given);
    EXPECT_EQ(lines.all, QStringList{q("Tavrin: backup /sync/v1/pull answered 401")});

    // No token: no request at all, no line.
    lines.all.clear();
    const int before = int(fake.requests().size());
    runner = std::make_shared<CloudSync>(db, std::make_shared<HttpCloudSync>(fake.base(), &noToken));
    EXPECT_TRUE(pass(given).first.failed);
    EXPECT_EQ(fake.requests().size(), before);
    EXPECT_TRUE(lines.all.isEmpty());

    // Pull answered, push refused: the cursor stays moved, the watermark does not.
    runner = sync();
    fake.script("POST", "/sync/v1/push", {test::FakeReply{503, "{}"}});
    fake.put(q("x"), json::parse(R"({"id":"x"})"), 5);
    auto [half, state] = pass();
    EXPECT_TRUE(half.failed);
    EXPECT_EQ(state.cursor, 1);
    EXPECT_EQ(state.pushedTo, 0);
    EXPECT_EQ(lines.all.last(), q("Tavrin: backup /sync/v1/push answered 503"));

    // A reply whose "rows" is not a list.
    fake.script("POST", "/sync/v1/pull", {test::FakeReply{200, R"({"rows":{"id":"x"},"next":9})"}});
    auto [odd, oddState] = pass();
    EXPECT_TRUE(odd.failed);
    // The reply offers next 9, but its rows cannot be read. Moving the cursor there would skip
    // entries for good.
    EXPECT_EQ(oddState.cursor, 0);
    EXPECT_TRUE(lines.all.last().startsWith(q("Tavrin: backup pass failed — "))) << lines.all.last().toStdString();

    // A reply that is not an object, and one past the cap, fail as the network does.
    fake.script("POST", "/sync/v1/pull", {test::FakeReply{200, "[1]"}});
    EXPECT_TRUE(pass().first.failed);
    EXPECT_TRUE(lines.all.last().startsWith(q("Tavrin: backup /sync/v1/pull failed — "))) << lines.all.last().toStdString();
}

// The delayed reply holds the first pass open while the second call comes in. That call succeeds
// with its own state unchanged and sends nothing, hence the single pull.
TEST_F(CloudSyncTest, ASecondRunWhileOneIsInFlightAnswersAtOnce)
{
    putAt(q("a"), 1000);
    fake.delayMs = 100;
    bool firstDone = false;
    std::optional<std::pair<CloudPass, CloudSyncState>> first;
    // The coroutine reaches the test's locals through this closure, so both must live until
    // firstDone is set; the wait below sees to that.
    auto flight = [&]() -> Task<void> {
        first = co_await runner->run(q("u1"), {});
        firstDone = true;
    };
    fireAndLog(q("first pass"), flight());
    EXPECT_TRUE(runner->running());
    const CloudSyncState given{false, q("u1"), 7, 7, std::nullopt, false};
    const auto [second, same] = pass(given);
    EXPECT_FALSE(second.failed);
    EXPECT_EQ(same, given);
    ASSERT_TRUE(test::waitUntil([&] { return firstDone; }));
    EXPECT_FALSE(runner->running());
    EXPECT_EQ(first->second.pushedTo, 1000);
    EXPECT_EQ(fake.count("/sync/v1/pull"), 1);
}

// The index must appear in SQLite's plan, and TEMP B-TREE must not, since it marks a separate sort
// of the rows.
TEST_F(CloudSyncTest, ThePushQueriesReadThroughAnIndex)
{
    // The first form starts after a whole second, the second right after one row: past (5000,
    // r149) it still finds (5000, r150), which updated_at > 5000 would leave out.
    const std::pair<const char*, QList<sql::Value>> queries[] = {
        {"SELECT * FROM task_blocks WHERE updated_at > ? ORDER BY updated_at, id LIMIT ?", {qint64(1), qint64(2)}},
        {"SELECT * FROM task_blocks WHERE (updated_at, id) > (?, ?) ORDER BY updated_at, id LIMIT ?",
         {qint64(1), q("a"), qint64(2)}},
    };
    for (const auto& [sql, args] : queries) {
        const sql::Rows plan = wait(db->customSelect(q("EXPLAIN QUERY PLAN ") + q(sql), args));
        QString text;
        for (const sql::Row& row : plan)
            text += std::get<QString>(row.value("detail")) + u'\n';
        EXPECT_TRUE(text.contains(q("task_blocks_push_order"))) << text.toStdString();
        EXPECT_FALSE(text.contains(q("TEMP B-TREE"))) << text.toStdString();
    }
}

// ---- the driver ----

class CloudDriverTest : public CloudSyncTest {
protected:
    // The driver is built last, on a complete container, and its timers run from then on. The
    // account override reads the member when the provider is computed, so a test that changes
    // account must invalidate the provider afterwards.
    void SetUp() override
    {
        CloudSyncTest::SetUp();
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            taskRepositoryProvider.overrideWithValue(std::shared_ptr<TaskRepository>(repo)),
            databaseProvider.overrideWithValue(db),
            cloudSyncTransportProvider.overrideWithValue(
                std::shared_ptr<CloudSyncTransport>(std::make_shared<HttpCloudSync>(fake.base(), &tokenTok))),
            accountProvider.overrideWith([this](Ref&) { return account; })});
        driver = std::make_unique<CloudSyncDriver>(*container);
    }
    // The driver goes before the container it was built on, and the container before the base
    // fixture, whose database and repository its overrides hold.
    void TearDown() override
    {
        driver.reset();
        container->dispose();
        CloudSyncTest::TearDown();
    }
    std::optional<CloudSyncState> published() { return container->read(cloudSyncStatusProvider); }
    // decode() turns a missing text into the default state, so nothing saved reads as cursor 0 and
    // pushedTo 0.
    CloudSyncState stored() { return CloudSyncState::decode(wait(repo->cloudSyncState())); }

    std::optional<models::Account> account = models::Account{q("u1"), q("a@b.c"), std::nullopt, std::nullopt};
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<CloudSyncDriver> driver;
};

// Looks at the timers' settings instead of waiting for them; the constructor has already started
// both.
TEST_F(CloudDriverTest, RunsFourSecondsAfterMountingThenEveryMinute)
{
    EXPECT_EQ(driver->firstPass().interval(), 4'000);
    EXPECT_TRUE(driver->firstPass().isSingleShot());
    EXPECT_TRUE(driver->firstPass().isActive());
    EXPECT_EQ(driver->repeating().interval(), 60'000);
    EXPECT_FALSE(driver->repeating().isSingleShot());
    EXPECT_TRUE(driver->repeating().isActive());
}

// Without an account the pass ends before anything is published. With the switch off, the stored
// state is published as it stands.
TEST_F(CloudDriverTest, SignedOutNothingHappensAndSwitchedOffOnlyPublishes)
{
    putAt(q("a"), 1000);
    account.reset();
    container->invalidate(accountProvider);
    wait(driver->_pass());
    EXPECT_EQ(published(), std::nullopt);
    EXPECT_TRUE(fake.requests().isEmpty());

    account = models::Account{q("u1"), q("a@b.c"), std::nullopt, std::nullopt};
    container->invalidate(accountProvider);
    const CloudSyncState off{true, q("u1"), 2, 3, std::nullopt, false};
    wait(repo->setCloudSyncState(off.encode()));
    wait(driver->_pass());
    EXPECT_EQ(published(), off);
    EXPECT_TRUE(fake.requests().isEmpty());
}

// The first pass finds the service empty and pushes a: cursor 0, pushedTo 1000. The second reads a
// back, cursor 1. The third moves neither, so the saved time stays at 8:00 while the published one
// shows 8:01.
TEST_F(CloudDriverTest, StoresOnlyWhatMovedButPublishesEachPassTime)
{
    putAt(q("a"), 1000);
    wait(driver->_pass());
    EXPECT_EQ(stored().pushedTo, 1000);
    EXPECT_EQ(stored().cursor, 0);
    EXPECT_EQ(published(), stored());
    // The next pass pulls back what the service now holds.
    wait(driver->_pass());
    const CloudSyncState first = stored();
    EXPECT_EQ(first.uid, q("u1"));
    EXPECT_EQ(first.cursor, 1);
    EXPECT_EQ(published(), first);

    // Only the pass time would change: nothing is stored, the new time shows.
    clock.fixed().set(DateTime::local(2025, 3, 10, 8, 1));
    wait(driver->_pass());
    EXPECT_EQ(stored(), first);
    ASSERT_TRUE(published());
    EXPECT_EQ(published()->lastAt, DateTime::local(2025, 3, 10, 8, 1));
}

// The switch is written while the pull's reply is held back, so the asking before the push finds
// it off. In the saved result the new switch must win over the value the pass started with, and
// the pass's cursor of 1 over the 0 just written.
TEST_F(CloudDriverTest, ASwitchFlippedDuringThePassStopsItAndSurvivesIt)
{
    putAt(q("a"), 1000);
    fake.put(q("remote"), json::parse(R"({"id":"remote"})"), 1);
    fake.delayMs = 150;
    bool done = false;
    auto flight = [&]() -> Task<void> {
        co_await driver->_pass();
        done = true;
    };
    fireAndLog(q("a pass"), flight());
    ASSERT_TRUE(test::waitUntil([&] { return fake.requests().size() == 1; }));
    // What the settings panel's switch does meanwhile.
    wait(repo->setCloudSyncState(CloudSyncState{true, std::nullopt, 0, 0, std::nullopt, false}.encode()));
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    // The pull's page is kept; no push follows it.
    const CloudSyncState after = stored();
    EXPECT_TRUE(after.off);
    EXPECT_EQ(after.cursor, 1);
    EXPECT_EQ(after.pushedTo, 0);
    EXPECT_EQ(fake.count("/sync/v1/pull"), 1);
    EXPECT_EQ(fake.count("/sync/v1/push"), 0);
    ASSERT_TRUE(published());
    EXPECT_TRUE(published()->off);
}

// The first pass asks since 0, reads the remote entry and pushes a. The three calls meanwhile add
// up to one further pass, which asks since 1, reads a back as the second entry and has nothing to
// push.
TEST_F(CloudDriverTest, PassesNeverOverlapAndCallsMeanwhileMakeOneMore)
{
    putAt(q("a"), 1000);
    fake.put(q("remote"), json::parse(R"({"id":"remote"})"), 1);
    fake.delayMs = 100;
    fireAndLog(q("a pass"), driver->_pass());
    ASSERT_TRUE(test::waitUntil([&] { return fake.requests().size() == 1; }));
    // Ticks meanwhile answer at once and fold into one more pass.
    for (int i = 0; i < 3; ++i)
        wait(driver->_pass());
    EXPECT_TRUE(driver->passing());
    ASSERT_TRUE(test::waitUntil([&] { return !driver->passing(); }, 10'000));
    EXPECT_EQ(fake.count("/sync/v1/pull"), 2);
    // The second pass starts from what the first one stored.
    QList<qint64> since;
    for (const test::RecordedRequest& r : fake.requests()) {
        if (r.path == "/sync/v1/pull")
            since.append(json::parse(r.body).at("since").get<qint64>());
    }
    EXPECT_EQ(since, (QList<qint64>{0, 1}));
    EXPECT_EQ(stored().cursor, 2);
    EXPECT_EQ(fake.count("/sync/v1/push"), 1);
}

// The saved state belongs to u0, and its watermark of 99999 would hide row a at 1000. For u1 the
// pass starts over, so a is sent.
TEST_F(CloudDriverTest, AnotherAccountStartsItsBackupFromTheBeginning)
{
    putAt(q("a"), 1000);
    wait(repo->setCloudSyncState(CloudSyncState{false, q("u0"), 40, 99'999, std::nullopt, false}.encode()));
    wait(driver->_pass());
    const CloudSyncState after = stored();
    EXPECT_EQ(after.uid, q("u1"));
    EXPECT_EQ(after.pushedTo, 1000);
    EXPECT_EQ(fake.rows().size(), 1);

    // Removed: a later pass does nothing.
    driver.reset();
    EXPECT_EQ(fake.count("/sync/v1/pull"), 1);
}

} // namespace
} // namespace tavrin::state
