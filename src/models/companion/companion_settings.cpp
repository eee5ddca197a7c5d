/*
 * Turns the companion's settings record into JSON text and back, and makes changed copies of it.
 * decode parses the text and goes through fromJson to _read, which guards the fields one by one
 * and decodes the lists entry by entry. toJson is the reverse and leaves out many values that
 * equal their defaults, so changing a default also changes what stored texts without that key
 * mean. Keys and tokens are opened on reading and sealed on writing. encode gives the text of
 * toJson, with a shorter way for the episodes.
 */
#include "models/companion/companion_settings.h"

#include "models/companion/companion_secrets.h"
#include "models/companion/record_json.h"
#include "models/tasks/task_name_table.h"
#include "platform/base/errors.h"

#include <algorithm>
#include <cmath>

namespace tavrin::models {

using json::Json;

namespace {

// The names follow the order of the enumerators and are also the stored texts: after a renaming,
// records holding the old name read as pal.
const detail::NameTable<CompanionPersona, 7> kPersonas{
    "CompanionPersona", {"pal", "sibling", "rival", "coach", "gremlin", "deadpan", "softie"}};
const detail::NameTable<CompanionEdge, 4> kEdges{"CompanionEdge", {"gentle", "spicy", "unfiltered", "unhinged"}};

// Used by the readers below; the exception ends in the guard inside _read, so it costs the one
// field being read. The key is passed with its length because a string_view need not end in a null
// character.
[[noreturn]] void wrongKind(std::string_view key, const char* expected)
{
    throw FormatError(QStringLiteral("CompanionSettings: \"") + QString::fromUtf8(key.data(), qsizetype(key.size())) +
                      QStringLiteral("\" is not ") + QLatin1String(expected));
}

// The strict readers: missing or null gives the fallback, a value of the
// wrong kind throws FormatError.
bool boolOr(const Json& obj, std::string_view key, bool fallback)
{
    const Json* v = detail::given(obj, key);
    if (!v)
        return fallback;
    if (!v->is_boolean())
        wrongKind(key, "a boolean");
    return v->get<bool>();
}

std::optional<double> optionalNumber(const Json& obj, std::string_view key)
{
    const Json* v = detail::given(obj, key);
    if (!v)
        return std::nullopt;
    if (!v->is_number())
        wrongKind(key, "a number");
    const double d = v->get<double>();
    // NaN has to be stopped here: every comparison with it is false, so std::clamp would hand it
    // on unchanged.
    if (std::isnan(d))
        wrongKind(key, "a number");
    return d;
}

double clampedReal(const Json& obj, std::string_view key, double fallback, double lo, double hi)
{
    const std::optional<double> d = optionalNumber(obj, key);
    // Out-of-range numbers are pulled to the nearest limit, not refused: a musicVolume of 1.7
    // reads as 1.0, while a missing one gives the fallback 0.16.
    return d ? std::clamp(*d, lo, hi) : fallback;
}

qint64 clampedWhole(const Json& obj, std::string_view key, qint64 fallback, qint64 lo, qint64 hi)
{
    const Json* v = detail::given(obj, key);
    if (!v)
        return fallback;
    const std::optional<qint64> n = detail::clampedInteger(*v, lo, hi);
    if (!n)
        wrongKind(key, "a number");
    return *n;
}

std::optional<QString> optionalText(const Json& obj, std::string_view key)
{
    const Json* v = detail::given(obj, key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        wrongKind(key, "a text");
    return json::toQString(*v);
}

// The tolerant enumeration lookup: a text naming a value, else the fallback.
template <typename E, std::size_t N>
E byName(const detail::NameTable<E, N>& table, const Json& obj, std::string_view key, E fallback)
{
    const std::optional<QString> name = json::stringAt(obj, key);
    return name ? table.find(*name).value_or(fallback) : fallback;
}

// A stored list decoded entry by entry, so that an unreadable entry is
// dropped alone; `orText` also takes the list kept as JSON text.
template <typename Decode>
auto eachEntry(const Json* value, bool orText, Decode decodeAll) -> decltype(decodeAll(Json::array()))
{
    // The list type is whatever decodeAll returns, which lets one helper serve routines, models,
    // servers and episodes.
    decltype(decodeAll(Json::array())) out;
    if (!value)
        return out;
    std::optional<Json> parsed;
    if (orText && value->is_string()) {
        parsed = json::tryParse(json::toQString(*value));
        // value now points into parsed, which is declared outside this block so that the array
        // lives through the loop below. Text that does not parse gives null and so an empty list.
        value = parsed ? &*parsed : nullptr;
    }
    if (!value || !value->is_array())
        return out;
    for (const Json& entry : *value) {
        // decodeAll takes an array, so each entry is wrapped in one of its own. If the second of
        // three models has a text where a count belongs, its call throws and the first and third
        // are still kept; one call on the whole array would lose all three.
        Json one = Json::array();
        one.push_back(entry);
        try {
            out.append(decodeAll(one));
        } catch (const FormatError&) {
        } catch (const nlohmann::json::type_error&) {
        }
    }
    return out;
}

// A real that copyWith left non-finite is written as its default, which is
// what reading it back would give.
double writable(double value, double fallback) { return std::isfinite(value) ? value : fallback; }

} // namespace

QString toName(CompanionPersona value) { return kPersonas.name(value); }
QString toName(CompanionEdge value) { return kEdges.name(value); }

QString labelOf(CompanionEdge value)
{
    switch (value) {
    case CompanionEdge::gentle: return QStringLiteral("Gentle");
    case CompanionEdge::spicy: return QStringLiteral("Spicy");
    case CompanionEdge::unfiltered: return QStringLiteral("Unfiltered");
    case CompanionEdge::unhinged: return QStringLiteral("Unhinged");
    }
    // Reached only by a value outside the enumerators; it gets the label of the default edge.
    return QStringLiteral("Spicy");
}

CompanionSettings CompanionSettings::copyWith(const Changes& c) const
{
    // Starting from a full copy carries over the fields that Changes does not offer, such as
    // apiKeys, voice and mcpServers. A new entry in Changes needs its own line below, or it is
    // silently ignored.
    CompanionSettings s = *this;
    if (c.colour)
        s.colour = *c.colour;
    if (c.edge)
        s.edge = *c.edge;
    if (c.routines)
        s.routines = *c.routines;
    if (c.onboarding)
        s.onboarding = *c.onboarding;
    if (c.episodes)
        s.episodes = *c.episodes;
    if (c.guideSeenVersion)
        s.guideSeenVersion = *c.guideSeenVersion;
    if (c.gameHighScores)
        s.gameHighScores = *c.gameHighScores;
    if (c.typingSounds)
        s.typingSounds = *c.typingSounds;
    if (c.reminderSounds)
        s.reminderSounds = *c.reminderSounds;
    if (c.appFont)
        s.appFont = *c.appFont;
    if (c.writingFont)
        s.writingFont = *c.writingFont;
    if (c.writingSize)
        s.writingSize = *c.writingSize;
    if (c.asmrSounds)
        s.asmrSounds = *c.asmrSounds;
    if (c.appIcon)
        s.appIcon = *c.appIcon;
    if (c.bunnyChat)
        s.bunnyChat = *c.bunnyChat;
    if (c.soundLevel)
        s.soundLevel = *c.soundLevel;
    // The field is itself optional, so the change is assigned as it is. An empty change means
    // keep, so a build number once set cannot be cleared through copyWith.
    if (c.updateNoticeBuild)
        s.updateNoticeBuild = c.updateNoticeBuild;
    if (c.clock12)
        s.clock12 = *c.clock12;
    return s;
}

// Reads the key map first and then the single older key, which stands for Claude. The order
// matters, because the older key is taken only when the map has brought none for that name.
QMap<QString, QString> CompanionSettings::_decodeApiKeys(const Json* value, const Json* legacy)
{
    QMap<QString, QString> keys;
    if (value && value->is_object()) {
        for (auto it = value->begin(); it != value->end(); ++it) {
            // An entry that is not a text is skipped alone. fromStored returns a key it cannot
            // open in its sealed form, and toStored later passes that form through unchanged.
            if (it.value().is_string())
                keys.insert(QString::fromStdString(it.key()), CompanionSecrets::fromStored(json::toQString(it.value())));
        }
    }
    const QString claude = QStringLiteral("Claude");
    if (legacy && legacy->is_string()) {
        const QString text = json::toQString(*legacy);
        // A blank older key is ignored. An entry already in the map wins even if its text is
        // empty, since only the presence of the name is tested.
        if (!text.trimmed().isEmpty() && !keys.contains(claude))
            keys.insert(claude, CompanionSecrets::fromStored(text));
    }
    return keys;
}

QMap<QString, qint64> CompanionSettings::_decodeHighScores(const Json* value)
{
    QMap<QString, qint64> scores;
    if (!value || !value->is_object())
        return scores;
    for (auto it = value->begin(); it != value->end(); ++it) {
        // A fractional score loses its fraction, so 12.9 is kept as 12; an entry that gives no
        // whole number is dropped without touching the others.
        if (const std::optional<qint64> score = detail::truncatedInteger(it.value()))
            scores.insert(QString::fromStdString(it.key()), *score);
    }
    return scores;
}

CompanionSettings CompanionSettings::_read(const Json& obj, const DateTime& now)
{
    // Begins as the defaults record, so a field whose reader throws before assigning simply keeps
    // its initial value.
    CompanionSettings s;
    // Each field is read on its own: a value of the wrong kind leaves that
    // field at its default and the rest as stored, so that the next write
    // does not lose what was readable.
    auto field = [](auto&& read) {
        // Only the two exception types below are absorbed; any other leaves _read and reaches the
        // caller of decode.
        try {
            read();
        } catch (const FormatError&) {
        } catch (const nlohmann::json::type_error&) {
        }
    };
    field([&] {
        // Keeps the low 32 bits. Going through quint64 gives negative numbers a defined result: -1
        // becomes 0xFFFFFFFF, and 0x1FFF6ECD4 becomes 0xFFF6ECD4.
        if (const std::optional<qint64> colour = json::intAt(obj, "colour"))
            s.colour = quint32(quint64(*colour) & 0xFFFFFFFFu);
    });
    field([&] {
        // A position needs both coordinates; with one missing or of the wrong kind it stays unset.
        // They are not limited to any range here.
        const std::optional<double> x = optionalNumber(obj, "x");
        const std::optional<double> y = optionalNumber(obj, "y");
        if (x && y)
            s.position = CompanionPoint{*x, *y};
    });
    // The fallbacks passed here and below repeat the initialisers in the struct. The two must
    // agree, or a missing key and a value of the wrong kind would give different results.
    field([&] { s.visible = boolOr(obj, "visible", true); });
    field([&] { s.roam2 = boolOr(obj, "roam2", true); });
    // Only a stored true parks the companion. toJson writes the key just for true, so a missing
    // key means false.
    field([&] { s.parked = json::boolAt(obj, "parked") == std::optional<bool>(true); });
    field([&] { s.music = boolOr(obj, "music", false); });
    field([&] { s.track = optionalText(obj, "track"); });
    field([&] { s.musicVolume = clampedReal(obj, "musicVolume", 0.16, 0.0, 1.0); });
    field([&] { s.persona = byName(kPersonas, obj, "persona", CompanionPersona::pal); });
    field([&] { s.edge = byName(kEdges, obj, "edge", CompanionEdge::spicy); });
    field([&] {
        // A value that is not an object leaves mind unset, whereas an object without a usable time
        // still gives a mind, the fresh one made at now. The bond below works the same way.
        if (const Json* mind = json::member(obj, "mind"); mind && mind->is_object())
            s.mind = CompanionMind::fromJson(*mind, now);
    });
    field([&] {
        if (const Json* bond = json::member(obj, "bond"); bond && bond->is_object())
            s.bond = CompanionBond::fromJson(*bond, now);
    });
    field([&] {
        if (const Json* voice = json::member(obj, "voice"); voice && voice->is_object())
            s.voice = VoiceTraits::fromJson(*voice);
    });
    field([&] {
        if (const Json* learned = json::member(obj, "learned"))
            s.learned = LearnedUnits::fromJson(*learned);
    });
    // The lists stand outside the guard because eachEntry absorbs the same two exceptions itself,
    // entry by entry. Routines and episodes are also accepted as JSON text inside a string, models
    // and servers are not.
    s.routines = eachEntry(json::member(obj, "routines"), true, CompanionRoutine::decodeAll);
    s.models = eachEntry(json::member(obj, "models"), false, ModelRegistry::decodeAll);
    s.mcpServers = eachEntry(json::member(obj, "mcpServers"), false, McpConnections::decodeAll);
    // decodeAll leaves the tokens in their stored form, so they are opened here; toJson does the
    // opposite with the member "t" of each encoded server.
    for (McpServerConnection& server : s.mcpServers) {
        if (server.token)
            server.token = CompanionSecrets::fromStored(*server.token);
    }
    field([&] {
        if (const Json* onboard = json::member(obj, "onboard"))
            s.onboarding = OnboardingState::fromJson(*onboard);
    });
    s.episodes = eachEntry(json::member(obj, "episodes"), true, CompanionEpisodes::decodeAll);
    field([&] { s.apiKeys = _decodeApiKeys(json::member(obj, "apiKeys"), json::member(obj, "teacherApiKey")); });
    field([&] { s.tavLinkEnabled = boolOr(obj, "tavLinkEnabled", true); });
    field([&] { s.guideSeenVersion = clampedWhole(obj, "guideSeen", 0, 0, kMaxGuideSeen); });
    field([&] { s.gameHighScores = _decodeHighScores(json::member(obj, "gameHighScores")); });
    field([&] { s.typingSounds = boolOr(obj, "typingSounds", true); });
    field([&] { s.speechSounds = boolOr(obj, "speechSounds", true); });
    field([&] { s.reminderSounds = boolOr(obj, "reminderSounds", true); });
    // The fallback is the value s already holds, so the default font is named only in the struct.
    field([&] { s.appFont = optionalText(obj, "appFont").value_or(s.appFont); });
    field([&] { s.writingFont = optionalText(obj, "writingFont").value_or(s.writingFont); });
    field([&] { s.writingSize = clampedReal(obj, "writingSize", 13.0, 11.0, 22.0); });
    field([&] { s.asmrSounds = boolOr(obj, "asmrSounds", true); });
    field([&] { s.appIcon = optionalText(obj, "appIcon").value_or(s.appIcon); });
    field([&] { s.bunnyChat = clampedWhole(obj, "bunnyChat", 1, 0, 2); });
    field([&] { s.soundLevel = clampedReal(obj, "soundLevel", 0.55, 0.0, 1.0); });
    field([&] { s.welcomed = boolOr(obj, "welcomed", false); });
    field([&] {
        // There is no default number: a missing, null or unreadable build leaves the field unset,
        // which differs from a stored 0.
        if (const Json* build = detail::given(obj, "updateNoticeBuild")) {
            const std::optional<qint64> n = detail::truncatedInteger(*build);
            if (!n)
                wrongKind("updateNoticeBuild", "a whole number");
            s.updateNoticeBuild = n;
        }
    });
    field([&] { s.clock12 = json::boolAt(obj, "clock12") == std::optional<bool>(true); });
    return s;
}

CompanionSettings CompanionSettings::fromJson(const Json& value, const DateTime& now)
{
    // An array, a number or null at the top level gives the defaults record.
    if (!value.is_object())
        return {};
    return _read(value, now);
}

CompanionSettings CompanionSettings::decode(const std::optional<QString>& text)
{
    // The clock is read once, so mind and bond are judged against the same moment.
    return decode(text, DateTime::now());
}

CompanionSettings CompanionSettings::decode(const std::optional<QString>& text, const DateTime& now)
{
    const std::optional<Json> value = detail::parseStored(text);
    return value ? fromJson(*value, now) : CompanionSettings{};
}

Json CompanionSettings::toJson() const
{
    // The defaults record, used to decide what can be left out and to replace non-finite numbers.
    const CompanionSettings d;
    Json out = Json::object();
    // Widened to 64 bits so that a colour with its top bit set is stored as a positive number: the
    // default 0xFFF6ECD4 is written as 4294372564.
    out["colour"] = qint64(colour);
    if (position) {
        // A non-finite coordinate becomes 0 so that the pair stays complete; _read drops a
        // position with only one usable half.
        out["x"] = writable(position->x, 0.0);
        out["y"] = writable(position->y, 0.0);
    }
    out["visible"] = visible;
    out["roam2"] = roam2;
    if (parked)
        out["parked"] = true;
    out["music"] = music;
    if (track)
        out["track"] = json::fromQString(*track);
    out["musicVolume"] = writable(musicVolume, d.musicVolume);
    out["persona"] = json::fromQString(toName(persona));
    out["edge"] = json::fromQString(toName(edge));
    if (mind)
        out["mind"] = mind->toJson();
    if (bond)
        out["bond"] = bond->toJson();
    out["voice"] = voice.toJson();
    out["learned"] = learned.toJson();
    if (!routines.isEmpty())
        out["routines"] = CompanionRoutine::encodeAll(routines);
    if (!models.isEmpty())
        out["models"] = ModelRegistry::encodeAll(models);
    if (!mcpServers.isEmpty()) {
        // The tokens are sealed in the encoded copy, so mcpServers in memory keeps them as they
        // were.
        Json servers = McpConnections::encodeAll(mcpServers);
        for (Json& server : servers) {
            const Json* token = json::member(server, "t");
            if (!token || !token->is_string())
                continue;
            // Without a protector toStored gives nothing for a plain token and the member is
            // erased, while the rest of the server is still written. A token that is still sealed
            // is stored unchanged.
            if (const std::optional<QString> stored = CompanionSecrets::toStored(json::toQString(*token)))
                server["t"] = json::fromQString(*stored);
            else
                server.erase("t");
        }
        out["mcpServers"] = std::move(servers);
    }
    // The step alone decides whether the onboarding is written.
    if (onboarding.step != OnboardingStep::arrivalScene)
        out["onboard"] = onboarding.toJson();
    if (!episodes.isEmpty())
        out["episodes"] = CompanionEpisodes::encodeAll(episodes);
    Json keys = Json::object();
    for (auto it = apiKeys.cbegin(); it != apiKeys.cend(); ++it) {
        // A key with no storable form is left out by itself. keys is tested for emptiness
        // afterwards, not apiKeys, because every entry may have been left out.
        if (const std::optional<QString> stored = CompanionSecrets::toStored(it.value()))
            keys[it.key().toStdString()] = json::fromQString(*stored);
    }
    if (!keys.empty())
        out["apiKeys"] = std::move(keys);
    if (!tavLinkEnabled)
        out["tavLinkEnabled"] = false;
    if (guideSeenVersion != 0)
        out["guideSeen"] = guideSeenVersion;
    if (!gameHighScores.isEmpty()) {
        Json scores = Json::object();
        for (auto it = gameHighScores.cbegin(); it != gameHighScores.cend(); ++it)
            scores[it.key().toStdString()] = it.value();
        out["gameHighScores"] = std::move(scores);
    }
    if (!typingSounds)
        out["typingSounds"] = false;
    if (!speechSounds)
        out["speechSounds"] = false;
    if (!reminderSounds)
        out["reminderSounds"] = false;
    if (appFont != d.appFont)
        out["appFont"] = json::fromQString(appFont);
    if (writingFont != d.writingFont)
        out["writingFont"] = json::fromQString(writingFont);
    // The replacement comes before the comparison, so a NaN turns into 13.0, equals the default
    // and is not written.
    if (const double size = writable(writingSize, d.writingSize); size != d.writingSize)
        out["writingSize"] = size;
    if (!asmrSounds)
        out["asmrSounds"] = false;
    if (appIcon != d.appIcon)
        out["appIcon"] = json::fromQString(appIcon);
    // The default is 1, so unlike the counters above a 0 has to be written, or it would come back
    // as 1.
    if (bunnyChat != d.bunnyChat)
        out["bunnyChat"] = bunnyChat;
    out["soundLevel"] = writable(soundLevel, d.soundLevel);
    if (welcomed)
        out["welcomed"] = true;
    if (updateNoticeBuild)
        out["updateNoticeBuild"] = *updateNoticeBuild;
    if (clock12)
        out["clock12"] = true;
    return out;
}

QString CompanionSettings::encode() const
{
    // With no episodes there is nothing to join, and the member is left out as in toJson.
    if (episodes.isEmpty())
        return json::writeQ(toJson());
    // The episodes, most of the text, are joined from their own texts; the
    // record's keys are in no order its readers depend on.
    CompanionSettings rest = *this;
    // Cleared first, or toJson would write an "episodes" member too and the text would hold the
    // key twice.
    rest.episodes.clear();
    QString text = json::writeQ(rest.toJson());
    // Reopens the object by removing its closing brace, which therefore has to be the last
    // character of what writeQ returns. For example {"a":1} becomes {"a":1 and then takes a comma,
    // the episodes and a new brace. The size test leaves the comma out when only the opening brace
    // remains.
    text.chop(1);
    if (text.size() > 1)
        text += QLatin1Char(',');
    text += QStringLiteral("\"episodes\":") + CompanionEpisodes::encodeText(episodes) + QLatin1Char('}');
    return text;
}

} // namespace tavrin::models
