#pragma once

// A task's free tags and custom properties: their normal forms, the codecs of
// the tags_json and properties_json columns, and the rule that infers what
// kind of values a property holds across tasks.
//
// Both readers are tolerant of malformed or unexpected JSON (they give the
// empty list); the property reader raises FormatError only for a property
// whose name or value is present but not a text, so that such a row is never
// read as "no value" and written back without it.

#include "platform/text/json.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace tavrin::data {
struct TaskBlock;
}

namespace tavrin::models {

// ---- tags ----

namespace TaskTag {

// At most this many characters are kept of a tag.
inline constexpr qsizetype kMaxLength = 32;

// Lower-case a-z, 0-9 and single inner "-", 1 to 32 characters; the empty
// text when nothing is left. Idempotent: a "-" that the cut would leave at
// the end is dropped too.
QString normalize(QStringView text);
// Each text normalised, empty ones dropped, repeats removed, sorted by code
// units.
QStringList clean(const QStringList& tags);
// Never throws: empty, malformed or non-array text gives no tags; elements
// that are not texts are ignored.
QStringList decode(const QString& text);
// Compact JSON array of clean(tags); "[]" for none.
QString encode(const QStringList& tags);
// Tags as the user types them: split at commas and line breaks, then clean.
QStringList parseInput(QStringView text);

} // namespace TaskTag

// ---- properties ----

struct TaskProperty {
    QString name;  // normalizeName form, never empty
    QString value; // trimmed, may be empty

    bool operator==(const TaskProperty&) const = default;

    // At most this many UTF-16 units are kept of a name.
    static constexpr qsizetype kMaxNameLength = 40;

    // Trimmed, lower case, white-space runs made one space, cut to 40 units
    // (never inside a surrogate pair, and without a space the cut would
    // leave at the end, so that the form is stable). May be empty.
    static QString normalizeName(QStringView name);

    // Nothing when the normalised name is empty; a missing or null value is
    // the empty value. Throws FormatError when value is not an object or its
    // "name" or "value" is present but not a text.
    static std::optional<TaskProperty> fromJson(const json::Json& value);
    // {"name","value"}.
    json::Json toJson() const;

    // One property per normalised name (a later one replaces the value of an
    // earlier one), values trimmed, sorted by name in code units.
    static QList<TaskProperty> clean(const QList<TaskProperty>& properties);
    // Empty, malformed or non-array text gives no properties; elements that
    // are not objects are ignored. Throws FormatError as fromJson does.
    static QList<TaskProperty> decode(const QString& text);
    // Compact JSON array of clean(properties); "[]" for none.
    static QString encode(const QList<TaskProperty>& properties);
};

// ---- inferred kinds ----

enum class PropertyKind { text, number, date, checkbox, url, select, relation };

QString toName(PropertyKind value);
// "PropertyKind.select", for debugging only.
QString toDebugText(PropertyKind value);

namespace PropertyKindX {
// Exact name, or nothing.
std::optional<PropertyKind> tryFromName(QStringView name);
} // namespace PropertyKindX

// The kind of a property from the values it takes across tasks (one per task
// that has it): checkbox, number, date, relation, url, select, else text.
PropertyKind inferPropertyKind(const QStringList& values);

// What inferPropertyKind asks of each value, asked of one trimmed value: a
// tick word or its opposite (blank included); a number; a date that is not a
// number; exactly one block link; a web address.
struct PropertyValueTests {
    bool checkWord = false;
    bool number = false;
    bool date = false;
    bool relation = false;
    bool url = false;
};
PropertyValueTests propertyValueTests(const QString& trimmed);

// A property value that reads as a number: the strict decimal grammar, or a
// hexadecimal integer "0x…" with an optional sign. No surrounding spaces.
bool readsAsNumber(QStringView text);

// An http or https URI with a non-empty host.
bool _looksLikeUrl(const QString& text);

} // namespace tavrin::models

// Tag and property accessors of a task row.
namespace tavrin::models::TaskBlockX {

// TaskTag::decode of the row's tags; never throws.
QStringList tags(const data::TaskBlock& block);
// TaskProperty::decode of the row's properties (may throw FormatError).
QList<TaskProperty> properties(const data::TaskBlock& block);
// The task's property of that name, compared in normal form; nothing when
// the task has none.
std::optional<TaskProperty> property(const data::TaskBlock& block, QStringView name);

} // namespace tavrin::models::TaskBlockX
