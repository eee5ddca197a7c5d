/*
 * Turns JSON answers of the web API into link previews, forms, inbox items and token records, and
 * writes form fields back out as JSON. Each decoder first pulls out the members it cannot do
 * without and gives up if one is missing, then fills the rest with defaults, so a bad optional
 * member costs only that member. Form fields travel both ways through one name table, and can also
 * be derived from a collection's columns and property schema. Nothing here keeps state between
 * calls.
 */
#include "models/online/web_api_records.h"

#include "models/tasks/property_schema.h"
#include "models/tasks/task_name_table.h"

#include <QSet>

#include <cmath>

namespace tavrin::models {

using json::Json;

namespace {

// Both directions use this table, so the spellings are the ones in a field's JSON "kind"; they
// stand in the enum's order.
constexpr detail::NameTable<FormFieldKind, 7> kKinds{
    "FormFieldKind", {"text", "longText", "number", "email", "date", "choice", "yesNo"}};

// The furthest instant a date-time may lie from the epoch, in milliseconds.
constexpr double kMaxEpochMs = 8.64e15;

// A text that is present but empty is returned as it is; the fallback is for when stringAt gives
// none.
QString textOr(const Json& obj, std::string_view key, const QString& fallback = {})
{
    return json::stringAt(obj, key).value_or(fallback);
}

// Drops entries that are not texts, so ["a", 3, "b"] gives a and b; a null pointer, for an absent
// member, gives an empty list.
QStringList textElements(const Json* list)
{
    QStringList out;
    if (!list || !list->is_array())
        return out;
    for (const Json& entry : *list) {
        if (entry.is_string())
            out.append(json::toQString(entry));
    }
    return out;
}

} // namespace

QString toName(FormFieldKind value) { return kKinds.name(value); }

std::optional<FormFieldKind> FormFieldKindX::tryFromName(QStringView name) { return kKinds.find(name); }

// ---- link previews ----

std::optional<LinkPreview> LinkPreview::fromJson(const Json& value, const QString& apiBase)
{
    const std::optional<QString> url = json::stringAt(value, "url");
    const std::optional<QString> title = json::stringAt(value, "title");
    if (!url || !title)
        return std::nullopt;
    LinkPreview out;
    out.url = *url;
    out.title = *title;
    out.description = textOr(value, "description");
    out.site = textOr(value, "site");
    QString base = apiBase;
    // Trailing slashes go first, so that exactly one is added back for the prefix test. With base
    // "x/api" the image "x/api/1.png" is kept and "x/apis/1.png" is not. An empty base keeps no
    // image, as the prefix would then be a lone "/".
    while (base.endsWith(u'/'))
        base.chop(1);
    const std::optional<QString> image = json::stringAt(value, "image");
    if (image && !base.isEmpty() && image->startsWith(base + u'/'))
        out.image = image;
    return out;
}

// ---- forms ----

FormFieldSpec FormFieldSpec::copyWith(bool isRequired) const
{
    FormFieldSpec copy = *this;
    copy.required = isRequired;
    return copy;
}

Json FormFieldSpec::toJson() const
{
    Json out = Json::object();
    out["name"] = json::fromQString(name);
    out["kind"] = json::fromQString(toName(kind));
    out["required"] = required;
    if (!options.isEmpty()) {
        Json list = Json::array();
        for (const QString& option : options)
            list.push_back(json::fromQString(option));
        out["options"] = std::move(list);
    }
    return out;
}

std::optional<FormFieldSpec> FormFieldSpec::fromJson(const Json& value)
{
    const std::optional<QString> name = json::stringAt(value, "name");
    if (!name)
        return std::nullopt;
    FormFieldSpec out;
    out.name = *name;
    if (const std::optional<QString> kind = json::stringAt(value, "kind"))
        out.kind = FormFieldKindX::tryFromName(*kind).value_or(FormFieldKind::text);
    out.required = json::boolAt(value, "required").value_or(false);
    out.options = textElements(json::member(value, "options"));
    return out;
}

QList<FormFieldSpec> FormFieldSpec::forCollection(const QStringList& columns, const PropertySchema& schema)
{
    QList<FormFieldSpec> out{FormFieldSpec{QStringLiteral("Name"), FormFieldKind::text, true, {}}};
    QSet<QString> used{out.first().name.toLower()};
    for (const QString& column : columns) {
        // Counts the fields made, "Name" included, so at most 19 columns get one and skipped
        // columns use up no place.
        if (out.size() >= kMaxFields)
            break;
        const QString name = column.trimmed();
        // Compared in lower case and seeded with "name": a column "NAME" is skipped, and of "Due"
        // and " due " the first one wins with its own spelling.
        if (name.isEmpty() || used.contains(name.toLower()))
            continue;
        used.insert(name.toLower());
        const PropertyKind kind = schema.kindOf(name).value_or(PropertyKind::text);
        if (kind == PropertyKind::relation)
            continue;
        FormFieldSpec field{name, FormFieldKind::text, false, {}};
        switch (kind) {
        case PropertyKind::number:
            field.kind = FormFieldKind::number;
            break;
        case PropertyKind::date:
            field.kind = FormFieldKind::date;
            break;
        case PropertyKind::checkbox:
            field.kind = FormFieldKind::yesNo;
            break;
        // A select without options stays a text field, since a choice needs something to choose
        // from.
        case PropertyKind::select:
            field.options = schema.optionsOf(name).mid(0, kMaxOptions);
            if (!field.options.isEmpty())
                field.kind = FormFieldKind::choice;
            break;
        default:
            break;
        }
        out.append(field);
    }
    return out;
}

std::optional<ApiForm> ApiForm::fromJson(const Json& value)
{
    const std::optional<QString> id = json::stringAt(value, "id");
    const std::optional<QString> url = json::stringAt(value, "url");
    const std::optional<QString> target = json::stringAt(value, "target");
    if (!id || !url || !target || !json::stringAt(value, "title"))
        return std::nullopt;
    ApiForm out;
    out.id = *id;
    out.url = *url;
    out.target = *target;
    if (const Json* fields = json::member(value, "fields"); fields && fields->is_array()) {
        for (const Json& entry : *fields) {
            // An entry without a name is left out and the rest of the form still decodes.
            if (auto field = FormFieldSpec::fromJson(entry))
                out.fields.append(*field);
        }
    }
    out.open = json::boolAt(value, "open").value_or(true);
    return out;
}

// ---- inbox and tokens ----

std::optional<InboxItem> InboxItem::fromJson(const Json& value)
{
    const std::optional<QString> id = json::stringAt(value, "id");
    const std::optional<QString> source = json::stringAt(value, "source");
    if (!id || !source)
        return std::nullopt;
    InboxItem out;
    out.id = *id;
    out.source = *source;
    if (const Json* payload = json::member(value, "payload"); payload && payload->is_object())
        out.payload = *payload;
    return out;
}

std::optional<ApiToken> ApiToken::fromJson(const Json& value)
{
    const std::optional<QString> id = json::stringAt(value, "id");
    if (!id)
        return std::nullopt;
    ApiToken out;
    out.id = *id;
    out.label = textOr(value, "label", QStringLiteral("API token"));
    // The bounds come before the cast because converting a double outside the range of int64 is
    // undefined. A fraction is cut off, 1500.7 giving 1500, and an unusable time leaves lastUsedAt
    // empty while the token is kept.
    if (const std::optional<double> ms = json::numberAt(value, "lastUsedAt");
        ms && std::isfinite(*ms) && std::fabs(*ms) <= kMaxEpochMs)
        out.lastUsedAt = DateTime::fromMillisecondsSinceEpoch(std::int64_t(*ms)).toLocal();
    return out;
}

} // namespace tavrin::models
