/*
 * Stores and restores share links, builds their address, describes the lifetimes on offer and
 * makes the short ids. A link is read back only when its id and template are usable, while its
 * times fall back to defaults. Minting and checking ids use the same alphabet and length, so a
 * minted id always passes the check.
 */
#include "models/online/share_link.h"

#include "platform/base/random.h"

#include <memory>

namespace tavrin::models {

using json::Json;

Json ShareLink::toJson() const
{
    Json out = Json::object();
    out["id"] = json::fromQString(id);
    out["template"] = taskTemplate.toJson();
    out["at"] = json::fromQString(at.toIso8601());
    if (until)
        out["until"] = json::fromQString(until->toIso8601());
    return out;
}

std::optional<ShareLink> ShareLink::fromJson(const Json& value)
{
    const std::optional<QString> id = json::stringAt(value, "id");
    if (!id || id->isEmpty())
        return std::nullopt;
    // A missing template and an unreadable one end the same way, with no link.
    const Json* templateJson = json::member(value, "template");
    std::optional<TaskTemplate> taskTemplate = templateJson ? TaskTemplate::fromJson(*templateJson) : std::nullopt;
    if (!taskTemplate)
        return std::nullopt;
    ShareLink out;
    out.id = *id;
    out.taskTemplate = std::move(*taskTemplate);
    // A null "at" is treated like an absent one and gives the epoch. Only a value of another type,
    // such as a number, refuses the link.
    if (const Json* at = json::member(value, "at"); at && !at->is_null()) {
        if (!at->is_string())
            return std::nullopt;
        out.at = DateTime::tryParse(json::toQString(*at)).value_or(DateTime::fromMicrosecondsSinceEpoch(0)).toLocal();
    } else {
        out.at = DateTime::fromMicrosecondsSinceEpoch(0);
    }
    if (const std::optional<QString> until = json::stringAt(value, "until")) {
        if (const auto parsed = DateTime::tryParse(*until))
            out.until = parsed->toLocal();
    }
    return out;
}

QString ShareLink::urlOn(const QString& host) const { return QStringLiteral("https://") + host + QStringLiteral("/s/") + id; }

QList<Expiry> ExpiryX::all() { return {Expiry::hour, Expiry::day, Expiry::week, Expiry::month, Expiry::forever}; }

QString ExpiryX::label(Expiry expiry)
{
    switch (expiry) {
    case Expiry::hour:
        return QStringLiteral("An hour");
    case Expiry::day:
        return QStringLiteral("A day");
    case Expiry::week:
        return QStringLiteral("A week");
    case Expiry::month:
        return QStringLiteral("A month");
    case Expiry::forever:
        return QStringLiteral("Until I remove it");
    }
    // Reached only by a value outside the enum. The switch has no default, so compilers can warn
    // when a new lifetime lacks a case.
    return {};
}

// A month is a fixed 30 days, 30 × 86,400 = 2,592,000, whatever the calendar month.
std::optional<qint64> ExpiryX::seconds(Expiry expiry)
{
    switch (expiry) {
    case Expiry::hour:
        return 3'600;
    case Expiry::day:
        return 86'400;
    case Expiry::week:
        return 604'800;
    case Expiry::month:
        return 2'592'000;
    case Expiry::forever:
        return std::nullopt;
    }
    return std::nullopt;
}

const QString& ShareIds::alphabet()
{
    // The length matters to mint(): its limit of 248 is the largest multiple of 31 that a byte can
    // reach, so adding or removing a character means changing that limit too.
    static const QString letters = QStringLiteral("abcdefghjkmnpqrstuvwxyz23456789");
    return letters;
}

QString ShareIds::mint()
{
    // Created on the first call and then shared by later ones.
    static const std::shared_ptr<SecureRandom> random = SecureRandom::system();
    const QString& letters = alphabet();
    QString out;
    out.reserve(kLength);
    while (out.size() < kLength) {
        unsigned char byte = 0;
        // 248 is 8 × 31: redrawing above it keeps every character equally likely.
        do
            random->fill(&byte, 1);
        while (byte >= 248);
        // Bytes 0 to 247 give each of the 31 letters exactly 8 values; byte 33, for example,
        // leaves 2 and picks "c".
        out.append(letters.at(byte % letters.size()));
    }
    return out;
}

// Checks only length and characters, not whether a link with this id exists. Case counts, so an id
// typed in capitals fails.
bool ShareIds::looksReal(const QString& text)
{
    if (text.size() != kLength)
        return false;
    const QString& letters = alphabet();
    for (const QChar c : text) {
        if (!letters.contains(c))
            return false;
    }
    return true;
}

} // namespace tavrin::models
