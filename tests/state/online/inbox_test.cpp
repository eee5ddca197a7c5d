/*
 * Follows inbox items from raw JSON to a spoken line. Parsing turns an item into a delivery or
 * refuses it, a pull adopts new deliveries into the task repository and acknowledges their ids,
 * and the driver decides when to pull and has the companion tell what came. The first tests work
 * on plain values; the fixtures after them join a repository to a fake HTTP service. Replies must
 * be set with holds() or fake.on() before a pull, and a driver test that needs another client or
 * interval mounts a new container and driver.
 */
#include "state/repository/repository_fixture.h"

#include "models/online/web_api_records.h"
#include "models/tasks/task_block_x.h"
#include "state/companion/companion_controller.h"
#include "state/online/account_providers.h"
#include "state/online/inbox_driver.h"
#include "state/online/web_api.h"
#include "state/repository/task_repository_provider.h"
#include "support/fake_web_api.h"
#include "support/fixed_face_random.h"

#include <gtest/gtest.h>

namespace tavrin::state {
namespace {

using models::ApiTask;
using models::FormResponse;
using models::InboxDeliveries;
using models::InboxDelivery;
using models::InboxItem;
using test::FakeReply;
using test::FakeWebApi;

QString q(const char* s) { return QString::fromUtf8(s); }

InboxItem item(const char* id, const char* source, const char* payload)
{
    return InboxItem{q(id), q(source), json::parse(payload)};
}

// Captures nothing, so a call that is still suspended holds no reference to a fixture.
Task<std::optional<QString>> tokenTok() { co_return QStringLiteral("tok"); }

TEST(InboxDelivery, ReadsApiTasksKeepingOnlyUsableValues)
{
    struct Case {
        const char* payload;
        std::optional<int> minutes;
    };
    // Minutes must lie in 1 to 1440, and the upper bound is tested before the fraction is cut: 1.5
    // becomes 1, but 1440.9 is refused although cutting it would give 1440. Text and booleans are
    // not converted. A refused value leaves only the minutes empty; the loop still expects a
    // delivery.
    const Case cases[] = {
        {R"({"title":"T","minutes":0})", std::nullopt},   {R"({"title":"T","minutes":1441})", std::nullopt},
        {R"({"title":"T","minutes":"30"})", std::nullopt}, {R"({"title":"T","minutes":true})", std::nullopt},
        {R"({"title":"T","minutes":0.5})", std::nullopt},  {R"({"title":"T","minutes":1.5})", 1},
        {R"({"title":"T","minutes":1440})", 1440},          {R"({"title":"T","minutes":1440.9})", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto delivery = InboxDelivery::from(item("d1", "api:cli", c.payload));
        ASSERT_TRUE(delivery && delivery->apiTask()) << c.payload;
        EXPECT_EQ(delivery->apiTask()->minutes, c.minutes) << c.payload;
    }

    // Text is trimmed, and a tag list loses what is blank or not text: four entries here leave two
    // tags.
    const auto full = InboxDelivery::from(item(
        "d2", "api:shortcuts",
        R"({"title":"  Buy milk ","notes":" 2 litres ","start":"2025-03-10T09:30:00Z","tags":[" a ","",5,"b"],"via":" Phone "})"));
    ASSERT_TRUE(full && full->apiTask());
    const ApiTask& task = *full->apiTask();
    EXPECT_EQ(full->id, q("d2"));
    EXPECT_EQ(task.title, q("Buy milk"));
    EXPECT_EQ(task.notes, q("2 litres"));
    EXPECT_EQ(task.tags, (QStringList{q("a"), q("b")}));
    EXPECT_EQ(task.via, q("Phone"));
    ASSERT_TRUE(task.start);
    // The "Z" time keeps its instant but is handed on in local form. Comparing it with toLocal()
    // lets the test pass in whatever time zone it runs.
    EXPECT_FALSE(task.start->isUtc());
    EXPECT_EQ(*task.start, DateTime::utc(2025, 3, 10, 9, 30).toLocal());
    // An unreadable start costs only the start, just as bad minutes do.
    EXPECT_EQ(InboxDelivery::from(item("d3", "api:x", R"({"title":"T","start":"next week"})"))->apiTask()->start,
              std::nullopt);

    // Nothing to call it, or a source of another kind: no delivery.
    EXPECT_EQ(InboxDelivery::from(item("d4", "api:cli", R"({"title":"   "})")), std::nullopt);
    // A number is not turned into text to serve as a title, so this counts as having none.
    EXPECT_EQ(InboxDelivery::from(item("d5", "api:cli", R"({"title":7})")), std::nullopt);
    EXPECT_EQ(InboxDelivery::from(item("d6", "mail:x", R"({"title":"T"})")), std::nullopt);
}

TEST(InboxDelivery, ReadsFormResponsesWithTheirTextAnswers)
{
    const auto delivery = InboxDelivery::from(item(
        "d1", "form:f1",
        R"({"title":" Ana ","formTitle":"Signup","target":"c1","values":{"Name":"Ana","Age":"30","Pets":2,"Note":" "}})"));
    ASSERT_TRUE(delivery && delivery->formResponse());
    const FormResponse& form = *delivery->formResponse();
    EXPECT_EQ(form.title, q("Ana"));
    EXPECT_EQ(form.formTitle, q("Signup"));
    EXPECT_EQ(form.target, q("c1"));
    ASSERT_EQ(form.values.size(), 3); // "Pets" is not text
    // Blank answers stay in the list: Name, Age and Note make the three, in that order.
    // properties() then leaves Age alone, since Name repeats the title and Note is blank.
    EXPECT_EQ(form.values[1], (models::FormAnswer{q("Age"), q("30")}));
    EXPECT_EQ(form.properties(), (QList<models::FormAnswer>{{q("Age"), q("30")}}));
    // The title is required; it is not filled in from an answer such as Name.
    EXPECT_EQ(InboxDelivery::from(item("d2", "form:f1", R"({"values":{"Name":"Ana"}})")), std::nullopt);
}

// Builds the delivery directly instead of parsing it, so a case can have an empty form title.
// FormResponse takes the form's title before the person's name, the reverse of this function's
// parameters, and a swap would still compile.
InboxDelivery response(const char* id, const char* name, const char* form)
{
    return InboxDelivery{q(id), FormResponse{q(form), {}, q(name), {}}};
}
// An empty via stands for a task whose origin is not named.
InboxDelivery task(const char* id, const char* title, const char* via)
{
    return InboxDelivery{q(id), ApiTask{q(title), {}, std::nullopt, std::nullopt, {}, q(via)}};
}

TEST(InboxDeliveries, TheArrivalLineNamesWhoAndWhat)
{
    struct Case {
        QList<InboxDelivery> deliveries;
        const char* line;
    };
    // Responses are told before tasks and grouped by form, even when they arrive mixed: Ana and Cy
    // share the unnamed form around Ben's Poll. Three names are listed in full, while five become
    // two and a count, 5 - 2 = 3 more. Two different origins, CLI and Phone, cancel each other and
    // none is told, but an unnamed origin beside Phone still gives "from Phone".
    const Case cases[] = {
        {{response("1", "Kai", "Feedback"), response("2", "Lena", "Feedback"), task("3", "Call dentist", "CLI"),
          response("4", "Omar", "Feedback"), task("5", "Pay rent", "CLI")},
         R"(Kai, Lena and Omar filled in Feedback. "Call dentist" and "Pay rent" arrived from CLI.)"},
        {{response("1", "Ana", "Signup"), response("2", "Ben", "Signup"), task("3", "Buy milk", "Shortcuts")},
         R"(Ana and Ben filled in Signup. "Buy milk" arrived from Shortcuts.)"},
        {{task("1", "A", ""), task("2", "B", ""), task("3", "C", ""), task("4", "D", ""), task("5", "E", "")},
         R"("A", "B" and 3 more arrived.)"},
        {{task("1", "A", "CLI"), task("2", "B", "Phone")}, R"("A" and "B" arrived.)"},
        {{task("1", "A", ""), task("2", "B", "Phone")}, R"("A" and "B" arrived from Phone.)"},
        {{response("1", "Ana", ""), response("2", "Ben", "Poll"), response("3", "Cy", "")},
         R"(Ana and Cy filled in your form. Ben filled in Poll.)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InboxDeliveries::arrived(c.deliveries), q(c.line));
    // Nothing arrived gives no line at all rather than an empty one, so a caller can tell that
    // there is nothing to say.
    EXPECT_EQ(InboxDeliveries::arrived({}), std::nullopt);
}

class InboxTest : public test::RepoTest {
protected:
    // Each call makes a new client on the fake's base address. What has to be remembered between
    // two pulls therefore has to come from the repository.
    std::shared_ptr<WorkerApi> api() { return std::make_shared<WorkerApi>(fake.base(), &tokenTok); }
    // The inbox as the service holds it.
    void holds(const QByteArray& items, int delayMs = 0)
    {
        // The items are the inside of the array, separated by commas, so holds("") is an answered
        // but empty inbox. The delay applies to the GET alone. One call serves several pulls,
        // which then see the same items again.
        fake.on("GET", "/v1/inbox", {FakeWebApi::ok(R"({"items":[)" + items + "]}", delayMs)});
        fake.on("POST", "/v1/inbox/ack", {FakeWebApi::ok("{}")});
    }
    QStringList titles()
    {
        QStringList out;
        for (const auto& b : rows())
            out.append(b.title);
        // Sorted so that the expectations do not depend on the order in which the repository
        // returns its rows.
        out.sort();
        return out;
    }
    FakeWebApi fake;
};

TEST_F(InboxTest, APullAdoptsNewItemsOnceAndAcknowledgesWhatItTook)
{
    // Marks d0 as taken without making a task for it, so a row titled "Old" would show that the
    // remembered ids were ignored.
    wait(repo->rememberAdopted({q("d0")}));
    // One item for each outcome: d0 is known already, d1 and d4 are new and usable, d2 has no
    // title, d3 has a source of no known kind, and the fifth has no id to acknowledge or remember.
    // An item that cannot be used must not stop those after it.
    holds(R"({"id":"d0","source":"api:cli","payload":{"title":"Old"}},)"
          R"({"id":"d1","source":"api:cli","payload":{"title":"Call dentist","minutes":20}},)"
          R"({"id":"d2","source":"form:f1","payload":{"values":{"Age":"3"}}},)"
          R"({"id":"d3","source":"mail:x","payload":{"title":"Odd"}},)"
          R"({"source":"api:cli"},)"
          R"({"id":"d4","source":"form:f1","payload":{"title":"Kai","formTitle":"Feedback"}})");
    const auto adopted = wait(pullInbox(api(), repo));
    // Only tasks made by this pull are returned, so d0 is not among them although it is
    // acknowledged below.
    ASSERT_EQ(adopted.size(), 2);
    EXPECT_EQ(adopted[0].id, q("d1"));
    EXPECT_EQ(adopted[1].id, q("d4"));
    EXPECT_EQ(titles(), (QStringList{q("Call dentist"), q("Kai")}));
    EXPECT_EQ(wait(repo->inboxAdopted()), (QStringList{q("d0"), q("d1"), q("d4")}));
    // The nameless response and the unknown source stay for the next pull.
    EXPECT_EQ(fake.acknowledgements(), (QList<QByteArray>{R"({"ids":["d0","d1","d4"]})"}));

    // The service did not drop them: the next pull acknowledges again, makes nothing.
    EXPECT_TRUE(wait(pullInbox(api(), repo)).isEmpty());
    EXPECT_EQ(rows().size(), 2);
    EXPECT_EQ(fake.acknowledgements().last(), R"({"ids":["d0","d1","d4"]})");
}

TEST_F(InboxTest, TheIdIsStoredWithTheTaskSoAnInterruptedPullNeverMakesItTwice)
{
    // A pull that stopped right after the task was made: nothing else ran.
    const auto first = InboxDelivery::from(item("d1", "api:cli", R"({"title":"Pay rent"})"));
    // Calls the repository step by itself, with no acknowledgement after it. The id must already
    // be remembered when this returns, because the next pull has nothing else to recognise the
    // item by.
    ASSERT_TRUE(wait(repo->adoptDelivery(*first)));
    EXPECT_EQ(wait(repo->inboxAdopted()), QStringList{q("d1")});

    // The known id is sent twice but acknowledged once, so repeats are folded before the ids go
    // out.
    holds(R"({"id":"d1","source":"api:cli","payload":{"title":"Pay rent"}},)"
          R"({"id":"d1","source":"api:cli","payload":{"title":"Pay rent"}})");
    EXPECT_TRUE(wait(pullInbox(api(), repo)).isEmpty());
    EXPECT_EQ(titles(), QStringList{q("Pay rent")});
    EXPECT_EQ(fake.acknowledgements(), (QList<QByteArray>{R"({"ids":["d1"]})"}));

    // An id that comes twice in one reply is adopted once.
    holds(R"({"id":"d2","source":"api:cli","payload":{"title":"Twice"}},)"
          R"({"id":"d2","source":"api:cli","payload":{"title":"Twice"}})");
    EXPECT_EQ(wait(pullInbox(api(), repo)).size(), 1);
    EXPECT_EQ(titles(), (QStringList{q("Pay rent"), q("Twice")}));
}

TEST_F(InboxTest, AnUnansweredInboxAdoptsAndAcknowledgesNothing)
{
    // The body is a usable inbox on purpose: the status 500 alone must be enough to ignore it.
    fake.on("GET", "/v1/inbox", {FakeReply{500, R"({"items":[{"id":"d1","source":"api:x","payload":{"title":"T"}}]})"}});
    EXPECT_TRUE(wait(pullInbox(api(), repo)).isEmpty());
    // An empty inbox must not lead to an acknowledgement with an empty id list.
    holds("");
    EXPECT_TRUE(wait(pullInbox(api(), repo)).isEmpty());
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_TRUE(fake.acknowledgements().isEmpty());
}

// The driver over the repository, with the signed-in state held by the test.
class InboxDriverTest : public InboxTest {
protected:
    void SetUp() override
    {
        InboxTest::SetUp();
        // Twenty equal draws keep chance out of what the companion does. The override in mount()
        // hands over this pointer when the companion is built, so it has to be set before that.
        dice = std::make_shared<test::FixedFaceRandom>(QList<double>(20, 0.9));
        mount(api());
    }
    void TearDown() override
    {
        // The driver was built on a reference to the container, and the container holds the
        // repository, so they go in this order, before the base fixture takes its own parts down.
        driver.reset();
        container->dispose();
        InboxTest::TearDown();
    }
    void mount(std::shared_ptr<TavrinApi> client, int intervalMs = InboxDriver::kIntervalMs)
    {
        // May be called again within a test. The old driver goes before the container it refers
        // to, and the first call finds no container to dispose of.
        driver.reset();
        if (container)
            container->dispose();
        // The uid is read when its provider is computed, not when it is mounted. A test that
        // changes it must invalidate the provider or mount again.
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            taskRepositoryProvider.overrideWithValue(std::shared_ptr<TaskRepository>(repo)),
            tavrinApiProvider.overrideWithValue(std::move(client)),
            authedUidProvider.overrideWith([this](Ref&) { return uid; }),
            companionProvider.overrideWith([this] { return std::make_unique<CompanionController>(dice); })});
        driver = std::make_unique<InboxDriver>(*container, intervalMs);
    }
    std::optional<CompanionSpeech> said() { return container->read(companionProvider); }

    std::optional<QString> uid = q("u1");
    std::shared_ptr<test::FixedFaceRandom> dice;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<InboxDriver> driver;
};

TEST_F(InboxDriverTest, TheCompanionSaysWhatArrivedWithJoy)
{
    // Two minutes, and the timer already runs after construction, without waiting for
    // afterFirstFrame().
    EXPECT_EQ(driver->timer().interval(), 120'000);
    EXPECT_TRUE(driver->timer().isActive());
    holds(R"({"id":"a","source":"form:f","payload":{"title":"Kai","formTitle":"Feedback"}},)"
          R"({"id":"b","source":"form:f","payload":{"title":"Lena","formTitle":"Feedback"}},)"
          R"({"id":"c","source":"api:t1","payload":{"title":"Call dentist","via":"CLI"}},)"
          R"({"id":"d","source":"form:f","payload":{"title":"Omar","formTitle":"Feedback"}},)"
          R"({"id":"e","source":"api:t1","payload":{"title":"Pay rent","via":"CLI"}})");
    // The line names "CLI" from each payload's via; the source "api:t1" does not show in it.
    wait(driver->pull());
    ASSERT_TRUE(said());
    EXPECT_EQ(said()->reply.text, q(R"(Kai, Lena and Omar filled in Feedback. "Call dentist" and "Pay rent" arrived from CLI.)"));
    EXPECT_EQ(said()->reply.animation, q("happy"));

    // Only what was taken now is told: a pull of known ids says nothing.
    wait(driver->pull());
    EXPECT_EQ(said()->count, 1);
}

TEST_F(InboxDriverTest, PullsOnlyWithAServiceAndASignInAndNeverTwiceAtOnce)
{
    // The delay keeps the first pull waiting long enough for a second one to be started beside it.
    holds(R"({"id":"a","source":"api:t","payload":{"title":"A"}})", 150);
    uid.reset();
    // Changing the member alone does not reach a value the container has already computed.
    container->invalidate(authedUidProvider);
    wait(driver->pull());
    mount(std::make_shared<AbsentApi>());
    wait(driver->pull());
    EXPECT_TRUE(fake.requests().isEmpty());

    uid = q("u1");
    mount(api());
    auto first = driver->pull();
    auto second = driver->pull(); // while the first waits for the inbox
    EXPECT_TRUE(driver->pulling());
    // The second pull can be awaited first because it ends without a request of its own. Had it
    // fetched too, the inbox would have been asked twice.
    wait(std::move(second));
    wait(std::move(first));
    EXPECT_FALSE(driver->pulling());
    EXPECT_EQ(fake.count("/v1/inbox"), 1);
    EXPECT_EQ(rows().size(), 1);
}

TEST_F(InboxDriverTest, RunsAfterTheFirstFrameAndOnItsTimerUntilRemoved)
{
    holds("");
    // With 40 ms between ticks the timer shows itself quickly: the first frame gives one pull, so
    // three requests need ticks as well.
    mount(api(), 40);
    driver->afterFirstFrame();
    EXPECT_TRUE(test::waitUntil([&] { return fake.count("/v1/inbox") >= 3; }));
    driver.reset();
    const int before = fake.count("/v1/inbox");
    // 150 ms is more than three intervals, so a timer that outlived the driver would raise the
    // count.
    test::drainEvents(150);
    EXPECT_EQ(fake.count("/v1/inbox"), before);
}

TEST_F(InboxDriverTest, ADriverRemovedDuringAPullSaysNothing)
{
    holds(R"({"id":"a","source":"api:t","payload":{"title":"A"}})", 100);
    // Starts a pull that nobody awaits. The 100 ms reply delay leaves room to remove the driver
    // after the request has arrived and before its answer.
    driver->afterFirstFrame();
    ASSERT_TRUE(test::waitUntil([&] { return fake.count("/v1/inbox") == 1; }));
    driver.reset();
    // The pull runs on to its acknowledgement without the driver, so from its first wait on it
    // must not rely on the driver being there.
    ASSERT_TRUE(test::waitUntil([&] { return !fake.acknowledgements().isEmpty(); }));
    // Leaves time for a late line to be spoken, so that the silence checked next means something.
    test::drainEvents(30);
    EXPECT_EQ(said(), std::nullopt);
    EXPECT_EQ(rows().size(), 1); // what was taken is kept
}

} // namespace
} // namespace tavrin::state
