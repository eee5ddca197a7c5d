/*
 * Holds the atmosphere settings, user scenes and generated tracks as values and converts them to
 * and from stored JSON text, and lists the built-in tracks. Decoding runs from text through
 * parseStored to a record's fromJson. A tuning falls back to defaults field by field, while a list
 * drops the entries it cannot read and keeps the rest in order. Range checks happen in
 * AmbientTuning::fromJson, not in copyWith, so the writers replace non-finite numbers themselves.
 * The tuning's writer leaves out many values that equal their defaults, so writer, reader and
 * field defaults must be changed together.
 */
#include "models/atmosphere/ambient_records.h"

#include "models/companion/record_json.h"
#include "models/tasks/task_name_table.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tavrin::models {

using json::Json;

namespace {

// The names stand in the order in which the enum declares its values; keep both in step when
// adding one.
const detail::NameTable<AmbientSceneKind, 2> kSceneKinds{"AmbientSceneKind", {"video", "image"}};
const detail::NameTable<ChipMood, 3> kMoods{"ChipMood", {"calm", "focus", "bright"}};

// A number clamped to 0..max; anything else, and a non-finite number, is
// the fallback.
double tunedNumber(const Json* value, double fallback, double max)
{
    if (!value || !value->is_number())
        return fallback;
    const double d = value->get<double>();
    // Checked before the clamp: NaN would pass through std::clamp unchanged, and infinity would
    // become max instead of the fallback. With a max of 360, 400 gives 360 and -5 gives 0.
    if (!std::isfinite(d))
        return fallback;
    return std::clamp(d, 0.0, max);
}

bool boolOr(const Json& obj, std::string_view key, bool fallback) { return json::boolAt(obj, key).value_or(fallback); }

std::optional<QString> nonEmptyText(const Json& obj, std::string_view key)
{
    std::optional<QString> text = json::stringAt(obj, key);
    // A stored empty text counts as no value, so it cannot stand as an override.
    if (text && text->isEmpty())
        return std::nullopt;
    return text;
}

// copyWith does not check, so a non-finite real may reach the writer; it is
// written as the default that reading it back would give.
double writable(double value, double fallback) { return std::isfinite(value) ? value : fallback; }

// T needs a toJson method; the array keeps the list's order.
template <typename T>
QString encodeList(const QList<T>& items)
{
    Json array = Json::array();
    for (const T& item : items)
        array.push_back(item.toJson());
    return json::writeQ(array);
}

// T needs a static fromJson that returns an optional. One bad element costs only itself, but text
// that is not a JSON array gives an empty list.
template <typename T>
QList<T> decodeList(const std::optional<QString>& text)
{
    QList<T> out;
    const std::optional<Json> value = detail::parseStored(text);
    if (!value || !value->is_array())
        return out;
    for (const Json& element : *value) {
        if (std::optional<T> item = T::fromJson(element))
            out.append(std::move(*item));
    }
    return out;
}

} // namespace

// ---- AmbientTuning ----

AmbientTuning AmbientTuning::copyWith(const Changes& c) const
{
    // Starts from a copy, so a field with no value in the changes keeps its present one.
    AmbientTuning t = *this;
    if (c.opacity)
        t.opacity = *c.opacity;
    if (c.hue)
        t.hue = *c.hue;
    if (c.saturation)
        t.saturation = *c.saturation;
    if (c.waveSpeed)
        t.waveSpeed = *c.waveSpeed;
    if (c.mono)
        t.mono = *c.mono;
    if (c.useThemeBackground)
        t.useThemeBackground = *c.useThemeBackground;
    if (c.staticWallpaper)
        t.staticWallpaper = *c.staticWallpaper;
    if (c.useThemeParticles)
        t.useThemeParticles = *c.useThemeParticles;
    // An empty particleOverride in the changes already means "leave it", so removing one takes a
    // flag of its own. The sound override below works the same way.
    if (c.clearParticleOverride)
        t.particleOverride.reset();
    else if (c.particleOverride)
        t.particleOverride = c.particleOverride;
    if (c.useThemeSound)
        t.useThemeSound = *c.useThemeSound;
    if (c.clearSoundOverride)
        t.soundOverride.reset();
    else if (c.soundOverride)
        t.soundOverride = c.soundOverride;
    if (c.clockWidgetEnabled)
        t.clockWidgetEnabled = *c.clockWidgetEnabled;
    if (c.idleClockAutoFullscreen)
        t.idleClockAutoFullscreen = *c.idleClockAutoFullscreen;
    if (c.idleClockTimeoutSeconds)
        t.idleClockTimeoutSeconds = *c.idleClockTimeoutSeconds;
    if (c.clockStyle)
        t.clockStyle = *c.clockStyle;
    if (c.clock24h)
        t.clock24h = *c.clock24h;
    if (c.clockShowSeconds)
        t.clockShowSeconds = *c.clockShowSeconds;
    // There is no clear flag here: a change can set bunny to true or false, but cannot take it
    // back to none.
    if (c.bunny)
        t.bunny = c.bunny;
    return t;
}

const AmbientTuning& AmbientTuning::defaults()
{
    // Built once on first use from the member initialisers in the struct, which makes those the
    // one source of the defaults.
    static const AmbientTuning d;
    return d;
}

const AmbientTuning& AmbientTuning::staticDefaults()
{
    // The lambda runs once, at the first call. The result differs from defaults() in two fields,
    // so isDefault() is false for it.
    static const AmbientTuning d = [] {
        AmbientTuning t;
        t.staticWallpaper = true;
        t.useThemeParticles = false;
        return t;
    }();
    return d;
}

bool AmbientTuning::isDefault() const { return *this == defaults(); }

AmbientTuning AmbientTuning::fromJson(const Json& value)
{
    AmbientTuning t;
    if (!value.is_object())
        return t;
    // The fallbacks come from defaults(), not staticDefaults(): a missing staticWallpaper reads as
    // false, which is why toJson has to write it when true.
    const AmbientTuning& d = defaults();
    t.opacity = tunedNumber(json::member(value, "opacity"), d.opacity, 1.0);
    t.hue = tunedNumber(json::member(value, "hue"), d.hue, 360.0);
    t.saturation = tunedNumber(json::member(value, "saturation"), d.saturation, 2.0);
    t.waveSpeed = tunedNumber(json::member(value, "waveSpeed"), d.waveSpeed, 3.0);
    t.mono = boolOr(value, "mono", d.mono);
    t.useThemeBackground = boolOr(value, "useThemeBackground", d.useThemeBackground);
    t.staticWallpaper = boolOr(value, "staticWallpaper", d.staticWallpaper);
    t.useThemeParticles = boolOr(value, "useThemeParticles", d.useThemeParticles);
    t.particleOverride = nonEmptyText(value, "particleOverride");
    t.useThemeSound = boolOr(value, "useThemeSound", d.useThemeSound);
    t.soundOverride = nonEmptyText(value, "soundOverride");
    t.clockWidgetEnabled = boolOr(value, "clockWidgetEnabled", d.clockWidgetEnabled);
    t.idleClockAutoFullscreen = boolOr(value, "idleClockAutoFullscreen", d.idleClockAutoFullscreen);
    // NaN is kept out because the clamp would let it through to the integer cast; the field then
    // stays at its initial 60. Otherwise 12.5 gives 13, 4 gives 10 and 5000 gives 3600.
    if (const std::optional<double> seconds = json::numberAt(value, "idleClockTimeoutSeconds");
        seconds && !std::isnan(*seconds)) {
        // Halves round away from zero; the clamp comes first so that any
        // magnitude fits.
        t.idleClockTimeoutSeconds =
            qint64(std::clamp(std::round(*seconds), double(kMinIdleTimeout), double(kMaxIdleTimeout)));
    }
    // "glass" needs no test: it is the initial value, and so also what an unknown style ends up
    // as.
    if (const std::optional<QString> style = json::stringAt(value, "clockStyle");
        style && (*style == QLatin1String("minimal") || *style == QLatin1String("editorial") ||
                  *style == QLatin1String("bold")))
        t.clockStyle = *style;
    t.clock24h = boolOr(value, "clock24h", d.clock24h);
    t.clockShowSeconds = boolOr(value, "clockShowSeconds", d.clockShowSeconds);
    // Stays optional, unlike the other flags: a missing key must remain distinct from false.
    t.bunny = json::boolAt(value, "bunny");
    return t;
}

Json AmbientTuning::toJson() const
{
    const AmbientTuning& d = defaults();
    Json out = Json::object();
    // These five keys are written whatever their value; the reals pass through writable because
    // copyWith accepts NaN and infinity.
    out["opacity"] = writable(opacity, d.opacity);
    out["hue"] = writable(hue, d.hue);
    out["saturation"] = writable(saturation, d.saturation);
    out["waveSpeed"] = writable(waveSpeed, d.waveSpeed);
    out["mono"] = mono;
    // From here on a key is left out when the reader would supply the same value anyway. Several
    // tests spell the default out as a plain bool, so a changed default in the struct needs its
    // test changed as well; otherwise an omitted value would read back as the new default.
    if (!useThemeBackground)
        out["useThemeBackground"] = false;
    if (staticWallpaper)
        out["staticWallpaper"] = true;
    if (!useThemeParticles)
        out["useThemeParticles"] = false;
    if (particleOverride)
        out["particleOverride"] = json::fromQString(*particleOverride);
    if (useThemeSound)
        out["useThemeSound"] = true;
    if (soundOverride)
        out["soundOverride"] = json::fromQString(*soundOverride);
    if (!clockWidgetEnabled)
        out["clockWidgetEnabled"] = false;
    if (!idleClockAutoFullscreen)
        out["idleClockAutoFullscreen"] = false;
    // Relies on kDefaultIdleTimeout being equal to the field's initialiser, both 60: the reader
    // gives that initial value when the key is missing.
    if (idleClockTimeoutSeconds != kDefaultIdleTimeout)
        out["idleClockTimeoutSeconds"] = idleClockTimeoutSeconds;
    if (clockStyle != d.clockStyle)
        out["clockStyle"] = json::fromQString(clockStyle);
    if (clock24h)
        out["clock24h"] = true;
    if (clockShowSeconds)
        out["clockShowSeconds"] = true;
    if (bunny)
        out["bunny"] = *bunny;
    return out;
}

// The weights in each colour row sum to 1 at any angle, so greys keep their value. At 0 radians c
// is 1 and s is 0, which gives the identity; at pi the first row is about -0.574, 1.430, 0.144.
std::array<double, 20> AmbientTuning::_hueMatrix(double radians)
{
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    return {
        0.213 + c * 0.787 - s * 0.213, 0.715 - c * 0.715 - s * 0.715, 0.072 - c * 0.072 + s * 0.928, 0, 0,
        0.213 - c * 0.213 + s * 0.143, 0.715 + c * 0.285 + s * 0.140, 0.072 - c * 0.072 - s * 0.283, 0, 0,
        0.213 - c * 0.213 - s * 0.787, 0.715 - c * 0.715 + s * 0.715, 0.072 + c * 0.928 + s * 0.072, 0, 0,
        0,                             0,                             0,                             1, 0,
    };
}

// At 1 this is the identity. At 0 the three colour rows are all 0.213, 0.715, 0.072, which gives a
// grey of the weighted brightness; above 1 colours move away from that grey, the first row at 2
// being 1.787, -0.715, -0.072.
std::array<double, 20> AmbientTuning::_saturationMatrix(double v)
{
    return {
        0.213 + 0.787 * v, 0.715 - 0.715 * v, 0.072 - 0.072 * v, 0, 0,
        0.213 - 0.213 * v, 0.715 + 0.285 * v, 0.072 - 0.072 * v, 0, 0,
        0.213 - 0.213 * v, 0.715 - 0.715 * v, 0.072 + 0.928 * v, 0, 0,
        0,                 0,                 0,                 1, 0,
    };
}

// The order of the arguments matters: the product acts on a colour as b first and then a.
std::array<double, 20> AmbientTuning::_compose(const std::array<double, 20>& a, const std::array<double, 20>& b)
{
    // Both as 5 x 5 affine matrices (fifth row 0 0 0 0 1): a times b.
    std::array<double, 20> out{};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 5; ++j) {
            double sum = 0;
            // k stops at 3 because b's fifth row is not stored; its only non-zero entry is the 1
            // in the last column.
            for (int k = 0; k < 4; ++k)
                sum += a[std::size_t(i * 5 + k)] * b[std::size_t(k * 5 + j)];
            // That 1 carries a's own offset into the result, so it is added in the offset column
            // alone.
            if (j == 4)
                sum += a[std::size_t(i * 5 + 4)];
            out[std::size_t(i * 5 + j)] = sum;
        }
    }
    return out;
}

std::optional<std::array<double, 20>> AmbientTuning::colorFilter() const
{
    // Exact comparison is enough, since both are the plain default values. A hue of 360 does not
    // match and gives a matrix that is the identity up to rounding.
    if (hue == 0.0 && saturation == 1.0)
        return std::nullopt;
    // Hue is kept in degrees and the matrix takes radians, so 180 becomes pi. Saturation is the
    // second argument and therefore applied first.
    return _compose(_hueMatrix(hue * std::numbers::pi / 180.0), _saturationMatrix(saturation));
}

AmbientTuning decodeAmbientTuning(const std::optional<QString>& text)
{
    const std::optional<Json> value = detail::parseStored(text);
    if (!value)
        return AmbientTuning::defaults();
    // fromJson already copes with unusable keys one by one; the catch covers a std::exception
    // thrown on the way, at the price of the whole tuning.
    try {
        return AmbientTuning::fromJson(*value);
    } catch (const std::exception&) {
        return AmbientTuning::defaults();
    }
}

QString encodeAmbientTuning(const AmbientTuning& tuning) { return json::writeQ(tuning.toJson()); }

// ---- AmbientScene ----

QString toName(AmbientSceneKind kind) { return kSceneKinds.name(kind); }

Json AmbientScene::toJson() const
{
    Json out = Json::object();
    out["path"] = json::fromQString(path);
    out["kind"] = json::fromQString(toName(kind));
    // Left out when not set, which fromJson reads back as none.
    if (thumbPath)
        out["thumbPath"] = json::fromQString(*thumbPath);
    return out;
}

std::optional<AmbientScene> AmbientScene::fromJson(const Json& value)
{
    const std::optional<QString> path = json::stringAt(value, "path");
    if (!path || path->isEmpty())
        return std::nullopt;
    const std::optional<QString> kind = json::stringAt(value, "kind");
    // The match is exact, so a missing kind, "Video" or any other text gives an image; the scene
    // itself is kept.
    const bool video = kind && *kind == QLatin1String("video");
    return AmbientScene{*path, video ? AmbientSceneKind::video : AmbientSceneKind::image,
                        json::stringAt(value, "thumbPath")};
}

QString encodeAmbientScenes(const QList<AmbientScene>& scenes) { return encodeList(scenes); }
QList<AmbientScene> decodeAmbientScenes(const std::optional<QString>& text) { return decodeList<AmbientScene>(text); }

// ---- GeneratedTrack ----

Json GeneratedTrack::toJson() const
{
    Json out = Json::object();
    out["id"] = json::fromQString(id);
    out["name"] = json::fromQString(name);
    out["seed"] = seed;
    out["bpm"] = bpm;
    out["major"] = major;
    // A length that is not finite goes out as 0: fromJson drops a track whose seconds is not a
    // number.
    out["seconds"] = writable(seconds, 0.0);
    // Written in local time to match fromJson, which also converts to local.
    out["createdAt"] = json::fromQString(createdAt.toLocal().toIso8601());
    out["played"] = played;
    return out;
}

std::optional<GeneratedTrack> GeneratedTrack::fromJson(const Json& value)
{
    const std::optional<QString> id = json::stringAt(value, "id");
    const std::optional<QString> name = json::stringAt(value, "name");
    const std::optional<qint64> seed = json::intAt(value, "seed");
    const std::optional<qint64> bpm = json::intAt(value, "bpm");
    const std::optional<double> seconds = json::numberAt(value, "seconds");
    const std::optional<QString> created = json::stringAt(value, "createdAt");
    // One missing or unusable value among these six drops the whole track. major and played are
    // not among them and fall back to false and 0 further down.
    if (!id || id->isEmpty() || !name || name->isEmpty() || !seed || !bpm || !seconds || !created)
        return std::nullopt;
    const std::optional<DateTime> createdAt = DateTime::tryParse(*created);
    // A text that is present but is not a date-time also drops the track.
    if (!createdAt)
        return std::nullopt;
    GeneratedTrack t;
    t.id = *id;
    t.name = *name;
    t.seed = *seed;
    t.bpm = *bpm;
    t.major = json::boolAt(value, "major").value_or(false);
    t.seconds = *seconds;
    // Kept local, as it is written: a zone in the text would not survive a write.
    t.createdAt = createdAt->toLocal();
    t.played = json::intAt(value, "played").value_or(0);
    return t;
}

QString encodeGeneratedTracks(const QList<GeneratedTrack>& tracks) { return encodeList(tracks); }
QList<GeneratedTrack> decodeGeneratedTracks(const std::optional<QString>& text)
{
    return decodeList<GeneratedTrack>(text);
}

// ---- ChipTrack ----

QString toName(ChipMood mood) { return kMoods.name(mood); }

// The id "east_town" gives "assets/companion/music/east_town.mid", so changing an id in the table
// also changes the file that is looked for.
QString ChipTrack::asset() const { return QStringLiteral("assets/companion/music/") + id + QStringLiteral(".mid"); }

const QList<ChipTrack>& ChipTrack::all()
{
    // Ids serve as lookup keys for byId and as file names, so they must stay unique. The row order
    // is the order that withMood returns.
    static const QList<ChipTrack> tracks{
        {QStringLiteral("holy_sanctuary"), QStringLiteral("Holy Sanctuary"), ChipMood::calm},
        {QStringLiteral("east_town"), QStringLiteral("East Town"), ChipMood::bright},
        {QStringLiteral("ancient_library"), QStringLiteral("Ancient Library"), ChipMood::focus},
        {QStringLiteral("hidden_cavern"), QStringLiteral("Hidden Cavern"), ChipMood::calm},
        {QStringLiteral("old_magician"), QStringLiteral("The Old Magician"), ChipMood::calm},
        {QStringLiteral("malicious_scheme"), QStringLiteral("Malicious Scheme"), ChipMood::focus},
        {QStringLiteral("peaceful_village"), QStringLiteral("Peaceful Village"), ChipMood::bright},
        {QStringLiteral("forest_town"), QStringLiteral("Forest Town"), ChipMood::bright},
        {QStringLiteral("dark_factory"), QStringLiteral("Dark Factory"), ChipMood::focus},
    };
    return tracks;
}

std::optional<ChipTrack> ChipTrack::byId(const std::optional<QString>& id)
{
    if (!id)
        return std::nullopt;
    // Compares ids by exact, case-sensitive text and returns a copy of the row.
    for (const ChipTrack& track : all()) {
        if (track.id == *id)
            return track;
    }
    return std::nullopt;
}

QList<ChipTrack> ChipTrack::withMood(ChipMood mood)
{
    // For calm this gives holy_sanctuary, hidden_cavern and old_magician, in that order.
    QList<ChipTrack> out;
    for (const ChipTrack& track : all()) {
        if (track.mood == mood)
            out.append(track);
    }
    return out;
}

} // namespace tavrin::models
