// The remote configuration's reply, as the configuration host sends it: the
// first byte picks the status (its top bit sends the body as one past the
// size cap), the rest is the body. A reply is the document, no document, or
// a failure with a one-line reason; a failure leaves the record the poll had,
// and any other reply gives the decoded record.
#include "fuzz_support.h"
#include "replies.h"

#include "platform/base/debug_log.h"
#include "platform/base/errors.h"
#include "state/online/app_config.h"
#include "support/wait.h"

using namespace tavrin;
using namespace tavrin::state;

namespace {

const AppConfig kBefore{30, 12, true};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startApp();
    setDebugSink([](const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    static const int statuses[] = {200, 200, 200, 404, 503, 204, 301, 200};
    auto client = std::make_shared<fuzz::Replies>(data[0], data + 1, size - 1, statuses);
    auto documents = std::make_shared<HttpConfigDocuments>(QStringLiteral("https://config.example"), client);

    std::optional<json::Json> document;
    bool failed = false;
    try {
        document = test::await(documents->fetch());
        fuzz::check(!document || document->is_object(), "a document that is not an object");
        fuzz::check(document || client->reply.status == 404, "no document from a reply with one");
    } catch (const Error& e) {
        fuzz::check(fuzz::isOneLine(e.message()), "refusal not one line", e.message());
        failed = true;
    }
    const AppConfig decoded = AppConfig::decode(document);
    (void)decoded.isOutdated(std::int64_t(data[0]) * 1000);

    // The poll over the same reply: a failure keeps the record it had.
    FirestoreAppConfig poll(documents, 0, kBefore);
    std::optional<AppConfig> latest;
    const Subscription watching = poll.watch().listen([&latest](const AppConfig& c) { latest = c; });
    for (int i = 0; i < 100 && client->sent < 2; ++i)
        QCoreApplication::processEvents();
    fuzz::check(client->sent >= 2, "the poll did not read");
    fuzz::check(latest == (failed ? kBefore : decoded), "the poll's record",
                QStringLiteral("%1").arg(latest ? latest->minBuild.value_or(-1) : -2));
    return 0;
}
