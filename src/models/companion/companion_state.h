#pragma once

// The small records inside the companion settings: the first-run
// conversation, the voice sliders, the learning counters, the bond with the
// user, the mood, and the registry of AI models. Each has a tolerant reader
// and a short-key writer.

#include "platform/text/json.h"
#include "platform/time/date_time.h"

#include <QList>
#include <QString>

#include <optional>

namespace tavrin::models {

enum class OnboardingStep {
    arrivalScene,
    askingOwnName,
    askingOwnerName,
    askingHandle,
    askingAge,
    askingTour,
    confirmingEmail,
    accountScene,
    askingReturning,
    askingEmail,
    askingPassword,
    settled,
};
enum class ModelRole { conversational, connector, reasoner, vision, speech, coding, teacher };
enum class ModelHost { local, external };
// The named mood that valence and energy fall into.
enum class MindState { bouncy, content, prickly, low, pleased, sulky, restless, drowsy, steady };

QString toName(OnboardingStep value);
QString toName(ModelRole value);
QString toName(ModelHost value);
QString toName(MindState value);

namespace OnboardingStepX {
std::optional<OnboardingStep> tryFromName(QStringView name);
}
namespace ModelRoleX {
std::optional<ModelRole> tryFromName(QStringView name);
}
namespace ModelHostX {
std::optional<ModelHost> tryFromName(QStringView name);
}

// The companion-led first-run conversation; `settled` ends it.
struct OnboardingState {
    OnboardingStep step = OnboardingStep::arrivalScene;
    std::optional<QString> n;
    std::optional<QString> o; // the name the companion calls the user
    std::optional<QString> h;
    std::optional<qint64> a;
    std::optional<QString> e;
    qint64 b = 0;

    bool operator==(const OnboardingState&) const = default;

    // Any value; anything but an object is the default state.
    static OnboardingState fromJson(const json::Json& value);
    // "s" always; "n", "o", "h", "a", "e" when set; "b" when not 0.
    json::Json toJson() const;
};

// Six sliders in 0..1.
struct VoiceTraits {
    double grandeur = 0.72;
    double slang = 0.68;
    double crude = 0.3;
    double warmth = 0.45;
    double energy = 0.7;
    double chaos = 0.55;

    bool operator==(const VoiceTraits&) const = default;

    // A number is clamped to 0..1; anything else is the slider's default.
    static VoiceTraits fromJson(const json::Json& value);
    // All six: "g", "s", "c", "w", "e", "x".
    json::Json toJson() const;

    // "VoiceTraits(grandeur 0.72, slang 0.68, ...)", two decimals each.
    QString toString() const;

    static double _read(const json::Json* value, double fallback);
    static double _clamp(double value);
};

// The stored learning counters.
struct LearnedUnits {
    qint64 w = 0;
    qint64 t = 0;
    qint64 r = 0;
    qint64 k = 0;

    bool operator==(const LearnedUnits&) const = default;

    // Numbers truncated, unclamped; anything else 0.
    static LearnedUnits fromJson(const json::Json& value);
    // "w", "t", "r" always, "k" when not 0.
    json::Json toJson() const;
};

struct CompanionBond {
    DateTime met;  // never after the time of decoding
    DateTime seen; // when the user was last seen
    qint64 sessions = 1; // at least 1
    qint64 tasks = 0;
    qint64 chats = 0;
    Duration away; // whole seconds, at least 0

    bool operator==(const CompanionBond&) const = default;

    static CompanionBond fresh(const DateTime& now);
    // Never fails: no readable "met", or a value of the wrong kind, gives
    // the fresh bond.
    static CompanionBond fromJson(const json::Json& value, const DateTime& now);
    json::Json toJson() const;
};

struct CompanionMind {
    double v = 0.18; // -1..1, how pleased
    double e = 0.5;  // 0..1, how much energy
    DateTime at;

    bool operator==(const CompanionMind&) const = default;

    // Valence counts when beyond ±0.22, energy when above 0.72 or below
    // 0.28 (bounds exclusive).
    MindState state() const;
    // "CompanionMind(steady, v=0.18, e=0.50)".
    QString toString() const;

    static CompanionMind fresh(const DateTime& now);
    // Never fails: no readable "at", or a value of the wrong kind, gives the
    // fresh mood.
    static CompanionMind fromJson(const json::Json& value, const DateTime& now);
    json::Json toJson() const;
};

struct RegisteredModel {
    static constexpr qint64 kMaxCount = 1073741824; // 2^30

    QString name; // not blank, kept untrimmed
    std::optional<ModelRole> role;
    ModelHost host = ModelHost::local;
    std::optional<QString> p;
    std::optional<QString> m;
    std::optional<QString> u;
    bool enabled = true;
    qint64 a = 0; // 0..2^30
    qint64 f = 0; // 0..a

    bool operator==(const RegisteredModel&) const = default;

    // Nothing for an entry without a usable name or host, or with a present
    // "r" that names no role. Throws FormatError when "a" or "f" holds
    // something other than a number.
    static std::optional<RegisteredModel> fromJson(const json::Json& value);
    json::Json toJson() const;
};

namespace ModelRegistry {
// A JSON array read entry by entry; anything else is no models. Throws as
// RegisteredModel::fromJson does.
QList<RegisteredModel> decodeAll(const json::Json& value);
json::Json encodeAll(const QList<RegisteredModel>& models);
} // namespace ModelRegistry

} // namespace tavrin::models
