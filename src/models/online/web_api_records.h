#pragma once

// What the web API answers: link previews, public forms and their fields,
// inbox items and personal API tokens. Every decoder takes any JSON value and
// gives none when the shape does not fit.

#include "platform/text/json.h"
#include "platform/time/date_time.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace tavrin::models {

struct PropertySchema;

struct LinkPreview {
    QString url;
    QString title;
    QString description; // may be empty
    QString site;        // may be empty
    std::optional<QString> image;

    bool operator==(const LinkPreview&) const = default;

    // "url" and "title" must be texts. The image is kept only when it is
    // served through the API itself: a text beginning with apiBase + "/".
    static std::optional<LinkPreview> fromJson(const json::Json& value, const QString& apiBase);
};

enum class FormFieldKind { text, longText, number, email, date, choice, yesNo };

QString toName(FormFieldKind value);
namespace FormFieldKindX {
std::optional<FormFieldKind> tryFromName(QStringView name);
}

struct FormFieldSpec {
    static constexpr int kMaxFields = 20;
    static constexpr int kMaxOptions = 30;

    QString name;
    FormFieldKind kind = FormFieldKind::text;
    bool required = false;
    QStringList options;

    bool operator==(const FormFieldSpec&) const = default;

    FormFieldSpec copyWith(bool isRequired) const;
    // {"name","kind","required"} and "options" when there are any.
    json::Json toJson() const;
    static std::optional<FormFieldSpec> fromJson(const json::Json& value);

    // The fields of a new public form for a collection: a required "Name"
    // first, then one field per usable column (trimmed, not blank, not a
    // repeat in any case, not a relation), 20 fields at most.
    static QList<FormFieldSpec> forCollection(const QStringList& columns, const PropertySchema& schema);
};

struct ApiForm {
    QString id;
    QString url;    // the form's public address
    QString target; // the collection task that receives the answers
    QList<FormFieldSpec> fields;
    bool open = true;

    bool operator==(const ApiForm&) const = default;

    // "id", "url", "target" and "title" must be texts; the title and an
    // intro are not kept.
    static std::optional<ApiForm> fromJson(const json::Json& value);
};

struct InboxItem {
    QString id;
    QString source;
    json::Json payload = json::Json::object(); // always an object

    bool operator==(const InboxItem&) const = default;

    static std::optional<InboxItem> fromJson(const json::Json& value);
};

struct ApiToken {
    QString id;
    QString label;
    std::optional<DateTime> lastUsedAt; // local time

    bool operator==(const ApiToken&) const = default;

    static std::optional<ApiToken> fromJson(const json::Json& value);
};

// A token just made; its text is shown to the user once.
struct MintedToken {
    ApiToken entry;
    QString token;

    bool operator==(const MintedToken&) const = default;
};

} // namespace tavrin::models
