/*
 * Reads typed values out of a tool call's JSON arguments and refuses what does not fit, with a
 * message naming the key. The public readers fetch a value through valueAt, hand it to a converter
 * that answers none when the value is unsuitable, and turn that none into a thrown refusal. Most
 * required readers test presence first and then reuse the optional one. The last two functions go
 * further and look up the task row an id names, delivering refusals through the returned Task.
 */
#include "mcp/tool_args.h"

#include "data/app_database.h"
#include "data/tables.h"
#include "platform/text/number_text.h"

#include <cmath>
#include <limits>

namespace tavrin::mcp {

namespace {

// The length is passed along because a string_view need not end in a zero byte.
QString quoted(std::string_view key)
{
    return QLatin1Char('"') + QString::fromUtf8(key.data(), qsizetype(key.size())) + QLatin1Char('"');
}

// rest brings its own leading space, giving for example "limit" in quotes followed by " must be a
// whole number". As this never returns, callers may use the checked value right after it without
// an else.
[[noreturn]] void refuse(std::string_view key, const char* rest)
{
    throw RpcInvalidParams(quoted(key) + QString::fromUtf8(rest));
}

// The value at key, or nullptr when absent or null.
const Json* valueAt(const Json& args, std::string_view key)
{
    const Json* v = json::member(args, key);
    return v && !v->is_null() ? v : nullptr;
}

// Doubles inside this range convert to qint64 without overflow.
constexpr double kInt64Bound = 9223372036854775808.0; // 2^63

std::optional<qint64> integerOf(const Json& v)
{
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > std::uint64_t(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(u);
    }
    if (v.is_number_integer())
        return v.get<qint64>();
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // The upper bound is exclusive because 2^63 is an exact double but one more than the
        // largest qint64, while -2^63 itself still fits.
        if (std::isfinite(d) && d == std::round(d) && d >= -kInt64Bound && d < kInt64Bound)
            return qint64(d);
        return std::nullopt;
    }
    if (v.is_string())
        return readStrictInteger(json::toQString(v).trimmed());
    return std::nullopt;
}

// A text that reads as infinite or not-a-number gives none, like one that cannot be read. Integers
// beyond 2^53 may lose their last digits in the double.
std::optional<double> realOf(const Json& v)
{
    if (v.is_number())
        return v.get<double>();
    if (v.is_string()) {
        const auto d = readStrictDecimal(json::toQString(v).trimmed());
        if (d && std::isfinite(*d))
            return d;
    }
    return std::nullopt;
}

// Texts are compared as sent, so "True", " true" and the number 1 all give none.
std::optional<bool> boolOf(const Json& v)
{
    if (v.is_boolean())
        return v.get<bool>();
    if (v.is_string()) {
        const std::string& s = v.get_ref<const std::string&>();
        if (s == "true")
            return true;
        if (s == "false")
            return false;
    }
    return std::nullopt;
}

// A value that is not text is treated like a blank one, and both get the caller's own wording;
// only a text that fails to parse gets the message with the format example.
DateTime dateOf(const Json& v, std::string_view key, const char* blankRefusal)
{
    const QString text = v.is_string() ? json::toQString(v).trimmed() : QString();
    if (text.isEmpty())
        refuse(key, blankRefusal);
    const auto parsed = DateTime::tryParse(text);
    if (!parsed)
        refuse(key, " is not a readable date. Use ISO 8601, e.g. 2026-08-17T09:00:00.");
    return parsed->toLocal();
}

// A row in the trash is refused with the same message as an unknown id. The result is never empty;
// it is an optional only so that optionalBlock can return this task directly. The id is taken by
// value because the message needs it after the suspension.
Task<std::optional<data::TaskBlock>> liveBlock(data::AppDatabase& db, QString id)
{
    auto row = co_await db.getBlock(id);
    if (!row || row->deleted)
        throw RpcInvalidParams(QStringLiteral("No task with id \"%1\". Use list_tasks or search_tasks to find one.").arg(id));
    co_return std::move(row);
}

// The dereference needs no check, since liveBlock throws instead of returning none.
Task<data::TaskBlock> requireLive(data::AppDatabase& db, QString id)
{
    auto row = co_await liveBlock(db, std::move(id));
    co_return std::move(*row);
}

// Gives optionalBlock, which is not a coroutine itself, a Task to return when there is nothing to
// look up.
Task<std::optional<data::TaskBlock>> noBlock()
{
    co_return std::nullopt;
}

template <class T>
Task<T> failed(std::exception_ptr error)
{
    std::rethrow_exception(error);
    // Never reached, but its co_return makes this function a coroutine, so the exception is
    // captured and surfaces where the task is awaited, not where failed is called.
    co_return T{};
}

} // namespace

QString requiredString(const Json& args, std::string_view key, bool allowEmpty)
{
    const Json* v = valueAt(args, key);
    if (!v || !v->is_string())
        refuse(key, " is required and must be a non-empty string");
    const QString text = json::toQString(*v);
    if (allowEmpty)
        return text;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        refuse(key, " is required and must be a non-empty string");
    return trimmed;
}

// An empty text is a value here, distinct from none, so callers can tell clearing a field from
// leaving it out.
std::optional<QString> optionalString(const Json& args, std::string_view key)
{
    const Json* v = valueAt(args, key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        refuse(key, " must be a string");
    return json::toQString(*v);
}

std::optional<qint64> optionalInt(const Json& args, std::string_view key)
{
    const Json* v = valueAt(args, key);
    if (!v)
        return std::nullopt;
    const auto n = integerOf(*v);
    if (!n)
        refuse(key, " must be a whole number");
    return n;
}

qint64 requiredInt(const Json& args, std::string_view key)
{
    if (!valueAt(args, key))
        refuse(key, " is required and must be a whole number");
    // optionalInt gives none only for an absent or null value, which was refused above, so the
    // result always holds a number.
    return *optionalInt(args, key);
}

std::optional<int> optionalInt32(const Json& args, std::string_view key)
{
    const auto n = optionalInt(args, key);
    if (!n)
        return std::nullopt;
    if (*n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max())
        refuse(key, " is out of range: it must lie between -2147483648 and 2147483647");
    return int(*n);
}

// The first call only settles presence and type, so that a missing value is called required; the
// second adds the range check.
int requiredInt32(const Json& args, std::string_view key)
{
    requiredInt(args, key);
    return *optionalInt32(args, key);
}

// 0 passes and -1 is refused. An absent count stays none, leaving the default to the caller.
std::optional<qint64> optionalCount(const Json& args, std::string_view key)
{
    const auto n = optionalInt(args, key);
    if (n && *n < 0)
        refuse(key, " must be a whole number of 0 or more");
    return n;
}

std::optional<bool> optionalBool(const Json& args, std::string_view key)
{
    const Json* v = valueAt(args, key);
    if (!v)
        return std::nullopt;
    const auto b = boolOf(*v);
    if (!b)
        refuse(key, " must be true or false");
    return b;
}

bool requiredBool(const Json& args, std::string_view key)
{
    if (!valueAt(args, key))
        refuse(key, " is required and must be true or false");
    return *optionalBool(args, key);
}

std::optional<double> optionalDouble(const Json& args, std::string_view key)
{
    const Json* v = valueAt(args, key);
    if (!v)
        return std::nullopt;
    const auto d = realOf(*v);
    if (!d)
        refuse(key, " must be a number");
    return d;
}

double requiredDouble(const Json& args, std::string_view key)
{
    const Json* v = valueAt(args, key);
    const auto d = v ? realOf(*v) : std::nullopt;
    if (!d)
        refuse(key, " is required and must be a number");
    return *d;
}

DateTime requiredDate(const Json& args, std::string_view key)
{
    const Json* v = valueAt(args, key);
    if (!v)
        refuse(key, " is required and must be an ISO 8601 date string");
    return dateOf(*v, key, " is required and must be an ISO 8601 date string");
}

// Only an absent or null value gives none; a blank text is refused, so "" cannot be used to clear
// a date.
std::optional<DateTime> optionalDate(const Json& args, std::string_view key)
{
    const Json* v = valueAt(args, key);
    if (!v)
        return std::nullopt;
    return dateOf(*v, key, " must be an ISO 8601 date string");
}

// An empty array gives an empty list, not none. [1, "a"] gives just "a".
std::optional<QStringList> optionalStringList(const Json& args, std::string_view key)
{
    const Json* v = valueAt(args, key);
    if (!v)
        return std::nullopt;
    if (!v->is_array())
        refuse(key, " must be an array of strings");
    QStringList out;
    for (const Json& item : *v) {
        if (item.is_string())
            out.append(json::toQString(item));
    }
    return out;
}

// Merging happens on the text form, so [1, "1", "a"] gives "1" and "a". Each item is searched for
// in the list so far, which suits short lists.
QStringList optionalStringSet(const Json& args, std::string_view key)
{
    QStringList out;
    const Json* v = valueAt(args, key);
    if (!v || !v->is_array())
        return out;
    for (const Json& item : *v) {
        const QString text = item.is_string() ? json::toQString(item) : QString::fromStdString(json::write(item));
        if (!out.contains(text))
            out.append(text);
    }
    return out;
}

// One item that is not text refuses the whole list instead of being dropped, so an action on many
// tasks never runs on part of what was sent.
QStringList requiredIdList(const Json& args, std::string_view key)
{
    const Json* v = valueAt(args, key);
    if (!v || !v->is_array() || v->empty())
        refuse(key, " is required and must be a non-empty array of task ids");
    QStringList out;
    for (const Json& item : *v) {
        if (!item.is_string())
            refuse(key, " must be an array of strings");
        out.append(json::toQString(item));
    }
    return out;
}

quint32 requiredColor(const Json& args, std::string_view key)
{
    const Json* v = valueAt(args, key);
    // Texts are turned away here because integerOf below would accept one that holds an integer.
    if (!v || !v->is_number())
        refuse(key, " is required and must be an ARGB integer");
    if (const auto n = integerOf(*v))
        return quint32(quint64(*n));
    const double d = std::trunc(v->get<double>());
    // Reached by fractions and by numbers outside qint64. The range is written as a negated test
    // so that not-a-number, for which each comparison is false, is refused too; 16.9 has become 16
    // by now.
    if (!(d >= -kInt64Bound && d < kInt64Bound))
        refuse(key, " is required and must be an ARGB integer");
    return quint32(quint64(qint64(d)));
}

// Follows the same steps as requiredColor but returns the full 64-bit value: -65536 stays -65536
// here, where requiredColor gives 0xFFFF0000.
std::optional<qint64> optionalColorValue(const Json& args, std::string_view key)
{
    const Json* v = valueAt(args, key);
    if (!v)
        return std::nullopt;
    if (!v->is_number())
        refuse(key, " must be an ARGB integer");
    if (const auto n = integerOf(*v))
        return n;
    const double d = std::trunc(v->get<double>());
    if (!(d >= -kInt64Bound && d < kInt64Bound))
        refuse(key, " must be an ARGB integer");
    return qint64(d);
}

// db is held by reference inside the returned task and must outlive it.
Task<data::TaskBlock> requireBlock(data::AppDatabase& db, const Json& args)
{
    // The id is read before the coroutine starts, so args need not outlive
    // the call; a refusal still arrives through the task.
    try {
        return requireLive(db, requiredString(args, "id"));
    } catch (...) {
        return failed<data::TaskBlock>(std::current_exception());
    }
}

// The id is looked up untrimmed, so surrounding spaces count as part of it, and a blank id is
// looked up too instead of being taken as absent. As in requireBlock, args is read before any
// coroutine starts and db must outlive the task.
Task<std::optional<data::TaskBlock>> optionalBlock(data::AppDatabase& db, const Json& args)
{
    std::optional<QString> id;
    try {
        id = optionalString(args, "id");
    } catch (...) {
        return failed<std::optional<data::TaskBlock>>(std::current_exception());
    }
    if (!id)
        return noBlock();
    return liveBlock(db, *id);
}

} // namespace tavrin::mcp
