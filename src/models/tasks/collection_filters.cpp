/*
 * Reads, writes, tests and describes the saved filter rules, and gives collections their equality
 * and hash. decode collects the present keys into a rule; the helpers it calls throw a private
 * type when a value has the wrong JSON kind, and decode turns that into no rule. matches runs its
 * tests one after another and stops at the first that fails, so a row has to pass them all. toJson
 * and describe share the helpers that drop repeats and sort tags, so a rule filled in by hand
 * comes out tidy in both.
 */
#include "models/tasks/collection_filters.h"

#include "data/tables.h"
#include "models/tasks/tags_properties.h"
#include "models/tasks/task_block_x.h"
#include "platform/base/errors.h"
#include "platform/time/clock.h"

#include <QHashFunctions>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace tavrin::models {

namespace {

using json::Json;

// namedValues looks names up here, so a state that is not listed cannot be read back from a saved
// rule.
constexpr BlockState kStates[] = {BlockState::upcoming, BlockState::active,  BlockState::completed,
                                  BlockState::missed,   BlockState::partial, BlockState::cancelled};
constexpr TaskPriority kPriorities[] = {TaskPriority::none, TaskPriority::low, TaskPriority::medium,
                                        TaskPriority::high, TaskPriority::anyhow};

// Thrown inside decode for a value of the wrong JSON type; never escapes.
struct WrongType {};

const Json* present(const Json& obj, const char* key)
{
    const auto it = obj.find(key);
    return it == obj.end() || it->is_null() ? nullptr : &*it;
}

const Json& listAt(const Json* value)
{
    if (!value->is_array())
        throw WrongType{};
    return *value;
}

// A JSON number truncated toward zero; outside the int range it is no more a
// day count than a text would be.
int truncatedInt(const Json& value)
{
    constexpr auto lo = std::numeric_limits<int>::min();
    constexpr auto hi = std::numeric_limits<int>::max();
    if (value.is_number_unsigned()) {
        // Unsigned values are read in their own 64-bit type first, because one above the int64
        // range would change its value in a signed read and could slip past the range test.
        const auto n = value.get<std::uint64_t>();
        if (n > std::uint64_t(hi))
            throw WrongType{};
        return static_cast<int>(n);
    }
    if (value.is_number_integer()) {
        const auto n = value.get<std::int64_t>();
        if (n < lo || n > hi)
            throw WrongType{};
        return static_cast<int>(n);
    }
    if (value.is_number_float()) {
        const double n = std::trunc(value.get<double>());
        // Truncation comes before the test, so 2147483647.5 still fits; 2.9 gives 2 and -2.9 gives
        // -2. The range is negated so that NaN, for which both comparisons are false, is refused
        // before the cast, which is undefined for values outside int.
        if (!(n >= double(lo) && n <= double(hi)))
            throw WrongType{};
        return static_cast<int>(n);
    }
    throw WrongType{};
}

// The result follows the order of the JSON list, not of the value table, and a repeated name is
// added once. A null list gives the empty one, which matches takes as any.
template <typename E, std::size_t N>
QList<E> namedValues(const Json* list, const E (&values)[N])
{
    QList<E> out;
    if (!list)
        return out;
    for (const Json& entry : listAt(list)) {
        if (!entry.is_string())
            continue;
        const QString name = json::toQString(entry);
        for (const E value : values) {
            if (toName(value) == name && !out.contains(value))
                out.append(value);
        }
    }
    return out;
}

template <typename E>
QList<E> withoutRepeats(const QList<E>& values)
{
    QList<E> out;
    for (const E value : values) {
        if (!out.contains(value))
            out.append(value);
    }
    return out;
}

template <typename E>
Json names(const QList<E>& values)
{
    Json list = Json::array();
    for (const E value : withoutRepeats(values))
        list.push_back(json::fromQString(toName(value)));
    return list;
}

QStringList sortedTags(const QStringList& tags)
{
    QStringList out = tags;
    std::sort(out.begin(), out.end());
    // unique removes only neighbouring equals, so the sort has to come first; the same tags picked
    // in another order then give the same text.
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

} // namespace

// ---- FilterRule ----

std::optional<FilterRule> FilterRule::decode(const std::optional<QString>& text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    const std::optional<Json> value = json::tryParse(*text);
    if (!value || !value->is_object())
        return std::nullopt;
    // One wrong value voids the whole rule: keeping the rest would drop a test and let through
    // tasks the saved filter leaves out.
    try {
        FilterRule rule;
        rule.states = namedValues(present(*value, "states"), kStates);
        rule.priorities = namedValues(present(*value, "priorities"), kPriorities);
        if (const Json* track = present(*value, "track")) {
            if (!track->is_string())
                throw WrongType{};
            rule.track = json::toQString(*track);
        }
        if (const Json* within = present(*value, "within"))
            rule.within = truncatedInt(*within);
        if (const Json* words = present(*value, "text")) {
            if (!words->is_string())
                throw WrongType{};
            rule.text = json::toQString(*words);
        }
        if (const Json* tray = present(*value, "tray"))
            rule.tray = tray->is_boolean() && tray->get<bool>();
        if (const Json* tags = present(*value, "tags")) {
            QStringList raw;
            for (const Json& entry : listAt(tags)) {
                if (entry.is_string())
                    raw.append(json::toQString(entry));
            }
            rule.tags = TaskTag::clean(raw);
        }
        return rule;
    } catch (const WrongType&) {
        return std::nullopt;
    }
}

Json FilterRule::toJson() const
{
    Json out = Json::object();
    if (!states.isEmpty())
        out["states"] = names(states);
    if (!priorities.isEmpty())
        out["priorities"] = names(priorities);
    if (track)
        out["track"] = json::fromQString(*track);
    if (within)
        out["within"] = *within;
    if (text && !text->trimmed().isEmpty())
        out["text"] = json::fromQString(text->trimmed());
    if (tray)
        out["tray"] = true;
    if (!tags.isEmpty()) {
        Json list = Json::array();
        for (const QString& tag : sortedTags(tags))
            list.push_back(json::fromQString(tag));
        out["tags"] = std::move(list);
    }
    return out;
}

QString FilterRule::encode() const { return json::writeQ(toJson()); }

bool FilterRule::matches(const data::TaskBlock& row, const DateTime& now) const
{
    // The tray flag only lifts this bar: with it set, an unscheduled row still has to pass the
    // other tests, apart from the time span.
    if (row.unscheduled && !tray)
        return false;
    if (!states.isEmpty() && !states.contains(TaskBlockX::blockState(row)))
        return false;
    if (!priorities.isEmpty() && !priorities.contains(TaskBlockX::taskPriority(row)))
        return false;
    if (track && row.trackId != *track)
        return false;
    // States and priorities ask for any one of their values; tags ask for all of them.
    if (!tags.isEmpty()) {
        const QStringList own = TaskBlockX::tags(row);
        for (const QString& tag : tags) {
            if (!own.contains(tag))
                return false;
        }
    }
    // An unscheduled row is not measured by its start, so with the tray included it passes
    // whatever the limit.
    if (within && !row.unscheduled) {
        // Whole days, truncated toward zero: within 0 keeps anything less
        // than 24 hours away.
        // Counted in 128 bits: the span between two far-apart stored times
        // does not fit a Duration.
        const __int128 span = __int128(row.start.microsecondsSinceEpoch()) - now.microsecondsSinceEpoch();
        // With within 7, a start 7 days and 23 hours away counts as 7 and passes, before or after
        // now, while one exactly 8 days away fails.
        const __int128 days = span / 86400000000LL;
        if ((days < 0 ? -days : days) > *within)
            return false;
    }
    if (text) {
        const QString needle = text->trimmed().toLower();
        if (!needle.isEmpty()) {
            // The space keeps the last word of the title apart from the first of the description,
            // so a title "plan" and a description "ner" do not match "planner".
            const QString haystack = (row.title + QLatin1Char(' ') + row.description).toLower();
            if (!haystack.contains(needle))
                return false;
        }
    }
    return true;
}

bool FilterRule::matches(const data::TaskBlock& row) const { return matches(row, Clock::current().now()); }

QString FilterRule::describe() const
{
    QStringList parts;
    if (!states.isEmpty()) {
        QStringList labels;
        for (const BlockState state : withoutRepeats(states))
            labels.append(BlockStateX::label(state).toLower());
        parts.append(labels.join(QStringLiteral(" or ")));
    }
    if (!priorities.isEmpty()) {
        QStringList labels;
        for (const TaskPriority priority : withoutRepeats(priorities))
            labels.append(TaskPriorityX::label(priority).toLower());
        parts.append(labels.join(QStringLiteral(" or ")));
    }
    if (within) {
        parts.append(*within == 0 ? QStringLiteral("today")
                                  : QStringLiteral("within ") + QString::number(*within) + QStringLiteral(" days"));
    }
    if (!tags.isEmpty()) {
        QStringList marked;
        for (const QString& tag : sortedTags(tags))
            marked.append(QLatin1Char('#') + tag);
        parts.append(marked.join(QStringLiteral(" + ")));
    }
    if (text && !text->trimmed().isEmpty())
        parts.append(QStringLiteral("matching \"") + text->trimmed() + QLatin1Char('"'));
    if (tray)
        parts.append(QStringLiteral("including the tray"));
    return parts.isEmpty() ? QStringLiteral("Everything") : parts.join(QStringLiteral(" · "));
}

// ---- Collection ----

bool operator==(const Collection& a, const Collection& b)
{
    return a.lens == b.lens && a.fields == b.fields && a.computed == b.computed;
}

std::size_t qHash(const Collection& collection, std::size_t seed) noexcept
{
    // The computed columns are left out, which keeps the hash valid: equal collections have equal
    // lenses and fields and so hash alike. Two that differ only in formulas share a hash and are
    // told apart by the equality.
    return qHashMulti(seed, qHash(collection.lens), qHashRange(collection.fields.cbegin(), collection.fields.cend()));
}

} // namespace tavrin::models
