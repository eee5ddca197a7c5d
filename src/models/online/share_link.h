#pragma once

// Share links: a task's template kept by the share host under a short id for
// a chosen lifetime, the lifetimes offered, and the id scheme.

#include "models/tasks/task_templates.h"
#include "platform/text/json.h"
#include "platform/time/date_time.h"

#include <QList>
#include <QString>

#include <optional>

// Qt's `forever` loop macro would swallow the lifetime of that name; nothing
// here uses the macro.
#ifdef forever
#undef forever
#endif

namespace tavrin::models {

struct ShareLink {
    QString id; // 12 characters of the id alphabet
    TaskTemplate taskTemplate;
    DateTime at;                  // local time of publishing
    std::optional<DateTime> until; // when the link expires

    bool operator==(const ShareLink&) const = default;

    // {"id","template","at","until"?}.
    json::Json toJson() const;
    // Needs a non-empty "id" and a readable "template"; an absent or
    // unreadable "at" text is the epoch, an "at" that is not text refuses.
    static std::optional<ShareLink> fromJson(const json::Json& value);
    // "https://" + host + "/s/" + id.
    QString urlOn(const QString& host) const;
};

enum class Expiry { hour, day, week, month, forever };

namespace ExpiryX {
QList<Expiry> all();
QString label(Expiry expiry);
// The lifetime in seconds; none for forever.
std::optional<qint64> seconds(Expiry expiry);
} // namespace ExpiryX

struct ShareIds {
    static constexpr int kLength = 12;
    // 31 characters: lower-case letters without i, l and o, and 2 to 9.
    static const QString& alphabet();
    // A fresh id from the system's secure generator.
    static QString mint();
    static bool looksReal(const QString& text);
};

} // namespace tavrin::models
