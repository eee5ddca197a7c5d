#pragma once

// The companion's memory inside its settings record: the bounded episode
// log with its compaction, and the routines the user taught, with their
// short-key codecs. Every operation returns a new list.
//
// Readers skip entries that fail their rules; the few values of a wrong
// kind named below throw FormatError, which makes the whole settings record
// fall back to its defaults.

#include "platform/text/json.h"
#include "platform/time/date_time.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tavrin::models {

enum class EpisodeKind {
    taskCompleted,
    taskMissed,
    taughtKnowledge,
    taughtRoutine,
    correctedKnowledge,
    skillAcquired,
    rankedUp,
    correctedRoutine,
    selfReportedCompletion,
    selfReportedStart,
    selfReportedProgress,
    claimMismatch,
    executionMismatch,
    actionRecovered,
    experienceApplied,
    knowledgeContradiction,
    sourceChanged,
};

QString toName(EpisodeKind kind);
namespace EpisodeKindX {
std::optional<EpisodeKind> tryFromName(QStringView name);
}

struct CompanionEpisode {
    EpisodeKind kind = EpisodeKind::taskCompleted;
    QString subject; // may be empty
    std::optional<QString> detail;
    std::optional<QString> ti;
    DateTime time;

    bool operator==(const CompanionEpisode&) const = default;

    // Nothing for a non-object, an unknown kind, a subject that is not a
    // text or an unreadable time. Throws FormatError for a "t" that is not
    // a text, or (on an otherwise good entry) a "d" or "ti" that is not.
    static std::optional<CompanionEpisode> fromJson(const json::Json& value);
    // "k", "s", "d"?, "ti"?, "t".
    json::Json toJson() const;
};

namespace CompanionEpisodes {
inline constexpr qsizetype kMaxEpisodes = 200;
// A JSON array, or the JSON text of one; anything else is no episodes.
QList<CompanionEpisode> decodeAll(const json::Json& value);
json::Json encodeAll(const QList<CompanionEpisode>& episodes);
// The JSON text of encodeAll.
QString encodeText(const QList<CompanionEpisode>& episodes);
// The list with the episode appended, keeping only the newest 200.
QList<CompanionEpisode> record(const QList<CompanionEpisode>& episodes, const CompanionEpisode& episode);
} // namespace CompanionEpisodes

namespace CompanionReflection {
// Groups (same kind, same exact subject) of 5 or more become one episode at
// the place of their last member, with detail "x" + count (and
// " — most recently: " + the last member's detail when it has one).
QList<CompanionEpisode> consolidate(const QList<CompanionEpisode>& episodes);
} // namespace CompanionReflection

struct RoutineStep {
    QString text;       // not blank, kept untrimmed
    qint64 start = 0;   // minutes after the routine's first step
    qint64 minutes = 15; // at least 1
    QStringList g;

    bool operator==(const RoutineStep&) const = default;

    // Nothing for a non-object or a blank or missing text. Throws
    // FormatError for a "g" that is neither a list nor missing.
    static std::optional<RoutineStep> fromJson(const json::Json& value);
    // "t", "o", "d" always, "g" when not empty.
    json::Json toJson() const;
};

struct CompanionRoutine {
    static constexpr qsizetype kMaxRoutines = 24;
    static constexpr qsizetype kMaxSteps = 20;

    QString name; // not blank; lower-case when taught
    QList<RoutineStep> steps; // at least one
    qint64 r = 0;
    qint64 g = 1; // times taught, at least 1

    bool operator==(const CompanionRoutine&) const = default;

    // Nothing for a non-object, a blank name or no readable step. Throws
    // FormatError for an "s" that is neither a list nor missing and for a
    // "g" or "r" that is not a number.
    static std::optional<CompanionRoutine> fromJson(const json::Json& value);
    // "n", "r", "g" (when not 1), "s".
    json::Json toJson() const;

    // As CompanionEpisodes::decodeAll.
    static QList<CompanionRoutine> decodeAll(const json::Json& value);
    static json::Json encodeAll(const QList<CompanionRoutine>& routines);

    // The routine a lesson taught: the name trimmed and lower-cased, the
    // first 20 steps by start (stable), starts counted from the first.
    // Nothing for a blank name or no steps.
    static std::optional<CompanionRoutine> from(const QString& name, const QList<RoutineStep>& steps);
    // The list with the routine last, replacing one of the same exact name
    // (whose g it raises by one, r back to 0); at most 24, oldest dropped.
    static QList<CompanionRoutine> merge(const QList<CompanionRoutine>& routines, const CompanionRoutine& routine);
    // A routine of exactly that name is in the list.
    static bool isCorrection(const QList<CompanionRoutine>& routines, const QString& name);
};

} // namespace tavrin::models
