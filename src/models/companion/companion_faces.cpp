/*
 * Picks kaomoji at random from two fixed tables, one keyed by animation and one by feeling, and
 * sometimes appends one to a line of text. dress() first draws whether to add a face at all, then
 * looks up a row and draws an element from it. All draws come from the one FaceRandom the object
 * holds, so their order matters to a generator that returns fixed values.
 */
#include "models/companion/companion_faces.h"

#include <QHash>
#include <QRandomGenerator>

#include <array>
#include <utility>

namespace tavrin::models {

namespace {

struct FaceRow {
    const char16_t* name;
    std::array<const char16_t*, 5> faces; // unused places are null
};

// A row with fewer than five faces leaves its remaining places null through aggregate
// initialisation. A sixth face would not compile until the array in FaceRow grows.
const FaceRow kByAnimation[] = {
    {u"happy", {u"(◕‿◕)", u"(＾▽＾)", u"ʘ‿ʘ", u"(*^‿^*)", u"(´ ▽ `)"}},
    {u"cheer", {u"٩(◕‿◕)۶", u"ヽ(•‿•)ノ", u"\\(^o^)/", u"ヽ(￣▽￣)ノ"}},
    {u"jump", {u"(＾０＾)ノ", u"└(>o<)┘", u"ヽ(•‿•)ノ"}},
    {u"flail", {u"ᕕ( ᐛ )ᕗ", u"＼(°o°)／", u"ヽ(๏∀๏ )ﾉ"}},
    {u"sleepy", {u"(－_－) zzZ", u"(u_u)", u"(-.-)zzZ"}},
    {u"bored", {u"(=_=)", u"(¬_¬)", u"(￣ー￣)"}},
    {u"sway", {u"(・ω・)", u"(´・ω・)", u"(・-・)"}},
    {u"vibing", {u"(¬‿¬)", u"(≖‿≖)", u"(￣ω￣)"}},
    {u"held", {u"(っ˘ω˘ς)", u"(´･_･`)", u"(⊃｡•\u0301‿•\u0300｡)⊃"}},
    {u"talking", {u"(・o・)", u"(・ω・)", u"(´･ω･`)"}},
    {u"walk", {u"(・_・)", u"(￣ー￣)"}},
    {u"idle", {u"(・ω・)", u"(・-・)", u"(¬‿¬)"}},
};
// A feeling without a row here, such as "content", gets no face.
const FaceRow kByFeeling[] = {
    {u"confused", {u"(・・？)", u"(◎_◎)", u"(o_O)", u"(・_・？)"}},
    {u"love", {u"(♥‿♥)", u"(｡♥‿♥｡)", u"(´∀｀)♡", u"(っ˘з˘)っ"}},
    {u"smug", {u"(¬‿¬)", u"(・∀・)", u"( \u0361° \u035Cʖ \u0361°)"}},
    {u"wink", {u"(^_-)", u"(^_-)-☆", u"(◕‿◕)b"}},
    {u"shrug", {u"¯\\_(ツ)_/¯", u"┐(´～`)┌", u"╮(╯_╰)╭"}},
    {u"sad", {u"(._.)", u"(；_；)", u"(╥﹏╥)", u"(ノ_<)"}},
    {u"angry", {u"(`_´)ゞ", u"(╬ Ò﹏Ó)", u"ヽ(`Д´)ﾉ"}},
    {u"dead", {u"(x_x)", u"(×_×)", u"(@_@)"}},
    {u"surprised", {u"(°ロ°)", u"(◎_◎)", u"(・o・)"}},
};

template <std::size_t N>
QHash<QString, QStringList> tableOf(const FaceRow (&rows)[N])
{
    QHash<QString, QStringList> out;
    for (const FaceRow& row : rows) {
        QStringList faces;
        // Skipping the null places keeps the list's size equal to the real number of faces, so a
        // draw cannot land on an empty place.
        for (const char16_t* face : row.faces)
            if (face)
                faces.append(QString::fromUtf16(face));
        out.insert(QString::fromUtf16(row.name), faces);
    }
    return out;
}

const QStringList* rowOf(const QHash<QString, QStringList>& table, const QString& name)
{
    const auto it = table.constFind(name);
    return it == table.cend() ? nullptr : &*it;
}

const QStringList* animationFaces(const QString& animation)
{
    // Built on first use and kept for the rest of the program, which is why a pointer into it may
    // be returned.
    static const QHash<QString, QStringList> table = tableOf(kByAnimation);
    return rowOf(table, animation);
}

const QStringList* feelingFaces(const QString& feeling)
{
    static const QHash<QString, QStringList> table = tableOf(kByFeeling);
    return rowOf(table, feeling);
}

class SystemFaceRandom final : public FaceRandom {
public:
    double nextDouble() override { return m_generator.generateDouble(); }
    // n must be above zero; _pick() makes sure of that by turning away empty lists before it
    // draws.
    qsizetype below(qsizetype n) override { return static_cast<qsizetype>(m_generator.bounded(static_cast<quint64>(n))); }

private:
    QRandomGenerator m_generator = QRandomGenerator::securelySeeded();
};

} // namespace

CompanionReply CompanionReply::withText(const QString& words) const
{
    CompanionReply out = *this;
    out.text = words;
    return out;
}

// Every call creates a separate generator. As the constructor's default argument, it gives each
// CompanionFaces its own stream unless a shared one is passed in.
std::shared_ptr<FaceRandom> FaceRandom::unseeded()
{
    return std::make_shared<SystemFaceRandom>();
}

// The pointer must not be null, as dress() and _pick() use it without a check.
CompanionFaces::CompanionFaces(std::shared_ptr<FaceRandom> random) : m_random(std::move(random)) {}

std::optional<QString> CompanionFaces::_pick(const QStringList* faces)
{
    if (!faces || faces->isEmpty())
        return std::nullopt;
    return faces->at(m_random->below(faces->size()));
}

std::optional<QString> CompanionFaces::forAnimation(const QString& animation)
{
    return _pick(animationFaces(animation));
}

std::optional<QString> CompanionFaces::named(const QString& feeling)
{
    return _pick(feelingFaces(feeling));
}

QString CompanionFaces::dress(const QString& text, const std::optional<QString>& animation,
                              const std::optional<QString>& feeling)
{
    // Drawn before anything else, so a call uses up this draw even when the text then stays plain.
    // A draw of 0.45 still goes on; 0.46 returns the text alone.
    if (m_random->nextDouble() > kDressChance)
        return text;
    // Only the last character is looked at, so an ordinary sentence that closes with a bracket
    // also stays without a face.
    if (text.endsWith(u')') || text.endsWith(u'¯') || text.endsWith(u'☆'))
        return text;
    std::optional<QString> face;
    if (feeling)
        face = named(*feeling);
    else if (animation)
        face = forAnimation(*animation);
    if (!face)
        return text;
    return text + u' ' + *face;
}

} // namespace tavrin::models
