/*
 * Copies task_blocks rows between the local database and a sync service, one pass at a time. A
 * pass pulls pages from a cursor and writes the newer rows locally, then pushes rows above the
 * pushedTo watermark. The pull must come first, because it fills the map of adopted rows that
 * keeps the push from sending them straight back. Both halves share one Working record, and its
 * state returns to the caller, who hands it to the next pass to resume. When the transport answers
 * none or something throws, the pass ends as failed but keeps the progress made.
 */
#include "state/online/cloud_sync.h"

#include "data/app_database.h"
#include "platform/base/errors.h"
#include "platform/net/http_client.h"
#include "platform/net/online_addresses.h"
#include "platform/sql/sql_error.h"
#include "platform/time/clock.h"
#include "state/online/account_providers.h"
#include "state/online/shared_account_gateway.h"
#include "state/online/web_api.h"

#include <sqlite3.h>

#include <cmath>
#include <limits>

namespace tavrin::state {

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

const QString kTable = s("task_blocks");

std::optional<qint64> truncated(double value)
{
    // Casting a double outside the qint64 range is undefined, so the bound sits a little below
    // 2^63 (about 9.223e18). NaN and the infinities give none as well.
    if (!std::isfinite(value) || value >= 9.2e18 || value <= -9.2e18)
        return std::nullopt;
    return qint64(std::trunc(value));
}

std::optional<qint64> secondsOfText(const QString& text)
{
    // Text that is a plain whole number counts as seconds already; other text must parse as a
    // date.
    bool ok = false;
    const qint64 whole = text.toLongLong(&ok);
    if (ok)
        return whole;
    const std::optional<DateTime> at = DateTime::tryParse(text);
    if (!at)
        return std::nullopt;
    // At -1,500,000 µs the formula gives -(2,499,999 / 1,000,000) = -2, where plain integer
    // division would cut toward zero and give -1.
    const std::int64_t us = at->microsecondsSinceEpoch();
    // Whole seconds, rounded down also before the epoch.
    return us >= 0 ? us / 1'000'000 : -((-us + 999'999) / 1'000'000);
}

json::Json rawJson(const sql::Value& value)
{
    if (const auto* i = std::get_if<qint64>(&value))
        return *i;
    if (const auto* d = std::get_if<double>(&value))
        return *d;
    if (const auto* t = std::get_if<QString>(&value))
        return json::fromQString(*t);
    // JSON has no binary type, so a blob travels as base64 text.
    if (const auto* b = std::get_if<QByteArray>(&value))
        return json::fromQString(QString::fromUtf8(b->toBase64()));
    return nullptr;
}

// The quotes are needed because "end" is an SQL keyword. Quotes inside a name are not escaped, so
// pass only names from the fate table.
QString quoted(const QString& column) { return u'"' + column + u'"'; }

} // namespace

// ---- the bookkeeping record ----

QString CloudSyncState::encode() const
{
    // Flags that are false and values that are absent are left out; decode() then leaves those
    // fields at their defaults.
    json::Json out = json::Json::object();
    if (off)
        out["off"] = true;
    if (uid)
        out["uid"] = json::fromQString(*uid);
    out["cursor"] = cursor;
    out["pushedTo"] = pushedTo;
    if (lastAt)
        out["lastAt"] = json::fromQString(lastAt->toLocal().toIso8601());
    if (full)
        out["full"] = true;
    return json::writeQ(out);
}

// A wrong type in uid, cursor or pushedTo drops the whole record, not just that field, so
// positions are never paired with an account they may not belong to. Empty or unparsable text
// gives the default state too.
CloudSyncState CloudSyncState::decode(const std::optional<QString>& text)
{
    if (!text || text->isEmpty())
        return {};
    const std::optional<json::Json> parsed = json::tryParse(*text);
    if (!parsed || !parsed->is_object())
        return {};
    const json::Json& o = *parsed;
    CloudSyncState out;
    if (const json::Json* uid = json::member(o, "uid")) {
        if (!uid->is_string())
            return {};
        out.uid = json::toQString(*uid);
    }
    for (auto [key, field] : {std::pair{"cursor", &out.cursor}, std::pair{"pushedTo", &out.pushedTo}}) {
        const json::Json* value = json::member(o, key);
        if (!value)
            continue;
        if (!value->is_number())
            return {};
        // A position written as 12.0 is read as 12. A float that truncated() refuses, such as
        // 1e300, voids the record.
        const std::optional<qint64> whole =
            value->is_number_float() ? truncated(value->get<double>()) : std::optional(value->get<qint64>());
        if (!whole)
            return {};
        *field = *whole;
    }
    out.off = json::boolAt(o, "off") == true;
    out.full = json::boolAt(o, "full") == true;
    if (const std::optional<QString> at = json::stringAt(o, "lastAt"))
        out.lastAt = DateTime::tryParse(*at);
    return out;
}

// An argument of none keeps the field, and uid, lastAt and full are carried over as they are.
CloudSyncState CloudSyncState::copyWith(std::optional<qint64> cursorTo, std::optional<bool> offTo,
                                        std::optional<qint64> pushedToTo) const
{
    CloudSyncState out = *this;
    if (cursorTo)
        out.cursor = *cursorTo;
    if (offTo)
        out.off = *offTo;
    if (pushedToTo)
        out.pushedTo = *pushedToTo;
    return out;
}

// ---- which columns travel ----

const QHash<QString, SyncFate>& SyncScope::fates()
{
    // Built once, on first use. A column missing here has no fate: outbound() leaves it out and
    // _adopt() ignores it, so a new column of the table needs an entry before it can travel.
    static const QHash<QString, SyncFate> table = [] {
        QHash<QString, SyncFate> out;
        for (const char* name :
             {"id", "title", "description", "checklist_json", "color_value", "icon", "start", "end", "due_at",
              "unscheduled", "track_id", "priority", "tags_json", "properties_json", "parent_id", "collection_json",
              "group_id", "comments_json", "state", "completion_ratio", "completed_segments_json",
              "original_planned_seconds", "rating", "high_focus", "history_json", "trimmed_at", "root_task_id",
              "recurrence_id", "recurrence_interval_days", "recurrence_rule", "never_expires", "weekly_target",
              "streak_count", "streak_group_id", "adaptive_interval_days", "adaptive_ease_factor",
              "additional_pages_json", "page_blocks_json", "board_frame_json", "external_uid", "external_source",
              "created_at", "updated_at", "deleted", "seal_code_hash", "seal_delay_minutes"})
            out.insert(s(name), SyncFate::travels);
        // Local files, drawings and a per-device preference.
        for (const char* name : {"attachments_json", "voice_note_path", "canvas_strokes_json", "exclude_from_learning"})
            out.insert(s(name), SyncFate::staysHere);
        return out;
    }();
    return table;
}

std::optional<SyncFate> SyncScope::fateOf(const QString& column)
{
    const auto it = fates().constFind(column);
    if (it == fates().constEnd())
        return std::nullopt;
    return *it;
}

// Names and values are paired by position, up to the shorter list. A column without a fate is left
// out just like one that stays here.
json::Json SyncScope::outbound(const QStringList& names, const QList<sql::Value>& values)
{
    json::Json out = json::Json::object();
    for (qsizetype i = 0; i < names.size() && i < values.size(); ++i) {
        if (fateOf(names[i]) == SyncFate::travels)
            out[names[i].toStdString()] = rawJson(values[i]);
    }
    return out;
}

// ---- the transport ----

CloudSyncTransport::~CloudSyncTransport() = default;

// A null client is replaced by a QtHttpClient, so _post() need not test for one.
HttpCloudSync::HttpCloudSync(QString base, TokenSource token, std::shared_ptr<net::HttpClient> client)
    : m_base(std::move(base)), m_token(std::move(token)),
      m_client(client ? std::move(client) : std::make_shared<net::QtHttpClient>())
{
}

// Sends one JSON request and answers the reply only when it is a 200 holding a JSON object. The
// failures checked here come back as none, which pull() and push() take as the end of the pass.
Task<std::optional<json::Json>> HttpCloudSync::_post(QString path, json::Json body)
{
    // Without a token nothing is sent, and unlike the failures below this leaves no debug line.
    const std::optional<QString> token = co_await bearerToken(m_token);
    if (!token)
        co_return std::nullopt;
    const QString failed = s("backup ") + path + s(" failed");
    // The bearer token travels in the header, so a refused address has to end the call before the
    // request is built.
    const std::optional<QUrl> url = net::usableAddress(m_base, path);
    if (!url) {
        debugLine(failed, s("the sync service's address is not https"));
        co_return std::nullopt;
    }
    net::HttpRequest request;
    request.method = "POST";
    request.url = *url;
    request.headers = {{"authorization", "Bearer " + token->toUtf8()}, {"content-type", "application/json"}};
    request.body = QByteArray::fromStdString(json::write(body));
    const net::HttpLimits limits = net::HttpLimits::within(kTimeoutMs, kMaxReplyBytes);
    // The local copy keeps the client alive while the coroutine is suspended; no member is read
    // after this point.
    const std::shared_ptr<net::HttpClient> client = m_client;
    net::HttpResponse response;
    try {
        response = co_await client->send(std::move(request), limits);
    } catch (...) {
        debugLine(failed, std::current_exception());
        co_return std::nullopt;
    }
    // Tested before the status, so an oversized error reply is reported by its size.
    if (response.bodyTooLarge) {
        debugLine(failed, s("the reply is larger than 32 MiB"));
        co_return std::nullopt;
    }
    if (response.status != 200) {
        debugLine(s("backup %1 answered %2").arg(path).arg(response.status));
        co_return std::nullopt;
    }
    std::optional<json::Json> reply;
    try {
        reply = json::parse(response.body);
    } catch (...) {
        debugLine(failed, std::current_exception());
        co_return std::nullopt;
    }
    if (!reply->is_object()) {
        debugLine(failed, s("the reply is not a JSON object"));
        co_return std::nullopt;
    }
    co_return reply;
}

// ---- the pass ----

struct CloudSync::Working {
    // Goes back to the caller even after a failure, so finished pages and batches still count.
    CloudSyncState state;
    QHash<QString, qint64> adopted; // ids written by this pass's pull, with their updated second
    bool full = false;
    // The pass's own second: rows of it may still be written after a select,
    // so the watermark stays below it and the next pass offers them again
    // (the service keeps rows by id).
    qint64 second = 0;
    // May be empty, in which case the pass cannot be switched off midway.
    OffSwitch off;
    bool stopped = false; // switched off during the pass

    // The watermark never moves back and stays below the pass's own second. With second = 1000 and
    // pushedTo = 990, marking 1000 gives 999, and marking 980 leaves 990. A row dated in the
    // future is therefore offered again by later passes.
    void markPushed(qint64 to) { state.pushedTo = std::max(state.pushedTo, std::min(to, second - 1)); }
};

CloudSync::CloudSync(std::shared_ptr<data::AppDatabase> db, std::shared_ptr<CloudSyncTransport> transport)
    : m_db(std::move(db)), m_transport(std::move(transport))
{
}

std::optional<qint64> CloudSync::_seconds(const json::Json& value)
{
    // An unsigned value goes through double so that one too large for qint64 gives none and does
    // not wrap. Doubles hold whole numbers exactly up to 2^53, far above present-day epoch
    // seconds.
    if (value.is_number_integer())
        return value.is_number_unsigned() ? truncated(double(value.get<quint64>())) : value.get<qint64>();
    if (value.is_number_float())
        return truncated(value.get<double>());
    if (value.is_string())
        return secondsOfText(json::toQString(value));
    return std::nullopt;
}

// Follows the same rules as the JSON form, so local and incoming times can be compared. Null and
// blobs give none.
std::optional<qint64> CloudSync::_seconds(const sql::Value& value)
{
    if (const auto* i = std::get_if<qint64>(&value))
        return *i;
    if (const auto* d = std::get_if<double>(&value))
        return truncated(*d);
    if (const auto* t = std::get_if<QString>(&value))
        return secondsOfText(*t);
    return std::nullopt;
}

// Only true, the number 1 and the text "true" count as true; 2 and the text "1" do not.
bool CloudSync::_bool(const json::Json& value)
{
    if (value.is_boolean())
        return value.get<bool>();
    if (value.is_number())
        return value.get<double>() == 1.0;
    return value.is_string() && value.get<std::string>() == "true";
}

bool CloudSync::_bool(const sql::Value& value)
{
    if (const auto* i = std::get_if<qint64>(&value))
        return *i == 1;
    if (const auto* d = std::get_if<double>(&value))
        return *d == 1.0;
    if (const auto* t = std::get_if<QString>(&value))
        return *t == QLatin1String("true");
    return false;
}

sql::Value CloudSync::_variable(const json::Json& value)
{
    // The monostate is the empty alternative of sql::Value and stands for JSON null.
    if (value.is_null())
        return std::monostate{};
    // SQLite has no boolean type, so flags are stored as 1 and 0, which the column form of _bool()
    // reads back.
    if (value.is_boolean())
        return qint64(value.get<bool>() ? 1 : 0);
    // This test must come before is_number_integer(), which is also true for unsigned numbers.
    // 9223372036854775808 is one above the qint64 maximum, so it is stored as a double.
    if (value.is_number_unsigned()) {
        const quint64 n = value.get<quint64>();
        if (n <= quint64(std::numeric_limits<qint64>::max()))
            return qint64(n);
        return double(n);
    }
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_number_float())
        return value.get<double>();
    if (value.is_string())
        return json::toQString(value);
    // What remains, lists and objects, is stored as its JSON text.
    return json::writeQ(value);
}

// Writes one pulled row if it is newer than the local one. Answers its updated second when it was
// written and none when it was skipped, so pull() records only real writes.
Task<std::optional<qint64>> CloudSync::_adopt(QString id, QString data)
{
    const std::optional<json::Json> parsed = json::tryParse(data);
    // The INSERT takes the id from the data and the UPDATE takes it from the parameter, so the two
    // must agree or the wrong row could be written.
    if (!parsed || !parsed->is_object() || json::stringAt(*parsed, "id") != id)
        co_return std::nullopt;
    const json::Json* updated = json::member(*parsed, "updated_at");
    // Without a readable time there is no way to tell which copy is newer, so the row is skipped.
    const std::optional<qint64> incoming = updated ? _seconds(*updated) : std::nullopt;
    if (!incoming)
        co_return std::nullopt;

    // Column names come from the fate table, never from the service's text.
    QList<std::pair<QString, sql::Value>> kept;
    bool hasStart = false, hasEnd = false, deleted = false;
    for (auto it = parsed->begin(); it != parsed->end(); ++it) {
        const auto fate = SyncScope::fates().constFind(QString::fromStdString(it.key()));
        if (fate == SyncScope::fates().constEnd() || *fate != SyncFate::travels)
            continue;
        const QString& column = fate.key();
        hasStart |= column == QLatin1String("start") && !it.value().is_null();
        hasEnd |= column == QLatin1String("end") && !it.value().is_null();
        if (column == QLatin1String("deleted"))
            deleted = _bool(it.value());
        kept.append({column, _variable(it.value())});
    }
    // A row with a missing or null start or end is skipped even when it is marked deleted or
    // already exists here.
    if (!hasStart || !hasEnd)
        co_return std::nullopt;

    const std::shared_ptr<data::AppDatabase> db = m_db;
    const sql::Rows local = co_await db->customSelect(s("SELECT updated_at FROM task_blocks WHERE id = ?"), {id});
    QString sqlText;
    QList<sql::Value> args;
    if (local.isEmpty()) {
        // A deletion of a row this device never had creates nothing.
        if (deleted)
            co_return std::nullopt;
        QStringList columns, marks;
        for (const auto& [column, value] : kept) {
            columns.append(quoted(column));
            marks.append(s("?"));
            args.append(value);
        }
        sqlText = s("INSERT INTO task_blocks (") + columns.join(s(", ")) + s(") VALUES (") + marks.join(s(", ")) + u')';
    } else {
        // The newer second wins and a tie keeps the local row: with 1000 stored, an incoming 1000
        // is skipped and 1001 is written. An unreadable local time counts as 0.
        if (_seconds(local.first().value("updated_at")).value_or(0) >= *incoming)
            co_return std::nullopt;
        // Only columns present in the data are set, so the local-only ones keep their values. The
        // list cannot be empty, because updated_at travels and was required above.
        QStringList sets;
        for (const auto& [column, value] : kept) {
            if (column == QLatin1String("id"))
                continue;
            sets.append(quoted(column) + s(" = ?"));
            args.append(value);
        }
        // Bound last, to match the placeholder in the WHERE clause.
        args.append(id);
        sqlText = s("UPDATE task_blocks SET ") + sets.join(s(", ")) + s(" WHERE id = ?");
    }
    try {
        co_await db->customWrite(sqlText, args, {kTable});
    } catch (const sql::SqlError& e) {
        // A row the table refuses (a required column missing, a value of the
        // wrong kind) is unreadable: skipped, so it cannot stall every pass.
        if (e.code() == SQLITE_CONSTRAINT || e.code() == SQLITE_MISMATCH)
            co_return std::nullopt;
        // Other database errors reach run() and fail the pass before the cursor has moved past
        // this page.
        throw;
    }
    co_return incoming;
}

// Once the answer is yes it sticks, and the switch is not asked again in this pass.
Task<bool> CloudSync::switchedOff(Working& w)
{
    if (!w.stopped && w.off) {
        // A lambda coroutine reads its captures from the callable itself, so this frame holds a
        // copy until the answer arrives.
        const OffSwitch off = w.off;
        w.stopped = co_await off();
    }
    co_return w.stopped;
}

// Answers false only when the transport gave no reply. A stop by the switch answers true, and
// run() tells the two apart by w.stopped.
Task<bool> CloudSync::pull(Working& w)
{
    const std::shared_ptr<CloudSyncTransport> transport = m_transport;
    // Bounds the work of one pass; the cursor is kept, so the next pass goes on where this one
    // ended.
    for (int page = 0; page < kMaxPages; ++page) {
        if (co_await switchedOff(w))
            break;
        const std::optional<json::Json> reply = co_await transport->_post(s("/sync/v1/pull"), {{"since", w.state.cursor}});
        if (!reply)
            co_return false;
        if (const json::Json* rows = json::member(*reply, "rows")) {
            // The throw is caught in run(), and the cursor stays on this page.
            if (!rows->is_array())
                throw FormatError(s("the pulled \"rows\" is not a list"));
            for (const json::Json& row : *rows) {
                const std::optional<QString> id = json::stringAt(row, "id");
                const std::optional<QString> data = json::stringAt(row, "data");
                if (!id || !data)
                    continue;
                if (const std::optional<qint64> at = co_await _adopt(*id, *data))
                    w.adopted.insert(*id, *at);
            }
        }
        // Moves only after the page's rows are dealt with, so a failure partway asks for the same
        // page again. Rows already written are then turned down by the tie rule in _adopt(). An
        // unreadable "next" leaves the cursor where it is.
        if (const json::Json* next = json::member(*reply, "next"); next && next->is_number()) {
            if (const std::optional<qint64> whole = _seconds(*next))
                w.state.cursor = *whole;
        }
        if (json::boolAt(*reply, "more") != true)
            break;
    }
    co_return true;
}

Task<bool> CloudSync::push(Working& w)
{
    const std::shared_ptr<data::AppDatabase> db = m_db;
    const std::shared_ptr<CloudSyncTransport> transport = m_transport;
    // Resumes after the last row offered, by (updated second, id), so rows
    // sharing a second with the end of a full batch go in the same pass.
    std::optional<std::pair<qint64, QString>> after;
    for (int batch = 0; batch < kMaxBatches; ++batch) {
        if (co_await switchedOff(w))
            break;
        // The first batch starts above the watermark and later ones after the last row seen. If a
        // batch ends at (100, "a"), the pair comparison still finds (100, "b"), which updated_at >
        // 100 would miss.
        const sql::Rows rows =
            after ? co_await db->customSelect(s("SELECT * FROM task_blocks WHERE (updated_at, id) > (?, ?) "
                                                "ORDER BY updated_at, id LIMIT ?"),
                                              {after->first, after->second, qint64(kBatchRows)})
                  : co_await db->customSelect(s("SELECT * FROM task_blocks WHERE updated_at > ? "
                                                "ORDER BY updated_at, id LIMIT ?"),
                                              {w.state.pushedTo, qint64(kBatchRows)});
        if (rows.isEmpty()) {
            // Nothing more of the last full batch's second either.
            if (after)
                w.markPushed(after->first);
            break;
        }
        qint64 high = w.state.pushedTo;
        json::Json entries = json::Json::array();
        for (const sql::Row& row : rows) {
            const QString id = std::get<QString>(row.value("id"));
            const qint64 updated = _seconds(row.value("updated_at")).value_or(0);
            high = std::max(high, updated);
            // Set before the skip below, so paging also moves past adopted rows.
            after = std::pair{updated, id};
            const auto adopted = w.adopted.constFind(id);
            // A row still at the second just pulled came from the service and is not sent back. If
            // it was edited since, its second differs and it goes out.
            if (adopted != w.adopted.constEnd() && *adopted == updated)
                continue;
            // For an unscheduled row the updated second stands in for the start: updated at 500
            // with a stored start of 900, it is sent with 500.
            const qint64 start = _bool(row.value("unscheduled")) ? updated : _seconds(row.value("start")).value_or(0);
            json::Json entry = json::Json::object();
            entry["id"] = json::fromQString(id);
            entry["updatedAt"] = updated;
            entry["start"] = start;
            entry["deleted"] = _bool(row.value("deleted"));
            // The columns go as JSON text inside the entry, the form _adopt() parses on the way
            // back.
            entry["data"] = json::write(SyncScope::outbound(row.names(), row.values()));
            entries.push_back(std::move(entry));
        }
        // A batch made up only of adopted rows sends nothing, but the watermark still moves past
        // it.
        if (!entries.empty()) {
            const std::optional<json::Json> reply = co_await transport->_post(s("/sync/v1/push"), {{"rows", entries}});
            if (!reply)
                co_return false;
            // Leaves before the watermark moves, so this batch is offered again next time. The
            // pass itself does not count as failed.
            if (json::boolAt(*reply, "full") == true) {
                w.full = true;
                break;
            }
        }
        // A full batch ending in second 500 marks 499, since other rows of 500 may be unsent. If
        // the next select is empty, the branch above marks 500.
        const bool fullBatch = rows.size() >= kBatchRows;
        // More rows of the last second may follow a full batch.
        w.markPushed(fullBatch ? high - 1 : high);
        if (!fullBatch)
            break;
    }
    co_return true;
}

Task<std::pair<CloudPass, CloudSyncState>> CloudSync::run(QString uid, CloudSyncState state, OffSwitch off)
{
    // Other code can run while a pass is suspended, so a second call is possible; it gets its
    // state back unchanged and does no work.
    if (m_running)
        co_return std::pair{CloudPass{false}, state};
    m_running = true;
    // Resets the flag on every way out, exceptions included. It refers to a member, so the
    // CloudSync must outlive the pass.
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{m_running};
    // Read before any work: a row edited during the pass gets this second or a later one and so
    // stays above the watermark.
    const DateTime passAt = Clock::current().now();

    Working w;
    w.second = passAt.secondsSinceEpoch();
    w.off = std::move(off);
    // Positions of another account mean nothing here, so cursor and pushedTo start from their
    // defaults. Only the off setting carries over.
    if (state.uid != uid) {
        w.state.off = state.off;
        w.state.uid = uid;
    } else {
        w.state = state;
    }
    try {
        // A stop during the pull skips the push without counting as a failure. On a failure lastAt
        // is not touched, so it still names the last finished pass.
        if (!co_await pull(w) || (!w.stopped && !co_await push(w)))
            co_return std::pair{CloudPass{true}, w.state};
    } catch (...) {
        debugLine(s("backup pass failed"), std::current_exception());
        co_return std::pair{CloudPass{true}, w.state};
    }
    CloudSyncState done = w.state;
    // The stop is written into the returned state, while lastAt and full keep their earlier
    // values.
    if (w.stopped) {
        done.off = true;
        co_return std::pair{CloudPass{false}, done};
    }
    done.lastAt = passAt;
    // Overwritten by each finished pass, so the mark goes away once the service no longer answers
    // full.
    done.full = w.full;
    co_return std::pair{CloudPass{false}, done};
}

// ---- the holder ----

namespace {
// Stands in when there is no usable gateway; _post() then answers none without sending anything.
Task<std::optional<QString>> noToken() { co_return std::nullopt; }
} // namespace

const Provider<std::shared_ptr<CloudSyncTransport>> cloudSyncTransportProvider(
    [](Ref& ref) -> std::shared_ptr<CloudSyncTransport> {
        HttpCloudSync::TokenSource token = &noToken;
        // The Firebase fallback gateway keeps no ID token this side can send.
        if (auto shared = std::dynamic_pointer_cast<SharedAccountGateway>(ref.watch(authGatewayProvider)))
            token = [shared] { return shared->token(); };
        return std::make_shared<HttpCloudSync>(net::OnlineAddresses::current().syncService, std::move(token));
    },
    QStringLiteral("cloudSyncTransport"));

} // namespace tavrin::state
