/*
 * Drives the web API client against a scripted local server and checks both directions: the
 * method, path, headers and body that are sent, and how replies turn into records. The fixture's
 * api() builds a client around a token source, which supplies "tok" unless a test passes another.
 * Replies scripted for one route are used in call order, so the calls in a test must follow its
 * script. Failures come back as nullopt or false without a reason, so tests read the recorded
 * requests to tell a call that was never sent from one that failed. The last two tests cover form
 * fields without any network.
 */
#include "models/tasks/property_schema.h"
#include "state/online/web_api.h"
#include "support/fake_web_api.h"
#include "support/wait.h"

#include <gtest/gtest.h>

namespace tavrin::state {
namespace {

using models::FormFieldKind;
using models::FormFieldSpec;
using test::FakeReply;
using test::FakeWebApi;

QString q(const char* s) { return QString::fromUtf8(s); }

Task<std::optional<QString>> tokenTok() { co_return QStringLiteral("tok"); }
Task<std::optional<QString>> noToken() { co_return std::nullopt; }

class WebApiTest : public ::testing::Test {
protected:
    // The source is moved into the client, which calls it to get the bearer token. Pass noToken to
    // get a client that has an address but nothing to sign with.
    std::shared_ptr<WorkerApi> api(WorkerApi::TokenSource token = &tokenTok)
    {
        return std::make_shared<WorkerApi>(fake.base(), std::move(token));
    }
    FakeWebApi fake;
};

// A client without a token and the absent client must give the same empty results. They differ
// only in isAvailable(), which stays true for the client that lacks just a token.
TEST_F(WebApiTest, WithoutATokenOrAServiceNothingIsSentAndEveryAnswerIsEmpty)
{
    for (const bool absent : {false, true}) {
        // Both arms of the conditional need a common type, so the first is converted to the base
        // pointer by hand and the second then follows.
        std::shared_ptr<TavrinApi> client =
            absent ? std::shared_ptr<TavrinApi>(std::make_shared<AbsentApi>()) : api(&noToken);
        EXPECT_EQ(client->isAvailable(), !absent);
        EXPECT_EQ(test::await(client->unfurl(q("https://example.org"))), std::nullopt);
        EXPECT_EQ(test::await(client->forms()), std::nullopt);
        EXPECT_EQ(test::await(client->createForm({}, q("intro"), q("c1"), q("Signup"))), std::nullopt);
        EXPECT_EQ(test::await(client->setFormOpen(q("f1"), false)), std::nullopt);
        EXPECT_FALSE(test::await(client->deleteForm(q("f1"))));
        EXPECT_EQ(test::await(client->inbox()), std::nullopt);
        // One id is passed on purpose: an empty list would succeed without a request.
        EXPECT_FALSE(test::await(client->acknowledge({q("d1")})));
        EXPECT_EQ(test::await(client->tokens()), std::nullopt);
        EXPECT_EQ(test::await(client->createToken(q("CLI"))), std::nullopt);
        EXPECT_FALSE(test::await(client->revokeToken(q("t1"))));
        EXPECT_FALSE(test::await(client->forgetAccount()));
    }
    EXPECT_TRUE(fake.requests().isEmpty());
}

// Replies are scripted by route, while the checks below go by call order: sent[0] is the unfurl
// and sent[6] the account deletion.
TEST_F(WebApiTest, SendsEachRouteWithTheBearerTokenAndItsBody)
{
    // The record is built from the reply, so createForm reports open as false here because the
    // service says so.
    const QByteArray form = R"({"id":"f1","url":"https://forms.test/f1","target":"c1","title":"Signup","open":false})";
    fake.on("GET", "/v1/unfurl", {FakeWebApi::ok(R"({"url":"https://example.org/a","title":"A"})")});
    fake.on("POST", "/v1/forms", {FakeWebApi::ok(form)});
    fake.on("PUT", "/v1/forms/f1", {FakeWebApi::ok(form)});
    fake.on("DELETE", "/v1/forms/f1", {FakeReply{204, {}}});
    fake.on("POST", "/v1/inbox/ack", {FakeWebApi::ok("{}")});
    // An empty body with status 200 is enough for a deletion, just like a 204.
    fake.on("DELETE", "/v1/tokens/t-1_x", {FakeWebApi::ok("")});
    fake.on("DELETE", "/v1/account", {FakeWebApi::ok("{}")});
    auto client = api();

    // The address holds "?", "&", "=" and a space. Sent unescaped, "&c=d e" would become a second
    // parameter of the request.
    EXPECT_TRUE(test::await(client->unfurl(q("https://example.org/a?b=1&c=d e"))));
    const FormFieldSpec field{q("Email"), FormFieldKind::email, true, {}};
    const auto created = test::await(client->createForm({field}, q("Hi"), q("c1"), q("Signup")));
    ASSERT_TRUE(created);
    EXPECT_EQ(created->id, q("f1"));
    EXPECT_FALSE(created->open);
    EXPECT_TRUE(test::await(client->setFormOpen(q("f1"), true)));
    EXPECT_TRUE(test::await(client->deleteForm(q("f1")))); // 204 with no body
    EXPECT_TRUE(test::await(client->acknowledge({q("d1"), q("d2")})));
    EXPECT_TRUE(test::await(client->revokeToken(q("t-1_x"))));
    EXPECT_TRUE(test::await(client->forgetAccount()));

    const auto& sent = fake.requests();
    ASSERT_EQ(sent.size(), 7);
    for (const auto& r : sent)
        EXPECT_EQ(r.headers.value("authorization"), "Bearer tok") << r.path.constData();
    EXPECT_EQ(sent[0].method, "GET");
    EXPECT_EQ(QUrl::fromPercentEncoding(sent[0].query), q("url=https://example.org/a?b=1&c=d e"));
    EXPECT_FALSE(sent[0].query.contains('&')); // the address is one query component
    EXPECT_FALSE(sent[0].headers.contains("content-type"));
    // Compared byte for byte, so the order of the keys matters too. The field has no options, and
    // so no "options" key.
    EXPECT_EQ(sent[1].body,
              R"({"target":"c1","title":"Signup","intro":"Hi","fields":[{"name":"Email","kind":"email","required":true}]})");
    EXPECT_EQ(sent[1].headers.value("content-type"), "application/json");
    EXPECT_EQ(sent[2].method, "PUT");
    EXPECT_EQ(sent[2].body, R"({"open":true})");
    EXPECT_EQ(sent[3].method, "DELETE");
    EXPECT_EQ(sent[4].body, R"({"ids":["d1","d2"]})");
    EXPECT_EQ(sent[5].path, "/v1/tokens/t-1_x");
    EXPECT_EQ(sent[6].method, "DELETE");
    EXPECT_EQ(sent[6].path, "/v1/account");
}

// Ids become part of the path, so they are checked before anything is sent. The account route is
// scripted to succeed: "/v1/forms/../account" would resolve to it, and the call would return true.
TEST_F(WebApiTest, AnIdThatCouldLeaveItsRouteIsNeverSent)
{
    fake.on("DELETE", "/v1/account", {FakeWebApi::ok("{}")});
    auto client = api();
    // Among these, "f1\n" catches a pattern whose end anchor accepts a final newline, "%2e%2e" is
    // ".." already escaped, and 129 characters is one past the limit.
    const QString bad[] = {q("../account"), q(""),      q("a/b"),  q("a b"),  q("f1\n"),
                           q("f1?x=1"),     q("%2e%2e"), q("fé"),   QString(129, u'a')};
    for (const QString& id : bad) {
        EXPECT_FALSE(test::await(client->deleteForm(id))) << id.toStdString();
        EXPECT_FALSE(test::await(client->revokeToken(id))) << id.toStdString();
        EXPECT_EQ(test::await(client->setFormOpen(id, true)), std::nullopt) << id.toStdString();
    }
    EXPECT_TRUE(fake.requests().isEmpty());

    // The longest id that may go: 128 characters.
    const QString longest(128, u'z');
    fake.on("DELETE", "/v1/forms/" + longest.toLatin1(), {FakeReply{204, {}}});
    EXPECT_TRUE(test::await(client->deleteForm(longest)));
    EXPECT_EQ(fake.requests().size(), 1);
}

// With no ids there is nothing left to do, so the answer is true and not the false of a failure.
TEST_F(WebApiTest, AcknowledgingNothingSucceedsWithoutARequest)
{
    EXPECT_TRUE(test::await(api()->acknowledge({})));
    EXPECT_TRUE(fake.requests().isEmpty());
}

// Each reply is used twice: for the inbox, which has to decode into items, and for a deletion,
// which needs only a readable answer. A deletion therefore also fails on broken JSON, though an
// empty body is fine.
TEST_F(WebApiTest, AFailedOrUnreadableReplyIsTheEmptyResult)
{
    // The 500 and 404 cases carry this same valid body, so the status alone makes them fail.
    const QByteArray inbox = R"({"items":[{"id":"d1","source":"api:cli"}]})";
    struct Case {
        const char* what;
        FakeReply reply;
        bool answered;
    };
    // The limit is 3,145,728 bytes: a reply of that size is read, one of 3,145,729 is not. The
    // "cut short" reply stops after 10 bytes.
    const Case cases[] = {
        {"a plain answer", FakeWebApi::ok(inbox), true},
        {"a 500", FakeReply{500, inbox}, false},
        {"a 404", FakeReply{404, inbox}, false},
        {"not JSON", FakeWebApi::ok("{\"items\":["), false},
        {"cut short", FakeReply{200, inbox, 0, 10}, false},
        {"exactly 3 MiB", FakeWebApi::ok(test::paddedJson(3 * 1024 * 1024)), true},
        {"one byte past 3 MiB", FakeWebApi::ok(test::paddedJson(3 * 1024 * 1024 + 1)), false},
    };
    auto client = api();
    for (const Case& c : cases) {
        fake.on("GET", "/v1/inbox", {c.reply});
        // The padded object has no "items": a reply, but not an inbox.
        const auto got = test::await(client->inbox());
        // Padded replies give no inbox on either side of the limit, so for them it is the deletion
        // below that shows where the limit lies.
        const bool padded = c.reply.body.startsWith(R"({"pad")");
        EXPECT_EQ(got.has_value(), c.answered && !padded) << c.what;
        fake.on("DELETE", "/v1/forms/f1", {c.reply});
        EXPECT_EQ(test::await(client->deleteForm(q("f1"))), c.answered) << c.what;
    }
    // An address we do not send to (plain http off loopback) is no answer either.
    auto elsewhere = std::make_shared<WorkerApi>(q("http://api.example.org"), &tokenTok);
    EXPECT_FALSE(test::await(elsewhere->forgetAccount()));
}

// A record that lacks a required value is dropped, while an optional value of the wrong type falls
// back to its default and the rest is kept.
TEST_F(WebApiTest, RepliesDecodeAsTheirRecordsDroppingWhatDoesNotFit)
{
    const QByteArray base = fake.base().toUtf8();
    // In the first image the server's own address is followed by "@", which turns it into user
    // information and makes the name after it the host. Comparing the start of the text would
    // accept it, so the host itself has to match. The second image is on the server, the third is
    // on another host.
    fake.on("GET", "/v1/unfurl",
            {FakeWebApi::ok(R"({"url":"https://e.org/r","title":"T","description":7,"site":"E","image":")" + base
                            + R"(@evil.example/x.png"})"),
             FakeWebApi::ok(R"({"url":"https://e.org/r","title":"T","image":")" + base + R"(/img/1.png"})"),
             FakeWebApi::ok(R"({"url":"https://e.org/r","title":"T","image":"https://elsewhere.test/img/1.png"})"),
             FakeWebApi::ok(R"({"url":"https://e.org/r"})")});
    auto client = api();
    auto preview = test::await(client->unfurl(q("https://e.org")));
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->image, std::nullopt);
    // The number 7 is not text, so the description is empty while the preview stays.
    EXPECT_EQ(preview->description, QString());
    EXPECT_EQ(preview->site, q("E"));
    preview = test::await(client->unfurl(q("https://e.org")));
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->image, fake.base() + q("/img/1.png"));
    preview = test::await(client->unfurl(q("https://e.org")));
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->image, std::nullopt);
    EXPECT_EQ(test::await(client->unfurl(q("https://e.org"))), std::nullopt); // no title

    fake.on("GET", "/v1/forms",
            {FakeWebApi::ok(R"({"forms":[{"id":"f1","url":"u","target":"c1","title":"S","fields":[{"name":"Age","kind":"age","required":"yes","options":["a",2]},{"kind":"text"}]},{"id":"f2","url":"u","target":"c1"}]})"),
             FakeWebApi::ok(R"({"forms":{}})")});
    const auto forms = test::await(client->forms());
    ASSERT_TRUE(forms);
    ASSERT_EQ(forms->size(), 1); // f2 has no title
    // The reply has no "open" value for f1, and a form without one counts as open.
    EXPECT_TRUE(forms->first().open);
    ASSERT_EQ(forms->first().fields.size(), 1);
    // The unknown kind "age" becomes text, "yes" is not a boolean and gives false, and the option
    // 2 is dropped beside "a". The second field has no name and is left out.
    EXPECT_EQ(forms->first().fields.first(), (FormFieldSpec{q("Age"), FormFieldKind::text, false, {q("a")}}));
    // Here "forms" is an object instead of a list, so there is no answer at all, unlike a list
    // with one bad entry.
    EXPECT_EQ(test::await(client->forms()), std::nullopt);

    fake.on("GET", "/v1/tokens",
            {FakeWebApi::ok(R"({"tokens":[{"id":"t1","label":3,"lastUsedAt":1700000000000,"createdAt":1},{"label":"x"}]})")});
    const auto tokens = test::await(client->tokens());
    ASSERT_TRUE(tokens);
    ASSERT_EQ(tokens->size(), 1);
    // The label 3 is not text, so the default label is used. The second entry has no id and is
    // dropped.
    EXPECT_EQ(tokens->first().label, q("API token"));
    EXPECT_EQ(tokens->first().lastUsedAt, DateTime::fromMillisecondsSinceEpoch(1700000000000).toLocal());

    fake.on("POST", "/v1/tokens",
            {FakeWebApi::ok(R"({"id":"t2","label":"CLI","token":"tk_abc"})"),
             FakeWebApi::ok(R"({"id":"t3","label":"CLI","token":"tq_abc"})")});
    // The first reply's token starts with "tk_" and is refused; the second one starts with "tq_"
    // and is accepted.
    EXPECT_EQ(test::await(client->createToken(q("CLI"))), std::nullopt);
    const auto minted = test::await(client->createToken(q("CLI")));
    ASSERT_TRUE(minted);
    EXPECT_EQ(minted->token, q("tq_abc"));
    EXPECT_EQ(minted->entry.id, q("t3"));
    EXPECT_EQ(fake.requests().last().body, R"({"label":"CLI"})");
}

TEST(FormFields, ACollectionGivesANameFieldAndAtMostNineteenColumns)
{
    models::PropertySchema schema;
    QStringList sizes;
    for (int i = 0; i < 40; ++i)
        sizes.append(QStringLiteral("s%1").arg(i));
    schema.names = {q("size"), q("count"), q("done"), q("when"), q("owner"), q("stage")};
    schema.kinds = {{q("size"), models::PropertyKind::select},   {q("count"), models::PropertyKind::number},
                    {q("done"), models::PropertyKind::checkbox}, {q("when"), models::PropertyKind::date},
                    {q("owner"), models::PropertyKind::relation}, {q("stage"), models::PropertyKind::select}};
    schema.options = {{q("size"), sizes}};

    // Of these ten columns, "NAME" repeats the leading name field, the empty one is skipped,
    // "size" repeats " Size " once trimmed and compared without case, and "Owner" is a relation.
    // Six remain, and the name field makes seven.
    const QStringList columns{q(" Size "), q("count"), q("NAME"), q(""),      q("size"),
                              q("Done"),   q("When"),  q("Owner"), q("Stage"), q("Link")};
    const auto fields = FormFieldSpec::forCollection(columns, schema);
    ASSERT_EQ(fields.size(), 7);
    EXPECT_EQ(fields[0], (FormFieldSpec{q("Name"), FormFieldKind::text, true, {}}));
    EXPECT_EQ(fields[1].name, q("Size"));
    EXPECT_EQ(fields[1].kind, FormFieldKind::choice);
    // The schema offers 40 values, s0 to s39; the first 30 are kept, so the last is s29.
    EXPECT_EQ(fields[1].options, sizes.mid(0, 30));
    EXPECT_EQ(fields[2], (FormFieldSpec{q("count"), FormFieldKind::number, false, {}}));
    EXPECT_EQ(fields[3].kind, FormFieldKind::yesNo);
    EXPECT_EQ(fields[4].kind, FormFieldKind::date);
    // "Owner" is a relation; a select without values and an unknown column are text.
    EXPECT_EQ(fields[5], (FormFieldSpec{q("Stage"), FormFieldKind::text, false, {}}));
    EXPECT_EQ(fields[6], (FormFieldSpec{q("Link"), FormFieldKind::text, false, {}}));

    QStringList many;
    for (int i = 0; i < 25; ++i)
        many.append(QStringLiteral("Column %1").arg(i));
    const auto capped = FormFieldSpec::forCollection(many, models::PropertySchema{});
    // The name field and 19 columns make 20. Counting starts at "Column 0", so the last one kept
    // is "Column 18".
    ASSERT_EQ(capped.size(), 20);
    EXPECT_EQ(capped.last().name, q("Column 18"));
}

// Writing a field and reading it back must give an equal one. Leaving out empty options loses
// nothing, because reading a field without them gives an empty list again.
TEST(FormFields, FieldsTravelAsJsonWithOptionsOnlyWhenThereAreAny)
{
    const FormFieldSpec plain{q("Notes"), FormFieldKind::longText, false, {}};
    EXPECT_EQ(json::writeQ(plain.toJson()), q(R"({"name":"Notes","kind":"longText","required":false})"));
    const FormFieldSpec choice{q("Size"), FormFieldKind::choice, false, {q("S"), q("M")}};
    EXPECT_EQ(FormFieldSpec::fromJson(choice.toJson()), choice);
    // Changes only whether the field is required; the next check makes sure that the options are
    // carried over.
    EXPECT_EQ(choice.copyWith(true).required, true);
    EXPECT_EQ(choice.copyWith(true).options, choice.options);
    EXPECT_EQ(FormFieldSpec::fromJson(json::parse(R"({"name":"X","kind":"yesNo","required":true})"))->kind,
              FormFieldKind::yesNo);
    // A field needs a name, the same rule that drops the nameless entry in the forms reply above.
    EXPECT_EQ(FormFieldSpec::fromJson(json::parse(R"({"kind":"text"})")), std::nullopt);
}

} // namespace
} // namespace tavrin::state
