#pragma once

#include "platform/base/async.h"
#include "platform/base/errors.h"
#include "platform/text/json.h"
#include "platform/time/date_time.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <string_view>

namespace tavrin::data {
class AppDatabase;
struct TaskBlock;
} // namespace tavrin::data

namespace tavrin::mcp {

using Json = json::Json;

// A refused argument; its text reaches the AI client as an error result.
using RpcInvalidParams = InvalidArgument;

// Every reader takes the argument object and a key. A key present with the
// value null reads like an absent key; an args value that is not an object
// reads as if every key were absent.

// A text holding something other than white space, trimmed; with allowEmpty
// any text, unchanged.
QString requiredString(const Json& args, std::string_view key, bool allowEmpty = false);
// A text, unchanged (untrimmed, possibly empty).
std::optional<QString> optionalString(const Json& args, std::string_view key);
// An integer, a real without a fractional part, or a text holding an integer.
std::optional<qint64> optionalInt(const Json& args, std::string_view key);
qint64 requiredInt(const Json& args, std::string_view key);
// As optionalInt, refusing values outside the 32-bit range rather than
// narrowing them.
std::optional<int> optionalInt32(const Json& args, std::string_view key);
int requiredInt32(const Json& args, std::string_view key);
// As optionalInt, refusing values below zero (limits, counts).
std::optional<qint64> optionalCount(const Json& args, std::string_view key);
// A boolean or exactly the text "true" or "false".
std::optional<bool> optionalBool(const Json& args, std::string_view key);
bool requiredBool(const Json& args, std::string_view key);
// Any number, or a text holding a real number.
std::optional<double> optionalDouble(const Json& args, std::string_view key);
double requiredDouble(const Json& args, std::string_view key);
// An ISO 8601 date or date-time text, as a local time; a date alone is its
// local midnight, a time with a zone is converted to local time.
DateTime requiredDate(const Json& args, std::string_view key);
std::optional<DateTime> optionalDate(const Json& args, std::string_view key);
// The text items of a list in order (other items dropped silently).
std::optional<QStringList> optionalStringList(const Json& args, std::string_view key);
// Every item of a list as text (non-texts in their JSON form), duplicates
// merged in first-occurrence order; anything but a list gives the empty set.
QStringList optionalStringSet(const Json& args, std::string_view key);
// A non-empty list of texts, untrimmed, duplicates kept.
QStringList requiredIdList(const Json& args, std::string_view key = "ids");
// Any number, truncated toward zero and taken as a 32-bit ARGB value.
quint32 requiredColor(const Json& args, std::string_view key = "color");
std::optional<qint64> optionalColorValue(const Json& args, std::string_view key = "color");

// The task row named by "id" (trimmed), refused when missing or in the trash.
Task<data::TaskBlock> requireBlock(data::AppDatabase& db, const Json& args);
// As requireBlock, but an absent id gives none and a present one is used as sent.
Task<std::optional<data::TaskBlock>> optionalBlock(data::AppDatabase& db, const Json& args);

} // namespace tavrin::mcp
