/*
 * Publishes a task template as a share link over HTTP, reads links back by id, and builds such
 * templates from task rows. publish() makes the link, checks its size, obtains a bearer token and
 * sends the JSON with PUT; fetchLink() checks the id, reads the matching .json address and parses
 * the body. Exceptions from either transfer are turned into a plain failure or an empty answer, so
 * callers needn't tell network errors apart. The absent host stands in until start-up supplies a
 * real one.
 */
#include "state/online/share_host.h"

#include "data/tables.h"
#include "models/tasks/tags_properties.h"
#include "models/tasks/task_block_x.h"
#include "platform/net/online_addresses.h"
#include "platform/time/clock.h"

namespace tavrin::state {

using models::ShareLink;

ShareHost::~ShareHost() = default;

Task<ShareResult> AbsentShareHost::publish(models::TaskTemplate, models::Expiry)
{
    co_return ShareResult{ShareFailure::notConfigured};
}

Task<std::optional<ShareLink>> AbsentShareHost::fetchLink(QString) { co_return std::nullopt; }

CloudflareShareHost::Settings CloudflareShareHost::Settings::fromAddresses(const net::OnlineAddresses& addresses)
{
    Settings out;
    out.host = addresses.shareHost();
    // A blank origin setting falls back to https on the share host; surrounding spaces are trimmed
    // either way.
    out.origin = addresses.shareOrigin.trimmed().isEmpty() ? QStringLiteral("https://") + out.host
                                                           : addresses.shareOrigin.trimmed();
    return out;
}

CloudflareShareHost::CloudflareShareHost(Settings settings, TokenSource token, ClientMaker clients)
    : m_settings(std::move(settings)), m_token(std::move(token)), m_clients(std::move(clients))
{
    if (!m_clients)
        m_clients = [] { return std::make_shared<net::QtHttpClient>(); };
}

std::optional<QUrl> CloudflareShareHost::addressOf(const QString& path) const
{
    return net::usableAddress(m_settings.origin, path);
}

Task<std::optional<QString>> CloudflareShareHost::_writer()
{
    // The copy lives in the coroutine frame, so the callable stays valid while its answer is
    // awaited.
    const TokenSource source = m_token;
    co_return co_await bearerToken(source);
}

Task<int> CloudflareShareHost::_send(QUrl address, QByteArray method, Headers headers, QByteArray body)
{
    // Held in the frame for the whole transfer, since nothing else here keeps the new client
    // alive.
    const std::shared_ptr<net::HttpClient> client = m_clients();
    net::HttpRequest request{method, address, std::move(headers), std::move(body)};
    net::HttpLimits limits;
    limits.startTimeoutMs = kSendStartTimeoutMs;
    const net::HttpResponse response = co_await client->send(std::move(request), limits);
    co_return response.status;
}

Task<std::optional<QByteArray>> CloudflareShareHost::_read(QUrl address)
{
    const std::shared_ptr<net::HttpClient> client = m_clients();
    net::HttpRequest request;
    request.url = address;
    net::HttpLimits limits;
    limits.startTimeoutMs = kReadStartTimeoutMs;
    limits.bodyTimeoutMs = kReadStartTimeoutMs;
    limits.maxBodyBytes = kMaxReadBytes;
    const net::HttpResponse response = co_await client->send(std::move(request), limits);
    // The size flag is checked along with the status, so a body cut off at the limit is never
    // handed on as if it were complete.
    if (response.status < 200 || response.status > 299 || response.bodyTooLarge)
        co_return std::nullopt;
    co_return response.body;
}

Task<ShareResult> CloudflareShareHost::publish(models::TaskTemplate taskTemplate, models::Expiry expiry)
{
    ShareLink link;
    link.at = Clock::current().now();
    link.id = models::ShareIds::mint();
    link.taskTemplate = std::move(taskTemplate);
    // An expiry without a lifetime leaves until unset and sends no x-tavrin-ttl header. A lifetime
    // of 3600 puts until one hour after the link's creation time, and the header carries the same
    // 3600.
    const std::optional<qint64> lifetime = models::ExpiryX::seconds(expiry);
    if (lifetime)
        link.until = link.at + Duration::fromSeconds(*lifetime);
    const std::string text = json::write(link.toJson());
    // The size is that of the serialized text in bytes, not characters: 262,144 still passes and
    // 262,145 is refused.
    if (qint64(text.size()) > kMaxLinkBytes)
        co_return ShareResult{ShareFailure::tooBig};

    const std::optional<QString> token = co_await _writer();
    if (!token)
        co_return ShareResult{ShareFailure::signedOut};
    const std::optional<QUrl> address = addressOf(QStringLiteral("/s/") + link.id);
    if (!address)
        co_return ShareResult{ShareFailure::offline};
    Headers headers{{"content-type", "application/json"}, {"authorization", "Bearer " + token->toUtf8()}};
    if (lifetime)
        headers.append(qMakePair(QByteArray("x-tavrin-ttl"), QByteArray::number(*lifetime)));
    int status = 0;
    try {
        // A thrown transfer and a status outside 200 to 299 both end as offline, so a caller can't
        // tell a refusal by the host from a lost connection.
        status = co_await _send(*address, "PUT", std::move(headers), QByteArray::fromStdString(text));
    } catch (...) {
        co_return ShareResult{ShareFailure::offline};
    }
    if (status < 200 || status > 299)
        co_return ShareResult{ShareFailure::offline};
    co_return ShareResult{std::move(link)};
}

Task<std::optional<ShareLink>> CloudflareShareHost::fetchLink(QString id)
{
    // Checked before the id is put into a path, so a malformed one causes no request.
    if (!models::ShareIds::looksReal(id))
        co_return std::nullopt;
    const std::optional<QUrl> address = addressOf(QStringLiteral("/s/") + id + QStringLiteral(".json"));
    if (!address)
        co_return std::nullopt;
    std::optional<QByteArray> bytes;
    try {
        bytes = co_await _read(*address);
    } catch (...) {
        co_return std::nullopt;
    }
    if (!bytes)
        co_return std::nullopt;
    const std::optional<json::Json> value = json::tryParse(*bytes);
    // Text that isn't JSON and JSON that isn't a link both give an empty answer.
    co_return value ? ShareLink::fromJson(*value) : std::nullopt;
}

// ---- holders and the template of a task ----

const Provider<std::shared_ptr<ShareHost>> shareHostProvider(
    [](Ref&) -> std::shared_ptr<ShareHost> {
        return std::make_shared<AbsentShareHost>(net::OnlineAddresses::current().shareHost());
    },
    QStringLiteral("shareHost"));

const StateProvider<std::optional<QString>> importLinkProvider(std::optional<QString>(), QStringLiteral("importLink"));

models::TaskTemplate templateOf(const data::TaskBlock& row, std::optional<QString> author)
{
    models::TemplateSource source;
    source.author = std::move(author);
    source.checklistJson = row.checklistJson;
    source.color = models::TaskBlockX::color(row);
    source.description = row.description;
    source.createdAt = Clock::current().now();
    // Counts what the template leaves behind. Two attachments, a voice note and strokes of "[]"
    // give 3, because an empty stroke list is no drawing; a real drawing would make it 4.
    qint64 missing = 0;
    try {
        missing = models::TaskBlockX::attachments(row).size();
    } catch (...) {
        missing = 0; // an unreadable list has nothing to count
    }
    if (row.voiceNotePath && !row.voiceNotePath->isEmpty())
        ++missing;
    if (row.canvasStrokesJson && !row.canvasStrokesJson->trimmed().isEmpty()
        && row.canvasStrokesJson->trimmed() != QStringLiteral("[]"))
        ++missing;
    source.missingFiles = missing;
    source.pageBlocksJson = row.pageBlocksJson;
    source.pagesJson = row.additionalPagesJson;
    // Takes the originally planned duration rather than any other length the row may have.
    source.seconds = models::TaskBlockX::originalPlannedDuration(row).inSeconds();
    source.tags = models::TaskTag::decode(row.tagsJson);
    source.title = row.title;
    return models::Templates::from(source);
}

} // namespace tavrin::state
