/*
 * Converts challenge packs to JSON text and back. Decoding parses the text, checks the marker,
 * name and day list, then hands each object in that list to the day reader. Two kinds of failure
 * run through it: an empty optional from the day reader drops that one day, while a FormatError
 * from the helpers climbs up to the decoder, which gives up the whole pack. Encoding goes through
 * the two JSON writers and checks no values.
 */
#include "models/habits/challenge_pack.h"

#include "platform/base/errors.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace tavrin::models {

namespace {

using json::Json;

// Folds an absent key and an explicit null into one null pointer, so callers need a single test.
const Json* present(const Json& obj, const char* key)
{
    const Json* v = json::member(obj, key);
    return v && !v->is_null() ? v : nullptr;
}

[[noreturn]] void wrongKind(const char* key)
{
    throw FormatError(QStringLiteral("Challenge day: \"%1\" has the wrong kind").arg(QLatin1String(key)));
}

// A JSON number truncated to a whole number; a number beyond the int range is
// as unreadable as a text would be.
int wholeNumber(const Json& value, const char* key)
{
    constexpr auto lo = std::numeric_limits<int>::min();
    constexpr auto hi = std::numeric_limits<int>::max();
    // Unsigned goes first because is_number_integer holds for unsigned values too. Read as int64,
    // 18446744073709551615 would wrap to -1 and pass the range check.
    if (value.is_number_unsigned()) {
        const auto n = value.get<std::uint64_t>();
        if (n > std::uint64_t(hi))
            wrongKind(key);
        return static_cast<int>(n);
    }
    if (value.is_number_integer()) {
        const auto n = value.get<std::int64_t>();
        if (n < lo || n > hi)
            wrongKind(key);
        return static_cast<int>(n);
    }
    if (value.is_number_float()) {
        // Truncation comes before the range check and goes toward zero: 2147483647.9 is accepted
        // as 2147483647, and -0.5 becomes 0.
        const double n = std::trunc(value.get<double>());
        // Written as a negated "in range" so that NaN, for which both comparisons are false, is
        // refused too. The test has to precede the cast, since converting an out-of-range double
        // to int is undefined.
        if (!(n >= double(lo) && n <= double(hi)))
            wrongKind(key);
        return static_cast<int>(n);
    }
    wrongKind(key);
}

std::optional<QString> textAt(const Json& obj, const char* key)
{
    const Json* v = present(obj, key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        wrongKind(key);
    return json::toQString(*v);
}

} // namespace

// ---- day ----

std::optional<ChallengeDay> ChallengeDay::fromJson(const Json& value)
{
    if (!value.is_object())
        throw FormatError(QStringLiteral("Challenge day: not a JSON object"));

    // Every key is read before anything is rejected, so that a wrong kind is
    // never hidden behind a missing title.
    const Json* dayValue = present(value, "day");
    const std::optional<int> day = dayValue ? std::optional<int>(wholeNumber(*dayValue, "day")) : std::nullopt;
    const QString title = textAt(value, "title").value_or(QString()).trimmed();

    ChallengeDay out;
    if (const Json* minutes = present(value, "minutes")) {
        const int m = wholeNumber(*minutes, "minutes");
        // The fallback is 30, not the nearest allowed length: 0.9 truncates to 0 and so becomes
        // 30, while 1.9 becomes 1.
        out.minutes = m < 1 ? 30 : m;
    }
    if (const Json* at = present(value, "at"))
        out.at = wholeNumber(*at, "at");
    if (const Json* steps = present(value, "steps")) {
        if (!steps->is_array())
            wrongKind("steps");
        for (const Json& step : *steps) {
            // One odd entry costs only that line, whereas a "steps" that is no array at all
            // throws.
            if (!step.is_string())
                continue;
            const QString line = json::toQString(step).trimmed();
            if (!line.isEmpty())
                out.steps.append(line);
        }
    }

    if (!day || *day < 0 || title.isEmpty())
        return std::nullopt;
    out.day = *day;
    out.title = title;
    return out;
}

Json ChallengeDay::toJson() const
{
    Json out = Json::object();
    out["day"] = day;
    out["title"] = json::fromQString(title);
    // An unset start and an empty checklist are left out, which the reader takes as the same
    // state; the length is written even when it is the default 30.
    if (at)
        out["at"] = *at;
    out["minutes"] = minutes;
    if (!steps.isEmpty()) {
        Json list = Json::array();
        for (const QString& step : steps)
            list.push_back(json::fromQString(step));
        out["steps"] = std::move(list);
    }
    return out;
}

// ---- pack ----

Json ChallengePack::toJson() const
{
    Json out = Json::object();
    out["tavrixPack"] = 1;
    out["name"] = json::fromQString(name);
    const QString about = description.trimmed();
    if (!about.isEmpty())
        out["description"] = json::fromQString(about);
    Json list = Json::array();
    for (const ChallengeDay& day : days)
        list.push_back(day.toJson());
    out["days"] = std::move(list);
    return out;
}

QString ChallengePack::encode() const { return json::writeIndentedQ(toJson()); }

std::optional<ChallengePack> ChallengePack::decode(const QString& text)
{
    const std::optional<Json> value = json::tryParse(text);
    // Only the marker's presence counts; its value is not compared with the 1 that toJson writes.
    if (!value || !value->is_object() || !present(*value, "tavrixPack"))
        return std::nullopt;
    try {
        const std::optional<QString> name = textAt(*value, "name");
        const std::optional<QString> description = textAt(*value, "description");
        const Json* days = present(*value, "days");
        if (!name || name->trimmed().isEmpty() || !days || !days->is_array())
            return std::nullopt;

        ChallengePack pack;
        pack.name = name->trimmed();
        pack.description = description.value_or(QString()).trimmed();
        for (const Json& entry : *days) {
            // Must stay ahead of the call below: ChallengeDay::fromJson throws for a non-object,
            // and that would lose the whole pack instead of this entry.
            if (!entry.is_object())
                continue;
            if (std::optional<ChallengeDay> day = ChallengeDay::fromJson(entry))
                pack.days.append(std::move(*day));
        }
        if (pack.days.isEmpty())
            return std::nullopt;
        return pack;
    } catch (const FormatError&) {
        return std::nullopt;
    }
}

qint64 ChallengePack::length() const
{
    if (days.isEmpty())
        return 0;
    // The list need not be sorted, so the highest day is searched for. Gaps count toward the
    // length: days 6, 0 and 2 give 7. The 64-bit type keeps the + 1 from overflowing at the
    // largest int.
    qint64 highest = days.first().day;
    for (const ChallengeDay& day : days)
        highest = std::max<qint64>(highest, day.day);
    return std::max<qint64>(0, highest + 1);
}

} // namespace tavrin::models
