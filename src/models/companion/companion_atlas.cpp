/*
 * Turns atlas JSON into regions and sequences whose rules are checked while reading, then answers
 * which frame to show after a given time. Control runs from parse to fromJson and down through one
 * reader per nesting level. The readers pass a dotted path along, so the first fault throws a
 * FormatError that names its place, and no partly filled atlas is returned. The playback methods
 * do not check again: they rely on the positive fps and non-empty frame list that reading
 * enforces.
 */
#include "models/companion/companion_atlas.h"

#include "platform/base/errors.h"
#include "platform/text/one_line.h"

#include <limits>
#include <string>

namespace tavrin::models {

using json::Json;

namespace {

const QString kIdle = QStringLiteral("idle");

// `where` names the atlas's own keys: kept on one line.
[[noreturn]] void fail(const QString& where, const QString& what)
{
    throw FormatError(QStringLiteral("The companion atlas is unreadable: ") + oneLine(where) + QLatin1Char(' ') + what);
}

// Builds the place named in an error, one level per call: "sequences", then "sequences.idle", then
// "sequences.idle.fps". At the top level the parent is empty and the key stands alone, without a
// leading dot.
QString pathOf(const QString& parent, const std::string& key)
{
    const QString k = QString::fromStdString(key);
    return parent.isEmpty() ? k : parent + QLatin1Char('.') + k;
}

// The reference points into `obj`, so it must not outlive that value. A key holding null counts as
// present here and is turned down later by the caller's own type check.
const Json& member(const Json& obj, const QString& where, const char* key)
{
    const auto it = obj.find(key);
    if (it == obj.end())
        fail(pathOf(where, key), QStringLiteral("is missing"));
    return *it;
}

const Json& objectAt(const Json& obj, const QString& where, const char* key)
{
    const Json& v = member(obj, where, key);
    if (!v.is_object())
        fail(pathOf(where, key), QStringLiteral("is not an object"));
    return v;
}

// Signed and unsigned values are tested apart, each in its own 64-bit type, before narrowing to
// int. For example, 3000000000 is whole but above 2147483647, so it passes neither test and "is
// out of range", while 2.5 "is not a whole number".
int intAt(const Json& obj, const QString& where, const char* key)
{
    const Json& v = member(obj, where, key);
    const bool whole = v.is_number_integer();
    if (whole && v.is_number_unsigned() && v.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<int>::max()))
        return v.get<int>();
    if (whole && !v.is_number_unsigned()) {
        const std::int64_t n = v.get<std::int64_t>();
        if (n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max())
            return int(n);
    }
    fail(pathOf(where, key), whole ? QStringLiteral("is out of range") : QStringLiteral("is not a whole number"));
}

AtlasRegion regionFrom(const Json& v, const QString& where)
{
    if (!v.is_object())
        fail(where, QStringLiteral("is not an object"));
    // Braced initialisers run left to right, so with several bad keys the error names the first in
    // the order x, y, w, h, offX, offY. Negative values are accepted.
    return AtlasRegion{intAt(v, where, "x"),    intAt(v, where, "y"),    intAt(v, where, "w"),
                       intAt(v, where, "h"),    intAt(v, where, "offX"), intAt(v, where, "offY")};
}

CompanionFrame frameFrom(const Json& v, const QString& where)
{
    if (!v.is_object())
        fail(where, QStringLiteral("is not an object"));
    (void)intAt(v, where, "ground"); // required, though nothing draws by it
    CompanionFrame frame;
    const auto body = v.find("body");
    // A missing body and a null one both leave the frame without a region. A name is stored as it
    // stands and is not looked up in the atlas's regions here.
    if (body != v.end() && !body->is_null()) {
        if (!body->is_string())
            fail(pathOf(where, "body"), QStringLiteral("is not a text"));
        frame.body = json::toQString(*body);
    }
    return frame;
}

CompanionSequence sequenceFrom(const Json& v, const QString& where)
{
    if (!v.is_object())
        fail(where, QStringLiteral("is not an object"));
    CompanionSequence seq;
    seq.fps = intAt(v, where, "fps");
    // duration() divides by fps, so zero has to be stopped here.
    if (seq.fps <= 0)
        fail(pathOf(where, "fps"), QStringLiteral("is not above 0"));
    const auto loop = v.find("loop");
    if (loop != v.end() && !loop->is_null()) {
        if (!loop->is_boolean())
            fail(pathOf(where, "loop"), QStringLiteral("is not true or false"));
        seq.loop = loop->get<bool>();
    }
    const Json& frames = member(v, where, "frames");
    const QString framesAt = pathOf(where, "frames");
    if (!frames.is_array())
        fail(framesAt, QStringLiteral("is not a list"));
    // An empty sequence has no frame to show and no length to wrap by.
    if (frames.empty())
        fail(framesAt, QStringLiteral("is empty"));
    // The index goes into the path, so a fault in the third frame of "idle" reads as
    // sequences.idle.frames[2].
    for (std::size_t i = 0; i < frames.size(); ++i)
        seq.frames.append(frameFrom(frames[i], framesAt + QLatin1Char('[') + QString::number(i) + QLatin1Char(']')));
    return seq;
}

} // namespace

Duration CompanionSequence::duration() const
{
    // Adding half of fps before the division rounds to nearest instead of down. Five frames at 3
    // fps give (5000000 + 1) / 3 = 1666667, where plain division would give 1666666. The 64-bit
    // cast comes before the multiplication to keep the product from overflowing a narrower size
    // type.
    const std::int64_t total = std::int64_t(frames.size()) * 1000000;
    return Duration::fromMicroseconds((total + fps / 2) / fps);
}

bool CompanionSequence::isComplete(Duration elapsed) const
{
    return !loop && elapsed >= duration();
}

// Needs at least one frame, since both first() and the modulo by n depend on it. The reference
// points into `frames` and holds only while that list is unchanged.
const CompanionFrame& CompanionSequence::frameAt(Duration elapsed) const
{
    const qsizetype n = frames.size();
    if (n == 1 || elapsed.inMicroseconds() <= 0)
        return frames.first();
    // Whole seconds and the remainder are multiplied by fps separately, which keeps the products
    // far smaller than elapsed times fps would be. At 12 fps, 2500000 µs gives 2 * 12 + 500000 *
    // 12 / 1000000 = 30. With 8 frames, a looping sequence shows frame 30 % 8 = 6 and a
    // non-looping one stays on frame 7.
    const std::int64_t i = elapsed.inMicroseconds() / 1000000 * fps + elapsed.inMicroseconds() % 1000000 * fps / 1000000;
    if (i <= 0)
        return frames.first();
    return loop ? frames.at(qsizetype(i % n)) : frames.at(qsizetype(std::min<std::int64_t>(i, n - 1)));
}

CompanionAtlas CompanionAtlas::parse(const QString& text)
{
    Json value;
    // Only the JSON parsing is inside the try. fromJson runs after it, so its errors about missing
    // or wrong keys are not reported as "not JSON".
    try {
        value = json::parse(text);
    } catch (const FormatError& e) {
        throw FormatError(QStringLiteral("The companion atlas is not JSON: ") + e.message());
    }
    return fromJson(value);
}

CompanionAtlas CompanionAtlas::fromJson(const Json& value)
{
    if (!value.is_object())
        fail(QStringLiteral("the whole text"), QStringLiteral("is not an object"));
    CompanionAtlas atlas;
    const Json& meta = objectAt(value, {}, "meta");
    atlas.frameSize = intAt(meta, QStringLiteral("meta"), "frameSize");
    const Json& regions = objectAt(value, {}, "regions");
    for (auto it = regions.begin(); it != regions.end(); ++it)
        atlas.regions.insert(QString::fromStdString(it.key()), regionFrom(it.value(), pathOf(QStringLiteral("regions"), it.key())));
    const Json& sequences = objectAt(value, {}, "sequences");
    for (auto it = sequences.begin(); it != sequences.end(); ++it)
        atlas.sequences.insert(QString::fromStdString(it.key()),
                               sequenceFrom(it.value(), pathOf(QStringLiteral("sequences"), it.key())));
    // Every lookup falls back to it.
    if (!atlas.sequences.contains(kIdle))
        fail(QStringLiteral("sequences"), QStringLiteral("has no \"idle\""));
    return atlas;
}

// The pointer leads into the map, so changing `sequences` or destroying the atlas ends its use.
const CompanionSequence* CompanionAtlas::sequence(const QString& name) const
{
    const auto it = sequences.constFind(name);
    return it == sequences.cend() ? nullptr : &*it;
}

const CompanionSequence& CompanionAtlas::idle() const
{
    const CompanionSequence* seq = sequence(kIdle);
    // fromJson guarantees "idle", but an atlas filled by hand or default-constructed may lack it,
    // and that is reported as BadState instead of FormatError.
    if (!seq)
        throw BadState(QStringLiteral("The companion atlas has no \"idle\" sequence"));
    return *seq;
}

} // namespace tavrin::models
