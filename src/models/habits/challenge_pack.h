#pragma once

// Challenge packs: shareable multi-day plans of tasks, saved as JSON files
// indented by two spaces.

#include "platform/text/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tavrin::models {

// One task of a pack.
struct ChallengeDay {
    int day = 0;           // offset in days from the day the pack starts, 0 or more
    QString title;         // trimmed, not empty
    std::optional<int> at; // start in minutes after local midnight; absent: the import's time of day
    int minutes = 30;      // length, at least 1
    QStringList steps;     // checklist lines, trimmed, not empty

    bool operator==(const ChallengeDay&) const = default;

    // Nothing for a day that is missing or negative or a title that is
    // missing or blank. Numbers are truncated to whole numbers; "minutes" is
    // 30 when missing or below 1; step entries that are not texts or are
    // blank are skipped; a null counts as missing. Throws FormatError for a
    // value that is not an object, a wrong-kind "day", "title", "at",
    // "minutes" or "steps", and a number beyond the int range.
    static std::optional<ChallengeDay> fromJson(const json::Json& value);
    // "day", "title", "at" when set, "minutes", "steps" when not empty.
    json::Json toJson() const;
};

struct ChallengePack {
    QString name;
    QString description; // may be empty
    QList<ChallengeDay> days;

    bool operator==(const ChallengePack&) const = default;

    // "tavrixPack": 1, "name", "description" trimmed when not blank, "days".
    json::Json toJson() const;
    // toJson indented by two spaces.
    QString encode() const;
    // Never throws. A pack only when the text is a JSON object with a
    // non-null "tavrixPack", a non-blank text "name" (kept trimmed) and a
    // "days" array of which at least one entry reads as a day; entries that
    // are not objects, and days that do not read, are dropped. A value of the
    // wrong kind anywhere (name, description, days or inside a day) makes the
    // whole file unreadable.
    static std::optional<ChallengePack> decode(const QString& text);
    // The highest day plus 1; 0 without days.
    qint64 length() const;
};

} // namespace tavrin::models
