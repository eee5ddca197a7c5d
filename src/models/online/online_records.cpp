/*
 * Converts the stored account and the adopted delivery ids to and from JSON text, and filters form
 * answers and timeline rows. Reading is forgiving: text that cannot be used gives no account or an
 * empty id list instead of an error. The two timeline filters work from the same set of shared
 * lanes, so they agree on which rows are personal.
 */
#include "models/online/online_records.h"

#include "data/tables.h"
#include "models/companion/record_json.h"

#include <QSet>

namespace tavrin::models {

using json::Json;

// ---- Account ----

QString Account::label() const
{
    // A name of spaces only counts as missing, so the label falls back to the e-mail address.
    if (displayName) {
        const QString name = displayName->trimmed();
        if (!name.isEmpty())
            return name;
    }
    return email;
}

Account Account::copyWith(std::optional<QString> name) const
{
    Account copy = *this;
    if (name)
        copy.displayName = std::move(name);
    return copy;
}

Json Account::toJson() const
{
    Json out = Json::object();
    out["i"] = json::fromQString(id);
    out["e"] = json::fromQString(email);
    if (displayName)
        out["n"] = json::fromQString(*displayName);
    if (username)
        out["u"] = json::fromQString(*username);
    return out;
}

std::optional<Account> Account::fromJson(const Json& value)
{
    const std::optional<QString> id = json::stringAt(value, "i");
    const std::optional<QString> email = json::stringAt(value, "e");
    if (!id || id->isEmpty() || !email || email->isEmpty())
        return std::nullopt;
    Account a;
    a.id = *id;
    a.email = *email;
    a.displayName = json::stringAt(value, "n");
    a.username = json::stringAt(value, "u");
    return a;
}

std::optional<QString> Account::encode(const std::optional<Account>& account)
{
    if (!account)
        return std::nullopt;
    return json::writeQ(account->toJson());
}

// None can come from either of two steps: the text does not parse, or it parses but lacks a usable
// id or e-mail address.
std::optional<Account> Account::decode(const std::optional<QString>& text)
{
    const std::optional<Json> value = detail::parseStored(text);
    if (!value)
        return std::nullopt;
    return fromJson(*value);
}

// ---- deliveries ----

QList<FormAnswer> FormResponse::properties() const
{
    const QString name = title.trimmed();
    QList<FormAnswer> out;
    for (const FormAnswer& a : values) {
        const QString answer = a.answer.trimmed();
        // Every answer equal to the title is dropped, whichever question it belongs to. The
        // trimmed text serves only this comparison; the answer is kept as it arrived.
        if (answer.isEmpty() || answer == name)
            continue;
        out.append(a);
    }
    return out;
}

QString InboxDeliveries::encodeAdopted(const QStringList& stored, const QStringList& fresh)
{
    QStringList ids = stored;
    // The set answers whether an id is known, while the list keeps the order that the trim below
    // relies on. Repeats already in the stored list are left alone.
    QSet<QString> known(stored.begin(), stored.end());
    for (const QString& id : fresh) {
        // A repeat within the new ids is the same delivery too.
        if (known.contains(id))
            continue;
        known.insert(id);
        ids.append(id);
    }
    // Cuts from the front, where the oldest ids are: 498 stored and 5 new make 503, so the first 3
    // go. An id that has been cut no longer counts as known in later calls.
    if (ids.size() > kMaxAdopted)
        ids = ids.mid(ids.size() - kMaxAdopted);
    Json array = Json::array();
    for (const QString& id : ids)
        array.push_back(json::fromQString(id));
    return json::writeQ(array);
}

QStringList InboxDeliveries::decodeAdopted(const std::optional<QString>& text)
{
    QStringList out;
    const std::optional<Json> value = detail::parseStored(text);
    if (!value || !value->is_array())
        return out;
    // Entries that are not text are skipped one by one, so a single bad entry does not cost the
    // whole list.
    for (const Json& entry : *value) {
        if (entry.is_string())
            out.append(json::toQString(entry));
    }
    return out;
}

// ---- shared spaces ----

QSet<QString> ClanTimelines::sharedLanes(const QList<data::Track>& lanes)
{
    QSet<QString> shared;
    for (const data::Track& lane : lanes) {
        // A blank cospace id counts as not linked, the same as none.
        if (lane.cospaceId && !lane.cospaceId->trimmed().isEmpty())
            shared.insert(lane.id);
    }
    return shared;
}

QList<data::TaskBlock> ClanTimelines::personal(const QList<data::TaskBlock>& blocks, const QList<data::Track>& lanes)
{
    const QSet<QString> shared = sharedLanes(lanes);
    // With nothing to filter the input is handed back without building a new list.
    if (shared.isEmpty())
        return blocks;
    QList<data::TaskBlock> out;
    out.reserve(blocks.size());
    for (const data::TaskBlock& block : blocks) {
        // A block whose track id matches none of the given lanes is kept, so lanes left out of the
        // list make their blocks count as personal.
        if (!shared.contains(block.trackId))
            out.append(block);
    }
    return out;
}

// Same rule as the list version, for rows held in a SharedRows: the kept rows go through a
// builder, and with no shared lane the given rows are returned as they are.
data::SharedRows<data::TaskBlock> ClanTimelines::personal(const data::SharedRows<data::TaskBlock>& blocks,
                                                          const QList<data::Track>& lanes)
{
    const QSet<QString> shared = sharedLanes(lanes);
    if (shared.isEmpty())
        return blocks;
    data::SharedRows<data::TaskBlock>::Builder out;
    out.reserve(blocks.size());
    for (const data::TaskBlock& block : blocks) {
        if (!shared.contains(block.trackId))
            out.append(block);
    }
    return out.take();
}

} // namespace tavrin::models
