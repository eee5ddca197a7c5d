// The web API's replies: the first byte picks the call, the second the
// status (its top bit sends the body as one past the size cap), the rest is
// the body. No call throws; a reply that is not a 2xx gives the empty
// result; every record given keeps the promises of its type, and inbox items
// become deliveries that keep theirs.
#include "fuzz_support.h"
#include "replies.h"

#include "models/online/online_records.h"
#include "platform/base/debug_log.h"
#include "state/online/web_api.h"
#include "support/wait.h"

#include <QSet>

using namespace tavrin;
using namespace tavrin::models;
using namespace tavrin::state;

namespace {

const QString kBase = QStringLiteral("https://api.example");

Task<std::optional<QString>> token()
{
    co_return QStringLiteral("tok");
}

// Sends each field through toJson and fromJson on its own, so that a failure names the field that
// changed.
void checkForm(const ApiForm& form)
{
    for (const FormFieldSpec& f : form.fields) {
        const auto again = FormFieldSpec::fromJson(f.toJson());
        fuzz::check(again == f, "a field writes and reads back differently", f.name);
    }
}

// Items that InboxDelivery::from turns down are skipped without a failure; the ones it accepts are
// checked and gathered for the arrival check at the end.
void checkDeliveries(const QList<InboxItem>& items)
{
    QList<InboxDelivery> deliveries;
    for (const InboxItem& item : items) {
        fuzz::check(item.payload.is_object(), "payload not an object", item.id);
        const auto d = InboxDelivery::from(item);
        if (!d)
            continue;
        fuzz::check(d->id == item.id, "delivery id", item.id);
        if (const FormResponse* form = d->formResponse()) {
            fuzz::check(!form->title.isEmpty() && form->title == form->title.trimmed(), "form title", form->title);
            (void)form->properties();
        } else if (const ApiTask* task = d->apiTask()) {
            fuzz::check(!task->title.isEmpty() && task->title == task->title.trimmed(), "task title", task->title);
            // No minutes at all is fine; a given number has to fit in one day, so 1 and 1440 pass
            // while 0 and 1441 fail.
            fuzz::check(!task->minutes || (*task->minutes >= 1 && *task->minutes <= 1440), "minutes");
            for (const QString& tag : task->tags)
                fuzz::check(!tag.isEmpty() && tag == tag.trimmed(), "tag", tag);
        } else {
            fuzz::fail("a delivery with no content", item.id);
        }
        deliveries.append(*d);
    }
    // Compares with the accepted deliveries, not with the items: three items that are all turned
    // down leave the list empty, and then there must be no arrival line.
    fuzz::check(InboxDeliveries::arrived(deliveries).has_value() == !deliveries.isEmpty(), "arrival line");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startApp();
    setDebugSink([](const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Two bytes are the least that can be read here; an input of exactly two is a reply with an
    // empty body.
    if (size < 2)
        return 0;
    static const int statuses[] = {200, 201, 204, 200, 404, 500, 302, 299};
    auto client = std::make_shared<fuzz::Replies>(data[1], data + 2, size - 2, statuses);
    // Whole-number division sorts the statuses: 299 / 100 is 2 and counts as success, 302 / 100 is
    // 3 and does not. A body over the cap is a failure whatever its status.
    const bool success = !client->reply.bodyTooLarge && client->reply.status / 100 == 2;
    // The factory hands out the same client each time, so a call is answered by the very reply
    // that success was worked out from.
    WorkerApi api(kBase, &token, [client] { return client; });

    // The remainders 0 to 9 have their own cases and 10 falls to the default; a first byte of 21,
    // for instance, leaves 10.
    switch (data[0] % 11) {
    case 0:
        // Tests one direction only, as most cases below do: an empty result passes even after a
        // 2xx, since the body may be unusable, but a result after a failed reply does not.
        if (const auto preview = test::await(api.unfurl(QStringLiteral("https://example.org/a")))) {
            fuzz::check(success, "a preview from a failed reply");
            fuzz::check(!preview->image || preview->image->startsWith(kBase + u'/'), "image from elsewhere",
                        *preview->image);
        }
        break;
    case 1:
        if (const auto forms = test::await(api.forms())) {
            fuzz::check(success, "forms from a failed reply");
            for (const ApiForm& f : *forms)
                checkForm(f);
        }
        break;
    case 2:
        if (const auto form = test::await(api.createForm({}, QStringLiteral("Hi"), QStringLiteral("c1"),
                                                         QStringLiteral("Signup")))) {
            fuzz::check(success, "a form from a failed reply");
            checkForm(*form);
        }
        break;
    case 3:
        if (const auto form = test::await(api.setFormOpen(QStringLiteral("f1"), true))) {
            fuzz::check(success, "a form from a failed reply");
            checkForm(*form);
        }
        break;
    case 4:
    {
        // Here the outcome is fixed both ways. An empty body counts as readable, so a bare 204
        // must report the form deleted, while a 200 whose body is not JSON must report false.
        const bool readable = client->reply.body.isEmpty() || json::tryParse(client->reply.body).has_value();
        fuzz::check(test::await(api.deleteForm(QStringLiteral("f1"))) == (success && readable), "deleting a form");
    }
        break;
    case 5:
        if (const auto items = test::await(api.inbox())) {
            fuzz::check(success, "inbox from a failed reply");
            checkDeliveries(*items);
        }
        break;
    case 6:
        // Fails only for true after a failed reply; false is accepted after any status.
        fuzz::check(!test::await(api.acknowledge({QStringLiteral("d1")})) || success, "acknowledged by a failed reply");
        break;
    case 7:
        if (const auto tokens = test::await(api.tokens())) {
            fuzz::check(success, "tokens from a failed reply");
            for (const ApiToken& t : *tokens)
                fuzz::check(!t.lastUsedAt || !t.lastUsedAt->isUtc(), "last use not local", t.id);
        }
        break;
    case 8:
        if (const auto minted = test::await(api.createToken(QStringLiteral("CLI")))) {
            fuzz::check(success, "a token from a failed reply");
            fuzz::check(minted->token.startsWith(QStringLiteral("tq_")), "a token not handed out", minted->token);
        }
        break;
    case 9:
        fuzz::check(!test::await(api.revokeToken(QStringLiteral("t1"))) || success, "revoked by a failed reply");
        break;
    default:
        fuzz::check(!test::await(api.forgetAccount()) || success, "forgotten by a failed reply");
        break;
    }
    return 0;
}
