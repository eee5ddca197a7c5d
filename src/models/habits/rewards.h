#pragma once

// A reward the user sets up to spend earned points on, and the stored list.

#include "platform/text/json.h"

#include <QList>
#include <QString>

#include <optional>

namespace tavrin::models {

struct Reward {
    QString id;   // never empty
    QString name; // trimmed, never empty
    qint64 cost = 1; // points, above 0

    bool operator==(const Reward&) const = default;

    // Nothing unless "id" is a non-empty text, "name" a text that is not
    // blank (kept trimmed) and "cost" a number whose whole part is above 0.
    static std::optional<Reward> fromJson(const json::Json& value);
    // {"id","name","cost"}.
    json::Json toJson() const;

    // No, empty or unreadable text, or JSON that is not a list, gives no
    // rewards; unusable entries are dropped.
    static QList<Reward> decode(const std::optional<QString>& text);
    static QString encode(const QList<Reward>& rewards);
};

} // namespace tavrin::models
