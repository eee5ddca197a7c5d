/*
 * Converts the records of the companion's state to and from JSON and derives a named mood from two
 * numbers. Bad input is met in different ways: the voice and learned readers replace single
 * values, the bond and mind readers throw WrongKind internally and answer with a fresh record, and
 * the model reader returns nothing or throws FormatError, leaving the caller to drop the entry.
 * The current time is passed in, not read here. Reader and writer of a record name their keys
 * separately, so a key must be changed on both sides.
 */
#include "models/companion/companion_state.h"

#include "models/companion/record_json.h"
#include "models/tasks/task_name_table.h"
#include "platform/base/errors.h"

#include <algorithm>
#include <cmath>

namespace tavrin::models {

using json::Json;

namespace {

// These are the stored texts as well; a step saved under a name no longer in this list reads as
// arrivalScene.
const detail::NameTable<OnboardingStep, 12> kSteps{
    "OnboardingStep",
    {"arrivalScene", "askingOwnName", "askingOwnerName", "askingHandle", "askingAge", "askingTour",
     "confirmingEmail", "accountScene", "askingReturning", "askingEmail", "askingPassword", "settled"}};
// A changed name costs more here than in the steps: a stored model whose role is not found is
// rejected whole.
const detail::NameTable<ModelRole, 7> kRoles{
    "ModelRole", {"conversational", "connector", "reasoner", "vision", "speech", "coding", "teacher"}};
const detail::NameTable<ModelHost, 2> kHosts{"ModelHost", {"local", "external"}};
const detail::NameTable<MindState, 9> kMindStates{
    "MindState", {"bouncy", "content", "prickly", "low", "pleased", "sulky", "restless", "drowsy", "steady"}};

QString twoDecimals(double value) { return QString::number(value, 'f', 2); }

// Thrown inside the bond and mood readers, which answer it with the fresh
// record.
struct WrongKind {};

// Only an unset text is left out; a set but empty one is written and so stays distinct from unset.
void putText(Json& out, const char* key, const std::optional<QString>& text)
{
    if (text)
        out[key] = json::fromQString(*text);
}

Json timeJson(const DateTime& time) { return json::fromQString(time.toIso8601()); }

// Missing or null: nothing. A text: its time, if it reads as one. Anything
// else: WrongKind.
std::optional<DateTime> timeMember(const Json& obj, std::string_view key)
{
    const Json* v = detail::given(obj, key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        throw WrongKind{};
    // A text that is no time gives nothing, as if the member were missing, and does not throw. The
    // caller decides what that means: without met the bond starts afresh, without seen it uses
    // met.
    return DateTime::tryParse(json::toQString(*v));
}

// Missing or null: the fallback. A number: truncated. Anything else, or a
// number beyond the whole-number range: WrongKind.
qint64 counterMember(const Json& obj, std::string_view key, qint64 fallback)
{
    const Json* v = detail::given(obj, key);
    if (!v)
        return fallback;
    const std::optional<qint64> n = detail::truncatedInteger(*v);
    if (!n)
        throw WrongKind{};
    return *n;
}

// Checks the kind but not the range, which the caller clamps. NaN is refused here because
// std::clamp would pass it on.
double realMember(const Json& obj, std::string_view key, double fallback)
{
    const Json* v = detail::given(obj, key);
    if (!v)
        return fallback;
    if (!v->is_number())
        throw WrongKind{};
    const double d = v->get<double>();
    if (std::isnan(d))
        throw WrongKind{};
    return d;
}

} // namespace

QString toName(OnboardingStep value) { return kSteps.name(value); }
QString toName(ModelRole value) { return kRoles.name(value); }
QString toName(ModelHost value) { return kHosts.name(value); }
QString toName(MindState value) { return kMindStates.name(value); }

std::optional<OnboardingStep> OnboardingStepX::tryFromName(QStringView name) { return kSteps.find(name); }
std::optional<ModelRole> ModelRoleX::tryFromName(QStringView name) { return kRoles.find(name); }
std::optional<ModelHost> ModelHostX::tryFromName(QStringView name) { return kHosts.find(name); }

// ---- OnboardingState ----

OnboardingState OnboardingState::fromJson(const Json& value)
{
    OnboardingState s;
    if (!value.is_object())
        return s;
    // A missing step keeps the initial one and an unknown name gives arrivalScene; the other
    // members are read whatever the step is.
    if (const std::optional<QString> step = json::stringAt(value, "s"))
        s.step = kSteps.find(*step).value_or(OnboardingStep::arrivalScene);
    s.n = json::stringAt(value, "n");
    s.o = json::stringAt(value, "o");
    s.h = json::stringAt(value, "h");
    s.a = json::intAt(value, "a");
    s.e = json::stringAt(value, "e");
    // Matches toJson, which leaves b out when it is 0.
    s.b = json::intAt(value, "b").value_or(0);
    return s;
}

Json OnboardingState::toJson() const
{
    Json out = Json::object();
    out["s"] = json::fromQString(toName(step));
    putText(out, "n", n);
    putText(out, "o", o);
    putText(out, "h", h);
    if (a)
        out["a"] = *a;
    putText(out, "e", e);
    if (b != 0)
        out["b"] = b;
    return out;
}

// ---- VoiceTraits ----

double VoiceTraits::_clamp(double value) { return std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0); }

// Missing or non-numeric values give the trait's default, while numbers are pulled into 0..1, so
// 1.4 reads as 1. NaN is a number and becomes 0, not the default.
double VoiceTraits::_read(const Json* value, double fallback)
{
    return value && value->is_number() ? _clamp(value->get<double>()) : fallback;
}

VoiceTraits VoiceTraits::fromJson(const Json& value)
{
    // Supplies the default for each trait, so the numbers stay in the struct's initialisers.
    const VoiceTraits d;
    VoiceTraits v;
    v.grandeur = _read(json::member(value, "g"), d.grandeur);
    v.slang = _read(json::member(value, "s"), d.slang);
    v.crude = _read(json::member(value, "c"), d.crude);
    v.warmth = _read(json::member(value, "w"), d.warmth);
    v.energy = _read(json::member(value, "e"), d.energy);
    v.chaos = _read(json::member(value, "x"), d.chaos);
    return v;
}

Json VoiceTraits::toJson() const
{
    Json out = Json::object();
    out["g"] = grandeur;
    out["s"] = slang;
    out["c"] = crude;
    out["w"] = warmth;
    out["e"] = energy;
    out["x"] = chaos;
    return out;
}

// ---- LearnedUnits ----

LearnedUnits LearnedUnits::fromJson(const Json& value)
{
    LearnedUnits u;
    if (!value.is_object())
        return u;
    // Never throws for a counter of the wrong kind: it becomes 0 and the other three are still
    // read.
    auto read = [&value](const char* key) {
        const Json* v = json::member(value, key);
        return v ? detail::truncatedInteger(*v).value_or(0) : 0;
    };
    u.w = read("w");
    u.t = read("t");
    u.r = read("r");
    u.k = read("k");
    return u;
}

Json LearnedUnits::toJson() const
{
    Json out = Json::object();
    out["w"] = w;
    out["t"] = t;
    out["r"] = r;
    // Left out at 0, which the reader restores; the other three are written even when 0.
    if (k != 0)
        out["k"] = k;
    return out;
}

// ---- CompanionBond ----

CompanionBond CompanionBond::fresh(const DateTime& now)
{
    // A new bond was met and last seen at the same moment; the counters keep their initial values.
    CompanionBond b;
    b.met = now;
    b.seen = now;
    return b;
}

CompanionBond CompanionBond::fromJson(const Json& value, const DateTime& now)
{
    if (!value.is_object())
        return fresh(now);
    try {
        const std::optional<DateTime> met = timeMember(value, "met");
        // The bond hangs on this time: without a readable one the stored counters are discarded
        // too.
        if (!met)
            return fresh(now);
        CompanionBond b;
        // A meeting later than now, as after the clock was set back, is moved to now.
        b.met = met->isAfter(now) ? now : *met;
        b.seen = timeMember(value, "seen").value_or(*met);
        // The current session counts, so the least is 1, while the other counters start from 0: a
        // stored -3 gives 1 session but 0 tasks.
        b.sessions = std::max<qint64>(1, counterMember(value, "sessions", 1));
        b.tasks = std::max<qint64>(0, counterMember(value, "tasks", 0));
        b.chats = std::max<qint64>(0, counterMember(value, "chats", 0));
        const qint64 awaySeconds = std::max<qint64>(0, counterMember(value, "away", 0));
        // A span beyond what a Duration holds is as unreadable as a text.
        if (awaySeconds > std::numeric_limits<qint64>::max() / 1000000)
            throw WrongKind{};
        // The check above has to come first, since a Duration counts microseconds in 64 bits:
        // 9223372036854 seconds is the longest span accepted.
        b.away = Duration::fromSeconds(awaySeconds);
        return b;
    } catch (const WrongKind&) {
        // One member of the wrong kind discards the whole bond, including the members already
        // read.
        return fresh(now);
    }
}

Json CompanionBond::toJson() const
{
    Json out = Json::object();
    out["met"] = timeJson(met);
    out["seen"] = timeJson(seen);
    out["sessions"] = sessions;
    out["tasks"] = tasks;
    out["chats"] = chats;
    // Written in seconds because the reader rebuilds the span with fromSeconds.
    out["away"] = away.inSeconds();
    return out;
}

QString VoiceTraits::toString() const
{
    // Passing all the texts to one arg call fills the places in a single pass.
    return QStringLiteral("VoiceTraits(grandeur %1, slang %2, crude %3, warmth %4, energy %5, chaos %6)")
        .arg(twoDecimals(grandeur), twoDecimals(slang), twoDecimals(crude), twoDecimals(warmth), twoDecimals(energy),
             twoDecimals(chaos));
}

// ---- CompanionMind ----

MindState CompanionMind::state() const
{
    // The limits are exclusive, so a v of exactly 0.22 is neither positive nor negative, and an e
    // of exactly 0.28 or 0.72 is neither low nor high.
    const bool positive = v > 0.22;
    const bool negative = v < -0.22;
    const bool high = e > 0.72;
    const bool low = e < 0.28;
    // The four pairs must be tested before the single conditions, which would otherwise hide them.
    // With v 0.5, an e of 0.8 gives bouncy, 0.2 gives content and 0.5 falls through to pleased.
    if (positive && high)
        return MindState::bouncy;
    if (positive && low)
        return MindState::content;
    if (negative && high)
        return MindState::prickly;
    if (negative && low)
        return MindState::low;
    if (positive)
        return MindState::pleased;
    if (negative)
        return MindState::sulky;
    if (high)
        return MindState::restless;
    if (low)
        return MindState::drowsy;
    // Both values lie in the middle, as with the reader's fallbacks, v 0.18 and e 0.5.
    return MindState::steady;
}

QString CompanionMind::toString() const
{
    return QStringLiteral("CompanionMind(%1, v=%2, e=%3)").arg(toName(state()), twoDecimals(v), twoDecimals(e));
}

CompanionMind CompanionMind::fresh(const DateTime& now)
{
    CompanionMind m;
    m.at = now;
    return m;
}

CompanionMind CompanionMind::fromJson(const Json& value, const DateTime& now)
{
    if (!value.is_object())
        return fresh(now);
    try {
        const std::optional<DateTime> at = timeMember(value, "at");
        // Without a readable time the stored mood is given up as a whole, even if v and e are
        // good.
        if (!at)
            return fresh(now);
        CompanionMind m;
        m.at = *at;
        // A number outside the range is clamped, so -3 gives -1, but a text here throws and leads
        // to the fresh record.
        m.v = std::clamp(realMember(value, "v", 0.18), -1.0, 1.0);
        m.e = std::clamp(realMember(value, "e", 0.5), 0.0, 1.0);
        return m;
    } catch (const WrongKind&) {
        return fresh(now);
    }
}

Json CompanionMind::toJson() const
{
    Json out = Json::object();
    out["v"] = v;
    out["e"] = e;
    out["at"] = timeJson(at);
    return out;
}

// ---- RegisteredModel ----

std::optional<RegisteredModel> RegisteredModel::fromJson(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    const std::optional<QString> name = json::stringAt(value, "n");
    // The trimmed name serves only to detect a blank one; the name is kept with its spaces.
    if (!name || name->trimmed().isEmpty())
        return std::nullopt;
    RegisteredModel m;
    m.name = *name;
    // The role is optional, but if the member is present it must name a known role. Otherwise the
    // model is rejected, not kept without a role.
    if (json::member(value, "r")) {
        const std::optional<QString> role = json::stringAt(value, "r");
        m.role = role ? kRoles.find(*role) : std::nullopt;
        if (!m.role)
            return std::nullopt;
    }
    // The host has no default: a model with a missing or unknown one is rejected.
    const std::optional<QString> host = json::stringAt(value, "h");
    const std::optional<ModelHost> parsedHost = host ? kHosts.find(*host) : std::nullopt;
    if (!parsedHost)
        return std::nullopt;
    m.host = *parsedHost;

    // A count of the wrong kind throws instead of returning nothing, and ModelRegistry::decodeAll
    // does not catch it. A caller that wants to lose just the one model has to pass the entries
    // singly, as the settings reader does.
    auto count = [&value](const char* key, qint64 hi) -> qint64 {
        const Json* v = detail::given(value, key);
        if (!v)
            return 0;
        const std::optional<qint64> n = detail::clampedInteger(*v, 0, hi);
        if (!n)
            throw FormatError(QStringLiteral("RegisteredModel: \"") + QLatin1String(key) +
                              QStringLiteral("\" is not a number"));
        return *n;
    };
    // Has to be read before f, whose upper limit it is: with a stored as 10, an f of 25 becomes
    // 10, and without a, f is 0.
    m.a = count("a", kMaxCount);
    m.p = json::stringAt(value, "p");
    m.m = json::stringAt(value, "m");
    m.u = json::stringAt(value, "u");
    // Stored in the negative, so a missing "off" means enabled and toJson writes it only for a
    // disabled model.
    m.enabled = json::boolAt(value, "off") != std::optional<bool>(true);
    m.f = count("f", m.a);
    return m;
}

Json RegisteredModel::toJson() const
{
    Json out = Json::object();
    out["n"] = json::fromQString(name);
    if (role)
        out["r"] = json::fromQString(toName(*role));
    out["h"] = json::fromQString(toName(host));
    putText(out, "p", p);
    putText(out, "m", m);
    putText(out, "u", u);
    if (!enabled)
        out["off"] = true;
    // Zero counts are left out, and the reader gives 0 for them.
    if (a != 0)
        out["a"] = a;
    if (f != 0)
        out["f"] = f;
    return out;
}

QList<RegisteredModel> ModelRegistry::decodeAll(const Json& value)
{
    QList<RegisteredModel> out;
    if (!value.is_array())
        return out;
    for (const Json& element : value) {
        // Rejected elements are skipped and the rest keep their order.
        if (std::optional<RegisteredModel> model = RegisteredModel::fromJson(element))
            out.append(std::move(*model));
    }
    return out;
}

Json ModelRegistry::encodeAll(const QList<RegisteredModel>& models)
{
    // Made an array explicitly, because a default-constructed Json is null and an empty list would
    // be written as that.
    Json out = Json::array();
    for (const RegisteredModel& model : models)
        out.push_back(model.toJson());
    return out;
}

} // namespace tavrin::models
