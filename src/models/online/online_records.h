#pragma once

// What the store keeps of the account and online services: the signed-in
// account, the deliveries of the web inbox that become tasks, the ids of the
// deliveries already adopted, and the filter that keeps a shared space's
// lanes out of the personal timeline.

#include "data/shared_rows.h"
#include "platform/text/json.h"
#include "platform/time/date_time.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <variant>

namespace tavrin::data {
struct TaskBlock;
struct Track;
} // namespace tavrin::data

namespace tavrin::models {

struct InboxItem;

// ---- the account ----

struct Account {
    QString id;    // never empty
    QString email; // never empty
    std::optional<QString> displayName;
    std::optional<QString> username; // the public handle, as the account service stores it

    bool operator==(const Account&) const = default;

    // The trimmed display name when it is not blank, else the e-mail address.
    QString label() const;
    // A copy with the display name replaced; none keeps the old one. Removing
    // a name takes a new record with the same id, e-mail and username.
    Account copyWith(std::optional<QString> displayName = std::nullopt) const;

    // {"i","e"} always, "n" and "u" only when set.
    json::Json toJson() const;
    // Nothing unless the value is an object whose "i" and "e" are non-empty
    // texts; an "n" or "u" that is not a text reads as none.
    static std::optional<Account> fromJson(const json::Json& value);

    // The stored text of an account; none (signed out) for none.
    static std::optional<QString> encode(const std::optional<Account>& account);
    // Never throws: none, empty or unreadable text gives none.
    static std::optional<Account> decode(const std::optional<QString>& text);
};

// ---- inbox deliveries ----

// One answer of a form, by the field it answers.
struct FormAnswer {
    QString question;
    QString answer;

    bool operator==(const FormAnswer&) const = default;
};

// Somebody filled in a collection's public form.
struct FormResponse {
    QString formTitle; // may be empty
    QString target;    // the collection task's id; may be empty
    QString title;     // the respondent's name, the new row's title; never empty
    QList<FormAnswer> values; // in the order they arrived, one per question

    bool operator==(const FormResponse&) const = default;

    // The answers without blank ones and without the one that repeats the
    // title (both compared trimmed): the name becomes the row's title, not a
    // field.
    QList<FormAnswer> properties() const;
};

// A task sent by an outside tool with a personal token.
struct ApiTask {
    QString title; // never empty
    QString notes; // may be empty
    std::optional<DateTime> start; // local time
    std::optional<int> minutes;    // 1..1440
    QStringList tags;
    QString via; // the sender's label; may be empty

    bool operator==(const ApiTask&) const = default;
};

struct InboxDelivery {
    QString id; // the inbox item's id
    std::variant<FormResponse, ApiTask> content;

    bool operator==(const InboxDelivery&) const = default;

    const FormResponse* formResponse() const { return std::get_if<FormResponse>(&content); }
    const ApiTask* apiTask() const { return std::get_if<ApiTask>(&content); }

    // A form response for a "form:" source, a task for an "api:" source;
    // none for another source or when the name or title is blank.
    static std::optional<InboxDelivery> from(const InboxItem& item);
};

struct InboxDeliveries {
    static constexpr int kMaxAdopted = 500;

    // The stored ids followed by each new id not yet among them, only the
    // last 500 of that, as a JSON list.
    static QString encodeAdopted(const QStringList& stored, const QStringList& fresh);
    // The text entries of a stored JSON list; none, empty or unreadable text,
    // or JSON that is not a list, gives no ids.
    static QStringList decodeAdopted(const std::optional<QString>& text);
    // The companion's line about what arrived; none for nothing.
    static std::optional<QString> arrived(const QList<InboxDelivery>& deliveries);
};

// ---- shared spaces ----

struct ClanTimelines {
    // The rows that lie on no lane linked to a shared space (a lane whose
    // cospace id is not blank), in their order; with no such lane the rows
    // unchanged.
    static QList<data::TaskBlock> personal(const QList<data::TaskBlock>& blocks, const QList<data::Track>& lanes);
    static data::SharedRows<data::TaskBlock> personal(const data::SharedRows<data::TaskBlock>& blocks,
                                                      const QList<data::Track>& lanes);
    // The ids of the lanes linked to a shared space.
    static QSet<QString> sharedLanes(const QList<data::Track>& lanes);
};

} // namespace tavrin::models
